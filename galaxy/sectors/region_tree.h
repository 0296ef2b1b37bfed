// RegionTree: a loose octree of region spheres rooted at the galactic origin.
// A sphere lives in the node whose edge is its largest extent rounded down to
// a power of two; a node's loose cube reaches one half size beyond its own on
// every side, so the sphere always fits.
//
// Insertion runs on one thread while the regions are built; queries only read
// the tree and may run on any thread at once after that. Coordinates are
// light years.
#pragma once

#include <cstdint>

struct RegionRecord;

struct RegionSphere {
  float boxMin[3];
  float boxMax[3];
  float centre[3];
  float radiusSquared;
  const RegionRecord* region;
  RegionSphere* next = nullptr;  // the node's element list
};

class RegionTree {
 public:
  struct Node {
    float centre[3];
    float half;
    Node* children[8] = {};
    Node* parent = nullptr;
    uint32_t index = 0;  // in the parent's children
    RegionSphere* elements = nullptr;
  };

  RegionTree();
  ~RegionTree();
  RegionTree(const RegionTree&) = delete;
  RegionTree& operator=(const RegionTree&) = delete;

  // Adds the sphere at the head of its node's list (the tree keeps the
  // pointer, not the sphere).
  void Insert(RegionSphere* sphere);

  // Calls visit(sphere) for every sphere near the query sphere (centre p,
  // radius r), depth first, elements before children in octant order;
  // stops when visit answers false.
  template <class Visit>
  void Query(const float p[3], float r, Visit visit) const {
    QueryNode(&root_, p, r, visit);
  }

  const Node& Root() const { return root_; }

 private:
  struct QueryBox;
  static bool Overlaps(const float lo[3], const float hi[3], const float p[3], float r);
  static bool SphereTest(const float m[3], const float e[3], const float p[3], float r);
  template <class Visit>
  static bool VisitAll(const Node* node, Visit& visit) {
    for (RegionSphere* s = node->elements; s != nullptr; s = s->next) {
      if (!visit(s)) return false;
    }
    for (const Node* child : node->children) {
      if (child != nullptr && !VisitAll(child, visit)) return false;
    }
    return true;
  }
  template <class Visit>
  static bool QueryNode(const Node* node, const float p[3], float r, Visit& visit) {
    for (RegionSphere* s = node->elements; s != nullptr; s = s->next) {
      const float e[3] = {s->boxMax[0] - s->centre[0], s->boxMax[1] - s->centre[1], s->boxMax[2] - s->centre[2]};
      if (Overlaps(s->boxMin, s->boxMax, p, r) && SphereTest(s->centre, e, p, r) && !visit(s)) return false;
    }
    for (const Node* child : node->children) {
      if (child == nullptr) continue;
      const float loose = 2.0f * child->half;
      const float lo[3] = {child->centre[0] - loose, child->centre[1] - loose, child->centre[2] - loose};
      const float hi[3] = {child->centre[0] + loose, child->centre[1] + loose, child->centre[2] + loose};
      const float e[3] = {loose, loose, loose};
      if (!Overlaps(lo, hi, p, r) || !SphereTest(child->centre, e, p, r)) continue;
      bool inside = true;
      for (int a = 0; a < 3; ++a) inside = inside && lo[a] >= p[a] - r && hi[a] <= p[a] + r;
      if (inside ? !VisitAll(child, visit) : !QueryNode(child, p, r, visit)) return false;
    }
    return true;
  }
  static void Destroy(Node* node);

  Node root_;
};
