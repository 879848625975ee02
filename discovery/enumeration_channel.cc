/*
 * Frames an adapter enumeration's progress as messages, each a type byte, a host-order 32-bit
 * length and the payload. The sender builds every message whole and hands it to the pipe in one
 * WriteAll call; if the write fails, it ends the child. The receiver buffers bytes until a message
 * is complete and checks it by type and size. It collects at most kHbaMaxAdapters records and
 * refuses every byte once the finished message has arrived.
 */
#include "discovery/enumeration_channel.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "discovery/hba_layer.h"
#include "platform/child_process.h"

namespace fchba {
namespace {

// The receiver treats any other type byte as bytes that are not the child's.
enum MessageType : char {
  kLibrary = 'L',     // payload: the library's path, empty for none
  kFailedRead = 'F',  // no payload
  kRecord = 'R',      // payload: one AdapterRecord
  kFinished = 'E',    // no payload
};

// Five bytes: the type byte and the four length bytes, copied in host byte order on both sides.
constexpr size_t kHeaderSize = 1 + sizeof(uint32_t);
// The sender cuts paths to this length, and the receiver rejects longer library payloads, so both
// limits must stay equal.
constexpr size_t kLongestPath = 4096;

}  // namespace

void EnumerationSender::Send(char type, std::string_view payload) {
  uint32_t length = static_cast<uint32_t>(payload.size());
  std::string message(1, type);
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message.append(payload);
  if (!WriteAll(pipe_, message)) _exit(1);  // the parent is gone: nobody waits for the rest
}

void EnumerationSender::InsideLibrary(const char* libraryPath) {
  // A null path becomes the empty path, which means "back in our own code". The cut keeps a long
  // path within the receiver's limit.
  std::string path = libraryPath != nullptr ? std::string(libraryPath).substr(0, kLongestPath) : std::string();
  // Only a change is sent, so entering the same library for every adapter writes one message.
  if (path == lastLibrary_) return;
  lastLibrary_ = path;
  Send(kLibrary, path);
}

void EnumerationSender::FailedRead() { Send(kFailedRead, {}); }

void EnumerationSender::Record(const AdapterRecord& record) {
  // The record travels as its raw bytes, and the receiver copies them back with memcpy, so the
  // record's layout must be the same on both sides.
  Send(kRecord, std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

void EnumerationSender::Finished() {
  // This first reports that the child has left vendor code; if no library was recorded, nothing
  // extra is sent.
  InsideLibrary(nullptr);
  Send(kFinished, {});
}

bool EnumerationReceiver::Take(char type, std::string_view payload) {
  if (finished_) return false;  // nothing may follow the end
  switch (type) {
    case kLibrary:
      // This matches the sender's cut at kLongestPath.
      if (payload.size() > kLongestPath) return false;
      library_ = payload;
      return true;
    case kFailedRead:
      if (!payload.empty()) return false;
      // This is printed as soon as the message is taken, not when the run ends.
      std::fputs("MRA get returned failed status!\n", stdout);
      std::fflush(stdout);
      return true;
    case kRecord: {
      // The size must match the record exactly. One record past kHbaMaxAdapters makes the whole
      // stream invalid.
      if (payload.size() != sizeof(AdapterRecord) || records_.size() >= kHbaMaxAdapters) return false;
      auto record = std::make_unique<AdapterRecord>();
      std::memcpy(record.get(), payload.data(), sizeof *record);
      records_.push_back(std::move(record));
      return true;
    }
    // A finished message with a payload is rejected. Otherwise every later Take returns false.
    case kFinished: finished_ = payload.empty(); return finished_;
    default: return false;
  }
}

bool EnumerationReceiver::Feed(std::string_view bytes) {
  pending_.append(bytes);
  size_t at = 0;
  // at only ever advances by whole messages inside pending_, so the subtraction cannot wrap.
  while (pending_.size() - at >= kHeaderSize) {
    uint32_t length;
    std::memcpy(&length, pending_.data() + at + 1, sizeof length);
    // No message is longer than a record or a path: anything longer is
    // not one of ours, and is never buffered.
    if (length > sizeof(AdapterRecord) + kLongestPath) return false;
    // A partial message stays buffered from at until the next Feed. For example, a 5-byte header
    // announcing 10 bytes with only 7 bytes after it waits here.
    if (pending_.size() - at - kHeaderSize < length) break;
    if (!Take(pending_[at], std::string_view(pending_).substr(at + kHeaderSize, length))) return false;
    at += kHeaderSize + length;
  }
  // Consumed messages are erased once per call rather than once per message.
  pending_.erase(0, at);
  return true;
}

}  // namespace fchba
