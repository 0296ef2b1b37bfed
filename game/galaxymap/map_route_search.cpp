#include "game/galaxymap/map_route_search.h"

#include <algorithm>
#include <cmath>

#include "game/galaxymap/octree_iterators.h"

namespace {

float DistanceSquared(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x();
  const float dy = a.y() - b.y();
  const float dz = a.z() - b.z();
  return dx * dx + dy * dy + dz * dz;
}

// Strictly inside the sphere.
bool Within(const oVector4& a, const oVector4& b, float radius) { return DistanceSquared(a, b) < radius * radius; }

}  // namespace

MapRouteSearch::MapRouteSearch(const GalaxyOctreeServices& services) : octree_(services) {
  octree_.Bind();
  records_.reserve(17);
  Reset();
}

MapRouteSearch::~MapRouteSearch() { Reset(); }

void MapRouteSearch::Reset() {
  candidates_.clear();
  indexed_ = false;
  walk_.clear();
  cubes_.clear();
  current_ = SystemAddress();
  origin_ = SystemRequestRef();
  records_.clear();
  heap_.clear();
  octree_.Reset();
  ready_ = false;
  criteria_ = nullptr;
  jumpRange_ = 0.0f;
  searchRadius_ = 0.0f;
}

void MapRouteSearch::Start(const SystemRequestRef& origin, MapRouteCriteria* criteria, float searchRadius) {
  Reset();
  origin_ = origin;
  criteria_ = criteria;
  jumpRange_ = criteria != nullptr ? criteria->JumpRange() : 0.0f;
  searchRadius_ = searchRadius;
  if (origin_) origin_.Resolve();
  originPosition_ = origin_.GetPosition();
  float radii[8];
  for (float& radius : radii) radius = searchRadius;
  octree_.Rebuild(OctreeFocusRegion::FromFocus(originPosition_, radii));
  if (jumpRange_ > 0.0f && origin_) Relax(origin_, SystemAddress(), 0.0f, 0.0f);
}

void MapRouteSearch::Tick() {
  if (!ready_) {
    ready_ = octree_.AllNodesGenerated();
    return;
  }
  for (uint32_t i = 0; i < kEvaluationsPerTick; ++i) {
    if (!Step()) break;
  }
}

bool MapRouteSearch::Step() {
  if (candidates_.empty()) {
    if (heap_.empty()) return false;
    current_ = heap_.front().star;
    Record& record = records_[current_.Value()];
    record.open = false;
    PopTop();
    CollectNeighbours(record.star.GetPosition());
    record.closed = true;
    // Nothing to evaluate: no star is being expanded any more.
    if (candidates_.empty()) current_ = SystemAddress();
    return false;
  }
  const SystemRequestRef star = candidates_.back();
  if (star->State() == SystemRequest::kUnresolved) star.Resolve();
  if (star->State() == SystemRequest::kUnresolved) return false;
  // A request that settled without a star has no place to jump to.
  const bool hasStar = star->State() == SystemRequest::kResolved && star->Star() != nullptr;
  if (hasStar && star.GetAddress() != current_) {
    const oVector4 position = star.GetPosition();
    if (Within(position, originPosition_, searchRadius_) && criteria_ != nullptr && criteria_->Accept(star)) {
      const auto from = records_.find(current_.Value());
      if (from != records_.end() && Within(from->second.star.GetPosition(), position, jumpRange_)) {
        float cost = 0.0f;
        float secondCost = 0.0f;
        criteria_->StepCost(from->second.star, star, &cost, &secondCost);
        // A negative cost would reopen an expanded star.
        cost = cost > 0.0f ? cost : 0.0f;
        secondCost = secondCost > 0.0f ? secondCost : 0.0f;
        const float total = from->second.cost + cost;
        const float secondTotal = from->second.secondCost + secondCost;
        Relax(star, current_, total, secondTotal);
      }
    }
  }
  candidates_.pop_back();
  if (candidates_.empty()) current_ = SystemAddress();
  return true;
}

uint64_t MapRouteSearch::CubeKey(int64_t x, int64_t y, int64_t z) {
  // 21 bits an axis: the galaxy is at most 2^17 light years across.
  const auto bits = [](int64_t v) { return static_cast<uint64_t>(v) & 0x1FFFFFu; };
  return bits(x) | bits(y) << 21 | bits(z) << 42;
}

// The cube's edge a little above the range: a star the float test takes may
// lie a rounding beyond the exact range, and must still be within one cube.
int64_t MapRouteSearch::CubeOf(float v) const {
  const double edge = static_cast<double>(jumpRange_) * 1.001 + 1e-3;
  return static_cast<int64_t>(std::floor(static_cast<double>(v) / edge));
}

