// GalaxyMapFocus: keeps the map renderer's octree focused. A focus on a
// position weighs the level-7 radius by how dense the galaxy is there (dense
// regions shrink it), a focus on a system centres the cells on the system's
// cell with a wide level-7 radius; each rebuilds the octree around the new
// focus.
//
// The level-7 radius is never below 10 LY: a radius of 0 would reject even
// the root holding the focus and a negative one would accept every level-7
// cell with weights out of the levels' order.
//
// Frame threads (the renderer's update), one at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "game/galaxymap/galaxy_octree.h"

class GalaxyMapFocus {
 public:
  static constexpr float kMinLevel7Radius = 10.0f;
  static constexpr float kSystemLevel7Extra = 2560.0f;
  static constexpr float kMinMove = 1.1920929e-7f;

  // The galaxy's density value at a level-0 cell.
  using DensityAt = std::function<float(SystemAddress)>;

  // `radius`: the focus radius r (LY); `level7Weight`: w.
  GalaxyMapFocus(GalaxyOctree& octree, DensityAt density, float radius, float level7Weight)
      : octree_(octree), density_(std::move(density)), radius_(radius), weight_(level7Weight) {}

  // Radii r for levels 0 to 6 and r + 1280 x (1 - f) x w for level 7, where
  // f = (clamp(c - 0.3, 0, 1) x 3.3333333)^2 for the density value c.
  static void PositionRadii(float density, float radius, float level7Weight, float out[8]);

  // Nothing when the position moved less than kMinMove since the last one.
  void FocusOnPosition(oVector4 position);
  // The focus is the minimum corner of the address's cell.
  void FocusOnSystem(SystemAddress address);

  void SetRadius(float radius) { radius_ = radius; }
  void SetLevel7Weight(float weight) { weight_ = weight; }
  SystemAddress FocusSystem() const { return focusSystem_; }
  oVector4 LastPosition() const { return last_; }
  uint32_t Rebuilds() const { return rebuilds_; }

 private:
  GalaxyOctree& octree_;
  DensityAt density_;
  float radius_;
  float weight_;
  oVector4 last_ = oVector4::Zero();
  SystemAddress focusSystem_;
  uint32_t rebuilds_ = 0;
};
