/*
 * Chooses a target for a weapon from the ship's sensor contacts in two separately subscribed
 * passes: a search at frame end and a hand-over in the frame update. The search fills a
 * TargetSearch from the weapon's joints and the activity's parameters, runs the contacts through
 * it one by one, and leaves the winner in current_ with its aim point in offset_. The hand-over
 * reads both later, so it tests again that the target is live and in range before the weapon gets
 * it.
 */
#include "game/weapons/firing/automatic_targetting.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/shape.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/weapon_records.h"
#include "game/weapons/weapon_services.h"
#include "src/core/maths/closest_points.h"
#include "src/core/maths/intercept.h"

const UpdatePass<AutomaticTargetting, &AutomaticTargetting::contactSlot_, float, &AutomaticTargetting::UpdateContacts>
    AutomaticTargetting::kContactPass;
const UpdatePass<AutomaticTargetting, &AutomaticTargetting::searchSlot_, float, &AutomaticTargetting::UpdateSearch>
    AutomaticTargetting::kSearchPass;

namespace {

constexpr float kSearchMinimumDistance = 1.0f;
constexpr float kSearchLeadFloor = 0.001f;

// A point relative to a frame's origin, in its axes.
oVector4 IntoFrame(const oMatrix44& frame, oVector4 point) {
  // The dot products give true distances only while the frame's rows are unit length and at right
  // angles. The point's w plays no part.
  const oVector4 offset = point - frame.translation;
  return oVector4(Dot3f(offset, frame.rows[0]), Dot3f(offset, frame.rows[1]), Dot3f(offset, frame.rows[2]), 0.0f);
}

// A weight of 0 or not a number counts as 1.
float WeightOr1(float weight) { return weight > 0.0f || weight < 0.0f ? weight : 1.0f; }

oVector4 VelocityAt(const IShipPhysics& physics, oVector4 point) {
  oVector4 linear;
  oVector4 angular;
  oMatrix44 transform;
  physics.GetLinearVelocity(&linear);
  physics.GetAngularVelocity(&angular);
  physics.GetTransform(&transform);
  // A turning body moves its outer points faster: at 0.5 rad/s, a point 20 m from the axis gains
  // 10 m/s on top of the linear velocity.
  const oVector4 v = linear + Cross3(angular, point - transform.translation);
  return oVector4(v.x(), v.y(), v.z(), 0.0f);
}

}  // namespace

// --- TargetSearch ------------------------------------------------------------

oMatrix44 TargetSearch::ArcFrame(const oMatrix44& weaponFrame, float yawCentre, float pitchCentre) {
  oMatrix33 turn{{weaponFrame.rows[0], weaponFrame.rows[1], weaponFrame.rows[2]}};
  turn.RotateAboutAxis(Normalise3(weaponFrame.rows[1]), yawCentre);
  // A positive pitch lifts the axis, as the arc's pitch angles count.
  turn.RotateAboutAxis(Normalise3(turn.rows[0]), -pitchCentre);
  // The copy keeps the weapon's translation, so a point is equally far from both frames. Score
  // relies on this when it divides an arc-frame coordinate by a weapon-frame distance.
  oMatrix44 arc = weaponFrame;
  for (int i = 0; i < 3; ++i) arc.rows[i] = oVector4(turn.rows[i].x(), turn.rows[i].y(), turn.rows[i].z(), 0.0f);
  return arc;
}

// A lower score is better, in radians. The outputs are written only when the result is true.
bool TargetSearch::Score(oVector4 aimPoint, oVector4 velocity, float* score, oVector4* ledPoint) const {
  const oVector4 origin = weaponFrame.translation;
  if (leadSpeed > kSearchLeadFloor) {
    oVector4 direction;
    oVector4 time = oVector4::Zero();
    SolveInterceptDirection(&direction, aimPoint, velocity, origin, shooterVelocity, leadSpeed, &time);
    // An unreachable target keeps its plain aim point.
    if (std::isfinite(direction.x()) && std::isfinite(time.x())) {
      // The led point replaces the target's position for every test below, so range and arc apply
      // to where the shot would meet the target. With a speed of 1000 and a time of 2 it lies 2000
      // m along the direction.
      aimPoint = origin + direction * oVector4::Splat(leadSpeed * time.x());
    }
  }
  const oVector4 v = IntoFrame(weaponFrame, aimPoint);
  const float d = Length3f(v);
  // Written as a negated comparison so that a distance that is not a number is refused too. The
  // minimum also keeps the divisions by d below away from zero.
  if (!(d <= range) || d < kSearchMinimumDistance) return false;
  // Yaw is 0 along the frame's Z and grows towards its X; pitch is the elevation towards Y. A
  // point at (10, 0, 10) has yaw 0.785 and pitch 0. The limits are angles in the weapon frame, not
  // offsets from the arc's centre.
  const float yawAngle = std::atan2(v.x(), v.z());
  const float pitchAngle = std::asin(std::clamp(v.y() / d, -1.0f, 1.0f));
  if (yawAngle < yaw.minimum || yawAngle > yaw.maximum || pitchAngle < pitch.minimum || pitchAngle > pitch.maximum)
    return false;
  // The score is measured from the arc's centre, which differs from the weapon's Z axis when the
  // joints' centres are not 0.
  const oVector4 inArc = IntoFrame(arcFrame, aimPoint);
  *score = std::acos(std::clamp(inArc.z() / d, -1.0f, 1.0f));
  *ledPoint = aimPoint;
  return true;
}

