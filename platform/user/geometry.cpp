// Window rectangles, moving and resizing (from any thread), z-order, visibility and
// hit-testing. A change takes effect at once under the window lock; WM_MOVE and
// WM_SIZE then reach the owner thread as sent messages, so each change is in place
// before the caller makes the next.
#include <algorithm>

#include "kernel/errors.h"
#include "user/message_queue.h"
#include "user/messaging.h"
#include "user/window_lifecycle.h"
#include "user/window_table.h"
#include "win/kernel.h"

using namespace platform;

namespace {

constexpr WPARAM kSizeRestored = 0;

bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

void Reorder(WindowTable& table, WindowRecord& record, HWND insertAfter) {
  auto& siblings = table.SiblingsOf(record);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), record.handle), siblings.end());
  if (insertAfter == HWND_BOTTOM) {
    siblings.insert(siblings.begin(), record.handle);
    return;
  }
  // Any other window: placed just below it; HWND_TOP and unknown handles: on top.
  auto at = std::find(siblings.begin(), siblings.end(), insertAfter);
  siblings.insert(at == siblings.end() ? siblings.end() : at, record.handle);
}

// The deepest visible window under a point given in the coordinates of the children
// list's parent client area (screen for top-level windows).
HWND DeepestAt(WindowTable& table, const std::vector<HWND>& windows, POINT point) {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    WindowRecord* record = table.Find(*it);
    if (!record || !(record->style & WS_VISIBLE) || (record->style & WS_MINIMIZE)) continue;
    // A disabled child takes no mouse input: the point goes to what lies beneath it.
    if ((record->style & (WS_CHILD | WS_DISABLED)) == (WS_CHILD | WS_DISABLED)) continue;
    if (!Contains(record->rect, point)) continue;
    POINT inner{point.x - record->rect.left, point.y - record->rect.top};
    HWND deeper = DeepestAt(table, record->children, inner);
    return deeper ? deeper : record->handle;
  }
  return nullptr;
}

}  // namespace

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !rect) return FALSE;
  *rect = RECT{0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, RECT* rect) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !rect) return FALSE;
  POINT origin = table.ClientOriginOnScreen(*record);
  *rect = RECT{origin.x, origin.y, origin.x + record->rect.right - record->rect.left,
               origin.y + record->rect.bottom - record->rect.top};
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, POINT* point) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !point) return FALSE;
  POINT origin = table.ClientOriginOnScreen(*record);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, POINT* point) {
  auto [table, guard, record] = LockWindow(window);
  if (!record || !point) return FALSE;
  POINT origin = table.ClientOriginOnScreen(*record);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  // Another thread's window is moved on its own thread, as on Windows: its WM_MOVE and
  // WM_SIZE come from that thread, and the caller waits until they are done.
  DWORD owner = GetWindowThreadProcessId(window, nullptr);
  if (owner && owner != GetCurrentThreadId()) {
    return RunOnWindowThread(window, [=] {
      return static_cast<LRESULT>(SetWindowPos(window, insertAfter, x, y, width, height, flags));
    }) ? TRUE : FALSE;
  }
  bool moved = false;
  bool sized = false;
  RECT now{};
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) {
      SetLastError(kErrorInvalidWindowHandle);
      return FALSE;
    }
    RECT before = record->rect;
    now = before;
    if (!(flags & SWP_NOMOVE)) {
      now.left = x;
      now.top = y;
    }
    int newWidth = (flags & SWP_NOSIZE) ? before.right - before.left : std::max(width, 0);
    int newHeight = (flags & SWP_NOSIZE) ? before.bottom - before.top : std::max(height, 0);
    now.right = now.left + newWidth;
    now.bottom = now.top + newHeight;
    moved = now.left != before.left || now.top != before.top;
    sized = newWidth != before.right - before.left || newHeight != before.bottom - before.top;
    record->rect = now;
    if (sized) {
      record->surface.Resize(newWidth, newHeight);
      record->hasUpdate = newWidth > 0 && newHeight > 0 && table.IsVisibleLocked(*record);
      record->update = RECT{0, 0, newWidth, newHeight};
    }
    if (!(flags & SWP_NOZORDER)) Reorder(table, *record, insertAfter);
    if ((flags & SWP_SHOWWINDOW) && !(record->style & WS_VISIBLE)) {
      record->style |= WS_VISIBLE;
      table.InvalidateShownLocked(*record);
    }
    if (flags & SWP_HIDEWINDOW) record->style &= ~WS_VISIBLE;
    if (sized || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) table.SyncPaintLocked(*record);
    BumpScreenGeneration();
  }
  if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  if (sized) SendMessageW(window, WM_SIZE, kSizeRestored, MAKELPARAM(now.right - now.left, now.bottom - now.top));
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
  if (repaint) InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

