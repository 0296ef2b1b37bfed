#include "engine/physics/loose_octree.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "src/core/platform/engine_assert.h"

namespace oPhysics {

static_assert(std::is_standard_layout_v<LooseOctreeNode>, "a node is read as a link through its first member");
static_assert(offsetof(LooseOctreeNode, head) == 0);

// A point or cell centre as three floats.
struct OctreeVec3 {
  float x, y, z;
};

namespace {

OctreeVec3 ToVec3(oVector4 v) {
  alignas(16) float f[4];
  v.StoreAligned(f);
  return {f[0], f[1], f[2]};
}

// Octant of `p` around `c`: bit 0 when p.x >= c.x, bit 1 for y, bit 2 for z.
uint32_t Octant(const OctreeVec3& p, const OctreeVec3& c) {
  return (p.x >= c.x ? 1u : 0u) | (p.y >= c.y ? 2u : 0u) | (p.z >= c.z ? 4u : 0u);
}

// True when every component of p - c lies in [-h, h).
bool InCell(const OctreeVec3& p, const OctreeVec3& c, float h) {
  const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
  return dx >= -h && dx < h && dy >= -h && dy < h && dz >= -h && dz < h;
}

float CellAxis(float p, float half) { return (std::floor(p / (2.0f * half)) + 0.5f) * 2.0f * half; }

}  // namespace

struct LooseOctreeQuery {
  oVector4 boxMin;  // centre - R
  oVector4 boxMax;  // centre + R
  oVector4 centre;
  oVector4 radius;     // R in every lane
  oVector4 negRadius;  // -R in every lane
  float r;
  float radiusSq;
  ILooseOctreeVisitor* visitor;
};

// ---------------------------------------------------------------------------
// Items and nodes

LooseOctreeNode* LooseOctreeItem::Node() const {
  const LooseOctreeLink* l = link.next;
  if (l == nullptr) return nullptr;
  while (l->next != nullptr) l = l->next;
  return reinterpret_cast<LooseOctreeNode*>(const_cast<LooseOctreeLink*>(l));
}

void LooseOctreeNode::Reset(LooseOctreeNode* parentNode, uint32_t octant, oVector4 cellCentre, float half) {
  head.prev = &sentinel;
  head.next = nullptr;
  sentinel.prev = nullptr;
  sentinel.next = &head;
  for (LooseOctreeNode*& c : children) c = nullptr;
  parent = parentNode;
  index = octant;
  centre = cellCentre;
  halfSize = half;
}

LooseOctreeItem* LooseOctreeNode::FirstItem() const {
  return sentinel.next == &head ? nullptr : reinterpret_cast<LooseOctreeItem*>(sentinel.next);
}

LooseOctreeItem* LooseOctreeNode::NextItem(const LooseOctreeItem* item) {
  LooseOctreeLink* n = item->link.next;
  return (n == nullptr || n->next == nullptr) ? nullptr : reinterpret_cast<LooseOctreeItem*>(n);
}

uint32_t LooseOctreeNode::ChildCount() const {
  uint32_t n = 0;
  for (const LooseOctreeNode* c : children) n += c != nullptr ? 1u : 0u;
  return n;
}

// ---------------------------------------------------------------------------
// Cells

oVector4 LooseOctree::ClampPosition(oVector4 position) {
  const OctreeVec3 p = ToVec3(position);
  const float c[3] = {p.x, p.y, p.z};
  for (float v : c) {
    // The negated form also catches NaN, for which every comparison is false.
    if (!(v > -kParkLimit && v < kParkLimit)) return oVector4::Splat(kParkedCoordinate);
  }
  return position;
}

float LooseOctree::CellHalfSize(float radius) {
  float d = 2.0f * radius;
  if (!(d <= kLargestHalfSize)) d = kLargestHalfSize;  // also NaN and infinity
  if (!(d > 0.001f)) return kSmallestHalfSize;
  uint32_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  bits &= 0xFF800000u;  // clear the mantissa
  float g;
  std::memcpy(&g, &bits, sizeof g);
  return g;
}

oVector4 LooseOctree::CellCentre(oVector4 position, float halfSize) {
  const OctreeVec3 p = ToVec3(position);
  return oVector4(CellAxis(p.x, halfSize), CellAxis(p.y, halfSize), CellAxis(p.z, halfSize), 0.0f);
}

// ---------------------------------------------------------------------------
// The tree

LooseOctree::LooseOctree() : pool_(&poolSource_, sizeof(LooseOctreeNode), kNodeBlockBytes) {
  root_.Reset(nullptr, 8, oVector4::Zero(), 0.0f);
}

LooseOctree::~LooseOctree() {
  for (LooseOctreeNode*& c : root_.children) {
    if (c != nullptr) FreeSubtree(c);
    c = nullptr;
  }
  pool_.Clear();
}

LooseOctreeNode* LooseOctree::NewNode(LooseOctreeNode* parent, uint32_t octant, oVector4 centre, float half) {
  void* memory = pool_.Alloc();
  if (memory == nullptr) return nullptr;
  auto* node = static_cast<LooseOctreeNode*>(memory);
  node->Reset(parent, octant, centre, half);
  return node;
}

void LooseOctree::FreeNode(LooseOctreeNode* node) { pool_.Free(node); }

void LooseOctree::FreeSubtree(LooseOctreeNode* node) {
  for (LooseOctreeNode* c : node->children) {
    if (c != nullptr) FreeSubtree(c);
  }
  FreeNode(node);
}

bool LooseOctree::Add(LooseOctreeItem* item, oVector4 position, float radius) {
  ENGINE_ASSERT(item != nullptr && !item->InNode());
  item->radius = oVector4::Splat(radius);
  item->position = ClampPosition(position);
  item->octree = this;
  return Insert(item);
}

bool LooseOctree::SetPosition(LooseOctreeItem* item, oVector4 position) {
  ENGINE_ASSERT(item != nullptr && item->octree == this);
  item->position = ClampPosition(position);
  const LooseOctreeNode* node = item->Node();
  if (node != nullptr) {
    const float g = CellHalfSize(item->radius.x());
    const OctreeVec3 o = ToVec3(CellCentre(item->position, g));
    const OctreeVec3 c = ToVec3(node->centre);
    if (node->halfSize == g && o.x == c.x && o.y == c.y && o.z == c.z) return true;
    Unlink(item);
  }
  return Insert(item);
}

void LooseOctree::Remove(LooseOctreeItem* item) {
  ENGINE_ASSERT(item != nullptr && item->octree == this);
  if (item->InNode()) Unlink(item);
}

bool LooseOctree::Insert(LooseOctreeItem* item) {
  const float g = CellHalfSize(item->radius.x());
  const oVector4 cellCentre = CellCentre(item->position, g);
  const OctreeVec3 o = ToVec3(cellCentre);

  LooseOctreeNode* parent = &root_;
  uint32_t octant = Octant(o, OctreeVec3{0.0f, 0.0f, 0.0f});
  LooseOctreeNode* target = nullptr;
  while (target == nullptr) {
    LooseOctreeNode* child = parent->children[octant];
    if (child == nullptr) {
      target = NewNode(parent, octant, cellCentre, g);
      if (target == nullptr) return false;
      parent->children[octant] = target;
      break;
    }
    const float v = child->halfSize;
    const OctreeVec3 cc = ToVec3(child->centre);
    if (v < g || !InCell(o, cc, v)) {
      LooseOctreeNode* node = NewNode(parent, octant, cellCentre, g);
      if (node == nullptr) return false;
      if (InCell(cc, o, g)) {
        // The child fits in the new node's cell: the new node takes its place.
        parent->children[octant] = node;
        const uint32_t sub = Octant(cc, o);
        node->children[sub] = child;
        child->parent = node;
        child->index = sub;
      } else {
        float size = 2.0f * g;
        OctreeVec3 a{CellAxis(o.x, size), CellAxis(o.y, size), CellAxis(o.z, size)};
        while (!InCell(cc, a, size)) {
          size *= 2.0f;
          a = OctreeVec3{CellAxis(o.x, size), CellAxis(o.y, size), CellAxis(o.z, size)};
        }
        LooseOctreeNode* ancestor = NewNode(parent, octant, oVector4(a.x, a.y, a.z, 0.0f), size);
        if (ancestor == nullptr) {
          FreeNode(node);
          return false;
        }
        parent->children[octant] = ancestor;
        const uint32_t childOctant = Octant(cc, a);
        const uint32_t nodeOctant = Octant(o, a);
        ENGINE_ASSERT(childOctant != nodeOctant);
        ancestor->children[childOctant] = child;
        child->parent = ancestor;
        child->index = childOctant;
        ancestor->children[nodeOctant] = node;
        node->parent = ancestor;
        node->index = nodeOctant;
      }
      target = node;
    } else if (v == g) {
      target = child;
    } else {
      parent = child;
      octant = Octant(o, cc);
    }
  }

  // Append at the tail.
  LooseOctreeLink* tail = target->head.prev;
  item->link.prev = tail;
  item->link.next = tail->next;
  tail->next = &item->link;
  target->head.prev = &item->link;
  return true;
}

void LooseOctree::Unlink(LooseOctreeItem* item) {
  LooseOctreeNode* node = item->Node();
  ENGINE_ASSERT(node != nullptr);
  LooseOctreeLink* prev = item->link.prev;
  LooseOctreeLink* next = item->link.next;
  prev->next = next;
  if (next == &node->head)
    node->head.prev = prev;
  else
    next->prev = prev;
  item->link.prev = nullptr;
  item->link.next = nullptr;

  // Prune: no item-less node keeps fewer than two children.
  while (node != &root_ && node->Empty()) {
    LooseOctreeNode* parent = node->parent;
    const uint32_t count = node->ChildCount();
    if (count == 0) {
      parent->children[node->index] = nullptr;
      FreeNode(node);
      node = parent;
      continue;
    }
    if (count == 1) {
      LooseOctreeNode* only = nullptr;
      for (LooseOctreeNode* c : node->children) {
        if (c != nullptr) only = c;
      }
      parent->children[node->index] = only;
      only->parent = parent;
      only->index = node->index;
      FreeNode(node);
    }
    break;
  }
}

// ---------------------------------------------------------------------------
// Sphere queries

namespace {

void ReportSubtree(const LooseOctreeNode* node, ILooseOctreeVisitor* visitor) {
  for (LooseOctreeItem* it = node->FirstItem(); it != nullptr;) {
    LooseOctreeItem* next = LooseOctreeNode::NextItem(it);
    visitor->Visit(it);
    it = next;
  }
  for (const LooseOctreeNode* c : node->children) {
    if (c != nullptr) ReportSubtree(c, visitor);
  }
}

// x, y and z of a compare mask all set.
constexpr int kXyz = 7;

// (x + y) + z, in registers.
[[gnu::always_inline]] inline float Sum3(oVector4 v) { return AddScalar(AddScalar(v, SplatY(v)), SplatZ(v)).x(); }

// The test shared by nodes and items, for the box [lo, hi] around `centre`
// with `reach` = the box's half edge + R: the box overlaps the query box in
// x, y and z (touching counts), and either the squared distance from the
// query centre to the box is below R^2 or the centres are closer than
// `reach`. Lane by lane the same sums as a scalar walk, in the same order.
[[gnu::always_inline]] inline bool Accepts(const LooseOctreeQuery& q, oVector4 centre, oVector4 lo, oVector4 hi,
                                           float reach) {
  if ((MoveMask(And(CmpLe4(lo, q.boxMax), CmpGe4(hi, q.boxMin))) & kXyz) != kXyz) return false;
  const oVector4 outside = Max4(Max4(lo - q.centre, q.centre - hi), oVector4::Zero());
  if (Sum3(outside * outside) < q.radiusSq) return true;
  const oVector4 d = q.centre - centre;
  return Sum3(d * d) < reach * reach;
}

[[gnu::always_inline]] inline bool AcceptsNode(const LooseOctreeQuery& q, const LooseOctreeNode* node) {
  const float h2 = 2.0f * node->halfSize;
  const oVector4 half = oVector4::Splat(h2);
  return Accepts(q, node->centre, node->centre - half, node->centre + half, h2 + q.r);
}

}  // namespace

// Called for nodes that passed their test; each child is tested here, before
// the walk goes down into it, so a rejected child costs no call.
void LooseOctree::QueryNode(const LooseOctreeNode* node, const LooseOctreeQuery& q) const {
  const oVector4 half = oVector4::Splat(2.0f * node->halfSize);
  const oVector4 lo = node->centre - half;
  const oVector4 hi = node->centre + half;
  if ((MoveMask(And(CmpGe4(lo - q.centre, q.negRadius), CmpLt4(hi - q.centre, q.radius))) & kXyz) == kXyz) {
    ReportSubtree(node, q.visitor);
    return;
  }

  for (LooseOctreeItem* it = node->FirstItem(); it != nullptr;) {
    LooseOctreeItem* next = LooseOctreeNode::NextItem(it);
    const oVector4 p = it->position;
    const oVector4 ir = it->radius;
    if (Accepts(q, p, p - ir, p + ir, ir.x() + q.r)) q.visitor->Visit(it);
    it = next;
  }
  const LooseOctreeNode* visit[8];
  uint32_t count = 0;
  for (const LooseOctreeNode* child : node->children) {
    if (child == nullptr || !AcceptsNode(q, child)) continue;
    __builtin_prefetch(child->FirstItem());
    __builtin_prefetch(&child->children[4]);
    visit[count++] = child;
  }
  for (uint32_t i = 0; i < count; ++i) QueryNode(visit[i], q);
}

void LooseOctree::QuerySphere(oVector4 centre, float radius, ILooseOctreeVisitor* visitor) const {
  ENGINE_ASSERT(visitor != nullptr);
  LooseOctreeQuery q;
  q.radius = oVector4::Splat(radius);
  q.negRadius = oVector4::Splat(-radius);
  q.centre = centre;
  q.r = radius;
  q.radiusSq = radius * radius;
  q.boxMin = centre - q.radius;
  q.boxMax = centre + q.radius;
  q.visitor = visitor;
  for (const LooseOctreeNode* child : root_.children) {
    if (child != nullptr && AcceptsNode(q, child)) QueryNode(child, q);
  }
}

}  // namespace oPhysics
