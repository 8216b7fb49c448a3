// A plain Windows edit control for the input-method tests: every change of its text is
// written to standard output as one UTF-8 line, "text=...", so that a test sees what a
// person's keys made of it. The window is titled "edit-probe"; closing it ends the probe.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND edit = nullptr;

std::string Utf8(const wchar_t* text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  if (!out.empty()) out.pop_back();  // the terminator
  return out;
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) {
        wchar_t text[512] = {};
        GetWindowTextW(edit, text, 512);
        std::printf("text=%s\n", Utf8(text).c_str());
        std::fflush(stdout);
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"EditProbe";
  if (!RegisterClassW(&windowClass)) return 1;
  HWND window = CreateWindowExW(0, L"EditProbe", L"edit-probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 420, 120,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 380, 30, window,
                         reinterpret_cast<HMENU>(1), instance, nullptr);
  if (!edit) return 1;
  SetFocus(edit);
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
