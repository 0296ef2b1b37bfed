/*
 * Keeps an object's place relative to a body of a star system in double precision and derives from
 * it the single-precision transforms used in the scene. The side with authority writes location_
 * through the setters; Update then moves it to the body it should be relative to and, for an
 * anchor, shifts the scene's origin. Without authority, location_ is the target towards which
 * Smooth draws previous_, and the getters give the smoothed copy when smoothing is on. Transforms
 * need a resolved reference body, so work that comes earlier waits in pending_ and rebuildPending_
 * for Update.
 */
#include "galaxy/systemscene/body_location_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systemscene/scene_readiness.h"

namespace {

// The rows of a float transform in double precision, orthonormalised.
oMatrix44d DoubleFrame(const oMatrix44& transform) {
  oMatrix44d frame = oMatrix44d::Identity();
  for (int r = 0; r < 3; ++r) {
    frame.rows[r][0] = transform.rows[r].x();
    frame.rows[r][1] = transform.rows[r].y();
    frame.rows[r][2] = transform.rows[r].z();
  }
  frame.rows[3][0] = transform.translation.x();
  frame.rows[3][1] = transform.translation.y();
  frame.rows[3][2] = transform.translation.z();
  // The rows were unit length and perpendicular only to float precision; the error is taken out
  // here, before the frame goes into a double-precision location.
  OrthonormaliseFrame(&frame);
  return frame;
}

// Turns a row vector by the shift's three rows. The translation is left out, so the same function
// serves directions and velocities; ShiftTransform adds it for positions.
oVector4 ShiftRow(oVector4 r, const ForShiftMatrix& m) {
  return oVector4::Splat(r.x()) * m.rows[0] + oVector4::Splat(r.y()) * m.rows[1] + oVector4::Splat(r.z()) * m.rows[2];
}

void ShiftTransform(oMatrix44& t, const ForShiftMatrix& m) {
  for (int r = 0; r < 3; ++r) t.rows[r] = ShiftRow(t.rows[r], m);
  const float w = t.translation.w();
  const oVector4 moved = ShiftRow(t.translation, m) + m.translation;
  t.translation = oVector4(moved.x(), moved.y(), moved.z(), w);
}

// One step of a critically damped spring (damping 2 sqrt(k)), which approaches the target without
// oscillating. The velocity is updated first and the position uses the new one: at rest and 1
// above the target, v becomes -k h and x falls by k h squared.
void SpringStep(double& x, double target, double& v, double h) {
  const double k = BodyLocationComponent::kSpringStiffness;
  v += (-k * (x - target) - 2.0 * std::sqrt(k) * v) * h;
  x += v * h;
}

}  // namespace

const UpdatePass<BodyLocationComponent, &BodyLocationComponent::frameSlot_, float, &BodyLocationComponent::Update>
    BodyLocationComponent::kFramePass;
const UpdatePass<BodyLocationComponent, &BodyLocationComponent::shiftSlot_, const ForShiftMatrix&,
                 &BodyLocationComponent::OnShift>
    BodyLocationComponent::kShiftPass;

BodyLocationComponent::BodyLocationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  kilnstar_ = LookupInterface<IKilnstar>();
  timeRate_ = LookupInterface<ITimeRate>();
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<LocationFORShiftHub>());
  location_.ownerName = owner != nullptr ? owner->Name().Text() : "";
  velocity_.value = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  angularVelocity_.value = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

BodyLocationComponent::~BodyLocationComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_.slot, kFramePass);
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
}

// Tries again on each call until the reference resolves, so callers must accept null.
IStarSystemScene* BodyLocationComponent::Scene() {
  if (!scene_.ref.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(scene_.ref);
  }
  return scene_.Get();
}

void BodyLocationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocation>(registry, this, clearing);
  RegisterInterface<ILocationControl>(registry, this, clearing);
}

void BodyLocationComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(UniversalAddressType::Get(), &location_);
  dispatcher.AddVariable(FVector3Type::Get(), &velocity_);
  dispatcher.AddVariable(FVector3Type::Get(), &angularVelocity_);
}

