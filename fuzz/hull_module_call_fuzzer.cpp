// libFuzzer target for the calls a peer or a caller makes on a ship's hull
// modules. The cargo hatch takes any state word (kept as it came, never a
// door or scoop it cannot show), any random-eject word (its low byte),
// ejection requests with any launch values, scoop phases and eject bone
// indices; the destructible module takes a peer's damage amount only when
// it is finite and at least 0, and keeps its health within 0 and its
// maximum.
//
//   cmake --build build-fuzz --target hull_module_call_fuzzer
//   build-fuzz/fuzz/hull_module_call_fuzzer -max_total_time=30 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/ship_modules/cargo_hatch_component.h"
#include "game/ship_modules/destructible_module.h"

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

void Hatch(FuzzedDataProvider& in) {
  CargoHatchComponent hatch(nullptr, nullptr);
  size_t queued = 0;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {
        const int32_t state = in.ConsumeIntegral<int32_t>();
        hatch.SetHatchState(state);
        Check(hatch.GetHatchState() == state);
        break;
      }
      case 1: {
        const int32_t state = in.ConsumeIntegral<int32_t>();
        hatch.RequestState(state);
        Check(hatch.Holding() && hatch.RequestedState() == state);
        if (in.ConsumeBool()) hatch.ClearStateRequest();
        break;
      }
      case 2: {
        hatch.EjectRandomCargo(in.ConsumeIntegral<int32_t>());
        Check(hatch.GetPendingEjectCount() >= 0 && hatch.GetPendingEjectCount() <= 0xFF);
        break;
      }
      case 3: {
        CargoEntry unit;
        unit.line.unitId = in.ConsumeIntegral<uint64_t>();
        unit.line.commodityName = oStringA(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 40)).c_str());
        unit.droneFlag = in.ConsumeIntegral<uint8_t>();
        hatch.QueueEject(AnyFloat(in), in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(), unit,
                         in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint32_t>());
        ++queued;
        break;
      }
      case 4: {
        const int32_t phase = in.ConsumeIntegral<int32_t>();
        const int32_t before = hatch.GetScoopPhase();
        const float time = hatch.GetTimeInScoopPhase();
        hatch.SetScoopPhase(phase);
        Check(hatch.GetScoopPhase() == phase);
        Check(phase == before ? hatch.GetTimeInScoopPhase() == time : hatch.GetTimeInScoopPhase() == 0.0f);
        break;
      }
      case 5: {
        oMatrix44 bone;
        Check(!hatch.GetEjectBoneTransform(in.ConsumeIntegral<uint32_t>(), &bone));
        Check(bone.translation.x() == 0.0f && bone.rows[0].x() == 1.0f);
        break;
      }
      default: {
        // The scoop pass runs only on the module's authority.
        hatch.ScoopPass(AnyFloat(in));
        Check(hatch.Canisters().empty() && hatch.Batch().empty());
        break;
      }
    }
    // Without a machine, power or hold the doors never open and the scoop
    // is never lowered; the queue keeps every request.
    Check(!hatch.AreDoorsOpen() && !hatch.IsOpenOrMalfunctioning() && !hatch.IsScoopDeployed());
    Check(!hatch.IsScoopBusy(0.0f) && !hatch.CanCollect());
    Check(hatch.Queue().size() == queued && hatch.IsEjecting() == (queued > 0));
  }
}

void Destructible(FuzzedDataProvider& in) {
  DestructibleModuleComponent module(nullptr, nullptr);
  while (in.remaining_bytes() > 0) {
    const float amount = AnyFloat(in);
    const bool taken = module.TakePeerDamage(amount);
    Check(!taken || (std::isfinite(amount) && amount >= 0.0f));
    module.ApplyDamage(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e30f));
    Check(module.Health() >= 0.0f && module.Health() <= module.MaxHealth());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    Hatch(in);
  } else {
    Destructible(in);
  }
  return 0;
}
