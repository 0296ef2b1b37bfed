/*
 * Gives every kind of animation graph node its operations (advance, mark active, evaluate a bone,
 * its scale, the flag and float channels) and keeps them in one table indexed by kind. The public
 * evaluate functions look up the node's row and call it, and the row's function calls the same
 * public functions for its inputs, so a graph is evaluated by recursion, one bone at a time.
 * Weights multiply on the way down; transforms are averaged on the way back up. IK contributions
 * travel in a shared list from leaves and emitters up to the nearest IK node, which solves them.
 * Advancing resets what a node kept from the last update, and marking stamps the nodes in use with
 * the update's id.
 */
#include "engine/animation/anim_node_ops.h"

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_bone_override.h"
#include "engine/animation/anim_contact.h"
#include "engine/animation/anim_ik_targets.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_source.h"
#include "engine/animation/anim_track_map.h"
#include "engine/model/model_skeleton.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Word indices into the record that marking carries: three counters, then the id of the running
// update. The counters double as the template argument of CountOnce.
enum : uint32_t { kPhysicsCount = 0, kLeafCount = 1, kIKCount = 2, kUpdateIdWord = 3 };

// The stamp stands in for an active flag: once the record holds a new id, older stamps no longer
// match, so nothing has to be cleared between updates.
bool IsActive(const omAnimNode* node, const uint32_t* record) { return node->lastUpdateId == record[kUpdateIdWord]; }

// Inputs may be null and a kind may have no row; both end the walk here, so the Mark functions
// pass their children on untested.
void Mark(omAnimNode* node, uint32_t* record, bool active) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->MarkActive(node, record, active);
}

// Fills the advance slot of kinds with nothing to reset, so that their row has no null entry.
void NoAdvance(omAnimNode* /*node*/, float /*dt*/) {}

void AdvancePhysics(omAnimNode* node, float /*dt*/) { static_cast<PhysicsNode*>(node)->ResetMotion(); }

void AdvanceIK(omAnimNode* node, float /*dt*/) { static_cast<IKNode*>(node)->ResetPrepared(); }

// The step dt is ignored: the leaf takes its new position from its channel.
void AdvanceLeaf(omAnimNode* node, float /*dt*/) { static_cast<LeafNode*>(node)->AdvanceFromChannel(); }

void AdvancePose(omAnimNode* node, float /*dt*/) { static_cast<PoseNode*>(node)->ResetFill(); }

// Empties both masks at the size they already have, so EvaluateCache computes each bone afresh at
// its first request. The old transforms stay in the arrays but are not read until their bit is set
// again. State 2 lasts until the first bone is filled, which sets 1.
void AdvanceCache(omAnimNode* node, float /*dt*/) {
  auto* cache = static_cast<CacheNode*>(node);
  BoneMask::Make(cache->touchedBones.bitCount, false, &cache->touchedBones);
  BoneMask::Make(cache->computedBones.bitCount, false, &cache->computedBones);
  cache->state = 2;
}

// Stamps the node when active and passes its state to its input.
void MarkPassing(omAnimNode* node, uint32_t* record, bool active) {
  if (active) node->lastUpdateId = record[kUpdateIdWord];
  // The child gets the stamp's answer, not this call's argument: when one parent has already
  // marked the node active, a later visit from an inactive parent still passes "active" on.
  Mark(static_cast<omAnimSingleChildNode*>(node)->child, record, IsActive(node, record));
}

// Counted once per update, however many parents reach the node.
template <uint32_t kCount>
bool CountOnce(omAnimNode* node, uint32_t* record, bool active) {
  // An inactive visit neither counts nor removes a stamp, so the order of the parents makes no
  // difference: visits that are active, inactive and active again add 1 in total.
  if (node->lastUpdateId == record[kUpdateIdWord] || !active) return false;
  node->lastUpdateId = record[kUpdateIdWord];
  ++record[kCount];
  return true;
}

void MarkLeaf(omAnimNode* node, uint32_t* record, bool active) { CountOnce<kLeafCount>(node, record, active); }

template <uint32_t kCount>
void MarkCountedPassing(omAnimNode* node, uint32_t* record, bool active) {
  // The answer is dropped on purpose: CountOnce says false to a second active parent, though the
  // node is active. The child's state is therefore read from the stamp.
  CountOnce<kCount>(node, record, active);
  Mark(static_cast<omAnimSingleChildNode*>(node)->child, record, IsActive(node, record));
}

// A side that the mask leaves without bones (maskEmpty for the inside, maskAll for the outside) is
// still visited, but as inactive.
void MarkSwitch(omAnimNode* node, uint32_t* record, bool active) {
  auto* sw = static_cast<SwitchNode*>(node);
  if (active) node->lastUpdateId = record[kUpdateIdWord];
  const bool on = IsActive(node, record);
  Mark(sw->insideChild, record, on && sw->maskEmpty == 0);
  Mark(sw->outsideChild, record, on && sw->maskAll == 0);
}

// An input passes on when its link is active with w0 above the threshold,
// or its float-channel weight w2 is (the additive kind takes the threshold
// itself).
bool InputTest(const BlendInputLink& link, bool inclusive) {
  // The two forms are the opposites of the skip tests in EvaluateNormal (skips unless above) and
  // EvaluateAdditive (skips when below), so a weight exactly at the threshold is judged alike when
  // marking and when evaluating.
  const auto over = [inclusive](float w) { return inclusive ? !(w < kAnimWeightEpsilon) : w > kAnimWeightEpsilon; };
  // The float weight counts without regard to link.active, so an input whose pose weight is 0
  // stays marked while its float channels are still wanted.
  return (link.active != 0 && over(link.w0)) || over(link.w2);
}

// Failing inputs are visited too, with false, rather than left out. kInclusive is true for the
// additive kind's row.
template <bool kInclusive>
void MarkBlend(omAnimNode* node, uint32_t* record, bool active) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  if (active) node->lastUpdateId = record[kUpdateIdWord];
  const bool on = IsActive(node, record);
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    Mark(link.node, record, on && InputTest(link, kInclusive));
  }
}

// Marks the highest priority group that has a passing input, and relies on inputs sorted by
// falling priority. With priorities 3, 2, 2, 1 and weights 0, 0.5, 0.5, 1, the first is marked
// inactive and group stays 0, the second sets group to 2, the third joins it, and the fourth
// breaks the loop and is marked inactive below.
void MarkPriority(omAnimNode* node, uint32_t* record, bool active) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  if (active) node->lastUpdateId = record[kUpdateIdWord];
  uint32_t group = 0;
  uint32_t i = 0;
  // Tests the argument and not the stamp. An inactive visit sends false to all inputs, which does
  // not undo the stamps an earlier active visit gave them, since marking false removes none.
  if (active) {
    for (; i < blend->inputs.Count(); ++i) {
      const BlendInputLink& link = *blend->inputs[i];
      if (link.priority < group) break;
      const bool passes = InputTest(link, false);
      if (link.priority > group && passes) group = link.priority;
      Mark(link.node, record, passes);
    }
  }
  // Goes on from where the loop above stopped: the groups below the chosen one, or all inputs when
  // the node was reached inactive.
  for (; i < blend->inputs.Count(); ++i) Mark(blend->inputs[i]->node, record, false);
}

// --- Bone evaluation ----------------------------------------------------------------

const omAnimQuat kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// The bind pose holds 8 floats a bone: the translation in 0 to 2 and the rotation in 4 to 7, so
// bone 2 starts at float 16. Without an owner, without a bind pose or for a bone out of range the
// answer is the identity and zero.
omAnimLocalBone Bind(const omAnimNode* node, uint32_t bone) {
  const omAnimInstance* owner = node->Owner();
  const float* bind = owner != nullptr && owner->bindPose != nullptr && bone < owner->BoneCount()
                          ? owner->bindPose + 8 * bone
                          : nullptr;
  if (bind == nullptr) return {kIdentity, {0.0f, 0.0f, 0.0f, 0.0f}};
  return {{bind[4], bind[5], bind[6], bind[7]}, {bind[0], bind[1], bind[2], 0.0f}};
}

void SetBind(const omAnimNode* node, uint32_t bone, omAnimQuat* rotation, omAnimVector* translation) {
  const omAnimLocalBone bind = Bind(node, bone);
  *rotation = bind.rotation;
  *translation = bind.translation;
}

// The bone's parent on the owner's skeleton; kAnimNoBone for a root.
uint32_t ParentOf(const omAnimNode* node, uint32_t bone) {
  const omAnimInstance* owner = node->Owner();
  const omModelSkeleton* skeleton = owner != nullptr ? owner->Skeleton() : nullptr;
  // A missing skeleton and a bone out of range get the same answer as a root, so callers treat all
  // of them as having no parent.
  if (skeleton == nullptr || skeleton->Parents() == nullptr || bone >= owner->BoneCount()) return kAnimNoBone;
  return skeleton->Parents()[bone];
}

