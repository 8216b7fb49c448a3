// The imaging factory class and the module's class-object export.
#include "common/ref_count.h"
#include "wic/wic_bitmap.h"
#include "win/wincodec.h"

namespace platform {
namespace {

// Largest bitmap made, in bytes: far beyond any window, well inside the address space.
constexpr uint64_t kMaxBitmapBytes = 256u << 20;

// A factory made fresh by each CreateInstance call; its one creating method is CreateBitmap, which
// hands out WicBitmap objects in the single pixel format they hold.
class ImagingFactory final : public IWICImagingFactory {
 public:
  ImagingFactory() : refs("IWICImagingFactory") {}

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IWICImagingFactory) {
      *object = static_cast<IWICImagingFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  GRAPHICS_OBJECT_REFERENCES

  HRESULT WINAPI CreateBitmap(UINT width, UINT height, REFWICPixelFormatGUID format, DWORD cacheOption,
                              IWICBitmap** bitmap) override {
    RecordGraphicsCall("IWICImagingFactory.CreateBitmap(%u,%u,%u)", width, height, cacheOption);
    if (!bitmap) return E_INVALIDARG;
    *bitmap = nullptr;
    // Width times height times four bytes is computed in 64 bits so it cannot wrap: 8192 by 8192
    // is exactly 256 MiB and passes, while 16384 by 16384 is 1 GiB and is refused.
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height * 4 > kMaxBitmapBytes)
      return E_INVALIDARG;
    // Cache options numbered above WICBitmapCacheOnLoad are refused; an accepted option does not
    // change the bitmap made.
    if (cacheOption > WICBitmapCacheOnLoad) return E_INVALIDARG;
    if (!(format == GUID_WICPixelFormat32bppPBGRA)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // The casts to int cannot overflow: the byte limit keeps each side at most 2^26, for example
    // 67108864 by 1.
    WicBitmap* made = WicBitmap::Create(static_cast<int>(width), static_cast<int>(height));
    if (!made) return E_OUTOFMEMORY;
    *bitmap = made;
    return S_OK;
  }

 private:
  RefCount refs;
};

// The class object lives as long as the module; its references do not count.
class ImagingFactoryClass : public IClassFactory {
 public:
  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      // No AddRef here, since this object's counts are not kept.
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: the object is a module-lifetime global that is never freed, so AddRef and
  // Release only keep the interface shape.
  ULONG WINAPI AddRef() override { return 2; }
  ULONG WINAPI Release() override { return 1; }

  HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* factory = new ImagingFactory;
    // On success QueryInterface adds the reference the caller keeps; on E_NOINTERFACE *object
    // stays null and the release below leaves the factory with no owner.
    HRESULT result = factory->QueryInterface(iid, object);
    factory->ReleaseQuietly();  // the caller's reference, if any, keeps it
    return result;
  }
  HRESULT WINAPI LockServer(BOOL) override { return S_OK; }
};

ImagingFactoryClass imagingFactoryClass;

}  // namespace
}  // namespace platform

MODULE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(classId == CLSID_WICImagingFactory)) return CLASS_E_CLASSNOTAVAILABLE;
  // Only the factory's CLSID is served; the class object answers IUnknown and IClassFactory.
  return platform::imagingFactoryClass.QueryInterface(iid, object);
}
