/*
 * Gives the single-child nodes, the switch and the leaf their part in the graph's walks for phase,
 * events, root motion, masks and bone weights. Calls recurse through the child pointers: the
 * single-child base forwards them, SwitchNode divides them by its mask or blend, and LeafNode ends
 * them on the playback of one animation. Leaves take their phase from channels in the owner's
 * list, which the leaves of a sync group share; Setup joins or makes the channel and
 * AdvanceFromChannel carries it into the playback. PoseNode pulls finished bones from its child:
 * ResetFill opens an update, and Fill then evaluates each requested bone once.
 */
#include "engine/animation/anim_node_kinds.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/anim_bone_override.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_node_ops.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_source.h"
#include "engine/animation/anim_track_map.h"
#include "engine/model/model_skeleton.h"

// --- Single-child kinds ----------------------------------------------------------

omAnimSingleChildNode::~omAnimSingleChildNode() { ReleaseChildren(); }

void omAnimSingleChildNode::SetPhaseRate(float rate, bool throughBlends) {
  // Without throughBlends only a node with phaseAlways_ set lets the call past, so the leaves
  // below any other one keep their phase settings.
  if (child != nullptr && (phaseAlways_ || throughBlends)) child->SetPhaseRate(rate, throughBlends);
}

void omAnimSingleChildNode::SetPhase(float phase, bool throughBlends) {
  if (child != nullptr && (phaseAlways_ || throughBlends)) child->SetPhase(phase, throughBlends);
}

void omAnimSingleChildNode::CollectEvents(std::vector<AnimEventRecord>& events) {
  if (child != nullptr) child->CollectEvents(events);
}

void omAnimSingleChildNode::AccumulateRootMotion(float weight, float* accumulator) {
  if (child != nullptr) child->AccumulateRootMotion(weight, accumulator);
}

bool omAnimSingleChildNode::PredictRootMotion(float* out, float dt) {
  if (child != nullptr) return child->PredictRootMotion(out, dt);
  omAnimNode::PredictRootMotion(out, dt);
  // Without a child the motion is zero. That counts as a valid prediction except for the two IK
  // kinds, which answer that they cannot predict.
  return Kind() != kAnimIKNode && Kind() != kAnimIKEmitterNode;
}

bool omAnimSingleChildNode::RemoveChild(omAnimNode* node) {
  if (node == nullptr || node != child) return false;
  // Only the edge goes here. Whether the child dies is decided by ReleaseChild, which looks at the
  // parents left after this call.
  child = nullptr;
  node->RemoveParent(this);
  return true;
}

bool omAnimSingleChildNode::AddChild(omAnimNode* node) {
  if (node == nullptr) return false;
  // Without this test the release below would drop the edge to the very node being added and, if
  // it was the last one, mark that node dead.
  if (node == child) return true;
  ReleaseChild(child);
  child = node;
  node->AddParent(this);
  return true;
}

bool omAnimSingleChildNode::InsertChild(omAnimNode* node, uint32_t index) { return index == 0 && AddChild(node); }

bool omAnimSingleChildNode::ReplaceChild(omAnimNode* old, omAnimNode* replacement) {
  if (old == nullptr || old != child || replacement == nullptr) return false;
  // The old child loses its edge but is not released: even with no parent left it is not marked
  // dead, unlike the child that AddChild displaces.
  old->RemoveParent(this);
  child = replacement;
  replacement->AddParent(this);
  return true;
}

void omAnimSingleChildNode::SetBoneWeight(uint32_t bone, float x) {
  if (child != nullptr) child->SetBoneWeight(bone, x);
}

void omAnimSingleChildNode::Unbind(bool deep) {
  if (child != nullptr && (unbindAlways_ || deep)) child->Unbind(deep);
}

void omAnimSingleChildNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  // A node already in the set ends the walk, so a subtree shared by several parents is gone
  // through once.
  if (!set.Insert(this)) return;
  if (child != nullptr) child->CollectContributors(set, bone);
}

void omAnimSingleChildNode::DetachChildren() {
  // Cuts the edge without the release rule, so the child stays alive even if this was its last
  // parent.
  if (child != nullptr) RemoveChild(child);
}

void omAnimSingleChildNode::ChildMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  if (child != nullptr) {
    child->ComputeMasks(bones, channels, scratch);
  } else {
    EmptyMasks(bones, channels);
  }
}

