#include "galaxy/sectors/sphere_walk_cache.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_request_cache.h"
#include "src/core/jobs/job_system.h"

namespace {

// Cells with more stars of the kind set than this get a bucket grid.
constexpr uint32_t kGridMinimum = 32;
// Buckets per axis at most, and the bucket edge as a share of the radius.
constexpr uint32_t kGridMaximum = 32;
constexpr double kBucketsPerRadius = 2.0;

uint64_t Mix(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

}  // namespace

// A kept cell: its stars of the kind set in list order, or, with a grid, in
// bucket order (x fastest, then y, then z; list order inside a bucket).
struct SphereWalkCache::Cell {
  SectorCellRef ref;
  SystemAddress address;
  std::vector<Star> stars;
  std::vector<SystemRequestRef> requests;  // by slot, made on first use
  float boxLow[3] = {0.0f, 0.0f, 0.0f};    // the stars' bounding box
  float boxHigh[3] = {0.0f, 0.0f, 0.0f};
  Cell* children[8] = {};     // made on first acceptance
  uint8_t emptyChildren = 0;  // level-0 children without stars
  uint32_t grid = 0;          // buckets per axis; 0: no grid
  double origin[3] = {0.0, 0.0, 0.0};
  double bucket = 0.0;
  double inverse = 0.0;
  std::vector<uint32_t> bucketStart;  // grid^3 + 1 slot offsets

  uint32_t BucketOf(double value, int axis) const {
    const double b = (value - origin[axis]) * inverse;
    if (!(b >= 1.0)) return 0;  // also NaN
    return b >= static_cast<double>(grid - 1) ? grid - 1 : static_cast<uint32_t>(b);
  }
  // The squared distance of a coordinate from bucket row `b` along an axis,
  // the grid's outer rows reaching to infinity.
  double Gap(double value, uint32_t b, int axis) const {
    const double from = origin[axis] + bucket * b, to = from + bucket;
    double d = 0.0;
    if (b > 0 && value < from) d = from - value;
    if (b + 1 < grid && value > to) d = value - to;
    return d * d;
  }
  void BuildGrid(double radius);
};

void SphereWalkCache::Cell::BuildGrid(double radius) {
  const double low[3] = {boxLow[0], boxLow[1], boxLow[2]}, high[3] = {boxHigh[0], boxHigh[1], boxHigh[2]};
  const double extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2], 1e-3});
  // Buckets half the radius wide, or fewer for a small radius.
  double wanted = radius / kBucketsPerRadius;
  if (!(wanted > extent / kGridMaximum)) wanted = extent / kGridMaximum;
  grid = std::clamp(static_cast<uint32_t>(std::ceil(extent / wanted)), 1u, kGridMaximum);
  bucket = extent / grid;
  inverse = 1.0 / bucket;
  for (int a = 0; a < 3; ++a) origin[a] = low[a];

  std::vector<uint32_t> key(stars.size());
  bucketStart.assign(static_cast<size_t>(grid) * grid * grid + 1, 0);
  for (size_t i = 0; i < stars.size(); ++i) {
    key[i] = (BucketOf(stars[i].z, 2) * grid + BucketOf(stars[i].y, 1)) * grid + BucketOf(stars[i].x, 0);
    ++bucketStart[key[i] + 1];
  }
  for (size_t b = 1; b < bucketStart.size(); ++b) bucketStart[b] += bucketStart[b - 1];
  std::vector<uint32_t> next(bucketStart.begin(), bucketStart.end() - 1);
  std::vector<Star> sorted(stars.size());
  for (size_t i = 0; i < stars.size(); ++i) sorted[next[key[i]]++] = stars[i];
  stars.swap(sorted);
}

SphereWalkCache::SphereWalkCache(SystemRequestCache& requests, uint64_t kinds) : requests_(requests), kinds_(kinds) {}

SphereWalkCache::~SphereWalkCache() { Clear(); }

void SphereWalkCache::Clear() {
  table_.clear();
  sectors_ = 0;
  cells_.clear();
  passed_.clear();
}

SphereWalkCache::Cell* SphereWalkCache::Find(SystemAddress address) const {
  if (table_.empty()) return nullptr;
  const size_t mask = table_.size() - 1;
  for (size_t i = Mix(address.Value()) >> 32 & mask;; i = (i + 1) & mask) {
    Cell* cell = table_[i];
    if (cell == nullptr || cell->address == address) return cell;
  }
}

