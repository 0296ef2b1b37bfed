// LooseOctree: the spatial index of the scene's many small items (ring
// cells and their rocks, traffic), and of the temporary sphere trees of
// rock placement. A pointer-linked loose octree without a fixed extent:
// every node is an axis-aligned cubic cell whose half-size is a power of
// two, centred on the grid of its size, and whose loose bounds are twice the
// cell. Nodes exist only where items are; emptied nodes are pruned at once.
// One tree holds items of one shape: boxes (minimum and maximum corners) or
// spheres (centre and radius).
//
// An item's cell: its largest extent e (a sphere's diameter) gives the
// half-size g, the largest power of two not above e (2^-10 for e up to
// 0.001); its centre, divided by 2g, rounded down, plus 0.5, times 2g gives
// the cell centre. The item lives in the node of exactly that cell.
//
// Queries walk the tree without recursion or allocation and return one
// item per step: OctreeQuery tests each item and each child's loose box
// against a box and a radius; a child whose loose box lies wholly inside the
// query cube is taken whole (accept-all mode). OctreeIterator walks every
// item depth first. AnySphereWithin (the overlap test of rock placement)
// skips children on their parent's numbers where it can (nestedChildren).
//
// Threads: the node pool is lock-free (a tagged free stack). Structural
// changes (insert, remove, relocate) run under the owner's exclusive lock
// (Lock()); queries read under the shared lock while no change runs.
//
// Bad input: an insert that can get no node (the pool is empty and cannot
// grow) leaves the tree as it was and the item unlinked (null answered).
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/locks.h"

class LooseOctree;
struct OctreeNode;

struct OctreeLink {
  OctreeLink* prev = nullptr;
  OctreeLink* next = nullptr;
};

// What both item shapes start with: their list links and the node that
// holds them (null while unlinked).
struct OctreeItem {
  OctreeLink link;
  OctreeNode* node = nullptr;

  bool IsLinked() const { return node != nullptr; }
};

struct OctreeBoxItem : OctreeItem {
  oVector4 minimum = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 maximum = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
};

struct OctreeSphereItem : OctreeItem {
  oVector4 centreRadius = oVector4(0.0f, 0.0f, 0.0f, 0.0f);  // x, y, z, radius
  oVector4 copy = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  LooseOctree* tree = nullptr;
};

// A scene item: a box item with the size its users report (GetSize takes
// a box item that is a scene item).
struct SceneItem : OctreeBoxItem {
  // What the item is (its users tell their own kinds apart by it): 0 for
  // an item of no particular kind.
  enum Kind : uint32_t { kPlain = 0, kRock = 1 };

  float size = 0.0f;
  uint32_t kind = kPlain;

  static float GetSize(const OctreeBoxItem* item);
  static oVector4 GetSizeVector(const OctreeBoxItem* item);
};

struct alignas(16) OctreeNode {
  OctreeLink items;  // list sentinel: items.next is the first item, the node itself when empty
  OctreeNode* children[8];
  OctreeNode* parent;
  uint32_t indexInParent;  // 8 for none
  oVector4 centre;
  float halfSize;
  // Bit s: the child in slot s keeps its loose box inside octant s of this
  // cell widened by half a half-size, so a walk may pass it by on this
  // node's own numbers (set as children are linked; bits of empty slots
  // mean nothing).
  uint8_t nestedChildren;

  OctreeItem* FirstItem() const;
  static OctreeItem* NextItem(const OctreeNode* node, const OctreeItem* item);
  uint32_t ChildCount() const;
};

class LooseOctree {
 public:
  enum class Shape : uint8_t { kBox, kSphere };
  static constexpr uint32_t kNodesPerBlock = 64;

  // growthNodes: nodes added each time the pool runs dry (0: it never
  // grows; ReserveNodes then decides how many there are).
  explicit LooseOctree(Shape shape, uint32_t growthNodes = kNodesPerBlock, oAllocator* blockSource = nullptr);
  ~LooseOctree();
  LooseOctree(const LooseOctree&) = delete;
  LooseOctree& operator=(const LooseOctree&) = delete;

