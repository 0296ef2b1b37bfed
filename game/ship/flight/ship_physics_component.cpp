/*
 * Moves a ship by means of two rigid bodies, the rig's own and a box of the same size. active_
 * points at the rig body where this machine has authority and at the box body on a copy.
 * ReadinessPhase2 makes the bodies, and OnActivated caches the interfaces and subscribes the
 * passes. BeginFrame then refreshes hold and mass, ApplyForces feeds the sub-steps, SyncAfterSteps
 * carries motion between bodies, location, sensor and rig, and EndFrame drops the frame's demands
 * and derives accelerations. A landed ship follows its pad instead, and an arriving one follows
 * Glide.
 */
#include "game/ship/flight/ship_physics_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/proximity_query.h"
#include "engine/physics/shape.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/system_body.h"
#include "game/gameflow/space_location_registry.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_system.h"
#include "game/physics/physics_system_interface.h"
#include "game/ship/flight/ship_flight_helpers.h"

// One flag for all instances, handed to SettingsBlockFits by each ship that attaches.
std::atomic<bool> ShipPhysicsComponent::gShortSettingsReported{false};

// Each pass ties a slot to the method it runs. The same pass object has to be named when its slot
// is moved, subscribed and unsubscribed.
const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::beginSlot_, float, &ShipPhysicsComponent::BeginFrame>
    ShipPhysicsComponent::kBeginPass;
const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::forcesSlot_, const PhysicsStepArgument&,
                 &ShipPhysicsComponent::ApplyForces>
    ShipPhysicsComponent::kForcesPass;
const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::syncSlot_, const PhysicsStepArgument&,
                 &ShipPhysicsComponent::SyncAfterSteps>
    ShipPhysicsComponent::kSyncPass;
const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::endSlot_, float, &ShipPhysicsComponent::EndFrame>
    ShipPhysicsComponent::kEndPass;
const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::shiftSlot_, const oMatrix44&,
                 &ShipPhysicsComponent::OnReferenceFrameShift>
    ShipPhysicsComponent::kShiftPass;
const UpdatePass<ShipPhysicsComponent, &ShipPhysicsComponent::probeSlot_, float,
                 &ShipPhysicsComponent::QueueProximityProbe>
    ShipPhysicsComponent::kProbePass;

namespace {

// Tests x, y and z and ignores w, so a vector with a stray w still counts as finite.
bool Finite(oVector4 v) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return std::isfinite(lanes[0]) && std::isfinite(lanes[1]) && std::isfinite(lanes[2]);
}

// Guards against NaN and infinity alone: a skewed or scaled matrix passes.
bool FiniteTransform(const oMatrix44& m) {
  return Finite(m.rows[0]) && Finite(m.rows[1]) && Finite(m.rows[2]) && Finite(m.translation);
}

// Mass properties of a solid box the size of the body shape's box.
bool BoxMass(const oPhysics::Body* rig, float mass, oPhysics::MassProperties* out, oAabb* box) {
  // On false neither output has been written, so callers must not read them. The box is measured
  // with an identity transform, which gives it in the shape's own space, and its full extents, not
  // half extents, go into the mass properties.
  const oPhysics::Shape* shape = rig != nullptr ? rig->GetShape() : nullptr;
  if (shape == nullptr) return false;
  *box = shape->ComputeAABB(oMatrix44::Identity());
  oPhysics::MassProperties::FromBox(out, mass, oMatrix44::Identity(), box->max - box->min);
  return true;
}

}  // namespace

// The shift hub is not looked up here with the other three; OnActivated resolves it through the
// hierarchy. Both allocations may fail, and the filter exists only if the query does, so a null
// proximityFilter_ is enough to tell that no probe can run.
ShipPhysicsComponent::ShipPhysicsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  beginSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  endSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  probeSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubD>());
  if (owner != nullptr) {
    owner->ResolveInParents(beginSlot_.hub);
    owner->ResolveInParents(endSlot_.hub);
    owner->ResolveInParents(probeSlot_.hub);
  }
  proximity_ = new (std::nothrow) oPhysics::ProximityQuery();
  if (proximity_ != nullptr) proximityFilter_ = new (std::nothrow) oPhysics::ExcludingQuery(proximity_);
}

ShipPhysicsComponent::~ShipPhysicsComponent() {
  // The pass must leave the hub before its slot is destroyed along with this component.
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
  // Deactivation took the probe off the physics system's queue.
  delete proximityFilter_;
  // Deleted after the filter, which was built around this query.
  delete proximity_;
  // The sensor body never joins a world.
  delete sensorBody_;
  // Deactivation queued the box body's removal (the world never keeps a
  // freed body).
  PhysicsSystem::DeleteBodyOnceRemoved(physics_, boxBody_);
}

void ShipPhysicsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipPhysics>(registry, this, clearing);
}

void ShipPhysicsComponent::OnAttached() {
  // The fields are copied byte by byte with memcpy because the block is untyped data with no
  // promised alignment. When the block does not fit, settings_ keeps the values it was constructed
  // with.
  if (ShipFlight::SettingsBlockFits(Data(), DataBytes(), kSettingsBytes, kClassName, gShortSettingsReported)) {
    const auto* bytes = static_cast<const uint8_t*>(Data());
    std::memcpy(&settings_.beginFrameKey, bytes + 8, 4);
    std::memcpy(&settings_.endFrameKey, bytes + 12, 4);
    std::memcpy(&settings_.exclusionBlend, bytes + 16, 4);
    std::memcpy(&settings_.noticeInterval, bytes + 20, 4);
    // A blend of 0 makes the exclusion radius the body's own radius. NaN left here would make that
    // radius non-finite and switch the exclusion off in LookUpReferenceBody.
    if (!std::isfinite(settings_.exclusionBlend)) settings_.exclusionBlend = 0.0f;
    if (!std::isfinite(settings_.noticeInterval)) settings_.noticeInterval = 5.0f;
  }
  // The list keys come from the settings, so the slots are moved after the block is read and
  // before OnActivated subscribes them.
  SubscriberSlot::MoveToList(beginSlot_, kBeginPass, settings_.beginFrameKey);
  SubscriberSlot::MoveToList(endSlot_, kEndPass, settings_.endFrameKey);
  SubscriberSlot::MoveToList(probeSlot_, kProbePass, 0);
  hasAuthority_ = GetOwnerHandle().HasLocalAuthority();
  // A pilot entering the location with its motion: the ship glides in.
  const IShipControl* control = LookupInterface<IShipControl>();
  // The pilot is looked up under authority alone. A copy learns of an arrival through the
  // replicated arrivalActive_.
  const IPlayerCharacter* pilot =
      hasAuthority_ && control != nullptr ? control->pilot.GetInterface<IPlayerCharacter>() : nullptr;
  oVector4 motion;
  if (pilot != nullptr && pilot->GetEntryFlag() && pilot->GetPendingEntryMotion(&motion)) {
    StartArrival(motion);
  } else {
    // Sets the baseline for OnVariablesReceived: a copy that attaches in the middle of a glide
    // must see the later change to false as an ending.
    arrivalWasActive_ = arrivalActive_;
  }
}

