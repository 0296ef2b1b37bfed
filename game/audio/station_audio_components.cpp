/*
 * Turns names held in data into audio calls. A menu sound reads a name at a byte offset, may add a
 * suffix, and posts it on the global audio object. The other two components work between
 * activation and deactivation, and both wait in readiness for the emitter manager, since
 * activation looks up emitters by name. The approach component then runs every frame: Update
 * gathers speed and offset, and Apply turns them into four parameter values and keeps the time to
 * reach for the next frame's rate. Services come from the constructors or, where still unresolved,
 * from BindServices.
 */
#include "game/audio/station_audio_components.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_object.h"
#include "game/audio/listener_focus.h"
#include "game/audio/service_binding.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_physics.h"
#include "game/items/module_category.h"

namespace {

bool WaitForEmitters(ReadinessReporter& reporter, IAudioEmitterManager* emitters) {
  if (emitters == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters->IsReady(reporter);
}

// The category bit of hardpoints: a mask of that bit alone plays nothing.
constexpr uint64_t kHardpointOnly = uint64_t{1} << 6;

}  // namespace

// --- StationMenuSounds -----------------------------------------------------------------------------

StationMenuSounds::StationMenuSounds(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(audio_.ref);
}

// Second chance for a service that the constructor did not find on the owner; a reference that is
// already resolved is left alone.
void StationMenuSounds::BindServices(const ServiceFinder& finder) { BindUnresolvedRef(finder, audio_.ref); }

void StationMenuSounds::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStationMenuSounds>(registry, this, clearing);
}

// Offsets count bytes but the table holds 4-byte slots, so offsets must be multiples of 4. Offset
// 100 reads slot 25 and needs at least 104 bytes of data.
oStringA StationMenuSounds::NameAt(uint32_t offset) const {
  if (Data() == nullptr || offset + 4 > DataBytes()) return oStringA();
  const auto* slots = static_cast<const Ptr32<const char>*>(Data());
  const char* text = SlotText(slots[offset / 4]);
  return text != nullptr ? oStringA(text) : oStringA();
}

void StationMenuSounds::Post(const oStringA& event) {
  IAudioService* audio = audio_.Get();
  AudioObject* global = audio != nullptr ? audio->GetGlobalAudioObject() : nullptr;
  if (global == nullptr) return;
  global->PostEvent(event.Text());
  // Gives back the reference that GetGlobalAudioObject handed out. The early return above needs no
  // release because there is no object then.
  global->Release();
}

void StationMenuSounds::PlayBeginEndSound(uint32_t index, bool begin) {
  // The gaps between these offsets belong to the variant sounds: 12 to 24, between 8 and 28, are
  // sound A's. Index 2 with begin set reads the name at 40 and posts it with "_b" added.
  static constexpr uint32_t kOffsets[9] = {8, 28, 40, 56, 84, 96, 104, 112, 116};
  oStringA name = index < 9 ? NameAt(kOffsets[index]) : oStringA();
  name += oStringA(begin ? "_b" : "_e");
  Post(name);
}

// The offsets arrive as a bare pointer, so count must match the caller's array. Variants start at
// 1, and 0 has to be turned away before the subtraction, which would wrap round in unsigned
// arithmetic.
void StationMenuSounds::PlayVariant(uint32_t variant, const uint32_t* offsets, uint32_t count) {
  if (variant < 1 || variant > count) return;
  Post(NameAt(offsets[variant - 1]));
}

void StationMenuSounds::PlayVariantSoundA(uint32_t variant) {
  static constexpr uint32_t kOffsets[] = {12, 16, 20, 24};
  PlayVariant(variant, kOffsets, 4);
}
void StationMenuSounds::PlayVariantSoundB(uint32_t variant) {
  static constexpr uint32_t kOffsets[] = {32, 36};
  PlayVariant(variant, kOffsets, 2);
}
void StationMenuSounds::PlayVariantSoundC(uint32_t variant) {
  // Variants 3 and 4 share the name at offset 52.
  static constexpr uint32_t kOffsets[] = {44, 48, 52, 52};
  PlayVariant(variant, kOffsets, 4);
}
void StationMenuSounds::PlayVariantSoundD(uint32_t variant) {
  static constexpr uint32_t kOffsets[] = {60, 64, 68};
  PlayVariant(variant, kOffsets, 3);
}
void StationMenuSounds::PlayVariantSoundE(uint32_t variant) {
  static constexpr uint32_t kOffsets[] = {72, 76, 80};
  PlayVariant(variant, kOffsets, 3);
}
void StationMenuSounds::PlayVariantSoundF(uint32_t variant) {
  // The order is reversed here: variant 1 reads offset 92 and variant 2 reads 88.
  static constexpr uint32_t kOffsets[] = {92, 88};
  PlayVariant(variant, kOffsets, 2);
}
void StationMenuSounds::PlayVariantSoundG(uint32_t variant) {
  static constexpr uint32_t kOffsets[] = {108};
  PlayVariant(variant, kOffsets, 1);
}
void StationMenuSounds::PlayVariantSoundH(uint32_t variant) {
  static constexpr uint32_t kOffsets[] = {120, 124, 128};
  PlayVariant(variant, kOffsets, 3);
}

