// Device contexts, DIB sections and bit-block transfer. A window device context
// draws into the window's own surface (see platform/compositor.h).
#pragma once

#include "win/types.h"

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "bitmap information header is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(-1))
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
// The stand-in's display density (LOGPIXELSX, LOGPIXELSY), the same on every device
// context: 96 pixels to the inch, or PROMO_SCREEN_DPI (96 to 480) as Windows at 125 %
// or 150 % has it. Other capabilities read as 0.
int WINAPI GetDeviceCaps(HDC dc, int index);
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
int WINAPI GetObjectW(HGDIOBJ object, int bytes, LPVOID buffer);
// Drawing here takes effect at once (no batch is kept), so a flush has nothing to do.
BOOL WINAPI GdiFlush();
BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop);
// Fills with a colour given as 0x00BBGGRR, for controls and tests.
BOOL WINAPI FillSolidRect(HDC dc, const RECT* rect, COLORREF colour);
COLORREF WINAPI GetPixel(HDC dc, int x, int y);
