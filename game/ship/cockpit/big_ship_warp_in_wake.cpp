/*
 * Turns a capital ship's spawn transform and the capsule tagged in its compound shape into a
 * portal, a start pose and an end pose, then moves the ship between the poses on one clock,
 * elapsed_. Attaching reads the settings and, on the authority, captures the spawn; the second
 * readiness phase derives the geometry, and activation subscribes the wake pass and either stamps
 * the start time or catches up with it. From then on Update advances the clock and picks the
 * phase, while UpdateFlash merely reads the flash timer that Update advances. Geometry is held in
 * scene coordinates, so Rebase has to carry it along when the scene's frame changes. Departure
 * reuses the geometry found for the arrival, with the portal at the other end of the hull.
 */
#include "game/ship/cockpit/big_ship_warp_in_wake.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "engine/physics/closest_point_primitives.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/replication/server_admin_records.h"
#include "engine/webservices/server_time.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "game/gameflow/space_location_registry.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/memory/resource_arena.h"

namespace {

namespace wake = big_ship_wake;

// The wake and flash passes report true when their work is over and false while there is more to
// do.
const UpdatePass<BigShipWarpInWakeComponent, &BigShipWarpInWakeComponent::wakeSlot_, float,
                 &BigShipWarpInWakeComponent::Update>
    kWakePass;
const UpdatePass<BigShipWarpInWakeComponent, &BigShipWarpInWakeComponent::flashSlot_, float,
                 &BigShipWarpInWakeComponent::UpdateFlash>
    kFlashPass;
const UpdatePass<BigShipWarpInWakeComponent, &BigShipWarpInWakeComponent::rebaseSlot_, const oMatrix44&,
                 &BigShipWarpInWakeComponent::Rebase>
    kRebasePass;

constexpr uint32_t kNavCapsuleTag = 64;
// WarpOutDestroyedModules skips slots whose flags lack this bit.
constexpr uint32_t kModuleWarpsOut = 1u << 3;
// The shockwave's push point lies within this share of the ship's radius.
constexpr float kPushPointShare = 0.2f;

constexpr const char* kIdle = "Idle";
constexpr const char* kShipArrival = "ShipArrival";
constexpr const char* kShipExit = "ShipExit";
constexpr const char* kShipDamaged = "ShipDamaged";

// Exact comparison that ignores w, so two positions with different w still count as equal.
bool Differs(oVector4 a, oVector4 b) { return a.x() != b.x() || a.y() != b.y() || a.z() != b.z(); }

// Sums and differences of points leave w at values other than 1, so results are passed through
// here before they are stored as positions.
oVector4 Point(oVector4 v) { return oVector4(v.x(), v.y(), v.z(), 1.0f); }

}  // namespace

// The hubs are looked up from the owner through its parents. Without an owner the references keep
// their interface ids but are not resolved.
BigShipWarpInWakeComponent::BigShipWarpInWakeComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  wakeSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  rebaseSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  flashSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubE>());
  if (owner != nullptr) {
    owner->ResolveInParents(wakeSlot_.hub);
    owner->ResolveInParents(rebaseSlot_.hub);
    owner->ResolveInParents(flashSlot_.hub);
  }
}

// The rebase pass is subscribed during readiness, not activation, so a component destroyed without
// being deactivated could still hold a subscription. All three slots are therefore given up here
// as well.
BigShipWarpInWakeComponent::~BigShipWarpInWakeComponent() {
  SubscriberSlot::UnsubscribeLocal(wakeSlot_, kWakePass);
  SubscriberSlot::UnsubscribeLocal(flashSlot_, kFlashPass);
  SubscriberSlot::UnsubscribeLocal(rebaseSlot_, kRebasePass);
  flare_.Release();
}

void BigShipWarpInWakeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IBigShipWarpInWake>(registry, this, clearing);
}

void BigShipWarpInWakeComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // The dispatcher is given member addresses, and MarkVariablesChanged names the same addresses. A
  // variable added to one list must be added to the other.
  dispatcher.AddVariable(MakeReplicatedVariable(&startTime_.seconds));
  dispatcher.AddVariable(MakeReplicatedVariable(&startTime_.nanoseconds));
  dispatcher.AddVariable(MakeReplicatedVariable(&arrivingReplicated_));
  dispatcher.AddVariable(MakeReplicatedVariable(&spawn_));
}

void BigShipWarpInWakeComponent::MarkVariablesChanged() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&startTime_.seconds);
  dispatcher->MarkChanged(&startTime_.nanoseconds);
  dispatcher->MarkChanged(&arrivingReplicated_);
  dispatcher->MarkChanged(&spawn_);
}

// Marks all four variables without testing whether their values really changed.
void BigShipWarpInWakeComponent::GatherChangesAsAuthority() { MarkVariablesChanged(); }

