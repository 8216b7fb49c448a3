// The record of every contract call, in call order, for tests to compare with a
// table. Entries look like wkeResize(v1,640,480); see scripted_control.h.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#include "wke.h"

namespace scripted {

class CallLog {
 public:
  static CallLog& Instance();

  void Append(std::string entry);
  std::vector<std::string> Entries() const;
  void Clear();

  // The repaint thread polls the dirty flag; those queries are only counted.
  void CountDirtyQuery() { dirtyQueries.fetch_add(1); }
  int DirtyQueries() const { return dirtyQueries.load(); }
  void ResetDirtyQueries() { dirtyQueries.store(0); }

 private:
  std::vector<std::string> entries;
  std::atomic<int> dirtyQueries{0};
};

// Argument formatting.
std::string FormatArgument(wkeWebView view);
std::string FormatArgument(const char16_t* text);
std::string FormatArgument(const char* text);  // 8-bit text, shown byte for byte
std::string FormatArgument(bool value);
std::string FormatArgument(int value);
std::string FormatArgument(unsigned value);
std::string FormatArgument(float value);
std::string FormatArgument(const void* pointer);
std::string FormatBody(const char* body, int length);

template <typename T>
std::string FormatAny(T value) {
  if constexpr (std::is_same_v<T, wkeWebView> || std::is_same_v<T, const char16_t*> ||
                std::is_same_v<T, const char*> || std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                std::is_same_v<T, unsigned> || std::is_same_v<T, float>) {
    return FormatArgument(value);
  } else if constexpr (std::is_pointer_v<T>) {
    return FormatArgument(reinterpret_cast<const void*>(value));
  } else {
    return FormatArgument(static_cast<int>(value));
  }
}

template <typename... Args>
void RecordCall(const char* name, Args... args) {
  std::string entry = name;
  entry += '(';
  bool first = true;
  ((entry += (first ? "" : ","), entry += FormatAny(args), first = false), ...);
  entry += ')';
  CallLog::Instance().Append(std::move(entry));
}

}  // namespace scripted
