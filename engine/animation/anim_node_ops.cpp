#include "engine/animation/anim_node_ops.h"

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_source.h"
#include "engine/animation/anim_track_map.h"

#include <vector>

namespace {

enum : uint32_t { kPhysicsCount = 0, kLeafCount = 1, kIKCount = 2, kUpdateIdWord = 3 };

bool IsActive(const omAnimNode* node, const uint32_t* record) { return node->lastUpdateId == record[kUpdateIdWord]; }

void Mark(omAnimNode* node, uint32_t* record, bool active) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->MarkActive(node, record, active);
}

void NoAdvance(omAnimNode* /*node*/, float /*dt*/) {}

void AdvancePhysics(omAnimNode* node, float /*dt*/) { static_cast<PhysicsNode*>(node)->ResetMotion(); }

void AdvanceIK(omAnimNode* node, float /*dt*/) { static_cast<IKNode*>(node)->ResetPrepared(); }

void AdvanceLeaf(omAnimNode* node, float /*dt*/) { static_cast<LeafNode*>(node)->AdvanceFromChannel(); }

void AdvancePose(omAnimNode* node, float /*dt*/) { static_cast<PoseNode*>(node)->ResetFill(); }

void AdvanceCache(omAnimNode* node, float /*dt*/) {
  auto* cache = static_cast<CacheNode*>(node);
  BoneMask::Make(cache->touchedBones.bitCount, false, &cache->touchedBones);
  BoneMask::Make(cache->computedBones.bitCount, false, &cache->computedBones);
  cache->state = 2;
}

// Stamps the node when active and passes its state to its input.
void MarkPassing(omAnimNode* node, uint32_t* record, bool active) {
  if (active) node->lastUpdateId = record[kUpdateIdWord];
  Mark(static_cast<omAnimSingleChildNode*>(node)->child, record, IsActive(node, record));
}

// Counted once per update, however many parents reach the node.
template <uint32_t kCount>
bool CountOnce(omAnimNode* node, uint32_t* record, bool active) {
  if (node->lastUpdateId == record[kUpdateIdWord] || !active) return false;
  node->lastUpdateId = record[kUpdateIdWord];
  ++record[kCount];
  return true;
}

void MarkLeaf(omAnimNode* node, uint32_t* record, bool active) { CountOnce<kLeafCount>(node, record, active); }

template <uint32_t kCount>
void MarkCountedPassing(omAnimNode* node, uint32_t* record, bool active) {
  CountOnce<kCount>(node, record, active);
  Mark(static_cast<omAnimSingleChildNode*>(node)->child, record, IsActive(node, record));
}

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
  const auto over = [inclusive](float w) { return inclusive ? !(w < kAnimWeightEpsilon) : w > kAnimWeightEpsilon; };
  return (link.active != 0 && over(link.w0)) || over(link.w2);
}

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

void MarkPriority(omAnimNode* node, uint32_t* record, bool active) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  if (active) node->lastUpdateId = record[kUpdateIdWord];
  uint32_t group = 0;
  uint32_t i = 0;
  if (active) {
    for (; i < blend->inputs.Count(); ++i) {
      const BlendInputLink& link = *blend->inputs[i];
      if (link.priority < group) break;
      const bool passes = InputTest(link, false);
      if (link.priority > group && passes) group = link.priority;
      Mark(link.node, record, passes);
    }
  }
  for (; i < blend->inputs.Count(); ++i) Mark(blend->inputs[i]->node, record, false);
}

// --- Bone evaluation ----------------------------------------------------------------

const omAnimQuat kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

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

void AddScaled(omAnimVector* out, const omAnimVector& v, float w) {
  out->x += w * v.x;
  out->y += w * v.y;
  out->z += w * v.z;
}

// One input evaluated from the identity and zero.
omAnimLocalBone Input(float weight, omAnimNode* node, uint32_t bone) {
  omAnimLocalBone local{kIdentity, {0.0f, 0.0f, 0.0f, 0.0f}};
  omAnimEvaluateBone(weight, node, &local.rotation, &local.translation, bone);
  return local;
}

// The running rotation average: the first contribution as it is, each
// later one folded in by its share of the weights so far.
struct RunningRotation {
  omAnimQuat value = kIdentity;
  float total = 0.0f;
  bool any = false;
  void Add(const omAnimQuat& q, float e) {
    total += e;
    value = any ? omAnimRotationLerp(value, q, e / total) : q;
    any = true;
  }
};

