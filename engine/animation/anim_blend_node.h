// The four weighted blend kinds (NormalBlendNode 7, AdditiveBlendNode 8,
// PriorityBlendNode 9, LeftoverBlendNode 10) and BlendInputLink, their
// per-input record: three weights (pose w0, root motion w1, float channels
// w2), a priority, an active flag, exclusion masks over bones and float
// channels and a listener ring of its own. Inputs are kept in order; the
// priority kinds sort them, highest first, at every mask computation.
//
// Threads and bad input: as omAnimNode (anim_node.h). Callers change
// weights and priorities by writing a link they got through the input-link
// operations, on the owner's thread between the instance's jobs.
#pragma once

#include <utility>
#include <vector>

#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_pools.h"

struct BlendInputLink {
  OM_ANIM_POOLED(omAnimNodePools::kLinkPool)
  // Weights 1, priority 65535, active, masks clear at the input's owner's
  // bone and float-channel counts.
  explicit BlendInputLink(omAnimNode* input);
  // The listeners read empty.
  ~BlendInputLink() { omAnimForgetListeners(listeners); }

  omAnimNode* node;
  float w0 = 1.0f;
  float w1 = 1.0f;
  float w2 = 1.0f;
  uint16_t priority = 65535;
  uint8_t active = 1;
  omAnimRingNode listeners;
  BoneMask excludedBones;
  BoneMask excludedChannels;
};

class omAnimBlendNode : public omAnimNode {
 public:
  // Releases every input by the release rule.
  ~omAnimBlendNode() override;

  bool IsReady() override { return true; }
  void SetPhaseRate(float rate, bool throughBlends) override;
  void SetPhase(float phase, bool throughBlends) override;
  // Each active input with w0 above 0.001 scales what its subtree appended
  // by w0 and gives its negative local weights w0.
  void CollectEvents(std::vector<AnimEventRecord>& events) override;
  // Each kind weights its inputs' root motion by w1 (RootMotionShares).
  void AccumulateRootMotion(float weight, float* accumulator) override;
  bool PredictRootMotion(float* out, float dt) override;
  void ReleaseChildren() override;
  bool RemoveChild(omAnimNode* node) override;
  // A node already linked: true, nothing changes; false when no link can
  // be had.
  bool AddChild(omAnimNode* node) override;
  // No check for an existing link; an index past the end appends.
  bool InsertChild(omAnimNode* node, uint32_t index) override;
  bool ReplaceChild(omAnimNode* old, omAnimNode* replacement) override;
  uint32_t GetChildCount() const override { return inputs.Count(); }
  omAnimNode* GetChild(uint32_t index) const override;
  omAnimNode* FindDescendant(const oSymbol* name) override;
  void Unbind(bool deep) override;
  void DetachChildren() override;
  // The binding name; each of the document's input entries for this node
  // sets the weights (and, for the priority kinds, the priority) of the
  // first link to the child of that name, active when a weight is above
  // 0.001; then every input's node.
  bool Bind(const omAnimMapping& document, oStringA* errors) override;
  // One input entry per link in order (w0 as 0 for an inactive link; the
  // additive kind adds its base once more at the end), then every input's
  // node.
  bool CaptureMapping(omAnimMapping& document) override;
  // Each kind's share of x per input (BoneWeightShares).
  void SetBoneWeight(uint32_t bone, float x) override;

  virtual BlendInputLink* GetInputLink(uint32_t index) const;
  virtual BlendInputLink* GetInputLinkUnchecked(uint32_t index) const { return inputs[index]; }
  virtual BlendInputLink* FindInputLink(const omAnimNode* node) const;
  // Binds the listener to the first input of that node (or of that name);
  // clears it when there is none.
  virtual void BindToInput(AnimListenerLink& listener, const omAnimNode* node) const;
  virtual void BindToInputByName(AnimListenerLink& listener, const oSymbol* name) const;

  oArray<BlendInputLink*> inputs;

