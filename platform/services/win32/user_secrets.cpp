// Secrets kept for the user with DPAPI (user scope, no prompt), each in a file of its
// own under %APPDATA%\<product>\, written beside its place and renamed over it.
#include <windows.h>

#include <shlobj.h>
#include <wincrypt.h>

#include <vector>

#include "services/text_codec.h"
#include "services/user_secrets.h"
#include "system_function.h"
#include "win32_text.h"

namespace services {
namespace {

// From the system folder only (system_function.h).
WIN32_SYSTEM_FUNCTION(L"crypt32.dll", CryptProtectData);
WIN32_SYSTEM_FUNCTION(L"crypt32.dll", CryptUnprotectData);

// The product's folder in %APPDATA% (made when asked), wide; empty when unknown.
std::wstring ProductFolder(const std::string& product, bool make) {
  wchar_t base[MAX_PATH];
  auto name = StrictGbkToUtf8(product);
  if (!name || name->empty() || name->find_first_of("\\/:*?\"<>|") != std::string::npos) return {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | (make ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, base) !=
      S_OK)
    return {};
  std::wstring folder = std::wstring(base) + L"\\" + win32::Utf8ToWide(*name);
  if (make) CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::wstring SecretPath(const std::string& product, const std::string& name, bool make) {
  std::wstring folder = ProductFolder(product, make);
  if (folder.empty()) return {};
  return folder + L"\\" + win32::Utf8ToWide(name) + L".dat";
}

// The product's name binds the protection: another program of this user's cannot
// read the secret back by chance.
DATA_BLOB Entropy(const std::string& product) {
  return DATA_BLOB{static_cast<DWORD>(product.size()), reinterpret_cast<BYTE*>(const_cast<char*>(product.data()))};
}

bool WriteWhole(const std::wstring& path, const BYTE* bytes, DWORD size) {
  std::wstring temporary = path + L".tmp";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(temporary.c_str());
  return false;
}

std::optional<std::vector<BYTE>> ReadWhole(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<BYTE> bytes;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 20);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace

bool CanKeepUserSecrets() { return true; }

bool KeepUserSecret(const std::string& product, const std::string& name, const std::string& secret) {
  std::wstring path = SecretPath(product, name, true);
  if (path.empty()) return false;
  DATA_BLOB plain{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  DATA_BLOB entropy = Entropy(product);
  DATA_BLOB protectedBlob{};
  // The description stored with the secret names the product it belongs to.
  auto productName = StrictGbkToUtf8(product);
  std::wstring description = win32::Utf8ToWide(productName ? *productName : std::string());
  if (!CryptProtectData(&plain, description.c_str(), &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &protectedBlob))
    return false;
  bool ok = WriteWhole(path, protectedBlob.pbData, protectedBlob.cbData);
  LocalFree(protectedBlob.pbData);
  return ok;
}

std::optional<std::string> KeptUserSecret(const std::string& product, const std::string& name) {
  std::wstring path = SecretPath(product, name, false);
  if (path.empty()) return std::nullopt;
  auto bytes = ReadWhole(path);
  if (!bytes) return std::nullopt;
  DATA_BLOB protectedBlob{static_cast<DWORD>(bytes->size()), bytes->data()};
  DATA_BLOB entropy = Entropy(product);
  DATA_BLOB plain{};
  if (!CryptUnprotectData(&protectedBlob, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
    return std::nullopt;
  std::string secret(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return secret;
}

void ForgetUserSecret(const std::string& product, const std::string& name) {
  std::wstring path = SecretPath(product, name, false);
  if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace services
