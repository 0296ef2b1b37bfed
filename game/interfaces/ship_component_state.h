// IShipComponentState: the state of the ship component whose sound the
// cockpit mix follows, as a fraction; the value only counts while it is
// valid. Game thread.
#pragma once

class IShipComponentState {
 public:
  static constexpr const char* kInterfaceName = "IShipComponentState";

  virtual bool IsValid() const = 0;
  // From 0 to 1.
  virtual float GetFraction() const = 0;

 protected:
  ~IShipComponentState() = default;
};
