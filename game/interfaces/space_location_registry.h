// ISpaceLocationRegistry: a space location's administration of its
// contents as the objects inside it reach it (resolved through their
// parents, the location object being an ancestor): the lists of the
// location's ships and stations, each entry caching the object's ILocation,
// IDamageable and IShipControl, further tracked objects, jobs members hand
// in for the location's queue, and the nearest-ship and per-kind counts.
// Implemented by the game flow's SpaceLocationRegistry.
//
// Game thread. The list pointers stay valid until the next Add or Remove.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class GameObject;
class IDamageable;
class ILocation;
class IShipControl;
class JobDescriptor;

struct SpaceObjectEntry {
  GameObject* object;
  GameObjectHandle handle;
  ILocation* location;
  IDamageable* damageable;
  IShipControl* shipControl;
};

class ISpaceLocationRegistry {
 public:
  static constexpr const char* kInterfaceName = "ISpaceLocationRegistry";

  virtual void AddShip(GameObject* object) = 0;
  virtual void RemoveShip(GameObject* object) = 0;
  virtual SpaceObjectEntry* const* ShipsBegin() const = 0;
  virtual SpaceObjectEntry* const* ShipsEnd() const = 0;
  virtual void AddStation(GameObject* object) = 0;
  virtual void RemoveStation(GameObject* object) = 0;
  virtual SpaceObjectEntry* const* StationsBegin() const = 0;
  virtual SpaceObjectEntry* const* StationsEnd() const = 0;
  virtual void QueueJob(JobDescriptor* job) = 0;
  virtual void AddTrackedObject(const GameObjectHandle& object) = 0;
  virtual void RemoveTrackedObject(const GameObjectHandle& object) = 0;
  virtual const GameObjectHandle* TrackedBegin() const = 0;
  virtual const GameObjectHandle* TrackedEnd() const = 0;
  virtual uint32_t TrackedCount() const = 0;
  virtual bool IsNearestOtherShip(const GameObjectHandle& ship) const = 0;
  virtual bool IsAmongNearestShips(const GameObjectHandle& ship) const = 0;
  // classKey 0: every class; category 5: every category.
  virtual int32_t CountShips(uint32_t classKey, uint32_t category) const = 0;

 protected:
  ~ISpaceLocationRegistry() = default;
};