void BigShipWarpInWakeComponent::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

oTime BigShipWarpInWakeComponent::Now() const {
  auto* clock = LookupInterface<oWeb::INetworkTime>();
  return clock != nullptr ? clock->GetNetworkTime() : oTime();
}

// A snapshot of the clock and direction for the shared rule functions, which keeps the phase
// queries working from the same three values.
wake::Timeline BigShipWarpInWakeComponent::Timeline() const {
  wake::Timeline t;
  t.arrivalTime = arrivalTime_;
  t.arriving = arriving_;
  t.elapsed = elapsed_;
  return t;
}

// --- the rigs of the ship tree ------------------------------------------

namespace {

// Depth first, parent before children. An object without a rig is passed over, but its children
// are still visited.
template <class Visit>
void VisitRigs(GameObject* object, const Visit& visit) {
  if (object == nullptr) return;
  if (auto* rig = static_cast<IKinematicRig*>(object->LookupInterface(InterfaceIdFor<IKinematicRig>()))) visit(*rig);
  for (GameObject* child : object->Children()) VisitRigs(child, visit);
}

}  // namespace

bool BigShipWarpInWakeComponent::AreRigTreesReady() const {
  bool ready = true;
  // Once one rig reports not ready, the later ones are no longer asked, though the walk goes on. A
  // tree without rigs counts as ready.
  VisitRigs(GetOwner(), [&ready](IKinematicRig& rig) { ready = ready && rig.ReportState(); });
  return ready;
}

void BigShipWarpInWakeComponent::SetRigTreeVisible(bool visible) {
  VisitRigs(GetOwner(), [visible](IKinematicRig& rig) { rig.SetVisible(visible); });
}

void BigShipWarpInWakeComponent::SetRigTreePhysicsEnabled(bool enabled) {
  VisitRigs(GetOwner(), [enabled](IKinematicRig& rig) { rig.SetPhysicsEnabled(enabled); });
}

oPhysics::RigidBody* BigShipWarpInWakeComponent::RootBody() const {
  const auto* rig = LookupInterface<IKinematicRig>();
  return rig != nullptr ? rig->GetRigBody() : nullptr;
}

void BigShipWarpInWakeComponent::PutRootBodyAt(oVector4 position) {
  oPhysics::RigidBody* body = RootBody();
  // An unchanged position returns early, so the body is not notified for nothing. The rotation is
  // left as it is.
  if (body == nullptr || !Differs(body->transform.translation, position)) return;
  body->transform.translation = Point(position);
  body->NotifyChanged();
}

// --- state machine, effects, flare ---------------------------------------

void BigShipWarpInWakeComponent::SetState(const char* state) {
  // The machine is bound on first use. If the host is not there yet, the next call tries again.
  if (!machine_.IsBound()) {
    if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, kMachineName);
  }
  machine_.Invoke(state);
}

const char* BigShipWarpInWakeComponent::CurrentState() {
  if (!machine_.IsBound()) {
    if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, kMachineName);
  }
  return machine_.GetName();
}

void BigShipWarpInWakeComponent::PlaceEffects() {
  // An arrival uses the portal's frame at the tail end of the spawned hull, a departure the ship's
  // own rotation at the nose end. wake_ gets the same origin, which WarpOutDestroyedModules later
  // reads as the portal's position. arriving_, entry_ and exit_ must be set before this runs.
  oMatrix44 frame = arriving_ ? wake_ : shipRotation_;
  const oVector4 origin = arriving_ ? exit_ : entry_;
  wake_.translation = Point(origin);
  frame.translation = Point(origin);
  for (const EffectLightRef& effect : effects_) {
    if (effect != nullptr) effect->SetTransform(frame);
  }
}

void BigShipWarpInWakeComponent::SwitchEffects(bool on) {
  for (const EffectLightRef& effect : effects_) {
    if (effect != nullptr) effect->SetEnabled(on);
  }
}

void BigShipWarpInWakeComponent::ReleaseEffects() {
  // Drops the references but keeps the slots, which is one reason the loops over effects_ test for
  // null.
  for (EffectLightRef& effect : effects_) effect.reset();
}

void BigShipWarpInWakeComponent::CreateFlare(oVector4 position, oVector4 direction) {
  auto* renderer = LookupInterface<ILensFlareRenderer>();
  if (renderer == nullptr) return;
  LensFlareSettings settings{};
  settings.coneAngle = 0.0f;
  settings.minimumDistance = wake::kFlareFalloff;
  settings.worldSize = 1.0f;
  settings.nearDistance = 0.0f;
  const float at[3] = {position.x(), position.y(), position.z()};
  // Without a renderer or a free record flare_ stays unset, so users of the flare test it first.
  if (!flare_.Acquire(settings, at, renderer, kFlareName)) return;
  LensFlareRecord* record = flare_.Get();
  record->direction[0] = direction.x();
  record->direction[1] = direction.y();
  record->direction[2] = direction.z();
  record->direction[3] = 0.0f;
  // The flare starts dark; UpdateFlash raises its intensity once the flash timer runs.
  record->intensity = 0.0f;
  record->scale = 1.0f;
}

