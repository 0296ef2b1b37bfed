/*
 * Gives the weapon the ship's target, or one of that target's modules, only while it lies nearly
 * straight ahead. Each frame Update takes the weapon's frame, tries the selected target and then
 * the pending one through Qualify, and sets whatever came out. Qualify turns positions into the
 * weapon's axes, with Z forward, and tests them against a shape that is a cone near the weapon and
 * a cylinder farther out. The shape is worked out once, in the constructor.
 */
#include "game/weapons/firing/straight_ahead_target.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/weapon_services.h"

const UpdatePass<StraightAheadTarget, &StraightAheadTarget::slot_, float, &StraightAheadTarget::Update>
    StraightAheadTarget::kPass;

namespace {

// Serves both as the threshold below which a cone value counts as not given and as the smallest
// divisor for the forward distance.
constexpr float kAheadTiny = 1.0f / 8388608.0f;  // 2^-23
constexpr float kAheadRadiansPerDegree = 3.14159265358979f / 180.0f;

// v relative to the frame's origin, in its axes.
oVector4 InFrame(const oMatrix44& frame, const oVector4& point) {
  // The results are distances along the axes only if the frame's rows have unit length.
  const oVector4 offset = point - frame.translation;
  return oVector4(Dot3f(offset, frame.rows[0]), Dot3f(offset, frame.rows[1]), Dot3f(offset, frame.rows[2]), 0.0f);
}

bool PositionOf(const GameObjectHandle& object, oVector4* out) {
  // Also accepts an object that is still going live; PickModule asks for IsLive on top of this.
  if (!object.IsGoingLiveOrLater()) return false;
  const auto* location = object.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *out = transform.translation;
  return true;
}

float Lateral(const oVector4& v) { return std::sqrt(v.x() * v.x() + v.y() * v.y()); }

}  // namespace

StraightAheadTarget::StraightAheadTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Comes before the owner check, so the cone is valid even without an owner.
  cone_ = MakeCone(ParamFloat(0), ParamFloat(1), ParamFloat(2));
  if (owner == nullptr) return;
  GameObject* object = owner->GetGameObject();
  location_ = weapon_services::InParents<ILocation>(object);
  targeting_ = weapon_services::InParents<ITargeting>(object);
  control_ = weapon_services::InParents<IShipControl>(object);
  weapon_ = owner->LookupInterface<IWeaponControl>();
  hardpoint_ = owner->LookupInterface<IHardpoint>();
}

StraightAheadTarget::~StraightAheadTarget() { Stop(); }

void StraightAheadTarget::Start() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void StraightAheadTarget::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

StraightAheadTarget::Cone StraightAheadTarget::MakeCone(float halfAngleDegrees, float radius, float referenceDistance) {
  Cone cone{std::tan(halfAngleDegrees * kAheadRadiansPerDegree), radius};
  // The reference distance supplies whichever of slope and radius is missing: angle 0, radius 50
  // and distance 1000 give slope 0.05; 45 degrees, radius 0 and distance 1000 give radius 1000.
  // Without it both stay as given, and a slope or radius of 0 lets nothing through.
  if (referenceDistance > kAheadTiny) {
    if (cone.slope < kAheadTiny) {
      cone.slope = cone.radius / referenceDistance;
    } else if (cone.radius < kAheadTiny) {
      cone.radius = referenceDistance * cone.slope;
    }
  }
  return cone;
}

bool StraightAheadTarget::InConeWith(const oVector4& v, float slope, float radius) {
  const float lateral = Lateral(v);
  // With slope 0.05 and radius 50, the point (3, 4, 200) has lateral 5 and ratio 0.025, so it
  // passes. Beyond z = 1000 the radius is the tighter limit. Behind the weapon the tiny divisor
  // makes the ratio huge: lateral 1 gives 8388608.
  return slope > lateral / std::max(v.z(), kAheadTiny) && lateral < radius;
}

GameObjectHandle StraightAheadTarget::PickModule(const GameObjectHandle& target, const oMatrix44& weaponFrame) const {
  GameObjectHandle best;
  if (Param(4) == 0 || !target.IsLive()) return best;
  const auto* modules = target.GetInterfacePlain<IModuleProvider>();
  if (modules == nullptr) return best;
  // Starts at the cone's own slope and shrinks with each hit, so the module nearest the axis by
  // angle wins; on a tie the earlier index stays.
  float bestSlope = cone_.slope;
  // The last index is inclusive.
  for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    if (!module.IsLive()) continue;
    const auto* identity = module.GetInterfacePlain<IModule>();
    oVector4 position;
    if (identity == nullptr || !identity->GetModuleFlag() || !PositionOf(module, &position)) continue;
    const oVector4 v = InFrame(weaponFrame, position);
    if (!InConeWith(v, bestSlope, cone_.radius)) continue;
    best = module;
    bestSlope = Lateral(v) / std::max(v.z(), kAheadTiny);
  }
  return best;
}

GameObjectHandle StraightAheadTarget::Qualify(const GameObjectHandle& target, const oMatrix44& weaponFrame) const {
  GameObjectHandle candidate;
  oVector4 position;
  if (!PositionOf(target, &position)) return candidate;
  const oVector4 v = InFrame(weaponFrame, position);
  if (InCone(v)) candidate = target;
  if (target.GetInterfacePlain<ICargoCanister>() != nullptr) {
    // Built at the first canister and shared by all instances; with reference distance 0, angle
    // and radius are used exactly as given.
    static const Cone canister = MakeCone(kCanisterHalfAngle, kCanisterRadius, 0.0f);
    if (InConeWith(v, canister.slope, canister.radius)) candidate = target;
  }
  // A module takes precedence over the target itself, and can qualify even when the target's own
  // position misses the cone.
  if (GameObjectHandle module = PickModule(target, weaponFrame); module.IsSet()) candidate = module;
  return candidate;
}

bool StraightAheadTarget::Update(float) {
  // Returning here leaves the weapon's target as it was, unlike a failed search, which clears it.
  if (weapon_ == nullptr || hardpoint_ == nullptr || hardpoint_->GetDeployState() != kDeployActive) return false;
  if (Param(3) != 0 && control_ != nullptr && control_->IsOwned()) return false;
  oMatrix44 frame = oMatrix44::Identity();
  if (const KinematicOutput* node = weapon_->GetAimNode()) {
    frame = KinematicOutputFrame(*node);
  } else if (location_ != nullptr) {
    location_->GetTransform(&frame);
  }
  GameObjectHandle candidate;
  if (targeting_ != nullptr) {
    candidate = Qualify(targeting_->GetTarget(), frame);
    // The pending target is tried only if the selected one yields neither itself nor a module.
    if (!candidate.IsSet()) candidate = Qualify(targeting_->GetPendingTarget(), frame);
  }
  // Set even when empty, so a target that drifts out of the cone is dropped in the same frame.
  weapon_->SetTarget(candidate);
  return false;
}
