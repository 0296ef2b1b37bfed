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
#include "game/interfaces/part_glow_activity.h"

class GenericParamTable;
class HeatGlowMaterialParams;
class IKinematicRig;
class IRepairable;

class EmmisiveEffectControl final : public PartGlowActivity {
 public:
  static constexpr const char* kClassName = "EmmisiveEffectControl";
  static constexpr uint32_t kClassKey = 0x4d8bf612u;
  static constexpr uint32_t kPoolElements = 256;

  EmmisiveEffectControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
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
