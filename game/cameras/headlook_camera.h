// HeadlookCamera: turns the cockpit view with the pilot's head. In its
// layer it takes the camera from below and applies a local rotation (yaw,
// pitch, roll), an eye displacement and a field-of-view offset. The pose
// springs toward a target from, in order: a registered look-at bone of the
// ship's rig, the head tracker while it tracks, or the ship's normalised
// headlook axes; a paused game springs back to the centre. After a bone
// the tracker path springs for 0.7 s, then follows the tracker exactly.
//
// The pose lives in four 4-float parameters of the owner, which other code
// may read and write: "HeadlookCamYPFov" (yaw, pitch in radians, the
// field-of-view offset in degrees), "HeadlookCamRoll" (lane 0, radians),
// "HeadlookRelDisp" (along the turned axes) and "HeadlookAbsDisp" (along
// the camera's own axes).
//
// Data after the common head: stiffness k, damping ratio, yaw limit,
// pitch-up and pitch-down limits (degrees), the displacement box (minimum,
// maximum, 3 floats each), four curve sets of 10 words (scale, steepness,
// bias for x, y, z; then the three mirror bytes). Game thread.
#pragma once

#include <vector>

#include "game/cameras/camera_activity.h"
#include "game/interfaces/camera_control.h"
#include "src/core/maths/matrix.h"

class HeadlookState;

struct HeadlookCurve {
  float scale = 0.0f;
  float steepness = 0.0f;
  float bias = 0.0f;
  bool mirror = false;

  // d = |s| in [0.0001, 0.999]; scale / (1 + bias e^(-steepness tan(pi d -
  // pi/2))), negated for a negative s when mirrored.
  float Evaluate(float s) const;
};

class HeadlookCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "HeadlookCamera";
  static constexpr uint32_t kClassKey = 0xD4FDBEF5u;
  static constexpr int32_t kSimulationOrder = 2;
  static constexpr float kSnapDelay = 0.7f;
  static constexpr uint32_t kCurveSetWords = 10;
  static constexpr uint32_t kFirstCurveSet = 13;

  HeadlookCamera(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  void Start() override;
  void CameraPass() override;
  void SimulationPass(float dt) override;

  // The target of the headlook axes: (nYaw A, ((B + C)/2) nP^2 + ((B - C)/2) nP).
  static oVector4 AxesTarget(float normalisedYaw, float normalisedPitch, float yawLimit, float pitchUp,
                             float pitchDown);
  // The spring's time step: dt within [1/60, 0.05] s.
  static float SpringTime(float dt);

  // The curve of set (0-3), axis (0-2) from the data.
  HeadlookCurve Curve(uint32_t set, uint32_t axis) const;
  oVector4 CurveSet(uint32_t set, float input) const;

  const oMatrix44& LocalTransform() const { return local_; }
  float SnapTimer() const { return snapTimer_; }
  oVector4 Pose(uint32_t which) const;  // 0 YPFov, 1 Roll, 2 RelDisp, 3 AbsDisp

 private:
  bool BindParameters();
  void Spring(uint32_t which, oVector4 target, float dt);
  void SetPose(uint32_t which, oVector4 value);
  void BuildLocal();
  void Publish(HeadlookState& state);
  // The look-at bone's direction in the ship rig's "Camera" node frame.
  oVector4 BoneDirection(const GameObjectHandle& ship, const char* bone) const;

  std::vector<float>* pose_[4] = {nullptr, nullptr, nullptr, nullptr};
  oVector4 velocity_[4];
  oMatrix44 local_ = oMatrix44::Identity();
  float snapTimer_;
};

// HeadlookTargetBoneActivity: registers its look-at bone with the ship's
// HeadlookState while the player is not looking around himself (the view
// state's query), and takes it away when he is or when it stops.
// Data: header, bone name (text slot), lean (metres), field-of-view
// offset (degrees).
class HeadlookTargetBoneActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "HeadlookTargetBoneActivity";
  static constexpr uint32_t kClassKey = 0x8E55E364u;

  HeadlookTargetBoneActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HeadlookTargetBoneActivity() override;

  void Start() override;
  void Stop() override;
  bool Simulate(float dt);

  bool IsRegistered() const { return registered_; }
  const HeadlookTargetBone& Entry() const { return entry_; }

 private:
  HeadlookState* ShipHeadlook() const;
  void Unregister();

  HeadlookTargetBone entry_;
  UpdateSlot slot_;
  bool registered_ = false;

  static const UpdatePass<HeadlookTargetBoneActivity, &HeadlookTargetBoneActivity::slot_, float,
                          &HeadlookTargetBoneActivity::Simulate>
      kPass;
};

// OculusCamera: puts the head-mounted display's head pose on top of the
// camera from below (rotation and position in that camera's frame; the raw
// pose in the third transform), takes the display's field of view and
// publishes the pose's yaw, pitch and angular travel to the target's
// HeadlookState. Without a display present it joins its layer, acquires
// nothing and runs no pass. Data: the common head only.
class OculusCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "OculusCamera";
  static constexpr uint32_t kClassKey = 0x9EDD70E9u;
  // The display mode acquired and released.
  static constexpr int32_t kDisplayMode = 1;

  using CameraActivity::CameraActivity;
  ~OculusCamera() override;

  void Start() override;
  void Stop() override;
  void CameraPass() override;

  bool DisplayAcquired() const { return acquired_; }

 private:
  void Release();
  bool acquired_ = false;
};
