// EjectCargoActivity: throws random cargo units out through the cargo
// hatch, one at a time at a fixed interval while the hatch doors are open
// or the hatch stands in its malfunction state (which the activity asks
// for as it starts).
// It runs on the hatch module's object (which answers ICargoHatch and
// IModuleState; the ship's ICargoContainer is found through the module's
// parents). The count is the hatch's pending eject count when it holds one,
// else a random number between the block's limits or between two fractions
// of the units held. Mission cargo is never thrown.
//
// Block fields after the header word: maxCount, minCount, fractionMode
// (byte), minFraction, maxFraction, launchA, launchB, coneAngle (degrees),
// launchC, interval (seconds). Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class ICargoContainer;
class ICargoHatch;
class IModuleState;

class EjectCargoActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "EjectCargoActivity";

  EjectCargoActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~EjectCargoActivity() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override { return remaining_ != 0; }
  float GetFloat() const override { return 0.0f; }
  int32_t GetInt() const override { return 0; }
  void Stop() override;

  // The frame update; true once nothing remains to throw.
  bool Update(float dt);

  uint32_t Remaining() const { return remaining_; }
  float Timer() const { return timer_; }
  bool Subscribed() const { return slot_.GetState() != SubscriberSlot::kNone; }

  SubscriberSlot slot_;

 private:
  ICargoContainer* cargo_ = nullptr;
  ICargoHatch* hatch_ = nullptr;
  IModuleState* state_ = nullptr;
  uint32_t remaining_ = 0;
  float timer_ = 0.0f;
  bool lastOn_ = false;
};
