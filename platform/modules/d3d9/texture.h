// A one-level texture in system memory. The application's references and the
// device's bindings (SetTexture) are counted apart: a texture bound to a device but
// released by the application no longer counts against Reset. The memory is a DIB
// section as wide as the pitch, so that the device can present from it.
#pragma once

#include "common/dib_surface.h"
#include "common/ref_count.h"
#include "d3d9/rasteriser.h"
#include "win/d3d9.h"

namespace platform {

class Texture;

// What a texture tells the device that made it.
class TextureOwner {
 public:
  // A living texture keeps the device's memory.
  virtual void Hold(Texture* texture) = 0;
  virtual void Forget(Texture* texture) = 0;
  // The texture is about to be written.
  virtual void TexelsChanging(Texture* texture) = 0;

 protected:
  ~TextureOwner() = default;
};

class Texture final : public IDirect3DTexture9 {
 public:
  Texture(TextureOwner* device, int width, int height, DWORD format, DWORD usage, DWORD pool);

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
  bool Valid() const { return memory.Valid(); }
  TextureView View() const;
  // Whether every texel's alpha byte is 255; known until the next lock.
  bool AllOpaque();

 private:
  ~Texture();
  void DestroyIfUnused();

  RefCount refs;
  int bindings = 0;
  TextureOwner* device;
  int width, height;
  DWORD format, usage, pool;
  int pitch;
  DibSurface memory;
  bool locked = false;
  enum class Opacity { kUnknown, kOpaque, kNotOpaque } opacity = Opacity::kUnknown;
};

}  // namespace platform
