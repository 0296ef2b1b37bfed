// MeshLightMask: once a frame, after the frame's light set is built, the
// mask of the lights that reach each mesh item of the game's icons and
// labels. A single item takes every light with flag B whose planes its
// world sphere is not outside; a list item takes every light with flag A
// that is big enough on it (its radius over its distance to the light
// set's position for lights of kinds 0, 3, 4 and 5, the radius itself for
// others, above the light's size threshold) while the item is within its
// maximum distance, and whose planes its sphere is not outside.
//
// Threads: the frame's update jobs; each call writes only the masks of the
// record it is given. Bad input: a missing transform object counts as the
// identity.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class FrameLightSet;

// An item's own rows and its parent's: world = own carried by the parent.
struct MeshLightTransform {
  oMatrix44 own = oMatrix44::Identity();
  oMatrix44 parent = oMatrix44::Identity();
};

struct MeshLightSingleRecord {
  uint32_t present = 0;
  const MeshLightTransform* transform = nullptr;
  uint32_t itemFlags = 0;              // 0: no item to light
  oVector4 sphere = oVector4::Zero();  // local centre (x, y, z) and radius (w)
  uint32_t mask = 0;
};

struct MeshLightListItem {
  uint32_t present = 0;
  const MeshLightTransform* transform = nullptr;
  oVector4 sphere = oVector4::Zero();
  float maxDistance = 0.0f;
  uint32_t mask = 0;
};

struct MeshLightListRecord {
  uint32_t count = 0;
  MeshLightListItem* items = nullptr;
};

namespace MeshLightMask {

// The world centre of a local point.
oVector4 WorldCentre(const MeshLightTransform* transform, oVector4 local);
void UpdateSingle(MeshLightSingleRecord* record, const FrameLightSet& lights);
void UpdateList(MeshLightListRecord* record, const FrameLightSet& lights);

}  // namespace MeshLightMask
