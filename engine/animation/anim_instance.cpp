/*
 * Runs one skeleton's animation from clock step to finished pose, fed either by a graph of nodes
 * under one root or by a priority-ordered list of sources; hierarchyMode_ picks which. Advance
 * moves the clocks, the request and kick methods post Animate jobs, and CalculateAnimation fills
 * the back buffers from those jobs. SwapBuffers then brings the result to the front and marks
 * every bone dirty again, so it must run after the jobs have ended. stateFlags records which jobs
 * the frame has posted, dirtyBones which bones still need evaluating. Root motion and events are
 * read from what the last Advance left behind.
 */
#include "engine/animation/anim_instance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/animation/anim_bone_override.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_node_ops.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/animation/anim_pose_buffers.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/animation/anim_source.h"
#include "engine/model/model_skeleton.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"

namespace {

// The registry of live instances.
oSpinLock gRegistryLock;
// Guarded by gRegistryLock. The pointers are not owned: the constructor adds an instance and the
// destructor takes it out.
oArray<omAnimInstance*> gRegistry;

const char kRootName[] = "omAnimManagerRoot";

}  // namespace

// Bones, float channels and flag channels are each tracked in a BoneMask of fixed capacity, so
// each of the three counts has to fit on its own.
bool omAnimInstance::Fits(const omModelSkeleton& skeleton) {
  return skeleton.NodeCount() <= BoneMask::kMaxBits && skeleton.FloatChannelCount() <= BoneMask::kMaxBits &&
         skeleton.FlagChannelCount() <= BoneMask::kMaxBits;
}

// Null comes back for a missing skeleton, one too large for the masks, or a failed allocation. The
// skeleton pointer is kept and read again on evaluation, so the skeleton must outlive the
// instance.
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
  // All bones start dirty and requested, so a kick before any explicit request covers the whole
  // skeleton. Flag defaults start set: a flag channel that nothing writes evaluates to 1.
  BoneMask::Make(boneCount_, true, &dirtyBones);
  BoneMask::Make(boneCount_, true, &requestedBones);
  BoneMask::Make(boneCount_, false, &frameBones);
  BoneMask::Make(floatChannelCount_, false, &floatChannelMask);
  BoneMask::Make(flagChannelCount_, true, &flagDefaults);
  BoneMask::Make(flagChannelCount_, false, &flagOverrideMask);
  BoneMask::Make(flagChannelCount_, false, &flagOverrideValues);
  BoneMask::Make(boneCount_, false, &graphBones_);
  BoneMask::Make(floatChannelCount_, false, &graphChannels_);
  // This allocation may fail and leave a null pointer, which is why the posting, swapping and
  // matrix-reading methods test poseBuffers_ first.
  poseBuffers_ = new (std::nothrow) omAnimPoseBuffers(
      this, skeleton,
      omAnimPoseSource::kBoneMatrices | omAnimPoseSource::kFloatChannels | omAnimPoseSource::kFlagChannels);

  if (hierarchyMode_ != 0) {
    // The root is made inside a change bracket because closing the outermost bracket is what
    // computes the graph's bone and channel masks.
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

  // Registration comes last, so SwapRegistered on another thread cannot reach an instance that is
  // still being built.
  oScopedLock<oSpinLock> guard(gRegistryLock);
  gRegistry.Append(this);
}

omAnimInstance::~omAnimInstance() {
  {
    // Leaving the registry comes first: SwapRegistered holds the same lock for its whole pass, so
    // once this block ends no swap can touch the members destroyed below.
    oScopedLock<oSpinLock> guard(gRegistryLock);
    for (uint32_t i = 0; i < gRegistry.Count(); ++i) {
      if (gRegistry[i] == this) {
        gRegistry.EraseAt(i);
        break;
      }
    }
  }
  // The bracket stays open during the teardown. When it closes, root_ is null and nodes_ is empty,
  // so the prune has nothing to delete and computes no masks.
  BeginChanges();
  for (omAnimRingNode* ring : {&sources_, &pendingSources_}) {
    // Sources still pending are freed along with the active ones. Each is unlinked before
    // deletion, which also moves ring->next on and ends the loop.
    while (!ring->IsEmpty()) {
      omAnimRingNode* node = ring->next;
      node->Splice();
      delete omAnimSource::FromLink(node);
    }
  }
  // Every node goes, in either mode: a source-list instance has nodes only
  // when a caller made them (GetRootNode, CreateNode), and they are its.
  // Each node leaves its parents and releases its children as it goes, so
  // the ones destroyed later find no dangling edge.
  root_ = nullptr;
  for (uint32_t i = 0; i < nodes_.Count(); ++i) delete nodes_[i];
  nodes_.Clear();
  PruneFinishedSources(false);
  nodes_.Free();
  // The model layer may still hold the buffers; without an owner they
  // ignore bone requests.
  if (poseBuffers_ != nullptr) {
    poseBuffers_->owner = nullptr;
    poseBuffers_->Release();
  }
}

uint32_t omAnimInstance::RegisteredCount() {
  oScopedLock<oSpinLock> guard(gRegistryLock);
  return gRegistry.Count();
}

// An index past the end gives null, so a caller can walk upwards while the count changes. The lock
// covers only the lookup; the caller must keep the instance from being destroyed while using the
// pointer.
omAnimInstance* omAnimInstance::Registered(uint32_t index) {
  oScopedLock<oSpinLock> guard(gRegistryLock);
  return index < gRegistry.Count() ? gRegistry[index] : nullptr;
}

// --- Brackets --------------------------------------------------------------------

