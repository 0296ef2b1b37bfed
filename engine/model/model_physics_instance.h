// omModelPhysicsInstance: the physics part of one model instance. It turns
// the model's physics description into bodies, shapes and constraints of the
// physics layer (through the installed ModelPhysicsBuilder), scaled by the
// instance's scale and placed by its transform, adds them to a world, moves
// them when the instance moves and removes and destroys them at the end.
//
// One thread (the one that owns the model instance). The description must
// have been fixed up and outlive the instance. Objects the builder could not
// make stay null and are skipped by every later step (a constraint whose
// body could not be made is not made; body index 0xFFFF is the world). Without an installed builder nothing is made.
//
// Shape records (after the type word): collision filter at 4, position at 8
// (three floats), a rotation quaternion {x, y, z, w} at 20 for types 1 to 7
// and 10 (all zero reads as none); a sphere's radius at 20; the lengths of
// types 1 to 7 at 36, 40, 44 (type 6 one more at 48) and a capsule's axis at
// 44; a hull's point count at 24.
#pragma once

#include <cstdint>

#include "engine/model/model_transform.h"

class ModelPhysicsBuilder;
class omModelPhysicsDescription;

class omModelPhysicsInstance {
 public:
  // Poses by body index that replace the description's initial poses.
  struct InitialPoses {
    const uint32_t* bodies;
    const ModelTransform* poses;
    uint32_t count;
  };

  static constexpr uint32_t kMovedWithConstraintsFlag = 0x80000000u;
  // A joint's body index that names the world.
  static constexpr uint16_t kWorldBody = 0xFFFF;

  omModelPhysicsInstance(void* world, const omModelPhysicsDescription* description, const ModelTransform& transform,
                         float scale, const InitialPoses* initialPoses, bool makeDynamic, uint64_t userValue);
  ~omModelPhysicsInstance();
  omModelPhysicsInstance(const omModelPhysicsInstance&) = delete;
  omModelPhysicsInstance& operator=(const omModelPhysicsInstance&) = delete;

  // Moves every body from the old instance transform to the new one.
  void Place(const ModelTransform& oldTransform, const ModelTransform& newTransform);
  // The world that holds the first body (null when none).
  void* GetWorld() const;

  uint32_t BodyCount() const { return bodyCount_; }
  uint32_t ConstraintCount() const { return constraintCount_; }
  void* Body(uint32_t i) const { return i < bodyCount_ ? bodies_[i] : nullptr; }
  void* Constraint(uint32_t i) const { return i < constraintCount_ ? constraints_[i] : nullptr; }

 protected:
  void* BuildBody(uint32_t b, const ModelTransform& transform, const InitialPoses* initialPoses, bool makeDynamic,
                  uint64_t userValue);
  ModelTransform BodyLocal(uint32_t b) const;

  ModelPhysicsBuilder* table_ = nullptr;
  uint32_t bodyCount_ = 0;
  uint32_t constraintCount_ = 0;
  void** constraints_ = nullptr;
  void** bodies_ = nullptr;
  const omModelPhysicsDescription* description_;
  float scale_;
  void* world_ = nullptr;
};
