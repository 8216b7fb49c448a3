// A program that starts the stand-in browser through the pipe route and then only
// waits, to be killed by the test: "pipe_route_host REPORT GRANDCHILD_PID_FILE [x64]"
// (x64: the 64-bit stand-in). REPORT gets the child's process id and the profile folder, one per line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "chromium_process.h"
#include "stand_in_path.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  StandIn which = argc == 4 && std::string(argv[3]) == "x64" ? StandIn::X64 : StandIn::X86;
  wkechromium::ChromiumProcess process;
  if (!process.MakeProfileFolder()) return 3;
  wkechromium::LaunchOptions options{StandInBrowserPath(which),
                                     {std::string("--grandchild=") + argv[2], "--ignore-eof",
                                      "--user-data-dir=" + process.ProfileFolder()}};
  if (!process.Start(options)) return 4;
  FILE* report = std::fopen(argv[1], "w");
  if (!report) return 5;
  std::fprintf(report, "%d\n%s\n", static_cast<int>(process.Pid()), process.ProfileFolder().c_str());
  std::fclose(report);
  for (;;) Sleep(INFINITE);
}
