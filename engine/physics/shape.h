// The counted collision shape: a type code, a flag word, atomic reference and
// user counts, a surface material and the parameters of its type. Shapes hold
// no position: every geometric operation takes the shape's world transform
// (row-vector: three rotation rows and the translation) from its caller.
//
// Shapes are shared between bodies, compounds and jobs: after construction a
// shape is only read (from any thread at once), except that a compound's
// child operations change it and must not run while anything reads it. The
// counts are atomic; the release that brings the reference count to 0
// deletes the shape. Constructors accept any parameters; a type code outside
// 0-11 gives the empty box, radius 0 and no closest points.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

class Body;

enum class ShapeType : uint32_t {
  Sphere = 0,
  Box = 1,
  Capsule = 2,
  Cylinder = 3,
  Ellipsoid = 4,
  Cone = 5,
  RoundedBox = 6,
  RoundedCylinder = 7,
  ConvexHull = 8,
  Custom = 9,
  TriangleMesh = 10,
  Compound = 11,
};
constexpr uint32_t kShapeTypeCount = 12;

// The shape has a support mapping.
constexpr uint32_t ConvexFlag = 1;
// The surface identity a shape starts with.
constexpr uint32_t kDefaultMaterial = 0x1FFFFFFF;

// Two filters meet when (A.mask AND B.category) OR (B.mask AND A.category)
// is not zero. Word 0 (category) is also what query masks are compared with.
struct CollisionFilter {
  uint32_t category = 0xFFFFFFFFu;
  uint32_t mask = 0xFFFFFFFFu;

  bool Meets(const CollisionFilter& other) const { return ((mask & other.category) | (other.mask & category)) != 0; }
};
static_assert(sizeof(CollisionFilter) == 8);

// local composed with world in row-vector order: the frame of something
// placed by `local` inside a frame placed by `world`.
oMatrix44 ComposeTransform(const oMatrix44& local, const oMatrix44& world);

// The empty box: +FLT_MAX minimum, -FLT_MAX maximum in every lane.
oAabb EmptyBox();

class Shape {
 public:
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  // The point of the solid nearest `point` (the point itself when inside);
  // false, writing nothing, when mask AND filter.category is 0.
  virtual bool ClosestPoint(oVector4 point, const oMatrix44& world, oVector4* out, const CollisionFilter& filter,
                            uint32_t mask) const;
  virtual bool HasGeometry() const { return true; }
  // The combined filter of a compound; null for the other types.
  virtual const CollisionFilter* GetFilterMask() const { return nullptr; }
  virtual ~Shape() = default;

  ShapeType Type() const { return static_cast<ShapeType>(type_); }
  uint32_t TypeCode() const { return type_; }
  uint32_t Flags() const { return flags_; }
  bool IsConvex() const { return (flags_ & ConvexFlag) != 0; }
  int32_t ReferenceCount() const { return references_.load(std::memory_order_relaxed); }
  int32_t UserCount() const { return users_.load(std::memory_order_relaxed); }

  void AddReference() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release deletes the shape.
  void Release();
  void AddUser() { users_.fetch_add(1, std::memory_order_relaxed); }
  void RemoveUser() { users_.fetch_sub(1, std::memory_order_relaxed); }
  // A reference and a use together, as bodies and compound entries hold them.
  void Attach() {
    AddReference();
    AddUser();
  }
  void Detach() {
    RemoveUser();
    Release();
  }

  oAabb ComputeAABB(const oMatrix44& world) const;
  float GetBoundingRadius() const;
  // centre +/- (bounding radius + |displacement|) in every lane.
  oAabb ComputeSweptBounds(oVector4 centre, oVector4 displacement) const;
  // Up to `count` points of the shape within maxDistance of `point`, nearest
  // first; the number written (0 or 1 for every type but the compound).
  uint32_t ClosestPointsWithin(oVector4 point, float maxDistance, const oMatrix44& world, const CollisionFilter& filter,
                               oVector4* out, uint32_t count, uint32_t mask) const;

  // The same for the shape as a body carries it: the shape's world transform
  // is `local` (the body's shape-local transform when null) composed with the
  // body's transform, the filter the body's effective one when null.
  uint32_t ClosestPointsWithin(oVector4 point, float maxDistance, const Body& body, oVector4* out, uint32_t count,
                               uint32_t mask, const oMatrix44* local, const CollisionFilter* filter) const;

  // Type below 12, state word at most 3 and a live reference.
  static bool IsSane(const Shape* shape);
  // A capsule bounding the shape: its radius and length (times scale) and
  // its frame relative to the shape (the capsule's axis is the frame's z).
  static void MakeBoundingCapsule(const Shape& shape, float shrink, float scale, float* radius, float* length,
                                  oMatrix44* frame);

  uint32_t material = kDefaultMaterial;
  void* userPointer = nullptr;
  // A state word kept for the shape's owner (at most 3 in a sane shape).
  uint32_t state = 0;

 protected:
  Shape(ShapeType type, uint32_t flags) : type_(static_cast<uint32_t>(type)), flags_(flags) {}

 private:
  uint32_t type_;
  uint32_t flags_;
  std::atomic<int32_t> references_{1};
  std::atomic<int32_t> users_{0};
};

}  // namespace oPhysics
