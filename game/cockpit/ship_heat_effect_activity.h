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
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class HeatGlowMaterialParams;
class IHeatsinkLauncher;
class IKinematicRig;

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

class ShipHeatEffectActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "ShipHeatEffectActivity";
  static constexpr uint32_t kClassKey = 0xf805cb35u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kHeatParameter = "HeatRadiator_VisualPassiveDissipation";
  enum State : uint32_t { kIdle = 0, kWaitingToApply = 1, kApplied = 2, kWaitingToRemove = 3, kRemoved = 4 };

  ShipHeatEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ShipHeatEffectActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The list passes (true leaves the list).
  bool Ramp(float dt);
  bool Apply(float dt);
  bool Remove(float dt);

  uint32_t GetState() const { return state_; }
  const HeatGlowMaterialParams* Glow() const { return glow_; }

 private:
  static const UpdatePassInvoker& RampPass();
  static const UpdatePassInvoker& ApplyPass();
  static const UpdatePassInvoker& RemovePass();

  UpdateSlot rampSlot_;
  UpdateSlot applySlot_;
  UpdateSlot removeSlot_;
  IKinematicRig* rig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  HeatGlowMaterialParams* glow_ = nullptr;
  const float* heat_ = nullptr;
  uint32_t state_ = kIdle;
};