// Restarts the glide clock. A motion that is not finite becomes zero, so Glide covers no distance
// from it and falls back to the drive's speed.
void ShipPhysicsComponent::StartArrival(oVector4 motion) {
  arrivalMotion_ = Finite(motion) ? motion : oVector4::Zero();
  arrivalTime_ = 0.0f;
  arrivalActive_ = true;
}

void ShipPhysicsComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // The flag is the one arrival value that is sent; the motion and the clock stay with the
  // authority, which alone runs Glide.
  dispatcher.AddVariable(MakeReplicatedVariable(&arrivalActive_));
}

void ShipPhysicsComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&arrivalActive_);
}

void ShipPhysicsComponent::OnVariablesReceived() {
  // The authority's glide has ended: the copy's hold ends with it. Every
  // value received is remembered, so a glide that began after the copy
  // attached is followed to its end too.
  if (arrivalWasActive_ && !arrivalActive_) ReleaseHold();
  arrivalWasActive_ = arrivalActive_;
}

// May be called again until it returns true. No member is written before every requirement is met
// and both box allocations have succeeded, so a failed attempt leaves nothing half built, and a
// set rigBody_ marks the work as done.
bool ShipPhysicsComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (rigBody_ != nullptr) return true;
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  // A ship interface without its item counts as not ready, just like a missing one.
  if (ship == nullptr || ship->GetShipItem().IsEmpty()) {
    return AppendInterfaceWait<ISpaceShip>(reporter, *this, ServiceRef(InterfaceIdFor<ISpaceShip>()));
  }
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->ReportState() || rig->GetRigBody() == nullptr) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  const ILocation* location = LookupInterface<ILocation>();
  if (location == nullptr) {
    return AppendInterfaceWait<ILocation>(reporter, *this, ServiceRef(InterfaceIdFor<ILocation>()));
  }

  oPhysics::RigidBody* rigBody = rig->GetRigBody();
  const IShipMass* registry = LookupInterface<IShipMass>();
  float mass = registry != nullptr ? registry->GetMass(kMassEverything) : 0.0f;
  // Written as a negated test so that NaN fails it too. A registry sum of 0 falls back to the rig
  // body's own mass, and if that is also 0 the ship gets 1, which keeps the mass properties away
  // from a zero mass.
  if (!(mass > 0.0f) || !std::isfinite(mass)) mass = rigBody->mass > 0.0f ? rigBody->mass : 1.0f;
  oPhysics::MassProperties properties;
  oAabb box;
  if (!BoxMass(rigBody, mass, &properties, &box)) return reporter.AddReasonText("Waiting for the rig body's shape");

  oMatrix44 transform;
  location->GetTransform(&transform);
  auto* boxBody = new (std::nothrow) oPhysics::RigidBody(transform, properties);
  auto* boxShape = new (std::nothrow) oPhysics::BoxShape(box.max - box.min);
  if (boxBody == nullptr || boxShape == nullptr) {
    // Either pointer may be the null one. The shape is reference counted and is released, while
    // the body is deleted.
    delete boxBody;
    if (boxShape != nullptr) boxShape->Release();
    return reporter.AddReasonText("Waiting for memory for the ship's box body");
  }
  oMatrix44 centre = oMatrix44::Identity();
  // The box shape is centred on its own origin, so it is offset to where the rig shape's box lies.
  // A box from (-2, -1, -6) to (2, 3, 10) has extents (4, 4, 16) and is placed at (0, 1, 2). The
  // next statement sets w to 1, as a translation needs.
  centre.translation = (box.min + box.max) * 0.5f;
  centre.translation = oVector4(centre.translation.x(), _mm_cvtss_f32(SplatY(centre.translation)),
                                _mm_cvtss_f32(SplatZ(centre.translation)), 1.0f);
  boxBody->SetShape(boxShape, centre);
  // Gives up the creating reference; the body holds the shape from here on.
  boxShape->Release();
  PhysicsBodies::SetOwner(boxBody, &bodyOwner_);

  // From this assignment on the method returns early, so everything below must complete in this
  // same call.
  rigBody_ = rigBody;
  boxBody_ = boxBody;
  rigBody_->SetMassProperties(properties);
  cachedMass_ = mass;
  boxBody_->objectFlags |= kNoQueries;
  rigBody_->objectFlags |= kNoQueries;
  // Both bodies start from the same place and motion, so whichever one active_ names gives the
  // same answers at first. Damping is zeroed so that the bodies do not slow down by themselves.
  for (oPhysics::RigidBody* body : {rigBody_, boxBody_}) {
    body->linearDamping = 0.0f;
    body->angularDamping = 0.0f;
    body->transform = transform;
    body->NotifyChanged();
    oVector4 velocity;
    location->GetVelocity(&velocity);
    body->linearVelocity = velocity;
    location->GetAngularVelocity(&velocity);
    body->angularVelocity = velocity;
  }
  rigBody_->flags |= oPhysics::kBodyIslandSeed;
  boxBody_->SetEnabled((rigBody_->flags & oPhysics::kBodyEnabled) != 0);
  // HoldFor may have been called while there was no rig body, when it could only record the hold.
  // This applies it.
  SetRigCollisions(holdActive_);
  // An earlier authority change found no bodies to choose from, so the choice is made again now
  // that they exist.
  MakeActive(hasAuthority_);
  rig->SetRootTransform(transform);
  const oVector4 half = (box.max - box.min) * 0.5f;
  // Half the box's diagonal: extents of (6, 4, 12) give half extents (3, 2, 6) and a radius of 7.
  boundingRadius_ = Length3(half).x();
  // The sphere enclosing the ship, out of queries, filtered to bit 38.
  if (sensorBody_ == nullptr) {
    // Failing to make the sensor does not hold up readiness. The ship then runs without one, which
    // is why users of sensorBody_ test it for null.
    auto* sensor = new (std::nothrow) oPhysics::BodyKind2(transform);
    auto* sphere = new (std::nothrow) oPhysics::SphereShape(boundingRadius_);
    if (sensor != nullptr && sphere != nullptr) {
      sensor->SetShape(sphere, oMatrix44::Identity());
      sensor->objectFlags |= kNoQueries;
      oPhysics::CollisionFilter filter;
      // The 64-bit filter is split in two: the low half is the category and the high half the
      // mask, so bit 38 ends up as bit 6 of the mask.
      filter.category = static_cast<uint32_t>(kSensorFilter);
      filter.mask = static_cast<uint32_t>(kSensorFilter >> 32);
      sensor->SetCollisionFilter(filter);
      PhysicsBodies::SetOwner(sensor, &bodyOwner_);
      sensorBody_ = sensor;
    } else {
      delete sensor;
    }
    if (sphere != nullptr) sphere->Release();
  }
  return true;
}

