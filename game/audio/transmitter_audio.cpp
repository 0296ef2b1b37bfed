/*
 * Plays the looping voices of two kinds of transmitter and adds a second voice while the owner is
 * the local player's target. Both components follow one course: services are resolved in the
 * constructor or BindServices, OnAttached creates audio objects and events, OnActivated starts the
 * transmission and the frame update, and OnDeactivated releases it all. AudioTransmitter switches
 * a single targeted event on and off, whereas AudioNavBeacon spells out the name of the body at
 * its location, one event per character. Events are counted references held by the component, and
 * both classes give them back through Drop.
 */
#include "game/audio/transmitter_audio.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/system_body.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/audio/service_binding.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace {

// The component data's third word: the item key.
constexpr uint32_t kItemKeyWord = 2;
// The objects' extra flags.
constexpr uint32_t kObjectFlags = 0x02;

constexpr const char* kTransmission = "transmission";
// The spelling is part of the event's name, which goes to CreateEvent exactly as written.
constexpr const char* kTransmissionTargeted = "transmission_targetted";

// Clears the caller's pointer as well, so attaching, deactivating and destroying can each release
// the same events without doing it twice.
void Drop(AudioEvent*& event) {
  if (event != nullptr) event->Release();
  event = nullptr;
}

// Whether the owner is the local player's current target (an owner
// without a handle never is).
bool IsTargeted(const ComponentBase& component, const IAudioConditionManager* conditions) {
  if (conditions == nullptr) return false;
  const GameObjectHandle own = component.GetOwnerHandle();
  // Without the IsSet test an unset owner handle would match an unset target.
  return own.IsSet() && conditions->GetCurrentTarget() == own;
}

}  // namespace

// Follows the key in the component's data to an item and from there to its audio definition. Any
// step that fails gives null: no item database, data shorter than 12 bytes ((2 + 1) * 4) or
// outside the arena, or a definition that is 0 or does not fit in the arena.
const AudioDescription* TransmitterAudioDescription(const ComponentBase& component, const IItemDatabase* items) {
  const ResourceArena* arena = ResourceArena::Get();
  const uint32_t bytes = (kItemKeyWord + 1) * sizeof(uint32_t);
  if (items == nullptr || component.Data() == nullptr || component.DataBytes() < bytes || arena == nullptr ||
      !arena->Contains(component.Data(), bytes)) {
    return nullptr;
  }
  const uint32_t key = static_cast<const uint32_t*>(component.Data())[kItemKeyWord];
  const ItemHandle item = items->FindItemByKey(key);
  const uint32_t definition = item.GetDefinition19();
  if (definition == 0 || !arena->Contains(arena->PointerAt(definition), sizeof(AudioDescription))) return nullptr;
  return Ptr32<const AudioDescription>::FromOffset(definition).Get();
}

// --- AudioTransmitter -------------------------------------------------------------------

const UpdatePassInvoker& AudioTransmitter::PassKey() {
  // One static key serves both subscribing and unsubscribing, so the two calls name the same pass.
  static const UpdatePass<AudioTransmitter, &AudioTransmitter::slot_, float, &AudioTransmitter::Update> key;
  return key;
}

AudioTransmitter::AudioTransmitter(GameObject* owner, const void* data) : ComponentBase(owner, data), audio_(this) {
  // Without an owner the references stay unresolved, and BindServices can still supply them.
  if (owner == nullptr) return;
  owner->Resolve(items_.ref);
  owner->Resolve(conditions_.ref);
}

AudioTransmitter::~AudioTransmitter() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseEvents();
}

void AudioTransmitter::BindServices(const ServiceFinder& finder) {
  audio_.BindServices(finder);
  BindUnresolvedRef(finder, items_.ref);
  BindUnresolvedRef(finder, conditions_.ref);
}

bool AudioTransmitter::ReadinessPhase2(ReadinessReporter& reporter) {
  if (audio_.IsReady()) return true;
  reporter.AddReasonText("waiting for audio handle to be ready");
  return false;
}

void AudioTransmitter::OnAttached() {
  // Gives back the events of an earlier attach, which the assignments below would otherwise leak.
  ReleaseEvents();
  audio_.CreateAudioObject(TransmitterAudioDescription(*this, items_.Get()), kObjectFlags, nullptr);
  // The audio object has to be created before its events. Either event may come back null, so each
  // use tests for it.
  transmission_ = audio_.CreateEvent(oStringA(kTransmission), kEventFlags);
  targetedEvent_ = audio_.CreateEvent(oStringA(kTransmissionTargeted), kEventFlags);
}

