// A one-level texture in system memory. The application's references and the
// device's bindings (SetTexture) are counted apart: a texture bound to a device but
// released by the application no longer counts against Reset.
#pragma once

#include <memory>

#include "common/ref_count.h"
#include "d3d9/rasteriser.h"
#include "win/d3d9.h"

namespace platform {

class Device;

class Texture final : public IDirect3DTexture9 {
 public:
  Texture(Device* device, int width, int height, DWORD format, DWORD usage, DWORD pool);

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
  ULONG WINAPI AddRef() override { return refs.Add(); }
  ULONG WINAPI Release() override;
  HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT WINAPI UnlockRect(UINT level) override;

  void Bind() { ++bindings; }
  void Unbind();
  bool HeldByApplication() const { return refs.Count() > 0; }
  DWORD Pool() const { return pool; }
  bool Locked() const { return locked; }
  TextureView View() const;

 private:
  ~Texture();
  void DestroyIfUnused();

  RefCount refs;
  int bindings = 0;
  Device* device;
  int width, height;
  DWORD format, usage, pool;
  int pitch;
  std::unique_ptr<uint8_t[]> memory;
  bool locked = false;
};

}  // namespace platform
