/*
 * Answers questions about a ship's weapons, modules and AI record by reading the ship's interfaces
 * at the time of the call. The only state held is the set of interface pointers looked up in
 * OnAttached and the turret targets written by SetTurretTarget. Until attachment, or when an
 * interface is absent, a pointer is null and the answers fall back to zero, false, an empty handle
 * or default facts. Weapon queries use indices of the weapon-mount list, while Modules and
 * LimpetModule walk the module provider's own index range, so the two kinds of index must not be
 * mixed.
 */
#include "game/ai_groups/ship_combat_facts.h"

#include <algorithm>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/tactic_sets.h"
#include "game/ai_pilots/weapon_commands.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_control.h"

namespace ship_combat_facts_detail {

// Mount kinds.
constexpr uint32_t kProjectileKind = 1;
constexpr uint32_t kBeamKind = 2;
constexpr uint32_t kFlaggedBit = 0x10;

// A null ship gives a default-constructed record, so the rating and style getters need no null
// test of their own.
ShipAIRecord AIRecordOf(const ISpaceShip* ship) {
  ShipAIRecord record;
  if (ship != nullptr) ShipAIRecord::Read(ship->GetShipItem(), &record);
  return record;
}

// A projectile weapon is out of use while its clip is empty, its fire
// cycle not ready and nothing is left in reserve.
bool IsSpentProjectileWeapon(const GameObjectHandle& module) {
  const IWeaponControl* weapon = module.GetLiveInterface<IWeaponControl>();
  const IMagazine* clip = module.GetLiveInterface<IMagazine>();
  // A module without both a weapon control and a magazine cannot be judged spent, so
  // CountBeamProjectileWeapons goes on counting it.
  if (weapon == nullptr || clip == nullptr) return false;
  if (clip->RoundsLoaded() != 0 || launcher_commands::IsWeaponReady(weapon)) return false;
  const IAmmoStore* reserve = module.GetLiveInterface<IAmmoStore>();
  // A missing reserve counts as an empty one. With 0 rounds loaded and the weapon not ready, no
  // store or a store of 0 gives true, while 30 rounds in reserve give false because the weapon can
  // still reload.
  return reserve == nullptr || reserve->TotalRounds() == 0;
}

// Rounds loaded or held in reserve; a launcher that keeps neither count
// is taken as loaded.
bool HasRounds(const GameObjectHandle& module) {
  const IMagazine* clip = module.GetLiveInterface<IMagazine>();
  const IAmmoStore* reserve = module.GetLiveInterface<IAmmoStore>();
  if (clip == nullptr && reserve == nullptr) return true;
  return (clip != nullptr && clip->RoundsLoaded() > 0) || (reserve != nullptr && reserve->TotalRounds() > 0);
}

}  // namespace ship_combat_facts_detail

namespace scfd = ship_combat_facts_detail;

ShipCombatFacts::ShipCombatFacts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void ShipCombatFacts::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipCombatFacts>(registry, this, clearing);
  RegisterInterface<IShipThreatFacts>(registry, this, clearing);
  RegisterInterface<IAIWeaponModules>(registry, this, clearing);
  RegisterInterface<ITurretGroup>(registry, this, clearing);
}

void ShipCombatFacts::OnAttached() {
  list_ = LookupInterface<IShipModuleList>();
  modules_ = LookupInterface<IModuleProvider>();
  control_ = LookupInterface<IShipControl>();
  ship_ = LookupInterface<ISpaceShip>();
  items_ = LookupInterface<IItemDatabase>();
}

// Callers lean on the hardpoint test: CountBeamProjectileWeapons dereferences GetHardpoint(i)
// directly once this has returned true.
bool ShipCombatFacts::IsEntryActive(int32_t index) const {
  if (list_ == nullptr || list_->GetHardpoint(index) == nullptr) return false;
  const IModule* module = list_->GetObject(index).GetLiveInterface<IModule>();
  return module != nullptr && module->IsItemDataReady();
}

ShipWeaponReach ShipCombatFacts::ReadWeaponReach() const {
  ShipWeaponReach reach;
  if (list_ == nullptr) return reach;
  const int32_t count = list_->Count();
  for (int32_t i = 0; i < count; ++i) {
    const IHardpoint* mount = list_->GetHardpoint(i);
    const IModule* module = mount != nullptr ? mount->GetModule() : nullptr;
    // Mounts with no module or an empty item are skipped before the kind is read, so an empty
    // mount cannot set the flagged mark.
    if (module == nullptr || module->GetItem().IsEmpty()) continue;
    const uint32_t kind = mount->GetKindBits();
    // This comes before the search for a trigger interface, so a fitted mount that has none still
    // sets the mark although it adds no reach.
    if ((kind & scfd::kFlaggedBit) != 0) reach.flagged = true;
    const IModuleActivation* weapon = list_->GetObject(i).GetLiveInterface<IModuleActivation>();
    if (weapon == nullptr) continue;
    const float range = weapon->WeaponRange();
    // The gun bits are tested first and win: kind 5 (1 and 4) raises only the gun reach. Kind 0x12
    // sets the flagged mark and also raises the gun reach. Two guns of range 3000 and 1500 leave
    // 3000.
    if ((kind & (scfd::kProjectileKind | scfd::kBeamKind)) != 0) {
      reach.gun = std::max(reach.gun, range);
    } else if ((kind & launcher_commands::kLauncherKind) != 0) {
      reach.missile = std::max(reach.missile, range);
    }
  }
  return reach;
}

