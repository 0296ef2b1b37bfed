// MunitionComponent: replication, remote methods, contacts, damage, the
// end events and the blast.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/shape.h"
#include "engine/physics/world.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/combat_statistics.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/location.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/space_ship.h"
#include "game/items/item_handle_variable.h"
#include "game/weapons/impacts/impact_contact.h"
#include "game/weapons/munitions/munition_component.h"
#include "game/weapons/munitions/munition_item_record.h"

namespace {

// Every machine that shares the munition.
constexpr uint32_t kRouteSharing = 14;

// The most bodies the blast sphere tracks at once.
constexpr uint32_t kBlastOverlapCapacity = 64;

// The fourth lane is not looked at, so a vector rebuilt from a three-float WirePosition is judged
// on its position alone.
bool IsFiniteVector(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.Lane(1)) && std::isfinite(v.Lane(2)); }

// NaN stands for "no offset" because zero is a usable offset: it would place the end exactly on
// the reference object. EndEvent's finite check turns the NaN away and keeps the transform's own
// translation.
oVector4 NoOffset() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return oVector4(nan, nan, nan, nan);
}

// The object's ship: the first object up its tree that is one, else the
// object itself.
GameObjectHandle ShipOrSelf(const GameObjectHandle& object) {
  // The walk starts at the object itself, so a ship answers itself. An unset handle skips the loop
  // and comes back unset.
  for (GameObjectHandle at = object; at.IsSet(); at = GameObject::ParentHandleOf(at)) {
    if (at.GetInterfacePlain<ISpaceShip>() != nullptr) return at;
  }
  return object;
}

// The reader lock of the physics world for one scope.
class SharedWorldLock {
 public:
  // A null world is accepted and nothing is locked. Blast lets go of the exclusive side before it
  // makes one of these, since the same thread holding both would wait on itself.
  explicit SharedWorldLock(oPhysics::World* world) : world_(world) {
    if (world_ != nullptr) world_->WorldLock().LockShared();
  }
  ~SharedWorldLock() {
    if (world_ != nullptr) world_->WorldLock().UnlockShared();
  }
  // A copy would let go of the shared side a second time in its destructor.
  SharedWorldLock(const SharedWorldLock&) = delete;
  SharedWorldLock& operator=(const SharedWorldLock&) = delete;

 private:
  oPhysics::World* world_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Replication

void MunitionComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // Emptied first so that a repeated registration does not list the addresses twice.
  replicated_.clear();
  // The variable and its member's address go in together, because GatherChangesAsAuthority later
  // marks changes by address. A variable added to the dispatcher directly would not be marked
  // there.
  auto add = [&](ReplRef<ReplicatedVariable> variable, const void* address) {
    dispatcher.AddVariable(variable);
    replicated_.push_back(address);
  };
  add(MakeReplicatedVariable(&item_), &item_);
  add(MakeReplicatedVariable(&target_), &target_);
  add(MakeReplicatedVariable(&launcher_), &launcher_);
  add(MakeReplicatedVariable(&shooter_), &shooter_);
  add(MakeFiniteFloatVariable(&age_), &age_);
  add(MakeVector3Variable(&wobblePhase_), &wobblePhase_);
  add(MakeFiniteFloatVariable(&steering_.burnAccumulator), &steering_.burnAccumulator);
  add(MakeVector3Variable(&steering_.heading), &steering_.heading);
  add(MakeFiniteFloatVariable(&steering_.cruiseSpeed), &steering_.cruiseSpeed);
  add(MakeVector3Variable(&steering_.launchVelocity), &steering_.launchVelocity);
  add(MakeVector3Variable(&steering_.launchDrift), &steering_.launchDrift);
  add(MakeFiniteFloatVariable(&steering_.velocityBlend), &steering_.velocityBlend);
  add(MakeFiniteFloatVariable(&fuse_.age), &fuse_.age);
  add(MakeFiniteFloatVariable(&fuse_.timeArmed), &fuse_.timeArmed);
  add(MakeReplicatedVariable(&fuse_.armed), &fuse_.armed);
  add(MakeFTransformVariable(&endTransform_), &endTransform_);

