#include "game/audio/emitter_activities.h"

#include <cmath>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_emitter_interfaces.h"

namespace {

// The text a parameter word names; null for 0 or a slot that does not lie
// inside the activity's data.
const char* EmitterParamText(const Activity& activity, uint32_t n) { return activity.DataText(activity.Param(n)); }

template <class I>
I* LookupFor(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace

// --- AudioEmitterGenericParam -------------------------------------------------------

const UpdatePassInvoker& AudioEmitterGenericParam::PassKey() {
  static const UpdatePass<AudioEmitterGenericParam, &AudioEmitterGenericParam::slot_, float,
                          &AudioEmitterGenericParam::Update>
      key;
  return key;
}

AudioEmitterGenericParam::AudioEmitterGenericParam(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      emitters_(LookupFor<IAudioEmitterManager>(owner)),
      ship_(LookupFor<IShipControl>(owner)) {}

AudioEmitterGenericParam::~AudioEmitterGenericParam() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool AudioEmitterGenericParam::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

void AudioEmitterGenericParam::Start() {
  const bool self = ship_ != nullptr && ship_->IsFlownByLocalPlayer();
  if (!self && Param(6) == 0) return;
  if (auto* table = LookupFor<GenericParamTable>(Owner()); table != nullptr) {
    if (const char* name = EmitterParamText(*this, 1)) value_ = table->GetOrInsertFloat(name);
  }
  CountedPtr<AudioEmitter> emitter;
  if (emitters_ != nullptr) emitter = emitters_->FindEmitter(EmitterParamText(*this, 3));
  const uint32_t flags = Param(7) != 0 ? AudioEmitterEvent::kBeginEndPair | AudioEmitterEvent::kSelfOtherSuffix
                                       : AudioEmitterEvent::kBeginEndPair;
  event_ = AudioEmitter::CreateEvent(emitter.Get(), EmitterParamText(*this, 0), flags);
  AudioRtpcDesc rtpc;
  rtpc.name = EmitterParamText(*this, 2);
  rtpc_ = AudioEmitter::CreateRtpc(emitter.Get(), rtpc);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

bool AudioEmitterGenericParam::Update(float) {
  if (value_ == nullptr) return false;
  const float v = *value_;
  if (!std::isfinite(v)) return false;
  const float threshold = ParamFloat(5);
  if (v >= threshold && !started_) {
    event_.StartEvent();
    started_ = true;
  } else if (v < threshold && started_) {
    event_.StopEvent();
    started_ = false;
  }
  rtpc_.SetRtpc(v);
  return false;
}

void AudioEmitterGenericParam::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  event_.DestroyEvent();
  rtpc_.DestroyRtpc();
}

// --- AudioEmitterSetRtpc ------------------------------------------------------------

AudioEmitterSetRtpc::AudioEmitterSetRtpc(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), emitters_(LookupFor<IAudioEmitterManager>(owner)) {}

void AudioEmitterSetRtpc::Start() {
  CountedPtr<AudioEmitter> emitter;
  if (emitters_ != nullptr) emitter = emitters_->FindEmitter(EmitterParamText(*this, 1));
  AudioRtpcDesc rtpc;
  rtpc.name = EmitterParamText(*this, 2);
  rtpc_ = AudioEmitter::CreateRtpc(emitter.Get(), rtpc);
  if (rtpc_.IsValid()) rtpc_.SetRtpc(ParamFloat(3));
}

void AudioEmitterSetRtpc::Stop() { rtpc_.DestroyRtpc(); }
