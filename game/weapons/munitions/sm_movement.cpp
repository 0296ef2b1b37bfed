/*
 * Runs a powered munition from launch to its end in three passes: fuse clock, flight, path sweep.
 * The flight record is copied at construction and all three passes do nothing without it.
 * FuseClock keeps age and arming in the shared fuse record, while Flight keeps burn progress,
 * heading and blend in the shared steering record. Expiry and impact both set finished_, which
 * stops the fuse clock and the sweep but is not tested by Flight.
 */
#include "game/weapons/munitions/sm_movement.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/physics_step_hubs.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/munitions/munition_sweep.h"

namespace {

const UpdatePass<SMMovement, &SMMovement::earlySlot_, float, &SMMovement::FuseClock> kMovementFusePass;
const UpdatePass<SMMovement, &SMMovement::physicsSlot_, const PhysicsStepArgument&, &SMMovement::PhysicsFlight>
    kMovementFlightPass;
const UpdatePass<SMMovement, &SMMovement::lateSlot_, const PhysicsStepArgument&, &SMMovement::PhysicsSweep>
    kMovementSweepPass;

}  // namespace

SMMovement::SMMovement(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  steering_ = owner->LookupInterface<IMunitionSteering>();
  fuse_ = owner->LookupInterface<IMunitionFuse>();
  // Flight data and the contact flag are read from the item once here; the passes work on these
  // copies.
  if (munition_ != nullptr) {
    const MunitionItemRecord record(munition_->GetItem());
    hasFlight_ = record.Flight(&flight_);
    contactFused_ = record.Word(MunitionLayout::kContactFlag) != 0;
  }
  BindEarly(earlySlot_);
  BindPhysics(physicsSlot_);
  BindLate(lateSlot_);
  world_ = FindPhysicsWorld(owner);
  SubscriberSlot::MoveToList(earlySlot_, kMovementFusePass, static_cast<int32_t>(Param(0)));
  SubscriberSlot::MoveToList(physicsSlot_, kMovementFlightPass, static_cast<int32_t>(Param(1)));
  SubscriberSlot::MoveToList(lateSlot_, kMovementSweepPass, static_cast<int32_t>(Param(2)));
}

// Takes the slots off the update lists before the members they call into are gone; Stop does
// nothing if Start never subscribed.
SMMovement::~SMMovement() { Stop(); }

void SMMovement::Start() {
  if (subscribed_) return;
  if (!hasFlight_) {
    ReportAbsentRecord(kClassName, "flight", munition_ != nullptr ? munition_->GetItem() : ItemHandle());
    return;
  }
  SubscriberSlot::SubscribeLocal(earlySlot_, kMovementFusePass);
  SubscriberSlot::SubscribeLocal(physicsSlot_, kMovementFlightPass);
  SubscriberSlot::SubscribeLocal(lateSlot_, kMovementSweepPass);
  subscribed_ = true;
}

void SMMovement::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(earlySlot_, kMovementFusePass);
  SubscriberSlot::UnsubscribeLocal(physicsSlot_, kMovementFlightPass);
  SubscriberSlot::UnsubscribeLocal(lateSlot_, kMovementSweepPass);
  subscribed_ = false;
}

oMatrix44 SMMovement::LocationTransform() const {
  oMatrix44 m = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&m);
  return m;
}

bool SMMovement::FuseClock(float dt) {
  if (finished_ || !hasFlight_ || fuse_ == nullptr) return false;
  MunitionFuseRecord& fuse = fuse_->Fuse();
  // The lifetime test comes before this frame's increments: the flight ends
  // in the frame after the time armed reaches the lifetime. The lifetime
  // counts from arming, so a fuse that has not armed never ends it.
  if (HasAuthority() && fuse.armed && fuse.timeArmed >= flight_.armedLifetime) {
    const oMatrix44 at = LocationTransform();
    if (munition_ != nullptr) munition_->SetEndTransform(at);
    finished_ = true;
    // Mode 0 self-destructs and every other value explodes.
    if (flight_.endMode == 0) {
      fuse_->SelfDestruct(at, GameObjectHandle());
    } else {
      fuse_->Explode(at, GameObjectHandle());
    }
    return false;
  }
  fuse.age += dt;
  // The arming frame already counts its whole dt as armed time. With arming time 1, lifetime 1 and
  // dt 0.5, frame 2 arms with 0.5 on the clock, frame 3 reaches 1.0 and frame 4 ends the flight.
  if (fuse.age >= flight_.armingTime) {
    fuse.armed = true;
    fuse.timeArmed += dt;
  }
  return false;
}

