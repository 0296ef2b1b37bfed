/*
 * Drives one global RTPC with a phase that climbs from 0 to 1 and wraps, read as it is for a
 * rising tone and mirrored for a falling one. StartRising, StartFalling and SetRate only store
 * what is wanted; Advance, which Update calls with the measured frame time, turns that into speed,
 * phase and output and sends the result. OnAttached has to come first, because it reads the
 * description and finds the audio service; until then the full speed is 0 and nothing is sent.
 */
#include "game/audio/tone_direction.h"

#include <algorithm>
#include <cmath>

#include "game/interfaces/audio_service.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"

namespace {

// NaN and infinity become 0, so a bad description value or step cannot spread into the phase.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

bool Opposite(ToneDirectionComponent::Direction a, ToneDirectionComponent::Direction b) {
  return (a == ToneDirectionComponent::kUpwards && b == ToneDirectionComponent::kDownwards) ||
         (a == ToneDirectionComponent::kDownwards && b == ToneDirectionComponent::kUpwards);
}

}  // namespace

const UpdatePassInvoker& ToneDirectionComponent::PassKey() {
  static const UpdatePass<ToneDirectionComponent, &ToneDirectionComponent::slot_, float,
                          &ToneDirectionComponent::Update>
      key;
  return key;
}

ToneDirectionComponent::ToneDirectionComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ToneDirectionComponent::~ToneDirectionComponent() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

void ToneDirectionComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IToneDirection>(registry, this, clearing);
}

// The description's values; a short or misplaced description leaves the
// tone still, and a name that does not end inside the arena is no name.
void ToneDirectionComponent::ReadDesc() {
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() == nullptr || DataBytes() < sizeof(ToneDirectionDesc) || arena == nullptr ||
      !arena->Contains(Data(), sizeof(ToneDirectionDesc))) {
    return;
  }
  const auto* desc = static_cast<const ToneDirectionDesc*>(Data());
  maxSpeed_ = std::max(Finite(desc->maxSpeed), 0.0f);
  // With a time of 0 each speed change is done at once.
  fullRangeTime_ = std::max(Finite(desc->fullRangeTime), 0.0f);
  const char* text = desc->rtpc.Get();
  if (text == nullptr || !arena->Contains(text, 1)) return;
  for (const char* p = text; arena->Contains(p, 1); ++p) {
    if (*p == '\0') {
      rtpc_ = text;
      return;
    }
  }
}

void ToneDirectionComponent::OnAttached() {
  ReadDesc();
  audio_ = LookupInterface<IAudioService>();
}

void ToneDirectionComponent::OnActivated() {
  slot_.BindHub(&gFrameUpdateHub);
  subscribed_ = SubscriberSlot::SubscribeLocal(slot_, PassKey()) != nullptr;
}

// Phase, speed and clock are kept, so a reactivated tone goes on from the same output; its first
// step spans the whole gap and is cut to kLongestStep.
void ToneDirectionComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, PassKey());
  subscribed_ = false;
}

void ToneDirectionComponent::Request(Direction direction, float speed) {
  requestedDirection_ = direction;
  requestedSpeed_ = speed;
}

void ToneDirectionComponent::StartRising() { Request(kUpwards, maxSpeed_); }

// The lock makes SetRate do nothing until Reset, while StartRising still gets through.
void ToneDirectionComponent::StartFalling(bool fast) {
  Request(kDownwards, fast ? maxSpeed_ * 2.0f : maxSpeed_);
  locked_ = true;
}

// Only the sign of the rate picks the direction; the requested speed stays as it was.
void ToneDirectionComponent::SetRate(float rate) {
  if (locked_ || std::isnan(rate)) return;
  rate_ = rate;
  requestedDirection_ = rate > 0.0f ? kUpwards : rate < 0.0f ? kDownwards : kStable;
}

// Stretches the output a little so that both ends are truly reached: 0.5 stays 0.5, 0.004 gives
// -0.00096 and is clamped to 0, and 0.996 gives 1.00096 and is clamped to 1.
float ToneDirectionComponent::RtpcValue(float output) { return std::clamp(output * 1.01f - 0.005f, 0.0f, 1.0f); }

bool ToneDirectionComponent::Update(float) {
  const int64_t now = GetPerformanceCounter();
  if (!started_) {
    lastTicks_ = now;
    started_ = true;
    return false;
  }
  // Signed: a counter that went back gives a step of 0.
  Advance(static_cast<float>(TicksToMilliseconds(now - lastTicks_) / 1000.0));
  lastTicks_ = now;
  return false;
}

void ToneDirectionComponent::Advance(float step) {
  const float dt = std::clamp(Finite(step), 0.0f, kLongestStep);

  // Speed. The target is the requested speed within the full speed, so a
  // request above it (a fast fall) starts one transition, not one a frame.
  const float target = std::clamp(requestedSpeed_, 0.0f, maxSpeed_);
  if (target != transitionTarget_) {
    transitionStart_ = speed_;
    transitionTarget_ = target;
    // The time is in proportion to the change: with a full speed of 0.5 and a full-range time of
    // 4, going from 0.25 to 0.5 takes 0.25 / 0.5 * 4 = 2 seconds.
    transitionTime_ =
        maxSpeed_ > 0.0f ? std::fabs(transitionStart_ - transitionTarget_) / maxSpeed_ * fullRangeTime_ : 0.0f;
    transitionLeft_ = transitionTime_;
  }
  // A transition of no length is done at once.
  const float progress = transitionTime_ > 0.0f ? (transitionTime_ - transitionLeft_) / transitionTime_ : 1.0f;
  const float distance = std::fabs(transitionStart_ - transitionTarget_) * progress;
  speed_ = transitionTarget_ >= transitionStart_ ? transitionStart_ + distance : transitionStart_ - distance;
  speed_ = std::clamp(speed_, 0.0f, maxSpeed_);
  transitionLeft_ = std::clamp(transitionLeft_ - dt, 0.0f, transitionTime_);

  // Direction, keeping the output continuous.
  if (requestedDirection_ != direction_) {
    // Coming out of a standstill, the phase is mirrored only if the tone now moves against its way
    // before the stop, which previousDirection_ remembers.
    if (direction_ == kStable) {
      if (Opposite(requestedDirection_, previousDirection_)) phase_ = 1.0f - phase_;
    } else if (requestedDirection_ == kStable) {
      output_ = std::clamp(direction_ == kDownwards ? 1.0f - phase_ : phase_, 0.0f, 1.0f);
    } else {
      // Rising at phase 0.3 gives output 0.3; mirrored to 0.7 and read as 1 - 0.7 when falling, it
      // is still 0.3.
      phase_ = 1.0f - phase_;
    }
    previousDirection_ = direction_;
    direction_ = requestedDirection_;
  }

  if (direction_ != kStable) {
    // Phase 0.9 at speed 1 with a step of 0.3 reaches 1.2 and wraps to 0.2.
    phase_ += speed_ * dt;
    while (phase_ > 1.0f) phase_ -= 1.0f;
    phase_ = std::clamp(phase_, 0.0f, 1.0f);
    output_ = std::clamp(direction_ == kDownwards ? 1.0f - phase_ : phase_, 0.0f, 1.0f);
  }
  if (audio_ != nullptr && rtpc_ != nullptr) audio_->SetGlobalRtpc(rtpc_, RtpcValue(output_));
}
