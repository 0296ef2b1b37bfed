// omAnimNode: the base of the blend nodes a hierarchy-mode animation
// instance owns, and AnimListenerLink, the handle through which callers
// hold a node (or a blend node's input link). Edges point from a node to the
// children it reads from; every node lists its parents, one entry per edge.
// A node that loses its last parent through the release rule is dead: its
// links read empty at once, its own children are released in turn, and the
// owner destroys it when its outermost change bracket closes.
//
// The twelve kinds (kind = index of the node-kind name table) derive from
// this class (anim_node_kinds.h, anim_blend_node.h); each kind's objects come
// from that kind's pool (anim_node_pools.h) and the deleting destructor puts
// them back.
//
// Threads: nodes are not locked. Structural operations, phase writes and
// unbinding run on the owner's thread inside a change bracket while no job
// of the instance runs; ComputeMasks and the evaluation only read.
// Bad input: structural operations refuse (false, nothing changed) a null
// node, an index the kind does not have, a node that is not a child, a
// LeafNode asked to take children.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class omAnimInstance;
class omAnimMapping;
class omAnimNode;
class oStringA;
struct BlendInputLink;
struct AnimEventRecord;

enum omAnimNodeKind : uint32_t {
  kAnimInvalidNode = 0,
  kAnimPoseNode = 1,
  kAnimCacheNode = 2,
  kAnimLeafNode = 3,
  kAnimIKNode = 4,
  kAnimHookNode = 5,
  kAnimPhysicsNode = 6,
  kAnimNormalBlendNode = 7,
  kAnimAdditiveBlendNode = 8,
  kAnimPriorityBlendNode = 9,
  kAnimLeftoverBlendNode = 10,
  kAnimSwitchNode = 11,
  kAnimIKEmitterNode = 12,
  kAnimNodeKindCount = 13,
};

// "Invalid", "PoseNode", ... "IKEmitterNode"; "Invalid" for a kind past the
// table.
const char* omAnimNodeKindName(uint32_t kind);
inline bool omAnimIsBlendKind(uint32_t kind) { return kind >= kAnimNormalBlendNode && kind <= kAnimLeftoverBlendNode; }

// Blend weights at or below this count as zero when a graph decides what
// to evaluate.
constexpr float kAnimWeightEpsilon = 0.001f;

// One element of a listener ring; a ring head is one of these whose next
// and previous point at itself while the ring is empty.
struct omAnimRingNode {
  omAnimRingNode* next = this;
  omAnimRingNode* previous = this;

  bool IsEmpty() const { return next == this; }
  void ResetEmpty() { next = previous = this; }
  void InsertTail(omAnimRingNode* head);
  void Splice();
};

// A caller's handle on a node, or on a blend node's input link: bound by
// joining the target's listener ring at its tail, read empty once the
// target dies or goes.
class AnimListenerLink : public omAnimRingNode {
 public:
  AnimListenerLink() = default;
  AnimListenerLink(const AnimListenerLink& other);
  AnimListenerLink& operator=(const AnimListenerLink& other);
  virtual ~AnimListenerLink() { Unlink(); }

  void Bind(omAnimNode* node);
  void BindInput(BlendInputLink* input);
  // Leaves the ring; null-safe (an empty link touches no ring).
  void Unlink();

  omAnimNode* Node() const { return targetIsInput_ == 0 ? static_cast<omAnimNode*>(target_) : nullptr; }
  BlendInputLink* Input() const { return targetIsInput_ != 0 ? static_cast<BlendInputLink*>(target_) : nullptr; }
  bool IsEmpty() const { return target_ == nullptr; }

  // For the target's death: the link reads empty and never touches the
  // ring again (the ring head is reset by the caller).
  void Forget() {
    target_ = nullptr;
    targetIsInput_ = 0;
    ResetEmpty();
  }

 private:
  uint32_t targetIsInput_ = 0;
  void* target_ = nullptr;
};

// A link through which callers reach the weighted blend operations: bound
// only to a node of kind 7 to 10, empty for every other kind.
class AnimBlendNodeLink : public AnimListenerLink {
 public:
  AnimBlendNodeLink() = default;
  explicit AnimBlendNodeLink(const AnimListenerLink& link) { From(link); }
  void From(const AnimListenerLink& link);
};

// Clears the node of every link on the ring and resets the ring to empty.
void omAnimForgetListeners(omAnimRingNode& head);

// The set CollectContributors fills: one entry per node, in node order,
// each held through a listener link so that a node dying while listed reads
// empty.
class omAnimNodeSet {
 public:
  omAnimNodeSet() = default;
  omAnimNodeSet(const omAnimNodeSet&) = delete;
  omAnimNodeSet& operator=(const omAnimNodeSet&) = delete;
  ~omAnimNodeSet();

  // False when the node is already in the set.
  bool Insert(omAnimNode* node);
  uint32_t Count() const { return static_cast<uint32_t>(links_.size()); }
  omAnimNode* At(uint32_t i) const { return links_[i]->Node(); }
  bool Contains(const omAnimNode* node) const;

 private:
  std::vector<omAnimNode*> keys_;  // ascending, parallel to links_
  std::vector<AnimListenerLink*> links_;
};

