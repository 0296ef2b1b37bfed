#include "galaxy/bodyrender/loose_octree.h"

#include <cmath>
#include <cstring>
#include <new>

#include <xmmintrin.h>

namespace {

constexpr uint32_t kNoSlot = 8;
constexpr float kTwoTo23 = 8388608.0f;

// Rounds down the way the cell computation does: add and subtract 2^23 with
// a correction of 1 where the rounded value is larger; magnitudes of 2^23
// and more are whole already.
float RoundDownCell(float x) {
  if (!(std::fabs(x) < kTwoTo23)) return x;
  float r = x >= 0.0f ? (x + kTwoTo23) - kTwoTo23 : (x - kTwoTo23) + kTwoTo23;
  if (r > x) r -= 1.0f;
  return r;
}

struct OctreeLanes {
  float v[4];
  explicit OctreeLanes(oVector4 vector) { vector.Store(v); }
};

uint32_t OctantOf(float x, float y, float z) {
  return (x >= 0.0f ? 1u : 0u) | (y >= 0.0f ? 2u : 0u) | (z >= 0.0f ? 4u : 0u);
}

uint32_t OctantOf(oVector4 v) {
  const OctreeLanes l(v);
  return OctantOf(l.v[0], l.v[1], l.v[2]);
}

// Every component of v in [-h, h).
bool InsideCell(oVector4 v, float h) {
  const OctreeLanes l(v);
  for (int i = 0; i < 3; ++i) {
    if (!(l.v[i] >= -h && l.v[i] < h)) return false;
  }
  return true;
}

// Whether the child's loose box lies inside the parent's octant of its
// slot widened by half the parent's half-size on every side.
bool NestedInOctant(const OctreeNode* parent, uint32_t slot, const OctreeNode* child) {
  const OctreeLanes p(parent->centre), c(child->centre);
  const float g = parent->halfSize;
  const float loose = 2.0f * child->halfSize;
  for (int i = 0; i < 3; ++i) {
    const bool high = (slot >> i & 1u) != 0;
    const float low = high ? p.v[i] - 0.5f * g : p.v[i] - 1.5f * g;
    const float top = high ? p.v[i] + 1.5f * g : p.v[i] + 0.5f * g;
    if (!(c.v[i] - loose >= low && c.v[i] + loose <= top)) return false;
  }
  return true;
}

void LinkChild(OctreeNode* parent, uint32_t slot, OctreeNode* child) {
  parent->children[slot] = child;
  const uint8_t bit = static_cast<uint8_t>(1u << slot);
  parent->nestedChildren = static_cast<uint8_t>(NestedInOctant(parent, slot, child) ? parent->nestedChildren | bit
                                                                                    : parent->nestedChildren & ~bit);
  child->parent = parent;
  child->indexInParent = slot;
}

void InitNode(OctreeNode* node, oVector4 centre, float halfSize) {
  node->items.prev = &node->items;
  node->items.next = &node->items;
  for (OctreeNode*& child : node->children) child = nullptr;
  node->parent = nullptr;
  node->indexInParent = kNoSlot;
  node->centre = centre;
  node->halfSize = halfSize;
  node->nestedChildren = 0;
}

OctreeItem* ItemOfLink(OctreeLink* link) { return reinterpret_cast<OctreeItem*>(link); }
static_assert(offsetof(OctreeItem, link) == 0, "an item's links come first");

}  // namespace

// --- Nodes and items ------------------------------------------------------------------

OctreeItem* OctreeNode::FirstItem() const { return items.next == &items ? nullptr : ItemOfLink(items.next); }

OctreeItem* OctreeNode::NextItem(const OctreeNode* node, const OctreeItem* item) {
  OctreeLink* next = item->link.next;
  return next == nullptr || next == &node->items ? nullptr : ItemOfLink(next);
}

uint32_t OctreeNode::ChildCount() const {
  uint32_t n = 0;
  for (OctreeNode* child : children) n += child != nullptr ? 1u : 0u;
  return n;
}

