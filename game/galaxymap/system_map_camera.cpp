/*
 * Turns one frame of input into new target pitch, yaw, distance and focus; the current state is
 * only read here. ReadParameters has to run before Update, which takes its speeds from the block
 * filled there. The floor raised by ApplyDisplayDepth stays in the controller and is applied again
 * on every Update.
 */
#include "game/galaxymap/system_map_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

SystemMapCameraController::SystemMapCameraController() {
  focusSettle = kFocusSettle;
  zoomSettle = kZoomSettle;
  angleSettle = kAngleSettle;
  // Open limits until the map's settings and extent arrive.
  const float wide = std::numeric_limits<float>::max();
  focusMin = oVector4(-wide, -wide, -wide, 0.0f);
  focusMax = oVector4(wide, wide, wide, 0.0f);
  minPitch = -wide;
  maxPitch = wide;
}

float SystemMapCameraController::DollyInput() const { return std::fabs(inputs.dolly) * dollyScale; }

float SystemMapCameraController::PanInput() const {
  return std::hypot(inputs.translateX, inputs.translateY) * panScale;
}

void SystemMapCameraController::ApplyDisplayDepth(bool displayActive, float nearDepth, float farDepth,
                                                  float mapDistance) {
  if (!displayActive) return;
  // A reversed range counts as zero depth. Near 1, far 3 and mapDistance 2 give 2 + 2 + 0.15 =
  // 4.15. Both values below can only rise, so repeated calls keep the largest m.
  const float m = std::max(farDepth - nearDepth, 0.0f) + mapDistance + kDepthMargin;
  minimumDistance = std::max(m, minimumDistance);
  distanceFloor = std::max(distanceFloor, m);
}

void SystemMapCameraController::SetTargetFocus(const oVector4& focus) {
  target.focus = oVector4(focus.x(), focus.y(), focus.z(), 0.0f);
  centred = true;
}

void SystemMapCameraController::ReadParameters(bool stereo, float ownerDistance) {
  GalaxyMapCameraParameters& p = parameters_;
  p = GalaxyMapCameraParameters();
  p.minDistance = stereo ? 1.0f : 8.0f;
  p.maxDistance = stereo ? 10.0f : 30.0f;
  p.systemDistance = ownerDistance + 4.0f;
  p.pitchSmoothing = 0.2f;
  p.yawSmoothing = 0.2f;
  p.dollySpeed = 2.3f;
  p.minPitch = 1.134464f;
  p.maxPitch = 1.4835298f;
  p.defaultPitch = 1.4835298f;
  p.pitchSpeed = 1.3f;
  p.yawSpeed = 1.3f;
  p.defaultYaw = 0.0f;
  p.focusSmoothing = 0.3f;
  p.translateSpeed = 1.7f;
  p.snapRadius = 1.0f;
  p.snapStrength = 0.3f;
  p.flyToTime = 1.0f;
  stereoDisplay = stereo;
  minDistance = p.minDistance;
  maxDistance = p.maxDistance;
  minPitch = p.minPitch;
  maxPitch = p.maxPitch;
  pitchSmoothing = p.pitchSmoothing;
  yawSmoothing = p.yawSmoothing;
  zoomSmoothing = p.pitchSmoothing;
  focusSmoothing = p.focusSmoothing;
}

void SystemMapCameraController::Update(float dt) {
  const GalaxyMapCameraParameters& p = parameters_;
  // Equal and opposite inputs cancel unless a clamp steps in: 0.5 multiplies by 2^1.15, about
  // 2.22, and -0.5 divides by it.
  target.distance *= std::exp2(inputs.dolly * p.dollySpeed);
  target.pitch += inputs.pitch * p.pitchSpeed;
  target.yaw += inputs.yaw * p.yawSpeed;
  if (std::hypot(inputs.translateX, inputs.translateY) >= kCentredInput) centred = false;
  if (!centred) {
    // The heading uses the current yaw, not the target, so a pan matches the view while a turn is
    // still under way.
    const float sy = std::sin(current.yaw), cy = std::cos(current.yaw);
    const float scale = (1.0f + current.distance) * 0.1f * p.translateSpeed;
    const oVector4 move(scale * (inputs.translateX * cy + inputs.translateY * sy), 0.0f,
                        scale * (-inputs.translateX * sy + inputs.translateY * cy), 0.0f);
    target.focus = target.focus + move;
    if (Length3f(move) < kEpsilon && hasFollowTarget) {
      const oVector4 toTarget = followTarget - target.focus;
      // Closer than 0.5 the cap falls below 1: at 0.1 it is 0.2, so that step covers at most 0.02.
      approach = std::min(approach + approachRate * dt, Length3f(toTarget) / 0.5f);
      target.focus = target.focus + toTarget * oVector4::Splat(approach);
    } else {
      // The player moved the camera (or nothing is followed): the next
      // approach starts afresh.
      approach = 0.0f;
    }
  }
  // Resetting the range discards last frame's raised minimum, so the floor must follow it and
  // Clamp must come last.
  minDistance = stereoDisplay ? 1.0f : 8.0f;
  maxDistance = stereoDisplay ? 10.0f : 30.0f;
  minDistance = std::max(minDistance, distanceFloor);
  Clamp();
}
