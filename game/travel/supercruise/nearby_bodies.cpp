#include "game/travel/supercruise/nearby_bodies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/body_snapshot.h"

namespace supercruise {

namespace {

constexpr size_t kInsertionRange = 16;
constexpr const char* kUnknownBodyName = "Unknown";

// The sort runs over (distance, place) keys, so that the entries (whose
// names are costly to swap) are moved once, by the finished order.
struct SortKey {
  float distance;
  uint32_t place;
};

void InsertionSort(std::vector<SortKey>& v, size_t lo, size_t hi) {
  for (size_t i = lo + 1; i < hi; ++i) {
    for (size_t j = i; j > lo && v[j].distance < v[j - 1].distance; --j) std::swap(v[j], v[j - 1]);
  }
}

void QuickSort(std::vector<SortKey>& v, size_t lo, size_t hi) {
  while (hi - lo >= kInsertionRange) {
    const size_t mid = lo + (hi - lo) / 2;
    float a = v[lo].distance, b = v[mid].distance, c = v[hi - 1].distance;
    const float pivot = a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
    size_t i = lo, j = hi - 1;
    while (i <= j) {
      while (v[i].distance < pivot) ++i;
      while (v[j].distance > pivot) --j;
      if (i <= j) {
        std::swap(v[i], v[j]);
        ++i;
        if (j == 0) break;
        --j;
      }
    }
    if (j + 1 > lo) QuickSort(v, lo, j + 1);
    lo = i;
  }
  InsertionSort(v, lo, hi);
}

}  // namespace

void SortNearbyBodies(std::vector<NearbyBody>* entries) {
  const size_t n = entries->size();
  if (n < 2) return;
  thread_local std::vector<SortKey> keys;
  thread_local std::vector<uint32_t> at;
  keys.resize(n);
  for (size_t i = 0; i < n; ++i) keys[i] = SortKey{(*entries)[i].distance, static_cast<uint32_t>(i)};
  QuickSort(keys, 0, n);
  // Place k takes the entry first at keys[k].place: each cycle of the order
  // is walked once, swapping entries along it. at[p] is where the entry
  // first at p lies now.
  at.resize(n);
  for (size_t i = 0; i < n; ++i) at[i] = static_cast<uint32_t>(i);
  std::vector<NearbyBody>& v = *entries;
  thread_local std::vector<uint32_t> holds;  // holds[q]: the first place of the entry now at q
  holds.resize(n);
  for (size_t i = 0; i < n; ++i) holds[i] = static_cast<uint32_t>(i);
  for (size_t k = 0; k < n; ++k) {
    const uint32_t from = at[keys[k].place];
    if (from == k) continue;
    std::swap(v[k], v[from]);
    const uint32_t moved = holds[k];  // the entry that was at k went to `from`
    at[moved] = from;
    holds[from] = moved;
    at[keys[k].place] = static_cast<uint32_t>(k);
    holds[k] = keys[k].place;
  }
}

namespace {

bool Listed(const BodySlot& slot) {
  return slot.kind != BodySlot::kNoBody && slot.kind != kBodyRing && slot.kind != kBodyBelt;
}

}  // namespace

void CollectNearbyBodies(const StarSystem& system, const oVector3d& ship, std::vector<NearbyBody>* out) {
  // The distances first; they are sorted as (distance, table place) keys
  // in body-table order, and each entry is written in the finished order.
  // The entries of the last list are written over (their names kept when
  // they already hold the text), so a frame allocates nothing once the
  // list has its size. The last order sorted on this thread is tried
  // first, written as it is checked: it stands while it has a place for
  // each listed body and along it the distances rise and tie where they
  // did when it was sorted (ties[k]: place k ties with place k - 1). The
  // sort only compares distances, so distances ordered and tied alike lead
  // it through the same steps to the same order. When it does not stand,
  // the list is sorted and written again from its start.
  thread_local std::vector<float> distances;
  thread_local std::vector<SortKey> keys;
  thread_local std::vector<uint32_t> order;
  thread_local std::vector<uint8_t> ties;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  const BodySnapshot& slots = ThreadBodySnapshot(system);
  // The distance from the ship is the same whichever way the offset runs.
  const double point[3] = {ship.x, ship.y, ship.z};
  const BodyOffsets& offsets = ThreadBodyOffsets(system, point);
  const double* lengths = offsets.Distance();
  const uint32_t bodies = std::min({table.Count(), frames.Count(), slots.Count(), offsets.Count()});
  // Each index below is under bodies (the kept order's places are checked
  // against it), so the rows are read through their data.
  const StarSystem::TableEntry* tableRows = table.Data();
  const BodyFrameRecord* frameRows = frames.Data();
  distances.resize(bodies);
  float* distanceRow = distances.data();
  size_t count = 0;
  for (uint32_t i = 0; i < bodies; ++i) {
    if (!Listed(slots[i])) continue;
    distanceRow[i] = static_cast<float>(lengths[i]);
    ++count;
  }
  thread_local const oStringA unknown(kUnknownBodyName);
  const oStringA& unknownName = unknown;
  out->resize(count);
  NearbyBody* entries = out->data();
  const BodySlot* slotRow = count > 0 ? &slots[0] : nullptr;
  const auto write = [&](size_t k, uint32_t i, uint32_t kind) {
    const SystemBody* body = tableRows[i].body;
    NearbyBody& entry = entries[k];
    const double* origin = frameRows[i].frames[BodyFrameRecord::kComposed].rows[3];
    for (int axis = 0; axis < 3; ++axis) entry.position[axis] = static_cast<float>(origin[axis]);
    entry.distance = distanceRow[i];
    if (!body->name.IsEmpty()) {
      entry.name = body->name;
    } else if (!entry.name.SharesBufferWith(unknownName)) {
      // Unnamed entries share one "Unknown" text, so that later frames
      // know it is there without reading it.
      entry.name = unknownName;
    }
    float value = 0.0f;
    int32_t valueKind = -1;
    if (kind == kBodyStar) {
      value = static_cast<const StarBody*>(body)->temperature;
      valueKind = 0;
    } else if (kind == kBodyPlanet) {
      value = static_cast<float>(static_cast<const PlanetBody*>(body)->values[0]);
      valueKind = 1;
    }
    entry.value = value;
    entry.valueKind = valueKind;
  };
  bool stands = order.size() == count && ties.size() == count;
  if (stands) {
    const uint32_t* places = order.data();
    const uint8_t* tied = ties.data();
    float last = 0.0f;
    for (size_t k = 0; k < count; ++k) {
      const uint32_t place = places[k];
      if (place >= bodies || !Listed(slotRow[place])) {
        stands = false;
        break;
      }
      const float distance = distanceRow[place];
      if (std::isnan(distance) || (k > 0 && (tied[k] != 0 ? !(distance == last) : !(last < distance)))) {
        stands = false;
        break;
      }
      last = distance;
      write(k, place, slotRow[place].kind);
    }
  }
  if (stands) return;
  keys.clear();
  for (uint32_t i = 0; i < bodies; ++i) {
    if (Listed(slots[i])) keys.push_back(SortKey{distanceRow[i], i});
  }
  if (keys.size() > 1) QuickSort(keys, 0, keys.size());
  order.resize(keys.size());
  ties.resize(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    order[k] = keys[k].place;
    ties[k] = k > 0 && keys[k].distance == keys[k - 1].distance ? 1 : 0;
    write(k, keys[k].place, slotRow[keys[k].place].kind);
  }
}

}  // namespace supercruise
