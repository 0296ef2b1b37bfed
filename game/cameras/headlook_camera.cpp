/*
 * Turns a ship's view towards a sprung head pose, offers look-at bones to that pose, and places a
 * head-mounted display's pose on a camera. HeadlookCamera works in two stages: the simulation pass
 * picks a target, moves the owner's four pose parameters and builds a local transform, and the
 * camera pass applies that transform to the copied input. The ship's HeadlookState links the
 * classes: HeadlookTargetBoneActivity lends it a pointer to its own entry, HeadlookCamera reads
 * the first such entry, and both cameras write the last angles and travel there. Registrations and
 * display requests are paired, so stopping or destroying an activity takes back what it had added.
 */
#include "game/cameras/headlook_camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/input/hmd/head_tracker.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/game_services.h"
#include "game/cameras/camera_shake.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/camera_stack_service.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/target_calculation.h"

namespace {

constexpr float kPi = 3.14159265f;
// The index here is the "which" of Pose, SetPose and Spring, so the order must match their
// callers.
const char* const kPoseNames[4] = {"HeadlookCamYPFov", "HeadlookCamRoll", "HeadlookRelDisp", "HeadlookAbsDisp"};

oVector4 Clamp4(oVector4 v, oVector4 lo, oVector4 hi) { return Min4(Max4(v, lo), hi); }

// The world position of a rig node of that name; false when the rig has none.
bool NodePosition(const IKinematicRig& rig, const char* name, oMatrix44* world) {
  uint32_t node = 0;
  if (name == nullptr || rig.FindNodesByName(name, &node, 1) == 0) return false;
  const KinematicOutput* output = rig.GetNodeBinding(node);
  if (output == nullptr) return false;
  *world = KinematicOutputFrame(*output);
  return true;
}

}  // namespace

// The clamp keeps the tangent away from its poles at d = 0 and d = 1. With scale 0.2, steepness 1
// and bias 1, an input of 0.5 gives tan(0) = 0 and so 0.2 / 2 = 0.1; an input of 1 or more is held
// at 0.999 and gives practically the full 0.2.
float HeadlookCurve::Evaluate(float s) const {
  const float d = std::clamp(std::fabs(s), 0.0001f, 0.999f);
  const float y = 1.0f / (1.0f + bias * std::exp(-steepness * std::tan(kPi * d - kPi / 2.0f)));
  const float out = y * scale;
  return s < 0.0f && mirror ? -out : out;
}

// The timer starts at FLT_MAX, already past the snap delay, so a tracker that is active from the
// outset is followed exactly until a bone resets the timer to 0.
HeadlookCamera::HeadlookCamera(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words), snapTimer_(FLT_MAX) {
  UseSimulationPass(kSimulationOrder);
  for (oVector4& v : velocity_) v = oVector4::Zero();
  local_.translation = oVector4::Zero();
}

// The parabola passes through 0 at p = 0, pitchUp at p = 1 and pitchDown at p = -1, which makes
// pitchDown a signed limit. With limits 40 and -30, p = 0.5 gives 5 * 0.25 + 35 * 0.5 = 18.75.
oVector4 HeadlookCamera::AxesTarget(float normalisedYaw, float normalisedPitch, float yawLimit, float pitchUp,
                                    float pitchDown) {
  const float p = normalisedPitch;
  return oVector4(normalisedYaw * yawLimit, 0.5f * (pitchUp + pitchDown) * p * p + 0.5f * (pitchUp - pitchDown) * p,
                  0.0f, 0.0f);
}

// The upper bound keeps a long frame from making the explicit spring step overshoot: a frame of
// 0.2 s advances the spring by only 0.05 s.
float HeadlookCamera::SpringTime(float dt) { return std::clamp(dt, 1.0f / 60.0f, 0.05f); }