namespace {

// The owner's bind pose of a bone.
omAnimLocalBone BindBone(const omAnimInstance* owner, uint32_t bone) {
  // The bind pose holds eight floats per bone, translation first and rotation from the fifth: bone
  // 3 starts at float 24 and its rotation at float 28. Without a bind pose the bone is the
  // identity.
  const float* bind = owner != nullptr && owner->bindPose != nullptr ? owner->bindPose + 8 * bone : nullptr;
  if (bind == nullptr) return {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  return {{bind[4], bind[5], bind[6], bind[7]}, {bind[0], bind[1], bind[2], 0.0f}};
}

}  // namespace

PoseNode::PoseNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimPoseNode, true, true) {
  const uint32_t bones = BoneCount();
  BoneMask::Make(bones, true, &boneMask);
  BoneMask::Make(bones, false, &computedBones);
  locals_.resize(bones);
  localMatrices_.resize(bones);
  modelMatrices_.assign(bones, omAnimMatrix::Identity());
  for (uint32_t b = 0; b < bones; ++b) {
    locals_[b] = BindBone(owner, b);
    localMatrices_[b] = omAnimRigidMatrix(locals_[b]);
  }
  // The cache points into the two vectors, so they must not be resized after this; a reallocation
  // would leave the pointers dangling.
  cache_.local = localMatrices_.data();
  cache_.model = modelMatrices_.data();
  cache_.parents = owner != nullptr && owner->Skeleton() != nullptr ? owner->Skeleton()->Parents() : nullptr;
  // Without a parent table the cache reports no bones, since it could not say what they hang from.
  cache_.boneCount = cache_.parents != nullptr ? bones : 0;
  // Number of leading bones whose model matrices are current. If it stands at 40 and Fill rewrites
  // bone 12, it drops to 12.
  cache_.convertedCount = 0;
  BoneMask::Make(bones, false, &cache_.writtenBones);
  BoneMask::Make(bones, false, &cache_.validBones);
  BoneMask::Make(bones, false, &touched_);
  if (owner != nullptr) ownFlags_.assign(owner->FlagChannelCount(), 0);
}

// Forgets which bones are done but leaves the stored poses alone. The count of converted matrices
// is not reset either, because Fill lowers it as it rewrites bones.
void PoseNode::ResetFill() {
  BoneMask::Make(computedBones.bitCount, false, &computedBones);
  BoneMask::Make(cache_.writtenBones.bitCount, false, &cache_.writtenBones);
  BoneMask::Make(cache_.validBones.bitCount, false, &cache_.validBones);
  BoneMask::Make(touched_.bitCount, false, &touched_);
  // Marks an update with no fill yet; the first Fill with a child sees it, takes the flag channels
  // and sets the state to 0.
  state = 2;
}

void PoseNode::Fill(const BoneMask& requested) {
  if (child == nullptr) return;
  // The first fill of the update also takes the flag channels.
  if (state == 2 && !ownFlags_.empty()) omAnimEvaluateFlags(this, ownFlags_.data());
  omAnimEvalContext context;
  context.cache = &cache_;
  context.touched = &touched_;
  const bool scales = Owner() != nullptr && Owner()->EvaluatesScales();
  for (uint32_t b = 0; b < locals_.size(); ++b) {
    // Lets Fill be called several times in one update with overlapping requests: after bones 1 and
    // 2, a request for 2 and 3 evaluates only 3.
    if (!requested.Test(b) || computedBones.Test(b)) continue;
    omAnimLocalBone local{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    omAnimEvaluateBone(1.0f, child, &local.rotation, &local.translation, b, &context, nullptr, 0);
    locals_[b] = local;
    localMatrices_[b] = omAnimRigidMatrix(local);
    if (scales) {
      // The scale rotation's matrix with its columns scaled, before the
      // rigid motion.
      omAnimBoneScale scale{{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
      omAnimEvaluateBoneScale(child, &scale, b);
      omAnimMatrix s = omAnimMatrix::Identity();
      omAnimRotationRows(scale.rotation, s);
      const float by[3] = {scale.scale.x, scale.scale.y, scale.scale.z};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s.m[i][j] *= by[j];
      }
      localMatrices_[b] = omAnimMatrixMultiply(s, localMatrices_[b]);
    }
    // Model matrices from this bone on are stale; the ones before it stay.
    cache_.convertedCount = std::min(cache_.convertedCount, b);
    computedBones.Set(b);
    cache_.writtenBones.Set(b);
    cache_.validBones.Set(b);
  }
  state = 0;
}

omAnimMatrix PoseNode::ModelMatrix(uint32_t bone) { return PoseCacheModelMatrix(cache_, bone); }

void PoseNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  ChildMasks(bones, channels, scratch);
  // Only the bones are cut by the mask; the child's float channels pass through whole.
  bones.IntersectWith(boneMask);
}

CacheNode::CacheNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimCacheNode, true, false) {
  cache.resize(BoneCount());
  for (uint32_t b = 0; b < cache.size(); ++b) cache[b] = BindBone(owner, b);
  // The vector stays empty when the owner does not evaluate scales, so its size has to be checked
  // before a bone is looked up.
  if (owner != nullptr && owner->EvaluatesScales()) {
    scales.assign(cache.size(), {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}});
  }
  BoneMask::Make(BoneCount(), true, &cacheMask);
  BoneMask::Make(BoneCount(), false, &touchedBones);
  BoneMask::Make(BoneCount(), false, &computedBones);
}

void CacheNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  ChildMasks(bones, channels, scratch);
  bones.IntersectWith(cacheMask);
}

void IKNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  // The child's masks are computed either way, so that its scratch entries
  // exist for the rest of the bracket.
  BoneMask childBones;
  BoneMask childChannels;
  ChildMasks(childBones, childChannels, scratch);
  if (useChildMasks != 0) {
    bones.CopyFrom(childBones);
    channels.CopyFrom(childChannels);
  } else {
    EmptyMasks(bones, channels);
  }
  // The bones the node drives through its controllers.
  for (uint32_t b = 0; b < boneControllers.size(); ++b) {
    // Comes after both branches, so that controlled bones count even when the child's masks are
    // left out.
    if (boneControllers[b] != nullptr) bones.Set(b);
  }
}

// Takes the node's pair out of the owner's list, which would otherwise keep a pointer to a
// destroyed node.
IKNode::~IKNode() { SetTargetPose(nullptr); }

// Keeps the owner's followerPairs in step with targetPose: the old pair goes before the new one is
// added, so setting the same pose twice still leaves one pair. Null only removes.
void IKNode::SetTargetPose(PoseNode* pose) {
  if (omAnimInstance* owner = Owner(); owner != nullptr && targetPose != nullptr) {
    auto& pairs = owner->followerPairs;
    for (auto at = pairs.begin(); at != pairs.end(); ++at) {
      if (at->first == this && at->second == targetPose) {
        pairs.erase(at);
        // The erase has invalidated the iterator, so the loop must end here.
        break;
      }
    }
  }
  targetPose = pose;
  if (Owner() != nullptr && pose != nullptr) Owner()->followerPairs.emplace_back(this, pose);
}

void IKNode::SetBoneController(uint32_t bone, IKBoneController* controller) {
  if (bone >= BoneCount()) return;
  // The table grows on demand: bone 5 on an empty table gives six entries, the first five null.
  // Readers therefore have to check both the size and the pointer. A controller that is replaced
  // is not deleted.
  if (boneControllers.size() <= bone) boneControllers.resize(bone + 1, nullptr);
  boneControllers[bone] = controller;
}

PhysicsNode::PhysicsNode(omAnimInstance* owner)
    : omAnimSingleChildNode(owner, kAnimPhysicsNode, false, false), boneWeights(BoneCount(), 0.0f) {
  physicsLink.node = this;
}

PhysicsNode::~PhysicsNode() {
  // backLink is the address of whichever pointer leads to this node, the list's head or the
  // previous element's next. Removal thus needs no access to the head, and the two null tests let
  // an unlinked node through.
  if (physicsLink.next != nullptr) physicsLink.next->backLink = physicsLink.backLink;
  if (physicsLink.backLink != nullptr) *physicsLink.backLink = physicsLink.next;
}

void PhysicsNode::SetBoneWeight(uint32_t bone, float x) {
  // A bone out of range is not passed on to the child either.
  if (bone >= boneWeights.size()) return;
  boneWeights[bone] = x;
  omAnimSingleChildNode::SetBoneWeight(bone, x);
}

void PhysicsNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  if (child != nullptr) {
    child->ComputeMasks(bones, channels, scratch);
    return;
  }
  // Without a child the node drives the root and the simulated bones.
  EmptyMasks(bones, channels);
  bones.Set(0);
  if (Owner() != nullptr && Owner()->boneOverride != nullptr) {
    bones.UnionWith(Owner()->boneOverride->simulatedBones);
  }
}

void PhysicsNode::AccumulateRootMotion(float weight, float* accumulator) {
  const omAnimInstance* owner = Owner();
  if (owner == nullptr || owner->physicsOverride != 0) return;
  // The step is worked out once and reused until motionReady is zero again, so that several
  // parents reaching this node add the same motion, each with its own weight.
  if (motionReady == 0) {
    std::fill(motion, motion + 4, 0.0f);
    if (const omAnimBoneOverride* definition = owner->boneOverride) {
      float d[4];
      // How far the definition's motion vector has moved from the one the owner holds: x, y, z and
      // the turn.
      for (int i = 0; i < 4; ++i) d[i] = definition->motionVector[i] - owner->overrideVector[i];
      // The rotation rows of the owner's transform turn the step into its
      // frame; the turn is reduced to one revolution.
      const float* t = owner->transform;
      for (int row = 0; row < 3; ++row) motion[row] = t[4 * row] * d[0] + t[4 * row + 1] * d[1] + t[4 * row + 2] * d[2];
      constexpr float kTurn = 6.28318530718f;
      const float q = d[3] / kTurn;
      // Takes off the nearest whole number of turns, which leaves about -pi to pi: 6.5 becomes
      // 0.217 and 4.0 becomes -2.283. From 2^23 on a float has no fraction bits, so a larger q is
      // whole already and needs no rounding.
      motion[3] = d[3] - kTurn * (std::fabs(q) > 8388608.0f ? q : std::nearbyint(q));
      // One component that is not finite drops the whole step, so that it cannot spread through
      // the accumulator into the owner's motion.
      if (!std::isfinite(motion[0]) || !std::isfinite(motion[1]) || !std::isfinite(motion[2]) ||
          !std::isfinite(motion[3])) {
        std::fill(motion, motion + 4, 0.0f);
      }
    }
    // Set even without an override definition, in which case the zeros are what is reused.
    motionReady = 1;
  }
  for (int i = 0; i < 4; ++i) accumulator[i] += weight * motion[i];
}

bool PhysicsNode::PredictRootMotion(float* out, float /*dt*/) {
  std::fill(out, out + 4, 0.0f);
  // The motion of a simulated body cannot be foreseen, so the answer is false. With
  // physicsOverride set the node adds no root motion, and zero is then a true prediction.
  return Owner() != nullptr && Owner()->physicsOverride != 0;
}

// --- SwitchNode ------------------------------------------------------------------

SwitchNode::SwitchNode(omAnimInstance* owner) : omAnimNode(owner, kAnimSwitchNode) {
  BoneMask::Make(BoneCount(), false, &mask);
}

SwitchNode::~SwitchNode() { ReleaseChildren(); }

void SwitchNode::SetMask(const BoneMask& newMask, float newBlend, float newChannelBlend) {
  mask.CopyFrom(newMask);
  blend = newBlend;
  channelBlend = newChannelBlend;
  // CollectEvents relies on these two flags, so a mask written directly instead of through this
  // method would leave them stale.
  maskAll = mask.All() ? 1 : 0;
  maskEmpty = mask.Any() ? 0 : 1;
}

bool SwitchNode::IsReady() {
  if (insideChild != nullptr && !insideChild->IsReady()) return false;
  if (outsideChild != nullptr && !outsideChild->IsReady()) return false;
  return true;
}

void SwitchNode::SetPhaseRate(float rate, bool throughBlends) {
  if (!throughBlends) return;
  if (insideChild != nullptr) insideChild->SetPhaseRate(rate, throughBlends);
  if (outsideChild != nullptr) outsideChild->SetPhaseRate(rate, throughBlends);
}

void SwitchNode::SetPhase(float phase, bool throughBlends) {
  if (!throughBlends) return;
  if (insideChild != nullptr) insideChild->SetPhase(phase, throughBlends);
  if (outsideChild != nullptr) outsideChild->SetPhase(phase, throughBlends);
}

void SwitchNode::CollectEvents(std::vector<AnimEventRecord>& events) {
  // A child is left out when the mask gives it no bones: the inside one with an empty mask, the
  // outside one with a full mask. With a mixed mask both are asked, whatever the blend is.
  if (insideChild != nullptr && maskEmpty == 0) insideChild->CollectEvents(events);
  if (outsideChild != nullptr && maskAll == 0) outsideChild->CollectEvents(events);
}

void SwitchNode::AccumulateRootMotion(float weight, float* accumulator) {
  // Root motion is divided by blend, not by the mask: a weight of 0.5 with a blend of 0.25 gives
  // 0.375 to the outside child and 0.125 to the inside one. A share at or below the epsilon is
  // dropped and its child not visited.
  if (outsideChild != nullptr && weight * (1.0f - blend) > kAnimWeightEpsilon) {
    outsideChild->AccumulateRootMotion(weight * (1.0f - blend), accumulator);
  }
  if (insideChild != nullptr && weight * blend > kAnimWeightEpsilon) {
    insideChild->AccumulateRootMotion(weight * blend, accumulator);
  }
}

