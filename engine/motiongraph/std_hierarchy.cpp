/*
 * Builds and takes apart a chained stack of blend layers inside an animation instance, and
 * measures how much one node contributes to a bone. Attaching a node first makes the layer for its
 * priority, which splices itself between its nearest existing neighbours, and then hangs the node
 * into that layer's leftover or additive node. Nodes are reached through listener links that read
 * empty once a node is dead, so each step looks its node up again and copes with null. Graph
 * changes need a change bracket on the instance: the constructor and destructor open and close
 * their own, while other changes rely on RequestRebuild before and CloseRebuild after.
 */
#include "engine/motiongraph/std_hierarchy.h"

#include <cstdio>
#include <new>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/model/model_skeleton.h"

namespace {

// The cast is unchecked, so the range test relies on every kind from kAnimNormalBlendNode to
// kAnimLeftoverBlendNode being derived from omAnimBlendNode. A new kind placed inside that range
// must keep this true.
omAnimBlendNode* Blend(const AnimListenerLink& link) {
  omAnimNode* node = link.Node();
  if (node == nullptr) return nullptr;
  const uint32_t kind = node->Kind();
  return kind >= kAnimNormalBlendNode && kind <= kAnimLeftoverBlendNode ? static_cast<omAnimBlendNode*>(node) : nullptr;
}

// The host's own links between layer nodes: full weights, priority 0.
void HostWeights(BlendInputLink* input) {
  // Null is accepted so that the result of AddInput can be passed straight in.
  if (input == nullptr) return;
  input->w0 = input->w1 = input->w2 = 1.0f;
  input->priority = 0;
  input->active = 1;
}

BlendInputLink* AddInput(omAnimBlendNode* parent, omAnimNode* child) {
  if (parent == nullptr || child == nullptr || !parent->AddChild(child)) return nullptr;
  return parent->FindInputLink(child);
}

// Presence is how much of the bone a subtree covers, and share is the part of that which comes
// from the target. Presence can exceed 1 while the inputs of a leftover group are being summed.
struct Influence {
  float presence = 0.0f;
  float share = 0.0f;
};

// The pair of node for bone, with target the node whose share is asked.
Influence InfluenceOf(const omAnimNode* node, uint32_t bone, const omAnimNode* target) {
  Influence out;
  if (node == nullptr) return out;
  switch (node->Kind()) {
    case kAnimLeafNode: {
      const auto* leaf = static_cast<const LeafNode*>(node);
      out.presence = leaf->bones.Test(bone) ? 1.0f : 0.0f;
      out.share = node == target ? out.presence : 0.0f;
      return out;
    }
    case kAnimAdditiveBlendNode: {
      const auto* additive = static_cast<const AdditiveBlendNode*>(node);
      // Presence is fixed at 1 rather than summed, so additive inputs add to the share without
      // making the node count for more in its parent.
      out.presence = 1.0f;
      // The base is one of the inputs.
      for (const BlendInputLink* input : additive->inputs)
        out.share += input->w0 * InfluenceOf(input->node, bone, target).share;
      return out;
    }
    case kAnimLeftoverBlendNode: {
      // Per input priority, ascending: what the group covers takes its
      // part first, the rest of the lower groups' share is what is left.
      const auto* leftover = static_cast<const omAnimBlendNode*>(node);
      // The map's key order gives the ascending walk below, whatever order the inputs were
      // attached in.
      std::map<uint16_t, Influence> groups;
      for (const BlendInputLink* input : leftover->inputs) {
        const Influence pair = InfluenceOf(input->node, bone, target);
        Influence& group = groups[input->priority];
        group.presence += input->w0 * pair.presence;
        group.share += input->w0 * pair.share;
      }
      float s = 0.0f;
      for (const auto& group : groups) {
        const Influence& g = group.second;
        // A group that covers the bone fully hides all lower groups and is normalised: two full
        // inputs, one of them the target, give 1 / 2 = 0.5. Otherwise the lower result is scaled
        // by what is left: a lower share of 1 under a group with presence 0.25 and share 0 gives
        // 0.75 * 1 + 0 = 0.75.
        s = g.presence >= 1.0f ? g.share / g.presence : (1.0f - g.presence) * s + g.share;
      }
      out.presence = 1.0f;
      out.share = s;
      return out;
    }
    default:
      // Other kinds are followed through their first child only; with no child the null test at
      // the top ends the recursion with zeros.
      return InfluenceOf(node->GetChild(0), bone, target);
  }
}

}  // namespace

