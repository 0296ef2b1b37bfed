// Main of every benchmark program: brings the core run-time and the default
// heap up first, as the client does, so that what is measured runs on the
// engine's own memory.
#include <benchmark/benchmark.h>

#include "src/core/memory/early_setup.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
