// Three activity types that complete the standard set:
// "SynchronisedAnimationActivity" plays a looping waiting animation until
// every member of its named synchronisation group is present, then
// cross-fades into the synchronised animation, whose phase follows the
// group leader's clock; "VariableBlendedAnimationActivity" blends a row of
// animations placed on one axis by a float variable; and
// "DataStreamProducerActivity" publishes one data stream that follows a
// curve over time, without any animation.
//
// Main game thread, in the apply pass; DecideUpdate forwards to the
// children on the decision thread (the synchronised activity only).
#pragma once

#include <cstdint>
#include <new>

#include "engine/animation/anim_node.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_param.h"
#include "engine/motiongraph/composite_activities.h"
#include "engine/motiongraph/data_stream_binder.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/sync_group.h"

struct AnimationActivityData;

struct SynchronisedAnimationActivityData {
  Ptr32<const char> group;           // 0: the synchronisation group's name
  Ptr32<const char> waitingName;     // 4
  DataStreamDefList waitingStreams;  // 8
  Ptr32<const char> syncedName;      // 16
  DataStreamDefList syncedStreams;   // 20
  uint8_t priority;                  // 28
  uint8_t syncedLoops;               // 29
  uint8_t unused[2];                 // 30
  float blendTime;                   // 32: seconds
};
static_assert(sizeof(SynchronisedAnimationActivityData) == 36);

// Child 0 waits (looping), child 1 is the synchronised animation, frozen
// until the group is synchronised.
class SynchronisedAnimationActivity : public CompositeActivity, public SyncMember {
 public:
  static const uint32_t kTypeId;
  explicit SynchronisedAnimationActivity(const ActivityDefinition* definition);
  ~SynchronisedAnimationActivity() override;

  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  // Stops the children, then leaves the group.
  void Stop(MotionGraphActivityHost* host) override;
  bool IsMortal() const override;
  bool IsComplete() const override;
  float TimeToCompletion() const override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }

  uint32_t GetSyncRole() const override { return role_; }
  // Moves the synchronised child to the time's phase (clamped when it is a
  // one-shot, wrapped when it loops).
  void SyncTo(float time) override;
  bool IsSyncReady() const override { return true; }

  bool IsSynced() const { return synced_; }
  float SyncedTime() const { return time_; }

 private:
  // The two inner definitions and their records, in the resource arena so
  // their slots can point at the record's names and streams.
  struct InnerDefinitions;
  void Leave();

  const SynchronisedAnimationActivityData* record_ = nullptr;
  InnerDefinitions* inner_ = nullptr;
  oSymbol groupName_;
  SyncMembershipHandle* membership_ = nullptr;
  uint32_t role_ = 2;
  bool synced_ = false;
  float time_ = 0.0f;
};

struct VariableBlendedEntryData {
  Ptr32<const char> animation;  // 0
  float position;               // 4
  DataStreamDefList streams;    // 8
};
static_assert(sizeof(VariableBlendedEntryData) == 16);

struct VariableBlendedAnimationActivityData {
  enum : uint32_t { kLooping = 0x1, kRootMotion = 0x2 };
  int32_t priority;                               // 0
  ActivityParamData weight;                       // 4
  Ptr32<const VariableBlendedEntryData> entries;  // 16
  uint32_t count;                                 // 20
  Ptr32<const char> variable;                     // 24: a float variable
  uint32_t flags;                                 // 28
};
static_assert(sizeof(VariableBlendedAnimationActivityData) == 32);

class VariableBlendedAnimationActivity : public MotionGraphActivity {
 public:
  static const uint32_t kTypeId;
  explicit VariableBlendedAnimationActivity(const ActivityDefinition* definition);
  ~VariableBlendedAnimationActivity() override;

  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  void Stop(MotionGraphActivityHost* host) override;
  bool IsMortal() const override;
  bool IsComplete() const override;
  float TimeToCompletion() const override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }

  // The entry's share of the blend node (w0 of its input), 0 past the
  // entries or without a node.
  float EntryWeight(uint32_t index) const;
  const AnimListenerLink& InputLink() const { return input_; }
  const AnimListenerLink& BlendLink() const { return blend_; }
  int32_t Lower() const { return lower_; }
  int32_t Upper() const { return upper_; }

 private:
  struct Entry {
    AnimListenerLink leaf;
    AnimListenerLink input;
    DataStreamBinder binder;
  };
  // An entry's phase channel node, null when it has none.
  const omAnimNode* PlayingLeaf(int32_t index) const;

  const VariableBlendedAnimationActivityData* record_ = nullptr;
  ActivityParam weight_;
  MotionGraphVariableHandle variable_;
  AnimListenerLink blend_;
  AnimListenerLink input_;
  oArray<Entry*> entries_;
  int32_t lower_ = -1;
  int32_t upper_ = -1;
};

class DataStreamProducerActivity : public MotionGraphActivity {
 public:
  static const uint32_t kTypeId;
  // Decodes the record's curve.
  explicit DataStreamProducerActivity(const ActivityDefinition* definition);
  ~DataStreamProducerActivity() override;

  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  void Stop(MotionGraphActivityHost* host) override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }
  // Takes the record, registers the stream under its names and lets the old
  // stream go; always accepted.
  bool AdoptDefinition(const uint8_t* typeRecord) override;

  float Time() const { return time_; }
  float CycleDelta() const { return cycleDelta_; }
  const DataStreamHandle& Handle() const { return handle_; }

 private:
  DataStreamHandle Register() const;
  void Contribute(float weight, float delta);

  const DataStreamDefData* record_ = nullptr;
  DataStreamHub* hub_ = nullptr;
  float time_ = 0.0f;
  float cycleDelta_ = 0.0f;
  MotionGraphCurve curve_;
  DataStreamHandle handle_;
};

template <class T>
class SyncBlendActivityFactory : public MotionGraphActivityFactory {
 public:
  SyncBlendActivityFactory() : MotionGraphActivityFactory("CrossFade", "") {}
  MotionGraphActivity* Create(const ActivityDefinition* definition) override {
    return new (std::nothrow) T(definition);
  }
};
