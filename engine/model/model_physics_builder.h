// ModelPhysicsBuilder: what model physics needs of the physics layer, as an
// interface the layer above installs (the model code sits below physics):
// runtime hulls and mesh data for fixing up a description; shapes, bodies,
// constraints and worlds for model instances. Objects are opaque handles of
// the physics layer; a make call answers null when it cannot make one.
//
// Install once at start-up and remove at shutdown, on one thread, while no
// description or instance is being made; the calls run on the caller's
// thread (loading or game thread).
#pragma once

#include <cstdint>

#include "engine/model/model_transform.h"

class ModelPhysicsBuilder {
 public:
  virtual ~ModelPhysicsBuilder() = default;

  // A runtime hull object from count points (three floats each); null when
  // it cannot be made.
  virtual void* MakeHull(const float* points, uint32_t count) = 0;
  // Drops one reference of a hull from MakeHull.
  virtual void ReleaseHull(void* hull) = 0;
  // Fixes up the triangle mesh shape (192 bytes) whose data starts at data
  // with available bytes left in the block: the bytes it used, 0 when the
  // data is bad.
  virtual uint32_t FixUpMesh(uint8_t* shape, uint8_t* data, uint32_t available) = 0;

  // --- Shapes (lengths already scaled) ---
  // Types 0 to 7: 0 sphere {radius}; 1 box {three half extents}; 2 capsule
  // {radius, length} along axis; 3 and 7 {two or three lengths}; 4 and 6
  // {three extents, 6 one more length}; 5 {three lengths}.
  virtual void* MakeShape(uint32_t type, const float lengths[4], const float axis[3]) = 0;
  // A shape over a runtime hull (one more reference of the hull).
  virtual void* MakeHullShape(void* hull) = 0;
  // A triangle-mesh shape over the mesh data of a fixed-up shape record.
  virtual void* MakeMeshShape(const uint8_t* shapeRecord) = 0;
  virtual void* MakeCompound() = 0;
  virtual void AddChild(void* compound, void* shape, const ModelTransform& local, uint32_t filter) = 0;
  virtual uint32_t CompoundFilter(void* compound) = 0;
  virtual void ReleaseShape(void* shape) = 0;

  // --- Bodies ---
  // massProperties: mass then six inertia values; null for the layer's
  // default mass properties of mass 1.
  virtual void* MakeDynamicBody(const ModelTransform& pose, const float* massProperties) = 0;
  // A body of motion type 1 (fixed).
  virtual void* MakeFixedBody(const ModelTransform& pose) = 0;
  virtual void SetShape(void* body, void* shape, const ModelTransform& local) = 0;
  virtual void SetCollisionFilter(void* body, uint32_t filter) = 0;
  virtual void SetEnabled(void* body, bool enabled) = 0;
  virtual void SetUserValue(void* body, uint64_t value) = 0;
  virtual void IgnoreCollisions(void* a, void* b) = 0;
  virtual uint32_t BodyFlags(void* body) = 0;
  virtual ModelTransform Pose(void* body) = 0;
  // Sets the pose and tells the layer it changed.
  virtual void SetPose(void* body, const ModelTransform& pose) = 0;
  virtual void DestroyBody(void* body) = 0;

  // --- Constraints: kind 1 {pivot}, 2 {pivot, vector}, 3 {pivot, vector,
  // direction}; points and vectors in world space ---
  virtual void* MakeConstraint(uint32_t kind, void* a, void* b, const float* vectors, uint32_t vectorCount) = 0;
  // Both limit axes from the record's parameter and its limit values.
  virtual void ConfigureLimits(void* constraint, float parameter, const float limits[2]) = 0;
  virtual void DestroyConstraint(void* constraint) = 0;

  // --- Worlds ---
  virtual void AddBodies(void* world, void* const* bodies, uint32_t count) = 0;
  virtual void RemoveBodies(void* world, void* const* bodies, uint32_t count) = 0;
  virtual void AddConstraint(void* world, void* constraint) = 0;
  virtual void RemoveConstraint(void* world, void* constraint) = 0;
  // The world that holds the body (null when none).
  virtual void* WorldOf(void* body) = 0;

  // The installed builder (null when none).
  static ModelPhysicsBuilder* Installed();
  static void Install(ModelPhysicsBuilder* builder);
};