// Without an instance the object stays usable but empty: root_ has no node, so later calls find
// nothing to attach to.
StdHierarchy::StdHierarchy(omAnimInstance* instance, void* ownerContext)
    : instance_(instance), ownerContext_(ownerContext) {
  if (instance_ == nullptr) return;
  instance_->BeginChanges();
  instance_->CreateNode(&root_, nullptr, oSymbol(oStringA("StdHierarchy_Root")), kAnimHookNode);
  instance_->PruneFinishedSources(true);
}

StdHierarchy::~StdHierarchy() {
  if (instance_ != nullptr) {
    instance_->BeginChanges();
    if (omAnimNode* root = root_.Node()) {
      root->MarkDead();
      while (!root->parents.IsEmpty()) {
        omAnimNode* parent = root->parents[0];
        // When the parent does not know the root as its child, the entry is dropped by hand;
        // otherwise the loop would never end.
        if (!parent->RemoveChild(root)) root->parents.EraseAt(0);
      }
      root->ReleaseChildren();
    }
    instance_->PruneFinishedSources(true);
  }
  listeners_.clear();
  root_.Unlink();
  layers_.Clear();
}

const omModelSkeleton* StdHierarchy::GetSkeleton() const {
  return instance_ != nullptr ? instance_->Skeleton() : nullptr;
}

void StdHierarchy::GetRootLink(AnimListenerLink* link) const {
  if (link == nullptr) return;
  // Unlinked first, so the caller gets an empty link, not its old target, when there is no root.
  link->Unlink();
  if (omAnimNode* root = root_.Node()) link->Bind(root);
}

// The format must take exactly one %d, which is why priority is cast to int. Returns null when
// there is no instance or the node can't be created.
omAnimNode* StdHierarchy::MakeNode(const char* format, uint32_t priority, uint32_t kind, AnimListenerLink* link) {
  char name[64];
  std::snprintf(name, sizeof name, format, static_cast<int>(priority));
  if (instance_ == nullptr || !instance_->CreateNode(link, nullptr, oSymbol(oStringA(name)), kind)) return nullptr;
  return link->Node();
}

// Fills the array up to p with empty slots, so asking for priority 5 first makes slots 0 to 5 of
// which only 5 exists. Slots are separate heap objects, so a layer reference stays valid when the
// array grows. With layers 2 and 7 present, making 4 puts A_2 under L_4, then takes A_2 out of L_7
// and puts A_4 there.
StdHierarchyLayer& StdHierarchy::MakeLayer(uint32_t p) {
  while (layers_.Count() <= p) layers_.Append(std::make_unique<StdHierarchyLayer>());
  StdHierarchyLayer& layer = *layers_[p];
  if (layer.exists) return layer;
  omAnimNode* additive = MakeNode("StdHierarchy_AdditiveBlend_%d", p, kAnimAdditiveBlendNode, &layer.additive);
  omAnimNode* leftover = MakeNode("StdHierarchy_LeftoverBlend_%d", p, kAnimLeftoverBlendNode, &layer.leftover);
  layer.exists = true;
  auto* a = static_cast<AdditiveBlendNode*>(Blend(layer.additive));
  if (a == nullptr || leftover == nullptr || additive == nullptr) return layer;
  // L_p is the base of A_p.
  if (a->base != nullptr) a->RemoveChild(a->base->node);
  a->InsertChild(leftover, 0);

  StdHierarchyLayer* below = nullptr;
  // Testing before decrementing lets the unsigned index stop after 0, and p = 0 runs no step.
  for (uint32_t b = p; b-- > 0;) {
    if (layers_[b]->exists) {
      below = layers_[b].get();
      break;
    }
  }
  StdHierarchyLayer* above = nullptr;
  for (uint32_t u = p + 1; u < layers_.Count(); ++u) {
    if (layers_[u]->exists) {
      above = layers_[u].get();
      break;
    }
  }
  omAnimNode* lowerChain = below != nullptr ? below->additive.Node() : nullptr;
  // The lower chain moves under L_p: added first so that it is never
  // without a parent.
  if (lowerChain != nullptr) {
    HostWeights(AddInput(Blend(layer.leftover), lowerChain));
    if (above == nullptr) {
      // The root takes A_p in its place below.
    } else {
      // The chain can hang in two places above, the group node and the leftover node; both must
      // let go, or the lower layers would be blended twice.
      if (omAnimBlendNode* group = Blend(above->group)) group->RemoveChild(lowerChain);
      if (omAnimBlendNode* upper = Blend(above->leftover)) upper->RemoveChild(lowerChain);
    }
  }
  if (above == nullptr) {
    if (omAnimNode* root = root_.Node()) root->AddChild(additive);
  } else {
    if (omAnimBlendNode* group = Blend(above->group)) group->AddChild(additive);
    HostWeights(AddInput(Blend(above->leftover), additive));
  }
  return layer;
}