// The parent's model-space matrix as the evaluation context has it; the
// identity for a root or without a context.
omAnimMatrix ParentModel(const omAnimNode* node, uint32_t bone, const omAnimEvalContext* context) {
  const uint32_t parent = ParentOf(node, bone);
  if (parent == kAnimNoBone || context == nullptr) return omAnimMatrix::Identity();
  return context->BoneModelTransform(parent);
}

// Leaves out->w alone. The scale blends, which need w as well, add it themselves after each call.
void AddScaled(omAnimVector* out, const omAnimVector& v, float w) {
  out->x += w * v.x;
  out->y += w * v.y;
  out->z += w * v.z;
}

// What travels down with a bone besides the weight.
struct Down {
  // Both pointers may be null: without a context there is no parent pose to read or bone to report
  // as touched, and without a list no IK contributions are gathered.
  omAnimEvalContext* context;
  omAnimContributionList* contributions;
  uint32_t word;
};

// One input evaluated from the identity and zero.
omAnimLocalBone Input(float weight, omAnimNode* node, uint32_t bone, const Down& down) {
  // The start value matters because some nodes write nothing, such as a leaf without an animation
  // or a switch without the chosen child. Such an input then counts as the identity.
  omAnimLocalBone local{kIdentity, {0.0f, 0.0f, 0.0f, 0.0f}};
  omAnimEvaluateBone(weight, node, &local.rotation, &local.translation, bone, down.context, down.contributions,
                     down.word);
  return local;
}

// Folds every entry past the first into the first, each weighted first by
// scale (the leftover blend's remaining share of its level).
void MergeInto(omAnimContributionList* list, float scale) {
  // Leaves at most one entry. It works from the back, so an entry is scaled and merged before it
  // is popped, and the front one is never scaled: with weights 0.6, 0.4, 0.2 and a scale of 0.5,
  // the last goes in as 0.1 and then the middle one as 0.2.
  if (list == nullptr) return;
  while (list->size() > 1) {
    list->back().weight *= scale;
    omAnimMergeContribution(list->front(), list->back());
    list->pop_back();
  }
}

// The running rotation average: the first contribution as it is, each
// later one folded in by its share of the weights so far.
struct RunningRotation {
  omAnimQuat value = kIdentity;
  float total = 0.0f;
  bool any = false;
  // Weights 0.5, 0.25 and 0.25 give the first rotation as it is, the second folded in by 0.25 /
  // 0.75 = 1/3 and the third by 0.25 / 1. Thus each ends up with its own share, and the weights
  // need not sum to 1. The total must be above zero from the second call on, which callers ensure
  // by skipping tiny weights.
  void Add(const omAnimQuat& q, float e) {
    total += e;
    value = any ? omAnimRotationLerp(value, q, e / total) : q;
    any = true;
  }
};

// The pose node fills its own pose and merely reads it back here. The caller's weight, context and
// contribution list go no further, so IK contributions raised below a pose node do not reach an IK
// node above it through this call.
void EvaluatePose(float /*weight*/, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                  omAnimEvalContext* /*context*/, omAnimContributionList* /*contributions*/, uint32_t /*word*/) {
  auto* pose = static_cast<PoseNode*>(node);
  if (pose->child == nullptr) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  if (!pose->computedBones.Test(bone)) {
    // Fill takes a mask, so a mask holding just this bone limits the request to what is needed; a
    // bone already computed skips this step.
    BoneMask one;
    BoneMask::Make(pose->computedBones.bitCount, false, &one);
    one.Set(bone);
    pose->Fill(one);
  }
  *rotation = pose->Local(bone).rotation;
  *translation = pose->Local(bone).translation;
}

// Evaluates the child once a bone and keeps the result until the next advance. Just the first
// request reaches the child, so its weight is the one sent down and its list the one that receives
// the contributions; later requests get the stored transform alone.
void EvaluateCache(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                   omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* cache = static_cast<CacheNode*>(node);
  if (cache->child == nullptr || bone >= cache->cache.size()) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  if (!cache->computedBones.Test(bone)) {
    // The child sees the cache as the pose being filled, and reports what
    // it sets itself into the cache's own mask.
    omAnimEvalContext own;
    // From here the node needs an owner with a skeleton. Pointing locals at the cache lets the
    // child read the bones cached so far as its surrounding pose.
    own.locals = cache->cache.data();
    own.parents = node->Owner()->Skeleton()->Parents();
    own.boneCount = static_cast<uint32_t>(cache->cache.size());
    own.touched = &cache->touchedBones;
    own.scales = cache->scales.empty() ? nullptr : cache->scales.data();
    cache->cache[bone] = Input(weight, cache->child, bone, {&own, contributions, word});
    if (!cache->scales.empty()) {
      // The child may leave a scale unwritten, so the slot starts from the identity and not from
      // the last update's value.
      cache->scales[bone] = omAnimIdentityScale();
      omAnimEvaluateBoneScale(cache->child, &cache->scales[bone], bone);
    }
    cache->computedBones.Set(bone);
    cache->state = 1;
  }
  *rotation = cache->cache[bone].rotation;
  *translation = cache->cache[bone].translation;
  // Repeated at every request, also when the bone came from the cache. Each parent brings its own
  // context, and without this only the first would learn that the bone was set.
  if (context != nullptr && cache->touchedBones.Test(bone)) context->Touch(bone);
}

// Hook: the child's bone, the bind pose without one.
void EvaluatePassing(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                     omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  omAnimNode* child = static_cast<omAnimSingleChildNode*>(node)->child;
  if (child == nullptr) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  omAnimEvaluateBone(weight, child, rotation, translation, bone, context, contributions, word);
}

// The chain keyed by this bone goes on the list (its target first placed
// by its reference bone when it has one), then the child evaluates.
void EvaluateEmitter(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                     omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* emitter = static_cast<IKEmitterNode*>(node);
  // Without a list nobody collects the chain, so its target is not placed either.
  if (contributions != nullptr) {
    if (auto* entry = emitter->chains.Find(bone)) {
      IKChainDef& chain = entry->value;
      // The offset is given relative to the reference bone, and the target is its place in model
      // space under the current pose. Without a context or a reference bone the chain keeps the
      // target it already has.
      if (chain.referenceBone != IKChainDef::kNoBone && context != nullptr) {
        const omAnimMatrix reference = context->BoneModelTransform(chain.referenceBone);
        omAnimTransformPoint(reference, chain.offset, chain.target);
        chain.target[3] = 0.0f;
      }
      // Pushed before the child runs, so the emitter's entry stands ahead of those the child adds.
      // The order counts because MergeInto folds later entries into the front one.
      contributions->push_back(omAnimContribution::From(chain));
    }
  }
  EvaluatePassing(weight, node, rotation, translation, bone, context, contributions, word);
}

// The bone as the leaf's animation alone has it (the bind pose, or the
// identity and zero when additive, where it has no track).
omAnimLocalBone SampleOwn(LeafNode* leaf, uint32_t bone) {
  // Needs leaf->anim to be set. EvaluateLeaf tests it before anything here or in the contact code
  // runs.
  const bool additive = (leaf->anim->animFlags & omAnimation::kAdditive) != 0;
  const omAnimLocalBone bind = Bind(leaf, bone);
  omAnimLocalBone out{kIdentity, {0.0f, 0.0f, 0.0f, 0.0f}};
  const bool mirrored = (leaf->playback.playFlags & omAnimPlayback::kMirrored) != 0;
  // The skeleton is handed over just for mirrored playback; null asks for the bone as recorded.
  if (!omAnimReadBone(*leaf->anim, leaf->sampler, leaf->trackMap, leaf->playback.sample, bone, additive, bind.rotation,
                      bind.translation, &out.rotation, &out.translation, mirrored ? leaf->skeleton : nullptr)) {
    // An additive animation without a track must add nothing, hence the identity and zero. A full
    // one falls back to the bind pose.
    out.rotation = additive ? kIdentity : bind.rotation;
    out.translation = additive ? omAnimVector{} : bind.translation;
  }
  return out;
}

omAnimMatrix LocalMatrix(const omAnimLocalBone& local) { return omAnimRigidMatrix(local); }

// v turned by unit q (row-vector convention).
void TurnVector(const omAnimQuat& q, const float v[3], float out[3]) {
  omAnimMatrix r = omAnimMatrix::Identity();
  omAnimRotationRows(q, r);
  for (int j = 0; j < 3; ++j) out[j] = v[0] * r.m[0][j] + v[1] * r.m[1][j] + v[2] * r.m[2][j];
}

