// Bone poses in their two forms: local transforms (position x, y, z, w then
// a unit rotation quaternion, relative to the parent bone) and model-space
// matrices (row-vector convention). Parents are one byte a bone, 255 for a
// root, every parent before its children, so one forward pass converts a
// whole skeleton.
//
// Threads: a pose cache is converted by the one job evaluating its
// instance; the rest are pure functions.
#pragma once

#include <cstdint>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_maths.h"

class omModelSkeleton;

enum : uint8_t { kAnimNoBone = 255 };

// A view of local transforms (8 floats a bone) and their parent table; a
// skeleton's bind pose is one.
struct omAnimPose {
  const float* locals = nullptr;
  const uint8_t* parents = nullptr;
  uint32_t boneCount = 0;

  // The skeleton's bind pose (the 32-byte node records and node bytes).
  static omAnimPose BindPose(const omModelSkeleton& skeleton);

  // Bone b's chain of local transforms to model space. Only the first three
  // elements of each row are defined.
  omAnimMatrix GetBoneModelTransform(uint32_t bone) const;
};

// The model-space bind pose of every bone: local rows with fourth elements
// 0 and row 3 = (position, 1), times the parent's.
void BindPoseModelMatrices(const omAnimPose& bind, omAnimMatrix* out);

// One bone of a local table: rotation then translation (the layout of a
// cache node's cache), and, where bone scales are evaluated, the scale
// vector applied along the axes of the scale rotation.
struct omAnimLocalBone {
  omAnimQuat rotation;
  omAnimVector translation;
};
// The bone's rigid motion as a matrix.
inline omAnimMatrix omAnimRigidMatrix(const omAnimLocalBone& local) {
  return omAnimRigidMatrix(local.rotation, local.translation.x, local.translation.y, local.translation.z);
}
struct omAnimBoneScale {
  omAnimVector scale;
  omAnimQuat rotation;
};

// Bone b's model-space matrix from a local table: the rotations and
// translations composed up the parents; with scales (non-null), each bone's
// scale matrix S = R^T diag(scale) R (R the scale rotation's rows) applied
// before its rigid transform, out = S(b) L(b) S(a) L(a) ... The identity for
// kAnimNoBone or a bone past the count.
omAnimMatrix BoneModelTransformFromLocals(const omAnimLocalBone* locals, const uint8_t* parents, uint32_t boneCount,
                                          const omAnimBoneScale* scales, uint32_t bone);

// A pose's local matrices and the model matrices converted from them so
// far, in bone order: bones below convertedCount are converted. The owner
// resets convertedCount when the local matrices change. writtenBones are the
// bones whose local matrix was written since the owner's last reset and
// validBones those whose local matrix holds a pose evaluated since then; a
// PoseNode clears both at construction and at every frame reset.
struct omAnimPoseCache {
  const omAnimMatrix* local = nullptr;
  omAnimMatrix* model = nullptr;
  const uint8_t* parents = nullptr;
  uint32_t boneCount = 0;
  uint32_t convertedCount = 0;
  BoneMask writtenBones;
  BoneMask validBones;
};

// Bone b's model matrix, converting every bone up to it that is not yet
// converted; the identity for kAnimNoBone (and for a bone past the count).
omAnimMatrix PoseCacheModelMatrix(omAnimPoseCache& cache, uint32_t bone);
// Converts the rest and answers the model matrices.
const omAnimMatrix* PoseCacheAllModelMatrices(omAnimPoseCache& cache);
