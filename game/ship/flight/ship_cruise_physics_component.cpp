/*
 * Moves a ship in supercruise by integrating its velocity and position itself, with the location
 * as the store that carries the motion between frames. BeginFrame clears the frame accumulators,
 * the flight code adds to them, a physics step runs Advance and hands the result to the location,
 * and EndFrame reads the location back as the start for the next frame. A finite override velocity
 * replaces what the forces produced, and a sweep that meets a body sets stopped_, after which
 * forces and sweeps are skipped. NaN marks both a ship not yet placed and an absent override, so
 * the finite checks also serve as state tests.
 */
#include "game/ship/flight/ship_cruise_physics_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/system_body.h"
#include "game/gameflow/space_location_registry.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/ship_item_record.h"
#include "game/physics/physics_system_interface.h"
#include "game/ship/flight/ship_flight_helpers.h"

// These flags are shared by all instances. Where this code logs, exchange(true) returns false to
// one caller only, so a message appears once even when step jobs meet the same problem at the same
// time.
std::atomic<bool> ShipCruisePhysicsComponent::gShortSettingsReported{false};
std::atomic<bool> ShipCruisePhysicsComponent::gBadMassReported{false};
std::atomic<bool> ShipCruisePhysicsComponent::gBadPositionReported{false};

// Each pass object ties a slot to the method it calls and the argument that method takes. The same
// object must be given when subscribing and unsubscribing, so OnActivated and Unsubscribe have to
// be kept in step.
const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::beginSlot_, float,
                 &ShipCruisePhysicsComponent::BeginFrame>
    ShipCruisePhysicsComponent::kBeginPass;
const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::handSlot_, const PhysicsStepArgument&,
                 &ShipCruisePhysicsComponent::HandMotionToLocation>
    ShipCruisePhysicsComponent::kHandPass;
const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::advanceSlot_, const PhysicsStepArgument&,
                 &ShipCruisePhysicsComponent::AdvanceMotion>
    ShipCruisePhysicsComponent::kAdvancePass;
const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::endSlot_, float,
                 &ShipCruisePhysicsComponent::EndFrame>
    ShipCruisePhysicsComponent::kEndPass;
const UpdatePass<ShipCruisePhysicsComponent, &ShipCruisePhysicsComponent::shiftSlot_, const oMatrix44&,
                 &ShipCruisePhysicsComponent::OnReferenceFrameShift>
    ShipCruisePhysicsComponent::kShiftPass;

namespace {

bool FiniteXyz(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool FiniteTransform(const oMatrix44& m) {
  return FiniteXyz(m.rows[0]) && FiniteXyz(m.rows[1]) && FiniteXyz(m.rows[2]) && FiniteXyz(m.translation);
}

oVector4 AllNaN() { return oVector4(NAN, NAN, NAN, NAN); }

// (1 - t x 2/3)^6 of the burst's curve.
float BurstRemaining(float t) {
  // Gives 1 at t = 0, 0.5^6 = 0.015625 at 0.75 s and 0 at 1.5 s. The power is even, so past 1.5 s
  // the value rises again; Advance relies on that to end the burst.
  const float u = 1.0f - t * ShipCruisePhysicsComponent::kBurstFactor;
  const float u2 = u * u;
  return u2 * u2 * u2;
}

const oMatrix33& IdentityRows() {
  static const oMatrix33 rows = oMatrix33::Identity();
  return rows;
}

}  // namespace

ShipCruisePhysicsComponent::ShipCruisePhysicsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  beginSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  endSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  if (owner != nullptr) {
    owner->ResolveInParents(beginSlot_.hub);
    owner->ResolveInParents(endSlot_.hub);
  }
  // Not placed until the location first reports the ship.
  transform_.rows[0] = oVector4(NAN, NAN, NAN, 0.0f);
  transform_.rows[1] = oVector4(NAN, NAN, NAN, 0.0f);
  transform_.rows[2] = oVector4(NAN, NAN, NAN, 0.0f);
  transform_.translation = AllNaN();
  // NaN means that nobody pulls. Zero could not mean this, since a pull to a standstill is a valid
  // override.
  override_.value = AllNaN();
}

