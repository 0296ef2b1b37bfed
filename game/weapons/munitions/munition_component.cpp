/*
 * Takes a munition from item data through flight to its explosion. The readiness phases wait for
 * item and rig, build the blast sensor and borrow the rig's body; OnActivated seeds the wobble,
 * sets the guidance state, registers the munition and puts the body at the firing point. From then
 * on Update runs on each physics step: contact, fuse, hand-off between body and location, then the
 * parts that follow the new place. The location is what these steps share: on the authority the
 * body drives it, elsewhere the body is made to follow it. blastBody_ is made and deleted here,
 * ownBody_ is not.
 */
#include "game/weapons/munitions/munition_component.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/combat_statistics.h"
#include "game/interfaces/component_audio.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/vfx_container.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/impacts/impact_contact.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<MunitionComponent, &MunitionComponent::updateSlot_, const PhysicsStepArgument&,
                 &MunitionComponent::StepUpdate>
    kMunitionUpdatePass;
const UpdatePass<MunitionComponent, &MunitionComponent::shiftSlot_, const oMatrix44&, &MunitionComponent::FrameShift>
    kMunitionShiftPass;

constexpr float kHalfPi = 1.57079632679f;
constexpr float kDegreesToRadians = 0.0174532925f;

// The flight wobble: five sine terms.
constexpr float kWobbleFrequencies[5] = {0.14f, 0.485f, 0.83f, 1.165f, 1.31f};
// Paired by index with the frequencies, so 0.83 carries the full amplitude 1. OnActivated passes
// both arrays with a count of 5; the lengths and that count have to change together.
constexpr float kWobbleAmplitudes[5] = {0.3f, 0.7f, 1.0f, 0.7f, 0.3f};

// Exact comparison of the first three lanes of the rows; w is left out. Callers use it to call
// NotifyChanged only when the body has to move.
bool RowsDiffer(const oMatrix44& a, const oMatrix44& b) {
  for (int r = 0; r < 4; ++r) {
    const oVector4 x = a.Row(r);
    const oVector4 y = b.Row(r);
    if (x.x() != y.x() || x.Lane(1) != y.Lane(1) || x.Lane(2) != y.Lane(2)) return true;
  }
  return false;
}

bool PositionsDiffer(oVector4 a, oVector4 b) {
  return a.x() != b.x() || a.Lane(1) != b.Lane(1) || a.Lane(2) != b.Lane(2);
}

// The spatial index query of the proximity fuse: the last hostile object
// strictly inside the radius that is not the launcher.
class ProximityFuseQuery final : public IOctreeSceneVisitor {
 public:
  ProximityFuseQuery(oVector4 centre, float radius, const GameObjectHandle& launcher, const IFactionMember& faction)
      : centre_(centre), radius_(radius), launcher_(launcher), faction_(faction) {}
  void Visit(OctreeSceneItem* item) override {
    if (item == nullptr) return;
    // Measured to the item's position, not to the edge of the object. The negated test below also
    // drops a NaN distance.
    const float distance = Length3f(item->position - centre_);
    if (!(distance < radius_)) return;
    const GameObjectHandle& object = item->Handle();
    if (!object.IsSet() || object == launcher_) return;
    if (faction_.IsHostileTo(object)) found = object;
  }
  GameObjectHandle found;

 private:
  oVector4 centre_;
  float radius_;
  const GameObjectHandle& launcher_;
  const IFactionMember& faction_;
};

}  // namespace

// The record's order is not the channel order: the float at offset 0 is channel 2, offset 4 is
// channel 0 and offset 8 is channel 1. The item is read on each call, so a new item shows at once.
float MunitionComponent::Signatures::GetChannel0() const {
  return MunitionItemRecord(munition_.item_).Float(MunitionLayout::kSignatures + 4);
}
float MunitionComponent::Signatures::GetChannel1() const {
  return MunitionItemRecord(munition_.item_).Float(MunitionLayout::kSignatures + 8);
}
float MunitionComponent::Signatures::GetChannel2() const {
  return MunitionItemRecord(munition_.item_).Float(MunitionLayout::kSignatures);
}

