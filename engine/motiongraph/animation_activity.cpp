/*
 * Plays one animation on a leaf node and keeps its phase, speed, blend weight and data streams in
 * step with a packed definition record. Start binds the parameters, creates the leaf and sets it
 * up; DecideUpdate predicts the next phase; Advance steers the leaf and writes the blend weights,
 * which ApplyWeight passes to the streams; Stop releases it all. Phase here means the position in
 * the animation, 0 to 1, while the leaf's channel stores progress in the playing direction, so the
 * two are mirrored when playing backwards. Without a bound leaf the queries give neutral values
 * and the activity counts as complete.
 */
#include "engine/motiongraph/animation_activity.h"

#include <strings.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"

const uint32_t AnimationActivity::kTypeId = 0x416E4163u;  // "AnAc"

namespace animation_activity_detail {

// Gives an empty text for an empty slot, so callers can build strings from the result without a
// null test.
const char* Text(const Ptr32<const char>& slot) {
  const char* text = slot.Get();
  return text != nullptr ? text : "";
}

// A float variable of that name; the empty handle for none or another type.
MotionGraphVariableHandle FloatVariable(const Ptr32<const char>& name, const MotionGraphVariableWriter* store) {
  const char* text = name.Get();
  if (store == nullptr || text == nullptr || text[0] == '\0') return {};
  MotionGraphVariableHandle handle = store->Find(text);
  return handle.type == kMotionGraphFloat ? handle : MotionGraphVariableHandle{};
}

}  // namespace animation_activity_detail

void SetBlendInputWeights(BlendInputLink* input, float w0, float w1, float w2) {
  if (input == nullptr) return;
  input->w0 = w0;
  input->w1 = w1;
  input->w2 = w2;
  // Inputs at or below 0.001 in all three weights are marked inactive, though the small values
  // stay stored. Readers therefore test active before using w0.
  input->active = (w0 > 0.001f || w1 > 0.001f || w2 > 0.001f) ? 1 : 0;
}

LeafNode* BoundLeafOf(const AnimListenerLink& link) {
  omAnimNode* node = link.Node();
  if (node == nullptr || node->Kind() != kAnimLeafNode) return nullptr;
  auto* leaf = static_cast<LeafNode*>(node);
  // A leaf counts only once it is bound and has a channel, so callers may use Channel() without
  // another test.
  return leaf->IsBound() && leaf->Channel() != nullptr ? leaf : nullptr;
}

AnimPlaybackControl* PlaybackControlOf(MotionGraphActivity* activity) {
  // The type id is compared before the downcast, because static_cast does no check of its own.
  if (activity == nullptr || activity->GetTypeId() != AnimationActivity::kTypeId) return nullptr;
  return static_cast<AnimationActivity*>(activity);
}

// Decides whether a running animation can be carried over to another record. Weight, speed and
// completion lead may differ, since they are read from the record again later; whatever Start
// built into the node or the stream binding must match.
bool AnimationActivityCompatible(const AnimationActivityData* a, const AnimationActivityData* b) {
  if (a == nullptr || b == nullptr) return false;
  const char* nameA = a->animationName.Get();
  const char* nameB = b->animationName.Get();
  // Either both names are missing or neither is; after this test, a non-null nameA means strcmp
  // gets two valid texts.
  if ((nameA == nullptr) != (nameB == nullptr)) return false;
  if (nameA != nullptr && std::strcmp(nameA, nameB) != 0) return false;
  // Only the low four flag bits have to agree. Any data stream on either side rules the pair out,
  // and the phase names are compared by address, not by text.
  return (a->flags & 0xFu) == (b->flags & 0xFu) && a->priority == b->priority && a->streams.count == 0 &&
         b->streams.count == 0 && a->phaseInput.Get() == b->phaseInput.Get() &&
         a->phaseOutput.Get() == b->phaseOutput.Get();
}