void omAnimInstance::BeginChanges() {
  for (uint32_t i = 0; i < nodes_.Count(); ++i) nodes_[i]->maskIndex = -1;
  // Brackets may nest, and only the close that brings the depth back to zero does any pruning.
  ++changeDepth_;
}

void omAnimInstance::PruneFinishedSources(bool dropDeadRoot) {
  // The depth is read before the decrement, so the outermost close sees 1. An inner close sees 2
  // or more and an unmatched one sees 0; both return early. In source-list mode every close
  // returns here, so dead nodes stay until the destructor.
  const uint32_t depth = changeDepth_;
  if (changeDepth_ > 0) --changeDepth_;
  if (depth != 1 || hierarchyMode_ == 0) return;
  // A dead root is about to be deleted with the other dead nodes, so root_ must let go of it
  // first. The destructor passes false, having already cleared root_.
  if (dropDeadRoot && root_ != nullptr && root_->IsDead()) root_ = nullptr;

  // Live nodes first in their order, then the dead ones, which go.
  oArray<omAnimNode*> dead;
  // Compacts in place; kept never passes i, so no unread entry is overwritten. With live A, dead
  // B, live C, C moves to slot 1 and the list is cut to two.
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
  // Deletion waits until nodes_ has been trimmed, so the list never names a destroyed node while
  // the node destructors run.
  for (uint32_t i = 0; i < dead.Count(); ++i) delete dead[i];

  if (root_ != nullptr) {
    omAnimMaskScratch scratch;
    scratch.entries.reserve(nodes_.Count() * 2);
    // Both masks start again from clear, so bits that only a pruned node accounted for do not
    // linger.
    BoneMask::Make(boneCount_, false, &graphBones_);
    BoneMask::Make(floatChannelCount_, false, &graphChannels_);
    root_->ComputeMasks(graphBones_, graphChannels_, scratch);
  }
}

// --- Nodes -----------------------------------------------------------------------

bool omAnimInstance::CreateNode(AnimListenerLink* link, AnimNodeCreatedListener* listener, const oSymbol& name,
                                uint32_t kind) {
  // Someone has to receive the node, through the link or the listener; otherwise no caller would
  // learn of it.
  if (link == nullptr && listener == nullptr) return false;
  omAnimNode* node = omAnimNodePools::CreateNode(kind, this);
  if (node == nullptr) return false;
  // nodes_ owns the node once the append succeeds. Until then it belongs to this method, which
  // deletes it when the append fails.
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
  // A local link catches the node even when the caller passed none, since SetRootNode needs one.
  // False can also mean that the node was made but its kind was refused as a root; it then still
  // belongs to the instance.
  AnimListenerLink made;
  if (!CreateNode(&made, listener, name, kind)) return false;
  if (link != nullptr) link->Bind(made.Node());
  return makeRoot ? SetRootNode(made) : true;
}

// Only a pose node can be root. The previous root is marked dead and cut out of the graph, but not
// deleted: that happens when the next outermost bracket closes. Setting the current root again
// changes nothing.
bool omAnimInstance::SetRootNode(const AnimListenerLink& link) {
  omAnimNode* node = link.Node();
  if (node == nullptr || node->Kind() != kAnimPoseNode) return false;
  if (root_ != nullptr && root_ != node) {
    omAnimNode* old = root_;
    old->MarkDead();
    while (!old->parents.IsEmpty()) {
      omAnimNode* parent = old->parents[0];
      // If RemoveChild reports failure and the same parent still heads the list, the entry is
      // dropped by hand. Without that the loop would meet the same parent forever.
      if (!parent->RemoveChild(old) && !old->parents.IsEmpty() && old->parents[0] == parent) old->parents.EraseAt(0);
    }
    old->ReleaseChildren();
  }
  root_ = node;
  return true;
}

// Makes the root on first demand, in its own bracket so that the masks get computed in graph mode.
// If creation fails, out receives the empty link.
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

// --- The frame cycle ---------------------------------------------------------------

namespace {

// Dirty-bone words are cleared by the Animate jobs of one frame, which may
// run at once on disjoint bones.
void AtomicClearBit(BoneMask& mask, uint32_t bit) {
  // The clear has to be one atomic operation because bones of different jobs can share a word:
  // bone 37 is bit 5 of word 1, next to bone 38. A plain read and write could bring back a bit
  // another job had just cleared.
  std::atomic_ref<uint32_t>(mask.words[bit / 32]).fetch_and(~(1u << (bit % 32)), std::memory_order_relaxed);
}

bool AtomicTestBit(const BoneMask& mask, uint32_t bit) {
  return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(mask.words[bit / 32])).load(std::memory_order_relaxed) >>
              (bit % 32) &
          1) != 0;
}

bool AtomicAny(const BoneMask& mask) {
  for (uint32_t w = 0; w < mask.WordCount(); ++w) {
    if ((std::atomic_ref<uint32_t>(const_cast<uint32_t&>(mask.words[w])).load(std::memory_order_relaxed) &
         mask.ValidBits(w)) != 0) {
      return true;
    }
  }
  return false;
}

// A contribution at or below this weight is skipped. The same margin decides when the upper layers
// have used up the whole weight and the lower ones can be ignored.
constexpr float kSourceWeightEpsilon = 0.01f;

omAnimQuat Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

}  // namespace

const float* omAnimInstance::FrontBoneMatrices() const {
  return poseBuffers_ != nullptr ? poseBuffers_->frontBoneMatrices : nullptr;
}