bool SwitchNode::PredictRootMotion(float* out, float dt) {
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  bool all = true;
  const struct {
    omAnimNode* node;
    float share;
  } parts[2] = {{insideChild, blend}, {outsideChild, 1.0f - blend}};
  for (const auto& part : parts) {
    // Written as a negated comparison so that a NaN share is skipped as well. A skipped child
    // cannot turn the answer false.
    if (part.node == nullptr || !(part.share > kAnimWeightEpsilon)) continue;
    float local[4];
    // The call comes first in the &&, because local has to be filled even when an earlier child
    // could not predict.
    all = part.node->PredictRootMotion(local, dt) && all;
    for (int i = 0; i < 4; ++i) out[i] += part.share * local[i];
  }
  return all;
}

void SwitchNode::ReleaseChildren() {
  // With one node in both slots this call takes only the inside edge, and the node lives on
  // through its second parent entry until the next call.
  ReleaseChild(insideChild);
  ReleaseChild(outsideChild);
}

bool SwitchNode::RemoveChild(omAnimNode* node) {
  if (node == nullptr) return false;
  // The inside slot is tried first, so a node held in both slots needs two calls to leave
  // entirely.
  if (node == insideChild) {
    insideChild = nullptr;
  } else if (node == outsideChild) {
    outsideChild = nullptr;
  } else {
    return false;
  }
  node->RemoveParent(this);
  return true;
}

void SwitchNode::DetachSlot(uint32_t index) {
  // Index 1 is the inside slot and any other value the outside one. Clearing by slot is exact
  // where RemoveChild, given a node in both slots, would take the inside one.
  omAnimNode*& slot = index == 1 ? insideChild : outsideChild;
  omAnimNode* old = slot;
  if (old == nullptr) return;
  slot = nullptr;
  old->RemoveParent(this);
}

bool SwitchNode::SetChild(uint32_t index, omAnimNode* node) {
  omAnimNode*& slot = index == 1 ? insideChild : outsideChild;
  const omAnimNode* other = index == 1 ? outsideChild : insideChild;
  if (node == nullptr) return false;
  if (node == slot) return true;
  // A child in both slots stays, held by the other one.
  if (slot != nullptr && slot == other) {
    // ReleaseChild would go through RemoveChild and empty the inside slot even when the outside
    // one is being set.
    DetachSlot(index);
  } else {
    ReleaseChild(slot);
  }
  // The slot is a reference to the member, which the branches above have emptied, so the old edge
  // is gone from both ends by now.
  slot = node;
  node->AddParent(this);
  return true;
}

bool SwitchNode::ReplaceChild(omAnimNode* old, omAnimNode* replacement) {
  if (old == nullptr || replacement == nullptr) return false;
  omAnimNode** slot = nullptr;
  // A replacement already held by the other slot is refused, although SetChild allows one node in
  // both. The old child is only unlinked, not released.
  if (old == insideChild && replacement != outsideChild) {
    slot = &insideChild;
  } else if (old == outsideChild && replacement != insideChild) {
    slot = &outsideChild;
  } else {
    return false;
  }
  old->RemoveParent(this);
  *slot = replacement;
  replacement->AddParent(this);
  return true;
}

omAnimNode* SwitchNode::GetChild(uint32_t index) const {
  // The outside child comes first, so a search by index meets it before the inside one.
  if (index == 0) return outsideChild;
  if (index == 1) return insideChild;
  return nullptr;
}

void SwitchNode::SetBoneWeight(uint32_t bone, float x) {
  const bool inside = mask.Test(bone);
  // The child that does not supply the bone is told 0 instead of being passed over, so that
  // PhysicsNodes below it drop an earlier weight. With x at 0.8 and the bone in the mask, the
  // inside child hears 0.8 and the outside one 0.
  if (outsideChild != nullptr) outsideChild->SetBoneWeight(bone, inside ? 0.0f : x);
  if (insideChild != nullptr) insideChild->SetBoneWeight(bone, inside ? x : 0.0f);
}

void SwitchNode::Unbind(bool deep) {
  if (!deep) return;
  if (insideChild != nullptr) insideChild->Unbind(deep);
  if (outsideChild != nullptr) outsideChild->Unbind(deep);
}

void SwitchNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  // The bone comes from one side only, so the other child's subtree is not listed.
  omAnimNode* from = mask.Test(bone) ? insideChild : outsideChild;
  if (from != nullptr) from->CollectContributors(set, bone);
}