AnimationActivity::AnimationActivity(const ActivityDefinition* definition) : MotionGraphActivity(definition) {
  const uint8_t* record = definition != nullptr ? definition->typeRecord.Get() : nullptr;
  // The record is pointed to, not copied, so the definition's data must outlive the activity.
  record_ = reinterpret_cast<const AnimationActivityData*>(record);
}

// No host is at hand here, so the links are dropped without asking for the leaf node to be
// destroyed; that happens in Stop.
AnimationActivity::~AnimationActivity() {
  binder_.Release();
  input_.Unlink();
  leaf_.Unlink();
}

LeafNode* AnimationActivity::Leaf() const { return BoundLeafOf(leaf_); }

bool AnimationActivity::Reversed() const {
  const LeafNode* leaf = Leaf();
  return leaf != nullptr && (leaf->playback.playFlags & omAnimPlayback::kReversed) != 0;
}

bool AnimationActivity::Looping() const {
  return record_ != nullptr && (record_->flags & AnimationActivityData::kLooping) != 0;
}

float AnimationActivity::Fold(float phase) const {
  if (!std::isfinite(phase)) return 0.0f;
  return Looping() ? phase - std::floor(phase) : std::clamp(phase, 0.0f, 1.0f);
}

float AnimationActivity::GetPhase() const {
  const LeafNode* leaf = Leaf();
  if (leaf == nullptr) return 0.0f;
  const float progress = leaf->Channel()->phase;
  // Undoes the channel's mirroring: a progress of 0.25 while playing backwards is phase 0.75.
  return Reversed() ? 1.0f - progress : progress;
}

float AnimationActivity::GetRate() const {
  const LeafNode* leaf = Leaf();
  return leaf != nullptr ? std::fabs(leaf->Channel()->rate) : 0.0f;
}

float AnimationActivity::GetDuration() const {
  const LeafNode* leaf = Leaf();
  return leaf != nullptr && leaf->anim != nullptr ? leaf->anim->duration : 0.0f;
}

void AnimationActivity::SetLeafPhase(float phase) {
  LeafNode* leaf = Leaf();
  if (leaf == nullptr) return;
  // The inverse of GetPhase, so a phase set here reads back the same in either direction.
  leaf->SetPhase(Reversed() ? 1.0f - phase : phase, false);
}

void AnimationActivity::SeekPhase(float phase) { SetLeafPhase(phase); }

void AnimationActivity::SetSpeedOverride(float speed) {
  speedOverride_ = speed;
  overrideActive_ = true;
}

// The leaf takes a rate without sign; the sign goes into its reversed flag.
void AnimationActivity::SetSignedRate(float speed) {
  LeafNode* leaf = Leaf();
  if (leaf == nullptr) return;
  leaf->SetPhaseRate(std::fabs(speed), false);
  const bool reversed = speed < 0.0f;
  if (reversed == Reversed()) return;
  // The phase has to be read before the flag flips and written after it, since both conversions
  // depend on the flag. At phase 0.3 forwards the channel holds 0.3; after the flip it must hold
  // 0.7, or the animation would jump.
  const float phase = GetPhase();
  leaf->playback.playFlags ^= omAnimPlayback::kReversed;
  SetLeafPhase(phase);
}

// When looping, the seconds played since the loop began. Otherwise the seconds since
// completionLead was reached: with a duration of 2, phase 0.9 and a lead of 0.5, 0.2 seconds
// remain and the result is 0.3.
float AnimationActivity::GetTimePastMark() const {
  const float duration = GetDuration();
  const float phase = GetPhase();
  if (Looping()) return (Reversed() ? 1.0f - phase : phase) * duration;
  const float remaining = (Reversed() ? phase : 1.0f - phase) * duration;
  return std::max(0.0f, (record_ != nullptr ? record_->completionLead : 0.0f) - remaining);
}

float AnimationActivity::Speed(const MotionGraphVariableReader* store) const {
  return overrideActive_ ? speedOverride_ : speed_.Value(store);
}

