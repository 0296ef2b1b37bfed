/*
 * Implements the graph edges, listener handles and mask cache that the node kinds build on. An
 * edge is held at both ends, as a child pointer in the parent and an entry in the child's parents
 * array, and a kind's RemoveChild has to clear both. Handles sit on a ring headed in their target,
 * so a node that dies can empty them without knowing who holds them. Masks are computed once per
 * node into a shared scratch table and copied out of it on later calls.
 */
#include "engine/animation/anim_node.h"

#include <algorithm>

#include "engine/animation/anim_instance.h"
#include "engine/model/model_skeleton.h"

namespace {

const char* const kNodeKindNames[kAnimNodeKindCount] = {
    "Invalid",           "PoseNode",    "CacheNode",       "LeafNode",          "IKNode",
    "HookNode",          "PhysicsNode", "NormalBlendNode", "AdditiveBlendNode", "PriorityBlendNode",
    "LeftoverBlendNode", "SwitchNode",  "IKEmitterNode",
};

}  // namespace

const char* omAnimNodeKindName(uint32_t kind) { return kind < kAnimNodeKindCount ? kNodeKindNames[kind] : "Invalid"; }

// --- Rings and links -------------------------------------------------------------

void omAnimRingNode::InsertTail(omAnimRingNode* head) {
  // The old tail is read from the head before the last write replaces it. On an empty ring the old
  // tail is the head itself, so the same four writes serve that case.
  next = head;
  previous = head->previous;
  head->previous->next = this;
  head->previous = this;
}

void omAnimRingNode::Splice() {
  previous->next = next;
  next->previous = previous;
  ResetEmpty();
}

void omAnimForgetListeners(omAnimRingNode& head) {
  omAnimRingNode* element = head.next;
  while (element != &head) {
    // Saved first, because Forget points the element back at itself and the walk would never get
    // back to the head.
    omAnimRingNode* following = element->next;
    static_cast<AnimListenerLink*>(element)->Forget();
    element = following;
  }
  head.ResetEmpty();
}

// Ring pointers cannot be copied: the new link starts outside any ring and then joins the target's
// ring in its own right.
AnimListenerLink::AnimListenerLink(const AnimListenerLink& other) : omAnimRingNode() { *this = other; }

AnimListenerLink& AnimListenerLink::operator=(const AnimListenerLink& other) {
  if (this == &other) return *this;
  if (other.Input() != nullptr) {
    BindInput(other.Input());
  } else {
    Bind(other.Node());
  }
  return *this;
}

void AnimListenerLink::Bind(omAnimNode* node) {
  // Comes before the null test, so that binding to null empties the link.
  Unlink();
  if (node == nullptr) return;
  target_ = node;
  targetIsInput_ = 0;
  InsertTail(&node->Listeners());
}

void AnimListenerLink::Unlink() {
  // A link that was forgotten has no target, so it never splices itself out of a ring whose head
  // may be gone.
  if (target_ == nullptr) return;
  Splice();
  target_ = nullptr;
  targetIsInput_ = 0;
}

void AnimBlendNodeLink::From(const AnimListenerLink& link) {
  // Null for a link bound to an input, which therefore leaves this one empty too.
  omAnimNode* node = link.Node();
  if (node != nullptr && omAnimIsBlendKind(node->Kind())) {
    Bind(node);
  } else {
    Unlink();
  }
}

// --- The node set ----------------------------------------------------------------

omAnimNodeSet::~omAnimNodeSet() {
  for (AnimListenerLink* link : links_) delete link;
}

bool omAnimNodeSet::Insert(omAnimNode* node) {
  // Keys are sorted by address; inserting at the same index in both vectors keeps them parallel.
  auto at = std::lower_bound(keys_.begin(), keys_.end(), node);
  if (at != keys_.end() && *at == node) return false;
  auto* link = new AnimListenerLink();
  link->Bind(node);
  const auto index = at - keys_.begin();
  keys_.insert(at, node);
  links_.insert(links_.begin() + index, link);
  return true;
}

bool omAnimNodeSet::Contains(const omAnimNode* node) const {
  // Reads through the links and not keys_, since the key of a dead node stays behind while its
  // link reads null.
  for (const AnimListenerLink* link : links_) {
    if (link->Node() == node) return true;
  }
  return false;
}

// --- The node base ---------------------------------------------------------------

