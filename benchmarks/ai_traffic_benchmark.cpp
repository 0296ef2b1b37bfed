// The AI passes of a busy location's frames:
//   BM_AIPassesBusyLocation  one frame's AI passes (the activity update hub:
//                            the AI ships' units, pilots, duties, commands,
//                            behaviours and assessments, and the location's
//                            populations) in aisim's flight of the busy
//                            traffic keeper (data/standin/ai/
//                            StandInTraffic.xml) round the player's ship in
//                            supercruise, whose two offences bring police
//                            in, over the frames from the first
//                            with the most ships the flight holds on; each
//                            repetition flies the flight afresh and reports
//                            its frames as manual times; the counter
//                            "ships" is how many were fully live then,
//                            "max_ms" the slowest frame's passes; the
//                            argument 1 flies the crowd keeper instead
//                            (data/standin/ai/StandInTraffic.xml: the 25
//                            random groups alone, about 100 ships), whose
//                            role models are all made as the crowd ship
//                            "StandInTrafficCrowdShip" (no pooled
//                            modules, so that every ship goes live);
//   BM_BehaviourPassesBusyLocation  the behaviours' lists alone in the same
//                            frames (the 24 behaviour classes with update
//                            lists).
// The aims: every AI pass of a frame within 3 ms, the behaviours within
// 0.5 ms. Run pinned, with
// interleaved repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/ai_pilots/cruise_patrol.h"
#include "game/ai_pilots/duty_behaviours.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/piracy_behaviours.h"
#include "game/ai_pilots/scan_behaviours.h"
#include "game/ai_pilots/self_preservation.h"
#include "game/ai_pilots/situation_commands.h"
#include "game/ai_pilots/station_behaviours.h"
#include "src/core/memory/resource_arena.h"
#include "tools/flighttest/flight_test.h"

namespace {

template <class... T>
std::vector<const void*> ListKeys() {
  return {static_cast<const void*>(&UpdatingActivity<T>::ListKey())...};
}

// The behaviours that run an update list (AIRespondToTransmission and
// PatrolHere run none).
std::vector<const void*> BehaviourLists() {
  return ListKeys<AIAttackTarget, AICapitalShip, AICargoManagement, AICruisePatrol, AIDockAtStation, AIDocked,
                  AIEjectCargo, AIJumpAway, AIFlee, AIMineAsteroids, AIPassThrough, AIPirate, AIPiracyResponse,
                  AIRandomChatter, AIScanReaction, AIScanShips, AIScoopCargo, AITimedStateChange, AIWaitNearStation,
                  AttackNearestHostile, SelfPreservation, CheckParentSituation, AIReactions,
                  AIPerformActionConditional>();
}

struct Frames {
  std::vector<double> seconds;
  std::vector<double> behaviours;
  uint32_t ships = 0;
  std::string error;
};

Frames FlyBusyLocation(bool crowd) {
  flighttest::FlightTestOptions options;
  Frames frames;
  const std::string keeper = crowd ? "StandInCrowdTrafficKeeper" : "StandInBusyTrafficKeeper";
  if (!flighttest::ParseFlightScript("at 0 ambient 5000 60 lawful\nat 0 traffic " + keeper +
                                         "\n"
                                         "at 1 offence 2 1000 unwitnessed\nat 2 offence 1 1000 witnessed\nat 300 end\n",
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
  if (crowd) options.trafficCrowdPrototype = "StandInTrafficCrowdShip";
  // Every frame's figure with the count it had; only the frames with the
  // most ships are kept.
  struct Frame {
    uint32_t ships;
    double seconds, behaviours;
  };
  std::vector<Frame> all;
  options.behaviourLists = BehaviourLists();
  options.aiPassProbe = [&](double, double seconds, double behaviours, uint32_t ships) {
    all.push_back({ships, seconds, behaviours});
  };
  flighttest::FlightTestResult result;
  std::string log;
  if (!flighttest::RunFlightTest(options, &result, &log, &frames.error)) return frames;
  for (const Frame& frame : all) frames.ships = std::max(frames.ships, frame.ships);
  for (const Frame& frame : all) {
    if (frame.ships != frames.ships) continue;
    frames.seconds.push_back(frame.seconds);
    frames.behaviours.push_back(frame.behaviours);
  }
  return frames;
}

// Argument 1: the behaviours' lists alone; 0: every AI pass. The range:
// 0, the traffic's own models; 1, the crowd ship in their place.
void RunFrames(benchmark::State& state, bool behavioursOnly) {
  if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("the resource arena cannot start");
    return;
  }
  const Frames frames = FlyBusyLocation(state.range(0) != 0);
  ResourceArena::Stop();
  const std::vector<double>& seconds = behavioursOnly ? frames.behaviours : frames.seconds;
  if (seconds.empty()) {
    state.SkipWithError(("the flight did not fly: " + frames.error).c_str());
    return;
  }
  size_t next = 0;
  for (auto _ : state) state.SetIterationTime(seconds[next++ % seconds.size()]);
  state.counters["ships"] = frames.ships;
  state.counters["frames"] = static_cast<double>(seconds.size());
  // The slowest frame's passes, in milliseconds.
  state.counters["max_ms"] = 1000.0 * *std::max_element(seconds.begin(), seconds.end());
}

void BM_AIPassesBusyLocation(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_AIPassesBusyLocation)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BehaviourPassesBusyLocation(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_BehaviourPassesBusyLocation)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