// Equals the inverse only for a unit quaternion, which is why ContactTargets normalises the
// sampled rotation before calling it.
omAnimQuat Conjugate(const omAnimQuat& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The contact's targets, at its chain root's evaluation (root: the root's
// local transform just sampled): where the legs must reach, their knee
// hint planes and the contact bone's planted orientation.
void ContactTargets(LeafNode* leaf, omAnimContact& contact, uint32_t record, const LeafNode::ContactSample& sample,
                    float plant, float lift, float reach, const omAnimLocalBone& root, omAnimEvalContext* context) {
  const uint32_t rootBone = contact.legA.rootBone;
  const uint32_t middle = contact.legA.bone;
  const uint32_t bone = contact.placement.bone;
  // A contact lacking either bone keeps its targets, hint planes and placement as they were.
  if (middle == IKChainDef::kNoBone || bone == IKChainDef::kNoBone) return;
  // The pose as it stands: the root's parent from the context.
  const uint32_t rootParent = ParentOf(leaf, rootBone);
  const omAnimMatrix above = rootParent != kAnimNoBone && context != nullptr ? context->BoneModelTransform(rootParent)
                                                                             : omAnimMatrix::Identity();
  // Matrices multiply child first, parent second. The root uses the transform just evaluated,
  // while the two bones below it are sampled from this leaf.
  const omAnimMatrix rootModel = omAnimMatrixMultiply(LocalMatrix(root), above);
  const omAnimLocalBone middleOwn = SampleOwn(leaf, middle);
  const omAnimLocalBone boneOwn = SampleOwn(leaf, bone);
  const omAnimMatrix middleModel = omAnimMatrixMultiply(LocalMatrix(middleOwn), rootModel);
  const omAnimMatrix current = omAnimMatrixMultiply(LocalMatrix(boneOwn), middleModel);
  // Row 3 of a matrix is its position, so these are the model-space places of the chain's root and
  // of the contact bone.
  const float* ph = rootModel.m[3];
  const float* pc = current.m[3];
  // The animation alone: its own samples of every ancestor of the root.
  omAnimMatrix own = omAnimMatrixMultiply(LocalMatrix(boneOwn), LocalMatrix(middleOwn));
  // The contact sample is compared with this matrix below, so it has to be the leaf's own pose all
  // the way up. The context's pose may already hold other layers.
  own = omAnimMatrixMultiply(own, LocalMatrix(SampleOwn(leaf, rootBone)));
  // The guard bounds the climb to kMaxBits steps, so a parent table with a loop cannot hang it.
  for (uint32_t a = rootParent, guard = 0; a != kAnimNoBone && guard < BoneMask::kMaxBits;
       a = ParentOf(leaf, a), ++guard) {
    own = omAnimMatrixMultiply(own, LocalMatrix(SampleOwn(leaf, a)));
  }
  const omAnimQuat qo = omAnimQuatFromMatrix(own);
  // The planted point: where the contact bone goes for the animation's
  // contact point to sit on the anchor.
  const omAnimQuat back = Conjugate(omAnimNormalise(sample.rotation));
  // Takes the bone's offset from the contact point, turns it into the contact's frame and out
  // again by the anchor's rotation, then adds the anchor's position. With no rotations, a contact
  // at (0, 0, 0), its bone at (0, 0, 5) and an anchor at (10, 0, 0), the planted point is (10, 0,
  // 5).
  const float fromContact[3] = {own.m[3][0] - sample.position[0], own.m[3][1] - sample.position[1],
                                own.m[3][2] - sample.position[2]};
  float local[3];
  TurnVector(back, fromContact, local);
  float planted[3];
  TurnVector(contact.anchorRotation, local, planted);
  for (int j = 0; j < 3; ++j) planted[j] += contact.anchorPosition[j];
  float target[3];
  for (int j = 0; j < 3; ++j) {
    // A weighted mean of the planted point and a lifted one, the latter being the contact bone
    // moved toward the chain's root by the fraction reach. With plant 0.75, lift 0.25 and reach
    // 0.2, a quarter of the target comes from a point a fifth of the way up. The divisor is above
    // zero because LeafContacts skips contacts whose weighted sum is too small.
    target[j] = ((pc[j] + reach * (ph[j] - pc[j])) * lift + planted[j] * plant) / (plant + lift);
  }
  std::copy_n(target, 3, contact.legA.target);
  std::copy_n(target, 3, contact.legB.target);
  // The knee hint: a plane through the target holding the chain, the knee
  // hint vector pointing along it.
  const std::vector<omSkeletonContactDef> defs = omSkeletonContactDefs(*leaf->skeleton);
  // record is the opposite contact when mirrored, so the hint comes from the other side's
  // definition. An index past the definitions leaves v at zero, which ends in the default normal
  // below.
  const uint32_t skeletonContact = leaf->contacts[record].skeletonContact;
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (skeletonContact < defs.size()) {
    const omSkeletonContactDef& def = defs[skeletonContact];
    std::copy_n(def.kneeHint, 3, v);
    // A hint given in the middle joint's space is turned into model space by that joint's
    // rotation; otherwise it is used as it stands. The copy is needed because v is overwritten
    // while the products still read it.
    if (def.hintSpace == middle) {
      const float given[3] = {v[0], v[1], v[2]};
      for (int j = 0; j < 3; ++j) {
        v[j] = given[0] * middleModel.m[0][j] + given[1] * middleModel.m[1][j] + given[2] * middleModel.m[2][j];
      }
    }
  }
  const float e[3] = {ph[0] - target[0], ph[1] - target[1], ph[2] - target[2]};
  // Computes e x (v x e), which is the part of v square to the line from target to root, times the
  // squared length of e. For v = (1, 0, 1) and e = (0, 0, 2), ve is (0, -2, 0) and n is (4, 0, 0),
  // which becomes (1, 0, 0).
  const float ve[3] = {v[1] * e[2] - v[2] * e[1], v[2] * e[0] - v[0] * e[2], v[0] * e[1] - v[1] * e[0]};
  float n[3] = {e[1] * ve[2] - e[2] * ve[1], e[2] * ve[0] - e[0] * ve[2], e[0] * ve[1] - e[1] * ve[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& c : n) c /= length;
  // A zero hint, a hint along the chain or a target on the root makes the length 0, and the
  // division then gives values that are not finite. The Z axis takes over in that case.
  if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
    n[0] = 0.0f;
    n[1] = 0.0f;
    n[2] = 1.0f;
  }
  for (IKChainDef* leg : {&contact.legA, &contact.legB}) {
    if (leg->hint == nullptr) continue;
    std::copy_n(n, 3, leg->hint->plane);
    leg->hint->plane[3] = 0.0f;
    // The plane's distance is the target projected on n. Where n came from the hint it is square
    // to e, so the chain's root projects to the same value and lies in the plane as well.
    leg->hint->value = target[0] * n[0] + target[1] * n[1] + target[2] * n[2];
  }
  // The placement: the contact bone's Z and Y axes as the animation has
  // them, turned from the contact's frame onto the anchor's.
  const omAnimQuat onto = omAnimQuatMultiply(contact.anchorRotation, back);
  const omAnimQuat turned = omAnimQuatMultiply(onto, qo);
  const float z[3] = {0.0f, 0.0f, 1.0f};
  const float y[3] = {0.0f, 1.0f, 0.0f};
  // For the placement, target and offset hold directions and not positions: the Z axis and the Y
  // axis. EvaluateIK rebuilds a rotation from such a pair through BasisZY.
  TurnVector(turned, z, contact.placement.target);
  TurnVector(turned, y, contact.placement.offset);
  contact.placement.target[3] = 0.0f;
  contact.placement.offset[3] = 0.0f;
}

// Step 6 of a leaf's bone: each contact adds the contribution this bone
// plays in it (a leg's chain root or middle joint, or the contact bone),
// weighted by how planted or lifted the contact is and by the weight the
// leaf came in with.
void LeafContacts(float weight, LeafNode* leaf, const omAnimQuat& rotation, const omAnimVector& translation,
                  uint32_t bone, omAnimEvalContext* context, omAnimContributionList* contributions) {
  const bool mirrored = (leaf->playback.playFlags & omAnimPlayback::kMirrored) != 0;
  for (uint32_t i = 0; i < leaf->contacts.size(); ++i) {
    omAnimContact& contact = leaf->contacts[i];
    // Only the contact's three bones take part, and only while it has a
    // weight.
    const bool part = bone == contact.legA.rootBone || bone == contact.legB.bone || bone == contact.placement.bone;
    // Written as a negated comparison so that a weight that is not a number is skipped as well.
    if (!part || !(contact.contactWeight > 0.0f)) continue;
    LeafNode::ContactSample sample;
    if (!leaf->SampleContact(i, 0.0f, &sample)) continue;
    const uint32_t record = mirrored ? contact.mirrorContact : i;
    const float w = contact.contactWeight;
    const float p = sample.plant;
    // The lift's share rises with liftTime to full at 0.2, and reach follows liftTime between 0.2
    // and 0.6. A liftTime of 0.1 gives reach 0.2 and a ratio of 0.5; 0.3 gives 0.3 and 1; 0.9
    // gives 0.6 and 1. The lower bound also keeps the division away from zero. The factor 1 - p
    // then holds p + r at or below 1 for p between 0 and 1: p = 0.25 with ratio 0.5 gives r =
    // 0.375.
    const float reach = std::clamp(contact.liftTime, 0.2f, 0.6f);
    const float r = std::clamp(contact.liftTime / reach, 0.0f, 1.0f) * (1.0f - p);
    // Drops contacts that would barely count, and so keeps the divisor plant + lift in
    // ContactTargets above zero.
    if (w * (p + r) < 0.00001f) continue;
    IKChainDef* added = nullptr;
    // The targets are worked out here alone and kept in the contact. The middle joint and the
    // contact bone reuse them, so the chain's root has to be evaluated before either.
    if (bone == contact.legA.rootBone) {
      ContactTargets(leaf, contact, record, sample, p, r, reach, {rotation, translation}, context);
      contact.legA.weight = w * (p + r) * weight;
      added = &contact.legA;
    } else if (bone == contact.legB.bone) {
      contact.legB.weight = w * (p + r) * weight;
      added = &contact.legB;
    } else if (bone == contact.placement.bone) {
      // Uses p without the lift: a foot in the air is moved by its legs but not turned onto the
      // anchor. With w = 1, p = 0.25 and r = 0.375 the legs get 0.625 and the placement 0.25, each
      // times the incoming weight.
      contact.placement.weight = w * p * weight;
      added = &contact.placement;
    } else {
      continue;
    }
    if (added->weight > 0.0f && contact.skeletonContact != omAnimContact::kNoContact) {
      contributions->push_back(omAnimContribution::From(*added));
    }
  }
}

void EvaluateLeaf(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                  omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t /*word*/) {
  auto* leaf = static_cast<LeafNode*>(node);
  // Writes nothing without an animation, so the caller's start value stands.
  if (leaf->anim == nullptr) return;
  const omAnimLocalBone own = SampleOwn(leaf, bone);
  *rotation = own.rotation;
  *translation = own.translation;
  // Contacts do nothing but add to the list, so without one their sampling is skipped.
  if (contributions != nullptr && !leaf->contacts.empty()) {
    LeafContacts(weight, leaf, *rotation, *translation, bone, context, contributions);
  }
}

void EvaluateSwitch(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                    omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* sw = static_cast<SwitchNode*>(node);
  // Each bone comes wholly from one side, with no blending between them. When that side has no
  // child the outputs keep what the caller put in.
  omAnimNode* from = sw->mask.Test(bone) ? sw->insideChild : sw->outsideChild;
  if (from != nullptr) omAnimEvaluateBone(weight, from, rotation, translation, bone, context, contributions, word);
}

// An excluded bone weighs 0, so the skip tests of the blends pass the input over for that bone
// while it still counts for others.
float Masked(const BlendInputLink& link, uint32_t bone) { return link.excludedBones.Test(bone) ? 0.0f : link.w0; }

// Averages the inputs by their weights and gives the bind pose whatever they leave short of 1.
// Weights are expected to sum to at most 1: the rotation average divides by their total, while the
// translation is a plain weighted sum.
void EvaluateNormal(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                    omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const Down down{context, contributions, word};
  float remaining = 1.0f;
  RunningRotation average;
  omAnimVector sum{};
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    const float e = Masked(link, bone);
    if (!(e > kAnimWeightEpsilon)) continue;
    // The product goes down so that a leaf's contributions carry the weight of the whole path: 0.5
    // inside 0.5 reaches it as 0.25.
    const omAnimLocalBone input = Input(weight * e, link.node, bone, down);
    // Folded after each input, so a bone's list leaves this blend with one entry at most. The
    // scale is 1 because the input's weight already went down with the call.
    MergeInto(contributions, 1.0f);
    remaining -= e;
    average.Add(input.rotation, e);
    AddScaled(&sum, input.translation, e);
  }
  // Inputs of 0.5 and 0.3 leave 0.2, by which the average is moved to the bind rotation. If no
  // input counted, the bind pose is taken whole.
  if (remaining > kAnimWeightEpsilon) {
    const omAnimLocalBone bind = Bind(node, bone);
    average.value = average.any ? omAnimRotationLerp(average.value, bind.rotation, remaining) : bind.rotation;
    AddScaled(&sum, bind.translation, remaining);
  }
  *rotation = average.value;
  *translation = sum;
}

// The base comes in at the node's full weight and the other inputs are differences laid on top.
// Their entries are not merged here; they stay side by side on the list.
void EvaluateAdditive(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                      omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* blend = static_cast<AdditiveBlendNode*>(node);
  const Down down{context, contributions, word};
  omAnimLocalBone base{kIdentity, {0.0f, 0.0f, 0.0f, 0.0f}};
  if (blend->base != nullptr) base = Input(weight, blend->base->node, bone, down);
  RunningRotation delta;
  omAnimVector moved{};
  float sum = 0.0f;
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    // The base may also be listed among the inputs. Counting it again would add the whole pose as
    // a difference.
    if (blend->base != nullptr && link.node == blend->base->node) continue;
    const float e = Masked(link, bone);
    if (e < kAnimWeightEpsilon) continue;
    const omAnimLocalBone input = Input(weight * e, link.node, bone, down);
    sum += e;
    delta.Add(input.rotation, e);
    AddScaled(&moved, input.translation, e);
  }
  // The average ignores how large the weights are, so their sum is applied here: a single
  // difference at 0.25 goes a quarter of the way from the identity. The translations were weighted
  // as they were added and need no such step.
  const omAnimQuat scaled = delta.any ? omAnimRotationLerp(kIdentity, delta.value, sum) : kIdentity;
  *rotation = omAnimQuatMultiply(base.rotation, scaled);
  *translation = {base.translation.x + moved.x, base.translation.y + moved.y, base.translation.z + moved.z, 0.0f};
}

