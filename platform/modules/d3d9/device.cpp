/*
 * Implements a windowed Direct3D 9 device drawn in software. Create checks the behaviour flags
 * and, through CompleteParameters, the presentation parameters; Apply then builds the back and
 * depth buffers and resets the render states, and Reset repeats that path once the application
 * holds no default-pool texture. Clear and DrawPrimitiveUP write into the back buffer only while
 * the device is operational, with primitives expanded into a flat triangle list for the
 * Rasteriser. Present shows the back buffer, straight from a texture's memory when every row
 * refers to one. Textures join and leave the device through Hold and Forget, and the device
 * deletes itself only when both its reference count and that texture set are empty.
 */
#include "d3d9/device.h"

#include <algorithm>
#include <cstring>

#include "d3d9/display_state.h"
#include "d3d9/rasteriser.h"
#include "d3d9/texture.h"

namespace platform {
namespace {

// Inclusive limit on each back-buffer and texture side, checked in CompleteParameters and
// CreateTexture.
constexpr int kMaxSize = 16384;
// What rows of a discarded back buffer show when presented again undrawn.
constexpr uint32_t kDiscardedColour = 0xFF000000u;

// Reinterprets the HRESULT bits as unsigned, so the %08X log format prints failure codes without a
// sign.
unsigned Hex(HRESULT result) { return static_cast<unsigned>(result); }

// Gives the bit depth the depth buffer is made with. Zero marks a format the device does not
// accept, and CompleteParameters turns that into D3DERR_INVALIDCALL when an automatic
// depth-stencil is asked for. D24X8 and D24S8 both give 24; Apply records the stencil part
// separately.
int DepthBits(DWORD format) {
  switch (format) {
    case D3DFMT_D16: return 16;
    case D3DFMT_D24X8:
    case D3DFMT_D24S8: return 24;
    case D3DFMT_D32: return 32;
    default: return 0;
  }
}

// Checks the parameters and fills in what they leave open; answers the window the
// device presents into.
HRESULT CompleteParameters(D3DPRESENT_PARAMETERS* p, HWND focusWindow, HWND* window) {
  if (!p->Windowed) return D3DERR_NOTAVAILABLE;  // FIXME: full-screen devices are not built
  // D3DFMT_UNKNOWN is let through here and becomes X8R8G8B8 further down.
  if (p->BackBufferFormat != D3DFMT_UNKNOWN && p->BackBufferFormat != D3DFMT_X8R8G8B8 &&
      p->BackBufferFormat != D3DFMT_A8R8G8B8)
    return D3DERR_INVALIDCALL;
  // Up to three back buffers are accepted; zero is raised to one below.
  if (p->BackBufferCount > 3) return D3DERR_INVALIDCALL;
  if (p->MultiSampleType != 0) return D3DERR_NOTAVAILABLE;
  // The swap effect must fall in the enum range from DISCARD to COPY, inclusive.
  if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (p->EnableAutoDepthStencil && DepthBits(p->AutoDepthStencilFormat) == 0) return D3DERR_INVALIDCALL;
  // The device window falls back to the focus window, and the one chosen must be a live window.
  HWND target = p->hDeviceWindow ? p->hDeviceWindow : focusWindow;
  if (!IsWindow(target)) return D3DERR_INVALIDCALL;
  if (p->BackBufferWidth > kMaxSize || p->BackBufferHeight > kMaxSize) return D3DERR_INVALIDCALL;
  if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
    // A windowed device takes what the parameters leave open from the client area.
    RECT client{};
    GetClientRect(target, &client);
    // The parameters are written back, so the caller sees the chosen size. The max with 1 keeps
    // the buffer at least one pixel: an empty client area of width 0 gives BackBufferWidth 1.
    if (p->BackBufferWidth == 0) p->BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right - client.left));
    if (p->BackBufferHeight == 0) p->BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom - client.top));
  }
  if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = D3DFMT_X8R8G8B8;
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  *window = target;
  return D3D_OK;
}

}  // namespace

// Registering lets the display deliver MarkLost and MarkResettable to this device, and the
// destructor removes it again.
Device::Device() : refs("IDirect3DDevice9") { display::Register(this); }

Device::~Device() { display::Unregister(this); }

