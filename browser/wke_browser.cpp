// The browser object's life: construction, Create (view, renderer, subclassing,
// repaint thread), Destroy, the window procedure entry and the repaint thread.
#include "wke_browser.h"

#include "engine_binding.h"
#include "platform/clock.h"
#include "win/kernel.h"

WkeBrowser::WkeBrowser()
    : callbackThunks(std::make_unique<CallbackThunks>()), renderer(std::make_unique<Renderer>()) {}

WkeBrowser::~WkeBrowser() {
  Destroy();
  callbackThunks.reset();
  renderer.reset();
}

void WkeBrowser::BuildCallbackThunks() {
  auto& entries = callbackThunks->entries;
  if (entries[0] != nullptr) return;
  // Entries made by an earlier attempt whose first thunk failed are kept, not leaked.
  for (int i = 0; i < kCallbackThunkCount; ++i)
    if (entries[i] == nullptr) entries[i] = MakeThunk(Notification(i).adapter, Notification(i).argumentCount);
}

bool WkeBrowser::Create(HWND window, RendererKind kind, Transparency transparency) {
  if (webView.load() != nullptr) return true;
  if (!IsWindow(window)) return false;
  BuildCallbackThunks();
  hostWindow.store(window);
  wkeWebView view = Engine().wkeCreateWebView();
  if (view == nullptr) return false;
  webView.store(view);
  Engine().wkeSetHostWindow(view, window);

  if (transparency == Transparency::Layered) {
    Engine().wkeSetTransparent(view, true);
    LONG style = GetWindowLongW(window, GWL_EXSTYLE);
    SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(static_cast<DWORD>(style) | WS_EX_LAYERED));
    // The paint notification's parameter is the host window.
    Register(kPaintUpdatedThunk, window);
  } else {
    Engine().wkeSetTransparent(view, false);
  }

  renderer = CreateRenderer(kind);
  if (!renderer->Init(window)) {
    renderer->Release();
    renderer = CreateRenderer(kRendererGdi);
    renderer->Init(window);
  }
  // Every back-end starts at the client area's size.
  RECT client{};
  GetClientRect(window, &client);
  rendererWidth = client.right;
  rendererHeight = client.bottom;

  Subclass(window);
  StartRepaintThread();
  return true;
}

void WkeBrowser::Subclass(HWND window) {
  WNDPROC entry = WkeBrowserWindowProcEntry;
  if (reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC)) == entry) return;
  auto replaced = reinterpret_cast<WNDPROC>(
      SetWindowLongW(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(entry))));
  SetPropA(window, kBrowserProperty, this);
  previousWndProc = replaced;
}

bool WkeBrowser::StartRepaintThread() {
  repaintThreadExited = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Without the exit signal Destroy could not wait for the thread: run none.
  if (repaintThreadExited == nullptr) return false;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, RepaintThreadEntry, this, 0, &threadId);
  if (thread == nullptr) {
    CloseHandle(repaintThreadExited);
    repaintThreadExited = nullptr;
    return false;
  }
  CloseHandle(thread);
  return true;
}

void WkeBrowser::AwaitRepaintThreadExit() {
  if (repaintThreadExited == nullptr) return;
  // The thread may be inside a synchronous repaint request to this thread's window:
  // keep serving sent messages while waiting. It sees the cleared host window within
  // one pass (10 ms).
  for (;;) {
    DWORD result = MsgWaitForMultipleObjects(1, &repaintThreadExited, FALSE, INFINITE, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) break;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
  CloseHandle(repaintThreadExited);
  repaintThreadExited = nullptr;
}

void WkeBrowser::Destroy() {
  HWND window = hostWindow.load();
  if (window != nullptr) {
    // Only a successful Create subclassed the window; after a Create that stopped at
    // the view, the window keeps whatever procedure it has.
    if (webView.load() != nullptr && previousWndProc != nullptr)
      SetWindowLongW(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<uintptr_t>(previousWndProc)));
    hostWindow.store(nullptr);
  }
  AwaitRepaintThreadExit();
  if (wkeWebView view = webView.load()) {
    Engine().wkeDestroyWebView(view);
    webView.store(nullptr);
  }
  renderer->Release();
  // Every thunk that exists is released, also when the first one could not be made.
  for (void*& thunk : callbackThunks->entries) {
    if (thunk != nullptr) VirtualFree(thunk, 0, MEM_RELEASE);
    thunk = nullptr;
  }
}

LRESULT CALLBACK WkeBrowserWindowProcEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* browser = static_cast<WkeBrowser*>(GetPropA(window, kBrowserProperty));
  if (browser == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return browser->WindowProc(window, message, wParam, lParam);
}

DWORD WINAPI RepaintThreadEntry(LPVOID object) {
  auto* browser = static_cast<WkeBrowser*>(object);
  browser->RepaintLoop();
  return 0;
}

void WkeBrowser::RepaintLoop() {
  HANDLE exited = repaintThreadExited;
  MSG message{};
  while (message.message != WM_QUIT && IsWindow(hostWindow.load())) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;
    HWND window = hostWindow.load();
    if (!IsIconic(window) && Engine().wkeIsDirty(webView.load())) {
      SendMessageW(window, kRepaintRequest, 0, 0);
      continue;
    }
    Sleep(platform::SystemWaitMs(10));
  }
  // The last touch of the object: after this Destroy may free the view and the object.
  if (exited != nullptr) SetEvent(exited);
}

void WkeBrowser::Register(int index, void* handler) {
  void* thunk = callbackThunks->entries[index];
  if (thunk == nullptr) return;  // never handed to the engine without its code
  Notification(index).registerThunk(webView.load(), thunk, handler);
}

void WkeBrowser::OnTitleChanged(TitleChangedHandler handler) {
  Register(kTitleChangedThunk, reinterpret_cast<void*>(handler));
}
void WkeBrowser::OnURLChanged(URLChangedHandler handler) { Register(kURLChangedThunk, reinterpret_cast<void*>(handler)); }
void WkeBrowser::OnAlertBox(AlertBoxHandler handler) { Register(kAlertBoxThunk, reinterpret_cast<void*>(handler)); }
void WkeBrowser::OnConfirmBox(ConfirmBoxHandler handler) {
  Register(kConfirmBoxThunk, reinterpret_cast<void*>(handler));
}
void WkeBrowser::OnPromptBox(PromptBoxHandler handler) { Register(kPromptBoxThunk, reinterpret_cast<void*>(handler)); }
void WkeBrowser::OnConsoleMessage(ConsoleMessageHandler handler) {
  Register(kConsoleMessageThunk, reinterpret_cast<void*>(handler));
}
void WkeBrowser::OnNavigation(NavigationHandler handler) {
  Register(kNavigationThunk, reinterpret_cast<void*>(handler));
}
void WkeBrowser::OnCreateView(CreateViewHandler handler) {
  Register(kCreateViewThunk, reinterpret_cast<void*>(handler));
}
void WkeBrowser::OnDocumentReady(DocumentReadyHandler handler) {
  Register(kDocumentReadyThunk, reinterpret_cast<void*>(handler));
}
void WkeBrowser::OnLoadingFinish(LoadingFinishHandler handler) {
  Register(kLoadingFinishThunk, reinterpret_cast<void*>(handler));
}
