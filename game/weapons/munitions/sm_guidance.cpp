#include "game/weapons/munitions/sm_guidance.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_step_hubs.h"
#include "game/weapons/munitions/candidate_scan.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "src/core/maths/intercept.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<SMGuidance, &SMGuidance::earlySlot_, float, &SMGuidance::Seeker> kGuidanceSeekerPass;
const UpdatePass<SMGuidance, &SMGuidance::physicsSlot_, const PhysicsStepArgument&, &SMGuidance::PhysicsSteer>
    kGuidanceSteerPass;

constexpr float kDegrees = 3.14159265f / 180.0f;

oVector4 PositionOf(const ILocation* location) {
  oMatrix44 m = oMatrix44::Identity();
  location->GetTransform(&m);
  return m.translation;
}

}  // namespace

SMGuidance::SMGuidance(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  steering_ = owner->LookupInterface<IMunitionSteering>();
  index_ = FindSpatialIndex(owner);
  if (munition_ != nullptr) {
    const MunitionItemRecord record(munition_->GetItem());
    hasRecords_ = record.Seeker(&seeker_) && record.Flight(&flight_);
  }
  retargetTimer_ = seeker_.retargetInterval;
  const float halfAngle = seeker_.halfAngleDegrees * kDegrees;
  if (halfAngle >= 0.0f && halfAngle < 3.0f) coneRejectCosine_ = std::cos(halfAngle) - 1e-4f;
  BindEarly(earlySlot_);
  BindPhysics(physicsSlot_);
  SubscriberSlot::MoveToList(earlySlot_, kGuidanceSeekerPass, static_cast<int32_t>(Param(0)));
}

SMGuidance::~SMGuidance() { Stop(); }

void SMGuidance::Start() {
  if (subscribed_) return;
  if (!hasRecords_) {
    ReportAbsentRecord(kClassName, "seeker or flight", munition_ != nullptr ? munition_->GetItem() : ItemHandle());
    return;
  }
  const GameObjectHandle target = munition_->GetTarget();
  RecordSignatures(target);
  if (target.IsLive()) ++acquisitions_;
  SubscriberSlot::SubscribeLocal(earlySlot_, kGuidanceSeekerPass);
  SubscriberSlot::SubscribeLocal(physicsSlot_, kGuidanceSteerPass);
  subscribed_ = true;
}

void SMGuidance::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(earlySlot_, kGuidanceSeekerPass);
  SubscriberSlot::UnsubscribeLocal(physicsSlot_, kGuidanceSteerPass);
  subscribed_ = false;
}

void SMGuidance::RecordSignatures(const GameObjectHandle& target) {
  if (!target.IsLive()) return;
  const auto* source = target.GetInterfacePlain<ISignatureSource>();
  if (source == nullptr) return;
  reference_[0] = source->GetChannel0();
  reference_[1] = source->GetChannel1();
  reference_[2] = source->GetChannel2();
}

