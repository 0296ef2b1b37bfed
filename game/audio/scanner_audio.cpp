/*
 * Turns ship signals into emitter events and RTPCs by way of audio channels. The countermeasure
 * component raises a state channel and a value channel per index, and the countermeasure activity
 * listens to four such pairs. The scanner activity listens to five hardpoint channels and works
 * out direction and band from the progress value. Both activities do their work through entries_:
 * its start function creates the handles and then subscribes, and its stop function unsubscribes
 * before it destroys them.
 */
#include "game/audio/scanner_audio.h"

#include <bit>

#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"

namespace {

constexpr uint32_t kScannerLoopFlags = 22;  // self/other suffix, begin/end pair, no base name
constexpr uint32_t kScannerCueFlags = 18;   // self/other suffix, no base name
// A band row holds a threshold as float bits, an event name, and a word that is nonzero when the
// band sounds only while progress rises.
constexpr uint32_t kBandWords = 3;

template <class Owner, auto Slots, uint32_t N, class Arg, bool (Owner::*Handler)(Arg)>
void SubscribeTo(UpdateSlot& slot, IActivityOwner* activityOwner, InterfaceId id) {
  // Without an owner, or when the channel does not bind, the slot stays unsubscribed and its
  // handler is simply not called through it.
  if (activityOwner != nullptr && BindAudioChannel(slot, activityOwner->LookupInterface(id))) {
    SubscriberSlot::SubscribeLocal(slot, AudioChannelPass<Owner, Slots, N, Arg, Handler>::Key());
  }
}

// The key comes from the template arguments, so these must match the ones given to SubscribeTo.
// The stop functions call this for slots that never bound as well, as success is not recorded.
template <class Owner, auto Slots, uint32_t N, class Arg, bool (Owner::*Handler)(Arg)>
void UnsubscribeFrom(UpdateSlot& slot) {
  SubscriberSlot::UnsubscribeLocal(slot, AudioChannelPass<Owner, Slots, N, Arg, Handler>::Key());
}

}  // namespace

// --- CountermeasureAudioComponent -----------------------------------------------------

CountermeasureAudioComponent::CountermeasureAudioComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  for (uint32_t i = 0; i < kChannelCount; ++i) channels_[i].SetId(ChannelId(i));
}

// Each channel is published under its own id, which is how SubscribeTo finds it through the
// owner's lookup.
void CountermeasureAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICountermeasureAudio>(registry, this, clearing);
  for (uint32_t i = 0; i < kChannelCount; ++i)
    registry.Register(ChannelId(i), clearing ? nullptr : channels_[i].Marker());
}

// Index n uses channel 2n for the state and 2n + 1 for the value, so n = 1 raises channels 2 and
// 3. The state goes out only when it changes, the value on every call. Both channels of n must lie
// below kChannelCount.
void CountermeasureAudioComponent::Update(uint32_t n, float value, bool on) {
  if (on != states_[n]) {
    channels_[2 * n].Raise(on);
    states_[n] = on;
  }
  channels_[2 * n + 1].Raise(value);
}

// --- AudioHardpointCountermeasure -----------------------------------------------------