void BigShipWarpInWakeComponent::DropFlare() { flare_.ReleaseMarked(); }

// --- set-up ----------------------------------------------------------------

void BigShipWarpInWakeComponent::OnAttached() {
  const auto* data = static_cast<const BigShipWarpInWakeData*>(Data());
  descriptions_.clear();
  // A record that is missing or too short leaves the arrival time and push strength at their
  // defaults of zero, with no effects.
  if (data != nullptr && DataBytes() >= sizeof(BigShipWarpInWakeData)) {
    arrivalTime_ = data->arrivalTime;
    pushStrength_ = data->pushStrength;
    const Ptr32<const uint8_t>* list = data->effects.Get();
    const uint32_t count = data->effectCount;
    ResourceArena* arena = ResourceArena::Get();
    // The count is bounded before it is multiplied, and the whole pointer array must lie in the
    // arena: 64 entries of 4 bytes need 256 bytes. If one test fails the entire list is dropped
    // and the wake runs without effects.
    if (count > 0 && count <= kMostEffects && list != nullptr && arena != nullptr &&
        arena->Contains(list, size_t{count} * sizeof(Ptr32<const uint8_t>))) {
      for (uint32_t i = 0; i < count; ++i) descriptions_.push_back(list[i].Get());
    }
  }
  // Hides the ship from the start, so it is not seen standing at its spawn before the wake brings
  // it in.
  if (enabled_) {
    SetRigTreeVisible(false);
    SetRigTreePhysicsEnabled(false);
  }
  // One empty slot per description, so that ReadinessPhase2 can fill effects_ by index.
  effects_.assign(descriptions_.size(), nullptr);
  // The authority records where the ship was placed and the body that frame belongs to. Other
  // machines get spawn_ through replication, and LocalSpawn fails for them until it is usable.
  hasAuthority_ = GetOwnerHandle().HasLocalAuthority();
  if (hasAuthority_) {
    if (const auto* location = LookupInterface<ILocation>()) {
      location->GetFrame(&spawn_.matrix);
      spawn_.frameKey = location->GetBodyAddress();
    }
  }
}

// Writes to out before the position is known, so out means nothing when the result is false. A
// frame key of zero takes the matrix as scene coordinates already.
bool BigShipWarpInWakeComponent::LocalSpawn(oMatrix44* out) const {
  // A spawn transform that has not arrived yet (or is not finite) is no
  // place to put a ship.
  if (!IsFiniteTransformD(spawn_)) return false;
  const oMatrix44d& m = spawn_.matrix;
  for (int i = 0; i < 3; ++i) {
    out->rows[i] = oVector4(static_cast<float>(m.rows[i][0]), static_cast<float>(m.rows[i][1]),
                            static_cast<float>(m.rows[i][2]), 0.0f);
  }
  oVector4 origin(static_cast<float>(m.rows[3][0]), static_cast<float>(m.rows[3][1]), static_cast<float>(m.rows[3][2]),
                  1.0f);
  if (const auto* frames = LookupInterface<IFrameService>(); frames != nullptr && spawn_.frameKey != 0) {
    BodyFrameLocation place;
    place.bodyAddress = spawn_.frameKey;
    place.SetFrame(m);
    if (!frames->PositionInScene(place, &origin)) return false;
    origin = Point(origin);
  } else if (spawn_.frameKey != 0) {
    // No frame service: the spawn frame is relative to its body, far from
    // the scene's origin. The ship's own location in the same body knows
    // both its frame there and its place in the scene; the spawn is taken
    // relative to the former and placed by the latter.
    const auto* location = LookupInterface<ILocation>();
    if (location == nullptr || !location->IsValid() || location->GetBodyAddress() != spawn_.frameKey) return false;
    oMatrix44d own;
    location->GetFrame(&own);
    oMatrix44 scene;
    location->GetTransform(&scene);
    // The difference is taken in doubles and narrowed last. Near 1,000,000,000 floats are 64
    // apart, so narrowing first would lose small offsets. With unrotated frames, own x
    // 1,000,000,000, spawn x 1,000,000,200 and scene x 50, the offset 200 gives a placed x of 250.
    const oMatrix44 placed = frame_maths::SingleFrame(
        frame_maths::Multiply(frame_maths::RelativeTo(m, own), frame_maths::DoubleFrame(scene)));
    for (int i = 0; i < 3; ++i) out->rows[i] = placed.rows[i];
    origin = Point(placed.translation);
  }
  out->translation = origin;
  // The first test covered the replicated doubles; this one covers the scene position after
  // conversion and narrowing.
  return std::isfinite(origin.x()) && std::isfinite(origin.y()) && std::isfinite(origin.z());
}

