// The support-vertex tree of a convex hull: a tree of two-way decisions, one
// per hull edge, that leads from a direction to the hull vertex furthest
// along it, so that a support query costs a few dot products instead of a
// scan of every vertex.
//
// Built once (Build, any thread) and read-only afterwards: any number of
// threads may query at once. For hulls whose vertex sets no edge can split
// (near-flat hulls whose faces the split test ignores), the build stops and
// the tree answers every query by a scan of its vertices instead; the answer
// is the same vertex either way up to ties.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

struct ConvexHull;

class SupportVertexTree {
 public:
  // Inner nodes hold an edge vector and the size of their first subtree
  // (skip >= 1); leaves hold two vertex indices and skip 0.
  struct Node {
    union {
      struct {
        float x, y, z;
      } split;
      struct {
        int32_t first, second, zero;
      } leaf;
    };
    int32_t skip;
  };
  static_assert(sizeof(Node) == 16);

  // Rebuilds the tree from the hull.
  void Build(const ConvexHull& hull);

  // The position of the vertex furthest along d (d need not be normalised).
  // The tree must have been built from a hull with at least one vertex.
  const oVector4& GetSupportVertex(oVector4 d) const;

  const oArray<Node>& Nodes() const { return nodes_; }
  const oArray<oVector4>& Vertices() const { return vertices_; }
  const oVector4& Centre() const { return centre_; }
  float BoundingRadius() const { return radius_[0]; }
  // True when the build fell back to scanning the vertices.
  bool ScansVertices() const { return linearScan_; }

 private:
  struct BitSet {
    oArray<uint32_t> words;
  };
  void Split(const BitSet& set, uint32_t count, const ConvexHull& hull, const oArray<BitSet>& behind,
             const oArray<BitSet>& ahead);
  void AddLeaf(const BitSet& set);

  oArray<Node> nodes_;
  oArray<oVector4> vertices_;
  oVector4 centre_ = oVector4::Zero();
  float radius_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool linearScan_ = false;
};

}  // namespace oPhysics
