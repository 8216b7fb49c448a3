// The headless screen is all inline; this unit keeps its header compiled on its own.
#include "headless_screen.h"
