// ITargeting: the ship's targeting as the sensors, weapons, hardpoints, HUD
// and AI read it (the travel and scene code read the target through
// IShipTargeting, galaxy/systems/game_services.h): the selected target,
// the target ship (the selected target's ship when a subsystem is
// selected), the candidate ahead, and the identification level per contact
// (0 to 3; -1 for a contact that is not a ship). NotifyContactHeld passes
// the held contact and the level the sensors give it. NotifyIdentifiedBy
// tells a ship that another identified it; the call is taken only from the
// machine with authority over the identifying ship. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"

class ITargeting {
 public:
  static constexpr const char* kInterfaceName = "ITargeting";

  virtual GameObjectHandle GetWeaponsTarget() const = 0;
  virtual void NotifyContactHeld(const GameObjectHandle& handle, int32_t value) = 0;

  virtual void SetTarget(const GameObjectHandle& target) { (void)target; }
  // The object the pilot picked on a panel (the empty handle: none).
  virtual void SetPickedObject(const GameObjectHandle& object) { (void)object; }
  virtual GameObjectHandle GetPickedObject() const { return GameObjectHandle(); }
  // The target ship's modules that may be picked as sub-targets, in list
  // order (none without a target ship).
  virtual void GetSubTargetModules(std::vector<GameObjectHandle>* out) const { out->clear(); }
  virtual GameObjectHandle GetTarget() const { return GetWeaponsTarget(); }
  virtual GameObjectHandle GetTargetShip() const { return GetWeaponsTarget(); }
  virtual GameObjectHandle GetPendingTarget() const { return GameObjectHandle(); }
  // What the weapons aim at (the weapons target unless the combat
  // component aims elsewhere).
  virtual GameObjectHandle GetAimTarget() const { return GetWeaponsTarget(); }
  virtual float GetSightTime(const GameObjectHandle& contact) { return (void)contact, 0.0f; }
  virtual int32_t GetIdentificationLevel(const GameObjectHandle& contact) { return (void)contact, 0; }
  virtual int32_t GetTargetIdentificationLevel() { return GetIdentificationLevel(GetTargetShip()); }
  // How far the identification of the contact has got (0 to 1).
  virtual float GetScanProgress(const GameObjectHandle& contact) { return (void)contact, 0.0f; }
  virtual void ReportIdentificationLevel(const GameObjectHandle& contact, int32_t level) { (void)contact, (void)level; }
  virtual void NotifyIdentifiedBy(const GameObjectHandle& ship, uint32_t value) { (void)ship, (void)value; }
  virtual bool IsIdentifiedBy(const GameObjectHandle& ship) const { return (void)ship, false; }

 protected:
  ~ITargeting() = default;
};
