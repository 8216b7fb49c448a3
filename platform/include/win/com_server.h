// COM for servers and their callers: the class factory that in-process servers hand
// out from their exported DllGetClassObject, the base interface ids, and the results
// of class creation.
#pragma once

#include "win/com.h"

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
