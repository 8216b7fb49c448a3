// Functions of the system libraries that are not among the system's known DLLs
// (winhttp, bcrypt, crypt32), bound at their first call from the system folder only
// (LOAD_LIBRARY_SEARCH_SYSTEM32; before Windows 8 without that update, by the system
// folder's full path). Linked directly, they would be imported from the first copy the
// loader finds, beside the program included, before any code of ours runs.
//
// Declared in a file's namespace under the function's own name, a SystemFunction takes
// the place of the SDK's declaration at every unqualified call there:
//   WIN32_SYSTEM_FUNCTION(L"winhttp.dll", WinHttpOpen);
// A function that cannot be had fails as the call fails: a null handle, FALSE, or an
// NTSTATUS of failure.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <type_traits>

namespace win32 {

// The library from the system folder, loaded once; null when it cannot be.
inline HMODULE SystemLibrary(const wchar_t* name) {
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  HMODULE module = LoadLibraryExW(name, nullptr, kSearchSystem32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system that does not know the flag: the library's full path in the system folder.
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Function>
class SystemFunction;

template <typename Result, typename... Arguments>
class SystemFunction<Result(WINAPI*)(Arguments...)> {
 public:
  using Pointer = Result(WINAPI*)(Arguments...);
  SystemFunction(const wchar_t* library, const char* name) : library_(library), name_(name) {}

  Result operator()(Arguments... arguments) const {
    Pointer function = Resolve();
    if (function) return function(arguments...);
    if constexpr (std::is_pointer_v<Result>)
      return nullptr;
    else if constexpr (std::is_same_v<Result, LONG>)
      return static_cast<LONG>(0xC0000135);  // STATUS_DLL_NOT_FOUND
    else
      return Result{};
  }

 private:
  Pointer Resolve() const {
    Pointer known = resolved_.load(std::memory_order_acquire);
    if (known) return known;
    HMODULE module = SystemLibrary(library_);
    if (!module) return nullptr;
    known = reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(module, name_)));
    resolved_.store(known, std::memory_order_release);
    return known;
  }

  const wchar_t* library_;
  const char* name_;
  mutable std::atomic<Pointer> resolved_{nullptr};
};

}  // namespace win32

#define WIN32_SYSTEM_FUNCTION(library, function) \
  const win32::SystemFunction<decltype(&::function)> function { library, #function }