// Members are written after the last check has passed, so a failed try changes nothing and
// ReadinessPhase2 can simply call again.
bool BigShipWarpInWakeComponent::FindNavCapsule() {
  const oPhysics::RigidBody* body = RootBody();
  const oPhysics::Shape* shape = body != nullptr ? body->GetShape() : nullptr;
  if (shape == nullptr || shape->Type() != oPhysics::ShapeType::Compound) return false;
  const auto* compound = static_cast<const oPhysics::CompoundShape*>(shape);
  const oPhysics::CapsuleShape* capsule = nullptr;
  for (uint32_t i = 0; i < compound->Children().Count(); ++i) {
    const oPhysics::CompoundChild& child = compound->Children()[i];
    // The first child with the tag decides. If it is not a capsule the search ends there and
    // fails, even if a later child would match.
    if (child.tag != kNavCapsuleTag) continue;
    if (child.shape != nullptr && child.shape->Type() == oPhysics::ShapeType::Capsule) {
      capsule = static_cast<const oPhysics::CapsuleShape*>(child.shape);
    }
    break;
  }
  if (capsule == nullptr) return false;
  oMatrix44 spawn;
  if (!LocalSpawn(&spawn)) return false;
  const oVector4 forward = spawn.rows[2];
  const oVector4 origin = spawn.translation;
  const float h = capsule->length;
  const float r = capsule->radius;
  // The portal points are the capsule's tips, the segment ends the centres of its caps. With
  // length 800, radius 100 and the spawn at z 0 facing +z, entry_ is at 500, exit_ at -500, and
  // the segment runs from 400 to -400.
  entry_ = Point(origin + forward * (h * 0.5f + r));
  exit_ = Point(origin - forward * (h * 0.5f + r));
  capsuleA_ = Point(origin + forward * (h * 0.5f));
  capsuleB_ = Point(origin - forward * (h * 0.5f));
  capsuleRadius_ = r;
  // Both frames start out with the spawn's rotation. BeginDeparture later turns wake_ around,
  // while shipRotation_ keeps the ship's heading.
  for (int i = 0; i < 3; ++i) {
    shipRotation_.rows[i] = spawn.rows[i];
    wake_.rows[i] = spawn.rows[i];
  }
  return true;
}

bool BigShipWarpInWakeComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Repeated calls after success must not create the effects or add the listener a second time.
  if (placed_) return true;
  if (!AreRigTreesReady()) return reporter.AddReasonText("Waiting on a cap ship rig to be ready");
  if (LookupInterface<IModuleProvider>() == nullptr) {
    return reporter.AddReasonText("Waiting on a cap module provider");
  }
  // Without the authority's stamp OnActivated could not work out how far the wake has run, and a
  // zero time stands for not received yet.
  if (!hasAuthority_ && startTime_.seconds == 0 && startTime_.nanoseconds == 0) {
    return reporter.AddReasonText("Waiting on authority to give an effect start time");
  }
  // Must come before PlaceEffects and the poses, which use the points it finds.
  if (!FindNavCapsule()) return reporter.AddReasonText("Waiting on cap ship to get it's nav capsule");
  auto* particles = LookupInterface<IParticleEffects>();
  // A missing particle service or description leaves an empty slot and does not hold back
  // readiness.
  for (size_t i = 0; i < descriptions_.size(); ++i) {
    effects_[i] = particles != nullptr && descriptions_[i] != nullptr
                      ? particles->CreateLight(descriptions_[i], kClassName)
                      : nullptr;
  }
  PlaceEffects();
  if (auto* rout = LookupInterface<RoutNotifier>(); rout != nullptr && !listening_) {
    rout->AddListener(this);
    listening_ = true;
  }
  oMatrix44 spawn;
  if (RootBody() != nullptr && LocalSpawn(&spawn)) {
    // Points from nose to tail, one full hull length. For the 800 by 100 capsule it is -1000 along
    // z: an arrival runs from -1000 to the spawn at 0 through the portal at -500, a departure from
    // 0 to 1000 through the portal at 500.
    const oVector4 v = exit_ - entry_;
    if (arriving_) {
      endPose_ = spawn;
      startPose_ = spawn;
      startPose_.translation = Point(spawn.translation + v);
    } else {
      startPose_ = spawn;
      endPose_ = spawn;
      endPose_.translation = Point(spawn.translation - v);
    }
  }
  placed_ = true;
  // The hubs are bound once the object is attached; the rebase pass only
  // has anything to move from here on.
  SubscriberSlot::SubscribeLocal(rebaseSlot_, kRebasePass);
  return true;
}

