// The node kinds with at most two children: the single-child kinds
// (PoseNode, CacheNode, IKNode, HookNode, PhysicsNode, IKEmitterNode), the
// two-child SwitchNode and the childless LeafNode, with the structural
// operations, readiness, phase and unbind propagation, event and
// contributor walks and the mask rules of each. What each kind evaluates
// lives with its evaluation operations.
//
// Threads and bad input: as omAnimNode (anim_node.h).
#pragma once

#include <functional>

#include "engine/animation/anim_contact.h"
#include "engine/animation/anim_ik_chain.h"
#include "engine/animation/anim_ik_targets.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/animation/anim_playback.h"
#include "engine/animation/anim_pose.h"
#include "engine/animation/anim_sampler.h"
#include "src/core/containers/tree_map.h"

class omModelSkeleton;
class ResourceRef;
struct omAnimPhaseChannel;
struct AnimTrackMap;

// A kind that reads one child.
class omAnimSingleChildNode : public omAnimNode {
 public:
  // Releases the child by the release rule.
  ~omAnimSingleChildNode() override;

  void SetPhaseRate(float rate, bool throughBlends) override;
  void SetPhase(float phase, bool throughBlends) override;
  void CollectEvents(std::vector<AnimEventRecord>& events) override;
  void AccumulateRootMotion(float weight, float* accumulator) override;
  // The child's; without one zero, and true except for the IK kinds.
  bool PredictRootMotion(float* out, float dt) override;
  void ReleaseChildren() override { ReleaseChild(child); }
  bool RemoveChild(omAnimNode* node) override;
  bool AddChild(omAnimNode* node) override;
  bool InsertChild(omAnimNode* node, uint32_t index) override;
  bool ReplaceChild(omAnimNode* old, omAnimNode* replacement) override;
  uint32_t GetChildCount() const override { return child != nullptr ? 1 : 0; }
  omAnimNode* GetChild(uint32_t index) const override { return index == 0 ? child : nullptr; }
  void Unbind(bool deep) override;
  void CollectContributors(omAnimNodeSet& set, uint32_t bone) override;
  void DetachChildren() override;
  // The child's (these kinds take no binding name); true without a child.
  bool Bind(const omAnimMapping& document, oStringA* errors) override;
  // The registration, then the child's; false without a child.
  bool CaptureMapping(omAnimMapping& document) override;
  // The child receives x unchanged.
  void SetBoneWeight(uint32_t bone, float x) override;

  omAnimNode* child = nullptr;

 protected:
  // phaseAlways: SetPhase and SetPhaseRate reach the child whatever
  // throughBlends says; unbindAlways: Unbind reaches it whatever deep says.
  omAnimSingleChildNode(omAnimInstance* owner, uint32_t kind, bool phaseAlways, bool unbindAlways)
      : omAnimNode(owner, kind), phaseAlways_(phaseAlways), unbindAlways_(unbindAlways) {}
  // The child's masks, or empty masks without a child.
  void ChildMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch);

 private:
  bool phaseAlways_;
  bool unbindAlways_;
};

// Kind 1: the root of every graph and an evaluation boundary; serves the
// bones of boneMask.
class PoseNode : public omAnimSingleChildNode {
 public:
  OM_ANIM_POOLED(kAnimPoseNode)
  explicit PoseNode(omAnimInstance* owner);

  BoneMask boneMask;       // all bones
  BoneMask computedBones;  // clear
  uint32_t state = 2;      // nothing filled in this update

  // Evaluates the requested bones not yet computed in this update into the
  // cache (the bind pose without a child), in bone order, handing the
  // evaluation the pose as it fills so that a bone can ask for its
  // ancestors' model transforms.
  void Fill(const BoneMask& requested);
  // The bones an IK or physics node below set themselves in this update.
  const BoneMask& TouchedBones() const { return touched_; }
  // The cached bone.
  const omAnimLocalBone& Local(uint32_t bone) const { return locals_[bone]; }
  // Bone b's model-space matrix from the cache (converting up to it).
  omAnimMatrix ModelMatrix(uint32_t bone);
  // The pose cache: matrices, conversion state and the written and valid
  // bones of this update.
  const omAnimPoseCache& Pose() const { return cache_; }
  omAnimPoseCache& Pose() { return cache_; }
  // The frame reset: no bone computed, written or valid; nothing filled.
  void ResetFill();
  // The node's flag channels as the first fill of the update evaluated
  // them (one byte, 0 or 1, per skeleton flag channel); null when the
  // skeleton has none.
  const uint8_t* OwnFlags() const { return ownFlags_.empty() ? nullptr : ownFlags_.data(); }

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override;

