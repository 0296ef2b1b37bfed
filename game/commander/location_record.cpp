/*
 * Gives a location record its own module block at construction, tests whether its place is usable,
 * and clears it.
 */
#include "game/commander/location_record.h"

#include <cmath>

commander::LocationRecord::LocationRecord() : moduleBlock(std::make_shared<ShipModuleBlock>()) {}

bool commander::LocationRecord::IsSet() const {
  const double* origin = frame.matrix.rows[3];
  return frame.frameKey != 0 && std::isfinite(origin[0]) && std::isfinite(origin[1]) && std::isfinite(origin[2]);
}

// Leaves moduleBlock alone, so copies go on sharing it.
void commander::LocationRecord::Reset() {
  frame = DoubleTransform();
  bodyKey[0] = 0;
  bodyKey[1] = 0;
  docked = false;
  items.clear();
  hullName = oStringA();
  secondName = oStringA();
  shipRecord.reset();
}
