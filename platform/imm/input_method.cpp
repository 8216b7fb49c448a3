// Input-method contexts, one per window, and the candidate-window placement the
// screens read to put the input method's candidate list next to the caret.
#include <map>
#include <mutex>
#include <set>

#include "platform/compositor.h"
#include "user/window_lifecycle.h"
#include "win/imm.h"
#include "win/user.h"

namespace platform {
namespace {

struct Context {
  HWND window = nullptr;
  bool hasForm[4] = {};
  CANDIDATEFORM forms[4] = {};
};

struct InputMethods {
  std::mutex lock;
  std::map<uintptr_t, Context> contexts;  // by context handle
  std::map<HWND, uintptr_t> byWindow;
  std::set<HWND> withoutContext;
  uintptr_t next = 0x40010;
  HIMC lastPlaced = nullptr;
};

InputMethods& Methods() {
  static InputMethods* methods = new InputMethods;
  return *methods;
}

Context* FindContext(HIMC context) {
  auto found = Methods().contexts.find(reinterpret_cast<uintptr_t>(context));
  return found == Methods().contexts.end() ? nullptr : &found->second;
}

}  // namespace

void ForgetWindowInInputMethod(HWND window) {
  InputMethods& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  methods.withoutContext.erase(window);
  auto found = methods.byWindow.find(window);
  if (found == methods.byWindow.end()) return;
  if (reinterpret_cast<uintptr_t>(methods.lastPlaced) == found->second) methods.lastPlaced = nullptr;
  methods.contexts.erase(found->second);
  methods.byWindow.erase(found);
}

bool InputMethodAllowed(HWND window) {
  InputMethods& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  return methods.withoutContext.count(window) == 0;
}

bool CandidateWindowPlacement(HWND* window, POINT* position, RECT* excludedArea) {
  CANDIDATEFORM form;
  HWND placedWindow;
  {
    InputMethods& methods = Methods();
    std::lock_guard<std::mutex> guard(methods.lock);
    Context* context = FindContext(methods.lastPlaced);
    if (!context) return false;
    placedWindow = context->window;
    form = context->forms[0];
    for (int i = 0; i < 4; ++i)
      if (context->hasForm[i]) {
        form = context->forms[i];
        break;
      }
  }
  // Stored in client coordinates; answered where the window is now.
  POINT origin{0, 0};
  if (!ClientToScreen(placedWindow, &origin)) return false;
  if (window) *window = placedWindow;
  if (position) *position = POINT{form.ptCurrentPos.x + origin.x, form.ptCurrentPos.y + origin.y};
  if (excludedArea) {
    *excludedArea = (form.dwStyle & CFS_EXCLUDE)
                        ? RECT{form.rcArea.left + origin.x, form.rcArea.top + origin.y,
                               form.rcArea.right + origin.x, form.rcArea.bottom + origin.y}
                        : RECT{};
  }
  return true;
}

}  // namespace platform

using platform::Methods;

HIMC WINAPI ImmGetContext(HWND window) {
  if (!IsWindow(window)) return nullptr;
  auto& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  if (methods.withoutContext.count(window)) return nullptr;
  auto found = methods.byWindow.find(window);
  if (found != methods.byWindow.end()) return reinterpret_cast<HIMC>(found->second);
  uintptr_t handle = methods.next;
  methods.next += 4;
  methods.contexts[handle].window = window;
  methods.byWindow[window] = handle;
  return reinterpret_cast<HIMC>(handle);
}

BOOL WINAPI ImmAssociateContextEx(HWND window, HIMC context, DWORD flags) {
  if (!IsWindow(window) || context || (flags != 0 && flags != IACE_DEFAULT)) return FALSE;
  auto& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  if (flags == IACE_DEFAULT)
    methods.withoutContext.erase(window);
  else
    methods.withoutContext.insert(window);
  return TRUE;
}

BOOL WINAPI ImmReleaseContext(HWND window, HIMC context) {
  auto& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  platform::Context* found = platform::FindContext(context);
  return found && found->window == window ? TRUE : FALSE;
}

BOOL WINAPI ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form) {
  if (!form || form->dwIndex >= 4) return FALSE;
  auto& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  platform::Context* found = platform::FindContext(context);
  if (!found) return FALSE;
  found->forms[form->dwIndex] = *form;
  found->hasForm[form->dwIndex] = true;
  methods.lastPlaced = context;
  return TRUE;
}

BOOL WINAPI ImmGetCandidateWindow(HIMC context, DWORD index, CANDIDATEFORM* form) {
  if (!form || index >= 4) return FALSE;
  auto& methods = Methods();
  std::lock_guard<std::mutex> guard(methods.lock);
  platform::Context* found = platform::FindContext(context);
  if (!found || !found->hasForm[index]) return FALSE;
  *form = found->forms[index];
  return TRUE;
}
