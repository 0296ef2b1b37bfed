// IFuelScoop: a ship's fuel scoop. The cockpit's fuel scoop gauge reads a
// scoop module's working flag and its two efficiency readings; the ship's
// scoop controller answers whether it scoops now, the share of its rate it
// reaches (0..1) and the fuel it takes a second. Each implementer answers
// what it knows; the rest read false or 0. Game thread.
#pragma once

class IFuelScoop {
 public:
  static constexpr const char* kInterfaceName = "IFuelScoop";

  virtual bool IsActive() const { return false; }
  virtual float GetEfficiency1() const { return 0.0f; }
  virtual float GetEfficiency2() const { return 0.0f; }
  virtual bool IsScooping() const { return false; }
  virtual float GetScoopRate() const { return 0.0f; }
  virtual float GetFuelRate() const { return 0.0f; }

 protected:
  ~IFuelScoop() = default;
};