MunitionComponent::MunitionComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

MunitionComponent::~MunitionComponent() {
  // Repeats part of OnDeactivated's clean-up for a munition that goes without it; each step is
  // skipped if it was done before.
  Subscribe(false);
  if (spatialItem_ != nullptr) {
    spatialItem_->Remove();
    delete spatialItem_;
  }
  DestroyBlastBody();
}

void MunitionComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICollisionHandler>(registry, this, clearing);
  RegisterInterface<ISelfImpactHandler>(registry, this, clearing);
  RegisterInterface<IImpactReceiver>(registry, this, clearing);
  RegisterInterface<IHullIntegrity>(registry, this, clearing);
  RegisterInterface<IMunitionSteering>(registry, this, clearing);
  RegisterInterface<IMunitionFuse>(registry, this, clearing);
  RegisterInterface<IMunition>(registry, this, clearing);
  RegisterInterface<IMissile>(registry, this, clearing);
  RegisterInterface<IMunitionEffects>(registry, this, clearing);
  RegisterInterface<IMunitionLaunch>(registry, this, clearing);
}

// ReadinessPhase2 calls this again while there is no physics world, so the pointers may still be
// null after OnAttached and their users check them.
void MunitionComponent::BindServices() {
  location_ = LookupInterface<ILocation>();
  placement_ = LookupInterface<IWorldTransform>();
  physics_ = LookupInterface<IPhysicsSystem>();
  world_ = physics_ != nullptr ? physics_->GetWorld() : nullptr;
}