oPhysics::Body* ShipPhysicsComponent::GetSensorBody() const { return sensorBody_; }

// The cast relies on the sensor being given nothing but sphere shapes, as ReadinessPhase2 and
// SetSensorSphere do. Another shape kind there would make this read the wrong memory.
float ShipPhysicsComponent::GetSensorRadius() const {
  const auto* sphere =
      sensorBody_ != nullptr ? static_cast<const oPhysics::SphereShape*>(sensorBody_->GetShape()) : nullptr;
  return sphere != nullptr ? sphere->radius : 0.0f;
}

void ShipPhysicsComponent::SetSensorSphere(oVector4 position, oVector4 second, oVector4 third, float radius) {
  (void)second;
  (void)third;
  // Bad input leaves the old sphere in place. The negated comparison turns away zero and negative
  // radii.
  if (sensorBody_ == nullptr || !Finite(position) || !std::isfinite(radius) || !(radius > 0.0f)) return;
  // Shapes are shared and fixed once made: the new radius is a new sphere.
  auto* sphere = new (std::nothrow) oPhysics::SphereShape(radius);
  if (sphere == nullptr) return;
  sensorBody_->SetShape(sphere, oMatrix44::Identity());
  sphere->Release();
  // The sensor keeps its rotation; only its position is replaced.
  oMatrix44 transform = sensorBody_->transform;
  transform.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
  PlaceSensor(transform);
}

void ShipPhysicsComponent::PlaceSensor(const oMatrix44& transform) {
  if (sensorBody_ == nullptr) return;
  const oMatrix44& at = sensorBody_->transform;
  // Compares raw bytes, so an unmoved sensor is not announced as changed on every call. Values
  // that are equal but differ in bits, such as 0.0 and -0.0, merely cost one extra notification.
  if (std::memcmp(&at, &transform, sizeof transform) == 0) return;
  sensorBody_->transform = transform;
  sensorBody_->NotifyChanged();
}

// Interfaces used in the sub-step passes are looked up once here and kept as pointers.
// OnDeactivated clears those for docking, location and rig.
void ShipPhysicsComponent::OnActivated() {
  physics_ = LookupInterface<IPhysicsSystem>();
  starSystems_ = LookupInterface<IKilnstar>();
  docking_ = LookupInterface<IShipDocking>();
  location_ = LookupInterface<ILocation>();
  locationWriter_ = LookupInterface<ILocationControl>();
  rig_ = LookupInterface<IKinematicRig>();
  reference_ = ReferenceBody{};
  const auto* substep = LookupInterface<IPhysicsSubstepHub>();
  const auto* steps = LookupInterface<IPhysicsStepHub>();
  substepHub_ = substep != nullptr ? &substep->Hub() : nullptr;
  stepHub_ = steps != nullptr ? &steps->Hub() : nullptr;
  // boxInWorld_ keeps the body from being queued twice and tells OnDeactivated whether there is
  // anything to remove.
  if (boxBody_ != nullptr && physics_ != nullptr && !boxInWorld_) {
    oPhysics::Body* bodies[] = {boxBody_};
    physics_->QueueAddBodies(bodies, 1);
    // The box body stands in for the rig body on other machines: the two
    // never meet each other.
    if (rigBody_ != nullptr) physics_->QueueAddException(boxBody_, rigBody_);
    boxInWorld_ = true;
  }
  PlaceAtPad();
  if (active_ != nullptr) {
    // Seeds the history that EndFrame subtracts from. Without it a ship going live at speed 200
    // would report a jump from 0 to 200 as acceleration in its first stepped frame.
    previousLinearVelocity_ = active_->linearVelocity;
    previousAngularVelocity_ = active_->angularVelocity;
  }
  // Held or gliding in, the rig body stays out of collision pairs.
  SetRigCollisions(holdActive_ || arrivalActive_);
  SubscriberSlot::SubscribeLocal(beginSlot_, kBeginPass);
  if (substepHub_ != nullptr) {
    // The slot is put on its list before it is subscribed there, here and for the sync pass below.
    SubscriberSlot::MoveToList(forcesSlot_, *substepHub_, kForcesPass, kApplyForcesKey);
    SubscriberSlot::Subscribe(forcesSlot_, *substepHub_, kForcesPass);
  }
  if (stepHub_ != nullptr) {
    SubscriberSlot::MoveToList(syncSlot_, *stepHub_, kSyncPass, kSyncAfterStepsKey);
    SubscriberSlot::Subscribe(syncSlot_, *stepHub_, kSyncPass);
  }
  SubscriberSlot::SubscribeLocal(endSlot_, kEndPass);
  // The hub stays resolved over later activations, so the search is made only while it is missing.
  if (GameObject* owner = GetOwner(); owner != nullptr && !shiftSlot_.hub.IsResolved()) {
    owner->ResolveInHierarchy(shiftSlot_.hub);
  }
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Subscribe(shiftSlot_.slot, *hub, kShiftPass);
  if (auto* ships = LookupInterface<ISpaceLocationRegistry>()) ships->AddShip(GetOwner());
  // The probe centres on the sensor sphere and leaves out the ship's own
  // bodies; the local player's ship runs it only on demand.
  if (proximity_ != nullptr && proximityFilter_ != nullptr) {
    proximity_->SetCentreBody(sensorBody_);
    for (const oPhysics::Body* own : {static_cast<oPhysics::Body*>(rigBody_), static_cast<oPhysics::Body*>(boxBody_),
                                      static_cast<oPhysics::Body*>(sensorBody_)}) {
      if (own != nullptr) proximityFilter_->AddExcluded(own);
    }
    // The ship may consist of more bodies than the three held here; those are left out as well, or
    // the probe would find the ship itself.
    if (const ISpaceShip* ship = LookupInterface<ISpaceShip>()) {
      std::vector<oPhysics::Body*> bodies;
      ship->CollectBodies(&bodies);
      for (const oPhysics::Body* own : bodies) {
        if (own != nullptr) proximityFilter_->AddExcluded(own);
      }
    }
  }
  if (!FlownByLocalPlayer()) SubscribeProbe();
}

