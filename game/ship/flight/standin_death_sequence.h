// StandInDeathSequence: stands in for a ship's death sequence, which the
// ship's "Dying" operation mode starts once its destruction has deferred
// the kill of its object, until ship items carry machines that play it.
// On the machine with the ship's authority, once the ship's operation mode
// is "Dying", it waits the settings' time and then kills the ship's object
// (a plain kill, which the ship's kill filter lets through), so that what
// waited on the ship (an attacker's duty, a group) sees it go. Without an
// operation mode nothing happens.
//
// Settings: +0 f32, the seconds from the start of dying to the kill (not
// a finite number, or below 0: at once). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

class IOperationMode;

class StandInDeathSequence final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInDeathSequence";
  static constexpr uint32_t kPoolElements = 32;
  // IOperationMode's "Dying".
  static constexpr int32_t kDyingMode = 5;

  StandInDeathSequence(GameObject* owner, const void* data);
  ~StandInDeathSequence() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);
  float Delay() const { return delay_; }
  bool Killed() const { return killed_; }

 private:
  const IOperationMode* mode_ = nullptr;
  float delay_ = 0.0f;
  float dying_ = 0.0f;
  bool killed_ = false;
  SubscriberSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<StandInDeathSequence, &StandInDeathSequence::slot_, float, &StandInDeathSequence::Update>
      kPass;
};
