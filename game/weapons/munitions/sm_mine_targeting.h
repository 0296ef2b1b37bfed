// SMMineTargeting: the activity that picks a mine's target. Once a second
// (strictly after each full second), on the machine with authority and
// while the mine is guided, it scans the spatial index within the mine
// seeker's detection range for the nearest object its launcher counts as
// hostile (any live object when the launcher is gone or has no faction)
// and makes it the target; an empty scan clears the target. A
// countermeasure's disruption ends targeting for good.
// The munition's update lists.
#pragma once

#include <cstdint>

#include "game/weapons/munitions/submunition_activity.h"
#include "src/core/maths/vector.h"

class ILocation;
class ILooseOctree;
class IMunitionSteering;

class SMMineTargeting final : public SubmunitionActivity {
 public:
  static constexpr const char* kClassName = "SMMineTargeting";
  static constexpr float kLowest = -3.4028235e38f;
  static constexpr float kScanInterval = 1.0f;

  SMMineTargeting(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SMMineTargeting() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  bool Scan(float dt);
  // The score of a candidate for a mine at `position` with range r.
  float Score(const GameObjectHandle& candidate, oVector4 position, float range) const;

  bool Subscribed() const { return subscribed_; }

  UpdateSlot earlySlot_;

 private:
  ILocation* location_ = nullptr;
  IMunitionSteering* steering_ = nullptr;
  ILooseOctree* index_ = nullptr;
  GameObjectHandle launcher_;
  float range_ = 0.0f;
  bool hasRecord_ = false;
  float scanTimer_ = 0.0f;
  bool subscribed_ = false;
};
