/*
 * Keeps boxes in a sparse tree of power-of-two cells and finds those near a sphere. Insert works
 * out the box's own cell from its size and centre, then walks from the root until it meets that
 * cell, a free slot, or a node that must be pushed down under a new one. Remove unlinks an element
 * and takes out the nodes it leaves without purpose. Queries climb by the parent and index links
 * instead of a stack, so both must be right after each change.
 */
#include "game/gameflow/region_octree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/replication/object_log.h"

uint32_t RegionOctreeNode::ChildCount() const {
  uint32_t n = 0;
  for (const RegionOctreeNode* child : children) n += child != nullptr ? 1 : 0;
  return n;
}

RegionOctree::RegionOctree() : pool_(&poolSource_, sizeof(RegionOctreeNode), kNodeBlockBytes) {}

RegionOctree::~RegionOctree() { FreeSubtree(&root_); }

// Widths 3, 5 and 1 give floor(log2 5) = 2 and so 4. The extent stays below twice the result, so a
// box centred anywhere in the cell lies within the loose bounds. kSmallestExtent keeps log2 away
// from 0 for a point box.
double RegionOctree::CellHalfSize(const double minimum[3], const double maximum[3]) {
  double extent = kSmallestExtent;
  for (int axis = 0; axis < 3; ++axis) extent = std::max(extent, maximum[axis] - minimum[axis]);
  return std::exp2(std::floor(std::log2(extent)));
}

bool RegionOctree::IsAcceptable(const RegionOctreeElement& element) {
  for (int axis = 0; axis < 3; ++axis) {
    const double a = element.minimum[axis];
    const double b = element.maximum[axis];
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > kMaxCoordinate || std::fabs(b) > kMaxCoordinate ||
        b < a) {
      return false;
    }
  }
  return true;
}

// Bits 1, 2 and 4 stand for x, y and z. A point on the dividing plane goes to the upper side,
// which matches the half-open cell tests in Insert.
uint32_t RegionOctree::OctantOf(const double point[3], const double centre[3]) {
  return (point[0] >= centre[0] ? 1u : 0u) + (point[1] >= centre[1] ? 2u : 0u) + (point[2] >= centre[2] ? 4u : 0u);
}

// The parent is linked only once memory is had, so a null return leaves the tree untouched.
RegionOctreeNode* RegionOctree::NewNode(RegionOctreeNode* parent, uint32_t index, const double centre[3], double half) {
  void* memory = pool_.Alloc();
  if (memory == nullptr) return nullptr;
  auto* node = ::new (memory) RegionOctreeNode;
  node->parent = parent;
  node->index = index;
  for (int axis = 0; axis < 3; ++axis) node->centre[axis] = centre[axis];
  node->halfSize = half;
  if (parent != nullptr) parent->children[index] = node;
  ++nodes_;
  return node;
}

void RegionOctree::FreeNode(RegionOctreeNode* node) {
  node->~RegionOctreeNode();
  pool_.Free(node);
  --nodes_;
}

// Elements still stored are written to here and by the destructor, so they must be alive until
// then or be removed first. With node null, a later Remove on them does nothing.
void RegionOctree::FreeSubtree(RegionOctreeNode* node) {
  for (RegionOctreeNode*& child : node->children) {
    if (child == nullptr) continue;
    FreeSubtree(child);
    for (RegionOctreeElement* e = child->elements; e != nullptr; e = e->next) e->node = nullptr;
    FreeNode(child);
    child = nullptr;
  }
}

void RegionOctree::Store(RegionOctreeNode* node, RegionOctreeElement* element) {
  element->node = node;
  element->prev = nullptr;
  element->next = node->elements;
  if (node->elements != nullptr) node->elements->prev = element;
  node->elements = element;
}

