/*
 * Provides what the renderer tests share: a fake engine, module folders that leave one file out,
 * the fixture, and a pixel comparison. The fake engine's three entry points share one dirty flag
 * and view size and journal every call. The module folders are made of symbolic links. The fixture
 * starts COM and checks for leaked graphics objects. FakeEngine::Bind must come before any
 * back-end call, because it fills the state and hands the fake functions to BindEngine.
 */
#include "render_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine_binding.h"
#include "platform/modules.h"

namespace render_test {
namespace {

// One global state serves the single fake view. View() returns a fixed handle, so the view
// arguments are ignored.
struct FakeState {
  bool dirty = false;
  int width = 0;
  int height = 0;
} fake;

uint8_t WKE_CALL FakeIsDirty(wkeWebView) {
  platform::RecordGraphicsCall("wkeIsDirty() -> %d", fake.dirty ? 1 : 0);
  return fake.dirty ? 1 : 0;
}

void WKE_CALL FakeSetDirty(wkeWebView, bool dirty) {
  platform::RecordGraphicsCall("wkeSetDirty(%d)", dirty ? 1 : 0);
  fake.dirty = dirty;
}

void WKE_CALL FakePaint2(wkeWebView, void* bits, int pitch) {
  platform::RecordGraphicsCall("wkePaint2(%d)", pitch);
  // A zero pitch means rows packed at width*4 bytes, which is 256 for 64 pixels. The Direct3D 9
  // renderer passes 256 itself.
  const int stride = pitch != 0 ? pitch : fake.width * 4;
  for (int y = 0; y < fake.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * stride);
    for (int x = 0; x < fake.width; ++x) row[x] = FakeEngine::Pattern(x, y);
  }
  // Painting clears the dirty flag, which the renderers' clean-frame checks depend on.
  fake.dirty = false;
}

}  // namespace

void FakeEngine::Bind(int width, int height) {
  // Rebinding, for example at 40x30 in the middle of a test, also resets the flag to clean.
  fake = FakeState{false, width, height};
  // The lookup answers only these three names; every other engine function resolves to null.
  BindEngine([](const char* name) -> FARPROC {
    if (strcmp(name, "wkeIsDirty") == 0) return reinterpret_cast<FARPROC>(&FakeIsDirty);
    if (strcmp(name, "wkeSetDirty") == 0) return reinterpret_cast<FARPROC>(&FakeSetDirty);
    if (strcmp(name, "wkePaint2") == 0) return reinterpret_cast<FARPROC>(&FakePaint2);
    return nullptr;
  });
}

void FakeEngine::Unbind() {
  platform::SetEngineModule("scripted");
  BindEngineModule(LoadLibraryA("wke.dll"));
}

void FakeEngine::SetDirty(bool dirty) { fake.dirty = dirty; }
bool FakeEngine::Dirty() { return fake.dirty; }

ModuleFolderWithout::ModuleFolderWithout(const std::string& fileName) {
  char pattern[] = "/tmp/render-modules-XXXXXX";
  // If the temporary folder can't be made, path_ stays empty and the destructor does nothing.
  if (!mkdtemp(pattern)) return;
  path_ = pattern;
  const std::string source = MODULE_DIR;
  if (DIR* folder = opendir(source.c_str())) {
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || name == fileName) continue;
      // Every other entry of MODULE_DIR gets a link of the same name.
      symlink((source + "/" + name).c_str(), (path_ + "/" + name).c_str());
    }
    closedir(folder);
  }
}

ModuleFolderWithout::~ModuleFolderWithout() {
  if (path_.empty()) return;
  if (DIR* folder = opendir(path_.c_str())) {
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      // Only the links are removed, not their targets, and then the folder itself.
      if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
    }
    closedir(folder);
  }
  rmdir(path_.c_str());
}

void RendererTest::SetUp() {
  platform::SetModuleFolder(MODULE_DIR);
  // A negative HRESULT means COM wasn't started here, so TearDown must not uninitialise it.
  // S_FALSE (already started) still counts and needs its own CoUninitialize.
  comInitialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
  // The count of live graphics objects is taken before the test, so TearDown can check that the
  // test left none behind.
  objectsBefore = platform::GraphicsObjectsAlive();
}

void RendererTest::TearDown() {
  EXPECT_EQ(platform::GraphicsObjectsAlive(), objectsBefore) << "graphics objects left unreleased";
  platform::StopGraphicsJournal();
  if (comInitialised) CoUninitialize();
  // Restores the folder, which a test may have changed.
  platform::SetModuleFolder(MODULE_DIR);
}

int DifferingPixels(const std::vector<uint32_t>& pixels, int width, int height, const std::function<uint32_t(int, int)>& expected,
                    std::string* where) {
  // A size mismatch counts every pixel as differing.
  if (pixels.size() != static_cast<size_t>(width) * height) return width * height;
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t want = expected(x, y), got = pixels[static_cast<size_t>(y) * width + x];
      if (want == got) continue;
      // Only the first three differences are described, but the count continues.
      if (where && differing < 3) {
        char text[80];
        snprintf(text, sizeof text, "(%d,%d) %08X instead of %08X; ", x, y, got, want);
        *where += text;
      }
      ++differing;
    }
  return differing;
}

}  // namespace render_test
