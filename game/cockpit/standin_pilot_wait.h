// StandInWaitForLocalPilot: a stand-in for the ship's own pilot states until
// the ship's state machines are built. It blocks while the ship is not
// flown by the local player, so the state after it (the player's ship
// control) runs only on the local player's ship, not on the ships of other
// pilots that this machine shows. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IShipControl;

class StandInWaitForLocalPilot final : public Activity {
 public:
  static constexpr const char* kClassName = "StandInWaitForLocalPilot";
  static constexpr uint32_t kPoolElements = 20;

  StandInWaitForLocalPilot(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  // While the ship has no control block or another pilot.
  bool IsBlocking() const override;

 private:
  const IShipControl* control_;
};
