// The C run-time's hand-over of inherited descriptors (STARTUPINFO's cbReserved2 and
// lpReserved2): a count, one flag byte per descriptor, then one handle slot per
// descriptor. The child's run-time reads the slots at its own pointer size, so the
// block is written for the browser's machine (a 64-bit Edge or Chrome under our
// 32-bit program reads 8-byte slots), which its PE header tells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wkechromium {

enum class ImageMachine { X86, X64, Arm64, Unknown };

// The machine named by the PE header in the first bytes of an executable file;
// Unknown when they hold no PE header or name another machine.
ImageMachine MachineOfImage(std::string_view head);

// The machine of an executable file. Unknown when it cannot be read or is of no
// machine we know; `why` then says which.
ImageMachine MachineOfExecutable(const std::wstring& path, std::string* why);

// A handle slot's size in the child's run-time: 4 for x86, 8 for x64 and ARM64.
size_t HandleSlotBytes(ImageMachine machine);

// The block for descriptors 0 to 4: nothing on 0, 1 and 2 (INVALID_HANDLE_VALUE, all
// ones at the slot's size); the command pipe's read end on 3 and the reply pipe's
// write end on 4, both open pipes, their values zero-extended to the slot.
std::vector<unsigned char> FdBlock(size_t slotBytes, uint32_t commandRead, uint32_t replyWrite);

}  // namespace wkechromium
