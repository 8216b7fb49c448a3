// shortcut_probe LINK [SECONDS]: what a person meets who picks the program in the Start menu.
// Reads the shell link as the shell does (IShellLinkW) and prints its target and
// working folder; starts it as the shell does once it has read a link (the target with
// the link's arguments, in the link's working folder; Wine's ShellExecuteExW on a link
// gives no process handle to wait on); waits for the started program's first visible top-level window and prints
// its image and its size (in the display's pixels); then waits for the program to end (at most SECONDS, default 120) and prints its exit code. One
// "name=value" line each, UTF-8; exit code 0 when every step was seen.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "win32_text.h"

namespace {

constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kEndWaitSeconds = 120;

std::string Utf8(const std::wstring& text) { return win32::WideToUtf8(text.c_str()); }

void Print(const char* name, const std::string& value) {
  std::printf("%s=%s\n", name, value.c_str());
  std::fflush(stdout);
}

struct Link {
  std::wstring target;
  std::wstring arguments;
  std::wstring folder;
};

bool ReadLink(const std::wstring& path, Link& link) {
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink))))
    return false;
  IPersistFile* file = nullptr;
  bool read = false;
  if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {};
    read = SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
           SUCCEEDED(shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
           SUCCEEDED(shellLink->GetArguments(arguments, 1024)) &&
           SUCCEEDED(shellLink->GetWorkingDirectory(folder, MAX_PATH));
    link = Link{target, arguments, folder};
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
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: shortcut_probe LINK [SECONDS]\n");
    return 2;
  }
  DWORD endWaitSeconds = argc == 3 ? static_cast<DWORD>(_wtoi(argv[2])) : kEndWaitSeconds;
  if (endWaitSeconds == 0) endWaitSeconds = kEndWaitSeconds;
  // Window sizes in the display's pixels, as the program itself sees them.
  SetProcessDPIAware();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Link link;
  if (!ReadLink(argv[1], link)) {
    Print("error", "the link cannot be read");
    return 1;
  }
  Print("target", Utf8(link.target));
  Print("folder", Utf8(link.folder));

  std::wstring commandLine = L"\"" + link.target + L"\"";
  if (!link.arguments.empty()) commandLine += L" " + link.arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(link.target.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      link.folder.empty() ? nullptr : link.folder.c_str(), &startup, &started)) {
    Print("error", "the link's target does not start");
    return 1;
  }
  CloseHandle(started.hThread);
  HANDLE process = started.hProcess;
  wchar_t image[MAX_PATH] = {};
  DWORD imageSize = MAX_PATH;
  if (QueryFullProcessImageNameW(process, 0, image, &imageSize)) Print("image", Utf8(image));

  HWND window = WaitForWindow(process);
  if (window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    Print("window", std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
  } else {
    Print("window", "none");
  }

  bool ended = WaitForSingleObject(process, endWaitSeconds * 1000) == WAIT_OBJECT_0;
  DWORD code = 0;
  if (ended && GetExitCodeProcess(process, &code)) Print("exit", std::to_string(code));
  else Print("exit", "still running");
  if (!ended) TerminateProcess(process, 1);
  CloseHandle(process);
  CoUninitialize();
  return window && ended ? 0 : 1;
}
