// Camera shake: activities that add motion to the camera coming up from the
// layers below. The simulation pass (with the frame time) builds a local
// offset, rotation rows and a translation; the camera pass copies the
// layer's input camera and applies the offset in the camera's own frame,
// to the camera transform and to the third transform alike.
//
// SimpleCameraShake plays a shake from its data record (after the common
// head: the simulation pass's order; translation frequency scales x, y, z;
// translation amplitudes x, y, z in metres; rotation frequency scales x,
// y, z; rotation amplitudes x, y, z in degrees). Its two wobbles start 60 s
// into their waves. Game thread.
#pragma once

#include "game/cameras/camera_activity.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/sine_wobble.h"

// The nine waves every camera wobble is made of.
inline constexpr uint32_t kCameraWaveCount = 9;
inline constexpr float kCameraWaveFrequencies[kCameraWaveCount] = {0.44f, 1.0f,  2.56f, 1.465f, 1.91f,
                                                                   3.11f, 5.23f, 7.34f, 10.0f};
inline constexpr float kCameraWaveAmplitudes[kCameraWaveCount] = {0.1f, 0.2f, 0.4f, 0.6f, 1.0f, 0.6f, 0.4f, 0.2f, 0.1f};

// new = offset x camera: the offset's rows and translation taken in the
// camera's frame.
void ApplyLocalOffset(const oMatrix44& offset, oMatrix44* camera);
// Identity turned about (0, 1, 0) by a.x, then about the new first row by
// a.y, then about the new third row by a.z.
oMatrix33 ShakeRotation(oVector4 angles);

class SimpleCameraShake final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "SimpleCameraShake";
  static constexpr uint32_t kClassKey = 0xCA6691A4u;
  static constexpr float kStartTime = 60.0f;

  SimpleCameraShake(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  void Start() override;
  void CameraPass() override;
  void SimulationPass(float dt) override;

  const oMatrix44& Offset() const { return offset_; }
  const SineWobble& TranslationWobble() const { return translation_; }

 private:
  oVector4 Vector(uint32_t first) const;

  SineWobble translation_;
  SineWobble rotation_;
  oVector4 translationAmplitude_;
  oVector4 rotationAmplitude_;  // radians
  oMatrix44 offset_ = oMatrix44::Identity();
};
