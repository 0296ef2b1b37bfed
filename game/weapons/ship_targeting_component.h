// ShipTargetingComponent: a ship's selected target, the object picked on a
// panel, and what it knows of its contacts. Selecting a module selects it and makes its live parent ship
// the target ship; selecting the current target again changes nothing. A
// contact first asked about is classified (see TargetSelection) and its
// level only rises from there; the first time a contact reaches level 3
// it is told that this ship identified it. The identified-by list takes a
// ship's notice on this ship's authority, only when the call came from the
// machine with authority over the identifying ship. The selection, sight
// and schematic passes of the pilot's machine are not part of this
// component yet. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/targeting.h"
#include "game/weapons/target_selection.h"

class ShipTargetingComponent final : public ComponentBase, public ITargeting, public IShipTargeting {
 public:
  static constexpr const char* kClassName = "ShipTargetingComponent";
  static constexpr uint32_t kClassKey = 0x61A99AE3u;
  static constexpr uint32_t kPoolSize = 32;

  ShipTargetingComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;

  // IShipTargeting: the selected target.
  bool GetTarget(GameObjectHandle* out) const override;
  bool GetSelectedTarget(GameObjectHandle* out) const override;

  // ITargeting.
  GameObjectHandle GetWeaponsTarget() const override { return target_; }
  void NotifyContactHeld(const GameObjectHandle& handle, int32_t value) override {
    ReportIdentificationLevel(handle, value);
  }
  void SetTarget(const GameObjectHandle& target) override;
  GameObjectHandle GetTarget() const override { return target_; }
  GameObjectHandle GetTargetShip() const override { return targetShip_; }
  GameObjectHandle GetPendingTarget() const override { return pending_; }
  void SetPickedObject(const GameObjectHandle& object) override { picked_ = object; }
  GameObjectHandle GetPickedObject() const override { return picked_; }
  // The live modules of the target ship's module list.
  void GetSubTargetModules(std::vector<GameObjectHandle>* out) const override;
  float GetSightTime(const GameObjectHandle& contact) override;
  int32_t GetIdentificationLevel(const GameObjectHandle& contact) override;
  void ReportIdentificationLevel(const GameObjectHandle& contact, int32_t level) override;
  void NotifyIdentifiedBy(const GameObjectHandle& ship, uint32_t value) override;
  bool IsIdentifiedBy(const GameObjectHandle& ship) const override;

  // The notice as the authority takes it.
  void TakeIdentifiedBy(const GameObjectHandle& ship, uint32_t value);
  // The view position (the cockpit camera node's, else the origin) and the
  // target ship's position turned towards the view's forward axis by the
  // largest aim angle of the current fire group's weapons; false without a
  // live target ship, a positive aim angle or a target ahead of the view.
  bool GetFireGroupAimPoint(oVector4* viewPosition, oVector4* aimPoint) const;

 private:
  void Classify(const GameObjectHandle& contact);

  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IShipModuleList> moduleList_;
  InterfaceRef<IFireGroups> fireGroups_;
  GameObjectHandle target_;
  GameObjectHandle targetShip_;
  GameObjectHandle pending_;
  GameObjectHandle picked_;
  IdentificationMap identification_;
  std::vector<GameObjectHandle> identifiedBy_;
  TypedRemoteMethod<GameObjectHandle, uint32_t>* identifiedByCall_ = nullptr;
};
