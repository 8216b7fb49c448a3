// What the screens need from the window system: the visible windows with their
// surfaces, in drawing order, and the input-method candidate placement.
#pragma once

#include <cstdint>
#include <functional>

#include "win/types.h"

namespace platform {

// A window's surface: 32-bit pixels 0xAARRGGBB (blue, green, red, alpha in memory),
// rows top to bottom, in the window's client size.
struct SurfaceView {
  const uint32_t* pixels;
  int width;
  int height;
  int stride;  // in pixels
};

enum class Blend {
  Opaque,         // alpha ignored
  PerPixelAlpha,  // layered window updated with per-pixel (premultiplied) alpha
};

struct VisibleWindow {
  HWND window;
  RECT screenRect;  // where the client area lies on the screen
  RECT clipRect;    // screen rectangle it is clipped to (its ancestors' clients)
  SurfaceView surface;
  Blend blend;
};

// Calls visit for every visible window, parents before their children, earlier
// siblings before later ones (later ones lie on top). Holds the window lock while
// it runs: visit must not call back into the window system.
void ForEachVisibleWindow(const std::function<void(const VisibleWindow&)>& visit);

// Increases whenever any surface or the window tree changes, so a screen knows when
// to compose a new frame.
uint64_t ScreenGeneration();

// Whether an input method may compose for the window: false once its input context
// was taken away (ImmAssociateContextEx), as for a password field.
bool InputMethodAllowed(HWND window);

// The candidate-window placement last set with ImmSetCandidateWindow, in screen
// coordinates; false when none has been set.
bool CandidateWindowPlacement(HWND* window, POINT* position, RECT* excludedArea);

}  // namespace platform
