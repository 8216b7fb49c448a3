// Loads the graphics libraries and the engine as the program does, then uses the
// services that call WinHTTP, BCrypt and DPAPI (crypt32), and writes to the file named
// by its argument, one per line, the file each library came from (or "none").
#include <windows.h>

#include <cstdio>

#include "platform/modules.h"
#include "services/cipher.h"
#include "services/http_fetch.h"
#include "services/user_secrets.h"
#include "win32_text.h"

namespace {

void Report(FILE* out, HMODULE module) {
  wchar_t path[MAX_PATH * 2] = L"none";
  if (module) GetModuleFileNameW(module, path, MAX_PATH * 2);
  std::fprintf(out, "%s\n", win32::WideToUtf8(path).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 3;
  Report(out, platform::LoadSystemModule("d3d9.dll"));
  Report(out, platform::LoadSystemModule("D2d1.dll"));
  Report(out, platform::LoadEngineModule());
  services::Encrypt({1, 2, 3}, "password");
  services::HttpFetch("http://127.0.0.1:1/");
  if (services::KeepUserSecret("ModuleSearchTest", "probe", "x")) services::ForgetUserSecret("ModuleSearchTest", "probe");
  Report(out, GetModuleHandleW(L"bcrypt.dll"));
  Report(out, GetModuleHandleW(L"winhttp.dll"));
  Report(out, GetModuleHandleW(L"crypt32.dll"));
  std::fclose(out);
  return 0;
}
