// Device contexts and bitmaps in one handle table, under the GDI lock (taken before
// the window lock when both are needed).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "win/gdi.h"
#include "win/user.h"

namespace platform {

struct BitmapObject {
  int width = 0;
  int height = 0;
  bool topDown = true;  // rows in memory from the top (negative DIB height)
  int bitsPerPixel = 32;
  std::unique_ptr<uint32_t[]> bits;
  HDC selectedInto = nullptr;
  bool deletePending = false;  // DeleteObject came while selected: freed on leaving its DC
};

struct DeviceContextObject {
  HWND window = nullptr;        // window DCs draw into the window's surface
  HBITMAP selected = nullptr;   // memory DCs: the selected bitmap
};

// A rectangle of 32-bit pixels to read or write: a bitmap or a window surface.
struct PixelPlane {
  uint32_t* base = nullptr;
  int width = 0;
  int height = 0;
  bool bottomUp = false;
  uint32_t* Row(int y) const {
    int memoryRow = bottomUp ? height - 1 - y : y;
    return base + static_cast<size_t>(memoryRow) * width;
  }
};

class GdiTable {
 public:
  static GdiTable& Instance();
  std::mutex& Lock() { return lock_; }
  // Lock held for the rest.
  HDC AddDc(std::unique_ptr<DeviceContextObject> dc);
  HBITMAP AddBitmap(std::unique_ptr<BitmapObject> bitmap);
  DeviceContextObject* FindDc(HDC dc);
  BitmapObject* FindBitmap(HGDIOBJ object);
  void RemoveDc(HDC dc);
  void RemoveBitmap(HGDIOBJ object);
  // The bitmap leaves the DC it was selected into; a deletion asked for meanwhile happens now.
  void Deselect(HGDIOBJ object);
  HBITMAP StockBitmap() const { return stockBitmap_; }
  int DcCount() const { return static_cast<int>(dcs_.size()); }
  // The stock bitmap is not counted: it lives as long as the process.
  int BitmapCount() const { return static_cast<int>(bitmaps_.size()) - 1; }

 private:
  GdiTable();
  std::mutex lock_;
  std::map<uintptr_t, std::unique_ptr<DeviceContextObject>> dcs_;
  std::map<uintptr_t, std::unique_ptr<BitmapObject>> bitmaps_;
  uintptr_t next_ = 0x30010;
  HBITMAP stockBitmap_ = nullptr;
};

// For the window system (GetDC, ReleaseDC, UpdateLayeredWindow).
HDC CreateWindowDc(HWND window);
bool ReleaseWindowDc(HWND window, HDC dc);
// Copies a rectangle of a DC's pixels into a top-down buffer of width x height;
// parts outside the DC's pixels read as transparent black. False for an unknown DC.
bool ReadDcPixels(HDC dc, int x, int y, int width, int height, std::vector<uint32_t>& out);

}  // namespace platform