  endMethod_ = dispatcher.AddRemoteHandler<bool, MunitionEndTransform, WirePosition, GameObjectHandle>(
      1, kRouteSharing,
      std::function<void(const bool&, const MunitionEndTransform&, const WirePosition&, const GameObjectHandle&)>(
          [this](const bool& explode, const MunitionEndTransform& transform, const WirePosition& offset,
                 const GameObjectHandle& relativeTo) {
            if (!SentBySharingMachine()) return;
            // The offset is passed on unchecked, NaN included, since EndEvent decides whether it
            // can be used.
            EndEvent(explode, transform.matrix, oVector4(offset.x, offset.y, offset.z, 0.0f), relativeTo);
          }));
  // Only the flag is cleared here; the state change follows from the per-frame update, which
  // watches the flag.
  unguidedMethod_ = dispatcher.AddRemoteHandler<>(1, kRouteAuthority, std::function<void()>([this] {
                                                    if (SentBySharingMachine()) steering_.guided = false;
                                                  }));
  // Without a network object damageMethod_ stays null, and ApplyDamage then takes the dose on this
  // machine directly. The wire position is not used when the dose lands.
  if (oNetObject* object = dispatcher.Object()) {
    damageMethod_ = new PeerDoseMethod<WirePosition>(
        object, 1, &doseReceiver_, [this](const DamageInfo& dose, const WirePosition&) { ReduceHitPoints(dose); });
    object->AddRemoteHandler(damageMethod_);
  }
}

// Marks the whole registered list without comparing values. Hit points and the guided flag are not
// in that list, so they travel only through their effects and the remote methods.
void MunitionComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  for (const void* address : replicated_) dispatcher->MarkChanged(address);
}

bool MunitionComponent::SentBySharingMachine() const {
  const ReplicationReader* call = CurrentCallReader();
  // No reader means the handler was not started by a message from another machine, so the call is
  // this machine's own and passes.
  if (call == nullptr) return true;
  const oNetObject* object = GetOwnerHandle().GetObject();
  if (object == nullptr) return false;
  std::vector<oNet2::MachineHandle> sharing;
  // Uses the same route the end event is sent along, so the machines allowed to call are the ones
  // that would be told.
  object->CollectTargetMachines(kRouteSharing, sharing);
  return std::find(sharing.begin(), sharing.end(), call->SenderHandle()) != sharing.end();
}

void MunitionComponent::MakeUnguided() {
  // The result of Call says whether this machine must run the method itself. Before registration
  // there is no method and the flag is cleared directly.
  const bool here = unguidedMethod_ == nullptr || unguidedMethod_->Call();
  if (here) steering_.guided = false;
}

// ---------------------------------------------------------------------------
// Contacts

bool MunitionComponent::OnContact(oPhysics::Body* other, oPhysics::Contact* contacts, uint32_t n, uint8_t* ignore) {
  // Written before the checks, so the caller gets the flag even when there is no contact to
  // record.
  if (ignore != nullptr) *ignore = 1;
  if (contacts == nullptr || n == 0) return false;
  const oPhysics::Contact& c = contacts[0];
  // The munition may be on either side of the contact, through its own body or its blast sphere.
  // The place is then read from its own side and the surface from the other side.
  const bool selfIsA = c.bodyA == ownBody_ || c.bodyA == blastBody_;
  const oPhysics::Body* self = selfIsA ? c.bodyA : c.bodyB;
  PendingContact pending;
  const oVector4 local = selfIsA ? c.pointA : c.pointB;
  // Contact points are local to their body, so the munition's transform brings the point into the
  // world.
  pending.point = self != nullptr ? self->transform.TransformPoint(local) : local;
  ImpactContact touched;
  touched.shape = selfIsA ? c.shapeB : c.shapeA;
  touched.subKey = selfIsA ? c.partIdB : c.partIdA;
  pending.surface = ContactSurface(touched);
  // A hit on a part is recorded as its ship, which gives the end event a reference whose position
  // the other machines can look up.
  pending.other = other != nullptr ? ShipOrSelf(PhysicsBodies::ObjectOf(other)) : GameObjectHandle();
  std::lock_guard<std::mutex> guard(contactLock_);
  if (!pendingContact_.has_value()) pendingContact_ = pending;
  return false;
}

