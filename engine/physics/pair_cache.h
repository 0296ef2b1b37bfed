// The world's set of body pairs, in one hash table with two parts: overlap
// pairs (added and removed by the broad phase's events, each with the
// pair's persistent manifold, at indices 0 .. count - 1 so that collision
// batching reads them by index) and collision exceptions (pairs that must
// never collide, with a use count, at the top indices). While an exception
// exists for two bodies no overlap pair can be added for them. Pairs with a
// sensor body keep no manifold: their start and end update the sensor's
// overlap list and call its listener.
//
// Not locked: used on the stepping thread (grid update, contact replay) and
// under the world's exclusive lock (exceptions). Removing absent pairs does
// nothing. Objects are bodies (kind 0) or child proxies of body groups
// (kind 2), which count as their owner bodies (motion type 0-2) for the
// pairing rules and the sensor lists; pairs of other kinds are refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/physics/broad_phase.h"
#include "engine/physics/contact_store.h"

namespace oPhysics {

class Body;
struct PersistentManifold;

struct PairCacheEntry {
  Body* a;  // the smaller id
  Body* b;
  // An overlap pair's manifold (null until its first contacts), or an
  // exception's use count.
  union {
    PersistentManifold* manifold;
    uintptr_t useCount;
  };
};

// The header every contact stream record starts with.
enum ContactStreamRecordType : uint16_t {
  kRecordManifold = 0,
  kRecordPairFiltered = 1,
  kRecordOverlapResult = 2,
  kRecordContactsLost = 3,
};

struct ContactStreamHeader {
  uint16_t type;
  uint16_t size;  // bytes of the whole record
  Body* a;
  Body* b;
  uint32_t word;  // a manifold's contact count, an overlap result in the low byte
};

class OverlapPairCache : public PairCache {
 public:
  static constexpr uint32_t kInitialCapacity = 16384;

  explicit OverlapPairCache(World* owner);
  ~OverlapPairCache() override;

  bool AddPair(Body* a, Body* b) override;
  bool RemovePair(Body* a, Body* b) override;
  PairCacheEntry* FindPair(const Body* a, const Body* b) const;
  void AddException(Body* a, Body* b);
  void RemoveException(Body* a, Body* b);
  void RegisterException(Body* a, Body* b) override { AddException(a, b); }
  void UnregisterException(Body* a, Body* b) override { RemoveException(a, b); }
  void Resize(uint32_t capacity);

  // Replays a contact stream [first, end) in order. Records shorter than a
  // header or running past the end stop the replay.
  void ApplyContactStream(uint8_t* first, const uint8_t* end);

  uint32_t PairCount() const { return pairs_; }
  PairCacheEntry* PairAt(uint32_t index) { return &entries_[index]; }
  bool IsException(const PairCacheEntry* entry) const { return entry >= entries_ + pairs_; }
  uint32_t Capacity() const { return capacity_; }
  static uint32_t Hash(const Body* a, const Body* b, uint32_t mask);
  ContactStore& Store() { return store_; }
  // The collision phase: from the batching of the jobs until their stream
  // is replayed the jobs read materials, so the material pool must not
  // move them (frees do not shrink it); leaving the phase lets it shrink.
  void SetCollisionPhase(bool on);
  bool InCollisionPhase() const;

 protected:
  // The contact store's side: a pair's manifold leaves with its pair, and a
  // manifold record is merged into the pair's persistent manifold.
  virtual void ReleaseManifold(PersistentManifold* manifold) { store_.ReleaseManifold(manifold); }
  virtual void ApplyManifold(ContactStreamHeader* record) { store_.ApplyManifold(record); }

 private:
  int32_t Lookup(const Body* a, const Body* b, int32_t** link) const;
  void Unlink(int32_t index);
  void Link(int32_t index);
  void MoveEntry(int32_t from, int32_t to);

  PairCacheEntry* entries_ = nullptr;
  int32_t* buckets_ = nullptr;
  int32_t* next_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t mask_ = 0;
  uint32_t pairs_ = 0;
  ContactStore store_;
};

// A sensor pair's overlap began (touching) or ended for one child of the
// partner.
void UpdateSensorOverlap(Body* a, Body* b, bool touching);
// The same with the sides resolved to bodies and the touching child index
// of the side that is not the sensor (0 for a whole body).
void UpdateSensorOverlapSides(Body* first, Body* second, uint32_t child, bool touching);

}  // namespace oPhysics
