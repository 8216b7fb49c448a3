/*
 * Tests the Direct3D 9 module through Direct3DCreate9 and D3D9SoftwareControl. It covers how
 * device creation checks its arguments, the lost-device and Reset rules, texture locking, how
 * pre-transformed triangles are rasterised, blended, culled and depth-tested, rectangle clears,
 * and scene bracketing. D3d9Test creates one device on the host window in SetUp, and DrawFrame
 * runs a whole clear, scene and present, so each test compares WindowPixels against colours
 * computed from Pattern. D3D9SoftwareControl sets module-wide switches (lose devices, restore
 * display, refuse hardware vertex processing, present from textures). TearDown resets these
 * switches, and D3d9PresentTest runs its frames with presenting from textures both off and on.
 */
#include <cstring>
#include <functional>

#include "module_fixture.h"
#include "win/d3d9.h"

namespace {

using graphics_test::HostWindow;
using platform::testing::WindowPixels;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Matches D3DFVF_XYZRHW | D3DFVF_TEX1: screen-space position, reciprocal w, then one texture
// coordinate pair.
struct Vertex {
  float x, y, z, rhw, u, v;
};

// The top byte is 0, which D3DFMT_X8R8G8B8 textures ignore. Channels stay within a byte for 64×48
// (x*3 ≤ 189, y*5 ≤ 235).
uint32_t Pattern(int x, int y) { return (x * 3) << 16 | (y * 5) << 8 | ((x ^ y) & 0xFF); }

// Width and height stay 0, so CreateDevice or Reset fills them from the device window's client
// area.
D3DPRESENT_PARAMETERS WindowedParameters(HWND window) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = 1;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return p;
}

class D3d9Test : public GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    // The fixture keeps only control, because the teardown needs it and create is used just here.
    auto create = Export<Direct3DCreate9Proc>("d3d9.dll", "Direct3DCreate9");
    control = Export<D3D9SoftwareControlProc>("d3d9.dll", "D3D9SoftwareControl");
    ASSERT_TRUE(create && control);
    direct3D = create(0x80000020);
    ASSERT_NE(direct3D, nullptr);
    parameters = WindowedParameters(window.Host());
    // The parent is passed as the focus window while hDeviceWindow is the host child. CreateDevice
    // writes the back buffer size back into parameters.
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window.Parent(), 0x52, &parameters, &device), S_OK);
  }
  // The switches are reset before the device is released, so a setting made by one test does not
  // carry into the next.
  void TearDown() override {
    if (control) {
      control(kD3D9ControlRestoreDisplay, 0);
      control(kD3D9ControlRefuseHardwareVertexProcessing, 0);
    }
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    device = nullptr;
    direct3D = nullptr;
    GraphicsModuleTest::TearDown();
  }

  // The texture is created dynamic, the only kind LockRect accepts here (see TextureLockAnswers).
  // Rows are addressed by Pitch, since Pitch may exceed width*4.
  IDirect3DTexture9* MakeTexture(int width, int height, const std::function<uint32_t(int, int)>& texel) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              S_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), S_OK);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
    texture->UnlockRect(0);
    return texture;
  }

  // One frame: clear to colour, draw the triangles, present.
  void DrawFrame(IDirect3DTexture9* texture, DWORD type, UINT count, const Vertex* vertices, D3DCOLOR clear,
                 const std::function<void()>& states = nullptr) {
    // The depth buffer is cleared to 1.0 along with the colour, so the first surface drawn always
    // passes the depth test.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), S_OK);
    device->SetTexture(0, texture);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    // The caller's render states are applied after the texture and FVF, inside the scene, just
    // before the draw.
    if (states) states();
    EXPECT_EQ(device->DrawPrimitiveUP(type, count, vertices, sizeof(Vertex)), S_OK);
    device->EndScene();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  }

  // Reads the whole 64×48 host client area as rows of kWidth pixels.
  std::vector<uint32_t> Pixels() { return WindowPixels(window.Host(), kWidth, kHeight); }

  HostWindow window{kWidth, kHeight};
  D3D9SoftwareControlProc control = nullptr;
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS parameters{};
};

