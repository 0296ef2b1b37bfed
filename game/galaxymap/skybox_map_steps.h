// The step base of the skybox map's Milky Way set A: the grid step (light
// years) that spreads a point budget over the set's slab, the cube root of
// thickness x 10^10 / (8 x budget) in unsigned 64-bit arithmetic, truncated.
// A budget of 0 keeps the current step base, and a step is at least 1 LY, so
// the layer job always advances.
#pragma once

#include <cstdint>

namespace skybox_map {

// The exponent of the cube root: the double nearest one third (just below
// it), so that exact cubes truncate one lower: 64 gives 3, 1000 gives 9.
inline constexpr double kCubeRootExponent = 0.3333333333333333;

uint32_t StepBase(uint64_t thickness, uint64_t budget, uint32_t current);

}  // namespace skybox_map