bool RegionOctree::Insert(RegionOctreeElement* element) {
  if (!IsAcceptable(*element)) {
    if (!refusalLogged_) {
      refusalLogged_ = true;
      ObjectLogWrite(1, oStringA("RegionOctree: an element with bounds out of range was refused"));
    }
    return false;
  }
  const double s = CellHalfSize(element->minimum, element->maximum);
  double target[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double c = 0.5 * (element->minimum[axis] + element->maximum[axis]);
    // Snaps the centre to the grid of cells 2s wide: with s = 4, 13 gives (1 + 0.5) * 8 = 12, the
    // cell from 8 to 16, and -3 gives -4, the cell from -8 to 0.
    target[axis] = (std::floor(c / (2.0 * s)) + 0.5) * 2.0 * s;
  }
  RegionOctreeNode* n = &root_;
  for (;;) {
    const uint32_t i = OctantOf(target, n->centre);
    RegionOctreeNode* c = n->children[i];
    if (c == nullptr) {
      RegionOctreeNode* made = NewNode(n, i, target, s);
      if (made == nullptr) return false;
      Store(made, element);
      return true;
    }
    double dMin = 0.0, dMax = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = target[axis] - c->centre[axis];
      dMin = axis == 0 ? d : std::min(dMin, d);
      dMax = axis == 0 ? d : std::max(dMax, d);
    }
    const bool contains = dMin >= -c->halfSize && dMax < c->halfSize && c->halfSize >= s;
    if (contains && c->halfSize == s) {
      Store(c, element);
      return true;
    }
    if (contains) {
      n = c;
      continue;
    }
    // C does not hold the target: the target node, or a common parent of
    // both, takes C's place.
    n->children[i] = nullptr;
    double cMin = 0.0, cMax = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = c->centre[axis] - target[axis];
      cMin = axis == 0 ? d : std::min(cMin, d);
      cMax = axis == 0 ? d : std::max(cMax, d);
    }
    // The target cell holds C's centre, so it is the larger of the two and C becomes its child.
    if (cMin >= -s && cMax < s) {
      RegionOctreeNode* t = NewNode(n, i, target, s);
      if (t == nullptr) {
        n->children[i] = c;
        return false;
      }
      const uint32_t j = OctantOf(c->centre, t->centre);
      t->children[j] = c;
      c->parent = t;
      c->index = j;
      Store(t, element);
      return true;
    }
    double half = s;
    double cell[3];
    for (;;) {
      // Doubles the cell until it holds both centres. For s = 0.5, a target at 0.5 and C at 2.5 on
      // one axis, half 1 gives the cell 0 to 2, which misses C, and half 2 gives 0 to 4, which
      // holds both. The two lie in the same octant of N, so such a cell exists.
      half *= 2.0;
      bool holds = true;
      for (int axis = 0; axis < 3; ++axis) {
        cell[axis] = (std::floor(target[axis] / (2.0 * half)) + 0.5) * 2.0 * half;
        const double d = c->centre[axis] - cell[axis];
        holds = holds && d >= -half && d < half;
      }
      if (holds) break;
    }
    RegionOctreeNode* p = NewNode(n, i, cell, half);
    if (p == nullptr) {
      n->children[i] = c;
      return false;
    }
    const uint32_t j = OctantOf(c->centre, p->centre);
    p->children[j] = c;
    c->parent = p;
    c->index = j;
    // P is the smallest common cell, so the target falls in another octant than C and its slot is
    // free.
    RegionOctreeNode* t = NewNode(p, OctantOf(target, p->centre), target, s);
    if (t == nullptr) return false;
    Store(t, element);
    return true;
  }
}

void RegionOctree::Remove(RegionOctreeElement* element) {
  RegionOctreeNode* node = element->node;
  if (node == nullptr) return;
  if (element->prev != nullptr) {
    element->prev->next = element->next;
  } else {
    node->elements = element->next;
  }
  if (element->next != nullptr) element->next->prev = element->prev;
  element->next = element->prev = nullptr;
  element->node = nullptr;
  // An empty node without children goes and its parent is looked at next; one with a single child
  // is replaced by it; one with two or more stays as their common parent.
  while (node != &root_ && node->elements == nullptr) {
    const uint32_t children = node->ChildCount();
    RegionOctreeNode* parent = node->parent;
    if (children == 1) {
      for (RegionOctreeNode* child : node->children) {
        if (child == nullptr) continue;
        child->parent = parent;
        child->index = node->index;
        parent->children[node->index] = child;
      }
      FreeNode(node);
      return;
    }
    if (children >= 2) return;
    parent->children[node->index] = nullptr;
    FreeNode(node);
    node = parent;
  }
}