// Without a control interface the answer is false, and OnActivated then subscribes the probe.
bool ShipPhysicsComponent::FlownByLocalPlayer() const {
  const IShipControl* control = LookupInterface<IShipControl>();
  return control != nullptr && control->IsFlownByLocalPlayer();
}

void ShipPhysicsComponent::SubscribeProbe() {
  if (probeSubscribed_ || proximityFilter_ == nullptr) return;
  // Records whether the subscription really happened, so a failed attempt can be repeated by a
  // later call.
  probeSubscribed_ = SubscriberSlot::SubscribeLocal(probeSlot_, kProbePass) != nullptr;
}

void ShipPhysicsComponent::UnsubscribeProbe() {
  if (!probeSubscribed_) return;
  SubscriberSlot::UnsubscribeLocal(probeSlot_, kProbePass);
  probeSubscribed_ = false;
}

// Does nothing for ships flown by others, whose probe already runs from activation. probeOnDemand_
// marks a probe that was switched on here.
void ShipPhysicsComponent::EnableProximityProbe() {
  if (!FlownByLocalPlayer()) return;
  SubscribeProbe();
  probeOnDemand_ = true;
}

void ShipPhysicsComponent::DisableProximityProbe() {
  // Without this test the call would also stop the standing probe of a ship that is not flown by
  // the local player.
  if (!probeOnDemand_) return;
  UnsubscribeProbe();
  probeOnDemand_ = false;
}

bool ShipPhysicsComponent::QueueProximityProbe(float dt) {
  (void)dt;
  if (physics_ == nullptr || proximity_ == nullptr || sensorBody_ == nullptr) return false;
  // What is queued is the filter around the query, so the ship's own bodies are left out. The
  // physics system holds that pointer afterwards, and OnDeactivated has to cancel it before the
  // destructor deletes it.
  if (proximity_->Aim()) physics_->QueueProbe(proximityFilter_);
  return false;
}

void ShipPhysicsComponent::PlaceAtPad() {
  // A ship that goes live docked on its pad starts there: its bodies, its
  // location (placed at once, not smoothed) and its rig.
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (docking == nullptr || !docking->IsLanded() || !docking->HasPadAssignment()) return;
  oMatrix44 pad;
  // Checked before anything moves, so a bad pad transform leaves sensor, bodies, location and rig
  // together at their old place.
  if (!docking->GetDockedTransform(&pad) || !FiniteTransform(pad)) return;
  PlaceSensor(pad);
  for (oPhysics::RigidBody* body : {rigBody_, boxBody_}) {
    if (body == nullptr) continue;
    body->transform = pad;
    body->NotifyChanged();
  }
  if (ILocationControl* writer = LookupInterface<ILocationControl>()) writer->SetTransformAndSmooth(pad, -1.0f, false);
  if (IKinematicRig* rig = LookupInterface<IKinematicRig>()) rig->SetRootTransform(pad);
}

bool ShipPhysicsComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  LeaveShipList();
  return true;
}

// Called from both ReadinessPhase4 and OnDeactivated, so one ship can be taken off the list twice.
void ShipPhysicsComponent::LeaveShipList() {
  if (auto* ships = LookupInterface<ISpaceLocationRegistry>()) ships->RemoveShip(GetOwner());
}

BodyFrameLocation ShipPhysicsComponent::GetBodyFrameLocation() const {
  const ILocation* location = LookupInterface<ILocation>();
  return location != nullptr ? location->GetLocation() : BodyFrameLocation();
}

