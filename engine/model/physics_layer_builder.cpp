#include "engine/model/physics_layer_builder.h"

#include <cfloat>
#include <cmath>

#include "engine/model/model_transform_matrix.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "src/core/text/string.h"

namespace physics_layer_builder_detail {

oVector4 Point(const float* v) { return oVector4(v[0], v[1], v[2], 0.0f); }

// A capsule whose core runs along an axis other than its local z: the
// frame that turns z onto the axis goes in front of every local transform
// the capsule is placed by.
class AxialCapsule final : public oPhysics::CapsuleShape {
 public:
  AxialCapsule(float capsuleRadius, float capsuleLength, const oMatrix44& axisFrame)
      : oPhysics::CapsuleShape(capsuleRadius, capsuleLength), frame(axisFrame) {}
  oMatrix44 frame;
};

// The local transform of a shape placed by `local`, with a capsule's axis
// frame in front.
oMatrix44 PlacedLocal(const oPhysics::Shape* shape, const ModelTransform& local) {
  const oMatrix44 placed = ToMatrix44(local);
  if (const auto* capsule = dynamic_cast<const AxialCapsule*>(shape)) {
    return oPhysics::ComposeTransform(capsule->frame, placed);
  }
  return placed;
}

// The rotation whose z row is the unit axis (null when the axis is zero,
// not finite or already z).
bool AxisFrame(const float axis[3], oMatrix44* frame) {
  const float x = axis[0], y = axis[1], z = axis[2];
  const float length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 1e-6f) || !std::isfinite(length)) return false;
  const oVector4 a(x / length, y / length, z / length, 0.0f);
  if (a.z() > 1.0f - 1e-6f) return false;
  const oVector4 u = oPhysics::JointConstraint::Perpendicular(a);
  const oVector4 v = Cross3(a, u);
  *frame = oMatrix44::Identity();
  frame->rows[0] = u;
  frame->rows[1] = v;
  frame->rows[2] = a;
  return true;
}

bool UsableLengths(const float* lengths, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(lengths[i]) || lengths[i] < 0.0f) return false;
  }
  return true;
}

}  // namespace physics_layer_builder_detail

void* PhysicsLayerModelBuilder::MakeHull(const float* points, uint32_t count) {
  if (points == nullptr || count == 0) return nullptr;
  oPhysics::HullPointList list;
  if (!list.points.Reserve(count)) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = points + 3 * size_t{i};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return nullptr;
    list.points.Append(oPhysics::HullPoint{p[0], p[1], p[2]});
  }
  return new oPhysics::ConvexHullShape(list);
}

void PhysicsLayerModelBuilder::ReleaseHull(void* hull) {
  if (hull != nullptr) static_cast<oPhysics::Shape*>(hull)->Release();
}

uint32_t PhysicsLayerModelBuilder::FixUpMesh(uint8_t* shape, uint8_t* data, uint32_t available) {
  if (shape == nullptr || data == nullptr) return 0;
  auto* mesh = reinterpret_cast<oPhysics::TriangleMesh*>(shape + kMeshRecordOffset);
  uint8_t* cursor = data;
  oStringA note;
  if (!mesh->FixUp(&cursor, data + available, &note)) return 0;
  return static_cast<uint32_t>(cursor - data);
}

void* PhysicsLayerModelBuilder::MakeShape(uint32_t type, const float lengths[4], const float axis[3]) {
  using physics_layer_builder_detail::UsableLengths;
  const int used[8] = {1, 3, 2, 2, 3, 3, 4, 3};
  if (type > 7 || lengths == nullptr || !UsableLengths(lengths, used[type])) return nullptr;
  const float a = lengths[0], b = lengths[1], c = lengths[2];
  switch (type) {
    case 0:
      return new oPhysics::SphereShape(a);
    case 1:
      return new oPhysics::BoxShape(oVector4(2.0f * a, 2.0f * b, 2.0f * c, 0.0f));
    case 2: {
      oMatrix44 frame;
      if (axis != nullptr && physics_layer_builder_detail::AxisFrame(axis, &frame)) {
        return new physics_layer_builder_detail::AxialCapsule(a, b, frame);
      }
      return new oPhysics::CapsuleShape(a, b);
    }
    case 3:
      return new oPhysics::CylinderShape(a, b);
    case 4:
      return new oPhysics::EllipsoidShape(oVector4(a, b, c, 0.0f));
    case 5:
      return new oPhysics::ConeShape(a, b, c);
    case 6:
      return new oPhysics::RoundedBoxShape(oVector4(2.0f * a, 2.0f * b, 2.0f * c, 0.0f), lengths[3]);
    default:
      return new oPhysics::RoundedCylinderShape(a, b, c);
  }
}