bool BigShipWarpInWakeComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  (void)reporter;
  // The flare is positioned from exit_ and wake_, which hold no real values until the ship is
  // placed. A flare that could not be made does not block readiness.
  if (!placed_) return false;
  if (!flare_) CreateFlare(exit_ + wake_.rows[2] * wake::kFlareDistance, wake_.rows[2]);
  return true;
}

bool BigShipWarpInWakeComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  (void)reporter;
  DropFlare();
  return true;
}

bool BigShipWarpInWakeComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  // listening_ pairs this removal with the one registration, so a listener that was not added is
  // not removed.
  if (listening_) {
    if (auto* rout = LookupInterface<RoutNotifier>()) rout->RemoveListener(this);
    listening_ = false;
  }
  ReleaseEffects();
  effects_.clear();
  return true;
}

void BigShipWarpInWakeComponent::OnActivated() {
  SubscriberSlot::SubscribeLocal(wakeSlot_, kWakePass);
  // Taken before the flash subscription and the catch-up, since both depend on the direction the
  // authority replicated.
  arriving_ = arrivingReplicated_;
  if (enabled_ && arriving_) SubscriberSlot::SubscribeLocal(flashSlot_, kFlashPass);
  if (hasAuthority_) {
    // The authority defines time zero of the wake and needs no catch-up. The other machines
    // measure their elapsed time from this stamp.
    startTime_ = Now();
    MarkDirty();
    return;
  }
  elapsed_ = wake::JoinElapsed(Now(), startTime_);
  // A switched-off arrival is left out, because SetEffectEnabled has already shown the ship and
  // put it into physics. A null state means there is nothing to jump to.
  if (!arriving_ || enabled_) {
    const wake::LateJoin join = wake::LateJoinAt(Timeline(), enabled_);
    if (join.state == nullptr) return;
    SetState(join.state);
    SetRigTreeVisible(join.shown);
    SetRigTreePhysicsEnabled(join.inPhysics);
    if (join.effectsOn) SwitchEffects(true);
    if (join.settled) flashTimer_ = wake::kNoFlash;
    // Lets Update resume in the middle of the arrival animation and wait for the state machine as
    // if it had started it.
    if (join.inArrivalAnimation) inArrivalAnimation_ = true;
    if (join.cueArrivalMoment) {
      if (IWakeAudio* audio = Audio()) audio->ArrivalMoment(wake_);
    }
  }
}

void BigShipWarpInWakeComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(wakeSlot_, kWakePass);
  SubscriberSlot::UnsubscribeLocal(rebaseSlot_, kRebasePass);
  SubscriberSlot::UnsubscribeLocal(flashSlot_, kFlashPass);
}

// --- the interface -------------------------------------------------------

bool BigShipWarpInWakeComponent::IsInLeadIn() {
  // Once the wake pass has ended, the clock values are left over from the last wake, so no phase
  // is reported.
  if (!WakePassSubscribed()) return false;
  const bool leadIn = wake::IsInLeadIn(Timeline());
  // This query has a side effect: the first call past the callout time during a departure's
  // lead-in speaks the departure callout. Update asks on every departure pass, so the callout does
  // not depend on outside callers. The flag is not reset, which limits it to one per component.
  if (!arriving_ && leadIn && !departureCalloutGiven_ && elapsed_ >= wake::kDepartureCalloutAt) {
    departureCalloutGiven_ = true;
    GiveCallout(false);
  }
  return leadIn;
}

bool BigShipWarpInWakeComponent::IsInTransit() const { return WakePassSubscribed() && wake::IsInTransit(Timeline()); }

float BigShipWarpInWakeComponent::GetProgress() const { return wake::Progress(Timeline()); }

void BigShipWarpInWakeComponent::SetEffectEnabled(bool enabled) {
  enabled_ = enabled;
  // Switching on, or switching off during a departure, just stores the flag. Switching off an
  // arrival puts the ship at once into its finished look.
  if (enabled || !arriving_) return;
  // Moves the clock far ahead, so that lead-in and transit are over for ordinary arrival times and
  // the next wake pass settles the ship.
  elapsed_ = 1000.0f;
  SetState(kIdle);
  SetRigTreeVisible(true);
  SetRigTreePhysicsEnabled(true);
  inArrivalAnimation_ = false;
  // Marks the approach callout and cue as given, so a skipped arrival stays quiet.
  arrivalCueGiven_ = true;
  pushTimer_ = 0.0f;
  flashTimer_ = wake::kNoFlash;
}

