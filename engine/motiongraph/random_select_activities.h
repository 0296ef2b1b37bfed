// Two activity types that play animations of their own choosing, each
// animation a slot with its own LeafNode in the layer of the activity's
// priority and its own stream binder: "SelectAnimationActivity" cross-fades
// between looping animations along smooth weight curves as an enumeration
// variable selects one; "RandomAnimationActivity" plays randomly chosen
// animations in a wait, fade-in, play, fade-out cycle, optionally waiting
// for a trigger variable to reach the chosen entry's value.
//
// Main game thread, in the apply pass.
#pragma once

#include <cstdint>
#include <new>

#include "engine/animation/anim_node.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_param.h"
#include "engine/motiongraph/data_stream_binder.h"
#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_variable_store.h"

struct SelectAnimationActivityData {
  uint32_t count;                              // 0
  Ptr32<const Ptr32<const char>> names;        // 4: null or empty names are skipped
  uint32_t streamListCount;                    // 8
  Ptr32<const DataStreamDefList> streamLists;  // 12: one per animation
  float blendTime;                             // 16: seconds
  int32_t priority;                            // 20
  Ptr32<const char> selection;                 // 24: an enumeration variable; none: always slot 0
};
static_assert(sizeof(SelectAnimationActivityData) == 28);

struct RandomAnimationEntryData {
  Ptr32<const char> animation;
  float trigger;
};
static_assert(sizeof(RandomAnimationEntryData) == 8);

struct RandomAnimationActivityData {
  enum : uint8_t { kMirroredVariants = 0x1, kPlayAll = 0x2, kOverlappingFades = 0x4 };
  uint32_t oneShotCount;                           // 0
  Ptr32<const RandomAnimationEntryData> oneShots;  // 4
  uint32_t oneShotListCount;                       // 8
  Ptr32<const DataStreamDefList> oneShotLists;     // 12
  uint32_t loopingCount;                           // 16
  Ptr32<const Ptr32<const char>> looping;          // 20
  uint32_t loopingListCount;                       // 24
  Ptr32<const DataStreamDefList> loopingLists;     // 28
  float playLength;                                // 32: seconds, where an entry's own duration does not apply
  float fadeTime;                                  // 36
  float minWeight;                                 // 40
  float maxWeight;                                 // 44
  float minWait;                                   // 48
  float maxWait;                                   // 52
  int32_t priority;                                // 56
  uint8_t flags;                                   // 60
  uint8_t unused[3];                               // 61
  Ptr32<const char> trigger;                       // 64: a float variable; may be null
};
static_assert(sizeof(RandomAnimationActivityData) == 68);

// One animation of a select or random activity.
struct AnimationSlot {
  const char* name = "";
  AnimListenerLink leaf;
  AnimListenerLink input;
  DataStreamBinder binder;
  const DataStreamDefList* streams = nullptr;
  const DataStreamDefList* extra = nullptr;
  float trigger = 0.0f;
  bool hasTrigger = false;  // a one-shot entry (or its mirrored variant)
  // Select: the blend keys, weight, slope and local clock.
  bool selected = false;
  float startValue = 0.0f, startSlope = 0.0f, startTime = 0.0f;
  float targetValue = 0.0f, targetSlope = 0.0f, targetTime = 0.0f;
  float weight = 0.0f;
  float slope = 0.0f;
  float localTime = 0.0f;
};

class SelectAnimationActivity : public MotionGraphActivity {
 public:
  static const uint32_t kTypeId;
  explicit SelectAnimationActivity(const ActivityDefinition* definition);
  ~SelectAnimationActivity() override;

  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  void Stop(MotionGraphActivityHost* host) override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }

  uint32_t SlotCount() const { return slots_.Count(); }
  const AnimationSlot& SlotAt(uint32_t index) const { return *slots_[index]; }

 private:
  const SelectAnimationActivityData* record_ = nullptr;
  MotionGraphVariableHandle selection_;
  oArray<AnimationSlot*> slots_;
};

class RandomAnimationActivity : public MotionGraphActivity {
 public:
  static const uint32_t kTypeId;
  enum State : uint32_t { kWaiting = 0, kAwaitingTrigger = 1, kStarting = 2, kFadeIn = 3, kPlaying = 4, kFadeOut = 5 };
  static constexpr int32_t kAll = -1;
  static constexpr int32_t kNone = -2;

  explicit RandomAnimationActivity(const ActivityDefinition* definition);
  ~RandomAnimationActivity() override;

  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  void Stop(MotionGraphActivityHost* host) override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }

  State GetState() const { return state_; }
  int32_t Selection() const { return selection_; }
  float Timer() const { return timer_; }
  float WeightScale() const { return scale_; }
  uint32_t SlotCount() const { return slots_.Count(); }
  const AnimationSlot& SlotAt(uint32_t index) const { return *slots_[index]; }

 private:
  bool IsSelected(uint32_t index) const;
  // One state step.
  void Step(MotionGraphDecisionFrame& frame);
  float Length() const;
  float Fade() const;
  void SetSelectedWeights(float weight);

  const RandomAnimationActivityData* record_ = nullptr;
  MotionGraphVariableHandle trigger_;
  oArray<AnimationSlot*> slots_;
  DataStreamHub* hub_ = nullptr;
  State state_ = kWaiting;
  int32_t selection_ = kNone;
  float timer_ = 0.0f;
  float scale_ = 0.0f;
  float remembered_ = 0.0f;
};

template <class T>
class AnimationSlotActivityFactory : public MotionGraphActivityFactory {
 public:
  AnimationSlotActivityFactory() : MotionGraphActivityFactory("CrossFade", "") {}
  MotionGraphActivity* Create(const ActivityDefinition* definition) override {
    return new (std::nothrow) T(definition);
  }
};
