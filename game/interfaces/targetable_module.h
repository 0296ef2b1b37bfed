// ITargetableModule: what a ship module object says of itself as a combat
// target: whether an attacker may choose the module to shoot at instead of
// the ship that carries it. Game thread.
#pragma once

class ITargetableModule {
 public:
  static constexpr const char* kInterfaceName = "ITargetableModule";

  virtual bool IsTargetable() const = 0;

 protected:
  ~ITargetableModule() = default;
};
