// Direct3D 9, as far as the program uses it: a windowed device, dynamic textures,
// pre-transformed textured triangles drawn from memory, and presentation into the
// device window. Served by "d3d9.dll", which exports Direct3DCreate9. Our own
// minimal declarations.
#pragma once

#include "win/com_server.h"

using D3DCOLOR = DWORD;

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;
constexpr DWORD D3DDEVTYPE_HAL = 1;
constexpr DWORD D3DDEVTYPE_REF = 2;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr DWORD D3DFMT_UNKNOWN = 0;
constexpr DWORD D3DFMT_A8R8G8B8 = 21;
constexpr DWORD D3DFMT_X8R8G8B8 = 22;
constexpr DWORD D3DFMT_D32 = 71;
constexpr DWORD D3DFMT_D24S8 = 75;
constexpr DWORD D3DFMT_D24X8 = 77;
constexpr DWORD D3DFMT_D16 = 80;

constexpr DWORD D3DSWAPEFFECT_DISCARD = 1;
constexpr DWORD D3DMULTISAMPLE_NONE = 0;
constexpr DWORD D3DSWAPEFFECT_FLIP = 2;
constexpr DWORD D3DSWAPEFFECT_COPY = 3;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
constexpr DWORD D3DPOOL_DEFAULT = 0;
constexpr DWORD D3DPOOL_MANAGED = 1;
constexpr DWORD D3DPOOL_SYSTEMMEM = 2;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_TEX1 = 0x100;

constexpr DWORD D3DPT_TRIANGLELIST = 4;
constexpr DWORD D3DPT_TRIANGLESTRIP = 5;
constexpr DWORD D3DPT_TRIANGLEFAN = 6;

// Render states
constexpr DWORD D3DRS_ZENABLE = 7;
constexpr DWORD D3DRS_ZWRITEENABLE = 14;
constexpr DWORD D3DRS_SRCBLEND = 19;
constexpr DWORD D3DRS_DESTBLEND = 20;
constexpr DWORD D3DRS_CULLMODE = 22;
constexpr DWORD D3DRS_ZFUNC = 23;
constexpr DWORD D3DRS_ALPHABLENDENABLE = 27;
constexpr DWORD D3DRS_BLENDOP = 171;
constexpr DWORD D3DRS_SEPARATEALPHABLENDENABLE = 206;
constexpr DWORD D3DRS_SRCBLENDALPHA = 207;
constexpr DWORD D3DRS_DESTBLENDALPHA = 208;
constexpr DWORD D3DRS_BLENDOPALPHA = 209;

constexpr DWORD D3DCULL_NONE = 1;
constexpr DWORD D3DCULL_CW = 2;
constexpr DWORD D3DCULL_CCW = 3;

constexpr DWORD D3DBLEND_ZERO = 1;
constexpr DWORD D3DBLEND_ONE = 2;
constexpr DWORD D3DBLEND_SRCCOLOR = 3;
constexpr DWORD D3DBLEND_INVSRCCOLOR = 4;
constexpr DWORD D3DBLEND_SRCALPHA = 5;
constexpr DWORD D3DBLEND_INVSRCALPHA = 6;
constexpr DWORD D3DBLEND_DESTALPHA = 7;
constexpr DWORD D3DBLEND_INVDESTALPHA = 8;
constexpr DWORD D3DBLEND_DESTCOLOR = 9;
constexpr DWORD D3DBLEND_INVDESTCOLOR = 10;

constexpr DWORD D3DBLENDOP_ADD = 1;
constexpr DWORD D3DBLENDOP_SUBTRACT = 2;
constexpr DWORD D3DBLENDOP_REVSUBTRACT = 3;
constexpr DWORD D3DBLENDOP_MIN = 4;
constexpr DWORD D3DBLENDOP_MAX = 5;

constexpr DWORD D3DCMP_NEVER = 1;
constexpr DWORD D3DCMP_LESS = 2;
constexpr DWORD D3DCMP_EQUAL = 3;
constexpr DWORD D3DCMP_LESSEQUAL = 4;
constexpr DWORD D3DCMP_GREATER = 5;
constexpr DWORD D3DCMP_NOTEQUAL = 6;
constexpr DWORD D3DCMP_GREATEREQUAL = 7;
constexpr DWORD D3DCMP_ALWAYS = 8;

// Results: (1 << 31) | (0x876 << 16) | code.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// The 14 fields of the present parameters, in the documented order.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  DWORD BackBufferFormat;
  UINT BackBufferCount;
  DWORD MultiSampleType;
  DWORD MultiSampleQuality;
  DWORD SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  DWORD AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56);

struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};

struct D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

struct RGNDATA;

struct IDirect3DBaseTexture9 : IUnknown {};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  // A null rectangle locks the whole level.
  virtual HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT WINAPI UnlockRect(UINT level) = 0;
};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT WINAPI TestCooperativeLevel() = 0;
  virtual HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  virtual HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, DWORD format, DWORD pool,
                                       IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
  virtual HRESULT WINAPI Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                               DWORD stencil) = 0;
  virtual HRESULT WINAPI BeginScene() = 0;
  virtual HRESULT WINAPI EndScene() = 0;
  virtual HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT WINAPI SetFVF(DWORD fvf) = 0;
  virtual HRESULT WINAPI SetRenderState(DWORD state, DWORD value) = 0;
  virtual HRESULT WINAPI DrawPrimitiveUP(DWORD primitiveType, UINT primitiveCount, const void* vertices,
                                         UINT stride) = 0;
  virtual HRESULT WINAPI Present(const RECT* sourceRect, const RECT* destinationRect, HWND overrideWindow,
                                 const RGNDATA* dirtyRegion) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual HRESULT WINAPI CreateDevice(UINT adapter, DWORD deviceType, HWND focusWindow, DWORD behaviourFlags,
                                      D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// The export "Direct3DCreate9" of "d3d9.dll".
using Direct3DCreate9Proc = IDirect3D9*(WINAPI*)(UINT sdkVersion);

// The software module's own export "D3D9SoftwareControl"(command, value), the test
// and screen switch: answers 0 on success, -1 for an unknown command.
using D3D9SoftwareControlProc = int(WINAPI*)(int command, int value);
constexpr int kD3D9ControlLoseDevices = 1;        // every device lost; creation answers lost
constexpr int kD3D9ControlRestoreDisplay = 2;     // lost devices become resettable
constexpr int kD3D9ControlRefuseHardwareVertexProcessing = 3;  // value 1 refuses, 0 allows
// Value 1 (the default) lets rows drawn from a texture unscaled be presented from the
// texture; 0 copies every drawn row into the back buffer first (for comparisons).
constexpr int kD3D9ControlPresentFromTextures = 4;
