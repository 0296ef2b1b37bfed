/*
 * Flies a limpet drone through its tasks: each Update works out one frame's motion and hands the
 * resulting pose to the drone's placement and rig. Tasks keep only the drone's handle between
 * frames and look up its interfaces again through DroneParts, so a drone that has died shows up as
 * invalid parts and sets failed_. Tasks pass state to one another through IDrone: the approach
 * claims an attach index, the hold reads it, and the siphon releases it and sets it back to -1.
 * That makes their order matter, since a hold or siphon without a valid index fails. Motion
 * carries over as well, because a task starts from the velocity the location reports.
 */
#include "game/weapons/drones/drone_tasks.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/drones/drone_component.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr float kDegreesToRadiansDrone = 3.14159265358979f / 180.0f;
// Apply the pose now.
constexpr float kApplyNow = -1.0f;

// The parts of the drone a task moves.
struct DroneParts {
  // A handle that is not live leaves all four pointers null. Valid() tests the IDrone pointer
  // alone, so the location, placement and rig may each still be missing and are checked where they
  // are used.
  explicit DroneParts(const GameObjectHandle& drone) {
    if (!drone.IsLive()) return;
    drone_ = drone.GetInterfacePlain<IDrone>();
    location = drone.GetInterfacePlain<ILocation>();
    placement = drone.GetInterfacePlain<IWorldTransform>();
    rig = drone.GetInterfacePlain<IKinematicRig>();
  }
  bool Valid() const { return drone_ != nullptr; }
  IDrone* Drone() const { return drone_; }
  oMatrix44 Transform() const {
    oMatrix44 m = oMatrix44::Identity();
    if (location != nullptr) location->GetTransform(&m);
    return m;
  }
  oVector4 Velocity() const {
    oVector4 v = oVector4::Zero();
    if (location != nullptr) location->GetVelocity(&v);
    return v;
  }
  // Hands the pose to the placement (teleport: no smoothing) and the rig.
  void SetPose(const oMatrix44& transform, oVector4 velocity, bool teleport, float time) const {
    if (placement != nullptr) placement->SetFromBody(velocity, oVector4::Zero(), transform, time, teleport ? 0 : 1);
    if (rig != nullptr) rig->SetRootTransform(transform);
  }

  IDrone* drone_ = nullptr;
  ILocation* location = nullptr;
  IWorldTransform* placement = nullptr;
  IKinematicRig* rig = nullptr;
};

// Does not test the handle itself: the callers here check that the target is live first. A target
// without a location reads as the identity, that is, at the origin.
oMatrix44 TargetTransform(const GameObjectHandle& target) {
  oMatrix44 m = oMatrix44::Identity();
  if (const ILocation* location = target.GetInterfacePlain<ILocation>()) location->GetTransform(&m);
  return m;
}

oVector4 TargetVelocity(const GameObjectHandle& target) {
  oVector4 v = oVector4::Zero();
  if (const ILocation* location = target.GetInterfacePlain<ILocation>()) location->GetVelocity(&v);
  return v;
}

// Zero when there is no physics. The pursuit then ends at the finish margin alone, and the
// approach's shield test can never pass, because a squared distance is never below zero.
float TargetBoundingRadius(const GameObjectHandle& target) {
  const IShipPhysics* physics = target.IsLive() ? target.GetInterfacePlain<IShipPhysics>() : nullptr;
  return physics != nullptr ? physics->GetBoundingRadius().x() : 0.0f;
}

bool LiveShip(const GameObjectHandle& target) {
  return target.IsLive() && target.GetInterfacePlain<ISpaceShip>() != nullptr;
}

