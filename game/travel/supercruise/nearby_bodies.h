// The list of a star system's bodies by distance from the ship, for the
// ship's hazard code (the nearest star): every body but rings and belts, in
// body-table order, named "Unknown" until the body has a name, with its
// position (the origin of its composed frame), its distance from the ship
// and one characteristic (a star's temperature, value kind 0; a planet's
// first generator value, value kind 1; else -1), sorted by distance: a
// quick sort about the median of the first, middle and last entries that
// sorts ranges under 16 entries by insertion (equal distances keep their
// order there).
//
// Pure; any thread that holds the system.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/supercruise.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class StarSystem;

namespace supercruise {

void CollectNearbyBodies(const StarSystem& system, const oVector3d& shipPosition, std::vector<NearbyBody>* out);
// The sort the list uses (by distance, ascending).
void SortNearbyBodies(std::vector<NearbyBody>* entries);

}  // namespace supercruise
