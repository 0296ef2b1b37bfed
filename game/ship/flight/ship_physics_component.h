// ShipPhysicsComponent: a ship's rigid body in the physics world of its
// location (IShipPhysics). Once the ship names its item and its kinematic
// rig is ready (readiness phase 2) it builds a box body around the rig's
// body; the rig body is active while this machine has authority over the
// ship, the box body otherwise. Forces and torques gathered through
// IShipPhysics go into the active body before every physics sub-step; the
// frame's accelerations are measured at the end of the frame.
//
// Passes:
//   BeginFrame      GamePhaseHubA     key from settings offset 8: expires a
//                                     hold, applies the registry's mass
//   ApplyForces     physics sub-step  key 2: the accumulators into the body
//                                     and out of a planet's exclusion radius
//   SyncAfterSteps  physics steps     key 7: the body's place to the rig
//   EndFrame        GamePhaseHubC     key from settings offset 12: clears the
//                                     frame accumulators, measures
//   OnReferenceFrameShift  the scene's object shift, key 0: once the
//                                     locations have moved with a shift of
//                                     the scene's origin, the bodies follow
//   QueueProximityProbe  GamePhaseHubD  key 0: the proximity query, aimed at
//                                     the sensor sphere, queued on the
//                                     physics system's batched probes
//
// The proximity probe runs for every ship but the local player's from
// activation on; the local player's ship runs it only while switched on
// (EnableProximityProbe). It leaves out the ship's own bodies.
//
// Settings record: i32 at 8 and 12 (the order keys above), f32 at 16 (the
// exclusion radius blend), f32 at 20 (seconds between two notices of being
// too close to a planet). A shorter block: keys 0, blend 0, 5 s (reported
// once).
//
// Before every sub-step a ship inside the exclusion radius of the star or
// planet its location is placed on (the body's radius, blended toward the
// star-system manager's approach radius by the settings' blend) is moved
// out to that radius along the line from the body's centre; the pilot is
// told "$TooCloseToPlanet;" (channel 1) at the end of the frame, at most
// once per the settings' interval.
//
// A ship entering its location with its pilot's pending entry motion glides
// in: the glide covers the motion's distance along distance(t) = D (1 -
// (1 - 2t/3)^4) in the ship's forward direction, never slower than the
// drive's top speed, and ends at that speed (releasing the hold); the rig
// body stays out of collision pairs from activation until then. A copy of
// the ship on another machine does not glide: its hold ends when the
// authority's glide is seen to end. Landed, no force reaches the body.
//
// On a machine without authority over the ship (a copy) the box body is
// placed where the location last reported the ship (its scene transform) at
// the start of the frame and after the steps, and the rig body where the
// location shows it, moving as the box body does; a report that is not
// finite is not copied.
//
// A ship that goes live docked on its pad starts at the pad's transform
// (its bodies, its location placed at once, its rig). Docked on a pad,
// after the physics steps the ship's bodies sit at the
// pad's transform and move with the station's docking bay (its turn and its
// velocity at the pad); the location is then told not to smooth.
//
// A sphere of the bounding radius around the ship (a sensor body, out of
// ray and probe queries) sits at the ship's place after every step and
// every shift of the scene's origin.
//
// While it is live the ship is on its location's list of ships. Its safe
// placement (not docked, or launching) is its location's frame moved 10 km
// out from a station within 10 km of it, each station tested against the
// place the earlier ones left; when more than one was that close, 5,773.5027
// m beyond the lowest corner of the box around every station on each axis.
//
// Threads: ApplyForces and SyncAfterSteps run in the physics system's step
// jobs, the others on the game thread; the accumulators are filled by
// passes that run before ApplyForces.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_physics.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_step_hubs.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class IKilnstar;
class IKinematicRig;
class ILocation;
class ILocationControl;
class IPhysicsSystem;
class IShipDocking;
namespace oPhysics {
class BodyKind2;
class ExcludingQuery;
class ProximityQuery;
}  // namespace oPhysics
class SubscriberHub;

struct ShipPhysicsSettings {
  int32_t beginFrameKey = 0;
  int32_t endFrameKey = 0;
  float exclusionBlend = 0.0f;
  float noticeInterval = 5.0f;
};

