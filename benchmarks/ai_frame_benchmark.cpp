// All AI passes of a frame with a crowd of AI ships: the flight test's
// headless world near Earth with the stand-in AI ship and N more on a grid
// ahead (with the opponent the ship attacks, N + 2 AI ships), each
// offered five duties (attack on the next ship, patrol,
// formation and wingman on the next, idle) and running its attack (a
// tactic's manoeuvre: its flight and fire commands), each with its
// situation and threat assessments, sensors and obstacle avoidance among
// the ships and 200 rocks. One flight of 20 s per crowd; the frames after
// the first 5 s (the crowd made, sensors fitted, fights joined) are the
// samples: each iteration reports one frame's AI passes (the activity
// update hub) as its time, so the aggregates are those of the frames.
// Counters: the median and the 95th percentile in milliseconds.
//   BM_AIPassesOfAFrame/<N>/<K>  N crowd ships of kind K:
//     K = 0: "StandInAIShip" (N = 19: 21 ships; N = 30: 32 ships, the most
//            the module feature's fixed pools of 32 racks, power plants and
//            target calculators equip);
//     K = 1: "StandInAICrowdShip", the same ship without those pooled
//            modules and the drive that needs the rack (N = 98: 100 ships).
//            Its commands fly and fire with no target slots (no navigation
//            or combat target), and it has no weapons, power plant to
//            balance or drive to jump with; the duties, their choice, the
//            tactics, situation, threat, sensors and avoidance all run.
// Run pinned (taskset), with repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tools/flighttest/flight_test.h"

namespace {

constexpr int32_t kCrowdRocks = 200;
constexpr size_t kWarmUpFrames = 5 * 60;

// The frames of one flight with the crowd, flown once for every
// repetition.
const std::vector<double>& FrameSeconds(int32_t crowdShips, bool crowdKind, std::string* error) {
  static std::map<std::pair<int32_t, bool>, std::vector<double>> flights;
  const std::pair<int32_t, bool> key(crowdShips, crowdKind);
  if (auto found = flights.find(key); found != flights.end()) return found->second;
  std::vector<double>& frames = flights[key];
  flighttest::FlightTestOptions options;
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  options.celestialSource = STANDIN_CELESTIAL_SOURCE;
  options.baseOverlay = STANDIN_BASE_OVERLAY;
  options.shipsOverlay = STANDIN_SHIPS_OVERLAY;
  options.itemsRoot = STANDIN_ITEMS_DATA;
  options.aiOverlay = STANDIN_AI_OVERLAY;
  options.weaponsOverlay = STANDIN_TRAVEL_OVERLAY;
  options.prototype = "StandInAIShip";
  options.crowdShips = crowdShips;
  options.crowdRocks = kCrowdRocks;
  if (crowdKind) options.crowdPrototype = "StandInAICrowdShip";
  // The ship's own attack makes the flight a fight (sensors, weapons).
  if (!flighttest::ParseFlightScript("at 1 attack 0 0 1500 facing\nat 20 end\n", &options.script, error)) {
    return frames;
  }
  if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted) {
    *error = "the resource arena cannot start";
    return frames;
  }
  flighttest::FlightTestResult result;
  std::string log;
  if (flighttest::RunFlightTest(options, &result, &log, error) && result.aiPassSeconds.size() > kWarmUpFrames) {
    frames.assign(result.aiPassSeconds.begin() + kWarmUpFrames, result.aiPassSeconds.end());
  } else if (error->empty()) {
    *error = "the flight recorded too few frames";
  }
  ResourceArena::Stop();
  return frames;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

void BM_AIPassesOfAFrame(benchmark::State& state) {
  std::string error;
  const std::vector<double>& frames = FrameSeconds(static_cast<int32_t>(state.range(0)), state.range(1) != 0, &error);
  if (frames.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    state.SetIterationTime(frames[next]);
    next = (next + 1) % frames.size();
  }
  state.counters["median_ms"] = 1000.0 * Quantile(frames, 0.5);
  state.counters["p95_ms"] = 1000.0 * Quantile(frames, 0.95);
}
BENCHMARK(BM_AIPassesOfAFrame)
    ->Args({19, 0})
    ->Args({30, 0})
    ->Args({98, 1})
    ->UseManualTime()
    ->Iterations(900)
    ->Unit(benchmark::kMillisecond);

}  // namespace
