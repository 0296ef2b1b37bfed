// ISpaceShip: the interface that marks a game object as a ship and gives
// its item (a stand-in declaration for the ship flight components to
// extend). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"

class ISpaceShip {
 public:
  static constexpr const char* kInterfaceName = "ISpaceShip";

  // The ship's item in the item database.
  virtual ItemHandle GetShipItem() const = 0;
  // A flag of the ship's combat state that leaves the ship out of the
  // "last npc" and "last in faction" counts of the consequence targets.
  virtual bool IsOutOfTheCount() const { return false; }
  // The ship's type text.
  virtual oStringA GetShipType() const { return oStringA(); }
  // Collisions between the ship and an object (a canister it launched) are
  // switched off and on again.
  virtual void IgnoreCollisionsWith(const GameObjectHandle& object) { (void)object; }
  virtual void RestoreCollisionsWith(const GameObjectHandle& object) { (void)object; }
  // The ship's class as one bit (1 shifted by the low five bits of its
  // class number) and its category (below 5), from its item data; the
  // location's ship index counts ships by them. 0 and 0 until the ship
  // components say.
  virtual uint32_t GetClassBit() const { return 0; }
  virtual uint32_t GetCategory() const { return 0; }
  // The index of the node "Camera" in the rig of the ship's "ShipCockpit"
  // module; 0 while that rig is not ready.
  virtual uint32_t GetCockpitCameraNode() const { return 0; }
  // The object responsible for the ship (its commander or its group); empty
  // when the ship does not say.
  virtual GameObjectHandle GetShipOwner() const { return GameObjectHandle(); }
  // Set while the ship is moved by something other than its flight model
  // (its flight controller then applies no force).
  virtual bool IsFlightModelOff() const { return false; }
  // The ship-view mode (1: the ship is shown as damaged by an action).
  virtual void SetShipViewMode(int32_t mode) { (void)mode; }
  // Stores the ship's set-up float (from its item data's set-up record).
  virtual void SetSetupFloat(float value) { (void)value; }
  // The ship's value (hull and modules), and the role text of the ship's
  // saved record ("Pirate", "Police", ...; empty when it keeps none).
  virtual uint64_t GetShipValue() const { return 0; }
  virtual oStringA GetRoleText() const { return oStringA(); }

 protected:
  ~ISpaceShip() = default;
};
