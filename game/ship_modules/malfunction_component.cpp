/*
 * Picks a module's malfunctions and starts them. ApplyItemData copies the item's record into
 * entries_ and binds the state machine. Damage, use and heat events come in through
 * RollMalfunctions, which draws a number and leaves the choice to RollWithDraw; Start then
 * switches the machine and sets off message, effect and sound. The machine's state is the only
 * record of the current malfunction, while pending_ holds a forced one that waits for the next
 * use.
 */
#include "game/ship_modules/malfunction_component.h"

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/wildcard_match.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<MalfunctionComponent, &MalfunctionComponent::slot_, float, &MalfunctionComponent::Update>
    kMalfunctionPass;

// Copies the bytes, so the entry needs no alignment for T. The caller makes sure that offset plus
// the size of T lies inside the block.
template <class T>
T Field(const uint8_t* entry, uint32_t offset) {
  T value;
  std::memcpy(&value, entry + offset, sizeof value);
  return value;
}

}  // namespace

// ILocation is resolved twice, from the parents for the ship and from the own object for the
// module; Start needs both to place the effect.
MalfunctionComponent::MalfunctionComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->ResolveInParents(defence_.ref);
  owner->ResolveInParents(shipLocation_.ref);
  owner->ResolveInParents(messages_.ref);
  owner->ResolveInParents(hold_.ref);
  owner->ResolveInHierarchy(audio_.ref);
  owner->Resolve(module_.ref);
  owner->Resolve(location_.ref);
  owner->Resolve(machines_.ref);
  owner->Resolve(health_.ref);
  owner->Resolve(hatch_.ref);
}

MalfunctionComponent::~MalfunctionComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kMalfunctionPass);
}

void MalfunctionComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMalfunctions>(registry, this, clearing);
}

void MalfunctionComponent::OnActivated() {
  ApplyItemData();
  // The flag is set only if the subscription succeeded, and it guards both places that
  // unsubscribe.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kMalfunctionPass) != nullptr;
}

void MalfunctionComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kMalfunctionPass);
  subscribed_ = false;
}

bool MalfunctionComponent::Update(float) { return false; }

// Starts by dropping the earlier record's values, so it can run again. pending_ is an index into
// entries_ and must not outlive the list it was taken from.
void MalfunctionComponent::ApplyItemData() {
  entries_.clear();
  effectName_ = oStringA();
  pending_ = -1;
  hasRecord_ = false;
  const IModule* module = module_.Get();
  const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
  const ModuleItemRecord record(item);
  using namespace ModuleItemLayout;
  const uint8_t* block = record.Block(kMalfunctionRecord, kMalfunctionRecordBytes);
  if (block != nullptr) {
    hasRecord_ = true;
    definitionWord_ = Field<uint32_t>(block, kMalfunctionDefinitionWord);
    if (const char* effect = record.BlockText(kMalfunctionRecord, kMalfunctionEffectName, kMalfunctionRecordBytes)) {
      effectName_ = effect;
    }
    const uint32_t count = Field<uint32_t>(block, kMalfunctionEntryCount);
    // The byte length is computed in 64 bits, so a large count cannot wrap to a small size. If the
    // array is null, the loop below does not run and the list stays empty.
    const uint8_t* entries = record.BlockArray(kMalfunctionRecord, kMalfunctionEntries, kMalfunctionRecordBytes,
                                               static_cast<uint64_t>(count) * kMalfunctionEntryBytes);
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
      const uint8_t* at = entries + static_cast<size_t>(i) * kMalfunctionEntryBytes;
      Entry entry;
      const char* name = record.LinkedText(kMalfunctionRecord, Field<uint32_t>(at, kMalfunctionName));
      const char* key = record.LinkedText(kMalfunctionRecord, Field<uint32_t>(at, kMalfunctionMessageKey));
      // Texts that cannot be found become empty strings; an empty message key later keeps Start
      // from notifying.
      entry.name = name != nullptr ? name : "";
      entry.messageKey = key != nullptr ? key : "";
      entry.kinds = Field<uint32_t>(at, kMalfunctionKinds);
      entry.chanceBadlyDamaged = Field<float>(at, kMalfunctionChanceBadlyDamaged);
      entry.chanceDamaged = Field<float>(at, kMalfunctionChanceDamaged);
      entry.result = Field<uint32_t>(at, kMalfunctionResult);
      entries_.push_back(entry);
    }
  }
  // The machine is bound once; the host keeps it while the module lives.
  if (!machine_.IsBound() && hasRecord_) {
    if (IStateMachineHost* host = machines_.Get(); host != nullptr && host->HasEntry(kMachineName)) {
      host->GetMachine(machine_, kMachineName);
    }
  }
  // Takes the starting value; OnAuthorityGained and OnAuthorityLost keep it current afterwards.
  isAuthority_ = GetOwnerHandle().HasLocalAuthority();
}

// Checks authority before drawing, so a call without it uses up no random number.
bool MalfunctionComponent::RollMalfunctions(uint32_t kinds, float factor, bool forced) {
  if (!isAuthority_) return false;
  return RollWithDraw(kinds, factor, forced, RandomFloat(1.0f));
}