AudioHardpointCountermeasure::AudioHardpointCountermeasure(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      emitters_(owner != nullptr ? owner->LookupInterface<IAudioEmitterManager>() : nullptr),
      entries_(&AudioHardpointCountermeasure::StartEntries, &AudioHardpointCountermeasure::StopEntries, this) {}

AudioHardpointCountermeasure::~AudioHardpointCountermeasure() {
  // The entries call back with this object's address, so they must not stay started once it is
  // gone.
  if (entries_.IsStarted()) entries_.Stop();
}

bool AudioHardpointCountermeasure::IsReadyToStart(ReadinessReporter& reporter) {
  // A missing manager is named in the report; otherwise readiness is the manager's own answer.
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

void AudioHardpointCountermeasure::Start() { entries_.Start(); }

void AudioHardpointCountermeasure::Stop() {
  if (entries_.IsStarted()) entries_.Stop();
}

// N is a template argument because a subscription takes its handler at compile time, which leaves
// no run-time argument to tell the four pairs apart.
template <uint32_t N>
bool AudioHardpointCountermeasure::OnState(bool on) {
  if (on) {
    events_[N].StartEvent();
  } else {
    events_[N].StopEvent();
  }
  return false;
}

template <uint32_t N>
bool AudioHardpointCountermeasure::OnValue(float value) {
  // A NaN or infinite value is dropped, and the RTPC keeps what it had.
  if (std::isfinite(value)) rtpcs_[N].SetRtpc(value);
  return false;
}

void AudioHardpointCountermeasure::StartEntries(void* raw) {
  auto* self = static_cast<AudioHardpointCountermeasure*>(raw);
  IActivityOwner* owner = self->Owner();
  // The index arrives as an integral_constant because SubscribeTo needs it as a constant. A return
  // in here skips only this channel; the others are still set up.
  auto channel = [self, owner]<uint32_t N>(std::integral_constant<uint32_t, N>) {
    // Parameter N leads to four words: emitter name, event name, event flag choice and RTPC name.
    const uint32_t* desc = self->DataTable<uint32_t>(self->Param(N), 4);
    if (desc == nullptr || self->emitters_ == nullptr) return;
    const char* emitterName = self->DataText(desc[0]);
    CountedPtr<AudioEmitter> emitter =
        emitterName != nullptr ? self->emitters_->FindEmitter(emitterName) : CountedPtr<AudioEmitter>();
    if (!emitter) return;
    const char* event = self->DataText(desc[1]);
    // The flag values 6 and 2 differ by 4, the same bit that sets kScannerLoopFlags apart from
    // kScannerCueFlags: the begin/end pair.
    self->events_[N] =
        AudioEmitter::CreateEvent(emitter.Get(), oStringA(event != nullptr ? event : ""), desc[2] != 0 ? 6u : 2u);
    AudioRtpcDesc rtpc;
    const char* name = self->DataText(desc[3]);
    rtpc.name = oStringA(name != nullptr ? name : "");
    rtpc.flags = AudioEmitterRtpc::kClamp;
    rtpc.minimum = 0.0f;
    rtpc.maximum = 1.0f;
    self->rtpcs_[N] = AudioEmitter::CreateRtpc(emitter.Get(), rtpc);
    using C = AudioHardpointCountermeasure;
    // Subscribing comes last so that a handler finds its event and RTPC already created.
    SubscribeTo<C, &C::slots_, 2 * N, bool, &C::OnState<N>>(self->slots_[2 * N], owner,
                                                            CountermeasureAudioComponent::ChannelId(2 * N));
    SubscribeTo<C, &C::slots_, 2 * N + 1, float, &C::OnValue<N>>(self->slots_[2 * N + 1], owner,
                                                                 CountermeasureAudioComponent::ChannelId(2 * N + 1));
  };
  channel(std::integral_constant<uint32_t, 0>{});
  channel(std::integral_constant<uint32_t, 1>{});
  channel(std::integral_constant<uint32_t, 2>{});
  channel(std::integral_constant<uint32_t, 3>{});
}

void AudioHardpointCountermeasure::StopEntries(void* raw) {
  auto* self = static_cast<AudioHardpointCountermeasure*>(raw);
  auto channel = [self]<uint32_t N>(std::integral_constant<uint32_t, N>) {
    using C = AudioHardpointCountermeasure;
    // Unsubscribing comes first so that no signal reaches a handle destroyed below.
    UnsubscribeFrom<C, &C::slots_, 2 * N, bool, &C::OnState<N>>(self->slots_[2 * N]);
    UnsubscribeFrom<C, &C::slots_, 2 * N + 1, float, &C::OnValue<N>>(self->slots_[2 * N + 1]);
    self->events_[N].DestroyEvent();
    self->rtpcs_[N].DestroyRtpc();
  };
  channel(std::integral_constant<uint32_t, 0>{});
  channel(std::integral_constant<uint32_t, 1>{});
  channel(std::integral_constant<uint32_t, 2>{});
  channel(std::integral_constant<uint32_t, 3>{});
}

// --- AudioHardpointScanner ------------------------------------------------------------

AudioHardpointScanner::AudioHardpointScanner(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      hardpoint_(owner != nullptr ? owner->LookupInterface<IHardpointAudio>() : nullptr),
      control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr),
      shipAudio_(owner != nullptr ? owner->LookupInterface<IShipAudio>() : nullptr),
      entries_(&AudioHardpointScanner::StartEntries, &AudioHardpointScanner::StopEntries, this) {}

AudioHardpointScanner::~AudioHardpointScanner() {
  if (entries_.IsStarted()) entries_.Stop();
}

void AudioHardpointScanner::Start() {
  if (hardpoint_ != nullptr) hardpoint_->SetActivity(&entries_);
  entries_.Start();
}

void AudioHardpointScanner::Stop() {
  if (entries_.IsStarted()) entries_.Stop();
  // Counterpart of SetActivity in Start, which handed over the address of entries_; it runs even
  // when the entries were not started.
  if (hardpoint_ != nullptr) hardpoint_->ClearActivity();
}

void AudioHardpointScanner::StartEntries(void* raw) {
  auto* self = static_cast<AudioHardpointScanner*>(raw);
  // Tested only when the entries start, so a later change of pilot has no effect here until they
  // start again.
  if (self->control_ == nullptr || !self->control_->IsFlownByLocalPlayer()) return;
  // The parameters themselves are the description.
  const uint32_t* desc = self->ParamCount() >= 12 ? self->Block() + 1 : nullptr;
  // The emitter is looked up on the ship, reached through its handle, and not on this activity's
  // owner.
  const GameObjectHandle ship = self->shipAudio_ != nullptr ? self->shipAudio_->GetShipHandle() : GameObjectHandle();
  const auto* emitters = ship.IsLive() ? ship.GetInterfacePlain<IAudioEmitterManager>() : nullptr;
  const char* emitterName = desc != nullptr ? self->DataText(desc[0]) : nullptr;
  self->emitter_ =
      emitters != nullptr && emitterName != nullptr ? emitters->FindEmitter(emitterName) : CountedPtr<AudioEmitter>();
  // This also covers a null desc: with fewer than 12 parameters there is no emitter name, hence no
  // emitter, and the reads of desc below are not reached.
  if (!self->emitter_) return;
  AudioEmitter* e = self->emitter_.Get();
  auto text = [self](uint32_t slot) {
    const char* t = self->DataText(slot);
    return oStringA(t != nullptr ? t : "");
  };
  self->events_[kScan] = AudioEmitter::CreateEvent(e, text(desc[1]), kScannerLoopFlags);
  self->events_[kRisingEvent] = AudioEmitter::CreateEvent(e, text(desc[2]), kScannerLoopFlags);
  self->events_[kFallingEvent] = AudioEmitter::CreateEvent(e, text(desc[3]), kScannerLoopFlags);
  self->events_[kComplete] = AudioEmitter::CreateEvent(e, text(desc[5]), kScannerCueFlags);
  self->events_[kLost] = AudioEmitter::CreateEvent(e, text(desc[6]), kScannerCueFlags);
  // The data order differs from the order here: word 4 is the reversal cue, 5 completion and 6
  // loss.
  self->events_[kReversal] = AudioEmitter::CreateEvent(e, text(desc[4]), kScannerCueFlags);
  // A band table that runs past the data gives no bands.
  self->bandCount_ = desc[11] <= UINT32_MAX / kBandWords ? desc[11] : 0;
  self->bandTable_ = self->DataTable<uint32_t>(desc[10], self->bandCount_ * kBandWords);
  // OnProgress reads the table without a null check and relies on a zero count when there is none.
  if (self->bandTable_ == nullptr) self->bandCount_ = 0;
  self->bands_.clear();
  for (uint32_t b = 0; b < self->bandCount_; ++b) {
    // One handle is added per row, even for a missing name, because OnProgress uses the row number
    // as the index into bands_.
    self->bands_.push_back(AudioEmitter::CreateEvent(e, text(self->bandTable_[b * kBandWords + 1]), kScannerCueFlags));
  }
  AudioRtpcDesc rtpc;
  rtpc.name = text(desc[9]);
  self->progressRtpc_ = AudioEmitter::CreateRtpc(e, rtpc);
  rtpc.name = text(desc[7]);
  self->angleRtpc_ = AudioEmitter::CreateRtpc(e, rtpc);
  using S = AudioHardpointScanner;
  IActivityOwner* owner = self->Owner();
  // The slot numbers are local to this activity; slots 2, 3 and 4 listen to hardpoint channels 11,
  // 12 and 13.
  SubscribeTo<S, &S::slots_, 0, const AudioChannelSignal&, &S::OnBegin>(self->slots_[0], owner,
                                                                        HardpointAudioComponent::ChannelId(0));
  SubscribeTo<S, &S::slots_, 1, const AudioChannelSignal&, &S::OnEnd>(self->slots_[1], owner,
                                                                      HardpointAudioComponent::ChannelId(1));
  SubscribeTo<S, &S::slots_, 2, const AudioChannelSignal&, &S::OnComplete>(self->slots_[2], owner,
                                                                           HardpointAudioComponent::ChannelId(11));
  SubscribeTo<S, &S::slots_, 3, const AudioChannelSignal&, &S::OnLost>(self->slots_[3], owner,
                                                                       HardpointAudioComponent::ChannelId(12));
  SubscribeTo<S, &S::slots_, 4, float, &S::OnProgress>(self->slots_[4], owner, HardpointAudioComponent::ChannelId(13));
}

void AudioHardpointScanner::StopEntries(void* raw) {
  auto* self = static_cast<AudioHardpointScanner*>(raw);
  using S = AudioHardpointScanner;
  // This may follow a StartEntries that returned early, so nothing here assumes that an emitter
  // was found.
  UnsubscribeFrom<S, &S::slots_, 0, const AudioChannelSignal&, &S::OnBegin>(self->slots_[0]);
  UnsubscribeFrom<S, &S::slots_, 1, const AudioChannelSignal&, &S::OnEnd>(self->slots_[1]);
  UnsubscribeFrom<S, &S::slots_, 2, const AudioChannelSignal&, &S::OnComplete>(self->slots_[2]);
  UnsubscribeFrom<S, &S::slots_, 3, const AudioChannelSignal&, &S::OnLost>(self->slots_[3]);
  UnsubscribeFrom<S, &S::slots_, 4, float, &S::OnProgress>(self->slots_[4]);
  for (AudioEmitterHandle& event : self->events_) event.DestroyEvent();
  for (AudioEmitterHandle& band : self->bands_) band.DestroyEvent();
  self->bands_.clear();
  self->progressRtpc_.DestroyRtpc();
  self->angleRtpc_.DestroyRtpc();
  self->emitter_ = CountedPtr<AudioEmitter>();
  self->bandTable_ = nullptr;
  self->bandCount_ = 0;
}

bool AudioHardpointScanner::OnBegin(const AudioChannelSignal&) {
  // A new scan forgets the old direction and band. With previous_ at 0, the first positive
  // progress counts as rising and plays no reversal cue.
  lastBand_ = -1;
  direction_ = kNone;
  previous_ = 0.0f;
  events_[kScan].StartEvent();
  return false;
}

bool AudioHardpointScanner::OnEnd(const AudioChannelSignal&) {
  // All three loops stop but direction_ stays, so further progress the same way does not restart
  // its loop until OnBegin or a turn.
  events_[kScan].StopEvent();
  events_[kRisingEvent].StopEvent();
  events_[kFallingEvent].StopEvent();
  return false;
}

bool AudioHardpointScanner::OnComplete(const AudioChannelSignal&) {
  events_[kComplete].StartEvent();
  return false;
}

bool AudioHardpointScanner::OnLost(const AudioChannelSignal&) {
  events_[kLost].StartEvent();
  return false;
}

bool AudioHardpointScanner::OnProgress(float x) {
  // Leaves before any state changes; a NaN kept in previous_ would make the next comparison false
  // both ways.
  if (!std::isfinite(x)) return false;
  progressRtpc_.SetRtpc(x);
  // Acts only on a turn, and an equal value keeps the direction. After OnBegin, 0.2 starts the
  // rising loop, 0.5 changes nothing, and 0.4 starts the falling loop with the reversal cue and
  // stops the rising one.
  if (x > previous_ && direction_ != kRising) {
    events_[kRisingEvent].StartEvent();
    if (direction_ != kNone) events_[kReversal].StartEvent();
    events_[kFallingEvent].StopEvent();
    direction_ = kRising;
  } else if (x < previous_ && direction_ != kFalling) {
    events_[kFallingEvent].StartEvent();
    if (direction_ != kNone) events_[kReversal].StartEvent();
    // The rising loop ends as the falling one begins.
    events_[kRisingEvent].StopEvent();
    direction_ = kFalling;
  }
  int32_t found = -1;
  for (uint32_t b = 0; b < bandCount_; ++b) {
    const float threshold = std::bit_cast<float>(bandTable_[b * kBandWords]);
    // The last matching row wins, so thresholds must ascend for it to be the highest one passed.
    // With 0.25, 0.5 and 0.75, x = 0.6 finds row 1, while x = 0.5 finds row 0 because the test is
    // strict.
    if (threshold < x) found = static_cast<int32_t>(b);
  }
  // Plays on entering a band, not while staying in it, and a jump across several bands plays only
  // the one landed in. direction_ must already be updated for this step.
  if (found >= 0 && found != lastBand_ &&
      (bandTable_[static_cast<uint32_t>(found) * kBandWords + 2] == 0 || direction_ == kRising)) {
    bands_[static_cast<size_t>(found)].StartEvent();
  }
  // Stored even when the band stayed silent or none was found. Falling below every threshold
  // therefore lets the first band play again, while a rising-only band entered on the way down
  // stays silent if progress turns inside it.
  lastBand_ = found;
  angleRtpc_.SetRtpc(0.0f);
  previous_ = x;
  return false;
}