void EvaluatePriority(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                      omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* blend = static_cast<PriorityBlendNode*>(node);
  std::vector<BlendInputLink*> selected;
  // The group's inputs arrive in selected and the call's answer is the divisor for their weights.
  const float sum = blend->SelectGroup(bone, selected);
  if (selected.empty()) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  const Down down{context, contributions, word};
  RunningRotation average;
  omAnimVector moved{};
  for (BlendInputLink* link : selected) {
    // Makes the shares sum to 1, so no bind pose is mixed in: weights 0.2 and 0.6 with a sum of
    // 0.8 become 0.25 and 0.75.
    const float e = Masked(*link, bone) / sum;
    const omAnimLocalBone input = Input(weight * e, link->node, bone, down);
    average.Add(input.rotation, e);
    AddScaled(&moved, input.translation, e);
  }
  *rotation = average.value;
  *translation = moved;
}

// The leftover blend's walk over its inputs by priority group: each group
// shares what the higher groups left, its weights scaled down when they sum
// past 1; the walk stops once less than 0.00001 is left. `take` sees each
// input that counts with its effective weight, the group's scale and the
// share left when its group began. Answers the share left for the bind pose
// (0 once stopped) and the total taken.
struct LeftoverShares {
  float left;
  float total;
};
template <typename Take>
LeftoverShares WalkLeftover(const omAnimBlendNode* blend, uint32_t bone, Take&& take) {
  // Inputs must be sorted by falling priority, as groups are found by runs of equal priority.
  // Leading inputs without weight for this bone are passed over first; if that is all of them, the
  // walk answers 1 left and 0 taken.
  const uint32_t count = blend->inputs.Count();
  uint32_t i = 0;
  while (i < count && !(Masked(*blend->inputs[i], bone) > kAnimWeightEpsilon)) ++i;
  float remaining = 1.0f;
  float used = 0.0f;
  float total = 0.0f;
  float scale = 1.0f;
  bool inGroup = false;
  bool stopped = false;
  uint16_t groupPriority = 0;
  for (; i < count; ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    if (!inGroup || link.priority < groupPriority) {
      // What the finished group used is taken off here, when the next one opens, so that members
      // of one group all see the same remaining share.
      remaining -= used;
      if (remaining < 0.00001f) {
        stopped = true;
        break;
      }
      float sum = 0.0f;
      for (uint32_t j = i; j < count && blend->inputs[j]->priority == link.priority; ++j) {
        sum += Masked(*blend->inputs[j], bone);
      }
      // Weights 0.5 and 0.25 in the first group sum to 0.75 and stay as they are, leaving 0.25.
      // Weights 1 and 1 in the next group sum to 2 and are scaled by 0.5, so each takes 1 * 0.5 *
      // 0.25 = 0.125 and nothing is left.
      scale = sum > 1.0f ? 1.0f / sum : 1.0f;
      used = 0.0f;
      inGroup = true;
      groupPriority = link.priority;
    }
    const float e = Masked(link, bone);
    if (!(e > kAnimWeightEpsilon)) continue;
    const float effective = e * scale * remaining;
    take(link, effective, scale, remaining);
    used += effective;
    total += effective;
  }
  // The last group's use has not been subtracted yet. A stopped walk did subtract it, and answers
  // 0 in place of the tiny rest.
  return {stopped ? 0.0f : remaining - used, total};
}

