// Windows Imaging Component, as far as the program uses it: the imaging factory
// makes in-memory bitmaps that can be locked for direct pixel access. Served by
// "windowscodecs.dll" through CoCreateInstance. Our own minimal declarations.
#pragma once

#include "win/com_server.h"

using WICPixelFormatGUID = GUID;
using REFWICPixelFormatGUID = const GUID&;

struct WICRect {
  INT X;
  INT Y;
  INT Width;
  INT Height;
};

constexpr DWORD WICBitmapNoCache = 0;
constexpr DWORD WICBitmapCacheOnDemand = 1;
constexpr DWORD WICBitmapCacheOnLoad = 2;

constexpr DWORD WICBitmapLockRead = 1;
constexpr DWORD WICBitmapLockWrite = 2;

constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
constexpr HRESULT WINCODEC_ERR_ALREADYLOCKED = static_cast<HRESULT>(0x88982F0Du);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);

constexpr CLSID CLSID_WICImagingFactory = {0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
constexpr IID IID_IWICImagingFactory = {0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};
constexpr IID IID_IWICBitmapSource = {0x00000120, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
constexpr IID IID_IWICBitmap = {0x00000121, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
constexpr IID IID_IWICBitmapLock = {0x00000123, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
// 32 bits per pixel: blue, green, red, alpha in memory, colours premultiplied by alpha.
constexpr WICPixelFormatGUID GUID_WICPixelFormat32bppPBGRA = {
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x10}};

// Direct access to a locked area; releasing the lock ends the access.
struct IWICBitmapLock : IUnknown {
  virtual HRESULT WINAPI GetStride(UINT* stride) = 0;
  virtual HRESULT WINAPI GetDataPointer(UINT* bufferSize, BYTE** data) = 0;
};

struct IWICBitmapSource : IUnknown {};

struct IWICBitmap : IWICBitmapSource {
  // A null rectangle locks the whole bitmap. Any number of read locks, or one write lock.
  virtual HRESULT WINAPI Lock(const WICRect* rect, DWORD flags, IWICBitmapLock** lock) = 0;
};

struct IWICImagingFactory : IUnknown {
  virtual HRESULT WINAPI CreateBitmap(UINT width, UINT height, REFWICPixelFormatGUID format, DWORD cacheOption,
                                      IWICBitmap** bitmap) = 0;
};
