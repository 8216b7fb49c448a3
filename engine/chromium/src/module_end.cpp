// The module's end, however it is unloaded or the program exits: the child goes too.
#include "chromium_engine.h"

__attribute__((destructor)) static void EndWithTheModule() { wkechromium::ChromiumEngine::EndWithModule(); }
