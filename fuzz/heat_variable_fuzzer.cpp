// libFuzzer target for the ship heat model's settings record and the heat
// values peers send it: the record of any length (a short one keeps the
// model from readying), then a run of received heats of any bits, frames
// of any length up to a second and finite heat added or set as a level.
// The heat and its level stay finite whatever a peer sends.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/cockpit/ship_heat_component.h"
#include "src/core/memory/early_setup.h"

namespace {

// Takes a share of the heat off each frame, or adds a fixed amount.
class Modifier final : public ShipHeatModifier {
 public:
  float Modify(float heat, float dt) override { return heat + change * dt; }
  float change = 0.0f;
};

void Check(const ShipHeatComponent& heat) {
  if (!std::isfinite(heat.GetHeat()) || !std::isfinite(heat.GetHeatLevel())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<uint8_t> settings = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 16));
  ShipHeatComponent heat(nullptr, settings.empty() ? nullptr : settings.data());
  heat.SetDataBytes(static_cast<uint32_t>(settings.size()));
  heat.OnAttached();
  ReadinessReporter reporter(true);
  if (!heat.ReadinessPhase1(reporter)) return 0;
  // Going live fixes the capacity (no hub here: nothing is subscribed).
  heat.OnActivated();
  Check(heat);
  Modifier modifier;
  heat.AddHeatModifier(&modifier);
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        // A peer's value lands in the member, then the model is told.
        const uint32_t bits = input.ConsumeIntegral<uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        heat.SetHeatValue(value);
        heat.OnVariablesReceived();
        break;
      }
      case 1:
        heat.Update(input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f));
        break;
      case 2:
        heat.AddHeat(input.ConsumeFloatingPointInRange<float>(-1.0e6f, 1.0e6f), "Fuzz");
        break;
      default:
        modifier.change = input.ConsumeFloatingPointInRange<float>(-1.0e6f, 1.0e6f);
        break;
    }
    Check(heat);
  }
  heat.RemoveHeatModifier(&modifier);
  return 0;
}
