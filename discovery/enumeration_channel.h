// What an adapter enumeration running in a child process tells its parent
// through a pipe: the vendor library it is inside of, each adapter it read
// only in part, each record, and that it has finished. Each message is a
// type byte, a 32-bit length and that many bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/adapter_record.h"

namespace fchba {

// The child's side; writes straight to the pipe, so that nothing is lost
// when the child dies right after a message.
class EnumerationSender {
 public:
  explicit EnumerationSender(int pipe) : pipe_(pipe) {}
  // The library about to be called into; null when back in our own code.
  void InsideLibrary(const char* libraryPath);
  void FailedRead();
  void Record(const AdapterRecord& record);
  void Finished();

 private:
  void Send(char type, std::string_view payload);
  int pipe_;
  std::string lastLibrary_;
};

// The parent's side, fed the bytes as they arrive.
class EnumerationReceiver {
 public:
  // Reads the messages complete so far; false when the bytes are not
  // messages of the child (the child is then ended as a failure). Each
  // adapter read only in part writes "MRA get returned failed status!" to
  // standard output as it is reported.
  bool Feed(std::string_view bytes);

  bool finished() const { return finished_; }
  // The library the child was inside of when it last said; empty when none.
  const std::string& library() const { return library_; }
  std::vector<std::unique_ptr<AdapterRecord>> TakeRecords() { return std::move(records_); }

 private:
  bool Take(char type, std::string_view payload);
  std::string pending_;
  std::string library_;
  std::vector<std::unique_ptr<AdapterRecord>> records_;
  bool finished_ = false;
};

}  // namespace fchba
