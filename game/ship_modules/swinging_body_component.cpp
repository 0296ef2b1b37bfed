/*
 * Hangs a rig node from the ship's body by a hinge and a spring, and drives it through four
 * passes. GoLive builds the constraints and subscribes the passes once the physics world, the
 * ship's body and both nodes have been found. RecordPose stores the body's pose relative to the
 * ship in relativePose_, which Repose reads to put the body back after a shift of the frame of
 * reference. Shake pauses while IsHeld is true, the state in which HoldDocked writes the ship's
 * own bodies.
 */
#include "game/ship_modules/swinging_body_component.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/physics/body.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/spring_constraint.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_definition.h"

namespace {

// A pass ties one slot to the method its hub calls; choosing a list, subscribing and unsubscribing
// all take the slot together with its own pass.
const UpdatePass<SwingingBodyComponent, &SwingingBodyComponent::shakeSlot_, float, &SwingingBodyComponent::Shake>
    kSwingShakePass;
const UpdatePass<SwingingBodyComponent, &SwingingBodyComponent::poseSlot_, float, &SwingingBodyComponent::RecordPose>
    kSwingPosePass;
const UpdatePass<SwingingBodyComponent, &SwingingBodyComponent::reposeSlot_, const ForShiftMatrix&,
                 &SwingingBodyComponent::Repose>
    kSwingReposePass;
const UpdatePass<SwingingBodyComponent, &SwingingBodyComponent::dockedSlot_, float, &SwingingBodyComponent::HoldDocked>
    kSwingDockedPass;

// w is left out, since it differs between points and directions.
bool SwingFinite3(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool SwingFiniteFrame(const oMatrix44& m) {
  for (int i = 0; i < 4; ++i) {
    if (!SwingFinite3(m.Row(i))) return false;
  }
  return true;
}

// Exact comparison without tolerance: the smallest change counts as different, and so does a NaN,
// because NaN != 0 is true.
bool SwingSameFrame(const oMatrix44& a, const oMatrix44& b) {
  for (int i = 0; i < 4; ++i) {
    const oVector4 d = a.Row(i) - b.Row(i);
    if (d.x() != 0.0f || d.y() != 0.0f || d.z() != 0.0f) return false;
  }
  return true;
}

// The frame `world` expressed in `parent`'s frame (parent orthonormal):
// TransformFrame(result, parent) gives `world` back.
oMatrix44 SwingRelativeTo(const oMatrix44& world, const oMatrix44& parent) {
  // Dotting with the parent's axes applies the transposed rotation, which is the inverse only
  // while those axes are orthonormal.
  const auto into = [&parent](oVector4 v) {
    return oVector4(Dot3f(v, parent.rows[0]), Dot3f(v, parent.rows[1]), Dot3f(v, parent.rows[2]), 0.0f);
  };
  oMatrix44 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = into(world.rows[i]);
  // The origin is subtracted before turning: with the parent at x = 100 and its first axis along
  // world y, the point (100, 3, 0) gets 3 as its first coordinate. The next line restores w = 1,
  // which into() sets to 0.
  r.translation = into(world.translation - parent.translation);
  r.translation = oVector4(r.translation.x(), r.translation.y(), r.translation.z(), 1.0f);
  return r;
}

// Writes a pose into a body when it differs, telling the physics layer.
void SwingWritePose(oPhysics::Body* body, const oMatrix44& pose) {
  // An unchanged pose is skipped, so NotifyChanged goes out for real moves only.
  if (body == nullptr || SwingSameFrame(body->transform, pose)) return;
  body->transform = pose;
  body->NotifyChanged();
}

// The mass properties of `mass` spread over the body's shape (a sphere of
// radius 0.5 for a shape without volume).
oPhysics::MassProperties SwingMassFor(const oPhysics::RigidBody& body, float mass) {
  oPhysics::MassProperties out;
  if (body.GetShape() != nullptr &&
      oPhysics::MassProperties::FromShape(&out, *body.GetShape(), body.shapeLocal, 1.0f) && out.mass > 0.0f) {
    // For a fixed shape, inertia grows in step with mass, so one factor serves both: a shape mass
    // of 4 and a wanted mass of 10 give 2.5.
    const float scale = mass / out.mass;
    for (oVector4& row : out.inertia) row = row * oVector4::Splat(scale);
    out.mass = mass;
    return out;
  }
  // Reached with no shape, a failed computation or a shape mass of 0, which the scale above could
  // not divide by.
  oPhysics::MassProperties::FromRadius(&out, mass, oMatrix44::Identity(), 0.5f);
  return out;
}

}  // namespace

SwingingBodyComponent::SwingingBodyComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  void* frameHub = LookupInterface(InterfaceIdFor<GamePhaseHubC>());
  shakeSlot_.BindHub(frameHub);
  poseSlot_.BindHub(frameHub);
  dockedSlot_.BindHub(frameHub);
  reposeSlot_.BindHub(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  SubscriberSlot::MoveToList(shakeSlot_, kSwingShakePass, kShakeList);
  SubscriberSlot::MoveToList(reposeSlot_, kSwingReposePass, kReposeList);
  if (owner != nullptr) {
    // The rig and the cockpit are sought on the owner itself, the other interfaces through its
    // parents.
    owner->ResolveInParents(physics_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(ownRigNodes_.ref);
    owner->ResolveInParents(shipPhysics_.ref);
    owner->ResolveInParents(drive_.ref);
    owner->Resolve(cockpit_.ref);
    owner->ResolveInParents(docking_.ref);
  }
}

SwingingBodyComponent::~SwingingBodyComponent() {
  // Unsubscribing comes before deleting, so that no hub can call a pass on a component that is
  // being torn down.
  SubscriberSlot::UnsubscribeLocal(shakeSlot_, kSwingShakePass);
  SubscriberSlot::UnsubscribeLocal(poseSlot_, kSwingPosePass);
  SubscriberSlot::UnsubscribeLocal(reposeSlot_, kSwingReposePass);
  SubscriberSlot::UnsubscribeLocal(dockedSlot_, kSwingDockedPass);
  DestroyConstraints();
}

void SwingingBodyComponent::DestroyConstraints() {
  delete hinge_;
  delete spring_;
  hinge_ = nullptr;
  spring_ = nullptr;
}

bool SwingingBodyComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Without a physics world GoLive gives up at its first test, so there is nothing to wait for.
  if (physics_.Get() == nullptr) return true;
  const IKinematicRig* rig = ownRig_.Get();
  // GoLive asks the rig for nodes and a body, so the rig must be ready first. The cockpit is
  // looked at only after that, and one wait is reported at a time.
  if (rig == nullptr || !rig->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  const ICockpit* cockpit = cockpit_.Get();
  if (cockpit == nullptr || !cockpit->HasCockpitNode()) return AppendInterfaceWait(reporter, *this, cockpit_);
  return true;
}

// Fetched afresh at each call rather than cached, and null without ship physics, so callers test
// the result.
oPhysics::RigidBody* SwingingBodyComponent::ShipBody() const {
  const IShipPhysics* ship = shipPhysics_.Get();
  return ship != nullptr ? ship->GetActiveBody() : nullptr;
}

void SwingingBodyComponent::OnActivated() { live_ = GoLive(); }

// The early returns all come before a constraint is allocated or a pass subscribed, so a failed
// start leaves live_ false and no constraint to remove.
bool SwingingBodyComponent::GoLive() {
  IPhysicsSystem* physics = physics_.Get();
  if (physics == nullptr) return false;
  const ModuleDefinition definition(Data(), DataBytes());
  // A top speed that is not above 0 gives no shake at all rather than an
  // endless scale.
  const IDriveProperties* drive = drive_.Get();
  const float maxSpeed = drive != nullptr ? drive->GetItemMaxSpeed().x() : 0.0f;
  // Only x carries the scale: a top speed of 200 gives 0.005, which Shake uses to turn a speed of
  // 50 into a share of 0.25. A missing drive or an infinite speed gives 0.
  speedScale_ = oVector4(maxSpeed > 0.0f && std::isfinite(maxSpeed) ? 1.0f / maxSpeed : 0.0f, 1.0f, 1.0f, 1.0f);
  oPhysics::RigidBody* ship = ShipBody();
  if (ship == nullptr) return false;
  const oVector4 frequencyScale = oVector4::Splat(definition.Float(kShakeFrequencyWord));
  for (SineWobble& wobble : wobbles_) wobble.Set(kFrequencies, kAmplitudes, kWaveCount, frequencyScale);
  // Both wobbles hold the same waves; the head start keeps the second from repeating the first in
  // step.
  wobbles_[1].Advance(kSecondWobbleLead);

  IKinematicRig* rig = ownRigNodes_.Get();
  const char* hangingName = definition.Text(kHangingNodeWord);
  const char* anchorName = definition.Text(kAnchorNodeWord);
  const KinematicOutput* anchor = rig != nullptr && anchorName != nullptr ? rig->FindOutput(anchorName) : nullptr;
  hangingNode_ = rig != nullptr && hangingName != nullptr ? rig->FindOutput(hangingName) : nullptr;
  body_ = rig != nullptr && hangingName != nullptr ? rig->GetNodeBody(hangingName) : nullptr;
  // Passing this test also proves that rig and hangingName are not null, which the
  // SetNodePhysicsDriven call below depends on.
  if (anchor == nullptr || hangingNode_ == nullptr || body_ == nullptr) return false;
  const oVector4 hanging = KinematicOutputFrame(*hangingNode_).translation;
  const oVector4 offset = ClearW(hanging - KinematicOutputFrame(*anchor).translation);
  // Two nodes at the same place make this 0 / 0; the finite test on the next line then falls back
  // to the z axis.
  const oVector4 axis = offset / oVector4::Splat(Length3f(offset));
  axis_ = SwingFinite3(axis) ? ClearW(axis) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);

  const float limit = definition.Float(kSwingLimitWord);
  // The pivot is the hanging node's position and the axis runs through the anchor, so the body
  // turns about that line. A limit of 0.5 allows -0.5 to 0.5.
  hinge_ = new oPhysics::HingeConstraint(hanging, axis_, body_, ship);
  hinge_->lowerLimit = -limit;
  hinge_->upperLimit = limit;
  hinge_->extra[1] = definition.Float(kHingeParameterWord);
  hinge_->extra[2] = definition.Float(kHingeParameterWord);
  hinge_->SetEnabled(true);
  hinge_->SetToleranceSquared(kHingeSoftness);

  body_->SetMassProperties(SwingMassFor(*body_, definition.Float(kMassWord)));
  body_->SetCollisionFilter(oPhysics::CollisionFilter{0u, 0u});
  body_->maxLinearSpeed = kVelocityCap;
  body_->maxAngularSpeed = kVelocityCap;
  body_->GetMotionState();

  // Both spring ends lie on the hinge axis. With the node at the origin, the axis along z and an
  // anchor distance of 2, the body's end is at z = 0.025 and the ship's at z = 2.
  const oVector4 near = hanging + axis_ * oVector4::Splat(kNearAnchor);
  const oVector4 far = hanging + axis_ * oVector4::Splat(definition.Float(kAnchorDistanceWord));
  const oPhysics::SpringParams params(oPhysics::SpringParams::kPush | oPhysics::SpringParams::kPull,
                                      definition.Float(kSpringRestWord), definition.Float(kSpringStiffnessWord),
                                      definition.Float(kSpringDampingWord));
  spring_ = new oPhysics::SpringConstraint(body_, ship, near, far, params, true);

  // The physics system is handed plain pointers; this component goes on owning both constraints
  // and deletes them in DestroyConstraints.
  oPhysics::Constraint* const constraints[2] = {hinge_, spring_};
  physics->QueueAddConstraints(constraints, 2);
  rig->SetNodePhysicsDriven(hangingName, true);
  // Subscribed last, because the passes use the body and the wobbles set up above.
  SubscriberSlot::SubscribeLocal(shakeSlot_, kSwingShakePass);
  SubscriberSlot::SubscribeLocal(poseSlot_, kSwingPosePass);
  SubscriberSlot::SubscribeLocal(reposeSlot_, kSwingReposePass);
  SubscriberSlot::SubscribeLocal(dockedSlot_, kSwingDockedPass);
  return true;
}

void SwingingBodyComponent::OnDeactivated() {
  // The passes stop first, then the constraints are queued for removal; the objects stay allocated
  // until the destructor.
  SubscriberSlot::UnsubscribeLocal(shakeSlot_, kSwingShakePass);
  SubscriberSlot::UnsubscribeLocal(poseSlot_, kSwingPosePass);
  SubscriberSlot::UnsubscribeLocal(reposeSlot_, kSwingReposePass);
  SubscriberSlot::UnsubscribeLocal(dockedSlot_, kSwingDockedPass);
  IPhysicsSystem* physics = physics_.Get();
  // Testing hinge_ alone is enough, since GoLive creates both constraints or neither.
  if (physics != nullptr && hinge_ != nullptr) {
    oPhysics::Constraint* const constraints[2] = {hinge_, spring_};
    physics->QueueRemoveConstraints(constraints, 2);
  }
  live_ = false;
}

bool SwingingBodyComponent::IsHeld() const {
  const IShipDocking* docking = docking_.Get();
  // Both flags are needed: landed without docked does not count as held, nor does a missing
  // docking interface.
  return docking != nullptr && docking->IsLanded() && docking->IsDocked();
}

bool SwingingBodyComponent::Shake(float dt) {
  // Leaving before Advance freezes the wobbles while held, so the shake later resumes where it
  // stopped.
  if (body_ == nullptr || IsHeld()) return false;
  for (SineWobble& wobble : wobbles_) wobble.Advance(dt);
  const float w1 = wobbles_[0].EvaluateFirstLane().x();
  const float w2 = wobbles_[1].EvaluateFirstLane().x();
  oVector4 velocity = oVector4::Zero();
  if (const IShipPhysics* ship = shipPhysics_.Get()) ship->GetLinearVelocity(&velocity);
  const float share = Length3f(velocity) * speedScale_.x();
  // Angular speed added in this step per unit of wobble: dt 0.02, strength 5 and share 0.25 give
  // 0.025, so w1 = 2 adds 0.05 about the body's first axis. A ship at rest has share 0 and adds
  // nothing.
  const float k = dt * ModuleDefinition(Data(), DataBytes()).Float(kShakeStrengthWord) * share;
  const oMatrix44& pose = body_->transform;
  const oVector4 spin = pose.rows[0] * oVector4::Splat(k * w1) + pose.rows[1] * oVector4::Splat(k * w2) +
                        pose.rows[2] * oVector4::Splat(k * w2);
  body_->angularVelocity = body_->angularVelocity + ClearW(spin);
  // A sleeping body would not be simulated, whatever velocity it was given.
  body_->SetAwake(true);
  return false;
}

bool SwingingBodyComponent::RecordPose(float dt) {
  (void)dt;
  const oPhysics::RigidBody* ship = ShipBody();
  if (body_ == nullptr || ship == nullptr) return false;
  // Stored relative to the ship, so the pose stays usable when the world's origin or axes change.
  relativePose_ = SwingRelativeTo(body_->transform, ship->transform);
  return false;
}

bool SwingingBodyComponent::Repose(const ForShiftMatrix& shift) {
  const oMatrix33& rotation = shift;
  const oPhysics::RigidBody* ship = ShipBody();
  if (body_ == nullptr || ship == nullptr) return false;
  // Velocities are directions: the shift's rotation applies to them, its translation does not.
  body_->linearVelocity = ClearW(rotation.TransformVector(body_->linearVelocity));
  body_->angularVelocity = ClearW(rotation.TransformVector(body_->angularVelocity));
  // Relies on the ship's body already standing in the shifted frame, because its transform places
  // the hanging body. A relative offset of 2 along x puts the body at x = 2 once the ship has
  // moved from x = 1000 to 0.
  SwingWritePose(body_, TransformFrame(relativePose_, ship->transform));
  return false;
}

bool SwingingBodyComponent::HoldDocked(float dt) {
  (void)dt;
  const IShipDocking* docking = docking_.Get();
  // IsHeld is true only with a docking interface, so docking needs no null test below.
  if (!IsHeld()) return false;
  oMatrix44 target;
  // A refused or non-finite target leaves the bodies as they are, which keeps NaN out of the
  // physics.
  if (!docking->GetDockedTransform(&target) || !SwingFiniteFrame(target)) return false;
  oVector4 linear = oVector4::Zero(), angular = oVector4::Zero();
  const GameObjectHandle carrier = docking->GetStation();
  const IKinematicRig* carrierRig = carrier.IsGoingLiveOrLater() ? carrier.GetInterfacePlain<IKinematicRig>() : nullptr;
  if (const oPhysics::RigidBody* body = carrierRig != nullptr ? carrierRig->GetRigBody() : nullptr) {
    angular = ClearW(body->angularVelocity);
    // Velocity of a point on a turning body: the carrier's own plus its spin crossed with the arm
    // from its centre of mass. A spin of 0.1 and a perpendicular arm of 200 add 20. Without a
    // carrier body both velocities stay zero.
    linear = ClearW(body->linearVelocity) + Cross3(angular, ClearW(target.translation - body->WorldCentreOfMass()));
  }
  const IShipPhysics* ship = shipPhysics_.Get();
  if (ship == nullptr) return false;
  // Both bodies get the same pose and velocities, so they cannot drift apart while docked; either
  // may be null.
  for (oPhysics::RigidBody* body : {ship->GetActiveBody(), ship->GetRigBody()}) {
    if (body == nullptr) continue;
    SwingWritePose(body, target);
    body->linearVelocity = linear;
    body->angularVelocity = angular;
  }
  return false;
}