void EvaluateLeftover(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                      omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const Down down{context, contributions, word};
  RunningRotation average;
  omAnimVector moved{};
  const LeftoverShares shares =
      WalkLeftover(blend, bone, [&](const BlendInputLink& link, float effective, float scale, float remaining) {
        // Read before Input can append, to tell an input that started the list from one that added
        // to it.
        const size_t listed = contributions != nullptr ? contributions->size() : 0;
        const omAnimLocalBone input = Input(weight * effective, link.node, bone, down);
        if (contributions != nullptr) {
          // An input that started the list has its entry weighted by the
          // level factor; later entries by the level's remaining share too,
          // as they are folded into the first.
          if (listed == 0 && contributions->size() == 1) contributions->front().weight *= scale;
          MergeInto(contributions, remaining * scale);
        }
        average.Add(input.rotation, effective);
        AddScaled(&moved, input.translation, effective);
      });
  if (shares.left > 0.00001f) {
    const omAnimLocalBone bind = Bind(node, bone);
    // No input counted, so the running average still holds its initial identity and must not be
    // mixed with the bind pose.
    if (shares.total < kAnimWeightEpsilon) {
      *rotation = bind.rotation;
      *translation = bind.translation;
      return;
    }
    average.value = omAnimRotationLerp(average.value, bind.rotation, shares.left);
    AddScaled(&moved, bind.translation, shares.left);
  }
  *rotation = average.value;
  *translation = moved;
}

// --- IK and physics ------------------------------------------------------------------

// Once per update, at the node's first bone with a hook installed: the hook
// sees a PoseNode child's pose, or identity transforms over a PhysicsNode.
void Prepare(IKNode* ik) {
  // Without a hook the node is not marked as prepared, so one installed later in the update still
  // runs at the next bone.
  if (ik->prepared != 0 || !ik->prepareHook) return;
  if (ik->child != nullptr && ik->child->Kind() == kAnimPoseNode) {
    ik->prepareHook(static_cast<PoseNode*>(ik->child)->Pose(), *ik);
  } else if (ik->child != nullptr && ik->child->Kind() == kAnimPhysicsNode) {
    const uint32_t bones = ik->BoneCount();
    // These arrays end with this block, so the hook must not keep the pose's pointers. Both masks
    // start empty, which tells the hook that no bone has been written.
    std::vector<omAnimMatrix> local(bones, omAnimMatrix::Identity());
    std::vector<omAnimMatrix> model(bones, omAnimMatrix::Identity());
    omAnimPoseCache pose;
    pose.local = local.data();
    pose.model = model.data();
    pose.parents = ik->Owner()->Skeleton()->Parents();
    pose.boneCount = bones;
    BoneMask::Make(bones, false, &pose.writtenBones);
    BoneMask::Make(bones, false, &pose.validBones);
    ik->prepareHook(pose, *ik);
  }
  // Set even when the child was of another kind and the hook did not run, so the kinds are tested
  // once between resets.
  ik->prepared = 1;
}

// The orthonormal basis whose Z row is along z and whose Y row comes from
// up, as a rotation.
omAnimQuat BasisZY(const float z[3], const float up[3]) {
  // Answers false for a length that is zero or not finite, and leaves v as it was.
  const auto unit = [](float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    for (int i = 0; i < 3; ++i) v[i] /= length;
    return true;
  };
  float Z[3] = {z[0], z[1], z[2]};
  if (!unit(Z)) return kIdentity;
  // X is up x Z and Y is Z x X, so Z is kept exactly and up merely gives the side: z = (0, 0, 1)
  // with up = (0, 1, 1) gives X = (1, 0, 0) and Y = (0, 1, 0). An up along z makes X zero, and the
  // identity is answered.
  float X[3] = {up[1] * Z[2] - up[2] * Z[1], up[2] * Z[0] - up[0] * Z[2], up[0] * Z[1] - up[1] * Z[0]};
  if (!unit(X)) return kIdentity;
  const float Y[3] = {Z[1] * X[2] - Z[2] * X[1], Z[2] * X[0] - Z[0] * X[2], Z[0] * X[1] - Z[1] * X[0]};
  omAnimMatrix m = omAnimMatrix::Identity();
  for (int i = 0; i < 3; ++i) {
    m.m[0][i] = X[i];
    m.m[1][i] = Y[i];
    m.m[2][i] = Z[i];
  }
  return omAnimQuatFromMatrix(m);
}

// The controller drives the bone alone: on its local transform with the
// parent's model matrix as reference, or on its model matrix with the
// inverse of its bind-pose model matrix.
void ApplyController(const IKNode* ik, IKBoneController& controller, uint32_t bone, const omAnimMatrix& parent,
                     omAnimQuat* rotation, omAnimVector* translation) {
  omAnimMatrix local = omAnimRigidMatrix(*rotation, translation->x, translation->y, translation->z);
  // The controller changes the first matrix in place and reads the second as its reference.
  if (controller.modelSpace == 0) {
    controller.Apply(&local.m[0][0], &parent.m[0][0]);
    *rotation = omAnimQuatFromMatrix(local);
    *translation = {local.m[3][0], local.m[3][1], local.m[3][2], 0.0f};
    return;
  }
  omAnimMatrix model = omAnimMatrixMultiply(local, parent);
  // Resets the last column so that the controller is handed a plain rigid transform.
  for (int i = 0; i < 3; ++i) model.m[i][3] = 0.0f;
  model.m[3][3] = 1.0f;
  const omAnimMatrix bind = omAnimPose::BindPose(*ik->Owner()->Skeleton()).GetBoneModelTransform(bone);
  // The inverse of a rigid matrix: the transposed rotation, the position
  // turned back and negated.
  omAnimMatrix inverse = omAnimMatrix::Identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inverse.m[i][j] = bind.m[j][i];
  }
  // Reads the transposed rotation, so it has to follow the loop above. Without rotation, a bind
  // position of (1, 2, 3) gives (-1, -2, -3).
  for (int j = 0; j < 3; ++j) {
    inverse.m[3][j] =
        -(bind.m[3][0] * inverse.m[0][j] + bind.m[3][1] * inverse.m[1][j] + bind.m[3][2] * inverse.m[2][j]);
  }
  controller.Apply(&model.m[0][0], &inverse.m[0][0]);
  // The result is wanted relative to the parent, so the model matrix is brought back with the same
  // parent it was built from.
  omAnimModelToLocal(model, parent, rotation, translation);
}

// Evaluates the child with a list of its own, turns what comes back into targets or a direct
// rotation, and then solves the bone. The caller's list is not used, so contributions end at the
// nearest IK node and one further up does not see them.
void EvaluateIK(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                omAnimEvalContext* context, omAnimContributionList* /*contributions*/, uint32_t word) {
  auto* ik = static_cast<IKNode*>(node);
  // Runs before the child and the solve, so targets the hook sets on the node are already there
  // for the first bone.
  Prepare(ik);
  omAnimContributionList own;
  EvaluatePassing(weight, node, rotation, translation, bone, context, &own, word);
  const omAnimMatrix parent = ParentModel(node, bone, context);
  for (const omAnimContribution& c : own) {
    // A contribution with a root bone is a two-bone chain. It also sets a single target on its end
    // bone.
    if (c.rootBone != IKChainDef::kNoBone) {
      ik->targets.AddSingle(c.bone, c.target, c.boneVector, c.weight);
      ik->targets.AddTwoBone(c.rootBone, c.rootVector, c.bone, c.boneVector, c.target, c.hasHint ? &c.hint : nullptr,
                             c.weight);
    } else if (c.orientationTarget != 0) {
      // The target orientation brought into the parent's space: times the
      // transpose of the parent's rotation.
      omAnimMatrix goal = omAnimMatrix::Identity();
      // For an orientation, target and offset are the wanted Z and Y axes in model space.
      omAnimRotationRows(BasisZY(c.target, c.offset), goal);
      // Only the rotation is wanted, so the goal is put at the parent's own position and the
      // translation that results is dropped. The bone is then turned toward the goal by the
      // weight: 0.25 goes a quarter of the way. This happens before the controller or the solver
      // reads the rotation.
      goal.m[3][0] = parent.m[3][0];
      goal.m[3][1] = parent.m[3][1];
      goal.m[3][2] = parent.m[3][2];
      omAnimQuat local;
      omAnimVector unused;
      omAnimModelToLocal(goal, parent, &local, &unused);
      *rotation = omAnimSlerp(*rotation, local, c.weight);
    } else {
      ik->targets.AddSingle(c.bone, c.target, c.boneVector, c.weight);
    }
  }
  // The array may be shorter than the skeleton, so a bone past its end has no controller. A
  // controller shuts the solver out for its bone: Solve is not called at all.
  IKBoneController* controller = bone < ik->boneControllers.size() ? ik->boneControllers[bone] : nullptr;
  if (controller != nullptr) {
    ApplyController(ik, *controller, bone, parent, rotation, translation);
    if (context != nullptr) context->Touch(bone);
  } else if (ik->targets.Solve(bone, parent, rotation, translation) && context != nullptr) {
    context->Touch(bone);
  }
  // Targets made from this bone's contributions last for this one solve. Left in place, they would
  // still be there when later bones are solved.
  for (const omAnimContribution& c : own) {
    ik->targets.Clear(c.bone);
    ik->targets.Clear(c.rootBone);
  }
}

