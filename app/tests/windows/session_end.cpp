// Plays the system's end of the session for the program tests: waits (up to 60 s) for
// a visible top-level window of the toolkit's form class, then sends it what Windows
// sends at a log-off: WM_QUERYENDSESSION, and WM_ENDSESSION with the answer. Prints
// the window's answer to the query; exits 1 when no such window came.
#include <windows.h>

#include <cstdio>

namespace {

constexpr wchar_t kFormClass[] = L"PromoForm";
constexpr LPARAM kLogOff = static_cast<LPARAM>(ENDSESSION_LOGOFF);

}  // namespace

int main() {
  HWND form = nullptr;
  for (int i = 0; i < 600 && !form; ++i) {
    form = FindWindowW(kFormClass, nullptr);
    if (form && !IsWindowVisible(form)) form = nullptr;
    if (!form) Sleep(100);
  }
  if (!form) {
    std::printf("no window of class PromoForm\n");
    return 1;
  }
  // Let start-up finish: the window is built before its start-up runs.
  Sleep(1500);
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, kLogOff, SMTO_ABORTIFHUNG, 10000, &answer);
  std::printf("query answered %lu\n", static_cast<unsigned long>(answer));
  std::fflush(stdout);
  // The program ends itself inside the message: the send comes back without an answer.
  SendMessageTimeoutW(form, WM_ENDSESSION, answer ? TRUE : FALSE, kLogOff, SMTO_ABORTIFHUNG, 10000, nullptr);
  return 0;
}
