// The star appearance record and the service that builds it for a star
// (the scene's star appearance component): the render objects of stars
// read their surface, corona, glow and flare values from it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "src/core/text/string.h"

class StarBody;

// The record: the 162 words (floats but for word 99's first byte, a bool;
// words 7 and 55 hold 0) and the two names beside them.
struct StarAppearanceRecord {
  static constexpr uint32_t kWords = 162;
  uint32_t words[kWords] = {};
  oStringA effectName;
  oStringA flareName;
  // The names "Default"'s words 57-61 point at: the two surface materials
  // (surface, hotspots), then the three parameter sets (corona, glare,
  // edge). Words 57-61 themselves keep the data's slots.
  static constexpr uint32_t kMaterialNames = 5;
  oStringA materialNames[kMaterialNames];

  float Float(uint32_t index) const {
    float value = 0.0f;
    if (index < kWords) std::memcpy(&value, &words[index], sizeof value);
    return value;
  }
  void SetFloat(uint32_t index, float value) {
    if (index < kWords) std::memcpy(&words[index], &value, sizeof value);
  }
};

class IStarAppearance {
 public:
  static constexpr const char* kInterfaceName = "IStarAppearance";
  // Replaces *record (and its names) with the star's appearance; false when
  // the "Default" star resource is not there (the record stays as it was).
  virtual bool BuildStarAppearance(const StarBody& star, std::unique_ptr<StarAppearanceRecord>* record) = 0;

 protected:
  ~IStarAppearance() = default;
};
