/*
 * Keeps device contexts and bitmaps in two maps keyed by handle values that come from a single
 * counter, which rises by 4 per object. Handles are therefore never reused and no DC handle equals
 * a bitmap handle. The stock bitmap is made in the constructor and so takes the first value,
 * 0x30010.
 */
#include "gdi/gdi_objects.h"

namespace platform {

GdiTable& GdiTable::Instance() {
  // Made on first use and never destroyed.
  static GdiTable* table = new GdiTable;
  return *table;
}

GdiTable::GdiTable() {
  // Every memory DC starts with this 1x1 bitmap selected; it is never deleted.
  auto stock = std::make_unique<BitmapObject>();
  stock->width = stock->height = 1;
  stock->bitsPerPixel = 1;
  // One opaque black pixel; no DIB section writes to it.
  stock->bits.reset(new uint32_t[1]{0xFF000000});
  stockBitmap_ = AddBitmap(std::move(stock));
}

HDC GdiTable::AddDc(std::unique_ptr<DeviceContextObject> dc) {
  uintptr_t value = next_;
  next_ += 4;
  dcs_[value] = std::move(dc);
  return reinterpret_cast<HDC>(value);
}

HBITMAP GdiTable::AddBitmap(std::unique_ptr<BitmapObject> bitmap) {
  uintptr_t value = next_;
  next_ += 4;
  bitmaps_[value] = std::move(bitmap);
  return reinterpret_cast<HBITMAP>(value);
}

DeviceContextObject* GdiTable::FindDc(HDC dc) {
  auto found = dcs_.find(reinterpret_cast<uintptr_t>(dc));
  return found == dcs_.end() ? nullptr : found->second.get();
}

BitmapObject* GdiTable::FindBitmap(HGDIOBJ object) {
  auto found = bitmaps_.find(reinterpret_cast<uintptr_t>(object));
  return found == bitmaps_.end() ? nullptr : found->second.get();
}

void GdiTable::RemoveDc(HDC dc) { dcs_.erase(reinterpret_cast<uintptr_t>(dc)); }

void GdiTable::RemoveBitmap(HGDIOBJ object) { bitmaps_.erase(reinterpret_cast<uintptr_t>(object)); }

// The stock bitmap is skipped, so it is neither unmarked nor removed; a bitmap whose DeleteObject
// came while it was selected is freed here.
void GdiTable::Deselect(HGDIOBJ object) {
  BitmapObject* bitmap = FindBitmap(object);
  if (!bitmap || object == stockBitmap_) return;
  bitmap->selectedInto = nullptr;
  if (bitmap->deletePending) RemoveBitmap(object);
}

}  // namespace platform