void omAnimInstance::Advance(float dt) {
  lastDt = dt;
  activeCounts[kActivePhysics] = activeCounts[kActiveLeaves] = activeCounts[kActiveIK] = 0;
  // The id skips 0 when it wraps: after 0xFFFFFFFF comes 1, so no update ever carries id 0.
  if (++activeCounts[kUpdateId] == 0) activeCounts[kUpdateId] = 1;
  if (hierarchyMode_ != 0) {
    SourceAdvance(dt);
  } else {
    AdvanceSources(dt);
  }
  if (activeCounts[kActivePhysics] != 0 || activeCounts[kActiveLeaves] != 0 || activeCounts[kActiveIK] != 0 ||
      !sources_.IsEmpty()) {
    channelState = 2;
  }
}

void omAnimInstance::SourceAdvance(float dt) {
  for (omAnimPhaseChannel& channel : phaseChannels) {
    // The step is worked out before the nodes advance, while the phase itself moves only after
    // them. A dt of 0.5 at rate 1 over a length of 2 gives a delta of 0.25. A length of zero or
    // less gives no step instead of a division by zero.
    if ((channel.phaseFlags & omAnimPhaseChannel::kPaused) != 0 || channel.target == 0) continue;
    channel.delta = channel.length > 0.0f ? dt * channel.rate / channel.length : 0.0f;
    channel.phaseFlags |= omAnimPhaseChannel::kStepped;
  }
  if (nodes_.IsEmpty()) return;
  if (root_ != nullptr) {
    if (const omAnimNodeOps* ops = omAnimNodeOpsOf(root_->Kind())) ops->MarkActive(root_, activeCounts, true);
    // A follower need not be reachable from the root. If its leader was marked in this update and
    // it was not, it is marked here and counts towards the same totals.
    for (const auto& [leader, follower] : followerPairs) {
      if (leader == nullptr || follower == nullptr) continue;
      const uint32_t id = activeCounts[kUpdateId];
      if (leader->lastUpdateId == id && follower->lastUpdateId != id) {
        omAnimNodeOpsOf(follower->Kind())->MarkActive(follower, activeCounts, true);
      }
    }
  }
  for (omAnimNode* node : pendingMarks) {
    // These nodes are marked against a copy of the counts: they get the current update id but
    // leave the instance's activity totals unchanged.
    uint32_t counts[4] = {activeCounts[0], activeCounts[1], activeCounts[2], activeCounts[3]};
    if (node != nullptr) omAnimNodeOpsOf(node->Kind())->MarkActive(node, counts, true);
  }
  pendingMarks.clear();
  for (uint32_t i = 0; i < nodes_.Count(); ++i) {
    if (const omAnimNodeOps* ops = omAnimNodeOpsOf(nodes_[i]->Kind())) ops->Advance(nodes_[i], dt);
  }
  // The reversed flip lives in the frame conversion (omAnimPositionToFrames
  // under the reversed flag), so a channel's phase runs 0 to 1 either way.
  for (omAnimPhaseChannel& channel : phaseChannels) {
    if ((channel.phaseFlags & omAnimPhaseChannel::kStepped) != 0 && channel.target != 0) {
      // From phase 0.9 and delta 0.25, s is 1.15: a clamped channel stops at 1.0, a looping one
      // goes on from 0.15.
      const float s = channel.phase + channel.delta;
      channel.phase = (channel.phaseFlags & omAnimPhaseChannel::kClamp) != 0 ? std::min(s, 1.0f) : s - std::trunc(s);
    }
    // Both marks last for one Advance and are cleared on paused channels too.
    channel.phaseFlags &= ~(omAnimPhaseChannel::kPhaseSet | omAnimPhaseChannel::kStepped);
  }
}

void omAnimInstance::AdvanceSources(float dt) {
  const bool added = !pendingSources_.IsEmpty();
  // New sources join the active list only here, so PlaySource never changes the list that
  // evaluation walks. They keep the order in which they were started.
  while (!pendingSources_.IsEmpty()) {
    omAnimRingNode* node = pendingSources_.next;
    node->Splice();
    node->InsertTail(&sources_);
  }
  for (omAnimRingNode* node = sources_.next; node != &sources_;) {
    omAnimRingNode* following = node->next;
    omAnimSource* source = omAnimSource::FromLink(node);
    // A source found finished is removed before stepping. One that finishes in the Advance below
    // stays listed until the next call, so DispatchEvents can still scan its last stretch, while
    // blending and root motion skip it.
    if (source->IsFinished()) {
      node->Splice();
      delete source;
    } else {
      source->Advance(dt);
      source->sampler.SetPosition(source->playback.newPos);
      ++activeCounts[kActiveLeaves];
    }
    node = following;
  }
  // The order is rebuilt only when sources were added. BlendBone and GatherRootMotion treat a run
  // of equal priorities as one layer, so equal priorities must be adjacent. With 5 and 2 listed, a
  // new 5 goes between them.
  if (!added) return;
  // A stable insertion sort by priority, highest first.
  std::vector<omAnimRingNode*> order;
  for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) order.push_back(node);
  for (size_t i = 1; i < order.size(); ++i) {
    omAnimRingNode* moving = order[i];
    size_t j = i;
    while (j > 0 && omAnimSource::FromLink(order[j - 1])->priority < omAnimSource::FromLink(moving)->priority) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = moving;
  }
  sources_.ResetEmpty();
  for (omAnimRingNode* node : order) node->InsertTail(&sources_);
}