// Each set holds three scales, three steepnesses, three biases and one word of mirror bytes. For
// set 2, axis 1 the base is 13 + 20 = 33, so the curve reads words 34, 37 and 40 and the second
// byte in memory of word 42.
HeadlookCurve HeadlookCamera::Curve(uint32_t set, uint32_t axis) const {
  const uint32_t base = kFirstCurveSet + set * kCurveSetWords;
  HeadlookCurve curve;
  curve.scale = ParamFloat(base + axis);
  curve.steepness = ParamFloat(base + 3 + axis);
  curve.bias = ParamFloat(base + 6 + axis);
  const uint32_t mirrors = Param(base + 9);
  uint8_t bytes[4];
  std::memcpy(bytes, &mirrors, sizeof bytes);
  curve.mirror = bytes[axis] != 0;
  return curve;
}

oVector4 HeadlookCamera::CurveSet(uint32_t set, float input) const {
  return oVector4(Curve(set, 0).Evaluate(input), Curve(set, 1).Evaluate(input), Curve(set, 2).Evaluate(input), 0.0f);
}

// The pointers are kept for later passes, so the table's arrays must stay where they are. The
// simulation pass calls this again, which lets a table that was absent at Start be picked up
// later.
bool HeadlookCamera::BindParameters() {
  if (pose_[0] != nullptr) return true;
  auto* table = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
  if (table == nullptr) return false;
  for (uint32_t i = 0; i < 4; ++i) {
    pose_[i] = table->GetOrInsert<ParamFloatArray>(kPoseNames[i], std::vector<float>(4, 0.0f));
    if (pose_[i] == nullptr) return false;
    // An array that already exists under this name may be shorter; Pose and SetPose need four
    // floats.
    if (pose_[i]->size() < 4) pose_[i]->resize(4, 0.0f);
  }
  return true;
}

// The size is tested at each access because other code can change the shared array; an unbound or
// short one reads as zero.
oVector4 HeadlookCamera::Pose(uint32_t which) const {
  const std::vector<float>* v = which < 4 ? pose_[which] : nullptr;
  return v != nullptr && v->size() >= 4 ? oVector4::Load(v->data()) : oVector4::Zero();
}

void HeadlookCamera::SetPose(uint32_t which, oVector4 value) {
  if (which < 4 && pose_[which] != nullptr && pose_[which]->size() >= 4) value.Store(pose_[which]->data());
}

void HeadlookCamera::Start() {
  JoinAndSubscribe();
  BindParameters();
}

// Damping is 2 * sqrt(k) * ratio, so a ratio of 1 is critical. The velocity is updated first and
// the position then uses the new velocity, which is steadier than using the old one. With k = 100,
// ratio 1, a step of 0.02 and a target 1 away from rest, the velocity becomes 2 and the pose moves
// 0.04.
void HeadlookCamera::Spring(uint32_t which, oVector4 target, float dt) {
  const float k = ParamFloat(2);
  const float c = 2.0f * std::sqrt(std::max(0.0f, k)) * ParamFloat(3);
  const oVector4 x = Pose(which);
  velocity_[which] = velocity_[which] +
                     oVector4::Splat(dt) * (oVector4::Splat(k) * (target - x) - oVector4::Splat(c) * velocity_[which]);
  SetPose(which, x + oVector4::Splat(dt) * velocity_[which]);
}

// Lane 2 of the first pose is the field-of-view offset, so the third Euler angle comes from the
// roll pose instead. The rotation must be in place before the relative displacement is transformed
// by it; the absolute one is added unrotated.
void HeadlookCamera::BuildLocal() {
  const oVector4 angles = Pose(0);
  const oQuaternion q = oQuaternion::FromEuler(oVector4(angles.x(), angles.y(), Pose(1).x(), 0.0f));
  oRotationTranslation rt;
  rt.rotation = q;
  rt.translation = oVector4::Zero();
  local_ = oMatrix44::FromQuaternionTranslation(rt);
  const oVector4 rel = Pose(2);
  const oVector4 abs = Pose(3);
  const oVector4 t = local_.TransformVector(rel) + abs;
  local_.translation = oVector4(t.x(), t.y(), t.z(), 0.0f);
}

