#include "engine/animation/anim_blend_node.h"

#include <algorithm>
#include <new>

#include "engine/animation/anim_sampler.h"

namespace {

// The input's weight for the bone: w0, or 0 where the bone is excluded.
float MaskedWeight(const BlendInputLink& link, uint32_t bone) { return link.excludedBones.Test(bone) ? 0.0f : link.w0; }

}  // namespace

BlendInputLink::BlendInputLink(omAnimNode* input) : node(input) {
  BoneMask::Make(input->BoneCount(), false, &excludedBones);
  BoneMask::Make(input->FloatChannelCount(), false, &excludedChannels);
}

void AnimListenerLink::BindInput(BlendInputLink* input) {
  Unlink();
  if (input == nullptr) return;
  target_ = input;
  targetIsInput_ = 1;
  InsertTail(&input->listeners);
}

// --- Structure -------------------------------------------------------------------

omAnimBlendNode::~omAnimBlendNode() {
  ReleaseChildren();
  inputs.Free();
}

int32_t omAnimBlendNode::FindInput(const omAnimNode* node) const {
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    if (inputs[i]->node == node) return static_cast<int32_t>(i);
  }
  return -1;
}

BlendInputLink* omAnimBlendNode::MakeLink(omAnimNode* node, uint32_t index) {
  void* element = omAnimNodePools::Alloc(omAnimNodePools::kLinkPool);
  if (element == nullptr) return nullptr;
  auto* link = new (element) BlendInputLink(node);
  if (inputs.Insert(std::min(index, inputs.Count()), link) == nullptr) {
    delete link;
    return nullptr;
  }
  node->AddParent(this);
  return link;
}

bool omAnimBlendNode::AddChild(omAnimNode* node) {
  if (node == nullptr) return false;
  if (FindInput(node) >= 0) return true;
  return MakeLink(node, inputs.Count()) != nullptr;
}

bool omAnimBlendNode::InsertChild(omAnimNode* node, uint32_t index) {
  return node != nullptr && MakeLink(node, index) != nullptr;
}

bool omAnimBlendNode::RemoveChild(omAnimNode* node) {
  if (node == nullptr) return false;
  const int32_t at = FindInput(node);
  if (at < 0) return false;
  delete inputs[at];
  inputs.EraseAt(static_cast<uint32_t>(at));
  node->RemoveParent(this);
  return true;
}

bool omAnimBlendNode::ReplaceChild(omAnimNode* old, omAnimNode* replacement) {
  if (old == nullptr || replacement == nullptr) return false;
  const int32_t at = FindInput(old);
  if (at < 0) return false;
  old->RemoveParent(this);
  inputs[at]->node = replacement;
  replacement->AddParent(this);
  return true;
}

void omAnimBlendNode::ReleaseChildren() {
  while (!inputs.IsEmpty()) ReleaseChild(inputs[0]->node);
}

void omAnimBlendNode::DetachChildren() {
  while (!inputs.IsEmpty()) RemoveChild(inputs[0]->node);
}

omAnimNode* omAnimBlendNode::GetChild(uint32_t index) const {
  return index < inputs.Count() ? inputs[index]->node : nullptr;
}

BlendInputLink* omAnimBlendNode::GetInputLink(uint32_t index) const {
  return index < inputs.Count() ? inputs[index] : nullptr;
}

BlendInputLink* omAnimBlendNode::FindInputLink(const omAnimNode* node) const {
  const int32_t at = FindInput(node);
  return at >= 0 ? inputs[at] : nullptr;
}

void omAnimBlendNode::BindToInput(AnimListenerLink& listener, const omAnimNode* node) const {
  BlendInputLink* link = FindInputLink(node);
  if (link != nullptr) {
    listener.BindInput(link);
  } else {
    listener.Unlink();
  }
}

void omAnimBlendNode::BindToInputByName(AnimListenerLink& listener, const oSymbol* wanted) const {
  for (BlendInputLink* link : inputs) {
    if (link->node->name == *wanted) {
      listener.BindInput(link);
      return;
    }
  }
  listener.Unlink();
}

// --- Walks -----------------------------------------------------------------------