void SwitchNode::DetachChildren() {
  DetachSlot(0);
  DetachSlot(1);
}

void SwitchNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  EmptyMasks(bones, channels);
  BoneMask childBones;
  BoneMask childChannels;
  if (insideChild != nullptr) {
    insideChild->ComputeMasks(childBones, childChannels, scratch);
    // The inside child counts only within the mask and the outside child only beyond it. With a
    // mask of {2, 3}, inside bones {1, 2, 3} and outside bones {1, 2, 4}, the parts are {2, 3} and
    // {1, 4}, and the result is {1, 2, 3, 4}.
    childBones.IntersectWith(mask);
    bones.UnionWith(childBones);
    // Float channels follow channelBlend and not the bone mask; at values between the two ends
    // both children count.
    if (channelBlend > kAnimWeightEpsilon) channels.UnionWith(childChannels);
  }
  if (outsideChild != nullptr) {
    outsideChild->ComputeMasks(childBones, childChannels, scratch);
    childBones.Subtract(mask);
    bones.UnionWith(childBones);
    if (1.0f - channelBlend > kAnimWeightEpsilon) channels.UnionWith(childChannels);
  }
}

// --- LeafNode ---------------------------------------------------------------------

LeafNode::LeafNode(omAnimInstance* owner) : omAnimNode(owner, kAnimLeafNode) {
  BoneMask::Make(BoneCount(), false, &bones);
  BoneMask::Make(BoneCount(), false, &mirroredBones);
  BoneMask::Make(FloatChannelCount(), false, &floatChannels);
}

LeafNode::~LeafNode() { Unbind(true); }

omAnimPhaseChannel* LeafNode::Channel() const {
  // phaseChannel is the index plus one, so that zero can mean unbound: 3 names phaseChannels[2].
  // The pointer returned goes into a vector that another leaf's Setup may grow, so it must not be
  // kept.
  if (phaseChannel == 0 || Owner() == nullptr || phaseChannel > Owner()->phaseChannels.size()) return nullptr;
  return &Owner()->phaseChannels[phaseChannel - 1];
}

uint32_t LeafNode::Setup(const omAnimation* animation, const LeafParams& params, const oSymbol& animationName) {
  // The old binding goes before the new one is checked, so a refused Setup leaves the leaf
  // unbound.
  Unbind(true);
  omAnimInstance* owner = Owner();
  if (animation == nullptr || owner == nullptr || (animation->animFlags & omAnimation::kReady) == 0 ||
      animation->frameCount < 1) {
    return 0;
  }
  std::vector<omAnimPhaseChannel>& channels = owner->phaseChannels;
  uint32_t index = 0;
  // A leaf that names an existing group joins its channel and only raises the user count; the
  // phase, rate, loop and pause settings in params are then ignored in favour of the channel's. An
  // empty group name gets a channel of its own.
  if (!params.syncGroup.IsEmpty()) {
    for (uint32_t i = 0; i < channels.size(); ++i) {
      if (channels[i].name == params.syncGroup) {
        index = i + 1;
        ++channels[i].target;
        break;
      }
    }
  }
  if (index == 0) {
    omAnimPhaseChannel channel;
    channel.name = params.syncGroup;
    channel.length = animation->duration;
    channel.phaseFlags = omAnimPhaseChannel::kPhaseSet;
    if (animation->duration != 0.0f) channel.phaseFlags |= omAnimPhaseChannel::kHasLength;
    if ((params.flags & LeafParams::kPaused) != 0) channel.phaseFlags |= omAnimPhaseChannel::kPaused;
    if ((params.flags & LeafParams::kLoop) == 0) channel.phaseFlags |= omAnimPhaseChannel::kClamp;
    channel.rate = params.rate;
    channel.delta = 0.0f;
    // The reversed flip is the frame conversion's: the phase is stored as
    // given.
    channel.phase = params.phase;
    channel.target = 1;
    channels.push_back(channel);
    index = static_cast<uint32_t>(channels.size());
  }
  phaseChannel = static_cast<uint16_t>(index);
  boundName = animationName;

  playback.Bind(animation);
  sampler.Attach(animation);
  skeleton = owner->Skeleton();
  anim = animation;
  // Given back through ReleaseTrackMap in Unbind.
  trackMap = GetTrackMap(const_cast<omAnimation*>(animation), skeleton);
  TrackMapMasks(*animation, *skeleton, trackMap, &bones, &floatChannels);
  omAnimMirrorMask(*skeleton, bones, &mirroredBones);
  const uint32_t anchor = skeleton->AnchorBone();
  const uint8_t* parentTable = skeleton->Parents();
  // 255 stands for no parent, here when the anchor is past the skeleton's nodes or there is no
  // parent table.
  anchorParent = anchor < skeleton->NodeCount() && parentTable != nullptr ? parentTable[anchor] : 255;

  uint32_t flags = 0;
  if ((params.flags & LeafParams::kForwards) == 0) flags |= omAnimPlayback::kReversed;
  if ((params.flags & LeafParams::kMirrored) != 0) flags |= omAnimPlayback::kMirrored;
  // The clamp state and phase come from the channel and not from params, since a joined group
  // keeps its own.
  const omAnimPhaseChannel& channel = channels[index - 1];
  if ((channel.phaseFlags & omAnimPhaseChannel::kClamp) != 0) flags |= omAnimPlayback::kClamp;
  playback.playFlags = flags;
  playback.SetPhase(channel.phase);
  if (!params.syncGroup.IsEmpty() && (params.flags & LeafParams::kMirrored) != 0 &&
      (params.flags & LeafParams::kLoop) != 0) {
    // Moves this leaf's playback by half a cycle; the channel's phase, which the other leaves of
    // the group share, is not touched.
    playback.JumpByPhase(0.5f);
  }
  // Has to follow the phase and the jump, which settle the position the sampler is to read.
  sampler.SetPosition(playback.newPos);
  contacts = omAnimBuildContacts(*animation, *skeleton);
  return index;
}