// The result multiplies the best score before the comparison in Consider, so a value above 1 helps
// the candidate. With a current weight of 2 and a best score of 0.2, the current target wins up to
// 0.4; when the current target is itself the best, a challenger needs 0.1 or less.
float TargetSearch::Weight(bool isCurrent, bool bestIsCurrent, bool isMunition, bool bestIsMunition) const {
  const float weight = WeightOr1(currentWeight);
  float w = 1.0f;
  if (isCurrent) {
    w = weight;
  } else if (bestIsCurrent) {
    w = 1.0f / weight;
  }
  if (weighMunitions) {
    const float m = WeightOr1(munitionWeight);
    // The munition weight applies only when exactly one of the two is a munition, and it stacks
    // with the current-target weight: 2 and 3 give 6 for a current munition against a best that is
    // neither.
    if (isMunition && !bestIsMunition) {
      w *= m;
    } else if (!isMunition && bestIsMunition) {
      w /= m;
    }
  }
  return w;
}

// Works out an aim point and its velocity, scores them and compares the result with the best so
// far. A refused candidate leaves the best untouched.
bool TargetSearch::Consider(const GameObjectHandle& candidate) {
  if (!candidate.IsGoingLiveOrLater()) return false;
  const auto* location = candidate.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 where;
  location->GetTransform(&where);
  // The object's origin stays the aim point when there is no physics body, or no shape to measure.
  oVector4 aimPoint = where.translation;
  oVector4 velocity;
  const auto* physics = candidate.GetInterfacePlain<IShipPhysics>();
  oPhysics::RigidBody* body = physics != nullptr ? physics->GetActiveBody() : nullptr;
  if (physics != nullptr) {
    if (body != nullptr && centreOfBounds) {
      const oAabb& bounds = body->GetWorldBounds();
      aimPoint = (bounds.min + bounds.max) * oVector4::Splat(0.5f);
    } else if (body != nullptr && body->GetShape() != nullptr) {
      // The hull's spine: along its own Z through the centre of its shape,
      // a third of the length to each side.
      const oAabb local = body->GetShape()->ComputeAABB(oMatrix44::Identity());
      const oVector4 centre = (local.min + local.max) * oVector4::Splat(0.5f);
      // A hull reaching from -45 to 45 along Z gives a reach of 30, so the aim point can slide
      // between -30 and 30 about the centre.
      const float reach = (local.max.z() - local.min.z()) / 3.0f;
      const oMatrix44 world = body->GetShapeWorldTransform();
      const oVector4 a = world.TransformPoint(centre - oVector4(0.0f, 0.0f, reach, 0.0f));
      const oVector4 b = world.TransformPoint(centre + oVector4(0.0f, 0.0f, reach, 0.0f));
      // Taking the point nearest the weapon lets a weapon beside a long hull aim at the part in
      // front of it instead of a distant centre.
      ClosestPointOnSegment(a, b, weaponFrame.translation, &aimPoint);
    }
    // Taken at the aim point, not the origin, so that the lead includes the target's own rotation.
    velocity = VelocityAt(*physics, aimPoint);
  } else {
    location->GetVelocity(&velocity);
  }
  aimPoint = oVector4(aimPoint.x(), aimPoint.y(), aimPoint.z(), 1.0f);

  float score = 0.0f;
  oVector4 led;
  if (!Score(aimPoint, velocity, &score, &led)) return false;
  const bool isMunition = candidate.GetInterfacePlain<IMunition>() != nullptr;
  const bool bestIsMunition = best.IsGoingLiveOrLater() && best.GetInterfacePlain<IMunition>() != nullptr;
  // The IsSet test keeps an empty best from being taken for the current target when there is no
  // current target either.
  const float w = Weight(candidate == current, best.IsSet() && best == current, isMunition, bestIsMunition);
  // An equal weighted score replaces the best, so the later candidate wins a tie. The first
  // candidate to pass Score meets FLT_MAX.
  if (bestScore * w < score) return false;
  bestScore = score;
  best = candidate;
  // Stored in the candidate's own axes, so the point moves and turns with the target until the
  // next search.
  bestOffset = IntoFrame(where, led);
  return true;
}

