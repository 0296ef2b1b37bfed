// The AI commands that fly toward, behind or at a distance from their
// target: their services, their starts from the pilot's skill s and their
// records, their stops and queries. Each takes its target from the ship's
// targeting state 0 (the navigation target) or 1 (the combat target).
//
// Records (offsets after the word at +0):
//   ChaseTarget             +4 near, +8 far distance (m)
//   FaceTarget              +4, +8 aligned speed at skill 0 and 1 (of top speed);
//                           bytes +12 boost allowed, +13 use avoidance, +14
//                           turn away
//   GetBehindTarget         +4, +8 speed scale; +12, +16 attitude gain (skill 0
//                           and 1); +20, +24 the two angles of the behind test
//                           (degrees, either order); +28 boost allowed
//                           (byte); +29 list id (byte)
//   HoldDistanceFromTarget  +4 hold distance (m), unless the blackboard holds
//                           "HoldDistanceFromTarget:Dist"
//   FlyToTarget             +4 gain block (four floats); +20 finish on arrival
//                           (u32); +24 surface mode (u32); +28 slow-down time
//                           (s); +32 turn time (s); +36 speed limit; +40 name
//                           of a blackboard value that limits the speed; +44
//                           speed-limit mode (u32, 1: that value alone); +48
//                           maximum speed (m/s, used above 1); +52 stop time
//                           (s); +56 orientation mode (u32: 0 match the
//                           target's, 1 face it, 2 face it with its right axis
//                           as hint); +60 arrival time factor; +64 speed match
//                           factor; +68 orientation tolerance (0: no test);
//                           bytes +72 no avoidance, +73 no approach law; +75
//                           list id (byte)
//   FlyFromTarget           +4 gain block (four floats); +20 jink spread (m/s
//                           of demand); +24 jink period (s); +28 finish
//                           distance in ship lengths (0: never)
//   ThrustToTarget          bytes +4 surface mode, +5 project the target's
//                           velocity, +6 add the avoidance, +7 list id; +8
//                           approach gain; +12 stop time (s); +16 smoothing
//                           time (s)
//   TargetBehindObject      +4 distance in seconds of top speed; +8 add the
//                           ship's own radius (u32); +12 list id (word)
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/param_value.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/attitude_controller.h"
#include "game/ai_pilots/direction_source.h"
#include "game/ai_pilots/updating_activity.h"

struct ApproachAccelerations;
struct FlightCharacteristics;
class GenericParamTable;
class IDriveProperties;
class ILocation;
class IObstacleAvoidance;
class ShipHeatState;
class IShipPhysics;
class IShipControl;
class ITargetCalculation;
class ITargetState;
class IUnitController;

// The pilot's skill through the unit (0 without a unit or a pilot).
float PilotSkillOf(const IUnitController* unit);
// The gain scale of the chasing and facing commands: 0.5 + 0.5 s, or 0.2
// for a pilot of no skill at all.
float ChaseGainScale(float skill);

// What the pursuit commands share: the targeting, unit, control and drive
// services, the target reference and the steering helpers.
template <class T>
class PursuitCommand : public UpdatingActivity<T> {
 public:
  PursuitCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words, int32_t listId = 0);

  ITargetState* Target() const { return target_; }
  const float* Gains() const { return gains_; }
  const DirectionSource& Directions() const { return directions_; }

 protected:
  // The ship's targeting state of that index (null without one).
  ITargetState* TargetingState(uint32_t index) const;

  // The ship's services as the steering reads them.
  SteeringShip Steering() const;
  // This frame's ship and target (the identity at the origin without a
  // target); false without a control block, a location or the drive's
  // characteristics.
  struct PursuitFrame {
    oMatrix44 own;
    oMatrix44 target;
    oVector4 targetVelocity;
    const FlightCharacteristics* flight = nullptr;
  };
  bool ReadFrame(PursuitFrame* frame) const;
  // Approaches the point by the stopping law with the target's velocity,
  // boost decided on a 0.9 cone, through the avoidance, into the thrust
  // demands (the boost byte only when writeBoost).
  void ApproachPoint(const PursuitFrame& frame, oVector4 point, bool writeBoost);
  // The flight model's accelerations an approach velocity is worked out with.
  ApproachAccelerations Accelerations(const PursuitFrame& frame) const;

  // The bounding radius of an object's ship physics (x); false when the
  // object offers none.
  static bool RadiusOf(const GameObjectHandle& object, float* radius);
  // Writes the lateral, vertical and forward demands (demand units).
  void WriteThrust(oVector4 demand);

  ITargetCalculation* targeting_ = nullptr;
  IUnitController* unit_ = nullptr;
  IShipControl* control_ = nullptr;
  IDriveProperties* drive_ = nullptr;
  GenericParamTable* blackboard_ = nullptr;
  const ILocation* location_ = nullptr;
  IObstacleAvoidance* avoidance_ = nullptr;
  const ShipHeatState* heat_ = nullptr;
  const IRotationOverride* rotationOverride_ = nullptr;
  const IShipPhysics* physics_ = nullptr;
  float physicsFrame_ = 0.0f;
  ITargetState* target_ = nullptr;
  float gains_[4] = {0.5f, 0.5f, 0.5f, 7.5f};
  AttitudeController attitude_;
  DirectionSource directions_;
};

// Chases the point (near + far) / 2 behind its target (record +4 near, +8
// far distance), nose on the aim direction, boosting when the point lies
// far ahead; it never finishes.
class ChaseTarget final : public PursuitCommand<ChaseTarget> {
 public:
  static constexpr const char* kClassName = "ChaseTarget";
  static constexpr uint32_t kPoolElements = 20;
  ChaseTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float GainScale() const { return gainScale_; }

