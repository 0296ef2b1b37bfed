// ShipCruisePhysicsComponent: the motion of a ship's supercruise form. In
// supercruise the ship object has no rigid body in the physics world; this
// component integrates its motion from the forces, torques and velocities
// the flight code hands it through IShipPhysics (the same interface the
// normal-flight ShipPhysicsComponent answers; operations that need a body
// answer neutrally), hands the result to the location every sub-step, and
// sweeps every move against the bodies of the star system through the
// supercruise component (ISupercruise::SweepMove, the ship's size as the
// inflation). A sweep that meets a body stops the ship at the stop
// point for good: "$CruiseEmergencyStop;" (kind 2) and an emergency drop
// when the drop conditions say the ship is not slow enough, else
// "$CruiseSafeStop;" (kind 1) and a drop; a planet also gets the stop point
// as the drop's exit location, in its own frame.
//
// A ship whose pilot's character arrives from a hyperspace jump starts with
// an entry burst: 0.1 AU along its forward axis over 1.5 s, d(t) = 0.1 AU x
// (1 - (1 - 2t/3)^6), ending once the supercruise speed covers more in a
// pass than the burst (the ship then moves on at that speed).
//
// The interdiction pulls the ship through IInterdictionForce: a velocity
// set by an owner replaces the integrated one while x, y and z are finite;
// only the owner releases it, and it is dropped at the end of the frame
// once the owner is not live. The override's velocity (three floats, 96
// bits) and owner (a handle) are replicated.
//
// Settings record: i32 at 8 and 12, the order keys of BeginFrame and
// EndFrame. A shorter block: keys 0 (reported once).
//
// Passes:
//   BeginFrame            GamePhaseHubA   clears the frame accumulators,
//                                         measures the angular acceleration
//   HandMotionToLocation  physics sub-step  key 2: the motion to the
//                                         location, the location to the rig
//   AdvanceMotion         physics steps   key 7: burst or integration,
//                                         override, move, sweep, rotation,
//                                         then the motion to the location
//   EndFrame              GamePhaseHubC   the transform and velocities back
//                                         from the location; the override's
//                                         owner checked
//   OnReferenceFrameShift the scene's object shift: the velocities again
//
// Bad values: a pass with no step (dt not above 0), or before the location
// has first reported the ship's place, moves nothing (a burst waits); a mass
// that is not positive and finite gives an inverse mass of 0 (logged once);
// a move that would make the position not finite keeps the position (logged
// once), and a transform that is not finite is never handed to the location.
//
// Threads: HandMotionToLocation and AdvanceMotion run in the physics
// system's step jobs, the others on the game thread. Pool block 20.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/supercruise_services.h"
#include "game/physics/physics_step_hubs.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

struct ShipCruisePhysicsSettings {
  int32_t beginFrameKey = 0;
  int32_t endFrameKey = 0;
};

class ShipCruisePhysicsComponent final : public ComponentBase, public IShipPhysics, public IInterdictionForce {
 public:
  static constexpr const char* kClassName = "ShipCruisePhysicsComponent";
  static constexpr uint32_t kClassKey = 0x250CD13Au;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kSettingsBytes = 16;
  static constexpr int32_t kHandMotionKey = 2;
  static constexpr int32_t kAdvanceMotionKey = 7;
  static constexpr double kAstronomicalUnit = 149598000000.0;
  // The entry burst: 0.1 AU along d(t) = 1 - (1 - t x factor)^exponent.
  static constexpr float kBurstDistance = static_cast<float>(0.1 * kAstronomicalUnit);
  static constexpr float kBurstFactor = 2.0f / 3.0f;
  static constexpr int kBurstExponent = 6;
  static constexpr const char* kSafeStopText = "$CruiseSafeStop;";
  static constexpr const char* kEmergencyStopText = "$CruiseEmergencyStop;";

