// omAnimNodeOps: the per-kind table the instance's advance walks instead of
// the nodes' virtual interface: a row per kind (index = kind; kind 0 has
// none) with the per-update reset (Advance) and the marking of the nodes
// whose output reaches the root with a weight above 0.001 (MarkActive), and
// the bone evaluation (EvaluateBone).
//
// A bone evaluation carries the evaluation context of the pose being
// filled and, below an IKNode, the contribution list its emitters and
// contacts add targets to (null elsewhere); the blends pass the list to each
// input and the normal and leftover blends merge what their inputs add into
// one entry. The word passes through to the nodes below unchanged.
//
// The update record MarkActive receives is the instance's four active
// counts: PhysicsNodes, LeafNodes and IKNodes marked in this update, then
// the current update id.
//
// Threads: the instance's advance (the owner's thread or its advance job).
#pragma once

#include <cstdint>

#include "engine/animation/anim_eval_context.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_pose.h"

class omAnimNode;

struct omAnimNodeOps {
  void (*Advance)(omAnimNode* node, float dt);
  void (*MarkActive)(omAnimNode* node, uint32_t* record, bool active);
  // The bone's local rotation and translation; the outputs come preset to
  // the identity and zero and a kind without data leaves them.
  void (*EvaluateBone)(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                       omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word);
  // The bone's scale vector and scale rotation, when the instance evaluates
  // bone scales; the outputs come preset to the identity scale.
  void (*EvaluateBoneScale)(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone);
  // Writes flag channels (one byte, 0 or 1, a skeleton flag channel).
  void (*EvaluateFlags)(omAnimNode* node, uint8_t* flags);
  // Fills float channels (one f32 a skeleton float channel, zero on entry).
  void (*EvaluateFloats)(omAnimNode* node, float* floats);
};

void omAnimEvaluateFlags(omAnimNode* node, uint8_t* flags);
void omAnimEvaluateFloats(omAnimNode* node, float* floats);

// Through the node's row; the identity and zero for a null node.
void omAnimEvaluateBone(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                        omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word);

// Through the node's row; the preset values stay for a null node.
void omAnimEvaluateBoneScale(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone);
// The identity scale: (1, 1, 1, 1) along the identity rotation.
inline omAnimBoneScale omAnimIdentityScale() { return {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}; }

// The row of a kind; null for kind 0 or a kind past the table.
const omAnimNodeOps* omAnimNodeOpsOf(uint32_t kind);
