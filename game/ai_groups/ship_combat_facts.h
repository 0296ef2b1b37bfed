// ShipCombatFacts: the component of a ship that tells the AI's assessments
// what its weapons, modules and item data say (IShipCombatFacts for the
// situation record, IShipThreatFacts for the threat score). It reads, on
// its own object:
//
//   the weapon-mount list (IShipModuleList): an entry counts when its module
//       object is live with its item data ready (IModule::IsItemDataReady);
//       its type is the mount's kind bits (1 projectile, 2 beam, 4 launcher,
//       bit 0x10 the flagged weapon). Reaches are the mounts' own ranges
//       (IModuleActivation::WeaponRange): kinds with bit 1 or 2 raise the
//       gun reach, the other launcher kinds (bit 4) the missile reach; both
//       start at 1 m. Launchers of guided missiles and of mines are the
//       mounts the AI's launcher commands use (launcher_commands);
//   the module rack (IModuleProvider): the last module object going live
//       with a drone controller is the limpet module; every module's item
//       (size, class, name), mount kind and turret for the threat score;
//   the control block (IShipControl): either trigger held;
//   the ship's item (ISpaceShip): its AI record (ShipAIRecord) gives the
//       combat style and the two threat ratings.
//
// It is also the ship's weapon list for the AI's fire control and fire
// styles, by index of the weapon-mount list: IAIWeaponModules (what the
// fire control sorts: a mount with an item, a trigger and a weapon with
// a weapon record, its kind bits, mount kind 3 when turreted, else 1, and
// the mount's range as the value of every group it joins; the control is
// the mount's trigger; ready is the weapon's ready flag or fire state) and
// ITurretGroup (each mount's weapon object and its fire-cycle state, 2
// ready and 4 a burst's shot due; a target handle kept per index; no
// tracking).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/ai_fire_control.h"
#include "game/ai_groups/situation_assessment.h"
#include "game/ai_groups/threat_assessment.h"
#include "game/interfaces/law_services.h"

class IShipModuleList;
class IModuleProvider;
class IShipControl;
class ISpaceShip;
class IItemDatabase;

class ShipCombatFacts final : public ComponentBase,
                              public IShipCombatFacts,
                              public IShipThreatFacts,
                              public IAIWeaponModules,
                              public ITurretGroup {
 public:
  static constexpr const char* kClassName = "ShipCombatFacts";
  static constexpr uint32_t kPoolElements = 32;

  ShipCombatFacts(GameObject* owner, const void* data);

  // IShipCombatFacts.
  ShipWeaponReach ReadWeaponReach() const override;
  int32_t CombatStyle() const override;
  uint32_t CountGuidedOrdnance(bool* mineFlag) const override;
  uint32_t CountBeamProjectileWeapons() const override;
  bool LimpetsReady() const override;
  bool IsTriggerHeld() const override;

  // IShipThreatFacts.
  uint32_t BaseValue() const override;
  uint32_t SecondRating() const override;
  std::vector<ThreatModuleFacts> Modules() const override;

  // IAIWeaponModules.
  uint32_t Count() const override;
  AIWeaponFacts Facts(uint32_t index) const override;
  bool SetControl(int32_t index, float value) override;
  bool IsReady(int32_t index) const override;

  // ITurretGroup.
  uint32_t GetTurretCount() const override { return Count(); }
  bool HasTurret(uint32_t index) const override;
  GameObjectHandle GetTurretTarget(uint32_t index) const override;
  void SetTurretTarget(uint32_t index, const GameObjectHandle& target) override;
  GameObjectHandle GetWeaponObject(uint32_t index) const override;
  int32_t GetWeaponState(uint32_t index) const override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

 private:
  // The entry's module object is live and its item data ready.
  bool IsEntryActive(int32_t index) const;
  GameObjectHandle LimpetModule() const;

  IShipModuleList* list_ = nullptr;
  IModuleProvider* modules_ = nullptr;
  IShipControl* control_ = nullptr;
  ISpaceShip* ship_ = nullptr;
  IItemDatabase* items_ = nullptr;
  std::vector<GameObjectHandle> turretTargets_;
};