void BigShipWarpInWakeComponent::BeginDeparture() {
  // A rout during a running lead-in or transit is ignored, so the clock and poses are not reset
  // halfway.
  if (IsInLeadIn() || IsInTransit()) return;
  arriving_ = false;
  // Non-authority machines start the departure locally and leave the replicated direction and
  // start time alone.
  if (hasAuthority_) {
    arrivingReplicated_ = false;
    startTime_ = Now();
    MarkDirty();
  }
  oMatrix44 spawn;
  if (LocalSpawn(&spawn)) {
    startPose_ = spawn;
    endPose_ = spawn;
    // Subtracting the nose-to-tail vector puts the end one hull length ahead of the spawn.
    endPose_.translation = Point(spawn.translation - (exit_ - entry_));
  }
  elapsed_ = 0.0f;
  SetState(kShipDamaged);
  SetRigTreePhysicsEnabled(false);
  // A half turn about the ship's x axis. Negating two rows keeps the frame right- or left-handed
  // as it was, while negating one would mirror it. The portal's forward now points back along the
  // ship, which is why the departure flare is placed at entry_ minus that axis.
  wake_.rows[0] = shipRotation_.rows[0];
  wake_.rows[1] = oVector4::Zero() - shipRotation_.rows[1];
  wake_.rows[2] = oVector4::Zero() - shipRotation_.rows[2];
  PlaceEffects();
  SubscriberSlot::SubscribeLocal(flashSlot_, kFlashPass);
  SubscriberSlot::SubscribeLocal(wakeSlot_, kWakePass);
  pushTimer_ = 0.0f;
  // Zero has a meaning here: Update takes a zero flash timer as the first transit pass and a zero
  // exit timer as the first pass after it.
  flashTimer_ = 0.0f;
  afterExitTimer_ = 0.0f;
}

void BigShipWarpInWakeComponent::GiveCallout(bool arrival) {
  const auto* players = LookupInterface<IPlayerService>();
  // The callout is spoken by the local player's own cockpit. If a link on the way from ship to
  // cockpit to voice is missing or not fully live, it is silently left out.
  const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
  const auto* spaceShip = ship.IsSet() && ship.IsFullyLive() ? ship.GetInterfacePlain<ISpaceShip>() : nullptr;
  const GameObjectHandle cockpit = spaceShip != nullptr ? spaceShip->GetCockpitObject() : GameObjectHandle();
  auto* voice = cockpit.IsSet() && cockpit.IsFullyLive() ? cockpit.GetInterfacePlain<IShipVoiceReporter>() : nullptr;
  if (voice == nullptr) return;
  if (arrival) {
    voice->RaiseBigShipArrivalCallout();
  } else {
    voice->RaiseBigShipDepartureCallout();
  }
}

// --- motion and the shockwave --------------------------------------------

void BigShipWarpInWakeComponent::ApplyWakeMotion(float dt) {
  oPhysics::RigidBody* body = RootBody();
  if (body == nullptr) return;
  const float c = wake::MotionShare(arriving_, GetProgress());
  // The position is computed afresh from the progress instead of being added up, so uneven frame
  // times cause no drift.
  const oVector4 position = Point(startPose_.translation + (endPose_.translation - startPose_.translation) * c);
  // The authority moves the physics body itself. Other machines go through the location, which
  // smooths the step and also sets the rotation.
  if (hasAuthority_) {
    PutRootBodyAt(position);
    return;
  }
  auto* writer = LookupInterface<ILocationControl>();
  if (writer == nullptr || LookupInterface<ILocation>() == nullptr) return;
  oMatrix44 transform = shipRotation_;
  transform.translation = position;
  writer->SetTransformAndSmooth(transform, dt, true);
}

void BigShipWarpInWakeComponent::PushShips(float dt) {
  pushTimer_ -= dt;
  // A timer of zero fires on the first pass with a positive dt. At most one pulse is sent per
  // pass, however long the frame was.
  if (!(pushTimer_ < 0.0f)) return;
  const float f = wake::ShockwaveFraction(elapsed_, arrivalTime_);
  const float strength = wake::ShockwaveStrength(f, pushStrength_);
  ++pulses_;
  lastPushStrength_ = strength;
  lastPushed_.clear();
  if (const auto* ships = LookupInterface<ISpaceLocationRegistry>()) {
    const float radiusSquared = capsuleRadius_ * capsuleRadius_;
    for (SpaceObjectEntry* const* it = ships->ShipsBegin(); it != ships->ShipsEnd(); ++it) {
      const SpaceObjectEntry* entry = *it;
      // The ship never pushes itself: its own body may still be flagged
      // enabled while its rigs are out of the physics world.
      if (entry == nullptr || entry->location == nullptr || entry->object == GetOwner()) continue;
      oMatrix44 at;
      entry->location->GetTransform(&at);
      // Clamping keeps the nearest point between the cap centres, which makes the region a
      // capsule. With ends at z 400 and -400 and radius 100, a ship at (60, 0, 450) gets t 0 and
      // offset (60, 0, 50); 6100 is below 10000, so it is pushed.
      const float t = std::clamp(oPhysics::SegmentParameterGuarded(capsuleA_, capsuleB_, at.translation), 0.0f, 1.0f);
      const oVector4 closest = capsuleA_ + (capsuleB_ - capsuleA_) * t;
      const oVector4 d = at.translation - closest;
      const float dx = d.x(), dy = d.y(), dz = d.z();
      // Written as a negated less-than, so a distance that is not a number is skipped too.
      if (!(dx * dx + dy * dy + dz * dz < radiusSquared) || !entry->handle.IsLive()) continue;
      auto* physics = entry->handle.GetInterfacePlain<IShipPhysics>();
      const oPhysics::RigidBody* active = physics != nullptr ? physics->GetActiveBody() : nullptr;
      if (active == nullptr || (active->flags & oPhysics::kBodyEnabled) == 0) continue;
      const oVector4 direction = wake::PushDirection(oVector4(dx, dy, dz, 0.0f));
      const float reach = kPushPointShare * physics->GetRigShapeRadius();
      const oVector4 point = RandomVector3Range(oVector4::Zero(), oVector4(reach, reach, reach, 0.0f));
      // Scaling by mass gives light and heavy ships the same acceleration. A point away from the
      // centre also sets the ship spinning.
      physics->AddForceAtLocalPoint(direction * (strength * physics->GetMass()), point, true);
      lastPushed_.push_back(entry->handle);
    }
  }
  // The interval follows from the current stage of the wake, so the pulse rate can change as it
  // proceeds.
  pushTimer_ = wake::ShockwaveInterval(f);
}