bool TargetSearch::PassesFilter(const GameObjectHandle& candidate) const {
  if (!candidate.IsLive()) return false;
  const auto* ship = candidate.GetInterfacePlain<ISpaceShip>();
  // A class mask of 0 admits no ship. Objects that are not ships fail here and can enter only
  // through the unfiltered calls in Search.
  return ship != nullptr && (ship->GetClassBit() & classMask) != 0 && !ship->IsDestroyed();
}

bool TargetSearch::ConsiderFiltered(const GameObjectHandle& candidate) {
  return PassesFilter(candidate) && Consider(candidate);
}

// --- AutomaticTargetting -----------------------------------------------------

AutomaticTargetting::AutomaticTargetting(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (const auto* classes = DataTable<uint32_t>(Param(2), Param(3))) {
    // Class numbers wrap at 32, so 33 sets the same bit as 1. Without a table the mask stays 0.
    for (uint32_t i = 0; i < Param(3); ++i) classMask_ |= 1u << (classes[i] % 32u);
  }
  if (owner == nullptr) return;
  if (GameObject* object = owner->GetGameObject()) self_ = object->Handle();
  hardpoint_ = owner->LookupInterface<IHardpoint>();
  consumer_ = owner->LookupInterface<IAmmoConsumer>();
  rig_ = owner->LookupInterface<IKinematicRig>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
  // The interfaces above belong to the weapon's own object; these are looked up through its
  // parents.
  location_ = weapon_services::InParents<ILocation>(owner);
  sensors_ = weapon_services::InParents<ISensorContacts>(owner);
  physics_ = weapon_services::InParents<IShipPhysics>(owner);
  docking_ = weapon_services::InParents<IShipDocking>(owner);
}

// Leaves both hubs before the slots are destroyed, so neither can call into a dead object.
AutomaticTargetting::~AutomaticTargetting() { Stop(); }

bool AutomaticTargetting::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText("Waiting for the weapon's kinematic rig");
  return true;
}

void AutomaticTargetting::Start() {
  // One flag covers both subscriptions, so they must be made and dropped together.
  if (subscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(contactSlot_, kContactPass);
  SubscriberSlot::SubscribeFrameEnd(searchSlot_, kSearchPass);
  subscribed_ = true;
}

void AutomaticTargetting::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(contactSlot_, kContactPass);
  SubscriberSlot::UnsubscribeFrameEnd(searchSlot_, kSearchPass);
  subscribed_ = false;
}

float AutomaticTargetting::LeadSpeed() const {
  const ItemHandle ammunition = consumer_ != nullptr ? consumer_->GetAmmunition() : ItemHandle();
  return LeadSpeedOf(hardpoint_ != nullptr ? hardpoint_->GetKindBits() : 0, WeaponItemRecord(ammunition));
}

bool AutomaticTargetting::WeaponFrame(oMatrix44* out) const {
  const KinematicOutput* node = weapon_ != nullptr ? weapon_->GetAimNode() : nullptr;
  if (node == nullptr) return false;
  *out = KinematicOutputFrame(*node);
  return true;
}

