// PlanetMapCamera: the map screens' orbit camera around the origin. The
// orbit turns by azimuth (unlimited) and altitude (within ±π/2) and zooms
// within the data's distances; a fly-through mode instead flies a free
// camera inside a box of ±5 that wraps at its faces. A small view cube
// floats ahead of the eye; clicking one of its faces sends the event that
// switches the map to that fixed view through the object's camera event
// trigger.
//
// Data: header word, `StackName`, `Layer`, altitude rate and azimuth rate
// (degrees per input unit), zoom rate, minimum and maximum distance, stick
// factor and trigger factor (per second), initial altitude and azimuth
// (radians), mouse-rotation lock (non-zero: no rotation by the mouse).
// Game thread.
#pragma once

#include <cstdint>

#include "game/cameras/camera_activity.h"
#include "src/core/input/input_control_ref.h"

class PlanetMapCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "PlanetMapCamera";
  static constexpr uint32_t kClassKey = 0x4EDF6230u;
  static constexpr float kInitialDistance = 6.2f;
  static constexpr float kFlyYawFactor = 0.1f;
  static constexpr float kFlyPitchFactor = 0.1f;
  static constexpr float kKeyboardSpeed = 2.0f;
  static constexpr float kStickYawFactor = 2.0f;
  static constexpr float kStickPitchFactor = 2.0f;
  static constexpr float kStickMoveFactor = 1.0f;
  static constexpr float kWrapHalfSize = 5.0f;
  static constexpr float kCubeHalfSize = 0.05f;
  static constexpr float kNearDistance = 0.1f;
  static constexpr float kFarDistance = 20000.0f;

  enum Control : uint32_t {
    kRotateEnabled,
    kAzimuth,
    kAltitude,
    kRadialDistance,
    kBoxClick,
    kMouseSelect,
    kCamYaw,
    kCamPitch,
    kRightTrigger,
    kLeftTrigger,
    kToggleController,
    kToggleKeyboard,
    kPitchController,
    kYawController,
    kPitchMouse,
    kYawMouse,
    kForwardBackController,
    kLeftRightController,
    kForwardKeyboard,
    kLeftKeyboard,
    kBackKeyboard,
    kRightKeyboard,
    kControlCount
  };
  static const char* const kControlNames[kControlCount];

  struct CubeFace {
    oVector4 normal;
    oVector4 corners[4];
    const char* event;
  };
  static constexpr uint32_t kFaceCount = 6;

  PlanetMapCamera(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PlanetMapCamera() override;

  void Start() override;
  void Stop() override;
  void SimulationPass(float dt) override;
  void CameraPass() override;

  float Azimuth() const { return azimuth_; }
  float Altitude() const { return altitude_; }
  float Distance() const { return distance_; }
  bool FlyThrough() const { return flyThrough_; }
  float FlyPitch() const { return pitch_; }
  oVector4 FlyPosition() const { return position_; }
  void SetFlyPosition(oVector4 position) { position_ = position; }
  const CubeFace& Face(uint32_t i) const { return faces_[i]; }
  const oMatrix44& CubeFrame() const { return cubeFrame_; }
  // A coordinate outside (−5, 5) wrapped back by whole box widths.
  static float Wrap(float v);

 private:
  float Value(Control c) const;
  bool Pressed(Control c) const;
  bool Held(Control c) const;
  void BuildCube();
  void Fly(float dt);
  void Orbit(float dt);
  // The first face facing the eye whose projection holds the pointer sends
  // its event.
  void Pick();

  InputControlRef controls_[kControlCount];
  float azimuth_ = 0.0f;
  float altitude_ = 0.0f;
  float distance_ = kInitialDistance;
  bool flyThrough_ = false;
  oVector4 position_ = oVector4::Zero();
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
  float roll_ = 0.0f;
  CubeFace faces_[kFaceCount] = {};
  oMatrix44 cubeFrame_ = oMatrix44::Identity();
};