void BodyLocationComponent::OnAttached() {
  const uint32_t bytes = DataBytes();
  if (Data() != nullptr && bytes != 0) {
    // A block that is too short is refused whole rather than copied in part, so data_ keeps its
    // defaults; of a longer block only the first sizeof(BodyLocationData) bytes are read.
    if (bytes < sizeof(BodyLocationData)) {
      ObjectLogFormat(1, "BodyLocationComponent '%s': %u bytes of data, %u needed; the defaults are used",
                      location_.ownerName, bytes, static_cast<uint32_t>(sizeof(BodyLocationData)));
    } else {
      std::memcpy(&data_, Data(), sizeof data_);
    }
  }
  shiftThreshold_ = static_cast<double>(data_.shiftThreshold);
  rebaseTimer_ = data_.rebasePeriod;
  if (GameObject* owner = GetOwner()) {
    // An object with no handle, or one that exists only locally, has no other side to own it and
    // so counts as having authority.
    localAuthority_ = owner->Handle().IsNullOrLocalOnly() || owner->Handle().HasLocalAuthority();
  }
  RebuildTransforms();
  previous_ = location_.value;
  displayedTransform_ = sceneTransform_;
}

void BodyLocationComponent::OnActivated() {
  if (!frameSubscribed_) SubscriberSlot::SubscribeFrameUpdate(frameSlot_.slot, kFramePass);
  frameSubscribed_ = true;
  // An anchor is not subscribed because Update applies the shift to it directly, before asking the
  // scene for it; other components get theirs through the hub.
  if (!anchor_) {
    if (GameObject* owner = GetOwner(); owner != nullptr && !shiftSlot_.hub.IsResolved()) {
      owner->ResolveInHierarchy(shiftSlot_.hub);
    }
    if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Subscribe(shiftSlot_.slot, *hub, kShiftPass);
  }
}

void BodyLocationComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_.slot, kFramePass);
  frameSubscribed_ = false;
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
}

void BodyLocationComponent::GatherChangesAsOwner() {
  if (GameObject* owner = GetOwner()) {
    owner->Dispatcher().MarkChanged(&location_);
    owner->Dispatcher().MarkChanged(&velocity_);
    owner->Dispatcher().MarkChanged(&angularVelocity_);
  }
}

void BodyLocationComponent::OnVariablesReceived() {
  ResolveReferenceBody();
  RebuildTransforms();
  if (!localAuthority_) {
    GameObject* owner = GetOwner();
    const int32_t state = owner != nullptr ? owner->Handle().GetState() : 0;
    if (state >= 7) {  // GoingLive or Live
      previous_ = location_.value;
      displayedTransform_ = sceneTransform_;
      displayedValid_ = transformValid_;
      std::memset(springs_, 0, sizeof springs_);
    }
  }
}

void BodyLocationComponent::OnAuthorityChecked() {
  localAuthority_ = true;
  // Takes over from the smoothed location. With smoothing on, GetFrame returned previous_ until
  // now and returns location_ from here, so the copy keeps its result from jumping.
  location_.value = previous_;
}

void BodyLocationComponent::OnAuthorityLost() {
  localAuthority_ = false;
  // The reverse handover: smoothing starts from the last location held with authority, with the
  // springs at rest.
  previous_ = location_.value;
  std::memset(springs_, 0, sizeof springs_);
}

// --- Readiness ----------------------------------------------------------------------------

bool BodyLocationComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (referenceBody_) return true;
  if (kilnstar_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKilnstar::kInterfaceName));
  const SystemAddress system = location_.value.System();
  StarSystemRef starSystem = kilnstar_->GetStarSystem(system, 2, static_cast<uint32_t>(system.Value()), 0);
  if (!starSystem) {
    return reporter.AppendFormat(
        "Failed to get star system simulation unit\nMake sure the container address is valid before calling "
        "Variables Initialised\nSystem address: %u",
        static_cast<uint32_t>(system.Value()));
  }
  // The body is looked up only once the system is running; until then the reporter is given the
  // system's own reason for waiting.
  if (!scene_readiness::IsRunning(starSystem.Get()))
    return scene_readiness::AppendSystemWait(reporter, starSystem.Get());
  if (!ResolveReferenceBody()) {
    return reporter.AppendFormat("Failed to find reference body\nInfinite loop expected\nSystem name: %s\nBody ID: %u",
                                 starSystem->Name().Text(), location_.value.BodyId());
  }
  return true;
}

