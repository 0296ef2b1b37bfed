#include "engine/animation/anim_instance.h"

#include <new>

#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/model/model_skeleton.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"

namespace {

// The registry of live instances.
oSpinLock gRegistryLock;
oArray<omAnimInstance*> gRegistry;

const char kRootName[] = "omAnimManagerRoot";

}  // namespace

bool omAnimInstance::Fits(const omModelSkeleton& skeleton) {
  return skeleton.NodeCount() <= BoneMask::kMaxBits && skeleton.FloatChannelCount() <= BoneMask::kMaxBits &&
         skeleton.FlagChannelCount() <= BoneMask::kMaxBits;
}

omAnimInstance* omAnimInstance::Create(const omModelSkeleton* skeleton, bool hierarchyMode, bool evaluateScales) {
  if (skeleton == nullptr) return nullptr;
  if (!Fits(*skeleton)) {
    AnimLog(
        "animation instance: skeleton of %u bones, %u float and %u flag channels is larger than the %u a mask holds",
        skeleton->NodeCount(), skeleton->FloatChannelCount(), skeleton->FlagChannelCount(), BoneMask::kMaxBits);
    return nullptr;
  }
  return new (std::nothrow) omAnimInstance(skeleton, hierarchyMode, evaluateScales);
}

omAnimInstance::omAnimInstance(const omModelSkeleton* skeleton, bool hierarchyMode, bool evaluateScales)
    : skeleton_(skeleton),
      boneCount_(skeleton->NodeCount()),
      floatChannelCount_(skeleton->FloatChannelCount()),
      flagChannelCount_(skeleton->FlagChannelCount()),
      hierarchyMode_(hierarchyMode ? 1 : 0),
      evaluateScales_(evaluateScales ? 1 : 0) {
  bindPose = skeleton->BindPose();
  BoneMask::Make(boneCount_, true, &dirtyBones);
  BoneMask::Make(boneCount_, true, &requestedBones);
  BoneMask::Make(boneCount_, false, &frameBones);
  BoneMask::Make(floatChannelCount_, false, &floatChannelMask);
  BoneMask::Make(flagChannelCount_, true, &flagDefaults);
  BoneMask::Make(flagChannelCount_, false, &flagOverrideMask);
  BoneMask::Make(flagChannelCount_, false, &flagOverrideValues);
  BoneMask::Make(boneCount_, false, &graphBones_);
  BoneMask::Make(floatChannelCount_, false, &graphChannels_);

  if (hierarchyMode_ != 0) {
    BeginChanges();
    const oSymbol name{oStringA(kRootName)};
    AnimListenerLink made;
    if (CreateNode(&made, nullptr, name, kAnimPoseNode)) {
      AnimListenerLink root;
      root.Bind(made.Node());
      SetRootNode(root);
    }
    PruneFinishedSources(true);
  }

  oScopedLock<oSpinLock> guard(gRegistryLock);
  gRegistry.Append(this);
}

omAnimInstance::~omAnimInstance() {
  {
    oScopedLock<oSpinLock> guard(gRegistryLock);
    for (uint32_t i = 0; i < gRegistry.Count(); ++i) {
      if (gRegistry[i] == this) {
        gRegistry.EraseAt(i);
        break;
      }
    }
  }
  BeginChanges();
  // Every node goes, in either mode: a source-list instance has nodes only
  // when a caller made them (GetRootNode, CreateNode), and they are its.
  // Each node leaves its parents and releases its children as it goes, so
  // the ones destroyed later find no dangling edge.
  root_ = nullptr;
  for (uint32_t i = 0; i < nodes_.Count(); ++i) delete nodes_[i];
  nodes_.Clear();
  PruneFinishedSources(false);
  nodes_.Free();
}

uint32_t omAnimInstance::RegisteredCount() {
  oScopedLock<oSpinLock> guard(gRegistryLock);
  return gRegistry.Count();
}

omAnimInstance* omAnimInstance::Registered(uint32_t index) {
  oScopedLock<oSpinLock> guard(gRegistryLock);
  return index < gRegistry.Count() ? gRegistry[index] : nullptr;
}

// --- Brackets --------------------------------------------------------------------

void omAnimInstance::BeginChanges() {
  for (uint32_t i = 0; i < nodes_.Count(); ++i) nodes_[i]->maskIndex = -1;
  ++changeDepth_;
}

void omAnimInstance::PruneFinishedSources(bool dropDeadRoot) {
  const uint32_t depth = changeDepth_;
  if (changeDepth_ > 0) --changeDepth_;
  if (depth != 1 || hierarchyMode_ == 0) return;
  if (dropDeadRoot && root_ != nullptr && root_->IsDead()) root_ = nullptr;

  // Live nodes first in their order, then the dead ones, which go.
  oArray<omAnimNode*> dead;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < nodes_.Count(); ++i) {
    omAnimNode* node = nodes_[i];
    if (node->IsDead()) {
      dead.Append(node);
    } else {
      nodes_[kept++] = node;
    }
  }
  while (nodes_.Count() > kept) nodes_.EraseAt(nodes_.Count() - 1);
  for (uint32_t i = 0; i < dead.Count(); ++i) delete dead[i];

  if (root_ != nullptr) {
    omAnimMaskScratch scratch;
    scratch.entries.reserve(nodes_.Count() * 2);
    BoneMask::Make(boneCount_, false, &graphBones_);
    BoneMask::Make(floatChannelCount_, false, &graphChannels_);
    root_->ComputeMasks(graphBones_, graphChannels_, scratch);
  }
}

// --- Nodes -----------------------------------------------------------------------

bool omAnimInstance::CreateNode(AnimListenerLink* link, AnimNodeCreatedListener* listener, const oSymbol& name,
                                uint32_t kind) {
  if (link == nullptr && listener == nullptr) return false;
  omAnimNode* node = omAnimNodePools::CreateNode(kind, this);
  if (node == nullptr) return false;
  if (nodes_.Append(node) == nullptr) {
    delete node;
    return false;
  }
  node->name = name;
  if (link != nullptr) link->Bind(node);
  if (listener != nullptr) listener->OnNodeCreated(node);
  return true;
}

bool omAnimInstance::PlayAnimation(AnimListenerLink* link, AnimNodeCreatedListener* listener, bool makeRoot,
                                   const oSymbol& name, uint32_t kind) {
  if (link == nullptr && listener == nullptr && !makeRoot) return false;
  AnimListenerLink made;
  if (!CreateNode(&made, listener, name, kind)) return false;
  if (link != nullptr) link->Bind(made.Node());
  return makeRoot ? SetRootNode(made) : true;
}

bool omAnimInstance::SetRootNode(const AnimListenerLink& link) {
  omAnimNode* node = link.Node();
  if (node == nullptr || node->Kind() != kAnimPoseNode) return false;
  if (root_ != nullptr && root_ != node) {
    omAnimNode* old = root_;
    old->MarkDead();
    while (!old->parents.IsEmpty()) {
      omAnimNode* parent = old->parents[0];
      if (!parent->RemoveChild(old) && !old->parents.IsEmpty() && old->parents[0] == parent) old->parents.EraseAt(0);
    }
    old->ReleaseChildren();
  }
  root_ = node;
  return true;
}

AnimListenerLink& omAnimInstance::GetRootNode(AnimListenerLink& out) {
  if (root_ != nullptr) {
    out.Bind(root_);
    return out;
  }
  BeginChanges();
  const oSymbol name{oStringA(kRootName)};
  AnimListenerLink made;
  PlayAnimation(&made, nullptr, true, name, kAnimPoseNode);
  PruneFinishedSources(true);
  out = made;
  return out;
}