class ShipPhysicsComponent final : public ComponentBase, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "ShipPhysicsComponent";
  static constexpr uint32_t kClassKey = 0x37D34E8Fu;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kSettingsBytes = 24;
  static constexpr int32_t kApplyForcesKey = 2;
  static constexpr int32_t kSyncAfterStepsKey = 7;
  static constexpr float kDefaultHold = 1000000.0f;
  // A station nearer than this (compared squared) moves the safe place out
  // to this distance; with more than one, the place is this far beyond the
  // stations' box along its diagonal (10,000 / sqrt 3 on each axis).
  static constexpr double kPlacementClearance = 10000.0;
  static constexpr double kPlacementDiagonal = 5773.5027;
  // The glide's curve: (1 - t * factor)^exponent, ending at 1.5 s.
  static constexpr float kGlideFactor = 2.0f / 3.0f;
  static constexpr int kGlideExponent = 4;
  // The rig body's flag that keeps it out of collision pairs.
  static constexpr uint32_t kNoCollision = 0x02;  // oPhysics::kObjectNoPairs
  // The flag that keeps a body out of ray and probe queries.
  static constexpr uint32_t kNoQueries = 0x04;  // oPhysics::kObjectHidden
  // The sensor sphere's collision filter as one 64-bit word (category in
  // the low half, mask in the high half): bit 38.
  static constexpr uint64_t kSensorFilter = 0x0000004000000000ull;

  ShipPhysicsComponent(GameObject* owner, const void* data);
  ~ShipPhysicsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // IShipPhysics.
  float GetMass() const override;
  void GetLinearVelocity(oVector4* out) const override;
  oPhysics::RigidBody* GetActiveBody() const override { return active_; }
  void AddFrameForceWorld(oVector4 force) override { frameForceWorld_ += force; }
  void AddFrameForceLocal(oVector4 force) override { frameForceLocal_ += force; }
  void AddStepForceLocal(oVector4 force) override { stepForceLocal_ += force; }
  void AddFrameTorqueWorld(oVector4 torque) override { frameTorqueWorld_ += torque; }
  void AddFrameTorqueLocal(oVector4 torque) override { frameTorqueLocal_ += torque; }
  void AddStepTorqueLocal(oVector4 torque) override { stepTorqueLocal_ += torque; }
  void GetAngularVelocity(oVector4* out) const override;
  void SetAngularVelocity(oVector4 velocity) override;
  void SetLinearVelocity(oVector4 velocity) override;
  void ApplyImpulseAtPoint(oVector4 impulse, oVector4 point) override;
  void ApplyLinearImpulse(oVector4 impulse) override;
  void AddForceAtPoint(oVector4 force, oVector4 point, bool wake) override;
  void AddForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) override;
  void AddLocalForceAtPoint(oVector4 force, oVector4 point, bool wake) override;
  void AddLocalForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) override;
  oVector4 GetMotionLimit() const override;
  const oMatrix33* GetInertiaRows() const override;
  const oMatrix33* GetInverseInertiaRows() const override;
  float GetMotionCoefficient() const override;
  void GetSpeed(oVector4* out) const override;
  void GetTransform(oMatrix44* out) const override;
  oPhysics::RigidBody* GetRigBody() const override { return rigBody_; }
  float GetRigShapeRadius() const override;
  oVector4 GetBoundingRadius() const override { return oVector4(boundingRadius_, 0.0f, 0.0f, 0.0f); }
  oPhysics::ProximityQuery* GetProximityQuery() const override { return proximity_; }
  void EnableProximityProbe() override;
  void DisableProximityProbe() override;
  oPhysics::Body* GetSensorBody() const override;
  float GetSensorRadius() const override;
  void SetSensorSphere(oVector4 position, oVector4 second, oVector4 third, float radius) override;
  oVector4 GetLinearAcceleration() const override { return linearAcceleration_; }
  oVector4 GetAngularAcceleration() const override { return angularAcceleration_; }
  oVector4 GetSmoothedAcceleration() const override { return smoothedLinearAcceleration_; }
  void HoldFor(float seconds) override;
  void ReleaseHold() override;
  void GetSafePlacementTransform(oMatrix44d* out) const override;
  // The ship's location as its ILocation holds it.
  BodyFrameLocation GetBodyFrameLocation() const override;

  oPhysics::RigidBody* RigBody() const { return rigBody_; }
  oPhysics::RigidBody* BoxBody() const { return boxBody_; }
  const ShipPhysicsSettings& Settings() const { return settings_; }
  bool HoldActive() const { return holdActive_; }
  float BoundingRadius() const { return boundingRadius_; }
  bool ArrivalActive() const { return arrivalActive_; }
  // Starts the glide over the entry motion (x: the distance).
  void StartArrival(oVector4 motion);

  // The passes.
  bool BeginFrame(float dt);
  bool ApplyForces(const PhysicsStepArgument& step);
  bool SyncAfterSteps(const PhysicsStepArgument& step);
  bool EndFrame(float dt);
  bool OnReferenceFrameShift(const oMatrix44& shift);
  bool QueueProximityProbe(float dt);
  bool ProbeSubscribed() const { return probeSubscribed_; }
  // The proximity query as queued: it ignores the ship's own bodies.
  const oPhysics::ExcludingQuery* ProximityFilter() const { return proximityFilter_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  void ApplyMass(float mass);
  void SetRigCollisions(bool held);
  void MakeActive(bool authority);
  void LeaveShipList();
  void Glide(oPhysics::RigidBody* body, float dt);
  void KeepClearOfBody(oPhysics::RigidBody* body, float dt);
  void LookUpReferenceBody(IKilnstar* manager, uint64_t address, uint32_t frame);
  void PlaceAtPad();
  void PlaceSensor(const oMatrix44& transform);
  void SubscribeProbe();
  void UnsubscribeProbe();
  bool FlownByLocalPlayer() const;

  ShipPhysicsSettings settings_;
  UpdateSlot beginSlot_;
  SubscriberSlot forcesSlot_;
  SubscriberSlot syncSlot_;
  UpdateSlot endSlot_;
  UpdateSlot shiftSlot_;
  UpdateSlot probeSlot_;
  SubscriberHub* substepHub_ = nullptr;
  SubscriberHub* stepHub_ = nullptr;
  IPhysicsSystem* physics_ = nullptr;
  IKilnstar* starSystems_ = nullptr;  // the star-system manager
  // The ship's own services the physics passes use, bound from activation
  // to deactivation (the ship's components are all there by then).
  IShipDocking* docking_ = nullptr;
  ILocation* location_ = nullptr;
  ILocationControl* locationWriter_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  ComponentBodyOwner bodyOwner_{this};

  oPhysics::RigidBody* rigBody_ = nullptr;
  oPhysics::RigidBody* boxBody_ = nullptr;
  oPhysics::RigidBody* active_ = nullptr;
  oPhysics::BodyKind2* sensorBody_ = nullptr;
  oPhysics::ProximityQuery* proximity_ = nullptr;
  oPhysics::ExcludingQuery* proximityFilter_ = nullptr;
  bool probeOnDemand_ = false;
  bool probeSubscribed_ = false;
  bool boxInWorld_ = false;

  float boundingRadius_ = 0.0f;
  oVector4 stepForceLocal_ = oVector4::Zero();
  oVector4 stepTorqueLocal_ = oVector4::Zero();
  oVector4 frameForceLocal_ = oVector4::Zero();
  oVector4 frameTorqueLocal_ = oVector4::Zero();
  oVector4 frameForceWorld_ = oVector4::Zero();
  oVector4 frameTorqueWorld_ = oVector4::Zero();
  bool holdActive_ = false;
  bool hasAuthority_ = false;
  oVector4 linearAcceleration_ = oVector4::Zero();
  oVector4 smoothedLinearAcceleration_ = oVector4::Zero();
  oVector4 angularAcceleration_ = oVector4::Zero();
  oVector4 previousLinearVelocity_ = oVector4::Zero();
  oVector4 previousAngularVelocity_ = oVector4::Zero();
  float holdTimer_ = -1.0f;
  float cachedMass_ = -1.0f;
  bool arrivalActive_ = false;  // replicated
  bool arrivalWasActive_ = false;
  float arrivalTime_ = 0.0f;
  oVector4 arrivalMotion_ = oVector4::Zero();
  float noticeTimer_ = 0.0f;
  // The star or planet the location is placed on, as last looked up: its
  // exclusion radius and centre, and the frame and body address it is for.
  struct ReferenceBody {
    bool looked = false;
    bool keepsClear = false;
    uint32_t frame = 0;
    uint64_t address = 0;
    double radius = 0.0;
    float centre[3] = {0.0f, 0.0f, 0.0f};
  };
  ReferenceBody reference_;
  std::atomic<bool> noticePending_{false};

  static const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::beginSlot_, float,
                          &ShipPhysicsComponent::BeginFrame>
      kBeginPass;
  static const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::forcesSlot_, const PhysicsStepArgument&,
                          &ShipPhysicsComponent::ApplyForces>
      kForcesPass;
  static const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::syncSlot_, const PhysicsStepArgument&,
                          &ShipPhysicsComponent::SyncAfterSteps>
      kSyncPass;
  static const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::endSlot_, float, &ShipPhysicsComponent::EndFrame>
      kEndPass;
  static const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::shiftSlot_, const oMatrix44&,
                          &ShipPhysicsComponent::OnReferenceFrameShift>
      kShiftPass;
  static const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::probeSlot_, float,
                          &ShipPhysicsComponent::QueueProximityProbe>
      kProbePass;
};