int32_t ShipCombatFacts::CombatStyle() const { return scfd::AIRecordOf(ship_).combatStyle; }

// The mine flag is written only when an active mine launcher is met, so the caller must set it
// beforehand. With several such launchers, the one with the highest index decides.
uint32_t ShipCombatFacts::CountGuidedOrdnance(bool* mineFlag) const {
  if (list_ == nullptr) return 0;
  using launcher_commands::CollectLaunchers;
  using launcher_commands::Munition;
  // Both lists hold mount indices, which is why the loop below can look up its own index in them.
  const std::vector<int32_t> guided = CollectLaunchers(*list_, items_, Munition::kGuidedMissile);
  const std::vector<int32_t> mines = CollectLaunchers(*list_, items_, Munition::kMine);
  uint32_t ready = 0;
  const int32_t count = list_->Count();
  for (int32_t i = 0; i < count; ++i) {
    if (!IsEntryActive(i)) continue;
    const GameObjectHandle module = list_->GetObject(i);
    const bool isReady = launcher_commands::IsWeaponReady(module.GetLiveInterface<IWeaponControl>());
    // A launcher counts once, however many rounds it has. Of three active guided launchers, one
    // without rounds and one not ready, the result is 1.
    if (std::find(guided.begin(), guided.end(), i) != guided.end() && scfd::HasRounds(module) && isReady) ++ready;
    if (mineFlag != nullptr && std::find(mines.begin(), mines.end(), i) != mines.end()) *mineFlag = isReady;
  }
  return ready;
}

uint32_t ShipCombatFacts::CountBeamProjectileWeapons() const {
  if (list_ == nullptr) return 0;
  uint32_t weapons = 0;
  const int32_t count = list_->Count();
  for (int32_t i = 0; i < count; ++i) {
    if (!IsEntryActive(i)) continue;
    const uint32_t kind = list_->GetHardpoint(i)->GetKindBits();
    // The kind is compared as a whole here, not bit by bit as in ReadWeaponReach: a mount of kind
    // 0x12 adds to the gun reach but not to this count.
    if (kind == scfd::kBeamKind) {
      ++weapons;
    } else if (kind == scfd::kProjectileKind && !scfd::IsSpentProjectileWeapon(list_->GetObject(i))) {
      ++weapons;
    }
  }
  return weapons;
}

GameObjectHandle ShipCombatFacts::LimpetModule() const {
  GameObjectHandle found;
  if (modules_ == nullptr) return found;
  const int32_t last = modules_->GetLastModuleIndex();
  // The last index is included: a range of 0 to 4 visits five modules, and a last index below the
  // first visits none.
  for (int32_t i = modules_->GetFirstModuleIndex(); i <= last; ++i) {
    const GameObjectHandle module = modules_->GetModuleHandle(i);
    if (module.GetLiveInterface<IDroneController>() != nullptr) found = module;
  }
  return found;
}

bool ShipCombatFacts::LimpetsReady() const {
  const GameObjectHandle module = LimpetModule();
  const IDroneController* drones = module.GetLiveInterface<IDroneController>();
  const IModuleState* state = module.GetLiveInterface<IModuleState>();
  // Being switched on is not enough; a controller that carries nothing is not ready.
  return drones != nullptr && state != nullptr && state->IsOn() && drones->GetCarried() != 0;
}

bool ShipCombatFacts::IsTriggerHeld() const {
  return control_ != nullptr && (control_->firePrimary || control_->fireSecondary);
}

uint32_t ShipCombatFacts::BaseValue() const { return scfd::AIRecordOf(ship_).baseThreat; }

uint32_t ShipCombatFacts::SecondRating() const { return scfd::AIRecordOf(ship_).secondRating; }

std::vector<ThreatModuleFacts> ShipCombatFacts::Modules() const {
  std::vector<ThreatModuleFacts> out;
  if (modules_ == nullptr) return out;
  const int32_t last = modules_->GetLastModuleIndex();
  for (int32_t i = modules_->GetFirstModuleIndex(); i <= last; ++i) {
    const GameObjectHandle object = modules_->GetModuleHandle(i);
    ThreatModuleFacts facts;
    const IModule* module = object.GetLiveInterface<IModule>();
    const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
    const ModuleItemRecord record(item);
    // Without an item and a present record the facts keep their defaults, with the entry not
    // marked as fitted.
    if (!item.IsEmpty() && record.IsPresent()) {
      facts.fitted = true;
      facts.size = record.ModuleSize();
      facts.moduleClass = record.ModuleClass();
      facts.name = item.GetName().Text();
      // The mount is taken from the module object itself, not from the weapon-mount list. A module
      // without a hardpoint interface keeps the default kind and turret values.
      if (const IHardpoint* mount = object.GetLiveInterface<IHardpoint>()) {
        facts.kindCode = mount->GetKindBits();
        facts.movableMount = mount->IsTurreted();
      }
    }
    // An entry is added for each index, fitted or not, so position k in the result is the module
    // at the first index plus k.
    out.push_back(facts);
  }
  return out;
}

