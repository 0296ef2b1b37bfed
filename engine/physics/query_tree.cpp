#include "engine/physics/query_tree.h"

#include <cfloat>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/scene_query.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace {

constexpr uint32_t kInitialNodes = 4096;
constexpr uint32_t kInitialProxies = 2048;
constexpr uint32_t kProxyGrowth = 256;
constexpr uint32_t kReinsertPeriod = 5;

bool SameXYZ(oVector4 a, oVector4 b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

bool ContainsXYZ(const AabbTreeNode& outer, const AabbTreeNode& inner) {
  return outer.min.x() <= inner.min.x() && outer.min.y() <= inner.min.y() && outer.min.z() <= inner.min.z() &&
         outer.max.x() >= inner.max.x() && outer.max.y() >= inner.max.y() && outer.max.z() >= inner.max.z();
}

float DistanceSquared3(oVector4 a, oVector4 b) {
  const oVector4 d = a - b;
  return d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
}

void MakeEmpty(AabbTreeNode* node) {
  node->min = oVector4::Splat(FLT_MAX);
  node->max = oVector4::Splat(-FLT_MAX);
  node->kind = kTreeNodeSettingUp;
  node->parent = 0;
  node->escape = 0;
  node->reserved = 0;
  node->object = nullptr;
  node->proxy = nullptr;
}

}  // namespace

AabbTree::~AabbTree() { delete[] nodes_; }

void AabbTree::Grow(uint32_t newCapacity) {
  if (capacity_ >= newCapacity) return;
  auto* grown = new AabbTreeNode[newCapacity];
  for (uint32_t i = 0; i < newCapacity; ++i) MakeEmpty(&grown[i]);
  for (uint32_t i = 0; i < capacity_; ++i) grown[i] = nodes_[i];
  delete[] nodes_;
  for (uint32_t i = capacity_; i < newCapacity; ++i) {
    grown[i].kind = kTreeNodeFree;
    grown[i].nextFree = i + 1 < newCapacity ? static_cast<int32_t>(i + 1) : freeHead_;
  }
  freeHead_ = static_cast<int32_t>(capacity_);
  nodes_ = grown;
  capacity_ = newCapacity;
}

int32_t AabbTree::TakeNode() {
  if (freeHead_ == kTreeNull) Grow(capacity_ == 0 ? kInitialNodes : capacity_ * 2);
  const int32_t index = freeHead_;
  freeHead_ = nodes_[index].nextFree;
  ++liveCount_;
  AabbTreeNode& node = nodes_[index];
  MakeEmpty(&node);
  node.parent = kTreeNull;
  node.escape = kTreeNull;
  return index;
}

void AabbTree::FreeNode(int32_t index) {
  AabbTreeNode& node = nodes_[index];
  MakeEmpty(&node);
  node.kind = kTreeNodeFree;
  node.nextFree = freeHead_;
  freeHead_ = index;
  --liveCount_;
}

void AabbTree::InsertLeaf(QueryTreeProxy* proxy, const oAabb& box, Body* object) {
  const int32_t leaf = TakeNode();
  AabbTreeNode& node = nodes_[leaf];
  node.min = box.min;
  node.max = box.max;
  node.kind = kTreeNodeLeaf;
  node.object = object;
  node.proxy = proxy;
  proxy->tree = this;
  proxy->leaf = leaf;
  LinkLeaf(leaf);
}

void AabbTree::LinkLeaf(int32_t leaf) {
  if (root_ == kTreeNull) {
    root_ = leaf;
    nodes_[leaf].parent = kTreeNull;
    nodes_[leaf].escape = kTreeNull;
    return;
  }
  const int32_t moved = TakeNode();  // may grow the array: take indices only
  const oVector4 centre = nodes_[leaf].min + nodes_[leaf].max;
  int32_t sibling = root_;
  while (nodes_[sibling].kind == kTreeNodeInternal) {
    const AabbTreeNode& a = nodes_[nodes_[sibling].firstChild];
    const AabbTreeNode& b = nodes_[nodes_[sibling].secondChild];
    const float da = DistanceSquared3(centre, a.min + a.max);
    const float db = DistanceSquared3(centre, b.min + b.max);
    sibling = da <= db ? nodes_[sibling].firstChild : nodes_[sibling].secondChild;
  }
  // The sibling's content moves down into the new node; the sibling's slot
  // becomes the parent of the leaf and of its old content.
  nodes_[moved].parent = sibling;
  nodes_[moved].escape = nodes_[sibling].escape;
  ReplaceNode(moved, sibling);
  AabbTreeNode& parent = nodes_[sibling];
  parent.kind = kTreeNodeInternal;
  parent.firstChild = leaf;
  parent.secondChild = moved;
  nodes_[leaf].parent = sibling;
  nodes_[leaf].escape = moved;
  parent.min = Min4(nodes_[leaf].min, nodes_[moved].min);
  parent.max = Max4(nodes_[leaf].max, nodes_[moved].max);
  GrowUp(sibling);
}

