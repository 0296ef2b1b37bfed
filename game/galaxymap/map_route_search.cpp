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
  indexState_ = IndexState::kNone;
  walk_.clear();
  grid_.clear();
  cubeStarts_.clear();
  cubeNext_.clear();
  path_.clear();
  placed_ = 0;
  sortStep_ = 0;
  rootX_ = rootY_ = rootZ_ = 0;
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
  StartIndex();
}

void MapRouteSearch::Tick() {
  if (!ready_) {
    ready_ = octree_.AllNodesGenerated();
    return;
  }
  AdvanceIndex(kIndexStepsPerTick);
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
  const OctreePointEntry& candidate = *candidates_.back();
  const SystemRequestRef& star = candidate.request;
  if (star->State() == SystemRequest::kUnresolved) star.Resolve();
  if (star->State() == SystemRequest::kUnresolved) return false;
  // A request that settled without a star has no place to jump to.
  const bool hasStar = star->State() == SystemRequest::kResolved && star->Star() != nullptr;
  if (hasStar && star.GetAddress() != current_) {
    const oVector4 position(candidate.x, candidate.y, candidate.z, 0.0f);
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

void MapRouteSearch::StartIndex() {
  // Every star expanded is the origin or lies within the search radius of
  // it, so no star farther than radius + range (with a margin far above the
  // rounding of the float tests) is ever collected. Without a bound the
  // trees are descended for every expansion.
  if (!(jumpRange_ > 0.0f)) return;
  const double reach =
      (std::fabs(static_cast<double>(searchRadius_)) + static_cast<double>(jumpRange_)) * (1.0 + 1e-4) + 0.01;
  if (!std::isfinite(reach)) return;
  reachSquared_ = reach * reach;
  // The cube's edge a little above half the range: a star the float test
  // takes may lie a rounding beyond the exact range, and must still be
  // within two cubes (the 5 x 5 x 5 cubes around the centre hold about
  // half the stars to test that 3 x 3 x 3 cubes of the whole range would).
  // A longer edge only adds stars to test, so a short range over a wide
  // sphere takes the edge that keeps the grid to kMostCubesAnAxis.
  cubeEdge_ = std::max((static_cast<double>(jumpRange_) * 1.001 + 1e-3) * 0.5,
                       2.0 * reach / static_cast<double>(kMostCubesAnAxis - 2));
  const double at[3] = {originPosition_.x(), originPosition_.y(), originPosition_.z()};
  for (int axis = 0; axis < 3; ++axis) {
    gridLow_[axis] = static_cast<int64_t>(std::floor((at[axis] - reach) / cubeEdge_));
    gridSize_[axis] = static_cast<int64_t>(std::floor((at[axis] + reach) / cubeEdge_)) - gridLow_[axis] + 1;
  }
  // A cube's count goes to the slot after it, ready for the prefix sums.
  cubeStarts_.assign(static_cast<size_t>(gridSize_[0] * gridSize_[1] * gridSize_[2]) + 1, 0);
  indexState_ = IndexState::kWalking;
}

void MapRouteSearch::AdvanceIndex(uint32_t steps) {
  uint32_t used = 0;
  const double ox = originPosition_.x(), oy = originPosition_.y(), oz = originPosition_.z();
  const auto take = [&](GalaxyOctreeNode* node) {
    for (const OctreePointEntry& entry : node->points) {
      ++used;
      if (!entry.request) continue;
      const double dx = entry.x - ox, dy = entry.y - oy, dz = entry.z - oz;
      if (!(dx * dx + dy * dy + dz * dz <= reachSquared_)) continue;
      int64_t cube[3] = {CubeOf(entry.x) - gridLow_[0], CubeOf(entry.y) - gridLow_[1], CubeOf(entry.z) - gridLow_[2]};
      for (int axis = 0; axis < 3; ++axis) cube[axis] = std::clamp<int64_t>(cube[axis], 0, gridSize_[axis] - 1);
      const uint32_t index = static_cast<uint32_t>((cube[2] * gridSize_[1] + cube[1]) * gridSize_[0] + cube[0]);
      walk_.push_back({entry.x, entry.y, entry.z, index, &entry});
      ++cubeStarts_[index + 1];
    }
  };
  if (indexState_ == IndexState::kWalking) {
    // The trees in the order of the point walk: roots x fastest, each tree
    // in pre-order, a node not generated skipped with its subtree.
    octree_.Lock().LockShared();
    const uint32_t nx = octree_.ExtentX(), ny = octree_.ExtentY(), nz = octree_.ExtentZ();
    while (used < steps) {
      ++used;
      if (path_.empty()) {
        if (nx == 0 || ny == 0 || nz == 0 || rootZ_ >= nz) {
          indexState_ = IndexState::kSorting;
          break;
        }
        GalaxyOctreeNode* root = octree_.Root(rootX_, rootY_, rootZ_);
        if (++rootX_ == nx) {
          rootX_ = 0;
          if (++rootY_ == ny) {
            rootY_ = 0;
            ++rootZ_;
          }
        }
        if (!octree_walk::Ready(root)) continue;
        take(root);
        path_.push_back({root, 0});
        continue;
      }
      PathStep& top = path_.back();
      if (top.node->address.CellLevel() == 0 || top.nextChild == 8) {
        path_.pop_back();
        continue;
      }
      GalaxyOctreeNode* child = top.node->children[top.nextChild++];
      if (!octree_walk::Ready(child)) continue;
      take(child);
      path_.push_back({child, 0});
    }
    octree_.Lock().UnlockShared();
    return;
  }
  if (indexState_ == IndexState::kSorting) {
    // A counting sort by cube keeps the walk's order within each cube. Its
    // storage is made over Ticks of their own (each first touch of a page is
    // the system's work), the entries placed in the next.
    switch (sortStep_++) {
      case 0:
        for (size_t cube = 1; cube < cubeStarts_.size(); ++cube) cubeStarts_[cube] += cubeStarts_[cube - 1];
        cubeNext_.assign(cubeStarts_.begin(), cubeStarts_.end() - 1);
        return;
      case 1:
        grid_.resize(walk_.size());
        return;
      default:
        // Every star the search can reach has a record at most once.
        records_.reserve(walk_.size());
        placed_ = 0;
        indexState_ = IndexState::kPlacing;
        return;
    }
  }
  if (indexState_ != IndexState::kPlacing) return;
  for (; placed_ < walk_.size() && used < steps; ++placed_, ++used) {
    const WalkEntry& entry = walk_[placed_];
    grid_[cubeNext_[entry.cube]++] = {entry.x, entry.y, entry.z, placed_};
  }
  if (placed_ < walk_.size()) return;
  cubeNext_ = std::vector<uint32_t>();
  indexState_ = IndexState::kDone;
}

int64_t MapRouteSearch::CubeOf(float v) const {
  return static_cast<int64_t>(std::floor(static_cast<double>(v) / cubeEdge_));
}

void MapRouteSearch::DescendNeighbours(GalaxyOctreeNode* node, const oVector4& centre, double reachSquared) {
  if (!octree_walk::Ready(node)) return;
  // A star lies in its cell's closed box: a box beyond the range (with a
  // margin far above the float test's rounding) holds none of the
  // candidates, nor do its children's, which lie inside it.
  oVector4 low, high;
  octree_walk::CellBox(node->address, 0.0f, &low, &high);
  const double at[3] = {centre.x(), centre.y(), centre.z()};
  const double from[3] = {low.x(), low.y(), low.z()}, to[3] = {high.x(), high.y(), high.z()};
  double gap = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = std::max({from[axis] - at[axis], at[axis] - to[axis], 0.0});
    gap += d * d;
  }
  if (gap > reachSquared) return;
  for (const OctreePointEntry& entry : node->points) {
    if (!entry.request) continue;
    if (Within(oVector4(entry.x, entry.y, entry.z, 0.0f), centre, jumpRange_)) candidates_.push_back(&entry);
  }
  if (node->address.CellLevel() == 0) return;
  for (GalaxyOctreeNode* child : node->children) DescendNeighbours(child, centre, reachSquared);
}

void MapRouteSearch::CollectNeighbours(const oVector4& centre) {
  if (indexState_ != IndexState::kDone) {
    const double reach = std::fabs(static_cast<double>(jumpRange_)) * (1.0 + 1e-4) + 0.01;
    octree_.Lock().LockShared();
    const uint32_t nx = octree_.ExtentX(), ny = octree_.ExtentY(), nz = octree_.ExtentZ();
    for (uint32_t z = 0; z < nz; ++z) {
      for (uint32_t y = 0; y < ny; ++y) {
        for (uint32_t x = 0; x < nx; ++x) DescendNeighbours(octree_.Root(x, y, z), centre, reach * reach);
      }
    }
    octree_.Lock().UnlockShared();
    return;
  }
  // A star within the range lies at most two cubes from the centre's.
  gathered_.clear();
  const int64_t cx = CubeOf(centre.x()) - gridLow_[0];
  const int64_t cy = CubeOf(centre.y()) - gridLow_[1];
  const int64_t cz = CubeOf(centre.z()) - gridLow_[2];
  const float rangeSquared = jumpRange_ * jumpRange_;
  const float px = centre.x(), py = centre.y(), pz = centre.z();
  for (int64_t dz = -2; dz <= 2; ++dz) {
    for (int64_t dy = -2; dy <= 2; ++dy) {
      // The row's five cubes are one run of the grid.
      const int64_t y = cy + dy, z = cz + dz;
      if (y < 0 || y >= gridSize_[1] || z < 0 || z >= gridSize_[2]) continue;
      const int64_t x0 = std::max<int64_t>(cx - 2, 0), x1 = std::min<int64_t>(cx + 2, gridSize_[0] - 1);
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
  for (uint32_t index : gathered_) candidates_.push_back(walk_[index].entry);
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
