// The scripted engine's views, its fixture store and the delivery of notifications.
// Everything here runs on the thread that owns a view, except the dirty flag, which
// the repaint thread reads.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "page_document.h"
#include "wke.h"
#include "wke_notifications.h"

// The engine's string object behind wkeString handles.
struct wkeStringTag {
  std::u16string text;
};

namespace scripted {

// Entries a view's history keeps, as Chromium's session history does.
constexpr size_t kMaxHistoryEntries = 50;

using Notification = wke::Notification;
using Registration = wke::NotificationSlot;

struct PendingLoad {
  std::string url;
  std::optional<std::string> html;  // given HTML instead of a fixture lookup
  int navigationType = WKE_NAVIGATION_TYPE_OTHER;
  int historyMove = 0;  // -1 back, +1 forward, 0 a new entry
  bool keepHistory = false;  // a reload
};

struct LoadState {
  bool loading = false;
  bool succeeded = false;
  bool failed = false;
  bool completed = false;
  bool documentReady = false;
};

class ScriptedView {
 public:
  ScriptedView(int id, unsigned ownerThread);
  ~ScriptedView();

  wkeWebView Handle() { return reinterpret_cast<wkeWebView>(this); }

  void RequestLoad(PendingLoad load);
  // Runs the pending load with its notifications; false when none was pending.
  bool RunPending();
  void CancelPending();

  void Resize(int newWidth, int newHeight);
  void Paint(void* bits, int pitch);
  int ContentWidth() const;
  int ContentHeight() const;

  // Raising notifications; each answers the callback's answer or -1 when nothing is
  // registered.
  int RaiseTitleChanged(const std::string& title);
  int RaiseURLChanged(const std::string& url);
  int RaiseAlert(const std::string& message);
  int RaiseConfirm(const std::string& message);
  int RaisePrompt(const std::string& message, const std::string& defaultReply, std::string* reply);
  int RaiseConsole(int source, int type, int level, const std::string& message, const std::string& url, int line);
  int RaiseNavigation(int navigationType, const std::string& url);
  int RaiseCreateView(const wkeNewViewInfo& info);
  int RaiseDocumentReady(const std::string& url, int frameState, int mainFrameState);
  int RaiseLoadingFinish(const std::string& url, int result, const std::string& reason);
  int RaisePaintUpdated(int x, int y, int areaWidth, int areaHeight);

  const int id;
  const unsigned ownerThread;
  HWND notifier = nullptr;
  HWND host = nullptr;
  bool transparent = false;
  int width = 0;
  int height = 0;
  std::atomic<bool> dirty{false};
  PageDocument document;
  LoadState state;
  bool alertsSilenced = false;
  std::string bodyOverflow;
  std::vector<std::string> history;
  int historyIndex = -1;
  std::optional<PendingLoad> pending;
  std::string userAgent;
  bool cookieEnabled = true;
  float mediaVolume = 1.0f;
  float zoomFactor = 1.0f;
  bool editable = false;
  uint32_t paintSeed = 0;
  wke::NotificationSlots registrations;

 private:
  Registration& Registered(Notification which) { return registrations[which]; }
  void PostNotify();
  void ReleasePaintSurface();

  // Transparent mode: the memory DC the paint-updated notification hands out.
  HDC paintDc = nullptr;
  HGDIOBJ paintBitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  void* paintBits = nullptr;
  int paintWidth = 0;
  int paintHeight = 0;
};

class ViewRegistry {
 public:
  static ViewRegistry& Instance();
  ScriptedView* Create();
  void Destroy(wkeWebView view);
  ScriptedView* Find(wkeWebView view);
  int IdOf(wkeWebView view);
  int Count();
  ScriptedView* Last();

 private:
  std::mutex lock;  // views are made on one thread and looked up from the repaint thread
  std::vector<std::unique_ptr<ScriptedView>> views;
  int nextId = 1;
};

struct Fixture {
  std::string html;
  bool present = false;
  bool fail = false;
  int contentWidth = -1;
  int contentHeight = -1;
};

// Test-given pages and answers. Used on the test's thread only.
class FixtureStore {
 public:
  static FixtureStore& Instance();
  void Reset();

  std::map<std::string, Fixture> pages;
  std::map<std::string, int> answers;
  wkeRect caret{0, 0, 0, 0};
  std::optional<std::string> cookie;
  std::vector<std::string> clicks;
  std::vector<uint8_t> settingsImage;

  std::optional<int> Answer(const char* function) const;
  const Fixture* Page(const std::string& url) const;
};

}  // namespace scripted
