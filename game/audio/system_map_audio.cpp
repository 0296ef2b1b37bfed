/*
 * Plays the system map's sounds and follows the selected body, ring, station or star. OnAttached
 * builds the events, OnActivated starts the opening sound and the frame update, and OnDeactivated
 * stops both and releases the events. The four Select methods share one last key and one pointer
 * to the sound now playing, so a repeated key does nothing and a new one can stop the sound of any
 * other kind.
 */
#include "game/audio/system_map_audio.h"

#include "engine/objects/game_object.h"
#include "game/audio/audio_condition.h"
#include "game/audio/service_binding.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/system_map.h"

namespace {

oStringA DescText(Ptr32<const char> slot) {
  const char* text = SlotText(slot);
  return text != nullptr ? oStringA(text) : oStringA();
}

}  // namespace

// Subscribing and unsubscribing both go through this one static key, so they name the same pass.
const UpdatePassInvoker& SystemMapAudioComponent::PassKey() {
  static const UpdatePass<SystemMapAudioComponent, &SystemMapAudioComponent::slot_, float,
                          &SystemMapAudioComponent::Update>
      key;
  return key;
}

SystemMapAudioComponent::SystemMapAudioComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), audio_(this) {
  if (owner != nullptr) {
    owner->Resolve(items_.ref);
    owner->Resolve(data_.ref);
    owner->Resolve(service_.ref);
    // The camera is searched for in the owner's parents, unlike the other three. Without an owner,
    // all four stay unbound until BindServices.
    owner->ResolveInParents(camera_.ref);
  }
}

SystemMapAudioComponent::~SystemMapAudioComponent() {
  // Ends the frame update first, so that no update reaches a component being destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseSounds();
}

void SystemMapAudioComponent::BindServices(const ServiceFinder& finder) {
  audio_.BindServices(finder);
  BindUnresolvedRef(finder, items_.ref);
  BindUnresolvedRef(finder, data_.ref);
  BindUnresolvedRef(finder, service_.ref);
  BindUnresolvedRef(finder, camera_.ref);
}

void SystemMapAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioSystemMap>(registry, this, clearing);
}

const SystemMapAudioDesc* SystemMapAudioComponent::Desc() const {
  // Data shorter than the structure counts as no description, since the cast would read past its
  // end.
  if (Data() == nullptr || DataBytes() < sizeof(SystemMapAudioDesc)) return nullptr;
  return static_cast<const SystemMapAudioDesc*>(Data());
}

void SystemMapAudioComponent::OnAttached() {
  const SystemMapAudioDesc* desc = Desc();
  if (desc == nullptr) return;
  // A second attach would otherwise lose the references already held and append the body sounds
  // twice.
  ReleaseSounds();
  const IItemDatabase* items = items_.Get();
  const char* itemName = SlotText(desc->item);
  if (items != nullptr && itemName != nullptr) {
    const ItemHandle item = items->FindItem(itemName);
    if (!item.IsEmpty()) {
      audio_.CreateAudioObject(Ptr32<const AudioDescription>::FromOffset(item.GetDefinition19()).Get(), 0, nullptr);
    }
  }
  open_ = audio_.CreateEvent(DescText(desc->openEvent), AudioEvent::kLatched);
  selection_ = audio_.CreateEvent(DescText(desc->selectionEvent), AudioEvent::kLatched);
  for (int i = 0; i < 4; ++i) events_[i] = audio_.CreateEvent(DescText(desc->events[i]), 0);
  // The stellar-body sounds, most specific first (the table keeps that order).
  if (const PlanetAudioClassTable* table = GetPlanetAudioClassTable()) {
    for (const PlanetAudioClassTable::Entry& entry : table->Entries()) {
      // An entry that yields no event is left out, so SelectBody can fall through to a later, more
      // general match.
      if (AudioEvent* event = audio_.CreateEvent(oStringA(entry.name), AudioEvent::kLatched)) {
        bodySounds_.push_back({entry.key, event});
      }
    }
  }
  for (uint32_t ring = 0; ring < 4; ++ring) {
    if (AudioEvent* event = audio_.CreateEvent(oStringA(RingAudioClassName(ring)), AudioEvent::kLatched)) {
      ringSounds_[ring] = event;
    }
  }
  station_ = audio_.CreateEvent(oStringA("StationSpindral"), AudioEvent::kLatched);
  star_ = audio_.CreateEvent(oStringA(StarGenericClassName()), AudioEvent::kLatched);
}