// Gives the location's frame with its position pushed at least kPlacementClearance away from a
// station that is too near; the rotation is kept. Without a location the result is the identity.
void ShipPhysicsComponent::GetSafePlacementTransform(oMatrix44d* out) const {
  *out = oMatrix44d::Identity();
  const ILocation* location = LookupInterface<ILocation>();
  if (location == nullptr) return;
  location->GetFrame(out);
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  // A landed ship belongs close to its station and stays where it is, unless it is already
  // launching.
  if (docking != nullptr && docking->IsLanded() && !docking->IsLaunching()) return;
  const ISpaceLocationRegistry* registry = LookupInterface<ISpaceLocationRegistry>();
  if (registry == nullptr) return;
  // Worked in double precision, as frames are, and on a copy, so the output changes only if some
  // station was too near.
  double p[3] = {out->rows[3][0], out->rows[3][1], out->rows[3][2]};
  double lowest[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  int counted = 0;
  for (SpaceObjectEntry* const* it = registry->StationsBegin(); it != registry->StationsEnd(); ++it) {
    const ILocation* station = (*it)->location;
    if (station == nullptr) continue;
    oMatrix44d frame;
    station->GetFrame(&frame);
    const double* q = frame.rows[3];
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) continue;
    // The minimum is taken per axis over all stations with a finite position, near or not.
    // Stations at (0, 50, 10) and (30, 20, 40) give (0, 20, 10), which need not be a station's
    // place.
    for (int i = 0; i < 3; ++i) lowest[i] = std::min(lowest[i], q[i]);
    const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Compares squares to save the root for stations that are far away. p may already have been
    // moved by an earlier station, so the test applies to the pushed point.
    if (!(squared < kPlacementClearance * kPlacementClearance)) continue;
    ++counted;
    if (squared > 0.0) {
      // Stretches the offset to exactly the clearance while keeping its direction: at a quarter of
      // the clearance the scale is 4.
      const double scale = kPlacementClearance / std::sqrt(squared);
      for (int i = 0; i < 3; ++i) p[i] = q[i] + d[i] * scale;
    } else {
      // Exactly on the station there is no direction to push in and the division would fail, so
      // the x axis is chosen.
      p[0] = q[0] + kPlacementClearance;
      p[1] = q[1];
      p[2] = q[2];
    }
  }
  // Leaving one station's sphere can lead into another's, so after two or more pushes the pushed
  // point is dropped. The place is then worked out from the per-axis minimum instead.
  if (counted > 1) {
    for (int i = 0; i < 3; ++i) p[i] = lowest[i] + kPlacementDiagonal;
  }
  if (counted > 0) {
    for (int i = 0; i < 3; ++i) out->rows[3][i] = p[i];
  }
}

// The passes are taken off first, so that none of them runs on the pointers cleared at the end.
// physics_ is kept, because the destructor still needs it to delete the box body.
void ShipPhysicsComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(beginSlot_, kBeginPass);
  if (substepHub_ != nullptr) SubscriberSlot::Unsubscribe(forcesSlot_, *substepHub_, kForcesPass);
  if (stepHub_ != nullptr) SubscriberSlot::Unsubscribe(syncSlot_, *stepHub_, kSyncPass);
  SubscriberSlot::UnsubscribeLocal(endSlot_, kEndPass);
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
  // Whoever switched the probe on, it stops with the ship; a probe still
  // queued or running is taken back before the query can go.
  UnsubscribeProbe();
  // The subscription is already gone; this call is left to reset probeOnDemand_.
  DisableProximityProbe();
  if (physics_ != nullptr && proximityFilter_ != nullptr) physics_->CancelProbe(proximityFilter_);
  if (boxBody_ != nullptr && physics_ != nullptr && boxInWorld_) {
    oPhysics::Body* bodies[] = {boxBody_};
    physics_->QueueRemoveBodies(bodies, 1);
    boxInWorld_ = false;
  }
  LeaveShipList();
  docking_ = nullptr;
  location_ = nullptr;
  locationWriter_ = nullptr;
  rig_ = nullptr;
}

// The switch copies no motion between the bodies: on a copy SyncAfterSteps has kept the rig body's
// velocities equal to the box body's, so the rig body carries on from there.
void ShipPhysicsComponent::OnAuthorityGained() {
  hasAuthority_ = GetOwnerHandle().HasLocalAuthority();
  MakeActive(true);
}

// The box body may lag behind at this moment; BeginFrame brings it to the location's reported
// place and motion once authority is gone.
void ShipPhysicsComponent::OnAuthorityLost() {
  hasAuthority_ = false;
  MakeActive(false);
}

// Leaves active_ null until ReadinessPhase2 has made the bodies, so every user of it has to allow
// for null.
void ShipPhysicsComponent::MakeActive(bool authority) {
  active_ = authority && rigBody_ != nullptr ? rigBody_ : boxBody_;
}

float ShipPhysicsComponent::GetMass() const { return active_ != nullptr ? active_->mass : 0.0f; }

void ShipPhysicsComponent::GetLinearVelocity(oVector4* out) const {
  *out = active_ != nullptr ? active_->linearVelocity : oVector4::Zero();
}

void ShipPhysicsComponent::GetAngularVelocity(oVector4* out) const {
  *out = active_ != nullptr ? active_->angularVelocity : oVector4::Zero();
}

void ShipPhysicsComponent::SetAngularVelocity(oVector4 velocity) {
  // Writes the velocity without waking the body, unlike ApplyLinearImpulse.
  if (active_ != nullptr && Finite(velocity)) active_->angularVelocity = velocity;
}

void ShipPhysicsComponent::SetLinearVelocity(oVector4 velocity) {
  if (active_ != nullptr && Finite(velocity)) active_->linearVelocity = velocity;
}

// What callers hand the body directly: nothing that is not finite.
void ShipPhysicsComponent::ApplyImpulseAtPoint(oVector4 impulse, oVector4 point) {
  if (active_ != nullptr && Finite(impulse) && Finite(point)) active_->ApplyImpulseAtPosition(impulse, point, true);
}

void ShipPhysicsComponent::ApplyLinearImpulse(oVector4 impulse) {
  if (active_ == nullptr || !Finite(impulse)) return;
  // Velocity changes by impulse times inverse mass: an impulse of 5000 on a mass of 1000 adds 5.
  // The w lane is cleared so that nothing stray builds up in the velocity.
  active_->linearVelocity = active_->linearVelocity + ClearW(impulse * active_->inverseMass);
  active_->SetAwake(true);
}

void ShipPhysicsComponent::AddForceAtPoint(oVector4 force, oVector4 point, bool wake) {
  if (active_ != nullptr && Finite(force) && Finite(point)) active_->AddForceAtPosition(force, point, wake);
}

void ShipPhysicsComponent::AddForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) {
  if (active_ != nullptr && Finite(force) && Finite(point)) active_->AddForceAtLocal(force, point, wake);
}

void ShipPhysicsComponent::AddLocalForceAtPoint(oVector4 force, oVector4 point, bool wake) {
  if (active_ != nullptr && Finite(force) && Finite(point)) active_->AddForceLocalAtWorld(force, point, wake);
}