ShipCruisePhysicsComponent::~ShipCruisePhysicsComponent() { Unsubscribe(); }

void ShipCruisePhysicsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipPhysics>(registry, this, clearing);
  RegisterInterface<IInterdictionForce>(registry, this, clearing);
}

void ShipCruisePhysicsComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // GatherChangesAsAuthority marks these same two addresses, so a variable added here has to be
  // added there too.
  dispatcher.AddVariable(FVector3Type::Get(), &override_);
  dispatcher.AddVariable(MakeReplicatedVariable(&overrideOwner_));
}

void ShipCruisePhysicsComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&override_);
  dispatcher->MarkChanged(&overrideOwner_);
}

void ShipCruisePhysicsComponent::OnAttached() {
  if (ShipFlight::SettingsBlockFits(Data(), DataBytes(), kSettingsBytes, kClassName, gShortSettingsReported)) {
    const auto* bytes = static_cast<const uint8_t*>(Data());
    // Copied byte by byte because the settings block is raw data with no promised alignment for an
    // int32_t.
    std::memcpy(&settings_.beginFrameKey, bytes + 8, 4);
    std::memcpy(&settings_.endFrameKey, bytes + 12, 4);
  }
  // Only the order keys are set here; the slots join their hubs in OnActivated. With a short block
  // both keys are 0.
  SubscriberSlot::MoveToList(beginSlot_, kBeginPass, settings_.beginFrameKey);
  SubscriberSlot::MoveToList(endSlot_, kEndPass, settings_.endFrameKey);
  // A pilot whose character arrives from a hyperspace jump: the burst.
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->pilot.IsGoingLiveOrLater()) {
    const IPlayerCharacter* character = control->pilot.GetInterfacePlain<IPlayerCharacter>();
    if (character != nullptr && character->GetHyperspaceArrivalFlag()) StartEntryBurst();
  }
  // The rig's bodies stay out of the physics world in this form.
  if (IKinematicRig* rig = LookupInterface<IKinematicRig>()) rig->SetPhysicsEnabled(false);
}

void ShipCruisePhysicsComponent::StartEntryBurst() {
  burstActive_ = true;
  burstTime_ = 0.0f;
}

void ShipCruisePhysicsComponent::OnActivated() {
  const auto* substep = LookupInterface<IPhysicsSubstepHub>();
  const auto* steps = LookupInterface<IPhysicsStepHub>();
  // The hub pointers are kept so that Unsubscribe leaves exactly the hubs joined here. When a hub
  // service is absent its pointer is null, and both joining and leaving skip that pass.
  substepHub_ = substep != nullptr ? &substep->Hub() : nullptr;
  stepHub_ = steps != nullptr ? &steps->Hub() : nullptr;
  SubscriberSlot::SubscribeLocal(beginSlot_, kBeginPass);
  if (substepHub_ != nullptr) {
    SubscriberSlot::MoveToList(handSlot_, *substepHub_, kHandPass, kHandMotionKey);
    SubscriberSlot::Subscribe(handSlot_, *substepHub_, kHandPass);
  }
  if (stepHub_ != nullptr) {
    SubscriberSlot::MoveToList(advanceSlot_, *stepHub_, kAdvancePass, kAdvanceMotionKey);
    SubscriberSlot::Subscribe(advanceSlot_, *stepHub_, kAdvancePass);
  }
  SubscriberSlot::SubscribeLocal(endSlot_, kEndPass);
  if (GameObject* owner = GetOwner(); owner != nullptr && !shiftSlot_.hub.IsResolved()) {
    owner->ResolveInHierarchy(shiftSlot_.hub);
  }
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Subscribe(shiftSlot_.slot, *hub, kShiftPass);
  subscribed_ = true;
  // The mass is read once per activation, so a later change to the ship's item does not reach
  // inverseMass_ until the next one. A mass of 50000 gives 0.00002; a missing ship or an
  // unreadable mass arrives as 0 and takes the else branch.
  const float mass = GetMass();
  if (mass > 0.0f && std::isfinite(mass)) {
    inverseMass_ = 1.0f / mass;
  } else {
    // No finite inverse: forces move nothing.
    inverseMass_ = 0.0f;
    if (!gBadMassReported.exchange(true)) {
      ObjectLogFormat(1, "%s: the ship's mass %g is not positive; forces do not move it", kClassName,
                      static_cast<double>(mass));
    }
  }
  if (auto* ships = LookupInterface<ISpaceLocationRegistry>()) ships->AddShip(GetOwner());
}

