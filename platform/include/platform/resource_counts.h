// Live counts of what the platform hands out, and the process's memory, for leak
// checks over long runs: take the figures at two moments and compare them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct ResourceCounts {
  int kernelHandles = 0;     // open handles of threads, events and waitable timers
  int threads = 0;           // threads made by CreateThread whose routine has not returned
  int processThreads = 0;    // every thread of the process, platform or not
  int messageQueues = 0;     // threads that own a message queue
  int windows = 0;
  int timers = 0;            // message timers of every queue
  int deviceContexts = 0;
  int dibSections = 0;       // bitmaps, the stock bitmap not counted
  int gdiObjects = 0;        // device contexts and bitmaps together
  int virtualBlocks = 0;     // VirtualAlloc blocks not yet released
  int executableBlocks = 0;  // of those, the executable ones (callback thunks)

  bool operator==(const ResourceCounts&) const = default;
};

// Each count is read under the lock of the table that holds it; the figures are a
// consistent view of each table, not of all of them at one instant.
ResourceCounts LiveResourceCounts();

struct MemoryFigures {
  uint64_t heapBytes = 0;      // bytes in use in the C heap (the sanitizer's heap when built with it)
  uint64_t residentBytes = 0;  // resident set size
};

MemoryFigures CurrentMemory();

// "handles=3 threads=1 ..." for test output and reports.
std::string ResourceCountsText(const ResourceCounts& counts);

}  // namespace platform
