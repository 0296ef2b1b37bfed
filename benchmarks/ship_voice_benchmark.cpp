// One frame of the ship voice's triggers with all 51 bindings made: every
// simple and banded trigger checks its condition, ship value or
// notification flag against its edge, grace and interval rules. The ship's
// services answer steady values, the conditions hold nothing and no
// notification is raised, so the frame is the voice's usual one: every rule
// looked at, and only the repeats a value band's interval allows asked for
// (the "said" counter). The goal is 20 microseconds a frame.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target ship_voice_benchmark
//   taskset -c 2,3 build-bench/benchmarks/ship_voice_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/audio/audio_condition.h"
#include "game/audio/ship_voice_catalogue.h"
#include "game/audio/ship_voice_interface.h"
#include "game/audio/ship_voice_triggers.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/ship_voice_data.h"
#include "tests/game/hud/cargo_hold_fake.h"

namespace {

using namespace ship_voice_test;

class Conditions final : public IAudioConditionManager {
 public:
  class Never final : public AudioCondition {
   public:
    bool Evaluate() override { return false; }
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override {
    auto* c = new Never();
    c->AddRef();
    return c;
  }
};

class Health final : public IHealth {
 public:
  float GetHealthFraction() const override { return 1.0f; }
  HealthPair GetDamageFraction() const override { return {0.0f, 0.0f}; }
};

class Heat final : public ShipHeatState {
 public:
  float GetHeat() const override { return 0.3f; }
  float GetHeatLevel() const override { return 0.3f; }
  float GetHeatCapacity() const override { return 1.0f; }
};

class Fuel final : public IFuelManager {
 public:
  float FuelAmount() const override { return 0.5f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 1.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  GameObjectHandle GetFuelTank() const override { return GameObjectHandle(); }
  float GetMainTankFraction() const override { return 0.5f; }
};

class Cargo final : public hud_test::CargoHoldFake {};

// Says nothing; counts what it is asked to say.
class QuietVoice final : public IShipVoice {
 public:
  void ReportDriveDenied() override {}
  void PlayCallout(const CalloutTrigger*, const ShipVoiceSimpleCallout*, bool) override { ++asked; }
  void PlayThresholdCallout(const CalloutTrigger*, const VoiceLine*, float, bool) override { ++asked; }
  uint64_t asked = 0;
};

bool Banded(const ShipVoiceBinding& b) {
  return (b.group == 0 && (b.slot == 7 || b.slot == 8 || b.slot == 9 || b.slot == 12)) || (b.group == 1 && b.slot == 0);
}

void BM_ShipVoiceTriggersFrame(benchmark::State& state) {
  oSymbolTable* symbols = oSymbolTable::Acquire();
  ResourceArena::Start(16);
  {
    auto block = std::make_unique<ArenaDataBlock>(65536);
    VoiceSpec v;
    v.lists = {{"Say", {{1.0f, "say"}}}};
    v.tables = {{"Bands", 0, {{0.25f, {"Low", {}}}, {0.5f, {"Mid", {}}}, {1.0f, {"High", {}}}}}};
    v.callouts = {{"Simple", {{"Say"}}}, {"Banded", {{"Bands"}}}};
    for (const ShipVoiceBinding& b : kShipVoiceBindings)
      v.bindings[{b.group, b.slot}] = Banded(b) ? "Banded" : "Simple";
    VoiceLayout layout(block.get());
    const ShipVoiceRoot* root = RootAt(layout.Build(v));
    ShipVoiceCatalogue catalogue;
    catalogue.Build(root);
    Conditions conditions;
    Health health;
    Heat heat;
    Fuel fuel;
    Cargo cargo;
    GenericParamTable params;
    ShipVoiceServices services{&conditions, &health, &heat, &fuel, &cargo, &params};
    std::vector<ShipVoiceFlag> flags;
    for (uint32_t i = 0; i < kShipVoiceNotices; ++i) flags.push_back(std::make_shared<uint8_t>(0));
    uint32_t enables[42];
    std::fill(enables, enables + 42, 1u);
    CalloutTriggerList simple;
    CalloutTriggerList threshold;
    BuildShipVoiceTriggers(catalogue, Ptr32<const ShipVoiceBindingRecord>::FromOffset(root->bindings).Get(), services,
                           flags, enables, &simple, &threshold);
    QuietVoice voice;
    const CalloutContext context{1.0f / 60.0f, &voice, &conditions};
    for (int i = 0; i < 600; ++i) {  // ten seconds: every grace period over
      for (const auto& t : simple) t->Check(context);
      for (const auto& t : threshold) t->Check(context);
    }
    const uint64_t before = voice.asked;
    for (auto _ : state) {
      for (const auto& t : simple) t->Check(context);
      for (const auto& t : threshold) t->Check(context);
    }
    state.counters["triggers"] = static_cast<double>(simple.size() + threshold.size());
    state.counters["said"] = static_cast<double>(voice.asked - before);
    simple.clear();
    threshold.clear();
  }
  ResourceArena::Stop();
  (void)symbols;
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_ShipVoiceTriggersFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