bool IsFinite3(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Normalised, or (0, 0, 1) when that is not a number.
oVector4 DirectionOr001(oVector4 v) {
  // A zero vector gives 1/0 = infinity, and 0 times infinity is not a number, so the result is
  // tested after the division. A drone at rest therefore gets the heading (0, 0, 1) and turns from
  // there.
  const float length = Length3f(v);
  const oVector4 n = v * oVector4::Splat(1.0f / length);
  return length > 0.0f && IsFinite3(n) ? n : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

// A ship that is not live is skipped quietly, so callers may pass an empty handle, as the siphon
// does when the owner is gone.
void PostToPilotOf(const GameObjectHandle& ship, int32_t channel, const char* text) {
  if (!ship.IsLive()) return;
  if (auto* messages = ship.GetInterfacePlain<IShipMessages>()) messages->PostRouted(channel, oStringA(text));
}

}  // namespace

// Turns a toward b by at most r radians in the plane they share; both must be unit vectors. With a
// = (1, 0, 0), b = (0, 1, 0) and r = 0.1 the result is about (0.995, 0.0998, 0).
oVector4 TurnDirectionToward(oVector4 a, oVector4 b, float r) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives
  // not-a-number; the clamp prevents that.
  const float angle = std::acos(std::clamp(Dot3f(a, b), -1.0f, 1.0f));
  if (!(angle > r)) return b;
  const oVector4 across = b - a * oVector4::Splat(Dot3f(a, b));
  // With a and b nearly parallel or nearly opposite, the part of b across a is too short to give a
  // dependable turning plane, so the result jumps straight to b. For exactly opposite vectors that
  // is a half turn in one call.
  if (Dot3f(across, across) < 1e-4f) return b;
  const oVector4 n = across * oVector4::Splat(1.0f / Length3f(across));
  const float turned = angle * (r / angle);
  return a * oVector4::Splat(std::cos(turned)) + n * oVector4::Splat(std::sin(turned));
}

// Builds a pose whose negative Y axis points along the direction. The approach relies on this when
// it reads the current facing back as minus row 1.
oMatrix44 DroneFacing(oVector4 direction, oVector4 position) {
  oMatrix33 basis;
  basis.SetBasisFromY(direction * oVector4::Splat(-1.0f));
  oMatrix44 m = oMatrix44::Identity();
  for (int r = 0; r < 3; ++r) m.rows[r] = basis.rows[r];
  m.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
  return m;
}

// ---------------------------------------------------------------------------
// Pursue

void DronePursueTask::Enter() {
  const DroneParts parts(drone_);
  const GameObjectHandle target = parts.Valid() ? parts.Drone()->GetTarget() : GameObjectHandle();
  const float reach = TargetBoundingRadius(target) + kFinishMargin;
  finishDistanceSquared_ = reach * reach;
  if (parts.Valid()) parts.Drone()->SetEffectsMode(2);
}

void DronePursueTask::Update(float dt) {
  // Rejects zero, negative and not-a-number frame times, leaving the pose as it was.
  if (!(dt > 0.0f)) return;
  const DroneParts parts(drone_);
  if (!parts.Valid()) {
    failed_ = true;
    return;
  }
  const GameObjectHandle target = parts.Drone()->GetTarget();
  if (!target.IsLive()) {
    failed_ = true;
    return;
  }
  const oMatrix44 at = parts.Transform();
  const oVector4 position = at.translation;
  const oVector4 targetPosition = TargetTransform(target).TransformPoint(targetOffset_);
  // Leads the target by the time a straight flight at full speed would take. At distance 1000 and
  // speed 200 that is 5 s, so a target moving at 30 is aimed at 150 units ahead of its present
  // place.
  const float time = Length3f(targetPosition - position) / speed_;
  const oVector4 aim = targetPosition + TargetVelocity(target) * oVector4::Splat(time);
  const oVector4 desired = DirectionOr001(aim - position);
  const oVector4 velocity = parts.Velocity();
  oVector4 heading = DirectionOr001(velocity);
  // The turn rate is in degrees per second: 90 with a frame of 0.02 s allows 1.8 degrees, about
  // 0.031 radians.
  heading = TurnDirectionToward(heading, desired, turnRate_ * kDegreesToRadiansDrone * dt);
  float s = Length3f(velocity);
  // Speed moves toward speed_ from either side, and the max and min stop it from overshooting, so
  // a drone launched faster than speed_ slows down gradually.
  if (s > speed_) {
    s = std::max(s - kAcceleration * dt, speed_);
  } else if (s < speed_) {
    s = std::min(s + kAcceleration * dt, speed_);
  }
  const oVector4 moved = heading * oVector4::Splat(s);
  const oVector4 next = position + moved * oVector4::Splat(dt);
  parts.SetPose(DroneFacing(heading, next), moved, true, dt);
  // Measured to the target point itself, not to the lead point the drone steers for.
  const oVector4 apart = next - targetPosition;
  if (Dot3f(apart, apart) < finishDistanceSquared_) finished_ = true;
}

// ---------------------------------------------------------------------------
// Approach

