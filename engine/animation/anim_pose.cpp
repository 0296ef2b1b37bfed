/*
 * Converts parent-relative bone transforms to model space, either for one bone by walking up its
 * parents or for a whole skeleton in one forward pass. The forward passes rely on each parent
 * standing before its children, so the parent's matrix is finished when a child needs it. The pose
 * cache makes that pass incremental, with convertedCount marking how far it has come.
 */
#include "engine/animation/anim_pose.h"

#include "engine/model/model_skeleton.h"

namespace {

omAnimQuat RotationOf(const float* local) { return {local[4], local[5], local[6], local[7]}; }

}  // namespace

omAnimPose omAnimPose::BindPose(const omModelSkeleton& skeleton) {
  omAnimPose pose;
  // A skeleton lacking either table gives a pose of zero bones, so later loops do nothing and
  // lookups return the identity.
  pose.locals = skeleton.BindPose();
  pose.parents = skeleton.Parents();
  pose.boneCount = pose.locals != nullptr && pose.parents != nullptr ? skeleton.NodeCount() : 0;
  return pose;
}

omAnimMatrix omAnimPose::GetBoneModelTransform(uint32_t bone) const {
  if (bone >= boneCount) return omAnimMatrix::Identity();
  const float* local = locals + 8 * bone;
  omAnimMatrix out = omAnimRigidMatrix(RotationOf(local), local[0], local[1], local[2]);
  // A parent at or after its child is bad data: the walk stops there.
  uint32_t child = bone;
  // Requiring g < child makes the index fall at every step, so the walk ends even on a cyclic
  // table and stays below boneCount.
  for (uint32_t g = parents[bone]; g != kAnimNoBone && g < child; child = g, g = parents[g]) {
    const float* p = locals + 8 * g;
    omAnimMatrix r;
    omAnimRotationRows(RotationOf(p), r);
    omAnimMatrix next = out;
    // Row 3, the position, is turned along with the axes; the parent's own position is added only
    // afterwards.
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) {
        next.m[i][j] = out.m[i][0] * r.m[0][j] + out.m[i][1] * r.m[1][j] + out.m[i][2] * r.m[2][j];
      }
    }
    for (int j = 0; j < 3; ++j) next.m[3][j] += p[j];
    out = next;
  }
  return out;
}

void BindPoseModelMatrices(const omAnimPose& bind, omAnimMatrix* out) {
  for (uint32_t i = 0; i < bind.boneCount; ++i) {
    const float* local = bind.locals + 8 * i;
    const omAnimMatrix m = omAnimRigidMatrix(RotationOf(local), local[0], local[1], local[2]);
    const uint32_t parent = bind.parents[i];
    // One test covers roots and bad parents: for bone 3, a parent of 255 or 3 is not below 3, so
    // the local matrix is used alone.
    out[i] = parent < i ? omAnimMatrixMultiply(m, out[parent]) : m;
  }
}

omAnimMatrix PoseCacheModelMatrix(omAnimPoseCache& cache, uint32_t bone) {
  if (bone == kAnimNoBone || bone >= cache.boneCount) return omAnimMatrix::Identity();
  // With convertedCount 3, asking for bone 5 converts 3, 4 and 5 and sets the count to 6. A later
  // request for bone 2 converts nothing and must not lower the count. Changed local matrices go
  // unnoticed until the owner resets it.
  for (uint32_t i = cache.convertedCount; i <= bone; ++i) {
    const uint32_t parent = cache.parents[i];
    cache.model[i] = parent < i ? omAnimMatrixMultiply(cache.local[i], cache.model[parent]) : cache.local[i];
  }
  if (bone >= cache.convertedCount) cache.convertedCount = bone + 1;
  return cache.model[bone];
}

const omAnimMatrix* PoseCacheAllModelMatrices(omAnimPoseCache& cache) {
  // The check keeps boneCount - 1 from wrapping round on an empty cache.
  if (cache.boneCount != 0) PoseCacheModelMatrix(cache, cache.boneCount - 1);
  return cache.model;
}

namespace {

// Scales along the rows of the scale rotation: turn into those axes, scale, turn back. A scale of
// (1, 1, 1) gives the identity whatever the rotation.
omAnimMatrix ScaleMatrix(const omAnimBoneScale& s) {
  omAnimMatrix r = omAnimMatrix::Identity();
  omAnimRotationRows(s.rotation, r);
  const float d[3] = {s.scale.x, s.scale.y, s.scale.z};
  omAnimMatrix out = omAnimMatrix::Identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // (R^T diag R)[i][j] = sum over k of R[k][i] d[k] R[k][j].
      out.m[i][j] = r.m[0][i] * d[0] * r.m[0][j] + r.m[1][i] * d[1] * r.m[1][j] + r.m[2][i] * d[2] * r.m[2][j];
    }
  }
  return out;
}

omAnimVector Rotate(const omAnimQuat& q, const omAnimVector& v) {
  omAnimMatrix r;
  omAnimRotationRows(q, r);
  return {v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0], v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
          v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2], 0.0f};
}

}  // namespace

omAnimMatrix BoneModelTransformFromLocals(const omAnimLocalBone* locals, const uint8_t* parents, uint32_t boneCount,
                                          const omAnimBoneScale* scales, uint32_t bone) {
  if (bone == kAnimNoBone || bone >= boneCount) return omAnimMatrix::Identity();
  if (scales == nullptr) {
    // Without scales the chain stays rigid, so a quaternion and a vector carry it and one matrix
    // is built at the end. The offset is turned by the ancestor before the ancestor's translation
    // is added.
    omAnimQuat q = locals[bone].rotation;
    omAnimVector t = locals[bone].translation;
    uint32_t child = bone;
    for (uint32_t a = parents[bone]; a != kAnimNoBone && a < child; child = a, a = parents[a]) {
      const omAnimVector turned = Rotate(locals[a].rotation, t);
      t = {turned.x + locals[a].translation.x, turned.y + locals[a].translation.y, turned.z + locals[a].translation.z,
           0.0f};
      q = omAnimQuatMultiply(locals[a].rotation, q);
    }
    return omAnimRigidMatrix(q, t.x, t.y, t.z);
  }
  // Differing scales under rotation can shear, which a quaternion cannot hold, hence full matrices
  // here. A bone's own scale leaves its own translation alone, but an ancestor's scale stretches
  // the offsets of the bones below it.
  omAnimMatrix out = omAnimMatrixMultiply(ScaleMatrix(scales[bone]), omAnimRigidMatrix(locals[bone]));
  uint32_t child = bone;
  for (uint32_t a = parents[bone]; a != kAnimNoBone && a < child; child = a, a = parents[a]) {
    out = omAnimMatrixMultiply(out, omAnimMatrixMultiply(ScaleMatrix(scales[a]), omAnimRigidMatrix(locals[a])));
  }
  return out;
}
