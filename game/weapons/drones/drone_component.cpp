/*
 * Flies a drone through a list of tasks and then destroys it. On the authority, Update runs the
 * tasks in order until the last one finishes or a failure, the lifetime, the range, damage or the
 * loss of the owner aborts the run; the next update then calls EndRun, which informs the
 * controller and the pilot. Other machines receive the replicated fields and move the drone in
 * FollowRemotely. Both ways out, a normal end and an outside kill, wait for the effects machine to
 * reach "exploding" before the object is killed.
 */
#include "game/weapons/drones/drone_component.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/replication/net_object.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replication_stream.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/items/item_handle_variable.h"
#include "game/physics/loose_octree_interface.h"
#include "game/weapons/impacts/impact_contact.h"

namespace {

// Every machine that shares the drone.
constexpr uint32_t kDroneRouteSharing = 14;

const UpdatePass<DroneComponent, &DroneComponent::updateSlot_, float, &DroneComponent::Update> kDroneUpdatePass;

// The drone's owner is the object that controls it, not the ship; the ship is found through the
// owner's link. Any failure gives an empty handle, which callers catch by testing IsLive.
GameObjectHandle ShipOf(const GameObjectHandle& owner) {
  GameObjectHandle ship;
  if (!owner.IsGoingLiveOrLater()) return ship;
  if (const IOwnerLink* link = owner.GetInterfacePlain<IOwnerLink>()) link->GetOwner(&ship);
  return ship;
}

}  // namespace

// The drones' own list in the frame-update hub, which the frame runs with
// the frame time.
SubscriberHub& DroneUpdateList() { return gFrameUpdateHub; }

void RunDroneUpdates(float dt) {
  if (!DroneUpdateList().IsIdle()) DroneUpdateList().Run(&dt);
}

// All failures come back as null: no index, a dead target, a missing interface, an index beyond
// the ship's count or a node without a world transform. One test thus tells callers whether the
// drone can be placed on the target. They look the point up at each use and do not keep it.
const KinematicOutput* FindDroneAttachPoint(const GameObjectHandle& target, int32_t index) {
  if (index < 0 || !target.IsLive()) return nullptr;
  const ISpaceShip* ship = target.GetInterfacePlain<ISpaceShip>();
  const IKinematicRig* rig = target.GetInterfacePlain<IKinematicRig>();
  if (ship == nullptr || rig == nullptr || index >= ship->GetDroneAttachPointCount()) return nullptr;
  const KinematicOutput* point = rig->GetNodeBinding(ship->GetDroneAttachNode(index));
  return point != nullptr && point->partWorld != nullptr ? point : nullptr;
}

oMatrix44 DroneAttachWorld(const KinematicOutput& point) { return KinematicOutputFrame(point); }

// The position in the table is the replicated effects mode, so the order must be the same on all
// machines; Explode relies on 1 being "exploding". A mode above 4 gives null, which
// RequestEffectsState ignores.
const char* DroneComponent::EffectsStateName(uint8_t mode) {
  static const char* const kNames[] = {"AllOff", "exploding", "ForwardThrust", "ClampToTargetShip", "Detach"};
  return mode < 5 ? kNames[mode] : nullptr;
}

DroneComponent::DroneComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Repeats the local cleanup of OnDeactivated for a drone destroyed without it. After a
// deactivation the flag, the task list and the item pointer are already cleared, so nothing is
// released twice.
DroneComponent::~DroneComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_.slot, DroneUpdateList(), kDroneUpdatePass);
  DeleteTasks();
  if (spatialItem_ != nullptr) {
    spatialItem_->Remove();
    delete spatialItem_;
  }
}

void DroneComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDrone>(registry, this, clearing);
  RegisterInterface<IImpactReceiver>(registry, this, clearing);
  RegisterInterface<ILimpetDrone>(registry, this, clearing);
}

void DroneComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // Emptied first so that registering again does not list the same addresses twice.
  replicated_.clear();
  auto add = [&](ReplRef<ReplicatedVariable> variable, const void* address) {
    dispatcher.AddVariable(variable);
    replicated_.push_back(address);
  };
  add(MakeReplicatedVariable(&owner_), &owner_);
  add(MakeReplicatedVariable(&target_), &target_);
  add(MakeReplicatedVariable(&currentTask_), &currentTask_);
  // Kept out of replicated_ because it changes with each running frame; GatherChangesAsAuthority
  // sends it in coarser steps.
  dispatcher.AddVariable(MakeReplicatedVariable(&elapsed_));
  elapsedAddress_ = &elapsed_;
  add(MakeReplicatedVariable(&debrisItem_), &debrisItem_);
  add(MakeReplicatedVariable(&debrisName_), &debrisName_);
  add(MakeReplicatedVariable(&runState_), &runState_);
  add(MakeReplicatedVariable(&attachIndex_), &attachIndex_);
  add(MakeReplicatedVariable(&attached_), &attached_);
  add(MakeReplicatedVariable(&released_), &released_);
  add(MakeReplicatedVariable(&effectsMode_), &effectsMode_);

  // Lets another machine ask the authority to abort. The sender is checked before anything
  // changes, and the reason is set to 1 so that EndRun picks the "destroyed" message.
  abortMethod_ = dispatcher.AddRemoteHandler<bool>(1, kRouteAuthority,
                                                   std::function<void(const bool&)>([this](const bool& release) {
                                                     if (!SentBySharingMachine()) return;
                                                     endReason_ = 1;
                                                     AbortHere(release);
                                                   }));
  // The explosion handler is paired with a check that accepts only the authority's word for it.
  destruction_.RegisterVariables(
      dispatcher, [this] { Explode(); }, [this] { return SentByAuthority(); });
}

// The interfaces are looked up once here and kept as plain pointers. Any of them may be null,
// which is why later code tests them before use.
void DroneComponent::OnAttached() {
  location_ = LookupInterface<ILocation>();
  placement_ = LookupInterface<IWorldTransform>();
  rig_ = LookupInterface<IKinematicRig>();
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(effects_, "DroneEffects");
}

float DroneComponent::CapsuleRadius() const {
  float radius = 0.0f;
  if (Data() != nullptr && DataBytes() >= kCapsuleRadiusByte + 4) {
    std::memcpy(&radius, static_cast<const char*>(Data()) + kCapsuleRadiusByte, 4);
  }
  return radius;
}

// Can be asked repeatedly: until both location and rig are ready it only reports a reason, and the
// setup below runs when the answer becomes true.
bool DroneComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (location_ == nullptr || !location_->IsValid()) {
    return reporter.AddReasonText("m_locationIF is not ready to use yet on this drone");
  }
  if (rig_ == nullptr || !rig_->IsReady()) {
    return reporter.AddReasonText(
        "Drone KRig is not ready yet - it needs to be ready before we can set it's location and tell the ship to "
        "ignore collisions with it");
  }
  // The drone starts out close to its ship, so their collisions are off until Update has counted
  // this timer down.
  collisionTimer_ = kCollisionSeconds;
  SetOwnerShipCollisions(false);
  const oMatrix44 at = LocationTransform();
  PlaceRig(at);
  // Both are seeded with the real location, so the first FollowRemotely starts from there and not
  // from a default transform.
  lastLocation_ = at;
  kinematicTarget_ = at;
  if (oPhysics::RigidBody* body = rig_->GetRigBody()) AddTargetCapsule(body, CapsuleRadius());
  return true;
}

