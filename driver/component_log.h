// The single channel for a run's progress: each write is copied to standard
// output (unless quiet) and appended to the log file, which is opened and
// closed for every write so that a flash engine may write to the same file
// in between. Nothing is added to the texts.
#pragma once

#include <string>

class ComponentLog {
 public:
  static constexpr const char* kDefaultPath = "/var/zrk/Component.log";

  // Creates the log folder and file through the shell ("mkdir -p /var/zrk",
  // "touch /var/zrk/Component.log"); neither status is examined, an
  // existing log keeps its contents.
  ComponentLog();
  // A log at another path, prepared by nothing: the first write creates it.
  explicit ComponentLog(std::string logPath);

  ComponentLog(const ComponentLog&) = delete;
  ComponentLog& operator=(const ComponentLog&) = delete;

  ComponentLog& Write(const std::string& text);
  ComponentLog& Write(const char* text) { return Write(std::string(text != nullptr ? text : "")); }
  // The number in decimal, with a leading minus sign when negative.
  ComponentLog& Write(int number);

  std::string path;
  bool quiet = false;  // no console copy; set by /s
};