 private:
  std::vector<omAnimLocalBone> locals_;
  std::vector<omAnimMatrix> localMatrices_;
  std::vector<omAnimMatrix> modelMatrices_;
  omAnimPoseCache cache_;
  BoneMask touched_;
  std::vector<uint8_t> ownFlags_;
};

// Kind 2: keeps its child's bones of cacheMask for the update.
class CacheNode : public omAnimSingleChildNode {
 public:
  OM_ANIM_POOLED(kAnimCacheNode)
  explicit CacheNode(omAnimInstance* owner);

  BoneMask cacheMask;  // all bones
  BoneMask touchedBones;
  BoneMask computedBones;
  uint32_t state = 2;
  std::vector<omAnimLocalBone> cache;  // the bind pose at construction
  // Per bone, where the owner evaluates bone scales (identity at
  // construction); empty otherwise.
  std::vector<omAnimBoneScale> scales;

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override;
};

// What embedding code implements to drive one bone of an IKNode; the node
// reads modelSpace and calls Apply only. The node does not own it.
class IKBoneController {
 public:
  virtual ~IKBoneController() = default;
  // matrix: the bone's transform (three rotation rows, the translation
  // row; a point is transformed as point x matrix), in and out; reference:
  // the parent's model-space matrix (local-space controllers) or the
  // inverse of the bone's bind-pose model-space matrix.
  virtual void Apply(float matrix[16], const float reference[16]) = 0;

  uint8_t modelSpace = 0;  // 0: works on the local transform
};

// Kind 4.
class IKNode : public omAnimSingleChildNode {
 public:
  OM_ANIM_POOLED(kAnimIKNode)
  explicit IKNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimIKNode, false, false) {
    targets.Init(BoneCount());
  }
  // Leaves the owner's follower pairs; the controllers stay their owners'.
  ~IKNode() override;

  // The PoseNode whose pose the node reads, kept among the owner's follower
  // pairs {this, pose} so that it is marked and evaluated whenever this
  // node is active (null: none). The old pair goes first.
  void SetTargetPose(PoseNode* pose);
  // The bones the node drives through a controller, by bone (null: none).
  void SetBoneController(uint32_t bone, IKBoneController* controller);
  // The frame reset: the prepare hook is dealt with again.
  void ResetPrepared() { prepared = 0; }

  // Called once per update, at the node's first bone, with the pose of a
  // PoseNode child (as far as it is filled) or, over a PhysicsNode child, a
  // pose of identity transforms: where embedding code sets up its
  // controllers. Empty: never called (and the node never counts as
  // prepared).
  using PrepareHook = std::function<void(omAnimPoseCache& pose, IKNode& node)>;
  PrepareHook prepareHook;
  // The targets of the bone being evaluated.
  omAnimIKTargets targets;
  std::vector<IKBoneController*> boneControllers;  // by bone, not owned
  uint8_t useChildMasks = 1;                       // the child's masks are part of the node's
  PoseNode* targetPose = nullptr;
  uint8_t prepared = 0;

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override;
};

// Kind 5: a named attachment point passing every call to its child; not
// ready without one.
class HookNode : public omAnimSingleChildNode {
 public:
  OM_ANIM_POOLED(kAnimHookNode)
  explicit HookNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimHookNode, false, true) {}
  bool IsReady() override { return child != nullptr && child->IsReady(); }

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override {
    ChildMasks(bones, channels, scratch);
  }
};

// Kind 6.
class PhysicsNode;

// The element by which the code that drives an instance's physics keeps its
// PhysicsNodes in a singly linked list: backLink points at the previous
// element's next (or at the list head).
struct omAnimPhysicsLink {
  omAnimPhysicsLink* next = nullptr;
  omAnimPhysicsLink** backLink = nullptr;
  PhysicsNode* node = nullptr;
};

