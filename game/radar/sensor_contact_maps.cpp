/*
 * Merges the contacts of several sensor sources into one master map and keeps three sorted
 * sub-maps of it: ships, hostile ships and hostile weapons. RunCycle drives it: merge, hold, drop
 * what was not seen, hold the target, sync the sub-maps, then check for incoming weapons. A
 * generation stamp on each contact tells this cycle's from the last one's. The queries read the
 * maps as the last cycle left them, so they are only as fresh as that cycle.
 */
#include "game/radar/sensor_contact_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/replication/object_log.h"

namespace {

// The smallest primes not below 101, 51, 51 and 17.
constexpr uint32_t kContactBuckets = 101;
constexpr uint32_t kShipBuckets = 53;
constexpr uint32_t kHostileShipBuckets = 53;
constexpr uint32_t kHostileWeaponBuckets = 17;
constexpr uint32_t kSetBuckets = 17;

template <class Map>
void Prepare(Map& map, uint32_t buckets) {
  if (map.InitBuckets()) map.Rehash(buckets);
}

}  // namespace

const RadarSettings* PrimarySourceSettings(ISensorSource* const* sources, uint32_t count) {
  const ISensorSource* primary = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // The strict comparison keeps the earliest source on a tie: ranges 5000, 8000, 8000 pick the
    // second. Without a source the result is null.
    if (sources[i] != nullptr && (primary == nullptr || sources[i]->GetRange() > primary->GetRange())) {
      primary = sources[i];
    }
  }
  return primary != nullptr ? primary->GetSettings() : nullptr;
}

SensorContactMaps::SensorContactMaps(uint32_t firstNodes, uint32_t maxNodes) : pool_(firstNodes, maxNodes) {
  // The four contact maps draw on one pool, so `maxNodes` limits their sum and not each map. A
  // hostile ship takes three nodes: in contactMap, shipContacts and hostileShips.
  for (RadarContactMap* map : {&contactMap, &shipContacts, &hostileShips, &hostileWeapons}) map->Nodes().pool = &pool_;
  Prepare(contactMap, kContactBuckets);
  Prepare(shipContacts, kShipBuckets);
  Prepare(hostileShips, kHostileShipBuckets);
  Prepare(hostileWeapons, kHostileWeaponBuckets);
  Prepare(changedContacts_, kSetBuckets);
  Prepare(heldContacts_, kSetBuckets);
}

uint32_t SensorContactMaps::NodesInUse() const { return pool_.InUse(); }

RadarContactMap::InsertResult SensorContactMaps::Insert(RadarContactMap& map, const GameObjectHandle& handle,
                                                        const RadarContact& value) {
  return Listed(map.Insert(handle, value));
}

RadarContactMap::InsertResult SensorContactMaps::Listed(const RadarContactMap::InsertResult& slot) {
  // A null node means the contact was not stored, so callers must test it before use. The flag
  // keeps a full pool from logging again for every further contact.
  if (slot.node == nullptr && !limitReported_) {
    limitReported_ = true;
    ObjectLogFormat(1, "SensorContacts: the contact list holds %u entries; further contacts are not listed",
                    pool_.MaxNodes());
  }
  return slot;
}

bool SensorContactMaps::RunCycle(ISensorSource* const* sources, uint32_t count, float dt,
                                 const GameObjectHandle& ownShip, const GameObjectHandle& weaponsTarget,
                                 const IContactWorld& world, bool* incoming) {
  // Added before the early return, so time from calls without new data counts in the next cycle:
  // three calls of 0.1 with data only at the third give 0.3.
  elapsed_ += dt;
  float holdTime = 0.0f;
  float targetHold = 0.0f;
  bool newData = false;
  for (uint32_t i = 0; i < count; ++i) {
    ISensorSource* source = sources[i];
    if (source == nullptr) continue;
    // Every source's flag is taken, not only the first that has data.
    if (source->TakeNewData()) newData = true;
    if (const RadarSettings* settings = source->GetSettings()) {
      // The longest hold time of all sources applies, with or without new data from them. Without
      // settings both stay 0, which turns the holds off.
      holdTime = std::max(holdTime, settings->contactHoldTime);
      targetHold = std::max(targetHold, settings->targetHoldTime);
    }
  }
  // Here the maps and `*incoming` keep their last state.
  if (!newData) return false;
  BeginCycle();
  for (uint32_t i = 0; i < count; ++i) {
    // Every source is merged, not just those with new data; a contact left unstamped would be
    // removed by RemoveStale.
    if (sources[i] != nullptr) MergeSource(sources[i]->GetContacts());
  }
  // Must come before RemoveStale, as it restamps held contacts that no source reported.
  HoldContacts(holdTime, elapsed_, world);
  RemoveStale();
  // Runs after RemoveStale, so a target that is gone ends its hold, and before SyncSubMaps, so the
  // raised signal reaches the sub-maps.
  HoldTarget(weaponsTarget, targetHold, elapsed_, world);
  SyncSubMaps();
  // Reads hostileWeapons, so the sub-maps must be synced first.
  if (incoming != nullptr) *incoming = IsWeaponIncoming(ownShip, world);
  elapsed_ = 0.0f;
  return true;
}

