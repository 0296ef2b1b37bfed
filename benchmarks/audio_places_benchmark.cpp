// The audio code's per-frame work over many things at once, each beside the
// plain work it is measured against:
// - 1,000 cached conditions evaluated with nothing changed, against 1,000
//   bools read through virtual calls (goal: at most twice as long), and
//   beside the plain reads the compiler makes of such calls when it sees
//   every class;
// - the reverb manager with 500 reverb objects moving among 20 spherical
//   zones, one frame (goal: 0.2 ms);
// - 32 objects with 16 emitters each flying past the listener, one frame:
//   the emitter managers' update alone, and the audio service's frame
//   that runs them and moves the active emitters' objects in the kit
//   (goal: 0.15 ms);
// - a mix scheme of 200 parameters with 3 modifiers each driving global
//   RTPCs, one frame (goal: 20 us), beside the kit's share of it (the same
//   200 RTPCs set through the service alone).
// The kit runs with its null output; the condition context on the menu
// items, notified once before the loop.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCHMARKS=ON
//   ninja -C build-bench audio_places_benchmark
//   taskset -c 2,3 build-bench/benchmarks/audio_places_benchmark --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_reverb_manager.h"
#include "game/audio/audio_service.h"
#include "game/audio/mix_scheme.h"
#include "game/interfaces/resource_service.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/scene_objects.h"
#include "tools/objectworld/object_world.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

class ReadyResources final : public IResourceService {
 public:
  bool IsReady() const override { return true; }
};

// The service's readiness needs a condition manager; the schemes here ask
// for no condition.
class NoConditions final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
};

// The audio service on the kit's null output, as the client starts it.
struct Audio {
  Audio() {
    AudioService::SetEngineOutput(AudioEngineOutput());
    services.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), &registry);
    services.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources));
    services.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions));
    service = std::make_unique<AudioService>(nullptr, nullptr);
    service->BindServices(services);
    service->OnAttached();
    ReadinessReporter reporter;
    service->ReadinessPhase2(reporter);
    service->OnActivated();
  }
  ~Audio() { service->OnDeactivated(); }
  ReadyResources resources;
  NoConditions conditions;
  ServiceRegistry services;
  AudioEventCallbackRegistry registry{nullptr, nullptr};
  std::unique_ptr<AudioService> service;
};

// --- Conditions --------------------------------------------------------------------

constexpr int kConditions = 1000;
constexpr const char* kMenuConditions[] = {"AtFailureMenu",    "AtGalaxyMap", "AtIdent",       "AtMainMenu",
                                           "AtPlayerDiedMenu", "AtSystemMap", "AtVictoryMenu", "AtAnyMenu"};

void BM_CachedConditionsUnchanged(benchmark::State& state) {
  oSymbolTable::Acquire();
  ResourceArena::Start(16);
  RegisterAudioModule();
  {
    AudioConditionContext context(nullptr, nullptr);
    context.OnAttached();
    ReadinessReporter reporter;
    context.ReadinessPhase2(reporter);
    // Distinct texts are distinct conditions; the words after the name are
    // not read by these classes.
    std::vector<AudioCondition*> conditions;
    for (int i = 0; i < kConditions; ++i) {
      const std::string text = std::string(kMenuConditions[i % 8]) + " " + std::to_string(i);
      conditions.push_back(context.GetCondition(text.c_str()));
    }
    context.Update(0.0f);
    for (AudioCondition* c : conditions) c->Evaluate();  // settled: nothing dirty any more
    for (auto _ : state) {
      int held = 0;
      for (AudioCondition* c : conditions) held += c->Evaluate() ? 1 : 0;
      benchmark::DoNotOptimize(held);
    }
    for (AudioCondition* c : conditions) c->Release();
    context.ReadinessPhase4(reporter);
  }
  UnregisterAudioModule();
  ResourceArena::Stop();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_CachedConditionsUnchanged);

}  // namespace