class PhysicsNode : public omAnimSingleChildNode {
 public:
  OM_ANIM_POOLED(kAnimPhysicsNode)
  // Every bone's weight 0; not in any list.
  explicit PhysicsNode(omAnimInstance* owner);
  // Leaves the physics side's list it is in.
  ~PhysicsNode() override;
  // Takes its binding name, then the child's.
  bool Bind(const omAnimMapping& document, oStringA* errors) override;
  // Keeps x as the bone's weight, then the child's; a bone past the
  // skeleton's does nothing.
  void SetBoneWeight(uint32_t bone, float x) override;
  // The simulated root's motion of this update (computed once), weighted;
  // nothing while the owner's physicsOverride is set.
  void AccumulateRootMotion(float weight, float* accumulator) override;
  // Zero; true only while the owner's physicsOverride is set (simulated
  // motion cannot be foreseen).
  bool PredictRootMotion(float* out, float dt) override;
  // The frame reset: the motion is computed anew.
  void ResetMotion() { motionReady = 0; }

  omAnimPhysicsLink physicsLink;
  // Per skeleton bone, the share of the final pose this node's output has,
  // as last handed down.
  std::vector<float> boneWeights;
  uint8_t motionReady = 0;
  float motion[4] = {};

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override;
};

// Kind 12.
class IKEmitterNode : public omAnimSingleChildNode {
 public:
  OM_ANIM_POOLED(kAnimIKEmitterNode)
  explicit IKEmitterNode(omAnimInstance* owner) : omAnimSingleChildNode(owner, kAnimIKEmitterNode, true, true) {}

  // Stores a copy of each of the document's chain definitions for this
  // node's name under its key (replacing what that key held), then the
  // child's; false without a child.
  bool Bind(const omAnimMapping& document, oStringA* errors) override;
  // Replaces the document's chains for this node's name with copies of
  // chains in key order, then the child's; false without a child.
  bool CaptureMapping(omAnimMapping& document) override;
  // Destroys every chain definition, then unbinds the child.
  void Unbind(bool deep) override;

  oTreeMap<uint32_t, IKChainDef> chains;  // by IKChainDef::Key

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override {
    ChildMasks(bones, channels, scratch);
  }
};

// Kind 11: bones in mask come from insideChild (child 1), the others from
// outsideChild (child 0).
class SwitchNode : public omAnimNode {
 public:
  OM_ANIM_POOLED(kAnimSwitchNode)
  explicit SwitchNode(omAnimInstance* owner);
  // Releases child 1, then child 0.
  ~SwitchNode() override;

  // Copies the mask and the two blend values; recomputes maskAll and
  // maskEmpty.
  void SetMask(const BoneMask& newMask, float newBlend, float newChannelBlend);

  bool IsReady() override;
  void SetPhaseRate(float rate, bool throughBlends) override;
  void SetPhase(float phase, bool throughBlends) override;
  void CollectEvents(std::vector<AnimEventRecord>& events) override;
  // Mixed between the children by blend (child 1's share).
  void AccumulateRootMotion(float weight, float* accumulator) override;
  bool PredictRootMotion(float* out, float dt) override;
  void ReleaseChildren() override;
  bool RemoveChild(omAnimNode* node) override;
  bool AddChild(omAnimNode* node) override { return SetChild(1, node); }
  bool InsertChild(omAnimNode* node, uint32_t index) override { return index <= 1 && SetChild(index, node); }
  bool ReplaceChild(omAnimNode* old, omAnimNode* replacement) override;
  uint32_t GetChildCount() const override { return 2; }
  omAnimNode* GetChild(uint32_t index) const override;
  void Unbind(bool deep) override;
  void CollectContributors(omAnimNodeSet& set, uint32_t bone) override;
  void DetachChildren() override;
  // The binding name; the document's mask (at the owner's bone count) and
  // blend with a channel blend of 1; then each present child's.
  bool Bind(const omAnimMapping& document, oStringA* errors) override;
  // The mask and blend, then each present child's (an absent child counts
  // as captured).
  bool CaptureMapping(omAnimMapping& document) override;
  // The outside child receives x for a bone outside the mask and 0 for one
  // in it, then the inside child the other way round.
  void SetBoneWeight(uint32_t bone, float x) override;
  // Empties one slot (0 outside, 1 inside) and leaves the child once, even
  // where the other slot holds the same node: RemoveChild by node would
  // take the inside slot first and leave a parent entry no slot matches.
  void DetachSlot(uint32_t index);

