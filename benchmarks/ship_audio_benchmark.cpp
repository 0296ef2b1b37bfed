// The ship and cockpit sound's audio frame, each beside its dispatch floor:
// - 32 ships, each with its ship sound component, reporter, supercruise and
//   hyperspace charges, contacts' sound, four thrusters, four weapon mounts
//   and a countermeasure mount, flying in normal flight with their speeds,
//   rotations and thrust changing every frame: one audio frame is the
//   normal-flight hub (the components and, through their channels, the
//   reporters), the frame update hub (thrusters, charges, contacts,
//   reporters) and the frame end hub (the mounts and their weapons) (goal:
//   0.5 ms); the floor runs the same three hubs with as many subscribers,
//   hub by hub, as the ships' run counts on them, whose handlers do
//   nothing;
// - the player's cockpit sound component, its reporter, the docking
//   assist's sound and the ship's lock-on sound with two locking weapons,
//   the pilot's controls and the locks changing, one frame of the frame
//   update hub (goal: 30 us), beside the same count of empty subscribers.
// The ships stand on the audio scene tool's kit (the real audio service on
// the sound kit's null output, the stand-in banks) and scripted neighbours.
// The ships' run reports its entries per hub ("hubA", "update", "end") and
// the floor the handlers it ran a frame.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCHMARKS=ON
//   ninja -C build-bench ship_audio_benchmark
//   taskset -c 2 build-bench/benchmarks/ship_audio_benchmark --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/object_prototype.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/hardpoint_audio_component.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/audioscene/scene_cockpit.h"
#include "tools/audioscene/scene_ship.h"
#include "tools/audioscene/scene_values.h"
#include "tools/audioscene/ship_objects.h"

namespace {

constexpr uint32_t kShips = 32;
constexpr uint32_t kThrusters = 4;
constexpr uint32_t kMounts = 4;
constexpr float kStep = 1.0f / 60.0f;

// The stand-in kit with the scene tool's ship emitter sets read.
class Kit {
 public:
  bool Start() {
    AudioSceneOptions options;
    options.bankFolder = STANDIN_AUDIO_BANKS;
    options.dataFolder = STANDIN_AUDIO_DATA;
    if (!kit.Start(options, kStep, &error)) return false;
    std::string text;
    std::vector<AudioDataResource> resources;
    if (!scene_values::ReadFile(std::string(STANDIN_AUDIO_DATA) + "/scenes/StandInShipEmitters.xml", &text) ||
        !CompileAudioData(text, &resources, &error)) {
      return false;
    }
    const std::pair<const char*, AudioEmitterSetData*> wanted[] = {{"StandInShip_Emitters", &sets.ship},
                                                                   {"StandInShip_Hardpoint", &sets.mount},
                                                                   {"StandInCockpit_Emitters", &cockpit}};
    for (uint32_t i = 0; i < 3; ++i) {
      for (const AudioDataResource& r : resources) {
        if (r.name != wanted[i].first) continue;
        oStringA reason;
        if (!images[i].Place(r.block) ||
            !ReadAudioEmitterSet(reinterpret_cast<const AudioEmittersRecord*>(images[i].Data()), wanted[i].second,
                                 &reason)) {
          error = reason.Text();
          return false;
        }
      }
    }
    return true;
  }

