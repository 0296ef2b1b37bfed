/*
 * Turns the wake's cues into starts and stops of event handles and into RTPC values. The handles
 * are made once, in the readiness phase, and the cue methods then only use them. Cues that carry a
 * transform move the shared emitter before they touch an event. Deactivation and destruction both
 * end in Release, which gives up the handles and then the emitter.
 */
#include "game/audio/wake_audio.h"

#include <cmath>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "src/core/memory/resource_arena.h"

WakeAudioComponent::WakeAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

WakeAudioComponent::~WakeAudioComponent() { Release(); }

void WakeAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IWakeAudio>(registry, this, clearing);
}

// Null unless the whole 40-byte record lies in the arena, so callers may read each of the ten
// slots of a non-null result.
const WakeAudioDesc* WakeAudioComponent::Desc() const {
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() == nullptr || DataBytes() < sizeof(WakeAudioDesc) || arena == nullptr ||
      !arena->Contains(Data(), sizeof(WakeAudioDesc))) {
    return nullptr;
  }
  return static_cast<const WakeAudioDesc*>(Data());
}

bool WakeAudioComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) emitters_ = LookupInterface<IAudioEmitterManager>();
  if (emitters_ != nullptr && !emitters_->IsReady(reporter)) return false;
  if (made_) return true;
  // Set before the checks below, so a missing manager, description or emitter is settled on this
  // call: the component reports ready, keeps default handles and does not search for the emitter
  // again.
  made_ = true;
  const WakeAudioDesc* d = Desc();
  const char* name = d != nullptr ? SlotText(d->emitter) : nullptr;
  if (emitters_ == nullptr || name == nullptr) return true;
  emitter_ = emitters_->FindEmitter(name);
  AudioEmitter* e = emitter_.Get();
  if (e == nullptr) return true;
  // A slot without text yields a default handle, which leaves just that cue without an event.
  const auto event = [e](Ptr32<const char> slot, uint32_t flags) {
    const char* text = SlotText(slot);
    return text != nullptr ? AudioEmitter::CreateEvent(e, oStringA(text), flags) : AudioEmitterHandle();
  };
  const auto rtpc = [e](Ptr32<const char> slot) {
    AudioRtpcDesc desc;
    const char* text = SlotText(slot);
    if (text == nullptr) return AudioEmitterHandle();
    desc.name = oStringA(text);
    return AudioEmitter::CreateRtpc(e, desc);
  };
  approach_ = event(d->arrivalApproach, kOnceFlags);
  moment_ = event(d->arrivalMoment, kOnceFlags);
  transit_ = event(d->arrivalTransit, kLoopFlags);
  settled_ = event(d->arrivalSettled, kOnceFlags);
  arrivalProgress_ = rtpc(d->arrivalProgress);
  leadIn_ = event(d->departureLeadIn, kLoopFlags);
  exit_ = event(d->departureExit, kLoopFlags);
  finished_ = event(d->departureFinished, kOnceFlags);
  departureProgress_ = rtpc(d->departureProgress);
  return true;
}

void WakeAudioComponent::OnDeactivated() { Release(); }

void WakeAudioComponent::Release() {
  // A loop still playing posts its end as its entry goes.
  for (AudioEmitterHandle* h : {&approach_, &moment_, &transit_, &settled_, &leadIn_, &exit_, &finished_}) {
    h->DestroyEvent();
  }
  arrivalProgress_.DestroyRtpc();
  departureProgress_.DestroyRtpc();
  // Dropped last, after the events and RTPCs made on it; from here Place does nothing and
  // Emitter() is null.
  emitter_ = CountedPtr<AudioEmitter>();
}

void WakeAudioComponent::Place(const oMatrix44& portal) const {
  if (emitters_ != nullptr && emitter_.Get() != nullptr) emitters_->PlaceEmitterAt(emitter_.Get(), portal);
}

void WakeAudioComponent::SetProgress(const AudioEmitterHandle& rtpc, float value) {
  // Infinities are dropped as well as NaN, so the RTPC keeps the last finite value it was given.
  if (std::isfinite(value)) rtpc.SetRtpc(value);
}

void WakeAudioComponent::ArrivalApproach(const oMatrix44& portal) {
  Place(portal);
  approach_.StartEvent();
}

void WakeAudioComponent::ArrivalMoment(const oMatrix44& portal) {
  Place(portal);
  moment_.StartEvent();
}

// Has no transform: the settling sound plays wherever the last placing cue left the emitter.
void WakeAudioComponent::ArrivalSettled() {
  transit_.StopEvent();
  settled_.StartEvent();
}

void WakeAudioComponent::DepartureLeadIn(const oMatrix44& portal) {
  Place(portal);
  leadIn_.StartEvent();
}

void WakeAudioComponent::DepartureExit(const oMatrix44& portal) {
  Place(portal);
  // Repeated on every pass of the exit, together with the start below.
  leadIn_.StopEvent();
  exit_.StartEvent();
}

void WakeAudioComponent::DepartureFinished() {
  exit_.StopEvent();
  finished_.StartEvent();
}