void SystemMapAudioComponent::OnActivated() {
  Play(open_);
  if (IAudioConditionData* data = data_.Get()) data->SetAtSystemMap(true);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void SystemMapAudioComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  if (open_ != nullptr) open_->PostStop();
  if (IAudioConditionData* data = data_.Get()) data->SetAtSystemMap(false);
  ReleaseSounds();
}

void SystemMapAudioComponent::Play(AudioEvent* event) {
  if (event != nullptr) event->Play();
}

void SystemMapAudioComponent::Drop(AudioEvent*& event) {
  if (event != nullptr) event->Release();
  event = nullptr;
}

void SystemMapAudioComponent::ReleaseSounds() {
  // This pointer holds no reference, so it is cleared before the events it may point to are
  // released.
  current_ = nullptr;
  Drop(open_);
  Drop(selection_);
  for (AudioEvent*& e : events_) Drop(e);
  Drop(station_);
  Drop(star_);
  for (BodySound& sound : bodySounds_) Drop(sound.event);
  bodySounds_.clear();
  for (auto& [ring, event] : ringSounds_) Drop(event);
  ringSounds_.clear();
}

void SystemMapAudioComponent::StopSelection() {
  if (selection_ != nullptr) selection_->PostStop();
  if (current_ != nullptr) current_->PostStop();
  current_ = nullptr;
}

// Searches before it stops anything, so a class without a match leaves the earlier sound playing.
// Keys are compared across all four kinds: after body 7, a star with key 7 changes nothing, so
// callers need distinct keys.
void SystemMapAudioComponent::SelectBody(int32_t key, const PlanetAudioKey& classKey) {
  if (haveLastKey_ && key == lastKey_) return;
  // The body sounds keep the table's order, most specific first.
  AudioEvent* found = nullptr;
  // The first match wins: if entries 2 and 5 both match, entry 2 plays because it is the more
  // specific.
  for (const BodySound& sound : bodySounds_) {
    if (PlanetAudioClassTable::Matches(sound.key, classKey)) {
      found = sound.event;
      break;
    }
  }
  if (found != nullptr) {
    // The selection sound is one event reused by each selection, so the stop has to come before it
    // is played again.
    StopSelection();
    Play(selection_);
    Play(found);
    current_ = found;
  }
  // The key is stored even without a match, so the table is not searched again while the same body
  // stays selected.
  lastKey_ = key;
  haveLastKey_ = true;
}

void SystemMapAudioComponent::SelectRing(int32_t key, uint32_t ringClass) {
  if (haveLastKey_ && key == lastKey_) return;
  // Stops before the lookup, unlike SelectBody: a ring class without a sound ends the previous one
  // and starts nothing.
  StopSelection();
  if (const auto it = ringSounds_.find(ringClass); it != ringSounds_.end()) {
    Play(selection_);
    Play(it->second);
    current_ = it->second;
  }
  lastKey_ = key;
  haveLastKey_ = true;
}

void SystemMapAudioComponent::SelectStation(int32_t key) {
  if (haveLastKey_ && key == lastKey_) return;
  StopSelection();
  Play(station_);
  current_ = station_;
  Play(selection_);
  lastKey_ = key;
  haveLastKey_ = true;
}

void SystemMapAudioComponent::SelectStar(int32_t key) {
  if (haveLastKey_ && key == lastKey_) return;
  StopSelection();
  Play(star_);
  current_ = star_;
  Play(selection_);
  lastKey_ = key;
  haveLastKey_ = true;
}

bool SystemMapAudioComponent::Update(float) {
  const SystemMapAudioDesc* desc = Desc();
  IAudioService* service = service_.Get();
  const ISystemMapCamera* camera = camera_.Get();
  const char* rtpc = desc != nullptr ? SlotText(desc->rtpc) : nullptr;
  if (service != nullptr && camera != nullptr && rtpc != nullptr) {
    // A zoom fraction of 0.25 is sent as 25. The value is not clamped here.
    service->SetGlobalRtpc(rtpc, 100.0f * camera->GetZoomFraction().x());
  }
  return false;
}