void ShipCruisePhysicsComponent::OnDeactivated() {
  // Tested before Unsubscribe clears the flag, so the ship leaves the registry only when an
  // activation is being undone.
  if (!subscribed_) return;
  Unsubscribe();
  if (auto* ships = LookupInterface<ISpaceLocationRegistry>()) ships->RemoveShip(GetOwner());
}

void ShipCruisePhysicsComponent::Unsubscribe() {
  // The destructor also calls this, so a component destroyed while active still leaves its hubs;
  // after a normal deactivation the flag makes the second call do nothing.
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(beginSlot_, kBeginPass);
  if (substepHub_ != nullptr) SubscriberSlot::Unsubscribe(handSlot_, *substepHub_, kHandPass);
  if (stepHub_ != nullptr) SubscriberSlot::Unsubscribe(advanceSlot_, *stepHub_, kAdvancePass);
  SubscriberSlot::UnsubscribeLocal(endSlot_, kEndPass);
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
  subscribed_ = false;
}

bool ShipCruisePhysicsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  // A ship service alone is not enough: the mass and the sweep radius are read from the ship item,
  // so an empty item keeps the component waiting.
  if (ship != nullptr && !ship->GetShipItem().IsEmpty()) return true;
  return AppendInterfaceWait<ISpaceShip>(reporter, *this, ServiceRef(InterfaceIdFor<ISpaceShip>()));
}

bool ShipCruisePhysicsComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  // This phase does not wait for anything; it takes the ship out of the registry and reports
  // ready.
  if (auto* ships = LookupInterface<ISpaceLocationRegistry>()) ships->RemoveShip(GetOwner());
  return true;
}

float ShipCruisePhysicsComponent::GetMass() const {
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  float mass = 0.0f;
  if (ship == nullptr || !ShipItemRecord::ReadMass(ship->GetShipItem(), &mass)) return 0.0f;
  return mass;
}

// Unit inertia matches Advance, which adds torque x dt straight to the angular velocity. Callers
// that multiply a wanted angular acceleration by these rows get the right torque without a special
// case.
const oMatrix33* ShipCruisePhysicsComponent::GetInertiaRows() const { return &IdentityRows(); }

const oMatrix33* ShipCruisePhysicsComponent::GetInverseInertiaRows() const { return &IdentityRows(); }

void ShipCruisePhysicsComponent::GetSpeed(oVector4* out) const {
  *out = oVector4(Length3f(linearVelocity_), 0.0f, 0.0f, 0.0f);
}

void ShipCruisePhysicsComponent::GetSafePlacementTransform(oMatrix44d* out) const {
  const ILocation* location = LookupInterface<ILocation>();
  *out = location != nullptr ? location->GetLocation().Frame() : oMatrix44d::Identity();
}

// The last caller wins. If A pulls and then B does, A's StopPulling no longer matches the owner
// and B's velocity stays in force.
void ShipCruisePhysicsComponent::Pull(const oVector4& velocity, const GameObjectHandle& owner) {
  override_.value = velocity;
  overrideOwner_ = owner;
}

void ShipCruisePhysicsComponent::StopPulling(const GameObjectHandle& owner) {
  if (owner == overrideOwner_) ClearOverride();
}

void ShipCruisePhysicsComponent::ClearOverride() {
  override_.value = AllNaN();
  overrideOwner_ = GameObjectHandle();
}