void SphereWalkCache::Insert(Cell* cell) {
  if ((sectors_ + 1) * 2 > table_.size()) {
    std::vector<Cell*> old(table_.empty() ? 64 : table_.size() * 2, nullptr);
    old.swap(table_);
    sectors_ = 0;
    for (Cell* kept : old) {
      if (kept != nullptr) Insert(kept);
    }
  }
  ++sectors_;
  const size_t mask = table_.size() - 1;
  size_t i = Mix(cell->address.Value()) >> 32 & mask;
  while (table_[i] != nullptr) i = (i + 1) & mask;
  table_[i] = cell;
}

SphereWalkCache::Cell* SphereWalkCache::Make(SystemAddress address, Visitor& visitor, bool* stopped) {
  *stopped = false;
  SectorCellRef ref = requests_.Cells().GetCell(address);
  if (!ref) return nullptr;
  while (ref->State() != SectorCell::kGenerated) {
    if (visitor.Stop()) {
      *stopped = true;
      return nullptr;
    }
    // Another thread generates it or one of its parents.
    if (JobSystem::CurrentThreadMask() == 0 || !JobSystem::RunOneJobNow()) std::this_thread::yield();
    ref->Generate();
  }
  auto cell = std::make_unique<Cell>();
  cell->address = address;
  for (uint32_t i = 0; i < ref->StarCount(); ++i) {
    const SectorStar* star = ref->GetStar(i);
    if (((kinds_ >> (star->Kind() & 63u)) & 1u) == 0) continue;
    const oVector4 p = star->Address().StarPositionLY(star->offsets[0], star->offsets[1], star->offsets[2]);
    cell->stars.push_back({p.x(), p.y(), p.z(), i});
  }
  cell->requests.resize(cell->stars.size());
  if (!cell->stars.empty()) {
    const Star& first = cell->stars.front();
    cell->boxLow[0] = cell->boxHigh[0] = first.x;
    cell->boxLow[1] = cell->boxHigh[1] = first.y;
    cell->boxLow[2] = cell->boxHigh[2] = first.z;
    for (const Star& s : cell->stars) {
      const float p[3] = {s.x, s.y, s.z};
      for (int a = 0; a < 3; ++a) {
        cell->boxLow[a] = std::min(cell->boxLow[a], p[a]);
        cell->boxHigh[a] = std::max(cell->boxHigh[a], p[a]);
      }
    }
  }
  cell->ref = std::move(ref);
  cells_.push_back(std::move(cell));
  return cells_.back().get();
}

// One walk's sphere and filter.
struct SphereWalkCache::Sphere {
  Sphere(SystemRequestCache* requests, oVector4 c, float r, uint64_t kinds)
      : filter(requests, c, r, kinds), centre(c), radius(r) {}
  const SphereSystemFilter filter;
  const oVector4 centre;
  const float radius;
};

bool SphereWalkCache::Walk(oVector4 centreLY, float radiusLY, Visitor& visitor) {
  const Sphere sphere(&requests_, centreLY, radiusLY, kinds_);
  SystemAddress address;
  if (!GalaxySystemIterator::FirstCell(sphere.filter, &address)) return true;
  do {
    if (visitor.Stop()) return false;
    Cell* cell = Find(address);
    if (cell == nullptr) {
      bool stopped = false;
      cell = Make(address, visitor, &stopped);
      if (cell == nullptr) return !stopped;
      Insert(cell);
    }
    const Outcome outcome = Descend(*cell, sphere, visitor);
    if (outcome != kGoOn) return outcome == kEnded;
  } while (GalaxySystemIterator::NextSectorCell(sphere.filter, &address));
  return true;
}

