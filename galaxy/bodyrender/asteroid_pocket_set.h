// AsteroidPocketSet: the rocks of one cell grouped into asteroid pockets.
// Each pocket is a box of the cell scaled from the cell's extents; its rocks
// are placed class by class without overlap by the seeded placement, and
// their positions collect per size class until the cell's owner hands the
// groups out (EmitGroups) to make the rocks.
//
// Every pocket of a cell is placed with the cell's seed pair, so pockets of
// the same scales get the same arrangement.
//
// The thread that populates the cell. Bad input: density 0 places no rock;
// a class whose radius exceeds every placed sphere gets no rocks; counts
// past the class list are ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"

// The x components of the cell description's three extent vectors.
struct PocketCellExtents {
  float e1 = 0.0f;
  float e2 = 0.0f;
  float e3 = 0.0f;
};

struct AsteroidPocketEntry {
  uint32_t word0 = 0;
  float xzScale = 1.0f;
  float yScale = 1.0f;
  uint32_t word1 = 0;
};

// Takes one placed group of rocks: the size class and the positions of its
// rocks (around the pocket centre).
class IRockGroupListener {
 public:
  virtual void PlaceRockGroup(const oVector4& sizeClass, const std::vector<oVector4>& positions) = 0;

 protected:
  ~IRockGroupListener() = default;
};

class AsteroidPocketSet {
 public:
  struct SizeClass {
    // Radius in lane 0; the other lanes are carried along.
    oVector4 vector;
    std::vector<oVector4> positions;
  };

  // Rocks per pocket at density 1, one per size class.
  std::vector<uint32_t> classBaseCounts;
  std::vector<SizeClass> classes;
  std::vector<AsteroidPocketEntry> pockets;
  // Rocks placed in the whole cell.
  uint32_t placedCount = 0;

  // Clears the placed count and populates every pocket in order.
  void PopulateAll(uint32_t seedA, uint32_t seedB, const PocketCellExtents& cell, float density);
  // Half extent h = (e2 x the x-z scale, e1 x the y scale, e3 x the x-z
  // scale); each class gets trunc(base count x density) attempts (at least
  // 1 for a positive base count and density), placed in the box 0..2h, and
  // takes that many free slots of at least its radius; every slot taken
  // gives a position (slot - h).
  void PopulatePocket(const AsteroidPocketEntry& entry, uint32_t seedA, uint32_t seedB, const PocketCellExtents& cell,
                      float density);
  // Hands every class with its positions to the listener, in class order,
  // then empties the position lists.
  void EmitGroups(IRockGroupListener* listener);

  // The attempt count of one class at a density.
  static uint32_t AttemptsFor(uint32_t baseCount, float density);
};
