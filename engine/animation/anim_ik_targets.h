// The IK target set of an IKNode: for the bone being evaluated, the single
// targets (aim one bone's axis at a point) and two-bone targets (a chain
// root, its middle joint and the two segments, bent through the knee solve)
// registered from the contributions that reached the node, and the solve
// that turns a bone's local transform so that it meets its target.
//
// Targets live for one bone's evaluation: the node registers them, solves
// the bone and clears them again. The per-bone storage is made on first use
// and kept.
//
// Threads: one instance's Animate job.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_ik_chain.h"
#include "engine/animation/anim_maths.h"

class omAnimIKTargets {
 public:
  // Both bitsets at the bone count, clear.
  void Init(uint32_t boneCount);

  // A later registration for the same bone replaces the earlier.
  void AddSingle(uint32_t bone, const float target[3], const float axis[3], float weight);
  void AddTwoBone(uint32_t root, const float upper[3], uint32_t middle, const float lower[3], const float target[3],
                  const IKChainHint* hint, float weight);
  void Clear(uint32_t bone);

  // Turns the bone's local rotation and translation (parent: the parent's
  // model-space matrix, the identity for a root) towards its target: a
  // two-bone target aims the upper segment at the solved knee, a single
  // target aims its axis at the point, each by its weight (at most 1). False
  // (outputs unchanged) when the bone has no target.
  bool Solve(uint32_t bone, const omAnimMatrix& parent, omAnimQuat* rotation, omAnimVector* translation) const;

  BoneMask singleBones;
  BoneMask twoBoneBones;

 private:
  struct Single {
    float target[4];
    float axis[4];
    float weight;
  };
  struct TwoBone {
    float upper[4];
    float lower[4];
    float target[4];
    IKChainHint hint;
    uint32_t root;
    uint32_t middle;
    uint8_t hasHint;
    float weight;
  };
  void Allocate();

  uint32_t boneCount_ = 0;
  std::vector<Single> single_;
  std::vector<TwoBone> twoBone_;
};

// m's rotation rows and position as a local transform under parent (a
// rigid model-space matrix): rows times the transpose of parent's rotation.
void omAnimModelToLocal(const omAnimMatrix& m, const omAnimMatrix& parent, omAnimQuat* rotation,
                        omAnimVector* translation);
// The point p (x, y, z) transformed by m (row-vector convention).
void omAnimTransformPoint(const omAnimMatrix& m, const float p[3], float out[3]);
