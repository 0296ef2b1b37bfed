// The two interfaces the motion graph runtime drives while a state runs:
// MotionGraphActivity (what a state does: play and weight animations, write
// streams and variables, say when it is complete) and MotionGraphTransition
// (how the activities of the old state hand over to the new one), with the
// context they are started in, the request a transition is made for, the
// factory slots that create both with placeholders for unknown types, and
// the placeholders themselves.
//
// DecideUpdate may run on a job thread during the decision phase; every
// other operation runs on the main game thread in the apply pass.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_data.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class DataStreamHub;
class MotionGraphCurve;
class MotionGraphDefinition;
class MotionGraphStateStatus;
class MotionGraphVariableStore;
class MotionGraphVariableWriter;
class ActivityFactorySlot;
class omAnimNode;

class AnimListenerLink;
class MotionGraphResourceFinder;
class omAnimInstance;
class omModelSkeleton;

// What an activity hands in to hang its node into a layer.
struct StdHierarchyAttach {
  AnimListenerLink* out = nullptr;         // bound to the node's input link
  const AnimListenerLink* node = nullptr;  // the activity's node
  const AnimListenerLink* groupParent = nullptr;
  uint32_t priority = 0;
  bool additive = false;
  bool group = false;
  AnimListenerLink* groupOut = nullptr;  // bound to the group's input link, when given
};

// The listener object remembered for an activity's node.
class MotionGraphListenerLookup {
 public:
  // The listener recorded for node, or null.
  virtual void* FindListener(const omAnimNode* node) const = 0;

 protected:
  ~MotionGraphListenerLookup() = default;
};

// How strongly one activity's node drives a bone.
class MotionGraphBoneInfluence {
 public:
  virtual ~MotionGraphBoneInfluence() = default;
  // The node's share in the pose of the named bone; 0 for a bone the
  // skeleton lacks.
  virtual float BoneInfluence(const AnimListenerLink& node, const char* boneName) const = 0;
};

// The hierarchy host the activities build their nodes through (the
// runtime's standard hierarchy). A host without an animation instance
// answers null and builds nothing.
class MotionGraphActivityHost {
 public:
  virtual ~MotionGraphActivityHost() = default;
  // The word the host was made with, handed back unchanged.
  virtual void* GetOwnerContext() const { return nullptr; }
  virtual omAnimInstance* GetAnimInstance() const { return nullptr; }
  virtual const omModelSkeleton* GetSkeleton() const { return nullptr; }
  virtual const MotionGraphListenerLookup* GetListenerLookup() const { return nullptr; }
  // Binds link to the root node (link is left empty without one).
  virtual void GetRootLink(AnimListenerLink* /*link*/) const {}
  // Connects the record's node into its priority layer; the record's out
  // link is bound to the node's input link.
  virtual void AttachToLayer(const StdHierarchyAttach& /*attach*/) {}
  // The record form with the node itself as the group parent.
  virtual void AttachToLayer(AnimListenerLink* /*out*/, const AnimListenerLink& /*node*/, uint32_t /*priority*/,
                             bool /*additive*/, bool /*group*/, AnimListenerLink* /*groupOut*/) {}
  // A node of kind into link (and the listener remembered for it); false
  // and link empty when nothing was made.
  virtual bool CreateActivityNode(AnimListenerLink* /*link*/, const AnimListenerLink* /*parent*/,
                                  const oSymbol& /*name*/, uint32_t /*kind*/, void* /*listener*/) {
    return false;
  }
  // Forgets the node's listener, marks it dead, takes it out of its
  // parents and lets its children go.
  virtual void DestroyActivityNode(AnimListenerLink* /*link*/) {}
  // Asks for the running activities to be stopped and started again on a
  // rebuilt hierarchy.
  virtual void RequestRebuild() = 0;
  // The owner's resource lookup for the activities (null: none, no
  // animation is found).
  virtual MotionGraphResourceFinder* ResourceFinder() const { return nullptr; }
};

class SyncMember;
struct SyncMembershipHandle;

// What a synchronisation group registry offers the activities that join
// groups (sync_group.h).
class SyncGroupJoin {
 public:
  virtual ~SyncGroupJoin() = default;
  // A handle the activity owns, or null when the registry holds no group of
  // that name.
  virtual SyncMembershipHandle* Join(const oSymbol& name, SyncMember* member) = 0;
};

// The decision frame, also the activities' variable context.
struct MotionGraphDecisionFrame {
  MotionGraphVariableStore* store = nullptr;
  uint32_t* random = nullptr;  // this pass's random value (decisions advance it)
  MotionGraphStateStatus* runtime = nullptr;
};

struct MotionGraphStartContext {
  MotionGraphActivityHost* host = nullptr;
  DataStreamHub* hub = nullptr;
  ActivityFactorySlot* factory = nullptr;
  const MotionGraphDefinition* definition = nullptr;
  SyncGroupJoin* sync = nullptr;
};

class MotionGraphActivity {
 public:
  explicit MotionGraphActivity(const ActivityDefinition* definition) : definition_(definition) {}
  virtual ~MotionGraphActivity() = default;
  MotionGraphActivity(const MotionGraphActivity&) = delete;
  MotionGraphActivity& operator=(const MotionGraphActivity&) = delete;

