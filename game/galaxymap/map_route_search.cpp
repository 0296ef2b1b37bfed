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
  held_.clear();
  walk_.clear();
  grid_.clear();
  cubeStarts_.clear();
  current_ = SystemAddress();
  currentRecord_ = nullptr;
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
    Record& record = *heap_.front().record;
    record.open = false;
    PopTop();
    currentRecord_ = &record;
    currentPosition_ = record.star.GetPosition();
    CollectNeighbours(currentPosition_);
    record.closed = true;
    // Nothing to evaluate: no star is being expanded any more.
    if (candidates_.empty()) {
      current_ = SystemAddress();
      currentRecord_ = nullptr;
    }
    return false;
  }
  const SystemRequestRef& star = *candidates_.back();
  if (star->State() == SystemRequest::kUnresolved) star.Resolve();
  if (star->State() == SystemRequest::kUnresolved) return false;
  // A request that settled without a star has no place to jump to.
  const bool hasStar = star->State() == SystemRequest::kResolved && star->Star() != nullptr;
  if (hasStar && star.GetAddress() != current_) {
    const oVector4 position = star.GetPosition();
    if (Within(position, originPosition_, searchRadius_) && criteria_ != nullptr && criteria_->Accept(star)) {
      const Record* from = currentRecord_;
      if (from != nullptr && Within(currentPosition_, position, jumpRange_)) {
        float cost = 0.0f;
        float secondCost = 0.0f;
        criteria_->StepCost(from->star, star, &cost, &secondCost);
        // A negative cost would reopen an expanded star.
        cost = cost > 0.0f ? cost : 0.0f;
        secondCost = secondCost > 0.0f ? secondCost : 0.0f;
        const float total = from->cost + cost;
        const float secondTotal = from->secondCost + secondCost;
        Relax(star, current_, total, secondTotal);
      }
    }
  }
  candidates_.pop_back();
  if (candidates_.empty()) {
    current_ = SystemAddress();
    currentRecord_ = nullptr;
  }
  return true;
}

int64_t MapRouteSearch::CubeOf(float v) const {
  return static_cast<int64_t>(std::floor(static_cast<double>(v) / cubeEdge_));
}

void MapRouteSearch::BuildWalkIndex() {
  indexed_ = true;
  walk_.clear();
  grid_.clear();
  cubeStarts_.clear();
  if (!(jumpRange_ > 0.0f)) return;
  for (OctreeEntryIterator<octree_walk::Points> it(octree_); !it.Done(); it.Advance()) {
    const OctreePointEntry& entry = it.Current();
    if (entry.request) walk_.push_back({entry.x, entry.y, entry.z, entry.request});
  }
  if (walk_.empty()) return;
  // The cube's edge a little above the range: a star the float test takes
  // may lie a rounding beyond the exact range, and must still be within one
  // cube. A longer edge only adds stars to test, so a short range over a
  // wide walk takes the edge that keeps the grid to kMostCubesAnAxis.
  double low[3], high[3];
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = HUGE_VAL;
    high[axis] = -HUGE_VAL;
  }
  for (const WalkEntry& entry : walk_) {
    const double at[3] = {entry.x, entry.y, entry.z};
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], at[axis]);
      high[axis] = std::max(high[axis], at[axis]);
    }
  }
  cubeEdge_ = static_cast<double>(jumpRange_) * 1.001 + 1e-3;
  for (int axis = 0; axis < 3; ++axis) {
    cubeEdge_ = std::max(cubeEdge_, (high[axis] - low[axis]) / static_cast<double>(kMostCubesAnAxis - 2));
  }
  for (int axis = 0; axis < 3; ++axis) {
    gridLow_[axis] = static_cast<int64_t>(std::floor(low[axis] / cubeEdge_));
    gridSize_[axis] = static_cast<int64_t>(std::floor(high[axis] / cubeEdge_)) - gridLow_[axis] + 1;
  }
  // A cube is numbered x fastest; a counting sort by cube keeps the walk's
  // order within each cube.
  const uint32_t cubes = static_cast<uint32_t>(gridSize_[0] * gridSize_[1] * gridSize_[2]);
  cubeStarts_.assign(cubes + 1, 0);
  std::vector<uint32_t> cubeOf(walk_.size());
  for (uint32_t i = 0; i < walk_.size(); ++i) {
    const WalkEntry& entry = walk_[i];
    cubeOf[i] = static_cast<uint32_t>(
        ((CubeOf(entry.z) - gridLow_[2]) * gridSize_[1] + (CubeOf(entry.y) - gridLow_[1])) * gridSize_[0] +
        (CubeOf(entry.x) - gridLow_[0]));
    ++cubeStarts_[cubeOf[i] + 1];
  }
  for (uint32_t cube = 0; cube < cubes; ++cube) cubeStarts_[cube + 1] += cubeStarts_[cube];
  grid_.resize(walk_.size());
  std::vector<uint32_t> next(cubeStarts_.begin(), cubeStarts_.end() - 1);
  for (uint32_t i = 0; i < walk_.size(); ++i) {
    const WalkEntry& entry = walk_[i];
    grid_[next[cubeOf[i]]++] = {entry.x, entry.y, entry.z, i};
  }
  // Every star the search can reach has a record at most once.
  records_.reserve(walk_.size());
}