// The references: 1,000 bools, each read through a virtual call. In an
// anonymous namespace the compiler sees every class, so it turns such a
// call into a check of the object's table and a plain read of the member
// (BM_PlainBools). BM_VirtualBools's classes are open to other units and
// keep the read out of line, so the call is made through the object's
// table, as a condition's Evaluate, which lives in its library, is.
namespace audio_places_reference {

class Flag {
 public:
  virtual ~Flag() = default;
  virtual bool Get() const = 0;
};
class StoredFlag : public Flag {
 public:
  explicit StoredFlag(bool v) : value_(v) {}
  [[gnu::noinline]] bool Get() const override { return value_; }

 private:
  bool value_;
};

}  // namespace audio_places_reference

namespace {

class PlainFlag {
 public:
  virtual ~PlainFlag() = default;
  virtual bool Get() const = 0;
};
class StoredPlainFlag final : public PlainFlag {
 public:
  explicit StoredPlainFlag(bool v) : value_(v) {}
  bool Get() const override { return value_; }

 private:
  bool value_;
};

template <class Base, class Stored>
void ReadFlags(benchmark::State& state) {
  std::vector<std::unique_ptr<Base>> owned;
  std::vector<const Base*> flags;
  for (int i = 0; i < kConditions; ++i) {
    owned.push_back(std::make_unique<Stored>(i % 3 == 0));
    flags.push_back(owned.back().get());
  }
  for (auto _ : state) {
    int held = 0;
    for (const Base* f : flags) held += f->Get() ? 1 : 0;
    benchmark::DoNotOptimize(held);
  }
}

void BM_VirtualBools(benchmark::State& state) {
  ReadFlags<audio_places_reference::Flag, audio_places_reference::StoredFlag>(state);
}
BENCHMARK(BM_VirtualBools);

void BM_PlainBools(benchmark::State& state) { ReadFlags<PlainFlag, StoredPlainFlag>(state); }
BENCHMARK(BM_PlainBools);

// --- Reverb ------------------------------------------------------------------------

// A sphere: full weight at its centre, none at its radius.
class SphereZone final : public IAudioReverbZone {
 public:
  SphereZone(int32_t id, const oVector4& centre, float radius) : id_(id), centre_(centre), radius_(radius) {}
  bool IsActive() const override { return true; }
  int32_t GetZoneId() const override { return id_; }
  uint32_t GetAuxBusId() const override { return 500u + static_cast<uint32_t>(id_); }
  float GetWeight(const oVector4& p) override {
    const float dx = p.x() - centre_.x(), dy = p.y() - centre_.y(), dz = p.z() - centre_.z();
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d < radius_ ? 1.0f - d / radius_ : 0.0f;
  }
  float GetPriority() const override { return static_cast<float>(id_ % 3); }

