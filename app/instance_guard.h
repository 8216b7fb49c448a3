// The single-instance guard of start-up.
#pragma once

// Looks for other processes whose executable is AppState.productName + ".exe" (byte
// for byte, case included) and asks, for each in list order, whether to terminate
// it: Yes terminates that process, No ends this program in an orderly way (exit
// code 0). The own process is recognised by the identifier of the main window's
// owner.
void GuardSingleInstance();
