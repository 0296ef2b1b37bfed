/*
 * Turns the player's attention to an object into one number for its mixer. OnActivated sets up the
 * target source, the frame subscription and the directory entry, StartPulse adds decaying pulses,
 * and Update combines both into the named source. On the player's own ship activation stops early,
 * and ownShip_ makes the later calls do nothing.
 */
#include "game/audio/mix_focus.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "src/core/memory/resource_arena.h"

float TargetFocusSource::Value() const {
  // An unset owner must not match an unset current target.
  if (conditions == nullptr || !owner.IsSet()) return 0.0f;
  return conditions->GetCurrentTarget() == owner ? value : 0.0f;
}

float FocusPulse::Advance(float dt) {
  // A pulse of no duration has nothing to give (and 0 / 0 is no value).
  if (!(duration > 0.0f)) {
    // Makes Finished true, so the pulse leaves the list in this same pass.
    elapsed = duration;
    return 0.0f;
  }
  elapsed = std::clamp(elapsed + dt, 0.0f, duration);
  // With start 0.8 and duration 2, an elapsed time of 0.5 gives 0.8 x 0.75 = 0.6.
  return start * (1.0f - elapsed / duration);
}

float AdvanceFocusPulses(std::vector<FocusPulse>& pulses, float dt) {
  // Starting at 0 means a pulse with a negative value never lowers the result.
  float peak = 0.0f;
  for (size_t i = 0; i < pulses.size();) {
    peak = std::max(peak, pulses[i].Advance(dt));
    if (pulses[i].Finished()) {
      // The next pulse moves into slot i, so i must not advance here.
      pulses.erase(pulses.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return peak;
}

// --- MixFocus ------------------------------------------------------------------

const UpdatePassInvoker& MixFocus::PassKey() {
  static const UpdatePass<MixFocus, &MixFocus::slot_, float, &MixFocus::Update> key;
  return key;
}

MixFocus::MixFocus(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(mixer_.ref);
  owner->Resolve(shipControl_.ref);
}

MixFocus::~MixFocus() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void MixFocus::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMixFocus>(registry, this, clearing);
}

template <class T>
const T* MixFocus::Record(Ptr32<const T> MixFocusData::*word) const {
  // The block's size is checked before the word is read, since a shorter block would not hold it.
  if (Data() == nullptr || DataBytes() < sizeof(MixFocusData)) return nullptr;
  const T* record = (static_cast<const MixFocusData*>(Data())->*word).Get();
  const ResourceArena* arena = ResourceArena::Get();
  if (record == nullptr || arena == nullptr || !arena->Contains(record, sizeof(T))) return nullptr;
  return record;
}

void MixFocus::OnActivated() {
  const IShipControl* control = shipControl_.Get();
  if (control != nullptr && control->IsPilotedByLocalPlayer()) {
    ownShip_ = true;
    return;
  }
  // The number is copied, so Value does not read the arena each frame.
  if (const float* focus = Record(&MixFocusData::targetFocus)) {
    targets_.push_back(TargetFocusSource{LookupInterface<IAudioConditionManager>(), GetOwnerHandle(), *focus});
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
  directory_ = LookupInterface<IMixFocusDirectory>();
  if (directory_ != nullptr) directory_->Register(this, GetOwnerHandle());
}

void MixFocus::OnDeactivated() {
  // Matches the early return in OnActivated: nothing was registered or subscribed.
  if (ownShip_) return;
  if (directory_ != nullptr) directory_->Unregister(this, GetOwnerHandle());
  directory_ = nullptr;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Without this, the next activation would add a second target source and count the focus twice.
  targets_.clear();
  pulses_.clear();
}

void MixFocus::StartPulseB() { StartPulse(Record(&MixFocusData::pulseB)); }
void MixFocus::StartPulseA() { StartPulse(Record(&MixFocusData::pulseA)); }

void MixFocus::StartPulse(const MixFocusPulseSettings* settings) {
  if (ownShip_ || settings == nullptr) return;
  // Update advances a pulse before reading it, so the mixer first hears it one frame's decay below
  // its start value.
  pulses_.push_back(FocusPulse{settings->value, settings->duration, 0.0f});
}

bool MixFocus::Update(float seconds) {
  float sum = 0.0f;
  for (const TargetFocusSource& target : targets_) sum += target.Value();
  // Pulses age even when there is no mixer to receive them.
  const float peak = AdvanceFocusPulses(pulses_, seconds);
  // Sent at 0 too, so the source falls back once target and pulses are gone.
  if (IAudioMixerHelper* mixer = mixer_.Get()) mixer->SetNamedSourceValue(sourceName_, sum + peak);
  return false;
}

// --- MixFocusDirectory ---------------------------------------------------------

uint32_t MixFocusDirectory::HandleTraits::Hash(const GameObjectHandle& handle) {
  const auto address = reinterpret_cast<uintptr_t>(handle.Record());
  // Folds the upper half of a 64-bit address into the lower, so both halves count in the hash.
  return HashUInt32(static_cast<uint32_t>(address) ^ static_cast<uint32_t>(uint64_t{address} >> 32));
}

void MixFocusDirectory::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMixFocusDirectory>(registry, this, clearing);
}

void MixFocusDirectory::Register(IMixFocus* focus, const GameObjectHandle& owner) {
  // If the map gives no node, the focus goes unregistered without notice.
  if (auto* node = entries_.FindOrInsert(owner)) node->value = focus;
}

void MixFocusDirectory::Unregister(IMixFocus*, const GameObjectHandle& owner) { entries_.Erase(owner); }

IMixFocus* MixFocusDirectory::Find(const GameObjectHandle& owner) const {
  const auto* node = entries_.Find(owner);
  return node != nullptr ? node->value : nullptr;
}