void StationMenuSounds::PlayModuleCategorySound(uint64_t mask) {
  // Only the exact mask 0x40 is silent. A mask such as 0x41, with the hardpoint bit and another,
  // goes on and is turned into text as a whole.
  if (mask == 0 || mask == kHardpointOnly) return;
  oStringA name = NameAt(100);
  name += oStringA("_");
  name += ModuleCategory::ToText(mask);
  Post(name);
}

// --- AudioConditionListMember ----------------------------------------------------------------------

AudioConditionListMember::AudioConditionListMember(GameObject* owner, const void* data, List list)
    : ComponentBase(owner, data), list_(list) {
  if (owner != nullptr) {
    owner->Resolve(data_.ref);
    owner->Resolve(emitters_.ref);
  }
}

void AudioConditionListMember::BindServices(const ServiceFinder& finder) {
  BindUnresolvedRef(finder, data_.ref);
  BindUnresolvedRef(finder, emitters_.ref);
}

bool AudioConditionListMember::ReadinessPhase2(ReadinessReporter& reporter) {
  return WaitForEmitters(reporter, emitters_.Get());
}

void AudioConditionListMember::OnActivated() {
  IAudioConditionData* conditions = data_.Get();
  // The size check covers the fixed 16-byte record only. The names lie in a separate table, whose
  // length is taken from count.
  if (conditions == nullptr || Data() == nullptr || DataBytes() < sizeof(ConditionListMemberData)) return;
  const auto* d = static_cast<const ConditionListMemberData*>(Data());
  const Ptr32<const char>* names = d->names.Get();
  if (names == nullptr) return;
  const GameObjectHandle owner = GetOwnerHandle();
  IAudioEmitterManager* emitters = emitters_.Get();
  for (uint32_t i = 0; i < d->count; ++i) {
    const char* text = SlotText(names[i]);
    // An empty slot is still entered, under an empty name, so the owner makes one entry call for
    // each of the count slots.
    const oStringA name(text != nullptr ? text : "");
    // Looked up and let go at once: the condition data finds the emitter
    // again by name whenever it measures.
    if (emitters != nullptr) emitters->FindEmitter(name.Text());
    if (list_ == kForceFields) {
      conditions->AddForceField(owner, name);
    } else {
      conditions->AddCommsTower(owner, name);
    }
  }
}

// Removal passes the owner's handle alone, so the name table is not read again. The list chosen at
// construction decides which remove call matches the earlier add calls.
void AudioConditionListMember::OnDeactivated() {
  IAudioConditionData* conditions = data_.Get();
  if (conditions == nullptr) return;
  const GameObjectHandle owner = GetOwnerHandle();
  if (list_ == kForceFields) {
    conditions->RemoveForceField(owner);
  } else {
    conditions->RemoveCommsTower(owner);
  }
}

// --- AudioApproachEmitters -------------------------------------------------------------------------

ApproachValues ApproachValuesFor(float speed, float distance, float previousTime, float dt) {
  // At speed 200 and distance 1000, with a previous time of 5.1 s and dt 0.1, the time to reach is
  // 5 s, the rate is (5 - 5.1) / 0.1 = -1, and the approach rate is +1. Flying straight in at
  // constant speed therefore gives about 1, and moving away gives a negative value.
  ApproachValues v;
  v.speedOverDistance = distance != 0.0f ? std::sqrt(speed / distance) : 0.0f;
  v.timeToReach = speed != 0.0f ? distance / speed : 0.0f;
  const float rate = dt > 0.0f ? (v.timeToReach - previousTime) / dt : 0.0f;
  // The limit tames jumps. At rest the time to reach is 0, so setting off 20 s away with dt 0.1
  // gives a rate of 200, which is held to 100 and negated to -100.
  v.approachRate =
      -std::clamp(rate, -AudioApproachEmitters::kApproachRateLimit, AudioApproachEmitters::kApproachRateLimit);
  return v;
}

// Subscribing and unsubscribing both use this one static key, so they name the same slot and the
// same Update method.
const UpdatePassInvoker& AudioApproachEmitters::PassKey() {
  static const UpdatePass<AudioApproachEmitters, &AudioApproachEmitters::slot_, float, &AudioApproachEmitters::Update>
      key;
  return key;
}

AudioApproachEmitters::AudioApproachEmitters(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(audio_.ref);
    owner->Resolve(players_.ref);
    owner->Resolve(emitters_.ref);
    owner->Resolve(location_.ref);
  }
}

// Covers destruction without a preceding OnDeactivated; the frame update must not reach a
// destroyed object.
AudioApproachEmitters::~AudioApproachEmitters() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioApproachEmitters::BindServices(const ServiceFinder& finder) {
  BindUnresolvedRef(finder, audio_.ref);
  BindUnresolvedRef(finder, players_.ref);
  BindUnresolvedRef(finder, emitters_.ref);
  BindUnresolvedRef(finder, location_.ref);
}

