// ThrustParticleEffect: one particle effect at a node of the ship's rig
// that emits while a float parameter (a thruster value such as "Thrust")
// lies in a range, its emission rate following the parameter. With
// distance scaling the effect grows from its near scale to its far scale
// with the distance to the camera, is pushed out along the node's z axis
// and asks for less detail far away.
//
// Record (byte offsets; word 0 is the common first word): 4 rig in the
// parents (byte), 8 node name from a parameter (byte), 12 distance scaling
// (byte), 16 node-name parameter, 20 node name, 24 effect name (required),
// 28/32 near and far scale, 36 thrust parameter (0: none), 40/44 active
// minimum and maximum, 48 push-out distance, 52/56 near and far distance,
// 60 rate blend, 64 rate source (slot of a float; 0: none), 68 use the
// rate source (byte), 72/76 full- and half-detail distances.
//
// The update runs only while the owner's object is live. A thrust outside
// the range stops the emission of an effect that has an instance; once the
// effect has finished the update does nothing more until the thrust is
// back in range.
//
// Threads: the activity container's and the update hub's thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/particles/activities/particle_activity.h"

class ICameraStackService;

class ThrustParticleEffect final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "ThrustParticleEffect";
  static constexpr uint32_t kClassKey = 0x877040f0u;
  static constexpr uint32_t kPoolElements = 256;
  static constexpr float kFullDetail = 1.0f;
  static constexpr float kHalfDetail = 0.5f;
  static constexpr float kLowDetail = 0.25f;

  ThrustParticleEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ThrustParticleEffect() override;

  // The chosen rig is bound; otherwise the report names it.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  // Never leaves the list by itself.
  bool Update(float dt);

  // The detail for a camera distance: full below the full-detail distance,
  // half below the half-detail distance, else low.
  static float DetailFor(float distance, float fullDistance, float halfDistance);
  // The distance's place between the near and the far distance, 0 to 1 (a
  // distance that is not a number counts as near; equal distances make a
  // step there).
  static float DistanceFraction(float distance, float nearDistance, float farDistance);

  LocationParticle* Handle() const { return effect_.Get(); }
  const KinematicOutput* Node() const { return node_; }
  float RateBias() const { return rateBias_; }
  float RateScale() const { return rateScale_; }

 private:
  IKinematicRig* ChosenRig() const { return rigInParents_ ? parentRig_ : rig_; }

  bool rigInParents_ = false;
  bool nodeFromParam_ = false;
  bool distanceScaling_ = false;
  const char* nodeNameParam_ = nullptr;
  const char* nodeName_ = nullptr;
  const char* effectName_ = nullptr;
  float scaleNear_ = 1.0f;
  float scaleFar_ = 1.0f;
  const char* thrustParam_ = nullptr;
  float activeMin_ = 0.0f;
  float activeMax_ = 0.0f;
  float pushOut_ = 0.0f;
  float nearDistance_ = 0.0f;
  float farDistance_ = 0.0f;
  float rateBlend_ = 0.0f;
  const float* rateSource_ = nullptr;
  bool useRateSource_ = false;
  float fullDetailData_ = 0.0f;
  float halfDetailData_ = 0.0f;

  IKinematicRig* parentRig_ = nullptr;
  const ICameraStackService* cameras_ = nullptr;
  GameObjectHandle check_;
  LocationParticleRef effect_;
  const float* thrust_ = nullptr;
  float rateBias_ = 1.0f;
  float rateScale_ = 0.0f;
  const KinematicOutput* node_ = nullptr;
  float fullDetailDistance_ = 0.0f;
  float halfDetailDistance_ = 0.0f;

  static const UpdatePass<ThrustParticleEffect, &ThrustParticleEffect::slot_, float, &ThrustParticleEffect::Update>
      kPass;
};