omAnimNode* omAnimBlendNode::FindDescendant(const oSymbol* wanted) {
  for (BlendInputLink* link : inputs) {
    if (link->node->name == *wanted) return link->node;
    if (omAnimNode* found = link->node->FindDescendant(wanted)) return found;
  }
  return nullptr;
}

void omAnimBlendNode::SetPhaseRate(float rate, bool throughBlends) {
  if (!throughBlends) return;
  for (uint32_t i = 0; i < inputs.Count(); ++i) inputs[i]->node->SetPhaseRate(rate, throughBlends);
}

void omAnimBlendNode::SetPhase(float phase, bool throughBlends) {
  if (!throughBlends) return;
  for (uint32_t i = 0; i < inputs.Count(); ++i) inputs[i]->node->SetPhase(phase, throughBlends);
}

void omAnimBlendNode::Unbind(bool deep) {
  if (!deep) return;
  for (uint32_t i = 0; i < inputs.Count(); ++i) inputs[i]->node->Unbind(deep);
}

void omAnimBlendNode::CollectEvents(std::vector<AnimEventRecord>& events) {
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (link.active == 0 || !(link.w0 > kAnimWeightEpsilon)) continue;
    const size_t before = events.size();
    link.node->CollectEvents(events);
    for (size_t e = before; e < events.size(); ++e) {
      events[e].weight *= link.w0;
      if (events[e].localWeight < 0.0f) events[e].localWeight = link.w0;
    }
  }
}

// --- Root motion -------------------------------------------------------------------

void omAnimBlendNode::BoneWeightShares(uint32_t /*bone*/, float x,
                                       std::vector<std::pair<omAnimNode*, float>>& shares) const {
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (link.active != 0 && link.w0 > kAnimWeightEpsilon) shares.emplace_back(link.node, link.w0 * x);
  }
}

void omAnimBlendNode::SetBoneWeight(uint32_t bone, float x) {
  std::vector<std::pair<omAnimNode*, float>> shares;
  BoneWeightShares(bone, x, shares);
  for (const auto& [node, share] : shares) node->SetBoneWeight(bone, share);
}

void omAnimBlendNode::RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const {
  float remaining = 1.0f;
  for (uint32_t i = 0; i < inputs.Count() && remaining > kAnimWeightEpsilon; ++i) {
    const BlendInputLink& link = *inputs[i];
    if (!(link.w1 > kAnimWeightEpsilon)) continue;
    shares.emplace_back(link.node, weight * link.w1);
    remaining -= link.w1;
  }
}

void omAnimBlendNode::AccumulateRootMotion(float weight, float* accumulator) {
  std::vector<std::pair<omAnimNode*, float>> shares;
  RootMotionShares(weight, shares);
  for (const auto& [node, w] : shares) node->AccumulateRootMotion(w, accumulator);
}

bool omAnimBlendNode::PredictRootMotion(float* out, float dt) {
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  std::vector<std::pair<omAnimNode*, float>> shares;
  RootMotionShares(1.0f, shares);
  bool all = true;
  for (const auto& [node, w] : shares) {
    float local[4];
    all = node->PredictRootMotion(local, dt) && all;
    for (int i = 0; i < 4; ++i) out[i] += w * local[i];
  }
  return all;
}

// --- Masks -----------------------------------------------------------------------

void omAnimBlendNode::UnionOfInputs(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  EmptyMasks(bones, channels);
  BoneMask inputBones;
  BoneMask inputChannels;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    inputs[i]->node->ComputeMasks(inputBones, inputChannels, scratch);
    bones.UnionWith(inputBones);
    channels.UnionWith(inputChannels);
  }
}

void omAnimBlendNode::SortedUnionWithExclusions(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  // A heap sort: the order among equal priorities is not kept.
  auto lower = [](const BlendInputLink* a, const BlendInputLink* b) { return a->priority > b->priority; };
  std::make_heap(inputs.begin(), inputs.end(), lower);
  std::sort_heap(inputs.begin(), inputs.end(), lower);
  EmptyMasks(bones, channels);
  BoneMask inputBones;
  BoneMask inputChannels;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    BlendInputLink& link = *inputs[i];
    link.node->ComputeMasks(inputBones, inputChannels, scratch);
    bones.UnionWith(inputBones);
    channels.UnionWith(inputChannels);
    BoneMask::Make(BoneCount(), false, &link.excludedBones);
    link.excludedBones.UnionWith(inputBones);
    link.excludedBones.Invert();
    link.active = link.excludedBones.All() ? 0 : 1;
    BoneMask::Make(FloatChannelCount(), false, &link.excludedChannels);
    link.excludedChannels.UnionWith(inputChannels);
    link.excludedChannels.Invert();
  }
}

