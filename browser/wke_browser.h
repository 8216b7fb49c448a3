// The browser object: one engine view shown inside a host window whose window
// procedure it replaces. It forwards the window's input to the view, paints the view
// through its renderer on the requests of its repaint thread, runs page scripts and
// turns engine notifications into handler calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine_callbacks.h"
#include "render/renderer.h"
#include "text_conversion.h"
#include "wke.h"
#include "win/user.h"

using JsValue = jsValue;

// Name of the host window's property that holds its browser object.
constexpr char kBrowserProperty[] = "wkeEThis";
// The repaint request the repaint thread sends to the host window.
constexpr UINT kRepaintRequest = WM_USER + 1;

enum class Transparency { Opaque, Layered };

class WkeBrowser {
 public:
  WkeBrowser();
  ~WkeBrowser();
  WkeBrowser(const WkeBrowser&) = delete;
  WkeBrowser& operator=(const WkeBrowser&) = delete;

  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RepaintLoop();
  void BuildCallbackThunks();
  bool Create(HWND window, RendererKind kind = kRendererDirect3D9, Transparency transparency = Transparency::Opaque);
  void Destroy();
  HWND GetHostWindow() const { return hostWindow.load(); }
  wkeWebView GetWebView() const { return webView.load(); }

  void LoadURL(const std::string& url);
  void LoadURLWide(const ByteBuffer& url);
  void PostURL(const std::string& url, const ByteBuffer& body);
  void PostURLWide(const ByteBuffer& url, const ByteBuffer& body);
  void LoadHTML(const std::string& html);
  void LoadHTMLWide(const ByteBuffer& html);
  void LoadFile(const std::string& path);
  void LoadFileWide(const ByteBuffer& path);
  void Load(const std::string& text);
  void LoadWide(const ByteBuffer& text);
  void SetUserAgent(const std::string& userAgent);
  void SetUserAgentWide(const ByteBuffer& userAgent);
  bool IsLoading();
  bool IsLoadingSucceeded();
  bool IsLoadingFailed();
  bool IsLoadingCompleted();
  bool IsDocumentReady();
  void StopLoading();
  void Reload();
  std::string GetTitle();
  ByteBuffer GetTitleWide();
  int32_t GetWidth();
  int32_t GetHeight();
  int32_t GetContentWidth();
  int32_t GetContentHeight();
  bool CanGoBack();
  bool GoBack();
  bool CanGoForward();
  bool GoForward();
  void EditorSelectAll();
  void EditorCopy();
  void EditorCut();
  void EditorPaste();
  void EditorDelete();
  std::string GetCookie();
  ByteBuffer GetCookieWide();
  void SetCookieEnabled(int enabled);
  bool IsCookieEnabled();
  void SetMediaVolume(float volume);
  float MediaVolume();
  void SetZoomFactor(float factor);
  float GetZoomFactor();
  void SetEditable(int editable);

  JsValue RunJS(const std::string& script);
  JsValue RunJSWide(const ByteBuffer& script);
  jsExecState GlobalExec();
  ByteBuffer CapturePage();

  void OnTitleChanged(TitleChangedHandler handler);
  void OnURLChanged(URLChangedHandler handler);
  void OnAlertBox(AlertBoxHandler handler);
  void OnConfirmBox(ConfirmBoxHandler handler);
  void OnPromptBox(PromptBoxHandler handler);
  void OnConsoleMessage(ConsoleMessageHandler handler);
  void OnNavigation(NavigationHandler handler);
  void OnCreateView(CreateViewHandler handler);
  void OnDocumentReady(DocumentReadyHandler handler);
  void OnLoadingFinish(LoadingFinishHandler handler);

  // For tests and diagnostics.
  WNDPROC PreviousWndProc() const { return previousWndProc; }
  const CallbackThunks& Thunks() const { return *callbackThunks; }
  Renderer* CurrentRenderer() const { return renderer.get(); }

 private:
  friend struct HostWindowMessages;  // the host window's message handlers (window_proc.cpp)

  void Subclass(HWND window);
  bool StartRepaintThread();
  void AwaitRepaintThreadExit();
  void Register(int index, void* handler);
  void ResizeRenderer(int width, int height);

  // Read by the repaint thread on every pass, hence atomic.
  std::atomic<wkeWebView> webView{nullptr};
  WNDPROC previousWndProc = nullptr;
  std::atomic<HWND> hostWindow{nullptr};
  std::unique_ptr<CallbackThunks> callbackThunks;
  std::unique_ptr<Renderer> renderer;
  // The size the renderer was last given (user-interface thread only).
  int rendererWidth = -1;
  int rendererHeight = -1;
  // Set by the repaint thread as its last act; Destroy waits for it before the view
  // or the object may go away.
  HANDLE repaintThreadExited = nullptr;
};

LRESULT CALLBACK WkeBrowserWindowProcEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI RepaintThreadEntry(LPVOID object);

// Script values as program text and as integers; every caller passes state 0.
std::string JsValueToText(jsExecState state, JsValue value);
int32_t JsValueToInt(jsExecState state, JsValue value);