uint32_t ShipCombatFacts::Count() const {
  // A negative count is raised to 0 before the cast; -1 would otherwise become 4294967295 and
  // defeat the index tests built on Count.
  return list_ != nullptr ? static_cast<uint32_t>(std::max<int32_t>(0, list_->Count())) : 0u;
}

AIWeaponFacts ShipCombatFacts::Facts(uint32_t index) const {
  AIWeaponFacts facts;
  // Checking against Count first also makes the cast to a signed index below sound.
  if (list_ == nullptr || index >= Count()) return facts;
  const int32_t i = static_cast<int32_t>(index);
  const IHardpoint* mount = list_->GetHardpoint(i);
  const IModule* module = mount != nullptr ? mount->GetModule() : nullptr;
  if (module == nullptr || module->GetItem().IsEmpty()) return facts;
  const GameObjectHandle object = list_->GetObject(i);
  const IModuleActivation* control = object.GetLiveInterface<IModuleActivation>();
  const IWeaponControl* weapon = object.GetLiveInterface<IWeaponControl>();
  if (control == nullptr || weapon == nullptr || weapon->GetWeaponRecord() == nullptr) return facts;
  // Set only after the item, the trigger and the weapon record have been found; an earlier return
  // hands back default facts.
  facts.usable = true;
  facts.typeBits = mount->GetKindBits();
  facts.mountKind = mount->IsTurreted() ? 3 : 1;
  const float range = control->WeaponRange();
  facts.firstSubBlockValue = range;
  facts.secondSubBlockValue = range;
  // This is a yes or no, not a round count: a launcher with 40 rounds gives 1, an empty one 0, and
  // a gun 0 whatever it holds.
  facts.missileCount = (facts.typeBits & launcher_commands::kLauncherKind) != 0 && scfd::HasRounds(object) ? 1u : 0u;
  facts.missileValue = range;
  return facts;
}

bool ShipCombatFacts::SetControl(int32_t index, float value) {
  if (list_ == nullptr || list_->GetHardpoint(index) == nullptr) return false;
  IModuleActivation* control = list_->GetObject(index).GetLiveInterface<IModuleActivation>();
  if (control == nullptr) return false;
  // Any value other than 0 pulls the trigger, so 0.2 and -1 act like 1, and 0 releases it. The
  // result tells whether a trigger was found, not whether the weapon fired.
  control->SetTrigger(value != 0.0f);
  return true;
}

bool ShipCombatFacts::IsReady(int32_t index) const {
  if (list_ == nullptr || list_->GetHardpoint(index) == nullptr) return false;
  return launcher_commands::IsWeaponReady(list_->GetObject(index).GetLiveInterface<IWeaponControl>());
}

// Count is 0 when the list is null, so the index test also guards the pointer. GetWeaponObject and
// GetWeaponState use the list without a null test on the strength of this.
bool ShipCombatFacts::HasTurret(uint32_t index) const {
  return index < Count() && list_->GetHardpoint(static_cast<int32_t>(index)) != nullptr;
}

GameObjectHandle ShipCombatFacts::GetTurretTarget(uint32_t index) const {
  // The store grows only when a target is set, so it can be shorter than the mount list; an index
  // beyond it reads as no target.
  return index < turretTargets_.size() ? turretTargets_[index] : GameObjectHandle();
}

void ShipCombatFacts::SetTurretTarget(uint32_t index, const GameObjectHandle& target) {
  if (!HasTurret(index)) return;
  // Setting index 3 in an empty store makes four entries, the first three empty handles. HasTurret
  // has already bounded the index, so a stray value cannot force a huge resize.
  if (turretTargets_.size() <= index) turretTargets_.resize(index + 1);
  turretTargets_[index] = target;
}

GameObjectHandle ShipCombatFacts::GetWeaponObject(uint32_t index) const {
  return HasTurret(index) ? list_->GetObject(static_cast<int32_t>(index)) : GameObjectHandle();
}

int32_t ShipCombatFacts::GetWeaponState(uint32_t index) const {
  if (!HasTurret(index)) return 0;
  const IWeaponControl* weapon = list_->GetObject(static_cast<int32_t>(index)).GetLiveInterface<IWeaponControl>();
  // Zero also stands for a missing mount or weapon control, so the caller cannot tell these from a
  // weapon whose state is 0.
  return weapon != nullptr ? weapon->GetFireState() : 0;
}
