// The run record (see run_record.h).
#include "driver/run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "driver/text.h"

namespace {

// The bytes as a JSON string, quotes included.
std::string JsonText(const std::string& bytes) {
  // Walks the bytes one decoded character at a time. Each character is either escaped or
  // re-encoded as UTF-8 between the added quotes.
  std::string text = "\"";
  for (size_t at = 0; at < bytes.size();) {
    char32_t ch = 0;
    size_t used = DecodeUtf8OrLatin1(bytes, at, &ch);
    at += used;
    // A quote or backslash gets a preceding backslash, so a"b becomes "a\"b".
    if (ch == U'"' || ch == U'\\') {
      text += '\\';
      text += static_cast<char>(ch);
    } else if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
      text += escaped;
    } else {
      // Everything else is re-encoded, so a stray byte taken as Latin-1 comes out as two UTF-8
      // bytes.
      AppendUtf8(ch, &text);
    }
  }
  return text + "\"";
}

// Wide texts are narrowed first and then follow exactly the same escaping.
std::string JsonText(const std::wstring& wide) { return JsonText(Narrow(wide)); }

std::string UtcTime(std::time_t when) {
  std::tm parts{};
  char text[32];
  // If either conversion fails, the epoch text is used, so the time field is always a well-formed
  // string.
  if (gmtime_r(&when, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
    return "1970-01-01T00:00:00Z";
  }
  return text;
}

std::string ItemJson(const RunRecordItem& item) {
  return "{\"type\": " + JsonText(item.type) + ", \"catalogue_version\": " + JsonText(item.catalogueVersion) +
         ", \"active_version\": " + JsonText(item.activeVersion) + ", \"action\": " + JsonText(item.action) + "}";
}

std::string AdapterJson(const RunRecordAdapter& adapter) {
  std::string ports;
  // A separator is added only before entries after the first, so an empty list gives [] rather
  // than being omitted.
  for (const std::string& port : adapter.portWwns) ports += (ports.empty() ? "" : ", ") + JsonText(port);
  std::string items;
  for (const RunRecordItem& item : adapter.items) items += (items.empty() ? "" : ", ") + ItemJson(item);
  return "{\"key\": " + JsonText(adapter.key) + ", \"model\": " + JsonText(adapter.model) +
         ", \"serial_number\": " + JsonText(adapter.serialNumber) + ", \"node_wwn\": " + JsonText(adapter.nodeWwn) +
         ", \"port_wwns\": [" + ports + "], \"pci_address\": " + JsonText(adapter.pciAddress) + ", \"items\": [" +
         items + "]}";
}

// Root appends here: a link is never followed, and whatever else sits at
// the path (a FIFO, a device) neither blocks the run nor is written.
int OpenRecordFile(const std::string& path, struct stat* info) {
  // O_NOFOLLOW makes a link at the path fail, even a dangling one. O_NONBLOCK makes a FIFO without
  // a reader fail at once instead of hanging. O_CLOEXEC keeps the descriptor from programs
  // executed later. The 0644 mode is further reduced by the umask.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // The check runs on the opened descriptor, not the path, so it judges exactly what was opened.
  // The size in info is what the caller tests against the limit.
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Renames the file that `fd` has open to path.1, unless another run has
// already put a new file at the path.
bool Rotate(const std::string& path, const struct stat& opened) {
  struct stat current;
  // If the path has vanished, true lets the caller reopen and create a fresh file. Any other lstat
  // error is a failure.
  if (lstat(path.c_str(), &current) != 0) return errno == ENOENT;
  // A different inode at the path means another run has already rotated. Nothing is renamed, and
  // the caller appends to that newer file.
  if (current.st_ino != opened.st_ino || current.st_dev != opened.st_dev) return true;
  // rename replaces an existing path.1 file but fails when path.1 is a non-empty folder.
  return rename(path.c_str(), (path + ".1").c_str()) == 0;
}

// One write; a short one is taken back, so that no half line is left for
// the next record to be glued to.
bool WriteWhole(int fd, const std::string& line) {
  ssize_t written;
  do {
    // Retries only when a signal interrupted the write before any byte went out.
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(line.size())) return true;
  if (written > 0) {
    // With O_APPEND the offset after the write is the file's end, so cutting off `written` bytes
    // removes only the partial line. For example, writing 7 of 20 bytes to a 100-byte file gives
    // an end of 107, which is truncated back to 100.
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= written) (void)!ftruncate(fd, end - written);
  }
  return false;
}

}  // namespace

// Assembles the object by string concatenation in a fixed key order. The engine field becomes the
// literal null when no engine ran.
std::string RunRecordLine(const RunRecord& record) {
  std::string adapters;
  for (const RunRecordAdapter& adapter : record.adapters) {
    adapters += (adapters.empty() ? "" : ", ") + AdapterJson(adapter);
  }
  const std::string engine = record.engine ? "{\"command\": " + JsonText(record.engine->command) +
                                                 ", \"exit_code\": " + std::to_string(record.engine->exitCode) + "}"
                                           : std::string("null");
  return "{\"time\": " + JsonText(UtcTime(record.endedAt)) + ", \"executable\": " + JsonText(record.executable) +
         ", \"version\": " + JsonText(record.version) + ", \"mode\": " + JsonText(record.mode) + ", \"adapters\": [" +
         adapters + "], \"engine\": " + engine + ", \"exit_code\": " + std::to_string(record.exitCode) + "}\n";
}

std::string RunRecordPathFor(const std::string& logPath) {
  size_t slash = logPath.rfind('/');
  // Keeps everything up to and including the last slash, so "logs/run.log" gives
  // "logs/history.jsonl" and a bare name gives just the file name.
  return (slash == std::string::npos ? std::string() : logPath.substr(0, slash + 1)) + "history.jsonl";
}

bool AppendRunRecord(const std::string& path, const std::string& line, size_t limit) {
  // Rejected before opening, so an oversized line does not even create an empty file.
  if (line.size() > limit) return false;
  struct stat info;
  int fd = OpenRecordFile(path, &info);
  if (fd < 0) return false;
  // For example, with a limit of 21, an 11-byte file plus a 10-byte line stays at 21 and is
  // appended; adding a further 2 bytes would make 23, so the file rotates first.
  if (static_cast<unsigned long long>(info.st_size) + line.size() > limit) {
    close(fd);
    if (!Rotate(path, info)) return false;
    fd = OpenRecordFile(path, &info);
    if (fd < 0) return false;
  }
  const bool written = WriteWhole(fd, line);
  // A failed close also counts as not written.
  return close(fd) == 0 && written;
}
