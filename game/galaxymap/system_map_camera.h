// The system map's orbit camera: the map camera base with the system map's
// settle thresholds (the focus and zoom land on their targets within 0.01,
// the angles within 0.001), its five analogue inputs and what the map asks
// of them, the minimum distance a head-mounted display's depth range
// needs, and the focus a picked body sets ("centred" until the player
// moves the camera).
//
// Angle 1 is the base's pitch and angle 2 its yaw; the transform is the
// base's (the camera looks along row 2 and sits the zoom behind the focus).
//
// Game thread (the map's frame update).
#pragma once

#include "game/galaxymap/map_camera_controller.h"

class SystemMapCameraController final : public MapCameraController {
 public:
  static constexpr const char* kViewName = "SystemMapView";
  static constexpr float kFocusSettle = 0.01f;
  static constexpr float kZoomSettle = 0.01f;
  static constexpr float kAngleSettle = 0.001f;
  // The camera pass's planes.
  static constexpr float kNearPlane = 0.1f;
  static constexpr float kFarPlane = 500000.0f;
  // Added to the depth range and the map's distance value.
  static constexpr float kDepthMargin = 0.15f;

  // The inputs of one frame.
  struct Inputs {
    float dolly = 0.0f;       // "CamDolly"
    float translateX = 0.0f;  // "TranslateX"
    float translateY = 0.0f;  // "TranslateY"
    float pitch = 0.0f;       // "CamPitch"
    float yaw = 0.0f;         // "CamYaw"
  };

  // Below this length of the two translation inputs a picked body keeps
  // the camera centred on it.
  static constexpr float kCentredInput = 0.1f;

  SystemMapCameraController();

  // The map's settings (it has no prototype block): MinDistance 8 and
  // MaxDistance 30 (1 and 10 on a stereo display), SystemDistance the
  // owner's value + 4, PitchSmoothing 0.2 (the yaw's and the zoom's too),
  // DollySpeed 2.3, MinPitch 65 and MaxPitch = DefaultPitch 85 degrees,
  // PitchSpeed 1.3, FocusSmoothing 0.3, TranslateSpeed 1.7, SnapRadius 1,
  // SnapStrength 0.3, FlyToTime 1, the default yaw and the home values 0.
  void ReadParameters(bool stereoDisplay, float ownerDistance);
  const GalaxyMapCameraParameters& Parameters() const { return parameters_; }

  // The input step: the dolly scales the target distance by 2^(dolly x
  // DollySpeed) and the angle inputs turn the targets by PitchSpeed; the
  // translation inputs clear "centred" from 0.1 on and, while it is clear,
  // move the target focus along the current heading by (1 + distance) x
  // 0.1 x TranslateSpeed. Without such a move the focus approaches the
  // followed point: the approach fraction grows by its rate x dt (at most
  // the point's distance / 0.5) and the target moves that fraction of the
  // way there. Then the distance range of the display mode and the clamps.
  void Update(float dt) override;

  // |dolly| x the dolly scale.
  float DollyInput() const;
  // The length of (TranslateX, TranslateY) x the pan scale.
  float PanInput() const;
  bool IsTurning1() const { return pitchSpeed > 0.0f; }
  bool IsTurning2() const { return yawSpeed > 0.0f; }
  // Turning about either axis, zooming or moving the focus.
  bool IsMoving() const { return IsTurning1() || IsTurning2() || zoomSpeed > 0.0f || focusSpeed > 0.0f; }

  // The readiness rule: with the display active, m = max(far - near, 0) +
  // mapDistance + 0.15 raises the minimum distance and the distance floor
  // to at least m; with it inactive nothing changes.
  void ApplyDisplayDepth(bool displayActive, float nearDepth, float farDepth, float mapDistance);

  // A picked body: the target focus moves onto it and the camera holds
  // there (centred) until translation input clears it.
  void SetTargetFocus(const oVector4& focus);

  Inputs inputs;
  // The point the camera drifts to while the player leaves it alone (the
  // map's hovered body).
  bool hasFollowTarget = false;
  oVector4 followTarget = oVector4::Zero();
  float approach = 0.0f;
  float approachRate = 0.0f;
  bool stereoDisplay = false;
  float dollyScale = 0.0f;
  float panScale = 0.0f;
  float minimumDistance = 0.0f;
  float distanceFloor = 0.0f;
  bool centred = false;

 private:
  GalaxyMapCameraParameters parameters_;
};
