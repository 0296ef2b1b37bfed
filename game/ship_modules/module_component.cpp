/*
 * Ties a module object to its ship, rack slot and item. The constructor binds the parent
 * references; the identity comes from Init or from the three replicated variables. Attachment and
 * the first readiness phase then turn it into cached names, a registry record and a filled rack
 * slot. Both callbacks try the record and the slot, because the parents may not resolve at first,
 * and a flag for each stops a second take. The proxy at the end puts slot-prefixed names over the
 * ship's parameter table and counts the references taken.
 */
#include "game/ship_modules/module_component.h"

#include <cctype>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/replicated_values.h"
#include "game/items/item_handle_variable.h"

ModuleComponent::ModuleComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(rack_.ref);
    owner->ResolveInParents(massRegistry_.ref);
    owner->ResolveInParents(shipParams_.ref);
    owner->ResolveInParents(moduleRegistry_.ref);
  }
}

void ModuleComponent::ReadDefinition() {
  if (definitionRead_) return;
  // Set before the size check, so a definition that is absent or too short is not tried again and
  // both flags keep their false defaults.
  definitionRead_ = true;
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return;
  Definition definition;
  std::memcpy(&definition, Data(), sizeof definition);
  switchFlag_ = definition.switchFlag != 0;
  hasDefinitionData_ = definition.dataSlot != 0;
}

void ModuleComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  ReadDefinition();  // the factory has given the definition's size by now
  RegisterInterface<IModule>(registry, this, clearing);
  RegisterInterface<IShipLink>(registry, this, clearing);
  RegisterInterface<ITargetableModule>(registry, this, clearing);
  RegisterInterface<IModuleParams>(registry, &params_, clearing);
}

void ModuleComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&ship_));
  dispatcher.AddVariable(MakeReplicatedVariable(&item_));
  dispatcher.AddVariable(MakeReplicatedVariable(&slotIndex_));
  // Kept so that GatherChangesAsAuthority can mark these same three variables; while it is null,
  // that method leaves resend_ standing.
  dispatcher_ = &dispatcher;
}

void ModuleComponent::CacheSlotNames() {
  // Emptying the caches makes both getters ask the rack again; they are called for that side
  // effect. While the rack is unresolved the names stay empty, and a later getter call retries.
  slotName_ = oStringA();
  mountName_ = oStringA();
  GetSlotName();
  GetMountName();
}

void ModuleComponent::Init(const GameObjectHandle& ship, int32_t slot, const ItemHandle& item) {
  ship_ = ship;
  slotIndex_ = slot;
  item_ = item;
  CacheSlotNames();
}

void ModuleComponent::TakeRecord() {
  if (recordAsked_) return;
  IModuleRegistry* registry = moduleRegistry_.Get();
  if (registry == nullptr) return;
  record_ = registry->RecordFor(GetOwnerHandle());
  // Set only once a registry has answered, so an early call that finds none can be repeated; an
  // answer of null is kept and not asked for again.
  recordAsked_ = true;
}

void ModuleComponent::OnAttached() {
  TakeRecord();
  itemData_ = item_.GetDataRef();
  CacheSlotNames();
  TakeSlot();
}

void ModuleComponent::TakeSlot() {
  // The index must be tested before the cast below: the default of -1 would become slot
  // 4294967295.
  if (slotPlaced_ || slotIndex_ < 0 || GetOwnerHandle().HasLocalAuthority()) return;
  // The parent references resolve only once every component is attached,
  // and a copy can arrive before its ship's copy is set up: the rack is
  // then reached through the ship, or once the ship has gone that far.
  IModuleProvider* rack = Rack();
  if (rack == nullptr && ship_.IsSet()) rack = ship_.GetInterfacePlain<IModuleProvider>();
  if (rack == nullptr) return;
  rack->SetSlotModule(static_cast<uint32_t>(slotIndex_), GetOwnerHandle());
  slotPlaced_ = true;
}

void ModuleComponent::OnActivated() {
  if (IModuleProvider* rack = Rack()) rack->MarkModulesChanged();
  IShipMass* registry = massRegistry_.Get();
  const float mass = item_.GetMass();
  // An item without a positive mass takes no ticket. OnDeactivated drops the ticket by overwriting
  // it.
  if (registry != nullptr && mass > 0.0f) mass_ = registry->AddMass(mass, 2);
}

void ModuleComponent::OnDeactivated() {
  // The ship is reached through its handle rather than rack_, and is asked to let go of the module
  // only if it has come far enough in its own set-up.
  if (ship_.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive) {
    if (auto* rack = ship_.GetInterfacePlain<IModuleProvider>()) rack->DetachModule(GetOwnerHandle());
  }
  record_.reset();
  mass_ = MassTicketRef();
}

