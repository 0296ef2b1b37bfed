// omAnimInstance: the animated state of one model instance. In hierarchy
// mode (fixed at construction) its pose comes from a graph of blend nodes it
// owns, rooted in a PoseNode; this header holds the record, construction
// and destruction, the registry of live instances and the graph
// operations: creating nodes, choosing the root, change brackets and the
// pruning of dead nodes with the mask computation when the outermost
// bracket closes.
//
// Threads: the graph operations run on the owner's thread while no job of
// the instance runs; the registry is locked for insertion, removal and the
// walk over it. Bad input: a skeleton with more than 160 bones, float
// channels or flag channels does not fit the masks: Create refuses it with
// a log line. Graph operations report refusal by false and log nothing.
//
// The frame cycle: the owner advances the instance once a frame (directly
// or as a job), bones are requested (by the model renderer through the pose
// buffers, or by the owner), the Animate jobs compute them into the back
// buffers and the swap phase publishes them. A source-list instance blends
// its playing sources by priority layers; an advance, the Animate jobs and
// the swap of one instance never overlap (the frame order keeps them
// apart), while two Animate jobs of one frame write disjoint bones.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_sampler.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class omModelSkeleton;
class omAnimPoseBuffers;
class omAnimSource;
struct SourceParams;
struct omAnimation;
class ResourceRef;
struct omAnimBoneOverride;

// Event listeners (one id), the catch-all callback and handlers (one second
// key) of an instance's event dispatch.
class AnimEventCallback {
 public:
  virtual ~AnimEventCallback() = default;
  virtual void Call(void* context, const AnimEventRecord* first, uint32_t count) = 0;
};
class AnimEventHandler {
 public:
  virtual ~AnimEventHandler() = default;
  virtual void Handle(omAnimInstance* instance, const AnimEventRecord& event) = 0;
};
// The owner's mover, handed the root motion {x, y, z, yaw}.
class AnimRootMotionTarget {
 public:
  virtual ~AnimRootMotionTarget() = default;
  virtual void TakeRootMotion(const float motion[4]) = 0;
};

// A phase channel: the shared playback position of the LeafNodes bound to
// it (one synchronisation group), stepped by the hierarchy's advance.
struct omAnimPhaseChannel {
  enum : uint32_t {
    kClamp = 0x01,
    kReversed = 0x02,
    kPaused = 0x08,
    kPhaseSet = 0x10,
    kHasLength = 0x20,
    kStepped = 0x40,
  };
  float delta = 0.0f;
  float phase = 0.0f;
  float rate = 1.0f;
  float length = 0.0f;  // seconds
  uint32_t phaseFlags = 0;
  uint32_t target = 0;  // the LeafNodes bound to it; 0: not stepped
  oSymbol name;
};

// The object told of a node made for a caller (for a hierarchy: its root).
class AnimNodeCreatedListener {
 public:
  virtual ~AnimNodeCreatedListener() = default;
  virtual void OnNodeCreated(omAnimNode* node) = 0;
};

class omAnimInstance {
 public:
  // stateFlags bits.
  enum : uint32_t {
    kBonesRequested = 0x1,
    kFrontHoldsPose = 0x2,
    kPostPhysicsAsk = 0x4,
    kPostPhysicsKeep = 0x8,
    kPostPhysicsIssued = 0x10,
    kFrameJobPosted = 0x20,
    kFullJobPosted = 0x40,
    kDisabled = 0x80,
    kRequestPosted = 0x200,
    kFollowUpChained = 0x2000,
  };
  // activeCounts.
  enum : uint32_t { kActivePhysics = 0, kActiveLeaves = 1, kActiveIK = 2, kUpdateId = 3 };

  // The skeleton fits the masks (at most 160 bones, float channels and flag
  // channels each).
  static bool Fits(const omModelSkeleton& skeleton);
  // An instance in the engine heap, registered; null (with "animation
  // instance: skeleton of B bones, F float and G flag channels is larger
  // than the 160 a mask holds") when the skeleton does not fit.
  static omAnimInstance* Create(const omModelSkeleton* skeleton, bool hierarchyMode, bool evaluateScales);
  static void Destroy(omAnimInstance* instance) { delete instance; }

  // The skeleton must fit (Create checks).
  omAnimInstance(const omModelSkeleton* skeleton, bool hierarchyMode, bool evaluateScales);
  virtual ~omAnimInstance();
  omAnimInstance(const omAnimInstance&) = delete;
  omAnimInstance& operator=(const omAnimInstance&) = delete;

