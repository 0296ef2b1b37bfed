// IShipQuitState: what the quit dialog asks of the player's ship, minimal
// for the ship flight subsystem to implement: whether leaving the game now
// has to wait out the dialog's countdown, and the notice that the player
// quits with the given value (1 from the dialog's "yes"). Game thread.
#pragma once

#include <cstdint>

class IShipQuitState {
 public:
  static constexpr const char* kInterfaceName = "IShipQuitState";
  virtual bool NeedsQuitCountdown() const = 0;
  virtual void NotifyQuit(int32_t value) { (void)value; }

 protected:
  ~IShipQuitState() = default;
};