  BoneMask mask;
  float blend = 0.0f;
  float channelBlend = 0.0f;
  uint8_t maskAll = 0;
  uint8_t maskEmpty = 1;
  omAnimNode* insideChild = nullptr;
  omAnimNode* outsideChild = nullptr;

 protected:
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) override;

 private:
  // The single-child AddChild on child index (0 outside, 1 inside).
  bool SetChild(uint32_t index, omAnimNode* node);
};

// The leaf entry of a mapping document as a binding reads it.
struct LeafParams {
  enum : uint32_t { kLoop = 0x1, kClampCopy = 0x2, kMirrored = 0x4, kForwards = 0x8, kPaused = 0x10 };
  uint32_t flags = kLoop | kForwards;
  float phase = 0.0f;  // the start phase
  float rate = 1.0f;
  uint32_t word = 0;
  float values[2] = {};
  oSymbol syncGroup;  // empty: a channel of its own
  uint16_t half = 0;
  oSymbol nodeName;
  oSymbol animName;
  const omAnimation* anim = nullptr;  // the record, when it was loaded as the document was built
  ResourceRef* animRef = nullptr;     // the document's reference to the animation; null: unresolved
};

// Kind 3: plays one animation on a phase channel of its owner (LeafNodes of
// one synchronisation group share a channel); takes no children. Unbound
// (as created) it affects no bone and no channel, gives no events and no
// root motion.
class LeafNode : public omAnimNode {
 public:
  OM_ANIM_POOLED(kAnimLeafNode)
  explicit LeafNode(omAnimInstance* owner);
  // Unbinds.
  ~LeafNode() override;

  // Binds the animation: a phase channel (the group's, or a new one set up
  // from the params), the playback and sampler, the track map and masks.
  // Answers the 1-based channel index; 0 (unbound) for a null animation or
  // one not ready.
  uint32_t Setup(const omAnimation* animation, const LeafParams& params, const oSymbol& animationName);
  bool IsBound() const { return phaseChannel != 0; }

  void SetPhaseRate(float rate, bool throughBlends) override;
  void SetPhase(float phase, bool throughBlends) override;
  void AccumulateRootMotion(float weight, float* accumulator) override;
  // Bound: the motion a copy of the playback makes over dt; unbound: zero
  // and false.
  bool PredictRootMotion(float* out, float dt) override;
  // The events crossed in the last advance, named by this node.
  void CollectEvents(std::vector<AnimEventRecord>& events) override;
  void Unbind(bool deep) override;
  // The binding name; with a leaf entry for the node's name, Setup with the
  // entry's animation (false when it is not resolved, not loaded or cannot
  // be bound).
  bool Bind(const omAnimMapping& document, oStringA* errors) override;
  // Bound: the leaf entry's animation name (the bound name up to its first
  // ":"), flags, phase and rate from the channel and the playback.
  bool CaptureMapping(omAnimMapping& document) override;
  // The per-update step (the kind's Advance): the channel's clamp bit, its
  // phase when set directly, its step; the sampler follows (or lets its
  // blocks go when the node was not marked in this update).
  void AdvanceFromChannel();
  omAnimPhaseChannel* Channel() const;

  // Contact `index` sampled at the node's phase plus offset: its reference
  // bone, placement and plant value (the mirror record's, mirrored, when
  // the node plays mirrored). Without a reference bone the placement is
  // given in the frame the root motion has reached by then. False when
  // unbound or index is not a contact.
  struct ContactSample {
    uint32_t referenceBone = 255;
    float position[3] = {};
    omAnimQuat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float plant = 1.0f;
  };
  bool SampleContact(uint32_t index, float offset, ContactSample* out) const;

  const omModelSkeleton* skeleton = nullptr;
  const omAnimation* anim = nullptr;
  AnimTrackMap* trackMap = nullptr;
  uint32_t anchorParent = 255;
  BoneMask bones;
  BoneMask mirroredBones;
  BoneMask floatChannels;
  omAnimPlayback playback;
  omAnimSampler sampler;
  // One record per contact definition of the bound animation, when both
  // it and the skeleton have contacts; empty otherwise.
  std::vector<omAnimContact> contacts;
  oSymbol boundName;
  uint16_t phaseChannel = 0;

 protected:
  void ComputeOwnMasks(BoneMask& outBones, BoneMask& outChannels, omAnimMaskScratch& scratch) override;
};
