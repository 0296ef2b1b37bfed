// A convex hull collision shape: built from a point list through the hull
// builder, it keeps the hull's support-vertex tree, its bounding radius about
// the shape's origin and its local box from six support queries. Any point
// list is accepted (see convex_hull.h). Read-only after construction.
#pragma once

#include "engine/physics/shape.h"
#include "engine/physics/support_vertex_tree.h"

namespace oPhysics {

struct HullPointList;

class ConvexHullShape : public Shape {
 public:
  explicit ConvexHullShape(const HullPointList& points);

  const SupportVertexTree& Tree() const { return tree_; }
  float BoundingRadius() const { return boundingRadius_; }
  const oAabb& LocalBox() const { return localBox_; }

 private:
  SupportVertexTree tree_;
  float boundingRadius_ = 0.0f;
  oAabb localBox_;
};

}  // namespace oPhysics
