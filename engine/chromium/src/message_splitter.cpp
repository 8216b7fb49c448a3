/*
 * Cuts NUL-ended messages out of chunks: a message whole within one chunk is handed on as a view
 * without copying, one split across chunks collects in pending_.
 */
#include "message_splitter.h"

#include <cstring>

#include "dropped_work.h"

namespace wkechromium {

size_t MessageSplitter::Feed(const char* data, size_t size, const std::function<void(std::string_view)>& onMessage) {
  size_t dropped = 0;
  auto deliver = [&](std::string_view message) {
    try {
      onMessage(message);
    } catch (...) {
      // A message that cannot be handled (memory ran out) is lost, not the reader.
      SayDropped("a message from Chromium that could not be handled");
    }
  };
  // Frees the buffer; with no NUL yet, skipping_ discards the message's remainder in later chunks.
  auto drop = [&](bool ended) {
    std::string().swap(pending_);
    skipping_ = !ended;
    ++dropped;
  };
  size_t at = 0;
  while (at < size) {
    const char* nul = static_cast<const char*>(memchr(data + at, 0, size - at));
    size_t end = nul ? static_cast<size_t>(nul - data) : size;
    size_t piece = end - at;
    if (skipping_) {
      skipping_ = !nul;
    } else if (pending_.size() + piece > limit_) {
      drop(nul != nullptr);
    } else if (nul && pending_.empty()) {
      deliver(std::string_view(data + at, piece));  // whole within these bytes
    } else {
      try {
        pending_.append(data + at, piece);
      } catch (...) {
        SayDropped("a message from Chromium with no memory left to hold it");
        drop(nul != nullptr);
        at = end + 1;
        continue;
      }
      if (nul) {
        deliver(pending_);
        pending_.clear();
        if (pending_.capacity() > kKeptBufferBytes) std::string().swap(pending_);
      }
    }
    // Skips the NUL; with none, end equals size and the loop stops.
    at = end + 1;
  }
  return dropped;
}

}  // namespace wkechromium
