// ILocationMembership: a ship's membership record in its location; its flag
// is set by spawners whose own object is in supercruise (minimal; the
// location owner extends it). Game thread.
#pragma once

class ILocationMembership {
 public:
  static constexpr const char* kInterfaceName = "ILocationMembership";

  virtual void SetFlag(bool flag) = 0;
  virtual bool GetFlag() const = 0;

 protected:
  ~ILocationMembership() = default;
};
