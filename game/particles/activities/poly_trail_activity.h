// PolyTrailActivity: one cloud trail behind a node of the ship's rig (an
// engine trail). The trail is made on the render side after construction
// (kind 0 in the engine row 1, kind 1 in the weapon row 2, for the local
// player's ship as the renderer's variant) and released there after the
// stop. While started, every frame the emission point (the offset carried
// by the node, else by the rig) is written as the trail's head, the
// emission direction is the ship's velocity (optionally turned about it:
// a steady spin, or a wander of random tilt and spin rates, both faded out
// as the velocity turns away from the ship's z axis) and the trail's
// colour is (alpha, 1, 1, 1) with the alpha parameter held in its range.
// For the first 2.5 s of a player pilot entering the location the
// direction is half the unit velocity.
//
// An activity made while the ship is in supercruise never makes a trail:
// it starts and stops without effect and can be destroyed after its stop.
//
// Record (byte offsets; word 0 is the common first word): 4 rig in the
// parents (byte), 8 node name from a parameter (byte), 12 node-name
// parameter, 16 node name, 20 trail description (its name), 24 alpha
// parameter (0: none), 28/32 alpha minimum and maximum, 36-44 offset,
// 48 trail kind (0 or 1; others make no trail), 52 trail settings (slot of
// the 92-byte cloud trail parameter record; 0: none, no trail), 56 spin
// (byte), 60 spin tilt, 64 spin speed, 68 speed variation, 72 spin jitter,
// 76 wander (byte), 80 wander interval, 84 wander maximum tilt, 88 wander
// tilt rate, 92 wander spin rate.
//
// States: 1 made, waiting for its trail; 2 the trail exists; 3 started; 4
// stop asked, the release pending; 5 released.
//
// Threads: the activity container's and the update hub's thread; the
// trail is made and released by the render hand-over hub (at once for an
// owner that offers none).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/particles/activities/particle_activity.h"

class ILocation;
class ISupercruise;
class ITrailRenderer;
struct TrailHandle;

class PolyTrailActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "PolyTrailActivity";
  static constexpr uint32_t kClassKey = 0x5d791bf2u;
  static constexpr uint32_t kPoolElements = 128;
  static constexpr uint32_t kSettingsBytes = 92;
  static constexpr float kPlayerSeconds = 2.5f;
  static constexpr float kTwoPi = 6.2831855f;
  // |v|^2 at or below this has no direction to turn about.
  static constexpr float kStillSquared = 1.1920929e-7f;
  // The faded tilt and spin vanish at or below this alignment.
  static constexpr float kAlignmentFloor = 0.01f;

  enum State : int32_t { kMade = 1, kTrailExists = 2, kStarted = 3, kReleasing = 4, kReleased = 5 };

  PolyTrailActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PolyTrailActivity() override;

  // Disabled, or the trail exists; else the render thread's wait.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Released; else the render thread's wait.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // The render side: makes (state 1) or releases (state 4) the trail;
  // always leaves its list.
  bool CreateOrRelease(float dt);
  // The trail update; never leaves the list by itself.
  bool Update(float dt);
  // The membership list does nothing per entry.
  bool Member(float) { return false; }

  // The direction for a velocity v on a ship whose z and y axes are given,
  // turned by tilt about the frame's y axis and spin about v.
  static oVector4 TurnedDirection(const oVector4& v, const oVector4& shipY, float tilt, float spin);

  int32_t GetState() const { return state_; }
  bool Enabled() const { return enabled_; }
  bool LocalPlayer() const { return localPlayer_; }
  TrailHandle* Trail() const { return trail_; }
  float SpinPhase() const { return spinPhase_; }
  float SpinRate() const { return spinRate_; }
  float WanderTilt() const { return wanderTilt_; }
  float WanderPhase() const { return wanderPhase_; }
  float WanderTimer() const { return wanderTimer_; }
  float WanderTiltSpeed() const { return wanderTiltSpeed_; }
  float WanderSpinSpeed() const { return wanderSpinSpeed_; }
  float PlayerTimer() const { return playerTimer_; }
  // The last values written to the trail.
  oVector4 LastPoint() const { return lastPoint_; }
  oVector4 LastDirection() const { return lastDirection_; }
  oVector4 LastIntensity() const { return lastIntensity_; }

 private:
  void JoinCreateRelease();
  IKinematicRig* ChosenRig() const { return rigInParents_ ? parentRig_ : rig_; }
  bool PlayerEntering() const;
  void SpinRange(float* low, float* high) const;

  bool rigInParents_ = false;
  bool nodeFromParam_ = false;
  const char* nodeNameParam_ = nullptr;
  const char* nodeName_ = nullptr;
  const char* description_ = nullptr;
  const char* alphaParam_ = nullptr;
  float alphaMin_ = 0.0f;
  float alphaMax_ = 1.0f;
  float offset_[3] = {};
  uint32_t trailKind_ = 0;
  const void* settings_ = nullptr;
  bool spinEnabled_ = false;
  float spinTilt_ = 0.0f;
  float spinSpeed_ = 0.0f;
  float spinSpeedVariation_ = 0.0f;
  float spinJitter_ = 0.0f;
  bool wanderEnabled_ = false;
  float wanderInterval_ = 0.0f;
  float wanderMaxTilt_ = 0.0f;
  float wanderTiltRate_ = 0.0f;
  float wanderSpinRate_ = 0.0f;

  IKinematicRig* parentRig_ = nullptr;
  ITrailRenderer* trails_ = nullptr;
  const ILocation* location_ = nullptr;
  GameObjectHandle pilot_;
  GameObjectHandle check_;
  bool localPlayer_ = false;
  int32_t state_ = 0;
  bool enabled_ = false;
  TrailHandle* trail_ = nullptr;
  const KinematicOutput* node_ = nullptr;
  const float* alpha_ = nullptr;
  float playerTimer_ = 0.0f;
  float spinPhase_ = 0.0f;
  float spinRate_ = 0.0f;
  float wanderTilt_ = 0.0f;
  float wanderPhase_ = 0.0f;
  float wanderTiltSpeed_ = 0.0f;
  float wanderSpinSpeed_ = 0.0f;
  float wanderTimer_ = 10000.0f;
  oVector4 lastPoint_ = oVector4::Zero();
  oVector4 lastDirection_ = oVector4::Zero();
  oVector4 lastIntensity_ = oVector4::Zero();

  UpdateSlot createSlot_;
  UpdateSlot memberSlot_;

  static const UpdatePass<PolyTrailActivity, &PolyTrailActivity::createSlot_, float,
                          &PolyTrailActivity::CreateOrRelease>
      kCreatePass;
  static const UpdatePass<PolyTrailActivity, &PolyTrailActivity::slot_, float, &PolyTrailActivity::Update> kPass;
  static const UpdatePass<PolyTrailActivity, &PolyTrailActivity::memberSlot_, float, &PolyTrailActivity::Member>
      kMemberPass;
};