void EvaluatePose(float /*weight*/, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* pose = static_cast<PoseNode*>(node);
  if (pose->child == nullptr) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  if (!pose->computedBones.Test(bone)) {
    BoneMask one;
    BoneMask::Make(pose->computedBones.bitCount, false, &one);
    one.Set(bone);
    pose->Fill(one);
  }
  *rotation = pose->Local(bone).rotation;
  *translation = pose->Local(bone).translation;
}

void EvaluateCache(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* cache = static_cast<CacheNode*>(node);
  if (cache->child == nullptr || bone >= cache->cache.size()) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  if (!cache->computedBones.Test(bone)) {
    cache->cache[bone] = Input(weight, cache->child, bone);
    cache->computedBones.Set(bone);
    cache->state = 1;
  }
  *rotation = cache->cache[bone].rotation;
  *translation = cache->cache[bone].translation;
}

// Hook, IK emitter, and (until their own evaluation) the IK and physics
// kinds: the child's bone, the bind pose without one.
void EvaluatePassing(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  omAnimNode* child = static_cast<omAnimSingleChildNode*>(node)->child;
  if (child == nullptr) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  omAnimEvaluateBone(weight, child, rotation, translation, bone);
}

void EvaluateLeaf(float /*weight*/, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* leaf = static_cast<LeafNode*>(node);
  if (leaf->anim == nullptr) return;
  const bool additive = (leaf->anim->animFlags & omAnimation::kAdditive) != 0;
  const omAnimLocalBone bind = Bind(node, bone);
  if (!omAnimReadBone(*leaf->anim, leaf->sampler, leaf->trackMap, leaf->playback.sample, bone, additive, bind.rotation,
                      bind.translation, rotation, translation)) {
    *rotation = additive ? kIdentity : bind.rotation;
    *translation = additive ? omAnimVector{} : bind.translation;
  }
}

void EvaluateSwitch(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* sw = static_cast<SwitchNode*>(node);
  omAnimNode* from = sw->mask.Test(bone) ? sw->insideChild : sw->outsideChild;
  if (from != nullptr) omAnimEvaluateBone(weight, from, rotation, translation, bone);
}

float Masked(const BlendInputLink& link, uint32_t bone) { return link.excludedBones.Test(bone) ? 0.0f : link.w0; }

void EvaluateNormal(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  float remaining = 1.0f;
  RunningRotation average;
  omAnimVector sum{};
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    const float e = Masked(link, bone);
    if (!(e > kAnimWeightEpsilon)) continue;
    const omAnimLocalBone input = Input(weight * e, link.node, bone);
    remaining -= e;
    average.Add(input.rotation, e);
    AddScaled(&sum, input.translation, e);
  }
  if (remaining > kAnimWeightEpsilon) {
    const omAnimLocalBone bind = Bind(node, bone);
    average.value = average.any ? omAnimRotationLerp(average.value, bind.rotation, remaining) : bind.rotation;
    AddScaled(&sum, bind.translation, remaining);
  }
  *rotation = average.value;
  *translation = sum;
}

void EvaluateAdditive(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* blend = static_cast<AdditiveBlendNode*>(node);
  omAnimLocalBone base{kIdentity, {0.0f, 0.0f, 0.0f, 0.0f}};
  if (blend->base != nullptr) base = Input(weight, blend->base->node, bone);
  RunningRotation delta;
  omAnimVector moved{};
  float sum = 0.0f;
  for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    if (blend->base != nullptr && link.node == blend->base->node) continue;
    const float e = Masked(link, bone);
    if (e < kAnimWeightEpsilon) continue;
    const omAnimLocalBone input = Input(weight * e, link.node, bone);
    sum += e;
    delta.Add(input.rotation, e);
    AddScaled(&moved, input.translation, e);
  }
  const omAnimQuat scaled = delta.any ? omAnimRotationLerp(kIdentity, delta.value, sum) : kIdentity;
  *rotation = omAnimQuatMultiply(base.rotation, scaled);
  *translation = {base.translation.x + moved.x, base.translation.y + moved.y, base.translation.z + moved.z, 0.0f};
}

