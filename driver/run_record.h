// The run record: one JSON object on one line, appended to history.jsonl
// beside the log by every run that enumerated adapters, so that what a run
// found and did (versions before a flash among it) outlives the run and can
// be collected from many hosts. The console, the log and the report never
// depend on it: a record that cannot be written is simply missing.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// One firmware item of an adapter's matched device.
struct RunRecordItem {
  std::wstring type;
  std::wstring catalogueVersion;
  std::wstring activeVersion;
  std::wstring action;
};

// One enumerated adapter; texts are bytes as the adapter or tool gave them,
// "" (or no port) where not known.
struct RunRecordAdapter {
  std::string key;  // as the catalogue is searched with it
  std::string model;
  std::string serialNumber;
  std::string nodeWwn;
  std::vector<std::string> portWwns;
  std::string pciAddress;
  std::vector<RunRecordItem> items;  // none when the catalogue lacks the adapter
};

// The flash engine as it ran: the command the shell was given and its exit
// code (as the log's "Flash Engine exit code" line states it).
struct EngineRun {
  std::string command;
  int exitCode = 0;
};

struct RunRecord {
  std::time_t endedAt = 0;
  std::string executable;
  std::string version;
  std::string mode;  // "discover", "update" or "forced update"
  std::vector<RunRecordAdapter> adapters;
  std::optional<EngineRun> engine;  // none when no engine ran
  int exitCode = 0;
};

// The record as one JSON object on one line, ending with "\n". Keys come in
// a fixed order; the time is UTC in ISO 8601 to the second. Every text is
// JSON-escaped: valid UTF-8 passes, a byte that starts no valid sequence is
// taken as the Latin-1 character of its value (as the report does), and
// control characters are written as \u00XX, so no text can break the line.
std::string RunRecordLine(const RunRecord& record);

// The record file for a log at `logPath`: history.jsonl in the log's folder
// (/var/zrk/history.jsonl for the real log).
std::string RunRecordPathFor(const std::string& logPath);

// The most the record file holds.
inline constexpr size_t kRunRecordFileLimit = 1u << 20;

// Appends the line whole with one write, under the log's file rules: a link
// at the path is never followed, a FIFO or device never blocks and is never
// written, only a regular file is (created 0644 when missing). When the
// file and the line together would exceed `limit`, the file is first
// renamed to `path`.1 (replacing what was there). False when nothing was
// written: the path is unusable, the rotation failed, the write fell short,
// or the line alone exceeds the limit (no reader could take it).
bool AppendRunRecord(const std::string& path, const std::string& line, size_t limit = kRunRecordFileLimit);
