// What a bone evaluation hands down through the node kinds besides the
// bone: the evaluation context (model-space transforms of other bones while
// a pose is being filled, and the mask of bones an IK or physics node has
// set itself) and the contribution list (the IK targets that emitters and
// contacts below an IKNode add for the bone being evaluated).
//
// Threads: both live inside one instance's Animate job.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_ik_chain.h"
#include "engine/animation/anim_pose.h"

struct omAnimEvalContext {
  // A pose cache being filled (a PoseNode's); when null, a local table of
  // {rotation, translation} a bone (a CacheNode's) with its parent table
  // and, where the instance evaluates bone scales, the bone scales.
  omAnimPoseCache* cache = nullptr;
  const omAnimLocalBone* locals = nullptr;
  const uint8_t* parents = nullptr;
  uint32_t boneCount = 0;
  const omAnimBoneScale* scales = nullptr;
  // The bones an IK or physics node (or a cache holding one) has set in
  // this evaluation; may be null.
  BoneMask* touched = nullptr;

  // The bone's model-space matrix as the pose stands; the identity for
  // kAnimNoBone or a bone past the pose.
  omAnimMatrix BoneModelTransform(uint32_t bone) const;
  void Touch(uint32_t bone) {
    if (touched != nullptr) touched->Set(bone);
  }
};

// One contribution: the layout of a chain definition, held by value so
// that the blends can merge entries without writing into the emitters'
// own definitions (the hint is copied in with hasHint set).
struct omAnimContribution {
  uint32_t bone = IKChainDef::kNoBone;
  float boneVector[4] = {};
  uint32_t rootBone = IKChainDef::kNoBone;
  float rootVector[4] = {};
  float target[4] = {};
  float offset[4] = {};
  IKChainHint hint{{0.0f, 0.0f, 1.0f, 0.0f}, 1.0f};
  bool hasHint = false;
  float weight = 1.0f;
  uint8_t orientationTarget = 0;

  static omAnimContribution From(const IKChainDef& chain);
};

using omAnimContributionList = std::vector<omAnimContribution>;

// Folds b into a by their weights: target and offset (directions, renormalised,
// for an orientation target) and the hint plane's normal (renormalised) and
// distance as (wa a + wb b) / (wa + wb); the weights add. A hint only b has
// is taken over.
void omAnimMergeContribution(omAnimContribution& a, const omAnimContribution& b);