void StdHierarchy::AttachToLayer(const StdHierarchyAttach& attach) {
  omAnimNode* node = attach.node != nullptr ? attach.node->Node() : nullptr;
  if (node == nullptr) return;
  // Priorities come from data and index the layer array.
  if (attach.priority > kMaxPriority) {
    if (!priorityReported_) {
      priorityReported_ = true;
      AnimLog("MotionGraph: activity priority %u is outside 0-%u; its node is left unattached", attach.priority,
              kMaxPriority);
    }
    return;
  }
  // Must come before the group step below, which relies on the new layer already being linked into
  // the chain.
  StdHierarchyLayer& layer = MakeLayer(attach.priority);
  omAnimBlendNode* target = Blend(attach.additive ? layer.additive : layer.leftover);
  BlendInputLink* input = AddInput(target, node);

  omAnimNode* groupParentNode = attach.groupParent != nullptr ? attach.groupParent->Node() : nullptr;
  omAnimBlendNode* groupParent = groupParentNode != nullptr ? Blend(*attach.groupParent) : nullptr;
  if (attach.group && groupParent != nullptr) {
    if (attach.additive) {
      BlendInputLink* groupInput = AddInput(groupParent, layer.leftover.Node());
      if (attach.groupOut != nullptr && groupInput != nullptr) attach.groupOut->BindInput(groupInput);
    } else if (attach.priority != 0) {
      // Without a groupOut the group parent itself serves as the group node. With one, an extra
      // blend node is put in between, so that the caller gets a single input to weight the lower
      // layers by.
      omAnimNode* groupNode = groupParentNode;
      if (attach.groupOut != nullptr) {
        AnimListenerLink dummy;
        groupNode = MakeNode("StdHierarchy_Dummy_%d", attach.priority, kAnimNormalBlendNode, &dummy);
        BlendInputLink* groupInput = AddInput(groupParent, groupNode);
        if (groupInput != nullptr) attach.groupOut->BindInput(groupInput);
      }
      if (groupNode != nullptr) {
        layer.group.Unlink();
        layer.group.Bind(groupNode);
        // Only the nearest lower layer is added, since it carries the rest of the chain: with 1
        // and 3 present, a group at 5 takes A_3. MakeLayer swaps the entry if a layer is later
        // made in between.
        for (uint32_t b = attach.priority; b-- > 0;) {
          if (layers_[b]->exists) {
            AddInput(Blend(layer.group), layers_[b]->additive.Node());
            break;
          }
        }
      }
    }
  }
  if (input != nullptr) {
    input->priority = 1;
    if (attach.out != nullptr) {
      attach.out->Unlink();
      attach.out->BindInput(input);
    }
  }
}

