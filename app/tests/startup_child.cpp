#include "startup_child.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/modules.h"
#include "platform/screen.h"
#include "scripted_control.h"
#include "services/process_end.h"
#include "testing/virtual_clock_fixture.h"
#include "ui/form.h"
#include "ui/timer.h"

namespace shell_test {
namespace {

bool LoginPageRequested(const ScriptedControl& engine) {
  const std::string loginLoad = "\"http://www.citybbs.test/User/Login\"";
  for (const std::string& call : engine.Calls())
    if (call.rfind("wkeLoadURLW(", 0) == 0 && call.find(loginLoad) != std::string::npos) return true;
  return false;
}

}  // namespace

void StartupChild::WriteConfiguration(const std::string& plain) const {
  WriteFile(folder_.Path() + "/config.ini", Enciphered(plain));
}

std::string StartupChild::ValidConfiguration(const platform::testing::LocalHttpServer& server) const {
  return server.Url("/") + "-12345-" + product_ + "-ver.txt-";
}

testing_support::ChildResult StartupChild::Run(const StartupRun& run) const {
  return testing_support::RunInChild(
      [&] {
        if (chdir(folder_.Path().c_str()) != 0) _exit(98);
        platform::SetClockMode(run.clock, run.clockScale);
        platform::SetEngineModule("scripted");
        platform::UseScreen("headless");
        ScriptedControl engine;
        if (!engine.Bind()) _exit(97);
        engine.ScriptedReset();
        InitAppState();
        services::RegisterEndRoutine(MarkedReleaseAppState);
        // At the first message box the configuration has been read: the login page
        // must already be loading then.
        SetStartupMessageBoxHook([&engine, answers = run.answers](const std::string& text, unsigned flags,
                                                                  const std::string& title) mutable {
          std::printf("LOGIN PAGE LOADING|%d\nBOX %u|%s|%s\n", LoginPageRequested(engine), flags, title.c_str(),
                      text.c_str());
          std::fflush(stdout);
          int answer = answers.empty() ? (flags == 4 ? IDNO : IDOK) : answers.front();
          if (!answers.empty()) answers.pop_front();
          return answer;
        });
        std::unique_ptr<ui::Form> form = BuildMainWindow([](ui::Form&) { MainWindowCreated(); });
        uint64_t started = platform::ClockNowMs();
        std::printf("CAPTIONS|%s|%s\n", form->Caption().c_str(), form->Find("logo标签")->Caption().c_str());
        std::printf("PAUSED|%d\nLOCAL VERSION|%s\n", AppState.paused, AppState.localVersion.c_str());
        std::printf("LOGIN PAGE REQUESTED|%d\nHOOK RECORDED|%d\n", LoginPageRequested(engine),
                    AppState.messageHook != nullptr);
        ui::Timer& loginTimer = form->GetTimer("登陆时钟");
        std::printf("LOGIN TIMER|%d\n", loginTimer.Period());
        uint64_t tickedAt = 0;
        loginTimer.onTick = [&] {
          if (!tickedAt) tickedAt = platform::ClockNowMs();
        };
        platform::testing::PumpMessagesUntil([&] { return tickedAt != 0; }, 5000);
        if (tickedAt)
          std::printf("FIRST TICK AFTER|%llu\n", static_cast<unsigned long long>(tickedAt - started));
        else
          std::printf("NO TICK\n");
        std::fflush(stdout);
        _exit(0);
      },
      run.limitSeconds);
}

}  // namespace shell_test