bool omAnimInstance::PlaySource(omAnimSource** handle, const omAnimation* anim, const SourceParams& params,
                                const char* eventName) {
  // Animations that are missing, not ready or without frames are turned away here, before a source
  // exists. An accepted source contributes nothing until the next Advance moves it out of the
  // pending ring.
  if (anim == nullptr || (anim->animFlags & omAnimation::kReady) == 0 || anim->frameCount < 1) return false;
  auto* source = new (std::nothrow) omAnimSource(skeleton_, anim, params, eventName);
  if (source == nullptr) return false;
  if (handle != nullptr) source->AddHandle(handle);
  source->link.InsertTail(&pendingSources_);
  return true;
}

// Counts the active ring only; a source started since the last Advance is not in it yet.
uint32_t omAnimInstance::ActiveSourceCount() const {
  uint32_t count = 0;
  for (const omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) ++count;
  return count;
}

omAnimSource* omAnimInstance::ActiveSource(uint32_t index) const {
  for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) {
    if (index-- == 0) return omAnimSource::FromLink(node);
  }
  return nullptr;
}

// Asks for the first count bones, cut to the skeleton's size; level is ignored. kBonesRequested is
// also what lets the next swap mark the front buffer as holding a pose.
void omAnimInstance::RequestBones(int32_t /*level*/, uint32_t count) {
  if ((stateFlags & kDisabled) != 0) return;
  stateFlags |= kBonesRequested;
  BoneMask mask;
  BoneMask::Make(boneCount_, false, &mask);
  for (uint32_t b = 0; b < count && b < boneCount_; ++b) mask.Set(b);
  RequestBoneMask(mask);
}

void omAnimInstance::PostAnimate(const BoneMask& mask, uint32_t queue, uint32_t dependency) {
  omAnimScheduler* scheduler = omAnimCurrentScheduler();
  // Without a scheduler or buffers nothing is posted, although the callers have already set their
  // flags. The job receives the back buffer pointers as they are now, so the buffers must not be
  // swapped until it has ended.
  if (scheduler == nullptr || poseBuffers_ == nullptr) return;
  scheduler->PostAnimate(this, mask, poseBuffers_->BackBoneMatrices(), poseBuffers_->BackFloats(),
                         poseBuffers_->BackFlags(), queue, dependency);
}

void omAnimInstance::RequestBoneMask(const BoneMask& mask) {
  // The frame's first request posts its whole mask, a later one only the bones that requestedBones
  // lacks: after bones 0 to 9, a request for 0 to 19 posts 10 to 19. That job names a dependency
  // because its bones may have parents in the first job, whose matrices must be written before
  // they are multiplied in.
  if ((stateFlags & kFullJobPosted) != 0) {
    BoneMask added;
    added.CopyFrom(mask);
    added.Subtract(requestedBones);
    if (added.Any()) {
      stateFlags |= kFollowUpChained;
      PostAnimate(added, 2, 2);
    }
  } else {
    stateFlags |= kFullJobPosted;
    requestedBones.CopyFrom(mask);
    PostAnimate(requestedBones, 2, omAnimScheduler::kNoDependency);
  }
  stateFlags |= kRequestPosted;
}

void omAnimInstance::KickAnimation() {
  // Frame bones and requested bones go into one job. With no frame bones, the last requested mask
  // is posted again, provided the front buffer holds a requested pose and no job has gone out this
  // frame; requestedBones therefore survives the swap.
  if (frameBones.Any()) {
    frameBones.UnionWith(requestedBones);
    stateFlags |= kFrameJobPosted;
    PostAnimate(frameBones, 1, omAnimScheduler::kNoDependency);
  } else if ((stateFlags & kFrontHoldsPose) != 0 && (stateFlags & (kFrameJobPosted | kFullJobPosted)) == 0) {
    stateFlags |= kFullJobPosted;
    PostAnimate(requestedBones, 2, omAnimScheduler::kNoDependency);
  }
}

void omAnimInstance::EvaluateChannels(float* floats, uint8_t* flags) {
  if (flagChannelCount_ != 0 && flags != nullptr) {
    for (uint32_t c = 0; c < flagChannelCount_; ++c) flags[c] = flagDefaults.Test(c) ? 1 : 0;
    if (hierarchyMode_ != 0) {
      omAnimEvaluateFlags(root_, flags);
    } else {
      std::vector<uint8_t> values;
      for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) {
        omAnimSource* source = omAnimSource::FromLink(node);
        const omAnimation& anim = *source->anim;
        const uint8_t* map = anim.flagMap.Get();
        if (source->IsFinished() || !(source->weight > 0.0f) || map == nullptr || anim.flagChannelCount == 0) continue;
        values.assign(anim.flagChannelCount, 0);
        source->sampler.ops->Flags(source->sampler.Channel(0), values.data(), anim.flagChannelCount);
        for (uint32_t i = 0; i < anim.flagChannelCount; ++i) {
          const int32_t c = source->FlagChannelOfSlot(map[i]);
          if (c >= 0 && static_cast<uint32_t>(c) < flagChannelCount_) flags[c] = values[i] != 0 ? 1 : 0;
        }
      }
    }
    // Overrides are applied after the defaults and the animated values, so they win over both.
    for (uint32_t c = 0; c < flagChannelCount_; ++c) {
      if (flagOverrideMask.Test(c)) flags[c] = flagOverrideValues.Test(c) ? 1 : 0;
    }
  }
  if (floatChannelCount_ != 0 && floats != nullptr) {
    for (uint32_t c = 0; c < floatChannelCount_; ++c) {
      // Channels in floatChannelMask are left as the buffer has them, here and in both branches
      // below. The rest start at zero, and in source-list mode they receive a plain weighted sum:
      // 2.0 at weight 0.5 plus 4.0 at 0.25 gives 2.0.
      if (!floatChannelMask.Test(c)) floats[c] = 0.0f;
    }
    if (hierarchyMode_ != 0) {
      std::vector<float> scratch(floatChannelCount_, 0.0f);
      omAnimEvaluateFloats(root_, scratch.data());
      for (uint32_t c = 0; c < floatChannelCount_; ++c) {
        if (!floatChannelMask.Test(c)) floats[c] = scratch[c];
      }
    } else {
      std::vector<float> scratch(floatChannelCount_, 0.0f);
      std::vector<float> values;
      for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) {
        omAnimSource* source = omAnimSource::FromLink(node);
        const omAnimation& anim = *source->anim;
        const uint8_t* map = anim.floatMap.Get();
        if (source->IsFinished() || map == nullptr || anim.floatChannelCount == 0) continue;
        values.assign(anim.floatChannelCount, 0.0f);
        const omAnimChannel channel = source->sampler.Channel(0);
        if (source->sampler.Blends()) {
          source->sampler.ops->FloatsLerp(channel, values.data(), anim.floatChannelCount);
        } else {
          source->sampler.ops->Floats(channel, values.data(), anim.floatChannelCount);
        }
        for (uint32_t i = 0; i < anim.floatChannelCount; ++i) {
          // The float map holds two bytes per channel and the second one names the slot; the flag
          // map has one byte per channel. A slot that leads to no channel of this skeleton is
          // skipped.
          const int32_t c = source->FloatChannelOfSlot(map[2 * i + 1]);
          if (c >= 0 && static_cast<uint32_t>(c) < floatChannelCount_) scratch[c] += values[i] * source->weight;
        }
      }
      for (uint32_t c = 0; c < floatChannelCount_; ++c) {
        if (!floatChannelMask.Test(c)) floats[c] += scratch[c];
      }
    }
  }
}