bool LeafNode::SampleContact(uint32_t index, float offset, ContactSample* out) const {
  if (!IsBound() || anim == nullptr || index >= contacts.size()) return false;
  // Works on a copy, so the leaf's own playback does not move. The copy runs from phase 0 to the
  // wanted point, which makes its motionDelta the motion since the start: phase 0.3 with an offset
  // of 0.1 gives the motion over 0.4 of the cycle.
  omAnimPlayback copy = playback;
  copy.SetPhase(0.0f);
  copy.AdvanceByPhase(playback.phase + offset);
  const omAnimVector motion = copy.motionDelta;
  const bool looping = (playback.playFlags & omAnimPlayback::kClamp) == 0;
  const bool mirrored = (playback.playFlags & omAnimPlayback::kMirrored) != 0;
  const uint32_t record = mirrored ? contacts[index].mirrorContact : index;
  const std::vector<omAnimContactEntry> entries = omAnimContactEntries(*anim);
  // The caller's index was checked above, but mirrorContact comes from the contact data and may
  // lead past either table.
  if (record >= contacts.size() || record >= entries.size()) return false;
  const omAnimContactEntry& entry = entries[record];
  out->referenceBone = contacts[record].referenceBone;
  omAnimContactPlacement(entry, copy.phase, looping, out->position, &out->rotation);
  out->plant = omAnimContactPlant(entry, copy.phase, looping);
  if (mirrored) {
    // S R S with S = diag(-1, 1, 1): the turns about y and z reverse.
    out->position[0] = -out->position[0];
    out->rotation = {out->rotation.x, -out->rotation.y, -out->rotation.z, out->rotation.w};
  }
  // Without a reference bone the placement is brought into the frame reached by the motion: the
  // travel is subtracted and the yaw undone about the y axis. With a yaw of a quarter turn, a
  // remaining offset of 1 along x becomes 1 along z.
  if (out->referenceBone == 255) {
    const float x = out->position[0] - motion.x;
    const float z = out->position[2] - motion.z;
    const float c = std::cos(-motion.w);
    const float s = std::sin(-motion.w);
    out->position[0] = x * c + z * s;
    out->position[1] -= motion.y;
    out->position[2] = -x * s + z * c;
    // A quaternion takes half the angle, hence the division by 2.
    const omAnimQuat turn{0.0f, std::sin(-motion.w / 2), 0.0f, std::cos(-motion.w / 2)};
    out->rotation = omAnimQuatMultiply(turn, out->rotation);
  }
  return true;
}

void LeafNode::Unbind(bool /*deep*/) {
  contacts.clear();
  // Zero means nothing is bound, which makes a repeated Unbind harmless.
  if (phaseChannel == 0) return;
  if (omAnimPhaseChannel* channel = Channel()) {
    // Only the user count drops. The channel stays in the owner's list, because removing it would
    // shift the indexes other leaves hold.
    if (channel->target > 0) --channel->target;
  }
  sampler.Detach();
  ReleaseTrackMap(trackMap);
  trackMap = nullptr;
  skeleton = nullptr;
  anim = nullptr;
  anchorParent = 255;
  BoneMask::Make(bones.bitCount, false, &bones);
  BoneMask::Make(mirroredBones.bitCount, false, &mirroredBones);
  BoneMask::Make(floatChannels.bitCount, false, &floatChannels);
  playback.Init();
  phaseChannel = 0;
}

