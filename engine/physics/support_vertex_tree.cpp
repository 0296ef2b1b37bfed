#include "engine/physics/support_vertex_tree.h"

#include <bit>
#include <cmath>

#include "engine/physics/convex_hull.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace tree_detail {

uint32_t CountAnd(const oArray<uint32_t>& a, const oArray<uint32_t>& b) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < a.Count(); ++i) n += static_cast<uint32_t>(std::popcount(a[i] & b[i]));
  return n;
}

}  // namespace tree_detail

using namespace tree_detail;

void SupportVertexTree::Build(const ConvexHull& hull) {
  centre_ = hull.centre;
  radius_[0] = hull.radius;
  radius_[1] = radius_[2] = radius_[3] = 0.0f;
  const uint32_t vertexCount = hull.vertices.Count();
  vertices_.Resize(vertexCount, oVector4::Zero());
  for (uint32_t i = 0; i < vertexCount; ++i) vertices_[i] = hull.VertexPosition(static_cast<int32_t>(i));
  nodes_.Clear();
  linearScan_ = false;

  const uint32_t edgeCount = hull.edges.Count();
  const uint32_t words = (vertexCount + 31) / 32;
  BitSet root;
  root.words.Resize(words, ~0u);
  if (edgeCount == 0 || vertexCount < 3) {
    AddLeaf(root);
    return;
  }

  // The splits trust the face normals. A flat or thin hull (its two sides'
  // faces nearly share one plane: thinner than a hundredth of its size) has
  // its outline in faces whose normals say little about directions in that
  // plane, and faces too small for the hull builder's absolute tolerances
  // carry a stand-in normal rather than their own: such hulls are scanned.
  float extent = 0.0f;
  for (const oVector4& v : vertices_) extent = std::fmax(extent, Length3f(v));
  for (const ConvexHull::Face& f : hull.faces) {
    const oVector4 n(f.nx, f.ny, f.nz, 0.0f);
    float low = Dot3f(vertices_[0], n), high = low;
    for (const oVector4& v : vertices_) {
      low = std::fmin(low, Dot3f(v, n));
      high = std::fmax(high, Dot3f(v, n));
    }
    const ConvexHull::HalfEdge& e0 = hull.edges[f.edge];
    const ConvexHull::HalfEdge& e1 = hull.edges[e0.next];
    const ConvexHull::HalfEdge& e2 = hull.edges[e1.next];
    const oVector4 a = vertices_[e0.origin], b = vertices_[e1.origin], c = vertices_[e2.origin];
    const oVector4 own = Normalise3(Cross3(b - a, c - a));
    const float onPlane = Dot3f(a, n);
    if (high - low <= 1e-2f * extent || Dot3f(own, n) < 0.999f || high - onPlane > 1e-5f * extent) {
      linearScan_ = true;
      return;
    }
  }

  oArray<BitSet> behind;
  oArray<BitSet> ahead;
  behind.Resize(edgeCount, BitSet{});
  ahead.Resize(edgeCount, BitSet{});
  for (uint32_t i = 0; i < edgeCount; ++i) {
    const ConvexHull::HalfEdge& e = hull.edges[i];
    if (static_cast<uint32_t>(e.twin) < i) continue;
    behind[i].words.Resize(words, 0u);
    ahead[i].words.Resize(words, 0u);
    const oVector4 along = hull.VertexPosition(hull.edges[e.twin].origin) - hull.VertexPosition(e.origin);
    const float edgeLength = Length3f(along);
    const int32_t side0 = e.face;
    const int32_t side1 = hull.edges[e.twin].face;
    for (uint32_t j = 0; j < hull.faces.Count(); ++j) {
      if (static_cast<int32_t>(j) == side0 || static_cast<int32_t>(j) == side1) continue;
      const ConvexHull::Face& f = hull.faces[j];
      const float w = Dot3f(oVector4(f.nx, f.ny, f.nz, 0.0f), along);
      // A face nearly parallel to the edge is left out of both sets. The
      // test is on the unit edge: on the edge vector itself a short edge
      // would leave out faces far from parallel and lose support vertices.
      if (std::fabs(w) < 1e-5f * edgeLength) continue;
      oArray<uint32_t>& target = w < 0.0f ? behind[i].words : ahead[i].words;
      int32_t h = f.edge;
      do {
        const uint32_t v = static_cast<uint32_t>(hull.edges[h].origin);
        target[v / 32] |= 1u << (v % 32);
        h = hull.edges[h].next;
      } while (h != f.edge);
    }
  }
  Split(root, vertexCount, hull, behind, ahead);
  // Faces that the split test ignores can hide the true support vertex from
  // a subtree (a flat hull has only such faces, a sliver many). The tree must
  // agree with a scan along the axes and diagonals, every face normal and
  // every vertex normal (the mean of its faces' normals, inside the cone of
  // directions the vertex answers), or the hull is scanned instead.
  // Ties (the corners of a face along its normal) differ by rounding only.
  auto agrees = [this, extent](oVector4 d) {
    float best = Dot3f(vertices_[0], d);
    for (const oVector4& v : vertices_) best = std::fmax(best, Dot3f(v, d));
    return !(Dot3f(GetSupportVertex(d), d) < best - 1e-5f * extent * Length3f(d));
  };
  for (int i = 0; i < 27 && !linearScan_; ++i) {
    if (i == 13) continue;  // (0, 0, 0)
    linearScan_ = !agrees(oVector4(float(i % 3) - 1.0f, float(i / 3 % 3) - 1.0f, float(i / 9) - 1.0f));
  }
  oArray<oVector4> vertexNormals;
  vertexNormals.Resize(vertexCount, oVector4::Zero());
  for (const ConvexHull::Face& f : hull.faces) {
    const oVector4 n(f.nx, f.ny, f.nz, 0.0f);
    if (!linearScan_) linearScan_ = !agrees(n);
    int32_t h = f.edge;
    do {
      vertexNormals[static_cast<uint32_t>(hull.edges[h].origin)] += n;
      h = hull.edges[h].next;
    } while (h != f.edge);
  }
  for (uint32_t i = 0; i < vertexCount && !linearScan_; ++i) linearScan_ = !agrees(vertexNormals[i]);
  if (linearScan_) nodes_.Clear();
}

