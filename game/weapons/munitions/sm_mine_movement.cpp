/*
 * Steers a dropped mine through three update passes that share the munition's steering and fuse
 * records. The constructor looks up the interfaces, binds one slot per pass and picks its list;
 * Start subscribes the three together and Stop takes them off again. SettleClock writes the
 * velocity blend that Drift later reads to set the body's velocity, so the early pass has to feed
 * the physics pass. SettleClock and Sweep can each end the mine, and they share finished_ so that
 * the one that comes first shuts out the other.
 */
#include "game/weapons/munitions/sm_mine_movement.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/physics_step_hubs.h"
#include "game/weapons/munitions/munition_item_record.h"

namespace {

const UpdatePass<SMMineMovement, &SMMineMovement::earlySlot_, float, &SMMineMovement::SettleClock> kMineSettlePass;
const UpdatePass<SMMineMovement, &SMMineMovement::physicsSlot_, const PhysicsStepArgument&,
                 &SMMineMovement::PhysicsDrift>
    kMineDriftPass;
const UpdatePass<SMMineMovement, &SMMineMovement::lateSlot_, const PhysicsStepArgument&, &SMMineMovement::PhysicsSweep>
    kMineSweepPass;

}  // namespace

SMMineMovement::SMMineMovement(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  // Without an owner the munition pointer stays null too, so a later Start finds no mine record,
  // reports it and subscribes nothing.
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  steering_ = owner->LookupInterface<IMunitionSteering>();
  fuse_ = owner->LookupInterface<IMunitionFuse>();
  if (munition_ != nullptr) {
    contactFused_ = MunitionItemRecord(munition_->GetItem()).Word(MunitionLayout::kContactFlag) != 0;
  }
  BindEarly(earlySlot_);
  BindPhysics(physicsSlot_);
  BindLate(lateSlot_);
  world_ = FindPhysicsWorld(owner);
  // Parameter words 0, 1 and 2 choose the list for the early, physics and late pass, in that
  // order.
  SubscriberSlot::MoveToList(earlySlot_, kMineSettlePass, static_cast<int32_t>(Param(0)));
  SubscriberSlot::MoveToList(physicsSlot_, kMineDriftPass, static_cast<int32_t>(Param(1)));
  SubscriberSlot::MoveToList(lateSlot_, kMineSweepPass, static_cast<int32_t>(Param(2)));
}

SMMineMovement::~SMMineMovement() { Stop(); }

bool SMMineMovement::ReadMine(MineData* out) const {
  return munition_ != nullptr && MunitionItemRecord(munition_->GetItem()).Mine(out);
}

void SMMineMovement::Start() {
  if (subscribed_) return;
  MineData mine;
  if (!ReadMine(&mine)) {
    ReportAbsentRecord(kClassName, "mine", munition_ != nullptr ? munition_->GetItem() : ItemHandle());
    return;
  }
  SubscriberSlot::SubscribeLocal(earlySlot_, kMineSettlePass);
  SubscriberSlot::SubscribeLocal(physicsSlot_, kMineDriftPass);
  SubscriberSlot::SubscribeLocal(lateSlot_, kMineSweepPass);
  subscribed_ = true;
}

void SMMineMovement::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(earlySlot_, kMineSettlePass);
  SubscriberSlot::UnsubscribeLocal(physicsSlot_, kMineDriftPass);
  SubscriberSlot::UnsubscribeLocal(lateSlot_, kMineSweepPass);
  subscribed_ = false;
}

oMatrix44 SMMineMovement::LocationTransform() const {
  oMatrix44 m = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&m);
  return m;
}

bool SMMineMovement::SettleClock(float) {
  MineData mine;
  // ReadMine also tests munition_, so the calls on it below need no null check of their own.
  if (finished_ || steering_ == nullptr || fuse_ == nullptr || !ReadMine(&mine)) return false;
  const float age = munition_->GetAge();
  steering_->Steering().velocityBlend = mine.Blend(age);
  // Assigned afresh each frame, not latched. With a delay of 2 and a duration of 4 the mine is
  // armed only once its age exceeds 6; at exactly 6 it is still unarmed.
  fuse_->Fuse().armed = mine.settleDelay + mine.settleDuration < age;
  if (mine.lifetime < age) {
    const oMatrix44 at = LocationTransform();
    munition_->SetEndTransform(at);
    // Set before the self-destruct, so the expiry runs once even though the age stays past the
    // lifetime.
    finished_ = true;
    fuse_->SelfDestruct(at, GameObjectHandle());
  }
  return false;
}

bool SMMineMovement::PhysicsDrift(const PhysicsStepArgument& step) { return Drift(step.seconds); }

bool SMMineMovement::Drift(float) {
  MineData mine;
  if (steering_ == nullptr || munition_ == nullptr || !ReadMine(&mine)) return false;
  oPhysics::RigidBody* body = munition_->OwnBody();
  if (body == nullptr) return false;
  MunitionSteeringRecord& s = steering_->Steering();
  const oVector4 desired = s.DesiredVelocity();
  const oVector4 launch = oVector4::Splat(mine.driftSpeed) * s.launchDrift + s.launchVelocity;
  // A blend of 1 gives the launch velocity and 0 the desired one: with launch 40, desired 0 and
  // blend 0.25 the result is 10. The velocity is replaced, not accumulated, so the step length is
  // not needed.
  body->linearVelocity = desired + (launch - desired) * oVector4::Splat(s.velocityBlend);
  // The forward axis (third row) along the heading, in one step.
  const float length = Length3f(s.heading);
  // The negated test rejects NaN as well as zero. The velocity is already set by now; only the
  // turn is skipped.
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  const oVector4 d = s.heading * oVector4::Splat(1.0f / length);
  TurnForwardAlong(body, d);
  return false;
}

bool SMMineMovement::PhysicsSweep(const PhysicsStepArgument& step) { return Sweep(step.seconds); }

bool SMMineMovement::Sweep(float dt) {
  if (finished_ || fuse_ == nullptr || munition_ == nullptr || !HasAuthority()) return false;
  // sweepStart_ is passed by address because it carries the path's start from one step to the
  // next.
  if (SweepMunitionPath(&sweepStart_, dt, world_, munition_, fuse_, location_, contactFused_)) finished_ = true;
  return false;
}