namespace {

// The slots whose octant lies on an allowed side on every axis: index bits
// 0-2 allow the low side of x, y and z, bits 3-5 the high side.
struct NearSlotTable {
  uint8_t slots[64];
  constexpr NearSlotTable() : slots() {
    for (uint32_t sides = 0; sides < 64; ++sides) {
      uint32_t near = 0;
      for (uint32_t slot = 0; slot < 8; ++slot) {
        bool allowed = true;
        for (uint32_t axis = 0; axis < 3; ++axis) {
          const bool high = (slot >> axis & 1u) != 0;
          allowed = allowed && (sides >> (high ? axis + 3 : axis) & 1u) != 0;
        }
        near |= allowed ? 1u << slot : 0u;
      }
      slots[sides] = static_cast<uint8_t>(near);
    }
  }
};
constexpr NearSlotTable kNearSlots;

// The slots of the children whose loose box may come nearer to the point
// than the radius, one bit a slot: every present child but the nested ones
// whose widened octant lies that far off on some axis.
uint32_t ChildrenNear(const OctreeNode* node, __m128 point, float radius) {
  const OctreeNode* const* children = node->children;
  const float halfSize = node->halfSize;
  uint32_t present = 0;
  for (uint32_t slot = 0; slot < 8; ++slot) present |= static_cast<uint32_t>(children[slot] != nullptr) << slot;
  // Per axis, whether the low and the high widened half come within the
  // radius of the point (or reach it): the low half spans [-1.5 g, 0.5 g] about the
  // centre, the high one [-0.5 g, 1.5 g].
  const __m128 d = _mm_sub_ps(point, node->centre);
  const __m128 quarter = _mm_set1_ps(0.5f * halfSize);
  const __m128 far = _mm_set1_ps(1.5f * halfSize);
  const __m128 r = _mm_set1_ps(radius);
  const __m128 low = _mm_and_ps(_mm_cmple_ps(_mm_sub_ps(d, quarter), r),
                                _mm_cmple_ps(_mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), far), d), r));
  const __m128 high = _mm_and_ps(_mm_cmple_ps(_mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), quarter), d), r),
                                 _mm_cmple_ps(_mm_sub_ps(d, far), r));
  const uint32_t sides =
      static_cast<uint32_t>(_mm_movemask_ps(low) & 7) | static_cast<uint32_t>(_mm_movemask_ps(high) & 7) << 3;
  return present & (kNearSlots.slots[sides] | (~static_cast<uint32_t>(node->nestedChildren) & 0xFFu));
}

// The squared distance from a point to a node's loose box, zero inside it:
// no sphere held below the node comes nearer to the point than the box.
float LooseBoxDistanceSquared(__m128 point, const OctreeNode* node) {
  const __m128 loose = _mm_set1_ps(2.0f * node->halfSize);
  const __m128 beyond = _mm_sub_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(point, node->centre)), loose);
  const __m128 outside = _mm_max_ps(beyond, _mm_setzero_ps());
  const __m128 squares = _mm_mul_ps(outside, outside);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1))),
                                  _mm_movehl_ps(squares, squares)));
}

// Whether a sphere item of the node's list comes nearer to the point than
// the radius plus its own.
bool NodeSphereWithin(const OctreeNode* node, oVector4 point, float radius) {
  for (const OctreeLink* link = node->items.next; link != &node->items; link = link->next) {
    const oVector4 p = reinterpret_cast<const OctreeSphereItem*>(link)->centreRadius;
    const float dx = p.x() - point.x(), dy = p.y() - point.y(), dz = p.z() - point.z();
    const float reach = radius + p.w();
    if (dx * dx + dy * dy + dz * dz < reach * reach) return true;
  }
  return false;
}

// Room for any tree: a node's half-size is below its parent's, there are
// fewer than 160 powers of two from the smallest cell (2^-10) to infinity,
// and the walk keeps at most seven siblings a level; a deeper tree (only
// cells far past where their centres round onto their grid could make one)
// takes the query.
constexpr uint32_t kWalkDepth = 8 * 160;

}  // namespace

float SceneItem::GetSize(const OctreeBoxItem* item) { return static_cast<const SceneItem*>(item)->size; }

oVector4 SceneItem::GetSizeVector(const OctreeBoxItem* item) { return oVector4::FromScalar(GetSize(item)); }

// --- The tree --------------------------------------------------------------------------

