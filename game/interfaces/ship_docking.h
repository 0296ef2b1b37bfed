// IShipDocking: a ship's docking state as the flight components ask it
// (declared minimal here for the docking component to extend). Game thread.
#pragma once

class IShipDocking {
 public:
  static constexpr const char* kInterfaceName = "IShipDocking";

  // Settled on a pad (docking states 4 to 8).
  virtual bool IsLanded() const = 0;
  virtual bool IsInsideStation() const = 0;
  // Flying the approach to an assigned pad.
  virtual bool IsApproaching() const = 0;
  // Leaving the pad (docking states 8 and 9).
  virtual bool IsLaunching() const = 0;

 protected:
  ~IShipDocking() = default;
};
