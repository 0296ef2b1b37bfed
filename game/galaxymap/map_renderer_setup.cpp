/*
 * Works out the background target's size, looks up galaxy names, turns weighted nebula entries
 * into a cumulative table for picking, and fills the orientation cache one view slot at a time.
 */
#include "game/galaxymap/map_renderer_setup.h"

#include <cstring>
#include <limits>

namespace map_renderer {

TargetSize OffscreenTargetSize(bool backgroundMode, uint32_t backgroundSize, uint32_t viewWidth, uint32_t viewHeight) {
  if (backgroundMode) return {backgroundSize / 2, backgroundSize / 2};
  return {viewWidth / 2, viewHeight / 2};
}

int32_t ExternalGalaxyIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < 6; ++i) {
    if (std::strcmp(name, kExternalGalaxies[i]) == 0) return i;
  }
  return -1;
}

std::vector<DarkNebulaTemplate> BuildDarkNebulaTemplates(const std::vector<DarkNebulaTemplateEntry>& entries) {
  double total = 0.0;
  for (const DarkNebulaTemplateEntry& entry : entries) total += entry.weight;
  std::vector<DarkNebulaTemplate> templates;
  templates.reserve(entries.size());
  double sum = 0.0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DarkNebulaTemplateEntry& entry = entries[i];
    sum += entry.weight;
    DarkNebulaTemplate t;
    t.index = static_cast<uint32_t>(i);
    t.name = entry.name;
    // Weights 1, 1, 2 give 25, 50, 100. Both sums add in the same order, so with a nonzero total
    // the last entry ends at 100.
    t.cumulative = total != 0.0 ? static_cast<float>(sum * 100.0 / total) : 0.0f;
    t.angleA = entry.angleA * kDegreesToRadians;
    t.angleB = entry.angleB * kDegreesToRadians;
    t.verticalSpread = entry.verticalSpread;
    t.flipPercentage = entry.flipPercentage;
    templates.push_back(std::move(t));
  }
  return templates;
}

const DarkNebulaTemplate* PickNebulaTemplate(const std::vector<DarkNebulaTemplate>& templates, float x) {
  for (const DarkNebulaTemplate& t : templates) {
    // Strictly greater: with 25, 50, 100 a value of 25 picks the second entry. The pointer refers
    // into the caller's vector and lasts only while that is unchanged.
    if (t.cumulative > x) return &t;
  }
  return templates.empty() ? nullptr : &templates.front();
}

void SkyObjectOrientations::Prepare(uint32_t slot, const oMatrix44& camera, uint32_t count) {
  if (slot >= kNoSlot) {
    slot_ = kNoSlot;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    eye_ = oVector4(nan, nan, nan, nan);
    return;
  }
  std::vector<oQuaternion>& orientations = slots_[slot];
  // The camera and count matter only on this first fill; a count of 0 leaves the slot empty, so
  // the next call fills it again.
  if (orientations.empty()) {
    oMatrix33 rotation = camera;
    // Negating two rows keeps the determinant's sign, so the matrix is still a rotation that a
    // quaternion can express.
    rotation.rows[0] = -rotation.rows[0];
    rotation.rows[2] = -rotation.rows[2];
    orientations.assign(count, oQuaternion::FromMatrix(rotation));
  }
  slot_ = slot;
  eye_ = camera.translation;
}

}  // namespace map_renderer