float AnimationActivity::NextPhase(float dt, const MotionGraphVariableReader* store) const {
  const float duration = GetDuration();
  // Speed is in animation seconds per second, so dividing by the duration gives a phase step:
  // speed 1 for 0.1 seconds of a 2 second animation moves 0.05. A duration of zero leaves the
  // phase where it is.
  const float step = duration > 0.0f ? Speed(store) * dt / duration : 0.0f;
  return Fold(GetPhase() + step);
}

void AnimationActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  using namespace animation_activity_detail;
  if (record_ == nullptr) return;
  // The parameters are bound first because the leaf setup below already needs the speed's value.
  weight_.Bind(&record_->weight, frame);
  speed_.Bind(&record_->speed, frame);
  phaseInput_ = FloatVariable(record_->phaseInput, frame.store);
  phaseOutput_ = FloatVariable(record_->phaseOutput, frame.store);

  MotionGraphActivityHost* host = context.host;
  const char* name = Text(record_->animationName);
  const oSymbol symbol{oStringA(name)};
  if (host != nullptr && host->CreateActivityNode(&leaf_, nullptr, symbol, kAnimLeafNode, nullptr)) {
    // A negative layer index names no layer: the node stays unattached.
    if (record_->priority >= 0) {
      host->AttachToLayer(&input_, leaf_, static_cast<uint32_t>(record_->priority),
                          (record_->flags & AnimationActivityData::kAdditive) != 0, false, nullptr);
    }
    MotionGraphResourceFinder* finder = host->ResourceFinder();
    const omAnimation* animation = finder != nullptr ? finder->FindAnimation(name) : nullptr;
    omAnimNode* node = leaf_.Node();
    if (animation != nullptr && (animation->animFlags & omAnimation::kReady) != 0 && node != nullptr &&
        node->Kind() == kAnimLeafNode) {
      const float speed = speed_.Value(frame.store);
      LeafParams params;
      params.flags = 0;
      if (Looping()) params.flags |= LeafParams::kLoop;
      if ((record_->flags & AnimationActivityData::kMirrored) != 0) params.flags |= LeafParams::kMirrored;
      if (speed >= 0.0f) params.flags |= LeafParams::kForwards;
      params.rate = std::fabs(speed);
      // Backward playback starts at the end of the animation unless a phase variable gives the
      // position.
      float phase = speed >= 0.0f ? 0.0f : 1.0f;
      if (phaseInput_.IsValid()) phase = Fold(frame.store->GetFloat(phaseInput_) + record_->phaseOffset);
      // The channel stores the progress in the playing direction.
      params.phase = speed >= 0.0f ? phase : 1.0f - phase;
      static_cast<LeafNode*>(node)->Setup(animation, params, symbol);

      const DataStreamDefList* extra = nullptr;
      if ((record_->flags & AnimationActivityData::kNoResourceStreams) == 0) extra = finder->FindDataStreams(name);
      binder_.Bind(leaf_, context.hub, record_->priority, &record_->streams, extra);
      // The first stream named "BlockingStream", in any letter case, supplies the curve that
      // CanInterrupt reads. Only the record's own streams are searched, not the ones found for the
      // animation.
      const DataStreamDefData* streams = record_->streams.records.Get();
      for (uint32_t i = 0; streams != nullptr && i < record_->streams.count; ++i) {
        const char* streamName = streams[i].name.Get();
        if (streamName == nullptr || strcasecmp(streamName, "BlockingStream") != 0) continue;
        const MotionGraphCurveData curve{streams[i].pointCount, streams[i].points};
        blocking_.FromPacked(&curve);
        hasBlockingStream_ = true;
        break;
      }
    }
  }
  // Taken from the freshly set up leaf, so the first Advance does not mistake the starting
  // position for a wrap.
  lastPhase_ = GetPhase();
  wrapped_ = false;
  loopEvent_ = frame.store != nullptr ? frame.store->Find("LoopEvent") : MotionGraphVariableHandle{};
  started_ = true;
}