void DroneApproachTask::Enter() {
  const DroneParts parts(drone_);
  if (!parts.Valid()) return;
  IDrone& drone = *parts.Drone();
  const GameObjectHandle target = drone.GetTarget();
  if (!LiveShip(target)) return;
  int32_t index = drone.GetAttachIndex();
  if (index < 0) {
    index = target.GetInterfacePlain<ISpaceShip>()->ClaimDroneAttachPoint(drone_);
    record_ = index >= 0 ? FindDroneAttachPoint(target, index) : nullptr;
    if (record_ != nullptr) drone.SetAttachIndex(index);
  } else {
    record_ = FindDroneAttachPoint(target, index);
  }
  const oVector4 position = parts.Transform().translation;
  if (record_ != nullptr) distance_ = Length3f(DroneAttachWorld(*record_).translation - position);
  relativeVelocity_ = parts.Velocity();
  // Fades the velocity left from the flight to nothing in 1/1.5 s, about 0.67 s, whatever its
  // size: 30 units per second gets a decay of -45 per second.
  decay_ = -(1.5f * Length3f(relativeVelocity_));
  const float radius = TargetBoundingRadius(target);
  targetRadiusSquared_ = radius * radius;
}

// Tells whether p lies inside the target's bounding sphere while its shield is unbroken, and if so
// deals the shield one dose. It uses the drone and target without checking them, so Update must
// have validated both first.
bool DroneApproachTask::StrikesShield(oVector4 p, const oMatrix44& targetAt) {
  const GameObjectHandle target = DroneParts(drone_).Drone()->GetTarget();
  const oVector4 apart = p - targetAt.translation;
  if (!(Dot3f(apart, apart) < targetRadiusSquared_)) return false;
  const IDefenceSystem* defence = target.GetInterfacePlain<IDefenceSystem>();
  const GameObjectHandle shieldObject = defence != nullptr ? defence->GetShieldObject() : GameObjectHandle();
  IShipShield* shield = shieldObject.IsLive() ? shieldObject.GetInterfacePlain<IShipShield>() : nullptr;
  if (shield == nullptr || shield->IsBroken()) return false;
  if (IDamageable* receiver = shield->GetDamageReceiver()) {
    DamageInfo dose;
    dose.amounts[0] = kShieldDamage;
    dose.mode = DamageInfo::kModePassThrough;
    const oVector4 normal = DirectionOr001(targetAt.translation - p);
    oVector4 local = targetAt.Inverse().TransformPoint(p);
    HitRecord hit;
    receiver->ApplyDoseAt(local, normal, normal * oVector4::Splat(-1.0f), dose, 0, hit);
  }
  // Still a strike when the shield has no damage receiver: the shield stops the drone either way.
  return true;
}

