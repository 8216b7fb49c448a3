// NUL-separated messages out of a byte stream, as the DevTools pipe carries them. A
// message longer than the limit is dropped whole (the rest of it is skipped up to its
// NUL); a handler that throws loses its message, not the reader; the buffer of a
// message split over reads shrinks back once a long one has passed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace wkechromium {

class MessageSplitter {
 public:
  static constexpr size_t kKeptBufferBytes = 1u << 20;

  explicit MessageSplitter(size_t limit) : limit_(limit) {}

  // Hands every message completed by these bytes to onMessage; returns how many were
  // dropped for their length (or for want of memory).
  size_t Feed(const char* data, size_t size, const std::function<void(std::string_view)>& onMessage);

 private:
  std::string pending_;    // the start of a message whose NUL has not come yet
  bool skipping_ = false;  // dropping the rest of an over-long message
  size_t limit_;
};

}  // namespace wkechromium