bool SMMovement::PhysicsFlight(const PhysicsStepArgument& step) { return Flight(step.seconds); }

bool SMMovement::Flight(float dt) {
  if (!hasFlight_ || steering_ == nullptr || munition_ == nullptr) return false;
  oPhysics::RigidBody* body = munition_->OwnBody();
  if (body == nullptr) return false;
  MunitionSteeringRecord& s = steering_->Steering();
  // The velocity on entry, which the braking code below works from.
  const oVector4 u = body->linearVelocity;
  s.burnAccumulator += flight_.burnRate * dt;
  // The step's burn is added before the test. At rate 2, limit 10 and dt 0.5 each step adds 1, so
  // nine steps burn and the tenth already brakes.
  if (s.burnAccumulator < flight_.burnLimit) {
    // Tumble.
    const oVector4 spin = s.angularVelocity * oVector4::Splat(dt);
    const float turn = Length3f(spin);
    // The length of spin is the angle in radians and its direction is the axis; a near-zero length
    // has no usable axis, so the heading is left as it is.
    if (turn > kEpsilon) {
      oMatrix33 m = oMatrix33::Identity();
      // The heading rides in the first row so that the matrix rotation turns it; the other two
      // rows are discarded afterwards.
      m.rows[0] = s.heading;
      m.RotateAboutAxis(spin * oVector4::Splat(1.0f / turn), turn);
      s.heading = m.rows[0];
    }
    // A blend time of 2 with dt 0.5 takes 0.25 off the blend per step. A zero blend time takes off
    // 1, which drops the launch velocity at once and avoids the division.
    const float stepBlend = flight_.launchBlendTime > kEpsilon ? dt / flight_.launchBlendTime : 1.0f;
    s.velocityBlend = std::max(0.0f, s.velocityBlend - stepBlend);
    const oVector4 desired = s.DesiredVelocity();
    body->linearVelocity = desired + (s.launchVelocity - desired) * oVector4::Splat(s.velocityBlend);
    // Turn the forward axis (third row) along the desired direction.
    const float speed = Length3f(desired);
    // With no desired velocity there is no direction to normalise, so the nose follows the
    // heading.
    const oVector4 d = speed > 0.0f ? desired * oVector4::Splat(1.0f / speed) : s.heading;
    TurnForwardAlong(body, d);
    return false;
  }
  // Burnt out: brake to rest.
  if (fuse_ != nullptr) fuse_->EngineOff();
  const float speed = Length3f(u);
  if (speed > 0.0f) {
    // speed / dt is the deceleration that stops the body within one step. At dt 0.02 a speed of 3
    // needs 150 and stops in that step, while a speed of 70 would need 3500 and is held to the
    // cap, losing 7 per step.
    const float deceleration = std::min(speed / dt, kMaxBrake);
    // Dividing by speed turns u into a unit direction; the minus sign points the force against the
    // motion. The zero-speed case is kept out by the test above.
    const oVector4 force = u * oVector4::Splat(-body->mass * deceleration / speed);
    body->AddForceAtPosition(force, body->WorldCentreOfMass(), true);
  }
  // This looks at the speed on entry, so a stop brought about by the force just added is noticed
  // by a later step.
  if (speed < kEpsilon) {
    const oMatrix44 at = LocationTransform();
    munition_->SetEndTransform(at);
    if (fuse_ != nullptr) fuse_->SelfDestruct(at, GameObjectHandle());
  }
  return false;
}

bool SMMovement::PhysicsSweep(const PhysicsStepArgument& step) { return Sweep(step.seconds); }

bool SMMovement::Sweep(float dt) {
  if (finished_ || !hasFlight_ || fuse_ == nullptr || munition_ == nullptr || !HasAuthority()) return false;
  if (SweepMunitionPath(&sweepStart_, dt, world_, munition_, fuse_, location_, contactFused_)) finished_ = true;
  return false;
}