void BigShipWarpInWakeComponent::WarpOutDestroyedModules() {
  const auto* modules = LookupInterface<IModuleProvider>();
  const auto* rig = LookupInterface<IKinematicRig>();
  if (modules == nullptr || rig == nullptr) return;
  oMatrix44 ship;
  // On the authority ApplyWakeMotion has just moved the body, so its transform is the most recent
  // one.
  if (hasAuthority_ && RootBody() != nullptr) {
    ship = RootBody()->transform;
  } else if (const auto* location = LookupInterface<ILocation>()) {
    location->GetTransform(&ship);
  } else {
    return;
  }
  // Distance along the ship's forward axis. With the portal at z 500 and the ship at 300, portalZ
  // is 200: a part at scene z 520 gives 220 and has passed, one at 450 gives 150 and stays.
  const auto shipZ = [&ship](oVector4 p) { return Dot3f(p - ship.translation, ship.rows[2]); };
  const float portalZ = shipZ(wake_.translation);
  for (uint32_t slot = 0; slot < modules->SlotCount(); ++slot) {
    if ((modules->SlotFlags(slot) & kModuleWarpsOut) == 0) continue;
    const GameObjectHandle module = modules->ModuleInSlot(slot);
    if (!module.IsSet() || !module.IsGoingLiveOrLater()) continue;
    auto* destroyed = module.GetInterfacePlain<IDestroyedCapShipModule>();
    const auto* item = module.GetInterfacePlain<IModule>();
    if (destroyed == nullptr || !destroyed->IsDead() || item == nullptr) continue;
    const oStringA name = item->GetMountName();
    if (name.Length() == 0) continue;
    const KinematicOutput* part = rig->FindOutput(name.Text());
    // Outputs may carry the mount name with a prefix, so a mount "abc" is looked up as "abc" and
    // then as "rootabc".
    if (part == nullptr) part = rig->FindOutput((oStringA("root") + name).Text());
    if (part == nullptr || part->partWorld == nullptr) continue;
    if (portalZ <= shipZ(part->partWorld->translation)) destroyed->WarpOut();
  }
}

// --- the passes ------------------------------------------------------------

void BigShipWarpInWakeComponent::Settle() {
  // The last placement comes before the rigs enter physics, so the body is not shifted once it can
  // collide.
  ApplyWakeMotion(0.0f);
  SetRigTreePhysicsEnabled(true);
  SwitchEffects(false);
  SetState(kIdle);
  flashTimer_ = wake::kNoFlash;
  if (IWakeAudio* audio = Audio()) audio->ArrivalSettled();
  RaiseBigShipArrived();
}