void SensorContactMaps::MergeSource(const RadarContactMap& source) {
  for (const RadarContactMap::Node* entry = source.First(); entry != nullptr; entry = source.Next(entry)) {
    RadarContact value = entry->value;
    value.generation = generation_;
    // The source's node gives the handle's hash.
    const RadarContactMap::InsertResult slot =
        Listed(contactMap.InsertHashed(entry->key, RadarContactMap::NodeHash(entry), value));
    if (slot.node == nullptr) continue;
    RadarContact& stored = slot.node->value;
    if (slot.inserted) {
      changedContacts_.FindOrInsert(entry->key);
    } else if (stored.generation == generation_) {
      // Seen by an earlier source this cycle (never so for the first
      // source: the cycle flipped the generation): the strongest signal
      // and the most hostile relation; distance and kind stay the first
      // report's.
      stored.signal = std::max(stored.signal, value.signal);
      stored.relation = std::min(stored.relation, value.relation);
    } else {
      // Compared before the overwrite. Only a changed relation marks the contact for sorting; new
      // signal and distance reach the sub-maps through SyncWithMaster.
      const bool changed = stored.relation != value.relation;
      stored = value;
      if (changed) changedContacts_.FindOrInsert(entry->key);
    }
  }
}

void SensorContactMaps::HoldContact(const GameObjectHandle& handle) {
  // The value is the time held so far; holding a contact again restarts it at 0.
  if (HeldContactMap::Node* node = heldContacts_.FindOrInsert(handle)) node->value = 0.0f;
}

void SensorContactMaps::HoldContacts(float holdTime, float elapsed, const IContactWorld& world) {
  if (!(holdTime > 0.0f)) return;
  std::vector<GameObjectHandle> expired;
  for (HeldContactMap::Node* held = heldContacts_.First(); held != nullptr; held = heldContacts_.Next(held)) {
    // Tested before the time is added: with a hold time of 2 and cycles of 1, the contact is kept
    // at 0, 1 and 2 and expires in the fourth cycle, at 3.
    if (held->value > holdTime || !world.IsValid(held->key)) {
      // Collected and erased after the walk, because erasing here would remove the node that Next
      // still needs.
      expired.push_back(held->key);
      continue;
    }
    held->value += elapsed;
    RadarContact value;
    value.signal = 1.0f;
    value.distance = world.DistanceTo(held->key);
    value.relation = contact_relation::kForcedHostile;
    value.kind = ContactKind::kShip;
    value.generation = generation_;
    const RadarContactMap::InsertResult slot = Insert(contactMap, held->key, value);
    // The values built above serve only a contact not in the map. One the sources just dropped is
    // still there with the old stamp; it keeps its relation, kind and distance, and gets a full
    // signal and the new stamp.
    if (slot.node == nullptr || slot.inserted) continue;
    slot.node->value.signal = std::max(slot.node->value.signal, 1.0f);
    slot.node->value.generation = generation_;
  }
  for (const GameObjectHandle& handle : expired) heldContacts_.Erase(handle);
}

void SensorContactMaps::RemoveStale() {
  const uint8_t generation = generation_;
  contactMap.EraseIf([generation](const RadarContactMap::Node& entry) { return entry.value.generation != generation; });
}

void SensorContactMaps::HoldTarget(const GameObjectHandle& target, float targetHold, float elapsed,
                                   const IContactWorld& world) {
  if (!(targetHold > 0.0f) || !target.IsSet()) return;
  RadarContactMap::Node* entry = contactMap.Find(target);
  const bool weak = entry != nullptr && entry->value.signal < 1.0f;
  // A weak target is held only if it had a full signal earlier while it was the target; any other
  // weak or missing one clears the hold.
  if (entry == nullptr || (weak && heldTarget_ != target)) {
    heldTarget_.Reset();
    heldTargetTime_ = 0.0f;
    return;
  }
  if (!weak) {
    heldTarget_ = target;
    heldTargetTime_ = 0.0f;
    return;
  }
  heldTargetTime_ += elapsed;
  // With a hold of 3 and cycles of 1, a weakened target is kept for three cycles and released in
  // the fourth. It then needs a full signal before it can be held again.
  if (heldTargetTime_ > targetHold) {
    heldTarget_.Reset();
    heldTargetTime_ = 0.0f;
    return;
  }
  // This does not prolong the hold by itself: when a source reports the contact next cycle,
  // MergeSource puts the source's own signal back.
  entry->value.signal = 1.0f;
  float relation = 0.0f;
  if (world.RelationOf(target, &relation)) entry->value.relation = relation;
}

