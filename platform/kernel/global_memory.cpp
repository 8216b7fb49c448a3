// Movable memory blocks, as the clipboard takes and gives them: a handle numbers a
// block in a table; GlobalLock answers its bytes until GlobalFree.
#include <map>
#include <mutex>
#include <vector>

#include "kernel/errors.h"
#include "win/kernel.h"

namespace {

struct GlobalBlocks {
  std::mutex lock;
  std::map<uintptr_t, std::vector<uint8_t>> blocks;
  uintptr_t next = 0x00300004;
};

GlobalBlocks& Blocks() {
  static GlobalBlocks* blocks = new GlobalBlocks;
  return *blocks;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  (void)flags;  // every block is movable and zero-filled
  GlobalBlocks& table = Blocks();
  std::lock_guard<std::mutex> hold(table.lock);
  uintptr_t handle = table.next;
  table.next += 4;
  table.blocks[handle].assign(bytes, 0);
  return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID WINAPI GlobalLock(HGLOBAL block) {
  GlobalBlocks& table = Blocks();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.blocks.find(reinterpret_cast<uintptr_t>(block));
  if (found == table.blocks.end()) {
    SetLastError(platform::kErrorInvalidHandle);
    return nullptr;
  }
  // A block of no bytes still has an address.
  if (found->second.empty()) found->second.reserve(1);
  return found->second.data();
}

BOOL WINAPI GlobalUnlock(HGLOBAL block) {
  GlobalBlocks& table = Blocks();
  std::lock_guard<std::mutex> hold(table.lock);
  if (table.blocks.count(reinterpret_cast<uintptr_t>(block)) == 0) SetLastError(platform::kErrorInvalidHandle);
  return FALSE;  // no lock count is kept: the block is unlocked
}

SIZE_T WINAPI GlobalSize(HGLOBAL block) {
  GlobalBlocks& table = Blocks();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.blocks.find(reinterpret_cast<uintptr_t>(block));
  return found == table.blocks.end() ? 0 : found->second.size();
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  GlobalBlocks& table = Blocks();
  std::lock_guard<std::mutex> hold(table.lock);
  if (table.blocks.erase(reinterpret_cast<uintptr_t>(block)) == 0) {
    SetLastError(platform::kErrorInvalidHandle);
    return block;
  }
  return nullptr;
}
