/*
 * Gives every recording window one shared procedure and a process-wide registry mapping each
 * handle to its name, log, filter and handler. Create leaves its record in a thread-local pointer
 * while CreateWindowExW runs, because the first messages arrive before the handle is known; the
 * first of them registers the handle. Each message is classified by ArrivalOf, logged when the
 * filter accepts it, then answered by the handler or DefWindowProcW. HookRecorder logs what a
 * per-thread WH_GETMESSAGE hook sees into a log, and ExpectSequence walks such a log against a
 * table of expected entries.
 */
#include "message_recorder.h"

#include <map>
#include <sstream>

#include "message_arrival.h"

namespace platform::testing {
namespace {

// Copied out of the registry for each message so that neither the handler nor DefWindowProcW runs
// with the non-recursive lock held; both may send nested messages back into this procedure on the
// same thread.
struct RecordedWindow {
  std::string name;
  MessageLog* log;
  MessageFilter recorded;
  MessageHandler handler;
};

struct RecorderRegistry {
  std::mutex lock;
  std::map<HWND, RecordedWindow> windows;
};

// Allocated once and never freed, so windows destroyed during static destruction still find it.
RecorderRegistry& Registry() {
  static RecorderRegistry* registry = new RecorderRegistry;
  return *registry;
}

// The window being created on this thread: its messages arrive before its handle is known.
thread_local const RecordedWindow* tCreating = nullptr;

constexpr UINT kFirstKey = 0x0100, kLastKey = 0x0109;
constexpr UINT kFirstMouse = 0x0200, kLastMouse = 0x020E;

thread_local MessageLog* tHookLog = nullptr;
thread_local HHOOK tHook = nullptr;

// Negative codes are passed on untouched; lParam points at the MSG being retrieved and wParam says
// whether it leaves the queue. Windows other than recording ones are logged with an empty name.
LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && tHookLog && lParam) {
    auto* message = reinterpret_cast<const MSG*>(lParam);
    tHookLog->Add(LoggedMessage{WindowName(message->hwnd), message->message, message->wParam, message->lParam,
                                wParam == PM_REMOVE ? Arrival::HookRemove : Arrival::HookNoRemove});
  }
  return CallNextHookEx(tHook, code, wParam, lParam);
}

const char* ArrivalName(Arrival arrival) {
  switch (arrival) {
    case Arrival::Sent:
      return "sent";
    case Arrival::SentFromThread:
      return "sent/thread";
    case Arrival::Posted:
      return "posted";
    case Arrival::HookRemove:
      return "hook/remove";
    case Arrival::HookNoRemove:
      return "hook/noremove";
    default:
      return "any";
  }
}

// Once std::hex is set it holds for lParam too, which is shown in its low 32 bits.
std::string Describe(const LoggedMessage& entry) {
  std::ostringstream text;
  text << entry.window << " " << MessageName(entry.message) << " " << ArrivalName(entry.arrival) << " w=" << std::hex
       << entry.wParam << " l=" << static_cast<uint32_t>(entry.lParam);
  return text.str();
}

std::string Describe(const Expected& entry) {
  std::ostringstream text;
  text << entry.window << " " << MessageName(entry.message) << " " << ArrivalName(entry.arrival);
  if (entry.flags & kWParam) text << " w=" << std::hex << entry.wParam;
  if (entry.flags & kLParam) text << " l=" << std::hex << static_cast<uint32_t>(entry.lParam);
  if (entry.flags & kOptional) text << " (optional)";
  return text.str();
}