TEST_F(D3d9Test, DeviceTakesItsBackBufferSizeFromTheClientArea) {
  // The fixture's parameters started at zero, so these values can only have come from CreateDevice
  // reading the host's client area.
  EXPECT_EQ(parameters.BackBufferWidth, UINT(kWidth));
  EXPECT_EQ(parameters.BackBufferHeight, UINT(kHeight));
}

TEST_F(D3d9Test, CreateDeviceAnswers) {
  struct Case {
    const char* what;
    UINT adapter;
    DWORD type;
    DWORD flags;
    std::function<void(D3DPRESENT_PARAMETERS&)> change;
    HRESULT result;
  } cases[] = {
      {"hardware vertex processing", 0, D3DDEVTYPE_HAL, 0x52, nullptr, S_OK},
      {"software vertex processing", 0, D3DDEVTYPE_HAL, 0x32, nullptr, S_OK},
      {"no vertex processing named", 0, D3DDEVTYPE_HAL, 0x12, nullptr, D3DERR_INVALIDCALL},
      {"second adapter", 1, D3DDEVTYPE_HAL, 0x52, nullptr, D3DERR_INVALIDCALL},
      {"unknown device type", 0, 7, 0x52, nullptr, D3DERR_INVALIDCALL},
      {"full screen", 0, D3DDEVTYPE_HAL, 0x52, [](auto& p) { p.Windowed = 0; }, D3DERR_NOTAVAILABLE},
      {"multisampling", 0, D3DDEVTYPE_HAL, 0x52, [](auto& p) { p.MultiSampleType = 4; }, D3DERR_NOTAVAILABLE},
      {"bad depth format", 0, D3DDEVTYPE_HAL, 0x52, [](auto& p) { p.AutoDepthStencilFormat = 22; }, D3DERR_INVALIDCALL},
      {"not a window", 0, D3DDEVTYPE_HAL, 0x52, [](auto& p) { p.hDeviceWindow = reinterpret_cast<HWND>(0x7777); },
       D3DERR_INVALIDCALL},
  };
  // Each case gets fresh parameters, so a change made by one case does not leak into the next.
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS p = WindowedParameters(window.Host());
    if (c.change) c.change(p);
    // The non-null starting value makes the nullptr check prove that a failed call cleared the
    // output.
    IDirect3DDevice9* made = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(Hex(direct3D->CreateDevice(c.adapter, c.type, window.Parent(), c.flags, &p, &made)), Hex(c.result))
        << c.what;
    if (c.result == S_OK)
      made->Release();
    else
      EXPECT_EQ(made, nullptr) << c.what;
  }
}

TEST_F(D3d9Test, RefusedHardwareVertexProcessingLeavesSoftware) {
  // Only the flags of the "hardware vertex processing" case are refused afterwards, and the
  // software ones still create a device.
  control(kD3D9ControlRefuseHardwareVertexProcessing, 1);
  D3DPRESENT_PARAMETERS p = WindowedParameters(window.Host());
  IDirect3DDevice9* made = nullptr;
  EXPECT_EQ(Hex(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window.Parent(), 0x52, &p, &made)), Hex(D3DERR_NOTAVAILABLE));
  EXPECT_EQ(Hex(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window.Parent(), 0x32, &p, &made)), Hex(S_OK));
  made->Release();
  // A control code the module does not know returns -1.
  EXPECT_EQ(control(99, 0), -1);
}

