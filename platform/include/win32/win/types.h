// On Windows the system's own headers take the stand-in's place. This adds what the
// program's sources need beside them: the few names of ours that Win32 lacks, and no
// macros renaming our MessageBox and DrawText.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <imm.h>
#include <objbase.h>

#include <cstdint>

#undef MessageBox
#undef DrawText

// Code page 936 under the name the program uses.
inline constexpr UINT CP_GBK = 936;

// Texts of ours are UTF-16 in char16_t; the system's wide unit is wchar_t, of the
// same size and encoding here. Wide-text arguments go through AsWide.
inline LPCWSTR AsWide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
inline LPWSTR AsWide(char16_t* text) { return reinterpret_cast<LPWSTR>(text); }
inline const char16_t* AsUtf16(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }
