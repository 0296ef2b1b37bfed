/*
 * Stores body pairs in one heap block holding three arrays: entries, bucket heads and chain links,
 * all tied together by index. Overlap pairs grow up from index 0 and exceptions grow down from the
 * top; a removal fills its gap with the part's innermost entry, so both parts stay dense and the
 * free space stays between them. The smaller id goes first before any hash or lookup. Contact
 * stream replay drives the same removals and manifold releases, and hands sensor results to the
 * overlap functions, which edit the sensors' lists and call their listeners.
 */
#include "engine/physics/pair_cache.h"

#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/child_proxy.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace {

Body* Resolve(Body* object) { return ResolveBody(object); }

// The compound child a proxy stands for; 0 for bodies and whole shapes.
uint32_t ChildIndexOf(const Body* object) {
  if (object->ObjectKind() != kKindChildProxy) return 0;
  const auto* proxy = static_cast<const ChildProxy*>(object);
  return proxy->IsWhole() ? 0u : static_cast<uint32_t>(proxy->childIndex);
}

// Hash and Lookup depend on the order of the two sides, so callers sort them first; otherwise (a,
// b) and (b, a) would be two different pairs.
void Order(Body** a, Body** b) {
  if ((*b)->Id() < (*a)->Id()) {
    Body* t = *a;
    *a = *b;
    *b = t;
  }
}

}  // namespace

// Ignores the child index: one touching child of the partner is enough.
bool BodyKind2::IsOverlapping(const Body* partner) const {
  for (const SensorOverlap& o : overlaps) {
    if (o.partner == partner) return true;
  }
  return false;
}

OverlapPairCache::OverlapPairCache(World* owner) : PairCache(owner), store_(this) { Resize(kInitialCapacity); }

OverlapPairCache::~OverlapPairCache() {
  // buckets_ and next_ lie in the same block as entries_, so this one call frees all three arrays.
  EngineHeapFree(entries_);
  store_.ReleaseAll();
}

// The mask must be a power of two less one. The multipliers differ, so the order counts: with mask
// 16383, ids (1, 2) give bucket 29 and (2, 1) give 43.
uint32_t OverlapPairCache::Hash(const Body* a, const Body* b, uint32_t mask) {
  const uint32_t lowA = static_cast<uint32_t>(a->Id());
  const uint32_t lowB = static_cast<uint32_t>(b->Id());
  return ((lowB * 0x18000005u) ^ (lowA * 0x6000017u)) & mask;
}

// Returns the entry's index, or -1. link receives the address of the bucket head or next_ slot
// that holds that value, which lets Unlink and MoveEntry rewrite the chain without a second walk.
int32_t OverlapPairCache::Lookup(const Body* a, const Body* b, int32_t** link) const {
  int32_t* at = &buckets_[Hash(a, b, mask_)];
  while (*at >= 0) {
    const PairCacheEntry& e = entries_[*at];
    if (e.a == a && e.b == b) break;
    at = &next_[*at];
  }
  if (link != nullptr) *link = at;
  return *at;
}

void OverlapPairCache::Link(int32_t index) {
  const uint32_t bucket = Hash(entries_[index].a, entries_[index].b, mask_);
  next_[index] = buckets_[bucket];
  buckets_[bucket] = index;
}

// The entry's a and b must still be intact, since they are what finds its chain.
void OverlapPairCache::Unlink(int32_t index) {
  int32_t* link = nullptr;
  const int32_t found = Lookup(entries_[index].a, entries_[index].b, &link);
  ENGINE_ASSERT(found == index);
  *link = next_[index];
}

// Moves a linked entry to a free index, re-pointing the link that named it.
void OverlapPairCache::MoveEntry(int32_t from, int32_t to) {
  int32_t* link = nullptr;
  Lookup(entries_[from].a, entries_[from].b, &link);
  ENGINE_ASSERT(*link == from);
  *link = to;
  entries_[to] = entries_[from];
  next_[to] = next_[from];
}

