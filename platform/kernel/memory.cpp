// The process heap and virtual memory. Blocks keep one protection per page; the
// engine callback thunks are written into read-write blocks that are then made
// read-execute.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "kernel/errors.h"
#include "kernel/live_counts.h"
#include "win/kernel.h"

namespace {

// The heap handle is a marker: every allocation comes from the C heap.
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(0x00150000);

struct VirtualBlock {
  size_t bytes = 0;
  int protection = 0;                // of the whole block as allocated (live counts)
  std::vector<DWORD> pageProtection;  // as asked for, per page
};

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t PagesOf(size_t bytes) { return (bytes + PageSize() - 1) / PageSize(); }

struct VirtualBlocks {
  std::mutex lock;
  std::map<uintptr_t, VirtualBlock> blocks;  // by base address
};

VirtualBlocks& Blocks() {
  static VirtualBlocks* blocks = new VirtualBlocks;
  return *blocks;
}

int ProtectionOf(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS:
      return PROT_NONE;
    case PAGE_READONLY:
      return PROT_READ;
    case PAGE_READWRITE:
      return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE:
      return PROT_EXEC;
    case PAGE_EXECUTE_READ:
      return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
      return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
      return -1;
  }
}

}  // namespace

HANDLE WINAPI GetProcessHeap() { return kProcessHeap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != kProcessHeap) {
    SetLastError(platform::kErrorInvalidHandle);
    return nullptr;
  }
  // A zero-byte request still answers a distinct block, as Windows does.
  size_t size = bytes ? bytes : 1;
  void* block = (flags & HEAP_ZERO_MEMORY) ? calloc(1, size) : malloc(size);
  if (!block) SetLastError(platform::kErrorNotEnoughMemory);
  return block;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID block) {
  if (heap != kProcessHeap) {
    SetLastError(platform::kErrorInvalidHandle);
    return FALSE;
  }
  free(block);
  return TRUE;
}

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect) {
  int protection = ProtectionOf(protect);
  if (bytes == 0 || protection < 0 || !(allocationType & (MEM_COMMIT | MEM_RESERVE))) {
    SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  VirtualBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  if (address) {
    // Committing inside a block reserved earlier: everything is committed at once.
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    auto found = blocks.blocks.upper_bound(at);
    if (found != blocks.blocks.begin()) {
      --found;
      VirtualBlock& block = found->second;
      if (at + bytes <= found->first + block.bytes &&
          mprotect(reinterpret_cast<void*>(found->first), block.bytes, protection) == 0) {
        block.protection = protection;
        block.pageProtection.assign(PagesOf(block.bytes), protect);
        return address;
      }
    }
    SetLastError(platform::kErrorInvalidAddress);
    return nullptr;
  }
  void* block = mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  blocks.blocks[reinterpret_cast<uintptr_t>(block)] =
      VirtualBlock{bytes, protection, std::vector<DWORD>(PagesOf(bytes), protect)};
  return block;
}

// As on Windows: every page touched by [address, address + bytes) gets the new
// protection; the range must lie in one block; the old protection (of the first page)
// is written to oldProtect, which must be given.
BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T bytes, DWORD newProtect, DWORD* oldProtect) {
  int protection = ProtectionOf(newProtect);
  if (protection < 0 || oldProtect == nullptr || bytes == 0) {
    SetLastError(platform::kErrorInvalidParameter);
    return FALSE;
  }
  VirtualBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  auto found = blocks.blocks.upper_bound(at);
  if (found == blocks.blocks.begin()) {
    SetLastError(platform::kErrorInvalidAddress);
    return FALSE;
  }
  --found;
  VirtualBlock& block = found->second;
  uintptr_t base = found->first;
  if (at >= base + block.bytes || bytes > base + block.bytes - at) {
    SetLastError(platform::kErrorInvalidAddress);
    return FALSE;
  }
  size_t first = (at - base) / PageSize();
  size_t last = (at + bytes - 1 - base) / PageSize();
  if (mprotect(reinterpret_cast<void*>(base + first * PageSize()), (last - first + 1) * PageSize(), protection) != 0) {
    SetLastError(platform::kErrorInvalidParameter);
    return FALSE;
  }
  *oldProtect = block.pageProtection[first];
  for (size_t page = first; page <= last; ++page) block.pageProtection[page] = newProtect;
  bool executable = false;
  for (DWORD p : block.pageProtection) executable = executable || (ProtectionOf(p) & PROT_EXEC) != 0;
  block.protection = executable ? PROT_EXEC : 0;
  return TRUE;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType) {
  VirtualBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  auto found = blocks.blocks.find(reinterpret_cast<uintptr_t>(address));
  // MEM_RELEASE frees a whole block and takes size 0, as on Windows.
  if (freeType != MEM_RELEASE || bytes != 0 || found == blocks.blocks.end()) {
    SetLastError(found == blocks.blocks.end() ? platform::kErrorInvalidAddress : platform::kErrorInvalidParameter);
    return FALSE;
  }
  munmap(address, found->second.bytes);
  blocks.blocks.erase(found);
  return TRUE;
}

int platform::VirtualBlockCount(bool executableOnly) {
  VirtualBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  if (!executableOnly) return static_cast<int>(blocks.blocks.size());
  int count = 0;
  for (const auto& entry : blocks.blocks) count += (entry.second.protection & PROT_EXEC) != 0;
  return count;
}