  Shape GetShape() const { return shape_; }
  OctreeNode* Root() { return &root_; }
  const OctreeNode* Root() const { return &root_; }
  oRWLock& Lock() { return lock_; }

  // Links the item into its cell's node (creating and splicing nodes);
  // returns the item, or null (nothing changed) when no node could be had.
  OctreeBoxItem* InsertBox(OctreeBoxItem* item);
  OctreeSphereItem* InsertSphere(OctreeSphereItem* item);
  // Unlinks the item from the node and prunes the emptied nodes.
  void RemoveBox(OctreeNode* node, OctreeBoxItem* item) { Remove(node, item); }
  void RemoveSphere(OctreeNode* node, OctreeSphereItem* item) { Remove(node, item); }
  void Remove(OctreeItem* item) { Remove(item->node, item); }
  // Leaves the item where it is when its cell has not changed, else removes
  // and inserts it again; false when it ended unlinked.
  bool Relocate(OctreeItem* item);
  // Unlinks every item and releases every node but the root. (The
  // destructor releases the nodes without touching the items.)
  void Clear();

  // Whether a sphere item comes nearer to the point than the radius plus
  // its own radius (false for a box tree): a depth-first walk that stops at
  // the first such item. Reads under the shared lock, like a query.
  bool AnySphereWithin(oVector4 point, float radius) const;

  // Adds room for n more nodes (one block); false when the memory runs out.
  bool ReserveNodes(uint32_t n);
  uint32_t NodeCount() const { return nodeCount_; }
  uint32_t ItemCount() const { return itemCount_; }

  // The cell (centre, half-size) of an item of this tree's shape.
  void CellOf(const OctreeItem* item, oVector4* centre, float* halfSize) const;
  static float CellHalfSize(float extent);
  static oVector4 CellCentre(oVector4 point, float halfSize);
  // The item's centre and per-axis half-extent.
  void ExtentOf(const OctreeItem* item, oVector4* centre, oVector4* halfExtent) const;

 private:
  OctreeItem* Insert(OctreeItem* item);
  // AnySphereWithin through OctreeQuery (for a tree too deep for its walk).
  bool AnySphereWithinByQuery(oVector4 point, float radius) const;
  void Remove(OctreeNode* node, OctreeItem* item);
  OctreeNode* NewNode(oVector4 centre, float halfSize);
  void FreeNode(OctreeNode* node);
  void FreeSubtree(OctreeNode* node, bool unlinkItems);

  Shape shape_;
  OctreeNode root_;
  FixedAllocator pool_;
  oRWLock lock_;
  uint32_t nodeCount_ = 0;
  uint32_t itemCount_ = 0;
};

// A search for the items that meet a box (centre +- radius) and a radius.
class OctreeQuery {
 public:
  OctreeQuery(const LooseOctree& tree, oVector4 centre, float radius);
  // The next passing item; null at the end.
  OctreeItem* Next();
  // The node that holds the item Next returned last.
  OctreeNode* CurrentNode() const { return node_; }
  int32_t Depth() const { return depth_; }

 private:
  bool ItemPasses(const OctreeItem* item) const;
  bool BoxPasses(oVector4 centre, oVector4 halfExtent) const;
  bool Advance();

  const LooseOctree* tree_;
  OctreeItem* current_ = nullptr;
  oVector4 boxMin_;
  oVector4 boxMax_;
  oVector4 centre_;
  oVector4 cubeHalfExtent_;
  float radius_;
  float radiusSquared_;
  int32_t depth_ = 0;
  OctreeNode* node_;
  OctreeLink* cursor_;
};

// Every item of a tree, depth first, without tests.
class OctreeIterator {
 public:
  explicit OctreeIterator(const LooseOctree& tree);
  OctreeItem* Next();
  OctreeNode* CurrentNode() const { return node_; }

 private:
  bool Advance();
  OctreeNode* node_;
  OctreeLink* cursor_;
};
