#include "com/class_table.h"

namespace platform {
namespace {

constexpr ClassEntry kClasses[] = {
    // Windows Imaging Component: the imaging factory.
    {{0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}}, "windowscodecs.dll"},
};

}  // namespace

const ClassEntry* FindClass(REFCLSID classId) {
  for (const ClassEntry& entry : kClasses)
    if (entry.classId == classId) return &entry;
  return nullptr;
}

}  // namespace platform