LooseOctree::LooseOctree(Shape shape, uint32_t growthNodes, oAllocator* blockSource)
    : shape_(shape),
      pool_(blockSource != nullptr ? blockSource : DefaultAllocator(),
            FixedAllocator::StoredElementSize(static_cast<uint32_t>(sizeof(OctreeNode))),
            growthNodes == 0 ? 0
                             : FixedAllocator::kBlockHeaderBytes +
                                   growthNodes * FixedAllocator::StoredElementSize(sizeof(OctreeNode))) {
  static_assert(sizeof(OctreeNode) % 16 == 0, "nodes keep their 16-byte alignment in the pool's blocks");
  InitNode(&root_, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

LooseOctree::~LooseOctree() {
  // The items may be gone already: only the nodes are given back.
  FreeSubtree(&root_, false);
  pool_.Clear();
}

bool LooseOctree::ReserveNodes(uint32_t n) {
  return n == 0 || pool_.Grow(FixedAllocator::kBlockHeaderBytes + n * pool_.ElementSize());
}

OctreeNode* LooseOctree::NewNode(oVector4 centre, float halfSize) {
  void* memory = pool_.Alloc();
  if (memory == nullptr) return nullptr;
  auto* node = new (memory) OctreeNode;
  InitNode(node, centre, halfSize);
  ++nodeCount_;
  return node;
}

void LooseOctree::FreeNode(OctreeNode* node) {
  --nodeCount_;
  pool_.Free(node);
}

void LooseOctree::FreeSubtree(OctreeNode* node, bool unlinkItems) {
  for (OctreeNode*& child : node->children) {
    if (child == nullptr) continue;
    FreeSubtree(child, unlinkItems);
    FreeNode(child);
    child = nullptr;
  }
  if (!unlinkItems) {
    node->items.prev = node->items.next = &node->items;
    return;
  }
  for (OctreeLink* link = node->items.next; link != &node->items;) {
    OctreeLink* next = link->next;
    OctreeItem* item = ItemOfLink(link);
    item->link = OctreeLink();
    item->node = nullptr;
    --itemCount_;
    link = next;
  }
  node->items.prev = node->items.next = &node->items;
}

void LooseOctree::Clear() { FreeSubtree(&root_, true); }

float LooseOctree::CellHalfSize(float extent) {
  if (!(extent > 0.001f)) return 0x1p-10f;
  uint32_t bits;
  std::memcpy(&bits, &extent, sizeof bits);
  bits &= 0xFF800000u;  // e's exponent, a zero mantissa
  float g;
  std::memcpy(&g, &bits, sizeof g);
  return g;
}

oVector4 LooseOctree::CellCentre(oVector4 point, float halfSize) {
  const OctreeLanes p(point);
  const float size = 2.0f * halfSize;
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = (RoundDownCell(p.v[i] / size) + 0.5f) * size;
  return oVector4(c[0], c[1], c[2], 0.0f);
}

void LooseOctree::ExtentOf(const OctreeItem* item, oVector4* centre, oVector4* halfExtent) const {
  if (shape_ == Shape::kBox) {
    const auto* box = static_cast<const OctreeBoxItem*>(item);
    *centre = (box->minimum + box->maximum) * 0.5f;
    *halfExtent = (box->maximum - box->minimum) * 0.5f;
  } else {
    const auto* sphere = static_cast<const OctreeSphereItem*>(item);
    const OctreeLanes s(sphere->centreRadius);
    *centre = oVector4(s.v[0], s.v[1], s.v[2], 0.0f);
    *halfExtent = oVector4(s.v[3], s.v[3], s.v[3], 0.0f);
  }
}

void LooseOctree::CellOf(const OctreeItem* item, oVector4* centre, float* halfSize) const {
  oVector4 middle, half;
  ExtentOf(item, &middle, &half);
  const OctreeLanes h(half);
  float e = 2.0f * h.v[0];
  if (2.0f * h.v[1] > e) e = 2.0f * h.v[1];
  if (2.0f * h.v[2] > e) e = 2.0f * h.v[2];
  *halfSize = CellHalfSize(e);
  *centre = CellCentre(middle, *halfSize);
}

OctreeBoxItem* LooseOctree::InsertBox(OctreeBoxItem* item) {
  return shape_ == Shape::kBox ? static_cast<OctreeBoxItem*>(Insert(item)) : nullptr;
}

OctreeSphereItem* LooseOctree::InsertSphere(OctreeSphereItem* item) {
  if (shape_ != Shape::kSphere) return nullptr;
  item->tree = this;
  return static_cast<OctreeSphereItem*>(Insert(item));
}

OctreeItem* LooseOctree::Insert(OctreeItem* item) {
  if (item->node != nullptr) return item;  // already in the tree
  oVector4 o;
  float g;
  CellOf(item, &o, &g);
  OctreeNode* parent = &root_;
  uint32_t slot = OctantOf(o);
  OctreeNode* target = nullptr;
  for (;;) {
    OctreeNode* r = parent->children[slot];
    if (r == nullptr) {
      target = NewNode(o, g);
      if (target == nullptr) return nullptr;
      LinkChild(parent, slot, target);
      break;
    }
    const float u = r->halfSize;
    const oVector4 v = o - r->centre;
    if (u >= g && InsideCell(v, u)) {
      if (u == g) {
        target = r;
        break;
      }
      parent = r;
      slot = OctantOf(v);
      continue;
    }
    // r's cell does not hold the new cell: a node for the new cell, and
    // when it cannot hold r either, a common ancestor above both.
    const oVector4 c = r->centre;
    if (InsideCell(c - o, g)) {
      OctreeNode* p = NewNode(o, g);
      if (p == nullptr) return nullptr;
      LinkChild(parent, slot, p);
      LinkChild(p, OctantOf(c - o), r);
      target = p;
      break;
    }
    float L = 2.0f * g;
    oVector4 kc = CellCentre(o, L);
    while (!InsideCell(c - kc, L) && std::isfinite(L)) {
      L *= 2.0f;
      kc = CellCentre(o, L);
    }
    OctreeNode* p = NewNode(o, g);
    if (p == nullptr) return nullptr;
    OctreeNode* k = NewNode(kc, L);
    if (k == nullptr) {
      FreeNode(p);
      return nullptr;
    }
    LinkChild(parent, slot, k);
    LinkChild(k, OctantOf(c - kc), r);
    LinkChild(k, OctantOf(o - kc), p);
    target = p;
    break;
  }
  // At the head of the node's list.
  item->link.prev = &target->items;
  item->link.next = target->items.next;
  target->items.next->prev = &item->link;
  target->items.next = &item->link;
  item->node = target;
  ++itemCount_;
  return item;
}

void LooseOctree::Remove(OctreeNode* node, OctreeItem* item) {
  if (node == nullptr || item->node != node) return;
  item->link.prev->next = item->link.next;
  item->link.next->prev = item->link.prev;
  item->link = OctreeLink();
  item->node = nullptr;
  --itemCount_;
  while (node->parent != nullptr && node->items.next == &node->items) {
    const uint32_t children = node->ChildCount();
    if (children >= 2) return;
    OctreeNode* parent = node->parent;
    const uint32_t slot = node->indexInParent;
    if (children == 1) {
      OctreeNode* only = nullptr;
      for (OctreeNode* child : node->children) {
        if (child != nullptr) only = child;
      }
      LinkChild(parent, slot, only);
      FreeNode(node);
      return;
    }
    parent->children[slot] = nullptr;
    FreeNode(node);
    node = parent;
  }
}

bool LooseOctree::Relocate(OctreeItem* item) {
  oVector4 o;
  float g;
  CellOf(item, &o, &g);
  OctreeNode* node = item->node;
  if (node != nullptr) {
    const OctreeLanes a(o), b(node->centre);
    if (a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && g == node->halfSize) return true;
    Remove(node, item);
  }
  return Insert(item) != nullptr;
}

bool LooseOctree::AnySphereWithin(oVector4 point, float radius) const {
  if (shape_ != Shape::kSphere) return false;
  const float reachSquared = radius * radius;
  const OctreeNode* stack[kWalkDepth];
  uint32_t top = 0;
  stack[top++] = &root_;
  while (top > 0) {
    const OctreeNode* node = stack[--top];
    if (NodeSphereWithin(node, point, radius)) return true;
    if (top + 8 > kWalkDepth) return AnySphereWithinByQuery(point, radius);
    const uint32_t near = ChildrenNear(node, point, radius);
    for (uint32_t bits = near; bits != 0; bits &= bits - 1)
      __builtin_prefetch(&node->children[__builtin_ctz(bits)]->centre);
    for (uint32_t bits = near; bits != 0; bits &= bits - 1) {
      const OctreeNode* child = node->children[__builtin_ctz(bits)];
      // At the box's distance, not nearer: a point inside a sphere meets
      // it at a radius of 0.
      if (LooseBoxDistanceSquared(point, child) <= reachSquared) stack[top++] = child;
    }
  }
  return false;
}

bool LooseOctree::AnySphereWithinByQuery(oVector4 point, float radius) const {
  OctreeQuery query(*this, point, radius);
  while (OctreeItem* item = query.Next()) {
    const oVector4 p = static_cast<const OctreeSphereItem*>(item)->centreRadius;
    const float dx = p.x() - point.x(), dy = p.y() - point.y(), dz = p.z() - point.z();
    const float reach = radius + p.w();
    if (dx * dx + dy * dy + dz * dz < reach * reach) return true;
  }
  return false;
}

// --- Queries -----------------------------------------------------------------------------

OctreeQuery::OctreeQuery(const LooseOctree& tree, oVector4 centre, float radius)
    : tree_(&tree),
      boxMin_(centre - oVector4::Splat(radius)),
      boxMax_(centre + oVector4::Splat(radius)),
      centre_(centre),
      cubeHalfExtent_(oVector4(radius, radius, radius, radius)),
      radius_(radius),
      radiusSquared_(radius * radius),
      node_(const_cast<OctreeNode*>(tree.Root())),
      cursor_(node_->items.next) {}

inline bool OctreeQuery::BoxPasses(oVector4 centre, oVector4 halfExtent) const {
  const OctreeLanes c(centre), h(halfExtent), lo(boxMin_), hi(boxMax_), q(centre_);
  for (int i = 0; i < 3; ++i) {
    if (c.v[i] + h.v[i] < lo.v[i] || c.v[i] - h.v[i] > hi.v[i]) return false;
  }
  float d2 = 0.0f, outside = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = c.v[i] - q.v[i];
    d2 += d * d;
    const float beyond = std::fabs(d) - h.v[i];
    if (beyond > 0.0f) outside += beyond * beyond;
  }
  // The box's distance test first: it passes most boxes without a root.
  if (outside < radiusSquared_) return true;
  float smallest = h.v[0];
  if (h.v[1] < smallest) smallest = h.v[1];
  if (h.v[2] < smallest) smallest = h.v[2];
  return std::sqrt(d2) < smallest + radius_;
}

bool OctreeQuery::ItemPasses(const OctreeItem* item) const {
  oVector4 centre, half;
  tree_->ExtentOf(item, &centre, &half);
  return BoxPasses(centre, half);
}

OctreeItem* OctreeQuery::Next() {
  for (;;) {
    while (cursor_ != &node_->items) {
      OctreeItem* item = reinterpret_cast<OctreeItem*>(cursor_);
      cursor_ = cursor_->next;
      if (depth_ > 0 || ItemPasses(item)) {
        current_ = item;
        return item;
      }
    }
    if (!Advance()) {
      current_ = nullptr;
      return nullptr;
    }
  }
}

bool OctreeQuery::Advance() {
  OctreeNode* n = node_;
  uint32_t slot = 0;
  // The children are tested one after another: fetching all of them at
  // once lets their cache misses overlap.
  for (OctreeNode* child : n->children) {
    if (child == nullptr) continue;
    __builtin_prefetch(&child->centre);
    __builtin_prefetch(&child->items);
  }
  for (;;) {
    for (; slot < 8; ++slot) {
      OctreeNode* child = n->children[slot];
      if (child == nullptr) continue;
      if (depth_ > 0) {
        ++depth_;
      } else {
        const float loose = 2.0f * child->halfSize;
        const oVector4 half(loose, loose, loose, 0.0f);
        if (!BoxPasses(child->centre, half)) continue;
        const OctreeLanes c(child->centre), q(centre_), cube(cubeHalfExtent_);
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
          inside = (c.v[i] - loose) - q.v[i] >= -cube.v[0] && (c.v[i] + loose) - q.v[i] < radius_;
        }
        if (inside) depth_ = 1;
      }
      node_ = child;
      cursor_ = child->items.next;
      return true;
    }
    if (n->parent == nullptr) return false;
    slot = n->indexInParent + 1;
    if (depth_ > 0) --depth_;
    n = n->parent;
    node_ = n;
    cursor_ = &n->items;  // its items were visited on the way down
  }
}

OctreeIterator::OctreeIterator(const LooseOctree& tree)
    : node_(const_cast<OctreeNode*>(tree.Root())), cursor_(node_->items.next) {}

OctreeItem* OctreeIterator::Next() {
  for (;;) {
    if (cursor_ != &node_->items) {
      OctreeItem* item = reinterpret_cast<OctreeItem*>(cursor_);
      cursor_ = cursor_->next;
      return item;
    }
    if (!Advance()) return nullptr;
  }
}

bool OctreeIterator::Advance() {
  OctreeNode* n = node_;
  uint32_t slot = 0;
  for (;;) {
    for (; slot < 8; ++slot) {
      if (OctreeNode* child = n->children[slot]) {
        node_ = child;
        cursor_ = child->items.next;
        return true;
      }
    }
    if (n->parent == nullptr) return false;
    slot = n->indexInParent + 1;
    n = n->parent;
    node_ = n;
    cursor_ = &n->items;
  }
}