bool ShipCruisePhysicsComponent::BeginFrame(float dt) {
  (void)dt;
  frameForceLocal_ = oVector4::Zero();
  frameTorqueLocal_ = oVector4::Zero();
  frameForceWorld_ = oVector4::Zero();
  frameTorqueWorld_ = oVector4::Zero();
  const IPhysicsSystem* physics = LookupInterface<IPhysicsSystem>();
  const float t = physics != nullptr ? physics->GetSteppedTime() : 0.0f;
  // With no stepped time there is nothing to divide by, so the last acceleration stands and the
  // previous velocity is kept for the next measured frame. A change from 0.2 to 0.3 over 0.05 s
  // gives 2.
  if (!(t > 0.0f)) return false;
  angularAcceleration_ = (angularVelocity_ - previousAngularVelocity_) * (1.0f / t);
  previousAngularVelocity_ = angularVelocity_;
  return false;
}

bool ShipCruisePhysicsComponent::HandMotionToLocation(const PhysicsStepArgument& step) {
  ILocationControl* writer = LookupInterface<ILocationControl>();
  // A ship not yet placed has a NaN transform, and this test keeps it from overwriting the
  // location's real one.
  if (writer != nullptr && FiniteTransform(transform_)) {
    writer->SetMotion(linearVelocity_, angularVelocity_, transform_, step.seconds, true);
  }
  const ILocation* location = LookupInterface<ILocation>();
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (location != nullptr && rig != nullptr) {
    oMatrix44 placed = oMatrix44::Identity();
    // The rig takes its place from the location and not from transform_, so it is put in the right
    // spot even when the write above was skipped.
    location->GetTransform(&placed);
    rig->SetRootTransform(placed);
  }
  return false;
}

bool ShipCruisePhysicsComponent::AdvanceMotion(const PhysicsStepArgument& step) {
  Advance(step.seconds);
  // The step comes after the frame's last sub-step, whose hand-over carried
  // the motion from before it: the advanced motion goes to the location as
  // well, or the end of the frame would read the older transform back.
  HandMotionToLocation(step);
  return false;
}