void AutomaticTargetting::Search(const ISensorContacts& sensors, const oMatrix44& weaponFrame,
                                 oVector4 shooterVelocity) {
  TargetSearch search;
  search.leadSpeed = LeadSpeed();
  search.weaponFrame = weaponFrame;
  if (weapon_ != nullptr) {
    const AimBlock& aim = weapon_->Aim();
    // A missing joint leaves the defaults of AimJoint in place.
    if (aim.yaw != nullptr) search.yaw = *aim.yaw;
    if (aim.pitch != nullptr) search.pitch = *aim.pitch;
  }
  search.arcFrame = TargetSearch::ArcFrame(weaponFrame, search.yaw.value, search.pitch.value);
  search.shooterVelocity = shooterVelocity;
  search.classMask = classMask_;
  search.range = ParamFloat(0);
  search.currentWeight = ParamFloat(1);
  search.centreOfBounds = Param(4) != 0;
  search.weighMunitions = Param(5) != 0;
  search.munitionWeight = ParamFloat(6);
  // HandOver may have cleared current_ since the last search. The weight then favours nobody,
  // though previousBest_ is still tried first.
  search.current = current_;

  const RadarContactMap* contacts = sensors.GetShipContactMap();
  // The previous winner goes first, so the other contacts have to beat it. It must still be in the
  // ship contact map to be tried here.
  if (contacts != nullptr && previousBest_.IsSet() && contacts->Find(previousBest_) != nullptr) {
    search.ConsiderFiltered(previousBest_);
    // The filter above turns away anything that is not an admitted ship, so this second call gives
    // a previous munition its chance.
    if (search.weighMunitions && previousBest_.IsLive()) search.Consider(previousBest_);
  }
  if (contacts != nullptr) {
    for (const auto* node = contacts->First(); node != nullptr; node = contacts->Next(node)) {
      // Already considered above.
      if (node->key == previousBest_) continue;
      search.ConsiderFiltered(node->key);
    }
  }
  if (search.weighMunitions) {
    if (const RadarContactMap* every = sensors.GetContactMap()) {
      for (const auto* node = every->First(); node != nullptr; node = every->Next(node)) {
        if (node->key == previousBest_ || !node->key.IsLive()) continue;
        // No class filter applies here: any live contact that scores well enough can win,
        // munitions included.
        search.Consider(node->key);
      }
    }
  }
  // When nothing qualified, best is empty and this clears the target.
  current_ = previousBest_ = search.best;
  offset_ = search.bestOffset;
}

bool AutomaticTargetting::Gate() const {
  if (!self_.HasLocalAuthority() || hardpoint_ == nullptr || weapon_ == nullptr) return false;
  if (hardpoint_->GetDeployState() != kDeployActive || !hardpoint_->HasItem()) return false;
  // The ammunition handle is tested for emptiness before its record is consulted.
  const ItemHandle ammunition = consumer_ != nullptr ? consumer_->GetAmmunition() : ItemHandle();
  if (ammunition.IsEmpty() || !WeaponItemRecord(ammunition).HasAmmunitionRecord()) return false;
  if (weapon_->IsTargetingSuspended()) return false;
  // A weapon with no docking interface among its parents counts as not landed.
  return docking_ == nullptr || !docking_->IsLanded();
}

void AutomaticTargetting::HandOver(const oMatrix44& weaponFrame) {
  if (weapon_ == nullptr) return;
  if (current_.IsSet()) {
    const auto* location = current_.IsLive() ? current_.GetInterfacePlain<ILocation>() : nullptr;
    oMatrix44 where;
    if (location != nullptr) location->GetTransform(&where);
    // The null test comes first because the transform is filled in only when there is a location.
    // Distance is taken to the target's origin here, whereas Score uses the led aim point.
    if (location == nullptr || Length3f(where.translation - weaponFrame.translation) > ParamFloat(0)) {
      current_ = GameObjectHandle();
    }
  }
  if (current_.IsSet()) {
    weapon_->SetTarget(current_);
  } else if (const GameObjectHandle replicated = weapon_->GetReplicatedTarget(); replicated.IsSet()) {
    // The stored offset belonged to the search's own target, so a replicated one is aimed at by
    // its origin.
    offset_ = oVector4::Zero();
    weapon_->SetTarget(replicated);
  }
  AimBlock& aim = weapon_->Aim();
  aim.targetPoint = oVector4(offset_.x(), offset_.y(), offset_.z(), 0.0f);
  aim.pointSet = true;
}

// Runs without Gate, so the choice of target stays current even while the hand-over is held back,
// for instance when landed.
bool AutomaticTargetting::UpdateSearch(float) {
  oMatrix44 frame;
  if (sensors_ == nullptr || !WeaponFrame(&frame)) return false;
  oVector4 velocity = oVector4::Zero();
  // Taken at the weapon's position, so the ship's turning counts towards the lead.
  if (physics_ != nullptr) velocity = VelocityAt(*physics_, frame.translation);
  Search(*sensors_, frame, velocity);
  return false;
}

bool AutomaticTargetting::UpdateContacts(float) {
  oMatrix44 frame;
  if (!Gate() || !WeaponFrame(&frame)) return false;
  HandOver(frame);
  return false;
}
