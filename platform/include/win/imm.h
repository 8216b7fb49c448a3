// Input-method contexts: candidate-window placement, and a window's context taken
// away (no input method composes for it).
#pragma once

#include "win/types.h"

struct CANDIDATEFORM {
  DWORD dwIndex;
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
};

constexpr DWORD CFS_CANDIDATEPOS = 0x0040;
constexpr DWORD CFS_EXCLUDE = 0x0080;

constexpr DWORD IACE_CHILDREN = 0x0001;
constexpr DWORD IACE_DEFAULT = 0x0010;
constexpr DWORD IACE_IGNORENOCONTEXT = 0x0020;

// Null for a window whose context was taken away.
HIMC WINAPI ImmGetContext(HWND window);
// (window, null, 0) takes the window's context away; (window, null, IACE_DEFAULT)
// gives it back. Other forms are not used by the program and are refused.
BOOL WINAPI ImmAssociateContextEx(HWND window, HIMC context, DWORD flags);
BOOL WINAPI ImmReleaseContext(HWND window, HIMC context);
BOOL WINAPI ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form);
BOOL WINAPI ImmGetCandidateWindow(HIMC context, DWORD index, CANDIDATEFORM* form);
