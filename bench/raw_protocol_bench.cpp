// The floor under the script round trip: a bare DevTools client on the engine's own
// route (its launch options, its account, Chromium on the pipe of fds 3 and 4), one
// blocking thread that writes Runtime.evaluate of the round trip's script and reads
// until its reply, nothing else. Measured in the same run as the browser object's
// round trip, on the same page of the same Chromium, so that the two make a ratio.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench_support.h"
#include "benchmarks.h"
#include "chromium_process.h"
#include "launch_options.h"

namespace bench {
namespace {

constexpr int kWarmUp = 50;
constexpr int kLoops = 2000;
constexpr int kReplyLimitMs = 20000;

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

// The whole client on one thread, which Chromium's start ties its life to: the mean
// round trip in ns, or a negative value with *error set.
double MeasureRawRoundTrip(std::string* error) {
  wkechromium::ChromiumProcess process;
  if (!process.MakeProfileFolder()) {
    *error = "no profile folder for the raw client's Chromium";
    return -1;
  }
  if (!process.Start(wkechromium::MakeLaunchOptions(nullptr, process.ProfileFolder()))) {
    *error = "the raw client's Chromium did not start";
    return -1;
  }
  RawClient client(process);
  double meanNs = -1;
  const std::string created = client.Call("Target.createTarget", "{\"url\":\"" + SiteUrl("/bench") + "\"}");
  const std::string target = StringField(created, "targetId");
  const std::string attached =
      client.Call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}");
  const std::string session = StringField(attached, "sessionId");
  const std::string evaluate =
      "{\"expression\":\"document.getElementsByTagName('a').length\",\"returnByValue\":true}";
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
    for (int i = 0; i < kWarmUp; ++i) client.Call("Runtime.evaluate", evaluate, session);
    bool all = true;
    const double start = MonotonicMs();
    for (int i = 0; i < kLoops && all; ++i)
      all = client.Call("Runtime.evaluate", evaluate, session).find("\"value\":3") != std::string::npos;
    if (all)
      meanNs = (MonotonicMs() - start) * 1e6 / kLoops;
    else
      *error = "a raw Runtime.evaluate got no reply of the page's value";
  }
  process.Stop();
  return meanNs;
}

void BM_ScriptRoundTripRaw(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    double meanNs = -1;
    std::thread client([&] { meanNs = MeasureRawRoundTrip(&error); });
    client.join();
    if (meanNs <= 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(meanNs / 1e9);
  }
}

}  // namespace

void RegisterRawProtocolBenchmarks() {
  benchmark::RegisterBenchmark("BM_ScriptRoundTrip/raw_protocol", BM_ScriptRoundTripRaw)
      ->Unit(benchmark::kMicrosecond)
      ->UseManualTime()
      ->Iterations(1);
}

}  // namespace bench