  const ActivityDefinition* GetDefinition() const { return definition_; }
  void SetDefinition(const ActivityDefinition* definition) { definition_ = definition; }
  virtual void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) = 0;
  virtual void DecideUpdate(MotionGraphVariableWriter* /*sink*/, float /*dt*/, MotionGraphDecisionFrame& /*frame*/) {}
  virtual void ApplyUpdate(MotionGraphVariableWriter* /*sink*/, float /*dt*/, MotionGraphDecisionFrame& /*frame*/) {}
  virtual void ApplyWeight(DataStreamHub* /*hub*/, float /*factor*/, omAnimNode** /*nodes*/) {}
  virtual void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) = 0;
  virtual void Stop(MotionGraphActivityHost* host) = 0;
  virtual bool IsMortal() const { return false; }
  virtual bool IsComplete() const { return false; }
  virtual float TimeToCompletion() const { return 0.0f; }
  virtual oStringA Describe() const = 0;
  virtual bool CanInterrupt() const { return true; }
  virtual void* GetAnimListener() const { return nullptr; }
  virtual uint32_t GetTypeId() const = 0;
  virtual bool AdoptDefinition(const uint8_t* /*typeRecord*/) { return false; }

 protected:
  const ActivityDefinition* definition_;
};

// What one transition is made for: the old and the new definitions and the
// transition type's name (empty: no class, the placeholder).
class TransitionRequest {
 public:
  TransitionRequest() = default;
  virtual ~TransitionRequest() = default;
  TransitionRequest(const TransitionRequest&) = delete;
  TransitionRequest& operator=(const TransitionRequest&) = delete;

  virtual void AddReference() {}
  virtual const char* GetName() const { return name.Text(); }
  virtual void Release() {}
  virtual void Destroy() { delete this; }

  oArray<const ActivityDefinition*> oldDefinitions;
  oArray<const ActivityDefinition*> newDefinitions;
  oStringA name;
  uint32_t extra = 0;
  // The transition type's own record, when the request carries one.
  const uint8_t* definitionRecord = nullptr;
};

// A request built over a stored transition request record.
TransitionRequest* MakeStoredTransitionRequest(const MotionGraphTransitionRequestData* record);

class MotionGraphTransition {
 public:
  explicit MotionGraphTransition(TransitionRequest* request) : request_(request) {}
  virtual ~MotionGraphTransition() = default;
  MotionGraphTransition(const MotionGraphTransition&) = delete;
  MotionGraphTransition& operator=(const MotionGraphTransition&) = delete;

  TransitionRequest* GetRequest() const { return request_; }
  // oldActivities: one entry per source definition, null when none ran.
  virtual void Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
                     const MotionGraphStartContext& context, const MotionGraphCurve& curve) = 0;
  virtual void ApplyUpdate(MotionGraphVariableWriter* /*sink*/, float /*dt*/, MotionGraphDecisionFrame& /*frame*/) {}
  virtual void ApplyWeight(DataStreamHub* /*hub*/, omAnimNode** /*nodes*/) {}
  virtual void Tick(float /*dt*/, MotionGraphDecisionFrame& /*frame*/) {}
  virtual void Advance(float /*dt*/, MotionGraphDecisionFrame& /*frame*/) {}
  virtual bool IsFinished() const = 0;
  // Hands the activities that live on to survivors and destroys the rest.
  virtual void Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame& frame,
                      const MotionGraphStartContext& context, bool forced) = 0;
  virtual oStringA Describe() const = 0;

 protected:
  TransitionRequest* request_;
};

// Creation interfaces the owner installs (the activity and transition
// registries): null for a type they do not know.
class ActivityCreator {
 public:
  virtual ~ActivityCreator() = default;
  virtual MotionGraphActivity* CreateActivity(const ActivityDefinition* definition) = 0;
};

class TransitionCreator {
 public:
  virtual ~TransitionCreator() = default;
  virtual MotionGraphTransition* CreateTransition(TransitionRequest* request, const MotionGraphDefinition* graph) = 0;
};

// The instance's factory slots: the override is asked first; without one,
// or when it knows no class (or answers null), the placeholder is made, so
// the runtime always gets an object.
class ActivityFactorySlot {
 public:
  virtual ~ActivityFactorySlot() = default;
  virtual MotionGraphActivity* Create(const ActivityDefinition* definition);
  ActivityCreator* override_ = nullptr;
};

class TransitionFactorySlot {
 public:
  virtual ~TransitionFactorySlot() = default;
  virtual MotionGraphTransition* Create(TransitionRequest* request, const MotionGraphDefinition* graph);
  TransitionCreator* override_ = nullptr;
};

// The placeholder activity: every update does nothing; "TestActivity,
// Def='<display name>'".
class TestActivity : public MotionGraphActivity {
 public:
  static const uint32_t kTypeId;
  using MotionGraphActivity::MotionGraphActivity;
  void Start(const MotionGraphStartContext&, MotionGraphDecisionFrame&) override {}
  void Advance(float, MotionGraphDecisionFrame&, float) override {}
  void Stop(MotionGraphActivityHost*) override {}
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }
};

// The placeholder transition: Start stops and destroys the old activities,
// it is finished at once, and Finish creates and starts the new ones.
class TestTransition : public MotionGraphTransition {
 public:
  using MotionGraphTransition::MotionGraphTransition;
  void Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
             const MotionGraphStartContext& context, const MotionGraphCurve& curve) override;
  bool IsFinished() const override { return true; }
  void Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame& frame,
              const MotionGraphStartContext& context, bool forced) override;
  oStringA Describe() const override;
};

// The display name of a definition ("" when none).
const char* ActivityDisplayName(const ActivityDefinition* definition);