// --- Queries ---------------------------------------------------------------------------

RegionOctree::Query::Query(const RegionOctree& tree, const double centre[3], double radius)
    : root_(&tree.root_), node_(&tree.root_), cursor_(tree.root_.elements), radius_(radius) {
  for (int axis = 0; axis < 3; ++axis) {
    centre_[axis] = centre[axis];
    boxMin_[axis] = centre[axis] - radius;
    boxMax_[axis] = centre[axis] + radius;
  }
  radiusSquared_ = radius * radius;
}

bool RegionOctree::Query::Reaches(const double minimum[3], const double maximum[3]) const {
  double squared = 0.0;
  double distance = 0.0;
  double smallestHalf = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    if (maximum[axis] < boxMin_[axis] || minimum[axis] > boxMax_[axis]) return false;
    const double mid = 0.5 * (minimum[axis] + maximum[axis]);
    const double half = 0.5 * (maximum[axis] - minimum[axis]);
    const double d = centre_[axis] - mid;
    distance += d * d;
    smallestHalf = axis == 0 ? half : std::min(smallestHalf, half);
    const double outside = std::max(std::fabs(d) - half, 0.0);
    squared += outside * outside;
  }
  // The first test uses the sphere inscribed in the box, and still passes for radius 0 near the
  // box centre, where 0 < 0 would fail. The second uses the nearest point of the box: two units
  // away gives 4, which is below 6.25 for radius 2.5.
  return std::sqrt(distance) < smallestHalf + radius_ || squared < radiusSquared_;
}

bool RegionOctree::Query::Visits(const RegionOctreeNode& node) const {
  double minimum[3], maximum[3];
  for (int axis = 0; axis < 3; ++axis) {
    minimum[axis] = node.centre[axis] - 2.0 * node.halfSize;
    maximum[axis] = node.centre[axis] + 2.0 * node.halfSize;
  }
  return Reaches(minimum, maximum);
}

bool RegionOctree::Query::Inside(const RegionOctreeNode& node) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (node.centre[axis] - 2.0 * node.halfSize < boxMin_[axis] ||
        node.centre[axis] + 2.0 * node.halfSize > boxMax_[axis]) {
      return false;
    }
  }
  return true;
}

// The query holds bare pointers into the tree, so elements and nodes must stay in place until it
// is finished. After the end, further calls keep giving null.
RegionOctreeElement* RegionOctree::Query::Next() {
  for (;;) {
    while (cursor_ != nullptr) {
      RegionOctreeElement* element = cursor_;
      cursor_ = element->next;
      if (wholeRoot_ != nullptr || Reaches(element->minimum, element->maximum)) return element;
    }
    bool descended = false;
    while (octant_ < 8) {
      const RegionOctreeNode* child = node_->children[octant_++];
      if (child == nullptr) continue;
      if (wholeRoot_ == nullptr && !Visits(*child)) continue;
      // From here down nothing in this subtree is tested, not even against the sphere; wholeRoot_
      // is cleared on climbing out.
      if (wholeRoot_ == nullptr && Inside(*child)) wholeRoot_ = child;
      node_ = child;
      cursor_ = child->elements;
      octant_ = 0;
      descended = true;
      break;
    }
    if (descended) continue;
    if (node_ == root_) return nullptr;
    if (node_ == wholeRoot_) wholeRoot_ = nullptr;
    // The index tells which octant of the parent this node fills, so the walk goes on with the
    // next one. The parent's elements were already given, hence the null cursor.
    octant_ = node_->index + 1;
    node_ = node_->parent;
    cursor_ = nullptr;
  }
}
