// The Direct3D object and the module's exports: Direct3DCreate9 and the test and
// screen switch D3D9SoftwareControl.
#include "common/ref_count.h"
#include "d3d9/device.h"
#include "d3d9/display_state.h"
#include "win/d3d9.h"

namespace platform {
namespace {

// The object Direct3DCreate9 hands out; its one real job is CreateDevice.
class Direct3D9 final : public IDirect3D9 {
 public:
  Direct3D9() : refs("IDirect3D9") {}

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
      *object = static_cast<IDirect3D9*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  GRAPHICS_OBJECT_REFERENCES

  HRESULT WINAPI CreateDevice(UINT adapter, DWORD deviceType, HWND focusWindow, DWORD behaviourFlags,
                              D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
    HRESULT result = D3DERR_INVALIDCALL;
    Device* made = nullptr;
    // The output is nulled before any check, so every failure leaves it null.
    if (device) *device = nullptr;
    // Only the default adapter reaches Device::Create. HAL and reference types both make the same
    // software device.
    if (device && parameters && adapter == D3DADAPTER_DEFAULT &&
        (deviceType == D3DDEVTYPE_HAL || deviceType == D3DDEVTYPE_REF))
      result = Device::Create(focusWindow, behaviourFlags, parameters, &made);
    RecordGraphicsCall("IDirect3D9.CreateDevice(%u,%u,0x%X) -> 0x%08X", adapter, deviceType, behaviourFlags,
                       static_cast<unsigned>(result));
    // The device is handed out only on success; a failed Create has already freed what it made.
    if (result == D3D_OK) *device = made;
    return result;
  }

 private:
  RefCount refs;
};

}  // namespace
}  // namespace platform

MODULE_EXPORT IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  platform::RecordGraphicsCall("Direct3DCreate9(0x%X)", sdkVersion);
  // Bit 31 asks for debug information, which the software device does not keep.
  if ((sdkVersion & 0x7FFFFFFFu) != D3D_SDK_VERSION) return nullptr;
  return new platform::Direct3D9;
}

// Returns 0 for a known command and -1 otherwise; value is read only by the two on/off switches.
MODULE_EXPORT int WINAPI D3D9SoftwareControl(int command, int value) {
  switch (command) {
    case kD3D9ControlLoseDevices: platform::display::LoseDevices(); return 0;
    case kD3D9ControlRestoreDisplay: platform::display::Restore(); return 0;
    case kD3D9ControlRefuseHardwareVertexProcessing:
      platform::display::RefuseHardwareVertexProcessing(value != 0);
      return 0;
    case kD3D9ControlPresentFromTextures:
      platform::display::SetPresentFromTextures(value != 0);
      return 0;
    default: return -1;
  }
}
