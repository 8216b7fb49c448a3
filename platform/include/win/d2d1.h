// Direct2D, as far as the program uses it: a factory, a render target bound to a
// window, bitmaps made from imaging-component bitmaps, and drawing a bitmap. Served
// by "D2d1.dll", which exports D2D1CreateFactory. Our own minimal declarations.
#pragma once

#include "win/com_server.h"
#include "win/wincodec.h"

using D2D1_TAG = uint64_t;

constexpr DWORD D2D1_FACTORY_TYPE_SINGLE_THREADED = 0;
constexpr DWORD D2D1_FACTORY_TYPE_MULTI_THREADED = 1;

constexpr DWORD DXGI_FORMAT_UNKNOWN = 0;
constexpr DWORD DXGI_FORMAT_B8G8R8A8_UNORM = 87;
constexpr DWORD D2D1_ALPHA_MODE_UNKNOWN = 0;
constexpr DWORD D2D1_ALPHA_MODE_PREMULTIPLIED = 1;
constexpr DWORD D2D1_ALPHA_MODE_STRAIGHT = 2;
constexpr DWORD D2D1_ALPHA_MODE_IGNORE = 3;

constexpr DWORD D2D1_PRESENT_OPTIONS_NONE = 0;
constexpr DWORD D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS = 1;
constexpr DWORD D2D1_PRESENT_OPTIONS_IMMEDIATELY = 2;

constexpr DWORD D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0;
constexpr DWORD D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1;

constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001u);
constexpr HRESULT D2DERR_RECREATE_TARGET = static_cast<HRESULT>(0x8899000Cu);
constexpr HRESULT D2DERR_UNSUPPORTED_PIXEL_FORMAT = static_cast<HRESULT>(0x88982F80u);
constexpr HRESULT D2DERR_WRONG_RESOURCE_DOMAIN = static_cast<HRESULT>(0x88990015u);
constexpr HRESULT HRESULT_INVALID_WINDOW_HANDLE = static_cast<HRESULT>(0x80070578u);

constexpr IID IID_ID2D1Factory = {0x06152247, 0x6F50, 0x465A, {0x92, 0x45, 0x11, 0x8B, 0xFD, 0x3B, 0x60, 0x07}};
constexpr IID IID_ID2D1HwndRenderTarget = {0x2CD90698, 0x12E2, 0x11DC, {0x9F, 0xED, 0x00, 0x11, 0x43, 0xA0, 0x55, 0xF9}};
constexpr IID IID_ID2D1Bitmap = {0xA2296057, 0xEA42, 0x4099, {0x98, 0x3B, 0x53, 0x9F, 0xB6, 0x50, 0x54, 0x26}};

constexpr DWORD D2D1_DEBUG_LEVEL_NONE = 0;

struct D2D1_FACTORY_OPTIONS {
  DWORD debugLevel;
};

struct D2D1_PIXEL_FORMAT {
  DWORD format;     // DXGI_FORMAT_*
  DWORD alphaMode;  // D2D1_ALPHA_MODE_*
};

struct D2D1_SIZE_U {
  UINT width;
  UINT height;
};

struct D2D1_RECT_F {
  float left;
  float top;
  float right;
  float bottom;
};

struct D2D1_RENDER_TARGET_PROPERTIES {
  DWORD type;  // 0 default, 1 software, 2 hardware
  D2D1_PIXEL_FORMAT pixelFormat;
  float dpiX;  // 0: default (96)
  float dpiY;
  DWORD usage;
  DWORD minLevel;
};
static_assert(sizeof(D2D1_RENDER_TARGET_PROPERTIES) == 28);

struct D2D1_HWND_RENDER_TARGET_PROPERTIES {
  HWND hwnd;
  D2D1_SIZE_U pixelSize;
  DWORD presentOptions;
};
static_assert(sizeof(D2D1_HWND_RENDER_TARGET_PROPERTIES) == 16);

struct D2D1_BITMAP_PROPERTIES {
  D2D1_PIXEL_FORMAT pixelFormat;
  float dpiX;
  float dpiY;
};

struct ID2D1Bitmap : IUnknown {};

// Drawing happens between BeginDraw and EndDraw; EndDraw shows the result in the
// window and answers the first error of the batch.
struct ID2D1HwndRenderTarget : IUnknown {
  virtual HRESULT WINAPI CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES* properties,
                                                   ID2D1Bitmap** bitmap) = 0;
  virtual void WINAPI BeginDraw() = 0;
  // A null destination draws the bitmap in its own size at the origin; a null
  // source takes the whole bitmap.
  virtual void WINAPI DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, float opacity,
                                 DWORD interpolationMode, const D2D1_RECT_F* source) = 0;
  virtual HRESULT WINAPI EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) = 0;
  virtual HRESULT WINAPI Resize(const D2D1_SIZE_U* pixelSize) = 0;
};

struct ID2D1Factory : IUnknown {
  virtual HRESULT WINAPI CreateHwndRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                                const D2D1_HWND_RENDER_TARGET_PROPERTIES* windowProperties,
                                                ID2D1HwndRenderTarget** target) = 0;
};

// The export "D2D1CreateFactory" of "D2d1.dll".
using D2D1CreateFactoryProc = HRESULT(WINAPI*)(DWORD factoryType, REFIID iid, const D2D1_FACTORY_OPTIONS* options,
                                               void** factory);
