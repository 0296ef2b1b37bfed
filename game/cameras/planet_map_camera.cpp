/*
 * Runs a map camera with two modes that share one set of input controls. SimulationPass reads the
 * controls and updates either the orbit state (azimuth, altitude, distance) or the fly state
 * (position, yaw, pitch); CameraPass then turns the active state into the camera transform and
 * places the view cube's frame. Pick tests the pointer against the cube as the latest CameraPass
 * left it, so it depends on that frame and on the face table BuildCube fills in Start. Controls
 * are held from Start until Stop.
 */
#include "game/cameras/planet_map_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_manager_interface.h"
#include "game/cameras/camera_stack_component.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/camera_stack.h"

// Indexed by the Control enum: Start stores the control named by entry i in controls_[i], so an
// entry added or moved here needs the same change in the enum, or readers quietly get a different
// input.
const char* const PlanetMapCamera::kControlNames[kControlCount] = {"RotateEnabled",
                                                                   "Azimuth",
                                                                   "Altitude",
                                                                   "RadialDistance",
                                                                   "BoxClick",
                                                                   "MouseSelect",
                                                                   "CamYaw",
                                                                   "CamPitch",
                                                                   "RightTrigger_Value",
                                                                   "LeftTrigger_Value",
                                                                   "ToggleFlyThroughCameraController",
                                                                   "ToggleFlyThroughCameraKeyboard",
                                                                   "CameraPitchController",
                                                                   "CameraYawController",
                                                                   "CameraPitchMouse",
                                                                   "CameraYawMouse",
                                                                   "CameraForwardBackController",
                                                                   "CameraLeftRightController",
                                                                   "CameraForwardKeyboard",
                                                                   "CameraLeftKeyboard",
                                                                   "CameraBackKeyboard",
                                                                   "CameraRightKeyboard"};