  AudioSceneKit kit;
  SceneShipSets sets;
  AudioEmitterSetData cockpit;
  ArenaImage images[3];
  std::string error;
};

// The entries of a hub's lists, live or queued to join at its next run.
uint32_t Entries(const SubscriberHub& hub) {
  uint32_t count = 0;
  for (const ComponentUpdateSystem* list = hub.FirstList(); list != nullptr; list = list->NextInHub()) {
    count += list->LiveCount() + list->PendingCount();
  }
  return count;
}

// The ships' entries on the three hubs, as their run counted them (the
// floor subscribes as many; the ships' run comes first).
struct HubEntries {
  uint32_t hubA = 0, update = 0, end = 0;
};
HubEntries gShipEntries;

// Subscribers of the three hubs whose handlers do nothing.
class Idle {
 public:
  bool On(float) {
    ++calls;
    return false;
  }
  static inline uint64_t calls = 0;
  UpdateSlot local;
  SubscriberSlot frame;
  SubscriberSlot end;
  static const UpdatePassInvoker& LocalKey() {
    static const UpdatePass<Idle, &Idle::local, float, &Idle::On> key;
    return key;
  }
  static const UpdatePassInvoker& FrameKey() {
    static const UpdatePass<Idle, &Idle::frame, float, &Idle::On> key;
    return key;
  }
  static const UpdatePassInvoker& EndKey() {
    static const UpdatePass<Idle, &Idle::end, float, &Idle::On> key;
    return key;
  }
};

// The ships' neighbours change every frame: speed, pitch and thrust.
void Move(std::vector<std::unique_ptr<SceneShip>>& ships, uint32_t frame) {
  for (size_t i = 0; i < ships.size(); ++i) {
    const float phase = static_cast<float>(frame) * 0.05f + static_cast<float>(i);
    SceneShipFakes& f = ships[i]->fakes;
    f.drive.speed = f.physics.speed = 50.0f + 40.0f * std::sin(phase);
    f.drive.pitch = 0.5f * std::cos(phase);
    for (float* thrust : ships[i]->thrust) *thrust = 0.5f + 0.5f * std::sin(phase * 1.3f);
  }
}

void BM_ShipSound32Ships(benchmark::State& state) {
  // The ships' objects go with the kit, before the flight's hubs and the
  // neighbours' component type.
  ComponentType<SceneShipServices> services{SceneShipServices::kClassName, 64};
  SceneFlight flight;
  Kit kit;
  std::vector<std::unique_ptr<SceneShip>> ships;
  std::string error;
  bool made = kit.Start();
  for (uint32_t i = 0; made && i < kShips; ++i) {
    ships.push_back(std::make_unique<SceneShip>());
    const oVector4 at(40.0f * static_cast<float>(i % 8), 0.0f, 60.0f * static_cast<float>(i / 8), 1.0f);
    made = ships.back()->Make(kit.kit, kit.sets, &flight, i == 0, at, kThrusters, kMounts, false, &error);
  }
  if (!made) {
    state.SkipWithError((kit.error + error).c_str());
    return;
  }
  for (auto& ship : ships) {
    for (HardpointAudioComponent* mount : ship->mounts) mount->Activate();
  }
  // The emitters come on and the entries reach the kit before the loop.
  for (uint32_t frame = 0; frame < 30; ++frame) kit.kit.Update(kStep);
  // The hubs' entries. The loop runs the frame end's weapon mounts one by
  // one (that hub also holds the kit's audio service), so the floor takes
  // as many.
  uint32_t mountSlots = 0;
  for (auto& ship : ships) mountSlots += static_cast<uint32_t>(ship->mounts.size());
  gShipEntries = {Entries(flight.hubA), Entries(gFrameUpdateHub), mountSlots};
  state.counters["hubA"] = gShipEntries.hubA;
  state.counters["update"] = gShipEntries.update;
  state.counters["end"] = gShipEntries.end;
  // Argument 0 runs the whole frame; 1, 2 and 3 only the normal-flight, the
  // frame update or the frame end hub (where the time goes). The mounts'
  // frame end is called mount by mount: the frame end hub also runs the
  // audio service's own frame (the kit's mix), which is not the ships'.
  const int64_t part = state.range(0);
  uint32_t frame = 0;
  float dt = kStep;
  for (auto _ : state) {
    Move(ships, frame++);
    if (part == 0 || part == 1) flight.Run(dt);
    if (part == 0 || part == 2) gFrameUpdateHub.Run(&dt);
    if (part == 0 || part == 3) {
      for (auto& ship : ships) ship->FrameEnd(dt);
    }
  }
  for (auto& ship : ships) ship->Stop();
  kit.kit.Stop();
}
BENCHMARK(BM_ShipSound32Ships)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_DispatchFloor32Ships(benchmark::State& state) {
  // As many subscribers on each hub as the ships' run counted there (on
  // the frame end hub, the weapon mounts its loop runs).
  if (gShipEntries.update == 0) {
    state.SkipWithError("the ships' run did not count its entries");
    return;
  }
  SceneFlight flight;
  std::vector<std::unique_ptr<Idle>> idle;
  const uint32_t most = std::max({gShipEntries.hubA, gShipEntries.update, gShipEntries.end});
  for (uint32_t i = 0; i < most; ++i) idle.push_back(std::make_unique<Idle>());
  for (uint32_t i = 0; i < gShipEntries.hubA; ++i) {
    idle[i]->local.BindHub(&flight.hubA);
    SubscriberSlot::SubscribeLocal(idle[i]->local, Idle::LocalKey());
  }
  for (uint32_t i = 0; i < gShipEntries.update; ++i)
    SubscriberSlot::SubscribeFrameUpdate(idle[i]->frame, Idle::FrameKey());
  for (uint32_t i = 0; i < gShipEntries.end; ++i) {
    SubscriberSlot::SubscribeHub(idle[i]->end, gFrameEndHub, Idle::EndKey());
  }
  float dt = kStep;
  Idle::calls = 0;
  for (auto _ : state) {
    flight.Run(dt);
    gFrameUpdateHub.Run(&dt);
    gFrameEndHub.Run(&dt);
  }
  state.counters["handlers"] = static_cast<double>(Idle::calls) / static_cast<double>(state.iterations());
  for (uint32_t i = 0; i < most; ++i) {
    if (i < gShipEntries.hubA) SubscriberSlot::UnsubscribeLocal(idle[i]->local, Idle::LocalKey());
    if (i < gShipEntries.update) SubscriberSlot::UnsubscribeFrameUpdate(idle[i]->frame, Idle::FrameKey());
    if (i < gShipEntries.end) SubscriberSlot::UnsubscribeHub(idle[i]->end, gFrameEndHub, Idle::EndKey());
  }
}
BENCHMARK(BM_DispatchFloor32Ships)->Unit(benchmark::kMicrosecond);

void BM_CockpitSound(benchmark::State& state) {
  ComponentType<SceneShipServices> services{SceneShipServices::kClassName, 4};
  SceneFlight flight;
  SceneCockpit cockpit;
  Kit kit;
  std::string error;
  if (!kit.Start() || !cockpit.Make(kit.kit, kit.cockpit, &flight, &error)) {
    state.SkipWithError((kit.error + error).c_str());
    return;
  }
  for (uint32_t frame = 0; frame < 30; ++frame) kit.kit.Update(kStep);
  // The pilot's controls and the two weapons' locks change every frame.
  uint32_t frame = 0;
  float dt = kStep;
  IShipControl& control = cockpit.fakes.cockpit.control;
  for (auto _ : state) {
    ++frame;
    control.flightAssistMode = (frame / 8) % 2 == 0 ? 0 : 2;
    control.landingGearDown = (frame / 16) % 2 == 0;
    cockpit.ReportLock(frame % 2, static_cast<float>(frame % 50) / 50.0f, frame % 50 == 49);
    gFrameUpdateHub.Run(&dt);
  }
  cockpit.Stop();
  kit.kit.Stop();
}
BENCHMARK(BM_CockpitSound)->Unit(benchmark::kMicrosecond);

void BM_CockpitDispatchFloor(benchmark::State& state) {
  // The cockpit sound component, the lock-on sound and the docking assist
  // on the frame update hub.
  Idle idle[3];
  for (Idle& i : idle) SubscriberSlot::SubscribeFrameUpdate(i.frame, Idle::FrameKey());
  float dt = kStep;
  for (auto _ : state) gFrameUpdateHub.Run(&dt);
  for (Idle& i : idle) SubscriberSlot::UnsubscribeFrameUpdate(i.frame, Idle::FrameKey());
}
BENCHMARK(BM_CockpitDispatchFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