void ShipCruisePhysicsComponent::Advance(float dt) {
  // No step: nothing moves (the velocities would divide by it). Not placed
  // yet (the location has not reported the ship): nothing to move from, and
  // a burst waits for the place rather than spend its time.
  if (!(dt > 0.0f) || !FiniteTransform(transform_)) return;
  const oVector4 f = SetW(transform_.rows[2], 0.0f);
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const float cruiseSpeed = cruise != nullptr ? cruise->GetTopSpeed() : 0.0f;
  if (burstActive_) {
    const float t = burstTime_;
    const float k0 = BurstRemaining(t);
    burstTime_ = t + dt;
    const float k1 = BurstRemaining(t + dt);
    // The share of the curve used up by this step. From t = 0 with dt = 0.1, k0 is 1 and k1 about
    // 0.661, so the ship covers about 0.339 of the burst distance, or 0.0339 AU.
    const float b = (k0 - k1) * kBurstDistance;
    const float s = cruiseSpeed * dt;
    float stepLength = b;
    bool ends = k1 >= 1.0f;
    // The burst lasts only while it outruns normal supercruise. After 1.5 s the curve rises, b
    // turns negative and even a cruise speed of 0 gives a larger s, so the burst ends here.
    if (s > b) {
      stepLength = s;
      ends = true;
    }
    // The velocity is derived from the distance covered, so whoever reads it during the burst sees
    // the speed at which the ship really moves.
    linearVelocity_ = f * (stepLength / dt);
    const oVector4 moved = transform_.translation + f * stepLength;
    if (FiniteXyz(moved)) {
      transform_.translation = SetW(moved, 1.0f);
    } else if (!gBadPositionReported.exchange(true)) {
      ObjectLogFormat(1, "%s: a burst step would leave the position not finite; the ship stays", kClassName);
    }
    // Step forces added during the burst are dropped; left in place they would all act together on
    // the first normal step.
    stepForceLocal_ = oVector4::Zero();
    stepTorqueLocal_ = oVector4::Zero();
    if (ends) {
      burstActive_ = false;
      angularVelocity_ = oVector4::Zero();
      linearVelocity_ = f * cruiseSpeed;
    }
    // A burst step is complete here: forces, override, sweep and rotation belong to the normal
    // step below.
    return;
  }

  linearAcceleration_ = oVector4::Zero();
  if (!stopped_) {
    const float m = inverseMass_;
    const auto toWorld = [this](const oVector4& v) {
      // The rows are the ship's axes in world space, so a local force (0, 0, 5) becomes 5 x
      // rows[2], a push along the forward axis.
      return SplatX(v) * transform_.rows[0] + SplatY(v) * transform_.rows[1] + SplatZ(v) * transform_.rows[2];
    };
    const oVector4 step(dt, dt, dt, dt);
    // Frame forces stay in their accumulators and act again on every step until BeginFrame clears
    // them, while step forces are used up by one step. Torques are not scaled by the inverse mass.
    oVector4 a = frameForceWorld_ * m;
    linearVelocity_ += a * step;
    linearAcceleration_ += a;
    angularVelocity_ += frameTorqueWorld_ * step;
    a = toWorld(frameForceLocal_) * m;
    linearVelocity_ += a * step;
    linearAcceleration_ += a;
    angularVelocity_ += toWorld(frameTorqueLocal_) * step;
    a = toWorld(stepForceLocal_) * m;
    linearVelocity_ += a * step;
    linearAcceleration_ += a;
    angularVelocity_ += toWorld(stepTorqueLocal_) * step;
  }
  stepForceLocal_ = oVector4::Zero();
  stepTorqueLocal_ = oVector4::Zero();
  // Placed after the forces, so a pull discards their effect on the velocity, and before the move,
  // so the position follows the pull in this same step. linearAcceleration_ still reports what the
  // forces asked for.
  if (FiniteXyz(override_.value)) linearVelocity_ = SetW(override_.value, 0.0f);

  const oVector4 p0 = transform_.translation;
  // Uses the velocity already updated in this step: at 100 with an acceleration of 10 and dt =
  // 0.1, the velocity becomes 101 and the ship moves 10.1.
  const oVector4 moved = p0 + linearVelocity_ * dt;
  if (FiniteXyz(moved)) {
    transform_.translation = SetW(moved, 1.0f);
  } else if (!gBadPositionReported.exchange(true)) {
    ObjectLogFormat(1, "%s: a step would leave the position not finite; the ship stays", kClassName);
  }
  const IFrameShiftDrive* drive = LookupInterface<IFrameShiftDrive>();
  // p0 was saved before the move because the sweep needs both ends of the path; testing only the
  // end point could miss a body crossed within one long step. A ship that is departing by its
  // frame shift drive is not swept.
  if (!stopped_ && !(drive != nullptr && drive->IsDeparting())) Sweep(p0);
  IntegrateRotation(dt);
}

void ShipCruisePhysicsComponent::Sweep(const oVector4& p0) {
  ISupercruise* cruise = LookupInterface<ISupercruise>();
  if (cruise == nullptr) return;
  float radius = 0.0f;
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>())
    ShipItemRecord::ReadShipSize(ship->GetShipItem(), &radius);
  const SystemBody* body = nullptr;
  // Starts as the planned end of the move, so the ship has a usable position even if the sweep
  // leaves it untouched.
  oVector4 stop = transform_.translation;
  BodyFrameLocation onBody;
  if (!cruise->SweepMove(p0, transform_.translation, radius, &body, &stop, &onBody)) return;
  if (FiniteXyz(stop)) transform_.translation = SetW(stop, 1.0f);
  // A planet: the stop point in its own frame is where the drop leaves.
  if (body != nullptr && body->Kind() == kBodyPlanet && onBody.IsSet()) {
    const double zero[3] = {0.0, 0.0, 0.0};
    BodyFrameLocation exit;
    // The 64-bit address goes in as its low half, then its high half: 0x0000000500000007 is passed
    // as 7 and 5.
    exit.Init(static_cast<uint32_t>(onBody.bodyAddress), static_cast<uint32_t>(onBody.bodyAddress >> 32),
              onBody.position, zero);
    cruise->RequestExitAt(exit);
  }
  linearVelocity_ = oVector4::Zero();
  angularVelocity_ = oVector4::Zero();
  frameForceWorld_ = oVector4::Zero();
  const DropConditions* conditions = cruise->GetDropConditions();
  ICockpitMessages* messages = LookupInterface<ICockpitMessages>();
  // With no drop conditions to consult, the ship is treated as slow enough and takes the ordinary
  // drop.
  if (conditions != nullptr && !conditions->slowEnough) {
    if (messages != nullptr) messages->ShowMessage(2, oStringA(kEmergencyStopText));
    cruise->RequestEmergencyDrop();
  } else {
    if (messages != nullptr) messages->ShowMessage(1, oStringA(kSafeStopText));
    cruise->RequestDrop();
  }
  // From now on Advance skips the forces and the sweep, so the message and the drop request are
  // not repeated on later steps.
  stopped_ = true;
}