void MapRouteSearch::CollectNeighbours(const oVector4& centre) {
  if (!indexed_ && octree_.AllNodesGenerated()) BuildWalkIndex();
  if (!indexed_) {
    held_.clear();
    for (OctreeEntryIterator<octree_walk::Points> it(octree_); !it.Done(); it.Advance()) {
      const OctreePointEntry& entry = it.Current();
      if (!entry.request) continue;
      const oVector4 position(entry.x, entry.y, entry.z, 0.0f);
      if (Within(position, centre, jumpRange_)) held_.push_back(entry.request);
    }
    for (const SystemRequestRef& request : held_) candidates_.push_back(&request);
    return;
  }
  // A star within the range lies in the centre's cube or a neighbour.
  gathered_.clear();
  const int64_t cx = CubeOf(centre.x()) - gridLow_[0];
  const int64_t cy = CubeOf(centre.y()) - gridLow_[1];
  const int64_t cz = CubeOf(centre.z()) - gridLow_[2];
  const float rangeSquared = jumpRange_ * jumpRange_;
  const float px = centre.x(), py = centre.y(), pz = centre.z();
  for (int64_t dz = -1; dz <= 1; ++dz) {
    for (int64_t dy = -1; dy <= 1; ++dy) {
      // The row's three cubes are one run of the grid.
      const int64_t y = cy + dy, z = cz + dz;
      if (cubeStarts_.empty() || y < 0 || y >= gridSize_[1] || z < 0 || z >= gridSize_[2]) continue;
      const int64_t x0 = std::max<int64_t>(cx - 1, 0), x1 = std::min<int64_t>(cx + 1, gridSize_[0] - 1);
      if (x0 > x1) continue;
      const int64_t row = (z * gridSize_[1] + y) * gridSize_[0];
      const uint32_t begin = cubeStarts_[row + x0], end = cubeStarts_[row + x1 + 1];
      for (uint32_t i = begin; i < end; ++i) {
        const GridEntry& entry = grid_[i];
        // As Within: the same sums in the same order.
        const float ex = entry.x - px, ey = entry.y - py, ez = entry.z - pz;
        if (ex * ex + ey * ey + ez * ez < rangeSquared) gathered_.push_back(entry.walk);
      }
    }
  }
  std::sort(gathered_.begin(), gathered_.end());
  for (uint32_t index : gathered_) candidates_.push_back(&walk_[index].request);
}

void MapRouteSearch::Relax(const SystemRequestRef& star, SystemAddress predecessor, float cost, float secondCost) {
  const auto [found, added] = records_.try_emplace(star.GetAddress().Value());
  Record& record = found->second;
  if (!added) {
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
  record.star = star;
  record.predecessor = predecessor;
  record.cost = cost;
  record.secondCost = secondCost;
  record.open = true;
  record.heapIndex = static_cast<uint32_t>(heap_.size());
  heap_.push_back({star.GetAddress(), cost, &record});
  SiftUp(static_cast<uint32_t>(heap_.size() - 1));
}

void MapRouteSearch::Place(uint32_t index, const HeapEntry& entry) {
  heap_[index] = entry;
  entry.record->heapIndex = index;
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
