// Which screen the process uses: chosen once, on first use.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "headless_screen.h"
#include "sdl_screen.h"

namespace platform {
namespace {

std::mutex gChoiceLock;
std::unique_ptr<Screen> gScreen;
SdlScreen* gSdlScreen = nullptr;

// The SDL thread reads the window system, whose tables are torn down with the
// process's other objects: it stops before them.
void StopSdlScreen() {
  if (gSdlScreen) gSdlScreen->Stop();
}

std::string ScreenFromEnvironment() {
  const char* chosen = std::getenv("PROMO_SCREEN");
  if (chosen && *chosen) return chosen;
  const char* display = std::getenv("DISPLAY");
  return display && *display ? "sdl" : "headless";
}

}  // namespace

Screen& UseScreen(const std::string& name) {
  std::lock_guard<std::mutex> hold(gChoiceLock);
  if (gScreen) return *gScreen;
  std::string wanted = name.empty() ? ScreenFromEnvironment() : name;
  if (wanted == "sdl") {
    auto sdl = std::make_unique<SdlScreen>();
    if (sdl->Start()) {
      gSdlScreen = sdl.get();
      std::atexit(StopSdlScreen);
      gScreen = std::move(sdl);
    }
  }
  if (!gScreen) gScreen = std::make_unique<HeadlessScreen>();
  return *gScreen;
}

Screen* CurrentScreen() {
  std::lock_guard<std::mutex> hold(gChoiceLock);
  return gScreen.get();
}

}  // namespace platform
