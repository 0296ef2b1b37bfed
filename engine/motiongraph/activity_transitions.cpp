/*
 * Carries a graph from one set of activities to the next, either by blending both sets under
 * opposite weights or by keeping one activity and handing it the new definition. Start comes
 * first: it sets the curve and timer and moves the old activities out of the caller's array, which
 * leaves the transition owning them. Finish passes the survivors back, and the destructors delete
 * whatever is still held. The last x of the curve serves as the duration.
 */
#include "engine/motiongraph/activity_transitions.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/motion_graph_definition.h"

namespace activity_transitions_detail {

// Without a graph, the id itself is taken as the definition.
const ActivityDefinition* Lookup(const MotionGraphDefinition* graph, const ActivityDefinition* id) {
  return graph != nullptr ? graph->LookupActivity(id) : id;
}

float LastX(const MotionGraphCurve& curve) {
  const oArray<MotionGraphCurvePoint>& points = curve.Points();
  return points.IsEmpty() ? 0.0f : points[points.Count() - 1].x;
}

void DeleteAll(oArray<MotionGraphActivity*>& activities) {
  for (MotionGraphActivity* activity : activities) delete activity;
  activities.Clear();
}

}  // namespace activity_transitions_detail

// The record is reinterpreted unchecked, so a request given to this class must carry a
// CrossFadeDefinitionData or null. Null leaves the curve passed to Start in force.
CrossFade::CrossFade(TransitionRequest* request) : MotionGraphTransition(request) {
  if (request != nullptr) record_ = reinterpret_cast<const CrossFadeDefinitionData*>(request->definitionRecord);
}

CrossFade::~CrossFade() {
  activity_transitions_detail::DeleteAll(old_);
  activity_transitions_detail::DeleteAll(new_);
}

void CrossFade::Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
                      const MotionGraphStartContext& context, const MotionGraphCurve& curve) {
  curve_ = curve;
  if (record_ != nullptr) {
    const MotionGraphCurveData* stored = record_->curve.Get();
    // A stored curve with points wins, then a fade time of 0 or more. A record flagged as having a
    // curve but holding no points falls back to the caller's curve, whatever its fade time says.
    if (record_->hasCurve != 0 && stored != nullptr && stored->pointCount != 0) {
      curve_.FromPacked(stored);
    } else if (record_->hasCurve == 0 && record_->fadeTime >= 0.0f) {
      // A fade time of 0.5 gives a ramp from 0 at time 0 to 1 at time 0.5.
      curve_.MakeRamp(0.0f, 0.0f, record_->fadeTime, 1.0f);
    }
  }
  total_ = remaining_ = activity_transitions_detail::LastX(curve_);
  // Ownership moves before the early return below, so the old activities are taken even when no
  // new ones can be made. The slots are nulled so that the caller does not keep a second owner.
  for (MotionGraphActivity*& activity : oldActivities) {
    if (activity != nullptr) old_.Append(activity);
    activity = nullptr;
  }
  if (request_ == nullptr || context.factory == nullptr) return;
  for (const ActivityDefinition* id : request_->newDefinitions) {
    MotionGraphActivity* activity =
        context.factory->Create(activity_transitions_detail::Lookup(context.definition, id));
    // A definition the factory cannot make is skipped, so new_ may be shorter than the request's
    // list.
    if (activity == nullptr) continue;
    activity->Start(context, frame);
    new_.Append(activity);
  }
}

// The curve gives the new side's share over elapsed time. With total_ 0.5, remaining_ 0.2 and a
// linear ramp, elapsed is 0.3, the curve gives 0.6 and the old side gets 0.4. The clamp keeps both
// shares within 0..1 when a curve leaves that range.
float CrossFade::OldWeight() const {
  const float v = curve_.Evaluate(total_ - remaining_);
  return std::clamp(1.0f - v, 0.0f, 1.0f);
}

void CrossFade::ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  for (MotionGraphActivity* activity : old_) activity->ApplyUpdate(sink, dt, frame);
  for (MotionGraphActivity* activity : new_) activity->ApplyUpdate(sink, dt, frame);
}

