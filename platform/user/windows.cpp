// Creating and destroying windows, their long values, procedures, properties and text.
#include <unistd.h>

#include <algorithm>

#include "kernel/errors.h"
#include "user/message_queue.h"
#include "user/messaging.h"
#include "user/window_class_registry.h"
#include "user/window_lifecycle.h"
#include "user/window_table.h"
#include "win/kernel.h"

using namespace platform;

namespace {

constexpr DWORD kErrorInvalidIndex = 1413;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorChildWithoutParent = 1406;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Sends WM_DESTROY to the window, then to its children, first to last.
void SendDestroy(HWND window) {
  std::vector<HWND> children;
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) return;
    record->destroying = true;
    record->style &= ~WS_VISIBLE;  // a window is hidden before it is destroyed
    table.SyncPaintLocked(*record);
    children = record->children;
    BumpScreenGeneration();
  }
  SendMessageW(window, WM_DESTROY, 0, 0);
  for (HWND child : children) SendDestroy(child);
}

// Frees the children first, then the window after its WM_NCDESTROY.
void FreeWindow(HWND window) {
  std::vector<HWND> children;
  DWORD owner = 0;
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) return;
    children = record->children;
    owner = record->threadId;
  }
  for (HWND child : children) FreeWindow(child);
  SendMessageW(window, WM_NCDESTROY, 0, 0);
  ForgetWindowInInput(window);
  ForgetWindowInInputMethod(window);
  ForgetWindowInQueue(owner, window);
  WindowTable& table = WindowTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  table.Remove(window);
  BumpScreenGeneration();
}

// Removes a window and everything below it from the table (window lock held).
void RemoveTree(WindowTable& table, HWND window, std::vector<HWND>& removed) {
  WindowRecord* record = table.Find(window);
  if (!record) return;
  for (HWND child : std::vector<HWND>(record->children)) RemoveTree(table, child, removed);
  table.Remove(window);
  removed.push_back(window);
}

std::string PropertyKey(LPCSTR name) {
  uintptr_t value = reinterpret_cast<uintptr_t>(name);
  return value < 0x10000 ? "#" + std::to_string(value) : std::string(name);
}

}  // namespace

namespace platform {

void ForgetThreadWindows(DWORD threadId) {
  std::vector<HWND> removed;
  {
    WindowTable& table = WindowTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    for (HWND window : table.WindowsOfThread(threadId)) RemoveTree(table, window, removed);
    if (!removed.empty()) BumpScreenGeneration();
  }
  for (HWND window : removed) {
    ForgetWindowInInput(window);
    ForgetWindowInInputMethod(window);
  }
}

}  // namespace platform

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, void* menu, HINSTANCE instance, LPVOID param) {
  auto windowClass = FindWindowClass(className);
  if (!windowClass) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  bool child = style & WS_CHILD;
  if (child && !parent) {
    SetLastError(kErrorChildWithoutParent);
    return nullptr;
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  CurrentQueue();  // the creating thread owns the window and needs a queue

  HWND window;
  DWORD thread = GetCurrentThreadId();
  {
    WindowTable& table = WindowTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    if (parent && !table.Find(parent)) {
      SetLastError(kErrorInvalidWindowHandle);
      return nullptr;
    }
    auto record = std::make_unique<WindowRecord>();
    record->handle = window = table.NewHandle();
    record->windowClass = windowClass;
    record->procedure = windowClass->procedure;
    record->parent = child ? parent : nullptr;
    record->owner = child ? nullptr : parent;
    record->rect = RECT{x, y, x + width, y + height};
    record->style = style;
    record->exStyle = exStyle;
    record->id = child ? static_cast<LONG>(reinterpret_cast<uintptr_t>(menu)) : 0;
    if (windowName) record->text = windowName;
    record->threadId = thread;
    record->surface.Resize(width, height);
    record->hasUpdate = width > 0 && height > 0;
    record->update = RECT{0, 0, width, height};
    WindowRecord* added = table.Add(std::move(record));
    // A window created hidden (or under a hidden parent) is painted when it is shown.
    if (!table.IsVisibleLocked(*added)) added->hasUpdate = false;
    table.SyncPaintLocked(*added);
    BumpScreenGeneration();
  }

  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // A refused creation never had a WM_DESTROY's worth of life: only WM_NCDESTROY.
    FreeWindow(window);
    return nullptr;
  }
  SendMessageW(window, WM_SIZE, 0, MAKELPARAM(width, height));
  SendMessageW(window, WM_MOVE, 0, MAKELPARAM(x, y));
  if (!child && (style & WS_VISIBLE) && IsWindow(window)) ActivateWindow(window, !(style & WS_MINIMIZE));
  return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) {
      SetLastError(kErrorInvalidWindowHandle);
      return FALSE;
    }
    // Only the owner thread destroys its windows, as on Windows.
    if (record->threadId != GetCurrentThreadId()) {
      SetLastError(kErrorAccessDenied);
      return FALSE;
    }
    if (record->destroying) return TRUE;  // already on its way (DestroyWindow inside WM_DESTROY)
  }
  PassActivationOn(window);
  SendDestroy(window);
  FreeWindow(window);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
  WindowTable& table = WindowTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  return table.Find(window) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) return nullptr;
  // A pop-up's "parent" is its owner, as on Windows.
  return record->parent ? record->parent : ((record->style & WS_POPUP) ? record->owner : nullptr);
}

