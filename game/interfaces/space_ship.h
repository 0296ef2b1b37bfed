// ISpaceShip: the interface that marks a game object as a ship: its item,
// killer, cockpit, view mode and drone attach points (SpaceShip answers
// it whole; other implementations answer a few). Game thread.
#pragma once

#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IKinematicRig;
namespace oPhysics {
class Body;
class RigidBody;
}  // namespace oPhysics

class ISpaceShip {
 public:
  static constexpr const char* kInterfaceName = "ISpaceShip";

  // The ship's item in the item database.
  virtual ItemHandle GetShipItem() const = 0;
  // The ship's item as the ship keeps it, for reads within one call
  // without taking a use of it; null when the implementation keeps none
  // (GetShipItem answers then).
  virtual const ItemHandle* HeldShipItem() const { return nullptr; }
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
  // The ship's landing footprint {width, length} from its item's flight
  // record; false when it has none.
  virtual bool GetLandingFootprint(float* width, float* length) const {
    (void)width;
    (void)length;
    return false;
  }
  // Stores the ship's set-up float (from its item data's set-up record).
  virtual void SetSetupFloat(float value) { (void)value; }
  // The ship's value (hull and modules), and the role text of the ship's
  // saved record ("Pirate", "Police", ...; empty when it keeps none).
  virtual uint64_t GetShipValue() const { return 0; }
  virtual oStringA GetRoleText() const { return oStringA(); }
  // The ship-view mode (1: the ship is shown as damaged by an action, and
  // takes no damage).
  virtual void SetViewMode(int32_t mode) { (void)mode; }
  virtual int32_t GetViewMode() const { return 0; }
  // While immune the ship takes no damage (attached cinematic ships are).
  virtual void SetDamageImmune(bool immune) { (void)immune; }

  // Collisions with a rig or a body are switched off and on again for the
  // ship's rig and the rigs of its hardpoints; CollectBodies appends the
  // bodies of them all.
  virtual void ExcludeCollisionsWithRig(const IKinematicRig* rig) { (void)rig; }
  virtual void ExcludeCollisionsWithBody(oPhysics::RigidBody* body) { (void)body; }
  virtual void RestoreCollisionsWithRig(const IKinematicRig* rig) { (void)rig; }
  virtual void RestoreCollisionsWithBody(oPhysics::RigidBody* body) { (void)body; }
  virtual void CollectBodies(std::vector<oPhysics::Body*>* bodies) const { (void)bodies; }

  // The ship component's operations (empty answers elsewhere).
  virtual oStringA GetItemName() const { return oStringA(); }
  virtual GameObjectHandle GetHandle() const { return GameObjectHandle(); }
  virtual GameObjectHandle GetCockpitObject() const { return GameObjectHandle(); }
  // While set the ship's sound does not follow its pilot's flag changes.
  virtual bool IsAudioSuppressed() const { return false; }
  virtual void SetCockpitObject(const GameObjectHandle& cockpit) { (void)cockpit; }
  virtual void ClearCockpitObject() {}
  virtual void SetCockpitTransform(const oMatrix44& transform) { (void)transform; }
  virtual void FreezeScenePosition() {}
  // The ship model's world transform, kept by the ship while its model
  // exists (null before the model is there).
  virtual const oMatrix44* GetModelGeometry() const { return nullptr; }
  // The update-list id of the ship's scene pass; other ship components put
  // their own pass in the list after it.
  virtual int32_t GetUpdateListId() const { return 0; }
  virtual bool IsDestroyed() const { return false; }
  // A counter of the ship's conditions that stop life support's clock
  // (0: none holds).
  virtual uint32_t GetStatusCounter() const { return 0; }
  virtual void SetDestroyed() {}
  // The first report's killer; later reports change nothing.
  virtual GameObjectHandle GetKillerPilot() const { return GameObjectHandle(); }
  virtual GameObjectHandle GetKillerShip() const { return GameObjectHandle(); }
  virtual void ReportKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship) {
    (void)pilot;
    (void)ship;
  }
  virtual void SetAuxVector(const oVector4& value) { (void)value; }
  virtual oVector4 GetAuxVector() const { return oVector4::Zero(); }
  // Readiness waits this many seconds of frame time more.
  virtual void SetStartupDelay(float seconds) { (void)seconds; }
  // Drone attach points: a claim answers the point's index, or -1 when
  // none is free; only the authority marks a point claimed.
  virtual int32_t ClaimDroneAttachPoint(const GameObjectHandle& drone) {
    (void)drone;
    return -1;
  }
  virtual void ReleaseDroneAttachPoint(int32_t index) { (void)index; }
  // The rig node of an attach point (the caller keeps the index below the
  // count).
  virtual uint32_t GetDroneAttachNode(int32_t index) const {
    (void)index;
    return 0;
  }
  virtual int32_t GetDroneAttachPointCount() const { return 0; }

  // What the hull damage model asks of the ship: its damage immunity (1:
  // hits are ignored; 2: the local player's ship is not destroyed), its
  // class (16 and 32 take no collision damage), its destruction (once) and
  // the credit for it.
  virtual int32_t GetDamageImmunity() const { return 0; }
  virtual int32_t GetShipClass() const { return 0; }
  virtual void Destroy() {}
  virtual void CreditKill(const GameObjectHandle& firstEntry, const GameObjectHandle& attacker) {
    (void)firstEntry;
    (void)attacker;
  }

 protected:
  ~ISpaceShip() = default;
};

class GameObject;

// The ship an object belongs to: the nearest object at or above it that is
// a ship (ships hang below their location, so the tree's root is not the
// ship); without one, the tree's root. Null for null.
const GameObject* OwningShipOf(GameObject* object);
