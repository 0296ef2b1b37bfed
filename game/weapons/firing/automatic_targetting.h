// AutomaticTargetting: the activity that lets a weapon choose its own
// target among the ship's sensor contacts. A search (frame-end hub) looks
// for the candidate inside the weapon's arc and range whose led aim point
// lies nearest the arc's centre direction, favouring the current target by
// its weight; a second update (frame hub) drops a target that died or left
// the range and hands the target and its aim point to the weapon. Only the
// authority hands anything over, and only while the hardpoint is active,
// has ammunition data, its weapon's targeting is not suspended and the
// ship is not landed.
//
// Parameter record: 4 range (m), 8 current-target weight, 12 ship class
// number table (offset in the data), 16 its count, 20 u32 aim at the
// centre of the target's bounds, 24 u32 also the second contact set and
// weigh munitions, 28 munition weight. A weight of 0 (or not a number) is
// read as 1.
//
// Arc: the weapon's yaw and pitch joints {centre, min, max}; a weapon
// without them has the whole circle. Game thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class IAmmoConsumer;
class IHardpoint;
class IKinematicRig;
class ILocation;
class ISensorContacts;
class IShipDocking;
class IShipPhysics;
class ReadinessReporter;

// One search's state: the best candidate so far and what it is judged by.
struct TargetSearch {
  GameObjectHandle best;
  oVector4 bestOffset = oVector4::Zero();
  float bestScore = FLT_MAX;
  float leadSpeed = 0.0f;
  oMatrix44 weaponFrame = oMatrix44::Identity();
  oMatrix44 arcFrame = oMatrix44::Identity();
  oVector4 shooterVelocity = oVector4::Zero();
  uint32_t classMask = 0;
  AimJoint yaw;
  AimJoint pitch;
  // From the activity.
  float range = 0.0f;
  float currentWeight = 1.0f;
  bool centreOfBounds = false;
  bool weighMunitions = false;
  float munitionWeight = 1.0f;
  GameObjectHandle current;

  // The arc frame: the weapon frame turned by the yaw centre about its Y
  // axis, then by the pitch centre about the turned X axis.
  static oMatrix44 ArcFrame(const oMatrix44& weaponFrame, float yawCentre, float pitchCentre);
  // The candidate's score (its angle off the arc's centre) for an aim point
  // and velocity, the point moved by the lead; false when it lies outside
  // the range (or nearer than 1 m) or the arc.
  bool Score(oVector4 aimPoint, oVector4 velocity, float* score, oVector4* ledPoint) const;
  // The candidate's weight against the best so far.
  float Weight(bool isCurrent, bool bestIsCurrent, bool isMunition, bool bestIsMunition) const;
  // True when the candidate became the best.
  bool Consider(const GameObjectHandle& candidate);
  // Live, a ship of an admitted class whose ship is not destroyed; then
  // considered.
  bool ConsiderFiltered(const GameObjectHandle& candidate);
  bool PassesFilter(const GameObjectHandle& candidate) const;
};

class AutomaticTargetting final : public Activity {
 public:
  static constexpr const char* kClassName = "AutomaticTargetting";
  static constexpr uint32_t kClassKey = 0x8CAEAB85u;
  static constexpr uint32_t kPoolElements = 20;

  AutomaticTargetting(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AutomaticTargetting() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool UpdateSearch(float dt);
  bool UpdateContacts(float dt);

  // The search over the sensors' contacts from a weapon frame (steps after
  // the frame is known); the result becomes the current target.
  void Search(const ISensorContacts& sensors, const oMatrix44& weaponFrame, oVector4 shooterVelocity);
  // The hand-over once the gate passed: drops a dead or distant target and
  // gives the weapon the target (or its replicated one) and the aim point.
  void HandOver(const oMatrix44& weaponFrame);

  uint32_t ClassMask() const { return classMask_; }
  float LeadSpeed() const;
  const GameObjectHandle& CurrentTarget() const { return current_; }
  const oVector4& AimOffset() const { return offset_; }

 private:
  bool WeaponFrame(oMatrix44* out) const;
  bool Gate() const;

  IHardpoint* hardpoint_ = nullptr;
  IAmmoConsumer* consumer_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  ILocation* location_ = nullptr;
  ISensorContacts* sensors_ = nullptr;
  IShipPhysics* physics_ = nullptr;
  IShipDocking* docking_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  GameObjectHandle self_;
  uint32_t classMask_ = 0;
  GameObjectHandle previousBest_;
  GameObjectHandle current_;
  oVector4 offset_ = oVector4::Zero();
  SubscriberSlot contactSlot_;
  SubscriberSlot searchSlot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<AutomaticTargetting, &AutomaticTargetting::contactSlot_, float,
                          &AutomaticTargetting::UpdateContacts>
      kContactPass;
  static const UpdatePass<AutomaticTargetting, &AutomaticTargetting::searchSlot_, float,
                          &AutomaticTargetting::UpdateSearch>
      kSearchPass;
};