// Every activity on one side gets that side's full share; it is not divided among them.
void CrossFade::ApplyWeight(DataStreamHub* hub, omAnimNode** nodes) {
  const float c = OldWeight();
  for (MotionGraphActivity* activity : old_) activity->ApplyWeight(hub, c, nodes);
  for (MotionGraphActivity* activity : new_) activity->ApplyWeight(hub, 1.0f - c, nodes);
}

// Held at 0, so the elapsed time does not run past total_ and the weights stay at the curve's end.
void CrossFade::Tick(float dt, MotionGraphDecisionFrame& /*frame*/) { remaining_ = std::max(0.0f, remaining_ - dt); }

void CrossFade::Advance(float dt, MotionGraphDecisionFrame& frame) {
  // Read once for both sides. The weight depends on remaining_, which Tick moves and Advance does
  // not.
  const float c = OldWeight();
  for (MotionGraphActivity* activity : old_) activity->Advance(dt, frame, c);
  for (MotionGraphActivity* activity : new_) activity->Advance(dt, frame, 1.0f - c);
}

void CrossFade::Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame& /*frame*/,
                       const MotionGraphStartContext& context, bool /*forced*/) {
  total_ = remaining_ = -1.0f;
  curve_.Points().Clear();
  // Old activities are stopped through the host before they are deleted; the destructor deletes
  // without stopping.
  for (MotionGraphActivity* activity : old_) activity->Stop(context.host);
  activity_transitions_detail::DeleteAll(old_);
  for (MotionGraphActivity* activity : new_) survivors.Append(activity);
  // The survivors belong to the caller now; left in the list, they would be deleted by the
  // destructor.
  new_.Clear();
}

oStringA CrossFade::Describe() const {
  const float c = OldWeight();
  oStringA text =
      oStringA::FromFormat("Cross Fade (%f / %f), %f -> %f\n", static_cast<double>(total_ - remaining_),
                           static_cast<double>(total_), static_cast<double>(c), static_cast<double>(1.0f - c));
  for (const MotionGraphActivity* activity : old_)
    text.Append(oStringA::FromFormat("From: %s\n", activity->Describe().Text()));
  for (const MotionGraphActivity* activity : new_)
    text.Append(oStringA::FromFormat("To:   %s\n", activity->Describe().Text()));
  return text;
}

void SubFrameCrossFade::Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
                              const MotionGraphStartContext& context, const MotionGraphCurve& curve) {
  // Must run first, because it fills old_ and new_, which the rest reads.
  CrossFade::Start(oldActivities, frame, context, curve);
  AnimPlaybackControl* from = old_.IsEmpty() ? nullptr : PlaybackControlOf(old_[0]);
  if (from == nullptr) return;
  // Only the first old activity sets the offset; without a playback control there, this stays a
  // plain cross-fade.
  const float past = from->GetTimePastMark();
  for (MotionGraphActivity* activity : new_) {
    AnimPlaybackControl* to = PlaybackControlOf(activity);
    const float duration = to != nullptr ? to->GetDuration() : 0.0f;
    // Carries the time past the mark over as a phase: 0.02 past with a duration of 0.8 seeks to
    // 0.025. The duration test also covers a null control, whose duration was set to 0.
    if (duration > 0.0f) to->SeekPhase(past / duration);
  }
}

oStringA SubFrameCrossFade::Describe() const {
  oStringA text("SubFrame ");
  text.Append(CrossFade::Describe());
  return text;
}

// Only the first definition on each side is used, which fits the one-to-one pairs that
// BuildTransitions makes for smoothing.
AnimationActivitySmoothTransition::AnimationActivitySmoothTransition(TransitionRequest* request,
                                                                     const MotionGraphDefinition* graph)
    : MotionGraphTransition(request) {
  if (request == nullptr) return;
  if (!request->oldDefinitions.IsEmpty())
    oldDefinition_ = activity_transitions_detail::Lookup(graph, request->oldDefinitions[0]);
  if (!request->newDefinitions.IsEmpty())
    newDefinition_ = activity_transitions_detail::Lookup(graph, request->newDefinitions[0]);
}

AnimationActivitySmoothTransition::~AnimationActivitySmoothTransition() { delete activity_; }

