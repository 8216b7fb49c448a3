// Reading and writing pixels through device contexts: BitBlt, fills, GetPixel.
#include <algorithm>
#include <optional>

#include "gdi/gdi_objects.h"
#include "user/window_table.h"

using namespace platform;

namespace {

// GetPixel answers this for an unknown DC or a point off the plane; RGB leaves the top byte zero,
// so no real colour can equal it.
constexpr COLORREF kInvalidColour = 0xFFFFFFFF;

// Locks held by one pixel operation: the GDI lock, and the window lock when a
// window DC takes part.
struct PixelAccess {
  // Taken when the object is built, so the GDI lock is always held before the window lock, as the
  // header requires.
  std::unique_lock<std::mutex> gdi{GdiTable::Instance().Lock()};
  // Empty until PlaneOf first meets a window DC, then held until the access ends.
  std::unique_lock<std::mutex> windows;

  // The plane's base pointer stays valid only while this object keeps its locks, so callers finish
  // their pixel work within the same scope.
  std::optional<PixelPlane> PlaneOf(HDC dc, bool* isWindow = nullptr) {
    GdiTable& table = GdiTable::Instance();
    DeviceContextObject* context = table.FindDc(dc);
    if (!context) return std::nullopt;
    if (isWindow) *isWindow = context->window != nullptr;
    if (context->window) {
      WindowTable& windowTable = WindowTable::Instance();
      // The owns_lock check keeps a second window DC, as in a window-to-window BitBlt, from
      // locking the same mutex twice.
      if (!windows.owns_lock()) windows = std::unique_lock<std::mutex>(windowTable.Lock());
      WindowRecord* record = windowTable.Find(context->window);
      if (!record) return std::nullopt;
      Surface& surface = record->surface;
      // Window surfaces are stored top-down, so no row flip is needed.
      return PixelPlane{surface.pixels.data(), surface.width, surface.height, false};
    }
    BitmapObject* bitmap = table.FindBitmap(context->selected);
    if (!bitmap) return std::nullopt;
    // A DIB made with a positive height is stored bottom-up, so Row(0) maps to the last row in
    // memory.
    return PixelPlane{bitmap->bits.get(), bitmap->width, bitmap->height, !bitmap->topDown};
  }
};

// COLORREF keeps red in the low byte, while the pixel keeps blue there and is made opaque; for
// example, 0x00563412 becomes 0xFF123456.
uint32_t PixelOf(COLORREF colour) {
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace

namespace platform {

bool ReadDcPixels(HDC dc, int x, int y, int width, int height, std::vector<uint32_t>& out) {
  PixelAccess access;
  auto plane = access.PlaneOf(dc);
  if (!plane || width < 0 || height < 0) return false;
  // Zero-fills the whole buffer first, so any part outside the plane stays transparent black; the
  // loops then copy only the in-range pixels.
  out.assign(static_cast<size_t>(width) * height, 0);
  for (int row = 0; row < height; ++row) {
    int sourceY = y + row;
    if (sourceY < 0 || sourceY >= plane->height) continue;
    for (int column = 0; column < width; ++column) {
      int sourceX = x + column;
      if (sourceX >= 0 && sourceX < plane->width) out[static_cast<size_t>(row) * width + column] = plane->Row(sourceY)[sourceX];
    }
  }
  return true;
}

}  // namespace platform

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
  // SRCCOPY is the only raster operation supported; any other fails without taking the locks.
  if (rop != SRCCOPY) return FALSE;
  PixelAccess access;
  bool toWindow = false;
  auto target = access.PlaneOf(destination, &toWindow);
  auto from = access.PlaneOf(source);
  if (!target || !from) return FALSE;
  // Clip to both the source and the destination.
  int left = std::max({0, -x, -sourceX});
  int top = std::max({0, -y, -sourceY});
  // The tightest of three limits wins; with x = 4 into a 6-wide target, only 2 columns fit,
  // whatever the width asked for.
  int right = std::min({width, target->width - x, from->width - sourceX});
  int bottom = std::min({height, target->height - y, from->height - sourceY});
  // An empty clip is a success that writes nothing.
  if (right <= left || bottom <= top) return TRUE;
  int columns = right - left;
  // The same base means that source and destination are one plane, as when a DC blits onto itself,
  // so the rows may overlap.
  if (from->base != target->base) {
    // Distinct planes: straight row copies, the engine's frame path.
    for (int row = top; row < bottom; ++row)
      std::copy_n(from->Row(sourceY + row) + sourceX + left, columns, target->Row(y + row) + x + left);
  } else {
    // A DC blitting onto itself: through a copy, so that overlapping rows are read
    // before they are written.
    std::vector<uint32_t> rows(static_cast<size_t>(columns) * (bottom - top));
    for (int row = top; row < bottom; ++row)
      std::copy_n(from->Row(sourceY + row) + sourceX + left, columns,
                  rows.begin() + static_cast<size_t>(row - top) * columns);
    for (int row = top; row < bottom; ++row)
      std::copy_n(rows.begin() + static_cast<size_t>(row - top) * columns, columns, target->Row(y + row) + x + left);
  }
  // The generation is bumped only when a window surface was written, not for memory bitmaps.
  if (toWindow) BumpScreenGeneration();
  return TRUE;
}

BOOL WINAPI FillSolidRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (!rect) return FALSE;
  PixelAccess access;
  bool toWindow = false;
  auto target = access.PlaneOf(dc, &toWindow);
  if (!target) return FALSE;
  // The rectangle's right and bottom edges are exclusive and are clipped to the plane; a rectangle
  // wholly off the plane writes nothing and still answers TRUE.
  int left = std::max<int>(rect->left, 0), right = std::min<int>(rect->right, target->width);
  int top = std::max<int>(rect->top, 0), bottom = std::min<int>(rect->bottom, target->height);
  uint32_t pixel = PixelOf(colour);
  for (int row = top; row < bottom; ++row)
    if (left < right) std::fill(target->Row(row) + left, target->Row(row) + right, pixel);
  if (toWindow) BumpScreenGeneration();
  return TRUE;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  PixelAccess access;
  auto plane = access.PlaneOf(dc);
  // Row() handles bottom-up storage, so y counts from the top for every plane.
  if (!plane || x < 0 || y < 0 || x >= plane->width || y >= plane->height) return kInvalidColour;
  uint32_t pixel = plane->Row(y)[x];
  // Drops the alpha and puts blue back in the high byte; for example, 0xFF000005 becomes RGB(0, 0,
  // 5).
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}
