// IShipControl: the control interface of a ship object (a stand-in
// declaration for the ship flight components to extend): whether the local
// player's character pilots it, and its owned flag. Game thread.
#pragma once

class IShipControl {
 public:
  static constexpr const char* kInterfaceName = "IShipControl";

  // True when the ship's pilot is the local player's character.
  virtual bool IsPilotedByLocalPlayer() const = 0;
  // The owned flag of the control block.
  virtual bool IsOwned() const = 0;

 protected:
  ~IShipControl() = default;
};
