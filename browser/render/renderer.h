// The rendering back-ends that copy the engine view's pixels onto the host window.
// The base class does nothing, so that size changes and repaint requests before the
// browser is created do nothing either. Destroying a renderer frees only its memory;
// Release gives back its device objects.
#pragma once

#include <cstdint>
#include <memory>

#include "wke.h"
#include "win/types.h"

enum RendererKind : int32_t {
  kRendererGdi = 0,
  kRendererDirect2D = 1,
  kRendererDirect3D9 = 2,
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual bool Init(HWND window);
  virtual void Release();
  virtual void Resize(int width, int height);
  virtual void Paint(wkeWebView view);
};

// A new renderer of the kind's class with all fields zero; any kind other than 1 and
// 2 gives the GDI renderer.
std::unique_ptr<Renderer> CreateRenderer(RendererKind kind);