void AudioApproachEmitters::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioApproachEmitters>(registry, this, clearing);
}

bool AudioApproachEmitters::ReadinessPhase2(ReadinessReporter& reporter) {
  return WaitForEmitters(reporter, emitters_.Get());
}

const ApproachEmitterData* AudioApproachEmitters::Desc() const {
  if (Data() == nullptr || DataBytes() < sizeof(ApproachEmitterData)) return nullptr;
  return static_cast<const ApproachEmitterData*>(Data());
}

// The order of the four parameters is fixed here and relied on by index in Apply: approach rate,
// speed over distance, time to reach, focus. Only the first and third are smoothed, with times
// from the data. Without valid data no event or parameter is made, but the frame update is still
// subscribed.
void AudioApproachEmitters::OnActivated() {
  const ApproachEmitterData* d = Desc();
  IAudioEmitterManager* emitters = emitters_.Get();
  if (d != nullptr) {
    auto text = [](Ptr32<const char> slot) {
      const char* t = SlotText(slot);
      return oStringA(t != nullptr ? t : "");
    };
    CountedPtr<AudioEmitter> emitter;
    if (emitters != nullptr) emitter = emitters->FindEmitter(text(d->emitter).Text());
    event_ = AudioEmitter::CreateEvent(emitter.Get(), text(d->event), kEventFlags);
    auto parameter = [&](Ptr32<const char> name, bool smoothed, float smoothing) {
      AudioRtpcDesc desc;
      desc.name = text(name);
      if (smoothed) {
        desc.flags = AudioEmitterRtpc::kSmoothed;
        desc.smoothing = smoothing;
      }
      return AudioEmitter::CreateRtpc(emitter.Get(), desc);
    };
    parameters_[0] = parameter(d->approachRate, true, d->approachRateSmoothing);
    parameters_[1] = parameter(d->speedOverDistance, false, 0.0f);
    parameters_[2] = parameter(d->timeToReach, true, d->timeToReachSmoothing);
    parameters_[3] = parameter(d->focus, false, 0.0f);
    event_.StartEvent();
  }
  owner_ = GetOwnerHandle();
  // The character is fetched once per activation, while Update asks it for its current ship every
  // frame, so a change of ship is followed.
  if (const IPlayerService* players = players_.Get()) character_ = players->GetLocalCharacter();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioApproachEmitters::OnDeactivated() {
  // The updates end first, so that no frame sets a parameter whose handle is being destroyed
  // below.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  event_.StopEvent();
  event_.DestroyEvent();
  for (AudioEmitterHandle& parameter : parameters_) parameter.DestroyRtpc();
}

bool AudioApproachEmitters::Update(float dt) {
  // Each step that cannot be taken keeps the previous value.
  if (character_.IsLive()) {
    if (const auto* character = character_.GetInterfacePlain<IPlayerCharacter>()) {
      const GameObjectHandle ship = character->GetCurrentShip();
      if (const auto* physics = ship.IsLive() ? ship.GetInterfacePlain<IShipPhysics>() : nullptr) {
        oVector4 velocity;
        physics->GetLinearVelocity(&velocity);
        // This is the length of the velocity, whatever its direction. Whether the player nears or
        // leaves the owner shows only in how the time to reach changes between frames.
        speed_ = std::sqrt(Dot3f(velocity, velocity));
      }
    }
  }
  const IAudioService* audio = audio_.Get();
  const ILocation* location = location_.Get();
  if (audio != nullptr && location != nullptr) {
    oMatrix44 transform;
    location->GetTransform(&transform);
    offset_ = transform.translation - audio->GetListenerPosition();
  }
  Apply(speed_, offset_, dt);
  return false;
}

void AudioApproachEmitters::Apply(float speed, const oVector4& offset, float dt) {
  speed_ = speed;
  offset_ = offset;
  const float distance = std::sqrt(Dot3f(offset, offset));
  const ApproachValues v = ApproachValuesFor(speed, distance, previousTime_, dt);
  parameters_[1].SetRtpc(v.speedOverDistance);
  // Only the value sent is clamped. The unclamped time is stored below, so going from 300 s to
  // 299.9 s in 0.1 s still gives an approach rate of 1 while this parameter stays at 100.
  parameters_[2].SetRtpc(std::clamp(v.timeToReach, 0.0f, kTimeToReachMaximum));
  parameters_[0].SetRtpc(v.approachRate);
  // Must come after ApproachValuesFor, which needs the time of the frame before.
  previousTime_ = v.timeToReach;
  // Focus needs the listener's axes, so without the audio service the parameter keeps its last
  // value while the other three are still set.
  if (const IAudioService* audio = audio_.Get()) {
    parameters_[3].SetRtpc(
        ListenerFocus(audio->GetListenerForward(), audio->GetListenerUp(), audio->GetListenerSide(), offset));
  }
}
