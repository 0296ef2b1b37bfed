// ModelPhysicsBuilder: what model physics needs of the physics layer, as an
// interface the layer above installs (the model code sits below physics).
// Here only what fixing up a physics description needs: a runtime hull from
// a convex hull's points, and the placement of a triangle mesh's own data.
//
// Install once at start-up and remove at shutdown, on one thread, while no
// description is being fixed up; the calls run on the loading thread.
#pragma once

#include <cstdint>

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

  // The installed builder (null when none).
  static ModelPhysicsBuilder* Installed();
  static void Install(ModelPhysicsBuilder* builder);
};
