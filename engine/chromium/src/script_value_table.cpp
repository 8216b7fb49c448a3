#include "script_value_table.h"

namespace wkechromium {

int64_t ScriptValueTable::Add(std::u16string text, int32_t integer) {
  std::lock_guard<std::mutex> hold(tableLock);
  int64_t handle = nextHandle++;
  size_t bytes = text.size() * sizeof(char16_t);
  entries.push_back({handle, std::move(text), integer});
  textBytes += bytes;
  while (entries.size() > kCapacity || (textBytes > byteBudget && entries.size() > 1)) {
    textBytes -= entries.front().text.size() * sizeof(char16_t);
    entries.pop_front();
  }
  return handle;
}

bool ScriptValueTable::Find(int64_t handle, std::u16string& text, int32_t& integer) {
  std::lock_guard<std::mutex> hold(tableLock);
  if (entries.empty() || handle < entries.front().handle || handle > entries.back().handle) return false;
  const Entry& e = entries[static_cast<size_t>(handle - entries.front().handle)];
  text = e.text;
  integer = e.integer;
  return true;
}

ScriptValue ScriptValueTable::ValueOf(int64_t handle) {
  ScriptValue value;
  if (!Find(handle, value.text, value.integer)) value = {};
  return value;
}

}  // namespace wkechromium