void DroneComponent::OnActivated() {
  // Comes first because the task start below depends on the flag it refreshes.
  NoteAuthority();
  if (!subscribed_) {
    SubscriberSlot::SubscribeHub(updateSlot_.slot, DroneUpdateList(), kDroneUpdatePass);
    subscribed_ = true;
  }
  if (authority_) {
    currentTask_ = 0;
    // Tasks must have been added before activation. An empty list is marked aborted, so the first
    // update ends the run instead of leaving an idle drone.
    if (tasks_.empty()) {
      runState_ = kAborted;
    } else {
      // Only the first task is entered here; RunTasks enters each later one when its predecessor
      // finishes.
      tasks_.front()->Enter();
      runState_ = kRunning;
    }
  }
  if (spatialItem_ == nullptr) {
    if (auto* index = LookupInterface<ILooseOctree>()) {
      OctreeItemArgs args;
      args.userWord = kSpatialItemKind;
      args.handle = GetOwnerHandle();
      spatialItem_ = index->CreateItem(LocationTransform().translation, oVector4::Splat(1.0f), args);
    }
  }
  // The flag pairs each AddProvider with one RemoveProvider, also when the object is activated
  // again.
  if (!providerAdded_) {
    signature_ = LookupInterface<ISignature>();
    if (signature_ != nullptr) {
      signature_->AddProvider(&signatureProvider_);
      providerAdded_ = true;
    }
  }
  // The target never collides with the drone that works on it.
  if (target_.IsLive()) {
    if (auto* ship = target_.GetInterfacePlain<ISpaceShip>()) ship->ExcludeCollisionsWithRig(rig_);
  }
}

void DroneComponent::OnDeactivated() {
  if (authority_) {
    // Gives the reserved point back to the target ship; clearing the index keeps it from being
    // given back twice.
    if (target_.IsLive() && attachIndex_ >= 0) {
      if (auto* ship = target_.GetInterfacePlain<ISpaceShip>()) ship->ReleaseDroneAttachPoint(attachIndex_);
      attachIndex_ = -1;
    }
    attached_ = false;
    if (owner_.IsLive()) {
      // EndRun may have reported this drone already, so the controller can hear of the same handle
      // twice.
      if (auto* controller = owner_.GetInterfacePlain<IDroneController>()) controller->DroneFinished(GetOwnerHandle());
    }
  }
  if (subscribed_) {
    SubscriberSlot::UnsubscribeHub(updateSlot_.slot, DroneUpdateList(), kDroneUpdatePass);
    subscribed_ = false;
  }
  // Deleted after the unsubscribe above, so no further update can reach a deleted task.
  DeleteTasks();
  if (spatialItem_ != nullptr) {
    spatialItem_->Remove();
    delete spatialItem_;
    spatialItem_ = nullptr;
  }
  if (providerAdded_ && signature_ != nullptr) signature_->RemoveProvider(&signatureProvider_);
  providerAdded_ = false;
}

void DroneComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  for (const void* address : replicated_) dispatcher->MarkChanged(address);
  // Sent once enough time has built up since the last send. If the step were 1, a value last sent
  // at 1.5 would go out again at 2.5, not at 2.4.
  if (elapsed_ - lastSentElapsed_ >= kElapsedSendStep) {
    dispatcher->MarkChanged(elapsedAddress_);
    lastSentElapsed_ = elapsed_;
  }
}

void DroneComponent::OnVariablesReceived() {
  // An attach index the target cannot have reads as none.
  if (attachIndex_ != -1 && FindDroneAttachPoint(target_, attachIndex_) == nullptr) attachIndex_ = -1;
  NoteAuthority();
  // Runs on each receipt, so SetupRemoteDrone can be called many times for the same drone.
  if (!authority_ && owner_.IsSet() && owner_.IsGoingLiveOrLater()) {
    if (auto* controller = owner_.GetInterfacePlain<IDroneController>()) controller->SetupRemoteDrone(GetOwnerHandle());
  }
}

void DroneComponent::NoteAuthority() { authority_ = GetOwnerHandle().HasLocalAuthority(); }

void DroneComponent::OnAuthorityChecked() {
  NoteAuthority();
  // Only a drone that has not started is moved on; a finished, aborted or ended run keeps its
  // state.
  if (runState_ == kNotStarted) runState_ = kRunning;
}

void DroneComponent::OnAuthorityLost() {
  authority_ = false;
  // The stop hook deletes the tasks.
  tasks_.clear();
}