void ShipPhysicsComponent::AddLocalForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) {
  if (active_ != nullptr && Finite(force) && Finite(point)) active_->AddForceLocalAtLocal(force, point, wake);
}

oVector4 ShipPhysicsComponent::GetMotionLimit() const {
  // A single number in a vector's x lane, with the rest zero, as GetSpeed does too.
  return oVector4(active_ != nullptr ? active_->maxLinearSpeed : 0.0f, 0.0f, 0.0f, 0.0f);
}

// Points into the active body, or is null without one. Callers should fetch it again rather than
// keep it: a change of authority makes the other body the active one, and a change of mass
// rewrites the properties.
const oMatrix33* ShipPhysicsComponent::GetInertiaRows() const {
  return active_ != nullptr ? &active_->inertia : nullptr;
}

const oMatrix33* ShipPhysicsComponent::GetInverseInertiaRows() const {
  return active_ != nullptr ? &active_->inverseInertia : nullptr;
}

float ShipPhysicsComponent::GetMotionCoefficient() const { return active_ != nullptr ? active_->linearDamping : 0.0f; }

void ShipPhysicsComponent::GetSpeed(oVector4* out) const {
  const float speed = active_ != nullptr ? Length3f(ClearW(active_->linearVelocity)) : 0.0f;
  *out = oVector4(speed, 0.0f, 0.0f, 0.0f);
}

void ShipPhysicsComponent::GetTransform(oMatrix44* out) const {
  *out = active_ != nullptr ? active_->transform : oMatrix44::Identity();
}

float ShipPhysicsComponent::GetRigShapeRadius() const {
  const oPhysics::Shape* shape = rigBody_ != nullptr ? rigBody_->GetShape() : nullptr;
  return shape != nullptr ? shape->GetBoundingRadius() : 0.0f;
}

// A new call replaces the time left instead of adding to it. BeginFrame counts it down.
void ShipPhysicsComponent::HoldFor(float seconds) {
  holdActive_ = true;
  holdTimer_ = seconds;
  SetRigCollisions(true);
}

void ShipPhysicsComponent::ReleaseHold() {
  holdActive_ = false;
  SetRigCollisions(false);
}

// Mind the sense of the argument: true takes the rig body out of collision pairs and false puts it
// back. The body is told of a change only if its flags really differ.
void ShipPhysicsComponent::SetRigCollisions(bool held) {
  if (rigBody_ == nullptr) return;
  const uint32_t before = rigBody_->objectFlags;
  if (held) {
    rigBody_->objectFlags |= kNoCollision;
  } else {
    rigBody_->objectFlags &= ~kNoCollision;
  }
  if (rigBody_->objectFlags != before) rigBody_->NotifyChanged();
}

// Both bodies get the same properties, so mass and inertia stay the same when active_ switches
// between them.
void ShipPhysicsComponent::ApplyMass(float mass) {
  oPhysics::MassProperties properties;
  oAabb box;
  if (!BoxMass(rigBody_, mass, &properties, &box)) return;
  rigBody_->SetMassProperties(properties);
  if (boxBody_ != nullptr) boxBody_->SetMassProperties(properties);
}

bool ShipPhysicsComponent::BeginFrame(float dt) {
  // The timer is tested before it is reduced, so a hold lasts through the frame that uses it up.
  // With 0.05 seconds and frames of 0.02 it goes to 0.03, 0.01 and -0.01, and the fourth call
  // releases.
  if (holdActive_ && holdTimer_ <= 0.0f) {
    SetRigCollisions(false);
    holdActive_ = false;
  } else {
    holdTimer_ -= dt;
  }
  if (const IShipMass* registry = LookupInterface<IShipMass>()) {
    // Polled each frame, as nothing here is told when a contribution changes. The exact comparison
    // below keeps the properties from being rebuilt while the sum stays the same.
    const float mass = registry->GetMass(kMassEverything);
    // A registry without entries (or with a broken one) leaves the bodies' mass.
    if (mass != cachedMass_ && mass > 0.0f && std::isfinite(mass)) {
      cachedMass_ = mass;
      ApplyMass(mass);
    }
  }
  if (!hasAuthority_ && boxBody_ != nullptr) {
    if (const ILocation* location = LookupInterface<ILocation>()) {
      // A copy's box body is where the authority last reported the ship.
      oMatrix44 reported;
      location->GetSceneTransform(&reported);
      if (FiniteTransform(reported)) {
        boxBody_->transform = reported;
        boxBody_->NotifyChanged();
      }
      location->GetVelocity(&boxBody_->linearVelocity);
      location->GetAngularVelocity(&boxBody_->angularVelocity);
    }
  }
  return false;
}

// Frame demands are added again in each sub-step until EndFrame clears them, while step demands
// are used once. With two sub-steps a frame force of 100 acts in both, a step force of 100 in the
// first alone.
bool ShipPhysicsComponent::ApplyForces(const PhysicsStepArgument& step) {
  oPhysics::RigidBody* body = active_;
  if (body == nullptr) return false;
  // Docked: no forces.
  if (docking_ != nullptr && docking_->IsLanded()) return false;
  if (arrivalActive_) {
    // Only the authority has the pilot's entry motion; a copy's box body
    // follows the reported place until the authority's glide ends.
    if (hasAuthority_) Glide(body, step.seconds);
    return false;
  }
  // Local demands are turned by the body's present rotation, so a frame's local thrust follows the
  // ship as it turns from one sub-step to the next.
  const oMatrix33& r = body->transform;
  const oVector4 force = r.TransformVector(frameForceLocal_) + frameForceWorld_ + r.TransformVector(stepForceLocal_);
  const oVector4 torque =
      r.TransformVector(frameTorqueLocal_) + frameTorqueWorld_ + r.TransformVector(stepTorqueLocal_);
  // A non-finite demand never reaches the body.
  if (Finite(force)) body->force += force;
  if (Finite(torque)) body->torque += torque;
  // Between sub-steps nothing else writes the body's flags; waking takes the
  // world's lock, so only a sleeping body is woken.
  if (!body->IsAwake()) body->SetAwake(true);
  // Cleared even if the sum was rejected above, so that one bad step demand cannot spoil the
  // following sub-steps.
  stepForceLocal_ = oVector4::Zero();
  stepTorqueLocal_ = oVector4::Zero();
  KeepClearOfBody(body, step.seconds);
  return false;
}

