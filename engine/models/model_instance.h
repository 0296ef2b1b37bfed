// omModelInstance: the physical side of a placed model of either format:
// the bodies and joints of its physics description (omModelPhysicsInstance)
// with per-body template overrides, the model's skeleton definition and the
// description's parameters kept for the owner, the inverse of the root
// body's rest pose and the origin, and SetTransform, which moves the whole
// set of bodies so that the model sits at a new transform (the current one
// read from the root body).
//
// One thread (the owner's update). Bad input: a description without bodies
// or whose root body index is not below the body count makes no instance
// (Create answers null and logs a line).
#pragma once

#include <cstdint>
#include <map>

#include "engine/model/model_physics_instance.h"

class omModelSkeleton;

class omModelInstance : public omModelPhysicsInstance {
 public:
  // Body index -> a 48-byte body template (a rest rotation as three rows
  // and a translation, in model space) used in place of the description's.
  using Overrides = std::map<uint32_t, ModelTransform>;

  static omModelInstance* Create(const omModelSkeleton* skeleton, const omModelPhysicsDescription* description,
                                 void* world, const ModelTransform& transform, float scale, const Overrides* overrides,
                                 bool makeDynamic, uint64_t userValue);

  // Moves the bodies so that the model sits at m.
  void SetTransform(const ModelTransform& m);
  // The model's current transform: the root inverse followed by the root
  // body's world pose.
  ModelTransform CurrentTransform() const;

  const omModelSkeleton* Skeleton() const { return skeleton_; }
  const uint32_t* Parameters() const { return parameters_; }
  float InverseScale() const { return inverseScale_; }
  const ModelTransform& RootInverse() const { return rootInverse_; }
  const float* Origin() const { return origin_; }
  const omModelPhysicsDescription* Description() const { return description_; }

 private:
  omModelInstance(const omModelSkeleton* skeleton, const omModelPhysicsDescription* description, void* world,
                  const ModelTransform& transform, float scale, const InitialPoses* poses, bool makeDynamic,
                  uint64_t userValue);

  const omModelSkeleton* skeleton_;
  const uint32_t* parameters_;
  float inverseScale_;
  ModelTransform rootInverse_;
  float origin_[4];
};

// The transform with its rotation rows made orthonormal: the first two
// axes normalised, the third their cross product, the second completed.
ModelTransform Orthonormalised(const ModelTransform& t);