// A body's transform, the root's at the position the physics step has
// reached between its last two.
omAnimMatrix BodyTransform(const RagdollBodies& bodies, int32_t body, bool root) {
  // body must not be negative, as it is turned straight into an index; the callers test it first.
  omAnimMatrix m = bodies.transforms[static_cast<size_t>(body)];
  if (root) {
    // Only the position runs between the two steps: an interpolation of 0.25 lies a quarter of the
    // way from previous to current. The rotation is the stored one.
    for (int j = 0; j < 3; ++j)
      m.m[3][j] = omAnimLerp(bodies.previousRoot[j], bodies.currentRoot[j], bodies.interpolation);
  }
  for (int i = 0; i < 3; ++i) m.m[i][3] = 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

// A bone with a physics body takes its transform from the simulation. The others follow the child
// while it is ready, and the bind pose otherwise.
void EvaluatePhysics(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                     omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  auto* physics = static_cast<PhysicsNode*>(node);
  const omAnimInstance* owner = node->Owner();
  const RagdollBodies* bodies =
      owner != nullptr && owner->boneOverride != nullptr ? owner->boneOverride->bodies : nullptr;
  const int32_t body = bodies != nullptr ? bodies->BodyOf(bone) : -1;
  if (body < 0) {
    if (physics->child != nullptr && physics->child->IsReady()) {
      omAnimEvaluateBone(weight, physics->child, rotation, translation, bone, context, contributions, word);
    } else {
      SetBind(node, bone, rotation, translation);
    }
    return;
  }
  const uint32_t parent = ParentOf(node, bone);
  const omAnimMatrix model = BodyTransform(*bodies, body, parent == kAnimNoBone);
  omAnimMatrix above = omAnimMatrix::Identity();
  if (parent != kAnimNoBone) {
    const int32_t parentBody = bodies->BodyOf(parent);
    // The body is in model space and the answer must be relative to the parent. A simulated parent
    // is read from its own body, with the root's interpolation where it applies, so that parent
    // and child come from the same moment. Any other parent comes from the context's pose.
    above = parentBody >= 0 ? BodyTransform(*bodies, parentBody, ParentOf(node, parent) == kAnimNoBone)
                            : ParentModel(node, bone, context);
  }
  omAnimModelToLocal(model, above, rotation, translation);
  if (context != nullptr) context->Touch(bone);
}

// --- Bone scales --------------------------------------------------------------------

omAnimBoneScale InputScale(omAnimNode* node, uint32_t bone) {
  // Starts at the identity because a node without scales writes nothing.
  omAnimBoneScale out = omAnimIdentityScale();
  omAnimEvaluateBoneScale(node, &out, bone);
  return out;
}

void ScalePassing(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone) {
  omAnimEvaluateBoneScale(static_cast<omAnimSingleChildNode*>(node)->child, scale, bone);
}

void ScaleCache(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone) {
  auto* cache = static_cast<CacheNode*>(node);
  // Reads what EvaluateCache stored and evaluates nothing, so the bone itself has to be evaluated
  // first in the same update.
  if (cache->child != nullptr && bone < cache->scales.size()) *scale = cache->scales[bone];
}

void ScaleLeaf(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone) {
  auto* leaf = static_cast<LeafNode*>(node);
  const omAnimation* anim = leaf->anim;
  if (anim == nullptr || anim->scaleTrackCount == 0) return;
  // Mirrored: the partner's track, its scale rotation mirrored.
  const bool mirrored = (leaf->playback.playFlags & omAnimPlayback::kMirrored) != 0 && leaf->skeleton != nullptr;
  // The partner's track drives this bone when mirrored, so the slot lookup and the mirroring of
  // the rotation below both use f and not bone.
  const uint32_t f = mirrored ? omAnimBoneMirror(*leaf->skeleton, bone).partner : bone;
  const uint32_t slot = TrackMapSlotOfBone(leaf->trackMap, f);
  if (slot == 255) return;
  const int32_t track = TrackMapTrackOf(anim->scaleTable.Get(), anim->scaleBones, slot, anim->scaleTrackCount);
  if (track < 0) return;
  const omAnimChannel channel = leaf->sampler.Channel(static_cast<uint32_t>(track));
  // ScaleLerp is used while the sampler blends between samples, and the plain read otherwise.
  const omAnimScale sampled =
      leaf->sampler.Blends() ? leaf->sampler.ops->ScaleLerp(channel) : leaf->sampler.ops->Scale(channel);
  scale->scale = sampled.vector;
  scale->rotation = mirrored ? omAnimMirrorRotation(*leaf->skeleton, f, sampled.rotation) : sampled.rotation;
}

void ScalePhysics(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone) {
  auto* physics = static_cast<PhysicsNode*>(node);
  const omAnimInstance* owner = node->Owner();
  const RagdollBodies* bodies =
      owner != nullptr && owner->boneOverride != nullptr ? owner->boneOverride->bodies : nullptr;
  const bool simulated = bodies != nullptr && bodies->BodyOf(bone) >= 0;
  // Simulated bones and roots keep the scale the caller started with; the child's scale is not
  // asked for.
  if (simulated || ParentOf(node, bone) == kAnimNoBone) return;
  if (physics->child != nullptr && physics->child->IsReady()) omAnimEvaluateBoneScale(physics->child, scale, bone);
}

void ScaleSwitch(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone) {
  auto* sw = static_cast<SwitchNode*>(node);
  omAnimEvaluateBoneScale(sw->mask.Test(bone) ? sw->insideChild : sw->outsideChild, scale, bone);
}

// The weighted sum of scales and the running average of their rotations;
// the share left folds in towards the identity scale.
struct ScaleSum {
  RunningRotation rotation;
  // A sum that starts at zero, not at the identity scale, so it is complete only once the weights
  // or FoldIdentity bring the total to 1.
  omAnimVector scale{};
  // Does not touch scale.w, because AddScaled handles x, y and z alone. The blends add w after
  // each call.
  void Add(const omAnimBoneScale& s, float e) {
    rotation.Add(s.rotation, e);
    AddScaled(&scale, s.scale, e);
  }
  void FoldIdentity(float left) {
    // Left is a share of the whole, so it can be used directly once the weights before it make up
    // the rest. A scale of 2 at weight 0.5 with 0.5 left gives 0.5 * 2 + 0.5 * 1 = 1.5.
    rotation.value = rotation.any ? omAnimRotationLerp(rotation.value, kIdentity, left) : kIdentity;
    const omAnimVector one{1.0f, 1.0f, 1.0f, 1.0f};
    AddScaled(&scale, one, left);
    scale.w += left;
  }
  void Store(omAnimBoneScale* out) const {
    out->rotation = rotation.value;
    out->scale = scale;
  }
};

// Follows EvaluateNormal's weights and skip test, with the identity scale in the bind pose's
// place.
void ScaleNormal(omAnimNode* node, omAnimBoneScale* out, uint32_t bone) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  float remaining = 1.0f;
  ScaleSum sum;
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    const float e = Masked(link, bone);
    if (!(e > kAnimWeightEpsilon)) continue;
    remaining -= e;
    const omAnimBoneScale s = InputScale(link.node, bone);
    sum.Add(s, e);
    sum.scale.w += e * s.scale.w;
  }
  if (remaining > kAnimWeightEpsilon) sum.FoldIdentity(remaining);
  sum.Store(out);
}