oVector4 SMGuidance::OwnPosition() const {
  return location_ != nullptr ? PositionOf(location_) : oVector4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool SMGuidance::Seeker(float dt) {
  if (!hasRecords_ || steering_ == nullptr || munition_ == nullptr) return false;
  MunitionSteeringRecord& s = steering_->Steering();
  if (!s.guided) return false;
  const oVector4 p = OwnPosition();
  MunitionFlightData flight = flight_;
  MunitionItemRecord(munition_->GetItem()).Flight(&flight);
  const float closing = kClosingFraction * flight.cruiseSpeed;
  oVector4 targetVelocity = oVector4::Zero();
  const GameObjectHandle target = munition_->GetTarget();
  if (target.IsLive()) {
    if (const auto* location = target.GetInterfacePlain<ILocation>()) {
      lastKnown_ = PositionOf(location);
      location->GetVelocity(&targetVelocity);
    }
  }
  oVector4 direction;
  oVector4 time = oVector4::Zero();
  SolveInterceptDirection(&direction, lastKnown_, targetVelocity, p, oVector4::Zero(), closing, &time);
  float t = std::isnan(direction.x()) ? 0.0f : time.x();
  if (!std::isfinite(t) || t < 0.0f) t = 0.0f;
  const float h = std::max(0.0f, 1.0f - t / kLeadHorizon);
  aimPoint_ = lastKnown_ + oVector4::Splat(h * t) * targetVelocity;
  s.leadWeight = oVector4(1.0f - h, 1.0f, 1.0f, 1.0f);
  if (munition_->TakeDisrupted()) {
    // Tumble, and fly unguided from now on.
    const float u = RandomFloatRange(0.0f, 1.0f);
    // A uniform direction: uniform height on the axis, uniform turn about it.
    const float z = RandomFloatRange(-1.0f, 1.0f);
    const float phi = RandomFloatRange(0.0f, 2.0f * 3.14159265f);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const oVector4 e(r * std::cos(phi), r * std::sin(phi), z, 0.0f);
    oVector4 w = e * oVector4::Splat(flight.turnRateDegrees * kDegrees * u);
    s.angularVelocity = oVector4(w.x(), w.y(), w.z() * 0.5f, 0.0f);
    s.guided = false;
    return false;
  }
  if (HasAuthority()) {
    retargetTimer_ -= dt;
    if (retargetTimer_ < 0.0f) Rescan(p);
  }
  const GameObjectHandle now = munition_->GetTarget();
  if (!(now == cachedTarget_)) {
    cachedTarget_ = now;
    RecordSignatures(now);
  }
  return false;
}

void SMGuidance::Rescan(oVector4 position) {
  retargetTimer_ = seeker_.retargetInterval;
  const ScanFrame frame = MakeScanFrame();
  BestCandidateScan scan(kLowest,
                         [this, &frame, position](const GameObjectHandle& x) { return ScoreIn(frame, x, position); });
  if (index_ != nullptr) index_->QuerySphere(position, oVector4::Splat(seeker_.range), &scan);
  if (scan.candidate == munition_->GetTarget()) return;
  ++acquisitions_;
  if (seeker_.lockMode == 1) {
    munition_->SetTarget(GameObjectHandle());
    munition_->RequestState("Unguided");
  } else {
    munition_->SetTarget(scan.candidate);
  }
}

SMGuidance::ScanFrame SMGuidance::MakeScanFrame() const {
  ScanFrame frame;
  frame.self = OwnerHandle();
  if (munition_ != nullptr) frame.current = munition_->GetTarget();
  frame.heading = steering_ != nullptr ? steering_->Steering().heading : oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  return frame;
}

float SMGuidance::Score(const GameObjectHandle& x, oVector4 p) const { return ScoreIn(MakeScanFrame(), x, p); }

float SMGuidance::ScoreIn(const ScanFrame& frame, const GameObjectHandle& x, oVector4 p) const {
  if (x == frame.self || !x.IsLive()) return kLowest;
  const bool current = x == frame.current;
  const float bonus = current ? seeker_.currentTargetBonus : 0.0f;
  const auto* location = x.GetInterfacePlain<ILocation>();
  if (location == nullptr) return kLowest;
  const oVector4 at = PositionOf(location);
  const oVector4 d = at - p;
  const float distance = Length3f(d);
  oVector4 direction = d * oVector4::Splat(1.0f / distance);
  if (std::isnan(direction.x()) || std::isnan(direction.y()) || std::isnan(direction.z())) {
    direction = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  const float cosine = std::clamp(Dot3f(frame.heading, direction), -1.0f, 1.0f);
  // The current target is never lost to the cone. Most others are plainly
  // outside it: they need no arc cosine.
  if (!current && cosine < coneRejectCosine_) return kLowest;
  const float angle = std::acos(cosine);
  if (!current && angle > seeker_.halfAngleDegrees * kDegrees) return kLowest;
  const float drift = Length3f(at - lastKnown_);
  // The signature match, only for candidates inside the cone.
  float signature = 0.0f;
  if (const auto* source = x.GetInterfacePlain<ISignatureSource>()) {
    const float v[3] = {source->GetChannel0(), source->GetChannel1(), source->GetChannel2()};
    for (int i = 0; i < 3; ++i) signature -= seeker_.signatureWeights[i] * std::fabs(v[i] - reference_[i]);
  }
  return -(seeker_.angleWeight * angle) - (seeker_.driftWeight * drift) + (seeker_.distanceWeight * distance) + bonus +
         signature;
}

bool SMGuidance::PhysicsSteer(const PhysicsStepArgument& step) { return Steer(step.seconds); }

bool SMGuidance::Steer(float dt) {
  if (!hasRecords_ || steering_ == nullptr || munition_ == nullptr) return false;
  MunitionSteeringRecord& s = steering_->Steering();
  if (!s.guided || acquisitions_ == 0 || !munition_->GetTarget().IsLive()) return false;
  const oPhysics::RigidBody* body = munition_->OwnBody();
  const oVector4 q = body != nullptr ? body->transform.translation : OwnPosition();
  const oVector4 toAim = aimPoint_ - q;
  const float range = Length3f(toAim);
  if (!(range > 0.0f) || !std::isfinite(range)) return false;
  const oVector4 a = toAim * oVector4::Splat(1.0f / range);
  const oVector4 h = s.heading;
  const float c = std::clamp(Dot3f(h, a), -1.0f, 1.0f);
  oVector4 axis = Cross3(h, a);
  const float axisLength = Length3f(axis);
  const float angle = std::acos(c);
  const float k = (1.0f - flight_.turnFalloff) / 2.0f;
  const float limit = flight_.turnRateDegrees * kDegrees * dt * ((c - 1.0f) * k + 1.0f);
  const float turn = std::min(angle, limit);
  if (!(axisLength > 0.0f) || !(turn > 0.0f)) return false;
  axis = axis * oVector4::Splat(1.0f / axisLength);
  oMatrix33 m = oMatrix33::Identity();
  m.rows[0] = h;
  m.RotateAboutAxis(axis, turn);
  s.heading = m.rows[0];
  return false;
}