void MapRouteSearch::BuildWalkIndex() {
  indexed_ = true;
  walk_.clear();
  cubes_.clear();
  if (!(jumpRange_ > 0.0f)) return;
  for (OctreeEntryIterator<octree_walk::Points> it(octree_); !it.Done(); it.Advance()) {
    const OctreePointEntry& entry = it.Current();
    if (!entry.request) continue;
    const uint32_t index = static_cast<uint32_t>(walk_.size());
    walk_.push_back({entry.x, entry.y, entry.z, entry.request});
    cubes_[CubeKey(CubeOf(entry.x), CubeOf(entry.y), CubeOf(entry.z))].push_back(index);
  }
}

void MapRouteSearch::CollectNeighbours(const oVector4& centre) {
  if (!indexed_ && octree_.AllNodesGenerated()) BuildWalkIndex();
  if (!indexed_) {
    for (OctreeEntryIterator<octree_walk::Points> it(octree_); !it.Done(); it.Advance()) {
      const OctreePointEntry& entry = it.Current();
      if (!entry.request) continue;
      const oVector4 position(entry.x, entry.y, entry.z, 0.0f);
      if (Within(position, centre, jumpRange_)) candidates_.push_back(entry.request);
    }
    return;
  }
  // A star within the range lies in the centre's cube or a neighbour.
  gathered_.clear();
  const int64_t cx = CubeOf(centre.x()), cy = CubeOf(centre.y()), cz = CubeOf(centre.z());
  for (int64_t dz = -1; dz <= 1; ++dz) {
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const auto found = cubes_.find(CubeKey(cx + dx, cy + dy, cz + dz));
        if (found == cubes_.end()) continue;
        for (uint32_t index : found->second) {
          const WalkEntry& entry = walk_[index];
          if (Within(oVector4(entry.x, entry.y, entry.z, 0.0f), centre, jumpRange_)) gathered_.push_back(index);
        }
      }
    }
  }
  std::sort(gathered_.begin(), gathered_.end());
  for (uint32_t index : gathered_) candidates_.push_back(walk_[index].request);
}

void MapRouteSearch::Relax(const SystemRequestRef& star, SystemAddress predecessor, float cost, float secondCost) {
  const uint64_t key = star.GetAddress().Value();
  const auto found = records_.find(key);
  if (found != records_.end()) {
    Record& record = found->second;
    if (!(cost < record.cost)) return;
    record.predecessor = predecessor;
    record.cost = cost;
    record.secondCost = secondCost;
    // Costs never go below 0, so a lowered star is still open.
    if (record.open) {
      heap_[record.heapIndex].cost = cost;
      SiftUp(record.heapIndex);
    }
    return;
  }
  Record record;
  record.star = star;
  record.predecessor = predecessor;
  record.cost = cost;
  record.secondCost = secondCost;
  record.open = true;
  record.heapIndex = static_cast<uint32_t>(heap_.size());
  records_.emplace(key, std::move(record));
  heap_.push_back({star.GetAddress(), cost});
  SiftUp(static_cast<uint32_t>(heap_.size() - 1));
}

void MapRouteSearch::Place(uint32_t index, const HeapEntry& entry) {
  heap_[index] = entry;
  records_[entry.star.Value()].heapIndex = index;
}

void MapRouteSearch::SiftUp(uint32_t index) {
  const HeapEntry entry = heap_[index];
  while (index > 0) {
    const uint32_t parent = (index - 1) / 2;
    if (!(entry.cost < heap_[parent].cost)) break;
    Place(index, heap_[parent]);
    index = parent;
  }
  Place(index, entry);
}

void MapRouteSearch::SiftDown(uint32_t index) {
  const HeapEntry entry = heap_[index];
  const uint32_t count = static_cast<uint32_t>(heap_.size());
  for (;;) {
    uint32_t child = 2 * index + 1;
    if (child >= count) break;
    if (child + 1 < count && heap_[child + 1].cost < heap_[child].cost) ++child;
    if (!(heap_[child].cost < entry.cost)) break;
    Place(index, heap_[child]);
    index = child;
  }
  Place(index, entry);
}

void MapRouteSearch::PopTop() {
  const HeapEntry last = heap_.back();
  heap_.pop_back();
  if (heap_.empty()) return;
  heap_[0] = last;
  SiftDown(0);
}

SystemAddress MapRouteSearch::PredecessorOf(SystemAddress star) const {
  const auto found = records_.find(star.Value());
  return found != records_.end() ? found->second.predecessor : SystemAddress();
}

bool MapRouteSearch::Reached(SystemAddress star, float* cost, float* secondCost) const {
  const auto found = records_.find(star.Value());
  if (found == records_.end()) return false;
  if (cost != nullptr) *cost = found->second.cost;
  if (secondCost != nullptr) *secondCost = found->second.secondCost;
  return true;
}

float MapRouteSearch::LowestOpenCost() const {
  if (current_.Value() != 0) {
    const auto found = records_.find(current_.Value());
    if (found != records_.end()) return found->second.cost;
  }
  return heap_.empty() ? kNoCost : heap_.front().cost;
}
