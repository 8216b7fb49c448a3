// The Direct2D factory and the module's export D2D1CreateFactory.
#include "common/ref_count.h"
#include "d2d/hwnd_render_target.h"
#include "win/d2d1.h"

namespace platform {
namespace {

// Accepts B8G8R8A8 or an unknown format, with unknown, premultiplied or ignored alpha. Straight
// alpha, for example, is refused.
bool PixelFormatSupported(const D2D1_PIXEL_FORMAT& format) {
  bool formatOk = format.format == DXGI_FORMAT_UNKNOWN || format.format == DXGI_FORMAT_B8G8R8A8_UNORM;
  bool alphaOk = format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN || format.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED ||
                 format.alphaMode == D2D1_ALPHA_MODE_IGNORE;
  return formatOk && alphaOk;
}

// A factory whose only product is a window render target. It starts with one reference.
class D2dFactory final : public ID2D1Factory {
 public:
  D2dFactory() : refs("ID2D1Factory") {}

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ID2D1Factory) {
      *object = static_cast<ID2D1Factory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  GRAPHICS_OBJECT_REFERENCES

  HRESULT WINAPI CreateHwndRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                        const D2D1_HWND_RENDER_TARGET_PROPERTIES* windowProperties,
                                        ID2D1HwndRenderTarget** target) override {
    // Journaled before any check, so refused calls also appear whenever window properties are
    // given.
    if (windowProperties)
      RecordGraphicsCall("ID2D1Factory.CreateHwndRenderTarget(%u,%u)", windowProperties->pixelSize.width,
                         windowProperties->pixelSize.height);
    if (!target) return E_POINTER;
    *target = nullptr;
    // The output is cleared first, so every failure after this leaves it null.
    if (!properties || !windowProperties) return E_INVALIDARG;
    if (!IsWindow(windowProperties->hwnd)) return HRESULT_INVALID_WINDOW_HANDLE;
    // Values beyond the last render target type are refused.
    if (properties->type > 2) return E_INVALIDARG;
    if (!PixelFormatSupported(properties->pixelFormat)) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
    if (windowProperties->presentOptions > 3) return E_INVALIDARG;
    // Each side is capped at 16384 pixels.
    if (windowProperties->pixelSize.width > 16384 || windowProperties->pixelSize.height > 16384)
      return E_INVALIDARG;
    *target = new HwndRenderTarget(windowProperties->hwnd, windowProperties->pixelSize,
                                   windowProperties->presentOptions);
    return S_OK;
  }

 private:
  RefCount refs;
};

}  // namespace
}  // namespace platform

MODULE_EXPORT HRESULT WINAPI D2D1CreateFactory(DWORD factoryType, REFIID iid, const D2D1_FACTORY_OPTIONS* options,
                                               void** factory) {
  // Journaled before the checks, so refused calls are recorded too.
  platform::RecordGraphicsCall("D2D1CreateFactory(%u,%u)", factoryType, options ? options->debugLevel : 0);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (factoryType > D2D1_FACTORY_TYPE_MULTI_THREADED) return E_INVALIDARG;
  if (options && options->debugLevel > 3) return E_INVALIDARG;
  auto* made = new platform::D2dFactory;
  // On a match, QueryInterface adds the caller's reference. The quiet release then drops the
  // construction reference, leaving the caller the only owner, or deletes the factory if the iid
  // was refused. It is quiet so this internal release is not journaled.
  HRESULT result = made->QueryInterface(iid, factory);
  made->ReleaseQuietly();
  return result;
}