void omAnimInstance::BlendBone(uint32_t bone, omAnimQuat& rotation, omAnimVector& position) const {
  // The bind pose takes eight floats per bone, position at 0 to 2 and rotation at 4 to 7, so bone
  // 3 starts at float 24. Without a bind pose the identity rotation and a zero position stand in.
  const float* bind = bindPose != nullptr ? bindPose + 8 * bone : nullptr;
  const omAnimQuat bindRotation = bind != nullptr ? omAnimQuat{bind[4], bind[5], bind[6], bind[7]} : Identity();
  const omAnimVector bindPosition = bind != nullptr ? omAnimVector{bind[0], bind[1], bind[2], 0.0f} : omAnimVector{};

  struct Contribution {
    omAnimQuat rotation;
    omAnimVector position;
    float weight;
  };
  // The bone as the source reads it.
  auto read = [&](const omAnimSource& source, bool additive, Contribution& out) {
    const bool mirrored = (source.playback.playFlags & omAnimPlayback::kMirrored) != 0;
    return omAnimReadBone(*source.anim, source.sampler, source.trackMap, source.playback.sample, bone, additive,
                          bindRotation, bindPosition, &out.rotation, &out.position,
                          mirrored ? source.skeleton : nullptr);
  };
  auto boneWeight = [&](const omAnimSource& source) {
    return source.boneWeights != nullptr ? source.boneWeights[bone] : 1.0f;
  };

  // Base layers, highest priority first, each taking what the layers above
  // left.
  std::vector<Contribution> base;
  // The share of the bone not yet claimed. A top layer of weight 0.6 leaves 0.4; a layer of 0.5
  // below it then gets 0.5 * 0.4 = 0.2, and the last 0.2 goes to the bind pose at the end.
  float remaining = 1.0f;
  for (omAnimRingNode* node = sources_.next; node != &sources_;) {
    const int32_t layer = omAnimSource::FromLink(node)->priority;
    const size_t layerStart = base.size();
    float sum = 0.0f;
    for (; node != &sources_ && omAnimSource::FromLink(node)->priority == layer; node = node->next) {
      const omAnimSource& source = *omAnimSource::FromLink(node);
      if (source.IsFinished() || source.IsAdditive()) continue;
      const float e = source.weight * remaining * boneWeight(source);
      if (!(e > kSourceWeightEpsilon)) continue;
      Contribution c{};
      // A failed read adds nothing to sum, so the share this source would have taken stays open
      // for the layers below.
      if (!read(source, false, c)) continue;
      c.weight = e;
      base.push_back(c);
      sum += e;
    }
    if (base.size() == layerStart) continue;
    if (remaining - sum <= kSourceWeightEpsilon) {
      // The layer fills or overfills what was left, so it is scaled to fit exactly. Two sources at
      // 0.8 with 1.0 remaining sum to 1.6 and become 0.5 each; lower layers are not read. The sum
      // cannot be zero, as each entry passed the epsilon.
      for (size_t i = layerStart; i < base.size(); ++i) base[i].weight *= remaining / sum;
      remaining = 0.0f;
      break;
    }
    remaining -= sum;
  }
  if (base.empty()) {
    rotation = bindRotation;
    position = bindPosition;
  } else {
    rotation = base[0].rotation;
    position = base[0].position;
    float total = base[0].weight;
    for (size_t i = 1; i < base.size(); ++i) {
      const float w = base[i].weight;
      // Each rotation enters by its part of the weight so far: 0.2 joining 0.6 blends in by 0.2 /
      // 0.8 = 0.25.
      rotation = omAnimRotationLerp(rotation, base[i].rotation, w / (total + w));
      total += w;
      position.x += w * (base[i].position.x - position.x);
      position.y += w * (base[i].position.y - position.y);
      position.z += w * (base[i].position.z - position.z);
    }
  }

  // Additive layers over the base.
  bool anyAdditive = false;
  omAnimQuat delta = Identity();
  float additiveTotal = 0.0f;
  for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) {
    const omAnimSource& source = *omAnimSource::FromLink(node);
    if (source.IsFinished() || !source.IsAdditive()) continue;
    const float w = source.weight * boneWeight(source);
    if (!(w > kSourceWeightEpsilon)) continue;
    Contribution c{};
    if (!read(source, true, c)) continue;
    // Additive rotations are first averaged among themselves by weight. The average is then scaled
    // from the identity by their total weight and multiplied onto the base once.
    delta = anyAdditive ? omAnimRotationLerp(delta, c.rotation, w / (additiveTotal + w)) : c.rotation;
    anyAdditive = true;
    additiveTotal += w;
    position.x += w * (c.position.x - position.x);
    position.y += w * (c.position.y - position.y);
    position.z += w * (c.position.z - position.z);
  }
  if (anyAdditive) rotation = omAnimQuatMultiply(rotation, omAnimRotationLerp(Identity(), delta, additiveTotal));

  // Whatever share no base layer claimed is given to the bind pose. This comes after the additive
  // step, so the additive result is drawn towards the bind pose as well. An empty base already is
  // the bind pose.
  if (!base.empty() && remaining > kSourceWeightEpsilon) {
    rotation = omAnimRotationLerp(rotation, bindRotation, remaining);
    position.x += remaining * (bindPosition.x - position.x);
    position.y += remaining * (bindPosition.y - position.y);
    position.z += remaining * (bindPosition.z - position.z);
  }
}

