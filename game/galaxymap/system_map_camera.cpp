#include "game/galaxymap/system_map_camera.h"

#include <algorithm>
#include <cmath>

SystemMapCameraController::SystemMapCameraController() {
  focusSettle = kFocusSettle;
  zoomSettle = kZoomSettle;
  angleSettle = kAngleSettle;
}

float SystemMapCameraController::DollyInput() const { return std::fabs(inputs.dolly) * dollyScale; }

float SystemMapCameraController::PanInput() const {
  return std::hypot(inputs.translateX, inputs.translateY) * panScale;
}

void SystemMapCameraController::ApplyDisplayDepth(bool displayActive, float nearDepth, float farDepth,
                                                  float mapDistance) {
  if (!displayActive) return;
  const float m = std::max(farDepth - nearDepth, 0.0f) + mapDistance + kDepthMargin;
  minimumDistance = std::max(m, minimumDistance);
  distanceFloor = std::max(distanceFloor, m);
}

void SystemMapCameraController::SetTargetFocus(const oVector4& focus) {
  target.focus = oVector4(focus.x(), focus.y(), focus.z(), 0.0f);
  centred = true;
}