  ShipCruisePhysicsComponent(GameObject* owner, const void* data);
  ~ShipCruisePhysicsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IShipPhysics.
  float GetMass() const override;
  void GetLinearVelocity(oVector4* out) const override { *out = linearVelocity_; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  void AddFrameForceWorld(oVector4 force) override { frameForceWorld_ += force; }
  void AddFrameForceLocal(oVector4 force) override { frameForceLocal_ += force; }
  void AddStepForceLocal(oVector4 force) override { stepForceLocal_ += force; }
  void AddFrameTorqueWorld(oVector4 torque) override { frameTorqueWorld_ += torque; }
  void AddFrameTorqueLocal(oVector4 torque) override { frameTorqueLocal_ += torque; }
  void AddStepTorqueLocal(oVector4 torque) override { stepTorqueLocal_ += torque; }
  void GetAngularVelocity(oVector4* out) const override { *out = angularVelocity_; }
  void SetAngularVelocity(oVector4 velocity) override { angularVelocity_ = velocity; }
  void SetLinearVelocity(oVector4 velocity) override { linearVelocity_ = velocity; }
  oVector4 GetLinearAcceleration() const override { return linearAcceleration_; }
  oVector4 GetAngularAcceleration() const override { return angularAcceleration_; }
  oVector4 GetMotionLimit() const override { return oVector4(speedCapHint_, 0.0f, 0.0f, 0.0f); }
  void SetSpeedCapHint(oVector4 cap) override { speedCapHint_ = cap.x(); }
  const oMatrix33* GetInertiaRows() const override;
  const oMatrix33* GetInverseInertiaRows() const override;
  void GetSpeed(oVector4* out) const override;
  void GetTransform(oMatrix44* out) const override { *out = transform_; }
  void GetSafePlacementTransform(oMatrix44d* out) const override;

  // IInterdictionForce: the velocity override and its owner.
  void Pull(const oVector4& velocity, const GameObjectHandle& owner) override;
  void StopPulling(const GameObjectHandle& owner) override;

  // The passes.
  bool BeginFrame(float dt);
  bool HandMotionToLocation(const PhysicsStepArgument& step);
  bool AdvanceMotion(const PhysicsStepArgument& step);
  bool EndFrame(float dt);
  bool OnReferenceFrameShift(const oMatrix44& shift);

  // One step of the motion over dt (AdvanceMotion's work), and the turn of
  // the rotation rows by the angular velocity over dt.
  void Advance(float dt);
  void IntegrateRotation(float dt);

  void StartEntryBurst();
  bool EntryBurstActive() const { return burstActive_; }
  float EntryBurstTime() const { return burstTime_; }
  bool Stopped() const { return stopped_; }
  float InverseMass() const { return inverseMass_; }
  const oVector4& OverrideVelocity() const { return override_.value; }
  const GameObjectHandle& OverrideOwner() const { return overrideOwner_; }
  const ShipCruisePhysicsSettings& Settings() const { return settings_; }
  // For the flight code and tests: the transform the next step starts from.
  void SetTransform(const oMatrix44& transform) { transform_ = transform; }

  static std::atomic<bool> gShortSettingsReported;
  static std::atomic<bool> gBadMassReported;
  static std::atomic<bool> gBadPositionReported;

 private:
  // The sweep of the move from p0 to the transform's position; a body met
  // stops the ship at the stop point.
  void Sweep(const oVector4& p0);
  void ClearOverride();
  // Leaves every pass it joined.
  void Unsubscribe();

  ShipCruisePhysicsSettings settings_;
  UpdateSlot beginSlot_;
  SubscriberSlot handSlot_;
  SubscriberSlot advanceSlot_;
  UpdateSlot endSlot_;
  UpdateSlot shiftSlot_;
  SubscriberHub* substepHub_ = nullptr;
  SubscriberHub* stepHub_ = nullptr;
  oVector4 stepForceLocal_ = oVector4::Zero();
  oVector4 stepTorqueLocal_ = oVector4::Zero();
  oVector4 frameForceLocal_ = oVector4::Zero();
  oVector4 frameTorqueLocal_ = oVector4::Zero();
  oVector4 frameForceWorld_ = oVector4::Zero();
  oVector4 frameTorqueWorld_ = oVector4::Zero();
  oVector4 linearAcceleration_ = oVector4::Zero();
  oVector4 angularAcceleration_ = oVector4::Zero();
  oVector4 linearVelocity_ = oVector4::Zero();
  oVector4 angularVelocity_ = oVector4::Zero();
  oVector4 previousAngularVelocity_ = oVector4::Zero();
  ReplicatedVector override_;
  GameObjectHandle overrideOwner_;
  float speedCapHint_ = 0.0f;
  oMatrix44 transform_;
  float inverseMass_ = 0.0f;
  bool burstActive_ = false;
  float burstTime_ = 0.0f;
  bool stopped_ = false;
  bool subscribed_ = false;

  static const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::beginSlot_, float,
                          &ShipCruisePhysicsComponent::BeginFrame>
      kBeginPass;
  static const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::handSlot_,
                          const PhysicsStepArgument&, &ShipCruisePhysicsComponent::HandMotionToLocation>
      kHandPass;
  static const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::advanceSlot_,
                          const PhysicsStepArgument&, &ShipCruisePhysicsComponent::AdvanceMotion>
      kAdvancePass;
  static const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::endSlot_, float,
                          &ShipCruisePhysicsComponent::EndFrame>
      kEndPass;
  static const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::shiftSlot_, const oMatrix44&,
                          &ShipCruisePhysicsComponent::OnReferenceFrameShift>
      kShiftPass;
};
