// LensFlareEffectActivity: lens flares at nodes of the ship's rig (its
// lights), shown while the rig is offered to the views and the owner's
// object is live, their intensity following a parameter.
//
// On start the nodes are bound (the text parameter's value as the only
// name with "node from parameter", else the record's names; names the rig
// does not know are skipped). The first update acquires one flare per node
// from the lens flare renderer with the record's flare settings (made
// hidden until the first visible frame) and writes the record's two values
// into it as its reference intensity and scale. Later updates show or hide
// every flare when the visibility changes and, while visible, move the
// intensity toward min + (max - min) x e, e the input's place between the
// low and the high input (0 when the two are equal), by at most rate x dt
// (at once for a rate not above 0; an input that is not a number leaves it
// as it is), and place every flare at its node, facing along the node's z
// axis. After the stop a release pass lets go of every flare (marked for
// removal).
//
// Record (byte offsets; word 0 is the common first word): 4 rig in the
// parents (byte), 8 node name from a parameter (byte), 12 node-name
// parameter, 16/20 node-name table (text slots) and count, 24 a name (not
// read), 28-111 the flare settings (LensFlareSettings, the cone angle in
// degrees), 112/116 reference intensity and scale, 120 intensity parameter
// (0: none), 124 the parameter is a flag (byte), 128/132 low and high
// input, 136/140 minimum and maximum intensity, 144 intensity rate per
// second.
//
// States: 0 idle, 1 started and waiting to acquire, 2 running, 3 stopping,
// 4 released.
//
// Threads: the activity container's and the update hub's thread; the
// release runs on the render hand-over hub (at once for an owner that
// offers none).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/lighting/lens_flare_records.h"
#include "game/particles/activities/particle_activity.h"

class LensFlareEffectActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "LensFlareEffectActivity";
  static constexpr uint32_t kClassKey = 0xae0d4edbu;
  static constexpr uint32_t kPoolElements = 128;
  static constexpr float kRadiansPerDegree = 0.017453292f;

  enum State : int32_t { kIdle = 0, kStarted = 1, kRunning = 2, kStopping = 3, kReleased = 4 };

  struct Entry {
    const KinematicOutput* node = nullptr;
    LensFlareRef flare;
  };

  LensFlareEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LensFlareEffectActivity() override;

  // The chosen rig is bound; otherwise the report names it.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Idle or released; else the render thread's wait.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  // Leaves the list after the release of state 3.
  bool Update(float dt);
  // Releases every flare; always leaves its list.
  bool Release(float dt);

  // The intensity one step of dt moves to from current toward the target
  // of the input.
  float StepIntensity(float current, float input, float dt) const;

  int32_t GetState() const { return state_; }
  bool Shown() const { return shown_; }
  float Intensity() const { return intensity_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  const LensFlareSettings& Settings() const { return settings_; }

 private:
  IKinematicRig* ChosenRig() const { return rigInParents_ ? parentRig_ : rig_; }
  void JoinRelease();
  void ReleaseFlares();

  bool rigInParents_ = false;
  bool nodeFromParam_ = false;
  const char* nodeNameParam_ = nullptr;
  std::vector<const char*> nodeNames_;
  LensFlareSettings settings_{};
  float referenceIntensity_ = 0.0f;
  float scale_ = 1.0f;
  const char* intensityParam_ = nullptr;
  bool intensityIsFlag_ = false;
  float inputLow_ = 0.0f;
  float inputHigh_ = 0.0f;
  float intensityMin_ = 0.0f;
  float intensityMax_ = 0.0f;
  float intensityRate_ = 0.0f;

  IKinematicRig* parentRig_ = nullptr;
  ILensFlareRenderer* flares_ = nullptr;
  GameObjectHandle check_;
  const float* floatInput_ = nullptr;
  const bool* flagInput_ = nullptr;
  int32_t state_ = kIdle;
  bool shown_ = false;
  float intensity_ = 1.0f;
  std::vector<Entry> entries_;
  UpdateSlot releaseSlot_;

  static const UpdatePass<LensFlareEffectActivity, &LensFlareEffectActivity::slot_, float,
                          &LensFlareEffectActivity::Update>
      kPass;
  static const UpdatePass<LensFlareEffectActivity, &LensFlareEffectActivity::releaseSlot_, float,
                          &LensFlareEffectActivity::Release>
      kReleasePass;
};
