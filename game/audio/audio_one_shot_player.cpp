/*
 * Plays short sounds that need no further care from the caller. The play methods look up an entry
 * in the component's data, build an event name from its text plus a prefix or suffix, and pass it
 * to OneShot, which gives each sound its own emitter and a lifetime in sounds_. The frame update
 * steps those emitters and ends the ones whose time has run out. Sounds start only between
 * OnActivated and OnDeactivated, and deactivation or destruction ends whatever is left.
 */
#include "game/audio/audio_one_shot_player.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/location.h"
#include "src/core/memory/resource_arena.h"

namespace {

// The local player flies the object.
bool IsLocalPlayers(const GameObjectHandle& object) {
  if (!object.IsLive()) return false;
  // An object without ship control counts as not the local player's, so it gets the other-ship
  // variant of a sound.
  const auto* ship = object.GetInterfacePlain<IShipControl>();
  return ship != nullptr && ship->IsFlownByLocalPlayer();
}

// The object's placement: its location's transform while it is live and
// placed, the identity otherwise.
oMatrix44 ObjectTransform(const GameObjectHandle& object) {
  oMatrix44 transform = oMatrix44::Identity();
  if (!object.IsLive()) return transform;
  const auto* location = object.GetInterfacePlain<ILocation>();
  if (location != nullptr && location->IsValid()) location->GetTransform(&transform);
  return transform;
}

const char* kMaterialPrefixes[] = {"MiningRock_", "MiningIce_", "MiningMetal_"};

}  // namespace

// Subscribing and unsubscribing must name the same pass, so both go through this one static key.
const UpdatePassInvoker& AudioOneShotPlayer::PassKey() {
  static const UpdatePass<AudioOneShotPlayer, &AudioOneShotPlayer::slot_, float, &AudioOneShotPlayer::Update> key;
  return key;
}

AudioOneShotPlayer::AudioOneShotPlayer(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      audio_(LookupInterface<IAudioService>()),
      players_(LookupInterface<IPlayerService>()) {}

AudioOneShotPlayer::~AudioOneShotPlayer() {
  // The frame update is detached before the sounds end, so no pass can step them during teardown.
  // After a normal OnDeactivated the list is already empty.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  for (Sound& sound : sounds_) EndSound(sound);
}

void AudioOneShotPlayer::BindServices(const ServiceFinder& finder) {
  // Fills only a service that the constructor's lookup did not find; OnActivated tries once more
  // for the same reason.
  if (audio_ == nullptr) audio_ = static_cast<IAudioService*>(finder.FindNewest(InterfaceIdFor<IAudioService>()));
  if (players_ == nullptr) players_ = static_cast<IPlayerService*>(finder.FindNewest(InterfaceIdFor<IPlayerService>()));
}

void AudioOneShotPlayer::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGameAudio>(registry, this, clearing);
  RegisterInterface<IMiningAudio>(registry, this, clearing);
}

