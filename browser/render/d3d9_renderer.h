// The Direct3D 9 back-end: the engine paints into a dynamic texture, which is drawn
// as one screen-aligned rectangle (a strip of two triangles) filling the back buffer
// and presented into the host window. A lost device is noticed and reset before a
// frame is drawn.
#pragma once

#include "render/com_ref.h"
#include "render/renderer.h"
#include "win/d3d9.h"

class D3D9Renderer : public Renderer {
 public:
  // x, y, z, reciprocal w, u, v: pre-transformed with one texture coordinate set.
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  static_assert(sizeof(Vertex) == 24);
  static constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_TEX1;

  bool Init(HWND window) override;
  void Release() override;
  void Resize(int width, int height) override;
  void Paint(wkeWebView view) override;

  // For tests: what the renderer holds now.
  const Vertex* Vertices() const { return vertices; }
  IDirect3DDevice9* Device() const { return device.Get(); }
  IDirect3DTexture9* Texture() const { return texture.Get(); }

 private:
  D3DPRESENT_PARAMETERS PresentParams(HWND window) const;
  bool CheckDevice();
  bool UpdateTexture(wkeWebView view);

  HWND window = nullptr;
  ComRef<IDirect3D9> direct3D;
  ComRef<IDirect3DDevice9> device;
  ComRef<IDirect3DTexture9> texture;  // null: made before the next frame
  Vertex vertices[4] = {};
};