// Tasks are not replicated, so a new authority has the controller configure the drone again and
// resumes at the replicated index: with currentTask_ 1 of 3, the second task is entered and the
// first is not repeated.
void DroneComponent::OnAuthorityGained() {
  authority_ = true;
  if (!released_ && owner_.IsGoingLiveOrLater()) {
    if (auto* controller = owner_.GetInterfacePlain<IDroneController>()) {
      // Old tasks go first, or the newly configured ones would be appended behind them and
      // currentTask_ would point at the wrong one.
      DeleteTasks();
      controller->ConfigureDrone(GetOwnerHandle());
      if (currentTask_ < tasks_.size()) tasks_[currentTask_]->Enter();
      return;
    }
  }
  // Released or without a controller, the drone is left with no tasks; if it is still running, the
  // next RunTasks sees index 0 in an empty list and aborts.
  DeleteTasks();
  currentTask_ = 0;
}

bool DroneComponent::SentBySharingMachine() const {
  const ReplicationReader* call = CurrentCallReader();
  // No reader means the call was made on this machine and did not arrive over the network, so
  // there is no sender to check.
  if (call == nullptr) return true;
  const oNetObject* object = GetOwnerHandle().GetObject();
  if (object == nullptr) return false;
  std::vector<oNet2::MachineHandle> sharing;
  object->CollectTargetMachines(kDroneRouteSharing, sharing);
  return std::find(sharing.begin(), sharing.end(), call->SenderHandle()) != sharing.end();
}

bool DroneComponent::SentByAuthority() const {
  const ReplicationReader* call = CurrentCallReader();
  if (call == nullptr) return true;
  const GameObjectHandle self = GetOwnerHandle();
  // On the authority itself this is false for any network call, since no other machine may then
  // speak for the drone.
  return self.IsSet() && !self.HasLocalAuthority() && call->SenderHandle() == self.GetAuthorityMachine();
}

// The list owns its tasks, so a pointer passed to AddTask must come from new and must not be
// deleted by the caller.
void DroneComponent::DeleteTasks() {
  for (DroneTask* task : tasks_) delete task;
  tasks_.clear();
}

// ---------------------------------------------------------------------------
// IDrone

void DroneComponent::Launch(const GameObjectHandle& owner, float maximumRange, float lifetime) {
  // The first owner stays; range and lifetime are replaced on each call. RunTasks reads a lifetime
  // of 0 or less and a negative range as no limit, while a range of 0 is a real limit.
  NoteAuthority();
  if (!owner_.IsSet()) owner_ = owner;
  maximumRange_ = maximumRange;
  lifetime_ = lifetime;
}

void DroneComponent::AddTask(DroneTask* task) {
  if (task == nullptr) return;
  task->SetDrone(GetOwnerHandle());
  tasks_.push_back(task);
}

void DroneComponent::SetDebris(const ItemHandle& item, const oStringA& name) {
  debrisItem_ = item;
  debrisName_ = name;
}

void DroneComponent::SetEffectsMode(uint8_t mode) {
  // The mode is replicated from the authority, so a value set elsewhere is ignored.
  if (authority_) effectsMode_ = mode;
}

// The authority aborts directly and leaves endReason_ alone, so the pilot is told the drone
// failed. Elsewhere the request goes to the authority, and the result of Call decides whether the
// abort is also carried out here; without a registered method it always is.
void DroneComponent::Abort(bool release) {
  if (authority_) {
    AbortHere(release);
    return;
  }
  const bool here = abortMethod_ == nullptr || abortMethod_->Call(release);
  if (here) {
    endReason_ = 1;
    AbortHere(release);
  }
}

void DroneComponent::AbortHere(bool release) {
  // A run that has finished, aborted or ended is left alone, so a late abort cannot start EndRun
  // again. The release below applies in any state.
  if (runState_ == kNotStarted || runState_ == kRunning) runState_ = kAborted;
  if (release) {
    attached_ = false;
    attachIndex_ = -1;
  }
}

