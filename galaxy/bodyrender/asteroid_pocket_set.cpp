/*
 * Fills the size classes with rock positions pocket by pocket and hands them out. PopulatePocket
 * places spheres, claims one slot per attempt and appends to the class lists. EmitGroups empties
 * those lists, so it has to run between two populates or the old rocks stay in.
 */
#include "galaxy/bodyrender/asteroid_pocket_set.h"

#include "galaxy/bodydata/rock_slot_table.h"
#include "galaxy/bodyrender/rock_placement.h"

uint32_t AsteroidPocketSet::AttemptsFor(uint32_t baseCount, float density) {
  // Truncated with a floor of one: 10 at density 0.25 gives 2, and 3 at density 0.1 gives 1.
  const double scaled = static_cast<double>(baseCount) * static_cast<double>(density);
  uint32_t attempts = scaled > 0.0 ? static_cast<uint32_t>(scaled) : 0;
  if (attempts == 0 && baseCount > 0 && density > 0.0f) attempts = 1;
  return attempts;
}

void AsteroidPocketSet::PopulateAll(uint32_t seedA, uint32_t seedB, const PocketCellExtents& cell, float density) {
  placedCount = 0;
  for (const AsteroidPocketEntry& entry : pockets) PopulatePocket(entry, seedA, seedB, cell, density);
}

void AsteroidPocketSet::PopulatePocket(const AsteroidPocketEntry& entry, uint32_t seedA, uint32_t seedB,
                                       const PocketCellExtents& cell, float density) {
  const oVector4 h(cell.e2 * entry.xzScale, cell.e1 * entry.yScale, cell.e3 * entry.xzScale, 0.0f);
  std::vector<oVector4> classVectors;
  std::vector<uint32_t> attempts;
  for (size_t i = 0; i < classes.size(); ++i) {
    classVectors.push_back(classes[i].vector);
    attempts.push_back(AttemptsFor(i < classBaseCounts.size() ? classBaseCounts[i] : 0, density));
  }
  RockPlacement placement(seedA, seedB, h * 2.0f);
  placement.Place(classVectors, attempts);
  RockSlotTable slots(placement.Placed());
  for (size_t i = 0; i < classes.size(); ++i) {
    for (uint32_t a = 0; a < attempts[i]; ++a) {
      // The classes draw from one table in order, so an earlier class can use up slots that a
      // later one would fit.
      const oVector4 slot = slots.Take(classes[i].vector.x());
      // w is -1 when no free slot fits; the attempt then adds no rock.
      if (!(slot.w() > 0.0f)) continue;
      // Shifts from the box 0..2h to the pocket centre: x = 30 with h.x = 20 becomes 10.
      classes[i].positions.push_back(oVector4(slot.x() - h.x(), slot.y() - h.y(), slot.z() - h.z(), slot.w()));
      ++placedCount;
    }
  }
}

void AsteroidPocketSet::EmitGroups(IRockGroupListener* listener) {
  for (SizeClass& c : classes) {
    if (listener != nullptr) listener->PlaceRockGroup(c.vector, c.positions);
    c.positions.clear();
  }
}
