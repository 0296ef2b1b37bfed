// PartGlowActivity: what the activities share that make named parts of a
// model glow through a heat glow (HeatGlowMaterialParams): the glow record
// (its material name text, then HeatGlowSettings), the glow's input ramped
// towards a target each frame (up by at most dt / rise time, down by at
// most dt / fall time), an apply pass after start that adds the glow to the
// material group of every named part the rig has, and a remove pass after
// stop that takes it off again. Only once that has run (or when the glow
// was never applied) and no material group binds the glow any more may the
// activity go. A start before the remove pass of the previous stop has run
// keeps the glow on the parts (they still hold it) and goes back to
// applied.
//
// States: 0 idle, 1 started and waiting to apply, 2 applied, 3 stopping
// and waiting to remove, 4 removed. A stop before the apply pass goes back
// to 0 and removes nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class HeatGlowMaterialParams;
class IKinematicRig;

class PartGlowActivity : public Activity {
 public:
  enum State : uint32_t { kIdle = 0, kWaitingToApply = 1, kApplied = 2, kWaitingToRemove = 3, kRemoved = 4 };

  PartGlowActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PartGlowActivity() override;

  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The list passes (true leaves the list).
  bool Ramp(float dt);
  bool Apply(float dt);
  bool Remove(float dt);

  uint32_t GetState() const { return state_; }
  const HeatGlowMaterialParams* Glow() const { return glow_; }

 protected:
  // The glow of the record at the slot (its material name text, then
  // HeatGlowSettings); null for slot 0 or a record outside the data.
  HeatGlowMaterialParams* GlowFromRecord(uint32_t slot) const;
  // Starts ramping towards the target and waits for the apply pass; the
  // level, when given, is the target GlowTarget reads by default.
  void BeginGlow(const float* level);
  // The input the glow ramps towards this frame; false leaves it as it is.
  // By default the level BeginGlow was given (none: 0).
  virtual bool GlowTarget(float* target) const;
  // Stopped or removed, and no material group binds the glow any more.
  bool Settled() const;

  IKinematicRig* rig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  HeatGlowMaterialParams* glow_ = nullptr;
  // The part-name table's slot and count (a table outside the data names
  // no parts).
  uint32_t partSlot_ = 0;
  uint32_t partCount_ = 0;

 private:
  static const UpdatePassInvoker& RampPass();
  static const UpdatePassInvoker& ApplyPass();
  static const UpdatePassInvoker& RemovePass();
  // Adds the glow to (or removes it from) the material group of each part.
  void ForEachPart(bool add);

  UpdateSlot rampSlot_;
  UpdateSlot applySlot_;
  UpdateSlot removeSlot_;
  const float* level_ = nullptr;
  uint32_t state_ = kIdle;
};
