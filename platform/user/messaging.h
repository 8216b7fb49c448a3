// The core of message delivery, behind the Windows-named functions: calling window
// procedures, sending within and across threads, retrieving from the queue.
#pragma once

#include <functional>

#include "platform/messages.h"
#include "user/message_queue.h"

namespace platform {

// Calls the window's current procedure (none: answers 0), noting how it arrived.
LRESULT CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, MessageOrigin origin);

// SendMessageW: directly on the owner thread, else through the owner's queue while
// this thread keeps running messages sent to its own windows.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs work on the thread that owns the window and answers its result; a caller on
// another thread waits as for a cross-thread send (and serves what is sent to it).
LRESULT RunOnWindowThread(HWND window, const std::function<LRESULT()>& work);

// Runs every message other threads have sent to the calling thread's windows.
void ProcessSentMessages();

// One retrieval in queue order (after running sent messages); calls the thread's
// message hooks for what it returns.
bool RetrieveMessage(MSG* message, const MessageFilter& filter, bool remove);

// Blocks until RetrieveMessage can answer something for the filter or a message is
// sent to this thread.
void WaitForRetrievable(const MessageFilter& filter);

// The thread's message hooks for a message GetMessageW/PeekMessageW returns.
void CallGetMessageHooks(bool removed, MSG* message);

}  // namespace platform
