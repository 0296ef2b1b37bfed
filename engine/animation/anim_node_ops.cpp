#include "engine/animation/anim_node_ops.h"

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node_kinds.h"

namespace {

enum : uint32_t { kPhysicsCount = 0, kLeafCount = 1, kIKCount = 2, kUpdateIdWord = 3 };

bool IsActive(const omAnimNode* node, const uint32_t* record) { return node->lastUpdateId == record[kUpdateIdWord]; }

void Mark(omAnimNode* node, uint32_t* record, bool active) {
  if (node == nullptr) return;
  if (const omAnimNodeOps* ops = omAnimNodeOpsOf(node->Kind())) ops->MarkActive(node, record, active);
}

void NoAdvance(omAnimNode* /*node*/, float /*dt*/) {}

void AdvanceLeaf(omAnimNode* node, float /*dt*/) { static_cast<LeafNode*>(node)->AdvanceFromChannel(); }

void AdvancePose(omAnimNode* node, float /*dt*/) {
  auto* pose = static_cast<PoseNode*>(node);
  BoneMask::Make(pose->computedBones.bitCount, false, &pose->computedBones);
  pose->state = 2;
}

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

const omAnimNodeOps kRows[kAnimNodeKindCount] = {
    {nullptr, nullptr},                                // Invalid
    {&AdvancePose, &MarkPassing},                      // PoseNode
    {&AdvanceCache, &MarkPassing},                     // CacheNode
    {&AdvanceLeaf, &MarkLeaf},                         // LeafNode
    {&NoAdvance, &MarkCountedPassing<kIKCount>},       // IKNode
    {&NoAdvance, &MarkPassing},                        // HookNode
    {&NoAdvance, &MarkCountedPassing<kPhysicsCount>},  // PhysicsNode
    {&NoAdvance, &MarkBlend<false>},                   // NormalBlendNode
    {&NoAdvance, &MarkBlend<true>},                    // AdditiveBlendNode
    {&NoAdvance, &MarkPriority},                       // PriorityBlendNode
    {&NoAdvance, &MarkBlend<false>},                   // LeftoverBlendNode
    {&NoAdvance, &MarkSwitch},                         // SwitchNode
    {&NoAdvance, &MarkPassing},                        // IKEmitterNode
};

}  // namespace

const omAnimNodeOps* omAnimNodeOpsOf(uint32_t kind) {
  return kind != kAnimInvalidNode && kind < kAnimNodeKindCount ? &kRows[kind] : nullptr;
}
