// The settings record of the sensor contacts (the component's prototype
// data; little-endian, byte offsets; 32-bit pointer slots into the resource
// arena):
//   8 displayItemId (u32)  12 placement (i32)
//   16 normal steps (slot to floats)  20 their count (u32)  24 default (u8)
//   28 cruise steps (slot)  32 their count (u32)  36 default (u8)
//   40 cruiseReachSize (f32)  644 nearbyEnabled (u8, 1 enables)
// A field beyond the end of a shorter block reads as zero. A table whose
// floats do not all lie in the arena, or whose values are not finite,
// counts as empty and the reader says why.
// Pure; game thread.
#pragma once

#include <cstdint>

struct RangeStepTable {
  const float* steps = nullptr;
  uint32_t count = 0;
  uint8_t defaultIndex = 0;
};

struct ContactsSettings {
  static constexpr uint32_t kDisplayItemOffset = 8;
  static constexpr uint32_t kPlacementOffset = 12;
  static constexpr uint32_t kNormalStepsOffset = 16;
  static constexpr uint32_t kCruiseStepsOffset = 28;
  static constexpr uint32_t kCruiseReachOffset = 40;
  static constexpr uint32_t kNearbyEnabledOffset = 644;

  uint32_t displayItemId = 0;
  int32_t placement = 0;
  RangeStepTable normal;
  RangeStepTable cruise;
  float cruiseReachSize = 0.0f;
  bool nearbyEnabled = false;
};

// Fills out from the block; false (with the reason) when a table was
// refused, every other field still read.
bool ReadContactsSettings(const void* data, uint32_t bytes, ContactsSettings* out, const char** reason = nullptr);
