// The front-end walk's screen transitions: the client run in this process
// on a 1280 x 720 stand-in monitor whose recording device only counts its
// calls, playing data/standin/input/FrontEndWalk.script from the title menu
// through the options screens and the game mode into 'InGame'. A
// transition is a frame after which the main flow's state or the set of
// open movies changed, and the two frames after it (the new screen's first
// shown frames); the measure is the worst wall-clock frame (UpdateFrame) of
// all transitions, against the goal of 4 ms, a quarter of a 60 Hz frame.
// Counters: worst_ms, the worst transition frame; median_ms, the median
// transition frame; frames and transitions of the run. Where the worst
// frame was goes to standard error. One client per process: one
// iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/clientshots/client_shots.h"

#ifndef STANDIN_WALK_SCRIPT
#error "STANDIN_WALK_SCRIPT names the front-end walk's input script"
#endif

namespace {

void BM_FrontEndWalkTransitions(benchmark::State& state) {
  for (auto _ : state) {
    ClientShotsOptions options;
    ClientShots::UseStandInData(&options);
    options.script = STANDIN_WALK_SCRIPT;
    options.folder = "frontend_walk_benchmark";
    options.until = "InGame";
    options.maxFrames = 36000;
    options.pictures = false;
    options.countCallsOnly = true;
    std::string lastState;
    std::vector<std::string> lastOpen;
    uint32_t window = 0;  // transition frames still to count
    uint32_t frames = 0, transitions = 0;
    double worst = 0.0;
    std::string worstWhere;
    std::vector<double> transitionFrames;
    options.onFrame = [&](uint32_t frame, double seconds, const std::string& flowState,
                          const std::vector<std::string>& open) {
      frames = frame;
      std::vector<std::string> sorted = open;
      std::sort(sorted.begin(), sorted.end());
      if (frame > 1 && (flowState != lastState || sorted != lastOpen)) {
        ++transitions;
        window = 3;
      }
      lastState = flowState;
      lastOpen = sorted;
      if (window == 0) return;
      --window;
      transitionFrames.push_back(seconds);
      if (seconds > worst) {
        worst = seconds;
        worstWhere = "frame " + std::to_string(frame) + " in '" + flowState + "'";
      }
    };
    std::string report, error;
    if (!ClientShots::Run(options, &report, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::sort(transitionFrames.begin(), transitionFrames.end());
    const double median = transitionFrames.empty() ? 0.0 : transitionFrames[transitionFrames.size() / 2];
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["median_ms"] = median * 1e3;
    state.counters["frames"] = frames;
    state.counters["transitions"] = transitions;
    std::fprintf(stderr, "worst transition frame: %.3f ms at %s; %s", worst * 1e3, worstWhere.c_str(), report.c_str());
  }
}
BENCHMARK(BM_FrontEndWalkTransitions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