// The differences must be taken before the stored angles are overwritten. A change of 0.03 in yaw
// and 0.04 in pitch gives a travel of 0.05 radians for the pass, not a rate per second.
void HeadlookCamera::Publish(HeadlookState& state) {
  const oVector4 angles = Pose(0);
  const float dy = angles.x() - state.lastYaw;
  const float dp = angles.y() - state.lastPitch;
  state.angularTravel = std::sqrt(dy * dy + dp * dp);
  state.lastYaw = angles.x();
  state.lastPitch = angles.y();
}

// The result is not normalised; the caller only takes angles from it, so its length does not
// matter. A missing rig or bone gives straight ahead.
oVector4 HeadlookCamera::BoneDirection(const GameObjectHandle& ship, const char* bone) const {
  const auto* rig = ship.GetInterface<IKinematicRig>();
  oMatrix44 boneWorld;
  if (rig == nullptr || !NodePosition(*rig, bone, &boneWorld)) return oVector4(0.0f, 0.0f, 1.0f);
  oMatrix44 camera;
  if (!NodePosition(*rig, "Camera", &camera)) return boneWorld.translation;
  // Into the camera node's frame: the rows are orthonormal, so the inverse
  // rotation is the transpose.
  const oVector4 d = boneWorld.translation - camera.translation;
  return oVector4(Dot3f(d, camera.rows[0]), Dot3f(d, camera.rows[1]), Dot3f(d, camera.rows[2]));
}

void HeadlookCamera::SimulationPass(float dt) {
  const GameObjectHandle ship = TargetObject();
  if (!ship.IsSet() || !ship.IsGoingLiveOrLater()) return;
  HeadlookState* state = ship.GetInterface<HeadlookState>();
  if (state == nullptr || !BindParameters()) return;

  const float yawLimit = ParamFloat(4) * kCameraDegreesToRadians;
  const float pitchUp = ParamFloat(5) * kCameraDegreesToRadians;
  const float pitchDown = ParamFloat(6) * kCameraDegreesToRadians;
  // Lanes are yaw and pitch in radians, then the field-of-view offset in degrees, hence the plain
  // 90.
  const oVector4 boxMin(-yawLimit, pitchDown, -90.0f, 0.0f);
  const oVector4 boxMax(yawLimit, pitchUp, 90.0f, 0.0f);
  const float step = SpringTime(dt);

  oVector4 angles = oVector4::Zero();
  oVector4 roll = oVector4::Zero();
  oVector4 rel = oVector4::Zero();
  oVector4 abs = oVector4::Zero();
  const auto* flow = Owner()->LookupInterface<IMainGameFlow>();
  const auto* tracker = Owner()->LookupInterface<IHeadTracker>();
  // Pause is tested first so that it overrides tracker, axes and bones; the four targets simply
  // keep their zero values.
  if (flow != nullptr && flow->IsPaused()) {
    // Everything springs back to the centre.
  } else if (state->targetBones.IsEmpty() && tracker != nullptr && tracker->IsActive()) {
    const oVector4 head = Clamp4(tracker->GetRotation(), oVector4(-yawLimit, pitchDown, -kPi, -kPi),
                                 oVector4(yawLimit, pitchUp, kPi, kPi));
    const oVector4 place = Clamp4(tracker->GetPosition(), oVector4(ParamFloat(7), ParamFloat(8), ParamFloat(9), 0.0f),
                                  oVector4(ParamFloat(10), ParamFloat(11), ParamFloat(12), 0.0f));
    // Once the delay has passed, the pose is written directly and the springs are skipped. Until
    // then the clamped tracker values serve as spring targets, which blends the view back from a
    // bone without a jump.
    if (snapTimer_ >= kSnapDelay) {
      SetPose(0, oVector4(head.x(), head.y(), 0.0f, 0.0f));
      SetPose(1, oVector4(head.z(), 0.0f, 0.0f, 0.0f));
      SetPose(2, oVector4::Zero());
      SetPose(3, place);
      BuildLocal();
      Publish(*state);
      return;
    }
    angles = oVector4(head.x(), head.y(), 0.0f, 0.0f);
    roll = oVector4(head.z(), 0.0f, 0.0f, 0.0f);
    abs = place;
    snapTimer_ += dt;
  } else if (state->targetBones.IsEmpty()) {
    angles = AxesTarget(state->yaw, state->pitch, yawLimit, pitchUp, pitchDown);
  } else {
    const HeadlookTargetBone* bone = state->targetBones[0];
    const oVector4 d = BoneDirection(ship, bone != nullptr ? bone->boneName : nullptr);
    // A bone at (1, 0, 1) gives a yaw of 0.785, which is an input of 0.5 under a 90 degree limit.
    // A bone at (0, 1, 1) gives a target pitch of -0.785, and with pitchDown at -1.571 the input v
    // is also 0.5.
    const float yaw = std::atan2(d.x(), d.z());
    const float pitch = std::atan2(d.y(), std::sqrt(d.x() * d.x() + d.z() * d.z()));
    // A limit of 0 gives the curves no input.
    const float u = yawLimit != 0.0f ? yaw / yawLimit : 0.0f;
    const float v = pitchDown != 0.0f ? -pitch / pitchDown : 0.0f;
    const float lean = bone != nullptr ? bone->lean : 0.0f;
    angles = oVector4(yaw, -pitch, bone != nullptr ? bone->fieldOfViewOffset : 0.0f, 0.0f);
    // Sets 0 and 2 feed the displacement along the turned axes, sets 1 and 3 the one along the
    // camera's own axes. The lean joins the former, so it follows the turned z axis.
    rel = CurveSet(0, u) + CurveSet(2, v) + oVector4(0.0f, 0.0f, lean, 0.0f);
    abs = CurveSet(1, u) + CurveSet(3, v);
    snapTimer_ = 0.0f;
  }

  // When disabled, the pose parameters are left untouched, yet the transform is still built from
  // them, so values written by other code take effect.
  if (state->enabled != 0) {
    Spring(0, angles, step);
    // The limits apply to the sprung pose as well as to tracker input, because an underdamped
    // spring can overshoot a target that lies within them.
    SetPose(0, Clamp4(Pose(0), boxMin, boxMax));
    Spring(1, roll, step);
    const oVector4 r = Pose(1);
    SetPose(1, oVector4(std::clamp(r.x(), -kPi, kPi), r.y(), r.z(), r.w()));
    Spring(2, rel, step);
    Spring(3, abs, step);
  }
  BuildLocal();
  Publish(*state);
}

