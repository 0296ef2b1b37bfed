// SMMovement: the activity that flies a missile or torpedo. Early in the
// frame it runs the fuse clock (arming, then the end of the flight once
// the armed lifetime has run: a self-destruct or an explosion by the flight
// record's end mode, decided on the machine with authority). In the
// physics phase, while the motor burns, it blends the body's velocity from
// the launch velocity to the steering's desired velocity and turns the
// body's forward axis along it (spinning the heading while the munition
// tumbles); once burnt out it switches the engine off and brakes the body
// by at most 350 m/s² until it comes to rest, which self-destructs it.
// After the physics step, on the machine with authority and once armed, it
// casts a ray along the path flown since its first sweep: greebles that
// let shots pass, its launcher, munitions of the same launcher and pushed
// debris are flown through; anything else is the impact, which explodes a
// contact-fused munition and self-destructs any other.
// The munition's update lists.
#pragma once

#include <cstdint>

#include "game/interfaces/munition_records.h"
#include "game/weapons/munitions/munition_sweep.h"
#include "game/weapons/munitions/submunition_activity.h"

class ILocation;
class IMunitionFuse;
class IMunitionSteering;
struct PhysicsStepArgument;
namespace oPhysics {
class World;
}

class SMMovement final : public SubmunitionActivity {
 public:
  static constexpr const char* kClassName = "SMMovement";
  // The braking deceleration's cap (m/s²).
  static constexpr float kMaxBrake = 350.0f;
  static constexpr float kEpsilon = 1.1920929e-7f;

  SMMovement(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SMMovement() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // The fuse clock and the flight of one frame (the update lists call them;
  // neither reports that it is finished).
  bool FuseClock(float dt);
  bool Flight(float dt);
  bool PhysicsFlight(const PhysicsStepArgument& step);
  bool Sweep(float dt);
  bool PhysicsSweep(const PhysicsStepArgument& step);

  bool HasFlightData() const { return hasFlight_; }
  bool Finished() const { return finished_; }
  bool Subscribed() const { return subscribed_; }

  UpdateSlot earlySlot_;
  UpdateSlot physicsSlot_;
  UpdateSlot lateSlot_;

 private:
  oMatrix44 LocationTransform() const;

  ILocation* location_ = nullptr;
  IMunitionSteering* steering_ = nullptr;
  IMunitionFuse* fuse_ = nullptr;
  MunitionFlightData flight_;
  oPhysics::World* world_ = nullptr;
  bool contactFused_ = false;
  bool hasFlight_ = false;
  bool finished_ = false;
  bool subscribed_ = false;
  // The no-position marker until the first sweep.
  oVector4 sweepStart_ = NoSweepStart();
};