void AudioTransmitter::OnActivated() {
  if (AudioObject* object = audio_.GetAudioObject()) {
    // GetAudioObject hands out a counted reference. Only its presence matters here, so it is
    // returned at once.
    object->Release();
    audio_.SubscribeUpdate();
    if (transmission_ != nullptr) transmission_->Play();
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioTransmitter::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Events go before the audio object they were created from. A new OnAttached is needed before
  // the transmission can play again.
  ReleaseEvents();
  audio_.ReleaseAudioObject();
}

void AudioTransmitter::ReleaseEvents() {
  Drop(transmission_);
  Drop(targetedEvent_);
}

bool AudioTransmitter::Update(float dt) {
  (void)dt;
  const bool targeted = ::IsTargeted(*this, conditions_.Get());
  // Acts only when the state changes: the event is played once on becoming the target and stopped
  // once on ceasing to be.
  if (targeted != targeted_) {
    // The cast gives both arms of the conditional the type void, as PostStop returns nothing.
    if (targetedEvent_ != nullptr) targeted ? (void)targetedEvent_->Play() : targetedEvent_->PostStop();
    targeted_ = targeted;
  }
  return false;
}

// --- AudioNavBeacon ---------------------------------------------------------------------

const UpdatePassInvoker& AudioNavBeacon::PassKey() {
  static const UpdatePass<AudioNavBeacon, &AudioNavBeacon::slot_, float, &AudioNavBeacon::Update> key;
  return key;
}

AudioNavBeacon::AudioNavBeacon(GameObject* owner, const void* data)
    : ComponentBase(owner, data), transmissionAudio_(this), messageAudio_(this), targetedAudio_(this) {
  if (owner == nullptr) return;
  owner->Resolve(items_.ref);
  owner->Resolve(systems_.ref);
  owner->Resolve(conditions_.ref);
  owner->Resolve(conditionData_.ref);
  owner->Resolve(location_.ref);
}

AudioNavBeacon::~AudioNavBeacon() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  Drop(transmission_);
  ReleaseLetters();
}

void AudioNavBeacon::BindServices(const ServiceFinder& finder) {
  transmissionAudio_.BindServices(finder);
  messageAudio_.BindServices(finder);
  targetedAudio_.BindServices(finder);
  BindUnresolvedRef(finder, items_.ref);
  BindUnresolvedRef(finder, systems_.ref);
  BindUnresolvedRef(finder, conditions_.ref);
  BindUnresolvedRef(finder, conditionData_.ref);
  BindUnresolvedRef(finder, location_.ref);
}

bool AudioNavBeacon::ReadinessPhase2(ReadinessReporter& reporter) {
  // Only the first handle that is not ready is reported, in the order transmission, message,
  // targeted.
  const char* reason = nullptr;
  if (!transmissionAudio_.IsReady()) {
    reason = "waiting for transmission audio handle to be ready";
  } else if (!messageAudio_.IsReady()) {
    reason = "waiting for message audio handle to be ready";
  } else if (!targetedAudio_.IsReady()) {
    reason = "waiting for targetted audio handle to be ready";
  }
  if (reason == nullptr) return true;
  reporter.AddReasonText(reason);
  return false;
}

