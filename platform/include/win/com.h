// COM basics: per-thread initialisation, class creation and identifiers.
#pragma once

#include "win/types.h"

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// The root of every interface. Methods use the stdcall convention with the object
// as first argument, as the binary interface requires.
struct IUnknown {
  virtual HRESULT WINAPI QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG WINAPI AddRef() = 0;
  virtual ULONG WINAPI Release() = 0;
};

// Makes objects of one class; in-process servers hand it out from their exported
// DllGetClassObject.
struct IClassFactory : IUnknown {
  virtual HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT WINAPI LockServer(BOOL lock) = 0;
};
using LPFNGETCLASSOBJECT = HRESULT(WINAPI*)(REFCLSID classId, REFIID iid, void** object);

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT HRESULT_MOD_NOT_FOUND = static_cast<HRESULT>(0x8007007Eu);  // from ERROR_MOD_NOT_FOUND

HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD model);
void WINAPI CoUninitialize();
HRESULT WINAPI CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", either case.
HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* classId);