// Entry pointers handed out earlier are invalid after this call. Exceptions keep their distance
// from the top, so on doubling from 16384 the one at 16383 moves to 32767. Both the mask and those
// indices change, so no old link can be kept and every entry is linked afresh.
void OverlapPairCache::Resize(uint32_t capacity) {
  ENGINE_ASSERT(capacity >= pairs_ + exceptions_ && (capacity & (capacity - 1)) == 0);
  const size_t bytes = capacity * (sizeof(PairCacheEntry) + 2 * sizeof(int32_t));
  auto* block = static_cast<uint8_t*>(EngineHeapAlloc(16, bytes, 0));
  ENGINE_ASSERT(block != nullptr);
  auto* entries = reinterpret_cast<PairCacheEntry*>(block);
  auto* buckets = reinterpret_cast<int32_t*>(block + capacity * sizeof(PairCacheEntry));
  int32_t* next = buckets + capacity;
  for (uint32_t i = 0; i < capacity; ++i) buckets[i] = next[i] = -1;
  if (entries_ != nullptr) {
    std::memcpy(entries, entries_, pairs_ * sizeof(PairCacheEntry));
    std::memcpy(entries + capacity - exceptions_, entries_ + capacity_ - exceptions_,
                exceptions_ * sizeof(PairCacheEntry));
    EngineHeapFree(entries_);
  }
  entries_ = entries;
  buckets_ = buckets;
  next_ = next;
  capacity_ = capacity;
  mask_ = capacity - 1;
  for (uint32_t i = 0; i < pairs_; ++i) Link(static_cast<int32_t>(i));
  for (uint32_t i = capacity - exceptions_; i < capacity; ++i) Link(static_cast<int32_t>(i));
}

// May return an exception, whose union holds a use count; test IsException before reading the
// manifold.
PairCacheEntry* OverlapPairCache::FindPair(const Body* a, const Body* b) const {
  if (b->Id() < a->Id()) {
    const Body* t = a;
    a = b;
    b = t;
  }
  const int32_t index = Lookup(a, b, nullptr);
  return index >= 0 ? &entries_[index] : nullptr;
}

// The motion rules look at the resolved bodies, but the entry keeps the objects as passed, so two
// child proxies of one body form separate pairs. Two bodies of motion type 1 are refused, and so
// are two of type 0 when neither has a kLive flag.
bool OverlapPairCache::AddPair(Body* a, Body* b) {
  const Body* ra = Resolve(a);
  const Body* rb = Resolve(b);
  if (ra == nullptr || rb == nullptr) return false;
  if (ra->MotionType() == 1 && rb->MotionType() == 1) return false;
  constexpr uint32_t kLive = kBodyEnabled | kBodyIslandSeed;
  if (ra->MotionType() == 0 && rb->MotionType() == 0 && (ra->flags & kLive) == 0 && (rb->flags & kLive) == 0) {
    return false;
  }
  Order(&a, &b);
  // Finds exceptions too, which is how an exception blocks the pair.
  if (Lookup(a, b, nullptr) >= 0) return false;
  if (pairs_ + exceptions_ >= capacity_) Resize(capacity_ * 2);
  const auto index = static_cast<int32_t>(pairs_);
  entries_[index].a = a;
  entries_[index].b = b;
  entries_[index].manifold = nullptr;
  Link(index);
  ++pairs_;
  return true;
}

