// One frame of the stellar ambience over a system of 100 bodies (a star,
// 60 planets, 17 moons, 20 stations and 2 rings): the ambient mode's update
// (ring, core focus and attitude steps, then position, distance and focus
// of the 98 bodies with objects) and the body mode's (position and four
// parameters of the 78 stars, planets and moons), each through the audio
// service's objects into the sound kit, which renders on its own thread into
// the null output. The goal is 0.1 ms a frame.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target stellar_ambience_benchmark
//   taskset -c 2,3 build-bench/benchmarks/stellar_ambience_benchmark
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_service.h"
#include "game/audio/stellar_ambience.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/resource_service.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace {

class ReadyResources final : public IResourceService {
 public:
  bool IsReady() const override { return true; }
};

class OneSystem final : public KilnstarStub {
 public:
  // Any address gets the one system. FindBody goes through the pointer unchecked, so it has to be
  // set before the first lookup.
  StarSystemRef GetStarSystem(SystemAddress, uint32_t, uint32_t, uint32_t) override { return StarSystemRef(system); }
  SystemBodyRef FindBody(BodyAddress address) override { return system->FindBody(address); }
  StarSystem* system = nullptr;
};

class Scene final : public ISystemScene {
 public:
  void GetDistanceToSystem(oVector4* out, const SystemRequestRef&, uint32_t) const override { *out = oVector4::Zero(); }
  float GetCoreFocus(const oMatrix44&) const override { return 0.01f; }
  double GetGalacticCoreDistance(oVector3d* direction) const override {
    *direction = {0.0, 0.0, 1.0};
    return 25000.0;
  }
  const BodyFrameLocation* GetSystemAddress() const override { return &location; }
  BodyFrameLocation location;
};

class View final : public CameraService {
 public:
  bool GetViewWorldMatrix(uint32_t, oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    return true;
  }
};

class Conditions final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  bool AreHardpointsDeployed() const override { return true; }
};

Orbit OrbitAt(double distance) { return Orbit(0.0, 0.3, 0.0, distance, 3.0e7, 0.05, 0.0, 0.0, 0.0); }

// Makes bodies parent first, because the factory calls take the parent. The extras hang on the
// first planets: i = 0 and 1 get a moon, a station and a ring, i = 2 to 16 a moon and a station, i
// = 17 to 19 a station alone. The caller owns the system.
std::unique_ptr<StarSystem> HundredBodies() {
  auto system = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
  StarSystem* s = system.get();
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, s);
  star->name = "Heron";
  star->radius = 7e8f;
  for (int i = 0; i < 60; ++i) {
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, s);
    planet->name = ("Heron " + std::to_string(i + 1)).c_str();
    // Runs through classes 4 to 17 and starts again: i = 13 gives 17, i = 14 gives 4.
    planet->classRecord.planetClass = 4 + i % 14;
    planet->radius = 2e6 + 1e5 * i;
    planet->SetOrbit(OrbitAt(5e10 + 1e10 * i));
    if (i < 17) {
      PlanetBody* moon = body_factory::MakePlanet(nullptr, planet, s);
      moon->name = ("Heron " + std::to_string(i + 1) + " a").c_str();
      moon->radius = 5e5;
      moon->SetOrbit(OrbitAt(4e8));
    }
    if (i < 20) {
      StationBody* station = body_factory::MakeStation(nullptr, planet, s);
      station->name = ("Heron Dock " + std::to_string(i + 1)).c_str();
      station->SetOrbit(OrbitAt(1e7));
    }
    if (i < 2) body_factory::MakeRing(kBodyRing, nullptr, planet, s, 1e8, 2e8, 1e3, Orbit());
  }
  // Done after the loop, so that all the bodies are in place when the system is linked and
  // advanced.
  s->SetGenerated(2);
  s->Link();
  s->Advance(10.0);
  return system;
}

void RunFrames(benchmark::State& state, uint32_t mode) {
  AudioService::SetEngineOutput(AudioEngineOutput());  // null, the render thread
  // Built before the service and the bodies exist and freed after the block below has destroyed
  // them.
  BuildPlanetAudioClassTable();
  ReadyResources resources;
  ServiceRegistry services;
  AudioEventCallbackRegistry registry(nullptr, nullptr);
  services.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), &registry);
  services.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources));
  {
    AudioService service(nullptr, nullptr);
    service.BindServices(services);
    service.OnAttached();
    std::unique_ptr<StarSystem> system = HundredBodies();
    OneSystem systems;
    systems.system = system.get();
    Scene scene;
    View view;
    Conditions conditions;
    AudioConditionContext context(nullptr, nullptr);
    // These join the registry after the service was bound but before the ambience is, so the
    // ambience finds them at BindServices. Each cast passes the address of the interface base,
    // which need not be the object's own address when a class has several bases.
    services.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&service));
    services.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&systems));
    services.Register(InterfaceIdFor<ISystemScene>(), static_cast<ISystemScene*>(&scene));
    services.Register(InterfaceIdFor<CameraService>(), static_cast<CameraService*>(&view));
    services.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions));
    services.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context));
    // Declared before the ambience, which is given its address, so that it outlives it.
    const StellarAmbienceData data{{0, 0}, mode, 1.0f, 100.0f};
    AudioStellarAmbience ambience(nullptr, &data);
    ambience.SetDataBytes(sizeof data);
    ambience.BindServices(services);
    ambience.OnActivated();
    for (auto _ : state) {
      if (mode == AudioStellarAmbience::kAmbientEnvironment) {
        ambience.UpdateAmbient(1.0f / 60.0f);
      } else {
        ambience.UpdateBodies(1.0f / 60.0f);
      }
    }
    // Read while the ambience is still active; it shows in the results how many bodies had objects
    // during the run.
    state.counters["objects"] = static_cast<double>(ambience.BodyObjectCount());
    ambience.OnDeactivated();
  }
  FreePlanetAudioClassTable();
}

void BM_AmbientEnvironmentFrame(benchmark::State& state) {
  RunFrames(state, AudioStellarAmbience::kAmbientEnvironment);
}
void BM_BodyAudioFrame(benchmark::State& state) { RunFrames(state, AudioStellarAmbience::kBodyAudio); }
BENCHMARK(BM_AmbientEnvironmentFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodyAudioFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
