// A compound of child shapes, each with its own filter and local transform.
// Its local box bounds every child, its combined filter is the OR of the
// child filters. With exact bounds, its world box is the union of the
// children's world boxes (tight under rotation); without, the transformed
// local box.
//
// The child operations keep box and filter current; they are not locked and
// must not run while a step or a query reads the compound. Each entry holds a
// reference and a use of its child. SetChildTransform and ReplaceChild need
// the child present.
#pragma once

#include <cstdint>

#include "engine/physics/shape.h"
#include "src/core/containers/array.h"

namespace oPhysics {

struct CompoundChild {
  Shape* shape;
  CollisionFilter filter;
  oMatrix44 local;
  // What the child is to the body's owner (64: a rig's navigation capsule);
  // 0 unless set.
  uint32_t tag = 0;
};

class CompoundShape : public Shape {
 public:
  explicit CompoundShape(bool exactBounds);
  ~CompoundShape() override;

  bool ClosestPoint(oVector4 point, const oMatrix44& world, oVector4* out, const CollisionFilter& filter,
                    uint32_t mask) const override;
  bool HasGeometry() const override { return !children_.IsEmpty(); }
  const CollisionFilter* GetFilterMask() const override { return &combined_; }

  // Returns the new child's index.
  uint32_t AddChild(Shape* child, const oMatrix44& local, const CollisionFilter& filter);
  // With the child's combined filter when it is a compound, else all ones.
  uint32_t AddChildDefaultFilter(Shape* child, const oMatrix44& local);
  void RemoveChildAt(uint32_t index);
  // Removes the first entry holding the child; nothing when none does.
  void RemoveChild(Shape* child);
  void SetChildTransform(Shape* child, const oMatrix44& local);
  void SetChildTag(uint32_t index, uint32_t tag);
  void ReplaceChild(Shape* oldChild, Shape* newChild);
  void RecomputeBounds();

  const oArray<CompoundChild>& Children() const { return children_; }
  const oAabb& LocalBox() const { return localBox_; }
  bool ExactBounds() const { return exactBounds_; }

 private:
  void RecomputeFilter();

  oAabb localBox_;
  oArray<CompoundChild> children_;
  CollisionFilter combined_{0, 0};
  bool exactBounds_;
};

}  // namespace oPhysics
