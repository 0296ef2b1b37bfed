// The front-end walk's screen transitions: the client run in this process
// on a 1280 x 720 stand-in monitor whose recording device only counts its
// calls, playing data/standin/input/FrontEndWalk.script from the title menu
// through the options screens and the game mode into 'InGame'. A
// transition is a frame after which the main flow's state or the set of
// open movies changed, and the two frames after it (the new screen's first
// shown frames); the measure is the worst wall-clock frame (UpdateFrame) of
// all transitions, against the goal of 4 ms, a quarter of a 60 Hz frame.
// Counters: worst_ms, the worst transition frame; median_ms, the median
// transition frame; frames and transitions of the run. Each transition's
// worst frame goes to standard error, worst first. One client per
// process: one iteration.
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
    std::vector<double> transitionFrames;
    // Each transition: its worst frame, the frame it showed at, and what
    // changed.
    struct Transition {
      double worst = 0.0;
      uint32_t frame = 0;
      std::string what;
    };
    std::vector<Transition> each;
    options.onFrame = [&](uint32_t frame, double seconds, const std::string& flowState,
                          const std::vector<std::string>& open) {
      frames = frame;
      std::vector<std::string> sorted = open;
      std::sort(sorted.begin(), sorted.end());
      if (frame > 1 && (flowState != lastState || sorted != lastOpen)) {
        ++transitions;
        window = 3;
        std::string what = "'" + lastState + "' -> '" + flowState + "', open:";
        for (const std::string& name : open) what += " " + name;
        each.push_back(Transition{0.0, frame, what});
      }
      lastState = flowState;
      lastOpen = sorted;
      if (window == 0) return;
      --window;
      transitionFrames.push_back(seconds);
      worst = std::max(worst, seconds);
      each.back().worst = std::max(each.back().worst, seconds);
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
    std::sort(each.begin(), each.end(), [](const Transition& a, const Transition& b) { return a.worst > b.worst; });
    for (const Transition& t : each) {
      std::fprintf(stderr, "%8.3f ms  frame %5u  %s\n", t.worst * 1e3, t.frame, t.what.c_str());
    }
    std::fputs(report.c_str(), stderr);
  }
}
BENCHMARK(BM_FrontEndWalkTransitions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
