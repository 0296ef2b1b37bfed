/*
 * Fills a ship's slots with module objects, swaps those modules during play and carries out the
 * pilot's module commands. OnAttached reads the definition, makes the mounts, populates slotTable_
 * from slot defaults and a loadout, then binds each module to the ship; OnActivated subscribes the
 * frame pass. Later changes go through pending_: ReplaceModule and RemoveModule queue an entry,
 * and ApplyPendingChanges moves it on a step at a time, on the authority, from ReadinessPhase2 and
 * Update. Off the authority, modules that are not local enter the table through SetSlotModule. The
 * slot's index in the definition is the key shared by slotTable_, mounts_, loadoutEntries_ and the
 * queue.
 */
#include "game/ship_modules/module_rack.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/debug_text.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/module_links.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/rig_binding.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/module_resource_tables.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

// The fallback stands in for a null pointer only; an empty text comes back as it is, so callers
// that care about emptiness test for it themselves.
const char* TextOr(const Ptr32<const char>& text, const char* fallback = "") {
  const char* t = text.Get();
  return t != nullptr ? t : fallback;
}

// The module tables the ship's services hold, else those filed in the
// resource directory.
template <class Use>
auto WithModuleTables(const IModuleTables* own, const IResourceDirectory* directory, Use use) {
  // This table object lives only until use returns, so a pointer that use hands back must refer to
  // the resource data and not to the table object itself.
  const ModuleResourceTables filed(directory);
  return use(own != nullptr ? *own : static_cast<const IModuleTables&>(filed));
}

// Case is ignored, and a null name matches nothing, not even another null, so a slot without a
// name cannot be found by name.
bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

// A module object this machine is making: its variables are not final yet
// (made here it is still constructing; announced by a peer it is being
// assigned) and this machine has authority over it.
bool BeingMadeHere(const GameObjectHandle& object) {
  const int32_t state = object.GetState();
  return (state == NetObjectRecord::kConstructing || state == NetObjectRecord::kAssigningVariables) &&
         object.HasLocalAuthority();
}

// Gives null both for an empty handle and for an object without IModule, so callers need a single
// test.
IModule* ModuleOf(const GameObjectHandle& object) {
  return object.IsSet() ? object.GetInterfacePlain<IModule>() : nullptr;
}

// Slot indices from callers and from the pilot's command lists: one past
// the slots is skipped, and each kind of call says so once.
enum BadIndexKind { kBadToggle, kBadHold, kBadPriority, kBadReplace, kBadCreate, kBadIndexKinds };

// The flags are static, so the warning appears once per kind for the whole process: after one ship
// has logged a bad toggle, a bad toggle on another ship is skipped silently. The exchange lets
// just one caller log even if two arrive together.
bool CheckIndex(uint32_t index, uint32_t count, BadIndexKind kind, const GameObjectHandle& ship) {
  if (index < count) return true;
  static std::atomic<bool> reported[kBadIndexKinds];
  // The texts follow the order of BadIndexKind. A new kind goes before kBadIndexKinds, which sizes
  // both arrays, and needs its text at the same position.
  static const char* const kNames[kBadIndexKinds] = {"module toggle", "module hold", "module priority step",
                                                     "module replacement", "module creation"};
  if (!reported[kind].exchange(true)) {
    ReportToChannel(kReportWarning, 0,
                    oStringA::FromFormat("%s: skipped a %s for slot %u of %u slots", ship.GetDebugName().Text(),
                                         kNames[kind], index, count),
                    "ModuleRack");
  }
  return false;
}

// Subscribing and unsubscribing both name this one pass object.
const UpdatePass<ModuleRack, &ModuleRack::slot_, float, &ModuleRack::FrameUpdate> kRackPass;

}  // namespace

ModuleRack::ModuleRack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ModuleRack::~ModuleRack() {
  // Covers a rack destroyed while still subscribed; after OnDeactivated the flag is false and this
  // does nothing.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRackPass);
  for (PendingChange& change : pending_) change.module.Release();
  pending_.clear();
  slotTable_.clear();
  mounts_.clear();
  loadout_.Reset();
}

const ModuleRackDefinition* ModuleRack::Definition() const {
  // Data shorter than the structure counts as no definition, so no field is read past its end.
  if (Data() == nullptr || DataBytes() < sizeof(ModuleRackDefinition)) return nullptr;
  return static_cast<const ModuleRackDefinition*>(Data());
}

void ModuleRack::ReadDefinition() {
  // Reached from both RegisterInterfaces and OnAttached. Once a definition has been found it is
  // kept; after a null result the next call tries again.
  if (definition_ != nullptr) return;
  definition_ = Definition();
  slots_ = definition_ != nullptr ? definition_->slots.Get() : nullptr;
  // The count is 0 whenever slots_ is null, which is why loops up to slotCount_ index slots_
  // without a null test.
  slotCount_ = slots_ != nullptr ? definition_->slotCount : 0;
}

void ModuleRack::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  ReadDefinition();  // the factory has given the definition's size by now
  RegisterInterface<IModuleProvider>(registry, this, clearing);
}

// Resizing to the same count keeps what the tables hold, so this may be called repeatedly, as
// SetSlotModule, OnAttached and ApplyLoadout do, without losing stored modules.
void ModuleRack::SizeTables() {
  slotTable_.resize(slotCount_);
  mounts_.resize(slotCount_);
  loadoutEntries_.resize(slotCount_, nullptr);
}

// --- Slots -------------------------------------------------------------------