void omAnimInstance::CalculateAnimation(const BoneMask& mask, float* matrices, float* floats, uint8_t* flags) {
  // channelState is 2 while the channels wait for evaluation, 1 once a job has claimed them, and 0
  // when no dirty bone is left. Several jobs may arrive together; the exchange lets exactly one of
  // them evaluate the channels.
  uint32_t expected = 2;
  if (std::atomic_ref<uint32_t>(channelState).compare_exchange_strong(expected, 1)) EvaluateChannels(floats, flags);
  if (std::atomic_ref<uint32_t>(channelState).load() != 0 && boneCount_ != 0 && matrices != nullptr &&
      AtomicAny(dirtyBones)) {
    auto* out = reinterpret_cast<omAnimMatrix*>(matrices);
    const uint8_t* parents = skeleton_->Parents();
    if (hierarchyMode_ != 0 && root_ != nullptr && root_->Kind() == kAnimPoseNode) {
      // Two Animate jobs of one frame may meet here: the root's cache is
      // filled by one at a time.
      std::lock_guard<std::mutex> guard(evaluationLock_);
      // The snapshot is taken under the lock, so it already shows the bones an earlier job
      // finished.
      BoneMask dirty;
      dirty.bitCount = dirtyBones.bitCount;
      for (uint32_t w = 0; w < BoneMask::kWords; ++w) {
        dirty.words[w] = std::atomic_ref<uint32_t>(dirtyBones.words[w]).load(std::memory_order_relaxed);
      }
      const uint32_t id = activeCounts[kUpdateId];
      // Followers whose leader took part in this update are filled before the root, each only for
      // the dirty bones in its own mask.
      for (const auto& [leader, follower] : followerPairs) {
        if (leader == nullptr || follower == nullptr || leader->lastUpdateId != id) continue;
        if (follower->Kind() != kAnimPoseNode) continue;
        auto* pose = static_cast<PoseNode*>(follower);
        BoneMask wanted;
        wanted.CopyFrom(dirty);
        wanted.IntersectWith(pose->boneMask);
        pose->Fill(wanted);
      }
      auto* root = static_cast<PoseNode*>(root_);
      root->Fill(dirty);
      for (uint32_t b = 0; b < boneCount_; ++b) {
        // The root was filled for every dirty bone, but only this job's bones are marked done; the
        // others stay dirty for the job that was asked for them.
        if (mask.Test(b)) AtomicClearBit(dirtyBones, b);
      }
      for (uint32_t b = 0; b < boneCount_; ++b) out[b] = root->ModelMatrix(b);
    } else if (hierarchyMode_ == 0) {
      for (uint32_t b = 0; b < boneCount_; ++b) {
        if (!AtomicTestBit(dirtyBones, b) || !mask.Test(b)) continue;
        AtomicClearBit(dirtyBones, b);
        omAnimQuat rotation;
        omAnimVector position;
        BlendBone(b, rotation, position);
        const omAnimMatrix local = omAnimRigidMatrix(rotation, position.x, position.y, position.z);
        const uint32_t parent = parents != nullptr ? parents[b] : 255;
        // Bones are built in ascending order, so a parent with a lower index is already in model
        // space, written by this job or an earlier one. A parent index not below b makes the bone
        // a root. The local matrix stands on the left because vectors are rows.
        out[b] = parent < b ? omAnimMatrixMultiply(local, out[parent]) : local;
      }
    }
  }
  if (!AtomicAny(dirtyBones)) std::atomic_ref<uint32_t>(channelState).store(0);
  // Set after the matrices are written. It tells SwapBuffers that there is something to swap and
  // GetBoneMatrix that the back buffer is the newer one.
  std::atomic_ref<uint8_t>(resultsReady).store(1);
}

