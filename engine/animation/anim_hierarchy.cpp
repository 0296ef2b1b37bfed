// Building an instance's blend graph from a BlendHierarchy resource.
#include <unordered_set>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_hierarchy_resource.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_node_pools.h"
#include "src/core/resource/resource_ref.h"

namespace {

// Whether to is from or lies below it. The graph being built has no cycle
// (every edge is tested before it is made), so the walk ends.
bool Reaches(omAnimNode* from, const omAnimNode* to) {
  std::vector<omAnimNode*> pending{from};
  std::unordered_set<const omAnimNode*> seen;
  while (!pending.empty()) {
    omAnimNode* node = pending.back();
    pending.pop_back();
    if (node == to) return true;
    if (!seen.insert(node).second) continue;
    if (omAnimIsBlendKind(node->Kind())) {
      // Every input, the additive base among them.
      const oArray<BlendInputLink*>& inputs = static_cast<omAnimBlendNode*>(node)->inputs;
      for (uint32_t i = 0; i < inputs.Count(); ++i) pending.push_back(inputs[i]->node);
      continue;
    }
    for (uint32_t i = 0, count = node->GetChildCount(); i < count; ++i) {
      if (omAnimNode* child = node->GetChild(i)) pending.push_back(child);
    }
  }
  return false;
}

void LogRefusedLink(const omAnimNode* parent, const omAnimNode* child) {
  AnimLog("Unable to link parentNode:\"%s\" to childNode:\"%s\"", parent->name.Text(), child->name.Text());
}

}  // namespace

bool omAnimInstance::BuildHierarchyNodes(omAnimInstance* instance, AnimListenerLink* link,
                                         AnimNodeCreatedListener* listener, const ResourceRef* hierarchy) {
  if (link == nullptr && listener == nullptr) return false;
  if (instance == nullptr || hierarchy == nullptr) return false;
  // The data word's low two bits are the resource system's flags.
  const auto* data = reinterpret_cast<const omAnimHierData*>(hierarchy->DataAddress() & ~uintptr_t{3});
  // A hierarchy without a node table was never loaded, or was refused.
  if (data == nullptr || !AnimHierIsLoaded(data)) return false;
  const omAnimHierNode* records = data->nodes.Get();

  std::vector<omAnimNode*> made;
  made.reserve(data->nodeCount);
  for (uint32_t i = 0; i < data->nodeCount; ++i) {
    omAnimNode* node = omAnimNodePools::CreateNode(records[i].kind, instance);
    if (node == nullptr) {
      // Nothing is linked yet: the nodes made so far simply go back.
      for (omAnimNode* unused : made) delete unused;
      return false;
    }
    if (records[i].kind == kAnimSwitchNode) {
      const omAnimHierSwitch& record = data->switches.Get()[records[i].switchIndex];
      if (record.maskWordCount != 0) {
        BoneMask mask;
        BoneMask::FromWords(instance->BoneCount(), record.maskWords.Get(), record.maskWordCount, &mask);
        static_cast<SwitchNode*>(node)->SetMask(mask, record.blend, 1.0f);
      }
    }
    node->name = oSymbol(records[i].name);
    made.push_back(node);
  }
  omAnimNode* root = made[data->rootIndex];

  for (uint32_t i = 0; i < data->linkCount; ++i) {
    const omAnimHierLink& l = data->links.Get()[i];
    omAnimNode* parent = made[l.parent];
    omAnimNode* child = made[l.child];
    // An edge that would close a cycle is refused like any other: an
    // evaluation would never end.
    if (Reaches(child, parent) || !parent->AddChild(child)) LogRefusedLink(parent, child);
  }

  for (uint32_t i = 0; i < data->extraLinkCount; ++i) {
    const omAnimHierExtraLink& l = data->extraLinks.Get()[i];
    omAnimNode* n = made[l.node];
    omAnimNode* m = made[l.other];
    if ((n->Kind() == kAnimAdditiveBlendNode || n->Kind() == kAnimSwitchNode) && Reaches(m, n)) {
      LogRefusedLink(n, m);
    } else if (n->Kind() == kAnimAdditiveBlendNode) {
      auto* additive = static_cast<AdditiveBlendNode*>(n);
      if (additive->base != nullptr) additive->RemoveChild(additive->base->node);
      additive->InsertChild(m, 0);
    } else if (n->Kind() == kAnimSwitchNode && m != nullptr) {
      auto* sw = static_cast<SwitchNode*>(n);
      if (sw->outsideChild != m) {
        sw->DetachSlot(0);
        sw->outsideChild = m;
        m->AddParent(sw);
      }
    }
  }

  if (link != nullptr) link->Bind(root);
  if (listener != nullptr) listener->OnNodeCreated(root);
  for (omAnimNode* node : made) instance->nodes_.Append(node);
  return true;
}

bool omAnimInstance::InstantiateHierarchy(AnimListenerLink* link, AnimNodeCreatedListener* listener,
                                          const ResourceRef* hierarchy, bool makeRoot) {
  if (link == nullptr && listener == nullptr && !makeRoot) return false;
  AnimListenerLink made;
  if (!BuildHierarchyNodes(this, &made, listener, hierarchy)) return false;
  if (link != nullptr) link->Bind(made.Node());
  return makeRoot ? SetRootNode(made) : true;
}
