// SMMineMovement: the activity that moves a dropped mine. Early in the
// frame, on every machine, the settle clock blends the mine from its launch
// velocity plus drift to the steering's commanded velocity (1 until the
// settle delay, falling to 0 over the settle duration), arms it once the
// settling is over, and self-destructs it at the end of its lifetime. In
// the physics phase it sets the body's velocity by that blend and turns the
// body's forward axis along the steering heading; after the step it sweeps
// its path for impacts as a missile does. The mine record is read through
// the item every frame. The munition's update lists.
#pragma once

#include <cstdint>

#include "game/interfaces/munition_records.h"
#include "game/weapons/munitions/munition_sweep.h"
#include "game/weapons/munitions/submunition_activity.h"

class ILocation;
class IMunitionFuse;
class IMunitionSteering;
struct PhysicsStepArgument;

class SMMineMovement final : public SubmunitionActivity {
 public:
  static constexpr const char* kClassName = "SMMineMovement";

  SMMineMovement(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SMMineMovement() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  bool SettleClock(float dt);
  bool Drift(float dt);
  bool Sweep(float dt);
  bool PhysicsDrift(const PhysicsStepArgument& step);
  bool PhysicsSweep(const PhysicsStepArgument& step);

  bool Finished() const { return finished_; }
  bool Subscribed() const { return subscribed_; }

  UpdateSlot earlySlot_;
  UpdateSlot physicsSlot_;
  UpdateSlot lateSlot_;

 private:
  bool ReadMine(MineData* out) const;
  oMatrix44 LocationTransform() const;

  ILocation* location_ = nullptr;
  IMunitionSteering* steering_ = nullptr;
  IMunitionFuse* fuse_ = nullptr;
  oPhysics::World* world_ = nullptr;
  bool contactFused_ = false;
  bool finished_ = false;
  bool subscribed_ = false;
  oVector4 sweepStart_ = NoSweepStart();
};
