// The bones of an object's animated model as the cameras and attachments
// read them (IBonePose), and the transform another part of the object
// attaches so that the model's root motion reaches it (ITransformTarget).
// Matrices are 4x4 floats in rows (row vectors: a point times the matrix).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/animation/anim_instance.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class omModelSkeleton;
struct BoneMask;

class IBonePose {
 public:
  static constexpr const char* kInterfaceName = "IBonePose";

  // The loaded model's animation data (its skeleton); null while no model
  // is loaded.
  virtual const omModelSkeleton* GetAnimationData() const = 0;
  // The object's world matrix: rows 0 to 2 with w 0, row 3 with w 1.
  virtual oMatrix44 GetWorldMatrix() const = 0;
  // Bone i in the model's space (identity for a bone the model lacks).
  virtual oMatrix44 GetBoneMatrix(uint32_t bone) const = 0;
  // Bone i in world space: its model-space matrix times the world matrix.
  virtual oMatrix44 GetBoneWorldMatrix(uint32_t bone) const = 0;
  virtual oStringA GetObjectName() const = 0;
  // Adds the source's bones to the bones the owner needs this frame.
  virtual void MergeBoneMask(const BoneMask& source) = 0;

 protected:
  ~IBonePose() = default;
};

// A transform held for the animated model's root: the model's root motion
// (x, y, z, yaw of the last apply) is handed to it, and the object's world
// matrix is copied into it when the model starts updating.
class RootTransformTarget : public AnimRootMotionTarget {
 public:
  void TakeRootMotion(const float motion[4]) override {
    for (int i = 0; i < 4; ++i) lastMotion[i] = motion[i];
  }
  oMatrix44 transform = oMatrix44::Identity();
  float lastMotion[4] = {};
};

class ITransformTarget {
 public:
  static constexpr const char* kInterfaceName = "ITransformTarget";
  // Both answer the attached root-transform target (null: none).
  virtual RootTransformTarget* GetTransformTarget() const = 0;
  virtual RootTransformTarget* GetRootTransformTarget() const = 0;

 protected:
  ~ITransformTarget() = default;
};

// What a component says it is: its name, category and type name.
class IComponentDescription {
 public:
  static constexpr const char* kInterfaceName = "IComponentDescription";
  virtual const char* GetDescriptionName() const = 0;
  virtual const char* GetDescriptionCategory() const = 0;
  virtual const char* GetDescriptionTypeName() const = 0;

 protected:
  ~IComponentDescription() = default;
};
