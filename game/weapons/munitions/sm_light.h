// SMLight and SMSmokeTrail: what a flying munition shows, on every machine.
//   SMLight       its motor glow: a point light of fixed colour one unit
//                 behind the munition's visual position along its axis,
//                 made at the first update and kept until the activity
//                 goes (stop only leaves the list). It runs in the frame
//                 hub before the frame's end (PreFrameEndHub), after the
//                 munition's visual orientation has moved.
//   SMSmokeTrail  its trail: the named effect (record word 1; none without
//                 a name) made once the munition's trail clock reaches the
//                 start delay (word 3), with the parameter word 2, held by
//                 the munition as its exhaust emitter (so one munition has
//                 one trail however many trail activities run), and moved
//                 with the munition after the physics step and on frame
//                 shifts. Stop switches the trail off; it stays with the
//                 munition. Early and late list ids are words 4 and 5.
// The munition's update lists (one after another).
#pragma once

#include <cstdint>

#include "game/interfaces/scene_effects.h"
#include "game/weapons/munitions/submunition_activity.h"

class ILightService;
class ILocation;
class IMunitionEffects;
class IParticleEffects;
struct PhysicsStepArgument;

class SMLight final : public SubmunitionActivity {
 public:
  static constexpr const char* kClassName = "SMLight";

  SMLight(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SMLight() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool LightUpdate(float dt);

  const SceneLightRef& Light() const { return light_; }

  UpdateSlot slot_;

 private:
  ILightService* lights_ = nullptr;
  SceneLightRef light_;
  bool subscribed_ = false;
};

class SMSmokeTrail final : public SubmunitionActivity {
 public:
  static constexpr const char* kClassName = "SMSmokeTrail";
  // The effect's change bits: transform, velocity, parameter, active flag.
  static constexpr uint32_t kTransformChanged = 3;
  static constexpr uint32_t kVelocityChanged = 4;
  static constexpr uint32_t kParameterChanged = 8;
  static constexpr uint32_t kActiveChanged = 0x80;

  SMSmokeTrail(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SMSmokeTrail() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool TrailEffect(float dt);
  bool TrailUpdate(const PhysicsStepArgument& step);
  bool TrailShift(const oMatrix44& shift);

  UpdateSlot earlySlot_;
  UpdateSlot lateSlot_;
  UpdateSlot shiftSlot_;

 private:
  oMatrix44 LocationTransform() const;
  oVector4 LocationVelocity() const;

  ILocation* location_ = nullptr;
  IMunitionEffects* effects_ = nullptr;
  IParticleEffects* particles_ = nullptr;
  bool subscribed_ = false;
};