void ShipPhysicsComponent::LookUpReferenceBody(IKilnstar* manager, uint64_t address, uint32_t frame) {
  reference_ = ReferenceBody{};
  // Set before the search, so that finding nothing is remembered as well and is not tried again in
  // every sub-step of the frame.
  reference_.looked = true;
  reference_.address = address;
  reference_.frame = frame;
  // The body the location is placed on: only stars and planets keep ships out.
  const SystemBodyRef found = manager->FindBody(BodyAddress(address));
  const SystemBody* planet = found.Get();
  if (planet == nullptr || (planet->Kind() != kBodyStar && planet->Kind() != kBodyPlanet)) return;
  const double own = planet->GetRadius();
  // Blends from the body's own radius to its approach radius: with 6000 and 7000, a blend of 0
  // gives 6000, 0.5 gives 6500 and 1 gives 7000.
  reference_.radius = own + settings_.exclusionBlend * (manager->ApproachRadius(*planet) - own);
  const oMatrix44d at = planet->GetFrame();
  for (int i = 0; i < 3; ++i) reference_.centre[i] = static_cast<float>(at.rows[3][i]);
  // The last field to be set. Until then keepsClear has its default, and the early return above
  // leaves it so for other kinds of body.
  reference_.keepsClear = std::isfinite(reference_.radius);
}

void ShipPhysicsComponent::KeepClearOfBody(oPhysics::RigidBody* body, float dt) {
  // Counted before the early returns, so time spent away from planets also counts towards the next
  // notice.
  noticeTimer_ += dt;
  IKilnstar* manager = starSystems_;
  const ILocation* location = manager != nullptr ? location_ : nullptr;
  if (location == nullptr) return;
  // The body is looked up once a frame (the system's update count stays
  // the same through one frame's sub-steps) and again when the location
  // moves onto another body.
  const uint64_t address = location->GetBodyAddress();
  // Without a physics system the count stays 0, and a new lookup then depends on the address
  // alone.
  const uint32_t frame = physics_ != nullptr ? physics_->GetUpdateCount() : 0;
  if (!reference_.looked || reference_.frame != frame || reference_.address != address) {
    LookUpReferenceBody(manager, address, frame);
  }
  if (!reference_.keepsClear) return;
  const double radius = reference_.radius;
  const float* centre = reference_.centre;
  const oVector4 at = body->transform.translation;
  const float d[3] = {at.x() - centre[0], _mm_cvtss_f32(SplatY(at)) - centre[1], _mm_cvtss_f32(SplatZ(at)) - centre[2]};
  const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Within a metre of the centre there is no way out to take.
  if (!(distance < radius) || !(distance > 1.0f)) return;
  // Moves the ship straight outwards onto the sphere. With radius 6000 and an offset of (3000,
  // 4000, 0), the distance is 5000, the scale 1.2 and the new offset (3600, 4800, 0). The velocity
  // is left alone, so a ship still heading inwards is put back again in later sub-steps.
  const float scale = static_cast<float>(radius) / distance;
  body->transform.translation =
      oVector4(centre[0] + d[0] * scale, centre[1] + d[1] * scale, centre[2] + d[2] * scale, 1.0f);
  body->NotifyChanged();
  // Only a flag is raised here; EndFrame shows the message. Resetting the timer keeps a ship
  // pressing against the limit from raising it in every sub-step.
  if (noticeTimer_ > settings_.noticeInterval) {
    noticeTimer_ = 0.0f;
    noticePending_.store(true, std::memory_order_relaxed);
  }
}

void ShipPhysicsComponent::Glide(oPhysics::RigidBody* body, float dt) {
  // The distance is divided by dt below, so a zero step has to leave before the clock moves.
  if (!(dt > 0.0f)) return;
  auto curve = [](float t) {
    const float base = 1.0f - t * kGlideFactor;
    float value = 1.0f;
    for (int i = 0; i < kGlideExponent; ++i) value *= base;
    return value;
  };
  const float k0 = curve(arrivalTime_);
  arrivalTime_ += dt;
  const float k1 = curve(arrivalTime_);
  // Covers the part of the motion between two points of the curve, which starts at 1. If it falls
  // from 1.0 to 0.9 with a motion of 500, this sub-step covers 50. The differences add up, so the
  // distance travelled does not depend on how time is cut into sub-steps.
  float step = arrivalMotion_.x() * (k0 - k1);
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  float speed = drive != nullptr ? drive->GetItemMaxSpeed().x() : 0.0f;
  if (!std::isfinite(speed)) speed = 0.0f;
  // The distance the drive's top speed would cover in this sub-step. Once the curve asks for less,
  // the glide hands over at that speed, so the ship does not slow down below it first.
  const float limit = speed * dt;
  bool done;
  if (step < limit) {
    step = limit;
    done = true;
  } else {
    done = k1 >= 1.0f;
  }
  const oVector4 forward = body->transform.rows[2];
  body->linearVelocity = forward * (step / dt);
  body->angularVelocity = oVector4::Zero();
  // ApplyForces returns right after a glide and skips its own clearing. Demands gathered meanwhile
  // would otherwise all act in the first sub-step after arrival.
  stepForceLocal_ = oVector4::Zero();
  stepTorqueLocal_ = oVector4::Zero();
  if (done) {
    arrivalActive_ = false;
    body->angularVelocity = oVector4::Zero();
    body->linearVelocity = forward * speed;
    // Also brings the rig body back into collision pairs when no hold was set, since OnActivated
    // takes it out for an arrival as well.
    ReleaseHold();
  }
  body->SetAwake(true);
}

