// ShipTargetingComponent: a ship's selected target, the object picked on a
// panel, and what it knows of its contacts. Selecting a module selects it and makes its live parent ship
// the target ship; selecting the current target again changes nothing. A
// contact first asked about is classified (see TargetSelection: its
// control state's first flag, the radar's signal of it and whether its
// unit is police) and its level only rises from there; the first time a contact reaches level 3
// it is told that this ship identified it. The identified-by list takes a
// ship's notice on this ship's authority, only when the call came from the
// machine with authority over the identifying ship.
//
// On the pilot's machine a selection pass runs each frame, in this order:
//   - every prune period the contacts whose object is gone leave the
//     identification map and the identified-by list;
//   - the view is the ship's world transform (eye and forward axis);
//   - with the cockpit's target panel in list mode, the panel's highlight
//     of a contact (by object id) or of a subsystem (by index) becomes the
//     pending candidate; otherwise the radar contact nearest the forward
//     axis (ratio below 1/6, not the target ship) does;
//   - a selected target that is gone gives way to the target ship, and a
//     target ship that is gone, off the radar or below signal 1 is cleared;
//   - the subsystem list is the target ship's switched-on modules in slot
//     order (none while its control state's first flag is set);
//   - in list mode the panel's selection of a contact or subsystem is
//     taken; otherwise the pilot's targeting requests, the first present
//     of: nearest hostile (posting "$INFO_no_hostiles_in_range;" when there
//     is none), select ahead, next/previous target, subsystem ahead,
//     next/previous subsystem, next/previous hostile (the subsystem ones
//     only on a target ship known at level 3);
//   - while the target ship lies within the sight cone its sight time grows
//     and its level rises to 1, 2 and 3 at the three level times; the
//     scan progress of a contact is its sight time over the level-3 time
//     (1 once it is known).
// Without the component's settings no pass runs and contacts keep the
// levels they are classified at. The schematic and hit passes are not
// part of this component yet. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/targeting.h"
#include "game/weapons/target_selection.h"
#include "src/core/app/subscriber_hub.h"

class ShipTargetingComponent final : public ComponentBase, public ITargeting, public IShipTargeting {
 public:
  static constexpr const char* kClassName = "ShipTargetingComponent";
  static constexpr uint32_t kClassKey = 0x61A99AE3u;
  static constexpr uint32_t kPoolSize = 32;

  // The settings block after its 8-byte header: the level-1, level-2 and
  // level-3 sight times (s), the prune period (s) and the sight cone angle
  // (degrees), then the schematic view's entries per signal band.
  struct SightSettings {
    float levelTimes[3] = {0.0f, 0.0f, 0.0f};
    float prunePeriod = 0.0f;
    float coneDegrees = 0.0f;
  };
  static constexpr uint32_t kSettingsOffset = 8;
  // False when the block is too short for the five values or one of them
  // is negative or not a number.
  static bool ReadSightSettings(const void* data, uint32_t bytes, SightSettings* out);

  ShipTargetingComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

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
  // Classifies the contact first when it is new (as the level does).
  float GetScanProgress(const GameObjectHandle& contact) override;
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

  // The settings taken when attached; false when the block had none.
  bool HasSightSettings() const { return hasSight_; }
  const SightSettings& GetSightSettings() const { return sight_; }
  void SetSightSettings(const SightSettings& settings) {
    sight_ = settings;
    hasSight_ = true;
  }
  // The selection pass: only for the local player's ship and with the
  // settings, with the view (rows right, up, forward, then the eye) and
  // the frame time.
  void SelectionStep(bool localPlayer, const oMatrix44& view, float dt);
  bool FrameUpdate(float dt);
  // The target ship's subsystems as the last pass listed them.
  const std::vector<GameObjectHandle>& GetSubsystemList() const { return subsystems_; }
  // The identification map's size (contacts gone stay until a prune).
  size_t KnownContactCount() const { return identification_.Size(); }

  SubscriberSlot slot_;

 private:
  void Classify(const GameObjectHandle& contact);
  void Prune(float dt);
  void CollectContacts(std::vector<TargetContact>* contacts) const;
  void TakeListPicks(IShipControl& control, const std::vector<TargetContact>& contacts);
  void ListSubsystems();
  void HandleRequests(IShipControl& control, const std::vector<TargetContact>& contacts, const oMatrix44& view);
  void SightStep(const oMatrix44& view, float dt);

  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IShipModuleList> moduleList_;
  InterfaceRef<IFireGroups> fireGroups_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<ISensorContacts> sensors_;
  InterfaceRef<IShipMessages> messages_;
  SightSettings sight_;
  bool hasSight_ = false;
  bool subscribed_ = false;
  GameObjectHandle target_;
  GameObjectHandle targetShip_;
  GameObjectHandle pending_;
  GameObjectHandle picked_;
  std::vector<GameObjectHandle> subsystems_;
  // Each selection step's contacts and the target's modules, as scratch.
  std::vector<TargetContact> contacts_;
  std::vector<TargetContact> modules_;
  float pruneTimer_ = 0.0f;
  IdentificationMap identification_;
  std::vector<GameObjectHandle> identifiedBy_;
  TypedRemoteMethod<GameObjectHandle, uint32_t>* identifiedByCall_ = nullptr;
};