void omAnimInstance::SwapBuffers() {
  // If no job has delivered, the buffers are not swapped and the front keeps its earlier pose. A
  // disabled instance drops the result instead of showing it.
  if (resultsReady != 0) {
    if ((stateFlags & kDisabled) != 0) {
      stateFlags &= ~(kBonesRequested | kFrontHoldsPose);
    } else {
      if (poseBuffers_ != nullptr) poseBuffers_->Swap();
      // kFrontHoldsPose is derived from kBonesRequested, so this has to come before the request
      // flags are cleared below.
      stateFlags =
          (stateFlags & ~kFrontHoldsPose) | ((stateFlags & kBonesRequested) != 0 ? uint32_t{kFrontHoldsPose} : 0u);
    }
    stateFlags &= ~(kBonesRequested | kPostPhysicsIssued | kFrameJobPosted | kFullJobPosted | 0x100u | kRequestPosted |
                    kFollowUpChained);
    resultsReady = 0;
  }
  // Done with or without a swap: channels and bones are all due again for the next frame.
  channelState = 2;
  BoneMask::Make(boneCount_, true, &dirtyBones);
}

void omAnimInstance::SwapAll() {
  // Running jobs write through back buffer pointers taken when they were posted, so they have to
  // end before any instance swaps.
  if (omAnimScheduler* scheduler = omAnimCurrentScheduler()) scheduler->WaitAnimate(2);
  SwapRegistered();
}

void omAnimInstance::SwapRegistered() {
  // The lock is held for the whole pass, so an instance being destroyed on another thread waits in
  // its destructor until its swap is over.
  oScopedLock<oSpinLock> guard(gRegistryLock);
  for (uint32_t i = 0; i < gRegistry.Count(); ++i) gRegistry[i]->SwapBuffers();
}

void omAnimInstance::GetBoneMatrix(float* out, uint32_t bone) const {
  const omAnimMatrix identity = omAnimMatrix::Identity();
  const float* source = &identity.m[0][0];
  if (poseBuffers_ != nullptr && bone < boneCount_) {
    // Between evaluation and swap the back buffer holds the newest pose, so it is read first. A
    // matrix takes 16 floats, so bone 2 starts at float 32; an unknown bone or a missing buffer
    // gives the identity.
    const float* buffer = resultsReady != 0 ? poseBuffers_->BackBoneMatrices() : poseBuffers_->frontBoneMatrices;
    if (buffer != nullptr) source = buffer + 16 * bone;
  }
  std::memcpy(out, source, 16 * sizeof(float));
}

// --- Root motion and events ----------------------------------------------------------

void omAnimInstance::GatherRootMotion(float out[4]) {
  if (hierarchyMode_ != 0) {
    // The stored motion is handed over and zeroed, so a second call cannot deliver it twice. The
    // root then adds the graph's motion on top.
    for (int i = 0; i < 4; ++i) {
      out[i] = rootMotion[i];
      rootMotion[i] = 0.0f;
    }
    if (root_ != nullptr) root_->AccumulateRootMotion(1.0f, out);
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  auto add = [out](const omAnimVector& delta, float w) {
    out[0] += w * delta.x;
    out[1] += w * delta.y;
    out[2] += w * delta.z;
    out[3] += w * delta.w;
  };
  float remaining = 1.0f;
  for (omAnimRingNode* node = sources_.next; node != &sources_;) {
    const int32_t layer = omAnimSource::FromLink(node)->priority;
    std::vector<std::pair<const omAnimSource*, float>> contributors;
    float sum = 0.0f;
    for (; node != &sources_ && omAnimSource::FromLink(node)->priority == layer; node = node->next) {
      const omAnimSource& source = *omAnimSource::FromLink(node);
      if (source.IsFinished() || source.IsAdditive()) continue;
      const float w = source.weight * remaining;
      if (!(w > kSourceWeightEpsilon)) continue;
      contributors.emplace_back(&source, w);
      sum += w;
    }
    if (contributors.empty()) continue;
    // Layers share the weight as in BlendBone, but without bone weights, and an unclaimed share
    // adds no motion: a lone source at 0.5 that moved 2 units yields 1.
    const bool last = remaining - sum < kSourceWeightEpsilon;
    for (const auto& [source, w] : contributors) add(source->playback.motionDelta, last ? w * remaining / sum : w);
    if (last) break;
    remaining -= sum;
  }
  for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) {
    const omAnimSource& source = *omAnimSource::FromLink(node);
    // Additive sources count by their own weight, outside the budget the base layers share.
    if (!source.IsFinished() && source.IsAdditive() && source.weight > kSourceWeightEpsilon) {
      add(source.playback.motionDelta, source.weight);
    }
  }
}

void omAnimInstance::TakeRootMotion(float* out) {
  // This kicks the animation only when physics nodes are active, and the last line of
  // ApplyRootMotion only when none are, so the two do not both kick the same frame.
  if ((stateFlags & kDisabled) != 0 || activeCounts[kActivePhysics] == 0) {
    if (out != nullptr) std::fill_n(out, 4, 0.0f);
    return;
  }
  if (out != nullptr) GatherRootMotion(out);
  KickAnimation();
}