void ModuleComponent::GatherChangesAsAuthority() {
  // The flag starts set and is set again when authority is gained, so a new authority marks the
  // whole identity once.
  if (!resend_ || dispatcher_ == nullptr) return;
  dispatcher_->MarkChanged(&ship_);
  dispatcher_->MarkChanged(&item_);
  dispatcher_->MarkChanged(&slotIndex_);
  resend_ = false;
}

bool ModuleComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // The waits come in order, ship first and then item data. Either one leaves before
  // itemDataReady_ is set, so that flag means both are over. A module without a ship or an item
  // skips the matching wait.
  if (ship_.IsSet() && ship_.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) {
    return reporter.AddReason(oStringA::FromFormat("Waiting for ship %s", ship_.GetDebugName().Text()));
  }
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) {
    // The item may have been unknown at OnAttached, so its data is asked for again. A reference
    // that is still empty gives nothing to wait for, and the phase goes on.
    if (itemData_.IsEmpty()) itemData_ = item_.GetDataRef();
    if (!itemData_.IsEmpty() && !itemData_.IsLoaded()) {
      return reporter.AddReason(oStringA::FromFormat("Waiting for ItemData %s", item_.GetName().Text()));
    }
  }
  TakeRecord();
  TakeSlot();
  itemDataReady_ = true;
  return true;
}

oStringA ModuleComponent::GetSlotName() const {
  if (slotName_.Length() == 0 && slotIndex_ >= 0) {
    if (const IModuleProvider* rack = rack_.Get()) slotName_ = rack->SlotName(static_cast<uint32_t>(slotIndex_));
  }
  return slotName_;
}

oStringA ModuleComponent::GetMountName() const {
  if (mountName_.Length() == 0 && slotIndex_ >= 0) {
    const IModuleProvider* rack = rack_.Get();
    const ModuleSlotDefinition* slot =
        rack != nullptr ? rack->SlotDefinition(static_cast<uint32_t>(slotIndex_)) : nullptr;
    if (slot != nullptr && slot->mountName) mountName_ = oStringA(slot->mountName.Get());
  }
  return mountName_;
}

uint64_t ModuleComponent::SlotCategoryMask() const {
  const IModuleProvider* rack = rack_.Get();
  // Without a rack or a slot the mask is 0, which makes IsSwitchableCategory answer false.
  return rack != nullptr && slotIndex_ >= 0 ? rack->SlotCategoryMask(static_cast<uint32_t>(slotIndex_)) : 0;
}

bool ModuleComponent::GetDriveItemValues(DriveModuleItemValues* out) const {
  return !item_.IsEmpty() && ModuleItemRecord(item_).DriveValues(out);
}

uint32_t ModuleComponent::GetItemDataValue() const {
  uint32_t word = 0;
  // Byte 88 of the item's data is word 88 / 4 = 22. A failed read and a stored zero look the same
  // to the caller.
  return item_.ReadDataWord(88 / 4, &word) ? word : 0;
}

uint32_t ModuleComponent::GetItemFlags() const {
  return item_.IsEmpty() ? 0u : static_cast<uint32_t>(ModuleItemRecord(item_).CategoryMask());
}

oStringA ModuleComponent::QualifyName(const char* name) const {
  // Slot "A1" and name "speed" give "A1_speed"; a null name gives "A1_".
  return oStringA::FromFormat("%s_%s", GetSlotName().Text(), name != nullptr ? name : "");
}

// --- The ship's parameters under qualified names -----------------------------

std::string ModuleComponent::ParamProxy::KeyOf(const oStringA& name) {
  std::string key(name.Text());
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

ParamValueRef ModuleComponent::ParamProxy::GetOrCreate(const char* name, const ParamKind& kind) {
  GenericParamTable* table = Table();
  if (table == nullptr) return ParamValueRef();
  const oStringA qualified = module_.QualifyName(name);
  ParamValueRef value = table->GetOrCreate(qualified.Text(), kind);
  if (value) {
    // Only a value that was really obtained counts, and each one needs its own Release. Set takes
    // no reference.
    ++references_[KeyOf(qualified)];
  }
  return value;
}

bool ModuleComponent::ParamProxy::Set(const char* name, const ParamValueRef& value) {
  GenericParamTable* table = Table();
  return table != nullptr && table->Set(module_.QualifyName(name).Text(), value);
}

void ModuleComponent::ParamProxy::Release(const char* name) {
  // The name is built afresh, so the slot name must be the one GetOrCreate saw, or the count is
  // not found.
  const oStringA qualified = module_.QualifyName(name);
  auto found = references_.find(KeyOf(qualified));
  if (found == references_.end()) return;
  // After two GetOrCreate calls the count is 2: the first Release leaves 1 and stops here, the
  // second reaches 0 and removes the table's entry.
  if (--found->second > 0) return;
  references_.erase(found);
  if (GenericParamTable* table = Table()) table->Remove(qualified.Text());
}
