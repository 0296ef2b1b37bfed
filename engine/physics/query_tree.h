// The query side of the broad phase: a dynamic box tree over the world
// bounds of every body that is not hidden from queries. Ray, shape and
// overlap queries walk it without a stack by following first children and
// escape links; it plays no part in pair finding. Bodies are queued by the
// broad phase's change notices and placed, refitted or removed by Update,
// which runs once per world step. A leaf that moves less than half its size
// is refitted in place; each leaf is re-inserted at least every fifth update
// (staggered by proxy index) to keep the tree balanced.
//
// Update, Insert and Remove run on the stepping thread inside the world's
// exclusive section; walks only read nodes and run under the world's lock in
// shared mode. Remove of a body that was never inserted does nothing.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

class Body;
class AabbTree;
class SceneQuery;

constexpr uint32_t kTreeNodeLeaf = 0;
constexpr uint32_t kTreeNodeInternal = 1;
constexpr uint32_t kTreeNodeSettingUp = 2;
constexpr uint32_t kTreeNodeFree = 3;
constexpr int32_t kTreeNull = -1;

// Body flags of the query tree (the object flag word).
constexpr uint32_t kObjectQueuedInTree = 0x20;
constexpr uint32_t kObjectInTree = 0x80;

// One proxy per body in the tree; the body's queryProxy word holds its index.
struct QueryTreeProxy {
  AabbTree* tree;  // null while free or not placed
  int32_t leaf;
  union {
    Body* object;
    int32_t nextFree;
  };
};

// A 64-byte node found by index. Unused nodes hold an empty box (min
// +FLT_MAX, max -FLT_MAX).
struct alignas(16) AabbTreeNode {
  oVector4 min;
  oVector4 max;
  uint32_t kind;
  int32_t parent;
  int32_t escape;
  uint32_t reserved;
  union {
    int32_t firstChild;  // internal
    Body* object;        // leaf
    int32_t nextFree;    // free
  };
  union {
    int32_t secondChild;    // internal
    QueryTreeProxy* proxy;  // leaf
  };
};
static_assert(sizeof(AabbTreeNode) == 64, "tree nodes are 64-byte records");

// The node store: a binary tree with escape links in one growing array.
class AabbTree {
 public:
  using NodeTest = bool (*)(const AabbTreeNode& node, void* user);
  using LeafCallback = void (*)(const AabbTreeNode& node, void* user);

  AabbTree() = default;
  AabbTree(const AabbTree&) = delete;
  AabbTree& operator=(const AabbTree&) = delete;
  ~AabbTree();

  // Grows the node array to newCapacity (nothing when it is already that
  // large); the new nodes join the free list in index order.
  void Grow(uint32_t newCapacity);
  void InsertLeaf(QueryTreeProxy* proxy, const oAabb& box, Body* object);
  void RemoveLeaf(QueryTreeProxy* proxy);
  // Walks up from node's parent, each box the union of its children's,
  // stopping at the first box that did not change.
  void RefitUp(int32_t node);
  // Pre-order walk: test decides whether to enter an internal node or to
  // report a leaf; rejected subtrees are skipped through their escape.
  void Traverse(NodeTest test, LeafCallback leaf, void* user) const;

  int32_t Root() const { return root_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t LiveCount() const { return liveCount_; }
  const AabbTreeNode& Node(int32_t index) const { return nodes_[index]; }
  AabbTreeNode& MutableNode(int32_t index) { return nodes_[index]; }

 private:
  int32_t TakeNode();
  void FreeNode(int32_t index);
  void LinkLeaf(int32_t leaf);
  void ReplaceNode(int32_t target, int32_t source);
  void SetEscape(int32_t node, int32_t escape);
  void GrowUp(int32_t node);

  uint32_t capacity_ = 0;
  AabbTreeNode* nodes_ = nullptr;
  uint32_t liveCount_ = 0;
  int32_t freeHead_ = kTreeNull;
  int32_t root_ = kTreeNull;
};

class QueryTree {
 public:
  QueryTree();
  QueryTree(const QueryTree&) = delete;
  QueryTree& operator=(const QueryTree&) = delete;
  virtual ~QueryTree();

  // Places, refits or removes every queued body (last queued first), then
  // advances the frame counter (0 to 4).
  virtual void Update();
  virtual void Insert(Body* object);
  virtual void Remove(Body* object);
  // Runs a query over the tree: marks it running, resets it, walks with its
  // box test and leaf function, marks it idle; returns its result count.
  // Callers hold the world's lock in shared mode.
  virtual int32_t RunQuery(SceneQuery& query);

  // Queues a body for the next Update (once until that update).
  void Queue(Body* object);
  // Takes a body out of the update list (it is being removed from the world).
  void Unqueue(Body* object);
  // Refits the leaf of a body in the tree in place, or re-inserts it when it
  // moved too far or its proxy is due.
  void Refit(Body* object);
  void GrowProxies(uint32_t additional);

  const AabbTree& Tree() const { return tree_; }
  uint32_t FrameCounter() const { return frame_; }
  uint32_t ProxyCapacity() const { return proxyCapacity_; }
  const QueryTreeProxy& Proxy(int32_t index) const { return proxies_[index]; }
  const oArray<Body*>& UpdateList() const { return updateList_; }

 private:
  oArray<Body*> updateList_;
  AabbTree tree_;
  uint32_t frame_ = 0;
  QueryTreeProxy* proxies_ = nullptr;
  uint32_t proxyCapacity_ = 0;
  int32_t proxyFreeHead_ = kTreeNull;
};

}  // namespace oPhysics
