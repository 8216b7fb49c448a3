// The headless screen: frames live in memory only; tests inject input directly.
#pragma once

#include "screen_parts.h"

namespace platform {

class HeadlessScreen : public Screen {
 public:
  Frame Compose() override { return ComposeScreen().frame; }
  // Nothing to show and no events of its own to pump.
  void Present() override {}
  const char* Name() const override { return "headless"; }
};

}  // namespace platform