// Looks up the body named by location_ and restarts everything derived from it. RebuildTransforms
// has to run before the copies, which take sceneTransform_. If no body is found, the reference is
// left empty, sceneTransform_ keeps its old value and the rebuild stays pending.
bool BodyLocationComponent::ResolveReferenceBody() {
  if (kilnstar_ == nullptr) return false;
  referenceBody_ = kilnstar_->FindBody(location_.value.Body());
  RebuildTransforms();
  displayedTransform_ = sceneTransform_;
  renderTransform_ = sceneTransform_;
  previous_ = location_.value;
  displayedValid_ = transformValid_;
  std::memset(springs_, 0, sizeof springs_);
  accumulator_ = 0.0;
  return static_cast<bool>(referenceBody_);
}

void BodyLocationComponent::RebuildTransforms() {
  SystemBody* body = referenceBody_.Get();
  if (body == nullptr) {
    rebuildPending_ = true;
    return;
  }
  // Composes the body-relative frame with the body's frame in double precision and narrows only
  // the result, so that the large and small terms are added before rounding to float.
  sceneTransform_ = frame_maths::SingleFrame(frame_maths::Multiply(location_.value.Frame(), body->GetFrame()));
  transformValid_ = true;
}

void BodyLocationComponent::CopyToDisplayed() {
  previous_ = location_.value;
  displayedTransform_ = sceneTransform_;
  displayedValid_ = transformValid_;
  std::memset(springs_, 0, sizeof springs_);
}

// --- Per frame ------------------------------------------------------------------------------

bool BodyLocationComponent::OnShift(const ForShiftMatrix& shift) {
  ApplyShift(shift);
  return false;
}

// Carries the cached transforms and velocities over to a new scene origin. location_ and previous_
// are relative to a body, not to the origin, so they stay as they are.
void BodyLocationComponent::ApplyShift(const ForShiftMatrix& shift) {
  ShiftTransform(sceneTransform_, shift);
  ShiftTransform(displayedTransform_, shift);
  ShiftTransform(renderTransform_, shift);
  const float vw = velocity_.value.w(), aw = angularVelocity_.value.w();
  const oVector4 v = ShiftRow(velocity_.value, shift), a = ShiftRow(angularVelocity_.value, shift);
  velocity_.value = oVector4(v.x(), v.y(), v.z(), vw);
  angularVelocity_.value = oVector4(a.x(), a.y(), a.z(), aw);
}

bool BodyLocationComponent::Update(float frameTime) {
  IStarSystemScene* scene = Scene();
  const BodyFrameLocation origin = scene != nullptr ? scene->GetOrigin() : BodyFrameLocation();
  // Under the origin's own body the cached transform is kept. Under another body it is rebuilt on
  // every call, since that body's frame can change as it moves.
  if (rebuildPending_ || location_.value.bodyAddress != origin.bodyAddress) {
    // Cleared before the call because RebuildTransforms sets it again while there is no reference
    // body, which brings the next frame back here.
    rebuildPending_ = false;
    RebuildTransforms();
    CopyToDisplayed();
  }
  if (!localAuthority_ || kilnstar_ == nullptr) return false;
  bool changed = false;
  if (pending_) {
    // Cleared first for the same reason: without a reference body SetTransform stores the
    // transform again and it is retried next frame.
    pending_ = false;
    SetTransform(pendingTransform_);
    changed = true;
  }
  const float rate = timeRate_ != nullptr ? timeRate_->GetTimeRate() : 1.0f;
  // The timer runs in scaled time: a period of 2 at a time rate of 4 runs out after 0.5 seconds of
  // frame time. Without the time service the rate is 1.
  rebaseTimer_ -= rate * frameTime;
  if (rebaseTimer_ <= 0.0f) {
    rebaseTimer_ = data_.rebasePeriod;
    // Only a test of whether the body would change; the location itself is rebased below, in one
    // place for all causes.
    const BodyReference best = kilnstar_->RebaseToInfluence(location_.value.ToReference());
    if (best.address != location_.value.bodyAddress) changed = true;
  }
  if (anchor_ && origin.IsSet()) {
    const double distance = kilnstar_->DistanceBetween(origin.ToReference(), location_.value.ToReference(), nullptr);
    if (distance > shiftThreshold_) changed = true;
  }
  if (!changed) return false;
  // Any change rebases the location, so the next check is due a full period from now.
  rebaseTimer_ = data_.rebasePeriod;
  location_.value = BodyFrameLocation::FromReference(kilnstar_->RebaseToInfluence(location_.value.ToReference()));
  ResolveReferenceBody();
  // An anchor shifts the origin on every change that gets here, also for a new body or a pending
  // transform, not just when it is past the threshold. It moves its own transforms first, then
  // hands the scene the new origin.
  if (anchor_ && scene != nullptr) {
    const oMatrix44d frame = kilnstar_->TransformBetween(origin.ToReference(), location_.value.ToReference());
    ForShiftMatrix shift;
    for (int r = 0; r < 3; ++r) {
      shift.rows[r] = oVector4(static_cast<float>(frame.rows[r][0]), static_cast<float>(frame.rows[r][1]),
                               static_cast<float>(frame.rows[r][2]), 0.0f);
    }
    shift.translation = oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                                 static_cast<float>(frame.rows[3][2]), 0.0f);
    ApplyShift(shift);
    scene->RequestFORShift(location_.value);
  }
  return false;
}

