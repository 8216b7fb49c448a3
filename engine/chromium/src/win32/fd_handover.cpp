#include "fd_handover.h"

#include <windows.h>

namespace wkechromium {

namespace {

constexpr unsigned char kFdOpen = 0x01;
constexpr unsigned char kFdPipe = 0x08;
constexpr int kFds = 5;
// The header read from an executable: the PE header of every real one lies within it.
constexpr DWORD kHeadBytes = 64 * 1024;

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

void PutLittleEndian(unsigned char* to, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) to[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

ImageMachine MachineOfImage(std::string_view head) {
  // "MZ", the PE header's offset at 0x3C, there "PE\0\0" and the machine.
  if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') return ImageMachine::Unknown;
  uint32_t pe = LittleEndian(head, 0x3C, 4);
  if (pe > head.size() || head.size() - pe < 6 || head.substr(pe, 4) != std::string_view("PE\0\0", 4))
    return ImageMachine::Unknown;
  switch (LittleEndian(head, pe + 4, 2)) {
    case 0x014C: return ImageMachine::X86;
    case 0x8664: return ImageMachine::X64;
    case 0xAA64: return ImageMachine::Arm64;
    default: return ImageMachine::Unknown;
  }
}

ImageMachine MachineOfExecutable(const std::wstring& path, std::string* why) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (why) *why = "it cannot be read (error " + std::to_string(GetLastError()) + ")";
    return ImageMachine::Unknown;
  }
  std::string head(kHeadBytes, '\0');
  DWORD got = 0, n = 0;
  while (got < kHeadBytes && ReadFile(file, head.data() + got, kHeadBytes - got, &n, nullptr) && n > 0) got += n;
  CloseHandle(file);
  head.resize(got);
  ImageMachine machine = MachineOfImage(head);
  if (machine == ImageMachine::Unknown && why) {
    *why = "it is no Windows program for x86, x64 or ARM64";
  }
  return machine;
}

size_t HandleSlotBytes(ImageMachine machine) {
  switch (machine) {
    case ImageMachine::X86: return 4;
    case ImageMachine::X64:
    case ImageMachine::Arm64: return 8;
    default: return 0;
  }
}

std::vector<unsigned char> FdBlock(size_t slotBytes, uint32_t commandRead, uint32_t replyWrite) {
  std::vector<unsigned char> block(sizeof(int32_t) + kFds + kFds * slotBytes, 0);
  PutLittleEndian(block.data(), kFds, sizeof(int32_t));
  unsigned char* flags = block.data() + sizeof(int32_t);
  unsigned char* slots = flags + kFds;
  for (int fd = 0; fd < kFds; ++fd) PutLittleEndian(slots + fd * slotBytes, ~uint64_t(0), slotBytes);
  flags[3] = kFdOpen | kFdPipe;
  flags[4] = kFdOpen | kFdPipe;
  PutLittleEndian(slots + 3 * slotBytes, commandRead, slotBytes);
  PutLittleEndian(slots + 4 * slotBytes, replyWrite, slotBytes);
  return block;
}

}  // namespace wkechromium