  // The first operation of the instance's table: the first count bones
  // (the level is not used).
  virtual void RequestBones(int32_t level, uint32_t count);
  virtual bool IsReady() { return true; }
  virtual const float* FrontBoneMatrices() const;

  // --- The frame cycle ---------------------------------------------------------
  void Advance(float dt);
  // Any set of bones: the first request of a frame posts an Animate job for
  // it to animate queue 2; a later one posts only the bones not yet asked
  // for, after the earlier job.
  void RequestBoneMask(const BoneMask& mask);
  // The bones the owner needs in this frame's post-physics step.
  void SetFrameBones(const BoneMask& mask) { frameBones.CopyFrom(mask); }
  void KickAnimation();
  // The Animate job's body: channels once, then the requested dirty bones.
  void CalculateAnimation(const BoneMask& mask, float* matrices, float* floats, uint8_t* flags);
  // Publishes what the Animate jobs computed; every bone is dirty again.
  void SwapBuffers();
  // The swap phase: waits for animate queue 2, then swaps every registered
  // instance in registry order (SwapRegistered without the wait).
  static void SwapAll();
  static void SwapRegistered();
  // A bone's current model-space matrix (16 floats).
  void GetBoneMatrix(float* out, uint32_t bone) const;
  omAnimPoseBuffers* PoseBuffers() const { return poseBuffers_; }

  // --- Root motion and events -------------------------------------------------
  // The root motion of the last advance.
  void GatherRootMotion(float out[4]);
  // For owners with active PhysicsNodes: the motion (0 when disabled or
  // none was active), then the frame's bone job.
  void TakeRootMotion(float* out);
  // The motion to out and the target, the frame's events, then the
  // post-physics bone request or the frame's bone job.
  void ApplyRootMotion(float* out, AnimRootMotionTarget* target);
  // Collects the frame's events (only when someone listens), sorted by id,
  // and hands each run of one id to its listeners (or the catch-all) and
  // each event to the handlers of its second key.
  void DispatchEvents();
  void AddEventListener(uint16_t eventId, AnimEventCallback* callback, void* context);
  void SetCatchAllEvents(AnimEventCallback* callback, void* context);
  void AddEventHandler(uint16_t key, AnimEventHandler* handler);
  // Sorts by event id: quicksort with a median-of-three pivot, insertion
  // sort for ranges of 15 records or fewer (equal ids in no set order).
  static void SortEvents(AnimEventRecord* records, uint32_t count);

  // --- Sources (source-list mode) ---------------------------------------------
  // Starts the animation as a source, queued until the next advance; the
  // handle (optional) names it until it stops. False for a null animation
  // or one not ready.
  bool PlaySource(omAnimSource** handle, const omAnimation* anim, const SourceParams& params, const char* eventName);
  uint32_t ActiveSourceCount() const;
  omAnimSource* ActiveSource(uint32_t index) const;

  // --- Graph operations (hierarchy mode) --------------------------------------
  void BeginChanges();
  // Closes a bracket; the outermost close destroys the dead nodes (the
  // survivors keep their order) and recomputes the masks from the root.
  void PruneFinishedSources(bool dropDeadRoot);
  // A node of the kind (1..12) with the name, appended to the nodes; the
  // link is bound to it and the listener told. False (nothing made) without
  // link and listener, for another kind or when the kind's pool is spent.
  bool CreateNode(AnimListenerLink* link, AnimNodeCreatedListener* listener, const oSymbol& name, uint32_t kind);
  // CreateNode, then, with makeRoot, SetRootNode; false without link and
  // listener unless makeRoot.
  bool PlayAnimation(AnimListenerLink* link, AnimNodeCreatedListener* listener, bool makeRoot, const oSymbol& name,
                     uint32_t kind);
  // As PlayAnimation, building the whole graph of a loaded "hier" resource
  // (its data reached through the reference): the link is bound to the
  // graph's root, the listener told, and with makeRoot the root (a PoseNode)
  // becomes the instance's. False, nothing changed and nothing bound, when
  // the build fails.
  bool InstantiateHierarchy(AnimListenerLink* link, AnimNodeCreatedListener* listener, const ResourceRef* hierarchy,
                            bool makeRoot);
  // The builder: a node per record (a kind outside 1 to 12 or a spent pool
  // fails the build, and the nodes made so far go back to their pools), the
  // links ("Unable to link parentNode:"<parent>" to childNode:"<child>"" is
  // logged for a link the parent refuses, and the build goes on), then the
  // additive bases and switch outsides; the nodes join the instance's in
  // record order. False without link and listener, and for a hierarchy
  // that is not loaded.
  static bool BuildHierarchyNodes(omAnimInstance* instance, AnimListenerLink* link, AnimNodeCreatedListener* listener,
                                  const ResourceRef* hierarchy);
  // Only a PoseNode can be the root: the old root dies (its links read
  // empty, it leaves its parents and releases its children) and is
  // destroyed by the next outermost prune.
  bool SetRootNode(const AnimListenerLink& link);
  // Binds out to the root, making a PoseNode "omAnimManagerRoot" when there
  // is none.
  AnimListenerLink& GetRootNode(AnimListenerLink& out);

