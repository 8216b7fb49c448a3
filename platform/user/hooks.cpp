// Message hooks: a chain per thread, newest first. Only the message-retrieval hook
// (WH_GETMESSAGE) exists; it sees every message GetMessageW/PeekMessageW returns.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kernel/errors.h"
#include "user/messaging.h"
#include "win/kernel.h"

namespace platform {
namespace {

struct Hook {
  HHOOK handle;
  HOOKPROC procedure;
  DWORD threadId;
};

struct HookTable {
  std::mutex lock;
  std::vector<Hook> hooks;  // oldest first
  uintptr_t next = 0x20010;
};

// The hooks running on this thread, innermost last: CallNextHookEx continues the
// chain from the running hook whatever handle it is given, as Windows does.
thread_local std::vector<HHOOK> tRunning;

struct RunningHook {
  explicit RunningHook(HHOOK hook) { tRunning.push_back(hook); }
  ~RunningHook() { tRunning.pop_back(); }
};

HookTable& Hooks() {
  static HookTable* table = new HookTable;
  return *table;
}

// The hook that follows the given one in its thread's chain (newest first).
bool NextInChain(HHOOK after, DWORD threadId, Hook* next) {
  HookTable& table = Hooks();
  std::lock_guard<std::mutex> guard(table.lock);
  bool passed = after == nullptr;
  for (auto it = table.hooks.rbegin(); it != table.hooks.rend(); ++it) {
    if (it->threadId != threadId) continue;
    if (passed) {
      *next = *it;
      return true;
    }
    if (it->handle == after) passed = true;
  }
  return false;
}

}  // namespace

void CallGetMessageHooks(bool removed, MSG* message) {
  Hook first{};
  if (!NextInChain(nullptr, GetCurrentThreadId(), &first)) return;
  RunningHook running(first.handle);
  first.procedure(HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(message));
}

}  // namespace platform

HHOOK WINAPI SetWindowsHookExW(int type, HOOKPROC procedure, HINSTANCE, DWORD threadId) {
  // A global hook (thread 0) would reach into every thread; the program hooks its own.
  if (type != WH_GETMESSAGE || !procedure || threadId == 0) {
    SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  auto& table = platform::Hooks();
  std::lock_guard<std::mutex> guard(table.lock);
  HHOOK handle = reinterpret_cast<HHOOK>(table.next);
  table.next += 4;
  table.hooks.push_back({handle, procedure, threadId});
  return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  auto& table = platform::Hooks();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = std::find_if(table.hooks.begin(), table.hooks.end(),
                            [hook](const platform::Hook& h) { return h.handle == hook; });
  if (found == table.hooks.end()) {
    SetLastError(platform::kErrorInvalidParameter);
    return FALSE;
  }
  table.hooks.erase(found);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  HHOOK from = platform::tRunning.empty() ? hook : platform::tRunning.back();
  platform::Hook next{};
  if (!from || !platform::NextInChain(from, GetCurrentThreadId(), &next)) return 0;
  platform::RunningHook running(next.handle);
  return next.procedure(code, wParam, lParam);
}
