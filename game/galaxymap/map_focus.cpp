/*
 * Rebuilds the octree around a position or a system's cell, differing in how the level-7 radius is
 * chosen.
 */
#include "game/galaxymap/map_focus.h"

#include <algorithm>

void GalaxyMapFocus::PositionRadii(float density, float radius, float level7Weight, float out[8]) {
  // Density 0.45 gives d = 0.15, s = 0.5 and f = 0.25; radius 100 and weight 1 then make 100 + 10
  // x 0.75 x 128 = 1060.
  const float d = std::clamp(density - 0.3f, 0.0f, 1.0f);
  const float s = d * 3.3333333f;
  const float f = s * s;
  for (uint32_t i = 0; i < 7; ++i) out[i] = radius;
  // 1 - f turns negative above a density of 0.6; the radius stays >= 10 LY.
  const float level7 = radius + 10.0f * (1.0f - f) * level7Weight * 128.0f;
  out[7] = level7 > kMinLevel7Radius ? level7 : kMinLevel7Radius;  // NaN too
}

void GalaxyMapFocus::FocusOnPosition(oVector4 position) {
  const oVector4 delta = position - last_;
  // A skipped call leaves last_ alone, so tiny moves add up until one rebuilds.
  if (Length3f(delta) < kMinMove) return;
  last_ = position;
  const float c = density_ ? density_(SystemAddress::CellFromPosition(position, 0)) : 0.0f;
  float radii[8];
  PositionRadii(c, radius_, weight_, radii);
  octree_.Rebuild(OctreeFocusRegion::FromFocus(position, radii));
  ++rebuilds_;
}

void GalaxyMapFocus::FocusOnSystem(SystemAddress address) {
  focusSystem_ = address;
  float radii[8];
  for (uint32_t i = 0; i < 7; ++i) radii[i] = radius_;
  radii[7] = radius_ + kSystemLevel7Extra;
  const oVector4 corner = address.CellPart().CellOriginLY();
  octree_.Rebuild(OctreeFocusRegion::FromFocus(corner, radii));
  ++rebuilds_;
}