  // --- The record's fields the nodes and owners read -----------------------------
  const omModelSkeleton* Skeleton() const { return skeleton_; }
  uint32_t BoneCount() const { return boneCount_; }
  uint32_t FloatChannelCount() const { return floatChannelCount_; }
  uint32_t FlagChannelCount() const { return flagChannelCount_; }
  bool HierarchyMode() const { return hierarchyMode_ != 0; }
  bool EvaluatesScales() const { return evaluateScales_ != 0; }
  omAnimNode* Root() const { return root_; }
  const oArray<omAnimNode*>& Nodes() const { return nodes_; }
  uint32_t ChangeDepth() const { return changeDepth_; }
  // The bones and float channels the root's graph affects, as computed by
  // the last outermost prune.
  const BoneMask& GraphBones() const { return graphBones_; }
  const BoneMask& GraphChannels() const { return graphChannels_; }

  // Hierarchy mode: the phase channels, the {leader, follower} pairs (a
  // follower is marked and evaluated whenever its leader is active) and the
  // nodes to be marked at the next advance.
  std::vector<omAnimPhaseChannel> phaseChannels;
  std::vector<std::pair<omAnimNode*, omAnimNode*>> followerPairs;
  std::vector<omAnimNode*> pendingMarks;

  const omAnimBoneOverride* boneOverride = nullptr;  // the owner's, when it simulates bones
  uint32_t zeroWords[2] = {};
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t channelState = 2;
  BoneMask dirtyBones;
  BoneMask requestedBones;
  BoneMask frameBones;
  uint32_t stateFlags = 0;
  uint8_t resultsReady = 0;
  float lastDt = 0.0f;
  BoneMask floatChannelMask;
  BoneMask flagDefaults;
  BoneMask flagOverrideMask;
  BoneMask flagOverrideValues;
  float overrideVector[4] = {};
  uint32_t activeCounts[4] = {0, 0, 0, 1};
  float rootMotion[4] = {};
  uint32_t physicsOverride = 0;
  const float* bindPose = nullptr;

  // The registry of live instances, in creation order.
  static uint32_t RegisteredCount();
  static omAnimInstance* Registered(uint32_t index);

 private:
  void PostAnimate(const BoneMask& mask, uint32_t queue, uint32_t dependency);
  void AdvanceSources(float dt);
  void SourceAdvance(float dt);
  void EvaluateChannels(float* floats, uint8_t* flags);
  void BlendBone(uint32_t bone, omAnimQuat& rotation, omAnimVector& position) const;

  const omModelSkeleton* skeleton_;
  uint32_t boneCount_;
  uint32_t floatChannelCount_;
  uint32_t flagChannelCount_;
  omAnimNode* root_ = nullptr;
  oArray<omAnimNode*> nodes_;
  uint8_t hierarchyMode_;
  uint8_t evaluateScales_;
  uint32_t changeDepth_ = 0;
  BoneMask graphBones_;
  BoneMask graphChannels_;
  omAnimPoseBuffers* poseBuffers_ = nullptr;
  std::mutex evaluationLock_;
  omAnimRingNode sources_;
  omAnimRingNode pendingSources_;
  struct Listener {
    AnimEventCallback* callback;
    void* context;
  };
  std::map<uint16_t, std::vector<Listener>> eventListeners_;
  uint8_t catchAllEvents_ = 0;
  Listener catchAll_{};
  std::vector<AnimEventRecord> events_;
  std::vector<std::pair<uint16_t, AnimEventHandler*>> eventHandlers_;
};