const ModuleSlotDefinition* ModuleRack::SlotDefinition(uint32_t index) const {
  // Null for an index past the slots. The accessors below turn that into neutral values: no
  // categories, no flags, empty texts.
  return slots_ != nullptr && index < slotCount_ ? &slots_[index] : nullptr;
}

uint64_t ModuleRack::SlotCategoryMask(uint32_t index) const {
  const ModuleSlotDefinition* slot = SlotDefinition(index);
  return slot != nullptr ? slot->CategoryMask() : 0;
}

oStringA ModuleRack::SlotName(uint32_t index) const {
  const ModuleSlotDefinition* slot = SlotDefinition(index);
  return oStringA(slot != nullptr ? TextOr(slot->name) : "");
}

uint32_t ModuleRack::SlotFlags(uint32_t index) const {
  const ModuleSlotDefinition* slot = SlotDefinition(index);
  return slot != nullptr ? slot->flags : 0;
}

bool ModuleRack::IsSlotListed(uint32_t index) const {
  // The definition is tested first because SlotFlags gives 0 for an index past the slots, which
  // would otherwise read as listed.
  return SlotDefinition(index) != nullptr && (SlotFlags(index) & ModuleSlotDefinition::kNotListed) == 0;
}

oStringA ModuleRack::SlotRigPostfix(uint32_t index) const {
  const ModuleSlotDefinition* slot = SlotDefinition(index);
  return oStringA(slot != nullptr ? TextOr(slot->rigPostfix) : "");
}

