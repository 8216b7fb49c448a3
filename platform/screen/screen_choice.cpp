// Which screen the process uses: chosen once, on first use.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "headless_screen.h"
#include "sdl_screen.h"
#include "services/environment.h"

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
  std::string chosen = services::SettingText("PROMO_SCREEN").value_or("");
  if (!chosen.empty()) return chosen;
  return services::SettingText("DISPLAY").value_or("").empty() ? "headless" : "sdl";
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
