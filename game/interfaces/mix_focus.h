// IMixFocus: how much of the player's attention is on an object, as the
// object's mix hears it. Weapon impacts start its pulses: pulse A on the
// ship whose shot hit the player's ship, pulse B on a ship the player's
// shot hit. Callers find it through the object's handle; on the player's
// own ship both pulses do nothing. Game thread.
#pragma once

class IMixFocus {
 public:
  static constexpr const char* kInterfaceName = "IMixFocus";

  virtual void StartPulseB() = 0;
  virtual void StartPulseA() = 0;

 protected:
  ~IMixFocus() = default;
};
