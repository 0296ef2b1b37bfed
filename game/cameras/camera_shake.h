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

#include "galaxy/systems/game_services.h"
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

// CameraShakeSimulation: shakes the cockpit camera by the ship's speed, its
// sideways motion and the shake levels its systems report (cockpit
// feedback, the supercruise drive, module impacts), from the three groups
// of the ship item's camera shake. The ship is the target of the owner's
// target state. Frames without a ship, without physics, or while the frame
// shift drive jumps keep the last offset. It listens to one ship's module
// provider at a time, so that its impact module follows the ship's modules.
class CameraShakeSimulation final : public CameraActivity, public IModuleListener {
 public:
  static constexpr const char* kClassName = "CameraShakeSimulation";
  static constexpr uint32_t kClassKey = 0x45F1C0BFu;

  CameraShakeSimulation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CameraShakeSimulation() override;

  void Start() override;
  void Stop() override;
  void CameraPass() override;
  void SimulationPass(float dt) override;

  // IModuleListener: a change picks the impact module again; the provider's
  // shutdown ends the listening.
  void OnModulesChanged() override;
  void OnProviderShutdown(IModuleProvider* provider) override;
  bool IsListening() const { return provider_ != nullptr; }
  const GameObjectHandle& ImpactModule() const { return impactModule_; }

  // The dead zone: factors below 0.02 are 0, the rest is rescaled to
  // (f - 0.02) / 0.98; f is capped at 1 first.
  static float DeadZone(float factor);

  const oMatrix44& Offset() const { return offset_; }
  bool IsSetUp() const { return setUp_; }
  float SpeedNormaliser() const { return speedNormaliser_; }
  float SidewaysNormaliser() const { return sidewaysNormaliser_; }
  // The factors of the last frame (speed, sideways, intensity).
  float SpeedFactor() const { return speedFactor_; }
  float SidewaysFactor() const { return sidewaysFactor_; }

 private:
  void SetUp(const GameObjectHandle& ship);
  void Listen(IModuleProvider* provider);
  void StopListening();
  void PickImpactModule();

  SineWobble wobbles_[3];
  oVector4 amplitudes_[3];
  float speedNormaliser_ = 0.0f;
  float sidewaysNormaliser_ = 0.0f;
  float speedFactor_ = 0.0f;
  float sidewaysFactor_ = 0.0f;
  GameObjectHandle ship_;
  GameObjectHandle impactModule_;
  IModuleProvider* provider_ = nullptr;  // the listened ship's, while listening
  bool setUp_ = false;
  oMatrix44 offset_ = oMatrix44::Identity();
};

// InertialCameraSimulation: lets the head lag behind the ship's rotation
// and acceleration and widens the field of view with forward speed, from
// the ship item's camera inertia and its flight model's limits, read every
// frame. Data after the common head: the simulation order, the mode (0 lag,
// 1 direct, 2 leaky integration, 3 roll only), the decay (fraction lost a
// second, mode 2) and the gain (modes 1 and 2). While the frame shift drive
// jumps the offsets fade to zero over two seconds.
class InertialCameraSimulation final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "InertialCameraSimulation";
  static constexpr uint32_t kClassKey = 0xA2A7798Bu;
  static constexpr float kFadeSeconds = 2.0f;

  InertialCameraSimulation(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  void Start() override;
  void CameraPass() override;
  void SimulationPass(float dt) override;

  oVector4 Rotation() const { return rotation_; }
  oVector4 Translation() const { return translation_; }
  float FieldOfViewOffset() const { return fieldOfView_; }
  float Strength() const { return strength_; }

 private:
  oVector4 rotation_ = oVector4::Zero();  // yaw, pitch, roll, roll
  oVector4 translation_ = oVector4::Zero();
  float fieldOfView_ = 0.0f;  // degrees
  float strength_ = 1.0f;
  float timer_ = 0.0f;
};
