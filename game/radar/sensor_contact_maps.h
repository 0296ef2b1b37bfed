// SensorContactMaps: the ship's contact list and the merge of its sensor
// sources' results into it, one contact cycle at a time:
//   contactMap      every contact, by object handle;
//   shipContacts    the contacts of kind Ship;
//   hostileShips    the hostile ship contacts;
//   hostileWeapons  the hostile missiles and drones.
// A cycle: BeginCycle (the generation flips), MergeSource for each source in
// order (an entry of the previous cycle is overwritten whole, so the first
// source's entries always are; an entry already written this cycle keeps the
// higher signal and the lower relation with its first distance and kind;
// new and re-related entries are changes), HoldContacts, then
// RemoveStale (entries of the previous generation go) and SyncSubMaps (the
// sub-maps take the master's values; changed contacts join them by kind and
// relation; a contact that stops being hostile stays in its hostile map
// until it leaves the list or ClearHostileShips empties hostileShips).
//
// The four maps take their nodes from one pool of the list's own
// (ContactNodePool: room for 1024 entries, growing to 4096); an entry past
// it is not listed, reported once per ship. Entries leaving the list give
// their nodes back within the cycle, after the merge, so a full list makes
// room for new contacts from the next cycle on.
//
// Game thread (the contacts component's passes); readers on that thread
// look contacts up directly and treat a missing entry as no contact.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/sensor_source.h"
#include "game/radar/contact_node_pool.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/vector.h"

using ContactHandleSet = oHashSet<GameObjectHandle, ContactHandleTraits>;
using HeldContactMap = oHashMap<GameObjectHandle, float, ContactHandleTraits>;

// What the held contacts, the target hold and the incoming check ask of the
// world: whether a handle is valid, the straight-line distance from the own
// ship to its object, and the contact relation rule's relation of an object
// (false when the object is not valid or has no faction relations).
class IContactWorld {
 public:
  virtual bool IsValid(const GameObjectHandle& handle) const = 0;
  virtual float DistanceTo(const GameObjectHandle& handle) const = 0;
  virtual bool RelationOf(const GameObjectHandle& handle, float* relation) const = 0;
  // The target of a missile (its IMissile) or else a drone (its IDrone);
  // false when the object offers neither.
  virtual bool WeaponTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const = 0;
  // The handle of the object's parent (empty when it has none).
  virtual GameObjectHandle ParentOf(const GameObjectHandle& handle) const = 0;
  // The object's position and velocity (its ILocation); false without one.
  virtual bool LocationOf(const GameObjectHandle& handle, oVector4* position, oVector4* velocity) const = 0;
  // A uniform number in [0, 1) (the nearest-hostile jitter, the decoys).
  virtual float Uniform01() const = 0;
  // The target of an object going live or later that offers IMissile;
  // false otherwise.
  virtual bool MissileTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const = 0;
  // IMissile::BreakLock of the object.
  virtual void BreakLock(const GameObjectHandle& handle) const = 0;

 protected:
  ~IContactWorld() = default;
};

// The settings of the source with the greatest range (the first on ties);
// null entries are sources that are not live; null when none is.
const RadarSettings* PrimarySourceSettings(ISensorSource* const* sources, uint32_t count);

class SensorContactMaps {
  // First, so that it outlives the maps' nodes.
  ContactNodePool pool_;

 public:
  static constexpr uint32_t kFirstNodes = ContactNodePool::kFirstNodes;
  static constexpr uint32_t kMaxNodes = ContactNodePool::kMaxNodes;

  explicit SensorContactMaps(uint32_t firstNodes = kFirstNodes, uint32_t maxNodes = kMaxNodes);
  SensorContactMaps(const SensorContactMaps&) = delete;
  SensorContactMaps& operator=(const SensorContactMaps&) = delete;

