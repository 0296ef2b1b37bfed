// Activities that turn a float variable fed by a control (a joystick
// button, a hat switch) into a press, hold and release sequence of
// sub-activities of the same graph.
//
// "JoystickButtonActivity" plays its press activity when the value becomes
// positive, then its hold activity while it stays positive, and its release
// activity when it returns to exactly 0. "JoystickHatActivity" does the same
// with enter, hold and exit activities, and runs an overlay activity from
// the start whose weight fades in while held and out while released.
//
// Main game thread in the apply pass; DecideUpdate forwards to the running
// sub-activities on the decision thread.
#pragma once

#include <cstdint>

#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_validate.h"
#include "engine/motiongraph/motion_graph_variable_store.h"

// The sub-activities are definition ids of the graph (the compiler resolves
// the names); the input is a float variable's name.
struct JoystickButtonActivityData {
  Ptr32<const ActivityDefinition> press;    // 0
  Ptr32<const ActivityDefinition> hold;     // 4
  Ptr32<const ActivityDefinition> release;  // 8
  Ptr32<const char> input;                  // 12
};
static_assert(sizeof(JoystickButtonActivityData) == 16);

struct JoystickHatActivityData {
  Ptr32<const ActivityDefinition> enter;    // 0
  Ptr32<const ActivityDefinition> overlay;  // 4
  Ptr32<const ActivityDefinition> hold;     // 8
  Ptr32<const ActivityDefinition> exit;     // 12
  Ptr32<const char> input;                  // 16
  float fadeTime;                           // 20: seconds for the overlay from 0 to 1
};
static_assert(sizeof(JoystickHatActivityData) == 24);

// The part both types share: the entries, the phase, the input and the
// start context the sub-activities are started and stopped with.
class JoystickActivity : public MotionGraphActivity {
 public:
  enum Phase : int32_t { kIdle = 0, kEntering = 1, kHolding = 2, kReleasing = 3 };

  struct Entry {
    MotionGraphActivity* activity = nullptr;
    float weight = 0.0f;
    bool active = false;
  };

  using MotionGraphActivity::MotionGraphActivity;
  ~JoystickActivity() override;

  void DecideUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  // Stops the active sub-activities and destroys every entry; the phase is
  // left as it is (Start resets it).
  void Stop(MotionGraphActivityHost* host) override;
  oStringA Describe() const override { return oStringA(); }

  int32_t GetPhase() const { return phase_; }
  const oArray<Entry>& Entries() const { return entries_; }
  // The entry whose sub-activity plays (-1: none).
  int32_t Current() const { return current_; }

 protected:
  // Resets the phase, takes the context and the input; the entries come
  // after.
  void Begin(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame, const Ptr32<const char>& input);
  // An entry for the definition id (its sub-activity made through the
  // context's factory, not started).
  void AddEntry(const Ptr32<const ActivityDefinition>& id, float weight);
  // Advances every active entry by its weight times weight, then reads the
  // input.
  float AdvanceEntries(float dt, MotionGraphDecisionFrame& frame, float weight);
  void SwitchTo(uint32_t entry, MotionGraphDecisionFrame& frame);
  // Stops the current entry and leaves none current.
  void EndCurrent();
  bool CurrentFinished() const;

  int32_t phase_ = kIdle;
  oArray<Entry> entries_;
  int32_t current_ = -1;
  MotionGraphStartContext context_;
  MotionGraphVariableHandle input_;
};

class JoystickButtonActivity : public JoystickActivity {
 public:
  static const uint32_t kTypeId;
  // Entry order.
  enum : uint32_t { kPress = 0, kRelease = 1, kHold = 2 };
  using JoystickActivity::JoystickActivity;
  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  uint32_t GetTypeId() const override { return kTypeId; }
};

class JoystickHatActivity : public JoystickActivity {
 public:
  static const uint32_t kTypeId;
  // Entry order.
  enum : uint32_t { kOverlay = 0, kEnter = 1, kExit = 2, kHold = 3 };
  using JoystickActivity::JoystickActivity;
  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  uint32_t GetTypeId() const override { return kTypeId; }
  float OverlayWeight() const { return entries_.Count() > kOverlay ? entries_[kOverlay].weight : 0.0f; }
};

// "JoystickButtonActivity" and "JoystickHatActivity": cross-faded, never
// smoothed into another definition, always allowed to continue.
void RegisterJoystickActivities(ActivityFactoryRegistry& registry);
// The motion-graph component's registry: the standard types, then the two
// joystick types.
void RegisterMotionGraphComponentActivities(ActivityFactoryRegistry& registry);
// The record rules of the component's types: the joystick records (their
// sub-activities checked as the graph's own, the input name ending inside
// the block), then the standard rules.
MotionGraphRecordRule MotionGraphComponentRecordRule(const char* typeName);