// The lost-device state machine, one call and its expected answer per line.
TEST_F(D3d9Test, LostDeviceIsResetOnlyOnceTheDisplayIsBackAndResourcesAreReleased) {
  // The texture is held across the whole sequence to show that Reset waits for it to be released.
  IDirect3DTexture9* texture = MakeTexture(4, 4, Pattern);
  D3DPRESENT_PARAMETERS p = WindowedParameters(window.Host());
  IDirect3DDevice9* another = nullptr;
  EXPECT_EQ(Hex(device->TestCooperativeLevel()), Hex(D3D_OK));
  // While lost, TestCooperativeLevel, Reset, Present and even creating a new device all answer
  // D3DERR_DEVICELOST.
  control(kD3D9ControlLoseDevices, 0);
  EXPECT_EQ(Hex(device->TestCooperativeLevel()), Hex(D3DERR_DEVICELOST));
  EXPECT_EQ(Hex(device->Reset(&p)), Hex(D3DERR_DEVICELOST));
  EXPECT_EQ(Hex(device->Present(nullptr, nullptr, nullptr, nullptr)), Hex(D3DERR_DEVICELOST));
  EXPECT_EQ(Hex(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window.Parent(), 0x52, &p, &another)), Hex(D3DERR_DEVICELOST));
  EXPECT_EQ(another, nullptr);
  control(kD3D9ControlRestoreDisplay, 0);
  // Once the display is back, the device moves to D3DERR_DEVICENOTRESET, but Reset still fails
  // while any texture is alive, and a failed Reset leaves that state unchanged.
  EXPECT_EQ(Hex(device->TestCooperativeLevel()), Hex(D3DERR_DEVICENOTRESET));
  EXPECT_EQ(Hex(device->Reset(&p)), Hex(D3DERR_INVALIDCALL));  // the texture is still held
  EXPECT_EQ(Hex(device->TestCooperativeLevel()), Hex(D3DERR_DEVICENOTRESET));
  // A count of 0 shows no other reference was kept, so the next Reset can succeed and return the
  // device to D3D_OK.
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(Hex(device->Reset(&p)), Hex(D3D_OK));
  EXPECT_EQ(Hex(device->TestCooperativeLevel()), Hex(D3D_OK));
  EXPECT_EQ(Hex(device->Present(nullptr, nullptr, nullptr, nullptr)), Hex(D3D_OK));
}

TEST_F(D3d9Test, TextureBoundButReleasedDoesNotHoldUpReset) {
  IDirect3DTexture9* texture = MakeTexture(4, 4, Pattern);
  device->SetTexture(0, texture);
  // The count of 0 after binding shows that SetTexture left no reference that would keep the
  // texture alive, and Reset then succeeds with the texture still bound.
  EXPECT_EQ(texture->Release(), 0u);
  D3DPRESENT_PARAMETERS p = WindowedParameters(window.Host());
  EXPECT_EQ(Hex(device->Reset(&p)), Hex(D3D_OK));
}

TEST_F(D3d9Test, TextureLockAnswers) {
  IDirect3DTexture9* managed = nullptr;
  // Made without D3DUSAGE_DYNAMIC, so it cannot be locked.
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &managed, nullptr), S_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(Hex(managed->LockRect(0, &locked, nullptr, 0)), Hex(D3DERR_INVALIDCALL));  // not dynamic
  managed->Release();
  IDirect3DTexture9* texture = MakeTexture(10, 4, Pattern);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), S_OK);
  // A 10-texel row needs at least 40 bytes, and the pitch may be larger.
  EXPECT_GE(locked.Pitch, 40);
  // A second lock while locked is refused, and so is a second UnlockRect.
  EXPECT_EQ(Hex(texture->LockRect(0, &locked, nullptr, 0)), Hex(D3DERR_INVALIDCALL));  // already locked
  EXPECT_EQ(texture->UnlockRect(0), S_OK);
  EXPECT_EQ(Hex(texture->UnlockRect(0)), Hex(D3DERR_INVALIDCALL));
  // The rectangle is 11 wide on a 10-wide texture, so it overruns by one column.
  RECT outside{0, 0, 11, 4};
  EXPECT_EQ(Hex(texture->LockRect(0, &locked, &outside, 0)), Hex(D3DERR_INVALIDCALL));
  // The texture has one level, so level 1 does not exist.
  EXPECT_EQ(Hex(texture->LockRect(1, &locked, nullptr, 0)), Hex(D3DERR_INVALIDCALL));
  texture->Release();
}

TEST_F(D3d9Test, HalfPixelOffsetMapsEachTexelOntoOnePixel) {
  IDirect3DTexture9* texture = MakeTexture(kWidth, kHeight, Pattern);
  // Corners at -0.5 and size-0.5 put each texel centre on a pixel centre, so texel (x,y) lands on
  // pixel (x,y) with no filtering between neighbours.
  const float right = kWidth - 0.5f, bottom = kHeight - 0.5f;
  Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {right, -0.5f, 0, 1, 1, 0}, {-0.5f, bottom, 0, 1, 0, 1},
                    {right, bottom, 0, 1, 1, 1}};
  DrawFrame(texture, D3DPT_TRIANGLESTRIP, 2, quad, 0xFF808040, [&] {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  });
  std::vector<uint32_t> pixels = Pixels();
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += pixels[y * kWidth + x] != (Pattern(x, y) | 0xFF000000u);
  EXPECT_EQ(wrong, 0) << "first pixels " << std::hex << pixels[0] << " " << pixels[1];
  texture->Release();
}

