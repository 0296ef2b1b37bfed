// IShipDangerState: whether the ship is in danger, as the HUD's danger
// lamp shows it. Declared minimal here for the ship's flight components to
// implement. Game thread.
#pragma once

class IShipDangerState {
 public:
  static constexpr const char* kInterfaceName = "ShipDangerState";

  virtual bool IsInDanger() const = 0;

 protected:
  ~IShipDangerState() = default;
};
