// Input-method candidate-window placement.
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

HIMC WINAPI ImmGetContext(HWND window);
BOOL WINAPI ImmReleaseContext(HWND window, HIMC context);
BOOL WINAPI ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form);
BOOL WINAPI ImmGetCandidateWindow(HIMC context, DWORD index, CANDIDATEFORM* form);
