// The single channel for a run's progress: each write is appended to the
// log file (never through a link at its path), which is opened and closed for every write so that a flash
// engine may write to the same file in between, and copied to standard
// output (unless quiet). Nothing is added to the texts. A write that does
// not reach the file (open, write or close failing) prints "ERROR : Unable
// to write to log file" on standard output; a console that fails is
// ignored.
#pragma once

#include <string>

class ComponentLog {
 public:
  static constexpr const char* kDefaultPath = "/var/zrk/Component.log";

  // Creates the log folder and file through the shell ("mkdir -p /var/zrk",
  // then kPrepareLogCommand); neither status is examined, an existing log
  // keeps its contents, and a link at the log's path is left alone (the log
  // then cannot be written: links are never followed).
  ComponentLog();
  static constexpr const char* kPrepareLogCommand = "[ -L /var/zrk/Component.log ] || touch /var/zrk/Component.log";
  // A log at another path, prepared by nothing: the first write creates it.
  explicit ComponentLog(std::string logPath);

  ComponentLog(const ComponentLog&) = delete;
  ComponentLog& operator=(const ComponentLog&) = delete;

  ComponentLog& Write(const std::string& text);
  ComponentLog& Write(const char* text) { return Write(std::string(text != nullptr ? text : "")); }
  // The number in decimal, with a leading minus sign when negative.
  ComponentLog& Write(int number);
  // Appends to the file alone, never to the console (a tool's own messages,
  // which would only confuse an operator); a failure is reported as Write
  // reports it.
  ComponentLog& WriteToFileOnly(const std::string& text);

  // Puts what the log holds, and its name in its folder, on disk (fsync),
  // so that it survives a power cut. A failure is reported like a failed
  // write; false then.
  bool Sync();

  // True when the most recent write did not reach the file.
  bool LastAppendFailed() const { return lastAppendFailed_; }

  std::string path;
  bool quiet = false;  // no console copy; set by /s

 private:
  bool Append(const std::string& text) const;
  void Show(const std::string& text) const;
  void ReportFailure() const;

  bool lastAppendFailed_ = false;
};
