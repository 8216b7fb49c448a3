// Recording windows and hooks for sequence tests in the manner of Wine's conformance
// tests: every message is logged with the window's name and how it arrived, and
// ExpectSequence compares the log with a table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "message_arrival.h"
#include "win/windows.h"

namespace platform::testing {

struct LoggedMessage {
  std::string window;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  Arrival arrival = Arrival::Any;
};

// Which parts of an expected entry are compared; the window and message always are.
enum ExpectFlags : unsigned {
  kAnyParameters = 0,
  kWParam = 1,
  kLParam = 2,
  kParameters = kWParam | kLParam,
  kOptional = 4,
};

struct Expected {
  std::string window;
  UINT message = 0;
  Arrival arrival = Arrival::Any;
  unsigned flags = kAnyParameters;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Thread-safe: windows of several threads log into one.
class MessageLog {
 public:
  void Add(const LoggedMessage& entry);
  std::vector<LoggedMessage> Take();
  // Entries of the message (with that wParam, when given).
  size_t CountOf(UINT message, std::optional<WPARAM> wParam = std::nullopt);
  void Clear();

 private:
  std::mutex lock_;
  std::vector<LoggedMessage> entries_;
};

// Which messages recording windows log.
using MessageFilter = bool (*)(UINT message);
// The messages the sequence tables of the window tests speak of (the default): the
// system sends more of its own (non-client area, activation, position changes,
// input-method context), which are left out on both targets.
bool TableMessage(UINT message);
// What input and the screens put in the queues: keys, characters, the mouse (its
// leaving included), the start of a composition, WM_CLOSE.
bool InputMessage(UINT message);
// Every message, for a window whose whole traffic a test reads (such as the window
// procedure a subclassing procedure passes messages on to).
bool EveryMessage(UINT message);

// Behaviour a test gives one recording window: answers a message instead of
// DefWindowProcW when it returns a value.
using MessageHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Windows of the class "RecordingWindow", each logging every message it receives
// before DefWindowProcW (or its handler) answers it. Destroys its windows at the end.
// Top-level ones are pop-ups (no caption or border), so that window and client
// rectangles agree on both targets. Only the messages recorded chooses are logged.
class RecordingWindows {
 public:
  explicit RecordingWindows(MessageFilter recorded = TableMessage);
  ~RecordingWindows();
  RecordingWindows(const RecordingWindows&) = delete;
  RecordingWindows& operator=(const RecordingWindows&) = delete;

  HWND Create(const std::string& name, DWORD style = WS_VISIBLE, RECT rect = {0, 0, 100, 100},
              HWND parent = nullptr, MessageHandler handler = nullptr, DWORD exStyle = 0);
  MessageLog& Log() { return log_; }

 private:
  MessageLog log_;
  MessageFilter recorded_;
  std::vector<HWND> created_;
};

// The name a recording window was created with ("" for any other window).
std::string WindowName(HWND window);

// The window procedure of the recording windows, for tests that compare a window's
// procedure with it (subclassing and its undoing).
LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Installs a message hook on the calling thread that logs what it sees (by window
// name) and passes it on; removed at the end.
class HookRecorder {
 public:
  explicit HookRecorder(MessageLog& log);
  ~HookRecorder();

 private:
  HHOOK hook_;
};

std::string MessageName(UINT message);

// The log without every entry of one message (such as repaints that may come anywhere).
std::vector<LoggedMessage> WithoutMessage(std::vector<LoggedMessage> log, UINT message);

// Compares a log with an expected table. Optional entries may be missing; parameters
// are compared only where the entry asks. On a mismatch the test fails and both
// sequences are printed side by side. Answers whether they matched.
bool ExpectSequence(const std::vector<LoggedMessage>& actual, const std::vector<Expected>& expected,
                    const std::string& context = "");

}  // namespace platform::testing
