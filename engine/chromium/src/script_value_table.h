// Script results as the contract hands them out: a 64-bit handle per value, whose
// text (the language's String(value)) and 32-bit integer (ToInt32) were computed in
// the page when the script ran. The table keeps the latest kCapacity values; an older
// or unknown handle reads as "" and 0.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace wkechromium {

class ScriptValueTable {
 public:
  static constexpr size_t kCapacity = 4096;

  int64_t Add(std::u16string text, int32_t integer);
  // False when the handle is unknown.
  bool Find(int64_t handle, std::u16string& text, int32_t& integer);

 private:
  struct Entry {
    int64_t handle;
    std::u16string text;
    int32_t integer;
  };
  std::mutex tableLock;  // guards entries and nextHandle
  std::deque<Entry> entries;
  int64_t nextHandle = 0x5700000001LL;
};

}  // namespace wkechromium