void DroneComponent::OnEcm(bool on) {
  // The flag is passed on as release: either value aborts the run, and true also detaches the
  // drone.
  if (authority_) Abort(on);
}

bool DroneComponent::DescribeDebris(DebrisChunkSpawn* request) {
  // Without a debris name there is nothing to spawn, and false tells Explode to skip the spawn.
  if (request == nullptr || debrisName_.IsEmpty()) return false;
  const oSymbol kind(debrisName_);
  if (!(request->kind == kind)) request->kind = kind;
  request->item = debrisItem_;
  const oMatrix44 at = LocationTransform();
  for (int r = 0; r < 3; ++r) request->orientation[r] = at.rows[r];
  const KinematicOutput* point = FindDroneAttachPoint(target_, attachIndex_);
  // On a target the chunk starts at the attach point, shifted against the point's second axis and
  // pushed the same way. If that axis is (0, 1, 0), it appears kDebrisOffset below the point and
  // gains (0, -1, 0) in velocity. The orientation still comes from the drone itself.
  if (point != nullptr) {
    const oMatrix44 world = DroneAttachWorld(*point);
    const oVector4 down = world.rows[1] * oVector4::Splat(-1.0f);
    request->position = world.translation + down * oVector4::Splat(kDebrisOffset);
    request->velocity = LocationVelocity() + down;
  } else {
    request->position = at.translation;
    request->velocity = LocationVelocity();
  }
  oVector4 spin = oVector4::Zero();
  if (location_ != nullptr) location_->GetAngularVelocity(&spin);
  request->angularVelocity = spin;
  request->outwardVelocity = oVector4::Zero();
  request->spin = oVector4::Zero();
  request->name = oStringA(LimpetDroneDebris::kSoundName);
  request->soundGate = 0;
  DebrisChunkPart part;
  // Copies the constant's bits as they are, without a numeric conversion.
  std::memcpy(&part.value, &LimpetDroneDebris::kPartValue, sizeof part.value);
  request->parts.push_back(part);
  return true;
}

// ---------------------------------------------------------------------------
// IImpactReceiver

void DroneComponent::ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
                             oVector4* localDirection) const {
  // Hits stay in the coordinates they came in; either output may be null if the caller does not
  // need it.
  if (localPosition != nullptr) *localPosition = position;
  if (localDirection != nullptr) *localDirection = direction;
}

void DroneComponent::ApplyDamage(oVector4, oVector4, oVector4, const DamageInfo&, const DamageAmounts&, const oStringA&,
                                 uint32_t) {
  // The amount of damage is not looked at: any hit ends the run without detaching. Reason 1 makes
  // the pilot's message say destroyed; on another machine Abort and the remote handler set it.
  if (authority_) {
    endReason_ = 1;
    AbortHere(false);
    return;
  }
  Abort(false);
}

// ---------------------------------------------------------------------------
// The update

oMatrix44 DroneComponent::LocationTransform() const {
  // Identity is the answer when there is no location, so callers get a usable matrix without
  // testing.
  oMatrix44 m = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&m);
  return m;
}

oVector4 DroneComponent::LocationVelocity() const {
  oVector4 v = oVector4::Zero();
  if (location_ != nullptr) location_->GetVelocity(&v);
  return v;
}

void DroneComponent::Place(const oMatrix44& transform, oVector4 velocity, bool teleport) {
  // The angular velocity is zeroed, and the last argument is the inverse of teleport: 0 for a
  // jump, 1 for ordinary movement.
  if (placement_ != nullptr) placement_->SetFromBody(velocity, oVector4::Zero(), transform, -1.0f, teleport ? 0 : 1);
}

void DroneComponent::PlaceRig(const oMatrix44& transform) {
  if (rig_ != nullptr) rig_->SetRootTransform(transform);
}

