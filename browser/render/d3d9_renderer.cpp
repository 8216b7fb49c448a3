#include "render/d3d9_renderer.h"

#include <cstring>

#include "engine_binding.h"
#include "platform/modules.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// SDK version 32 with bit 31 set.
constexpr UINT kSdkVersion = 0x80000020;
// Hardware vertex processing | pure device | keep the FPU's precision, then the
// same with software vertex processing.
constexpr DWORD kHardwareBehaviour = 0x52;
constexpr DWORD kSoftwareBehaviour = 0x32;
constexpr D3DCOLOR kClearColour = 0xFF808040;

}  // namespace

D3DPRESENT_PARAMETERS D3D9Renderer::PresentParams(HWND deviceWindow) const {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 0;  // the window's client size
  parameters.BackBufferHeight = 0;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = deviceWindow;
  parameters.Windowed = 1;
  parameters.EnableAutoDepthStencil = 1;
  parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
  parameters.Flags = 0;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return parameters;
}

bool D3D9Renderer::Init(HWND hostWindow) {
  window = hostWindow;
  // The library is never freed.
  HMODULE library = platform::LoadSystemModule("d3d9.dll");
  if (library == nullptr) return false;
  auto create = reinterpret_cast<Direct3DCreate9Proc>(GetProcAddress(library, "Direct3DCreate9"));
  if (create == nullptr) return false;
  *direct3D.Put() = create(kSdkVersion);
  if (!direct3D) return false;

  D3DPRESENT_PARAMETERS parameters = PresentParams(window);
  HRESULT result = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetParent(window), kHardwareBehaviour,
                                          &parameters, device.Put());
  if (result != D3D_OK && result != D3DERR_DEVICELOST) {
    device.Forget();
    result = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetParent(window), kSoftwareBehaviour,
                                    &parameters, device.Put());
    if (result != D3D_OK && result != D3DERR_DEVICELOST) {
      device.Forget();
      return false;
    }
  }
  // A device-lost answer counts as success: there is no device and nothing is drawn.
  if (result != D3D_OK) device.Forget();
  Resize(static_cast<int>(parameters.BackBufferWidth), static_cast<int>(parameters.BackBufferHeight));
  return true;
}

void D3D9Renderer::Resize(int width, int height) {
  const float right = static_cast<float>(width) - 0.5f;
  const float bottom = static_cast<float>(height) - 0.5f;
  vertices[0] = {-0.5f, -0.5f, 0, 1, 0, 0};
  vertices[1] = {right, -0.5f, 0, 1, 1, 0};
  vertices[2] = {-0.5f, bottom, 0, 1, 0, 1};
  vertices[3] = {right, bottom, 0, 1, 1, 1};
  texture.Reset();
  // Every size change resets the device, also to the same size; without a device
  // (made while the display was lost) there is nothing to reset.
  if (device) {
    D3DPRESENT_PARAMETERS parameters = PresentParams(window);
    device->Reset(&parameters);
  }
}

bool D3D9Renderer::CheckDevice() {
  HRESULT result = device->TestCooperativeLevel();
  if (result == D3DERR_DEVICELOST) {
    texture.Reset();
    return false;
  }
  if (result == D3DERR_DEVICENOTRESET) {
    texture.Reset();
    D3DPRESENT_PARAMETERS parameters = PresentParams(window);
    return device->Reset(&parameters) == D3D_OK;
  }
  return true;
}

bool D3D9Renderer::UpdateTexture(wkeWebView view) {
  if (!texture) {
    RECT client{};
    GetClientRect(window, &client);
    const UINT width = static_cast<UINT>(client.right - client.left);
    const UINT height = static_cast<UINT>(client.bottom - client.top);
    if (device->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, texture.Put(),
                              nullptr) != D3D_OK) {
      texture.Forget();
      return false;
    }
    // A new texture holds nothing yet: have the engine paint its whole image.
    Engine().wkeSetDirty(view, true);
  }
  if (Engine().wkeIsDirty(view)) {
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD) == D3D_OK) {
      Engine().wkePaint2(view, locked.pBits, locked.Pitch);
      texture->UnlockRect(0);
    }
  }
  return true;
}

void D3D9Renderer::Paint(wkeWebView view) {
  if (!device) return;
  if (!CheckDevice()) return;
  if (!UpdateTexture(view)) return;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
  if (device->BeginScene() != D3D_OK) return;
  device->SetTexture(0, texture.Get());
  device->SetFVF(kVertexFormat);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  uint8_t block[sizeof vertices];
  for (int i = 0; i < 4; ++i) memcpy(block + sizeof(Vertex) * i, &vertices[i], sizeof(Vertex));
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, block, sizeof(Vertex));
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

void D3D9Renderer::Release() {
  texture.Reset();
  device.Reset();
  direct3D.Reset();
}