void DroneApproachTask::Update(float dt) {
  // Besides skipping empty frames, this protects the divisions by dt below.
  if (!(dt > 0.0f)) return;
  const DroneParts parts(drone_);
  if (!parts.Valid()) {
    failed_ = true;
    return;
  }
  IDrone& drone = *parts.Drone();
  const GameObjectHandle target = drone.GetTarget();
  if (!LiveShip(target)) {
    failed_ = true;
    return;
  }
  // The record is looked up again each frame: the ship's rig owns it.
  record_ = record_ != nullptr ? FindDroneAttachPoint(target, drone.GetAttachIndex()) : nullptr;
  if (record_ == nullptr) {
    failed_ = true;
    return;
  }
  const oMatrix44 targetAt = TargetTransform(target);
  const oVector4 attach = DroneAttachWorld(*record_).translation;
  // The attach point in the ship's model space (from its world place, so a
  // point on a rig placed by its root is where the rig puts it), and the
  // axis through it along the ship's negative Y.
  const oVector4 inModel = targetAt.Inverse().TransformPoint(attach);
  // Steps back from the attach point along the ship's negative Y by the distance measured in
  // Enter. The guide direction therefore turns with the ship, and the drone comes in along it.
  const oVector4 axisPoint = targetAt.TransformPoint(inModel - oVector4(0.0f, distance_, 0.0f, 0.0f));
  const oVector4 guide = DirectionOr001(axisPoint - attach);

  const oMatrix44 at = parts.Transform();
  const oVector4 old = at.translation;
  // Carries the drone along with the target first, so the phases below only deal with motion
  // relative to the ship.
  oVector4 p = old + TargetVelocity(target) * oVector4::Splat(dt);
  // Once the leftover speed is down to 1 unit per second or less, it is no longer applied.
  if (Dot3f(relativeVelocity_, relativeVelocity_) > 1.0f) {
    p = p + relativeVelocity_ * oVector4::Splat(dt);
    const float length = Length3f(relativeVelocity_);
    const float faded = std::max(length + decay_ * dt, 0.0f);
    relativeVelocity_ = relativeVelocity_ * oVector4::Splat(faded / length);
  }
  // Tested before the phase moves the drone. A strike sets the end reason, fails the task and
  // leaves the pose as it was.
  if (StrikesShield(p, targetAt)) {
    drone.SetEndReason(1);
    failed_ = true;
    return;
  }
  const float step = speed_ * dt;
  oVector4 facing = at.rows[1] * oVector4::Splat(-1.0f);
  const float turn = turnRate_ * kDegreesToRadiansDrone * dt;
  oVector4 next = p;
  // Phase 0 swings the drone around the attach point at constant distance until it is on the guide
  // axis. At distance 10 and an angle of 1 radian the arc is 10 long, so a step of 0.5 turns it
  // 0.05 radians.
  if (phase_ == 0) {
    const oVector4 u = DirectionOr001(p - attach);
    const float angle = std::acos(std::clamp(Dot3f(u, guide), -1.0f, 1.0f));
    const float distance = Length3f(attach - p);
    // Less than one step of arc is left, so phase 1 takes over from the next frame; in this one
    // the drone only moves along with the ship.
    if (angle * distance < step) {
      phase_ = 1;
      relativeVelocity_ = parts.Velocity();
      decay_ = -(Length3f(relativeVelocity_) / 0.5f);
    } else {
      const float fraction = step / (angle * distance);
      next = attach + TurnDirectionToward(u, guide, angle * fraction) * oVector4::Splat(distance);
    }
  } else if (phase_ == 1) {
    const float d = Length3f(attach - p);
    // The last step would reach or pass the attach point, so the drone is put exactly on it,
    // keeping its orientation, and marked attached.
    if (d <= step) {
      phase_ = 2;
      const oVector4 velocity = (attach - old) * oVector4::Splat(1.0f / dt);
      oMatrix44 pose = at;
      pose.translation = oVector4(attach.x(), attach.y(), attach.z(), 1.0f);
      parts.SetPose(pose, velocity, true, kApplyNow);
      drone.SetAttached(true);
      return;
    }
    next = p + DirectionOr001(attach - p) * oVector4::Splat(step);
    // Turns the negative Y axis toward the ship's positive Y, which brings the drone's Y axis to
    // the direction the hold gives it.
    facing = TurnDirectionToward(facing, DirectionOr001(targetAt.rows[1]), turn);
  }
  const oVector4 velocity = (next - old) * oVector4::Splat(1.0f / dt);
  // While swinging, the drone faces the way it moves, unless it is almost still and the direction
  // would mean little.
  if (phase_ == 0 && Dot3f(velocity, velocity) > 0.001f) {
    facing = TurnDirectionToward(facing, DirectionOr001(velocity), turn);
  }
  parts.SetPose(DroneFacing(facing, next), velocity, true, kApplyNow);
}

// ---------------------------------------------------------------------------
// Hold

void DroneHoldTask::Enter() {
  const DroneParts parts(drone_);
  if (!parts.Valid()) return;
  IDrone& drone = *parts.Drone();
  const GameObjectHandle target = drone.GetTarget();
  if (!LiveShip(target)) {
    failed_ = true;
    return;
  }
  record_ = FindDroneAttachPoint(target, drone.GetAttachIndex());
  PostToPilotOf(target, 1, "$DroneAttachedWarning;");
  drone.SetEffectsMode(3);
}

void DroneHoldTask::Update(float dt) {
  const DroneParts parts(drone_);
  if (!parts.Valid()) {
    failed_ = true;
    return;
  }
  const GameObjectHandle target = parts.Drone()->GetTarget();
  // Once the record is lost it stays null, so the task cannot pick up again at another point.
  record_ = record_ != nullptr ? FindDroneAttachPoint(target, parts.Drone()->GetAttachIndex()) : nullptr;
  if (!target.IsLive() || record_ == nullptr) {
    failed_ = true;
    return;
  }
  const IHullIntegrity* hull = target.GetInterfacePlain<IHullIntegrity>();
  // Scales with the hull's integrity and is worked out anew each frame, so damage during the hold
  // shortens it: a base of 10 s at integrity 0.5 lasts 5 s.
  const float duration = baseTime_ * (hull != nullptr ? hull->GetIntegrity() : 1.0f);
  elapsed_ += dt;
  if (elapsed_ >= duration) finished_ = true;
  const oMatrix44 targetAt = TargetTransform(target);
  oMatrix44 pose = oMatrix44::Identity();
  // The ship's axes with Y and Z negated, a half turn about X. Negating two rows keeps the basis a
  // proper rotation; negating one would mirror it.
  pose.rows[0] = targetAt.rows[0];
  pose.rows[1] = targetAt.rows[1] * oVector4::Splat(-1.0f);
  pose.rows[2] = targetAt.rows[2] * oVector4::Splat(-1.0f);
  const oVector4 attach = DroneAttachWorld(*record_).translation;
  pose.translation = oVector4(attach.x(), attach.y(), attach.z(), 1.0f);
  parts.SetPose(pose, TargetVelocity(target), true, kApplyNow);
}

