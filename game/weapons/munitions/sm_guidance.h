// SMGuidance: the activity that makes a munition guided. Early in the frame
// the seeker predicts where the target will be and sets the aim point: it
// leads the target by the fraction h = max(0, 1 - t / 2) of the intercept
// time t at 0.8 x cruise speed (full lead for an immediate intercept, none
// from 2 s on). A countermeasure's disruption makes the munition tumble
// and fly unguided. On the machine with authority it rescans the spatial
// index every retarget interval for the best candidate by a weighted score
// (off-boresight angle, drift from the last known target position,
// distance, signature match and a bonus for the current target). In the
// physics phase the steering law turns the heading toward the aim point at
// the turn rate, scaled down toward the turn falloff for aim points behind.
// The munition's update lists.
#pragma once

#include <cstdint>

#include "game/interfaces/munition_records.h"
#include "game/weapons/munitions/submunition_activity.h"

class ILocation;
class ILooseOctree;
class IMunitionSteering;
struct PhysicsStepArgument;

class SMGuidance final : public SubmunitionActivity {
 public:
  static constexpr const char* kClassName = "SMGuidance";
  static constexpr float kLowest = -3.4028235e38f;
  // The seeker's closing speed, as a fraction of the cruise speed.
  static constexpr float kClosingFraction = 0.8f;
  // Intercepts this far off get no lead (s).
  static constexpr float kLeadHorizon = 2.0f;

  SMGuidance(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SMGuidance() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  bool Seeker(float dt);
  bool Steer(float dt);
  bool PhysicsSteer(const PhysicsStepArgument& step);

  // The score of a candidate object for a munition at `position`.
  float Score(const GameObjectHandle& candidate, oVector4 position) const;

  oVector4 AimPoint() const { return aimPoint_; }
  int32_t Acquisitions() const { return acquisitions_; }
  const float* ReferenceSignatures() const { return reference_; }
  bool Subscribed() const { return subscribed_; }

  UpdateSlot earlySlot_;
  UpdateSlot physicsSlot_;

 private:
  // What every candidate of one scan is scored against: the munition's own
  // object, its current target and its heading, read once for the scan.
  struct ScanFrame {
    GameObjectHandle self;
    GameObjectHandle current;
    oVector4 heading;
  };
  ScanFrame MakeScanFrame() const;
  float ScoreIn(const ScanFrame& frame, const GameObjectHandle& candidate, oVector4 position) const;
  void RecordSignatures(const GameObjectHandle& target);
  void Rescan(oVector4 position);
  oVector4 OwnPosition() const;

  ILocation* location_ = nullptr;
  IMunitionSteering* steering_ = nullptr;
  ILooseOctree* index_ = nullptr;
  MunitionSeekerData seeker_;
  MunitionFlightData flight_;
  bool hasRecords_ = false;
  oVector4 aimPoint_ = oVector4::Zero();
  float retargetTimer_ = 0.0f;
  // Below this cosine a candidate lies plainly outside the cone, with room
  // for the arc cosine's rounding; -2 where no such bound holds.
  float coneRejectCosine_ = -2.0f;
  GameObjectHandle cachedTarget_;
  oVector4 lastKnown_ = oVector4::Zero();
  float reference_[3] = {1.0f, 1.0f, 1.0f};
  int32_t acquisitions_ = 0;
  bool subscribed_ = false;
};