void ShipCruisePhysicsComponent::IntegrateRotation(float dt) {
  const oQuaternion q = oQuaternion::FromMatrix(transform_);
  const oVector4 w = angularVelocity_;
  const float n = Length3f(w);
  const float h = 0.5f * n * dt;
  // sin h / n, by its series near 0 (1/48 = 0.020833334).
  const float s = n >= 0.001f ? std::sin(h) / n : 0.5f * dt - dt * dt * dt * n * n * 0.020833334f;
  const float dx = w.x() * s, dy = w.y() * s, dz = w.z() * s, dw = std::cos(h);
  const float qx = q.x(), qy = q.y(), qz = q.z(), qw = q.w();
  // dq * q, dq on the left: the angular velocity is in world axes.
  float x = dw * qx + dx * qw + dy * qz - dz * qy;
  float y = dw * qy - dx * qz + dy * qw + dz * qx;
  float z = dw * qz + dx * qy - dy * qx + dz * qw;
  float r = dw * qw - dx * qx - dy * qy - dz * qz;
  const float norm = std::sqrt(x * x + y * y + z * z + r * r);
  // A quaternion that cannot be normalised leaves the old rows in place, so a bad angular velocity
  // does not spoil the orientation.
  if (!(norm > 0.0f) || !std::isfinite(norm)) return;
  x /= norm, y /= norm, z /= norm, r /= norm;
  // Rebuilding the rows from a unit quaternion keeps them perpendicular and of length 1 over many
  // steps. Check of the signs: from identity, a spin of pi/2 about z for 1 s gives z = r = 0.7071,
  // and rows[0] becomes (0, 1, 0), the x axis turned onto y.
  transform_.rows[0] = oVector4(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + r * z), 2.0f * (x * z - r * y), 0.0f);
  transform_.rows[1] = oVector4(2.0f * (x * y - r * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + r * x), 0.0f);
  transform_.rows[2] = oVector4(2.0f * (x * z + r * y), 2.0f * (y * z - r * x), 1.0f - 2.0f * (x * x + y * y), 0.0f);
}

bool ShipCruisePhysicsComponent::EndFrame(float dt) {
  (void)dt;
  if (const ILocation* location = LookupInterface<ILocation>()) {
    // This is also what first places the ship: it replaces the NaN transform of the constructor,
    // after which Advance starts to move it.
    location->GetTransform(&transform_);
    location->GetVelocity(&linearVelocity_);
    location->GetAngularVelocity(&angularVelocity_);
  }
  // Frees the ship when the puller goes away without calling StopPulling; otherwise its last
  // velocity would hold the ship indefinitely.
  if (!overrideOwner_.IsFullyLive()) ClearOverride();
  return false;
}

bool ShipCruisePhysicsComponent::OnReferenceFrameShift(const oMatrix44& shift) {
  (void)shift;  // the location has already moved by it
  if (const ILocation* location = LookupInterface<ILocation>()) {
    // The velocities are held in world axes, so they are read again after the frame changes;
    // otherwise the next step would move the ship along the old axes.
    location->GetVelocity(&linearVelocity_);
    location->GetAngularVelocity(&angularVelocity_);
  }
  return false;
}
