// Which class serves which kind; every other number means GDI.
#include "render/d2d_renderer.h"
#include "render/d3d9_renderer.h"
#include "render/gdi_renderer.h"
#include "render/renderer.h"

std::unique_ptr<Renderer> CreateRenderer(RendererKind kind) {
  switch (kind) {
    case kRendererDirect2D:
      return std::make_unique<D2DRenderer>();
    case kRendererDirect3D9:
      return std::make_unique<D3D9Renderer>();
    default:
      return std::make_unique<GdiRenderer>();
  }
}