void AudioNavBeacon::OnAttached() {
  Drop(transmission_);
  ReleaseLetters();
  name_ = oStringA();
  const AudioDescription* description = TransmitterAudioDescription(*this, items_.Get());
  // Three separate objects share one description, so Update can ask whether the message or
  // targeted voice is busy without the transmission getting in the way.
  for (AudioComponent* audio : {&transmissionAudio_, &messageAudio_, &targetedAudio_}) {
    audio->CreateAudioObject(description, kObjectFlags, nullptr);
  }
  transmission_ = transmissionAudio_.CreateEvent(oStringA(kTransmission), AudioEvent::kLatched);

  AudioObject* message = messageAudio_.GetAudioObject();
  AudioObject* targeted = targetedAudio_.GetAudioObject();
  // Letters are built only if both voices exist; otherwise the lists stay empty and Update spells
  // nothing.
  if (message != nullptr && targeted != nullptr) {
    // The name of the body at the beacon's location (none until its
    // system is ready).
    const ILocation* location = location_.Get();
    IKilnstar* systems = systems_.Get();
    if (location != nullptr && systems != nullptr) {
      const SystemBodyRef body = systems->FindBody(BodyAddress(location->GetBodyAddress()));
      if (body) name_ = body.Get()->name;
    }
    // Goes byte by byte and keeps the case. The name "A 1" asks for message_A, message_SPACE and
    // message_1, each followed by the same name with _targetted added.
    for (const char* c = name_.Text(); c != nullptr && *c != '\0'; ++c) {
      oStringA letter("message_");
      if (*c == ' ') {
        letter += oStringA("SPACE");
      } else {
        const char one[2] = {*c, '\0'};
        letter += oStringA(one);
      }
      // A null event is left out of the list, so Update can play an entry without testing it.
      if (AudioEvent* event = messageAudio_.CreateEvent(letter, kLetterFlags)) messageLetters_.push_back(event);
      letter += oStringA("_targetted");
      if (AudioEvent* event = targetedAudio_.CreateEvent(letter, kLetterFlags)) targetedLetters_.push_back(event);
    }
  }
  // These references were held while the letters were created; each non-null one has to be
  // returned, whether or not any letters were made.
  if (message != nullptr) message->Release();
  if (targeted != nullptr) targeted->Release();
}

void AudioNavBeacon::OnActivated() {
  for (AudioComponent* audio : {&transmissionAudio_, &messageAudio_, &targetedAudio_}) {
    if (AudioObject* object = audio->GetAudioObject()) {
      object->Release();
      audio->SubscribeUpdate();
    }
  }
  if (transmission_ != nullptr) transmission_->Play();
  // Spelling starts again at the first letter on each activation.
  messageCursor_ = 0;
  targetedCursor_ = 0;
  // Paired with RemoveNavBeacon in OnDeactivated, which passes the same owner handle.
  if (IAudioConditionData* data = conditionData_.Get()) data->AddNavBeacon(GetOwnerHandle());
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioNavBeacon::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  Drop(transmission_);
  ReleaseLetters();
  messageAudio_.ReleaseAudioObject();
  transmissionAudio_.ReleaseAudioObject();
  targetedAudio_.ReleaseAudioObject();
  if (IAudioConditionData* data = conditionData_.Get()) data->RemoveNavBeacon(GetOwnerHandle());
}

// The cursors return to 0 together with the lists, so they never point past an emptied list.
void AudioNavBeacon::ReleaseLetters() {
  for (AudioEvent*& event : messageLetters_) Drop(event);
  for (AudioEvent*& event : targetedLetters_) Drop(event);
  messageLetters_.clear();
  targetedLetters_.clear();
  messageCursor_ = 0;
  targetedCursor_ = 0;
}

// The reference is held during the query and then returned; without an audio object the voice
// counts as silent.
bool AudioNavBeacon::IsPlaying(const AudioComponent& audio) {
  AudioObject* object = audio.GetAudioObject();
  if (object == nullptr) return false;
  const bool playing = object->IsPlaying();
  object->Release();
  return playing;
}

bool AudioNavBeacon::Update(float dt) {
  if (pausing_) {
    pauseTime_ -= dt;
    // Written as a negated comparison so that a NaN time ends the pause too. The first letter
    // follows in the next frame.
    if (!(pauseTime_ > 0.0f)) {
      messageCursor_ = 0;
      targetedCursor_ = 0;
      pausing_ = false;
    }
    return false;
  }
  const bool targeted = ::IsTargeted(*this, conditions_.Get());
  // A letter starts only when both voices have fallen silent. For "AB" that means A, wait, B,
  // wait, then the pause, then A again.
  if (messageLetters_.empty() || IsPlaying(messageAudio_) || IsPlaying(targetedAudio_)) return false;
  if (messageCursor_ >= messageLetters_.size()) {
    pausing_ = true;
    pauseTime_ = kPause;
    return false;
  }
  messageLetters_[messageCursor_++]->Play();
  if (targeted && targetedCursor_ < targetedLetters_.size()) targetedLetters_[targetedCursor_]->Play();
  // Advances even when the owner is not targeted, so a beacon targeted in the middle of its name
  // joins at the current letter instead of the first.
  ++targetedCursor_;
  return false;
}