// Window and message must always agree; Any accepts every arrival, and each parameter is compared
// only when its flag is set.
bool Matches(const LoggedMessage& actual, const Expected& expected) {
  return actual.window == expected.window && actual.message == expected.message &&
         (expected.arrival == Arrival::Any || actual.arrival == expected.arrival) &&
         (!(expected.flags & kWParam) || actual.wParam == expected.wParam) &&
         (!(expected.flags & kLParam) || actual.lParam == expected.lParam);
}

}  // namespace

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // An unknown window outside creation keeps a default record: its log is null, so its null filter
  // is never called and nothing is logged.
  RecordedWindow record;
  {
    std::lock_guard<std::mutex> guard(Registry().lock);
    auto found = Registry().windows.find(window);
    if (found != Registry().windows.end()) {
      record = found->second;
    } else if (tCreating) {
      record = *tCreating;
      // The first message of a window being created registers its handle, so later messages find
      // it without tCreating.
      Registry().windows[window] = record;
    }
  }
  Arrival arrival = ArrivalOf(window, message, wParam, lParam);
  if (record.log && record.recorded(message))
    record.log->Add(LoggedMessage{record.name, message, wParam, lParam, arrival});
  if (record.handler) {
    if (auto answer = record.handler(window, message, wParam, lParam)) return *answer;
  }
  // WM_NCDESTROY is a window's last message; dropping the entry keeps a reused handle from
  // inheriting the name.
  if (message == WM_NCDESTROY) {
    std::lock_guard<std::mutex> guard(Registry().lock);
    Registry().windows.erase(window);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool TableMessage(UINT message) {
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_PAINT:
    case WM_CLOSE:
    case WM_TIMER:
    case WM_CAPTURECHANGED:
      return true;
    default:
      return (message >= kFirstKey && message <= kLastKey) || (message >= kFirstMouse && message <= kLastMouse) ||
             message >= WM_USER;
  }
}

bool InputMessage(UINT message) {
  return (message >= kFirstKey && message <= kLastKey) || (message >= kFirstMouse && message <= kLastMouse) ||
         message == WM_MOUSELEAVE || message == WM_IME_STARTCOMPOSITION || message == WM_CLOSE;
}

bool EveryMessage(UINT) { return true; }

void MessageLog::Add(const LoggedMessage& entry) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_back(entry);
}

// Swapping empties the log in one step under the lock, so entries added meanwhile go to the next
// Take.
std::vector<LoggedMessage> MessageLog::Take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<LoggedMessage> taken;
  taken.swap(entries_);
  return taken;
}

size_t MessageLog::CountOf(UINT message, std::optional<WPARAM> wParam) {
  std::lock_guard<std::mutex> guard(lock_);
  size_t count = 0;
  // Counts without removing; each matching entry adds the bool's 1.
  for (const auto& entry : entries_) count += entry.message == message && (!wParam || entry.wParam == *wParam);
  return count;
}

void MessageLog::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

RecordingWindows::RecordingWindows(MessageFilter recorded) : recorded_(recorded) {
  // The class is registered once per process by a static initializer, whichever instance comes
  // first; the result is kept only to make it run once.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.lpszClassName = AsWide(u"RecordingWindow");
    return RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
}

RecordingWindows::~RecordingWindows() {
  // Newest first, skipping handles already gone (a parent's destruction takes its children) and
  // windows of other threads, which DestroyWindow cannot destroy.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it)
    if (IsWindow(*it) && GetWindowThreadProcessId(*it, nullptr) == GetCurrentThreadId()) DestroyWindow(*it);
}

