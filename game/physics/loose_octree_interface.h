// ILooseOctree: the scene-item index an object offers to its components
// (registered by LooseOctreeComponent under its interface id). Components
// create an item for each of their objects, move it with SetPosition, ask
// which items lie near a point with QuerySphere, and finally Remove and
// delete their items.
//
// Threads: no lock. Creating, moving and removing items must not overlap
// each other or a query on the same octree; users call them from their
// component updates on the game thread.
//
// Bad input: see LooseOctree (parked positions). An item whose radius is
// not finite is made unbounded: every query reports it.
#pragma once

#include <cstdint>

#include "engine/physics/loose_octree.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

class OctreeSceneItem;

// The creation arguments: the creator's word, the object the item stands
// for, and the two flags of which either makes the item unbounded.
struct OctreeItemArgs {
  uint32_t userWord = 0;
  GameObjectHandle handle;
  bool unboundedA = false;
  bool unboundedB = false;
};

class IOctreeSceneVisitor {
 public:
  virtual ~IOctreeSceneVisitor() = default;
  virtual void Visit(OctreeSceneItem* item) = 0;
};

// A scene item: a loose-octree item, or an entry of the unbounded list,
// with four copies of its object's handle.
class OctreeSceneItem : public oPhysics::LooseOctreeItem {
 public:
  // Stores the position; an octree item's is parked when out of range and
  // the item moves when its cell changed.
  void SetPosition(oVector4 position);
  // Leaves the octree node or the unbounded list and releases the handles.
  // The caller deletes the item afterwards.
  void Remove();

  bool IsUnbounded() const { return list != nullptr; }
  const GameObjectHandle& Handle() const { return handles[0]; }

  oArray<OctreeSceneItem*>* list = nullptr;
  GameObjectHandle handles[4];
  // What finders read of the space object beside its kind (the creator's
  // word): a flag one finder raises while it claims the object, its
  // velocity and its size (m).
  uint8_t taken = 0;
  oVector4 velocity = oVector4::Zero();
  float size = 0.0f;
};

class ILooseOctree {
 public:
  static constexpr const char* kInterfaceName = "ILooseOctree";

  virtual int32_t GetInterfaceId() const = 0;
  virtual bool IsService() const { return true; }
  virtual ~ILooseOctree() = default;
  // A new item (radius in lane 0 of radius), or null when it cannot be
  // made. The handle of args is released in either case.
  virtual OctreeSceneItem* CreateItem(oVector4 position, oVector4 radius, OctreeItemArgs& args) = 0;
  // Every octree item the sphere (R in lane 0 of radius) accepts, then every
  // unbounded item without a test.
  virtual void QuerySphere(oVector4 centre, oVector4 radius, IOctreeSceneVisitor* visitor) = 0;
};
