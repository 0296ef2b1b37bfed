/*
 * Holds at most one single-bone and one two-bone target per bone and applies them to a bone's
 * local pose. Init sets the bone range, the Add methods fill a table entry and set the bone's mask
 * bit, and Solve reads an entry only when its bit is set. Solve lifts the pose to model space,
 * aims the bone there and brings it back relative to the parent, so the parent matrix passed in
 * must already be final.
 */
#include "engine/animation/anim_ik_targets.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/anim_ik_solve.h"

namespace anim_ik_targets {

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Weights above 1 would turn a bone past its target.
float Share(float weight) { return std::clamp(weight, 0.0f, 1.0f); }

}  // namespace anim_ik_targets

// Empties both masks but leaves the tables alone. Old entries can stay, as no bit leads to them
// until an Add writes them anew.
void omAnimIKTargets::Init(uint32_t boneCount) {
  boneCount_ = std::min(boneCount, BoneMask::kMaxBits);
  BoneMask::Make(boneCount_, false, &singleBones);
  BoneMask::Make(boneCount_, false, &twoBoneBones);
}

void omAnimIKTargets::Allocate() {
  // The tables are sized on the first Add, so a set without targets costs no table memory.
  if (single_.size() == boneCount_) return;
  single_.assign(boneCount_, Single{});
  twoBone_.assign(boneCount_, TwoBone{});
}

void omAnimIKTargets::AddSingle(uint32_t bone, const float target[3], const float axis[3], float weight) {
  // A bone outside the range is dropped without a sign to the caller. A second target for the same
  // bone replaces the first.
  if (bone >= boneCount_) return;
  Allocate();
  Single& s = single_[bone];
  std::copy_n(target, 3, s.target);
  std::copy_n(axis, 3, s.axis);
  s.weight = weight;
  singleBones.Set(bone);
}

void omAnimIKTargets::AddTwoBone(uint32_t root, const float upper[3], uint32_t middle, const float lower[3],
                                 const float target[3], const IKChainHint* hint, float weight) {
  if (root >= boneCount_) return;
  Allocate();
  TwoBone& t = twoBone_[root];
  std::copy_n(upper, 3, t.upper);
  std::copy_n(lower, 3, t.lower);
  std::copy_n(target, 3, t.target);
  // The hint is copied, so the caller's may go away after the call. Without one the entry holds a
  // filler that hasHint keeps from being used.
  t.hint = hint != nullptr ? *hint : IKChainHint{{0.0f, 0.0f, 1.0f, 0.0f}, 1.0f};
  t.hasHint = hint != nullptr ? 1 : 0;
  t.root = root;
  t.middle = middle;
  t.weight = weight;
  // Filed under the root bone alone: Solve for the middle bone does not find this entry.
  twoBoneBones.Set(root);
}

// Clears the bits for both kinds; the table entries stay but are no longer read.
void omAnimIKTargets::Clear(uint32_t bone) {
  singleBones.Clear(bone);
  twoBoneBones.Clear(bone);
}

bool omAnimIKTargets::Solve(uint32_t bone, const omAnimMatrix& parent, omAnimQuat* rotation,
                            omAnimVector* translation) const {
  using namespace anim_ik_targets;
  // When a bone has both kinds of target, the two-bone one wins and the single one is not applied.
  const bool two = twoBoneBones.Test(bone);
  if (!two && !singleBones.Test(bone)) return false;
  omAnimMatrix m =
      omAnimMatrixMultiply(omAnimRigidMatrix(*rotation, translation->x, translation->y, translation->z), parent);
  if (two) {
    const TwoBone& t = twoBone_[bone];
    // The knee where the animation puts it: the upper segment from the
    // bone as it now stands.
    float knee[3];
    omAnimTransformPoint(m, t.upper, knee);
    float solved[3];
    // Only the length of the lower vector matters here, as this step turns the root bone and
    // leaves the middle bone as it is.
    omAnimKneeSolve(m.m[3], t.target, Length(t.upper), Length(t.lower), knee, t.hasHint != 0 ? &t.hint : nullptr,
                    solved);
    // Aims at the knee, not at the target. The upper vector may have any length, since the aim
    // scales it to a unit vector.
    omAnimAimMatrix(m, solved, t.upper, Share(t.weight));
  } else {
    const Single& s = single_[bone];
    omAnimAimMatrix(m, s.target, s.axis, Share(s.weight));
  }
  omAnimModelToLocal(m, parent, rotation, translation);
  return true;
}

void omAnimTransformPoint(const omAnimMatrix& m, const float p[3], float out[3]) {
  // Points are row vectors, so row 3 of the matrix is the translation.
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
}

// Undoes the parent by its transpose, which is its inverse only while the parent's rotation rows
// are unit length and at right angles; a scaled parent would give wrong results.
void omAnimModelToLocal(const omAnimMatrix& m, const omAnimMatrix& parent, omAnimQuat* rotation,
                        omAnimVector* translation) {
  omAnimMatrix local = omAnimMatrix::Identity();
  // Row i of m times the transpose of parent's rotation: dots with its rows.
  const auto dots = [&parent](const float* v, float* out) {
    for (int j = 0; j < 3; ++j) out[j] = v[0] * parent.m[j][0] + v[1] * parent.m[j][1] + v[2] * parent.m[j][2];
  };
  for (int i = 0; i < 3; ++i) dots(m.m[i], local.m[i]);
  const float moved[3] = {m.m[3][0] - parent.m[3][0], m.m[3][1] - parent.m[3][1], m.m[3][2] - parent.m[3][2]};
  float t[3];
  // The offset must be turned into the parent's axes as well. If the parent's x row is (0, 1, 0),
  // an offset of (0, 2, 0) becomes 2 along local x.
  dots(moved, t);
  *rotation = omAnimQuatFromMatrix(local);
  *translation = {t[0], t[1], t[2], 0.0f};
}
