// The settings record of the sensor contacts (the component's prototype
// data; little-endian, byte offsets; 32-bit pointer slots into the resource
// arena):
//   8 displayItemId (u32)  12 placement (i32)
//   16 normal steps (slot to floats)  20 their count (u32)  24 default (u8)
//   28 cruise steps (slot)  32 their count (u32)  36 default (u8)
//   40 cruiseReachSize (f32)  44 bodySphereRatio  48 bodyNearRatio
//   52 sizeScale  56 luminanceFactor  60 pulseCycle  64 pulseSpeed (f32)
//   68, 244, 420 colour tables A, B and C (11 RGBA float colours each)
//   612 rockColour (RGBA)  636 pulseRateIncoming  640 pulseRateHeld (f32)
//   644 nearbyEnabled (u8, 1 enables)
// A field beyond the end of a shorter block reads as zero. A table whose
// floats do not all lie in the arena, or whose values are not finite,
// counts as empty and the reader says why.
// Pure; game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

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
  static constexpr uint32_t kBodySphereRatioOffset = 44;
  static constexpr uint32_t kColoursAOffset = 68;
  static constexpr uint32_t kColoursBOffset = 244;
  static constexpr uint32_t kColoursCOffset = 420;
  static constexpr uint32_t kRockColourOffset = 612;
  static constexpr uint32_t kPulseRateIncomingOffset = 636;
  static constexpr uint32_t kNearbyEnabledOffset = 644;
  // Colour indices 0-10: the contact categories, 7-9 the cruise bodies.
  static constexpr uint32_t kColourCount = 11;

  uint32_t displayItemId = 0;
  int32_t placement = 0;
  RangeStepTable normal;
  RangeStepTable cruise;
  float cruiseReachSize = 0.0f;
  float bodySphereRatio = 0.0f;
  float bodyNearRatio = 0.0f;
  float sizeScale = 0.0f;
  float luminanceFactor = 0.0f;
  float pulseCycle = 0.0f;
  float pulseSpeed = 0.0f;
  oVector4 coloursA[kColourCount] = {};
  oVector4 coloursB[kColourCount] = {};
  oVector4 coloursC[kColourCount] = {};
  oVector4 rockColour = oVector4::Zero();
  float pulseRateIncoming = 0.0f;
  float pulseRateHeld = 0.0f;
  bool nearbyEnabled = false;
};

// Fills out from the block; false (with the reason) when a table was
// refused or a display value is not a finite number (that value reads as
// zero), every other field still read.
bool ReadContactsSettings(const void* data, uint32_t bytes, ContactsSettings* out, const char** reason = nullptr);