HWND WINAPI WindowFromPoint(POINT screenPoint) {
  WindowTable& table = WindowTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  return DeepestAt(table, table.TopLevel(), screenPoint);
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  auto [table, guard, record] = LockWindow(parent);
  if (!record) return nullptr;
  RECT client{0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
  if (!Contains(client, clientPoint)) return nullptr;
  // Hidden and disabled children count here, as on Windows; the topmost one wins.
  for (auto it = record->children.rbegin(); it != record->children.rend(); ++it) {
    WindowRecord* child = table.Find(*it);
    if (child && Contains(child->rect, clientPoint)) return child->handle;
  }
  return parent;
}

namespace {

// The show commands that leave the activation where it is.
constexpr int kShowNoActivate = 4;
constexpr int kShowMinimisedNoActivate = 7;
constexpr int kShowNotActive = 8;

// The window's new show state (window lock taken here); answers whether it was visible.
BOOL ApplyShowCommand(HWND window, int command) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  BOOL wasVisible = (record->style & WS_VISIBLE) ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      record->style &= ~WS_VISIBLE;
      break;
    case SW_MINIMIZE:
      record->style |= WS_MINIMIZE;
      break;
    case SW_SHOWMINIMIZED:
      record->style |= WS_MINIMIZE | WS_VISIBLE;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      record->style = (record->style & ~WS_MINIMIZE) | WS_VISIBLE;
      break;
    default:
      record->style |= WS_VISIBLE;
      break;
  }
  if (!wasVisible && (record->style & WS_VISIBLE)) table.InvalidateShownLocked(*record);
  table.SyncPaintLocked(*record);
  BumpScreenGeneration();
  return wasVisible;
}

}  // namespace

BOOL WINAPI ShowWindow(HWND window, int command) {
  BOOL wasVisible;
  bool topLevel;
  {
    auto [table, guard, record] = LockWindow(window);
    topLevel = record && !record->parent;
  }
  // Hiding and minimising pass the activation on before the window goes.
  if (topLevel && (command == SW_HIDE || command == SW_MINIMIZE)) PassActivationOn(window);
  wasVisible = ApplyShowCommand(window, command);
  if (!topLevel || !IsWindow(window)) return wasVisible;
  switch (command) {
    case SW_HIDE:
    case SW_MINIMIZE:
    case kShowNoActivate:
    case kShowMinimisedNoActivate:
    case kShowNotActive:
      break;
    case SW_SHOWMINIMIZED:
      ActivateWindow(window, false);
      break;
    default:
      ActivateWindow(window, true);
      break;
  }
  return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  return record && table.IsVisibleLocked(*record) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  return record && (record->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  BOOL wasDisabled;
  bool changed;
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) return FALSE;
    wasDisabled = (record->style & WS_DISABLED) ? TRUE : FALSE;
    changed = (wasDisabled != FALSE) == (enable != FALSE);
    if (enable)
      record->style &= ~WS_DISABLED;
    else
      record->style |= WS_DISABLED;
    BumpScreenGeneration();
  }
  if (changed) SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  auto [table, guard, record] = LockWindow(window);
  return record && !(record->style & WS_DISABLED) ? TRUE : FALSE;
}
