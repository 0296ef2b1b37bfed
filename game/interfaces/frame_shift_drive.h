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

 protected:
  ~IFrameShiftDrive() = default;
};