void EvaluatePriority(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* blend = static_cast<PriorityBlendNode*>(node);
  std::vector<BlendInputLink*> selected;
  const float sum = blend->SelectGroup(bone, selected);
  if (selected.empty()) {
    SetBind(node, bone, rotation, translation);
    return;
  }
  RunningRotation average;
  omAnimVector moved{};
  for (BlendInputLink* link : selected) {
    const float e = Masked(*link, bone) / sum;
    const omAnimLocalBone input = Input(weight * e, link->node, bone);
    average.Add(input.rotation, e);
    AddScaled(&moved, input.translation, e);
  }
  *rotation = average.value;
  *translation = moved;
}

void EvaluateLeftover(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation, uint32_t bone) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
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
  RunningRotation average;
  omAnimVector moved{};
  for (; i < count; ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    if (!inGroup || link.priority < groupPriority) {
      remaining -= used;
      if (remaining < 0.00001f) {
        stopped = true;
        break;
      }
      float sum = 0.0f;
      for (uint32_t j = i; j < count && blend->inputs[j]->priority == link.priority; ++j) {
        sum += Masked(*blend->inputs[j], bone);
      }
      scale = sum > 1.0f ? 1.0f / sum : 1.0f;
      used = 0.0f;
      inGroup = true;
      groupPriority = link.priority;
    }
    const float e = Masked(link, bone);
    if (!(e > kAnimWeightEpsilon)) continue;
    const float effective = e * scale * remaining;
    const omAnimLocalBone input = Input(weight * effective, link.node, bone);
    used += effective;
    total += effective;
    average.Add(input.rotation, effective);
    AddScaled(&moved, input.translation, effective);
  }
  const float left = stopped ? 0.0f : remaining - used;
  if (left > 0.00001f) {
    const omAnimLocalBone bind = Bind(node, bone);
    if (total < kAnimWeightEpsilon) {
      *rotation = bind.rotation;
      *translation = bind.translation;
      return;
    }
    average.value = omAnimRotationLerp(average.value, bind.rotation, left);
    AddScaled(&moved, bind.translation, left);
  }
  *rotation = average.value;
  *translation = moved;
}

// --- Flag and float channels -----------------------------------------------------------

omAnimNode* ChildOf(omAnimNode* node) { return static_cast<omAnimSingleChildNode*>(node)->child; }

void FlagsPassing(omAnimNode* node, uint8_t* flags) { omAnimEvaluateFlags(ChildOf(node), flags); }
void FloatsPassing(omAnimNode* node, float* floats) { omAnimEvaluateFloats(ChildOf(node), floats); }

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
  std::vector<uint8_t> values(anim->flagChannelCount, 0);
  leaf->sampler.ops->Flags(leaf->sampler.Channel(0), values.data(), anim->flagChannelCount);
  const uint32_t count = node->Owner()->FlagChannelCount();
  for (uint32_t i = 0; i < anim->flagChannelCount; ++i) {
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
    const int32_t c = TrackMapFloatOfSlot(leaf->trackMap, *leaf->skeleton, anim->floatMap.Get()[2 * i + 1]);
    if (c < 0 || static_cast<uint32_t>(c) >= owner->FloatChannelCount()) continue;
    if (!owner->floatChannelMask.Test(static_cast<uint32_t>(c))) floats[c] = values[i];
  }
}

void FlagsSwitch(omAnimNode* node, uint8_t* flags) {
  auto* sw = static_cast<SwitchNode*>(node);
  if (sw->maskEmpty == 0) omAnimEvaluateFlags(sw->insideChild, flags);
  if (sw->maskAll == 0) omAnimEvaluateFlags(sw->outsideChild, flags);
}

// An input's float channels into a zeroed buffer of its own.
std::vector<float> InputFloats(omAnimNode* input, uint32_t count) {
  std::vector<float> values(count, 0.0f);
  omAnimEvaluateFloats(input, values.data());
  return values;
}

void FloatsSwitch(omAnimNode* node, float* floats) {
  auto* sw = static_cast<SwitchNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  const struct {
    omAnimNode* child;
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
    const BlendInputLink& link = *blend->inputs[kReverse ? n - 1 - k : k];
    if (!(link.w0 > kAnimWeightEpsilon) || (!kReverse && link.active == 0)) continue;
    omAnimEvaluateFlags(link.node, flags);
  }
}

