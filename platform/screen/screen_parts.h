// What the two presenters share inside the screen layer: frame composition and the
// input state that turns user actions into window messages.
#pragma once

#include "platform/screen.h"

namespace platform {

struct ComposedFrame {
  Frame frame;
  HWND topLevel = nullptr;  // the bottom-most visible top-level window, which the frame covers
  POINT origin{0, 0};       // its screen position: frame pixel (0, 0)
};

// Composes every visible window over the area of the bottom-most visible top-level
// window: opaque surfaces are copied, per-pixel-alpha surfaces blended source-over
// (premultiplied), each clipped to its ancestors' client areas.
ComposedFrame ComposeScreen();

// Starts an input-method composition in the focused window (the SDL presenter calls
// it when the input method shows its first preedit text).
void InjectImeStart();

}  // namespace platform
