// Memory and window device contexts, DIB sections, selecting and deleting.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi/gdi_objects.h"
#include "kernel/errors.h"
#include "services/environment.h"
#include "win/kernel.h"

using namespace platform;

namespace {

// Largest pixel block a DIB section may have (1 GiB).
constexpr uint64_t kMaxDibBytes = 1ull << 30;

}  // namespace

namespace platform {

HDC CreateWindowDc(HWND window) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  auto dc = std::make_unique<DeviceContextObject>();
  dc->window = window;
  return table.AddDc(std::move(dc));
}

bool ReleaseWindowDc(HWND window, HDC dc) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  DeviceContextObject* object = table.FindDc(dc);
  if (!object || !object->window || object->window != window) return false;
  table.RemoveDc(dc);
  return true;
}

}  // namespace platform

HDC WINAPI CreateCompatibleDC(HDC) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  auto dc = std::make_unique<DeviceContextObject>();
  dc->selected = table.StockBitmap();
  return table.AddDc(std::move(dc));
}

BOOL WINAPI GdiFlush() { return TRUE; }

int WINAPI GetDeviceCaps(HDC, int index) {
  if (index != LOGPIXELSX && index != LOGPIXELSY) return 0;
  // Read once, as Windows reads its density at log-on.
  static const int dpi = [] {
    const std::string text = services::SettingText("PROMO_SCREEN_DPI").value_or("");
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 96 && value <= 480 ? static_cast<int>(value) : 96;
  }();
  return dpi;
}

BOOL WINAPI DeleteDC(HDC dc) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  DeviceContextObject* object = table.FindDc(dc);
  // Window DCs go back with ReleaseDC.
  if (!object || object->window) {
    SetLastError(kErrorInvalidHandle);
    return FALSE;
  }
  table.Deselect(object->selected);
  table.RemoveDc(dc);
  return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == INT_MIN || header.biPlanes != 1 || header.biBitCount != 32 || header.biCompression != BI_RGB) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  uint64_t width = static_cast<uint64_t>(header.biWidth);
  uint64_t height = static_cast<uint64_t>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
                                                              : header.biHeight);
  if (width * height * 4 > kMaxDibBytes) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->width = static_cast<int>(width);
  bitmap->height = static_cast<int>(height);
  bitmap->topDown = header.biHeight < 0;
  // A new DIB section is all zero, as on Windows.
  bitmap->bits.reset(new (std::nothrow) uint32_t[width * height]());
  if (!bitmap->bits) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  void* pixels = bitmap->bits.get();
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  HBITMAP handle = table.AddBitmap(std::move(bitmap));
  if (bits) *bits = pixels;
  return handle;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  DeviceContextObject* context = table.FindDc(dc);
  BitmapObject* bitmap = table.FindBitmap(object);
  // Only bitmaps exist, and only memory DCs take them; a bitmap lies in one DC at a time.
  if (!context || !bitmap || context->window) return nullptr;
  bool stock = object == table.StockBitmap();
  if (!stock && ((bitmap->selectedInto && bitmap->selectedInto != dc) || bitmap->deletePending)) return nullptr;
  HBITMAP previous = context->selected;
  if (previous == object) return previous;
  table.Deselect(previous);
  context->selected = object;
  if (!stock) bitmap->selectedInto = dc;
  return previous;
}

// A bitmap still selected into a DC answers FALSE, as Windows documents, and is
// freed when it leaves that DC (another SelectObject or DeleteDC), so that a caller
// deleting the bitmap before its DC does not leak it. It can no longer be selected.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  BitmapObject* bitmap = table.FindBitmap(object);
  // Deleting a stock object does nothing and does no harm.
  if (bitmap && object == table.StockBitmap()) return TRUE;
  if (!bitmap || bitmap->deletePending) return FALSE;
  if (bitmap->selectedInto) {
    bitmap->deletePending = true;
    return FALSE;
  }
  table.RemoveBitmap(object);
  return TRUE;
}

int WINAPI GetObjectW(HGDIOBJ object, int bytes, LPVOID buffer) {
  GdiTable& table = GdiTable::Instance();
  std::lock_guard<std::mutex> guard(table.Lock());
  BitmapObject* bitmap = table.FindBitmap(object);
  if (!bitmap) return 0;
  if (!buffer) return sizeof(BITMAP);
  if (bytes < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP description{};
  description.bmWidth = bitmap->width;
  description.bmHeight = bitmap->height;
  description.bmWidthBytes = bitmap->bitsPerPixel == 32 ? bitmap->width * 4 : 2;
  description.bmPlanes = 1;
  description.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
  description.bmBits = object == table.StockBitmap() ? nullptr : bitmap->bits.get();
  memcpy(buffer, &description, sizeof description);
  return sizeof(BITMAP);
}
