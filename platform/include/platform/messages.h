// How the message a window procedure is handling reached it, for recorders in tests
// and tools (Windows can tell a sent message only from another thread; this tells
// every case).
#pragma once

namespace platform {

enum class MessageOrigin {
  None,            // not inside a window procedure called by the platform
  Sent,            // SendMessageW from the window's own thread
  SentFromThread,  // SendMessageW from another thread
  Posted,          // taken from the queue and dispatched
};

MessageOrigin CurrentMessageOrigin();

}  // namespace platform