void DroneComponent::SetOwnerShipCollisions(bool collide) {
  const GameObjectHandle ship = ShipOf(owner_);
  // Does nothing once the ship is gone, since there is then no one left to exclude or restore.
  if (!ship.IsLive() || rig_ == nullptr) return;
  auto* spaceShip = ship.GetInterfacePlain<ISpaceShip>();
  if (spaceShip == nullptr) return;
  if (collide) {
    spaceShip->RestoreCollisionsWithRig(rig_);
  } else {
    spaceShip->ExcludeCollisionsWithRig(rig_);
  }
}

void DroneComponent::PostToOwnerPilot(int32_t channel, const char* text) const {
  const GameObjectHandle ship = ShipOf(owner_);
  if (!ship.IsLive()) return;
  if (auto* messages = ship.GetInterfacePlain<IShipMessages>()) messages->PostRouted(channel, oStringA(text));
}

bool DroneComponent::EffectsStateIs(const char* name) const {
  const char* current = effects_.GetName();
  // Compared without regard to case; a machine with no current name matches nothing.
  return current != nullptr && strcasecmp(current, name) == 0;
}

void DroneComponent::RequestEffectsState() {
  const char* name = EffectsStateName(effectsMode_);
  if (name != nullptr && effects_.IsBound()) effects_.Invoke(name);
}

bool DroneComponent::Update(float dt) {
  // Once an outside kill has been caught, the run, its tasks and the effects requests are all
  // passed over.
  if (dying_) {
    DyingUpdate();
    return false;
  }
  if (!owner_.IsLive()) {
    Abort(false);
    // Stops the countdown, because the ship is reached through the owner and collisions could not
    // be restored without it.
    collisionTimer_ = -1.0f;
  }
  switch (runState_) {
    case kRunning:
      if (collisionTimer_ > 0.0f) {
        collisionTimer_ -= dt;
        // Reached once: the timer is then zero or below and the outer test fails from the next
        // frame on.
        if (collisionTimer_ <= 0.0f) SetOwnerShipCollisions(true);
      }
      if (authority_) {
        RunTasks(dt);
      } else {
        FollowRemotely(dt);
      }
      break;
    // RunTasks sets these states after the switch has chosen its case, so EndRun comes one update
    // later.
    case kFinished:
    case kAborted:
      if (authority_) EndRun();
      break;
    case kEnded:
      // The kill waits until the effects machine is really in the explosion state, or the object
      // would go before the effect shows. Clearing the flag keeps the kill from being requested
      // again.
      if (exploded_ && EffectsStateIs("exploding")) {
        GetOwnerHandle().KillObject(kKillEvent);
        exploded_ = false;
      }
      break;
    default:
      break;
  }
  // Asked for on each update, so a mode that arrives by replication takes effect without a
  // separate notice.
  RequestEffectsState();
  return false;
}

void DroneComponent::FollowRemotely(float dt) {
  const oMatrix44 at = LocationTransform();
  const KinematicOutput* point = attached_ ? FindDroneAttachPoint(target_, attachIndex_) : nullptr;
  if (point != nullptr) {
    Place(DroneAttachWorld(*point), LocationVelocity(), false);
  } else {
    // A location equal to the last one noted, in the first three lanes of all four rows, counts as
    // no news.
    bool same = true;
    for (int r = 0; r < 4 && same; ++r) {
      const oVector4 a = at.Row(r);
      const oVector4 b = lastLocation_.Row(r);
      same = a.x() == b.x() && a.Lane(1) == b.Lane(1) && a.Lane(2) == b.Lane(2);
    }
    if (same) {
      // With no news the drone is carried on along its velocity: 10 units per second over a dt of
      // 0.02 moves it 0.2. A new location replaces this estimate at once.
      kinematicTarget_.translation = kinematicTarget_.translation + LocationVelocity() * oVector4::Splat(dt);
    } else {
      lastLocation_ = at;
      kinematicTarget_ = at;
    }
    Place(kinematicTarget_, LocationVelocity(), true);
  }
  PlaceRig(at);
}

