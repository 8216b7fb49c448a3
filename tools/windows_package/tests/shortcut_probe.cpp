// shortcut_probe LINK: what a person meets who picks the program in the Start menu.
// Reads the shell link as the shell does (IShellLinkW) and prints its target and
// working folder; starts it as Explorer does on a click (ShellExecuteExW on the link
// itself); waits for the started program's first visible top-level window and prints
// its image, its size and whether its class carries an icon (what the taskbar and
// Alt+Tab show); then waits for the program to end and prints its exit code. One
// "name=value" line each, UTF-8; exit code 0 when every step was seen.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kEndWaitMs = 180000;

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

void Print(const char* name, const std::string& value) {
  std::printf("%s=%s\n", name, value.c_str());
  std::fflush(stdout);
}

bool ReadLink(const std::wstring& link) {
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink))))
    return false;
  IPersistFile* file = nullptr;
  bool read = false;
  if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
      wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {};
      read = SUCCEEDED(shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
             SUCCEEDED(shellLink->GetWorkingDirectory(folder, MAX_PATH));
      Print("target", Utf8(target));
      Print("folder", Utf8(folder));
    }
    file->Release();
  }
  shellLink->Release();
  return read;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK NoteWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitForWindow(HANDLE process) {
  WindowSearch search{GetProcessId(process), nullptr};
  for (DWORD waited = 0; waited < kWindowWaitMs; waited += 100) {
    EnumWindows(NoteWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shortcut_probe LINK\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!ReadLink(argv[1])) {
    Print("error", "the link cannot be read");
    return 1;
  }

  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS;
  start.lpVerb = L"open";
  start.lpFile = argv[1];
  start.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&start) || !start.hProcess) {
    Print("error", "the link does not start a process");
    return 1;
  }
  wchar_t image[MAX_PATH] = {};
  DWORD imageSize = MAX_PATH;
  if (QueryFullProcessImageNameW(start.hProcess, 0, image, &imageSize)) Print("image", Utf8(image));

  HWND window = WaitForWindow(start.hProcess);
  if (window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    Print("window", std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
    Print("class-icon", GetClassLongPtrW(window, GCLP_HICON) ? "yes" : "no");
  } else {
    Print("window", "none");
  }

  bool ended = WaitForSingleObject(start.hProcess, kEndWaitMs) == WAIT_OBJECT_0;
  DWORD code = 0;
  if (ended && GetExitCodeProcess(start.hProcess, &code)) Print("exit", std::to_string(code));
  else Print("exit", "still running");
  if (!ended) TerminateProcess(start.hProcess, 1);
  CloseHandle(start.hProcess);
  CoUninitialize();
  return window && ended ? 0 : 1;
}