// Adding a constant colour onto black shows every pixel drawn twice as twice as bright.
TEST_F(D3d9Test, EdgeSharedByTwoTrianglesIsDrawnOnce) {
  // A 1×1 texture of 0x202020 added with ONE/ONE onto black gives 0xFF202020 once and 0xFF404040
  // where a pixel is drawn twice.
  IDirect3DTexture9* texture = MakeTexture(1, 1, [](int, int) { return 0x00202020u; });
  struct Case {
    const char* what;
    Vertex quad[4];
  } cases[] = {
      {"pixel-aligned rectangle",
       {{-0.5f, -0.5f, 0, 1, 0, 0}, {63.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 47.5f, 0, 1, 0, 1}, {63.5f, 47.5f, 0, 1, 1, 1}}},
      {"rectangle on pixel centres",
       {{3, 2, 0, 1, 0, 0}, {40, 2, 0, 1, 1, 0}, {3, 30, 0, 1, 0, 1}, {40, 30, 0, 1, 1, 1}}},
      {"slanted quadrilateral",
       {{5.3f, 1.7f, 0, 1, 0, 0}, {50.2f, 6.1f, 0, 1, 1, 0}, {2.6f, 40.4f, 0, 1, 0, 1}, {60.9f, 44.8f, 0, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    DrawFrame(texture, D3DPT_TRIANGLESTRIP, 2, c.quad, 0xFF000000, [&] {
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    });
    std::vector<uint32_t> pixels = Pixels();
    int once = 0, twice = 0;
    for (uint32_t pixel : pixels) {
      once += pixel == 0xFF202020u;
      twice += pixel == 0xFF404040u;
    }
    EXPECT_EQ(twice, 0) << c.what;
    EXPECT_GT(once, 0) << c.what;
    // -0.5 to 63.5 by -0.5 to 47.5 covers all 64×48 = 3072 pixel centres exactly once.
    if (std::string(c.what) == "pixel-aligned rectangle") EXPECT_EQ(once, kWidth * kHeight) << c.what;
    // Pixel centres on the left and top edges are in, those on the right and bottom are out.
    if (std::string(c.what) == "rectangle on pixel centres") EXPECT_EQ(once, 37 * 28) << c.what;
  }
  texture->Release();
}

TEST_F(D3d9Test, CounterClockwiseTrianglesAreCulledByDefault) {
  IDirect3DTexture9* texture = MakeTexture(1, 1, [](int, int) { return 0x00FFFFFFu; });
  // Pixel (5,5) lies inside this triangle (5 + 5 < 40), so it shows whether the triangle was
  // drawn.
  Vertex counterClockwise[3] = {{0, 0, 0, 1, 0, 0}, {0, 40, 0, 1, 0, 0}, {40, 0, 0, 1, 0, 0}};
  DrawFrame(texture, D3DPT_TRIANGLELIST, 1, counterClockwise, 0xFF000000);
  // Under the default cull mode the triangle is discarded and the black clear remains.
  EXPECT_EQ(Pixels()[5 * kWidth + 5], 0xFF000000u);
  DrawFrame(texture, D3DPT_TRIANGLELIST, 1, counterClockwise, 0xFF000000,
            [&] { device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); });
  EXPECT_EQ(Pixels()[5 * kWidth + 5], 0xFFFFFFFFu);
  texture->Release();
}

TEST_F(D3d9Test, OpaqueTextureSamplesWithAlphaOne) {
  // The X8 byte of every texel is 0; blending by source alpha must still show the texel.
  IDirect3DTexture9* texture = MakeTexture(1, 1, [](int, int) { return 0x00336699u; });
  // Covers the whole back buffer, so pixel (10,10) is inside.
  Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {63.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 47.5f, 0, 1, 0, 1},
                    {63.5f, 47.5f, 0, 1, 1, 1}};
  DrawFrame(texture, D3DPT_TRIANGLESTRIP, 2, quad, 0xFF808040, [&] {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  });
  // Had alpha been read as 0, source-alpha blending would have left the clear colour 0xFF808040.
  // Seeing the texel with alpha 0xFF shows alpha was 1.
  EXPECT_EQ(Pixels()[10 * kWidth + 10], 0xFF336699u);
  texture->Release();
}

TEST_F(D3d9Test, DepthTestKeepsTheNearerSurface) {
  IDirect3DTexture9* red = MakeTexture(1, 1, [](int, int) { return 0x00FF0000u; });
  IDirect3DTexture9* blue = MakeTexture(1, 1, [](int, int) { return 0x000000FFu; });
  auto quad = [](float z, float left) {
    std::vector<Vertex> v = {{left, -0.5f, z, 1, 0, 0}, {63.5f, -0.5f, z, 1, 1, 0}, {left, 47.5f, z, 1, 0, 1},
                             {63.5f, 47.5f, z, 1, 1, 1}};
    return v;
  };
  // Depth starts at 1.0, so the red quad at z 0.5 passes everywhere it covers.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->SetTexture(0, red);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad(0.5f, -0.5f).data(), sizeof(Vertex));
  device->SetTexture(0, blue);
  // This quad starts at x 15.5 and lies behind the red one, so the depth test rejects it.
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad(0.75f, 15.5f).data(), sizeof(Vertex));  // behind
  // This quad starts at x 31.5 and lies nearer than the red one, so it replaces red from column 32
  // on.
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad(0.25f, 31.5f).data(), sizeof(Vertex));  // in front
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint32_t> pixels = Pixels();
  // Column 5 is red only, column 20 keeps red because the blue quad there is behind it, and column
  // 40 shows the nearer blue.
  EXPECT_EQ(pixels[10 * kWidth + 5], 0xFFFF0000u);
  EXPECT_EQ(pixels[10 * kWidth + 20], 0xFFFF0000u);
  EXPECT_EQ(pixels[10 * kWidth + 40], 0xFF0000FFu);
  // Unbinds the texture before the releases below.
  device->SetTexture(0, nullptr);
  red->Release();
  blue->Release();
}