void* PhysicsLayerModelBuilder::MakeHullShape(void* hull) {
  if (hull == nullptr) return nullptr;
  static_cast<oPhysics::Shape*>(hull)->AddReference();
  return hull;
}

void* PhysicsLayerModelBuilder::MakeMeshShape(const uint8_t* shapeRecord) {
  if (shapeRecord == nullptr) return nullptr;
  auto* mesh = reinterpret_cast<oPhysics::TriangleMesh*>(const_cast<uint8_t*>(shapeRecord) + kMeshRecordOffset);
  return new oPhysics::TriangleMeshShape(mesh);
}

void* PhysicsLayerModelBuilder::MakeCompound() { return new oPhysics::CompoundShape(true); }

void PhysicsLayerModelBuilder::AddChild(void* compound, void* shape, const ModelTransform& local, uint32_t filter) {
  auto* child = static_cast<oPhysics::Shape*>(shape);
  auto* parent = static_cast<oPhysics::CompoundShape*>(compound);
  const uint32_t index =
      parent->AddChild(child, physics_layer_builder_detail::PlacedLocal(child, local), {filter, 0xFFFFFFFFu});
  // The record's filter word also tells the body's owner what the child is
  // (64: a rig's navigation capsule).
  parent->SetChildTag(index, filter);
  child->Release();
}

uint32_t PhysicsLayerModelBuilder::CompoundFilter(void* compound) {
  return static_cast<oPhysics::CompoundShape*>(compound)->GetFilterMask()->category;
}

void PhysicsLayerModelBuilder::ReleaseShape(void* shape) {
  if (shape != nullptr) static_cast<oPhysics::Shape*>(shape)->Release();
}

void* PhysicsLayerModelBuilder::MakeDynamicBody(const ModelTransform& pose, const float* massProperties) {
  oPhysics::MassProperties mass;
  bool given = massProperties != nullptr;
  for (int i = 0; given && i < 7; ++i) given = std::isfinite(massProperties[i]);
  if (given) {
    const float* v = massProperties;
    mass.mass = v[0];
    mass.inertia[0] = oVector4(v[1], v[4], v[5], 0.0f);
    mass.inertia[1] = oVector4(v[4], v[2], v[6], 0.0f);
    mass.inertia[2] = oVector4(v[5], v[6], v[3], 0.0f);
  } else {
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 1.0f);
  }
  return new oPhysics::RigidBody(ToMatrix44(pose), mass);
}

void* PhysicsLayerModelBuilder::MakeFixedBody(const ModelTransform& pose) {
  return new oPhysics::BodyKind1(ToMatrix44(pose));
}

void PhysicsLayerModelBuilder::SetShape(void* body, void* shape, const ModelTransform& local) {
  auto* s = static_cast<oPhysics::Shape*>(shape);
  static_cast<oPhysics::Body*>(body)->SetShape(s, physics_layer_builder_detail::PlacedLocal(s, local));
  s->Release();
}

void PhysicsLayerModelBuilder::SetCollisionFilter(void* body, uint32_t filter) {
  static_cast<oPhysics::Body*>(body)->SetCollisionFilter({filter, 0xFFFFFFFFu});
}

void PhysicsLayerModelBuilder::SetEnabled(void* body, bool enabled) {
  static_cast<oPhysics::Body*>(body)->SetEnabled(enabled);
}