void AudioOneShotPlayer::OnActivated() {
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (players_ == nullptr) players_ = LookupInterface<IPlayerService>();
  active_ = true;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioOneShotPlayer::OnDeactivated() {
  // Cleared first, so OneShot turns down any request that arrives while the sounds are being
  // ended.
  active_ = false;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  for (Sound& sound : sounds_) EndSound(sound);
  sounds_.clear();
}

const AudioOneShotPlayerData* AudioOneShotPlayer::Description() const {
  // Data smaller than the structure is treated as no data, and the play methods then do nothing.
  if (Data() == nullptr || DataBytes() < sizeof(AudioOneShotPlayerData)) return nullptr;
  return static_cast<const AudioOneShotPlayerData*>(Data());
}

const AudioOneShotEntry* AudioOneShotPlayer::EntryAt(const Ptr32<const AudioOneShotEntry>& slot) {
  const AudioOneShotEntry* entry = slot.Get();
  const ResourceArena* arena = ResourceArena::Get();
  // The whole entry must lie inside the resource arena and be aligned before it is read; otherwise
  // the slot counts as empty and PlayEntry returns without a sound.
  if (entry == nullptr || arena == nullptr || !arena->Contains(entry, sizeof(AudioOneShotEntry))) return nullptr;
  if (reinterpret_cast<uintptr_t>(entry) % alignof(AudioOneShotEntry) != 0) return nullptr;
  return entry;
}

const char* AudioOneShotPlayer::TextAt(const Ptr32<const char>& slot) {
  const ResourceArena* arena = ResourceArena::Get();
  // Offset 0 means no text and gives null, which callers must handle.
  return arena != nullptr && slot.Offset() != 0 ? arena->TextAt(slot.Offset()) : nullptr;
}

void AudioOneShotPlayer::PlayEntry(const AudioOneShotEntry* entry, const char* suffix, const GameObjectHandle& object) {
  if (entry == nullptr) return;
  const char* event = TextAt(entry->event);
  // The suffix is appended directly, so an event text "boom" with "_s" starts "boom_s". Without an
  // event text the suffix alone is the name.
  oStringA start(event != nullptr ? event : "");
  if (suffix != nullptr) start += suffix;
  OneShot(start, object, ObjectTransform(object), TextAt(entry->object), entry->lifetime, entry->setting, false);
}

void AudioOneShotPlayer::PlayShipExplosion(const GameObjectHandle& object, int32_t size) {
  const AudioOneShotPlayerData* d = Description();
  if (d == nullptr) return;
  // "_s" is chosen when the local player flies the object, "_o" otherwise. A size of 0 to 2 whose
  // entry is empty stays silent, unlike a size out of range, which still posts the suffix.
  const char* suffix = IsLocalPlayers(object) ? "_s" : "_o";
  if (size >= 0 && size <= 2) {
    PlayEntry(EntryAt(d->shipExplosions[size]), suffix, object);
    return;
  }
  // No entry of that size: the letter alone, no object name, ending at once.
  OneShot(oStringA(suffix), object, ObjectTransform(object), nullptr, 0.0f, 0.0f, false);
}

void AudioOneShotPlayer::PlayEndSound(const GameObjectHandle& object) {
  if (const AudioOneShotPlayerData* d = Description()) PlayEntry(EntryAt(d->defaultExplosion), nullptr, object);
}

void AudioOneShotPlayer::PlayNamedEndSound(const GameObjectHandle& object, const oStringA& name) {
  const AudioOneShotPlayerData* d = Description();
  if (d == nullptr) return;
  // Kept in a named local because PlayEntry receives a pointer into its text.
  const oStringA suffix = oStringA("_") + name;
  PlayEntry(EntryAt(d->namedExplosion), suffix.Text(), object);
}

void AudioOneShotPlayer::PlayConfiguredSound(const GameObjectHandle& object, uint32_t which) {
  const AudioOneShotPlayerData* d = Description();
  if (d != nullptr && which < 3) PlayEntry(EntryAt(d->configured[which]), nullptr, object);
}

void AudioOneShotPlayer::PlayOtherSound(const GameObjectHandle& object, uint32_t which) {
  const AudioOneShotPlayerData* d = Description();
  if (d != nullptr && which < 2) PlayEntry(EntryAt(d->other[which]), "_o", object);
}

void AudioOneShotPlayer::PlayDistantSound(const GameObjectHandle& object, uint32_t which, const oMatrix44& transform) {
  const AudioOneShotPlayerData* d = Description();
  // Here the caller supplies the placement instead of the object's location, the suffix is "_o"
  // even for the local player's ship, and the final true asks OneShot for the distance parameters.
  const AudioOneShotEntry* entry = d != nullptr && which < 2 ? EntryAt(d->distant[which]) : nullptr;
  if (entry == nullptr) return;
  const char* event = TextAt(entry->event);
  oStringA start(event != nullptr ? event : "");
  start += "_o";
  OneShot(start, object, transform, TextAt(entry->object), entry->lifetime, entry->setting, true);
}

void AudioOneShotPlayer::PlayChunkSpawnSound(const GameObjectHandle& chunk, ChunkKind material,
                                             const oMatrix44& transform, bool inside) {
  const AudioOneShotPlayerData* d = Description();
  const AudioOneShotEntry* entry = d != nullptr ? EntryAt(d->miningImpact) : nullptr;
  if (entry == nullptr) return;
  // A material outside 0 to 2 falls back to the first prefix. The parts are joined without
  // separators: material 1, event text "Hit" and inside give "MiningIce_Hiti".
  oStringA start(kMaterialPrefixes[material >= 0 && material <= 2 ? material : 0]);
  if (const char* event = TextAt(entry->event)) start += event;
  start += inside ? "i" : "o";
  OneShot(start, chunk, transform, TextAt(entry->object), entry->lifetime, entry->setting, false);
}

// Despite the name, 1 means ahead or exactly beside and 0 means directly behind. With a unit
// forward vector, a dot product of -0.25 gives 0.75 and -1 gives 0. A zero or non-finite distance
// uses the +Z direction instead of dividing by it.
float AudioOneShotPlayer::BehindFactor(const oVector4& listener, const oVector4& forward, const oVector4& position) {
  oVector4 u = position - listener;
  const float length = std::sqrt(Dot3f(u, u));
  u = length > 0.0f && std::isfinite(length) ? u * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  const float p = Dot3f(forward, u);
  return p > 0.0f ? 1.0f : 1.0f - std::min(1.0f, std::fabs(p));
}

// The emitter is described, placed and activated before its event is created, and the event starts
// only after the parameters are set, so the sound begins with its final values. The entry's
// setting becomes the attenuation scale.
void AudioOneShotPlayer::OneShot(const oStringA& start, const GameObjectHandle& object, const oMatrix44& transform,
                                 const char* objectName, float lifetime, float setting, bool withParams) {
  if (!active_) return;
  AudioEmitterDesc desc;
  desc.namedObject = true;
  desc.objectName = objectName != nullptr ? objectName : "";
  desc.self = IsLocalPlayers(object);
  for (bool& option : desc.options) option = true;
  desc.attenuationScale = setting;
  Sound sound;
  sound.emitter = CountedPtr<AudioEmitter>(new AudioEmitter(nullptr, audio_));
  sound.emitter->ApplyDesc(desc);
  sound.emitter->SetWorldTransform(transform, 0.0f, false);
  sound.emitter->Activate();
  sound.lifetime = lifetime;
  sound.event = AudioEmitter::CreateEvent(sound.emitter.Get(), start, AudioEmitterEvent::kNoBaseName);
  if (withParams && audio_ != nullptr) {
    // Distances are measured from the listener, not from the local ship, although the ship's speed
    // is used for the arrival time below.
    const oVector4 listener = audio_->GetListenerPosition();
    const oVector4 offset = transform.translation - listener;
    const float d = std::sqrt(Dot3f(offset, offset));
    float arrival = 0.0f;
    if (players_ != nullptr) {
      oVector4 position, velocity;
      if (LocationPositionOf(players_->GetLocalShip(), &position, &velocity)) {
        // Uses the speed's size only, not its direction: 3000 units at 150 per second gives 20
        // seconds even when flying away. A ship at rest, or no ship, leaves the arrival at 0,
        // which avoids a division by zero.
        const float speed = std::sqrt(Dot3f(velocity, velocity));
        if (speed > 0.0f) arrival = d / speed;
      }
    }
    const float behind = BehindFactor(listener, audio_->GetListenerForward(), transform.translation);
    const AudioOneShotPlayerData* data = Description();
    // A parameter the data does not name gets an empty handle and nothing is sent for it.
    auto value = [&sound](const char* name, float v) {
      if (name == nullptr) return AudioEmitterHandle();
      AudioRtpcDesc rtpc;
      rtpc.name = name;
      AudioEmitterHandle handle = AudioEmitter::CreateRtpc(sound.emitter.Get(), rtpc);
      handle.SetRtpc(v);
      return handle;
    };
    // The distance is given as the time light needs to cover it. Description() is read here
    // without a null check: withParams is passed as true only by PlayDistantSound, which has
    // already found its entry through it. A new caller must ensure the same.
    sound.distance = value(TextAt(data->distanceParam), d / kLightSpeed);
    sound.arrival = value(TextAt(data->arrivalParam), arrival);
    sound.behind = value(TextAt(data->behindParam), behind);
  }
  sound.event.StartEvent();
  // A lifetime of 0 or less still enters the list: the event has started, and the next Update
  // steps the emitter once before ending it.
  sounds_.push_back(std::move(sound));
}

// The event and parameter handles were made from the emitter, so they are destroyed before it
// shuts down. Sounds without parameters pass through here with empty handles.
void AudioOneShotPlayer::EndSound(Sound& sound) {
  sound.event.DestroyEvent();
  sound.distance.DestroyRtpc();
  sound.arrival.DestroyRtpc();
  sound.behind.DestroyRtpc();
  if (sound.emitter.Get() != nullptr) sound.emitter->Shutdown();
  sound.emitter = CountedPtr<AudioEmitter>();
}

bool AudioOneShotPlayer::Update(float dt) {
  size_t i = 0;
  while (i < sounds_.size()) {
    Sound& sound = sounds_[i];
    // The emitter is stepped before its time is checked. With a lifetime of 0.05 and dt 0.02 the
    // sound survives two passes and ends in the third.
    sound.emitter->Update(dt);
    sound.lifetime -= dt;
    if (sound.lifetime > 0.0f) {
      ++i;
      continue;
    }
    EndSound(sound);
    // The last sound takes this place and is stepped in this pass.
    if (i + 1 != sounds_.size()) sounds_[i] = std::move(sounds_.back());
    sounds_.pop_back();
  }
  return false;
}
