// The AI passes of a busy location's frames:
//   BM_AIPassesBusyLocation  one frame's AI passes (the activity update hub:
//                            the AI ships' units, pilots, duties, commands,
//                            behaviours and assessments, and the location's
//                            populations) in aisim's flight of the busy
//                            traffic keeper (data/standin/ai/
//                            StandInTraffic.xml) round the player's ship in
//                            supercruise, over the frames from the first
//                            with the most ships the flight holds on; each
//                            repetition flies the flight afresh and reports
//                            its frames as manual times; the counter
//                            "ships" is how many were fully live then,
//                            "max_ms" the slowest frame's passes.
// The aim: every AI pass of a frame within 3 ms. Run pinned, with
// interleaved repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tools/flighttest/flight_test.h"

namespace {

struct Frames {
  std::vector<double> seconds;
  uint32_t ships = 0;
  std::string error;
};

Frames FlyBusyLocation() {
  flighttest::FlightTestOptions options;
  Frames frames;
  if (!flighttest::ParseFlightScript("at 0 ambient 5000 60 lawful\nat 0 traffic StandInBusyTrafficKeeper\nat 300 end\n",
                                     &options.script, &frames.error)) {
    return frames;
  }
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  options.celestialSource = STANDIN_CELESTIAL_SOURCE;
  options.baseOverlay = STANDIN_BASE_OVERLAY;
  options.shipsOverlay = STANDIN_SHIPS_OVERLAY;
  options.itemsRoot = STANDIN_ITEMS_DATA;
  options.aiOverlay = STANDIN_AI_OVERLAY;
  options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.weaponsOverlay = STANDIN_TRAVEL_OVERLAY;
  options.trafficOverlay = STANDIN_TRAFFIC_OVERLAY;
  options.prototype = "StandInAmbientShip";
  // Every frame's figure with the count it had; only the frames with the
  // most ships are kept.
  std::vector<std::pair<uint32_t, double>> all;
  options.aiPassProbe = [&](double, double seconds, uint32_t ships) { all.emplace_back(ships, seconds); };
  flighttest::FlightTestResult result;
  std::string log;
  if (!flighttest::RunFlightTest(options, &result, &log, &frames.error)) return frames;
  for (const auto& [ships, seconds] : all) frames.ships = std::max(frames.ships, ships);
  for (const auto& [ships, seconds] : all) {
    if (ships == frames.ships) frames.seconds.push_back(seconds);
  }
  return frames;
}

void BM_AIPassesBusyLocation(benchmark::State& state) {
  if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("the resource arena cannot start");
    return;
  }
  const Frames frames = FlyBusyLocation();
  ResourceArena::Stop();
  if (frames.seconds.empty()) {
    state.SkipWithError(("the flight did not fly: " + frames.error).c_str());
    return;
  }
  size_t next = 0;
  for (auto _ : state) state.SetIterationTime(frames.seconds[next++ % frames.seconds.size()]);
  state.counters["ships"] = frames.ships;
  state.counters["frames"] = static_cast<double>(frames.seconds.size());
  // The slowest frame's passes, in milliseconds.
  state.counters["max_ms"] = 1000.0 * *std::max_element(frames.seconds.begin(), frames.seconds.end());
}
BENCHMARK(BM_AIPassesBusyLocation)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
