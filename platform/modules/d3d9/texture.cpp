/*
 * Backs a one-level texture with a DIB section padded to a 64-byte pitch and serves the Direct3D 9
 * lock calls and a view for the rasteriser. A lock checks level, pool, usage and area, then tells
 * the owning device the texels will change and forgets the cached opacity before handing out a
 * pointer. The object deletes itself only when both application references and device bindings are
 * zero.
 */
#include "d3d9/texture.h"

#include <emmintrin.h>

#include <cstring>


namespace platform {
namespace {

// Rows start on 64-byte boundaries, as display drivers lay textures out; callers
// must honour the pitch rather than assume width x 4.
constexpr int kRowAlignment = 64;

}  // namespace

Texture::Texture(TextureOwner* device, int width, int height, DWORD format, DWORD usage, DWORD pool)
    : refs("IDirect3DTexture9"), device(device), width(width), height(height), format(format), usage(usage),
      pool(pool) {
  // Bytes per row rounded up to a multiple of 64: width 10 needs 40 bytes and gets 64, width 17
  // needs 68 and gets 128.
  pitch = (width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  memory.Create(pitch / 4, height);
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
  // Zero references deletes only if no binding remains; a bound texture lives until its last
  // Unbind.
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
  // Right and bottom are exclusive, so the default {0, 0, width, height} is the whole texture and
  // an empty rectangle fails.
  if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height || area.left >= area.right ||
      area.top >= area.bottom)
    return D3DERR_INVALIDCALL;
  // The device may still show rows of these texels: they must not change under it.
  device->TexelsChanging(this);
  // Written texels may change alpha, so AllOpaque rescans on its next call.
  opacity = Opacity::kUnknown;
  lockedRect->Pitch = pitch;
  // The pointer starts at the rectangle's top-left texel: pitch 128 with left 3, top 2 is 2*128 +
  // 3*4 = 268 bytes in, while Pitch stays the full row stride.
  lockedRect->pBits = reinterpret_cast<uint8_t*>(memory.Pixels()) + static_cast<size_t>(area.top) * pitch +
                      static_cast<size_t>(area.left) * 4;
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
  view.texels = reinterpret_cast<const uint8_t*>(memory.Pixels());
  view.width = width;
  view.height = height;
  view.pitch = pitch;
  view.hasAlpha = format == D3DFMT_A8R8G8B8;
  view.owner = this;
  view.dc = memory.Dc();
  return view;
}

bool Texture::AllOpaque() {
  if (opacity == Opacity::kUnknown) {
    // The alpha bytes of all texels ANDed together: 255 only when each is 255.
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    bool opaque = memory.Valid();
    for (int y = 0; opaque && y < height; ++y) {
      const uint32_t* row = memory.Row(y);
      __m128i all = _mm_set1_epi32(-1);
      int x = 0;
      // ANDing keeps a bit only if every texel has it set; the lanes are folded and masked to the
      // alpha byte afterwards.
      for (; x + 4 <= width; x += 4) all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
      uint32_t lanes[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_and_si128(all, alpha));
      uint32_t rest = lanes[0] & lanes[1] & lanes[2] & lanes[3];
      // The width % 4 tail texels, two for width 10, are ANDed one by one.
      for (; x < width; ++x) rest &= row[x];
      opaque = (rest & 0xFF000000u) == 0xFF000000u;
    }
    opacity = opaque ? Opacity::kOpaque : Opacity::kNotOpaque;
  }
  return opacity == Opacity::kOpaque;
}

}  // namespace platform
