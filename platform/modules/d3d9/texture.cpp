#include "d3d9/texture.h"

#include <cstring>

#include "d3d9/device.h"

namespace platform {
namespace {

// Rows start on 64-byte boundaries, as display drivers lay textures out; callers
// must honour the pitch rather than assume width x 4.
constexpr int kRowAlignment = 64;

}  // namespace

Texture::Texture(Device* device, int width, int height, DWORD format, DWORD usage, DWORD pool)
    : refs("IDirect3DTexture9"), device(device), width(width), height(height), format(format), usage(usage),
      pool(pool) {
  pitch = (width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  memory.reset(new uint8_t[static_cast<size_t>(pitch) * height]());
  device->Hold(this);
}

Texture::~Texture() { device->Forget(this); }

HRESULT WINAPI Texture::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown) {
    *object = static_cast<IDirect3DTexture9*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG WINAPI Texture::Release() {
  ULONG left = refs.Drop();
  if (left == 0) DestroyIfUnused();
  return left;
}

void Texture::Unbind() {
  if (bindings > 0) --bindings;
  DestroyIfUnused();
}

void Texture::DestroyIfUnused() {
  if (refs.Count() == 0 && bindings == 0) delete this;
}

HRESULT WINAPI Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  if (rect)
    RecordGraphicsCall("IDirect3DTexture9.LockRect(%u,%d,%d,%d,%d,0x%X)", level, rect->left, rect->top, rect->right,
                       rect->bottom, flags);
  else
    RecordGraphicsCall("IDirect3DTexture9.LockRect(%u,null,0x%X)", level, flags);
  if (!lockedRect || level != 0 || locked) return D3DERR_INVALIDCALL;
  // Default-pool memory is the driver's: only dynamic textures may be locked.
  if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) && !(usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  RECT area = rect ? *rect : RECT{0, 0, width, height};
  if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height || area.left >= area.right ||
      area.top >= area.bottom)
    return D3DERR_INVALIDCALL;
  lockedRect->Pitch = pitch;
  lockedRect->pBits = memory.get() + static_cast<size_t>(area.top) * pitch + static_cast<size_t>(area.left) * 4;
  locked = true;
  return D3D_OK;
}

HRESULT WINAPI Texture::UnlockRect(UINT level) {
  RecordGraphicsCall("IDirect3DTexture9.UnlockRect(%u)", level);
  if (level != 0 || !locked) return D3DERR_INVALIDCALL;
  locked = false;
  return D3D_OK;
}

TextureView Texture::View() const {
  TextureView view;
  view.texels = memory.get();
  view.width = width;
  view.height = height;
  view.pitch = pitch;
  view.hasAlpha = format == D3DFMT_A8R8G8B8;
  return view;
}

}  // namespace platform
