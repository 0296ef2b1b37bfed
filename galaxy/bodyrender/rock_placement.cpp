/*
 * Fills a box with non-overlapping spheres by seeded trial and error, using a temporary octree to
 * find collisions. Place seeds the generators, runs PlaceClass for each radius against the same
 * tree, then copies the accepted spheres out. The result depends on the order of classes and
 * draws, so changing either changes every later position.
 */
#include "galaxy/bodyrender/rock_placement.h"

#include <deque>

#include "galaxy/bodyrender/loose_octree.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

// The sphere items of one placement: a deque keeps every item where it is
// while the tree links it.
struct RockPlacement::Pool {
  std::deque<OctreeSphereItem> items;
};

bool RockPlacement::Overlaps(const LooseOctree& tree, oVector4 centre, float testRadius) {
  return tree.AnySphereWithin(centre, testRadius);
}

void RockPlacement::Place(const std::vector<oVector4>& classes, const std::vector<uint32_t>& attempts) {
  LooseOctree tree(LooseOctree::Shape::kSphere, LooseOctree::kNodesPerBlock);
  MersenneTwister generator;
  generator.SeedPair(seedA_, seedB_);
  SimdRandom::SetSeed(seedA_);
  occupiedVolume_ = 0.0f;
  Pool pool;
  std::vector<OctreeSphereItem*> items;
  for (size_t i = 0; i < classes.size() && i < attempts.size(); ++i) {
    PlaceClass(classes[i], attempts[i], &generator, &tree, &pool, &items);
  }
  placed_.clear();
  placed_.reserve(items.size());
  // The pool is destroyed before the tree, being declared after it, so each item is unlinked here
  // while it still exists.
  for (OctreeSphereItem* item : items) {
    placed_.push_back(item->centreRadius);
    tree.Remove(item);
  }
}

void RockPlacement::PlaceClass(oVector4 radius, uint32_t attempts, MersenneTwister* generator, LooseOctree* tree,
                               Pool* pool, std::vector<OctreeSphereItem*>* items) {
  const float r = radius.x();
  const float volume = (4.0f / 3.0f) * 3.14159265f * r * r * r;
  const float h = r * 1.001f;
  const float low[3] = {h, h, h};
  const float high[3] = {regionSize_.x() - h, regionSize_.y() - h, regionSize_.z() - h};
  for (uint32_t k = 0; k < attempts; ++k) {
    float c[3];
    // Each attempt uses three draws even when rejected. A radius of 10 in a region 100 wide gives
    // h = 10.01 and centres from 10.01 to 89.99.
    for (int axis = 2; axis >= 0; --axis) c[axis] = low[axis] + generator->NextFloat() * (high[axis] - low[axis]);
    const oVector4 centre(c[0], c[1], c[2], 0.0f);
    if (Overlaps(*tree, centre, h)) continue;
    OctreeSphereItem& item = pool->items.emplace_back();
    item.centreRadius = oVector4(c[0], c[1], c[2], r);
    item.copy = item.centreRadius;
    item.tree = tree;
    if (tree->InsertSphere(&item) == nullptr) {
      pool->items.pop_back();
      continue;
    }
    items->push_back(&item);
    occupiedVolume_ += volume;
  }
}