int32_t ModuleRack::SlotIndexByName(const char* name) const {
  for (uint32_t i = 0; i < slotCount_; ++i) {
    // If two slots share a name, the one with the lower index wins.
    if (SameName(slots_[i].name.Get(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// An item fits when it allows this ship's type, the named slot exists, the two category masks
// share a bit and the module class lies in the slot's range, both ends included. A slot with
// smallestClass 2 and largestClass 4 takes classes 2, 3 and 4 and refuses 5.
bool ModuleRack::CanFitItem(const ItemHandle& item, const char* slotName) {
  if (item.IsEmpty()) return false;
  const ModuleItemRecord record(item);
  auto* ship = LookupInterface<ISpaceShip>();
  // The ship type is looked up on the first question and kept. OnAttached fills it too, but
  // modules can be tested before it gets that far, since Populate runs earlier in it.
  if (!shipTypeSet_ && ship != nullptr) {
    shipType_ = ship->GetShipItem().GetName();
    shipTypeSet_ = true;
  }
  // An item that lists no ship types fits any ship, and without an ISpaceShip the list is not
  // consulted.
  if (ship != nullptr && record.ShipTypeCount() > 0) {
    bool listed = false;
    for (uint32_t i = 0; i < record.ShipTypeCount() && !listed; ++i) {
      const char* type = record.ShipTypeName(i);
      // Ship type names must match exactly, case included, unlike slot names.
      listed = type != nullptr && std::strcmp(type, shipType_.Text()) == 0;
    }
    if (!listed) return false;
  }
  const int32_t index = SlotIndexByName(slotName);
  if (index < 0) return false;
  const ModuleSlotDefinition& slot = slots_[index];
  const uint32_t moduleClass = record.ModuleClass();
  return (record.CategoryMask() & slot.CategoryMask()) != 0 && slot.smallestClass <= moduleClass &&
         moduleClass <= slot.largestClass;
}

bool ModuleRack::SlotAcceptsCategory(uint32_t index, const ItemHandle& item) const {
  // A looser test than CanFitItem: class and ship type are not looked at. An index past the slots
  // has a mask of 0 and so accepts nothing.
  if (item.IsEmpty() || item.GetData() == nullptr) return false;
  return (ModuleItemRecord(item).CategoryMask() & SlotCategoryMask(index)) != 0;
}

// --- Modules -----------------------------------------------------------------

void ModuleRack::Store(uint32_t index, const GameObjectHandle& module) {
  // Tested against the table and not slotCount_, because the table stays empty until SizeTables
  // has run; a module offered before that is not stored.
  if (index >= slotTable_.size()) return;
  slotTable_[index].module = module;
}

void ModuleRack::SetSlotModule(uint32_t index, const GameObjectHandle& module) {
  // On the authority the table is filled by the rack's own creation and queue, so announcements
  // from module copies are ignored there.
  if (authority_ || index >= slotCount_) return;
  // A module's copy can arrive before the ship's copy is set up.
  if (slotTable_.size() < slotCount_) SizeTables();
  Store(index, module);
}

void ModuleRack::DetachModule(const GameObjectHandle& module) {
  IModule* m = ModuleOf(module);
  if (m == nullptr) return;
  const int32_t index = m->GetSlotIndex();
  if (index < 0 || static_cast<uint32_t>(index) >= slotTable_.size()) return;
  // The slot is cleared only if it still holds this very module. An old module that detaches after
  // its successor was stored must not wipe the successor's entry.
  if (slotTable_[index].module == module) Store(static_cast<uint32_t>(index), GameObjectHandle());
}

GameObjectHandle ModuleRack::ModuleInSlot(uint32_t index) const {
  return index < slotTable_.size() ? slotTable_[index].module : GameObjectHandle();
}

GameObjectHandle ModuleRack::ModuleInSlotByName(const char* name) const {
  const int32_t index = SlotIndexByName(name);
  return index >= 0 ? ModuleInSlot(static_cast<uint32_t>(index)) : GameObjectHandle();
}

GameObjectHandle ModuleRack::LatestModuleInSlot(uint32_t index) const {
  // A queued change counts as already made: for a queued removal this gives an empty handle
  // although the old module is still in the slot. Queue keeps one entry per slot, so the first
  // match is the only one.
  for (const PendingChange& change : pending_) {
    if (change.slot == index) return change.module;
  }
  return ModuleInSlot(index);
}

IDeployableModuleMount* ModuleRack::MountInSlot(uint32_t index) const {
  if (index >= mounts_.size() || !mounts_[index].IsSet()) return nullptr;
  return mounts_[index].GetInterfacePlain<IDeployableModuleMount>();
}

bool ModuleRack::ItemInSlot(uint32_t index, ItemHandle* item) const {
  IModule* m = ModuleOf(ModuleInSlot(index));
  // On false, *item is left untouched, so the caller must start with a handle that means nothing
  // fitted.
  if (m == nullptr) return false;
  *item = m->GetItem();
  return true;
}

uint32_t ModuleRack::CountFittedItem(const ItemHandle& item) const {
  uint32_t count = 0;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    // Made afresh for each slot, since ItemInSlot writes nothing for a slot without a module; a
    // handle kept across the loop would count the previous slot's item again.
    ItemHandle fitted;
    ItemInSlot(i, &fitted);
    if (fitted == item) ++count;
  }
  return count;
}

bool ModuleRack::IsSlotPending(uint32_t index) const {
  return std::any_of(pending_.begin(), pending_.end(), [&](const PendingChange& c) { return c.slot == index; });
}

// Turns false again as soon as a change is queued, and stays so until ApplyPendingChanges has
// erased the last entry.
bool ModuleRack::IsSettled() const { return ready_ && pending_.empty(); }

// Duplicates are not filtered: a listener added twice is called twice, and one RemoveListener
// takes out both. The rack keeps the bare pointer, so a listener must be removed before it is
// destroyed.
void ModuleRack::AddListener(IModuleListener* listener) { listeners_.push_back(listener); }

void ModuleRack::RemoveListener(IModuleListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

ICockpitModule* ModuleRack::FindCockpitModule(const char* moduleName) {
  const GameObjectHandle module = ModuleInSlotByName(moduleName);
  return module.IsSet() ? module.GetInterfacePlain<ICockpitModule>() : nullptr;
}

bool ModuleRack::FitItem(int32_t slot, const void* item) {
  // The customisation commands' item form has no maker yet (nothing answers
  // IItemLookup), so its pointer cannot be read as an item: refused.
  (void)slot;
  (void)item;
  return false;
}

// --- Making module objects ---------------------------------------------------

bool ModuleRack::IsMultiplayer() const {
  auto* flow = LookupInterface<IMainGameFlow>();
  return flow != nullptr && flow->IsOnline();
}

void ModuleRack::JoinShipSessions(const GameObjectHandle& object) const {
  if (object.IsNullOrLocalOnly() || !IsMultiplayer()) return;
  const std::vector<Session*>* sessions = GetOwnerHandle().GetEntryMember();
  if (sessions == nullptr) return;
  // The loop runs over a copy, so it stays valid if AddObject alters the ship's own list of
  // sessions.
  const std::vector<Session*> joined = *sessions;
  for (Session* session : joined) session->AddObject(object);
}

// Makes or finds the object for a slot and sets it up, but does not put it in slotTable_: the
// caller stores or queues it. An id of 0 leaves the choice of id to the spawner. The result is
// empty if the slot, item, fit test or spawner fails.
GameObjectHandle ModuleRack::CreateModuleObject(uint32_t index, const ItemHandle& item, bool skipFitTest, ObjectId id) {
  const ModuleSlotDefinition* slot = SlotDefinition(index);
  if (slot == nullptr || item.IsEmpty()) return GameObjectHandle();
  if (!skipFitTest && !CanFitItem(item, TextOr(slot->name))) return GameObjectHandle();

  const ModuleItemRecord record(item);
  const char* prototype = record.Text(ModuleItemLayout::kPrototypeName);
  if (prototype == nullptr || prototype[0] == '\0') {
    // The default prototype of the item's category.
    prototype =
        WithModuleTables(LookupInterface<IModuleTables>(), LookupInterface<IResourceDirectory>(),
                         [&](const IModuleTables& tables) { return tables.DefaultPrototype(record.CategoryMask()); });
    if (prototype == nullptr) prototype = kNoDefaultPrototype;
  }

  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return GameObjectHandle();
  const GameObjectHandle ship = GetOwnerHandle();
  GameObjectHandle module;
  if ((slot->flags & ModuleSlotDefinition::kLocalModule) != 0) {
    // A local module is created with the flag that other modules get only outside a multiplayer
    // game, and an id passed in is not used.
    module = spawner->CreateObject(prototype, true, ship);
  } else if (id != 0) {
    oNetObjectContext* context = ship.GetContextLink();
    GameObjectHandle existing = context != nullptr ? context->FindOrCreateRecord(id, false) : GameObjectHandle();
    // An object already standing under this id is taken over instead of making a second one with
    // the same id. A record in state kNoObject has no object yet, so one is created.
    if (existing.IsSet() && existing.GetState() != NetObjectRecord::kNoObject) {
      module = existing;
    } else {
      module = spawner->CreateObjectWithId(prototype, id, ship);
    }
  } else {
    module = spawner->CreateObject(prototype, !IsMultiplayer(), ship);
  }
  if (!module.IsSet()) return module;
  module.SetParent(ship);

  // An object found under its id may be past construction or belong to another machine; its slot,
  // item and rig name are then left as they are.
  if (BeingMadeHere(module)) {
    if (IModule* m = ModuleOf(module)) m->Init(ship, static_cast<int32_t>(index), item);
    if (auto* rig = module.GetInterfacePlain<IRigBinding>()) rig->SetPartName(TextOr(slot->partName));
    if (auto* rig = module.GetInterfacePlain<IRigItemBinding>()) {
      const char* objectName = record.Text(ModuleItemLayout::kObjectName);
      // The rig name is the item's object name, or the item's own name when that is missing or
      // empty, followed by the slot's postfix. With no object name, item "scanner" and postfix
      // "_left" give "scanner_left".
      oStringA name(objectName != nullptr && objectName[0] != '\0' ? objectName : item.GetName().Text());
      const char* postfix = TextOr(slot->rigPostfix);
      if (postfix[0] != '\0') name = oStringA::FromFormat("%s%s", name.Text(), postfix);
      rig->SetItem(item, name);
    }
  }
  return module;
}

GameObjectHandle ModuleRack::CreateModuleForSlot(uint32_t index, const ItemHandle& item, bool skipFitTest,
                                                 bool forceCockpit) {
  if (!CheckIndex(index, slotCount_, kBadCreate, GetOwnerHandle())) return GameObjectHandle();
  // Cockpit-only slots stay empty here unless the caller insists.
  if (IsCockpitOnly(index) && !forceCockpit) return GameObjectHandle();
  const ObjectId shipId = GetOwnerHandle().GetId();
  // A ship id that fits in 32 bits yields fixed module ids: ship 0x100 gives slot 0 the id 0x101
  // and slot 2 the id 0x103. The added 1 keeps slot 0 off the ship's own id. For larger ship ids,
  // 0 lets the spawner choose.
  const ObjectId id = (shipId >> 32) == 0 ? shipId + index + 1 : 0;
  const GameObjectHandle module = CreateModuleObject(index, item, skipFitTest, id);
  // The module goes straight into the slot without passing through the queue, and BindToShip is
  // not called here.
  if (module.IsSet()) Store(index, module);
  return module;
}

void ModuleRack::BindToShip(uint32_t index, const GameObjectHandle& module) {
  // OnAttached calls this for the whole table, so empty slots and modules made elsewhere arrive
  // too and must fall through without effect.
  if (!BeingMadeHere(module)) return;
  IModule* m = ModuleOf(module);
  if (m == nullptr) return;
  JoinShipSessions(module);
  m->SetShip(GetOwnerHandle());
  // The sessions and the ship are set before the object is told to go live. In ReplaceModule its
  // go-live flag has been cleared beforehand, so it stops short of live.
  if (GameObject* object = GameObject::FromHandle(module)) object->GoLive();
  const oStringA postfix = SlotRigPostfix(index);
  if (postfix.Length() == 0) return;
  // The module's parameters are the ship's under its slot's prefix.
  if (auto* params = module.GetInterfacePlain<IModuleParams>()) {
    params->Set("KinematicRigPostfix", ParamValueRef(new TypedParamValue<ParamText>(postfix)));
  } else if (auto* table = module.GetInterfacePlain<GenericParamTable>()) {
    if (oStringA* value = table->GetOrInsertText("KinematicRigPostfix")) *value = postfix;
  }
}

GameObjectHandle ModuleRack::ReplaceModule(uint32_t index, const ItemHandle& item, bool skipFitTest,
                                           bool retractFirst) {
  if (!CheckIndex(index, slotCount_, kBadReplace, GetOwnerHandle())) return GameObjectHandle();
  // The id is 0 because the old module still exists under its own id while the new one is
  // prepared.
  const GameObjectHandle module = CreateModuleObject(index, item, skipFitTest, 0);
  if (module.IsSet() && BeingMadeHere(module)) {
    // Held at ReadyToGoLive until the old module has gone.
    module.SetGoLiveFlag(false);
    // The flag has to be cleared before this call, because BindToShip calls GoLive and the new
    // module could otherwise go live beside the old one. Until the swap, ModuleInSlot still gives
    // the old module and LatestModuleInSlot the new one.
    BindToShip(index, module);
    Queue(index, module, retractFirst);
  }
  return module;
}

void ModuleRack::RemoveModule(uint32_t index) {
  // An empty handle in the queue stands for a removal. An index past the slots is dropped without
  // a log line, unlike in ReplaceModule.
  if (index < slotCount_) Queue(index, GameObjectHandle(), true);
}

// Keeps at most one change per slot, the latest. If slot 3 waits for module A and B is queued, A
// is killed and the entry holds B; a RemoveModule(3) after that kills B and leaves an empty
// handle.
void ModuleRack::Queue(uint32_t index, const GameObjectHandle& module, bool retractFirst) {
  for (PendingChange& change : pending_) {
    if (change.slot != index) continue;
    // The superseded module was never stored in the slot, so once its entry is overwritten the
    // rack would have no hold on it to remove it.
    if (change.module.IsSet()) change.module.KillObject(0);
    change.module = module;
    change.retractFirst = retractFirst;
    return;
  }
  pending_.push_back({index, module, retractFirst});
}

// Each pass takes an entry at most one step. A deployed module being replaced is told to retract,
// on a later pass with deploy state 0 it is killed, and once it is no longer live the new module
// is released and stored. Entries for different slots advance independently.
void ModuleRack::ApplyPendingChanges() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    PendingChange& change = *it;
    IModule* incoming = ModuleOf(change.module);
    // The new module waits at ReadyToGoLive, and until every machine that
    // holds the ship has its copy: a copy takes its slot there as its first
    // state arrives, so the old module goes only once it has a successor on
    // every machine.
    if (incoming != nullptr && (change.module.GetState() != NetObjectRecord::kReadyToGoLive ||
                                !change.module.Record()->IsStateAcknowledgedByHolders())) {
      ++it;
      continue;
    }
    const GameObjectHandle old = ModuleInSlot(change.slot);
    // Only a live module holds the change up; one in another state is treated as gone.
    if (old.IsSet() && old.GetState() == NetObjectRecord::kLive) {
      auto* hardpoint = old.GetInterfacePlain<IHardpoint>();
      if (hardpoint != nullptr && hardpoint->GetDeployState() != 0 && change.retractFirst) {
        // Repeated on each pass until the deploy state reads 0, when the other branch kills the
        // module. Without retractFirst it is killed while still deployed.
        hardpoint->SetDeployOverride(0);
      } else {
        old.KillObject(0);
      }
      // The entry stays queued, and a later pass checks again whether the old module has left the
      // live state.
      ++it;
      continue;
    }
    if (incoming != nullptr) {
      // Lifts the hold set in ReplaceModule, now that the old module is out of the way.
      change.module.SetGoLiveFlag(true);
      if (auto* hardpoint = change.module.GetInterfacePlain<IHardpoint>()) hardpoint->SetForceDeploy(false);
      Store(change.slot, change.module);
    } else if (!change.module.IsSet()) {
      // A removal writes nothing to slotTable_ here; DetachModule is what empties an entry.
      // Marking the change lets Update tell the listeners.
      MarkModulesChanged();
    }
    it = pending_.erase(it);
  }
}

// --- Population --------------------------------------------------------------

void ModuleRack::SetLoadoutName(const char* name) {
  // OnAttached reads mode_ to decide how to populate, so a loadout has to be chosen before then.
  // Of this setter and SetLoadout, the last one called decides. A null or empty name later becomes
  // the definition's default loadout.
  mode_ = kFromNamedLoadout;
  loadoutName_ = oStringA(name != nullptr ? name : "");
}

void ModuleRack::SetLoadout(const ShipLoadoutRef& loadout) {
  mode_ = kFromLoadoutObject;
  loadout_ = loadout;
}

const ModuleLoadoutEntry* ModuleRack::LoadoutEntryOfSlot(uint32_t index) const {
  return index < loadoutEntries_.size() ? loadoutEntries_[index] : nullptr;
}

void ModuleRack::ApplyLoadout(const ModuleLoadoutRecord* loadout) {
  // Without a loadout the entries found earlier stay as they were.
  if (loadout == nullptr) return;
  SizeTables();
  const ModuleLoadoutEntry* entries = loadout->entries.Get();
  for (uint32_t i = 0; entries != nullptr && i < loadout->entryCount; ++i) {
    const int32_t slot = SlotIndexByName(entries[i].slotName.Get());
    // The table points into the loadout record and copies nothing, so the record must outlive the
    // rack's use of it. If two entries name the same slot, the later one wins.
    if (slot >= 0) loadoutEntries_[slot] = &entries[i];
  }
}

void ModuleRack::OnAttached() {
  ReadDefinition();
  const GameObjectHandle ship = GetOwnerHandle();
  // Taken once here; Populate, SetSlotModule, OnActivated and the frame pass all rely on this
  // value.
  authority_ = ship.HasLocalAuthority();

  const ModuleLoadoutRecord* named = nullptr;
  if (mode_ == kFromNamedLoadout) {
    if (loadoutName_.Length() == 0 && definition_ != nullptr)
      loadoutName_ = oStringA(TextOr(definition_->defaultLoadout));
    named = WithModuleTables(LookupInterface<IModuleTables>(), LookupInterface<IResourceDirectory>(),
                             [&](const IModuleTables& tables) { return tables.FindLoadout(loadoutName_.Text()); });
    if (auto* listener = LookupInterface<ILoadoutListener>()) {
      // The listener is told even when no loadout was found, with a null record and the value 0.
      listener->LoadoutChosen(named, named != nullptr ? named->listenerValue : 0u);
    }
  }
  // In the other modes the table is not sized here but by CreateDefaultModules or SetSlotModule;
  // if neither has run, the binding loop below has nothing to visit.
  if (mode_ == kFromNamedLoadout || mode_ == kFromLoadoutObject) SizeTables();
  CreateMounts();
  if (mode_ == kFromNamedLoadout || mode_ == kFromLoadoutObject) Populate(named);
  // Binding waits until the whole table is filled, so no module is told to go live while others
  // are still to be made.
  for (uint32_t i = 0; i < slotTable_.size(); ++i) BindToShip(i, slotTable_[i].module);
  if (auto* space = LookupInterface<ISpaceShip>()) {
    shipType_ = space->GetShipItem().GetName();
    shipTypeSet_ = true;
  }
}

void ModuleRack::CreateMounts() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  auto* database = LookupInterface<IItemDatabase>();
  if (spawner == nullptr) return;
  mounts_.resize(slotCount_);
  const GameObjectHandle ship = GetOwnerHandle();
  for (uint32_t i = 0; i < slotCount_; ++i) {
    const char* itemName = slots_[i].mountItem.Get();
    if (itemName == nullptr || itemName[0] == '\0') continue;
    const GameObjectHandle mount = spawner->CreateObject(kMountPrototype, !IsMultiplayer(), ship);
    if (!mount.IsSet()) continue;
    mounts_[i] = mount;
    // If the database or the item is missing, the mount is still made and gets an empty item.
    const ItemHandle item = database != nullptr ? database->FindItem(itemName) : ItemHandle();
    if (auto* m = mount.GetInterfacePlain<IDeployableModuleMount>()) {
      m->SetMountItem(item);
      m->SetMountName(TextOr(slots_[i].mountName));
    }
    if (auto* rig = mount.GetInterfacePlain<IRigItemBinding>()) rig->SetItem(item, oStringA());
    mount.SetParent(ship);
    JoinShipSessions(mount);
    // Comes last, when the item, name, parent and sessions are already in place.
    if (GameObject* object = GameObject::FromHandle(mount)) object->GoLive();
  }
}

// Works in two passes: first the item and ammunition names are settled per slot, with loadout
// entries overriding the slot's defaults, then the objects are made. A default that is overridden
// is therefore never created.
void ModuleRack::Populate(const ModuleLoadoutRecord* named) {
  std::map<uint32_t, oStringA> items, ammunition;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    const ModuleSlotDefinition& slot = slots_[i];
    const char* module = slot.defaultModule.Get();
    if (module == nullptr || module[0] == '\0') continue;
    // Off the authority only local modules are made here; the others are the authority's to
    // create.
    if ((slot.flags & ModuleSlotDefinition::kLocalModule) == 0 && !authority_) continue;
    items[i] = oStringA(module);
    ammunition[i] = oStringA(TextOr(slot.defaultAmmunition));
  }
  if (authority_ && mode_ == kFromNamedLoadout) {
    ApplyLoadout(named);
    const ModuleLoadoutEntry* entries = named != nullptr ? named->entries.Get() : nullptr;
    for (uint32_t e = 0; entries != nullptr && e < named->entryCount; ++e) {
      const int32_t slot = SlotIndexByName(entries[e].slotName.Get());
      if (slot < 0) continue;
      // An entry with no item name overrides the default with an empty text, and the making loop
      // skips empty texts, so a loadout can leave a slot empty on purpose.
      items[slot] = oStringA(TextOr(entries[e].itemName));
      ammunition[slot] = oStringA(TextOr(entries[e].ammunitionName));
    }
  } else if (authority_ && mode_ == kFromLoadoutObject) {
    if (const oArray<ShipLoadoutEntry>* list = loadout_.Entries()) {
      for (uint32_t e = 0; e < list->Count(); ++e) {
        const int32_t slot = SlotIndexByName((*list)[e].slotName.Text());
        if (slot < 0) continue;
        items[slot] = (*list)[e].itemName;
        // A loadout object carries no ammunition, and the slot's default was meant for its default
        // module, so it is cleared and the item's own default applies below.
        ammunition[slot] = oStringA();
      }
    }
  }

  const GameObjectHandle ship = GetOwnerHandle();
  // A ship id with nothing in its upper 32 bits takes its modules' ids from the id source;
  // otherwise the id stays 0 and the spawner picks.
  auto* idSource = (ship.GetId() >> 32) == 0 ? LookupInterface<IObjectIdSource>() : nullptr;
  auto* control = LookupInterface<IShipControl>();
  auto* database = LookupInterface<IItemDatabase>();
  for (uint32_t i = 0; i < slotCount_; ++i) {
    // Cockpit-only modules are made just where the local player flies the ship; without a ship
    // control that counts as no.
    if (IsCockpitOnly(i) && (control == nullptr || !control->IsFlownByLocalPlayer())) continue;
    auto found = items.find(i);
    if (found == items.end() || found->second.Length() == 0 || database == nullptr) continue;
    const ItemHandle item = database->FindItem(found->second.Text());
    if (item.IsEmpty()) continue;
    // Drawn after the skips above, so slots that stay empty for those reasons use up no id.
    const ObjectId id = idSource != nullptr ? idSource->NextId() : 0;
    // The fit test applies to loadout items too: one that does not fit its slot leaves the slot
    // empty, even if the slot has a default module.
    const GameObjectHandle module = CreateModuleObject(i, item, false, id);
    if (!module.IsSet()) continue;
    // A module being made here that takes ammunition gets the slot's, else
    // its item's default.
    auto* consumer = module.GetInterfacePlain<IAmmoConsumer>();
    if (consumer != nullptr && BeingMadeHere(module)) {
      const oStringA& given = ammunition[i];
      const char* name = given.Length() > 0 ? given.Text() : ModuleItemRecord(item).DefaultAmmunition();
      const ItemHandle rounds = name != nullptr && name[0] != '\0' ? database->FindItem(name) : ItemHandle();
      if (!rounds.IsEmpty()) consumer->SetAmmunition(rounds);
    }
    Store(i, module);
  }
}

void ModuleRack::CreateDefaultModules() {
  if (mode_ == kDefaultsCreated) return;
  // Marks the work as done, so a second call returns at once. An OnAttached that follows sees
  // neither loadout mode and does not populate again.
  mode_ = kDefaultsCreated;
  SizeTables();
  auto* database = LookupInterface<IItemDatabase>();
  // The handle is asked directly because authority_ is not set until OnAttached, and this can be
  // called earlier.
  const bool authority = GetOwnerHandle().HasLocalAuthority();
  for (uint32_t i = 0; i < slotCount_ && database != nullptr; ++i) {
    const ModuleSlotDefinition& slot = slots_[i];
    // This flag is honoured here, while Populate does not look at it.
    if ((slot.flags & ModuleSlotDefinition::kNoDefaultModule) != 0) continue;
    const char* name = slot.defaultModule.Get();
    if (name == nullptr || name[0] == '\0') continue;
    if ((slot.flags & ModuleSlotDefinition::kLocalModule) == 0 && !authority) continue;
    // An unknown name gives an empty item, for which CreateModuleObject returns an empty handle,
    // so the slot stays as it was.
    const GameObjectHandle module = CreateModuleObject(i, database->FindItem(name), false, 0);
    if (module.IsSet()) Store(i, module);
  }
}

// --- Life --------------------------------------------------------------------

void ModuleRack::OnActivated() {
  // The flag prevents a second subscription when the rack is activated twice, and stays false if
  // subscribing fails, so a later activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kRackPass) != nullptr;
  if (!authority_) return;
  for (const SlotEntry& entry : slotTable_) {
    // Lets the modules in the table go live along with the ship. Queued ones are not in the table
    // and stay held.
    if (entry.module.IsSet()) entry.module.SetGoLiveFlag(true);
  }
}

void ModuleRack::OnDeactivated() {
  // Walks a copy because a listener may call RemoveListener from its callback, which would upset a
  // loop over listeners_ itself.
  const std::vector<IModuleListener*> listeners = listeners_;
  for (IModuleListener* listener : listeners) listener->OnProviderShutdown(this);
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRackPass);
  subscribed_ = false;
}

