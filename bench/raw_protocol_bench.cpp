// The floor under the script round trip: a bare DevTools client on the engine's own
// route (its launch options, its account, Chromium on the pipe of fds 3 and 4), one
// blocking thread that writes Runtime.evaluate and reads until its reply, nothing
// else. Measured in the same run as the browser object's round trip, on the same page
// of the same Chromium, so that the two make a ratio: once with the very command the
// engine sends for the round trip's script (the script wrapped for its text and
// number, as a user's gesture), once with the bare script.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "benchmarks.h"
#include "chromium_process.h"
#include "launch_options.h"
#include "page_scripts.h"

namespace bench {
namespace {

constexpr int kWarmUp = 50;
constexpr int kLoops = 2000;
constexpr int kReplyLimitMs = 20000;
// The script of the browser object's round trip (script_bench.cpp).
constexpr char kScript[] = "document.getElementsByTagName('a').length";

class RawClient {
 public:
  explicit RawClient(wkechromium::ChromiumProcess& process) : process(process) {}

  // Sends one command and reads messages until its reply; answers the reply, or "".
  std::string Call(const std::string& method, const std::string& params, const std::string& session = {}) {
    const int id = ++lastId;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (!session.empty()) message += ",\"sessionId\":\"" + session + "\"";
    message += "}";
    message.push_back('\0');
    for (size_t done = 0; done < message.size();) {
      const ssize_t n = send(process.CommandFd(), message.data() + done, message.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return "";
      done += static_cast<size_t>(n);
    }
    const std::string mark = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
      std::string reply = Read();
      if (reply.empty() || reply.rfind(mark, 0) == 0) return reply;
    }
  }

 private:
  // The next NUL-ended message; "" when the pipe ends or nothing comes in time.
  std::string Read() {
    for (;;) {
      const size_t end = buffered.find('\0');
      if (end != std::string::npos) {
        std::string message = buffered.substr(0, end);
        buffered.erase(0, end + 1);
        return message;
      }
      pollfd fd{process.ReplyFd(), POLLIN, 0};
      if (poll(&fd, 1, kReplyLimitMs) <= 0) return "";
      char chunk[65536];
      const ssize_t n = read(process.ReplyFd(), chunk, sizeof chunk);
      if (n <= 0) return "";
      buffered.append(chunk, static_cast<size_t>(n));
    }
  }

  wkechromium::ChromiumProcess& process;
  std::string buffered;
  int lastId = 0;
};

std::string StringField(const std::string& json, const std::string& key) {
  const std::string mark = "\"" + key + "\":\"";
  const size_t at = json.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size();
  return json.substr(from, json.find('"', from) - from);
}

struct RawFigures {
  double engineCommandNs = -1;  // the command the engine sends
  double bareNs = -1;           // the bare script
};

// Round trips of one command; the mean in ns, or -1 when a reply lacked the value.
double MeanRoundTrip(RawClient& client, const std::string& session, const std::string& params,
                     const std::string& value) {
  for (int i = 0; i < kWarmUp; ++i) client.Call("Runtime.evaluate", params, session);
  const double start = MonotonicMs();
  for (int i = 0; i < kLoops; ++i)
    if (client.Call("Runtime.evaluate", params, session).find(value) == std::string::npos) return -1;
  return (MonotonicMs() - start) * 1e6 / kLoops;
}

// The whole client on one thread, which Chromium's start ties its life to; *error
// says what failed.
RawFigures MeasureRawRoundTrip(std::string* error) {
  RawFigures figures;
  wkechromium::ChromiumProcess process;
  if (!process.MakeProfileFolder()) {
    *error = "no profile folder for the raw client's Chromium";
    return figures;
  }
  if (!process.Start(wkechromium::MakeLaunchOptions(nullptr, process.ProfileFolder()))) {
    *error = "the raw client's Chromium did not start";
    return figures;
  }
  RawClient client(process);
  const std::string created = client.Call("Target.createTarget", "{\"url\":\"" + SiteUrl("/bench") + "\"}");
  const std::string target = StringField(created, "targetId");
  const std::string attached =
      client.Call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}");
  const std::string session = StringField(attached, "sessionId");
  const std::string evaluate = "{\"expression\":\"" + std::string(kScript) + "\",\"returnByValue\":true}";
  // The page is there once the script sees its three anchors.
  const double deadline = MonotonicMs() + 30000;
  bool loaded = false;
  while (!session.empty() && !loaded && MonotonicMs() < deadline) {
    loaded = client.Call("Runtime.evaluate", evaluate, session).find("\"value\":3") != std::string::npos;
    if (!loaded) usleep(10000);
  }
  if (!loaded) {
    *error = "the raw client's page did not load";
  } else {
    const std::string wrapped = nlohmann::json(wkechromium::WrapForValue(kScript)).dump();
    figures.engineCommandNs = MeanRoundTrip(
        client, session, "{\"expression\":" + wrapped + ",\"returnByValue\":true,\"userGesture\":true}",
        "\"value\":[\"3\",3]");
    figures.bareNs = MeanRoundTrip(client, session, evaluate, "\"value\":3");
    if (figures.engineCommandNs < 0 || figures.bareNs < 0)
      *error = "a raw Runtime.evaluate got no reply of the page's value";
  }
  process.Stop();
  return figures;
}

void BM_ScriptRoundTripRaw(benchmark::State& state) {
  RawFigures figures;
  for (auto _ : state) {
    std::string error;
    std::thread client([&] { figures = MeasureRawRoundTrip(&error); });
    client.join();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(figures.engineCommandNs / 1e9);
  }
  state.counters["bare_script_us"] = figures.bareNs / 1e3;
}

}  // namespace

void RegisterRawProtocolBenchmarks() {
  benchmark::RegisterBenchmark("BM_ScriptRoundTrip/raw_protocol", BM_ScriptRoundTripRaw)
      ->Unit(benchmark::kMicrosecond)
      ->UseManualTime()
      ->Iterations(1);
}

}  // namespace bench