// Each input counts by how far it is from 1, not by its value, so an input of scale 1 changes
// nothing. A scale of 1.5 at weight 0.5 gives shrink -0.25 and factor 1.25, which takes a base of
// 2 to 2.5. The w comes from the base unchanged.
void ScaleAdditive(omAnimNode* node, omAnimBoneScale* out, uint32_t bone) {
  auto* blend = static_cast<AdditiveBlendNode*>(node);
  const omAnimBoneScale base = blend->base != nullptr ? InputScale(blend->base->node, bone) : omAnimIdentityScale();
  RunningRotation delta;
  float sum = 0.0f;
  float factor[3] = {1.0f, 1.0f, 1.0f};
  float shrink[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    if (blend->base != nullptr && link.node == blend->base->node) continue;
    const float e = Masked(link, bone);
    if (e < kAnimWeightEpsilon) continue;
    const omAnimBoneScale s = InputScale(link.node, bone);
    sum += e;
    delta.Add(s.rotation, e);
    shrink[0] += e * (1.0f - s.scale.x);
    shrink[1] += e * (1.0f - s.scale.y);
    shrink[2] += e * (1.0f - s.scale.z);
  }
  for (int i = 0; i < 3; ++i) factor[i] = 1.0f - shrink[i];
  const omAnimQuat scaled = delta.any ? omAnimRotationLerp(kIdentity, delta.value, sum) : kIdentity;
  out->rotation = omAnimQuatMultiply(base.rotation, scaled);
  out->scale = {base.scale.x * factor[0], base.scale.y * factor[1], base.scale.z * factor[2], base.scale.w};
}

// The shares are divided by the group's total as in EvaluatePriority, so they fill the whole and
// no identity is folded in.
void ScalePriority(omAnimNode* node, omAnimBoneScale* out, uint32_t bone) {
  auto* blend = static_cast<PriorityBlendNode*>(node);
  std::vector<BlendInputLink*> selected;
  const float total = blend->SelectGroup(bone, selected);
  if (selected.empty()) {
    *out = omAnimIdentityScale();
    return;
  }
  ScaleSum sum;
  for (BlendInputLink* link : selected) {
    const float e = Masked(*link, bone) / total;
    const omAnimBoneScale s = InputScale(link->node, bone);
    sum.Add(s, e);
    sum.scale.w += e * s.scale.w;
  }
  sum.Store(out);
}

// Uses the same walk as EvaluateLeftover, so a bone's scale and its transform are blended with
// equal shares.
void ScaleLeftover(omAnimNode* node, omAnimBoneScale* out, uint32_t bone) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  ScaleSum sum;
  const LeftoverShares shares =
      WalkLeftover(blend, bone, [&](const BlendInputLink& link, float effective, float, float) {
        const omAnimBoneScale s = InputScale(link.node, bone);
        sum.Add(s, effective);
        sum.scale.w += effective * s.scale.w;
      });
  if (shares.left > 0.00001f) {
    if (shares.total < kAnimWeightEpsilon) {
      *out = omAnimIdentityScale();
      return;
    }
    sum.FoldIdentity(shares.left);
  }
  sum.Store(out);
}

// --- Flag and float channels -----------------------------------------------------------

omAnimNode* ChildOf(omAnimNode* node) { return static_cast<omAnimSingleChildNode*>(node)->child; }

void FlagsPassing(omAnimNode* node, uint8_t* flags) { omAnimEvaluateFlags(ChildOf(node), flags); }
void FloatsPassing(omAnimNode* node, float* floats) { omAnimEvaluateFloats(ChildOf(node), floats); }

// The order of the three steps sets who wins: defaults first, then whatever the child writes, then
// the owner's overrides on top. The buffer must hold one byte for each of the owner's flag
// channels.
void FlagsPose(omAnimNode* node, uint8_t* flags) {
  const omAnimInstance* owner = node->Owner();
  const uint32_t count = owner->FlagChannelCount();
  for (uint32_t c = 0; c < count; ++c) flags[c] = owner->flagDefaults.Test(c) ? 1 : 0;
  omAnimEvaluateFlags(ChildOf(node), flags);
  if (owner->flagOverrideMask.Any()) {
    for (uint32_t c = 0; c < count; ++c) {
      if (owner->flagOverrideMask.Test(c)) flags[c] = owner->flagOverrideValues.Test(c) ? 1 : 0;
    }
  }
}

void FlagsLeaf(omAnimNode* node, uint8_t* flags) {
  auto* leaf = static_cast<LeafNode*>(node);
  const omAnimation* anim = leaf->anim;
  if (anim == nullptr || anim->flagChannelCount == 0 || anim->flagMap.Get() == nullptr) return;
  // The animation has its own order of flags, so they are read into a buffer first and then placed
  // by channel. Channels it lacks keep what the caller's buffer held.
  std::vector<uint8_t> values(anim->flagChannelCount, 0);
  leaf->sampler.ops->Flags(leaf->sampler.Channel(0), values.data(), anim->flagChannelCount);
  const uint32_t count = node->Owner()->FlagChannelCount();
  for (uint32_t i = 0; i < anim->flagChannelCount; ++i) {
    // A negative answer means the skeleton has no channel for this flag. The upper test keeps the
    // write inside the caller's buffer.
    const int32_t c = TrackMapFlagOfSlot(leaf->trackMap, *leaf->skeleton, anim->flagMap.Get()[i]);
    if (c >= 0 && static_cast<uint32_t>(c) < count) flags[c] = values[i] != 0 ? 1 : 0;
  }
}

void FloatsLeaf(omAnimNode* node, float* floats) {
  auto* leaf = static_cast<LeafNode*>(node);
  const omAnimation* anim = leaf->anim;
  if (anim == nullptr || anim->floatChannelCount == 0 || anim->floatMap.Get() == nullptr) return;
  std::vector<float> values(anim->floatChannelCount, 0.0f);
  const omAnimChannel channel = leaf->sampler.Channel(0);
  if (leaf->sampler.Blends()) {
    leaf->sampler.ops->FloatsLerp(channel, values.data(), anim->floatChannelCount);
  } else {
    leaf->sampler.ops->Floats(channel, values.data(), anim->floatChannelCount);
  }
  const omAnimInstance* owner = node->Owner();
  for (uint32_t i = 0; i < anim->floatChannelCount; ++i) {
    // The map holds two entries for each channel and the second is used here, so channel 3 reads
    // entry 7.
    const int32_t c = TrackMapFloatOfSlot(leaf->trackMap, *leaf->skeleton, anim->floatMap.Get()[2 * i + 1]);
    if (c < 0 || static_cast<uint32_t>(c) >= owner->FloatChannelCount()) continue;
    // Channels in the owner's mask are left as they are, whatever the animation holds for them.
    if (!owner->floatChannelMask.Test(static_cast<uint32_t>(c))) floats[c] = values[i];
  }
}

void FlagsSwitch(omAnimNode* node, uint8_t* flags) {
  auto* sw = static_cast<SwitchNode*>(node);
  // Both sides write into the same buffer, so where both have a channel the outside child, written
  // second, wins.
  if (sw->maskEmpty == 0) omAnimEvaluateFlags(sw->insideChild, flags);
  if (sw->maskAll == 0) omAnimEvaluateFlags(sw->outsideChild, flags);
}

// An input's float channels into a zeroed buffer of its own.
std::vector<float> InputFloats(omAnimNode* input, uint32_t count) {
  // Zeroed because a leaf writes just the channels it has, and because some blends add to the
  // buffer. A missing channel thus counts as 0 in the weighted sums.
  std::vector<float> values(count, 0.0f);
  omAnimEvaluateFloats(input, values.data());
  return values;
}

void FloatsSwitch(omAnimNode* node, float* floats) {
  auto* sw = static_cast<SwitchNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  const struct {
    omAnimNode* child;
    // A channelBlend of 0.25 takes 0.25 of the inside child and 0.75 of the outside one. The
    // results are added, so floats has to arrive zeroed, as InputFloats provides it.
    float share;
  } parts[2] = {{sw->outsideChild, 1.0f - sw->channelBlend}, {sw->insideChild, sw->channelBlend}};
  for (const auto& part : parts) {
    if (part.child == nullptr || !(part.share > kAnimWeightEpsilon)) continue;
    const std::vector<float> values = InputFloats(part.child, count);
    for (uint32_t c = 0; c < count; ++c) floats[c] += part.share * values[c];
  }
}