// Decides which side leads: a held location drives the body, a pad drives both bodies, and
// otherwise the authority's body drives the location. Reordering these steps would let an outdated
// place overwrite the leading one.
bool ShipPhysicsComponent::SyncAfterSteps(const PhysicsStepArgument& step) {
  if (active_ == nullptr) return false;
  ILocation* location = location_;
  ILocationControl* writer = locationWriter_;
  const bool held = location != nullptr && writer != nullptr && writer->GetCallerFlag();
  if (held) {
    // A held location drives the body.
    oMatrix44 transform;
    location->GetTransform(&transform);
    if (FiniteTransform(transform)) {
      active_->transform = transform;
      location->GetVelocity(&active_->linearVelocity);
      location->GetAngularVelocity(&active_->angularVelocity);
    }
  }
  oMatrix44 placed = active_->transform;
  // Docked on a pad: the bodies sit at the pad and move with the bay.
  const IShipDocking* docking = docking_;
  const bool docked = docking != nullptr && docking->IsLanded();
  if (docked && docking->HasPadAssignment()) {
    oMatrix44 pad;
    if (docking->GetDockedTransform(&pad) && FiniteTransform(pad)) {
      // If the pad gives no usable transform, the ship stays at the active body's place but still
      // takes on the bay's motion.
      placed = pad;
    }
    oVector4 linear = oVector4::Zero();
    oVector4 angular = oVector4::Zero();
    if (const IDockingBay* carrier = docking->GetStation().GetInterface<IDockingBay>()) {
      // Asked for at the ship's own position, since points on a turning bay move at different
      // velocities. Without a bay the ship is at rest.
      linear = carrier->GetVelocityAt(placed.translation);
      angular = carrier->GetAngularVelocity();
      if (!Finite(linear)) linear = oVector4::Zero();
      if (!Finite(angular)) angular = oVector4::Zero();
    }
    for (oPhysics::RigidBody* body : {rigBody_, boxBody_}) {
      if (body == nullptr) continue;
      body->transform = placed;
      body->linearVelocity = linear;
      body->angularVelocity = angular;
      body->NotifyChanged();
    }
  }
  // Done before placed is replaced by the location's transform below, so the sensor sits at the
  // body's place and not at a smoothed one.
  PlaceSensor(placed);
  if (location != nullptr && writer != nullptr) {
    // The body's motion to the location (smoothing allowed unless docked).
    if (!held && hasAuthority_) {
      // Skipped when held, because the body has just been set from the location and would only
      // feed its own values back to it.
      writer->SetMotion(active_->linearVelocity, active_->angularVelocity, active_->transform, step.seconds, !docked);
    }
    // From here placed is what the location shows, smoothing included, and that is what the rig's
    // root receives at the end.
    location->GetTransform(&placed);
  }
  if (location != nullptr && !held && !hasAuthority_ && active_ != rigBody_ && rigBody_ != nullptr) {
    // A copy: the box body at the reported place, the rig body at the
    // location's (smoothed) one, moving as the box body does.
    oMatrix44 reported;
    location->GetSceneTransform(&reported);
    if (FiniteTransform(reported)) {
      active_->transform = reported;
      active_->NotifyChanged();
    }
    oMatrix44 shown;
    location->GetTransform(&shown);
    if (FiniteTransform(shown)) {
      rigBody_->transform = shown;
      rigBody_->NotifyChanged();
    }
    // Keeps the rig body ready to take over if this machine gains authority.
    rigBody_->linearVelocity = active_->linearVelocity;
    rigBody_->angularVelocity = active_->angularVelocity;
  }
  if (rig_ != nullptr) rig_->SetRootTransform(placed);
  return false;
}

bool ShipPhysicsComponent::EndFrame(float dt) {
  (void)dt;
  // The notice of a push out of a planet's exclusion radius in this
  // frame's sub-steps, shown from the game thread.
  if (noticePending_.exchange(false, std::memory_order_relaxed)) {
    if (ICockpitMessages* messages = LookupInterface<ICockpitMessages>()) {
      messages->ShowMessage(1, oStringA("$TooCloseToPlanet;"));
    }
  }
  // Cleared before the early return below, so demands from a frame without sub-steps do not add to
  // those of the next frame.
  frameForceLocal_ = frameForceWorld_ = frameTorqueLocal_ = frameTorqueWorld_ = oVector4::Zero();
  const float t = physics_ != nullptr ? physics_->GetSteppedTime() : 0.0f;
  // Without stepped time there is nothing to divide by. The accelerations and the earlier
  // velocities stay, and the next stepped frame compares against them.
  if (!(t > 0.0f) || active_ == nullptr) return false;
  const oVector4 linear = active_->linearVelocity;
  const oVector4 angular = active_->angularVelocity;
  // Velocity change over the time really stepped: from 100 to 103 in 0.05 seconds gives 60.
  linearAcceleration_ = (linear - previousLinearVelocity_) * (1.0f / t);
  angularAcceleration_ = (angular - previousAngularVelocity_) * (1.0f / t);
  previousLinearVelocity_ = linear;
  previousAngularVelocity_ = angular;
  // Makes the smoothing independent of frame length: a sixtieth of a second moves the value 10
  // percent of the way, and a thirtieth 19 percent, the same as two sixtieths in a row.
  const float k = 1.0f - std::pow(0.9f, 60.0f * t);
  smoothedLinearAcceleration_ += (linearAcceleration_ - smoothedLinearAcceleration_) * k;
  return false;
}

// Moves the bodies and the sensor to the location's new place. An authority's body left at its old
// coordinates would be written back to the location by the next SyncAfterSteps and undo the shift.
bool ShipPhysicsComponent::OnReferenceFrameShift(const oMatrix44& shift) {
  (void)shift;  // the location has already moved by it
  if (rigBody_ == nullptr) return false;
  const ILocation* location = LookupInterface<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // A bad transform leaves all the bodies untouched, whereas a bad velocity is skipped by itself
  // further down.
  if (!FiniteTransform(transform)) return false;
  oVector4 linear;
  oVector4 angular;
  location->GetVelocity(&linear);
  location->GetAngularVelocity(&angular);
  PlaceSensor(transform);
  for (oPhysics::RigidBody* body : {rigBody_, boxBody_}) {
    if (body == nullptr) continue;
    body->transform = transform;
    body->NotifyChanged();
    if (Finite(linear)) body->linearVelocity = linear;
    if (Finite(angular)) body->angularVelocity = angular;
  }
  return false;
}