bool ModuleRack::ReadinessPhase2(ReadinessReporter& reporter) {
  // The frame pass is not subscribed until OnActivated, so changes queued before that advance
  // through this call.
  if (authority_) ApplyPendingChanges();
  for (uint32_t i = 0; i < slotTable_.size(); ++i) {
    const GameObjectHandle& module = slotTable_[i].module;
    // Relies on the states being numbered in the order an object passes through them. An empty
    // slot does not hold the ship back.
    if (ModuleOf(module) != nullptr && module.GetState() < NetObjectRecord::kReadyToGoLive) {
      return reporter.AddReasonText(
          oStringA::FromFormat("Waiting for the module in slot %s", SlotName(i).Text()).Text());
    }
  }
  ready_ = true;
  return true;
}

void ModuleRack::ApplyModuleCommands() {
  // Looked up until found and then kept, so later frames skip the lookup.
  if (control_ == nullptr) control_ = LookupInterface<IShipControl>();
  IShipControl* control = control_;
  if (control == nullptr) return;
  // Most frames bring no command: nothing else is looked up then.
  const PilotModuleCommands& commands = control->pilotModuleCommands;
  if (commands.toggles.Count() == 0 && commands.holds.Count() == 0 && commands.prioritySteps.Count() == 0) return;
  const GameObjectHandle ship = GetOwnerHandle();
  auto* repair = LookupInterface<IRepairModule>();
  const bool repairing = repair != nullptr && repair->IsActive();
  auto powerStateOf = [&](uint32_t slot) -> IModulePowerState* {
    const GameObjectHandle module = ModuleInSlot(slot);
    // A module not yet far enough along is treated as having no power state, and commands for it
    // are dropped, not kept for later.
    if (!module.IsSet() || module.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return nullptr;
    return module.GetInterfacePlain<IModulePowerState>();
  };

  for (uint32_t i = 0; i < control->pilotModuleCommands.toggles.Count(); ++i) {
    const uint32_t slot = control->pilotModuleCommands.toggles[i];
    if (!CheckIndex(slot, slotCount_, kBadToggle, ship)) continue;
    IModulePowerState* power = powerStateOf(slot);
    if (power == nullptr) continue;
    const GameObjectHandle module = ModuleInSlot(slot);
    const int32_t state = power->State();
    // Only kOff turns the switch on. In other states the switch may be on already: a module that
    // is unpowered, booting or shut down by heat is switched off by a toggle, not restarted.
    if (state == IModulePowerState::kOff) {
      power->SetSwitch(true);
    } else if ((state == IModulePowerState::kDestroyed || state == IModulePowerState::kOn) && repairing &&
               module.GetInterfacePlain<IRepairTarget>() != nullptr) {
      // The repair module is mending it: held rather than switched off.
      power->Hold();
    } else if (!(module.GetState() == NetObjectRecord::kLive && module.GetInterfacePlain<IPowerSource>() != nullptr)) {
      // A live module that is a power source does not get here, so a toggle cannot switch it off.
      power->SetSwitch(false);
    }
  }
  // The lists are emptied once handled; a toggle left in would flip the module again on the next
  // frame.
  control->pilotModuleCommands.toggles.Clear();

  for (uint32_t i = 0; i < control->pilotModuleCommands.holds.Count(); ++i) {
    const uint32_t slot = control->pilotModuleCommands.holds[i];
    if (!CheckIndex(slot, slotCount_, kBadHold, ship)) continue;
    if (IModulePowerState* power = powerStateOf(slot)) power->Hold();
  }
  control->pilotModuleCommands.holds.Clear();

  auto* plant = LookupInterface<IPowerPlant>();
  for (uint32_t i = 0; i < control->pilotModuleCommands.prioritySteps.Count(); ++i) {
    const ModulePriorityStep step = control->pilotModuleCommands.prioritySteps[i];
    // Without a power plant the steps are still range-checked and then discarded with the list.
    if (!CheckIndex(step.slot, slotCount_, kBadPriority, ship) || plant == nullptr) continue;
    const GameObjectHandle module = ModuleInSlot(step.slot);
    if (step.step > 0) {
      // Only the sign of a step counts: 3 makes one call, just as 1 does, and 0 makes none. A
      // positive step calls DecrementPriority, a negative one IncrementPriority.
      plant->DecrementPriority(module);
    } else if (step.step < 0) {
      plant->IncrementPriority(module);
    }
  }
  control->pilotModuleCommands.prioritySteps.Clear();
}

bool ModuleRack::FrameUpdate(float dt) {
  (void)dt;
  Update();
  // Stays in the hub: it leaves only when the rack is deactivated.
  return false;
}

void ModuleRack::Update() {
  // Swaps come first, so the pilot's commands act on the modules now in the slots, and listeners
  // hear last, after both.
  if (authority_) ApplyPendingChanges();
  ApplyModuleCommands();
  if (changed_) {
    // Cleared before the calls, so a change that a listener causes is reported on the next frame
    // and not lost.
    changed_ = false;
    const std::vector<IModuleListener*> listeners = listeners_;
    for (IModuleListener* listener : listeners) listener->OnModulesChanged();
  }
}

// --- Overlay -----------------------------------------------------------------

std::vector<ModuleRack::OverlayLine> ModuleRack::OverlayLines() const {
  std::vector<OverlayLine> lines;
  float y = kOverlayY;
  auto add = [&](uint32_t colour, const oStringA& text) {
    lines.push_back({kOverlayX, y, colour, text.Text()});
    // Each line sits one line height below the previous one: the third is drawn at kOverlayY minus
    // two line heights.
    y -= kOverlayLineHeight;
  };
  const GameObjectHandle ship = GetOwnerHandle();
  // Shows the definition's count while the module lines below follow the table, so a table not yet
  // sized shows a count with no module lines.
  add(kWhite, oStringA::FromFormat("Expected Module Count: %u", definition_ != nullptr ? definition_->slotCount : 0u));
  add(kWhite, oStringA::FromFormat("IAM: %s", ship.IsSet() ? ship.GetDebugName().Text() : "NoObject"));
  // Rival claims to the ship's authority are a clash.
  if (ship.HasAuthorityCandidates()) add(kAuthorityClashColour, oStringA("-- AUTHORITY CLASH --"));
  if (ship.IsClaimRunning()) add(kAuthorityTransferColour, oStringA("** AUTH TX **"));
  for (uint32_t i = 0; i < slotTable_.size(); ++i) {
    const GameObjectHandle& module = slotTable_[i].module;
    IModule* m = ModuleOf(module);
    if (m == nullptr) {
      // An object without IModule is listed as missing too, just like an empty slot.
      add(kMissingColour, oStringA::FromFormat("Module[ %u ]: Non_Existant", i));
    } else {
      add(module.GetState() == NetObjectRecord::kLive ? kLiveColour : kNotLiveColour,
          oStringA::FromFormat("Module[ %u ]: %s", i, module.GetName().Text()));
    }
  }
  return lines;
}

void ModuleRack::DrawDebugOverlay() const {
  auto* renderer = LookupInterface<IDebugTextRenderer>();
  if (renderer == nullptr) return;
  for (const OverlayLine& line : OverlayLines()) {
    renderer->DrawLine(line.x, line.y, kOverlayLineHeight, line.colour, line.text.c_str());
  }
}

// --- Loadout match -----------------------------------------------------------

bool LoadoutMatchesRack(IModuleProvider& rack, const ShipLoadoutRef& loadout, bool compareItems) {
  // The match is checked both ways: each entry must name a slot of the rack, and each slot flagged
  // kNoDefaultModule must be named by an entry. A loadout without a list counts as having no
  // entries, so it matches only a rack with no such slot.
  const oArray<ShipLoadoutEntry>* list = loadout.Entries();
  const uint32_t count = list != nullptr ? list->Count() : 0;
  for (uint32_t e = 0; e < count; ++e) {
    const ShipLoadoutEntry& entry = (*list)[e];
    const int32_t slot = rack.SlotIndexByName(entry.slotName.Text());
    if (slot < 0) return false;
    if (compareItems) {
      // An empty slot's item name is the empty text, so an entry that
      // names no item matches it.
      ItemHandle fitted;
      rack.ItemInSlot(static_cast<uint32_t>(slot), &fitted);
      const oStringA name = fitted.IsEmpty() ? oStringA() : fitted.GetName();
      // The extra 1 takes in the closing null, so a prefix is not enough: for the entry "gun",
      // four characters are compared and a fitted "gun_heavy" differs at the fourth. Case is
      // ignored.
      if (strncasecmp(name.Text(), entry.itemName.Text(), entry.itemName.Length() + 1) != 0) return false;
    }
  }
  for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
    // A slot without this flag may be absent from the loadout, whatever it holds.
    if ((rack.SlotFlags(i) & ModuleSlotDefinition::kNoDefaultModule) == 0) continue;
    const oStringA name = rack.SlotName(i);
    bool named = false;
    for (uint32_t e = 0; e < count && !named; ++e) named = SameName((*list)[e].slotName.Text(), name.Text());
    if (!named) return false;
  }
  return true;
}