bool BigShipWarpInWakeComponent::Update(float dt) {
  // A negative dt cannot turn the wake's clock back.
  elapsed_ += std::max(dt, 0.0f);
  IWakeAudio* audio = Audio();
  if (!arriving_) {
    if (IsInLeadIn()) {
      PushShips(dt);
      if (audio != nullptr) audio->DepartureLeadIn(wake_);
      return false;
    }
    if (elapsed_ - wake::kDepartureLeadIn < wake::kTransitSeconds) {
      // True on the first transit pass, since BeginDeparture zeroed the timer and it grows just
      // below. The effects and the exit state are thus triggered once.
      if (flashTimer_ == 0.0f) {
        SwitchEffects(true);
        SetState(kShipExit);
      }
      flashTimer_ += dt;
      ApplyWakeMotion(dt);
      PushShips(dt);
      if (audio != nullptr) {
        audio->DepartureExit(wake_);
        audio->DepartureProgress(1.0f - GetProgress());
      }
      // Runs after the motion, so modules are compared with the portal at the ship's new position.
      WarpOutDestroyedModules();
      return false;
    }
    flashTimer_ = wake::kNoFlash;
    // The closing steps run once, on the first pass after the transit. The body is stopped so the
    // hidden ship does not drift on until it is deleted.
    if (afterExitTimer_ == 0.0f) {
      SwitchEffects(false);
      if (audio != nullptr) audio->DepartureFinished();
      if (oPhysics::RigidBody* body = RootBody()) body->linearVelocity = oVector4::Zero();
      SetRigTreeVisible(false);
      RaiseBigShipDeparted(GetOwnerHandle());
    }
    afterExitTimer_ += dt;
    if (afterExitTimer_ >= wake::kDeleteAfter) {
      GetOwnerHandle().KillObject(0);
      return true;
    }
    return false;
  }
  if (IsInLeadIn()) {
    PushShips(dt);
    if (!arrivalCueGiven_) {
      GiveCallout(true);
      if (audio != nullptr) audio->ArrivalApproach(wake_);
      arrivalCueGiven_ = true;
    }
  } else if (!IsInTransit()) {
    Settle();
    return true;
  } else {
    // elapsed_ - dt is the clock before this pass, so this holds on the pass that crosses the
    // arrival time. With arrival at 5 and dt 0.1, a clock of 5.05 gives 4.95 and starts the
    // animation; the next pass gives 5.05 and does not.
    if (elapsed_ - dt <= arrivalTime_) {
      inArrivalAnimation_ = true;
      SetState(kShipArrival);
      if (audio != nullptr) audio->ArrivalMoment(wake_);
      PutRootBodyAt(startPose_.translation);
    }
    if (inArrivalAnimation_) {
      // The ship stays hidden at its start pose until the machine has left the arrival state. It
      // is moved before it is shown, so it does not appear in the wrong place.
      if (std::strcmp(CurrentState(), kShipArrival) != 0) {
        ApplyWakeMotion(dt);
        SetRigTreeVisible(true);
        SwitchEffects(true);
        inArrivalAnimation_ = false;
      }
    } else {
      // The ship holds still until the pause after arrival is over, but the flash timer already
      // runs.
      if (elapsed_ - arrivalTime_ >= wake::kArrivalPause) ApplyWakeMotion(dt);
      flashTimer_ += dt;
      if (audio != nullptr) audio->ArrivalTransit();
    }
    PushShips(dt);
  }
  if (audio != nullptr) audio->ArrivalProgress(GetProgress());
  return false;
}

bool BigShipWarpInWakeComponent::UpdateFlash(float dt) {
  (void)dt;
  // A departure has no flare from readiness, so it is made here, and tried again on later passes
  // while none could be acquired.
  if (!arriving_ && !flare_) {
    CreateFlare(entry_ - wake_.rows[2] * wake::kFlareDistance, oVector4::Zero() - wake_.rows[2]);
  }
  const float t = flashTimer_;
  // The timer is advanced by Update; zero means the flash has not begun and the flare stays dark.
  if (t > 0.0f && flare_) flare_->intensity = wake::FlashIntensity(t);
  if (t > wake::kFlashSeconds) {
    DropFlare();
    return true;
  }
  return false;
}

bool BigShipWarpInWakeComponent::Rebase(const oMatrix44& change) {
  // Before placement the geometry is still at its defaults, and moving those would be pointless.
  if (!placed_) return false;
  capsuleA_ = Point(change.TransformPoint(capsuleA_));
  capsuleB_ = Point(change.TransformPoint(capsuleB_));
  entry_ = Point(change.TransformPoint(entry_));
  exit_ = Point(change.TransformPoint(exit_));
  // Axes are rotated without the shift, unlike the points above. spawn_ is left out because it is
  // stored relative to its body, and the capsule's radius is a plain length.
  for (int i = 0; i < 3; ++i) shipRotation_.rows[i] = change.TransformVector(shipRotation_.rows[i]);
  wake_ = TransformFrame(wake_, change);
  startPose_ = TransformFrame(startPose_, change);
  endPose_ = TransformFrame(endPose_, change);
  if (flare_) {
    const oVector4 w = wake_.rows[2];
    // Must match the two places where the flare is created: beyond exit_ for an arrival, ahead of
    // entry_ for a departure, where the portal's axis is reversed.
    const oVector4 at = arriving_ ? exit_ + w * wake::kFlareDistance : entry_ - w * wake::kFlareDistance;
    flare_->position[0] = at.x();
    flare_->position[1] = at.y();
    flare_->position[2] = at.z();
  }
  return false;
}
