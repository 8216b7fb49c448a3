// Base types of the platform interface: 32-bit integers, handles and the records
// that cross it. Names and meanings follow the documented Windows interface; the
// declarations are our own.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI __attribute__((stdcall))
#define CALLBACK __attribute__((stdcall))

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HRESULT = int32_t;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using INT_PTR = int32_t;
using UINT_PTR = uint32_t;
using LONG_PTR = int32_t;
using ULONG_PTR = uint32_t;
using DWORD_PTR = uint32_t;
using SIZE_T = uint32_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;

static_assert(sizeof(void*) == 4, "the platform interface is 32-bit");

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Opaque handle kinds. A handle value is a number in the platform's tables; it is
// never dereferenced, so a stale handle is safe to pass and is simply refused.
using HANDLE = void*;
struct WindowHandleTag;
struct DeviceContextTag;
struct GdiObjectTag;
struct ModuleTag;
struct HookTag;
struct InputContextTag;
struct CursorTag;
using HWND = WindowHandleTag*;
using HDC = DeviceContextTag*;
using HGDIOBJ = GdiObjectTag*;
using HBITMAP = GdiObjectTag*;
using HMODULE = ModuleTag*;
using HINSTANCE = ModuleTag*;
using HHOOK = HookTag*;
using HIMC = InputContextTag*;
using HCURSOR = CursorTag*;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// HRESULT values used across the interface.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);

inline constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<DWORD>(lo) & 0xFFFF) | ((static_cast<DWORD>(hi) & 0xFFFF) << 16));
}
inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Texts of ours are UTF-16 in char16_t, which is the wide unit of this interface; on
// Windows the system's unit is wchar_t. Wide-text arguments go through AsWide, so that
// one source serves both.
inline LPCWSTR AsWide(const char16_t* text) { return text; }
inline LPWSTR AsWide(char16_t* text) { return text; }
inline const char16_t* AsUtf16(LPCWSTR text) { return text; }
