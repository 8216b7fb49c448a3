// Which class serves which kind. The Direct2D and Direct3D 9 back-ends join here when
// their sources are in this folder; until then those kinds get the base renderer,
// whose Init fails, so that the browser falls back to GDI.
#include "render/gdi_renderer.h"
#include "render/renderer.h"

#if __has_include("render/d2d_renderer.h")
#include "render/d2d_renderer.h"
#define PROMO_HAVE_D2D_RENDERER 1
#endif
#if __has_include("render/d3d9_renderer.h")
#include "render/d3d9_renderer.h"
#define PROMO_HAVE_D3D9_RENDERER 1
#endif

std::unique_ptr<Renderer> CreateRenderer(RendererKind kind) {
  switch (kind) {
    case kRendererDirect2D:
#ifdef PROMO_HAVE_D2D_RENDERER
      return std::make_unique<D2DRenderer>();
#else
      return std::make_unique<Renderer>();
#endif
    case kRendererDirect3D9:
#ifdef PROMO_HAVE_D3D9_RENDERER
      return std::make_unique<D3D9Renderer>();
#else
      return std::make_unique<Renderer>();
#endif
    default:
      return std::make_unique<GdiRenderer>();
  }
}
