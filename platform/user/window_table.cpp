#include "user/window_table.h"

#include "user/message_queue.h"

#include <algorithm>

namespace platform {
namespace {

std::atomic<uint64_t> gScreenGeneration{1};
constexpr uint32_t kWhite = 0xFFFFFFFF;

}  // namespace

void BumpScreenGeneration() { gScreenGeneration.fetch_add(1); }

uint64_t ScreenGeneration() { return gScreenGeneration.load(); }

void Surface::Resize(int newWidth, int newHeight) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  if (newWidth == width && newHeight == height) return;
  std::vector<uint32_t> grown(static_cast<size_t>(newWidth) * newHeight, kWhite);
  int keepWidth = std::min(width, newWidth);
  int keepHeight = std::min(height, newHeight);
  for (int y = 0; y < keepHeight; ++y)
    std::copy_n(pixels.begin() + static_cast<size_t>(y) * width, keepWidth,
                grown.begin() + static_cast<size_t>(y) * newWidth);
  pixels.swap(grown);
  width = newWidth;
  height = newHeight;
}

WindowTable& WindowTable::Instance() {
  static WindowTable* table = new WindowTable;
  return *table;
}

HWND WindowTable::NewHandle() {
  uintptr_t value = next_;
  next_ += 4;
  return reinterpret_cast<HWND>(value);
}

WindowRecord* WindowTable::Find(HWND window) {
  auto found = windows_.find(reinterpret_cast<uintptr_t>(window));
  return found == windows_.end() ? nullptr : found->second.get();
}

WindowRecord* WindowTable::Add(std::unique_ptr<WindowRecord> record) {
  WindowRecord* added = record.get();
  windows_[reinterpret_cast<uintptr_t>(record->handle)] = std::move(record);
  // A new window lies on top of its siblings.
  SiblingsOf(*added).push_back(added->handle);
  return added;
}

void WindowTable::Remove(HWND window) {
  WindowRecord* record = Find(window);
  if (!record) return;
  auto& siblings = SiblingsOf(*record);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  windows_.erase(reinterpret_cast<uintptr_t>(window));
}

std::vector<HWND>& WindowTable::SiblingsOf(WindowRecord& record) {
  if (record.parent) {
    if (WindowRecord* parent = Find(record.parent)) return parent->children;
  }
  return topLevel_;
}

POINT WindowTable::ClientOriginOnScreen(const WindowRecord& record) {
  POINT origin{record.rect.left, record.rect.top};
  for (const WindowRecord* at = Find(record.parent); at; at = Find(at->parent)) {
    origin.x += at->rect.left;
    origin.y += at->rect.top;
  }
  return origin;
}

std::vector<HWND> WindowTable::WindowsOfThread(DWORD threadId) {
  std::vector<HWND> owned;
  for (auto& [value, record] : windows_)
    if (record->threadId == threadId) owned.push_back(record->handle);
  return owned;
}

bool WindowTable::IsDescendant(HWND window, HWND ancestor) {
  for (WindowRecord* at = Find(window); at; at = Find(at->parent))
    if (at->handle == ancestor) return true;
  return false;
}

bool WindowTable::IsVisibleLocked(const WindowRecord& record) {
  for (const WindowRecord* at = &record; at; at = Find(at->parent))
    if (!(at->style & WS_VISIBLE)) return false;
  return true;
}

void WindowTable::InvalidateShownLocked(WindowRecord& record) {
  if (!(record.style & WS_VISIBLE)) return;
  int width = record.rect.right - record.rect.left;
  int height = record.rect.bottom - record.rect.top;
  record.hasUpdate = width > 0 && height > 0;
  record.update = RECT{0, 0, width, height};
  for (HWND child : record.children)
    if (WindowRecord* childRecord = Find(child)) InvalidateShownLocked(*childRecord);
}

void WindowTable::SyncPaintLocked(WindowRecord& record) {
  SetPaintPending(record.threadId, record.handle, record.hasUpdate && IsVisibleLocked(record));
  for (HWND child : record.children)
    if (WindowRecord* childRecord = Find(child)) SyncPaintLocked(*childRecord);
}

}  // namespace platform
