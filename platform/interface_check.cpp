// Compiles every public header of the platform once, so that a header that does not
// stand on its own fails the build here rather than in a user of it.
#include "platform/clock.h"
#include "platform/compositor.h"
#include "platform/input_state.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "platform/screen.h"
#include "services/services.h"
#include "ui/ui.h"
#include "win/windows.h"

static_assert(sizeof(MSG) == 28);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(void*) == 4);