HRESULT Device::Create(HWND focusWindow, DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters, Device** made) {
  *made = nullptr;
  const DWORD processing = behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one vertex-processing flag must be set. Setting both software and hardware gives a
  // masked value equal to none of the three, so that combination is refused.
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  // Hardware and mixed processing fail only while the display switch refuses them.
  if ((processing & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) &&
      display::HardwareVertexProcessingRefused())
    return D3DERR_NOTAVAILABLE;
  // At least one of the two windows must be live before the parameters are even looked at.
  if (!IsWindow(focusWindow) && !(parameters->hDeviceWindow && IsWindow(parameters->hDeviceWindow)))
    return D3DERR_INVALIDCALL;
  HWND window = nullptr;
  HRESULT result = CompleteParameters(parameters, focusWindow, &window);
  if (result != D3D_OK) return result;
  // This check comes after validation, so bad parameters still report D3DERR_INVALIDCALL while the
  // display is lost.
  if (display::Lost()) return D3DERR_DEVICELOST;

  auto* device = new Device;
  device->focusWindow = focusWindow;
  result = device->Apply(*parameters, window);
  if (result != D3D_OK) {
    // On failure the creation reference is dropped and DestroyIfUnused deletes the device. No
    // texture exists yet, so the texture set cannot keep the device alive.
    device->refs.Drop(false);
    device->DestroyIfUnused();
    return result;
  }
  *made = device;
  return D3D_OK;
}

HRESULT Device::Apply(const D3DPRESENT_PARAMETERS& p, HWND window) {
  const int width = static_cast<int>(p.BackBufferWidth), height = static_cast<int>(p.BackBufferHeight);
  // Both buffers are destroyed before either is remade, so a Reset never keeps buffers of the old
  // size. If the colour buffer cannot be made, the device is left without one.
  backBuffer.Destroy();
  depthBuffer.Destroy();
  if (!backBuffer.Create(width, height, p.BackBufferFormat == D3DFMT_A8R8G8B8)) return D3DERR_NOTAVAILABLE;
  // The result of the depth buffer's Create is not checked here; Clear and the Rasteriser test
  // depthBuffer.Valid() instead.
  if (p.EnableAutoDepthStencil) depthBuffer.Create(width, height, DepthBits(p.AutoDepthStencilFormat));
  // Only D24S8 carries stencil bits, and this flag is what lets Clear accept D3DCLEAR_STENCIL.
  hasStencil = p.EnableAutoDepthStencil && p.AutoDepthStencilFormat == D3DFMT_D24S8;
  // Stored before ResetStates, because ResetStates reads the new EnableAutoDepthStencil.
  parameters = p;
  deviceWindow = window;
  ResetStates();
  return D3D_OK;
}

