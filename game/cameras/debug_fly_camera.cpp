/*
 * Flies a free camera from input controls and can tie it to a focus object. Each CameraPass first
 * carries the camera along with the followed object, then applies the frame's input, then stores
 * the new offset from that object for the next frame. The focus handle lives in the generic
 * parameter table, so a change made there by others is picked up as well as one made by the focus
 * controls. Start must run before controls and parameters have any effect, and Stop drops them
 * again.
 */
#include "game/cameras/debug_fly_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/cinematic_rig_component.h"
#include "game/interfaces/location_manager.h"

const UpdatePass<DebugFlyCamera, &DebugFlyCamera::shiftSlot_, const oMatrix44&, &DebugFlyCamera::OriginShift>
    DebugFlyCamera::kShiftPass;

// The order must match the Control enum: Start puts the control of name i into controls_[i], and
// Value and Pressed index that array by enum value.
const char* const DebugFlyCamera::kControlNames[kControlCount] = {"CamSpeedInc",
                                                                  "CamSpeedDec",
                                                                  "CameraFocusNextObject",
                                                                  "CameraFocusPrevObject",
                                                                  "CameraFocusHighlight",
                                                                  "CameraFocusClear",
                                                                  "ForwardReverse",
                                                                  "ForwardReverseInc",
                                                                  "Vertical",
                                                                  "Lateral",
                                                                  "CamPitch",
                                                                  "CamYaw",
                                                                  "CamRoll",
                                                                  "CamPitchInc",
                                                                  "CamYawInc",
                                                                  "CamRollInc"};

namespace {

// Turns two rows by theta: a toward b.
void Turn(oVector4& a, oVector4& b, float theta) {
  // Both results are computed before either row is written, since each needs both old rows. A turn
  // of 90 degrees makes a the old b, and b the negated old a.
  const oVector4 c = oVector4::Splat(std::cos(theta));
  const oVector4 s = oVector4::Splat(std::sin(theta));
  const oVector4 a2 = c * a + s * b;
  const oVector4 b2 = c * b - s * a;
  a = a2;
  b = b2;
}

// The object's transform while it is going live or later and has a
// location.
bool ObjectTransform(const GameObjectHandle& handle, oMatrix44* out) {
  const ILocation* location = handle.GetInterface<ILocation>();
  if (location == nullptr) return false;
  location->GetTransform(out);
  return true;
}

}  // namespace

DebugFlyCamera::DebugFlyCamera(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  // The reference is resolved through the owner's object hierarchy; without an object it stays
  // unresolved and Start skips the subscription.
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  if (GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr) {
    object->ResolveInHierarchy(shiftSlot_.hub);
  }
}

DebugFlyCamera::~DebugFlyCamera() {
  // Repeated from Stop for an activity destroyed while still started, as the subscription refers
  // to a member of this object.
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  ReleaseControls();
  followed_.Reset();
}

void DebugFlyCamera::ReleaseControls() {
  for (InputControlRef& control : controls_) control.Reset();
  // focus_ was obtained from the table in params_, so the two are dropped together.
  focus_ = nullptr;
  params_ = nullptr;
}

