// The engine's exported functions over a browser that answers with whatever the input
// says. A stand-in browser on the other end of the pipe reads each command and takes
// the next piece of the input (pieces end at NUL) as its answer:
//   "E..." an error reply whose "error" is the rest (as JSON when it parses);
//   "@..." the rest written as it stands (an event, or any bytes), then the next piece;
//   "!..." the reply a real browser gives to that command;
//   anything else: a reply whose "result" is the piece (as JSON when it parses).
// Once the input is used up every command gets the real browser's reply. The exports
// are then called as the program calls them; none may throw, crash or hang, and
// every string they answer is readable.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "chromium_engine.h"
#include "fuzz_check.h"
#include "notification_queue.h"
#include "protocol_connection.h"
#include "wke.h"
#include "win/windows.h"

using namespace wkechromium;

extern "C" {
void WKE_CALL wkeInitialize();
wkeWebView WKE_CALL wkeCreateWebView();
void WKE_CALL wkeDestroyWebView(wkeWebView);
void WKE_CALL wkeLoadURLW(wkeWebView, const char16_t*);
void WKE_CALL wkeResize(wkeWebView, int, int);
jsValue WKE_CALL wkeRunJSW(wkeWebView, const char16_t*);
const char16_t* WKE_CALL wkeJSToTempStringW(jsExecState, jsValue);
int WKE_CALL wkeJSToInt(jsExecState, jsValue);
const char16_t* WKE_CALL wkeGetTitleW(wkeWebView);
const char16_t* WKE_CALL wkeGetCookieW(wkeWebView);
bool WKE_CALL wkeCanGoBack(wkeWebView);
bool WKE_CALL wkeGoForward(wkeWebView);
int WKE_CALL wkeGetContentWidth(wkeWebView);
int WKE_CALL wkeGetContentHeight(wkeWebView);
bool WKE_CALL wkeFireMouseEvent(wkeWebView, unsigned, int, int, unsigned);
bool WKE_CALL wkeFireContextMenuEvent(wkeWebView, int, int, unsigned);
bool WKE_CALL wkeFireKeyPressEvent(wkeWebView, unsigned, unsigned, bool);
wkeRect WKE_CALL wkeGetCaretRect(wkeWebView);
void WKE_CALL wkeEditorCopy(wkeWebView);
void WKE_CALL wkeEditorPaste(wkeWebView);
void WKE_CALL wkeReload(wkeWebView);
void WKE_CALL wkePaint2(wkeWebView, void*, int);
}

namespace {

using Json = nlohmann::json;

// The other end of the pipe: answers every command from the queue of pieces.
class StandInBrowser {
 public:
  void Feed(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    pieces.clear();
    std::string current;
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        pieces.push_back(current);
        current.clear();
      } else {
        current += static_cast<char>(data[i]);
      }
    }
    if (!current.empty()) pieces.push_back(current);
  }

  void Run(int commandFd, int replyFd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      ssize_t n = read(commandFd, chunk, sizeof chunk);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
      size_t end;
      while ((end = buffer.find('\0')) != std::string::npos) {
        Answer(buffer.substr(0, end), replyFd);
        buffer.erase(0, end + 1);
      }
    }
  }

 private:
  static Json RealResult(const std::string& method) {
    if (method == "Browser.getVersion") return {{"product", "StandIn/1"}};
    if (method == "Target.createTarget") return {{"targetId", "T1"}};
    if (method == "Target.attachToTarget") return {{"sessionId", "S1"}};
    if (method == "Page.getFrameTree") return {{"frameTree", {{"frame", {{"id", "F1"}}}}}};
    if (method == "Runtime.evaluate")
      return {{"result", {{"type", "object"}, {"value", Json::array({"text", 7})}}}};
    return Json::object();
  }

  static Json AsJson(const std::string& text) {
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? Json(text) : parsed;
  }

  static void Write(int fd, const std::string& text) {
    std::string framed = text;
    framed.push_back('\0');
    size_t done = 0;
    while (done < framed.size()) {
      ssize_t n = send(fd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  bool NextPiece(std::string& piece) {
    std::lock_guard<std::mutex> hold(lock);
    if (pieces.empty()) return false;
    piece = std::move(pieces.front());
    pieces.pop_front();
    return true;
  }

  void Answer(const std::string& command, int replyFd) {
    Json parsed = Json::parse(command, nullptr, false);
    FUZZ_CHECK(parsed.is_object() && parsed.contains("id") && parsed.contains("method"));
    Json reply = {{"id", parsed["id"]}};
    if (parsed.contains("sessionId")) reply["sessionId"] = parsed["sessionId"];
    std::string method = parsed["method"].get<std::string>();
    std::string piece;
    while (NextPiece(piece)) {
      if (!piece.empty() && piece[0] == '@') {
        Write(replyFd, piece.substr(1));
        continue;
      }
      if (!piece.empty() && piece[0] == 'E') {
        reply["error"] = AsJson(piece.substr(1));
      } else if (!piece.empty() && piece[0] == '!') {
        reply["result"] = RealResult(method);
      } else {
        reply["result"] = AsJson(piece);
      }
      Write(replyFd, reply.dump(-1, ' ', false, Json::error_handler_t::replace));
      return;
    }
    reply["result"] = RealResult(method);
    Write(replyFd, reply.dump());
  }

  std::mutex lock;  // guards pieces
  std::deque<std::string> pieces;
};

StandInBrowser* browser = nullptr;

void CheckText(const char16_t* text) {
  FUZZ_CHECK(text != nullptr);
  size_t length = 0;
  while (text[length] != 0) ++length;  // readable up to its end
  (void)length;
}

// Runs the messages queued for this thread, as its dispatching would.
void Dispatch() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NotificationQueue::PrepareCurrentThread();
  int commands[2], replies[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) == 0);
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replies) == 0);
  browser = new StandInBrowser();
  std::thread([c = commands[1], r = replies[1]] { browser->Run(c, r); }).detach();
  FUZZ_CHECK(ChromiumEngine::Instance().StartOnPipe(commands[0], replies[0]));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  browser->Feed(data, size);
  wkeWebView view = wkeCreateWebView();
  wkeLoadURLW(view, u"http://www.citybbs.test/");
  wkeResize(view, 40, 30);
  jsValue value = wkeRunJSW(view, u"document.title");
  CheckText(wkeJSToTempStringW(nullptr, value));
  (void)wkeJSToInt(nullptr, value);
  CheckText(wkeGetTitleW(view));
  CheckText(wkeGetCookieW(view));
  (void)wkeCanGoBack(view);
  (void)wkeGoForward(view);
  (void)wkeGetContentWidth(view);
  (void)wkeGetContentHeight(view);
  (void)wkeFireMouseEvent(view, 0x0201, 3, 4, 1);
  (void)wkeFireContextMenuEvent(view, 3, 4, 0);
  (void)wkeFireKeyPressEvent(view, 0x4E2D, 0, false);
  (void)wkeGetCaretRect(view);
  wkeEditorCopy(view);
  wkeEditorPaste(view);
  wkeReload(view);
  uint32_t pixels[40 * 30];
  wkePaint2(view, pixels, 40 * 4);
  Dispatch();
  wkeDestroyWebView(view);
  Dispatch();
  return 0;
}