TEST_F(D3d9Test, ClearOfRectanglesTouchesOnlyThem) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  // Left and top are inclusive and right and bottom exclusive, so this clears pixels (4..7, 2..5).
  D3DRECT area{4, 2, 8, 6};
  EXPECT_EQ(device->Clear(1, &area, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), S_OK);
  // A count of 1 with no rectangles is refused.
  EXPECT_EQ(Hex(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0)), Hex(D3DERR_INVALIDCALL));
  // D24X8 has no stencil bits, so a stencil clear is refused.
  EXPECT_EQ(Hex(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0)), Hex(D3DERR_INVALIDCALL));  // D24X8
  device->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint32_t> pixels = Pixels();
  EXPECT_EQ(pixels[2 * kWidth + 4], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[5 * kWidth + 7], 0xFFFFFFFFu);
  // (8,5) lies just right of the rectangle, and (4,6) just below it, so both keep the first clear
  // colour.
  EXPECT_EQ(pixels[5 * kWidth + 8], 0xFF102030u);
  EXPECT_EQ(pixels[6 * kWidth + 4], 0xFF102030u);
}

TEST_F(D3d9Test, DrawingOutsideAScenIsRefused) {
  Vertex quad[3] = {};
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  // DrawPrimitiveUP and EndScene are refused until BeginScene has been called.
  EXPECT_EQ(Hex(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, quad, sizeof(Vertex))), Hex(D3DERR_INVALIDCALL));
  EXPECT_EQ(Hex(device->EndScene()), Hex(D3DERR_INVALIDCALL));
  EXPECT_EQ(device->BeginScene(), S_OK);
  // Scenes do not nest, so a second BeginScene is refused until EndScene.
  EXPECT_EQ(Hex(device->BeginScene()), Hex(D3DERR_INVALIDCALL));
  EXPECT_EQ(device->EndScene(), S_OK);
}

}  // namespace

// A texture shown texel for pixel over the whole back buffer is presented from the
// texture's memory. These frames must look exactly as when every row is copied.
class D3d9PresentTest : public D3d9Test {
 protected:
  // Pattern with alpha 0xFF, the colour an X8 texel is expected to show as.
  static uint32_t Opaque(int x, int y) { return Pattern(x, y) | 0xFF000000u; }
  // A second opaque picture that differs from Opaque at every pixel, so a stale frame cannot pass
  // for a new one.
  static uint32_t Later(int x, int y) { return 0xFF000000u | (x + 7) << 8 | (y * 3); }