 private:
  float gainScale_ = 0.2f;
};

// Turns its nose onto the aim direction (or, turning away, off its target)
// and flies at a speed between its unaligned and aligned speeds as the nose
// comes round; it breaks off from a large target it cannot stop short of.
// It never finishes.
class FaceTarget final : public PursuitCommand<FaceTarget> {
 public:
  static constexpr const char* kClassName = "FaceTarget";
  static constexpr uint32_t kPoolElements = 20;
  FaceTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  // Writes 0 to the six demands, then leaves the list.
  void Stop() override;
  bool Update(float dt);
  float UnalignedSpeed() const { return unalignedSpeed_; }
  float AlignedSpeed() const { return alignedSpeed_; }

 private:
  float gainScale_ = 0.2f;
  float unalignedSpeed_ = 0.0f;
  float alignedSpeed_ = 0.0f;
};

// Works round behind its combat target (a module's owner ship for a
// module) to nine bounding radii off its tail, then follows that point
// through the navigation target; it finishes when the target goes.
class GetBehindTarget final : public PursuitCommand<GetBehindTarget> {
 public:
  static constexpr const char* kClassName = "GetBehindTarget";
  static constexpr uint32_t kPoolElements = 32;
  GetBehindTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float SpeedScale() const { return speedScale_; }
  float EnterThreshold() const { return enterThreshold_; }
  float LeaveThreshold() const { return leaveThreshold_; }
  ITargetState* NavigationTarget() const { return navigation_; }
  bool IsBehind() const { return behind_; }

 private:
  ITargetState* navigation_ = nullptr;
  bool behind_ = false;
  float speedScale_ = 0.0f;
  float enterThreshold_ = 1.0f;
  float leaveThreshold_ = 1.0f;
};

// Holds the hold distance from the target on the line from the target to
// the ship, approaching by the stopping law with the target's velocity,
// nose on the aim direction; it never boosts and never finishes.
class HoldDistanceFromTarget final : public PursuitCommand<HoldDistanceFromTarget> {
 public:
  static constexpr const char* kClassName = "HoldDistanceFromTarget";
  static constexpr uint32_t kPoolElements = 20;
  HoldDistanceFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float HoldDistance() const { return holdDistance_; }

 private:
  float holdDistance_ = 0.0f;
};

// Cruises toward its target's lead point while far off, approaches it by
// the stopping law with the target's velocity when near, and takes up the
// orientation its record asks for on arrival. It never finishes; on
// arrival it raises its completion counter.
class FlyToTarget final : public PursuitCommand<FlyToTarget> {
 public:
  static constexpr const char* kClassName = "FlyToTarget";
  static constexpr uint32_t kPoolElements = 128;
  FlyToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override { return Param(4) != 0; }
  // Raised by the update on each arrival.
  int32_t GetInt() const override { return arrivals_; }
  bool Update(float dt);
  float CruiseDemand() const { return cruiseDemand_; }
  float SpeedLimit() const { return speedLimit_; }
  bool HasLinkedLimit() const { return static_cast<bool>(linkedLimit_); }
  // The ship's forward, lateral and vertical demands at the start.
  const float* StartDemands() const { return demands_; }
  // The distance left to the stop point, and the phase: 0 cruising, 1
  // turning along the approach, 2 arriving.
  float Remaining() const { return remaining_; }
  int32_t Phase() const { return phase_; }

 private:
  // The factor on the approach speed this frame.
  float CurrentSpeedLimit() const;
  // Whether every enabled arrival test of the record passes.
  bool HasArrived(const PursuitFrame& frame, float remaining, float topSpeed) const;

  float demands_[3] = {0.0f, 0.0f, 0.0f};
  float speedLimit_ = 0.0f;
  ParamValueRef linkedLimit_;
  float cruiseDemand_ = 1.0f;
  int32_t arrivals_ = 0;
  float remaining_ = 0.0f;
  int32_t phase_ = 0;
};

// Flees its target with random jinks of lateral and vertical demand at full
// forward demand. It never finishes; it raises its completion counter
// without a target and once past its finish distance.
class FlyFromTarget final : public PursuitCommand<FlyFromTarget> {
 public:
  static constexpr const char* kClassName = "FlyFromTarget";
  static constexpr uint32_t kPoolElements = 20;
  FlyFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override { return true; }
  int32_t GetInt() const override { return completions_; }
  bool Update(float dt);
  oVector4 Jink() const { return oVector4(jinkX_, jinkY_, 0.0f, 0.0f); }

 private:
  float timer_ = 0.0f;
  float jinkX_ = 0.0f;
  float jinkY_ = 0.0f;
  int32_t completions_ = 0;
};

// Thrusts (without turning) toward its target point by a per-axis stopping
// law, holding a smoothed copy of the point; after the velocity it wants
// reverses, it holds the point until the target moves clear of it. It
// never finishes.
class ThrustToTarget final : public PursuitCommand<ThrustToTarget> {
 public:
  static constexpr const char* kClassName = "ThrustToTarget";
  static constexpr uint32_t kPoolElements = 32;
  ThrustToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  oVector4 StoredPoint() const { return stored_; }
  bool IsHolding() const { return hold_; }

 private:
  oVector4 stored_ = oVector4::Zero();
  oVector4 previousVelocity_ = oVector4::Zero();
  bool hold_ = false;
  bool primed_ = false;
};

// Keeps its navigation target on a point behind an object (behind the ship
// that carries it, for a module), held relative to the object so that
// commands flying to the state follow it. It never finishes.
class TargetBehindObject final : public PursuitCommand<TargetBehindObject> {
 public:
  static constexpr const char* kClassName = "TargetBehindObject";
  static constexpr uint32_t kPoolElements = 20;
  TargetBehindObject(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
};
