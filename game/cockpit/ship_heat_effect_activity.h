// The ship's heat activities.
//
// EjectHeatSinkActivity: ejects a heat sink from the owner's launcher once
// on start, when the launcher can launch. Pool of 20 under 0x8d577d74.
//
// ShipHeatEffectActivity: named parts of the ship's model glow through a
// heat glow (HeatGlowMaterialParams) that follows the ship's passive heat
// dissipation, the owner's float parameter
// "HeatRadiator_VisualPassiveDissipation", rising at most dt / rise time
// and falling at most dt / fall time a frame. The glow is made on start
// (given the parameter's present value at once); a first apply pass adds
// it to the material group of every named part, and after stop a remove
// pass takes it off again. Only once that has run (or when the glow was
// never applied) and no material group binds the glow any more may the
// activity go. It waits for the rig to report ready before it starts.
//
// States: 0 idle, 1 started and waiting to apply, 2 applied, 3 stopping
// and waiting to remove, 4 removed.
//
// Instance data: +4 the part-name table, +8 its count, +12 the glow record
// (its material name text, then HeatGlowSettings; 0: no glow). Pool of 20
// under 0xf805cb35. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/cockpit/emissive_effect_control.h"

class IHeatsinkLauncher;

class EjectHeatSinkActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "EjectHeatSinkActivity";
  static constexpr uint32_t kClassKey = 0x8d577d74u;
  static constexpr uint32_t kPoolElements = 20;

  EjectHeatSinkActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IHeatsinkLauncher* launcher_ = nullptr;
};

class ShipHeatEffectActivity final : public PartGlowActivity {
 public:
  static constexpr const char* kClassName = "ShipHeatEffectActivity";
  static constexpr uint32_t kClassKey = 0xf805cb35u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kHeatParameter = "HeatRadiator_VisualPassiveDissipation";

  ShipHeatEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
};