void LeafNode::SetPhaseRate(float rate, bool /*throughBlends*/) {
  omAnimPhaseChannel* channel = Channel();
  if (channel == nullptr) return;
  channel->rate = rate;
  // The channel may be shared, so the rate reaches the whole sync group, and the length becomes
  // that of the last leaf called. anim can be read here because Setup and Unbind set and clear it
  // together with phaseChannel.
  channel->length = anim->duration;
  if (anim->duration != 0.0f) {
    channel->phaseFlags |= omAnimPhaseChannel::kHasLength;
  } else {
    channel->phaseFlags &= ~omAnimPhaseChannel::kHasLength;
  }
}

void LeafNode::SetPhase(float phase, bool /*throughBlends*/) {
  omAnimPhaseChannel* channel = Channel();
  if (channel == nullptr) return;
  // Cleared so that a pending step is not added on top of the new phase. The playback itself moves
  // only when AdvanceFromChannel next reads the channel.
  channel->delta = 0.0f;
  channel->phase = phase;
  channel->phaseFlags |= omAnimPhaseChannel::kPhaseSet;
}

void LeafNode::AccumulateRootMotion(float weight, float* accumulator) {
  if (!IsBound()) return;
  accumulator[0] += weight * playback.motionDelta.x;
  accumulator[1] += weight * playback.motionDelta.y;
  accumulator[2] += weight * playback.motionDelta.z;
  accumulator[3] += weight * playback.motionDelta.w;
}

bool LeafNode::PredictRootMotion(float* out, float dt) {
  omAnimNode::PredictRootMotion(out, dt);
  if (!IsBound()) return false;
  // Advancing a copy yields the motion over dt while the real playback keeps its position.
  omAnimPlayback copy = playback;
  copy.AdvanceByTime(dt);
  out[0] = copy.motionDelta.x;
  out[1] = copy.motionDelta.y;
  out[2] = copy.motionDelta.z;
  out[3] = copy.motionDelta.w;
  return true;
}

void LeafNode::CollectEvents(std::vector<AnimEventRecord>& events) {
  if (!IsBound()) return;
  const size_t before = events.size();
  const uint32_t flags = playback.playFlags;
  ScanEventCurves(events, *anim, playback.prevPos, playback.newPos, (flags & omAnimPlayback::kMirrored) != 0 ? 1 : 0,
                  (flags & omAnimPlayback::kReversed) != 0 ? 1 : 0, boundName.Handle());
  // Only the records appended by this call get the leaf's name; those before them came from other
  // nodes.
  for (size_t i = before; i < events.size(); ++i) events[i].nodeName = name.Handle();
}

void LeafNode::AdvanceFromChannel() {
  omAnimPhaseChannel* channel = Channel();
  if (channel != nullptr) {
    // Copies the clamp bit straight from one flag word to the other, which works only while both
    // kClamp constants have the same value.
    playback.playFlags =
        (playback.playFlags & ~omAnimPlayback::kClamp) | (channel->phaseFlags & omAnimPhaseChannel::kClamp);
    // A set phase is applied before the step, so that the step counts from the new phase.
    if ((channel->phaseFlags & omAnimPhaseChannel::kPhaseSet) != 0) playback.SetPhase(channel->phase);
    if ((channel->phaseFlags & omAnimPhaseChannel::kStepped) != 0) playback.AdvanceByPhase(channel->delta);
  }
  if (anim == nullptr) return;
  if (Owner() != nullptr && lastUpdateId != Owner()->activeCounts[omAnimInstance::kUpdateId]) {
    // Not reached in this update: its key blocks go.
    sampler.Detach();
    // Attached again at once, so that the sampler stays bound to the animation though its blocks
    // are dropped.
    sampler.Attach(anim);
  } else {
    sampler.SetPosition(playback.newPos);
  }
}

void LeafNode::ComputeOwnMasks(BoneMask& outBones, BoneMask& outChannels, omAnimMaskScratch& /*scratch*/) {
  if (!IsBound()) {
    EmptyMasks(outBones, outChannels);
    return;
  }
  // The mirrored set was worked out in Setup, so turning mirroring on or off only changes which of
  // the two is handed out.
  outBones.CopyFrom((playback.playFlags & omAnimPlayback::kMirrored) != 0 ? mirroredBones : bones);
  outChannels.CopyFrom(floatChannels);
}