void MunitionComponent::HandlePendingContact() {
  std::optional<PendingContact> contact;
  {
    std::lock_guard<std::mutex> guard(contactLock_);
    // The contact is swapped out and handled after the lock is released, so the physics step never
    // waits for the end event. A contact arriving meanwhile is kept for the next update.
    contact.swap(pendingContact_);
  }
  if (contact.has_value()) Contact(*contact);
}

void MunitionComponent::Contact(const PendingContact& contact) {
  oVector4 direction = ownBody_ != nullptr ? ownBody_->linearVelocity : oVector4::Zero();
  const float speed = Length3f(direction);
  // A body at rest or with a speed that is not finite has no heading, so forward is used instead
  // of dividing by zero. A velocity of (0, 0, 300) gives (0, 0, 1).
  direction = speed > 0.0f && std::isfinite(speed) ? direction * oVector4::Splat(1.0f / speed)
                                                   : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  SetImpact(contact.point, direction, contact.surface);
  // Both are needed for an explosion: an armed fuse and an item whose contact flag is set.
  // Otherwise the contact ends in a self-destruct, which deals no blast.
  if (fuse_.armed && MunitionItemRecord(item_).Word(MunitionLayout::kContactFlag) != 0) {
    oMatrix44 at = oMatrix44::Identity();
    at.SetBasisFromZ(direction);
    at.translation = oVector4(contact.point.x(), contact.point.Lane(1), contact.point.Lane(2), 1.0f);
    // Set before Explode, because that call may run the end event at once on this machine.
    fuse_.impacted = true;
    Explode(at, contact.other);
    return;
  }
  // With no reference object the offset stays NaN, so each machine uses the sent transform as it
  // is.
  SelfDestruct(LocationTransform(), GameObjectHandle());
}

// ---------------------------------------------------------------------------
// Damage

void MunitionComponent::ApplyDamage(oVector4 point, oVector4, oVector4, const DamageInfo& damage, const DamageAmounts&,
                                    const oStringA&, uint32_t) {
  const WirePosition at{point.x(), point.Lane(1), point.Lane(2)};
  // The dose goes to the authority. It is taken off here only when Call says this machine is to
  // run it, so one hit is not counted twice.
  const bool here = damageMethod_ == nullptr || damageMethod_->Call(damage, at);
  if (here) ReduceHitPoints(damage);
}

void MunitionComponent::ReduceHitPoints(const DamageInfo& dose) {
  // The value is not clamped. From 1.0, doses of 0.4 and 0.7 leave 0.6 and then -0.1, and
  // GetDamageTaken then reports 1.1. Further doses ask for the end again, which EndEvent ignores.
  hitPoints_ -= dose.Total();
  if (hitPoints_ > 0.0f) return;
  const oMatrix44 at = LocationTransform();
  endTransform_ = at;
  SelfDestruct(at, GameObjectHandle());
}

// ---------------------------------------------------------------------------
// The end

void MunitionComponent::Explode(const oMatrix44& transform, const GameObjectHandle& relativeTo) {
  EndFlight(true, transform, relativeTo);
}

void MunitionComponent::SelfDestruct(const oMatrix44& transform, const GameObjectHandle& relativeTo) {
  EndFlight(false, transform, relativeTo);
}

// Sends the end as a transform plus an offset from a reference object, because machines may see
// that object in slightly different places. With the ship at (100, 0, 0) and the end at (103, 0,
// 0) the offset is (3, 0, 0); a machine that has the ship at (101, 0, 0) shows the end at (104, 0,
// 0).
void MunitionComponent::EndFlight(bool explode, const oMatrix44& transform, const GameObjectHandle& relativeTo) {
  const oVector4 position = transform.translation;
  oVector4 offset = NoOffset();
  if (relativeTo.IsSet() && !relativeTo.IsNullOrLocalOnly() && relativeTo.IsGoingLiveOrLater()) {
    oVector4 there;
    // If the position cannot be had, the offset stays NaN and the transform alone counts.
    if (LocationPositionOf(relativeTo, &there)) offset = position - there;
  }
  const WirePosition wire{offset.x(), offset.Lane(1), offset.Lane(2)};
  const bool here =
      endMethod_ == nullptr || endMethod_->Call(explode, MunitionEndTransform(transform), wire, relativeTo);
  if (here) EndEvent(explode, transform, offset, relativeTo);
}

