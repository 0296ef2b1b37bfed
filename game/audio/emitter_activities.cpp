/*
 * Implements four activities that play events and set RTPCs through audio emitters, with settings
 * read from numbered parameter words. In each, the constructor looks up the owner's interfaces,
 * Start reads the parameters and makes the handles, and Stop destroys them. They differ in what
 * drives the sound in between: one compares a shared float with a threshold on frame updates, one
 * sets its RTPC a single time, one plays an event set from Start to Stop, and one follows the
 * started, finished and progress messages of a named drive.
 */
#include "game/audio/emitter_activities.h"

#include <cmath>

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/kinematic_audio_event_component.h"

namespace {

// The text a parameter word names; null for 0 or a slot that does not lie
// inside the activity's data.
const char* EmitterParamText(const Activity& activity, uint32_t n) { return activity.DataText(activity.Param(n)); }

template <class I>
I* LookupFor(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// An owner that is null or has no game object gives a default handle.
GameObjectHandle OwnerHandle(const IActivityOwner* owner) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

// The object is the local player's own.
bool IsSelf(const IShipControl* ship) { return ship != nullptr && ship->IsFlownByLocalPlayer(); }

// The event set a parameter word names, for the set to play.
void ConfigureEvents(const Activity& activity, uint32_t n, bool self, AudioEmitterEventSet& events) {
  AudioEmitterEventSetDesc desc;
  ReadAudioEmitterEventSetDesc(activity, activity.Param(n), desc);
  events.Configure(desc, self);
}

}  // namespace

// --- AudioEmitterGenericParam -------------------------------------------------------

const UpdatePassInvoker& AudioEmitterGenericParam::PassKey() {
  // Subscribing and unsubscribing both use this one static key, so they name the same pass.
  static const UpdatePass<AudioEmitterGenericParam, &AudioEmitterGenericParam::slot_, float,
                          &AudioEmitterGenericParam::Update>
      key;
  return key;
}

AudioEmitterGenericParam::AudioEmitterGenericParam(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      emitters_(LookupFor<IAudioEmitterManager>(owner)),
      ship_(LookupFor<IShipControl>(owner)) {}

// An activity destroyed without Stop must not stay in the update list, which would call Update on
// a dead object.
AudioEmitterGenericParam::~AudioEmitterGenericParam() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool AudioEmitterGenericParam::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  // Start looks its emitter up through the manager, so the manager's own readiness decides here.
  return emitters_->IsReady(reporter);
}

void AudioEmitterGenericParam::Start() {
  // On an object that is not the local player's, parameter 6 has to be non-zero; otherwise nothing
  // is made and no update is subscribed.
  if (!IsSelf(ship_) && Param(6) == 0) return;
  if (auto* table = LookupFor<GenericParamTable>(Owner()); table != nullptr) {
    // The pointer leads to the table's own float, so Update sees each new value without another
    // lookup.
    if (const char* name = EmitterParamText(*this, 1)) value_ = table->GetOrInsertFloat(name);
  }
  CountedPtr<AudioEmitter> emitter;
  // Without a manager the emitter stays null. The create calls below are static and take it as an
  // argument, so nothing here is called through a null pointer.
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
  // A value that is not finite is skipped whole: the event and the RTPC stay as the last good
  // value left them.
  if (!std::isfinite(v)) return false;
  const float threshold = ParamFloat(5);
  // The event is touched only when the threshold is crossed. With a threshold of 0.5, the values
  // 0.4, 0.6, 0.7 and 0.3 start it at 0.6 and stop it at 0.3.
  if (v >= threshold && !started_) {
    event_.StartEvent();
    started_ = true;
  } else if (v < threshold && started_) {
    event_.StopEvent();
    started_ = false;
  }
  // The RTPC follows the value below the threshold too.
  rtpc_.SetRtpc(v);
  return false;
}

void AudioEmitterGenericParam::Stop() {
  // The updates end first, so that none runs on destroyed handles.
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
  // The value is sent once, but the handle is kept, since Stop has to destroy it.
  if (rtpc_.IsValid()) rtpc_.SetRtpc(ParamFloat(3));
}

void AudioEmitterSetRtpc::Stop() { rtpc_.DestroyRtpc(); }

// --- AudioEmitterActivatedEvents ----------------------------------------------------

AudioEmitterActivatedEvents::AudioEmitterActivatedEvents(IActivityOwner* owner, const uint32_t* block,
                                                         uint32_t words)
    : Activity(owner, block, words),
      ship_(LookupFor<IShipControl>(owner)),
      events_(LookupFor<IAudioEmitterManager>(owner), OwnerHandle(owner)) {}

void AudioEmitterActivatedEvents::Start() {
  // Whether the ship is the local player's is settled here for the whole run; a later change is
  // not noticed.
  ConfigureEvents(*this, 1, IsSelf(ship_), events_);
  events_.Start();
}

void AudioEmitterActivatedEvents::Stop() {
  // The events are stopped while their handles still exist, then destroyed.
  events_.StopEvents();
  events_.DestroyEvents();
}

// --- AudioEmitterKinematicEvents ----------------------------------------------------

template <uint32_t N, class Arg, bool (AudioEmitterKinematicEvents::*Handler)(Arg)>
void AudioEmitterKinematicEvents::Subscribe() {
  if (Owner() == nullptr) return;
  // N selects both the channel and the slot, so each kind of message has a slot of its own. The
  // subscription is made only when the owner's channel could be bound to it.
  if (BindAudioChannel(slots_[N], Owner()->LookupInterface(KinematicAudioEventComponent::ChannelId(N)))) {
    SubscriberSlot::SubscribeLocal(
        slots_[N],
        AudioChannelPass<AudioEmitterKinematicEvents, &AudioEmitterKinematicEvents::slots_, N, Arg, Handler>::Key());
  }
}

template <uint32_t N, class Arg, bool (AudioEmitterKinematicEvents::*Handler)(Arg)>
void AudioEmitterKinematicEvents::Unsubscribe() {
  // The template arguments have to match those given to Subscribe, since together they select the
  // key.
  SubscriberSlot::UnsubscribeLocal(
      slots_[N],
      AudioChannelPass<AudioEmitterKinematicEvents, &AudioEmitterKinematicEvents::slots_, N, Arg, Handler>::Key());
}

AudioEmitterKinematicEvents::AudioEmitterKinematicEvents(IActivityOwner* owner, const uint32_t* block,
                                                         uint32_t words)
    : Activity(owner, block, words),
      ship_(LookupFor<IShipControl>(owner)),
      emitters_(LookupFor<IAudioEmitterManager>(owner)),
      events_(emitters_, OwnerHandle(owner)) {}

AudioEmitterKinematicEvents::~AudioEmitterKinematicEvents() {
  // The channels must not call into a destroyed activity, so the three subscriptions made in Start
  // are taken back here.
  Unsubscribe<KinematicAudioEventComponent::kStarted, const char*, &AudioEmitterKinematicEvents::OnStarted>();
  Unsubscribe<KinematicAudioEventComponent::kFinished, const char*, &AudioEmitterKinematicEvents::OnFinished>();
  Unsubscribe<KinematicAudioEventComponent::kProgress, const KinematicAudioProgress&,
              &AudioEmitterKinematicEvents::OnProgress>();
}

void AudioEmitterKinematicEvents::Start() {
  const char* drive = EmitterParamText(*this, 1);
  const char* rtpcName = EmitterParamText(*this, 2);
  // Both names are needed: without one, nothing is configured, created or subscribed.
  if (drive == nullptr || rtpcName == nullptr) return;
  // Only the pointer is kept; the text stays in the activity's data and has to outlive the
  // subscriptions.
  drive_ = drive;
  ConfigureEvents(*this, 3, IsSelf(ship_), events_);
  CountedPtr<AudioEmitterGroup> all;
  // The RTPC is made on the group named "All" and not on a single emitter.
  if (emitters_ != nullptr) all = emitters_->FindGroup("All");
  AudioRtpcDesc rtpc;
  rtpc.name = rtpcName;
  rtpc_ = AudioEmitterGroup::CreateRtpc(all.Get(), rtpc);
  // Subscribing comes last, so that the first message finds the events configured and the RTPC
  // made.
  Subscribe<KinematicAudioEventComponent::kStarted, const char*, &AudioEmitterKinematicEvents::OnStarted>();
  Subscribe<KinematicAudioEventComponent::kFinished, const char*, &AudioEmitterKinematicEvents::OnFinished>();
  Subscribe<KinematicAudioEventComponent::kProgress, const KinematicAudioProgress&,
            &AudioEmitterKinematicEvents::OnProgress>();
}

// Messages carry the name of the drive they are about, so each handler filters with this. Names
// are compared as text, and a null on either side does not match.
bool AudioEmitterKinematicEvents::IsOurs(const char* drive) const {
  return drive_ != nullptr && drive != nullptr && std::strcmp(drive, drive_) == 0;
}

void AudioEmitterKinematicEvents::Play() {
  // A drive that runs again replays the entries its first run made; making
  // them again would add one more copy of every event at each run.
  if (events_.Handles().empty()) {
    events_.Start();
  } else {
    events_.StartEvents();
  }
  started_ = true;
}

bool AudioEmitterKinematicEvents::OnStarted(const char* drive) {
  // A second started message without a finished one in between is ignored, so the events are not
  // played twice.
  if (IsOurs(drive) && !started_) Play();
  return false;
}

bool AudioEmitterKinematicEvents::OnFinished(const char* drive) {
  if (IsOurs(drive) && started_) {
    events_.StopEvents();
    started_ = false;
  }
  return false;
}

bool AudioEmitterKinematicEvents::OnProgress(const KinematicAudioProgress& progress) {
  if (!IsOurs(progress.name)) return false;
  // Progress can be the first message to arrive, for example when the drive was already moving at
  // Start. It then starts the events itself, and a started message after it changes nothing.
  if (!started_) Play();
  rtpc_.SetRtpc(progress.value);
  return false;
}

void AudioEmitterKinematicEvents::Stop() {
  // The handle is invalid when Start returned early for a missing name.
  if (rtpc_.IsValid()) rtpc_.DestroyRtpc();
  events_.StopEvents();
  events_.DestroyEvents();
}
