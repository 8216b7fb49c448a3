// A library planted beside a program under the names of the system's graphics
// libraries and of the engine: a test reads which file each load came from.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