void AabbTree::ReplaceNode(int32_t target, int32_t source) {
  AabbTreeNode& to = nodes_[target];
  const AabbTreeNode& from = nodes_[source];
  to.min = from.min;
  to.max = from.max;
  to.kind = from.kind;
  if (from.kind == kTreeNodeInternal) {
    to.firstChild = from.firstChild;
    to.secondChild = from.secondChild;
    nodes_[to.firstChild].parent = target;
    nodes_[to.secondChild].parent = target;
    SetEscape(to.secondChild, to.escape);
  } else {
    to.object = from.object;
    to.proxy = from.proxy;
    to.proxy->leaf = target;
  }
}

void AabbTree::SetEscape(int32_t node, int32_t escape) {
  for (;;) {
    nodes_[node].escape = escape;
    if (nodes_[node].kind != kTreeNodeInternal) return;
    node = nodes_[node].secondChild;
  }
}

void AabbTree::GrowUp(int32_t node) {
  int32_t child = node;
  int32_t parent = nodes_[node].parent;
  while (parent != kTreeNull) {
    AabbTreeNode& p = nodes_[parent];
    const bool contained = ContainsXYZ(p, nodes_[child]);
    p.min = Min4(p.min, nodes_[child].min);
    p.max = Max4(p.max, nodes_[child].max);
    if (contained) return;
    child = parent;
    parent = p.parent;
  }
}

void AabbTree::RefitUp(int32_t node) {
  for (int32_t at = nodes_[node].parent; at != kTreeNull; at = nodes_[at].parent) {
    AabbTreeNode& n = nodes_[at];
    const AabbTreeNode& a = nodes_[n.firstChild];
    const AabbTreeNode& b = nodes_[n.secondChild];
    const oVector4 lo = Min4(a.min, b.min);
    const oVector4 hi = Max4(a.max, b.max);
    const bool unchanged = SameXYZ(lo, n.min) && SameXYZ(hi, n.max);
    n.min = lo;
    n.max = hi;
    if (unchanged) return;
  }
}

void AabbTree::RemoveLeaf(QueryTreeProxy* proxy) {
  const int32_t leaf = proxy->leaf;
  ENGINE_ASSERT(proxy->tree == this && leaf >= 0 && static_cast<uint32_t>(leaf) < capacity_);
  if (leaf == root_) {
    root_ = kTreeNull;
  } else {
    const int32_t parent = nodes_[leaf].parent;
    const int32_t sibling = nodes_[parent].firstChild == leaf ? nodes_[parent].secondChild : nodes_[parent].firstChild;
    ReplaceNode(parent, sibling);
    FreeNode(sibling);
    RefitUp(parent);
  }
  proxy->tree = nullptr;
  proxy->leaf = kTreeNull;
  FreeNode(leaf);
}

void AabbTree::Traverse(NodeTest test, LeafCallback leaf, void* user) const {
  int32_t at = root_;
  while (at != kTreeNull) {
    const AabbTreeNode& node = nodes_[at];
    if (test(node, user)) {
      if (node.kind == kTreeNodeInternal) {
        at = node.firstChild;
        continue;
      }
      if (node.kind == kTreeNodeLeaf) leaf(node, user);
    }
    at = node.escape;
  }
}

QueryTree::QueryTree() {
  tree_.Grow(kInitialNodes);
  GrowProxies(kInitialProxies);
}

QueryTree::~QueryTree() {
  updateList_.Free();
  delete[] proxies_;
}

void QueryTree::GrowProxies(uint32_t additional) {
  const uint32_t capacity = proxyCapacity_ + additional;
  auto* grown = new QueryTreeProxy[capacity];
  for (uint32_t i = 0; i < proxyCapacity_; ++i) {
    grown[i] = proxies_[i];
    if (grown[i].tree != nullptr) tree_.MutableNode(grown[i].leaf).proxy = &grown[i];
  }
  for (uint32_t i = proxyCapacity_; i < capacity; ++i) {
    grown[i].tree = nullptr;
    grown[i].leaf = kTreeNull;
    grown[i].object = nullptr;
    grown[i].nextFree = i + 1 < capacity ? static_cast<int32_t>(i + 1) : proxyFreeHead_;
  }
  proxyFreeHead_ = static_cast<int32_t>(proxyCapacity_);
  delete[] proxies_;
  proxies_ = grown;
  proxyCapacity_ = capacity;
}