void AnimationActivitySmoothTransition::Start(oArray<MotionGraphActivity*>& oldActivities,
                                              MotionGraphDecisionFrame& /*frame*/,
                                              const MotionGraphStartContext& context, const MotionGraphCurve& curve) {
  for (MotionGraphActivity*& activity : oldActivities) {
    if (activity == nullptr) continue;
    // The first activity present carries on through the transition; any others are stopped and
    // deleted, since only one can be kept. No new activity is created here.
    if (activity_ == nullptr) {
      activity_ = activity;
    } else {
      activity->Stop(context.host);
      delete activity;
    }
    activity = nullptr;
  }
  BeginSmoothing(context, context.definition, curve);
}

void AnimationActivitySmoothTransition::BeginSmoothing(const MotionGraphStartContext& /*context*/,
                                                       const MotionGraphDefinition* graph,
                                                       const MotionGraphCurve& curve) {
  curve_ = curve;
  total_ = remaining_ = activity_transitions_detail::LastX(curve_);
  // Resolved again through the graph given at start, which need not be the one the constructor
  // saw.
  found_ = activity_transitions_detail::Lookup(graph, newDefinition_);
  Adopt();
}

// The definition is switched only when the activity accepts the new type record, so after a
// refusal it keeps its old one. Tick and Finish call this again, which gives a refused record
// further tries.
void AnimationActivitySmoothTransition::Adopt() {
  if (activity_ == nullptr || found_ == nullptr) return;
  if (activity_->AdoptDefinition(found_->typeRecord.Get())) activity_->SetDefinition(found_);
}

void AnimationActivitySmoothTransition::ApplyUpdate(MotionGraphVariableWriter* sink, float dt,
                                                    MotionGraphDecisionFrame& frame) {
  if (activity_ != nullptr) activity_->ApplyUpdate(sink, dt, frame);
}

void AnimationActivitySmoothTransition::ApplyWeight(DataStreamHub* hub, omAnimNode** nodes) {
  // Full weight, as a single activity plays and nothing is blended against it.
  if (activity_ != nullptr) activity_->ApplyWeight(hub, 1.0f, nodes);
}

void AnimationActivitySmoothTransition::Tick(float dt, MotionGraphDecisionFrame& /*frame*/) {
  // Not held at 0, unlike the cross-fade's timer, so it can go negative.
  remaining_ -= dt;
  Adopt();
}

void AnimationActivitySmoothTransition::Advance(float dt, MotionGraphDecisionFrame& frame) {
  if (activity_ != nullptr) activity_->Advance(dt, frame, 1.0f);
}

void AnimationActivitySmoothTransition::Finish(oArray<MotionGraphActivity*>& survivors,
                                               MotionGraphDecisionFrame& /*frame*/,
                                               const MotionGraphStartContext& /*context*/, bool /*forced*/) {
  Adopt();
  if (activity_ != nullptr) survivors.Append(activity_);
  // Cleared after the hand-over, or the destructor would delete the survivor.
  activity_ = nullptr;
}

oStringA AnimationActivitySmoothTransition::Describe() const {
  return oStringA::FromFormat("Smooth Transition from '%s' to '%s' [%s]", ActivityDisplayName(oldDefinition_),
                              ActivityDisplayName(newDefinition_),
                              activity_ != nullptr ? activity_->Describe().Text() : "");
}

MotionGraphTransition* CrossFadeFactory::Create(TransitionRequest* request, const MotionGraphDefinition* /*graph*/) {
  return new (std::nothrow) CrossFade(request);
}

MotionGraphTransition* SubFrameCrossFadeFactory::Create(TransitionRequest* request,
                                                        const MotionGraphDefinition* /*graph*/) {
  return new (std::nothrow) SubFrameCrossFade(request);
}

// The graph is passed on because this constructor resolves its definitions at once; the
// cross-fades resolve theirs in Start. Null when memory runs out.
MotionGraphTransition* AnimationActivitySmoothTransitionFactory::Create(TransitionRequest* request,
                                                                        const MotionGraphDefinition* graph) {
  return new (std::nothrow) AnimationActivitySmoothTransition(request, graph);
}
