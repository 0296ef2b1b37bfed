// IJumpRangeFunction: the frame shift drive's range function for a drive
// item other than the one fitted: the range of the ship at a mass and a
// fuel load were that item's jump record fitted, through the ship's own
// tank (the outfitting summary's what-if ranges). Offered by the ship's
// drive component beside IFrameShiftDrive. Game thread.
#pragma once

class ItemHandle;

class IJumpRangeFunction {
 public:
  static constexpr const char* kInterfaceName = "IJumpRangeFunction";

  // Light years; 0 for an item that is no usable drive.
  virtual float GetRangeWith(const ItemHandle& drive, float mass, float fuel) const = 0;

 protected:
  ~IJumpRangeFunction() = default;
};
