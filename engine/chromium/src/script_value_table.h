// Script results as the contract hands them out: a 64-bit handle per value, whose
// text (the language's String(value)) and 32-bit integer (ToInt32) were computed in
// the page when the script ran. The table keeps the latest kCapacity values, and of
// those no more than kByteBudget bytes of text (the newest value always stays); an
// older or unknown handle reads as "" and 0.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace wkechromium {

// A value as a script's result carries it: its text and its 32-bit integer.
struct ScriptValue {
  std::u16string text;
  int32_t integer = 0;
};

class ScriptValueTable {
 public:
  static constexpr size_t kCapacity = 4096;
  static constexpr size_t kByteBudget = 32u << 20;

  explicit ScriptValueTable(size_t byteBudget = kByteBudget) : byteBudget(byteBudget) {}

  int64_t Add(std::u16string text, int32_t integer);
  // False when the handle is unknown.
  bool Find(int64_t handle, std::u16string& text, int32_t& integer);
  // The value's text and integer; "" and 0 for an unknown handle.
  ScriptValue ValueOf(int64_t handle);

 private:
  struct Entry {
    int64_t handle;
    std::u16string text;
    int32_t integer;
  };
  const size_t byteBudget;
  std::mutex tableLock;  // guards entries, textBytes and nextHandle
  std::deque<Entry> entries;
  size_t textBytes = 0;
  int64_t nextHandle = 0x5700000001LL;
};

}  // namespace wkechromium
