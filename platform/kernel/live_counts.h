// The kernel's live counts, read by platform::LiveResourceCounts.
#pragma once

namespace platform {

int KernelHandleCount();
int LiveThreadCount();
// Blocks mapped by VirtualAlloc and not released; executableOnly counts those that
// may run code.
int VirtualBlockCount(bool executableOnly);

}  // namespace platform