bool MalfunctionComponent::RollWithDraw(uint32_t kinds, float factor, bool forced, float r) {
  if (!isAuthority_) return false;
  // A forced use malfunction skips the health, state and chance tests. It is cleared before it
  // starts, so it fires for one use only.
  if ((kinds & kUse) != 0 && pending_ >= 0) {
    const size_t index = static_cast<size_t>(pending_);
    pending_ = -1;
    Start(index);
    return entries_[index].result == 1;
  }
  // A module without a health interface counts as intact. An intact module can malfunction only by
  // heat, or when forced, which treats it as damaged.
  const IModuleHealth* health = health_.Get();
  int32_t h = health != nullptr ? health->GetHealthState() : IModuleHealth::kIntact;
  if (h == IModuleHealth::kIntact) {
    if (forced) {
      h = IModuleHealth::kDamaged;
    } else if ((kinds & kHeat) == 0) {
      return false;
    }
  }
  // Keeps a roll from replacing a malfunction that is already active.
  if (!IsActive(kFineState)) return false;
  // With chances 0.1 and 0.3, factor 1 and r 0.25, the sum goes 0.1, then 0.4, and the second
  // entry is picked; r 0.5 picks none. The strict comparison keeps a zero chance from being picked
  // at r 0.
  float sum = 0.0f;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if ((entry.kinds & kinds) == 0) continue;
    // A heat roll uses the damaged chance whatever the health, even when badly damaged.
    if (h == IModuleHealth::kDamaged || (kinds & kHeat) != 0) {
      sum += entry.chanceDamaged * factor;
    } else if (h == IModuleHealth::kBadlyDamaged) {
      sum += entry.chanceBadlyDamaged * factor;
    }
    if (sum > r) {
      Start(i);
      return entry.result == 1;
    }
  }
  return false;
}

bool MalfunctionComponent::IsMalfunctioning() const { return machine_.IsRunning() && !IsActive(kFineState); }

bool MalfunctionComponent::IsActive(const char* pattern) const { return machine_.MatchesName(pattern); }

// Matches the state the machine is heading for, where IsActive matches the machine's own name;
// without a target the answer is false.
bool MalfunctionComponent::IsRequested(const char* pattern) const {
  const char* target = machine_.GetTargetState();
  return target != nullptr && ObjectNames::WildcardMatch(pattern, target);
}

void MalfunctionComponent::ReturnToFine() { machine_.Invoke(kFineState); }

// Visits every entry of that exact name. Damage and heat kinds start at once, even if the entry
// also has the use kind; an entry with only the use kind waits for the next use roll, and a later
// one replaces it. A null name does nothing.
void MalfunctionComponent::Force(const char* name) {
  for (size_t i = 0; name != nullptr && i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (std::strcmp(entry.name.Text(), name) != 0) continue;
    if ((entry.kinds & (kDamage | kHeat)) != 0) {
      Start(i);
    } else if ((entry.kinds & kUse) != 0) {
      pending_ = static_cast<int32_t>(i);
    }
  }
}

// The answer depends only on the entry's result, also when an early return starts nothing.
bool MalfunctionComponent::Start(size_t index) {
  const Entry& entry = entries_[index];
  // A module with a cargo hatch does nothing if the hold is missing or empty.
  if (hatch_.Get() != nullptr) {
    const ICargoContainer* hold = hold_.Get();
    if (hold == nullptr || hold->GetUsedSlots() == 0) return entry.result == 1;
  }
  // The same malfunction is not started twice, which would repeat its message, effect and sound.
  // This matters for forced ones, which skip the fine state test.
  if (machine_.IsRunning() && std::strcmp(machine_.GetName(), entry.name.Text()) == 0) return entry.result == 1;
  machine_.Invoke(entry.name.Text());
  if (IShipMessages* messages = messages_.Get(); messages != nullptr && !entry.messageKey.IsEmpty()) {
    const IModule* module = module_.Get();
    messages->Notify(entry.messageKey, module != nullptr ? module->GetItem().GetName() : oStringA());
  }
  if (!effectName_.IsEmpty()) {
    if (IDefenceSystem* defence = defence_.Get()) {
      const ILocation* own = location_.Get();
      const ILocation* ship = shipLocation_.Get();
      if (own != nullptr && ship != nullptr) {
        oMatrix44 module;
        oMatrix44 frame;
        own->GetTransform(&module);
        ship->GetTransform(&frame);
        // Turns the module's transform into the ship's frame: with no rotation, a module at x 110
        // and a ship at x 100 give an offset of 10. If either location is missing, the defence
        // system's default transform is used.
        defence->SpawnDefenceEffect(effectName_.Text(), RowProduct(module, frame.Inverse()));
      } else {
        defence->SpawnDefenceEffect(effectName_.Text(), defence->DefaultEffectTransform());
      }
    }
  }
  // Plays even when the record names no effect.
  if (IShipAudio* audio = audio_.Get()) audio->PlayMalfunctionCue();
  return entry.result == 1;
}
