// Kernel services: heap, executable memory, threads, waits and waitable timers,
// code-page conversion and run-time module loading. Every wait and sleep goes
// through the platform clock (platform/clock.h).
#pragma once

#include "win/types.h"

// Heap
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
HANDLE WINAPI GetProcessHeap();
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Movable memory (the clipboard's blocks)
using HGLOBAL = HANDLE;
constexpr UINT GMEM_MOVEABLE = 0x0002;
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL block);
BOOL WINAPI GlobalUnlock(HGLOBAL block);
SIZE_T WINAPI GlobalSize(HGLOBAL block);
HGLOBAL WINAPI GlobalFree(HGLOBAL block);

// Virtual memory: blocks are committed whole with the protection asked for;
// VirtualProtect changes it page by page.
constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect);
BOOL WINAPI VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType);
BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T bytes, DWORD newProtect, DWORD* oldProtect);

// Threads
using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);
struct SECURITY_ATTRIBUTES;
HANDLE WINAPI CreateThread(SECURITY_ATTRIBUTES* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, DWORD* threadId);
BOOL WINAPI CloseHandle(HANDLE handle);
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetCurrentProcessId();
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI GetTickCount();

// Waits
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waitable timers. A negative due time is relative, in 100-nanosecond units.
using PTIMERAPCROUTINE = void(WINAPI*)(LPVOID argument, DWORD low, DWORD high);
HANDLE WINAPI CreateWaitableTimerA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, LPCSTR name);
BOOL WINAPI SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                             LPVOID argument, BOOL resume);
BOOL WINAPI CancelWaitableTimer(HANDLE timer);

// Events (used by the platform's own threads and by tests)
HANDLE WINAPI CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// Code pages: 936 (GBK) and 65001 (UTF-8). A size query passes no output buffer;
// a source length of -1 includes the terminating NUL; 0 is answered on failure.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_GBK = 936;
// MultiByteToWideChar fails on undecodable bytes instead of replacing them;
// WideCharToMultiByte never puts a look-alike in place of a missing character (the
// stand-in never does).
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR destination,
                               int destinationUnits);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR destination,
                               int destinationBytes, LPCSTR defaultChar, BOOL* usedDefaultChar);
int WINAPI lstrlenW(LPCWSTR text);
// The system's ANSI code page (CP_ACP): 936, as on a Chinese Windows.
UINT WINAPI GetACP();

// Run-time modules. "wke.dll", "D2d1.dll", "d3d9.dll" and the like are mapped to
// files of the program's module folder (see platform/modules.h); a missing file is a
// failed load answering 0.
using FARPROC = void(*)();
HMODULE WINAPI LoadLibraryA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);

// Power requests: what a thread's work needs of the system while it runs. Flags with
// ES_CONTINUOUS replace the calling thread's state until its next such call (or its
// end); ES_CONTINUOUS alone clears it. Answers the thread's previous state, 0 for
// flags it does not know. The stand-in keeps the state and asks nothing of Linux.
using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;
EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE flags);

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);
