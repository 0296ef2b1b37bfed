#include "game/travel/supercruise/nearby_bodies.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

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

void CollectNearbyBodies(const StarSystem& system, const oVector3d& ship, std::vector<NearbyBody>* out) {
  // The entries of the last list are written over (their names kept when
  // they already hold the text), so a frame allocates nothing once the
  // list has its size.
  size_t count = 0;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  for (uint32_t i = 0; i < table.Count() && i < frames.Count(); ++i) {
    const SystemBody* body = table[i].body;
    if (body == nullptr || body->Kind() == kBodyRing || body->Kind() == kBodyBelt) continue;
    if (count == out->size()) out->emplace_back();
    NearbyBody& entry = (*out)[count++];
    const double* origin = frames[i].frames[BodyFrameRecord::kComposed].rows[3];
    for (int k = 0; k < 3; ++k) entry.position[k] = static_cast<float>(origin[k]);
    const double dx = origin[0] - ship.x, dy = origin[1] - ship.y, dz = origin[2] - ship.z;
    entry.distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (!body->name.IsEmpty()) {
      entry.name = body->name;
    } else if (!entry.name.EqualsCString(kUnknownBodyName)) {
      entry.name = kUnknownBodyName;
    }
    entry.value = 0.0f;
    entry.valueKind = -1;
    if (body->Kind() == kBodyStar) {
      entry.value = static_cast<const StarBody*>(body)->temperature;
      entry.valueKind = 0;
    } else if (body->Kind() == kBodyPlanet) {
      entry.value = static_cast<float>(static_cast<const PlanetBody*>(body)->values[0]);
      entry.valueKind = 1;
    }
  }
  out->resize(count);
  SortNearbyBodies(out);
}

}  // namespace supercruise
