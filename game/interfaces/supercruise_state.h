// ISupercruiseState: whether a ship flies in supercruise (a minimal
// declaration for the supercruise subsystem to extend). Game thread.
#pragma once

class ISupercruiseState {
 public:
  static constexpr const char* kInterfaceName = "ISupercruiseState";

  virtual bool IsInSupercruise() const = 0;

 protected:
  ~ISupercruiseState() = default;
};