void PhysicsLayerModelBuilder::SetUserValue(void* body, uint64_t value) {
  static_cast<oPhysics::Body*>(body)->owner = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

void PhysicsLayerModelBuilder::IgnoreCollisions(void* a, void* b) {
  static_cast<oPhysics::Body*>(a)->AddCollisionException(static_cast<oPhysics::Body*>(b));
}

uint32_t PhysicsLayerModelBuilder::BodyFlags(void* body) { return static_cast<oPhysics::Body*>(body)->flags; }

ModelTransform PhysicsLayerModelBuilder::Pose(void* body) {
  return ToModelTransform(static_cast<oPhysics::Body*>(body)->transform);
}

void PhysicsLayerModelBuilder::SetPose(void* body, const ModelTransform& pose) {
  auto* b = static_cast<oPhysics::Body*>(body);
  b->transform = ToMatrix44(pose);
  b->NotifyChanged();
}

void PhysicsLayerModelBuilder::DestroyBody(void* body) { delete static_cast<oPhysics::Body*>(body); }

void* PhysicsLayerModelBuilder::MakeConstraint(uint32_t kind, void* a, void* b, const float* vectors,
                                               uint32_t vectorCount) {
  using physics_layer_builder_detail::Point;
  auto* bodyA = static_cast<oPhysics::Body*>(a);
  auto* bodyB = static_cast<oPhysics::Body*>(b);
  if (vectors == nullptr || kind < 1 || kind > 3 || vectorCount < kind) return nullptr;
  for (uint32_t i = 0; i < 3 * kind; ++i) {
    if (!std::isfinite(vectors[i])) return nullptr;
  }
  // Held to the world: the one body is A.
  const bool swapped = bodyA == nullptr;
  if (swapped) {
    bodyA = bodyB;
    bodyB = nullptr;
  }
  if (bodyA == nullptr) return nullptr;
  const oVector4 pivot = Point(vectors);
  if (kind == 1) return new oPhysics::PointConstraint(pivot, bodyA, bodyB);
  if (kind == 2) return new oPhysics::HingeConstraint(pivot, Point(vectors + 3), bodyA, bodyB);
  const oVector4 first = Point(vectors + 3), second = Point(vectors + 6);
  return new oPhysics::AxisConstraint(pivot, swapped ? second : first, swapped ? first : second, bodyA, bodyB, FLT_MAX);
}

void PhysicsLayerModelBuilder::ConfigureLimits(void* constraint, float parameter, const float limits[2]) {
  auto* c = static_cast<oPhysics::Constraint*>(constraint);
  if (c == nullptr || limits == nullptr) return;
  if (auto* hinge = dynamic_cast<oPhysics::HingeConstraint*>(c)) {
    hinge->lowerLimit = limits[0];
    hinge->upperLimit = limits[1];
  } else if (auto* axis = dynamic_cast<oPhysics::AxisConstraint*>(c)) {
    axis->cone = parameter;
    axis->twistMagnitude = -limits[0];
    axis->twistUpper = limits[1];
  }
}

void PhysicsLayerModelBuilder::DestroyConstraint(void* constraint) {
  delete static_cast<oPhysics::Constraint*>(constraint);
}

void PhysicsLayerModelBuilder::AddBodies(void* world, void* const* bodies, uint32_t count) {
  if (world == nullptr || bodies == nullptr) return;
  static_cast<oPhysics::World*>(world)->AddBodies(reinterpret_cast<oPhysics::Body* const*>(bodies), count);
}

void PhysicsLayerModelBuilder::RemoveBodies(void* world, void* const* bodies, uint32_t count) {
  if (world == nullptr || bodies == nullptr) return;
  static_cast<oPhysics::World*>(world)->RemoveBodies(reinterpret_cast<oPhysics::Body* const*>(bodies), count);
}

void PhysicsLayerModelBuilder::AddConstraint(void* world, void* constraint) {
  if (world == nullptr || constraint == nullptr) return;
  auto* c = static_cast<oPhysics::Constraint*>(constraint);
  static_cast<oPhysics::World*>(world)->AddConstraints(&c, 1);
}

void PhysicsLayerModelBuilder::RemoveConstraint(void* world, void* constraint) {
  if (world == nullptr || constraint == nullptr) return;
  auto* c = static_cast<oPhysics::Constraint*>(constraint);
  static_cast<oPhysics::World*>(world)->RemoveConstraints(&c, 1);
}

void* PhysicsLayerModelBuilder::WorldOf(void* body) {
  return body == nullptr ? nullptr : static_cast<oPhysics::Body*>(body)->GetWorld();
}
