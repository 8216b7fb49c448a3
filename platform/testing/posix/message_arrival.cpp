/*
 * Translates the platform's report of the current message's origin into Arrival; nothing needs
 * watching, and other origins count as Sent.
 */
#include "../message_arrival.h"

#include "platform/messages.h"

namespace platform::testing {

void WatchArrivals() {}

Arrival ArrivalOf(HWND, UINT, WPARAM, LPARAM) {
  switch (CurrentMessageOrigin()) {
    case MessageOrigin::SentFromThread:
      return Arrival::SentFromThread;
    case MessageOrigin::Posted:
      return Arrival::Posted;
    default:
      return Arrival::Sent;
  }
}

}  // namespace platform::testing