// Zeroes every render state, then sets the non-zero defaults. Depth testing starts on only with an
// automatic depth buffer. The blend defaults (source times one, plus destination times zero) are
// the combination the Rasteriser treats as a plain copy. Also leaves any scene and empties every
// texture stage.
void Device::ResetStates() {
  std::fill(std::begin(renderStates), std::end(renderStates), 0);
  renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? 1 : 0;
  renderStates[D3DRS_ZWRITEENABLE] = 1;
  renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
  renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  renderStates[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  renderStates[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  renderStates[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  fvf = 0;
  inScene = false;
  UnbindTextures();
}

HRESULT WINAPI Device::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Only IUnknown is answered, with an added reference.
  if (iid == IID_IUnknown) {
    *object = static_cast<IDirect3DDevice9*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG WINAPI Device::Release() {
  ULONG left = refs.Drop();
  if (left == 0) {
    // releasing turns any DestroyIfUnused reached during UnbindTextures into a no-op. The device
    // can therefore be deleted only on the next line, after the loop has finished.
    releasing = true;
    UnbindTextures();
    releasing = false;
    DestroyIfUnused();
  }
  return left;
}

void Device::UnbindTextures() {
  for (Texture*& texture : stageTextures) {
    Texture* bound = texture;
    // Each slot is emptied before Unbind runs, so code reached from Unbind already sees the stage
    // empty.
    texture = nullptr;
    if (bound) bound->Unbind();
  }
}

void Device::Forget(Texture* texture) {
  // Back-buffer rows that still refer to this texture's texels are released before it leaves the
  // set. The device may then delete itself if it has no references left.
  backBuffer.ReleaseTexels(texture);
  textures.erase(texture);
  DestroyIfUnused();
}

void Device::TexelsChanging(Texture* texture) {
  // Example: under DISCARD, after a Present with no Clear or draw since, rows pointing at a
  // changing texture become kDiscardedColour. Under COPY, or after any drawing, they are released
  // through ReleaseTexels.
  if (parameters.SwapEffect == D3DSWAPEFFECT_DISCARD && presentedSinceDrawing)
    backBuffer.DiscardTexels(texture, kDiscardedColour);
  else
    backBuffer.ReleaseTexels(texture);
}

void Device::DestroyIfUnused() {
  // Deletion needs all three at once: not inside Release's unbinding loop, no COM references, and
  // no texture still holding the device.
  if (!releasing && refs.Count() == 0 && textures.empty()) delete this;
}

void Device::MarkLost() { state = kLost; }

void Device::MarkResettable() {
  int lost = kLost;
  // Only kLost moves to kNotReset, so a device that was operational when the display came back
  // stays operational.
  state.compare_exchange_strong(lost, kNotReset);
}

HRESULT WINAPI Device::TestCooperativeLevel() {
  int now = state;
  HRESULT result = now == kLost ? D3DERR_DEVICELOST : now == kNotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
  RecordGraphicsCall("IDirect3DDevice9.TestCooperativeLevel() -> 0x%08X", Hex(result));
  return result;
}

HRESULT WINAPI Device::Reset(D3DPRESENT_PARAMETERS* p) {
  HRESULT result = D3D_OK;
  if (!p) {
    result = D3DERR_INVALIDCALL;
  } else if (state == kLost) {
    result = D3DERR_DEVICELOST;
  } else if (std::any_of(textures.begin(), textures.end(), [](const Texture* t) {
               return t->Pool() == D3DPOOL_DEFAULT && t->HeldByApplication();
             })) {
    result = D3DERR_INVALIDCALL;  // default-pool resources must be released first
  } else {
    HWND window = nullptr;
    result = CompleteParameters(p, focusWindow, &window);
    if (result == D3D_OK) result = Apply(*p, window);
  }
  if (p)
    RecordGraphicsCall("IDirect3DDevice9.Reset(%u,%u) -> 0x%08X", p->BackBufferWidth, p->BackBufferHeight, Hex(result));
  // A successful Reset makes the device operational. Any other failure leaves it kNotReset, even
  // if it was operational before, until a Reset succeeds; a lost device stays lost.
  if (result == D3D_OK) {
    state = kOperational;
  } else if (state != kLost) {
    state = kNotReset;
  }
  return result;
}

HRESULT WINAPI Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, DWORD format, DWORD pool,
                                     IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  HRESULT result = D3D_OK;
  // A non-null shared handle is refused, as is any side of zero or above kMaxSize.
  if (!texture || sharedHandle || width == 0 || height == 0 || width > kMaxSize || height > kMaxSize) {
    result = D3DERR_INVALIDCALL;
  } else if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) {
    result = D3DERR_INVALIDCALL;
  } else if (pool > D3DPOOL_SYSTEMMEM || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
    result = D3DERR_INVALIDCALL;
  } else if (levels != 1) {
    result = D3DERR_NOTAVAILABLE;  // FIXME: mipmap chains are not built
  }
  RecordGraphicsCall("IDirect3DDevice9.CreateTexture(%u,%u,%u,0x%X,%u,%u) -> 0x%08X", width, height, levels, usage,
                     format, pool, Hex(result));
  // The output is nulled on every path before the early return, so a failed call never leaves a
  // stale pointer.
  if (texture) *texture = nullptr;
  if (result != D3D_OK) return result;
  auto* made = new Texture(this, static_cast<int>(width), static_cast<int>(height), format, usage, pool);
  if (!made->Valid()) {
    // A texture whose storage could not be made is released rather than handed out.
    made->Release();
    return E_OUTOFMEMORY;
  }
  *texture = made;
  return D3D_OK;
}

HRESULT WINAPI Device::Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                             DWORD stencil) {
  RecordGraphicsCall("IDirect3DDevice9.Clear(%u,0x%X,0x%08X,%g,%u)", rectCount, flags, colour, z, stencil);
  // Flags are checked even on a lost device. Only after all checks does a lost or not-reset device
  // return D3D_OK without drawing.
  if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (rectCount && !rects))
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !depthBuffer.Valid()) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !hasStencil) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && (z < 0 || z > 1)) return D3DERR_INVALIDCALL;
  if (state != kOperational) return D3D_OK;  // a lost device draws nothing
  // Drawing makes the back buffer's contents matter again, so TexelsChanging goes back to
  // releasing rows instead of discarding them.
  presentedSinceDrawing = false;
  // An X8 back buffer stores alpha as FF: for example, colour 0x00336699 is written as 0xFF336699.
  const uint32_t pixel = backBuffer.HasAlpha() ? colour : colour | 0xFF000000u;
  const uint32_t depth = depthBuffer.Valid() ? depthBuffer.Quantise(z) : 0;
  // Each rectangle is clipped to the buffer. For example, x1 = -5, x2 = 10 fills columns 0 to 9,
  // and an empty or inverted rectangle fills nothing.
  auto clearArea = [&](int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, backBuffer.Width());
    y1 = std::min(y1, backBuffer.Height());
    if (x0 >= x1 || y0 >= y1) return;
    if (flags & D3DCLEAR_TARGET) backBuffer.Fill(x0, y0, x1, y1, pixel);
    if (flags & D3DCLEAR_ZBUFFER) depthBuffer.Fill(x0, y0, x1, y1, depth);
    // The stencil bits are not kept: no stencil operation is built.
  };
  if (rectCount == 0) {
    clearArea(0, 0, backBuffer.Width(), backBuffer.Height());
  } else {
    for (DWORD i = 0; i < rectCount; ++i) clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  }
  return D3D_OK;
}