// Each service is optional: a missing input manager leaves the controls reading 0, and a missing
// table leaves the camera without focus or stored address.
void DebugFlyCamera::Start() {
  JoinAndSubscribe();
  if (auto* input = Owner() != nullptr ? Owner()->LookupInterface<IInputManager>() : nullptr) {
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
  if (auto* table = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr) {
    params_ = table;
    focus_ = table->GetOrInsertHandle(kFocusName);
  }
  if (shiftSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
}

void DebugFlyCamera::Stop() {
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  LeaveAndUnsubscribe();
  ReleaseControls();
}

float DebugFlyCamera::Value(Control c) const {
  const InputControl* record = controls_[c].Record();
  return record != nullptr ? record->value : 0.0f;
}

bool DebugFlyCamera::Pressed(Control c) const {
  const InputControl* record = controls_[c].Record();
  return record != nullptr && record->presses > 0;
}

// Row 2 points at the target, row 1 is row 2 crossed with the camera's present row 0, and row 0
// completes the set. A camera at the origin with row 0 (1, 0, 0) and a target at (0, 0, 5) gives
// rows 2, 1, 0 of (0, 0, 1), (0, 1, 0), (1, 0, 0). The target must be away from the camera and not
// straight along its row 0.
oMatrix33 DebugFlyCamera::LookAtBasis(oVector4 target) const {
  const oMatrix44& camera = GetCamera()->transform;
  oMatrix33 basis;
  basis.rows[2] = Normalise3(target - camera.translation);
  basis.rows[1] = Normalise3(Cross3(basis.rows[2], camera.rows[0]));
  basis.rows[0] = Cross3(basis.rows[1], basis.rows[2]);
  return basis;
}

void DebugFlyCamera::ApplyStoredAddress() {
  if (params_ == nullptr) return;
  if (ParamValueRef reset = params_->Get(CinematicRigComponent::kResetCameraParam)) {
    const bool* value = PayloadOf<ParamBool>(reset.Get());
    // True asks for the stored address to be applied again; false or a value of another kind
    // counts it as already applied. Removing the parameter makes the request act once.
    addressApplied_ = !(value != nullptr && *value);
    params_->Remove(CinematicRigComponent::kResetCameraParam);
  }
  if (addressApplied_) return;
  // Set before the lookups, so an attempt that finds no usable address is not repeated every
  // frame.
  addressApplied_ = true;
  const ParamValueRef stored = params_->Get(kAddressName);
  // The kind must be confirmed before the static_cast below, which checks nothing itself.
  if (!stored || &stored->GetKind() != &BodyFrameLocationValue::TypeDescriptor()) return;
  const BodyFrameLocation& place = static_cast<const BodyFrameLocationValue&>(*stored.Get()).Value();
  IKilnstar* bodies = Owner() != nullptr ? Owner()->LookupInterface<IKilnstar>() : nullptr;
  oMatrix44 transform;
  if (bodies == nullptr || !place.IsSet() || !SceneTransformOfPlace(*bodies, place.ToReference(), &transform)) return;
  CameraSettings& camera = Camera();
  camera.transform = transform;
  camera.secondFlag = 1;
  camera.mapView = 1;
}

// Rebuilds the camera from the offset StoreFollowOffset left last frame. If the object has gone,
// following ends and the camera stays where it is.
void DebugFlyCamera::ApplyFollow() {
  oMatrix44 object;
  if (!followed_.IsLive() || !ObjectTransform(followed_, &object)) {
    followed_.Reset();
    return;
  }
  oMatrix44& camera = Camera().transform;
  if (LookAtMode()) {
    // Taken before the camera is overwritten, because the basis depends on the camera's old
    // position and row 0.
    const oMatrix33 basis = LookAtBasis(object.translation);
    static_cast<oMatrix33&>(camera) = RowProduct(static_cast<const oMatrix33&>(offset_), basis);
    // Backs off along the line of sight: an object at z = 50, a distance of 10 and a view along +z
    // put the camera at z = 40.
    camera.translation = object.translation - basis.rows[2] * oVector4::Splat(distance_);
  } else {
    camera = RowProduct(offset_, object);
  }
}

// The inverse of ApplyFollow: multiplying the stored offset by the same basis or object transform
// gives the present camera back.
void DebugFlyCamera::StoreFollowOffset() {
  oMatrix44 object;
  if (!ObjectTransform(followed_, &object)) return;
  const oMatrix44& camera = Camera().transform;
  if (LookAtMode()) {
    const oMatrix33 basis = LookAtBasis(object.translation);
    // The basis is orthonormal, so its transpose serves as its inverse.
    static_cast<oMatrix33&>(offset_) = RowProduct(static_cast<const oMatrix33&>(camera), basis.Transposed());
    distance_ = Length3f(object.translation - camera.translation);
  } else {
    offset_ = RowProduct(camera, object.Inverse());
  }
}

// Picks the object next in depth along the view, starting from the current focus. It returns an
// empty handle when no object qualifies.
GameObjectHandle DebugFlyCamera::CycleFocus(bool next) const {
  auto* locations = Owner() != nullptr ? Owner()->LookupInterface<ILocationManager>() : nullptr;
  if (locations == nullptr) return GameObjectHandle();
  GameObjectHandle root;
  locations->GetLocation(&root, 0);
  // Location 1 is the fallback when location 0 is not live.
  if (!root.IsLive()) locations->GetLocation(&root, 1);

  const oMatrix44& camera = GetCamera()->transform;
  const GameObjectHandle current = focus_ != nullptr ? *focus_ : GameObjectHandle();
  // Stays 0 when there is no focus or it is out of view; next then picks the nearest candidate,
  // and previous wraps to the farthest.
  float currentDepth = 0.0f;
  GameObjectHandle step, wrap;
  float stepDepth = 0.0f, wrapDepth = 0.0f;
  struct Candidate {
    GameObjectHandle handle;
    float depth;
  };
  std::vector<Candidate> candidates;
  std::vector<GameObject*> pending;
  if (GameObject* top = GameObject::FromHandle(root)) pending.push_back(top);
  while (!pending.empty()) {
    GameObject* object = pending.back();
    pending.pop_back();
    // Children are queued before their parent is tested, so an object without a location, or out
    // of view, does not hide those below it.
    for (GameObject* child : object->Children()) {
      if (child != nullptr) pending.push_back(child);
    }
    oMatrix44 transform;
    if (!ObjectTransform(object->Handle(), &transform)) continue;
    const oVector4 d = transform.translation - camera.translation;
    const float x = Dot3f(d, camera.rows[0]);
    const float y = Dot3f(d, camera.rows[1]);
    const float z = Dot3f(d, camera.rows[2]);
    // Drops objects too near or behind, then those too far off the axis. An offset of x = 3, y = 4
    // at z = 10 has a ratio of 5 / 10 = 0.5, which is compared with the cone.
    if (!(z > kFocusNearest) || std::sqrt(x * x + y * y) / z >= kFocusCone) continue;
    candidates.push_back({object->Handle(), z});
    if (current.IsSet() && object->Handle() == current) currentDepth = z;
  }
  // With candidates at depths 10, 20 and 30 and the focus at 20, next gives 30 and previous 10.
  // From 30, next finds no step and wraps to 10. The strict comparisons keep the current focus
  // from being its own step.
  for (const Candidate& c : candidates) {
    if (next) {
      if (c.depth > currentDepth && (!step.IsSet() || c.depth < stepDepth)) step = c.handle, stepDepth = c.depth;
      if (!wrap.IsSet() || c.depth < wrapDepth) wrap = c.handle, wrapDepth = c.depth;
    } else {
      if (c.depth < currentDepth && (!step.IsSet() || c.depth > stepDepth)) step = c.handle, stepDepth = c.depth;
      if (!wrap.IsSet() || c.depth > wrapDepth) wrap = c.handle, wrapDepth = c.depth;
    }
  }
  return step.IsSet() ? step : wrap;
}

void DebugFlyCamera::Fly(float dt) {
  if (Pressed(kSpeedInc)) speedLevel_ = std::min(speedLevel_ + 1, kSpeedLevelLimit);
  if (Pressed(kSpeedDec)) speedLevel_ = std::max(speedLevel_ - 1, -kSpeedLevelLimit);
  // Each level doubles the speed: level 3 gives 8 and level -2 gives 0.25. It scales movement
  // only, not turning.
  const float speed = std::ldexp(1.0f, speedLevel_);

  if (focus_ != nullptr) {
    if (Pressed(kFocusNext) || Pressed(kFocusPrev)) {
      const GameObjectHandle chosen = CycleFocus(Pressed(kFocusNext));
      // An empty result leaves the present focus alone; only the clear control empties it.
      if (chosen.IsSet()) *focus_ = chosen;
    }
    if (Pressed(kFocusClear)) focus_->Reset();
  }

  oMatrix44& camera = Camera().transform;
  // Held controls are rates and are scaled by the frame time, while the Inc controls add their
  // value as a step. A pitch of 0.5 over 0.02 s with a parameter of 90 turns 0.9 degrees. The
  // turns are about the camera's own axes, each using rows the previous one changed, so their
  // order matters.
  Turn(camera.rows[1], camera.rows[2],
       (dt * Value(kPitch) + Value(kPitchInc)) * ParamFloat(5) * kCameraDegreesToRadians);
  Turn(camera.rows[2], camera.rows[0], (dt * Value(kYaw) + Value(kYawInc)) * ParamFloat(7) * kCameraDegreesToRadians);
  Turn(camera.rows[0], camera.rows[1],
       -(dt * Value(kRoll) + Value(kRollInc)) * ParamFloat(6) * kCameraDegreesToRadians);

  const float forward = (dt * Value(kForwardReverse) + Value(kForwardReverseInc)) * ParamFloat(2) * speed;
  const float lateral = dt * Value(kLateral) * ParamFloat(3) * speed;
  const float vertical = dt * Value(kVertical) * ParamFloat(4) * speed;
  // The rows are already turned here, so movement follows this frame's new heading.
  camera.translation = camera.translation + camera.rows[2] * oVector4::Splat(forward) +
                       camera.rows[0] * oVector4::Splat(lateral) + camera.rows[1] * oVector4::Splat(vertical);
}

void DebugFlyCamera::CameraPass() {
  CameraSettings& camera = Camera();
  // Tried again each frame until the layer has an input to start from; after that the camera keeps
  // its own settings.
  if (!started_ && LayerInput() != nullptr) {
    CopyInput();
    camera.secondFlag = 0;
    camera.objectWeights.ClearReleasingKeys();
    started_ = true;
  }
  ApplyStoredAddress();
  // Must come before Fly: otherwise the stored offset would overwrite this frame's input.
  if (followed_.IsSet()) ApplyFollow();
  Fly(FrameTime());
  const GameObjectHandle focus = focus_ != nullptr ? *focus_ : GameObjectHandle();
  // Also true after ApplyFollow has let go of a lost object. A focus that is not live or has no
  // transform is not followed, and is tried again next frame.
  if (focus != followed_) {
    followed_.Reset();
    oMatrix44 unused;
    if (focus.IsLive() && ObjectTransform(focus, &unused)) followed_ = focus;
  }
  // Taken after Fly, so the user's movement becomes part of the offset held next frame.
  if (followed_.IsSet()) StoreFollowOffset();
}

// Keeps the camera in step when the scene's origin moves. The follow offset and distance are
// relative to the object and need no change.
bool DebugFlyCamera::OriginShift(const oMatrix44& shift) {
  Camera().transform = TransformFrame(Camera().transform, shift);
  return false;
}