// ---------------------------------------------------------------------------
// Siphon

DroneSiphonTask::DroneSiphonTask(const LimpetParams& limpet) {
  // Accepts the limits in either order and clamps them to what the byte units_ can hold: 300 and
  // 20 become the range 20 to 255.
  const int32_t low = std::clamp(std::min(limpet.minimumUnits, limpet.maximumUnits), 0, 255);
  const int32_t high = std::clamp(std::max(limpet.minimumUnits, limpet.maximumUnits), 0, 255);
  units_ = static_cast<uint8_t>(RandomIntRange(low, high));
}

void DroneSiphonTask::Update(float dt) {
  (void)dt;
  const DroneParts parts(drone_);
  if (!parts.Valid()) {
    failed_ = true;
    return;
  }
  IDrone& drone = *parts.Drone();
  const GameObjectHandle target = drone.GetTarget();
  const int32_t index = drone.GetAttachIndex();
  record_ = LiveShip(target) ? FindDroneAttachPoint(target, index) : nullptr;
  if (!LiveShip(target) || index < 0) {
    failed_ = true;
    record_ = nullptr;
    return;
  }
  // A target without a module provider or a live hatch only skips the ejection; the attach point
  // is still released.
  if (auto* provider = target.GetInterfacePlain<IModuleProvider>()) {
    const GameObjectHandle hatch = provider->GetModuleByName(kHatchName);
    // The hatch's authority throws that many units out (its malfunction
    // "EjectRandomCargo" runs the ejection with the count).
    if (auto* eject = hatch.IsLive() ? hatch.GetInterfacePlain<ICargoHatch>() : nullptr) {
      eject->EjectRandomCargo(units_);
    }
  }
  // The release needs the index, so it comes before the drone's own index is cleared. Clearing
  // both index and flag lets the drone leave the ship's attach point.
  target.GetInterfacePlain<ISpaceShip>()->ReleaseDroneAttachPoint(index);
  drone.SetAttachIndex(-1);
  drone.SetAttached(false);
  GameObjectHandle ownerShip;
  const GameObjectHandle owner = drone.GetOwner();
  if (owner.IsLive()) {
    // The drone's owner is not the ship itself; its owner link leads to the ship whose pilot gets
    // the message.
    if (const IOwnerLink* link = owner.GetInterfacePlain<IOwnerLink>()) link->GetOwner(&ownerShip);
  }
  PostToPilotOf(ownerShip, 3, "$DroneSiphonResourceComplete;");
}

// ---------------------------------------------------------------------------
// Detach and drift

void DroneDetachTask::Enter() {
  const DroneParts parts(drone_);
  const GameObjectHandle target = parts.Valid() ? parts.Drone()->GetTarget() : GameObjectHandle();
  if (!target.IsLive()) {
    failed_ = true;
    return;
  }
  // Sets the speed once, away along the target's negative Y. Update reads the velocity back and
  // moves by it, so it no longer needs the target after this.
  const oVector4 away = DirectionOr001(TargetTransform(target).rows[1]) * oVector4::Splat(-kBackOffSpeed);
  if (parts.placement != nullptr) parts.placement->SetVelocity(away);
  parts.Drone()->SetEffectsMode(4);
}

void DroneDetachTask::Update(float dt) {
  timeLeft_ -= dt;
  const DroneParts parts(drone_);
  if (!parts.Valid()) {
    failed_ = true;
    return;
  }
  oMatrix44 pose = parts.Transform();
  const oVector4 velocity = parts.Velocity();
  pose.translation = pose.translation + velocity * oVector4::Splat(dt);
  parts.SetPose(pose, velocity, true, kApplyNow);
  if (timeLeft_ <= 0.0f) finished_ = true;
}

// Coasts at the velocity the drone already has, with no target needed, until the drift time is up.
void DroneDriftTask::Update(float dt) {
  const DroneParts parts(drone_);
  if (!parts.Valid()) {
    failed_ = true;
    return;
  }
  elapsed_ += dt;
  oMatrix44 pose = parts.Transform();
  const oVector4 velocity = parts.Velocity();
  pose.translation = pose.translation + velocity * oVector4::Splat(dt);
  parts.SetPose(pose, velocity, true, dt);
  if (elapsed_ >= kDriftSeconds) finished_ = true;
}