SphereWalkCache::Outcome SphereWalkCache::Descend(Cell& cell, const Sphere& sphere, Visitor& visitor) {
  if (!cell.stars.empty()) Gather(cell, sphere, visitor);
  const uint32_t level = cell.address.CellLevel();
  if (level == 0) return kGoOn;
  const uint32_t m = 1u << (level - 1);
  const uint32_t x = cell.address.FullX(), y = cell.address.FullY(), z = cell.address.FullZ();
  for (uint32_t octant = 0; octant < 8; ++octant) {
    // An empty level-0 cell yields nothing whether the sphere takes it or not.
    if ((cell.emptyChildren >> octant) & 1u) continue;
    const SystemAddress child = SystemAddress::Pack(x | ((octant & 1u) ? m : 0u), y | ((octant & 2u) ? m : 0u),
                                                    z | ((octant & 4u) ? m : 0u), level - 1);
    if (!sphere.filter.SphereSystemFilter::AcceptsCell(child)) continue;
    if (visitor.Stop()) return kStopped;
    Cell* next = cell.children[octant];
    if (next == nullptr) {
      bool stopped = false;
      next = Make(child, visitor, &stopped);
      if (next == nullptr) return stopped ? kStopped : kEnded;
      cell.children[octant] = next;
      if (level == 1 && next->stars.empty()) cell.emptyChildren |= static_cast<uint8_t>(1u << octant);
    }
    const Outcome outcome = Descend(*next, sphere, visitor);
    if (outcome != kGoOn) return outcome;
  }
  return kGoOn;
}

void SphereWalkCache::Gather(Cell& cell, const Sphere& sphere, Visitor& visitor) {
  // The test of SphereSystemFilter::AcceptsStar, operation for operation.
  const float radius = sphere.radius;
  const float cx = sphere.centre.x(), cy = sphere.centre.y(), cz = sphere.centre.z(), r2 = radius * radius;
  const auto inside = [&](const Star& s) {
    const float dx = s.x - cx, dy = s.y - cy, dz = s.z - cz;
    return dx * dx + dy * dy + dz * dz <= r2;
  };
  // A sphere that misses the stars' box (with a margin far above the
  // rounding of the exact test) finds none of them.
  const double c[3] = {cx, cy, cz};
  double gap = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double d =
        std::max({static_cast<double>(cell.boxLow[a]) - c[a], c[a] - static_cast<double>(cell.boxHigh[a]), 0.0});
    gap += d * d;
  }
  const double boxReach = std::fabs(static_cast<double>(radius)) + 0.01;
  if (gap > boxReach * boxReach) return;
  if (cell.grid == 0 && cell.stars.size() > kGridMinimum) cell.BuildGrid(std::fabs(static_cast<double>(radius)));
  if (cell.grid == 0) {
    for (uint32_t slot = 0; slot < cell.stars.size(); ++slot) {
      if (inside(cell.stars[slot])) Yield(cell, slot, visitor);
    }
    return;
  }
  // Rows of buckets near the sphere, each searched over the x span the
  // sphere covers in it; a margin far above the rounding of the bucket
  // arithmetic keeps every star the exact test passes.
  const double margin = 0.01 + cell.bucket * 1e-3;
  const double reach = std::fabs(static_cast<double>(radius)) + margin;
  const uint32_t zLow = cell.BucketOf(c[2] - reach, 2), zHigh = cell.BucketOf(c[2] + reach, 2);
  const uint32_t yLow = cell.BucketOf(c[1] - reach, 1), yHigh = cell.BucketOf(c[1] + reach, 1);
  passed_.clear();
  for (uint32_t bz = zLow; bz <= zHigh; ++bz) {
    const double gz = cell.Gap(c[2], bz, 2);
    for (uint32_t by = yLow; by <= yHigh; ++by) {
      const double left = reach * reach - gz - cell.Gap(c[1], by, 1);
      if (left < 0.0) continue;
      const double half = std::sqrt(left);
      const size_t row = (static_cast<size_t>(bz) * cell.grid + by) * cell.grid;
      const uint32_t begin = cell.bucketStart[row + cell.BucketOf(c[0] - half, 0)];
      const uint32_t end = cell.bucketStart[row + cell.BucketOf(c[0] + half, 0) + 1];
      for (uint32_t slot = begin; slot < end; ++slot) {
        if (inside(cell.stars[slot])) passed_.push_back(uint64_t{cell.stars[slot].index} << 32 | slot);
      }
    }
  }
  std::sort(passed_.begin(), passed_.end());
  for (uint64_t p : passed_) Yield(cell, static_cast<uint32_t>(p), visitor);
}

void SphereWalkCache::Yield(Cell& cell, uint32_t slot, Visitor& visitor) {
  const Star& s = cell.stars[slot];
  SystemRequestRef& request = cell.requests[slot];
  if (!request) request = requests_.GetOrCreate(cell.ref.Get(), cell.ref->GetStar(s.index), s.index);
  visitor.Visit(request, oVector4(s.x, s.y, s.z, 0.0f));
}
