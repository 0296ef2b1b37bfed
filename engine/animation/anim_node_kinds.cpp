#include "engine/animation/anim_node_kinds.h"

// --- Single-child kinds ----------------------------------------------------------

omAnimSingleChildNode::~omAnimSingleChildNode() { ReleaseChildren(); }

void omAnimSingleChildNode::SetPhaseRate(float rate, bool throughBlends) {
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
  return Kind() != kAnimIKNode && Kind() != kAnimIKEmitterNode;
}

bool omAnimSingleChildNode::RemoveChild(omAnimNode* node) {
  if (node == nullptr || node != child) return false;
  child = nullptr;
  node->RemoveParent(this);
  return true;
}

bool omAnimSingleChildNode::AddChild(omAnimNode* node) {
  if (node == nullptr) return false;
  if (node == child) return true;
  ReleaseChild(child);
  child = node;
  node->AddParent(this);
  return true;
}

bool omAnimSingleChildNode::InsertChild(omAnimNode* node, uint32_t index) { return index == 0 && AddChild(node); }

bool omAnimSingleChildNode::ReplaceChild(omAnimNode* old, omAnimNode* replacement) {
  if (old == nullptr || old != child || replacement == nullptr) return false;
  old->RemoveParent(this);
  child = replacement;
  replacement->AddParent(this);
  return true;
}

void omAnimSingleChildNode::Unbind(bool deep) {
  if (child != nullptr && (unbindAlways_ || deep)) child->Unbind(deep);
}

void omAnimSingleChildNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  if (child != nullptr) child->CollectContributors(set, bone);
}

void omAnimSingleChildNode::DetachChildren() {
  if (child != nullptr) RemoveChild(child);
}

void omAnimSingleChildNode::ChildMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  if (child != nullptr) {
    child->ComputeMasks(bones, channels, scratch);
  } else {
    EmptyMasks(bones, channels);
  }
}

PoseNode::PoseNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimPoseNode, true, true) {
  BoneMask::Make(BoneCount(), true, &boneMask);
  BoneMask::Make(BoneCount(), false, &computedBones);
}

void PoseNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  ChildMasks(bones, channels, scratch);
  bones.IntersectWith(boneMask);
}

CacheNode::CacheNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimCacheNode, true, false) {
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
}

void PhysicsNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  if (child != nullptr) {
    child->ComputeMasks(bones, channels, scratch);
    return;
  }
  // Without a child the node drives the root and the simulated bones.
  EmptyMasks(bones, channels);
  bones.Set(0);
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
  if (insideChild != nullptr && maskEmpty == 0) insideChild->CollectEvents(events);
  if (outsideChild != nullptr && maskAll == 0) outsideChild->CollectEvents(events);
}

void SwitchNode::AccumulateRootMotion(float weight, float* accumulator) {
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
    if (part.node == nullptr || !(part.share > kAnimWeightEpsilon)) continue;
    float local[4];
    all = part.node->PredictRootMotion(local, dt) && all;
    for (int i = 0; i < 4; ++i) out[i] += part.share * local[i];
  }
  return all;
}

void SwitchNode::ReleaseChildren() {
  ReleaseChild(insideChild);
  ReleaseChild(outsideChild);
}

bool SwitchNode::RemoveChild(omAnimNode* node) {
  if (node == nullptr) return false;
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

bool SwitchNode::SetChild(uint32_t index, omAnimNode* node) {
  omAnimNode*& slot = index == 1 ? insideChild : outsideChild;
  if (node == nullptr) return false;
  if (node == slot) return true;
  ReleaseChild(slot);
  slot = node;
  node->AddParent(this);
  return true;
}

bool SwitchNode::ReplaceChild(omAnimNode* old, omAnimNode* replacement) {
  if (old == nullptr || replacement == nullptr) return false;
  omAnimNode** slot = nullptr;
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
  if (index == 0) return outsideChild;
  if (index == 1) return insideChild;
  return nullptr;
}

void SwitchNode::Unbind(bool deep) {
  if (!deep) return;
  if (insideChild != nullptr) insideChild->Unbind(deep);
  if (outsideChild != nullptr) outsideChild->Unbind(deep);
}

void SwitchNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  omAnimNode* from = mask.Test(bone) ? insideChild : outsideChild;
  if (from != nullptr) from->CollectContributors(set, bone);
}

void SwitchNode::DetachChildren() {
  if (outsideChild != nullptr) RemoveChild(outsideChild);
  if (insideChild != nullptr) RemoveChild(insideChild);
}

void SwitchNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  EmptyMasks(bones, channels);
  BoneMask childBones;
  BoneMask childChannels;
  if (insideChild != nullptr) {
    insideChild->ComputeMasks(childBones, childChannels, scratch);
    childBones.IntersectWith(mask);
    bones.UnionWith(childBones);
    if (channelBlend > kAnimWeightEpsilon) channels.UnionWith(childChannels);
  }
  if (outsideChild != nullptr) {
    outsideChild->ComputeMasks(childBones, childChannels, scratch);
    childBones.Subtract(mask);
    bones.UnionWith(childBones);
    if (1.0f - channelBlend > kAnimWeightEpsilon) channels.UnionWith(childChannels);
  }
}
