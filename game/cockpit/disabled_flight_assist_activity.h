// DisabledFlightAssistActivity: the malfunction that takes flight assist
// away from a ship. Start raises the control block's flightAssistDisabled
// flag, which the flight controller reads as assist off whatever the pilot's
// switch says; Stop lowers it again. The block is found through the owner's
// provider chain (its object, then its ancestors); without one the fault
// does nothing. No data, no update. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IShipControl;

class DisabledFlightAssistActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "DisabledFlightAssistActivity";
  static constexpr uint32_t kClassKey = 0xd640c39fu;
  static constexpr uint32_t kPoolElements = 20;

  DisabledFlightAssistActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  IShipControl* control_;
};
