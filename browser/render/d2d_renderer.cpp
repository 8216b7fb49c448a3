#include "render/d2d_renderer.h"

#include "engine_binding.h"
#include "text_conversion.h"
#include "win/com.h"
#include "platform/modules.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// Identifiers as the documentation spells them, turned into GUIDs when needed.
constexpr const char* kDirect2DFactoryInterface = "{06152247-6f50-465a-9245-118bfd3b6007}";
constexpr const char* kWicFactoryClass = "{CACAF262-9370-4615-A13B-9F5539DA4C0A}";
constexpr const char* kWicFactoryInterface = "{ec5ec8a9-c395-4314-9c77-54d7a935ff70}";
constexpr const char* kPremultipliedBgra = "{6FDDC324-4E03-4BFE-B185-3D77768DC910}";

constexpr DWORD kLockReadWrite = 1 | 2;

GUID GuidFromText(const char* text) {
  ByteBuffer wide = TextToWide(text);
  GUID guid{};
  CLSIDFromString(AsWide(WideData(wide)), &guid);
  return guid;
}

}  // namespace

HRESULT D2DRenderer::CreateDirect2DFactory() {
  HMODULE library = platform::LoadSystemModule("D2d1.dll");
  if (library == nullptr) return 1;
  auto create = reinterpret_cast<D2D1CreateFactoryProc>(GetProcAddress(library, "D2D1CreateFactory"));
  if (create == nullptr) {
    FreeLibrary(library);
    return 2;
  }
  const GUID factoryInterface = GuidFromText(kDirect2DFactoryInterface);
  D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
  HRESULT result = create(D2D1_FACTORY_TYPE_SINGLE_THREADED, factoryInterface, &options, direct2DFactory.PutVoid());
  if (result != 0) {
    direct2DFactory.Forget();
    FreeLibrary(library);
  }
  // On success the library stays loaded for the life of the process.
  return result;
}

bool D2DRenderer::Init(HWND hostWindow) {
  window = hostWindow;
  if (CreateDirect2DFactory() != 0) return false;

  const GUID wicClass = GuidFromText(kWicFactoryClass);
  const GUID wicInterface = GuidFromText(kWicFactoryInterface);
  if (CoCreateInstance(wicClass, nullptr, CLSCTX_INPROC_SERVER, wicInterface, wicFactory.PutVoid()) != 0) {
    wicFactory.Forget();
    direct2DFactory.Reset();
    return false;
  }

  RECT client{};
  GetClientRect(window, &client);
  D2D1_HWND_RENDER_TARGET_PROPERTIES windowProperties{};
  windowProperties.hwnd = window;
  windowProperties.pixelSize = {static_cast<UINT>(client.right), static_cast<UINT>(client.bottom)};
  windowProperties.presentOptions = D2D1_PRESENT_OPTIONS_NONE;
  D2D1_RENDER_TARGET_PROPERTIES properties{};  // every default left to Direct2D
  if (direct2DFactory->CreateHwndRenderTarget(&properties, &windowProperties, renderTarget.Put()) != 0) {
    renderTarget.Forget();
    direct2DFactory.Reset();
    wicFactory.Reset();
    return false;
  }
  Resize(client.right, client.bottom);
  return true;
}

void D2DRenderer::Resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return;
  width = newWidth;
  height = newHeight;
  pixels = nullptr;
  if (renderTarget) {
    D2D1_SIZE_U size{static_cast<UINT>(width), static_cast<UINT>(height)};
    renderTarget->Resize(&size);
  }
}

bool D2DRenderer::CreateWicBitmap() {
  const GUID format = GuidFromText(kPremultipliedBgra);
  HRESULT result = wicFactory->CreateBitmap(static_cast<UINT>(width), static_cast<UINT>(height), format,
                                            WICBitmapCacheOnLoad, wicBitmap.Put());
  if (result != 0) wicBitmap.Forget();
  return result == 0;
}

void D2DRenderer::Paint(wkeWebView view) {
  if (!Engine().wkeIsDirty(view)) return;
  if (pixels == nullptr) CreateWicBitmap();
  if (!wicBitmap) return;

  WICRect whole{0, 0, width, height};
  {
    ComRef<IWICBitmapLock> lock;
    if (wicBitmap->Lock(&whole, kLockReadWrite, lock.Put()) != 0) lock.Forget();
    if (!lock) return;
    if (lock->GetDataPointer(&bufferSize, &pixels) != 0) {
      pixels = nullptr;
      return;
    }
    Engine().wkePaint2(view, pixels, 0);
  }

  ComRef<ID2D1Bitmap> bitmap;
  if (renderTarget->CreateBitmapFromWicBitmap(wicBitmap.Get(), nullptr, bitmap.Put()) != 0) bitmap.Forget();
  if (!bitmap) {
    pixels = nullptr;
    return;
  }
  renderTarget->BeginDraw();
  renderTarget->DrawBitmap(bitmap.Get(), nullptr, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  D2D1_TAG tag1 = 0, tag2 = 0;
  renderTarget->EndDraw(&tag1, &tag2);  // a lost target is not detected
}

void D2DRenderer::Release() {
  wicBitmap.Reset();
  renderTarget.Reset();
  direct2DFactory.Reset();
  wicFactory.Reset();
  pixels = nullptr;
}
