// Forward walks over a GalaxyOctree's entries: plain walks over the point or
// body entries of every generated node, and culling walks that skip what
// lies outside a set of planes. Entries come in pre-order (a node's own
// entries before its children's), children 0 to 7, roots with x fastest,
// then y, then z. A node that is missing or not generated is skipped with
// its whole subtree.
//
// An iterator holds the octree's lock shared for its whole life, so no
// rebuild changes the trees under it; it allocates nothing. Finished means
// Done(). Create and drop it on one thread; never rebuild or reset the
// octree on that thread while it lives.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "game/galaxymap/galaxy_octree.h"

namespace octree_walk {

// The cell's box in light years, optionally grown by `grow` on every side.
inline void CellBox(SystemAddress cell, float grow, oVector4* min, oVector4* max) {
  const float edge = 10.0f * static_cast<float>(1u << cell.CellLevel());
  const oVector4 origin = cell.CellOriginLY();
  *min = oVector4(origin.x() - grow, origin.y() - grow, origin.z() - grow, 0.0f);
  *max = oVector4(origin.x() + edge + grow, origin.y() + edge + grow, origin.z() + edge + grow, 0.0f);
}

inline bool Ready(const GalaxyOctreeNode* node) {
  return node != nullptr && node->state.load(std::memory_order_acquire) == GalaxyOctreeNode::kGenerated;
}

struct Points {
  using Entry = OctreePointEntry;
  static std::vector<Entry>& Of(GalaxyOctreeNode* node) { return node->points; }
  static int32_t Test(const FrustumPlanes& planes, const Entry& entry) {
    const oVector4 p(entry.x, entry.y, entry.z, 0.0f);
    return planes.TestBox(p, p);
  }
};

struct Bodies {
  using Entry = OctreeBodyEntry;
  static std::vector<Entry>& Of(GalaxyOctreeNode* node) { return node->bodies; }
  // The entry's box: the star's position +- its size value x 2^-15 LY; a
  // null request gives a zero box at the origin.
  static int32_t Test(const FrustumPlanes& planes, const Entry& entry) {
    const SectorStar* star = entry.request ? entry.request->Star() : nullptr;
    if (star == nullptr) return planes.TestBox(oVector4::Zero(), oVector4::Zero());
    const oVector4 p = entry.request.GetPosition();
    const float r = static_cast<float>(static_cast<uint32_t>(star->radius)) / 32768.0f;
    return planes.TestBox(oVector4(p.x() - r, p.y() - r, p.z() - r, 0.0f),
                          oVector4(p.x() + r, p.y() + r, p.z() + r, 0.0f));
  }
};

}  // namespace octree_walk

// Kind: octree_walk::Points or octree_walk::Bodies. With planes the walk
// culls: body walks drop nodes whose cell box grown by half its edge is
// outside; both drop entries outside, except in a node wholly inside.
template <class Kind>
class OctreeEntryIterator {
 public:
  using Entry = typename Kind::Entry;

  explicit OctreeEntryIterator(const GalaxyOctree& octree, const FrustumPlanes* planes = nullptr)
      : octree_(octree), planes_(planes) {
    octree_.Lock().LockShared();
    if (octree_.ExtentX() == 0 || octree_.ExtentY() == 0 || octree_.ExtentZ() == 0) return;
    done_ = false;
    if (EnterRoot() && FirstEntry()) return;
    Advance();
  }
  ~OctreeEntryIterator() { octree_.Lock().UnlockShared(); }
  OctreeEntryIterator(const OctreeEntryIterator&) = delete;
  OctreeEntryIterator& operator=(const OctreeEntryIterator&) = delete;

  bool Done() const { return done_; }
  Entry& Current() const { return Kind::Of(node_)[entry_]; }
  GalaxyOctreeNode* CurrentNode() const { return node_; }

  // Past the current node's remaining entries to the first entry of the
  // next node the walk yields from.
  void AdvanceNode() {
    if (done_) return;
    entry_ = Kind::Of(node_).size();
    Advance();
  }

  void Advance() {
    if (done_) return;
    if (node_ != nullptr && NextEntry()) return;
    for (;;) {
      while (NextInTree()) {
        if (FirstEntry()) return;
      }
      if (!NextRoot()) {
        Finish();
        return;
      }
      if (FirstEntry()) return;
    }
  }

 private:
  bool Accept(const GalaxyOctreeNode* node) const {
    if (!octree_walk::Ready(node)) return false;
    if (planes_ == nullptr || !std::is_same_v<Kind, octree_walk::Bodies>) return true;
    oVector4 min, max;
    octree_walk::CellBox(node->address, 5.0f * static_cast<float>(1u << node->address.CellLevel()), &min, &max);
    return planes_->TestBox(min, max) != -1;
  }
  bool Visible(const Entry& entry) const { return planes_ == nullptr || inside_ || Kind::Test(*planes_, entry) != -1; }

  // The first visible entry of the current node.
  bool FirstEntry() {
    const std::vector<Entry>& entries = Kind::Of(node_);
    if (entries.empty()) return false;
    inside_ = false;
    if (planes_ != nullptr) {
      oVector4 min, max;
      octree_walk::CellBox(node_->address, 0.0f, &min, &max);
      inside_ = planes_->TestBox(min, max) == 1;
    }
    for (entry_ = 0; entry_ < entries.size(); ++entry_) {
      if (Visible(entries[entry_])) return true;
    }
    return false;
  }
  bool NextEntry() {
    const std::vector<Entry>& entries = Kind::Of(node_);
    for (++entry_; entry_ < entries.size(); ++entry_) {
      if (Visible(entries[entry_])) return true;
    }
    return false;
  }

  // The next accepted node of the current tree in pre-order.
  bool NextInTree() {
    if (node_ == nullptr) return false;
    for (;;) {
      if (level_ > 0) {
        while (childIndex_[level_] < 8) {
          GalaxyOctreeNode* child = node_->children[childIndex_[level_]];
          if (Accept(child)) {
            node_ = child;
            --level_;
            childIndex_[level_] = 0;
            return true;
          }
          ++childIndex_[level_];
        }
        childIndex_[level_] = 0;
      }
      if (level_ == 7 || node_->parent == nullptr) return false;
      node_ = node_->parent;
      ++level_;
      ++childIndex_[level_];
    }
  }

  // The root at the counters when accepted.
  bool EnterRoot() {
    GalaxyOctreeNode* root = octree_.Root(x_, y_, z_);
    node_ = Accept(root) ? root : nullptr;
    level_ = 7;
    childIndex_[7] = 0;
    return node_ != nullptr;
  }
  // The next accepted root, x fastest; false past the last.
  bool NextRoot() {
    for (;;) {
      if (++x_ == octree_.ExtentX()) {
        x_ = 0;
        if (++y_ == octree_.ExtentY()) {
          y_ = 0;
          if (++z_ == octree_.ExtentZ()) return false;
        }
      }
      if (EnterRoot()) return true;
    }
  }
  void Finish() {
    done_ = true;
    node_ = nullptr;
    x_ = y_ = z_ = 0;
  }

  const GalaxyOctree& octree_;
  const FrustumPlanes* planes_;
  bool done_ = true;
  bool inside_ = false;
  uint32_t x_ = 0, y_ = 0, z_ = 0;
  uint32_t childIndex_[8] = {};
  uint32_t level_ = 7;
  GalaxyOctreeNode* node_ = nullptr;
  size_t entry_ = 0;
};

using OctreePointIterator = OctreeEntryIterator<octree_walk::Points>;
using OctreeBodyIterator = OctreeEntryIterator<octree_walk::Bodies>;