// The scratch table of one mask computation: per entry a bone mask and a
// float-channel mask; a node's maskIndex names its entry for the rest of
// the change bracket.
struct omAnimMaskScratch {
  struct Entry {
    BoneMask bones;
    BoneMask channels;
  };
  std::vector<Entry> entries;
};

class omAnimNode {
 public:
  static constexpr uint16_t kDead = 0x1;

  omAnimNode(omAnimInstance* owner, uint32_t kind);
  // Kinds release their children first (ReleaseChildren, the release rule);
  // then the node leaves every parent, its links read empty and its names
  // are released.
  virtual ~omAnimNode();
  omAnimNode(const omAnimNode&) = delete;
  omAnimNode& operator=(const omAnimNode&) = delete;

  virtual bool IsReady() { return true; }
  // Passed down to reach the LeafNodes (which set their phase channel);
  // some kinds pass only with throughBlends.
  virtual void SetPhaseRate(float rate, bool throughBlends);
  virtual void SetPhase(float phase, bool throughBlends);
  // Adds the subtree's root motion {x, y, z, yaw} of the last advance,
  // weighted, into the accumulator.
  virtual void AccumulateRootMotion(float /*weight*/, float* /*accumulator*/) {}
  // The root motion the subtree would produce over dt; false when some part
  // cannot predict. The base answers zero and true.
  virtual bool PredictRootMotion(float* out, float dt);
  // Appends the subtree's animation events of the last advance; blend
  // inputs weight what their subtree appended.
  virtual void CollectEvents(std::vector<AnimEventRecord>& events);
  virtual void ReleaseChildren() {}
  virtual bool RemoveChild(omAnimNode* /*node*/) { return false; }
  virtual bool AddChild(omAnimNode* /*node*/) { return false; }
  virtual bool InsertChild(omAnimNode* /*node*/, uint32_t /*index*/) { return false; }
  virtual bool ReplaceChild(omAnimNode* /*old*/, omAnimNode* /*replacement*/) { return false; }
  virtual uint32_t GetChildCount() const { return 0; }
  virtual omAnimNode* GetChild(uint32_t /*index*/) const { return nullptr; }
  // Depth first below this node: the first child (in child order) whose
  // name is the symbol, else the first match below it; the node's own name
  // is not compared.
  virtual omAnimNode* FindDescendant(const oSymbol* name);
  virtual void Unbind(bool deep);
  // Adds this node and the nodes that can contribute to the bone.
  virtual void CollectContributors(omAnimNodeSet& set, uint32_t bone);
  virtual void DetachChildren() {}
  // Applies what the mapping document holds for this node's name, then
  // passes the call on to the children; false when a LeafNode below could
  // not bind its animation or a kind that needs its child has none (the
  // other nodes are still bound). errors (may be null) is the text failures
  // may be appended to. The base kind takes nothing.
  virtual bool Bind(const omAnimMapping& document, oStringA* errors);
  // Writes the node's state into the document under its name, then the
  // children's; false when two nodes of the graph share a name or a kind
  // that needs its child has none. The base kind only lists itself.
  virtual bool CaptureMapping(omAnimMapping& document);
  // Hands the share x of bone's final pose down to the PhysicsNodes below,
  // each kind passing on the part of x that reaches each child. The base
  // kind (and a LeafNode) has no one to tell.
  virtual void SetBoneWeight(uint32_t /*bone*/, float /*x*/) {}
  // The bones and float channels the subtree affects, each node computed
  // once per change bracket (maskIndex).
  void ComputeMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch);

  // The release rule for this parent and one of its children.
  void ReleaseChild(omAnimNode* child);

  omAnimInstance* Owner() const { return owner_; }
  uint32_t Kind() const { return kind_; }
  bool IsDead() const { return (nodeFlags & kDead) != 0; }
  // Sets the dead bit and empties the listener ring.
  void MarkDead();
  omAnimRingNode& Listeners() { return listeners_; }
  void AddParent(omAnimNode* parent) { parents.Append(parent); }
  // Removes one occurrence.
  void RemoveParent(omAnimNode* parent);
  // The owner's bone and float-channel counts.
  uint32_t BoneCount() const;
  uint32_t FloatChannelCount() const;

  oArray<omAnimNode*> parents;
  int32_t maskIndex = -1;
  oSymbol bindingName;
  oSymbol name;
  uint16_t nodeFlags = 0;
  uint32_t lastUpdateId = 0;

 protected:
  // The kind's own masks from its children's (called once per bracket).
  virtual void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch);
  // Masks of bone count and float-channel count bits, clear.
  void EmptyMasks(BoneMask& bones, BoneMask& channels) const;
  // bindingName = the document's binding name for this node's name, or the
  // document's own name when the node is not listed.
  void BindName(const omAnimMapping& document);
  // Lists the node in the document's bindings under its name (with its
  // bindingName, "NULL" when it has none); false when another node is
  // listed under that name already.
  bool RegisterCapture(omAnimMapping& document);

 private:
  omAnimInstance* owner_;
  omAnimRingNode listeners_;
  uint32_t kind_;
};
