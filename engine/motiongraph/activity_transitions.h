// The transitions a state change runs between activities:
//   "CrossFade": fades the old activities of a group out along a fade curve
//     while it creates, starts and fades in the new ones;
//   "SubFrameCrossFade": the same, with the new animations started at the
//     point in time the first old one has reached;
//   "AnimationActivitySmoothTransition": keeps one running AnimationActivity
//     and moves it onto its new, compatible definition without restarting
//     the animation.
// The fade curve maps elapsed seconds to the new side's weight (0..1); its
// last point's x is the fade time.
//
// Main game thread, in the apply pass.
#pragma once

#include <cstdint>

#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_curve.h"

// A cross-fade's optional own record.
struct CrossFadeDefinitionData {
  float fadeTime;                           // 0: negative = not given
  uint32_t hasCurve;                        // 4
  Ptr32<const MotionGraphCurveData> curve;  // 8
};
static_assert(sizeof(CrossFadeDefinitionData) == 12);

class CrossFade : public MotionGraphTransition {
 public:
  explicit CrossFade(TransitionRequest* request);
  // Stops nothing: Finish stops the old side; activities still owned go.
  ~CrossFade() override;

  void Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
             const MotionGraphStartContext& context, const MotionGraphCurve& curve) override;
  void ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, omAnimNode** nodes) override;
  void Tick(float dt, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame) override;
  bool IsFinished() const override { return remaining_ <= 0.0f; }
  void Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame& frame,
              const MotionGraphStartContext& context, bool forced) override;
  oStringA Describe() const override;

  // 1 - the fade curve at the elapsed time, clamped to [0, 1].
  float OldWeight() const;
  float TotalTime() const { return total_; }
  float RemainingTime() const { return remaining_; }
  const oArray<MotionGraphActivity*>& OldActivities() const { return old_; }
  const oArray<MotionGraphActivity*>& NewActivities() const { return new_; }

 protected:
  const CrossFadeDefinitionData* record_ = nullptr;
  MotionGraphCurve curve_;
  float total_ = -1.0f;
  float remaining_ = -1.0f;
  oArray<MotionGraphActivity*> old_;
  oArray<MotionGraphActivity*> new_;
};

class SubFrameCrossFade : public CrossFade {
 public:
  using CrossFade::CrossFade;
  void Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
             const MotionGraphStartContext& context, const MotionGraphCurve& curve) override;
  oStringA Describe() const override;
};

class AnimationActivitySmoothTransition : public MotionGraphTransition {
 public:
  // The request's first old and first new definition, looked up through
  // graph.
  AnimationActivitySmoothTransition(TransitionRequest* request, const MotionGraphDefinition* graph);
  ~AnimationActivitySmoothTransition() override;

  // Takes over the first old activity (it keeps running); any further ones
  // are stopped and destroyed.
  void Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
             const MotionGraphStartContext& context, const MotionGraphCurve& curve) override;
  virtual void BeginSmoothing(const MotionGraphStartContext& context, const MotionGraphDefinition* graph,
                              const MotionGraphCurve& curve);
  void ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, omAnimNode** nodes) override;
  // Counts down and offers the new definition again.
  void Tick(float dt, MotionGraphDecisionFrame& frame) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame) override;
  bool IsFinished() const override { return remaining_ <= 0.0f; }
  // Hands the activity over as the one survivor.
  void Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame& frame,
              const MotionGraphStartContext& context, bool forced) override;
  oStringA Describe() const override;

  MotionGraphActivity* Activity() const { return activity_; }
  float RemainingTime() const { return remaining_; }

 private:
  // The activity takes the new definition when it accepts it.
  void Adopt();

  MotionGraphActivity* activity_ = nullptr;
  const ActivityDefinition* oldDefinition_ = nullptr;
  const ActivityDefinition* newDefinition_ = nullptr;
  MotionGraphCurve curve_;
  float total_ = -1.0f;
  float remaining_ = -1.0f;
  const ActivityDefinition* found_ = nullptr;
};

class CrossFadeFactory : public MotionGraphTransitionFactory {
 public:
  MotionGraphTransition* Create(TransitionRequest* request, const MotionGraphDefinition* graph) override;
};

class SubFrameCrossFadeFactory : public MotionGraphTransitionFactory {
 public:
  MotionGraphTransition* Create(TransitionRequest* request, const MotionGraphDefinition* graph) override;
};

class AnimationActivitySmoothTransitionFactory : public MotionGraphTransitionFactory {
 public:
  MotionGraphTransition* Create(TransitionRequest* request, const MotionGraphDefinition* graph) override;
};
