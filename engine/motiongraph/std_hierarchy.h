// StdHierarchy: the part of an animation instance's blend hierarchy the
// activities of one motion graph build. A root HookNode
// "StdHierarchy_Root", and per activity priority one layer: a
// LeftoverBlendNode under an AdditiveBlendNode. Layers chain so that higher
// priorities take weight first: root <- A_top <- L_top <- A_next <- L_next
// ... Activities hang their nodes into the layer of their priority, as a
// normal input of its leftover node (input priority 1, ahead of the lower
// chain at 0) or as an additive input of its additive node.
//
// Main game thread only, in the apply pass or while the graph starts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/animation/anim_node.h"
#include "engine/motiongraph/motion_graph_activity.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class omAnimInstance;
class omModelSkeleton;
class omAnimBlendNode;
class MotionGraphResourceFinder;

struct StdHierarchyLayer {
  AnimListenerLink leftover;
  AnimListenerLink additive;
  AnimListenerLink group;
  bool exists = false;
};

class StdHierarchy : public MotionGraphActivityHost, public MotionGraphListenerLookup, public MotionGraphBoneInfluence {
 public:
  // Makes the root inside a change bracket of its own.
  StdHierarchy(omAnimInstance* instance, void* ownerContext);
  ~StdHierarchy() override;
  StdHierarchy(const StdHierarchy&) = delete;
  StdHierarchy& operator=(const StdHierarchy&) = delete;

  void* GetOwnerContext() const override { return ownerContext_; }
  omAnimInstance* GetAnimInstance() const override { return instance_; }
  const MotionGraphListenerLookup* GetListenerLookup() const override { return this; }
  // The owner's resource lookup for the activities (null: none installed,
  // no animation is found).
  void SetResourceFinder(MotionGraphResourceFinder* finder) { finder_ = finder; }
  MotionGraphResourceFinder* ResourceFinder() const override { return finder_; }
  const omModelSkeleton* GetSkeleton() const override;
  // Binds link to the root node.
  void GetRootLink(AnimListenerLink* link) const override;
  // Connects the record's node into its priority layer (made on first use).
  // A priority above 255 attaches nothing (logged once per hierarchy).
  void AttachToLayer(const StdHierarchyAttach& attach) override;
  void AttachToLayer(AnimListenerLink* out, const AnimListenerLink& node, uint32_t priority, bool additive, bool group,
                     AnimListenerLink* groupOut) override;
  // A node of kind made by the instance into link; with a listener, the
  // listener is remembered for the node. A kind outside 1 to 12 makes
  // nothing (link stays empty).
  bool CreateActivityNode(AnimListenerLink* link, const AnimListenerLink* parent, const oSymbol& name, uint32_t kind,
                          void* listener) override;
  // Forgets the node's listener, marks it dead (its links read empty),
  // takes it out of every parent and lets its children go.
  void DestroyActivityNode(AnimListenerLink* link) override;
  // Opens one change bracket for the pass (nothing when one is open); the
  // runtime closes it with CloseRebuild after its advance step.
  void RequestRebuild() override;
  // True when a requested bracket was open (and is closed now).
  bool CloseRebuild();
  bool RebuildRequested() const { return (flags_ & kRebuildRequested) != 0; }
  void SetApplying(bool applying) { flags_ = applying ? (flags_ | kApplying) : (flags_ & ~kApplying); }

  // The listener recorded for node, or null.
  void* FindListener(const omAnimNode* node) const override;
  // The share of node's pose in the named bone and its ancestors: over the
  // chain, the sum of the node's shares through the hierarchy from the root
  // over the sum of the bones' presences. 0 for a bone the skeleton lacks.
  float BoneInfluence(const AnimListenerLink& node, const char* boneName) const override;

  uint32_t LayerCount() const { return layers_.Count(); }
  const StdHierarchyLayer* Layer(uint32_t priority) const {
    return priority < layers_.Count() ? layers_[priority].get() : nullptr;
  }
  omAnimNode* Root() const { return root_.Node(); }

 private:
  static constexpr uint32_t kMaxPriority = 255;
  static constexpr uint32_t kApplying = 1;
  static constexpr uint32_t kRebuildRequested = 2;

  StdHierarchyLayer& MakeLayer(uint32_t priority);
  omAnimNode* MakeNode(const char* format, uint32_t priority, uint32_t kind, AnimListenerLink* link);

  struct ListenerEntry {
    AnimListenerLink link;
    void* listener = nullptr;
  };

  omAnimInstance* instance_;
  void* ownerContext_;
  MotionGraphResourceFinder* finder_ = nullptr;
  oArray<std::unique_ptr<StdHierarchyLayer>> layers_;
  AnimListenerLink root_;
  std::map<const omAnimNode*, std::unique_ptr<ListenerEntry>> listeners_;
  uint32_t flags_ = 0;
  bool priorityReported_ = false;
};
