#include "game/travel/supercruise/nearby_bodies.h"

#include <cmath>
#include <utility>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace supercruise {

namespace {

constexpr size_t kInsertionRange = 16;
constexpr const char* kUnknownBodyName = "Unknown";

void InsertionSort(std::vector<NearbyBody>& v, size_t lo, size_t hi) {
  for (size_t i = lo + 1; i < hi; ++i) {
    for (size_t j = i; j > lo && v[j].distance < v[j - 1].distance; --j) std::swap(v[j], v[j - 1]);
  }
}

void QuickSort(std::vector<NearbyBody>& v, size_t lo, size_t hi) {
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
  if (entries->size() > 1) QuickSort(*entries, 0, entries->size());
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