// --- Per kind --------------------------------------------------------------------

bool NormalBlendNode::IsReady() { return inputs.IsEmpty() || inputs[0]->node->IsReady(); }

void NormalBlendNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (!link.excludedBones.Test(bone) && link.w0 > kAnimWeightEpsilon) link.node->CollectContributors(set, bone);
  }
}

bool AdditiveBlendNode::RemoveChild(omAnimNode* node) {
  if (node != nullptr && base != nullptr && base->node == node) base = nullptr;
  return omAnimBlendNode::RemoveChild(node);
}

bool AdditiveBlendNode::InsertChild(omAnimNode* node, uint32_t index) {
  if (node == nullptr) return false;
  BlendInputLink* link = MakeLink(node, index);
  if (link == nullptr) return false;
  if (index == 0) base = link;
  return true;
}

omAnimNode* AdditiveBlendNode::GetChild(uint32_t index) const {
  if (index == 0) return base != nullptr ? base->node : nullptr;
  return index < inputs.Count() ? inputs[index]->node : nullptr;
}

BlendInputLink* AdditiveBlendNode::CountedLink(uint32_t index) const {
  if (index == 0) return base;
  uint32_t counted = 0;
  for (uint32_t j = 1; j < inputs.Count(); ++j) {
    if (inputs[j] == base) continue;
    if (++counted == index) return inputs[j];
  }
  return nullptr;
}

BlendInputLink* AdditiveBlendNode::GetInputLink(uint32_t index) const {
  return index < inputs.Count() ? CountedLink(index) : nullptr;
}

BlendInputLink* AdditiveBlendNode::GetInputLinkUnchecked(uint32_t index) const { return CountedLink(index); }

void AdditiveBlendNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  if (base != nullptr) base->node->CollectContributors(set, bone);
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (&link == base) continue;
    if (!link.excludedBones.Test(bone) && !(link.w0 < kAnimWeightEpsilon)) link.node->CollectContributors(set, bone);
  }
}

void AdditiveBlendNode::BoneWeightShares(uint32_t bone, float x,
                                         std::vector<std::pair<omAnimNode*, float>>& shares) const {
  if (base == nullptr) return;
  shares.emplace_back(base->node, base->excludedBones.Test(bone) ? 0.0f : base->w0 * x);
}

void PriorityBlendNode::BoneWeightShares(uint32_t bone, float x,
                                         std::vector<std::pair<omAnimNode*, float>>& shares) const {
  uint16_t group = 0;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    const bool counts = !link.excludedBones.Test(bone) && link.w0 > kAnimWeightEpsilon;
    if (link.priority >= group && counts) {
      group = link.priority;
      shares.emplace_back(link.node, link.w0 * x);
    } else {
      shares.emplace_back(link.node, 0.0f);
    }
  }
}

void AdditiveBlendNode::RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const {
  if (base != nullptr && base->w1 * weight > kAnimWeightEpsilon) shares.emplace_back(base->node, weight * base->w1);
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (&link != base && link.w1 > kAnimWeightEpsilon) shares.emplace_back(link.node, weight * link.w1);
  }
}

void PriorityBlendNode::RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const {
  std::vector<const BlendInputLink*> selected;
  uint32_t current = 0;
  float sum = 0.0f;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink* link = inputs[i];
    if (link->priority < current) break;
    if (!(link->w1 > kAnimWeightEpsilon)) continue;
    if (link->priority > current || selected.empty()) {
      if (link->priority > current) {
        selected.clear();
        sum = 0.0f;
      }
      current = link->priority;
    }
    selected.push_back(link);
    sum += link->w1;
  }
  for (const BlendInputLink* link : selected) shares.emplace_back(link->node, weight * link->w1 / sum);
}