void AnimationActivity::DecideUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  // After AdoptDefinition the speed is unbound until Advance binds it again; nothing is predicted
  // in between.
  if (!speed_.IsBound() || record_ == nullptr) return;
  const float phase = GetPhase();
  const float next = NextPhase(dt, frame.store);
  // A wrap goes back against the playing direction.
  if ((record_->flags & AnimationActivityData::kFireLoopEvent) != 0 && Speed(frame.store) * (next - phase) < 0.0f &&
      sink != nullptr) {
    sink->FireEvent(loopEvent_);
  }
  if (phaseOutput_.IsValid() && sink != nullptr) sink->SetFloat(phaseOutput_, next);
}

void AnimationActivity::ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  if (phaseOutput_.IsValid() && speed_.IsBound() && sink != nullptr)
    sink->SetFloat(phaseOutput_, NextPhase(dt, frame.store));
}

void AnimationActivity::ApplyWeight(DataStreamHub* /*hub*/, float /*factor*/, omAnimNode** /*nodes*/) {
  const BlendInputLink* input = input_.Input();
  // The factor is not used: w0 already contains the weight Advance was given.
  binder_.Output(input != nullptr && input->active != 0 ? input->w0 : 0.0f);
}

void AnimationActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  if (record_ == nullptr) return;
  const MotionGraphVariableReader* store = frame.store;
  // Binds again after AdoptDefinition has reset the parameters, this time to the new record.
  if (!weight_.IsBound()) weight_.Bind(&record_->weight, frame);
  if (!speed_.IsBound()) speed_.Bind(&record_->speed, frame);

  const float now = GetPhase();
  const float direction = Reversed() ? -1.0f : 1.0f;
  // Must run before the rate changes below, because the direction has to be the one in which the
  // leaf has just moved.
  wrapped_ = Leaf() != nullptr && direction * (now - lastPhase_) < 0.0f;
  lastPhase_ = now;
  // Rerolling before the values are used lets the new loop run with its new speed and weight at
  // once.
  if (wrapped_ && (record_->flags & AnimationActivityData::kRerollOnWrap) != 0) {
    weight_.Reroll(frame);
    speed_.Reroll(frame);
  }

  if (!phaseInput_.IsValid() || overrideActive_) {
    SetSignedRate(Speed(store));
  } else {
    const float target = Fold(store->GetFloat(phaseInput_) + record_->phaseOffset);
    // With no time passing there is no rate that could reach the target, and dividing by dt would
    // fail, so the phase is set directly.
    if (dt <= 0.0f) {
      SetLeafPhase(target);
    } else {
      // Chooses the rate that covers the distance in dt: from phase 0.4 to 0.5 of a 2 second
      // animation in 0.1 seconds needs rate 2. A target behind the current phase gives a negative
      // rate and plays backwards.
      SetSignedRate(GetDuration() * (target - now) / dt);
    }
  }

  const float w = std::clamp(weight_.Value(store) * weight, 0.0f, 1.0f);
  // The second weight is zero unless the record asks for root motion; the other two follow the
  // blend weight.
  const float w1 = (record_->flags & AnimationActivityData::kRootMotion) != 0 ? w : 0.0f;
  SetBlendInputWeights(input_.Input(), w, w1, w);
}

void AnimationActivity::Stop(MotionGraphActivityHost* host) {
  weight_.Reset();
  speed_.Reset();
  binder_.Release();
  input_.Unlink();
  // The host needs leaf_ still linked to find the node, so Unlink comes after this call.
  if (host != nullptr) host->DestroyActivityNode(&leaf_);
  leaf_.Unlink();
  started_ = false;
}

bool AnimationActivity::IsMortal() const { return !Looping(); }