// The input must be copied first: the offset is added to the field of view, and would otherwise
// pile up from pass to pass.
void HeadlookCamera::CameraPass() {
  CopyInput();
  Camera().fieldOfView += Pose(0).z() * kCameraDegreesToRadians;
  ApplyLocalOffset(local_, &Camera().transform);
  ApplyLocalOffset(local_, &Camera().thirdTransform);
  if (auto* view = Owner() != nullptr ? Owner()->LookupInterface<IViewHeadTransform>() : nullptr) {
    view->SetHeadTransform(StackName(), local_);
  }
}

// --- HeadlookTargetBoneActivity --------------------------------------------------------

const UpdatePass<HeadlookTargetBoneActivity, &HeadlookTargetBoneActivity::slot_, float,
                 &HeadlookTargetBoneActivity::Simulate>
    HeadlookTargetBoneActivity::kPass;

HeadlookTargetBoneActivity::HeadlookTargetBoneActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  }
}

// The state's list may still hold the address of entry_, so it must be removed before this object
// goes away, even if Stop was not called.
HeadlookTargetBoneActivity::~HeadlookTargetBoneActivity() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  Unregister();
}

HeadlookState* HeadlookTargetBoneActivity::ShipHeadlook() const {
  return Owner() != nullptr ? Owner()->LookupInterface<HeadlookState>() : nullptr;
}