void SupportVertexTree::Split(const BitSet& set, uint32_t count, const ConvexHull& hull, const oArray<BitSet>& behind,
                              const oArray<BitSet>& ahead) {
  if (linearScan_) return;
  uint32_t chosen = 0, bestMax = count, bestMin = 0, countA = count, countB = count;
  for (uint32_t i = 0; i < hull.edges.Count(); ++i) {
    if (static_cast<uint32_t>(hull.edges[i].twin) < i) continue;
    const uint32_t a = CountAnd(set.words, behind[i].words);
    const uint32_t b = CountAnd(set.words, ahead[i].words);
    const uint32_t hi = a > b ? a : b;
    const uint32_t lo = a > b ? b : a;
    if (hi < bestMax || (hi == bestMax && lo < bestMin)) {
      chosen = i;
      bestMax = hi;
      bestMin = lo;
      countA = a;
      countB = b;
    }
  }
  if (bestMax >= count) {
    // No edge makes this set smaller: splitting would recurse on the same set
    // for ever. The tree is abandoned for a scan of the vertices.
    linearScan_ = true;
    return;
  }
  const ConvexHull::HalfEdge& e = hull.edges[chosen];
  const oVector4 along = hull.VertexPosition(hull.edges[e.twin].origin) - hull.VertexPosition(e.origin);
  const uint32_t index = nodes_.Count();
  Node node{};
  node.split = {along.x(), along.y(), along.z()};
  node.skip = 0;
  nodes_.Append(node);

  BitSet first;
  first.words.Resize(set.words.Count(), 0u);
  for (uint32_t w = 0; w < set.words.Count(); ++w) first.words[w] = set.words[w] & behind[chosen].words[w];
  if (countA < 3) {
    AddLeaf(first);
  } else {
    Split(first, countA, hull, behind, ahead);
  }
  nodes_[index].skip = static_cast<int32_t>(nodes_.Count() - index - 1);

  BitSet second;
  second.words.Resize(set.words.Count(), 0u);
  for (uint32_t w = 0; w < set.words.Count(); ++w) second.words[w] = set.words[w] & ahead[chosen].words[w];
  if (countB < 3) {
    AddLeaf(second);
  } else {
    Split(second, countB, hull, behind, ahead);
  }
}

void SupportVertexTree::AddLeaf(const BitSet& set) {
  int32_t found[2] = {-1, -1};
  int n = 0;
  for (uint32_t w = 0; w < set.words.Count() && n < 2; ++w) {
    uint32_t bits = set.words[w];
    while (bits != 0 && n < 2) {
      const int32_t v = static_cast<int32_t>(w * 32 + static_cast<uint32_t>(std::countr_zero(bits)));
      // Bits beyond the vertex count (the root set's last word) are no vertex.
      if (static_cast<uint32_t>(v) >= vertices_.Count()) break;
      found[n++] = v;
      bits &= bits - 1;
    }
  }
  Node node{};
  node.leaf.first = n > 0 ? found[0] : 0;
  node.leaf.second = n > 1 ? found[1] : node.leaf.first;
  node.leaf.zero = 0;
  node.skip = 0;
  nodes_.Append(node);
}

const oVector4& SupportVertexTree::GetSupportVertex(oVector4 d) const {
  ENGINE_ASSERT(!vertices_.IsEmpty());
  if (linearScan_) {
    uint32_t best = 0;
    float bestDot = Dot3f(vertices_[0], d);
    for (uint32_t i = 1; i < vertices_.Count(); ++i) {
      const float dot = Dot3f(vertices_[i], d);
      if (dot > bestDot) {
        bestDot = dot;
        best = i;
      }
    }
    return vertices_[best];
  }
  alignas(16) float dir[4];
  d.StoreAligned(dir);
  const float dx = dir[0], dy = dir[1], dz = dir[2];
  const Node* nodes = nodes_.Data();
  auto dot = [dx, dy, dz](const Node& n) { return n.split.x * dx + n.split.y * dy + n.split.z * dz; };
  // Two levels per round: both children's dot products are taken while the
  // parent's is, so the walk waits on one decision per two levels. (A leaf's
  // product is computed from its index fields and never used.)
  uint32_t at = 0;
  for (;;) {
    const Node& n = nodes[at];
    if (n.skip == 0) break;
    const uint32_t first = at + 1, second = at + 1 + static_cast<uint32_t>(n.skip);
    const float d0 = dot(n), d1 = dot(nodes[first]), d2 = dot(nodes[second]);
    const uint32_t next = d0 > 0.0f ? second : first;
    const float dn = d0 > 0.0f ? d2 : d1;
    const int32_t skip = nodes[next].skip;
    if (skip == 0) {
      at = next;
      break;
    }
    at = dn > 0.0f ? next + 1 + static_cast<uint32_t>(skip) : next + 1;
  }
  const Node& leaf = nodes[at];
  const oVector4& a = vertices_[leaf.leaf.first];
  if (leaf.leaf.first == leaf.leaf.second) return a;
  const oVector4& b = vertices_[leaf.leaf.second];
  return Dot3f(b - a, d) > 0.0f ? b : a;
}

}  // namespace oPhysics