void QueryTree::Insert(Body* object) {
  if (proxyFreeHead_ == kTreeNull) GrowProxies(kProxyGrowth);
  const int32_t index = proxyFreeHead_;
  QueryTreeProxy* proxy = &proxies_[index];
  proxyFreeHead_ = proxy->nextFree;
  object->queryProxy = index;
  proxy->object = object;
  tree_.InsertLeaf(proxy, object->GetWorldBounds(), object);
}

void QueryTree::Remove(Body* object) {
  const int32_t index = object->queryProxy;
  if (index < 0 || static_cast<uint32_t>(index) >= proxyCapacity_) return;
  QueryTreeProxy* proxy = &proxies_[index];
  if (proxy->tree == nullptr || proxy->object != object) return;
  tree_.RemoveLeaf(proxy);
  proxy->nextFree = proxyFreeHead_;
  proxyFreeHead_ = index;
  object->queryProxy = -1;
}

void QueryTree::Refit(Body* object) {
  const int32_t index = object->queryProxy;
  ENGINE_ASSERT(index >= 0 && static_cast<uint32_t>(index) < proxyCapacity_);
  QueryTreeProxy* proxy = &proxies_[index];
  const oAabb& box = object->GetWorldBounds();
  AabbTreeNode& leaf = tree_.MutableNode(proxy->leaf);
  const oVector4 half = (box.max - box.min) * 0.5f;
  const oVector4 moved = (box.min + box.max) * 0.5f - (leaf.min + leaf.max) * 0.5f;
  // The distance moved is compared by magnitude: a move toward negative
  // coordinates is as far as one toward positive ones.
  const bool small =
      std::fabs(moved.x()) < half.x() && std::fabs(moved.y()) < half.y() && std::fabs(moved.z()) < half.z();
  if (small && (static_cast<uint32_t>(index) + frame_) % kReinsertPeriod != 0) {
    leaf.min = box.min;
    leaf.max = box.max;
    tree_.RefitUp(proxy->leaf);
    return;
  }
  tree_.RemoveLeaf(proxy);
  tree_.InsertLeaf(proxy, box, object);
}

void QueryTree::Queue(Body* object) {
  if ((object->objectFlags & kObjectQueuedInTree) != 0) return;
  object->objectFlags |= kObjectQueuedInTree;
  updateList_.Append(object);
}

void QueryTree::Unqueue(Body* object) {
  for (uint32_t i = 0; i < updateList_.Count(); ++i) {
    if (updateList_[i] == object) {
      updateList_.EraseRange(updateList_.begin() + i, updateList_.begin() + i + 1);
      break;
    }
  }
  object->objectFlags &= ~kObjectQueuedInTree;
}

void QueryTree::Update() {
  for (uint32_t i = updateList_.Count(); i-- > 0;) {
    Body* object = updateList_[i];
    if ((object->objectFlags & kObjectQueuedInTree) == 0) continue;
    if ((object->objectFlags & kObjectHidden) != 0) {
      if ((object->objectFlags & kObjectInTree) != 0) Remove(object);
      object->objectFlags &= ~(kObjectInTree | kObjectQueuedInTree);
      continue;
    }
    if ((object->objectFlags & kObjectInTree) != 0) {
      Refit(object);
    } else {
      Insert(object);
      object->objectFlags |= kObjectInTree;
    }
    object->objectFlags &= ~kObjectQueuedInTree;
  }
  updateList_.Clear();
  frame_ = (frame_ + 1) % kReinsertPeriod;
}

int32_t QueryTree::RunQuery(SceneQuery& query) {
  query.state = kQueryStateRunning;
  query.Reset();
  tree_.Traverse(
      [](const AabbTreeNode& node, void* user) {
        auto* q = static_cast<SceneQuery*>(user);
        return q->boxTest(oAabb{node.min, node.max}, QueryVisit{q, &node});
      },
      [](const AabbTreeNode& node, void* user) {
        auto* q = static_cast<SceneQuery*>(user);
        q->leafFunction(QueryVisit{q, &node});
      },
      &query);
  query.state = kQueryStateIdle;
  return query.GetResultCount();
}

}  // namespace oPhysics
