// IShipTimedState: two time-based state tests of a ship (minimal; the ship
// subsystem extends it). Either one holding caps the ship's radar signal at
// 0.5. Game thread and ping jobs.
#pragma once

class IShipTimedState {
 public:
  static constexpr const char* kInterfaceName = "IShipTimedState";

  virtual bool TestStateA() const = 0;
  virtual bool TestStateB() const = 0;

 protected:
  ~IShipTimedState() = default;
};