HRESULT WINAPI Device::BeginScene() {
  RecordGraphicsCall("IDirect3DDevice9.BeginScene()");
  // Scenes do not nest. Of the calls here, only DrawPrimitiveUP requires being inside one.
  if (inScene) return D3DERR_INVALIDCALL;
  inScene = true;
  return D3D_OK;
}

HRESULT WINAPI Device::EndScene() {
  RecordGraphicsCall("IDirect3DDevice9.EndScene()");
  if (!inScene) return D3DERR_INVALIDCALL;
  inScene = false;
  return D3D_OK;
}

HRESULT WINAPI Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  RecordGraphicsCall("IDirect3DDevice9.SetTexture(%u,%s)", stage, texture ? "texture" : "null");
  // stage must index stageTextures, which has kStages slots.
  if (stage >= kStages) return D3DERR_INVALIDCALL;
  auto* ours = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
  // The new texture is bound before the old one is unbound, so setting the same texture again
  // never lets its binding count reach zero in between.
  if (ours) ours->Bind();
  Texture* previous = stageTextures[stage];
  stageTextures[stage] = ours;
  if (previous) previous->Unbind();
  return D3D_OK;
}

HRESULT WINAPI Device::SetFVF(DWORD value) {
  RecordGraphicsCall("IDirect3DDevice9.SetFVF(0x%X)", value);
  fvf = value;
  return D3D_OK;
}

HRESULT WINAPI Device::SetRenderState(DWORD renderState, DWORD value) {
  RecordGraphicsCall("IDirect3DDevice9.SetRenderState(%u,%u)", renderState, value);
  // The bound is the size of renderStates.
  if (renderState >= 256) return D3DERR_INVALIDCALL;
  renderStates[renderState] = value;
  return D3D_OK;
}