template <bool kReverse>
void FlagsBlend(omAnimNode* node, uint8_t* flags) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const uint32_t n = blend->inputs.Count();
  for (uint32_t k = 0; k < n; ++k) {
    // Flags cannot be averaged, so the input written last wins. The reverse form starts at the
    // back, which gives the first input, the one of highest priority, the final say. Only the
    // forward form also asks for an active link.
    const BlendInputLink& link = *blend->inputs[kReverse ? n - 1 - k : k];
    if (!(link.w0 > kAnimWeightEpsilon) || (!kReverse && link.active == 0)) continue;
    omAnimEvaluateFlags(link.node, flags);
  }
}

void FloatsNormal(omAnimNode* node, float* floats) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  float remaining = 1.0f;
  // Stops once the weights have used up the whole: with 0.75, 0.25 and 0.5 the third input is not
  // read. A share left over adds nothing, as there is no default value to fill it.
  for (uint32_t i = 0; i < blend->inputs.Count() && remaining > kAnimWeightEpsilon; ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    if (!(link.w2 > kAnimWeightEpsilon)) continue;
    const std::vector<float> values = InputFloats(link.node, count);
    for (uint32_t c = 0; c < count; ++c) floats[c] += link.w2 * values[c];
    remaining -= link.w2;
  }
}

// The base alone supplies floats; the additive inputs' channels take no part. The values are
// assigned and not added, and without a usable base the buffer stays as it came.
void FloatsAdditive(omAnimNode* node, float* floats) {
  const BlendInputLink* base = static_cast<AdditiveBlendNode*>(node)->base;
  if (base == nullptr || !(base->w2 > kAnimWeightEpsilon)) return;
  const uint32_t count = node->FloatChannelCount();
  const std::vector<float> values = InputFloats(base->node, count);
  for (uint32_t c = 0; c < count; ++c) floats[c] = base->w2 * values[c];
}

// Does for a float channel what Masked does for a bone, with the float weight w2.
float MaskedChannel(const BlendInputLink& link, uint32_t channel) {
  return link.excludedChannels.Test(channel) ? 0.0f : link.w2;
}

void FloatsPriority(omAnimNode* node, float* floats) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  // An input is evaluated at most once and then serves all channels; an empty entry means not yet.
  // An input that no channel selects is not evaluated.
  std::vector<std::vector<float>> values(blend->inputs.Count());
  // The group is chosen anew for each channel, since exclusions differ by channel and an input may
  // lead in one and be absent from the next.
  for (uint32_t c = 0; c < count; ++c) {
    uint32_t current = 0;
    float sum = 0.0f;
    std::vector<uint32_t> selected;
    for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
      const BlendInputLink& link = *blend->inputs[i];
      if (link.priority < current) break;
      const float w = MaskedChannel(link, c);
      // A higher group replaces the selection once one of its members has weight. With priorities
      // 2, 2, 1 and weights 0, 0.5, 1 the first is passed over, the second sets current to 2, and
      // the third ends the loop.
      if (link.priority > current) {
        if (!(w > kAnimWeightEpsilon)) continue;
        selected.assign(1, i);
        current = link.priority;
        sum = w;
      } else if (w > kAnimWeightEpsilon) {
        selected.push_back(i);
        sum += w;
      }
    }
    for (uint32_t i : selected) {
      if (values[i].empty()) values[i] = InputFloats(blend->inputs[i]->node, count);
      // The sum is above zero because whatever was selected passed the threshold.
      floats[c] += MaskedChannel(*blend->inputs[i], c) / sum * values[i][c];
    }
  }
}

// Applies WalkLeftover's group rules to each channel, with the float weights in place of the bone
// weights, so the two must be kept in step. The share left at the end adds nothing, where the bone
// version fills it with the bind pose.
void FloatsLeftover(omAnimNode* node, float* floats) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  const uint32_t n = blend->inputs.Count();
  std::vector<std::vector<float>> values(n);
  for (uint32_t c = 0; c < count; ++c) {
    uint32_t i = 0;
    while (i < n && !(MaskedChannel(*blend->inputs[i], c) > kAnimWeightEpsilon)) ++i;
    float remaining = 1.0f;
    float used = 0.0f;
    float scale = 1.0f;
    bool inGroup = false;
    uint16_t groupPriority = 0;
    for (; i < n; ++i) {
      const BlendInputLink& link = *blend->inputs[i];
      if (!inGroup || link.priority < groupPriority) {
        remaining -= used;
        if (remaining < 0.00001f) break;
        float sum = 0.0f;
        for (uint32_t j = i; j < n && blend->inputs[j]->priority == link.priority; ++j) {
          sum += MaskedChannel(*blend->inputs[j], c);
        }
        // Scales a group down when its weights pass 1 but does not raise one that falls short; the
        // shortfall goes to the next group.
        scale = sum > 1.0f ? 1.0f / sum : 1.0f;
        used = 0.0f;
        inGroup = true;
        groupPriority = link.priority;
      }
      const float w = MaskedChannel(link, c);
      if (!(w > kAnimWeightEpsilon)) continue;
      const float effective = w * scale * remaining;
      if (values[i].empty()) values[i] = InputFloats(link.node, count);
      floats[c] += effective * values[i][c];
      used += effective;
    }
  }
}

// Indexed by node kind, so the rows must stand in the order of the kind values. The columns are
// advance, mark, bone, scale, flags and floats. The first row is all null and is not handed out by
// omAnimNodeOpsOf.
const omAnimNodeOps kRows[kAnimNodeKindCount] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},                                     // Invalid
    {&AdvancePose, &MarkPassing, &EvaluatePose, &ScalePassing, &FlagsPose, &FloatsPassing},     // PoseNode
    {&AdvanceCache, &MarkPassing, &EvaluateCache, &ScaleCache, &FlagsPassing, &FloatsPassing},  // CacheNode
    {&AdvanceLeaf, &MarkLeaf, &EvaluateLeaf, &ScaleLeaf, &FlagsLeaf, &FloatsLeaf},              // LeafNode
    {&AdvanceIK, &MarkCountedPassing<kIKCount>, &EvaluateIK, &ScalePassing, &FlagsPassing, &FloatsPassing},  // IKNode
    {&NoAdvance, &MarkPassing, &EvaluatePassing, &ScalePassing, &FlagsPassing, &FloatsPassing},              // HookNode
    {&AdvancePhysics, &MarkCountedPassing<kPhysicsCount>, &EvaluatePhysics, &ScalePhysics, &FlagsPassing,
     &FloatsPassing},  // PhysicsNode
    {&NoAdvance, &MarkBlend<false>, &EvaluateNormal, &ScaleNormal, &FlagsBlend<false>,
     &FloatsNormal},  // NormalBlendNode
    {&NoAdvance, &MarkBlend<true>, &EvaluateAdditive, &ScaleAdditive, &FlagsBlend<false>,
     &FloatsAdditive},  // AdditiveBlendNode
    {&NoAdvance, &MarkPriority, &EvaluatePriority, &ScalePriority, &FlagsBlend<true>,
     &FloatsPriority},  // PriorityBlendNode
    {&NoAdvance, &MarkBlend<false>, &EvaluateLeftover, &ScaleLeftover, &FlagsBlend<true>,
     &FloatsLeftover},                                                                           // LeftoverBlendNode
    {&NoAdvance, &MarkSwitch, &EvaluateSwitch, &ScaleSwitch, &FlagsSwitch, &FloatsSwitch},       // SwitchNode
    {&NoAdvance, &MarkPassing, &EvaluateEmitter, &ScalePassing, &FlagsPassing, &FloatsPassing},  // IKEmitterNode
};

}  // namespace

// The way into a node for callers and for the recursion above. A null node or a kind without a row
// writes nothing, so the outputs should hold a fallback beforehand.
void omAnimEvaluateBone(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone,
                        omAnimEvalContext* context, omAnimContributionList* contributions, uint32_t word) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind()))
    ops->EvaluateBone(weight, node, rotation, translation, bone, context, contributions, word);
}

// Needs a scale already set by the caller, since several kinds leave it untouched for bones they
// have no scale for.
void omAnimEvaluateBoneScale(omAnimNode* node, omAnimBoneScale* scale, uint32_t bone) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->EvaluateBoneScale(node, scale, bone);
}

// Nodes write just the channels they have, so the buffer's earlier contents show through. A pose
// node is the one kind that fills in defaults first.
void omAnimEvaluateFlags(omAnimNode* node, uint8_t* flags) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->EvaluateFlags(node, flags);
}

// Some kinds add to the buffer and others assign, so callers start from zeros, as InputFloats
// does.
void omAnimEvaluateFloats(omAnimNode* node, float* floats) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->EvaluateFloats(node, floats);
}

// Null for the invalid kind and for values past the table, which lets callers skip such nodes with
// one test.
const omAnimNodeOps* omAnimNodeOpsOf(uint32_t kind) {
  return kind != kAnimInvalidNode && kind < kAnimNodeKindCount ? &kRows[kind] : nullptr;
}