bool AnimationActivity::IsComplete() const {
  // An activity whose animation was never set up reports itself complete and so does not hold up
  // whoever waits for it.
  if (Leaf() == nullptr) return true;
  return IsMortal() && TimeToCompletion() <= 0.0f;
}

float AnimationActivity::TimeToCompletion() const {
  const LeafNode* leaf = Leaf();
  // An animation of at most one frame has nothing to play and is over at once.
  if (leaf == nullptr || leaf->anim == nullptr || leaf->anim->frameCount <= 1) return 0.0f;
  const float rate = GetRate();
  // A stopped animation never gets there; returning here also avoids the division by zero.
  if (rate == 0.0f) return FLT_MAX;
  const float phase = GetPhase();
  const float remaining = (Reversed() ? phase : 1.0f - phase) * GetDuration();
  // Duration 2, phase 0.5, lead 0.2 and rate 2 leave (1 - 0.2) / 2 = 0.4 seconds. Past the lead
  // point the result stays 0.
  return std::max(0.0f, (remaining - (record_ != nullptr ? record_->completionLead : 0.0f)) / rate);
}

bool AnimationActivity::CanInterrupt() const {
  if (!hasBlockingStream_) return true;
  // Interrupting is allowed where the blocking curve is practically zero at the current phase.
  return blocking_.Evaluate(GetPhase()) <= 0.01f;
}

void* AnimationActivity::GetAnimListener() const {
  // The cast to AnimPlaybackControl comes before the conversion to void*, since a base class may
  // lie at another address than the whole object. A receiver must cast back to exactly that type.
  return static_cast<AnimPlaybackControl*>(const_cast<AnimationActivity*>(this));
}

// Swaps the record while the leaf plays on. On refusal nothing changes. On success the parameters
// are reset, for Advance to bind to the new record; the phase variable handles stay valid because
// compatible records share those names.
bool AnimationActivity::AdoptDefinition(const uint8_t* typeRecord) {
  const auto* record = reinterpret_cast<const AnimationActivityData*>(typeRecord);
  if (!AnimationActivityCompatible(record_, record)) return false;
  record_ = record;
  weight_.Reset();
  speed_.Reset();
  return true;
}

oStringA AnimationActivity::Describe() const {
  const uint32_t flags = record_ != nullptr ? record_->flags : 0;
  const char letters[] = {'L', '+', 'M', '>', 'F'};
  char shown[5];
  // Bit i of the flags shows letter i or a blank, so flags 0x5 print as "[L M  ]".
  for (int i = 0; i < 5; ++i) shown[i] = (flags & (1u << i)) != 0 ? letters[i] : ' ';
  const BlendInputLink* input = input_.Input();
  const float weight = input != nullptr && input->active != 0 ? input->w0 : 0.0f;
  char text[512];
  std::snprintf(text, sizeof text,
                "Name: '%s', Flags [%c%c%c%c%c], Priority: %d, Weight: %5.2f, Speed: %5.2f, Data Streams: %d",
                record_ != nullptr ? animation_activity_detail::Text(record_->animationName) : "", shown[0], shown[1],
                shown[2], shown[3], shown[4], record_ != nullptr ? record_->priority : 0, static_cast<double>(weight),
                static_cast<double>(GetRate()), record_ != nullptr ? static_cast<int>(record_->streams.count) : 0);
  return oStringA(text);
}

MotionGraphActivity* AnimationActivityFactory::Create(const ActivityDefinition* definition) {
  return new (std::nothrow) AnimationActivity(definition);
}

// Applies the same test as AdoptDefinition, so a pair accepted here is also accepted when the
// running activity takes the new record.
bool AnimationActivityFactory::CanSmooth(const ActivityDefinition* from, const ActivityDefinition* to) const {
  if (from == nullptr || to == nullptr) return false;
  return AnimationActivityCompatible(reinterpret_cast<const AnimationActivityData*>(from->typeRecord.Get()),
                                     reinterpret_cast<const AnimationActivityData*>(to->typeRecord.Get()));
}
