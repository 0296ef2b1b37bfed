// EmmisiveEffectControl: named parts of the ship's model glow through a
// heat glow (HeatGlowMaterialParams) whose input follows a float parameter
// of the owner (made at 0 when missing), rising at most dt / rise time and
// falling at most dt / fall time a frame. After start an apply pass adds
// the glow to the material group of every named part the rig has; after
// stop a remove pass takes it off again, and only then (or when it was
// never applied) is the activity destroyable.
//
// States: 0 idle, 1 started and waiting to apply, 2 applied, 3 stopping
// and waiting to remove, 4 removed. A stop before the apply pass goes back
// to 0 and removes nothing.
//
// Instance data: the part names (a table of texts) and their count, the
// glow record (its material name text, then HeatGlowSettings; none: no
// glow) and the level parameter's name. A part table that leaves the data
// names no parts. Pool of 256 under class key 0x4d8bf612. Game thread.
//
// RepairMalfunction: repairs the owner's malfunction (IRepairable) once on
// start by an amount drawn in [repairMin, repairMax). Pool of 20 under
// 0xb7951048.
//
// DebugStickHardpointsToCamera: a developer activity without behaviour
// here. Pool of 1 under 0xf3f39792.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class HeatGlowMaterialParams;
class IKinematicRig;
class IRepairable;

// What the glowing-part activities share (EmmisiveEffectControl and
// ShipHeatEffectActivity): the glow record, the ramp and the parts.
namespace part_glow {
// The glow of the record at the slot (its material name text, then
// HeatGlowSettings); null for slot 0 or a record outside the data.
HeatGlowMaterialParams* FromRecord(const Activity& activity, uint32_t slot);
// The next input towards target: up by at most dt / rise time, down by at
// most dt / fall time.
float Ramped(const HeatGlowMaterialParams& glow, float target, float dt);
// No material group binds the glow any more (none is released too).
bool Released(const HeatGlowMaterialParams* glow);
// Adds the glow to (or removes it from) the material group of each part
// named in the text table at slot (count entries; a table outside the data
// names none).
void ForEachPart(const Activity& activity, uint32_t slot, uint32_t count, IKinematicRig* rig,
                 HeatGlowMaterialParams* glow, bool add);
}  // namespace part_glow

class EmmisiveEffectControl final : public Activity {
 public:
  static constexpr const char* kClassName = "EmmisiveEffectControl";
  static constexpr uint32_t kClassKey = 0x4d8bf612u;
  static constexpr uint32_t kPoolElements = 256;
  enum State : uint32_t { kIdle = 0, kWaitingToApply = 1, kApplied = 2, kWaitingToRemove = 3, kRemoved = 4 };

  EmmisiveEffectControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~EmmisiveEffectControl() override;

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
  const float* level_ = nullptr;
  uint32_t partCount_ = 0;
  uint32_t state_ = kIdle;
};

class RepairMalfunction final : public Activity {
 public:
  static constexpr const char* kClassName = "RepairMalfunction";
  static constexpr uint32_t kClassKey = 0xb7951048u;
  static constexpr uint32_t kPoolElements = 20;

  RepairMalfunction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IRepairable* repairable_ = nullptr;
};

class DebugStickHardpointsToCamera final : public Activity {
 public:
  static constexpr const char* kClassName = "DebugStickHardpointsToCamera";
  static constexpr uint32_t kClassKey = 0xf3f39792u;
  static constexpr uint32_t kPoolElements = 1;

  using Activity::Activity;
  const char* TypeName() const override { return kClassName; }
};
