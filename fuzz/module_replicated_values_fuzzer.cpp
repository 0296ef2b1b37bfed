// libFuzzer target for the replicated values a ship's module health and
// hull damage regions take from other machines. The first byte chooses
// the receiver: a module's damage (any 32 bits), or the damage regions'
// health array (a definition of up to eight regions with links made from
// the input, then a received count and float bits). A received value that
// is not sound must leave the receiver as it was; what is taken must keep
// every health finite and within 0 to 1. Damage of finite non-negative
// amounts afterwards must keep them there too.
//
//   cmake --build build-fuzz --target module_replicated_values_fuzzer
//   build-fuzz/fuzz/module_replicated_values_fuzzer -max_total_time=30 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/ship_modules/damage_regions_component.h"
#include "game/ship_modules/module_health_component.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

float Bits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

void ModuleDamage(FuzzedDataProvider& in) {
  ModuleHealthComponent health(nullptr, nullptr);
  while (in.remaining_bytes() >= 4) {
    const float before = health.Damage();
    const float received = Bits(in.ConsumeIntegral<uint32_t>());
    *health.SentDamageVariable() = received;
    health.OnVariablesReceived();
    Check(std::isfinite(health.Damage()));
    Check(std::isfinite(received) ? health.Damage() == received : health.Damage() == before);
    const float fraction = health.GetHealth();
    Check(fraction >= 0.0f && fraction <= 1.0f);
  }
}

void RegionHealths(FuzzedDataProvider& in) {
  DamageRegionsDefinition definition;
  const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(1, 8);
  const char* const names[8] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  for (uint32_t i = 0; i < count; ++i) {
    DamageRegionEntry entry;
    entry.name = names[i];
    entry.states.resize(in.ConsumeIntegralInRange<uint32_t>(0, 3));
    for (HullRegionState& state : entry.states) state.threshold = in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    const uint32_t links = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    for (uint32_t l = 0; l < links; ++l)
      entry.links.push_back(oStringA(names[in.ConsumeIntegralInRange<uint32_t>(0, 7)]));
    definition.regions.push_back(entry);
  }
  definition.spreadThreshold = in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
  definition.keepBelowThreshold = in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f);
  definition.spreadBelowThreshold = in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f);
  definition.keepWhenDestroyed = in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f);
  definition.spreadWhenDestroyed = in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f);
  DamageRegionsComponent regions(nullptr, nullptr);
  regions.SetMaxHealth(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e6f));
  regions.SetDefinition(&definition);
  Check(regions.Regions().size() == count);
  auto healthsSound = [&] {
    for (const DamageRegionsComponent::Region& region : regions.Regions()) {
      Check(std::isfinite(region.health) && region.health >= 0.0f && region.health <= 1.0f);
    }
  };
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeBool()) {
      std::vector<float> before;
      for (const auto& region : regions.Regions()) before.push_back(region.health);
      oArray<uint32_t>* received = regions.ReplicatedHealths();
      received->Clear();
      const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, 10);
      bool sound = n == count;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bits =
            in.ConsumeBool() ? FloatBits(in.ConsumeProbability<float>()) : in.ConsumeIntegral<uint32_t>();
        const float value = Bits(bits);
        sound = sound && value >= 0.0f && value <= 1.0f;
        received->Append(bits);
      }
      regions.OnVariablesReceived();
      if (!sound) {
        for (uint32_t i = 0; i < count; ++i) Check(std::memcmp(&regions.Regions()[i].health, &before[i], 4) == 0);
      }
    } else {
      regions.DamageRegionByName(names[in.ConsumeIntegralInRange<uint32_t>(0, 8) % 8],
                                 in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e6f));
    }
    healthsSound();
    regions.Update(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    ModuleDamage(in);
  } else {
    RegionHealths(in);
  }
  return 0;
}