void LeftoverBlendNode::RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const {
  float remaining = 1.0f;
  float used = 0.0f;
  float scale = 1.0f;
  bool inGroup = false;
  uint16_t groupPriority = 0;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (!inGroup || link.priority < groupPriority) {
      remaining -= used;
      if (remaining < kAnimWeightEpsilon) return;
      float sum = 0.0f;
      for (uint32_t j = i; j < inputs.Count() && inputs[j]->priority == link.priority; ++j) sum += inputs[j]->w1;
      scale = sum > 1.0f ? 1.0f / sum : 1.0f;
      used = 0.0f;
      inGroup = true;
      groupPriority = link.priority;
    }
    if (!(link.w1 > kAnimWeightEpsilon)) continue;
    const float effective = link.w1 * scale * remaining;
    used += effective;
    shares.emplace_back(link.node, weight * effective);
  }
}

void LeftoverBlendNode::BoneWeightShares(uint32_t bone, float x,
                                         std::vector<std::pair<omAnimNode*, float>>& shares) const {
  float remaining = 1.0f;
  float used = 0.0f;
  float scale = 1.0f;
  bool inGroup = false;
  bool spent = false;
  uint16_t groupPriority = 0;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (!spent && (!inGroup || link.priority < groupPriority)) {
      remaining -= used;
      spent = remaining < kAnimWeightEpsilon;
      float sum = 0.0f;
      for (uint32_t j = i; j < inputs.Count() && inputs[j]->priority == link.priority; ++j) {
        if (inputs[j]->active != 0) sum += inputs[j]->w0;
      }
      scale = sum > 1.0f ? 1.0f / sum : 1.0f;
      used = 0.0f;
      inGroup = true;
      groupPriority = link.priority;
    }
    if (spent || link.active == 0 || !(link.w0 > kAnimWeightEpsilon)) {
      shares.emplace_back(link.node, 0.0f);
      continue;
    }
    const float e = link.excludedBones.Test(bone) ? 0.0f : link.w0;
    const float effective = e * scale * remaining;
    used += effective;
    shares.emplace_back(link.node, effective * x);
  }
}

float PriorityBlendNode::SelectGroup(uint32_t bone, std::vector<BlendInputLink*>& selected) const {
  selected.clear();
  uint32_t current = 0;
  float sum = 0.0f;
  for (uint32_t i = 0; i < inputs.Count(); ++i) {
    BlendInputLink* link = inputs[i];
    if (link->priority < current) break;
    const float weight = MaskedWeight(*link, bone);
    if (link->priority > current) {
      if (link->excludedBones.Test(bone) || !(link->w0 > kAnimWeightEpsilon)) continue;
      selected.clear();
      selected.push_back(link);
      current = link->priority;
      sum = weight;
    } else if (weight > kAnimWeightEpsilon) {
      selected.push_back(link);
      sum += weight;
    }
  }
  return sum;
}

void PriorityBlendNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  std::vector<BlendInputLink*> selected;
  SelectGroup(bone, selected);
  for (BlendInputLink* link : selected) link->node->CollectContributors(set, bone);
}

void LeftoverBlendNode::CollectContributors(omAnimNodeSet& set, uint32_t bone) {
  if (!set.Insert(this)) return;
  uint32_t i = 0;
  while (i < inputs.Count() && !(MaskedWeight(*inputs[i], bone) > kAnimWeightEpsilon)) ++i;
  float remaining = 1.0f;
  float used = 0.0f;
  float scale = 1.0f;
  bool inGroup = false;
  uint16_t groupPriority = 0;
  for (; i < inputs.Count(); ++i) {
    const BlendInputLink& link = *inputs[i];
    if (!inGroup || link.priority < groupPriority) {
      remaining -= used;
      // A group receiving less than this takes no part in the bone.
      if (remaining < kAnimWeightEpsilon) return;
      float sum = 0.0f;
      for (uint32_t j = i; j < inputs.Count() && inputs[j]->priority == link.priority; ++j) {
        sum += MaskedWeight(*inputs[j], bone);
      }
      scale = sum > 1.0f ? 1.0f / sum : 1.0f;
      used = 0.0f;
      inGroup = true;
      groupPriority = link.priority;
    }
    const float weight = MaskedWeight(link, bone);
    if (!(weight > kAnimWeightEpsilon)) continue;
    used += weight * scale * remaining;
    link.node->CollectContributors(set, bone);
  }
}
