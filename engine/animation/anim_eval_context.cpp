/*
 * Answers model-space bone queries from whichever pose source the context holds, a pose cache
 * before a table of locals, and turns chain definitions into contributions that can be merged in
 * place. Merging keeps the summed weight in the first contribution, so further ones can be folded
 * in one after another.
 */
#include "engine/animation/anim_eval_context.h"

#include <algorithm>
#include <cmath>

omAnimMatrix omAnimEvalContext::BoneModelTransform(uint32_t bone) const {
  if (cache != nullptr) return PoseCacheModelMatrix(*cache, bone);
  if (locals == nullptr || parents == nullptr) return omAnimMatrix::Identity();
  return BoneModelTransformFromLocals(locals, parents, boneCount, scales, bone);
}

omAnimContribution omAnimContribution::From(const IKChainDef& chain) {
  omAnimContribution out;
  out.bone = chain.bone;
  out.rootBone = chain.rootBone;
  std::copy_n(chain.boneVector, 4, out.boneVector);
  std::copy_n(chain.rootVector, 4, out.rootVector);
  std::copy_n(chain.target, 4, out.target);
  std::copy_n(chain.offset, 4, out.offset);
  if (chain.hint != nullptr) {
    out.hint = *chain.hint;
    out.hasHint = true;
  }
  out.weight = chain.weight;
  out.orientationTarget = chain.orientationTarget;
  return out;
}

namespace anim_eval_merge {

// Leaves the fourth component alone and needs total above zero. Opposite directions of equal
// weight cancel to a zero vector, whose normalisation is not finite; +Z is used then.
void Mix(float* a, const float* b, float wa, float wb, float total, bool direction) {
  for (int i = 0; i < 3; ++i) a[i] = (wa * a[i] + wb * b[i]) / total;
  if (!direction) return;
  const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const float x = a[0] / length, y = a[1] / length, z = a[2] / length;
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
    a[0] = x;
    a[1] = y;
    a[2] = z;
  } else {
    a[0] = 0.0f;
    a[1] = 0.0f;
    a[2] = 1.0f;
  }
}

}  // namespace anim_eval_merge

// Positions with x 0 and 4 and weights 1 and 3 merge to x 3 and weight 4. Whether the vectors
// count as directions is decided by a alone.
void omAnimMergeContribution(omAnimContribution& a, const omAnimContribution& b) {
  const float total = a.weight + b.weight;
  if (total > 0.0f) {
    const bool directions = a.orientationTarget != 0;
    anim_eval_merge::Mix(a.target, b.target, a.weight, b.weight, total, directions);
    anim_eval_merge::Mix(a.offset, b.offset, a.weight, b.weight, total, directions);
    if (a.hasHint && b.hasHint) {
      anim_eval_merge::Mix(a.hint.plane, b.hint.plane, a.weight, b.weight, total, true);
      a.hint.value = (a.weight * a.hint.value + b.weight * b.hint.value) / total;
    }
  }
  // Taken over even when the weights sum to zero and the blend above was skipped.
  if (!a.hasHint && b.hasHint) {
    a.hint = b.hint;
    a.hasHint = true;
  }
  // Written last because the blends above still need a's own weight.
  a.weight = total;
}