void BodyLocationComponent::Smooth(float frameTime, bool allowed) {
  // With authority, with smoothing off or when the caller forbids it, the displayed state snaps to
  // the current one and no frame time is carried over.
  if (data_.smoothRemote == 0 || localAuthority_ || !allowed) {
    CopyToDisplayed();
    accumulator_ = 0.0;
    return;
  }
  // The old position was measured from another body, so springing between the two numbers would
  // mean nothing; smoothing starts again at the new location.
  if (location_.value.bodyAddress != previous_.bodyAddress) {
    previous_ = location_.value;
    std::memset(springs_, 0, sizeof springs_);
  }
  accumulator_ += frameTime;
  const BodyFrameLocation& target = location_.value;
  // Fixed steps make the motion independent of the frame rate. From an empty accumulator, 2.5
  // steps of frame time run two steps and leave half a step for the next call.
  while (accumulator_ > kSpringStep) {
    accumulator_ -= kSpringStep;
    ++springSteps_;
    for (int i = 0; i < 3; ++i) {
      SpringStep(previous_.position[i], target.position[i], springs_[0][i], kSpringStep);
      SpringStep(previous_.orientation[2][i], target.orientation[2][i], springs_[1][i], kSpringStep);
      SpringStep(previous_.orientation[1][i], target.orientation[1][i], springs_[2][i], kSpringStep);
    }
  }
  oVector3d forward = {previous_.orientation[2][0], previous_.orientation[2][1], previous_.orientation[2][2]};
  oVector3d up = {previous_.orientation[1][0], previous_.orientation[1][1], previous_.orientation[1][2]};
  // Rows sprung component by component lose their unit length. A forward going from (0, 0, 1) to
  // (0, 0, -1) passes through zero, where no direction is left; the target's row is used then, and
  // also for a NaN length.
  auto normalise = [](oVector3d v, const double fallback[4]) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0)) return oVector3d{fallback[0], fallback[1], fallback[2]};
    return oVector3d{v.x / length, v.y / length, v.z / length};
  };
  forward = normalise(forward, target.orientation[2]);
  up = normalise(up, target.orientation[1]);
  oMatrix44d frame = oMatrix44d::Identity();
  frame.SetBasisZX(forward, up);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) previous_.orientation[r][c] = frame.rows[r][c];
  }
  if (SystemBody* body = referenceBody_.Get()) {
    displayedTransform_ = frame_maths::SingleFrame(frame_maths::Multiply(previous_.Frame(), body->GetFrame()));
    displayedValid_ = true;
  }
}

// --- ILocation, ILocationControl ---------------------------------------------------------------

void BodyLocationComponent::GetTransform(oMatrix44* out) const {
  // A smoothed object gives the displayed transform once there is one, then the scene transform,
  // and identity only while neither has been made.
  if (localAuthority_ || data_.smoothRemote == 0) {
    *out = sceneTransform_;
  } else if (displayedValid_) {
    *out = displayedTransform_;
  } else if (!transformValid_) {
    *out = oMatrix44::Identity();
  } else {
    *out = sceneTransform_;
  }
}