void DroneComponent::RunTasks(float dt) {
  if (GetGameObject() != nullptr) GetGameObject()->AddReplicationUrgency(dt * kUrgencyRate, 1.0f);
  // Covers an empty list as well as an index past its end, so the access below stays in range.
  if (currentTask_ >= tasks_.size()) {
    Abort(false);
    return;
  }
  elapsed_ += dt;
  if (lifetime_ > 0.0f && elapsed_ >= lifetime_) Abort(false);
  if (maximumRange_ >= 0.0f && owner_.IsLive()) {
    oMatrix44 ownerAt = oMatrix44::Identity();
    if (const ILocation* ownerLocation = owner_.GetInterfacePlain<ILocation>()) ownerLocation->GetTransform(&ownerAt);
    const oVector4 apart = ownerAt.translation - LocationTransform().translation;
    // Compares squares to avoid a root. With a range of 500, an offset of (300, 400, 0) gives
    // 250000 on both sides and is still within range.
    if (Dot3f(apart, apart) > maximumRange_ * maximumRange_) Abort(false);
  }
  DroneTask* task = tasks_[currentTask_];
  task->Update(dt);
  // Failure is tested first, so a task that reports both failed and finished aborts the run.
  if (task->HasFailed()) {
    Abort(false);
  } else if (task->IsFinished()) {
    ++currentTask_;
    if (currentTask_ < tasks_.size()) {
      // The next task is entered in this frame but gets its first update in the following one.
      tasks_[currentTask_]->Enter();
    } else {
      runState_ = kFinished;
    }
  }
}

void DroneComponent::EndRun() {
  destruction_.OnDestroyed();
  if (owner_.IsSet() && owner_.IsLive()) {
    if (auto* controller = owner_.GetInterfacePlain<IDroneController>()) controller->DroneFinished(GetOwnerHandle());
  }
  // A finished run ends without a message. For an aborted one, reason 1 stands for damage or a
  // request from another machine, and any other value for a failure noticed by the authority.
  if (runState_ == kAborted) {
    PostToOwnerPilot(1, endReason_ == 1 ? "$DroneSiphonResourceDestroyed;" : "$DroneSiphonResourceFailed;");
  }
  // Set last, because the message depends on the earlier state; leaving kFinished or kAborted is
  // also what keeps EndRun from running again.
  runState_ = kEnded;
}

void DroneComponent::DyingUpdate() {
  destruction_.OnDestroyed();
  // Called on each update while dying: it asks for the explosion until the machine is in it, then
  // kills the object.
  if (!EffectsStateIs("exploding")) {
    if (effects_.IsBound()) effects_.Invoke("exploding");
  } else {
    GetOwnerHandle().KillObject(0);
  }
}

// Catches a kill that comes before the explosion has played. It sets dying_ and answers 3 instead
// of the usual 1, and DyingUpdate takes over; once the machine is in "exploding", a kill gets the
// usual answer.
int32_t DroneComponent::OnObjectEvent(int32_t kind) {
  if (kind != kKillEvent) return 1;
  if (EffectsStateIs("exploding")) return 1;
  dying_ = true;
  return 3;
}

void DroneComponent::Explode() {
  // More than one path can lead here, and a second pass would spawn another chunk and play the
  // sound again.
  if (exploded_) return;
  exploded_ = true;
  GameObjectHandle frameObject;
  // Debris is spawned by the object whose frame the drone's location refers to. Without a live one
  // the chunk is left out, but the effects and the sound still follow.
  if (location_ != nullptr && location_->GetReferenceObject(&frameObject) && frameObject.IsLive()) {
    if (auto* spawner = frameObject.GetInterfacePlain<IDebrisSpawner>()) {
      DebrisChunkSpawn request;
      if (DescribeDebris(&request)) spawner->Spawn(request);
    }
  }
  // 1 is "exploding" in EffectsStateName. The call takes effect on the authority; other machines
  // get the mode by replication.
  SetEffectsMode(1);
  if (auto* audio = LookupInterface<IGameAudio>()) audio->PlayEndSound(GetOwnerHandle());
}
