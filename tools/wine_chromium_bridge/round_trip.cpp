// Measures a script evaluation's round trip through the Windows engine's pipe route
// with the bridge as its browser: "round_trip BRIDGE [COUNT]" prints the median and
// the 90th percentile in microseconds. Its Linux counterpart, round_trip_linux.py,
// measures the same over the Linux pipe; measure_round_trip.sh runs both.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chromium_process.h"
#include "devtools_pipe.h"

namespace {

// Shared between the reader thread, which files each reply under its id, and Call, which waits for
// the id it sent and then removes it.
std::mutex lock;
std::condition_variable arrived;
std::map<int, std::string> replies;

// Reads the number after the first "id": in the message, up to 12 characters; returns -1 when
// there is none, so messages without an id are dropped by the reader.
int IdOf(std::string_view message) {
  size_t at = message.find("\"id\":");
  return at == std::string::npos ? -1 : std::atoi(std::string(message.substr(at + 5, 12)).c_str());
}

// Returns the first string value of "name":"...", cut at the next quote, or an empty string when
// the key is absent.
std::string Field(const std::string& message, const std::string& name) {
  std::string key = "\"" + name + "\":\"";
  size_t at = message.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return message.substr(at, message.find('"', at) - at);
}

// Sends the request with the given id, then waits up to 30 seconds; if no reply came, indexing
// creates an empty entry that is erased, so the caller gets an empty string.
std::string Call(wkechromium::DevToolsPipe& pipe, int id, const std::string& body) {
  pipe.Send("{\"id\":" + std::to_string(id) + "," + body + "}");
  std::unique_lock<std::mutex> hold(lock);
  arrived.wait_for(hold, std::chrono::seconds(30), [&] { return replies.count(id) > 0; });
  std::string reply = replies[id];
  replies.erase(id);
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // A non-numeric COUNT gives 0: only the 20 warm-up runs happen, no timing is kept, and main
  // returns 5.
  int count = argc > 2 ? std::atoi(argv[2]) : 500;
  wkechromium::ChromiumProcess process;
  if (!process.MakeProfileFolder()) return 3;
  std::vector<std::string> switches = {"--headless", "--remote-debugging-pipe", "--disable-gpu",
                                       "--no-first-run", "--user-data-dir=" + process.ProfileFolder(),
                                       "about:blank"};
  if (!process.Start(wkechromium::LaunchOptions{argv[1], switches})) return 4;
  wkechromium::DevToolsPipe pipe;
  pipe.Attach(process.CommandFd(), process.ReplyFd());
  std::thread reader([&] {
    pipe.RunReader(
        [](std::string_view message) {
          int id = IdOf(message);
          if (id < 0) return;
          std::lock_guard<std::mutex> hold(lock);
          replies[id] = std::string(message);
          arrived.notify_all();
        },
        [] {}, 100);
  });
  std::string targets = Call(pipe, 1, "\"method\":\"Target.getTargets\"");
  std::string target = Field(targets, "targetId");
  std::string attached =
      Call(pipe, 2, "\"method\":\"Target.attachToTarget\",\"params\":{\"targetId\":\"" + target + "\",\"flatten\":true}");
  std::string session = Field(attached, "sessionId");
  std::vector<double> micros;
  // Twenty extra runs are made and their timings dropped: with COUNT 500, 520 calls and 500
  // timings.
  for (int i = 0; i < count + 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    // Ids start at 100 so they never meet the ids 1 and 2 used above.
    std::string reply = Call(pipe, 100 + i,
                             "\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1+1\"},\"sessionId\":\"" +
                                 session + "\"");
    auto took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    // A missing value 2, including an empty reply after a timeout, ends the loop; timings already
    // taken are still reported.
    if (reply.find("\"value\":2") == std::string::npos) {
      std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
      break;
    }
    if (i >= 20) micros.push_back(took);  // the first ones warm up
  }
  pipe.Close();
  reader.join();
  process.Stop();
  if (micros.empty()) return 5;
  std::sort(micros.begin(), micros.end());
  // The median is at index size/2 and p90 at size*9/10 of the sorted timings: for 500, indices 250
  // and 450.
  std::printf("bridge (Windows program under Wine): %zu evaluations, median %.0f us, p90 %.0f us\n", micros.size(),
              micros[micros.size() / 2], micros[micros.size() * 9 / 10]);
  return 0;
}