LONG WINAPI GetWindowLongW(HWND window, int index) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC:
      return static_cast<LONG>(reinterpret_cast<uintptr_t>(record->procedure));
    case GWL_STYLE:
      return static_cast<LONG>(record->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(record->exStyle);
    case GWL_USERDATA:
      return record->userData;
    case GWL_ID:
      return record->id;
    default:
      SetLastError(kErrorInvalidIndex);
      return 0;
  }
}

LONG WINAPI SetWindowLongW(HWND window, int index, LONG value) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  SetLastError(0);  // so that a previous value of 0 can be told from a failure
  LONG previous = 0;
  switch (index) {
    case GWL_WNDPROC:
      previous = static_cast<LONG>(reinterpret_cast<uintptr_t>(record->procedure));
      record->procedure = reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(static_cast<ULONG>(value)));
      break;
    case GWL_STYLE:
      previous = static_cast<LONG>(record->style);
      record->style = static_cast<DWORD>(value);
      table.SyncPaintLocked(*record);
      BumpScreenGeneration();
      break;
    case GWL_EXSTYLE:
      previous = static_cast<LONG>(record->exStyle);
      record->exStyle = static_cast<DWORD>(value);
      if (!(record->exStyle & WS_EX_LAYERED)) record->blend = Blend::Opaque;
      BumpScreenGeneration();
      break;
    case GWL_USERDATA:
      previous = record->userData;
      record->userData = value;
      break;
    case GWL_ID:
      previous = record->id;
      record->id = value;
      break;
    default:
      SetLastError(kErrorInvalidIndex);
      return 0;
  }
  return previous;
}

LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (BeginPaint(window, &paint)) EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT: {
      auto [table, guard, record] = LockWindow(window);
      if (!record) return FALSE;
      auto text = reinterpret_cast<LPCWSTR>(lParam);
      record->text = text ? text : u"";
      BumpScreenGeneration();
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      auto [table, guard, record] = LockWindow(window);
      if (!record) return 0;
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(record->text.size());
      auto buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      size_t units = std::min<size_t>(record->text.size(), wParam - 1);
      std::copy_n(record->text.begin(), units, buffer);
      buffer[units] = 0;
      return static_cast<LRESULT>(units);
    }
    default:
      return 0;
  }
}

BOOL WINAPI SetPropA(HWND window, LPCSTR name, HANDLE value) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !name) {
    SetLastError(record ? kErrorInvalidParameter : kErrorInvalidWindowHandle);
    return FALSE;
  }
  record->properties[PropertyKey(name)] = value;
  return TRUE;
}

HANDLE WINAPI GetPropA(HWND window, LPCSTR name) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !name) return nullptr;
  auto found = record->properties.find(PropertyKey(name));
  return found == record->properties.end() ? nullptr : found->second;
}

HANDLE WINAPI RemovePropA(HWND window, LPCSTR name) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !name) return nullptr;
  auto found = record->properties.find(PropertyKey(name));
  if (found == record->properties.end()) return nullptr;
  HANDLE value = found->second;
  record->properties.erase(found);
  return value;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, DWORD* processId) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(getpid());
  return record->threadId;
}

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) return FALSE;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// The window's own thread asks its procedure; another thread reads the text directly,
// as Windows does, so that it never waits on a busy thread.
int WINAPI GetWindowTextW(HWND window, LPWSTR buffer, int maxUnits) {
  if (!buffer || maxUnits <= 0) return 0;
  DWORD owner = GetWindowThreadProcessId(window, nullptr);
  if (!owner) {
    buffer[0] = 0;
    return 0;
  }
  if (owner == GetCurrentThreadId())
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxUnits),
                                         reinterpret_cast<LPARAM>(buffer)));
  return static_cast<int>(
      DefWindowProcW(window, WM_GETTEXT, static_cast<WPARAM>(maxUnits), reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND window) {
  DWORD owner = GetWindowThreadProcessId(window, nullptr);
  if (!owner) return 0;
  if (owner == GetCurrentThreadId()) return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  return static_cast<int>(DefWindowProcW(window, WM_GETTEXTLENGTH, 0, 0));
}