bool OverlapPairCache::RemovePair(Body* a, Body* b) {
  Body* ra = Resolve(a);
  Body* rb = Resolve(b);
  if (ra == nullptr || rb == nullptr) return false;
  Order(&a, &b);
  const int32_t index = Lookup(a, b, nullptr);
  // An index at or above pairs_ is an exception, which only RemoveException may take out.
  if (index < 0 || static_cast<uint32_t>(index) >= pairs_) return false;
  // Sensor pairs end their overlap here instead of releasing a manifold.
  if (ra->MotionType() == 2 || rb->MotionType() == 2) {
    UpdateSensorOverlap(a, b, false);
  } else if (entries_[index].manifold != nullptr) {
    ReleaseManifold(entries_[index].manifold);
    entries_[index].manifold = nullptr;
  }
  Unlink(index);
  // The last pair fills the gap to keep 0 .. pairs_ - 1 dense, so the index of another pair can
  // change on removal.
  const auto last = static_cast<int32_t>(pairs_ - 1);
  if (index != last) MoveEntry(last, index);
  --pairs_;
  return true;
}

void OverlapPairCache::AddException(Body* a, Body* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  Order(&a, &b);
  for (;;) {
    const int32_t index = Lookup(a, b, nullptr);
    if (index < 0) {
      if (pairs_ + exceptions_ >= capacity_) Resize(capacity_ * 2);
      const auto at = static_cast<int32_t>(capacity_ - 1 - exceptions_);
      entries_[at].a = a;
      entries_[at].b = b;
      entries_[at].useCount = 1;
      Link(at);
      ++exceptions_;
      return;
    }
    // Already an exception: two calls to AddException need two calls to RemoveException.
    if (static_cast<uint32_t>(index) >= pairs_) {
      ++entries_[index].useCount;
      return;
    }
    // The two bodies are an overlap pair now. Removing it releases its manifold or ends its sensor
    // overlap, and the next pass then adds the exception.
    RemovePair(a, b);
  }
}

void OverlapPairCache::RemoveException(Body* a, Body* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  Order(&a, &b);
  const int32_t index = Lookup(a, b, nullptr);
  if (index < 0 || static_cast<uint32_t>(index) < pairs_) return;
  if (--entries_[index].useCount != 0) return;
  Unlink(index);
  // Taken before the count drops. With capacity 16384 and exceptions at 16382 and 16383, removing
  // 16383 moves 16382 up into its place.
  const auto lowest = static_cast<int32_t>(capacity_ - exceptions_);
  --exceptions_;
  if (index != lowest) MoveEntry(lowest, index);
}

void OverlapPairCache::ApplyContactStream(uint8_t* first, const uint8_t* end) {
  uint8_t* at = first;
  while (at < end && static_cast<size_t>(end - at) >= sizeof(ContactStreamHeader)) {
    ContactStreamHeader header;
    // Copied out because a record need not be aligned for direct reading.
    std::memcpy(&header, at, sizeof(header));
    // Refusing sizes below a header also guarantees progress: a size of 0 would loop forever.
    if (header.size < sizeof(ContactStreamHeader) || header.size > static_cast<size_t>(end - at)) break;
    switch (header.type) {
      case kRecordPairFiltered:
        RemovePair(header.a, header.b);
        break;
      case kRecordOverlapResult:
        UpdateSensorOverlap(header.a, header.b, (header.word & 0xFFu) != 0);
        break;
      case kRecordContactsLost:
        if (PairCacheEntry* entry = FindPair(header.a, header.b)) {
          if (!IsException(entry) && entry->manifold != nullptr) {
            ReleaseManifold(entry->manifold);
            // The pair itself stays; the null keeps RemovePair from releasing the manifold a
            // second time.
            entry->manifold = nullptr;
          }
        }
        break;
      default:
        // Manifold records carry contacts read in place: they must be aligned.
        if ((reinterpret_cast<uintptr_t>(at) & 15u) != 0) return;
        ApplyManifold(reinterpret_cast<ContactStreamHeader*>(at));
        break;
    }
    at += header.size;
  }
}

// ---------------------------------------------------------------------------
// Sensor overlaps.

