// RockPlacement: the seeded dart throwing that fills a box with
// non-overlapping spheres, class by class (a class is a radius in lane 0),
// for the rocks of ring cells, clusters and pockets. Each class gets exactly
// its attempt count of draws: a centre uniform in [h, size - h] per axis
// (h = 1.001 r; MT19937 draws for z, then y, then x) is kept when no sphere
// placed so far comes closer than h + its radius; rejected draws are not
// retried, and later classes see the spheres of earlier ones. A temporary
// loose octree of spheres answers the overlap test.
//
// The placement also seeds the maths layer's vector generator with the
// first seed, so that the caller's later vector draws repeat too.
//
// The thread that populates the cell; the tree is private. Bad input: an
// attempt count of 0 draws nothing; a region smaller than 2h on an axis
// draws centres outside it (nothing prevents the draw); a sphere the tree
// cannot index (no node to be had) is dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"

class LooseOctree;
class MersenneTwister;
struct OctreeSphereItem;

class RockPlacement {
 public:
  RockPlacement(uint32_t seedA, uint32_t seedB, oVector4 regionSize)
      : seedA_(seedA), seedB_(seedB), regionSize_(regionSize) {}

  // Places every class in order with its attempt count (classes beyond the
  // counts get none) and lists the accepted spheres, (centre, radius), in
  // acceptance order.
  void Place(const std::vector<oVector4>& classes, const std::vector<uint32_t>& attempts);

  const std::vector<oVector4>& Placed() const { return placed_; }
  float OccupiedVolume() const { return occupiedVolume_; }

  // The overlap test of one candidate against a tree of placed spheres.
  static bool Overlaps(const LooseOctree& tree, oVector4 centre, float testRadius);

 private:
  struct Pool;
  void PlaceClass(oVector4 radius, uint32_t attempts, MersenneTwister* generator, LooseOctree* tree, Pool* pool,
                  std::vector<OctreeSphereItem*>* items);

  uint32_t seedA_;
  uint32_t seedB_;
  oVector4 regionSize_;
  std::vector<oVector4> placed_;
  float occupiedVolume_ = 0.0f;
};