bool SensorContactMaps::IsWeaponIncoming(const GameObjectHandle& ownShip, const IContactWorld& world) const {
  if (!ownShip.IsSet()) return false;
  for (const RadarContactMap::Node* entry = hostileWeapons.First(); entry != nullptr;
       entry = hostileWeapons.Next(entry)) {
    if (!world.IsValid(entry->key)) continue;
    GameObjectHandle target;
    if (!world.WeaponTargetOf(entry->key, &target) || !world.IsValid(target)) continue;
    if (target == ownShip) return true;
    // Looks one level up, so a weapon aimed at an object whose direct parent is the own ship also
    // counts.
    const GameObjectHandle parent = world.ParentOf(target);
    if (world.IsValid(parent) && parent == ownShip) return true;
  }
  return false;
}

// `*bestSquared` is input and output: the caller sets it to the squared limit, 1000000 for a range
// of 1000, and a nearer hostile lowers it. If none is nearer, the result is false and no output is
// written.
bool SensorContactMaps::FindNearestHostile(const oVector4& ownPosition, bool jitter, const IContactWorld& world,
                                           oVector4* position, oVector4* velocity, GameObjectHandle* handle,
                                           float* bestSquared) const {
  bool chosen = false;
  for (const RadarContactMap::Node* entry = hostileShips.First(); entry != nullptr; entry = hostileShips.Next(entry)) {
    if (!world.IsValid(entry->key)) continue;
    oVector4 at;
    oVector4 moving;
    if (!world.LocationOf(entry->key, &at, &moving)) continue;
    const float dx = at.x() - ownPosition.x();
    const float dy = at.y() - ownPosition.y();
    const float dz = at.z() - ownPosition.z();
    float squared = dx * dx + dy * dy + dz * dz;
    // A peer's object may carry any position: one that is not finite never
    // becomes the nearest.
    if (!std::isfinite(squared)) continue;
    if (jitter) {
      // Blurs the choice by adding to the squared distance: a ship at 400 with u = 300 gives
      // 160000 + 90000 = 250000 and ranks as if at 500. `*bestSquared` then holds the blurred
      // value.
      const float u = world.Uniform01() * 500.0f;
      squared += u * u;
    }
    if (squared < *bestSquared) {
      *position = at;
      *velocity = moving;
      *handle = entry->key;
      *bestSquared = squared;
      chosen = true;
    }
  }
  return chosen;
}

uint32_t SensorContactMaps::DecoyIncomingMissiles(const GameObjectHandle& ownShip, float probability,
                                                  const IContactWorld& world) const {
  uint32_t decoyed = 0;
  for (const RadarContactMap::Node* entry = contactMap.First(); entry != nullptr; entry = contactMap.Next(entry)) {
    GameObjectHandle target;
    // Walks the master map, so a missile counts whatever its relation, but only if it targets the
    // ship itself and not a child of it.
    if (!world.MissileTargetOf(entry->key, &target) || !target.IsSet() || target != ownShip) continue;
    // Each missile gets its own roll, so with 0.25 about one in four loses its lock.
    if (world.Uniform01() < probability) {
      world.BreakLock(entry->key);
      ++decoyed;
    }
  }
  return decoyed;
}

// Refreshes and removes but adds nothing; new entries come from the changed contacts in
// SyncSubMaps.
void SensorContactMaps::SyncWithMaster(RadarContactMap& map, const RadarContactMap& master) {
  std::vector<GameObjectHandle> gone;
  for (RadarContactMap::Node* entry = map.First(); entry != nullptr; entry = map.Next(entry)) {
    if (const RadarContactMap::Node* current = master.Find(entry->key)) {
      entry->value = current->value;
    } else {
      gone.push_back(entry->key);
    }
  }
  for (const GameObjectHandle& handle : gone) map.Erase(handle);
}

void SensorContactMaps::SyncSubMaps() {
  SyncWithMaster(shipContacts, contactMap);
  SyncWithMaster(hostileShips, contactMap);
  SyncWithMaster(hostileWeapons, contactMap);
  for (const ContactHandleSet::Node* changed = changedContacts_.First(); changed != nullptr;
       changed = changedContacts_.Next(changed)) {
    const RadarContactMap::Node* entry = contactMap.Find(changed->key);
    if (entry == nullptr) continue;
    const RadarContact& value = entry->value;
    const bool hostile = IsHostileRelation(value.relation);
    auto store = [&](RadarContactMap& map) {
      const RadarContactMap::InsertResult slot = Insert(map, changed->key, value);
      // Insert leaves the value of an entry already there as it was, so it is written here; the
      // node is null when the pool is full.
      if (slot.node != nullptr) slot.node->value = value;
    };
    // Ships are listed whatever their relation, missiles and drones only when hostile; other kinds
    // stay in the master map alone.
    switch (value.kind) {
      case ContactKind::kShip:
        store(shipContacts);
        if (hostile) store(hostileShips);
        break;
      case ContactKind::kMissile:
      case ContactKind::kDrone:
        if (hostile) store(hostileWeapons);
        break;
      case ContactKind::kOther:
        break;
    }
  }
  // Cleared last, so the next cycle sorts only its own changes.
  changedContacts_.ClearNodes();
}