void MunitionComponent::OnAttached() {
  BindServices();
  // The late object update list (after the physics step) and the frame
  // shift list of the owner's ancestors.
  if (auto* provider = LookupInterface<IPhysicsStepHub>()) updateSlot_.BindHub(&provider->Hub());
  shiftSlot_.BindHub(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  const auto* words = static_cast<const uint32_t*>(Data());
  // The word is read only if the data reaches past its end: an index of 2 would need (2 + 1) * 4 =
  // 12 bytes. Shorter or absent data selects list 0.
  const int32_t listId =
      words != nullptr && DataBytes() >= (kListIdWord + 1) * 4 ? static_cast<int32_t>(words[kListIdWord]) : 0;
  SubscriberSlot::MoveToList(updateSlot_, kMunitionUpdatePass, listId);
}

// Without a location the munition is where its own body flies (not at the
// world's origin, where its blast and fuse would reach whatever lies there).
oMatrix44 MunitionComponent::LocationTransform() const {
  oMatrix44 m = oMatrix44::Identity();
  if (location_ != nullptr) {
    location_->GetTransform(&m);
  } else if (ownBody_ != nullptr) {
    m = ownBody_->transform;
  }
  return m;
}

oVector4 MunitionComponent::LocationVelocity() const {
  oVector4 v = oVector4::Zero();
  if (location_ != nullptr) {
    location_->GetVelocity(&v);
  } else if (ownBody_ != nullptr) {
    v = ownBody_->linearVelocity;
  }
  return v;
}

// ---------------------------------------------------------------------------
// IMunition and the launch

void MunitionComponent::SetItem(const ItemHandle& item) {
  item_ = item;
  itemData_ = item.GetDataRef();
  // Hit points restart at the item's full value, so a second call also undoes damage taken so far.
  const float hitPoints = MunitionItemRecord(item).Float(MunitionLayout::kHitPoints);
  maxHitPoints_ = hitPoints;
  hitPoints_ = hitPoints;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void MunitionComponent::SetShooter(const GameObjectHandle& ship, const GameObjectHandle& pilot) {
  SetLauncherShip(ship);
  SetShooterPilot(pilot);
}

void MunitionComponent::SetOrientation(const oMatrix44& orientation) {
  // The third row is the forward axis. It is scaled to length 1, (0, 0, 2) giving (0, 0, 1); a
  // zero or non-finite row leaves the earlier heading rather than dividing by its length.
  const oVector4 forward = orientation.rows[2];
  const float length = Length3f(forward);
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  steering_.heading = forward * oVector4::Splat(1.0f / length);
  steering_.launchDrift = steering_.heading;
}

void MunitionComponent::SetTransform(const oMatrix44& transform, oVector4 velocity) {
  // The launcher may place the munition before it is attached.
  if (placement_ == nullptr) placement_ = LookupInterface<IWorldTransform>();
  if (placement_ != nullptr) placement_->SetFromBody(velocity, oVector4::Zero(), transform, -1.0f, 0);
}

bool MunitionComponent::IsOwnBody(const oPhysics::Body* body) const {
  // Null is ruled out first, since it would equal a body pointer that is not set yet.
  return body != nullptr && (body == ownBody_ || body == blastBody_);
}

void MunitionComponent::ExcludeFromBlast(oPhysics::Body* body) {
  if (physics_ != nullptr && blastBody_ != nullptr && body != nullptr) physics_->QueueAddException(blastBody_, body);
}

void MunitionComponent::IgnoreSubmunition(IMunition* munition) {
  // Only the pointer is kept until ReadinessPhase2 finds the other munition's body, so that
  // munition has to live until then.
  if (munition != nullptr) ignored_.push_back(munition);
}

void MunitionComponent::RequestState(const char* state) {
  if (machine_.IsBound() && state != nullptr) machine_.Invoke(state);
}

bool MunitionComponent::TakeDisrupted() {
  const bool was = disrupted_;
  disrupted_ = false;
  return was;
}

void MunitionComponent::SetImpact(oVector4 point, oVector4 normal, uint32_t surface) {
  oMatrix44 frame = oMatrix44::Identity();
  // The frame's Z axis is the surface normal. It is kept in endTransform_, where SpawnImpactEffect
  // reads it, so the impact has to be set before the effect is spawned.
  frame.SetBasisFromZ(normal);
  frame.translation = oVector4(point.x(), point.Lane(1), point.Lane(2), 1.0f);
  endTransform_ = frame;
  surfaceKind_ = surface;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void MunitionComponent::SpawnImpactEffect(float scale, const char* name, bool surface) {
  if (name == nullptr || name[0] == '\0' || !helper_.has_value()) return;
  helper_->frame = endTransform_;
  helper_->surface = surfaceKind_;
  const SceneParticleEffectRef effect = surface ? helper_->SpawnSurfaceEffect(scale, name, true, nullptr)
                                                : helper_->SpawnEffect(scale, name, true, nullptr);
  ImpactHelper::Activate(effect);
}

void MunitionComponent::PlaceEffect(const oMatrix44& transform) {
  if (exhaust_ == nullptr) return;
  exhaust_->SetTransform(transform);
  exhaust_->SetVelocity(LocationVelocity());
  exhaust_->OrFlags(ImpactHelper::kPlacedFlags);
}

void MunitionComponent::EngineOff() {
  if (exhaust_ == nullptr) return;
  exhaust_->SetActive(0);
  exhaust_->OrFlags(ImpactHelper::kActiveFlag);
}

// ---------------------------------------------------------------------------
// IImpactReceiver and IHullIntegrity

void MunitionComponent::ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
                                oVector4* localDirection) const {
  // Each dot product with a row gives one local coordinate, which needs unit rows at right angles.
  // With identity rows and the body at (10, 0, 0), the position (13, 4, 0) becomes (3, 4, 0). The
  // direction is only turned, since a translation does not apply to it.
  const oMatrix44 m = ownBody_ != nullptr ? ownBody_->transform : LocationTransform();
  const oVector4 p = position - m.translation;
  *localPosition = oVector4(Dot3f(p, m.rows[0]), Dot3f(p, m.rows[1]), Dot3f(p, m.rows[2]), 0.0f);
  *localDirection =
      oVector4(Dot3f(direction, m.rows[0]), Dot3f(direction, m.rows[1]), Dot3f(direction, m.rows[2]), 0.0f);
}

void MunitionComponent::ApplyContinuousDamage(oVector4 point, oVector4, oVector4, const DamageInfo& damage,
                                              const DamageAmounts&) {
  accumulated_.Add(damage);
  lastHit_ = point;
}

float MunitionComponent::GetIntegrity() const { return maxHitPoints_ != 0.0f ? hitPoints_ / maxHitPoints_ : 0.0f; }

// ---------------------------------------------------------------------------
// The update

bool MunitionComponent::StepUpdate(const PhysicsStepArgument& step) {
  Update(step.seconds);
  return false;
}

bool MunitionComponent::FrameShift(const oMatrix44& shift) {
  // TurnVisualOrientation overwrites the position but eases the rotation from its old value, so
  // visual_ has to be carried into the new frame here, or the munition would seem to turn after a
  // shift.
  visual_ = RowProduct(visual_, shift);
  return false;
}

void MunitionComponent::Update(float dt) {
  // The order matters: the contact and the fuse are handled at the place already reached,
  // HandOffPhysics then writes the new one, and the octree item, the visual and the bodies follow
  // what it wrote.
  HandlePendingContact();
  age_ += dt;
  // Ends the collision exclusion that BuildBodies asked of the launcher. With 0.03 s left and a
  // step of 0.05 s the timer falls to -0.02 and the ship is told; on later steps the first test
  // skips it.
  if (launcherTimer_ > 0.0f) {
    launcherTimer_ -= dt;
    if (launcherTimer_ <= 0.0f && launcher_.IsLive()) {
      if (auto* ship = launcher_.GetInterfacePlain<ISpaceShip>()) ship->RestoreCollisionsWithBody(ownBody_);
    }
  }
  if (fuse_.armed) ProximityFuse();
  FollowGuidedFlag();
  HandOffPhysics(dt);
  const oMatrix44 at = LocationTransform();
  if (spatialItem_ != nullptr) spatialItem_->SetPosition(at.translation);
  if (authority_ && GetOwner() != nullptr) {
    GetOwner()->AddReplicationUrgency(MunitionItemRecord(item_).Float(MunitionLayout::kUrgency) * dt, 1.0f);
  }
  TurnVisualOrientation(dt);
  FlushDamage(dt);
  FollowWithBodies();
  steering_.wobble.Advance(dt);
}

void MunitionComponent::ProximityFuse() {
  const MunitionItemRecord record(item_);
  const float radius = record.Float(MunitionLayout::kProximityRadius);
  const oMatrix44 at = LocationTransform();
  GameObjectHandle found;
  // Without guidance the fuse looks for a hostile in the octree; with it, only the target can set
  // it off. Hostility is the launcher's judgement, so an unguided munition whose launcher is gone
  // does not fuse on nearness.
  if (record.Word(MunitionLayout::kGuidanceKind) == 0) {
    if (!launcherReference_.IsGoingLiveOrLater()) return;
    const auto* faction = launcherReference_.GetInterfacePlain<IFactionMember>();
    auto* index = LookupInterface<ILooseOctree>();
    if (faction == nullptr || index == nullptr) return;
    ProximityFuseQuery query(at.translation, radius, launcherReference_, *faction);
    index->QuerySphere(at.translation, oVector4::Splat(radius), &query);
    if (!query.found.IsLive()) return;
    found = query.found;
  } else {
    if (!target_.IsLive()) return;
    oVector4 position;
    if (!LocationPositionOf(target_, &position)) return;
    if (!(Length3f(position - at.translation) < radius)) return;
    found = target_;
  }
  endTransform_ = at;
  Explode(at, found);
}

void MunitionComponent::FollowGuidedFlag() {
  if (steering_.guided == steering_.previousGuided) return;
  // Recorded on each machine, though only the authority asks for the state. Without this line the
  // request would be repeated on each step.
  steering_.previousGuided = steering_.guided;
  if (authority_) RequestState(steering_.guided ? "Guided" : "Unguided");
}

void MunitionComponent::HandOffPhysics(float dt) {
  if (placement_ == nullptr || ownBody_ == nullptr) return;
  placement_->SetFromBody(ownBody_->linearVelocity, ownBody_->angularVelocity, ownBody_->transform, dt, 1);
  // Past this point the machine lacks authority: the location is taken back into the body, and
  // NotifyChanged is called only if a row differs. The authority must not do this, as its body is
  // the source.
  if (authority_ || location_ == nullptr) return;
  ownBody_->linearVelocity = LocationVelocity();
  const oMatrix44 at = LocationTransform();
  if (RowsDiffer(at, ownBody_->transform)) {
    ownBody_->transform = at;
    ownBody_->NotifyChanged();
  }
}

void MunitionComponent::TurnVisualOrientation(float dt) {
  const oMatrix44 at = LocationTransform();
  visual_.translation = at.translation;
  MunitionFlightData flight;
  const float rate = MunitionItemRecord(item_).Flight(&flight) ? flight.turnRateDegrees * kDegreesToRadians : kHalfPi;
  // The remaining rotation R (visual x R = location) as axis and angle.
  const oMatrix33 visual = visual_;
  const oMatrix33 remaining = RowProduct(visual.Transposed(), static_cast<const oMatrix33&>(at));
  const oVector4 rotation = remaining.ToRotationVector();
  const float angle = Length3f(rotation);
  // An angle of 0 has no axis, and the division by it below would give NaN.
  if (!(angle > 0.0f) || !std::isfinite(angle)) return;
  // The square root slows the turn as it closes in, yet lets it arrive. At the default rate and a
  // step of 0.1 s, 0.25 rad left gives 0.5 * 1.571 * 0.1 = 0.079 rad; 0.0001 rad left would give
  // 0.0016, so the minimum takes the remaining angle and the turn does not overshoot.
  const float step = std::min(angle, std::sqrt(angle) * rate * dt);
  if (!(step > 0.0f)) return;
  const oVector4 axis = rotation * oVector4::Splat(1.0f / angle);
  const float s = std::sin(0.5f * step);
  oRotationTranslation rt;
  rt.rotation = oQuaternion(axis.x() * s, axis.Lane(1) * s, axis.Lane(2) * s, std::cos(0.5f * step));
  rt.translation = oVector4::Zero();
  oMatrix33 turned = RowProduct(visual, static_cast<const oMatrix33&>(oMatrix44::FromQuaternionTranslation(rt)));
  // visual_ is built from its own last value on each step, so rounding would pile up if the rows
  // were not squared up again.
  turned.SetBasisZY(turned.rows[2], turned.rows[0]);
  for (int r = 0; r < 3; ++r) visual_.rows[r] = turned.rows[r];
}

void MunitionComponent::FlushDamage(float dt) {
  flushTimer_ += dt;
  if (!(flushTimer_ > kDamageFlushPeriod)) return;
  // The remainder is kept: with a period of 0.5 s, say, 0.53 leaves 0.03, so the flushes keep
  // their average pace.
  flushTimer_ -= kDamageFlushPeriod;
  bool any = false;
  // One amount at the threshold sends the whole dose. If none reaches it, nothing is lost: the
  // damage stays and is weighed again with what is added by the next flush.
  for (float amount : accumulated_.amounts) any = any || amount >= kDamageFlushThreshold;
  if (!any) return;
  // Copied and cleared before the call, so damage added while ReduceHitPoints runs is not wiped
  // afterwards.
  const DamageInfo dose = accumulated_;
  accumulated_.Clear();
  ReduceHitPoints(dose);
}

void MunitionComponent::FollowWithBodies() {
  const oMatrix44 at = LocationTransform();
  if (auto* rig = LookupInterface<IKinematicRig>()) rig->SetRootTransform(at);
  if (blastBody_ != nullptr && PositionsDiffer(blastBody_->transform.translation, at.translation)) {
    blastBody_->transform.translation = at.translation;
    // Marked moved, not only changed: a sensor that is not marked is never
    // tested against a body at rest (a ship asleep), so the blast would
    // not reach it.
    blastBody_->GetMotionState();
  }
}

// ---------------------------------------------------------------------------
// The life cycle

bool MunitionComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (item_.IsEmpty() || item_.GetData() == nullptr) return reporter.AddReasonText("Waiting for ItemData");
  auto* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  rig->SetRootTransform(LocationTransform());
  return true;
}

bool MunitionComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  auto* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  // OnAttached may have found no physics world; without one no blast body can be made and this
  // phase would not finish.
  if (world_ == nullptr) BindServices();
  if (!BuildBodies()) return false;
  // An entry is erased as soon as its munition has a body, so i advances only past those without
  // one. Of A with a body, B without and C with one, B is left, and readiness waits for it. The
  // loop follows BuildBodies because ExcludeFromBlast does nothing without a blast body.
  for (size_t i = 0; i < ignored_.size();) {
    oPhysics::RigidBody* body = ignored_[i]->OwnBody();
    if (body == nullptr) {
      ++i;
      continue;
    }
    ExcludeFromBlast(body);
    ignored_.erase(ignored_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!ignored_.empty()) return reporter.AddReasonText("m_ignoredSubmunitions");
  return true;
}

// May run several times: each half is skipped once its body exists, so a rig that is late with its
// body does not cause a second blast sphere.
bool MunitionComponent::BuildBodies() {
  const MunitionItemRecord record(item_);
  const oMatrix44 at = LocationTransform();
  if (blastBody_ == nullptr && world_ != nullptr) {
    blastBody_ = new oPhysics::BodyKind2(at);
    auto* sphere = new oPhysics::SphereShape(record.Float(MunitionLayout::kBlastRadius));
    blastBody_->SetShape(sphere, oMatrix44::Identity());
    sphere->Release();
    blastBody_->SetCollisionFilter(oPhysics::CollisionFilter{0u, 2u});
    PhysicsBodies::SetOwner(blastBody_, this);
    oPhysics::Body* added = blastBody_;
    world_->AddBodies(&added, 1);
  }
  if (ownBody_ == nullptr) {
    const auto* rig = LookupInterface<IKinematicRig>();
    oPhysics::RigidBody* body = rig != nullptr ? rig->GetRigBody() : nullptr;
    if (body != nullptr) {
      ownBody_ = body;
      if (record.Float(MunitionLayout::kTargetCapsule) > 0.0f) AddTargetCapsule(ownBody_, kTargetCapsuleRadius);
      PhysicsBodies::SetOwner(ownBody_, this);
      // The flag stays set until PlaceBodyAtLaunch clears it, so the body makes no collision pairs
      // while the munition waits.
      if ((ownBody_->objectFlags & oPhysics::kObjectNoPairs) == 0) {
        ownBody_->objectFlags |= oPhysics::kObjectNoPairs;
        ownBody_->NotifyChanged();
      }
      // The munition sits at the centre of its own blast sphere and would otherwise be found in
      // it.
      if (physics_ != nullptr && blastBody_ != nullptr) physics_->QueueAddException(blastBody_, ownBody_);
      if (auto* ship = launcher_.GetInterfacePlain<ISpaceShip>()) ship->ExcludeCollisionsWithBody(ownBody_);
    }
  }
  return blastBody_ != nullptr && ownBody_ != nullptr;
}

void MunitionComponent::DestroyBlastBody() {
  if (blastBody_ == nullptr) return;
  // The body leaves its world before it is deleted, or the world would keep a dangling pointer.
  if (oPhysics::World* world = blastBody_->GetWorld()) {
    oPhysics::Body* removed = blastBody_;
    world->RemoveBodies(&removed, 1);
  }
  delete blastBody_;
  blastBody_ = nullptr;
}

bool MunitionComponent::ReadinessPhase3(ReadinessReporter&) { return true; }

bool MunitionComponent::ReadinessPhase4(ReadinessReporter&) {
  DestroyBlastBody();
  StopAudio();
  return true;
}

void MunitionComponent::OnActivated() {
  // The initialisation.
  NoteAuthority();
  steering_.wobble.SetTime(oVector4(wobblePhase_.x(), wobblePhase_.Lane(1), wobblePhase_.Lane(2), 0.0f));
  helper_.emplace(PhysicsGameModule::SurfacesDatabase(), LookupInterface<IParticleEffects>(),
                  LookupInterface<IVfxContainer>(), surfaceKind_);
  const MunitionItemRecord record(item_);
  MunitionFlightData flight;
  if (record.Flight(&flight)) {
    // Only the authority draws a phase, up to 10000 on each axis, which keeps munitions from
    // wobbling in step; other machines use the wobblePhase_ they hold. The time is set again below
    // because the first SetTime came before the draw.
    if (authority_) {
      wobblePhase_ = oVector4(RandomFloatRange(0.0f, 10000.0f), RandomFloatRange(0.0f, 10000.0f),
                              RandomFloatRange(0.0f, 10000.0f), 0.0f);
    }
    steering_.wobble.Set(oVector4::Splat(flight.wobbleFrequencyScale), kWobbleFrequencies, kWobbleAmplitudes, 5);
    steering_.wobble.SetTime(oVector4(wobblePhase_.x(), wobblePhase_.Lane(1), wobblePhase_.Lane(2), 0.0f));
    steering_.wobbleAmplitude = flight.wobbleAmplitude;
    steering_.cruiseSpeed = flight.cruiseSpeed;
  }
  const bool guided = record.Word(MunitionLayout::kGuidanceKind) != 0;
  steering_.guided = guided;
  // Equal at the start, so FollowGuidedFlag does not ask for a state on the first update; the
  // request further down does that.
  steering_.previousGuided = guided;
  if (auto* host = LookupInterface<IStateMachineHost>()) {
    host->DefineFromNames(machine_, kClassName, kClassName, nullptr, "Unguided", guided ? "Guided" : "Unguided");
  }
  if (auto* binding = LookupInterface<IRigItemBinding>()) {
    const char* rigName = record.Text(MunitionLayout::kRigName);
    binding->SetItem(item_, oStringA(rigName != nullptr ? rigName : ""));
  }

  // The start.
  visual_ = LocationTransform();
  launcherReference_ = launcher_;
  if (authority_) {
    RequestState(static_cast<int32_t>(record.Word(MunitionLayout::kGuidanceKind)) > 0 ? "Guided" : "Unguided");
    // Inside the authority branch, so a shot is counted once and not once per machine.
    if (shooter_.IsGoingLiveOrLater()) {
      if (auto* statistics = shooter_.GetInterfacePlain<ICombatStatistics>()) statistics->ReportShot(item_.GetName());
    }
  }
  Subscribe(true);
  if (spatialItem_ == nullptr) {
    if (auto* index = LookupInterface<ILooseOctree>()) {
      OctreeItemArgs args;
      args.userWord = kSpatialItemKind;
      args.handle = GetOwnerHandle();
      spatialItem_ = index->CreateItem(LocationTransform().translation, oVector4::Splat(kSpatialItemSize), args);
    }
  }
  if (!providerAdded_) {
    signature_ = LookupInterface<ISignature>();
    if (signature_ != nullptr) {
      signature_->AddProvider(&signatureProvider_);
      providerAdded_ = true;
    }
  }
  PlaceBodyAtLaunch();
  StartAudio();
}

void MunitionComponent::PlaceBodyAtLaunch() {
  if (ownBody_ == nullptr) return;
  // Ends what BuildBodies set: from here the body can meet others.
  if ((ownBody_->objectFlags & oPhysics::kObjectNoPairs) != 0) {
    ownBody_->NotifyChanged();
    ownBody_->objectFlags &= ~oPhysics::kObjectNoPairs;
  }
  const oMatrix44 at = LocationTransform();
  if (RowsDiffer(at, ownBody_->transform)) {
    ownBody_->transform = at;
    ownBody_->NotifyChanged();
  }
  ownBody_->linearVelocity = LocationVelocity();
  if (firingPoint_ == nullptr || firingPoint_->partWorld == nullptr) return;
  const oMatrix44 world = KinematicOutputFrame(*firingPoint_);
  // The lead is along the node's Z axis: a node at (0, 0, 5) facing +Z with a lead of 2 would give
  // (0, 0, 7).
  const oVector4 position = world.translation + oVector4::Splat(kFiringPointLead) * world.rows[2];
  if (PositionsDiffer(position, ownBody_->transform.translation)) {
    ownBody_->transform.translation = oVector4(position.x(), position.Lane(1), position.Lane(2), 1.0f);
    ownBody_->NotifyChanged();
  }
  // The place and the rig start where the body does: a rig that puts its
  // body at its root as it goes live, after this, would otherwise take the
  // munition back to the place it had before the launch (the origin of a
  // freshly made object), far from its launcher.
  if (placement_ == nullptr) placement_ = LookupInterface<IWorldTransform>();
  if (placement_ != nullptr) {
    placement_->SetFromBody(ownBody_->linearVelocity, oVector4::Zero(), ownBody_->transform, -1.0f, 0);
  }
  if (auto* rig = LookupInterface<IKinematicRig>()) rig->SetRootTransform(ownBody_->transform);
}

void MunitionComponent::StartAudio() {
  // The audio part is made once and kept through StopAudio; only the audio object and the event
  // are made anew at each start.
  if (audio_ == nullptr) {
    if (auto* factory = LookupInterface<IComponentAudioFactory>()) audio_ = factory->CreateAudioPart(this);
  }
  if (audio_ == nullptr) return;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t slot = item_.GetDefinition19();
  const char* name = arena != nullptr && slot != 0 ? arena->TextAt(slot, MunitionItemRecord::kMaxTextBytes) : nullptr;
  audio_->CreateAudioObject(oStringA(name != nullptr ? name : ""), 0, 0);
  if (!audio_->HasAudioObject()) return;
  exhaustSound_ = audio_->CreateEvent(oStringA("exhaust"), 4);
  if (exhaustSound_ != nullptr) exhaustSound_->Play();
}

void MunitionComponent::StopAudio() {
  exhaustSound_.reset();
  if (audio_ != nullptr) audio_->ReleaseAudioObject();
}

void MunitionComponent::Subscribe(bool on) {
  // Subscribing twice or leaving twice has no effect, which OnDeactivated followed by the
  // destructor relies on.
  if (on == subscribed_) return;
  SubscriberHub* shiftHub = shiftSlot_.Hub();
  if (on) {
    SubscriberSlot::SubscribeLocal(updateSlot_, kMunitionUpdatePass);
    if (shiftHub != nullptr) SubscriberSlot::Subscribe(shiftSlot_.slot, *shiftHub, kMunitionShiftPass);
  } else {
    SubscriberSlot::UnsubscribeLocal(updateSlot_, kMunitionUpdatePass);
    if (shiftHub != nullptr) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *shiftHub, kMunitionShiftPass);
  }
  subscribed_ = on;
}

// Undoes the registrations of OnActivated. The blast body stays; ReadinessPhase4 or the destructor
// removes it.
void MunitionComponent::OnDeactivated() {
  Subscribe(false);
  if (spatialItem_ != nullptr) {
    spatialItem_->Remove();
    delete spatialItem_;
    spatialItem_ = nullptr;
  }
  if (providerAdded_ && signature_ != nullptr) signature_->RemoveProvider(&signatureProvider_);
  providerAdded_ = false;
  StopAudio();
}

void MunitionComponent::NoteAuthority() {
  const GameObjectHandle self = GetOwnerHandle();
  // formerAuthority is left alone while this machine has authority: if machine B held it before, a
  // hand-over to here leaves B named.
  authority_ = self.HasLocalAuthority();
  // While another machine holds authority, it is the one that forwards
  // what reached it before a hand-over to here.
  if (self.IsSet() && !authority_) doseReceiver_.formerAuthority = self.GetAuthorityMachine();
}

void MunitionComponent::OnAuthorityGained() { NoteAuthority(); }

// Asks the handle anew rather than just clearing the flag, so the machine that took over is
// recorded in formerAuthority.
void MunitionComponent::OnAuthorityLost() { NoteAuthority(); }
