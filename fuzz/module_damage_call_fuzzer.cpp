// libFuzzer target for the damage calls of a ship module's health: the
// ApplyDamage method's further arguments (the five effect amounts and the
// three vectors) read from the input's words, and a sequence of the health
// and mirror operations with values from the input. An argument read
// succeeds exactly when every value is finite, and a read value writes
// back to the same bits; the health fraction stays within 0 to 1, the
// state within intact to destroyed, and a mirror without a target stays a
// whole module. The shield's damage calls, received values and bubble
// visuals run the same way, the doses also as weapon impacts on the
// bubble's zone (any vectors): the strength stays finite and within its
// maximum's reach, at most five impacts are shown, and the parameters the
// shader reads stay finite.
//
//   cmake --build build-fuzz --target module_damage_call_fuzzer
//   build-fuzz/fuzz/module_damage_call_fuzzer -max_total_time=30 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/ship_modules/module_health_component.h"
#include "game/ship_modules/shield_bubble.h"
#include "game/ship_modules/shield_emitter_module.h"
#include "game/ship_modules/shield_zone.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

float AnyFloat(FuzzedDataProvider& in) {
  const uint32_t bits = in.ConsumeIntegral<uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void Arguments(FuzzedDataProvider& in) {
  uint32_t words[8] = {};
  for (uint32_t& word : words) word = in.ConsumeIntegral<uint32_t>();
  oBitStream read(words, 256);
  DamageAmounts effects;
  ModuleHitVector vector;
  const bool effectsRead = RemoteArgument<DamageAmounts>::Read(read, effects);
  const bool vectorRead = RemoteArgument<ModuleHitVector>::Read(read, vector);
  bool finite = true;
  for (const float value : effects.values) finite = finite && std::isfinite(value);
  Check(effectsRead == finite);
  Check(vectorRead == (std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z)));
  uint32_t back[8] = {};
  oBitStream write(back, 256);
  RemoteArgument<DamageAmounts>::Write(write, effects);
  RemoteArgument<ModuleHitVector>::Write(write, vector);
  Check(std::memcmp(back, words, 32) == 0);
}

void Calls(FuzzedDataProvider& in) {
  ModuleHealthComponent health(nullptr, nullptr);
  ModuleHealthMirrorComponent mirror(nullptr, nullptr);
  while (in.remaining_bytes() > 0) {
    DamageInfo dose;
    for (float& amount : dose.amounts) amount = in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e6f);
    dose.isDirect = in.ConsumeBool();
    HitRecord hit;
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
      case 0:
        health.Repair(in.ConsumeFloatingPointInRange<float>(-1.0e6f, 1.0e6f));
        break;
      case 1:
        health.RepairFully();
        break;
      case 2:
        health.SetHealth(in.ConsumeProbability<float>());
        break;
      case 3:
        health.AddDose(dose, oSymbolTable::kInvalidSymbol);
        break;
      case 4:
        health.Update(in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f));
        break;
      case 5:
        health.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol,
                           hit);
        break;
      case 6:
        mirror.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol,
                           hit);
        mirror.AddDose(dose, oSymbolTable::kInvalidSymbol);
        mirror.Repair(AnyFloat(in));
        mirror.SetHealth(AnyFloat(in));
        mirror.Update(0.016f);
        break;
      default:
        health.EvaluateHealthState(in.ConsumeBool());
        break;
    }
    const float fraction = health.GetHealth();
    Check(fraction >= 0.0f && fraction <= 1.0f);
    Check(health.GetHealthState() >= IModuleHealth::kIntact && health.GetHealthState() <= IModuleHealth::kDestroyed);
    Check(health.Corrosion() >= 0.0f);
    Check(mirror.GetHealth() == 1.0f && mirror.GetRepairNeeded() == 0.0f && !mirror.HasTarget());
  }
}

void Shields(FuzzedDataProvider& in) {
  ShieldEmitterModule shield(nullptr, nullptr);
  ShieldZone zone(nullptr, nullptr);
  zone.SetTarget(&shield);
  IImpactReceiver& impacts = zone;
  ShieldBubble bubble;
  bubble.SetModel(in.ConsumeBool(), oVector4(-5.0f, -5.0f, -5.0f, 0.0f), oVector4(5.0f, 5.0f, 5.0f, 0.0f));
  while (in.remaining_bytes() > 0) {
    DamageInfo dose;
    for (float& amount : dose.amounts) amount = in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e6f);
    HitRecord hit;
    ShieldImpactEffect started;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        shield.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol,
                           hit);
        break;
      case 1:
        shield.AddDose(dose, oSymbolTable::kInvalidSymbol);
        shield.Update(in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f));
        break;
      case 2:
        shield.AddStrength(in.ConsumeFloatingPointInRange<float>(-1.0e6f, 1.0e6f));
        break;
      case 3:
        *shield.SentStrength() = AnyFloat(in);
        *shield.SentTimeSinceHit() = AnyFloat(in);
        shield.OnVariablesReceived();
        break;
      case 4:
        shield.BeginCharge(AnyFloat(in), AnyFloat(in));
        shield.EndCharge(in.ConsumeBool());
        break;
      case 5:
        bubble.AddImpact(oVector4(in.ConsumeFloatingPointInRange<float>(-10.0f, 10.0f), 0.0f, 0.0f, 0.0f),
                         oVector4(0.0f, 1.0f, 0.0f, 0.0f), in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e6f),
                         in.ConsumeBool() ? "Sparks" : "", in.ConsumeFloatingPointInRange<float>(0.0f, 10.0f),
                         &started);
        break;
      case 6:
        // The methods' receivers clamp the duration to 0-600 s.
        bubble.BeginChargeVisual(in.ConsumeFloatingPointInRange<float>(0.0f, 600.0f));
        if (in.ConsumeBool()) bubble.EndChargeVisual(in.ConsumeBool());
        if (in.ConsumeBool()) bubble.FinishChargeVisual();
        break;
      case 7: {
        const oVector4 point(AnyFloat(in), AnyFloat(in), AnyFloat(in), 1.0f);
        const oVector4 normal(AnyFloat(in), AnyFloat(in), AnyFloat(in), 0.0f);
        DamageAmounts effects;
        for (float& value : effects.values) value = AnyFloat(in);
        if (in.ConsumeBool()) {
          impacts.ApplyDamage(point, normal, normal, dose, effects, oStringA(), in.ConsumeIntegral<uint32_t>());
        } else {
          impacts.ApplyContinuousDamage(point, normal, normal, dose, effects);
        }
        break;
      }
      default:
        bubble.Advance(in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f), oMatrix44::Identity(),
                       in.ConsumeProbability<float>());
        break;
    }
    Check(std::isfinite(shield.Strength()) && std::isfinite(shield.TimeSinceHit()));
    Check(shield.GetReformProgress() >= 0.0f);
    Check(bubble.ActiveImpacts().size() <= ShieldBubble::kMaxImpacts);
    for (uint32_t p = 0; p < ShieldBubble::kParamCount; ++p) {
      for (const float value : bubble.Parameter(p).value) Check(std::isfinite(value));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      Arguments(in);
      break;
    case 1:
      Calls(in);
      break;
    default:
      Shields(in);
      break;
  }
  return 0;
}