HRESULT WINAPI Device::DrawPrimitiveUP(DWORD type, UINT count, const void* vertices, UINT stride) {
  RecordGraphicsCall("IDirect3DDevice9.DrawPrimitiveUP(%u,%u,%u)", type, count, stride);
  // count is the number of primitives. A list reads 3 × count vertices and a strip or fan reads
  // count + 2.
  if (!vertices || count == 0 || !inScene) return D3DERR_INVALIDCALL;
  // FIXME: only pre-transformed vertices with one set of texture coordinates are built.
  if (fvf != (D3DFVF_XYZRHW | D3DFVF_TEX1) || stride < sizeof(RasterVertex)) return D3DERR_INVALIDCALL;
  // FIXME: points and lines are not built.
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
    return D3DERR_INVALIDCALL;
  if (state != kOperational) return D3D_OK;
  presentedSinceDrawing = false;
  auto vertex = [&](UINT i) {
    RasterVertex v;
    // memcpy reads the first sizeof(RasterVertex) bytes of each stride-sized record, whatever its
    // alignment, and ignores any bytes beyond them.
    memcpy(&v, static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * stride, sizeof v);
    return v;
  };
  std::vector<RasterVertex> triangles;
  triangles.reserve(count * 3);
  // Example with count 3: a strip gives (0,1,2), (2,1,3), (2,3,4), and a fan gives (0,1,2),
  // (0,2,3), (0,3,4).
  for (UINT i = 0; i < count; ++i) {
    UINT a, b, c;
    if (type == D3DPT_TRIANGLELIST) {
      a = 3 * i, b = 3 * i + 1, c = 3 * i + 2;
    } else if (type == D3DPT_TRIANGLEFAN) {
      a = 0, b = i + 1, c = i + 2;
    } else if (i % 2 == 0) {
      a = i, b = i + 1, c = i + 2;
    } else {  // odd strip triangles keep the winding of the even ones
      a = i + 1, b = i, c = i + 2;
    }
    triangles.push_back(vertex(a));
    triangles.push_back(vertex(b));
    triangles.push_back(vertex(c));
  }

  PipelineState pipeline;
  pipeline.cullMode = renderStates[D3DRS_CULLMODE];
  pipeline.depthEnable = renderStates[D3DRS_ZENABLE] != 0;
  pipeline.depthWrite = renderStates[D3DRS_ZWRITEENABLE] != 0;
  pipeline.depthFunction = renderStates[D3DRS_ZFUNC];
  pipeline.blendEnable = renderStates[D3DRS_ALPHABLENDENABLE] != 0;
  pipeline.sourceBlend = renderStates[D3DRS_SRCBLEND];
  pipeline.destinationBlend = renderStates[D3DRS_DESTBLEND];
  pipeline.blendOperation = renderStates[D3DRS_BLENDOP];
  pipeline.separateAlphaBlend = renderStates[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
  pipeline.sourceBlendAlpha = renderStates[D3DRS_SRCBLENDALPHA];
  pipeline.destinationBlendAlpha = renderStates[D3DRS_DESTBLENDALPHA];
  pipeline.blendOperationAlpha = renderStates[D3DRS_BLENDOPALPHA];
  // Only stage 0 is sampled.
  if (stageTextures[0]) pipeline.texture = stageTextures[0]->View();
  // Set by the display switch. When off, no row is deferred to texture memory.
  pipeline.deferTexelRows = display::PresentFromTextures();
  Rasteriser rasteriser(pipeline, backBuffer, depthBuffer.Valid() ? &depthBuffer : nullptr);
  rasteriser.Draw(triangles);
  return D3D_OK;
}

HRESULT WINAPI Device::Present(const RECT* sourceRect, const RECT* destinationRect, HWND overrideWindow,
                               const RGNDATA* dirtyRegion) {
  HRESULT result = D3D_OK;
  // An override window replaces the device window for this Present only.
  HWND window = overrideWindow ? overrideWindow : deviceWindow;
  if (state != kOperational) {
    result = D3DERR_DEVICELOST;
  } else if (sourceRect || destinationRect) {
    result = D3DERR_INVALIDCALL;  // FIXME: partial presentation is not built
  } else if (!IsWindow(window)) {
    result = D3DERR_INVALIDCALL;
  } else {
    ShowBackBuffer(window);
    // This marks the discard buffer's contents as free for TexelsChanging until the next Clear or
    // draw.
    presentedSinceDrawing = true;
  }
  RecordGraphicsCall("IDirect3DDevice9.Present() -> 0x%08X", Hex(result));
  return result;
}

void Device::ShowBackBuffer(HWND window) {
  int x = 0, y = 0;
  const TexelSource& source = backBuffer.DeferredSource();
  // An X8 side makes every alpha 1: straight texels serve only when they already are.
  if (backBuffer.WhollyDeferred(&x, &y) &&
      (!source.opaque || const_cast<Texture*>(static_cast<const Texture*>(source.owner))->AllOpaque())) {
    if (HDC windowDc = GetDC(window)) {
      BitBlt(windowDc, 0, 0, backBuffer.Width(), backBuffer.Height(), source.dc, x, y, SRCCOPY);
      ReleaseDC(window, windowDc);
    }
    return;
  }
  // Otherwise every deferred row is copied into the back buffer before the back buffer is shown.
  backBuffer.MaterialiseAll();
  ShowDcInWindow(backBuffer.Dc(), window, backBuffer.Width(), backBuffer.Height());
}

}  // namespace platform
