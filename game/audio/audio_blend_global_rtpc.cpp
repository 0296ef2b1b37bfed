/*
 * Fades one global game parameter by sending it again on each frame. Start copies the definition
 * words into members, sends the start value and joins the frame list; Update adds the frame time
 * and sends the value that Shape gives for the elapsed fraction; Stop sends the end value. Start
 * has to come first, since Update and Stop work from the members it fills.
 */
#include "game/audio/audio_blend_global_rtpc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/input/response_curves.h"
#include "game/audio/audio_activities.h"
#include "game/interfaces/audio_service.h"

const UpdatePassInvoker& AudioBlendGlobalRTPC::PassKey() {
  static const UpdatePass<AudioBlendGlobalRTPC, &AudioBlendGlobalRTPC::slot_, float, &AudioBlendGlobalRTPC::Update> key;
  return key;
}

AudioBlendGlobalRTPC::AudioBlendGlobalRTPC(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), audio_(owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr) {}

AudioBlendGlobalRTPC::~AudioBlendGlobalRTPC() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool AudioBlendGlobalRTPC::IsReadyToStart(ReadinessReporter& reporter) {
  if (audio_ != nullptr && audio_->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
}

float AudioBlendGlobalRTPC::Shape(int32_t curve, float t) {
  t = std::max(0.0f, std::min(1.0f, t));
  switch (curve) {
    case kLinear: {
      ResponseRamp ramp;
      ramp.Set(1.0f, 0.0f);
      return ramp.Evaluate(t);
    }
    case kSCurve: {
      // 1 / (1 + e^(-k tan(pi t - pi / 2)) m), k = m = 1, away from the
      // tangent's poles.
      const float u = std::max(0.0001f, std::min(0.999f, t));
      const float pi = std::numbers::pi_v<float>;
      // At t = 0.5 the tangent is 0 and the result 1 / (1 + 1) = 0.5. At the clamped ends it is
      // about -3183 and 318, so the exponential overflows to infinity or vanishes and the result
      // is 0 or 1.
      return 1.0f / (1.0f + std::exp(-std::tan(pi * u - pi / 2.0f)));
    }
    case kPower: {
      ResponseExponent power;
      power.Set(1.0f);
      return power.Apply(t);
    }
    default:
      return 0.0f;
  }
}

void AudioBlendGlobalRTPC::Start() {
  if (AudioActivityStartsWithout(audio_, reported_, kClassName, IAudioService::kInterfaceName)) return;
  name_ = DataText(Param(0));
  duration_ = ParamFloat(1);
  start_ = ParamFloat(2);
  curve_ = static_cast<int32_t>(Param(3));
  end_ = ParamFloat(4);
  if (!name_.IsEmpty()) audio_->SetGlobalRtpc(name_, start_);
  elapsed_ = 0.0f;
  span_ = end_ - start_;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

bool AudioBlendGlobalRTPC::Update(float dt) {
  elapsed_ += dt;
  // With duration 0 a positive dt gives infinity, which Shape clamps to 1. 0 / 0 gives NaN, which
  // that clamp would also turn into 1, so the isnan test picks 0.
  const float t = elapsed_ / duration_;
  const bool known = curve_ == kLinear || curve_ == kSCurve || curve_ == kPower;
  const float value = known ? start_ + Shape(curve_, std::isnan(t) ? 0.0f : t) * span_ : 0.0f;
  if (audio_ != nullptr && !name_.IsEmpty()) audio_->SetGlobalRtpc(name_, value);
  return !(elapsed_ < duration_);
}

float AudioBlendGlobalRTPC::GetFloat() const { return std::max(0.0f, duration_ - elapsed_); }

void AudioBlendGlobalRTPC::Stop() {
  if (audio_ != nullptr && !name_.IsEmpty()) audio_->SetGlobalRtpc(name_, end_);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}