  void TearDown() override {
    // Leaves presenting from textures switched on (1) whatever a test set, before the base
    // teardown resets the other switches.
    if (control) control(kD3D9ControlPresentFromTextures, 1);
    D3d9Test::TearDown();
  }
  // Overwrites all kWidth×kHeight texels through a discard lock, with no draw, so only the texture
  // memory changes.
  void Rewrite(IDirect3DTexture9* texture, const std::function<uint32_t(int, int)>& texel) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), S_OK);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
    texture->UnlockRect(0);
  }
  // Clear, the renderer's strip with its states, and no Present.
  void Draw(IDirect3DTexture9* texture) {
    // The same full-coverage, texel-for-pixel quad and blend states as
    // HalfPixelOffsetMapsEachTexelOntoOnePixel. Present is left out so a test can change the
    // texture between the draw and the present.
    const float right = kWidth - 0.5f, bottom = kHeight - 0.5f;
    Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {right, -0.5f, 0, 1, 1, 0}, {-0.5f, bottom, 0, 1, 0, 1},
                      {right, bottom, 0, 1, 1, 1}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808040, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), S_OK);
    device->SetTexture(0, texture);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), S_OK);
    device->EndScene();
  }
  // Counts the pixels in the window that differ from the expected colour, so 0 means an exact
  // frame.
  int Differing(const std::function<uint32_t(int, int)>& expected) {
    std::vector<uint32_t> pixels = Pixels();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wrong += pixels[y * kWidth + x] != expected(x, y);
    return wrong;
  }
};

TEST_F(D3d9PresentTest, FramesAreTheSameWithAndWithoutTheCopy) {
  struct Case {
    const char* what;
    std::function<uint32_t(int, int)> texel;
    std::function<uint32_t(int, int)> shown;
  } cases[] = {
      {"opaque texels", Opaque, Opaque},
      {"X8 texels with alpha 0", Pattern, Opaque},
      {"one texel with alpha 0", [](int x, int y) { return x == 5 && y == 40 ? Pattern(x, y) : Opaque(x, y); }, Opaque},
  };
  for (const Case& c : cases) {
    // Each case runs with presenting from textures off (0, rows copied) and then on (1), and both
    // frames must match.
    for (int present : {0, 1}) {
      control(kD3D9ControlPresentFromTextures, present);
      // A fresh texture each time, released at the end of the iteration after it is unbound.
      IDirect3DTexture9* texture = MakeTexture(kWidth, kHeight, c.texel);
      Draw(texture);
      EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
      EXPECT_EQ(Differing(c.shown), 0) << c.what << (present ? " from the texture" : " copied");
      device->SetTexture(0, nullptr);
      texture->Release();
    }
  }
}

TEST_F(D3d9PresentTest, TexelsWrittenAfterTheDrawDoNotReachThatFrame) {
  IDirect3DTexture9* texture = MakeTexture(kWidth, kHeight, Opaque);
  Draw(texture);
  // The texels change after the draw and before the present, yet the frame must still show Opaque.
  Rewrite(texture, Later);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Differing(Opaque), 0);
  // The next frame shows what was written.
  Draw(texture);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Differing(Later), 0);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(D3d9PresentTest, ACopiedBackBufferKeepsItsFrameAfterTheTextureChanges) {
  parameters = WindowedParameters(window.Host());
  // With the copy swap effect, a second Present without a new draw shows the same back buffer
  // again.
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  ASSERT_EQ(device->Reset(&parameters), S_OK);
  IDirect3DTexture9* texture = MakeTexture(kWidth, kHeight, Opaque);
  Draw(texture);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  // The texture changes between the two presents, but the second one must still show the first
  // frame.
  Rewrite(texture, Later);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Differing(Opaque), 0);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(D3d9PresentTest, ReleasedTextureStillShowsInTheFrameDrawnFromIt) {
  IDirect3DTexture9* texture = MakeTexture(kWidth, kHeight, Opaque);
  Draw(texture);
  // The texture is unbound and released before Present, yet the frame drawn from it must still
  // appear.
  device->SetTexture(0, nullptr);
  texture->Release();
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Differing(Opaque), 0);
}