 private:
  int32_t id_;
  oVector4 centre_;
  float radius_;
};

void BM_ReverbManager500Objects20Zones(benchmark::State& state) {
  Audio audio;
  AudioReverbManagerComponent manager(nullptr, nullptr);
  std::vector<std::unique_ptr<SphereZone>> zones;
  for (int z = 0; z < 20; ++z) {
    zones.push_back(std::make_unique<SphereZone>(z + 1, oVector4(100.0f * static_cast<float>(z), 0, 0, 1), 150.0f));
    manager.AddZone(zones.back().get());
  }
  std::vector<IAudioStateHook*> hooks;
  for (int i = 0; i < 500; ++i) {
    IAudioStateHook* hook = manager.CreateHook();
    const uint64_t id = 1000u + static_cast<uint64_t>(i);
    ssnd::engine::RegisterGameObj(id, "ReverbBench");
    hook->SetEngineId(id);
    hooks.push_back(hook);
  }
  float t = 0.0f;
  for (auto _ : state) {
    // Every object drifts along the row of zones, so zones change and
    // crossfades run all the time.
    for (size_t i = 0; i < hooks.size(); ++i) {
      const float x = std::fmod(static_cast<float>(i) * 4.0f + t * 300.0f, 2000.0f);
      hooks[i]->SetPosition(oVector4(x, static_cast<float>(i % 7), 0, 1));
    }
    manager.Update(1.0f / 60.0f);
    t += 1.0f / 60.0f;
  }
  for (IAudioStateHook* hook : hooks) hook->Release();
  for (auto& zone : zones) manager.RemoveZone(zone.get());
}
BENCHMARK(BM_ReverbManager500Objects20Zones)->Unit(benchmark::kMicrosecond);

// --- Mix scheme ----------------------------------------------------------------------

void BM_MixScheme200Parameters3Modifiers(benchmark::State& state) {
  oSymbolTable::Acquire();
  ResourceArena::Start(16);
  {
    Audio audio;
    std::string source = "<AudioData><AudioMixScheme name=\"Bench\"><Source name=\"Focus\" kind=\"NamedSource\"/>";
    for (int p = 0; p < 200; ++p) {
      const std::string n = std::to_string(p);
      source += "<Parameter source=\"Focus\" target=\"T" + n + "\"><Modifier text=\"Scale " + n +
                "\"/><Modifier text=\"Clamp 0 50\"/><Modifier text=\"Smooth 2\"/></Parameter>";
      source += "<Target name=\"T" + n + "\"><Rtpc name=\"Mix_" + n + "\" kind=\"Global\"/></Target>";
    }
    source += "</AudioMixScheme></AudioData>";
    std::vector<AudioDataResource> resources;
    std::string error;
    ArenaImage image;
    if (!CompileAudioData(source, &resources, &error) || !image.Place(resources.at(0).block)) {
      state.SkipWithError(error.c_str());
      return;
    }
    MixScheme scheme;
    MixScheme::Services services;
    services.audio = audio.service.get();
    oStringA reason;
    if (!scheme.Build(reinterpret_cast<const AudioMixSchemeRecord*>(image.Data()), services, &reason)) {
      state.SkipWithError(reason.Text());
      return;
    }
    const oStringA focus("Focus");
    float t = 0.0f;
    for (auto _ : state) {
      scheme.SetNamedSourceValue(focus, 0.5f + 0.5f * std::sin(t));
      scheme.Update(1.0f / 60.0f);
      t += 1.0f / 60.0f;
    }
    scheme.Clear();
  }
  ResourceArena::Stop();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_MixScheme200Parameters3Modifiers)->Unit(benchmark::kMicrosecond);

// The kit's share of the scheme's frame: the same 200 global RTPCs set on
// the kit through the audio service, nothing else.
void BM_Kit200GlobalRtpcs(benchmark::State& state) {
  Audio audio;
  std::vector<std::string> names;
  for (int p = 0; p < 200; ++p) names.push_back("Mix_" + std::to_string(p));
  float t = 0.0f;
  for (auto _ : state) {
    for (int p = 0; p < 200; ++p) audio.service->SetGlobalRtpc(names[p].c_str(), t * static_cast<float>(p));
    t += 1.0f / 60.0f;
  }
}
BENCHMARK(BM_Kit200GlobalRtpcs)->Unit(benchmark::kMicrosecond);

// --- Emitters ------------------------------------------------------------------------

class EmitterWorld final : public object_world::ObjectWorld {
 public:
  ServiceRegistry& Global() { return global_; }
  GameObject* Make(const ObjectPrototype& prototype, const AudioEmitterSetData& set) {
    GameObject* object = GameObject::FromHandle(factory_->CreateFromPrototype(prototype, true, GameObjectHandle()));
    if (object == nullptr) return nullptr;
    for (ComponentBase* component : object->Components()) {
      if (auto* manager = dynamic_cast<AudioEmitterManager*>(component)) manager->UseEmitterSet(set);
    }
    object->GoLive();
    for (int pass = 0; pass < 20 && !object->IsActive(); ++pass) {
      float dt = 0.0f;
      context_->Update(dt);
      system_->RunPass(dt);
    }
    return object->IsActive() ? object : nullptr;
  }
};

void EmitterFrames(benchmark::State& state, bool wholeService) {
  EmitterWorld world;
  std::string error;
  if (!world.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  RegisterAudioModule();
  {
    Audio audio;
    audio.service->RegisterInterfaces(world.Global(), false);
    world.Global().Register(InterfaceIdFor<IAudioConditionManager>(),
                            static_cast<IAudioConditionManager*>(&audio.conditions));
    // 16 emitters a few metres apart, radii 150 to 450 m, heard within 600 m.
    AudioEmitterSetData set;
    set.audibleRadius = 600.0f;
    set.distanceCulling = true;
    for (int e = 0; e < 16; ++e) {
      AudioEmitterSetData::Entry entry;
      entry.name = oStringA::FromFormat("E%d", e);
      entry.attachPoint = oStringA("ModelOrigin");
      entry.radius = 150.0f + 20.0f * static_cast<float>(e);
      entry.offset = oVector4(0.0f, 0.0f, static_cast<float>(e), 0.0f);
      set.emitters.push_back(entry);
    }
    ComponentType<ProbeServices> probeType{ProbeServices::kClassName, 32};
    std::vector<std::unique_ptr<ProbeFakes>> fakes;
    std::vector<std::unique_ptr<ObjectPrototype>> prototypes;
    std::vector<AudioEmitterManager*> managers;
    AudioEmitterManagerData data{};
    for (int o = 0; o < 32; ++o) {
      fakes.push_back(std::make_unique<ProbeFakes>());
      ProbeFakes* f = fakes.back().get();
      prototypes.push_back(std::make_unique<ObjectPrototype>("BenchProbe"));
      prototypes.back()->AddComponent(ProbeServices::kClassName, &f, sizeof(f));
      prototypes.back()->AddComponentByKey(AudioEmitterManager::kClassKey, &data, sizeof(data));
      GameObject* object = world.Make(*prototypes.back(), set);
      if (object == nullptr) {
        state.SkipWithError("a probe did not go live");
        return;
      }
      for (ComponentBase* component : object->Components()) {
        if (auto* manager = dynamic_cast<AudioEmitterManager*>(component)) managers.push_back(manager);
      }
    }
    // Each probe crosses from -1 km to 1 km at 300 m/s, 32 m apart, so some
    // come into range, some are near, some leave every frame.
    const float dt = 1.0f / 60.0f;
    float t = 0.0f;
    const oMatrix44 listener = oMatrix44::Identity();
    for (auto _ : state) {
      for (size_t o = 0; o < fakes.size(); ++o) {
        const float x = std::fmod(t * 300.0f + 62.5f * static_cast<float>(o), 2000.0f) - 1000.0f;
        fakes[o]->place.position = oVector4(x, 0.0f, 32.0f * static_cast<float>(o % 8), 1.0f);
        fakes[o]->place.velocity = oVector4(300.0f, 0.0f, 0.0f, 0.0f);
      }
      if (wholeService) {
        audio.service->Update(dt);
      } else {
        for (AudioEmitterManager* manager : managers) manager->Update(dt, listener);
      }
      t += dt;
    }
    // How many emitters sounded in the last frame (a check that the frames
    // do the work).
    int active = 0;
    for (AudioEmitterManager* manager : managers) {
      for (int e = 0; e < 16; ++e) {
        const CountedPtr<AudioEmitter> emitter = manager->FindEmitter(oStringA::FromFormat("E%d", e).Text());
        if (emitter && emitter->GetState() != AudioEmitter::kInactive) ++active;
      }
    }
    state.counters["active"] = active;
    // The objects (and their emitters' audio objects) go before the service
    // and the fakes they use.
    world.Stop();
  }
  UnregisterAudioModule();
}

void BM_Emitters32Objects16EachManagersOnly(benchmark::State& state) { EmitterFrames(state, false); }
BENCHMARK(BM_Emitters32Objects16EachManagersOnly)->Unit(benchmark::kMicrosecond);
void BM_Emitters32Objects16EachServiceFrame(benchmark::State& state) { EmitterFrames(state, true); }
BENCHMARK(BM_Emitters32Objects16EachServiceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
