// Update regions (one rectangle per window), WM_PAINT, window DCs and layered windows.
#include <algorithm>

#include "gdi/gdi_objects.h"
#include "kernel/errors.h"
#include "user/message_queue.h"
#include "user/window_table.h"
#include "win/gdi.h"
#include "win/kernel.h"

using namespace platform;

namespace {

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT ClientOf(const WindowRecord& record) {
  return RECT{0, 0, record.rect.right - record.rect.left, record.rect.bottom - record.rect.top};
}

// Clears the update region when rect (none: all of it) covers it. Window lock held.
void ValidateLocked(WindowRecord& record, const RECT* rect) {
  if (!record.hasUpdate) return;
  if (rect) {
    RECT covered = Intersect(*rect, record.update);
    bool coversAll = covered.left == record.update.left && covered.top == record.update.top &&
                     covered.right == record.update.right && covered.bottom == record.update.bottom;
    // One rectangle cannot hold what is left; keep it all rather than lose a part.
    if (!coversAll) return;
  }
  record.hasUpdate = false;
  record.update = RECT{};
  SetPaintPending(record.threadId, record.handle, false);
}

}  // namespace

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  RECT area = Intersect(rect ? *rect : ClientOf(*record), ClientOf(*record));
  // A window that is not visible has nothing to repaint; showing it invalidates it all.
  if (IsEmpty(area) || !table.IsVisibleLocked(*record)) return TRUE;
  record->update = record->hasUpdate ? Union(record->update, area) : area;
  record->hasUpdate = true;
  table.SyncPaintLocked(*record);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT* rect) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) return FALSE;
  ValidateLocked(*record, rect);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND window, RECT* rect, BOOL) {
  auto [table, guard, record] = LockWindow(window);
  if (!record) return FALSE;
  if (rect) *rect = record->hasUpdate ? record->update : RECT{};
  return record->hasUpdate ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND window) {
  RECT update;
  if (!IsWindow(window)) return FALSE;
  // A hidden window is painted when it is shown.
  if (IsWindowVisible(window) && GetUpdateRect(window, &update, FALSE)) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  {
    auto [table, guard, record] = LockWindow(window);
    if (!record) return nullptr;
    paint->rcPaint = record->hasUpdate ? record->update : RECT{};
    ValidateLocked(*record, nullptr);
  }
  paint->hdc = GetDC(window);
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND window) {
  if (!IsWindow(window)) return nullptr;
  return CreateWindowDc(window);
}

int WINAPI ReleaseDC(HWND window, HDC dc) { return ReleaseWindowDc(window, dc) ? 1 : 0; }

BOOL WINAPI UpdateLayeredWindow(HWND window, HDC, POINT* destinationPosition, SIZE* size, HDC sourceDc,
                                POINT* sourcePosition, COLORREF, BLENDFUNCTION* blend, DWORD flags) {
  RECT client;
  if (!GetClientRect(window, &client) || !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED)) {
    SetLastError(kErrorInvalidParameter);
    return FALSE;
  }
  int width = size ? size->cx : client.right;
  int height = size ? size->cy : client.bottom;
  if (width < 0 || height < 0) return FALSE;
  // A new size or place given here moves the window itself, as on Windows.
  UINT moveFlags = SWP_NOZORDER | SWP_NOACTIVATE | (destinationPosition ? 0 : SWP_NOMOVE);
  if (destinationPosition || width != client.right || height != client.bottom)
    SetWindowPos(window, nullptr, destinationPosition ? destinationPosition->x : 0,
                 destinationPosition ? destinationPosition->y : 0, width, height, moveFlags);
  std::vector<uint32_t> pixels;
  if (sourceDc) {
    POINT from = sourcePosition ? *sourcePosition : POINT{0, 0};
    if (!ReadDcPixels(sourceDc, from.x, from.y, width, height, pixels)) return FALSE;
  }
  bool perPixel = (flags & ULW_ALPHA) && blend && blend->AlphaFormat == AC_SRC_ALPHA;
  return WithWindowSurface(window, [&](WindowRecord& record) {
           Surface& surface = record.surface;
           if (!pixels.empty()) {
             int columns = std::min(width, surface.width);
             for (int row = 0; row < std::min(height, surface.height); ++row)
               std::copy_n(pixels.begin() + static_cast<size_t>(row) * width, columns,
                           surface.pixels.begin() + static_cast<size_t>(row) * surface.width);
           }
           record.blend = perPixel ? Blend::PerPixelAlpha : Blend::Opaque;
         })
             ? TRUE
             : FALSE;
}
