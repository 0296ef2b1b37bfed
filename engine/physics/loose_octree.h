// Sparse loose octree of scene items: spheres given by a centre and a radius
// that stand for game objects. Each item lives in exactly one node, the one
// whose cell (half size g = the largest power of two not above the item's
// diameter, 2^-10 at least) holds the item's centre; a node's loose bounds
// are twice its cell, so the whole item lies within them. Nodes exist only
// where items are: a node may sit several levels below its parent, a common
// ancestor is made only when two subtrees need one, and an item-less node
// with fewer than two children is pruned or collapsed at once.
//
// Threads: the tree has no lock. Inserting, moving and removing items must
// not overlap each other or a query on the same octree. Only the node pool is
// lock-free (the allocator's tagged free list), so nodes may be taken and
// returned from any thread.
//
// Bad input: positions with any coordinate at or beyond one million units, or
// not finite, are parked at (999000, 999000, 999000) and still indexed there.
// A radius that is not finite or above 2^30 is treated as 2^30 (the item's
// creator decides whether such an item should rather be unbounded). Items
// that are in no node are refused by Remove and Update (asserted).
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

namespace oPhysics {

class LooseOctree;
struct LooseOctreeNode;

// The two link words every list entry starts with. A node starts with one
// too: {prev = tail of its list, next = null}, so walking next links from
// any item of a list ends at the node that holds it.
struct LooseOctreeLink {
  LooseOctreeLink* prev = nullptr;
  LooseOctreeLink* next = nullptr;
};

struct LooseOctreeItem {
  LooseOctreeLink link;   // null links while the item is in no node
  oVector4 radius;        // all four lanes hold the radius
  oVector4 position;      // the item's centre
  uint32_t userWord = 0;  // stored for the creator
  LooseOctree* octree = nullptr;

  // The node that holds the item, or null.
  LooseOctreeNode* Node() const;
  bool InNode() const { return link.next != nullptr; }
};

// What a query reads first (the list head, the cell) shares the node's
// first cache line; the children follow.
struct LooseOctreeNode {
  LooseOctreeLink head;      // {tail, null}; the tail is &sentinel when empty
  LooseOctreeLink sentinel;  // {null, first item}; next is the node when empty
  oVector4 centre;
  float halfSize;
  uint32_t index;  // octant in the parent; 8 for the root
  LooseOctreeNode* parent;
  LooseOctreeNode* children[8];

  void Reset(LooseOctreeNode* parentNode, uint32_t octant, oVector4 cellCentre, float half);
  bool Empty() const { return sentinel.next == &head; }
  // First item of the list, or null.
  LooseOctreeItem* FirstItem() const;
  // The item after `item` in this node, or null.
  static LooseOctreeItem* NextItem(const LooseOctreeItem* item);
  uint32_t ChildCount() const;
};

// Called with every item a sphere query accepts.
class ILooseOctreeVisitor {
 public:
  virtual ~ILooseOctreeVisitor() = default;
  virtual void Visit(LooseOctreeItem* item) = 0;
};

class LooseOctree {
 public:
  // Pool blocks: 6144 bytes of nodes plus the allocator's block header.
  static constexpr uint32_t kNodeBlockBytes = 6144 + FixedAllocator::kBlockHeaderBytes;
  static constexpr float kParkLimit = 1000000.0f;
  static constexpr float kParkedCoordinate = 999000.0f;
  static constexpr float kSmallestHalfSize = 0.0009765625f;  // 2^-10
  static constexpr float kLargestHalfSize = 1073741824.0f;   // 2^30

  LooseOctree();
  // Returns every node below the root to the pool, then the pool's blocks.
  // Items are not touched: their creators remove and free them.
  ~LooseOctree();
  LooseOctree(const LooseOctree&) = delete;
  LooseOctree& operator=(const LooseOctree&) = delete;

  // Sets the item's position and radius (radius in all lanes), parks the
  // position when out of range and inserts it. The item must be in no node.
  // False only when a node cannot be allocated (the item stays out).
  bool Add(LooseOctreeItem* item, oVector4 position, float radius);
  // Stores the position (parked when out of range) and moves the item when
  // its cell changed. False when a node cannot be allocated; the item is
  // then in no node.
  bool SetPosition(LooseOctreeItem* item, oVector4 position);
  // Takes the item out of its node, pruning emptied nodes.
  void Remove(LooseOctreeItem* item);

  // Reports every item whose sphere test passes (and whole subtrees that lie
  // inside the query cube, without tests): depth first, children in octant
  // order, a node's items oldest first before its children.
  void QuerySphere(oVector4 centre, float radius, ILooseOctreeVisitor* visitor) const;

  const LooseOctreeNode& Root() const { return root_; }
  const FixedAllocator& NodePool() const { return pool_; }

  // The position after parking: any coordinate <= -1e6, >= 1e6 or not
  // finite puts all four lanes at 999000.
  static oVector4 ClampPosition(oVector4 position);
  // The item's cell: half size and centre.
  static float CellHalfSize(float radius);
  static oVector4 CellCentre(oVector4 position, float halfSize);

 private:
  bool Insert(LooseOctreeItem* item);
  void Unlink(LooseOctreeItem* item);
  LooseOctreeNode* NewNode(LooseOctreeNode* parent, uint32_t octant, oVector4 centre, float half);
  void FreeNode(LooseOctreeNode* node);
  void FreeSubtree(LooseOctreeNode* node);
  void QueryNode(const LooseOctreeNode* node, const struct LooseOctreeQuery& q) const;

  LooseOctreeNode root_;
  oAllocator poolSource_;
  FixedAllocator pool_;
};

}  // namespace oPhysics
