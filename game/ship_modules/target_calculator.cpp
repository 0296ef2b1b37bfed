/*
 * Tracks targets in slots, each a TargetState holding an object, a local frame or rig node, and
 * the resulting world frame. The setters fill a slot; TransformPass then rebuilds its world frame
 * from the object's location, VelocityPass derives velocities from successive world frames, and
 * RebasePass carries the stored frames through a shift of the frame of reference. Activities
 * borrow slots through TargetCalcRef, and the calculator empties those references when it is
 * destroyed. TargetIsKRigBone, for one, reads the target object from its slot and writes a rig
 * node's world frame back.
 */
#include "game/ship_modules/target_calculator.h"

#include <cmath>
#include <cstring>

#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"

namespace {

const UpdatePass<TargetCalculatorComponent, &TargetCalculatorComponent::velocitySlot_, float,
                 &TargetCalculatorComponent::VelocityPass>
    kVelocityPass;
const UpdatePass<TargetCalculatorComponent, &TargetCalculatorComponent::transformSlot_, float,
                 &TargetCalculatorComponent::TransformPass>
    kTransformPass;
const UpdatePass<TargetCalculatorComponent, &TargetCalculatorComponent::rebaseSlot_, const oMatrix44&,
                 &TargetCalculatorComponent::RebasePass>
    kRebasePass;
const UpdatePass<TargetIsKRigBone, &TargetIsKRigBone::slot_, float, &TargetIsKRigBone::Update> kRigBonePass;
const UpdatePass<CalculateTargetFromTarget, &CalculateTargetFromTarget::slot_, float,
                 &CalculateTargetFromTarget::Update>
    kFromTargetPass;

// An object "exists" from AwaitingReadyToGoLive on.
bool Exists(const GameObjectHandle& handle) { return handle.IsGoingLiveOrLater(); }

// Null both for an object that does not exist yet and for one without a location, so callers need
// a single test.
const ILocation* LocationOf(const GameObjectHandle& handle) {
  return Exists(handle) ? handle.GetInterfacePlain<ILocation>() : nullptr;
}

oMatrix44 WorldOf(const ILocation& location) {
  oMatrix44 world;
  location.GetTransform(&world);
  return world;
}

// The inverse of a rigid transform: the rotation transposed, the
// translation taken back through it.
oMatrix44 RigidInverse(const oMatrix44& m) {
  oMatrix44 r;
  static_cast<oMatrix33&>(r) = m.Transposed();
  // With row vectors q = p * R + t, so p = (q - t) * R transposed, and the new translation is -t
  // turned by that. The rotation must therefore be set first. A pure shift by (5, 0, 0) inverts to
  // (-5, 0, 0). Scaled or sheared axes would not be undone.
  r.translation = SetW(r.TransformVector(oVector4::Zero() - m.translation), 1.0f);
  for (auto& row : r.rows) row = SetW(row, 0.0f);
  return r;
}

// The node's parent transform in the frame of the target's location (its
// model frame).
oMatrix44 ParentModel(const KinematicOutput& node, const ILocation* location) {
  // A node without a parent frame counts as standing directly in the world.
  const oMatrix44 parentWorld = node.partWorld != nullptr ? *node.partWorld : oMatrix44::Identity();
  if (location == nullptr) return parentWorld;
  // Cancels the location's own frame: a parent at x = 15 on an object at x = 10 is at x = 5 in the
  // model.
  return RowProduct(parentWorld, RigidInverse(WorldOf(*location)));
}

oMatrix44 NodeWorld(const KinematicOutput& node) {
  return RowProduct(node.local, node.partWorld != nullptr ? *node.partWorld : oMatrix44::Identity());
}

void DefineOwnerHub(UpdateSlot& slot, IActivityOwner* owner) {
  // Without an owner the slot is left unbound.
  if (owner != nullptr) slot.BindHub(owner->LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
}

ITargetCalculation* OwnersCalculator(IActivityOwner* owner) {
  return owner != nullptr
             ? static_cast<ITargetCalculation*>(owner->LookupInterface(InterfaceIdFor<ITargetCalculation>()))
             : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TargetState

void TargetState::Clear() {
  valid_ = false;
  target_.Reset();
  location_ = nullptr;
  local_ = oMatrix44::Identity();
  world_ = oMatrix44::Identity();
  velocity_ = oVector4::Zero();
  angularVelocity_ = oVector4::Zero();
  node_ = nullptr;
  previousValid_ = false;
  previousTarget_.Reset();
  previousWorld_ = oMatrix44::Identity();
  lastStep_ = 0.0f;
}

// Unlike Clear, this keeps previousValid_, previousWorld_ and lastStep_. With valid_ false, the
// next VelocityStep that has a stored step sets the velocities to zero.
void TargetState::ClearForMissingObject() {
  valid_ = false;
  target_.Reset();
  previousTarget_.Reset();
  location_ = nullptr;
  local_ = oMatrix44::Identity();
  world_ = oMatrix44::Identity();
  velocity_ = oVector4::Zero();
  angularVelocity_ = oVector4::Zero();
  node_ = nullptr;
}

void TargetState::QueryLocation() { location_ = LocationOf(target_); }

void TargetState::SetTargetObject(const GameObjectHandle& object) {
  // A missing object makes the slot invalid here, whereas SetTargetWithTransform and
  // SetFromWorldTransform mark it valid in any case.
  if (!Exists(object)) {
    ClearForMissingObject();
    return;
  }
  valid_ = true;
  target_ = object;
  QueryLocation();
  local_ = oMatrix44::Identity();
  node_ = nullptr;
  if (location_ != nullptr) {
    world_ = WorldOf(*location_);
    // These velocities stand until a VelocityStep with a stored step replaces them.
    location_->GetVelocity(&velocity_);
    location_->GetAngularVelocity(&angularVelocity_);
  }
}

void TargetState::SetTargetWithTransform(const GameObjectHandle& object, const oMatrix44& local) {
  valid_ = true;
  target_ = object;
  QueryLocation();
  local_ = local;
  node_ = nullptr;
  // Brings world_ up to date at once, without waiting for the next TransformPass.
  Recompute();
}

void TargetState::SetTargetWithOffset(const oVector4& translation, const GameObjectHandle& object,
                                      const oVector4 rotation[3]) {
  oMatrix44 local;
  for (int i = 0; i < 3; ++i) local.rows[i] = rotation[i];
  local.translation = translation;
  SetTargetWithTransform(object, local);
}

void TargetState::SetTargetNode(const GameObjectHandle& object, const char* nodeName) {
  if (!Exists(object)) {
    ClearForMissingObject();
    return;
  }
  valid_ = true;
  target_ = object;
  const auto* rig = object.GetInterfacePlain<IKinematicRig>();
  // A missing rig, a null name or an unknown node leaves node_ null, and the slot then follows the
  // object as a whole.
  node_ = rig != nullptr && nodeName != nullptr ? rig->FindOutput(nodeName) : nullptr;
  QueryLocation();
  if (node_ != nullptr) {
    // The node's frame relative to the object, so that local_ times the object's world frame gives
    // the node's world frame, the same product Recompute forms.
    local_ = RowProduct(node_->local, ParentModel(*node_, location_));
    world_ = NodeWorld(*node_);
  } else {
    local_ = oMatrix44::Identity();
    if (location_ != nullptr) world_ = WorldOf(*location_);
  }
  if (location_ != nullptr) {
    location_->GetVelocity(&velocity_);
    location_->GetAngularVelocity(&angularVelocity_);
  }
}

void TargetState::SetFromWorldTransform(const GameObjectHandle& object, const oMatrix44& world) {
  valid_ = true;
  if (Exists(object)) {
    target_ = object;
    QueryLocation();
    const oMatrix44 objectWorld = location_ != nullptr ? WorldOf(*location_) : oMatrix44::Identity();
    // Fixes the given frame to the object: world x = 15 with the object at x = 10 stores 5, and
    // once the object is at x = 30 Recompute gives 35.
    local_ = RowProduct(world, RigidInverse(objectWorld));
  } else {
    // Without an object the given world frame stands by itself; the slot is still valid but has
    // nothing to follow.
    target_.Reset();
    location_ = nullptr;
    local_ = oMatrix44::Identity();
    world_ = world;
  }
  node_ = nullptr;
  Recompute();
}

void TargetState::Recompute() {
  if (Exists(target_)) {
    // The node may have moved within its rig, so local_ is refreshed before world_ is built from
    // it.
    if (node_ != nullptr) local_ = RowProduct(node_->local, ParentModel(*node_, location_));
    if (location_ != nullptr) world_ = RowProduct(local_, WorldOf(*location_));
    return;
  }
  // A target that is dying or gone is dropped, while one in another early state keeps its handle.
  // valid_ and world_ are left alone, so the slot goes on reporting its last frame.
  const int32_t state = target_.GetState();
  if (state == NetObjectRecord::kDying || state == NetObjectRecord::kNoObject) {
    target_.Reset();
    location_ = nullptr;
  }
}

oVector4 TargetRotationVector(const oMatrix33& rotation) {
  const oQuaternion q = oQuaternion::FromMatrix(rotation);
  const float w = q.w();
  // Written as a negated test so that NaN is caught too. At |w| = 1 there is no turn and no axis
  // to normalise, and rounding beyond 1 would make acos return NaN.
  if (!(std::fabs(w) < 1.0f)) return oVector4::Zero();
  const oVector4 axis = Normalise3(SetW(q, 0.0f));
  return SetW(axis * oVector4::Splat(2.0f * std::acos(w)), 0.0f);
}

void TargetState::VelocityStep(float dt) {
  // Zero until a first step has been stored, which also prevents a division by zero; velocities
  // given by a setter survive until then.
  if (lastStep_ > 0.0f) {
    // Both frames must belong to the same valid target, or the jump from one object to another
    // would show up as a huge speed.
    if (target_ == previousTarget_ && valid_ && previousValid_) {
      const oVector4 step = oVector4::Splat(lastStep_);
      // Divided by the step stored with the previous frame, not by this call's dt: a move of 3
      // with lastStep_ = 0.02 gives 150.
      velocity_ = SetW((world_.translation - previousWorld_.translation) / step, 0.0f);
      // Undoing the old rotation and then applying the new one leaves the turn between the two
      // frames, expressed in world axes.
      const oMatrix33 turn = RowProduct(previousWorld_.Transposed(), static_cast<const oMatrix33&>(world_));
      angularVelocity_ = SetW(TargetRotationVector(turn) / step, 0.0f);
    } else {
      velocity_ = oVector4::Zero();
      angularVelocity_ = oVector4::Zero();
    }
  }
  // Runs after the velocities, which still need the old values. A step of 0, as in a pause, keeps
  // the stored frame and its duration.
  if (dt > 0.0f) {
    previousValid_ = valid_;
    previousTarget_ = target_;
    previousWorld_ = world_;
    lastStep_ = dt;
  }
}

void TargetState::Rebase(const oMatrix44& shift) {
  world_ = RowProduct(world_, shift);
  // The previous frame is shifted as well, so the next VelocityStep does not take the shift for
  // motion.
  previousWorld_ = RowProduct(previousWorld_, shift);
  // Velocities are only turned; the shift's translation does not apply to them.
  velocity_ = SetW(shift.TransformVector(velocity_), 0.0f);
  angularVelocity_ = SetW(shift.TransformVector(angularVelocity_), 0.0f);
  // From here on Recompute uses the stored local_ with the object's location instead of reading
  // the node.
  node_ = nullptr;
}

bool TargetState::GetTargetTransforms(oMatrix44* world, oMatrix44* local) {
  // Recomputed on request, so a caller between two passes still gets the object's current frame.
  // Both outputs are written even when the answer is false.
  Recompute();
  *world = world_;
  *local = local_;
  return valid_;
}

bool TargetState::GetTargetVelocity(oVector4* out) {
  *out = velocity_;
  // Nothing is recomputed here: the value is the one left by the last setter, VelocityStep or
  // Rebase.
  return valid_;
}

// ---------------------------------------------------------------------------
// TargetCalculatorComponent

TargetCalculatorComponent::TargetCalculatorComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  velocitySlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  transformSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  rebaseSlot_.BindHub(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  // Both passes hang on the same hub, so their list ids are what sets them apart.
  SubscriberSlot::MoveToList(transformSlot_, kTransformPass, kTransformListId);
  SubscriberSlot::MoveToList(velocitySlot_, kVelocityPass, kVelocityListId);
}

TargetCalculatorComponent::~TargetCalculatorComponent() {
  SubscriberSlot::UnsubscribeLocal(velocitySlot_, kVelocityPass);
  SubscriberSlot::UnsubscribeLocal(transformSlot_, kTransformPass);
  SubscriberSlot::UnsubscribeLocal(rebaseSlot_, kRebasePass);
  // Holders keep plain pointers to this component's slots, so they must be emptied before the
  // slots go. Empty must not call back into RemoveReferrer here, as erasing from the container
  // during the walk could invalidate the loop.
  for (TargetCalcRef* ref : referrers_) ref->Empty();
  referrers_.clear();
  for (TargetState& slot : slots_) slot.Clear();
}

void TargetCalculatorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITargetCalculation>(registry, this, clearing);
}

void TargetCalculatorComponent::OnActivated() {
  // The flag makes a repeated activation harmless, as its counterpart does in OnDeactivated.
  if (subscribed_) return;
  subscribed_ = true;
  SubscriberSlot::SubscribeLocal(velocitySlot_, kVelocityPass);
  SubscriberSlot::SubscribeLocal(rebaseSlot_, kRebasePass);
  SubscriberSlot::SubscribeLocal(transformSlot_, kTransformPass);
}

void TargetCalculatorComponent::OnDeactivated() {
  if (!subscribed_) return;
  subscribed_ = false;
  SubscriberSlot::UnsubscribeLocal(velocitySlot_, kVelocityPass);
  SubscriberSlot::UnsubscribeLocal(rebaseSlot_, kRebasePass);
  SubscriberSlot::UnsubscribeLocal(transformSlot_, kTransformPass);
}

void TargetCalculatorComponent::AcquireSlot(TargetCalcRef& out, uint32_t index) {
  TargetCalcRef acquired;
  acquired.object = GetOwnerHandle();
  acquired.calculator = this;
  acquired.state = GetSlot(index);
  out.Assign(acquired);
  // The local was filled by hand and never added as a referrer, so its link to the calculator is
  // cut before it goes out of scope.
  acquired.calculator = nullptr;
}

void TargetCalculatorComponent::AddReferrer(TargetCalcRef* ref) {
  if (ref != nullptr) referrers_.insert(ref);
}

void TargetCalculatorComponent::RemoveReferrer(TargetCalcRef* ref) { referrers_.erase(ref); }

bool TargetCalculatorComponent::VelocityPass(float dt) {
  for (TargetState& slot : slots_) slot.VelocityStep(dt);
  return false;
}

bool TargetCalculatorComponent::TransformPass(float) {
  for (TargetState& slot : slots_) slot.Recompute();
  return false;
}

bool TargetCalculatorComponent::RebasePass(const oMatrix44& shift) {
  for (TargetState& slot : slots_) slot.Rebase(shift);
  return false;
}

// ---------------------------------------------------------------------------
// TargetIsKRigBone

TargetIsKRigBone::TargetIsKRigBone(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  suffix_ = DataText(Param(0));
  // Only the low byte selects the slot: 0x0103 means slot 3.
  slotIndex_ = Param(1) & 0xFFu;
  DefineOwnerHub(slot_, owner);
  SubscriberSlot::MoveToList(slot_, kRigBonePass, kListId);
}

// Covers an activity destroyed without a Stop.
TargetIsKRigBone::~TargetIsKRigBone() { SubscriberSlot::UnsubscribeLocal(slot_, kRigBonePass); }

void TargetIsKRigBone::Start() {
  if (ITargetCalculation* calculator = OwnersCalculator(Owner())) {
    TargetCalcRef acquired;
    calculator->AcquireSlot(acquired, slotIndex_);
    result_.Assign(acquired);
    acquired.Release();
  }
  // Subscribed even when no calculator was found; Update then has no state to read or write and
  // changes no target.
  SubscriberSlot::SubscribeLocal(slot_, kRigBonePass);
}

void TargetIsKRigBone::Stop() { SubscriberSlot::UnsubscribeLocal(slot_, kRigBonePass); }

bool TargetIsKRigBone::Update(float) {
  GameObjectHandle target;
  // Tested at each update, because the calculator may have emptied the reference since Start.
  if (result_.state != nullptr) target = result_.state->GetTargetObject();
  // The cached node belongs to the rig of cachedTarget_, so it must be dropped as soon as the
  // target changes or is no longer live.
  if (target != cachedTarget_ || !cachedTarget_.IsLive()) node_ = nullptr;
  if (node_ == nullptr) {
    cachedTarget_ = target;
    if (cachedTarget_.IsLive()) {
      oStringA name;
      // For a ship the node name is its item's name followed by the suffix: "Alpha" and "_Seat"
      // give "Alpha_Seat". For other objects, or an empty item, the suffix alone is looked up.
      if (const auto* ship = cachedTarget_.GetInterfacePlain<ISpaceShip>()) {
        const ItemHandle item = ship->GetShipItem();
        if (!item.IsEmpty()) name = item.GetName();
      }
      name += suffix_ != nullptr ? suffix_ : "";
      if (const auto* rig = cachedTarget_.GetInterfacePlain<IKinematicRig>()) {
        // A node that is not found leaves node_ null, so the search repeats at each update while
        // the target is live; lookups_ counts the attempts.
        ++lookups_;
        node_ = rig->FindOutput(name.Text());
      }
    }
  }
  // Written with the object that was read from this slot, so only the frame moves from the object
  // to its node.
  if (node_ != nullptr && result_.state != nullptr) result_.state->SetWorldTarget(cachedTarget_, NodeWorld(*node_));
  return false;
}

// ---------------------------------------------------------------------------
// CalculateTargetFromTarget

CalculateTargetFromTarget::CalculateTargetFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  DefineOwnerHub(slot_, owner);
  // The first word packs several bytes, the top one being a signed list id: 0xFF020100 gives list
  // -1, slot 1 for second_ and slot 0 for first_ in Start.
  const int32_t listId = static_cast<int8_t>((Param(0) >> 24) & 0xFFu);
  SubscriberSlot::MoveToList(slot_, kFromTargetPass, listId);
  offset_ = oVector4(ParamFloat(1), ParamFloat(2), ParamFloat(3), 0.0f);
  const oVector4 turn(ParamFloat(4), ParamFloat(5), ParamFloat(6), 0.0f);
  // The three values form a rotation vector: its direction is the axis, its length the angle in
  // radians.
  const float angle = Length3f(turn);
  // Too short a vector has no usable axis to divide out, and the negated test sends NaN the same
  // way.
  if (!(angle > 1.1920929e-7f)) {
    rotation_ = oQuaternion::Identity();
  } else {
    const float half = 0.5f * angle;
    const oVector4 axis = turn / oVector4::Splat(angle);
    // A turn of (0, 0, 1.5708) has half = 0.7854 and gives the quaternion (0, 0, 0.7071, 0.7071).
    rotation_ = oQuaternion(SetW(axis * oVector4::Splat(std::sin(half)), std::cos(half)));
  }
}

CalculateTargetFromTarget::~CalculateTargetFromTarget() { SubscriberSlot::UnsubscribeLocal(slot_, kFromTargetPass); }

void CalculateTargetFromTarget::Start() {
  if (ITargetCalculation* calculator = OwnersCalculator(Owner())) {
    TargetCalcRef acquired;
    calculator->AcquireSlot(acquired, (Param(0) >> 8) & 0xFFu);
    // The same local serves both slots, so its content must be assigned to second_ before the next
    // AcquireSlot overwrites it.
    second_.Assign(acquired);
    calculator->AcquireSlot(acquired, Param(0) & 0xFFu);
    first_.Assign(acquired);
    acquired.Release();
  }
  SubscriberSlot::SubscribeLocal(slot_, kFromTargetPass);
}

void CalculateTargetFromTarget::Stop() { SubscriberSlot::UnsubscribeLocal(slot_, kFromTargetPass); }

bool CalculateTargetFromTarget::Update(float) {
  finished_ = true;
  return true;
}
