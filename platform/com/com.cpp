// COM basics: per-thread initialisation, in-process class creation through the
// module that serves a class, and class-identifier text.
#include "com/class_table.h"
#include "win/com_server.h"
#include "win/kernel.h"

namespace platform {
namespace {

// COM state of one thread: how often it was initialised and in which model.
struct ThreadApartment {
  int initialisations = 0;
  DWORD model = 0;
};

thread_local ThreadApartment apartment;

HRESULT GetClassObject(const ClassEntry& entry, REFCLSID classId, IClassFactory** factory) {
  HMODULE module = LoadLibraryA(entry.moduleName);
  if (!module) return HRESULT_MOD_NOT_FOUND;
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) {
    FreeLibrary(module);
    return REGDB_E_CLASSNOTREG;
  }
  // Serving modules stay loaded once a class of theirs was asked for, as in a
  // process that never calls CoFreeUnusedLibraries: objects may outlive any count.
  return getClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(factory));
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads count hex digits at text[position]; false on a non-digit.
bool ReadHex(LPCWSTR text, int position, int count, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < count; ++i) {
    int digit = HexDigit(text[position + i]);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

}  // namespace
}  // namespace platform

HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD model) {
  using platform::apartment;
  if (reserved) return E_INVALIDARG;
  if (model != COINIT_APARTMENTTHREADED && model != COINIT_MULTITHREADED) return E_INVALIDARG;
  if (apartment.initialisations > 0) {
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.initialisations;
    return S_FALSE;
  }
  apartment.initialisations = 1;
  apartment.model = model;
  return S_OK;
}

void WINAPI CoUninitialize() {
  if (platform::apartment.initialisations > 0) --platform::apartment.initialisations;
}

HRESULT WINAPI CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (platform::apartment.initialisations == 0) return CO_E_NOTINITIALIZED;
  const platform::ClassEntry* entry = platform::FindClass(classId);
  if (!entry || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;

  IClassFactory* factory = nullptr;
  HRESULT result = platform::GetClassObject(*entry, classId, &factory);
  if (result != S_OK) return result;
  result = factory->CreateInstance(nullptr, iid, object);
  factory->Release();
  factory = nullptr;
  return result;
}

HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* classId) {
  if (!classId) return E_INVALIDARG;
  *classId = CLSID{};
  // A missing text names the null class, as the documented function answers.
  if (!text) return S_OK;
  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": 38 characters, nothing after.
  static constexpr int kDashes[] = {9, 14, 19, 24};
  for (int i = 0; i < 38; ++i)
    if (text[i] == 0) return CO_E_CLASSSTRING;
  if (text[0] != u'{' || text[37] != u'}' || text[38] != 0) return CO_E_CLASSSTRING;
  for (int dash : kDashes)
    if (text[dash] != u'-') return CO_E_CLASSSTRING;

  CLSID parsed{};
  uint32_t value = 0;
  if (!platform::ReadHex(text, 1, 8, &value)) return CO_E_CLASSSTRING;
  parsed.Data1 = value;
  if (!platform::ReadHex(text, 10, 4, &value)) return CO_E_CLASSSTRING;
  parsed.Data2 = static_cast<uint16_t>(value);
  if (!platform::ReadHex(text, 15, 4, &value)) return CO_E_CLASSSTRING;
  parsed.Data3 = static_cast<uint16_t>(value);
  static constexpr int kBytePositions[] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!platform::ReadHex(text, kBytePositions[i], 2, &value)) return CO_E_CLASSSTRING;
    parsed.Data4[i] = static_cast<uint8_t>(value);
  }
  *classId = parsed;
  return S_OK;
}