// The node doubles as its own group parent, so group has an effect only when the node is a blend
// node.
void StdHierarchy::AttachToLayer(AnimListenerLink* out, const AnimListenerLink& node, uint32_t priority, bool additive,
                                 bool group, AnimListenerLink* groupOut) {
  StdHierarchyAttach attach;
  attach.out = out;
  attach.node = &node;
  attach.groupParent = &node;
  attach.priority = priority;
  attach.additive = additive;
  attach.group = group;
  attach.groupOut = groupOut;
  AttachToLayer(attach);
}

bool StdHierarchy::CreateActivityNode(AnimListenerLink* link, const AnimListenerLink* /*parent*/, const oSymbol& name,
                                      uint32_t kind, void* listener) {
  if (instance_ == nullptr || link == nullptr) return false;
  if (!instance_->PlayAnimation(link, nullptr, false, name, kind)) return false;
  omAnimNode* node = link->Node();
  if (node != nullptr && listener != nullptr) {
    // The entry holds its own link to the node, which lets FindListener notice that the node has
    // died.
    auto entry = std::make_unique<ListenerEntry>();
    entry->link.Bind(node);
    entry->listener = listener;
    listeners_[node] = std::move(entry);
  }
  return node != nullptr;
}

void StdHierarchy::DestroyActivityNode(AnimListenerLink* link) {
  // The raw pointer is taken before MarkDead, because link reads empty afterwards.
  omAnimNode* node = link != nullptr ? link->Node() : nullptr;
  if (node == nullptr) return;
  listeners_.erase(node);
  node->MarkDead();  // every link on its ring reads empty
  while (!node->parents.IsEmpty()) {
    omAnimNode* parent = node->parents[0];
    if (!parent->RemoveChild(node)) node->parents.EraseAt(0);
  }
  node->ReleaseChildren();
}

void StdHierarchy::RequestRebuild() {
  if ((flags_ & kRebuildRequested) != 0) return;
  if (instance_ != nullptr) instance_->BeginChanges();
  // Set even without an instance, so CloseRebuild still reports the request.
  flags_ |= kRebuildRequested;
}

bool StdHierarchy::CloseRebuild() {
  if ((flags_ & kRebuildRequested) == 0) return false;
  if (instance_ != nullptr) instance_->PruneFinishedSources(true);
  flags_ &= ~kRebuildRequested;
  return true;
}

float StdHierarchy::BoneInfluence(const AnimListenerLink& node, const char* boneName) const {
  const omModelSkeleton* skeleton = GetSkeleton();
  if (skeleton == nullptr || boneName == nullptr) return 0.0f;
  uint32_t bone = skeleton->FindByName(boneName);
  const uint8_t* parents = skeleton->Parents();
  if (bone == omModelSkeleton::kNoNode || parents == nullptr) return 0.0f;
  float presence = 0.0f;
  float share = 0.0f;
  // The bone and each ancestor; parents come before children, so the walk
  // ends.
  for (uint32_t steps = 0;
       bone != omModelSkeleton::kNoNode && bone < skeleton->NodeCount() && steps < omModelSkeleton::kMaxNodes;
       ++steps) {
    const Influence pair = InfluenceOf(root_.Node(), bone, node.Node());
    presence += pair.presence;
    share += pair.share;
    // The loop condition checks the new index before it is used to read parents again, and the
    // step limit ends the walk even if the table has a cycle.
    bone = parents[bone];
  }
  // The sums are divided once at the end: four bones with presence 1, one of them wholly from the
  // node, give 1 / 4 = 0.25. An empty hierarchy has presence 0 and returns 0.
  return presence > 0.0f ? share / presence : 0.0f;
}

void* StdHierarchy::FindListener(const omAnimNode* node) const {
  // The key is a bare address that a new node may reuse after the old one died, so a match counts
  // only while the entry's link still points at that node.
  auto found = listeners_.find(node);
  if (found == listeners_.end() || found->second->link.Node() != node) return nullptr;
  return found->second->listener;
}
