// The benchmarks of this program, registered in the order they run, and the child
// processes that some of them start to measure a fresh program.
#pragma once

#include <string>

namespace bench {

void RegisterPaintBenchmarks();
void RegisterScriptBenchmarks();
void RegisterRawProtocolBenchmarks();
void RegisterHarvestBenchmarks();
void RegisterStartupBenchmarks();
void RegisterIdleBenchmarks();
void RegisterTypingBenchmarks();
void RegisterAnimationBenchmarks();

// Child sides; each prints its figures as lines on standard output and answers the
// exit code.
int RunHarvestChild(const std::string& engine, int runs);
int RunStartupChild(bool measureMemory);

}  // namespace bench