namespace {

void AddOverlap(BodyKind2* sensor, Body* partner, uint32_t child) {
  for (const SensorOverlap& o : sensor->overlaps) {
    if (o.partner == partner && o.child == child) return;
  }
  sensor->overlaps.Append(SensorOverlap{partner, child});
}

void RemovePartner(BodyKind2* sensor, const Body* partner) {
  // Goes backwards so that an erase does not disturb the indices still to be visited.
  for (uint32_t i = sensor->overlaps.Count(); i-- > 0;) {
    if (sensor->overlaps[i].partner == partner) sensor->overlaps.EraseAt(i);
  }
}

}  // namespace

// Listeners hear of whole partners, not children. If children 2 and 5 of a partner touch in turn,
// OverlapBegan is called for 2 only; when 2 leaves, 5 still holds the overlap, and OverlapEnded
// comes when 5 leaves. Nothing happens when neither side has motion type 2.
void UpdateSensorOverlapSides(Body* first, Body* second, uint32_t child, bool touching) {
  if (first == nullptr || second == nullptr) return;
  Body* sensorBody = first;
  Body* partner = second;
  if (first->MotionType() != 2) {
    sensorBody = second;
    partner = first;
  }
  if (sensorBody->MotionType() != 2) return;
  auto* sensor = static_cast<BodyKind2*>(sensorBody);
  BodyKind2* partnerSensor = partner->MotionType() == 2 ? static_cast<BodyKind2*>(partner) : nullptr;
  if (touching) {
    const bool known = sensor->IsOverlapping(partner);
    AddOverlap(sensor, partner, child);
    if (known) return;
    // Between two sensors the other one lists this sensor once, as child 0, however many children
    // touch.
    if (partnerSensor != nullptr) AddOverlap(partnerSensor, sensor, 0);
    if (sensor->overlapListener != nullptr) sensor->overlapListener->OverlapBegan(sensor, partner);
    if (partnerSensor != nullptr && partnerSensor->overlapListener != nullptr) {
      partnerSensor->overlapListener->OverlapBegan(partnerSensor, sensor);
    }
    return;
  }
  bool found = false;
  bool others = false;
  for (uint32_t i = 0; i < sensor->overlaps.Count(); ++i) {
    const SensorOverlap& o = sensor->overlaps[i];
    if (o.partner != partner) continue;
    if (o.child == child && !found) {
      found = true;
      sensor->overlaps.EraseAt(i);
      // Slot i is looked at again after the erase; at 0 the unsigned value wraps and the loop's
      // increment brings it back to 0.
      --i;
    } else {
      others = true;
    }
  }
  if (!found || others) return;
  if (partnerSensor != nullptr) RemovePartner(partnerSensor, sensor);
  if (sensor->overlapListener != nullptr) sensor->overlapListener->OverlapEnded(sensor, partner);
  if (partnerSensor != nullptr && partnerSensor->overlapListener != nullptr) {
    partnerSensor->overlapListener->OverlapEnded(partnerSensor, sensor);
  }
}

void UpdateSensorOverlap(Body* a, Body* b, bool touching) {
  if (a == nullptr || b == nullptr) return;
  if (a->ObjectKind() == kKindBody) {
    UpdateSensorOverlapSides(a, Resolve(b), ChildIndexOf(b), touching);
  } else if (a->ObjectKind() == kKindChildProxy) {
    // A mirror stands for a whole body: the child is the member's on the
    // other side, so two children touching one sensor stay apart.
    const uint32_t child = static_cast<const ChildProxy*>(a)->IsWhole() ? ChildIndexOf(b) : ChildIndexOf(a);
    UpdateSensorOverlapSides(Resolve(a), Resolve(b), child, touching);
  }
}

// Every call with false runs Compact, even when the phase was already off.
void OverlapPairCache::SetCollisionPhase(bool on) {
  store_.Materials().noShrink = on;
  if (!on) store_.Materials().Compact();
}

bool OverlapPairCache::InCollisionPhase() const { return store_.Materials().noShrink; }

}  // namespace oPhysics
