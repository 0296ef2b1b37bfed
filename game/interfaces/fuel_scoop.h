// IFuelScoop: a fuel scoop module as the cockpit's fuel scoop gauge reads
// it (declared minimal for the module to implement): whether it is
// scooping and its two efficiency readings. Game thread.
#pragma once

class IFuelScoop {
 public:
  static constexpr const char* kInterfaceName = "IFuelScoop";

  virtual bool IsActive() const = 0;
  virtual float GetEfficiency1() const = 0;
  virtual float GetEfficiency2() const = 0;

 protected:
  ~IFuelScoop() = default;
};
