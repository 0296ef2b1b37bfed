/*
 * Turns the condition manager's per-frame readings into two mix values and sends them to the audio
 * service as global parameters. Activation copies the description, resolves its names and then
 * joins the frame list, so the update relies on that copy alone. Services are looked up in the
 * constructor and again in the readiness pass while still null. One smoothed term carries over
 * from frame to frame; the other terms are worked out afresh.
 */
#include "game/audio/audio_mix_rtpc.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_readiness.h"
#include "game/audio/ship_audio_component.h"
#include "game/interfaces/audio_service.h"
#include "src/core/memory/resource_arena.h"

float NormaliseMixReading(float reading, const AudioMixRtpcRange& range) {
  // With a minimum of 1000 and a maximum of 0, a reading of 250 gives -750 / -1000 = 0.75. Equal
  // limits divide by zero: a reading above gives infinity and ends as 1, one below ends as 0, and
  // one exactly on the limit is 0/0.
  const float t = (reading - range.minimum) / (range.maximum - range.minimum);
  // Written as a negated comparison so that NaN, which fails every comparison, also leaves here as
  // 0.
  if (!(t > 0.0f)) return 0.0f;
  return std::min(t, 1.0f);
}

const UpdatePassInvoker& AudioMixRtpcComponent::PassKey() {
  static const UpdatePass<AudioMixRtpcComponent, &AudioMixRtpcComponent::slot_, float, &AudioMixRtpcComponent::Update>
      key;
  return key;
}

AudioMixRtpcComponent::AudioMixRtpcComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      audio_(LookupInterface<IAudioService>()),
      conditions_(LookupInterface<IAudioConditionManager>()) {}

AudioMixRtpcComponent::~AudioMixRtpcComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioMixRtpcComponent::BindServices(const ServiceFinder& finder) {
  auto find = [&finder](auto*& service) {
    using I = std::remove_pointer_t<std::remove_reference_t<decltype(service)>>;
    if (service == nullptr) service = static_cast<I*>(finder.FindNewest(InterfaceIdFor<I>()));
  };
  find(audio_);
  find(conditions_);
}

bool AudioMixRtpcComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (conditions_ == nullptr) conditions_ = LookupInterface<IAudioConditionManager>();
  return AudioServiceAndConditionsReady(reporter, audio_, conditions_);
}

bool AudioMixRtpcComponent::ReadDescription() {
  if (Data() == nullptr || DataBytes() < sizeof(AudioMixRtpcDesc)) {
    if (!toldShort_) {
      toldShort_ = true;
      ObjectLogFormat(1, "AudioMixRtpc: its description is %u bytes, not %u: no mix values are sent", DataBytes(),
                      static_cast<uint32_t>(sizeof(AudioMixRtpcDesc)));
    }
    return false;
  }
  std::memcpy(&desc_, Data(), sizeof(desc_));
  const ResourceArena* arena = ResourceArena::Get();
  auto text = [arena](const Ptr32<const char>& name) {
    // A missing arena, a null name and text the arena rejects all end as an empty string, which
    // the posting and sending loops skip.
    const char* t = arena != nullptr && !name.IsNull() ? arena->TextAt(name.Offset()) : nullptr;
    return t != nullptr ? oStringA(t) : oStringA();
  };
  for (int i = 0; i < 2; ++i) {
    events_[i] = text(desc_.events[i]);
    rtpcs_[i] = text(desc_.rtpcs[i]);
  }
  return true;
}

void AudioMixRtpcComponent::OnActivated() {
  described_ = ReadDescription();
  // Joins the list even when the description was too short; Update then leaves at its described_
  // test.
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioMixRtpcComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioMixRtpcComponent::PostStoredEvents(IAudioObject& object) {
  for (const oStringA& event : events_) {
    if (!event.IsEmpty()) object.PostEvent(event.Text());
  }
  // Set even when both names were empty, so the flag tells that the call was made, not that a
  // sound was posted.
  flags_ |= kFlagEventsPosted;
}

bool AudioMixRtpcComponent::Update(float dt) {
  if (!described_ || conditions_ == nullptr) return false;
  const IAudioConditionManager& c = *conditions_;
  auto term = [this](AudioMixRtpcTerm t, float reading) {
    return NormaliseMixReading(reading, desc_.ranges[static_cast<uint32_t>(t)]);
  };
  using T = AudioMixRtpcTerm;
  const bool hit = c.PlayerShipHitByShotWithin(oVector4(desc_.hitWindow, 0.0f, 0.0f, 0.0f));
  const float first = term(T::kCockpitFeedback, c.GetCockpitFeedbackValue().x()) +
                      term(T::kHullDamage, c.GetPlayerHullDamage().x()) + term(T::kHitByShot, hit ? 1.0f : 0.0f);
  // The previous result is the starting point, so this must run once a frame. Deactivation does
  // not reset it: a later activation glides on from the last value.
  shipComponent_ =
      SquareRootApproach(shipComponent_, term(T::kShipComponent, c.GetShipComponentValue().x()), desc_.glideRate, dt);
  const float second = shipComponent_ + term(T::kNavBeacon, c.NearestNavBeaconDistance().x()) +
                       term(T::kForceField, c.NearestForceFieldDistance().x()) +
                       term(T::kCommsTower, c.NearestCommsTowerDistance().x()) +
                       term(T::kDrive, c.GetDriveVector().x());
  // Three terms of up to 1 each can add to more than 1: 0.5 + 0.25 + 0.6 = 1.35 is held to 1 and
  // sent as 100.
  values_[0] = std::clamp(first, 0.0f, 1.0f);
  values_[1] = std::clamp(second, 0.0f, 1.0f);
  if (audio_ != nullptr) {
    for (int i = 0; i < 2; ++i) {
      if (!rtpcs_[i].IsEmpty()) audio_->SetGlobalRtpc(rtpcs_[i], values_[i] * 100.0f);
    }
  }
  return false;
}