 protected:
  omAnimBlendNode(omAnimInstance* owner, uint32_t kind) : omAnimNode(owner, kind) {}
  // Index of the first link holding the node; -1 when none.
  int32_t FindInput(const omAnimNode* node) const;
  BlendInputLink* MakeLink(omAnimNode* node, uint32_t index);
  // The inputs that take part in the root motion and the weight each gets
  // out of the node's (NormalBlendNode's rule here; the others override).
  virtual void RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const;
  // The inputs SetBoneWeight calls and the part of x each receives
  // (NormalBlendNode's rule here: each active input above 0.001 gets w0 x;
  // the others are not called).
  virtual void BoneWeightShares(uint32_t bone, float x, std::vector<std::pair<omAnimNode*, float>>& shares) const;
  // The union of every input's masks.
  void UnionOfInputs(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch);
  // The union, after sorting the inputs by priority (highest first), with
  // every link's exclusions set to the complement of its input's masks and
  // active to whether its input affects a bone.
  void SortedUnionWithExclusions(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch);
};

class NormalBlendNode : public omAnimBlendNode {
 public:
  OM_ANIM_POOLED(kAnimNormalBlendNode)
  explicit NormalBlendNode(omAnimInstance* owner) : omAnimBlendNode(owner, kAnimNormalBlendNode) {}
  // The first input's readiness; true without inputs.
  bool IsReady() override;
  void CollectContributors(omAnimNodeSet& set, uint32_t bone) override;

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override {
    UnionOfInputs(bones, channels, scratch);
  }
};

// The base link (normally the first input) is added to, not blended.
class AdditiveBlendNode : public omAnimBlendNode {
 public:
  OM_ANIM_POOLED(kAnimAdditiveBlendNode)
  explicit AdditiveBlendNode(omAnimInstance* owner) : omAnimBlendNode(owner, kAnimAdditiveBlendNode) {}

  bool RemoveChild(omAnimNode* node) override;
  // Index 0 makes the new link the base.
  bool InsertChild(omAnimNode* node, uint32_t index) override;
  // Index 0 is the base's node; i above 0 is inputs[i].
  omAnimNode* GetChild(uint32_t index) const override;
  BlendInputLink* GetInputLink(uint32_t index) const override;
  BlendInputLink* GetInputLinkUnchecked(uint32_t index) const override;
  void CollectContributors(omAnimNodeSet& set, uint32_t bone) override;

  BlendInputLink* base = nullptr;

 protected:
  void RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const override;
  // The base alone: 0 for a bone it is excluded from, else its w0 x.
  void BoneWeightShares(uint32_t bone, float x, std::vector<std::pair<omAnimNode*, float>>& shares) const override;
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override {
    UnionOfInputs(bones, channels, scratch);
  }

 private:
  BlendInputLink* CountedLink(uint32_t index) const;
};

class PriorityBlendNode : public omAnimBlendNode {
 public:
  OM_ANIM_POOLED(kAnimPriorityBlendNode)
  explicit PriorityBlendNode(omAnimInstance* owner) : omAnimBlendNode(owner, kAnimPriorityBlendNode) {}
  void CollectContributors(omAnimNodeSet& set, uint32_t bone) override;
  // The links of the priority group selected for the bone, and their
  // summed masked weight.
  float SelectGroup(uint32_t bone, std::vector<BlendInputLink*>& selected) const;

 protected:
  void RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const override;
  // In order, the links that raise or join the group priority (not
  // excluded, w0 above 0.001) get w0 x, every other link 0.
  void BoneWeightShares(uint32_t bone, float x, std::vector<std::pair<omAnimNode*, float>>& shares) const override;
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override {
    SortedUnionWithExclusions(bones, channels, scratch);
  }
};

class LeftoverBlendNode : public omAnimBlendNode {
 public:
  OM_ANIM_POOLED(kAnimLeftoverBlendNode)
  explicit LeftoverBlendNode(omAnimInstance* owner) : omAnimBlendNode(owner, kAnimLeftoverBlendNode) {}
  void CollectContributors(omAnimNodeSet& set, uint32_t bone) override;

 protected:
  void RootMotionShares(float weight, std::vector<std::pair<omAnimNode*, float>>& shares) const override;
  // Each group the weight the higher groups left (scaled down when its
  // active weights sum above 1); once less than 0.001 is left, 0.
  void BoneWeightShares(uint32_t bone, float x, std::vector<std::pair<omAnimNode*, float>>& shares) const override;
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override {
    SortedUnionWithExclusions(bones, channels, scratch);
  }
};
