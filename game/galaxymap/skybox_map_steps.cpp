/*
 * Derives one grid step from a slab thickness and a point budget: thickness 1000 with budget
 * 1250000 gives quotient 1000000 and step 99.
 */
#include "game/galaxymap/skybox_map_steps.h"

#include <cmath>

namespace skybox_map {

uint32_t StepBase(uint64_t thickness, uint64_t budget, uint32_t current) {
  if (budget == 0) return current;
  const uint64_t quotient = thickness * 10000000000ull / (8ull * budget);
  const double root = std::pow(static_cast<double>(quotient), kCubeRootExponent);
  const uint32_t step = root >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(root);
  return step < 1u ? 1u : step;
}

}  // namespace skybox_map
