#include "game/cameras/camera_shake.h"

#include "game/cameras/camera_stack_component.h"

void ApplyLocalOffset(const oMatrix44& offset, oMatrix44* camera) {
  const oMatrix44 c = *camera;
  for (int i = 0; i < 3; ++i) camera->rows[i] = c.TransformVector(offset.rows[i]);
  camera->translation = c.TransformVector(offset.translation) + c.translation;
}

oMatrix33 ShakeRotation(oVector4 angles) {
  oMatrix33 m = oMatrix33::Identity();
  m.RotateAboutAxis(oVector4(0.0f, 1.0f, 0.0f, 0.0f), angles.x());
  m.RotateAboutAxis(m.rows[0], angles.y());
  m.RotateAboutAxis(m.rows[2], angles.z());
  return m;
}

SimpleCameraShake::SimpleCameraShake(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  UseSimulationPass(static_cast<int32_t>(Param(2)));
  offset_.translation = oVector4::Zero();
}

oVector4 SimpleCameraShake::Vector(uint32_t first) const {
  return oVector4(ParamFloat(first), ParamFloat(first + 1), ParamFloat(first + 2), 0.0f);
}

void SimpleCameraShake::Start() {
  translation_.Set(Vector(3), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
  translationAmplitude_ = Vector(6);
  rotation_.Set(Vector(9), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
  rotationAmplitude_ = Vector(12) * kCameraDegreesToRadians;
  translation_.Advance(kStartTime);
  rotation_.Advance(kStartTime);
  JoinAndSubscribe();
}

void SimpleCameraShake::SimulationPass(float dt) {
  if (!(dt > 0.0f) || LayerInput() == nullptr) return;
  translation_.Advance(dt);
  rotation_.Advance(dt);
  const oVector4 t = translation_.Evaluate();
  const oVector4 a = rotationAmplitude_ * rotation_.Evaluate();
  static_cast<oMatrix33&>(offset_) = ShakeRotation(a);
  offset_.translation = translationAmplitude_ * t;
  offset_.translation = oVector4(offset_.translation.x(), offset_.translation.y(), offset_.translation.z(), 0.0f);
}

void SimpleCameraShake::CameraPass() {
  CopyInput();
  ApplyLocalOffset(offset_, &Camera().transform);
  ApplyLocalOffset(offset_, &Camera().thirdTransform);
}
