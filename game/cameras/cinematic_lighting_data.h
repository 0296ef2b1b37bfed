// The lights a cinematic rig carries, as its "CinematicLightingData"
// resource lists them by the rig point each sits on: described lights (an
// 80-byte description the light service takes as it is), point lights and
// spot lights. The reader checks the block before anything is read: the
// header, every list (count times 84, 24 or 40 bytes) and every point name
// must lie inside it, or nothing is read. It works out what the rig sets on
// each light: colours scaled by the intensity within [0, 100] (a negative
// or undefined intensity counts as 0), and a spot light's cone scale
// 1 / tan(angle / 2) and range. A spot light whose cone angle is not within
// (0, pi) has no usable scale: it is left out, counted and reported in one
// log line for the read.
//
// Functions over the block's bytes: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/cameras/cinematic_track_data.h"
#include "src/core/maths/vector.h"

struct DescribedLightEntry {
  const char* point = nullptr;
  const uint8_t* description = nullptr;  // 80 bytes
  float firstParameter = 0.0f;           // the entry's floats at 24 and 28
  float secondParameter = 0.0f;
};

struct CinematicPointLightEntry {
  const char* point = nullptr;
  oVector4 colour;  // (r, g, b) times the intensity, w 1
  bool flag = false;
};

struct CinematicSpotLightEntry {
  const char* point = nullptr;
  oVector4 colour;
  float parameter = 0.0f;
  float coneAngle = 0.0f;
  float coneScale = 1.0f;
  float baseRange = 0.0f;
  float range = 0.0f;        // base range times the cone scale
  float attenuation = 1.0f;  // (range + 1) squared
  float secondParameter = 0.0f;
};

struct CinematicLighting {
  static constexpr uint32_t kDescribedBytes = 84;
  static constexpr uint32_t kPointBytes = 24;
  static constexpr uint32_t kSpotBytes = 40;
  static constexpr uint32_t kDescriptionBytes = 80;
  static constexpr float kMaxIntensity = 100.0f;

  std::vector<DescribedLightEntry> described;
  std::vector<CinematicPointLightEntry> points;
  std::vector<CinematicSpotLightEntry> spots;
  uint32_t skippedSpots = 0;  // cone angles outside (0, pi)
};

// The data block at slot; false with the reason when anything lies outside.
bool ReadCinematicLighting(const CinematicBlock& block, uint32_t slot, CinematicLighting* out, oStringA* error);
// Colour times the intensity clamped to [0, 100], w 1.
oVector4 ScaledLightColour(float red, float green, float blue, float intensity);