namespace {

constexpr float kHalfPi = 1.57079633f;

float ClampAltitude(float a) { return std::clamp(a, -kHalfPi, kHalfPi); }

// The rotation rows of heading, pitch and roll.
oMatrix44 RotationOf(float yaw, float pitch, float roll) {
  oRotationTranslation rt;
  rt.rotation = oQuaternion::FromEuler(oVector4(yaw, pitch, roll, 0.0f));
  rt.translation = oVector4::Zero();
  return oMatrix44::FromQuaternionTranslation(rt);
}

// Which side of the edge a to b the point lies on (z of the 2D cross).
float EdgeSide(float ax, float ay, float bx, float by, float px, float py) {
  // The sign tells the side, zero means on the line. For the edge (0,0) to (1,0) and the point
  // (0.5,0.5) the result is 1 * 0.5 - 0 * 0.5 = 0.5; with the point at (0.5,-0.5) it is -0.5.
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

// The starting altitude is taken from the data unclamped; the first Orbit brings it into range,
// and does the same for the starting distance.
PlanetMapCamera::PlanetMapCamera(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words), azimuth_(ParamFloat(10)), altitude_(ParamFloat(9)) {
  UseSimulationPass(0);
}

PlanetMapCamera::~PlanetMapCamera() {
  for (InputControlRef& control : controls_) control.Reset();
}

void PlanetMapCamera::BuildCube() {
  // Normal, then two axes whose cross product is the normal, so that every
  // face winds the same way seen from outside.
  struct FaceAxes {
    oVector4 n, u, v;
    const char* event;
  } const axes[kFaceCount] = {
      {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1), "Galaxy Right Cam"},
      {oVector4(-1, 0, 0), oVector4(0, 0, 1), oVector4(0, 1, 0), "Galaxy Left Cam"},
      {oVector4(0, 0, 1), oVector4(1, 0, 0), oVector4(0, 1, 0), "Galaxy Back Cam"},
      {oVector4(0, 0, -1), oVector4(0, 1, 0), oVector4(1, 0, 0), "Galaxy Front Cam"},
      {oVector4(0, 1, 0), oVector4(0, 0, 1), oVector4(1, 0, 0), "Galaxy Top Cam"},
      {oVector4(0, -1, 0), oVector4(1, 0, 0), oVector4(0, 0, 1), "Galaxy Bottom Cam"},
  };
  const oVector4 h = oVector4::Splat(kCubeHalfSize);
  for (uint32_t i = 0; i < kFaceCount; ++i) {
    const FaceAxes& a = axes[i];
    const oVector4 centre = a.n * h;
    faces_[i].normal = a.n;
    faces_[i].event = a.event;
    // The corners run round the rim, so that Pick can take each neighbouring pair as an edge. For
    // the first face they begin (0.05, -0.05, -0.05), (0.05, 0.05, -0.05); swapping two would make
    // the outline cross itself.
    faces_[i].corners[0] = centre - a.u * h - a.v * h;
    faces_[i].corners[1] = centre + a.u * h - a.v * h;
    faces_[i].corners[2] = centre + a.u * h + a.v * h;
    faces_[i].corners[3] = centre - a.u * h + a.v * h;
  }
}

void PlanetMapCamera::Start() {
  JoinAndSubscribe();
  if (auto* input = Owner() != nullptr ? Owner()->LookupInterface<IInputManager>() : nullptr) {
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
  BuildCube();
}

void PlanetMapCamera::Stop() {
  LeaveAndUnsubscribe();
  for (InputControlRef& control : controls_) control.Reset();
}

// A control without a record reads as zero here and as false in Pressed and Held, so the passes
// need no checks of their own when the input manager or a control is missing.
float PlanetMapCamera::Value(Control c) const {
  const InputControl* record = controls_[c].Record();
  return record != nullptr ? record->value : 0.0f;
}

bool PlanetMapCamera::Pressed(Control c) const {
  const InputControl* record = controls_[c].Record();
  return record != nullptr && record->presses > 0;
}

bool PlanetMapCamera::Held(Control c) const {
  const InputControl* record = controls_[c].Record();
  return record != nullptr && record->down != 0;
}

float PlanetMapCamera::Wrap(float v) {
  if (v > -kWrapHalfSize && v < kWrapHalfSize) return v;
  return v - 2.0f * kWrapHalfSize * std::trunc(v / kWrapHalfSize);
}

// Yaw and pitch are updated first, so the moves below already follow this frame's heading.
// Opposite keys held together cancel out, since each one adds its own step along the rotated axis.
void PlanetMapCamera::Fly(float dt) {
  yaw_ += Value(kAzimuth) * dt * kFlyYawFactor + Value(kYawController) * dt * kStickYawFactor;
  // The stick's pitch is subtracted while the other input is added, so the two turn opposite ways
  // for the same sign. The clamp stops the view from tipping over the vertical.
  pitch_ = ClampAltitude(pitch_ + Value(kAltitude) * dt * kFlyPitchFactor -
                         Value(kPitchController) * dt * kStickPitchFactor);
  const oMatrix44 q = RotationOf(yaw_, pitch_, roll_);
  const float step = kKeyboardSpeed * dt;
  if (Held(kForwardKeyboard)) position_ = position_ + q.TransformVector(oVector4(0.0f, 0.0f, step));
  if (Held(kBackKeyboard)) position_ = position_ - q.TransformVector(oVector4(0.0f, 0.0f, step));
  if (Held(kRightKeyboard)) position_ = position_ + q.TransformVector(oVector4(step, 0.0f, 0.0f));
  if (Held(kLeftKeyboard)) position_ = position_ - q.TransformVector(oVector4(step, 0.0f, 0.0f));
  if (const float v = Value(kForwardBackController); v != 0.0f) {
    position_ = position_ + q.TransformVector(oVector4(0.0f, 0.0f, v * kStickMoveFactor));
  }
  if (const float v = Value(kLeftRightController); v != 0.0f) {
    position_ = position_ + q.TransformVector(oVector4(v * kStickMoveFactor, 0.0f, 0.0f));
  }
}

void PlanetMapCamera::Orbit(float dt) {
  const float altitudeRate = ParamFloat(2) * kCameraDegreesToRadians;
  const float azimuthRate = ParamFloat(3) * kCameraDegreesToRadians;
  const float zoomRate = ParamFloat(4);
  const float minimum = ParamFloat(5);
  // std::clamp is undefined when its upper bound is below its lower one, so data with a maximum
  // under the minimum is reduced to the single distance minimum.
  const float maximum = std::max(minimum, ParamFloat(6));
  // The lock covers just this block; the stick below still rotates. Input here is applied per
  // frame without dt, whereas the stick is a rate and is scaled by it.
  if (Param(11) == 0 && Value(kRotateEnabled) > 0.0f) {
    altitude_ = ClampAltitude(altitude_ + Value(kAltitude) * altitudeRate);
    azimuth_ += Value(kAzimuth) * azimuthRate;
  }
  const float stick = ParamFloat(7) * dt;
  altitude_ = ClampAltitude(altitude_ + Value(kCamPitch) * altitudeRate * stick);
  azimuth_ += Value(kCamYaw) * azimuthRate * stick;
  // The right trigger moves the eye in and the left one out; pulled equally they cancel. With zoom
  // rate 2, trigger factor 0.5, dt 0.1 and the right trigger at 1, the distance falls by 0.1.
  distance_ = std::clamp(distance_ - (Value(kRightTrigger) - Value(kLeftTrigger)) * zoomRate * ParamFloat(8) * dt,
                         minimum, maximum);
  distance_ = std::clamp(distance_ - Value(kRadialDistance) * zoomRate, minimum, maximum);
}

// Two toggles pressed in the same frame flip the mode once, not twice. Each mode keeps its own
// state while the other runs, so leaving fly-through returns to the same orbit, and the first
// flight starts at the origin, not at the orbit's eye.
void PlanetMapCamera::SimulationPass(float dt) {
  if (Pressed(kToggleController) || Pressed(kToggleKeyboard)) flyThrough_ = !flyThrough_;
  if (flyThrough_) {
    Fly(dt);
    return;
  }
  Orbit(dt);
  if (Pressed(kMouseSelect) && Value(kBoxClick) > 0.0f) Pick();
}

void PlanetMapCamera::CameraPass() {
  CopyInput();
  CameraSettings& camera = Camera();
  camera.secondFlag = 0;
  camera.nearDistance = kNearDistance;
  camera.farDistance = kFarDistance;
  oMatrix44& m = camera.transform;
  if (flyThrough_) {
    position_ = oVector4(Wrap(position_.x()), Wrap(position_.y()), Wrap(position_.z()), 0.0f);
    m = RotationOf(yaw_, pitch_, roll_);
    m.translation = oVector4(position_.x(), position_.y(), position_.z(), 1.0f);
    cubeFrame_ = oMatrix44::Identity();
    cubeFrame_.translation = m.translation;
  } else {
    const float a = azimuth_;
    const float b = altitude_;
    const oVector4 up(0.0f, 1.0f, 0.0f);
    // z0 is the horizontal heading; the altitude then tilts it in the vertical plane, which keeps
    // the rows orthonormal with no roll. At azimuth and altitude 0 the rows are the world axes; at
    // altitude π/2 the third row points straight down and the second becomes z0.
    const oVector4 z0(std::sin(a), 0.0f, std::cos(a));
    m.rows[0] = oVector4(std::cos(a), 0.0f, -std::sin(a), 0.0f);
    m.rows[1] = z0 * oVector4::Splat(std::sin(b)) + up * oVector4::Splat(std::cos(b));
    m.rows[2] = z0 * oVector4::Splat(std::cos(b)) - up * oVector4::Splat(std::sin(b));
    // The eye sits behind the origin along the view direction, so the camera looks at the origin
    // from any angle. With both angles 0 and distance 6.2 it is at (0, 0, -6.2).
    const oVector4 eye = m.rows[2] * oVector4::Splat(-distance_);
    m.translation = oVector4(eye.x(), eye.y(), eye.z(), 1.0f);
    cubeFrame_ = oMatrix44::Identity();
    // One unit right, half a unit down and 1.5 ahead of the eye: from (0, 0, -6.2) with zero
    // angles that gives (1, -0.5, -4.7). The rotation stays identity, so the cube keeps to the
    // world axes and shows how the view is turned.
    cubeFrame_.translation =
        m.rows[0] + m.translation - m.rows[1] * oVector4::Splat(0.5f) + m.rows[2] * oVector4::Splat(1.5f);
  }
  camera.objectWeights.ClearReleasingKeys();
}

void PlanetMapCamera::Pick() {
  if (Owner() == nullptr) return;
  const auto* view = Owner()->LookupInterface<IViewHeadTransform>();
  auto* input = Owner()->LookupInterface<IInputManager>();
  auto* trigger = Owner()->LookupInterface<ICameraEventTrigger>();
  float px = 0.0f, py = 0.0f;
  if (view == nullptr || input == nullptr || trigger == nullptr ||
      !input->GetCursorPositionNormalised(&px, &py, false)) {
    return;
  }
  const oVector4 eye = GetCamera()->transform.translation;
  for (const CubeFace& face : faces_) {
    const oVector4 centre = cubeFrame_.TransformPoint(face.normal * oVector4::Splat(kCubeHalfSize));
    // The normal is used without being transformed, which holds only while cubeFrame_ has no
    // rotation. Faces turned away are skipped because their outlines would overlap the visible
    // ones on the screen.
    if (Dot3f(face.normal, eye - centre) <= 0.0f) continue;
    float sx[4], sy[4];
    bool projected = true;
    for (int i = 0; i < 4 && projected; ++i) {
      projected = view->ProjectToScreen(StackName(), cubeFrame_.TransformPoint(face.corners[i]), &sx[i], &sy[i]);
    }
    if (!projected) continue;
    // Inside when on the same side of all four edges (either winding, as
    // the screen may flip it).
    bool positive = true, negative = true;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const float side = EdgeSide(sx[i], sy[i], sx[j], sy[j], px, py);
      // Zero counts for both signs, so a pointer exactly on a shared edge belongs to whichever
      // face comes first in faces_.
      positive = positive && side >= 0.0f;
      negative = negative && side <= 0.0f;
    }
    if (positive || negative) {
      trigger->SendEvent(oStringA(face.event));
      return;
    }
  }
}
