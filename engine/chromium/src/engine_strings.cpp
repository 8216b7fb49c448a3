#include "engine_strings.h"

namespace wkechromium {

namespace {
std::mutex stringLock;  // guards strings and nextHandle
auto& strings = *new std::map<uintptr_t, std::u16string>();  // never destroyed: see NotificationQueue
uintptr_t nextHandle = 0x1000;
}  // namespace

wkeString EngineStrings::Make(std::u16string text) {
  std::lock_guard<std::mutex> hold(stringLock);
  uintptr_t handle = nextHandle;
  nextHandle += 4;
  if (nextHandle < 0x1000) nextHandle = 0x1000;
  strings[handle] = std::move(text);
  return reinterpret_cast<wkeString>(handle);
}

void EngineStrings::Release(wkeString handle) {
  std::lock_guard<std::mutex> hold(stringLock);
  strings.erase(reinterpret_cast<uintptr_t>(handle));
}

const char16_t* EngineStrings::Get(wkeString handle) {
  std::lock_guard<std::mutex> hold(stringLock);
  auto found = strings.find(reinterpret_cast<uintptr_t>(handle));
  return found == strings.end() ? nullptr : found->second.c_str();
}

bool EngineStrings::Set(wkeString handle, std::u16string text) {
  std::lock_guard<std::mutex> hold(stringLock);
  auto found = strings.find(reinterpret_cast<uintptr_t>(handle));
  if (found == strings.end()) return false;
  found->second = std::move(text);
  return true;
}

std::u16string EngineStrings::Read(wkeString handle) {
  std::lock_guard<std::mutex> hold(stringLock);
  auto found = strings.find(reinterpret_cast<uintptr_t>(handle));
  return found == strings.end() ? std::u16string() : found->second;
}

const char16_t* EngineStrings::Temporary(std::u16string text) {
  // A plain pointer: a thread_local object with a destructor would pin the module
  // in memory, and its orderly end runs when it is unloaded.
  thread_local std::u16string* buffer = nullptr;
  if (!buffer) buffer = new std::u16string();
  *buffer = std::move(text);
  return buffer->c_str();
}

}  // namespace wkechromium