// Relative to the reference body, not to the scene: combine it with that body's frame before
// comparing it with GetTransform.
void BodyLocationComponent::GetFrame(oMatrix44d* out) const {
  *out = (localAuthority_ || data_.smoothRemote == 0) ? location_.value.Frame() : previous_.Frame();
}

bool BodyLocationComponent::GetReferenceObject(GameObjectHandle* out) const {
  if (!referenceObject_.IsSet()) return false;
  *out = referenceObject_;
  return true;
}

// Stricter than GetReferenceObject, which accepts any handle that is set; on false both leave the
// output untouched.
bool BodyLocationComponent::FindReferenceObject(GameObjectHandle* out) const {
  if (!referenceObject_.IsGoingLiveOrLater()) return false;
  *out = referenceObject_;
  return true;
}

void BodyLocationComponent::SetLocationFrom(const GameObjectHandle& reference, const BodyFrameLocation& location) {
  referenceObject_ = reference;
  location_.value = location;
  if (kilnstar_ != nullptr) {
    const SystemAddress system = location.System();
    StarSystemRef starSystem = kilnstar_->GetStarSystem(system, 2, static_cast<uint32_t>(system.Value()), 0);
    if (scene_readiness::IsRunning(starSystem.Get())) {
      // This has already rebuilt the transforms, hence the early return.
      ResolveReferenceBody();
      return;
    }
  }
  RebuildTransforms();
}

void BodyLocationComponent::SetTransformInScene(const GameObjectHandle& sceneObject, const oMatrix44& transform) {
  auto* scene = static_cast<IStarSystemScene*>(sceneObject.QueryInterface(InterfaceIdFor<IStarSystemScene>()));
  if (scene == nullptr) return;
  const BodyFrameLocation origin = scene->GetOrigin();
  SystemBodyRef originBody = scene->GetOriginBody();
  // The copy brings along the origin's body address; only the frame is replaced below, so the new
  // location is relative to the same body as the origin.
  BodyFrameLocation location = origin;
  const oMatrix44d inScene = DoubleFrame(transform);
  if (SystemBody* body = originBody.Get()) {
    location.SetFrame(frame_maths::RelativeTo(inScene, body->GetFrame()));
  } else {
    location.SetFrame(inScene);
  }
  SetLocationFrom(sceneObject, location);
}

// The inverse of RebuildTransforms: with an unrotated body at x = 1000, a transform at x = 1010 is
// stored as x = 10. Without a reference body only the latest transform is kept, for Update to
// apply on the side with authority.
void BodyLocationComponent::SetTransform(const oMatrix44& transform) {
  SystemBody* body = referenceBody_.Get();
  if (body == nullptr) {
    pendingTransform_ = transform;
    pending_ = true;
    return;
  }
  sceneTransform_ = transform;
  transformValid_ = true;
  location_.value.SetFrame(frame_maths::RelativeTo(DoubleFrame(transform), body->GetFrame()));
}

void BodyLocationComponent::SetMotion(const oVector4& velocity, const oVector4& angularVelocity,
                                      const oMatrix44& transform, float frameTime, bool smoothingAllowed) {
  // Has to come before Smooth, which reads the location written here as its target or copies it.
  SetTransform(transform);
  velocity_.value = velocity;
  angularVelocity_.value = angularVelocity;
  Smooth(frameTime, smoothingAllowed);
}

// Defers the transform even when a reference body is there, while the velocities count at once.
// Applying it in Update also rebases the location, which SetTransform alone does not do.
void BodyLocationComponent::SetPendingTransform(const oVector4& velocity, const oVector4& angularVelocity,
                                                const oMatrix44& transform) {
  pendingTransform_ = transform;
  pending_ = true;
  velocity_.value = velocity;
  angularVelocity_.value = angularVelocity;
}

void BodyLocationComponent::SetTransformAndSmooth(const oMatrix44& transform, float frameTime, bool smoothingAllowed) {
  SetTransform(transform);
  Smooth(frameTime, smoothingAllowed);
}

// Looks up no body: the transform is composed with the reference body already held, and with none
// held the rebuild waits for Update.
void BodyLocationComponent::SetLocation(const BodyFrameLocation& location) {
  location_.value = location;
  RebuildTransforms();
}