omAnimNode::omAnimNode(omAnimInstance* owner, uint32_t kind) : owner_(owner), kind_(kind) {}

omAnimNode::~omAnimNode() {
  // RemoveChild reaches back and shortens this array through RemoveParent, so the loop takes entry
  // 0 each time instead of counting.
  while (!parents.IsEmpty()) {
    omAnimNode* parent = parents[0];
    // A parent that does not know this node as its child keeps no edge to
    // it; the entry goes all the same so the walk ends.
    if (!parent->RemoveChild(this) && !parents.IsEmpty() && parents[0] == parent) parents.EraseAt(0);
  }
  omAnimForgetListeners(listeners_);
  parents.Free();
}

uint32_t omAnimNode::BoneCount() const { return owner_ != nullptr ? owner_->BoneCount() : 0; }
uint32_t omAnimNode::FloatChannelCount() const { return owner_ != nullptr ? owner_->FloatChannelCount() : 0; }

void omAnimNode::RemoveParent(omAnimNode* parent) {
  // Only the first match goes: a child held in two slots of one parent is listed twice and must
  // keep the other entry.
  for (uint32_t i = 0; i < parents.Count(); ++i) {
    if (parents[i] == parent) {
      parents.EraseAt(i);
      return;
    }
  }
}

void omAnimNode::MarkDead() {
  nodeFlags |= kDead;
  omAnimForgetListeners(listeners_);
}

// Drops one edge and lets the child die only if no parent is left. A child with two parents merely
// loses an entry; one with a single parent is marked dead and its own children are released in the
// same way. Nothing is deleted here.
void omAnimNode::ReleaseChild(omAnimNode* child) {
  if (child == nullptr) return;
  RemoveChild(child);
  if (!child->parents.IsEmpty()) return;
  child->MarkDead();
  while (!child->parents.IsEmpty()) {
    omAnimNode* parent = child->parents[0];
    if (!parent->RemoveChild(child) && !child->parents.IsEmpty() && child->parents[0] == parent) {
      child->parents.EraseAt(0);
    }
  }
  child->ReleaseChildren();
}

bool omAnimNode::PredictRootMotion(float* out, float /*dt*/) {
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  return true;
}

void omAnimNode::SetPhaseRate(float /*rate*/, bool /*throughBlends*/) {}
void omAnimNode::SetPhase(float /*phase*/, bool /*throughBlends*/) {}
void omAnimNode::CollectEvents(std::vector<AnimEventRecord>& /*events*/) {}
void omAnimNode::Unbind(bool /*deep*/) {}

omAnimNode* omAnimNode::FindDescendant(const oSymbol* wanted) {
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    omAnimNode* child = GetChild(i);
    if (child == nullptr) continue;
    // A child's whole subtree is searched before its next sibling, so a match deep under child 0
    // wins over child 1 itself.
    if (child->name == *wanted) return child;
    if (omAnimNode* found = child->FindDescendant(wanted)) return found;
  }
  return nullptr;
}

void omAnimNode::CollectContributors(omAnimNodeSet& set, uint32_t /*bone*/) { set.Insert(this); }

void omAnimNode::EmptyMasks(BoneMask& bones, BoneMask& channels) const {
  BoneMask::Make(BoneCount(), false, &bones);
  BoneMask::Make(FloatChannelCount(), false, &channels);
}

void omAnimNode::ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& /*scratch*/) {
  EmptyMasks(bones, channels);
}

void omAnimNode::ComputeMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch& scratch) {
  // An index belongs to the table it was made for. When the table is cleared, maskIndex has to go
  // back to -1, or the node could read another node's entry.
  if (maskIndex >= 0 && static_cast<size_t>(maskIndex) < scratch.entries.size()) {
    bones.CopyFrom(scratch.entries[maskIndex].bones);
    channels.CopyFrom(scratch.entries[maskIndex].channels);
    return;
  }
  omAnimMaskScratch::Entry entry;
  ComputeOwnMasks(entry.bones, entry.channels, scratch);
  // The children have appended their entries by now, so the index is taken after the push: a
  // switch over two fresh leaves gets 2 in an empty table, the leaves 0 and 1. The entry is built
  // as a local because the recursion can reallocate the vector.
  scratch.entries.push_back(entry);
  maskIndex = static_cast<int32_t>(scratch.entries.size() - 1);
  bones.CopyFrom(entry.bones);
  channels.CopyFrom(entry.channels);
}
