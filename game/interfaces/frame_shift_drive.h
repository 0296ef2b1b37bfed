// IFrameShiftDrive: the part of a ship's frame shift drive that its item
// data's set-up reaches (a stand-in declaration for the drive module to
// extend). Game thread.
#pragma once

#include <cstdint>

class IFrameShiftDrive {
 public:
  static constexpr const char* kInterfaceName = "IFrameShiftDrive";

  // Stores the drive's set-up flag.
  virtual void SetSetupFlag(uint32_t value) = 0;
  // True while the drive is in its jump states (4 to 8): camera shakes
  // pause and inertial offsets fade out.
  virtual bool IsJumping() const { return false; }
  // Whether the cockpit camera sits on a module's positioner (the drive's
  // view effects follow it).
  virtual void SetModuleCameraFlag(bool module) { (void)module; }

 protected:
  ~IFrameShiftDrive() = default;
};
