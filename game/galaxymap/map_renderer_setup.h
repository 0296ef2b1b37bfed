// What the map renderer sets up for its background and its sky objects and
// dark nebulae: the size of the offscreen target, the
// table of named external galaxies, the dark-nebula templates built from the
// settings record (cumulative percentages of their weights, angles in
// radians) with the pick of a template for a value in [0, 100), and the
// per-view cache of sky-object orientations.
//
// Plain data and functions; the cache belongs to one renderer and is used
// on its drawing thread. Bad input: templates whose weights sum to 0 all get
// cumulative percentage 0, so every pick takes the first entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace map_renderer {

// The offscreen target of the galaxy background, half the drawn size: in
// background mode a square of the "GalaxyBackground" size, otherwise the
// view's width and height.
struct TargetSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
TargetSize OffscreenTargetSize(bool backgroundMode, uint32_t backgroundSize, uint32_t viewWidth, uint32_t viewHeight);

// "LMC" 0, "SMC" 1, "Androm" 2, "M33" 3, "NuAndrom" 4, "HIP14083" 5.
inline constexpr const char* kExternalGalaxies[6] = {"LMC", "SMC", "Androm", "M33", "NuAndrom", "HIP14083"};
// The galaxy's index, -1 for any other name (exact comparison).
int32_t ExternalGalaxyIndex(const char* name);

// A template as the settings record gives it (angles in degrees).
struct DarkNebulaTemplateEntry {
  std::string name;
  float weight = 0.0f;
  float angleA = 0.0f;
  float angleB = 0.0f;
  float verticalSpread = 0.0f;
  int32_t flipPercentage = 0;
};

struct DarkNebulaTemplate {
  uint32_t index = 0;
  std::string name;
  float cumulative = 0.0f;  // 100 x (weights 0..i) / (all weights)
  float angleA = 0.0f;      // radians
  float angleB = 0.0f;
  float verticalSpread = 0.0f;
  int32_t flipPercentage = 0;
};

inline constexpr float kDegreesToRadians = 0.017453292f;

std::vector<DarkNebulaTemplate> BuildDarkNebulaTemplates(const std::vector<DarkNebulaTemplateEntry>& entries);
// The first template whose cumulative percentage is greater than x, else the
// first; null for an empty list.
const DarkNebulaTemplate* PickNebulaTemplate(const std::vector<DarkNebulaTemplate>& templates, float x);

// Orientations of the sky objects per view slot (0 and 1; 2 means none). A
// slot is filled once, with one orientation per object listed then (the
// camera's rotation with its first and third rows negated), and keeps them
// from frame to frame.
class SkyObjectOrientations {
 public:
  static constexpr uint32_t kNoSlot = 2;

  // Slot 2 (or above): no current orientations and an eye of NaNs.
  void Prepare(uint32_t slot, const oMatrix44& camera, uint32_t count);

  uint32_t CurrentSlot() const { return slot_; }
  // The current orientations (empty with no slot).
  const std::vector<oQuaternion>& Current() const { return slot_ < kNoSlot ? slots_[slot_] : none_; }
  // Object i's orientation in the current slot, to be turned and kept; null
  // with no slot or no such object.
  oQuaternion* CurrentAt(uint32_t i) {
    return slot_ < kNoSlot && i < slots_[slot_].size() ? &slots_[slot_][i] : nullptr;
  }
  const oVector4& Eye() const { return eye_; }

 private:
  std::vector<oQuaternion> slots_[2];
  std::vector<oQuaternion> none_;
  uint32_t slot_ = kNoSlot;
  oVector4 eye_ = oVector4::Zero();
};

}  // namespace map_renderer