  // One contact update's cycle, with the frame time dt: elapsed grows by
  // dt; every source is polled (a null entry is a source that is not live
  // or lacks ISensorSource); the hold times are the largest of the sources'
  // settings. Without new data nothing more happens (elapsed keeps
  // growing); with it the cycle runs its steps (first source, further
  // sources, held contacts, stale removal, target hold, sub-lists),
  // *incoming receives the incoming check and elapsed restarts at 0.
  // True when the cycle ran.
  bool RunCycle(ISensorSource* const* sources, uint32_t count, float dt, const GameObjectHandle& ownShip,
                const GameObjectHandle& weaponsTarget, const IContactWorld& world, bool* incoming);
  float Elapsed() const { return elapsed_; }

  void BeginCycle() { generation_ = static_cast<uint8_t>(1 - generation_); }
  void MergeSource(const RadarContactMap& source);
  // Only when holdTime > 0: a held entry past the hold time or whose handle
  // is no longer valid is dropped; the others age by elapsed and are listed
  // with signal 1 (new: kind Ship, relation -100, its distance; existing:
  // the relation kept).
  void HoldContacts(float holdTime, float elapsed, const IContactWorld& world);
  void RemoveStale();
  // Only when targetHold > 0, after RemoveStale: keeps the weapons target
  // listed with signal 1 (and the rule's relation) while its signal has
  // faded below 1 for at most targetHold seconds since it was last at 1.
  void HoldTarget(const GameObjectHandle& target, float targetHold, float elapsed, const IContactWorld& world);
  void SyncSubMaps();
  // The incoming-missile check: true when a hostile weapon with a valid
  // handle targets the own ship, or an object whose parent is the own ship.
  bool IsWeaponIncoming(const GameObjectHandle& ownShip, const IContactWorld& world) const;
  // The nearest hostile ship with a valid handle and a location: its
  // position, velocity and handle go to the outputs and *bestSquared (the
  // largest finite float to begin with) takes its squared distance from
  // ownPosition; with jitter each squared distance gains u^2, u uniform in
  // [0, 500). A ship whose position or distance is not finite is skipped.
  // True when a ship was chosen (the outputs are left alone otherwise).
  bool FindNearestHostile(const oVector4& ownPosition, bool jitter, const IContactWorld& world, oVector4* position,
                          oVector4* velocity, GameObjectHandle* handle, float* bestSquared) const;
  // Every listed missile aimed at the own ship breaks its lock when a
  // uniform number in [0, 1) is below probability; answers how many did.
  uint32_t DecoyIncomingMissiles(const GameObjectHandle& ownShip, float probability, const IContactWorld& world) const;
  void ClearHostileShips() { hostileShips.ClearReleasingKeys(); }

  // Lists the handle as held (its timer from 0).
  void HoldContact(const GameObjectHandle& handle);

  uint8_t Generation() const { return generation_; }
  uint32_t NodesInUse() const;
  const ContactNodePool& Pool() const { return pool_; }
  bool LimitReported() const { return limitReported_; }
  const HeldContactMap& HeldContacts() const { return heldContacts_; }
  const GameObjectHandle& HeldTarget() const { return heldTarget_; }
  float HeldTargetTime() const { return heldTargetTime_; }
  const ContactHandleSet& ChangedContacts() const { return changedContacts_; }

  RadarContactMap contactMap;
  RadarContactMap shipContacts;
  RadarContactMap hostileShips;
  RadarContactMap hostileWeapons;

 private:
  // The entry of the handle in map, inserted when absent and the pool has a
  // node; null past the pool's limit (reported once).
  RadarContactMap::InsertResult Insert(RadarContactMap& map, const GameObjectHandle& handle, const RadarContact& value);
  // An insertion's result, with the limit reported when it found no node.
  RadarContactMap::InsertResult Listed(const RadarContactMap::InsertResult& slot);
  static void SyncWithMaster(RadarContactMap& map, const RadarContactMap& master);

  ContactHandleSet changedContacts_;
  HeldContactMap heldContacts_;
  GameObjectHandle heldTarget_;
  float heldTargetTime_ = 0.0f;
  float elapsed_ = 0.0f;
  uint8_t generation_ = 0;
  bool limitReported_ = false;
};