HWND RecordingWindows::Create(const std::string& name, DWORD style, RECT rect, HWND parent, MessageHandler handler,
                              DWORD exStyle) {
  RecordedWindow record{name, &log_, recorded_, std::move(handler)};
  WatchArrivals();
  // Top-level windows are pop-ups: no caption or border, so that window and client
  // rectangles are the same on both targets.
  if (!(style & WS_CHILD)) style |= WS_POPUP;
  // Points at the stack record only while CreateWindowExW runs; the registry keeps its own copy,
  // so the pointer is cleared before the record goes.
  tCreating = &record;
  HWND window = CreateWindowExW(exStyle, AsWide(u"RecordingWindow"), nullptr, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
  tCreating = nullptr;
  if (window) created_.push_back(window);
  return window;
}

std::string WindowName(HWND window) {
  std::lock_guard<std::mutex> guard(Registry().lock);
  auto found = Registry().windows.find(window);
  return found == Registry().windows.end() ? "" : found->second.name;
}

HookRecorder::HookRecorder(MessageLog& log) {
  // The thread-local log is set before hooking so the first message hooked finds it; a second
  // recorder on the thread replaces both thread-locals.
  tHookLog = &log;
  hook_ = tHook = SetWindowsHookExW(WH_GETMESSAGE, RecordingHook, nullptr, GetCurrentThreadId());
}

HookRecorder::~HookRecorder() {
  UnhookWindowsHookEx(hook_);
  tHookLog = nullptr;
  tHook = nullptr;
}

std::string MessageName(UINT message) {
  static const std::map<UINT, const char*> kNames = {
      {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},
      {WM_MOVE, "WM_MOVE"},             {WM_SIZE, "WM_SIZE"},
      {WM_SETFOCUS, "WM_SETFOCUS"},     {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"},         {WM_SETTEXT, "WM_SETTEXT"},
      {WM_GETTEXT, "WM_GETTEXT"},       {WM_PAINT, "WM_PAINT"},
      {WM_CLOSE, "WM_CLOSE"},           {WM_QUIT, "WM_QUIT"},
      {WM_NCDESTROY, "WM_NCDESTROY"},   {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"},           {WM_CHAR, "WM_CHAR"},
      {WM_TIMER, "WM_TIMER"},           {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_USER, "WM_USER"},
      {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
      {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
      {WM_IME_STARTCOMPOSITION, "WM_IME_STARTCOMPOSITION"},
  };
  auto found = kNames.find(message);
  if (found != kNames.end()) return found->second;
  std::ostringstream text;
  // Above WM_USER the offset is shown, e.g. WM_USER+5; WM_USER itself is in the table.
  if (message > WM_USER)
    text << "WM_USER+" << (message - WM_USER);
  else
    text << "0x" << std::hex << message;
  return text.str();
}

std::vector<LoggedMessage> WithoutMessage(std::vector<LoggedMessage> log, UINT message) {
  std::erase_if(log, [message](const LoggedMessage& entry) { return entry.message == message; });
  return log;
}

bool ExpectSequence(const std::vector<LoggedMessage>& actual, const std::vector<Expected>& expected,
                    const std::string& context) {
  // Greedy walk: a matching actual entry advances both sides, an unmatched optional one is
  // skipped, anything else stops, and leftover actual entries fail too. Expected [A, B optional,
  // C] against actual [A, C]: A matches, B is skipped, C matches, and a ends at 2, the size, so it
  // succeeds.
  size_t a = 0;
  size_t e = 0;
  bool matched = true;
  while (e < expected.size()) {
    if (a < actual.size() && Matches(actual[a], expected[e])) {
      ++a;
      ++e;
    } else if (expected[e].flags & kOptional) {
      ++e;
    } else {
      matched = false;
      break;
    }
  }
  if (matched && a == actual.size()) return true;

  std::ostringstream report;
  report << "message sequence differs" << (context.empty() ? "" : " (" + context + ")") << " at actual entry " << a
         << ", expected entry " << e << "\n";
  size_t rows = std::max(actual.size(), expected.size());
  report << "     " << std::left;
  report.width(52);
  report << "expected" << "actual\n";
  for (size_t i = 0; i < rows; ++i) {
    // Rows are lined up by index, not by match, and marked where either walk stopped.
    report << (i == a || i == e ? " >> " : "    ") << " ";
    report.width(52);
    report << (i < expected.size() ? Describe(expected[i]) : std::string("-"));
    report << (i < actual.size() ? Describe(actual[i]) : std::string("-")) << "\n";
  }
  ADD_FAILURE() << report.str();
  return false;
}

}  // namespace platform::testing
