#include "galaxy/sectors/region_tree.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t Octant(const float t[3], const float c[3]) {
  return (t[0] >= c[0] ? 1u : 0u) | (t[1] >= c[1] ? 2u : 0u) | (t[2] >= c[2] ? 4u : 0u);
}

bool InCube(const float t[3], const float c[3], float half) {
  for (int a = 0; a < 3; ++a) {
    if (!(c[a] - half <= t[a] && t[a] < c[a] + half)) return false;
  }
  return true;
}

RegionTree::Node* NewNode(const float centre[3], float half) {
  RegionTree::Node* node = new RegionTree::Node;
  std::memcpy(node->centre, centre, sizeof(node->centre));
  node->half = half;
  return node;
}

void Attach(RegionTree::Node* parent, uint32_t index, RegionTree::Node* child) {
  parent->children[index] = child;
  child->parent = parent;
  child->index = index;
}

}  // namespace

RegionTree::RegionTree() {
  root_.centre[0] = root_.centre[1] = root_.centre[2] = 0.0f;
  root_.half = 0.0f;
}

RegionTree::~RegionTree() {
  for (Node* child : root_.children) {
    if (child != nullptr) Destroy(child);
  }
}

void RegionTree::Destroy(Node* node) {
  for (Node* child : node->children) {
    if (child != nullptr) Destroy(child);
  }
  delete node;
}

bool RegionTree::Overlaps(const float lo[3], const float hi[3], const float p[3], float r) {
  for (int a = 0; a < 3; ++a) {
    if (hi[a] < p[a] - r || lo[a] > p[a] + r) return false;
  }
  return true;
}

bool RegionTree::SphereTest(const float m[3], const float e[3], const float p[3], float r) {
  const float d[3] = {p[0] - m[0], p[1] - m[1], p[2] - m[2]};
  const float smallest = std::fmin(e[0], std::fmin(e[1], e[2]));
  if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < smallest + r) return true;
  float outside = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float o = std::fmax(0.0f, std::fabs(d[a]) - e[a]);
    outside += o * o;
  }
  return outside < r * r;
}

void RegionTree::Insert(RegionSphere* sphere) {
  float s = 0.001f;
  for (int a = 0; a < 3; ++a) s = std::fmax(s, sphere->boxMax[a] - sphere->boxMin[a]);
  uint32_t bits;
  std::memcpy(&bits, &s, 4);
  bits &= 0xFF800000u;  // the mantissa cleared: a power of two
  float h;
  std::memcpy(&h, &bits, 4);
  float t[3];
  for (int a = 0; a < 3; ++a) {
    const float mid = 0.5f * (sphere->boxMin[a] + sphere->boxMax[a]);
    t[a] = (std::floor(mid / (2.0f * h)) + 0.5f) * (2.0f * h);
  }

  Node* parent = &root_;
  uint32_t slot = Octant(t, root_.centre);
  Node* node = nullptr;
  while (node == nullptr) {
    Node* child = parent->children[slot];
    if (child == nullptr) {
      node = NewNode(t, h);
      Attach(parent, slot, node);
      break;
    }
    const bool inside = InCube(t, child->centre, child->half);
    if (child->half >= h && inside) {
      if (child->half == h) {
        node = child;
      } else {
        parent = child;
        slot = Octant(t, child->centre);
      }
      continue;
    }
    node = NewNode(t, h);
    if (InCube(child->centre, t, h)) {
      Attach(parent, slot, node);
      Attach(node, Octant(child->centre, t), child);
      break;
    }
    float m = 2.0f * h;
    float g[3];
    bool found = false;
    for (int step = 0; step < 128 && !found; ++step, m *= 2.0f) {
      for (int a = 0; a < 3; ++a) g[a] = (std::floor(t[a] / (2.0f * m)) + 0.5f) * (2.0f * m);
      found = InCube(child->centre, g, m);
      if (found) break;
    }
    if (!found || !InCube(t, g, m) || Octant(child->centre, g) == Octant(t, g)) {
      // Only rounding far from the origin gets here: the sphere stays with
      // the node above, whose loose cube holds it.
      delete node;
      node = parent;
      break;
    }
    Node* join = NewNode(g, m);
    Attach(parent, slot, join);
    Attach(join, Octant(child->centre, g), child);
    Attach(join, Octant(t, g), node);
  }
  sphere->next = node->elements;
  node->elements = sphere;
}