// The entry is filled before subscribing, since the first Simulate may hand out its address.
void HeadlookTargetBoneActivity::Start() {
  entry_.boneName = DataText(Param(0));
  entry_.lean = ParamFloat(1);
  entry_.fieldOfViewOffset = ParamFloat(2);
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

// The entry is found by address, not bone name, so another activity naming the same bone keeps its
// own. The flag makes repeated calls harmless.
void HeadlookTargetBoneActivity::Unregister() {
  if (!registered_) return;
  registered_ = false;
  if (HeadlookState* state = ShipHeadlook()) {
    HeadlookTargetBone* self = &entry_;
    for (uint32_t i = 0; i < state->targetBones.Count(); ++i) {
      if (state->targetBones[i] == self) {
        state->targetBones.EraseAt(i);
        break;
      }
    }
  }
}

// Acts only when the wish and the registration differ, which prevents duplicate entries. Without a
// view state the bone is wanted; without a HeadlookState the flag stays false and the next pass
// tries again. HeadlookCamera uses element 0, so an appended entry waits behind those already
// listed.
bool HeadlookTargetBoneActivity::Simulate(float) {
  const auto* view = Owner() != nullptr ? Owner()->LookupInterface<IPlayerViewState>() : nullptr;
  const bool wanted = !(view != nullptr && view->IsLookingAround());
  if (wanted == registered_) return false;
  if (!wanted) {
    Unregister();
    return false;
  }
  if (HeadlookState* state = ShipHeadlook()) {
    state->targetBones.Append(&entry_);
    registered_ = true;
  }
  return false;
}

void HeadlookTargetBoneActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  Unregister();
}

// --- OculusCamera ------------------------------------------------------------------------

OculusCamera::~OculusCamera() { Release(); }

// Both Stop and the destructor come here; the flag ensures that one added request is removed once.
void OculusCamera::Release() {
  if (!acquired_) return;
  acquired_ = false;
  if (auto* display = Owner() != nullptr ? Owner()->LookupInterface<IOculus>() : nullptr) {
    display->RemoveCorrectionRequest(kDisplayMode);
  }
}

// The request is added only after joining succeeds, so a failed join leaves nothing to release.
void OculusCamera::Start() {
  auto* display = Owner() != nullptr ? Owner()->LookupInterface<IOculus>() : nullptr;
  const bool present = display != nullptr && display->HasHmd();
  if (!JoinAndSubscribe(present)) return;
  if (present) {
    display->AddCorrectionRequest(kDisplayMode);
    acquired_ = true;
  }
}

void OculusCamera::Stop() {
  Release();
  CameraActivity::Stop();
}

void OculusCamera::CameraPass() {
  auto* display = Owner() != nullptr ? Owner()->LookupInterface<IOculus>() : nullptr;
  if (display == nullptr) return;
  CopyInput();
  CameraSettings& camera = Camera();
  // A copy is needed because the loop below overwrites the camera's rows while they are still
  // being used to rotate the head pose.
  const oMatrix44 below = camera.transform;
  oMatrix44 head = oMatrix44::Identity();
  display->GetHeadPose(&head);
  for (int i = 0; i < 3; ++i) camera.transform.rows[i] = below.TransformVector(head.rows[i]);
  const oVector4 place = below.TransformVector(head.translation) + below.translation;
  camera.transform.translation = oVector4(place.x(), place.y(), place.z(), 1.0f);
  // The display's vertical field of view from its half-angle tangents.
  const float fov = std::atan(display->GetEyeFovUp(0)) + std::atan(display->GetEyeFovDown(0));
  if (fov > 0.0f && std::isfinite(fov)) camera.fieldOfView = fov;
  camera.thirdTransform = head;
  if (auto* view = Owner()->LookupInterface<IViewHeadTransform>()) view->SetDisplayBaseTransform(StackName(), below);

  const GameObjectHandle target = TargetObject();
  if (HeadlookState* headlook = target.GetInterface<HeadlookState>()) {
    // The angles come from the raw head pose, not the combined camera, so the ship's own turning
    // does not count as head travel.
    const oVector4 angles = static_cast<const oMatrix33&>(head).ToEulerAngles();
    const float dy = angles.x() - headlook->lastYaw;
    const float dp = angles.y() - headlook->lastPitch;
    headlook->angularTravel = std::sqrt(dy * dy + dp * dp);
    headlook->lastYaw = angles.x();
    headlook->lastPitch = angles.y();
  }
}
