// The front-end walk's screen transitions: the client run in this process
// on a 1280 x 720 stand-in monitor whose recording device only counts its
// calls, playing data/standin/input/FrontEndWalk.script from the title menu
// through the options screens and the game mode into 'InGame'. A
// transition is a frame after which the main flow's state or the set of
// open movies changed, and the two frames after it (the new screen's first
// shown frames); a transition's time is its worst wall-clock frame
// (UpdateFrame).
//
// The walk runs kWalks times in one home folder. The first run is a first
// start: the client writes its start-up presets and option files there
// (each replaced on disk and flushed), which a player's later starts find
// and keep. The measure is the worst transition of the later walks,
// against the goal of 4 ms, a quarter of a 60 Hz frame; the first start's
// own worst is reported beside it.
// Counters: worst_ms, the worst transition frame of the later walks;
// median_ms, their median transition frame; first_start_worst_ms, the
// first walk's worst; frames and transitions of one walk. Standard error
// gets each transition's time in every walk (the first walk's column
// first), in walk order. One client per process at a time: one iteration.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/clientshots/client_shots.h"

#ifndef STANDIN_WALK_SCRIPT
#error "STANDIN_WALK_SCRIPT names the front-end walk's input script"
#endif

namespace {

constexpr int kWalks = 4;

// One transition of a walk: what changed, the frame it showed at and its
// worst frame.
struct WalkTransition {
  std::string what;
  uint32_t frame = 0;
  double worst = 0.0;
};

struct Walk {
  std::vector<WalkTransition> transitions;
  std::vector<double> frames;  // every transition frame
  uint32_t frameCount = 0;
  std::string report;
};

bool RunWalk(const std::string& home, Walk* walk, std::string* error) {
  ClientShotsOptions options;
  ClientShots::UseStandInData(&options);
  options.script = STANDIN_WALK_SCRIPT;
  options.folder = "frontend_walk_benchmark";
  options.until = "InGame";
  options.maxFrames = 36000;
  options.pictures = false;
  options.countCallsOnly = true;
  options.home = home;
  std::string lastState;
  std::vector<std::string> lastOpen;
  uint32_t window = 0;  // transition frames still to count
  options.onFrame = [&](uint32_t frame, double seconds, const std::string& flowState,
                        const std::vector<std::string>& open) {
    walk->frameCount = frame;
    std::vector<std::string> sorted = open;
    std::sort(sorted.begin(), sorted.end());
    if (frame > 1 && (flowState != lastState || sorted != lastOpen)) {
      window = 3;
      std::string what = "'" + lastState + "' -> '" + flowState + "', open:";
      for (const std::string& name : open) what += " " + name;
      walk->transitions.push_back(WalkTransition{what, frame, 0.0});
    }
    lastState = flowState;
    lastOpen = sorted;
    if (window == 0) return;
    --window;
    walk->frames.push_back(seconds);
    walk->transitions.back().worst = std::max(walk->transitions.back().worst, seconds);
  };
  return ClientShots::Run(options, &walk->report, error);
}

double Worst(const std::vector<double>& frames) {
  return frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
}

void BM_FrontEndWalkTransitions(benchmark::State& state) {
  for (auto _ : state) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("frontend_walk_benchmark_" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::vector<Walk> walks(kWalks);
    std::string error;
    for (Walk& walk : walks) {
      if (!RunWalk(home.string(), &walk, &error)) break;
    }
    std::filesystem::remove_all(home, ignored);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<double> later;
    for (int i = 1; i < kWalks; ++i) later.insert(later.end(), walks[i].frames.begin(), walks[i].frames.end());
    std::sort(later.begin(), later.end());
    state.counters["worst_ms"] = Worst(later) * 1e3;
    state.counters["median_ms"] = later.empty() ? 0.0 : later[later.size() / 2] * 1e3;
    state.counters["first_start_worst_ms"] = Worst(walks[0].frames) * 1e3;
    state.counters["frames"] = walks[0].frameCount;
    state.counters["transitions"] = static_cast<double>(walks[0].transitions.size());
    // The walks take the same transitions; one that differs is shown on
    // its own line.
    for (int i = 0; i < kWalks; ++i) {
      for (size_t t = 0; t < walks[i].transitions.size(); ++t) {
        const WalkTransition& mine = walks[i].transitions[t];
        const bool same = t < walks[0].transitions.size() && walks[0].transitions[t].what == mine.what;
        if (i != 0 && same) continue;
        std::string times;
        for (int j = 0; j < kWalks; ++j) {
          const bool match = t < walks[j].transitions.size() && walks[j].transitions[t].what == mine.what;
          char cell[24];
          std::snprintf(cell, sizeof(cell), "%8.3f", match ? walks[j].transitions[t].worst * 1e3 : 0.0);
          times += match ? cell : "       -";
        }
        std::fprintf(stderr, "%s ms  frame %5u  %s%s\n", times.c_str(), mine.frame, mine.what.c_str(),
                     i == 0 ? "" : " (this walk only)");
      }
    }
    std::fputs(walks[kWalks - 1].report.c_str(), stderr);
  }
}
BENCHMARK(BM_FrontEndWalkTransitions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
