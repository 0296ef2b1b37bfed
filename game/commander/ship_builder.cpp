/*
 * Builds a ship over several frames as a small state machine: Start copies the plan, creates the
 * object and joins the frame-update hub, and each Update then runs one step. The saved record and
 * the named loadout are two ways to equip the ship, which meet again at placing and going live.
 * Fitting saved modules fills two queues, damaged_ and awaitingFinish_, which FinishModules works
 * off after the ship is live, because some saved values can be given only to live modules. Finish
 * and a true result from Update belong together: the result takes the builder off the hub's list.
 */
#include "game/commander/ship_builder.h"

#include <algorithm>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/character_component.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/damage_regions.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_creation_record.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/ship_module.h"

// Joins the hub's list to slot_ and Update. Subscribing and unsubscribing must name this same
// pass.
const UpdatePass<ShipBuilder, &ShipBuilder::slot_, float, &ShipBuilder::Update> ShipBuilder::kPass;

namespace {

// The first entry with the slot's name wins, and later duplicates are ignored. The pointer leads
// into the record's own list, so it is good only while that list is unchanged.
const ShipModuleEntry* EntryForSlot(const ShipRecord& record, const oStringA& slotName) {
  if (record.modules == nullptr) return nullptr;
  for (const ShipModuleEntry& entry : record.modules->entries) {
    if (entry.slotName == slotName) return &entry;
  }
  return nullptr;
}

// The saved fire groups in the fire groups' own form.
oArray<FireGroup> SavedFireGroups(const ShipRecord& record) {
  oArray<FireGroup> groups;
  groups.Resize(static_cast<uint32_t>(record.fireGroups.size()), FireGroup());
  for (uint32_t g = 0; g < groups.Count(); ++g) {
    // Copied weapon by weapon through Has and Set, so neither form depends on how the other lays
    // out its bits.
    for (uint32_t weapon = 0; weapon < ShipFireGroup::kWeapons; ++weapon) {
      groups[g].primary.Set(weapon, ShipFireGroup::Has(record.fireGroups[g].primary, weapon));
      groups[g].secondary.Set(weapon, ShipFireGroup::Has(record.fireGroups[g].secondary, weapon));
    }
  }
  return groups;
}

// A module that takes ammunition is ready for its saved rounds once it
// holds its ammunition item and its store's first slot (where the clip
// reloads from, sized by the item) holds one as well. A module that takes
// none is never held back.
bool AmmunitionIsInPlace(const GameObjectHandle& module) {
  const auto* consumer = module.GetInterfacePlain<IAmmoConsumer>();
  if (consumer == nullptr || !consumer->UsesAmmunition()) return true;
  if (consumer->GetAmmunition().IsEmpty()) return false;
  const auto* store = module.GetInterfacePlain<IAmmoStore>();
  return store == nullptr || store->SlotCount() == 0 || !store->GetAmmoItem(0).IsEmpty();
}

}  // namespace

CargoEntry MakeCargoEntry(const CargoEntry& saved, const GameObjectHandle& pilot) {
  CargoEntry entry;
  entry.line = saved.line;
  entry.droneFlag = saved.droneFlag;
  // The entry starts with no owning object, and the saved one is not carried over; cargo that
  // belongs to another commander therefore keeps only the owner id in its line.
  if (pilot.IsSet() && saved.line.ownerId == GetCommanderId(pilot)) entry.ownerObject = pilot;
  return entry;
}

ShipBuilder::ShipBuilder(ComponentBase* owner) : owner_(owner) {
  // Without an owner the three services stay null. The build copes with that: no spawner means no
  // ship, no item database means no known items, and no game flow counts as offline.
  if (owner_ == nullptr) return;
  spawner_ = owner_->LookupInterface<IPrototypeSpawner>();
  items_ = owner_->LookupInterface<IItemDatabase>();
  flow_ = owner_->LookupInterface<IMainGameFlow>();
}

