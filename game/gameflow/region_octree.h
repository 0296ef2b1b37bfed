// RegionOctree: the loose octree in double precision in which the location
// directory keeps its region elements. Each element lives in the node whose
// cell half-size is the largest power of two not above the element's
// largest box width (at least 0.001, so 2^-10 at the least) and whose cell
// holds the box centre; a node's loose bounds are twice its cell. Nodes are
// made on the way down (a common parent of the smallest power-of-two cell
// when two subtrees need one) and pruned as they empty; the root is embedded
// (centre 0, never freed). Queries are resumable: Next() gives one element
// at a time, depth first over the children in octant order, taking whole
// subtrees whose loose bounds lie inside the query box without tests.
//
// Threads: Insert, Remove and queries run on the owner's thread; only the
// node pool's free list (a tagged compare-exchange) is shared.
//
// Bad input: an element whose box is not finite or reaches beyond
// kMaxCoordinate metres is refused (Insert answers false, logged once), so
// the common-cell search always ends.
#pragma once

#include <cstdint>

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

struct RegionOctreeNode;

// What the tree keeps of an element: its links, its node and its box.
struct RegionOctreeElement {
  RegionOctreeElement* next = nullptr;
  RegionOctreeElement* prev = nullptr;
  RegionOctreeNode* node = nullptr;
  double minimum[3] = {0.0, 0.0, 0.0};
  double maximum[3] = {0.0, 0.0, 0.0};
};

struct RegionOctreeNode {
  RegionOctreeElement* elements = nullptr;
  RegionOctreeNode* children[8] = {};
  RegionOctreeNode* parent = nullptr;
  uint32_t index = 8;
  double centre[3] = {0.0, 0.0, 0.0};
  double halfSize = 0.0;

  uint32_t ChildCount() const;
};

class RegionOctree {
 public:
  static constexpr uint32_t kNodeBlockBytes = 8192 + FixedAllocator::kBlockHeaderBytes;
  static constexpr double kSmallestExtent = 0.001;
  static constexpr double kMaxCoordinate = 1.0e24;

  // A resumable sphere query.
  class Query {
   public:
    Query(const RegionOctree& tree, const double centre[3], double radius);
    // The next element, or null at the end.
    RegionOctreeElement* Next();

   private:
    bool Reaches(const double minimum[3], const double maximum[3]) const;
    bool Visits(const RegionOctreeNode& node) const;
    bool Inside(const RegionOctreeNode& node) const;

    const RegionOctreeNode* root_;
    const RegionOctreeNode* node_;
    RegionOctreeElement* cursor_;
    uint32_t octant_ = 0;
    const RegionOctreeNode* wholeRoot_ = nullptr;
    double boxMin_[3];
    double boxMax_[3];
    double centre_[3];
    double radius_;
    double radiusSquared_;
  };

  RegionOctree();
  // Returns every node to the pool (elements are their owners').
  ~RegionOctree();
  RegionOctree(const RegionOctree&) = delete;
  RegionOctree& operator=(const RegionOctree&) = delete;

  // False for a refused box or when no node can be had (the element stays
  // in no node).
  bool Insert(RegionOctreeElement* element);
  void Remove(RegionOctreeElement* element);
  Query QuerySphere(const double centre[3], double radius) const { return Query(*this, centre, radius); }

  const RegionOctreeNode& Root() const { return root_; }
  // Frees every descendant of the node back to the pool (the node stays).
  void FreeSubtree(RegionOctreeNode* node);
  uint32_t NodeCount() const { return nodes_; }

  // The cell of a box: half-size and centre.
  static double CellHalfSize(const double minimum[3], const double maximum[3]);
  static bool IsAcceptable(const RegionOctreeElement& element);

 private:
  RegionOctreeNode* NewNode(RegionOctreeNode* parent, uint32_t index, const double centre[3], double half);
  void FreeNode(RegionOctreeNode* node);
  static void Store(RegionOctreeNode* node, RegionOctreeElement* element);
  static uint32_t OctantOf(const double point[3], const double centre[3]);

  RegionOctreeNode root_;
  oAllocator poolSource_;
  FixedAllocator pool_;
  uint32_t nodes_ = 0;
  bool refusalLogged_ = false;
};
