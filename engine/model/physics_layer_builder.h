// PhysicsLayerModelBuilder: model physics made of the physics layer's own
// objects (engine/physics). Any code that makes model instances with bodies
// (rigs, ring rocks, props) installs one at start-up through
// ModelPhysicsBuilder::Install.
//
// What it makes:
// - runtime hulls: a counted oPhysics::ConvexHullShape over the points,
//   shared by every hull shape made from it (null for no points or a
//   point that is not finite);
// - shapes of types 0-7: sphere {radius}, box {half extents}, capsule
//   {radius, length} turned so that its core runs along the record's axis
//   (z when the axis is zero), cylinder {radius, length}, ellipsoid {three
//   semi-axes}, cone {bottom radius, top radius, length}, rounded box {three
//   half extents, corner radius}, rounded cylinder {radius, length, edge
//   radius}; a length that is negative or not finite makes no shape;
// - triangle-mesh shapes over the collision mesh record kept at offset 48
//   of the 192-byte shape record, fixed up in place by the mesh's own
//   fix-up over the data that follows;
// - compounds (exact bounds); a shape's filter word is its category, its
//   mask all ones, and its child's tag (64 marks a rig's navigation
//   capsule);
// - dynamic bodies (oPhysics::RigidBody) with the mass and the six inertia
//   values xx, yy, zz, xy, xz, yz (mass 1 and inertia 1/2 about every axis
//   without them, or when they are not finite); fixed bodies
//   (oPhysics::BodyKind1);
// - joints: kind 1 a point joint, kind 2 a hinge (pivot, axis; limits: the
//   lower and upper angle), kind 3 an axis joint (pivot, the two axes;
//   limits: the cone angle from the record's parameter, the twist from the
//   two values, the first one the lower bound). A joint held to the world
//   is tied to its one body as body A (the axes swapped for kind 3).
//
// Bodies join and leave worlds through World::AddBodies/RemoveBodies and
// joints through AddConstraints/RemoveConstraints: the caller runs while no
// step does. Shapes handed to SetShape or AddChild are the body's or the
// compound's afterwards (the maker's reference is dropped).
#pragma once

#include <cstdint>

#include "engine/model/model_physics_builder.h"

class PhysicsLayerModelBuilder final : public ModelPhysicsBuilder {
 public:
  // Where the collision mesh record sits inside a triangle-mesh shape.
  static constexpr uint32_t kMeshRecordOffset = 48;

  void* MakeHull(const float* points, uint32_t count) override;
  void ReleaseHull(void* hull) override;
  uint32_t FixUpMesh(uint8_t* shape, uint8_t* data, uint32_t available) override;

  void* MakeShape(uint32_t type, const float lengths[4], const float axis[3]) override;
  void* MakeHullShape(void* hull) override;
  void* MakeMeshShape(const uint8_t* shapeRecord) override;
  void* MakeCompound() override;
  void AddChild(void* compound, void* shape, const ModelTransform& local, uint32_t filter) override;
  uint32_t CompoundFilter(void* compound) override;
  void ReleaseShape(void* shape) override;

  void* MakeDynamicBody(const ModelTransform& pose, const float* massProperties) override;
  void* MakeFixedBody(const ModelTransform& pose) override;
  void SetShape(void* body, void* shape, const ModelTransform& local) override;
  void SetCollisionFilter(void* body, uint32_t filter) override;
  void SetEnabled(void* body, bool enabled) override;
  void SetUserValue(void* body, uint64_t value) override;
  void IgnoreCollisions(void* a, void* b) override;
  uint32_t BodyFlags(void* body) override;
  ModelTransform Pose(void* body) override;
  void SetPose(void* body, const ModelTransform& pose) override;
  void DestroyBody(void* body) override;

  void* MakeConstraint(uint32_t kind, void* a, void* b, const float* vectors, uint32_t vectorCount) override;
  void ConfigureLimits(void* constraint, float parameter, const float limits[2]) override;
  void DestroyConstraint(void* constraint) override;

  void AddBodies(void* world, void* const* bodies, uint32_t count) override;
  void RemoveBodies(void* world, void* const* bodies, uint32_t count) override;
  void AddConstraint(void* world, void* constraint) override;
  void RemoveConstraint(void* world, void* constraint) override;
  void* WorldOf(void* body) override;
};
