// Live counts gathered from the tables of each part of the platform, each under the
// lock that guards it.
#include "platform/resource_counts.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "gdi/gdi_objects.h"
#include "kernel/live_counts.h"
#include "user/message_queue.h"
#include "user/window_table.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace platform {
namespace {

int ProcessThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int count = 0;
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

uint64_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0, resident = 0;
  int read = std::fscanf(statm, "%lu %lu", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

ResourceCounts LiveResourceCounts() {
  ResourceCounts counts;
  counts.kernelHandles = KernelHandleCount();
  counts.threads = LiveThreadCount();
  counts.processThreads = ProcessThreadCount();
  QueueCounts queues = CountQueues();
  counts.messageQueues = queues.queues;
  counts.timers = queues.timers;
  {
    WindowTable& table = WindowTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    counts.windows = table.Count();
  }
  {
    GdiTable& table = GdiTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    counts.deviceContexts = table.DcCount();
    counts.dibSections = table.BitmapCount();
  }
  counts.gdiObjects = counts.deviceContexts + counts.dibSections;
  counts.virtualBlocks = VirtualBlockCount(false);
  counts.executableBlocks = VirtualBlockCount(true);
  return counts;
}

MemoryFigures CurrentMemory() {
  MemoryFigures figures;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator replaces the C heap, whose own figures then stay empty.
  figures.heapBytes = __sanitizer_get_current_allocated_bytes();
#else
  // Large blocks are mapped on their own and counted apart from the arenas.
  struct mallinfo2 heap = mallinfo2();
  figures.heapBytes = heap.uordblks + heap.hblkhd;
#endif
  figures.residentBytes = ResidentBytes();
  return figures;
}

std::string ResourceCountsText(const ResourceCounts& c) {
  return "handles=" + std::to_string(c.kernelHandles) + " threads=" + std::to_string(c.threads) +
         " processThreads=" + std::to_string(c.processThreads) + " queues=" + std::to_string(c.messageQueues) +
         " windows=" + std::to_string(c.windows) + " timers=" + std::to_string(c.timers) +
         " dcs=" + std::to_string(c.deviceContexts) + " dibs=" + std::to_string(c.dibSections) +
         " gdiObjects=" + std::to_string(c.gdiObjects) + " virtualBlocks=" + std::to_string(c.virtualBlocks) +
         " thunkBlocks=" + std::to_string(c.executableBlocks);
}

}  // namespace platform