void FloatsNormal(omAnimNode* node, float* floats) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  float remaining = 1.0f;
  for (uint32_t i = 0; i < blend->inputs.Count() && remaining > kAnimWeightEpsilon; ++i) {
    const BlendInputLink& link = *blend->inputs[i];
    if (!(link.w2 > kAnimWeightEpsilon)) continue;
    const std::vector<float> values = InputFloats(link.node, count);
    for (uint32_t c = 0; c < count; ++c) floats[c] += link.w2 * values[c];
    remaining -= link.w2;
  }
}

void FloatsAdditive(omAnimNode* node, float* floats) {
  const BlendInputLink* base = static_cast<AdditiveBlendNode*>(node)->base;
  if (base == nullptr || !(base->w2 > kAnimWeightEpsilon)) return;
  const uint32_t count = node->FloatChannelCount();
  const std::vector<float> values = InputFloats(base->node, count);
  for (uint32_t c = 0; c < count; ++c) floats[c] = base->w2 * values[c];
}

float MaskedChannel(const BlendInputLink& link, uint32_t channel) {
  return link.excludedChannels.Test(channel) ? 0.0f : link.w2;
}

void FloatsPriority(omAnimNode* node, float* floats) {
  auto* blend = static_cast<omAnimBlendNode*>(node);
  const uint32_t count = node->FloatChannelCount();
  std::vector<std::vector<float>> values(blend->inputs.Count());
  for (uint32_t c = 0; c < count; ++c) {
    uint32_t current = 0;
    float sum = 0.0f;
    std::vector<uint32_t> selected;
    for (uint32_t i = 0; i < blend->inputs.Count(); ++i) {
      const BlendInputLink& link = *blend->inputs[i];
      if (link.priority < current) break;
      const float w = MaskedChannel(link, c);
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
      floats[c] += MaskedChannel(*blend->inputs[i], c) / sum * values[i][c];
    }
  }
}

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

const omAnimNodeOps kRows[kAnimNodeKindCount] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},                                                 // Invalid
    {&AdvancePose, &MarkPassing, &EvaluatePose, &FlagsPose, &FloatsPassing},                       // PoseNode
    {&AdvanceCache, &MarkPassing, &EvaluateCache, &FlagsPassing, &FloatsPassing},                  // CacheNode
    {&AdvanceLeaf, &MarkLeaf, &EvaluateLeaf, &FlagsLeaf, &FloatsLeaf},                             // LeafNode
    {&AdvanceIK, &MarkCountedPassing<kIKCount>, &EvaluatePassing, &FlagsPassing, &FloatsPassing},  // IKNode
    {&NoAdvance, &MarkPassing, &EvaluatePassing, &FlagsPassing, &FloatsPassing},                   // HookNode
    {&AdvancePhysics, &MarkCountedPassing<kPhysicsCount>, &EvaluatePassing, &FlagsPassing,
     &FloatsPassing},                                                                        // PhysicsNode
    {&NoAdvance, &MarkBlend<false>, &EvaluateNormal, &FlagsBlend<false>, &FloatsNormal},     // NormalBlendNode
    {&NoAdvance, &MarkBlend<true>, &EvaluateAdditive, &FlagsBlend<false>, &FloatsAdditive},  // AdditiveBlendNode
    {&NoAdvance, &MarkPriority, &EvaluatePriority, &FlagsBlend<true>, &FloatsPriority},      // PriorityBlendNode
    {&NoAdvance, &MarkBlend<false>, &EvaluateLeftover, &FlagsBlend<true>, &FloatsLeftover},  // LeftoverBlendNode
    {&NoAdvance, &MarkSwitch, &EvaluateSwitch, &FlagsSwitch, &FloatsSwitch},                 // SwitchNode
    {&NoAdvance, &MarkPassing, &EvaluatePassing, &FlagsPassing, &FloatsPassing},             // IKEmitterNode
};

}  // namespace

void omAnimEvaluateBone(float weight, omAnimNode* node, omAnimQuat* rotation, omAnimVector* translation,
                        uint32_t bone) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind()))
    ops->EvaluateBone(weight, node, rotation, translation, bone);
}

void omAnimEvaluateFlags(omAnimNode* node, uint8_t* flags) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->EvaluateFlags(node, flags);
}

void omAnimEvaluateFloats(omAnimNode* node, float* floats) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->EvaluateFloats(node, floats);
}

const omAnimNodeOps* omAnimNodeOpsOf(uint32_t kind) {
  return kind != kAnimInvalidNode && kind < kAnimNodeKindCount ? &kRows[kind] : nullptr;
}
