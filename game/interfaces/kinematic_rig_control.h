// IKinematicRigControl: the rig's mode word, a 32-bit setting the rig keeps
// for whoever drives it (0 when it is made; a viewer sets 0 again for the
// object it shows). Game thread.
#pragma once

#include <cstdint>

class IKinematicRigControl {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigControl";

  virtual void SetMode(uint32_t mode) = 0;
  virtual uint32_t GetMode() const = 0;

 protected:
  ~IKinematicRigControl() = default;
};
