// Activities that run child activities: "GroupedActivityActivity" runs them
// together; "TriggeredActivityActivity" holds one child frozen until a graph
// event triggers it, then plays it once with fades;
// "SelectActivityActivity" cross-fades between children chosen by an
// enumeration variable. Children are made from definition ids through the
// graph definition and the start context's factory (unknown types run as the
// placeholder) and are owned by their parent.
//
// Main game thread, in the apply pass; DecideUpdate forwards to the
// children on the decision thread.
#pragma once

#include <cstdint>

#include "engine/animation/anim_bone_mask.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_variable_store.h"

struct GroupedActivityData {
  Ptr32<const Ptr32<const ActivityDefinition>> children;  // 0
  uint32_t count;                                         // 4
};
static_assert(sizeof(GroupedActivityData) == 8);

struct TriggeredActivityData {
  Ptr32<const char> trigger;              // 0: an event variable
  Ptr32<const ActivityDefinition> child;  // 4
  float fadeIn;                           // 8: seconds
  float fadeOut;                          // 12
};
static_assert(sizeof(TriggeredActivityData) == 16);

struct SelectActivityData {
  enum : uint32_t { kCreateAll = 0, kCreateWhenSelected = 1, kOnlyFirst = 2 };
  Ptr32<const char> selection;                            // 0: an integer variable
  Ptr32<const Ptr32<const ActivityDefinition>> children;  // 4
  uint32_t count;                                         // 8
  float blendTime;                                        // 12: seconds
  uint32_t mode;                                          // 16
};
static_assert(sizeof(SelectActivityData) == 20);

// Children with their weights, forwarded the updates.
class CompositeActivity : public MotionGraphActivity {
 public:
  using MotionGraphActivity::MotionGraphActivity;
  ~CompositeActivity() override;
  void DecideUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  // Stops and destroys every child.
  void Stop(MotionGraphActivityHost* host) override;

  struct Child {
    MotionGraphActivity* activity = nullptr;
    float weight = 0.0f;
  };
  const oArray<Child>& Children() const { return children_; }

 protected:
  // A child of the definition id, started, with weight (null when none was
  // made).
  MotionGraphActivity* AddChild(const ActivityDefinition* id, float weight, const MotionGraphStartContext& context,
                                MotionGraphDecisionFrame& frame);
  void StopChild(uint32_t index, MotionGraphActivityHost* host);

  oArray<Child> children_;
  MotionGraphActivityHost* host_ = nullptr;
};

class GroupedActivity : public CompositeActivity {
 public:
  static const uint32_t kTypeId;
  using CompositeActivity::CompositeActivity;
  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  bool IsMortal() const override;
  bool IsComplete() const override;
  float TimeToCompletion() const override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }
};

class TriggeredActivity : public CompositeActivity {
 public:
  static const uint32_t kTypeId;
  using CompositeActivity::CompositeActivity;
  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  bool IsMortal() const override { return false; }
  bool IsComplete() const override { return false; }
  float TimeToCompletion() const override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }

 private:
  MotionGraphVariableHandle trigger_;
};

class SelectActivity : public CompositeActivity {
 public:
  static const uint32_t kTypeId;
  using CompositeActivity::CompositeActivity;
  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  bool IsMortal() const override;
  bool IsComplete() const override;
  float TimeToCompletion() const override;
  oStringA Describe() const override;
  uint32_t GetTypeId() const override { return kTypeId; }
  uint32_t Selected() const { return selected_; }

 private:
  // The selection the variable names: 0 when undefined or out of range.
  uint32_t Selection(const MotionGraphVariableReader* store) const;
  const MotionGraphActivity* SelectedChild() const;

  MotionGraphVariableHandle variable_;
  uint32_t selected_ = 0;
  MotionGraphStartContext context_;
  // Mode 1: the child index of each definition index (-1: none running).
  oArray<int32_t> slots_;
};

// {flag channel name; visible (non-zero: set); one further word}.
struct SetVisValuesEntryData {
  Ptr32<const char> name;
  uint32_t visible;
  uint32_t word;
};
static_assert(sizeof(SetVisValuesEntryData) == 12);

struct SetVisValuesData {
  Ptr32<const SetVisValuesEntryData> entries;
  uint32_t count;
};
static_assert(sizeof(SetVisValuesData) == 8);

class omAnimInstance;

// "SetVisValuesActivity": while it runs, the named flag channels of the
// animation instance hold the entries' values (the instance's override
// mask and values); Stop puts back what was there before.
class SetVisValuesActivity : public MotionGraphActivity {
 public:
  static const uint32_t kTypeId;
  // Interns the names.
  explicit SetVisValuesActivity(const ActivityDefinition* definition);
  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void Advance(float, MotionGraphDecisionFrame&, float) override {}
  void Stop(MotionGraphActivityHost* host) override;
  oStringA Describe() const override { return oStringA("SetVisValues"); }
  uint32_t GetTypeId() const override { return kTypeId; }

 private:
  oArray<oSymbol> names_;
  oArray<bool> visible_;
  omAnimInstance* instance_ = nullptr;
  BoneMask savedMask_;
  BoneMask savedValues_;
};

template <class T>
class CompositeActivityFactory : public MotionGraphActivityFactory {
 public:
  CompositeActivityFactory() : MotionGraphActivityFactory("CrossFade", "") {}
  MotionGraphActivity* Create(const ActivityDefinition* definition) override {
    return new (std::nothrow) T(definition);
  }
};
