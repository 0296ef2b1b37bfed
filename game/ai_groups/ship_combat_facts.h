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
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/ai_groups/situation_assessment.h"
#include "game/ai_groups/threat_assessment.h"

class IShipModuleList;
class IModuleProvider;
class IShipControl;
class ISpaceShip;
class IItemDatabase;

class ShipCombatFacts final : public ComponentBase, public IShipCombatFacts, public IShipThreatFacts {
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
};
