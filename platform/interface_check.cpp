// The layouts the program's 32-bit interfaces rely on. Every public header is compiled
// on its own beside this file (the build lists them: platform/CMakeLists.txt).
#include "win/windows.h"

static_assert(sizeof(MSG) == 28);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(void*) == 4);
