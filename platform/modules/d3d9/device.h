// A windowed Direct3D 9 device drawn in software: a back buffer and an optional
// depth buffer, render states, textures, pre-transformed triangles from memory,
// and Present into the device window.
//
// Device states follow the documented machine: operational; lost (nothing can be
// done until the display is back; TestCooperativeLevel answers D3DERR_DEVICELOST);
// not reset (TestCooperativeLevel answers D3DERR_DEVICENOTRESET until a Reset
// succeeds). Reset is refused while the application holds default-pool resources,
// and a refused Reset leaves the device not reset.
#pragma once

#include <atomic>
#include <set>

#include "common/ref_count.h"
#include "d3d9/display_state.h"
#include "d3d9/render_buffers.h"
#include "d3d9/texture.h"
#include "win/d3d9.h"

namespace platform {

class Device final : public IDirect3DDevice9, public TextureOwner, public display::DisplayDevice {
 public:
  // Checks the parameters, fills in what they leave to the device (sizes from the
  // device window's client area, buffer count, format) and makes the device.
  static HRESULT Create(HWND focusWindow, DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters, Device** device);

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
  ULONG WINAPI AddRef() override { return refs.Add(); }
  ULONG WINAPI Release() override;
  HRESULT WINAPI TestCooperativeLevel() override;
  HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, DWORD format, DWORD pool,
                               IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT WINAPI Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                       DWORD stencil) override;
  HRESULT WINAPI BeginScene() override;
  HRESULT WINAPI EndScene() override;
  HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT WINAPI SetFVF(DWORD fvf) override;
  HRESULT WINAPI SetRenderState(DWORD state, DWORD value) override;
  HRESULT WINAPI DrawPrimitiveUP(DWORD primitiveType, UINT primitiveCount, const void* vertices, UINT stride) override;
  HRESULT WINAPI Present(const RECT* sourceRect, const RECT* destinationRect, HWND overrideWindow,
                         const RGNDATA* dirtyRegion) override;

  void MarkLost() override;
  void MarkResettable() override;
  void Hold(Texture* texture) override { textures.insert(texture); }
  void Forget(Texture* texture) override;
  // Back-buffer rows that still refer to the texture's texels are copied first, or
  // dropped when the swap effect lets them go.
  void TexelsChanging(Texture* texture) override;

 private:
  enum State { kOperational, kLost, kNotReset };
  static constexpr int kStages = 8;

  Device();
  ~Device();
  // Makes the buffers and resets the states for validated parameters.
  HRESULT Apply(const D3DPRESENT_PARAMETERS& parameters, HWND window);
  void ResetStates();
  void UnbindTextures();
  void DestroyIfUnused();
  // Shows the back buffer in the window, straight from a texture when every row
  // refers to one.
  void ShowBackBuffer(HWND window);

  RefCount refs;
  std::atomic<int> state{kOperational};
  HWND focusWindow = nullptr;
  HWND deviceWindow = nullptr;
  D3DPRESENT_PARAMETERS parameters{};
  ColourBuffer backBuffer;
  DepthBuffer depthBuffer;
  bool hasStencil = false;
  DWORD renderStates[256] = {};
  DWORD fvf = 0;
  Texture* stageTextures[kStages] = {};
  bool inScene = false;
  bool releasing = false;
  // Presented with nothing drawn since: a discarded back buffer's contents are free.
  bool presentedSinceDrawing = false;
  std::set<Texture*> textures;
};

}  // namespace platform
