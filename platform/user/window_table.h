// The window table: every window's record, under one window lock. Handles are
// numbers, never reused, so a stale handle is refused rather than followed.
//
// Lock order across the platform: GDI lock, then window lock, then scheduler lock.
// No window procedure ever runs while the window lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/compositor.h"
#include "win/user.h"

namespace platform {

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
  UINT style = 0;
};

// A window's pixels: 0xAARRGGBB, rows top to bottom, client size.
struct Surface {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  // Reallocates to a new size, keeping the overlapping pixels; new ones are white.
  void Resize(int newWidth, int newHeight);
};

struct WindowRecord {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC procedure = nullptr;
  HWND parent = nullptr;  // child windows: the parent; top-level: none
  HWND owner = nullptr;   // top-level windows created with a parent argument
  std::vector<HWND> children;  // bottom to top
  RECT rect{};  // children: in the parent's client coordinates; top-level: screen
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG id = 0;
  LONG_PTR userData = 0;
  std::u16string text;
  std::map<std::string, HANDLE> properties;
  DWORD threadId = 0;
  Surface surface;
  bool hasUpdate = false;
  RECT update{};  // client coordinates
  Blend blend = Blend::Opaque;
  bool destroying = false;
};

class WindowTable {
 public:
  static WindowTable& Instance();

  std::mutex& Lock() { return lock_; }
  // Lock held for the rest.
  WindowRecord* Find(HWND window);
  WindowRecord* Add(std::unique_ptr<WindowRecord> record);
  void Remove(HWND window);
  // Top-level windows, bottom to top.
  std::vector<HWND>& TopLevel() { return topLevel_; }
  // The sibling list the window lies in (its parent's children or the top level).
  std::vector<HWND>& SiblingsOf(WindowRecord& record);
  // Screen position of the window's client origin.
  POINT ClientOriginOnScreen(const WindowRecord& record);
  bool IsDescendant(HWND window, HWND ancestor);
  bool IsVisibleLocked(const WindowRecord& record);
  // Tells the owner's queue whether the window, and each of its descendants, waits
  // for WM_PAINT: it does when it has an update region and is visible, as on Windows.
  void SyncPaintLocked(WindowRecord& record);
  // A window just shown: all of it and of its visible children needs painting.
  void InvalidateShownLocked(WindowRecord& record);
  HWND NewHandle();
  std::vector<HWND> WindowsOfThread(DWORD threadId);
  int Count() const { return static_cast<int>(windows_.size()); }

 private:
  WindowTable() = default;
  std::mutex lock_;
  std::map<uintptr_t, std::unique_ptr<WindowRecord>> windows_;
  std::vector<HWND> topLevel_;
  uintptr_t next_ = 0x10010;
};

// The window table locked, and one window's record in it (null for a stale handle):
// the opening of most calls on one window, as
//   auto [table, guard, record] = LockWindow(window);
struct LockedWindow {
  WindowTable& table;
  std::unique_lock<std::mutex> guard;
  WindowRecord* record;
};

inline LockedWindow LockWindow(HWND window) {
  WindowTable& table = WindowTable::Instance();
  std::unique_lock<std::mutex> guard(table.Lock());
  WindowRecord* record = table.Find(window);
  return LockedWindow{table, std::move(guard), record};
}

// Marks a change the screens must see (surface write, geometry, visibility).
void BumpScreenGeneration();

// Runs fn on the surface of a window with the window lock held; false for a stale
// handle. fn must not call into the window system. Bumps the screen generation.
template <typename Fn>
bool WithWindowSurface(HWND window, Fn&& fn) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) return false;
  fn(*record);
  BumpScreenGeneration();
  return true;
}

}  // namespace platform