void MunitionComponent::EndEvent(bool explode, const oMatrix44& transform, oVector4 offset,
                                 const GameObjectHandle& relativeTo) {
  // An event that comes before the object is live is dropped without setting endTaken_, so a later
  // one can still end the munition.
  if (!GetOwnerHandle().IsLive()) return;
  // The first end decides; later events (from this or any machine) change
  // nothing.
  if (exploded_ || endTaken_) return;
  // Set before the state request, so an end raised while that request runs finds the decision
  // already made.
  endTaken_ = true;
  oMatrix44 at = transform;
  oVector4 there;
  if (IsFiniteVector(offset) && relativeTo.IsLive() && LocationPositionOf(relativeTo, &there)) {
    const oVector4 p = there + offset;
    at.translation = oVector4(p.x(), p.Lane(1), p.Lane(2), 1.0f);
  }
  // The munition is placed before the state is requested, since Blast takes the burst place from
  // the location.
  if (placement_ != nullptr) placement_->SetFromBody(LocationVelocity(), oVector4::Zero(), at, -1.0f, 0);
  RequestState(explode ? "Explode" : "SelfDestruct");
}

void MunitionComponent::Blast() {
  if (!authority_) return;
  // Set ahead of the body check, so a munition without a blast sphere still counts as exploded
  // though it reaches nothing.
  exploded_ = true;
  if (blastBody_ == nullptr) return;
  const GameObjectHandle launcher = GetLauncher();
  const GameObjectHandle shooter = GetShooter();
  const MunitionItemRecord record(item_);
  const DamageParams params = record.Damage();
  const DamageAmounts effects = record.DamageEffects();
  const float radius = record.Float(MunitionLayout::kBlastRadius);
  // What the blast reaches is read under the world's lock; the doses are
  // dealt after it is let go, since a struck ship may push or wake its
  // bodies, which takes the world for itself.
  struct Reached {
    IImpactReceiver* receiver;
    oVector4 point;
    oVector4 normal;
    GameObjectHandle object;
  };
  std::vector<Reached> reached;
  // The blast goes off where the munition is now, where its end event put
  // it. The sphere's overlaps were found by the last physics step, a step's
  // flight back: they are brought up to date at the burst place, keeping
  // the listed bodies the sphere still reaches and adding those it reaches
  // only here.
  const oVector4 burst = LocationTransform().translation;
  const uint32_t blastMask = blastBody_->GetCollisionFilter().mask;
  {
    // Placing the sphere writes the broad phase's lists, which ray casts on
    // other threads read under the shared side: the move takes the world
    // for itself.
    if (world_ != nullptr) world_->WorldLock().LockExclusive();
    oVector4& sphereAt = blastBody_->transform.translation;
    if (sphereAt.x() != burst.x() || sphereAt.Lane(1) != burst.Lane(1) || sphereAt.Lane(2) != burst.Lane(2)) {
      sphereAt = oVector4(burst.x(), burst.Lane(1), burst.Lane(2), 1.0f);
      blastBody_->GetMotionState();
    }
    if (world_ != nullptr) world_->WorldLock().UnlockExclusive();
  }
  {
    // Held from here on: no step moves the bodies while the blast reads them.
    SharedWorldLock guard(world_);
    const oVector4 centre = blastBody_->transform.translation;
    std::vector<oPhysics::Body*> candidates;
    // A body can be both in the step's overlaps and in the query's results; it is kept once.
    const auto consider = [&](oPhysics::Body* body) {
      if (std::find(candidates.begin(), candidates.end(), body) == candidates.end()) candidates.push_back(body);
    };
    for (const oPhysics::SensorOverlap& overlap : blastBody_->overlaps) consider(overlap.partner);
    oPhysics::QueryTree* tree = world_->GetBroadPhase() != nullptr ? world_->GetBroadPhase()->GetQueryTree() : nullptr;
    if (tree != nullptr) {
      oPhysics::BodyContactQuery touching(blastBody_, nullptr, kBlastOverlapCapacity);
      tree->RunQuery(touching);
      for (int32_t i = 0; i < touching.GetResultCount(); ++i) consider(touching.results[i]);
    }
    for (oPhysics::Body* body : candidates) {
      // Leaves out the sphere itself, the munition's own body and bodies that are no longer in a
      // world.
      if (body == nullptr || body == blastBody_ || body->GetWorld() == nullptr || body == ownBody_) continue;
      const PhysicsBodyOwner* owner = PhysicsBodies::OwnerOf(body);
      IImpactReceiver* receiver = owner != nullptr ? owner->Lookup<IImpactReceiver>() : nullptr;
      if (receiver == nullptr) continue;
      // Munitions from the same launcher are spared, so a salvo does not destroy itself. Those of
      // other launchers take the dose like any receiver.
      if (const auto* sibling = owner->Lookup<IMunition>(); sibling != nullptr && sibling->GetLauncher() == launcher) {
        continue;
      }
      // The body's point nearest the centre on the parts the blast meets
      // (its origin without a shape); a body listed a step back that the
      // sphere no longer reaches is spared.
      oVector4 point = body->transform.translation;
      if (const oPhysics::Shape* shape = body->GetShape()) {
        if (shape->ClosestPointsWithin(centre, radius, *body, &point, 1, blastMask, nullptr, nullptr) == 0) continue;
      }
      const oVector4 away = centre - point;
      const float length = Length3f(away);
      // The normal points from the struck place back to the burst. With the centre at (0, 0, 10)
      // and the point at (0, 0, 4) it is (0, 0, 1). A centre lying exactly on the point has no
      // direction, so forward is used.
      const oVector4 normal = length > 0.0f && std::isfinite(length) ? away * oVector4::Splat(1.0f / length)
                                                                     : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
      reached.push_back({receiver, point, normal, PhysicsBodies::ObjectOf(body)});
    }
  }
  std::vector<IImpactReceiver*> damaged;
  for (const Reached& r : reached) {
    // Built anew for each receiver, so the sources added below do not pile up. The amount is not
    // scaled by distance: whatever is reached takes the item's full damage.
    DamageInfo dose(params);
    if (launcher.IsLive()) {
      dose.AddSource(launcher);
      const auto* control = launcher.GetInterfacePlain<IShipControl>();
      dose.fromLocalPlayer = control != nullptr && control->IsPilotedByLocalPlayer();
    }
    if (shooter.IsLive()) dose.AddSource(shooter);
    oVector4 localPoint;
    oVector4 localNormal;
    r.receiver->ToLocal(r.point, r.normal, &localPoint, &localNormal);
    // A receiver may hand the dose to one of its parts, chosen by the local point; null means it
    // takes the dose itself.
    IImpactReceiver* struck = r.receiver->GetSubReceiver(localPoint);
    if (struck == nullptr) struck = r.receiver;
    // Several bodies can lead to the same receiver. A ship with three bodies in reach and no
    // separate parts takes one dose, at the first body's point, not three.
    if (std::find(damaged.begin(), damaged.end(), struck) != damaged.end()) continue;
    // The direction is the reverse of the normal, so the push runs outward from the burst.
    struck->ApplyDamage(localPoint, localNormal, oVector4::Zero() - localNormal, dose, effects, item_.GetName(), 0);
    damaged.push_back(struck);
    if (hardpoint_.IsGoingLiveOrLater()) {
      if (auto* hardpoint = hardpoint_.GetInterfacePlain<IHardpoint>()) hardpoint->RecordDamageDealt(r.object);
    }
  }
  // One hit is reported for the whole blast, however many receivers were struck, and none when
  // nothing was damaged or the shooter is no longer live.
  if (damaged.empty() || !shooter.IsLive()) return;
  if (auto* statistics = shooter.GetInterfacePlain<ICombatStatistics>()) statistics->ReportHit(item_.GetName());
}