void omAnimInstance::ApplyRootMotion(float* out, AnimRootMotionTarget* target) {
  if ((stateFlags & kDisabled) != 0) {
    const float zero[4] = {};
    if (out != nullptr) std::copy_n(zero, 4, out);
    if (target != nullptr) target->TakeRootMotion(zero);
    return;
  }
  if (out != nullptr || target != nullptr) {
    float motion[4] = {};
    // With no active leaves the motion is reported as zero and rootMotion is not drained.
    if (activeCounts[kActiveLeaves] != 0) GatherRootMotion(motion);
    if (out != nullptr) std::copy_n(motion, 4, out);
    if (target != nullptr) target->TakeRootMotion(motion);
  }
  if (boneOverride != nullptr) std::copy_n(boneOverride->motionVector, 4, overrideVector);
  DispatchEvents();
  if ((stateFlags & (kPostPhysicsAsk | kPostPhysicsKeep)) != 0) {
    // kPostPhysicsAsk is spent by this one job, while kPostPhysicsKeep stays set and brings the
    // job back on every call.
    stateFlags = (stateFlags & ~kPostPhysicsAsk) | kPostPhysicsIssued;
    BoneMask mask;
    // With an override, the job covers the requested, frame and simulated bones; without one, the
    // whole skeleton.
    if (boneOverride != nullptr) {
      mask.CopyFrom(requestedBones);
      mask.UnionWith(frameBones);
      mask.UnionWith(boneOverride->simulatedBones);
    } else {
      BoneMask::Make(boneCount_, true, &mask);
    }
    PostAnimate(mask, 0, omAnimScheduler::kNoDependency);
    return;
  }
  if (activeCounts[kActivePhysics] == 0) KickAnimation();
}

void omAnimInstance::AddEventListener(uint16_t eventId, AnimEventCallback* callback, void* context) {
  if (callback != nullptr) eventListeners_[eventId].push_back({callback, context});
}

// While a callback is set it receives every event and the listeners by id are not called. A null
// callback turns it off again.
void omAnimInstance::SetCatchAllEvents(AnimEventCallback* callback, void* context) {
  catchAllEvents_ = callback != nullptr ? 1 : 0;
  catchAll_ = {callback, context};
}

// The key is matched against a record's param2, not its event id. Several handlers may share one
// key.
void omAnimInstance::AddEventHandler(uint16_t key, AnimEventHandler* handler) {
  if (handler != nullptr) eventHandlers_.emplace_back(key, handler);
}

// Quicksort by event id down to 15 records, then insertion sort. Above 15 records the order within
// one id is not preserved.
void omAnimInstance::SortEvents(AnimEventRecord* records, uint32_t count) {
  while (count > 15) {
    // The median of the first, middle and last ids is the pivot.
    const uint16_t a = records[0].eventId;
    const uint16_t b = records[count / 2].eventId;
    const uint16_t c = records[count - 1].eventId;
    // For ids 7, 2 and 5 this is max(2, min(7, 5)) = 5. A median of three also ensures that both
    // scans stop inside the array and that neither side of the split is empty.
    const uint16_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    uint32_t i = 0;
    uint32_t j = count - 1;
    for (;;) {
      while (records[i].eventId < pivot) ++i;
      while (records[j].eventId > pivot) --j;
      if (i >= j) break;
      std::swap(records[i], records[j]);
      ++i;
      --j;
    }
    // Records up to j are at most the pivot, those after it at least the pivot. Recursing only
    // into the smaller side keeps the stack depth logarithmic in the count.
    const uint32_t split = j + 1;
    // The smaller side recursively, the larger one in the loop.
    if (split < count - split) {
      SortEvents(records, split);
      records += split;
      count -= split;
    } else {
      SortEvents(records + split, count - split);
      count = split;
    }
  }
  for (uint32_t i = 1; i < count; ++i) {
    const AnimEventRecord moving = records[i];
    uint32_t k = i;
    while (k > 0 && records[k - 1].eventId > moving.eventId) {
      records[k] = records[k - 1];
      --k;
    }
    records[k] = moving;
  }
}

void omAnimInstance::DispatchEvents() {
  // With nobody listening, no events are collected at all.
  if (catchAllEvents_ == 0 && eventListeners_.empty() && eventHandlers_.empty()) return;
  if (hierarchyMode_ != 0) {
    if (root_ != nullptr) root_->CollectEvents(events_);
  } else {
    for (omAnimRingNode* node = sources_.next; node != &sources_; node = node->next) {
      const omAnimSource& source = *omAnimSource::FromLink(node);
      const uint32_t flags = source.playback.playFlags;
      // Scans the stretch the last Advance covered. Neither weight nor the finished state matters,
      // so a fading or just finished source still reports its events.
      ScanEventCurves(events_, *source.anim, source.playback.prevPos, source.playback.newPos,
                      (flags & omAnimPlayback::kMirrored) != 0 ? 1 : 0,
                      (flags & omAnimPlayback::kReversed) != 0 ? 1 : 0, source.eventName.Handle());
    }
  }
  const auto count = static_cast<uint32_t>(events_.size());
  // Sorting brings equal ids together so that each run goes out in one call: ids 4, 9, 4 become a
  // call with two records and a call with one.
  SortEvents(events_.data(), count);
  for (uint32_t run = 0; run < count;) {
    uint32_t end = run + 1;
    while (end < count && events_[end].eventId == events_[run].eventId) ++end;
    if (catchAllEvents_ != 0) {
      catchAll_.callback->Call(catchAll_.context, &events_[run], end - run);
    } else if (auto found = eventListeners_.find(events_[run].eventId); found != eventListeners_.end()) {
      for (const Listener& listener : found->second)
        listener.callback->Call(listener.context, &events_[run], end - run);
    }
    run = end;
  }
  // Handlers run after all callbacks, one record at a time in id order, whether or not a catch-all
  // is set.
  for (const AnimEventRecord& record : events_) {
    for (const auto& [key, handler] : eventHandlers_) {
      if (key == record.param2) handler->Handle(this, record);
    }
  }
  // The records passed to the callbacks live in this vector, so a pointer to them is good only
  // during the call.
  events_.clear();
}