ShipBuilder::~ShipBuilder() {
  // The slot is a member, so a build still under way must leave the hub before the builder's
  // memory goes.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void ShipBuilder::Start(const oVector4& position, const oVector4& orientation, const GameObjectHandle& link,
                        const GameObjectHandle& owner, const GameObjectHandle& pilot,
                        const commander::LocationRecord& plan, bool supercruise, float speed, float healthFraction,
                        bool goLiveHold, int32_t spawnValue) {
  (void)spawnValue;  // for the ship's station-module interface, not built yet
  playerFlag_ = pilot.IsSet();
  pilot_ = pilot;
  ownerHandle_ = owner;
  // Remembered so that Update can tell an owner that stopped being live from one that has not gone
  // live yet; only the first ends the build.
  ownerWasLive_ = owner.IsGoingLiveOrLater();
  state_ = kStarting;
  plan_ = plan;
  position_ = position;
  orientation_ = orientation;
  supercruise_ = supercruise;
  speed_ = speed;
  healthFraction_ = healthFraction;
  // A restart must not carry over modules that were queued for the previous ship.
  awaitingFinish_.clear();
  damaged_.clear();

  State next = kApplyLoadout;
  if (plan_.shipRecord != nullptr) {
    if (plan_.shipRecord->hullName == plan_.hullName) {
      next = kApplyRecord;
    } else {
      // plan_ is the builder's own copy, so the caller's plan keeps its record. From here on a
      // null shipRecord means that the ship is built from a loadout.
      plan_.shipRecord.reset();
    }
  }
  const ItemHandle hull = items_ != nullptr ? items_->FindItemByName(plan_.hullName) : ItemHandle();
  const oStringA hullItemName = hull.IsEmpty() ? oStringA() : hull.GetName();
  // Only a build without a record gets a default name, and a name given by the plan is kept. An
  // unknown hull has an empty item name, which leaves just the suffix.
  if (plan_.shipRecord == nullptr && plan_.secondName.IsEmpty()) {
    plan_.secondName = oStringA::FromFormat("%s%s", hullItemName.Text(), kStarterSuffix);
  }
  // The supercruise name is made from the item's own name, the normal one is the plan's hull name
  // unchanged.
  prototypeName_ =
      supercruise_ ? oStringA::FromFormat("%s%s", hullItemName.Text(), kSuperCruiseSuffix) : plan_.hullName;

  const bool online = flow_ != nullptr && flow_->IsOnline();
  ship_ =
      spawner_ != nullptr ? spawner_->CreateObject(prototypeName_.Text(), !online, ownerHandle_) : GameObjectHandle();
  if (ship_.IsSet()) {
    ship_.SetGoLiveFlag(!goLiveHold);
    if (playerFlag_) {
      if (auto* control = ship_.GetInterfacePlain<IShipControl>()) {
        control->pilot = pilot;
        control->owned = false;
      }
    }
  }
  // Only one branch runs: when the link is kept, no statistics update is asked for, even for a
  // player ship.
  if (link.IsShutdownRT()) {
    link_ = link;
  } else if (playerFlag_) {
    if (GameObject* object = GameObject::FromHandle(pilot)) {
      if (auto* character =
              static_cast<CharacterComponent*>(object->QueryInterface(InterfaceIdFor<CharacterComponent>()))) {
        character->AskForStatsUpdate();
      }
    }
  }
  state_ = next;
  // A restart during a build keeps its existing place in the hub instead of joining twice. When
  // subscribing fails, the flag stays false and the next Start tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

bool ShipBuilder::Update(float seconds) {
  (void)seconds;
  // The second test also catches an owner that was not live at Start and whose object has since
  // gone. It needs a set handle, so a ship made without an owner is not ended by it.
  const bool ownerGone = (ownerWasLive_ && !ownerHandle_.IsGoingLiveOrLater()) ||
                         (ownerHandle_.IsSet() && GameObject::FromHandle(ownerHandle_) == nullptr);
  if (ownerGone) {
    if (ship_.IsSet()) ship_.KillObject(0);
    ship_.Reset();
    Finish();
    return true;
  }
  // Reached when no object was created, and also when ReleaseShip was called during the build.
  if (!ship_.IsSet()) {
    Finish();
    return true;
  }
  // With its ship and owner in place, a loadout build takes three updates: equip, place, go live.
  // A record build takes at least four, as modules are finished afterwards.
  switch (state_) {
    case kApplyLoadout:
      ApplyLoadout();
      state_ = kPlace;
      return false;
    case kApplyRecord:
      if (!RecordIsUsable()) {
        // The record stays in the plan after this fallback, so the build still passes through
        // kFinishModules. Both queues are empty there and it ends on its first visit, five updates
        // in all.
        state_ = kApplyLoadout;
        return false;
      }
      ApplyRecord();
      state_ = kPlace;
      return false;
    case kPlace:
      if (Place()) state_ = kGoLive;
      return false;
    case kGoLive:
      GoLive();
      if (plan_.shipRecord == nullptr) {
        Finish();
        return true;
      }
      state_ = kFinishModules;
      return false;
    case kFinishModules:
      if (!FinishModules()) return false;
      ObjectLogFormat(1, "ShipBuilder: %s has its saved modules' state and rounds", ship_.GetDebugName().Text());
      Finish();
      return true;
    default:
      Finish();
      return true;
  }
}

// Does not unsubscribe: each caller returns true from Update, which makes the hub drop the slot.
// Clearing the flag lets the next Start subscribe again. The ship handle is kept, so GetShip still
// answers afterwards.
void ShipBuilder::Finish() {
  state_ = kIdle;
  subscribed_ = false;
}

// With a module override set (the plan's module block) the rack fits the
// set first, then the hull's starter loadout for the rest; without one the
// named loadout.
void ShipBuilder::ApplyLoadout() {
  // Works on a copy, so GetLoadoutName goes on giving the plan's name even when overrides switch
  // the request to the starter loadout.
  oStringA loadout = plan_.secondName;
  std::vector<ModuleOverride> overrides;
  if (plan_.moduleBlock != nullptr) {
    for (const ShipModuleEntry& entry : plan_.moduleBlock->entries)
      overrides.push_back({entry.slotName, entry.moduleName});
  }
  if (!overrides.empty()) loadout = oStringA::FromFormat("%s%s", plan_.hullName.Text(), kStarterSuffix);
  if (auto* modules = ship_.GetInterfacePlain<IModuleProvider>()) {
    if (!overrides.empty()) modules->RequestModuleOverrides(overrides);
    modules->RequestLoadout(loadout.Text());
  }
  if (!overrides.empty()) {
    ObjectLogFormat(1, "ShipBuilder: %s fitted with %zu module overrides", prototypeName_.Text(), overrides.size());
  }
  ObjectLogFormat(1, "ShipBuilder: %s fitted with loadout %s", prototypeName_.Text(), loadout.Text());
  // The default of -1 fails this test and leaves the ship's health alone, as does NaN. A fraction
  // of 0.75 repairs to 0.75 and sets a damage fraction of 0.25.
  if (healthFraction_ >= 0.0f && healthFraction_ <= 1.0f) {
    if (auto* defence = ship_.GetInterfacePlain<IDefenceSystem>()) {
      defence->Repair(healthFraction_);
      defence->SetDamageFraction(1.0f - healthFraction_);
    }
  }
}

// Checks all the names before ApplyRecord changes anything, so a refused record leaves the ship
// untouched for the loadout. Entries without a module name are passed over. With no item database,
// any named module makes the record unusable.
bool ShipBuilder::RecordIsUsable() const {
  const ShipRecord& record = *plan_.shipRecord;
  if (record.modules == nullptr) return true;
  for (const ShipModuleEntry& entry : record.modules->entries) {
    if (entry.moduleName.IsEmpty()) continue;
    if (items_ == nullptr || items_->FindItemByName(entry.moduleName).IsEmpty()) {
      ObjectLogFormat(0, "ShipBuilder: the saved %s names the unknown module %s; its loadout is fitted instead",
                      record.hullName.Text(), entry.moduleName.Text());
      return false;
    }
  }
  return true;
}

void ShipBuilder::ApplyRecord() {
  const ShipRecord& record = *plan_.shipRecord;
  if (auto* identity = ship_.GetInterfacePlain<IShipIdentity>()) {
    identity->SetIdentity(record.excess, record.unloanedValue, record.shipId);
  }
  auto* defence = ship_.GetInterfacePlain<IDefenceSystem>();
  auto* regions = ship_.GetInterfacePlain<IDamageRegions>();
  // Region states take the place of the single hull figure. The figure is used when the record has
  // no regions or the ship does not offer the interface.
  if (regions != nullptr && !record.damageRegions.empty()) {
    regions->RestoreRegionStates(record.damageRegions);
  } else if (defence != nullptr) {
    defence->SetDamageFraction(record.hullDamage);
  }
  if (defence != nullptr) defence->SetWear(record.wearGame, record.wearDirt, record.wearFade, record.wearTear);
  if (record.heat >= 0.0f) {
    if (auto* heat = ship_.GetInterfacePlain<ShipHeatControl>()) heat->SetHeatValue(record.heat);
  }
  if (auto* groups = ship_.GetInterfacePlain<IFireGroups>()) {
    // All ones means that no group was selected; the saved groups are then ignored altogether.
    if (record.selectedFireGroup != ~0u) {
      groups->CopyFrom(SavedFireGroups(record), record.selectedFireGroup);
    } else {
      groups->UseSimpleDefaults();
    }
  }
  auto* modules = ship_.GetInterfacePlain<IModuleProvider>();
  // Must come before the capacitors and life support below: fitting can replace those modules, and
  // values given earlier would go to the ones taken out.
  if (modules != nullptr) FitSavedModules(*modules, record);
  if (auto* traffic = ship_.GetInterfacePlain<IShipCreationRecord>()) traffic->SetValue(record.trafficValue);
  if (auto* cargo = ship_.GetInterfacePlain<ICargoContainer>()) {
    for (const CargoEntry& saved : record.cargo) {
      CargoReservation reservation;
      cargo->AddEntry(MakeCargoEntry(saved, pilot_), reservation);
    }
  }
  if (modules != nullptr) {
    RestoreCapacitors(*modules, record);
    if (playerFlag_) RestoreLifeSupport(*modules, record);
  }
  // A negative level means that nothing was saved, and the four values after it are then ignored
  // too.
  if (record.fuelLevel >= 0.0f) {
    if (auto* fuel = ship_.GetInterfacePlain<IFuelManager>()) {
      fuel->SetState(record.fuelLevel, record.fuelRate, record.fuelScale, record.reserveLevel, record.reserveRate);
    }
  }
  ObjectLogFormat(1, "ShipBuilder: %s built from its saved record", prototypeName_.Text());
}

// Each slot with a saved entry gets the entry's module item: a slot that
// holds another item has it swapped for the saved one (the rack's fit test
// may refuse). A module of the saved item is healed to the saved health
// once live (damaged ones) and the build waits for it; a slot left with
// another item keeps its module as it is.
// The power distributor is the last module that answers IPowerDistributor;
// each saved capacitor gives it its energy (when 0 or more) and its pips
// for the capacitor's index.
void ShipBuilder::RestoreCapacitors(IModuleProvider& modules, const ShipRecord& record) {
  if (record.capacitors.empty()) return;
  IPowerDistributor* distributor = nullptr;
  for (uint32_t slot = 0; slot < modules.SlotCount(); ++slot) {
    const GameObjectHandle module = modules.GetModuleHandle(static_cast<int32_t>(slot));
    // Does not stop at the first match, so with several distributors the one in the highest slot
    // gets the charges.
    if (auto* found = module.GetInterfacePlain<IPowerDistributor>()) distributor = found;
  }
  if (distributor == nullptr) return;
  // The position in the saved list is the channel number, so the list's order matters. Pips are
  // set even for a capacitor whose negative energy is skipped.
  for (size_t i = 0; i < record.capacitors.size(); ++i) {
    const int32_t channel = static_cast<int32_t>(i);
    if (record.capacitors[i].energy >= 0.0f) distributor->SetCharge(channel, record.capacitors[i].energy);
    distributor->SetHalfPips(channel, record.capacitors[i].pips);
  }
}

// A player ship's cockpit gets the saved breach; life support an oxygen
// time of 0 or more.
void ShipBuilder::RestoreLifeSupport(IModuleProvider& modules, const ShipRecord& record) {
  if (auto* cockpit = modules.GetModuleByName("ShipCockpit").GetInterfacePlain<ICockpit>()) {
    cockpit->SetBreachedAtStart(record.cockpitBreached);
  }
  if (record.oxygenRemaining >= 0.0f) {
    if (auto* oxygen = modules.GetModuleByName("LifeSupport").GetInterfacePlain<IOxygenSupply>()) {
      oxygen->SetRemainingSeconds(record.oxygenRemaining);
    }
  }
}

// A module of the entry's item takes the entry's priority (unless all ones)
// and switch, and a refinery the record's bins (types the item database
// does not know are left empty).
void ShipBuilder::RestoreModule(const GameObjectHandle& module, const ShipModuleEntry& entry,
                                const ShipRecord& record) {
  if (entry.priority != ~0u) {
    if (auto* priority = module.GetInterfacePlain<IModulePriority>()) priority->SetPriority(entry.priority);
  }
  if (auto* power = module.GetInterfacePlain<IModulePowerState>()) power->SetSwitch(entry.on);
  if (auto* refinery = module.GetInterfacePlain<IRefinery>()) {
    oArray<RefineryBin> bins;
    for (const ShipRefineryBucket& bucket : record.refinery) {
      RefineryBin bin;
      // A bin of unknown type is still appended, with its fill but no material, so that the bins
      // after it keep their positions.
      if (items_ != nullptr && !bucket.type.IsEmpty()) bin.material = items_->FindItemByName(bucket.type);
      bin.fill = bucket.level;
      bins.Append(bin);
    }
    refinery->SetBins(bins);
  }
}

// Walks the ship's slots rather than the saved entries, so an entry for a slot this hull lacks is
// never used. A slot without an entry, or with one that names no module, keeps what it has.
void ShipBuilder::FitSavedModules(IModuleProvider& modules, const ShipRecord& record) {
  for (uint32_t slot = 0; slot < modules.SlotCount(); ++slot) {
    const ShipModuleEntry* entry = EntryForSlot(record, modules.SlotName(slot));
    if (entry == nullptr || entry->moduleName.IsEmpty() || items_ == nullptr) continue;
    const ItemHandle item = items_->FindItemByName(entry->moduleName);
    if (item.IsEmpty()) continue;
    ItemHandle fitted;
    GameObjectHandle module;
    // A slot that already holds the saved item keeps its module object; only a different item or
    // an empty slot goes through the rack.
    if (modules.ItemInSlot(slot, &fitted) && fitted == item) {
      module = modules.GetModuleHandle(static_cast<int32_t>(slot));
    } else {
      module = modules.ReplaceModule(slot, item, false, false);
    }
    if (!module.IsSet()) {
      ObjectLogFormat(1, "ShipBuilder: %s keeps its module in %s (the saved %s was not fitted)", prototypeName_.Text(),
                      entry->slotName.Text(), entry->moduleName.Text());
      continue;
    }
    RestoreModule(module, *entry, record);
    // Only health below 1 is queued, as a whole module needs no change.
    if (entry->health < 1.0f && module.GetInterfacePlain<IModuleHealth>() != nullptr) {
      damaged_.push_back({entry->health, module});
    }
    // Queued even without saved ammunition, because the turret mode is set from this queue and the
    // build waits on it for the module to go live.
    awaitingFinish_.push_back({module, entry->ammoClip, entry->ammoHopper});
  }
}
bool ShipBuilder::Place() {
  if (plan_.IsSet()) {
    if (auto* place = ship_.GetInterfacePlain<ILocationControl>()) {
      const oMatrix44d& m = plan_.frame.matrix;
      oMatrix44d frame = m;
      const double x = position_.x(), y = position_.y(), z = position_.z();
      for (int axis = 0; axis < 3; ++axis) {
        // Only the origin row changes; the rotation stays the plan's. With origin (1000, 0, 0),
        // row0 (0, 1, 0) and position (10, 0, 0) the result is (1000, 10, 0). The sum is done in
        // doubles because floats near 1e9 are 64 apart and would swallow small offsets.
        frame.rows[3][axis] = m.rows[3][axis] + x * m.rows[0][axis] + y * m.rows[1][axis] + z * m.rows[2][axis];
      }
      BodyFrameLocation location;
      location.bodyAddress = plan_.BodyAddress();
      location.SetFrame(frame);
      place->SetLocationFrom(GameObjectHandle(), location);
      ObjectLogFormat(1, "ShipBuilder: %s placed at (%.1f, %.1f, %.1f) in frame 0x%016llX", prototypeName_.Text(),
                      frame.rows[3][0], frame.rows[3][1], frame.rows[3][2],
                      static_cast<unsigned long long>(location.bodyAddress));
    }
  }
  return true;
}

// Runs one update after Place, so the ship has its location before it goes live. The character is
// looked up through the component that embeds the builder, not through the owner handle given to
// Start.
void ShipBuilder::GoLive() {
  if (GameObject* object = GameObject::FromHandle(ship_)) object->GoLive();
  ObjectLogFormat(1, "ShipBuilder: %s placed and going live", ship_.GetDebugName().Text());
  if (playerFlag_ && owner_ != nullptr) {
    if (auto* character = owner_->LookupInterface<IPlayerCharacter>()) character->SetCurrentShip(ship_);
  }
}

bool ShipBuilder::FinishModules() {
  for (const DamagedModule& damaged : damaged_) {
    if (!damaged.module.IsGoingLiveOrLater()) continue;
    if (auto* health = damaged.module.GetInterfacePlain<IModuleHealth>()) health->SetHealth(damaged.health);
  }
  damaged_.clear();
  const uint32_t weaponMode = plan_.shipRecord != nullptr ? plan_.shipRecord->weaponMode : 3;
  const auto finished = [weaponMode](const AwaitingModule& waiting) {
    const GameObjectHandle& module = waiting.module;
    // Both tests come before any change, so a module that is not ready stays in the queue
    // untouched and is tried again at the next update.
    if (!module.IsGoingLiveOrLater() || !AmmunitionIsInPlace(module)) return false;
    if (auto* hardpoint = module.GetInterfacePlain<IHardpoint>(); hardpoint != nullptr && hardpoint->IsTurreted()) {
      hardpoint->SetTurretMode(static_cast<int32_t>(weaponMode));
    }
    RestoreModuleRounds(module, waiting.clip, waiting.hopper);
    return true;
  };
  // The predicate does the finishing work itself. That is sound because remove_if calls it exactly
  // once for each element, so a module gets its rounds once and then leaves the queue.
  awaitingFinish_.erase(std::remove_if(awaitingFinish_.begin(), awaitingFinish_.end(), finished),
                        awaitingFinish_.end());
  return awaitingFinish_.empty();
}
