// Window classes, found by name or by atom.
#include <algorithm>
#include <map>
#include <mutex>

#include "kernel/errors.h"
#include "user/window_class_registry.h"
#include "win/kernel.h"

namespace platform {
namespace {

struct ClassRegistry {
  std::mutex lock;
  std::map<std::u16string, std::shared_ptr<WindowClass>> byName;
  ATOM nextAtom = 0xC000;
};

ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

// Class names compare without regard to case (ASCII letters), as on Windows.
std::u16string KeyOf(LPCWSTR name) {
  std::u16string key;
  for (; *name; ++name) key += (*name >= u'A' && *name <= u'Z') ? static_cast<char16_t>(*name + 32) : *name;
  return key;
}

bool IsAtomName(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace

std::shared_ptr<WindowClass> FindWindowClass(LPCWSTR name) {
  if (!name) return nullptr;
  ClassRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  if (IsAtomName(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, windowClass] : registry.byName)
      if (windowClass->atom == atom) return windowClass;
    return nullptr;
  }
  auto found = registry.byName.find(KeyOf(name));
  return found == registry.byName.end() ? nullptr : found->second;
}

}  // namespace platform

ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || platform::IsAtomName(windowClass->lpszClassName) ||
      !windowClass->lpfnWndProc) {
    SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  auto& registry = platform::Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::u16string key = platform::KeyOf(windowClass->lpszClassName);
  if (registry.byName.count(key)) {
    SetLastError(platform::kErrorClassAlreadyExists);
    return 0;
  }
  auto record = std::make_shared<platform::WindowClass>();
  record->name = windowClass->lpszClassName;
  record->atom = registry.nextAtom++;
  record->procedure = windowClass->lpfnWndProc;
  record->style = windowClass->style;
  registry.byName[key] = record;
  return record->atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto windowClass = platform::FindWindowClass(className);
  if (!windowClass) {
    SetLastError(platform::kErrorClassDoesNotExist);
    return FALSE;
  }
  auto& registry = platform::Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Windows already made keep their procedure; the class only stops making new ones.
  registry.byName.erase(platform::KeyOf(windowClass->name.c_str()));
  return TRUE;
}
