#include "engine/physics/hash_grid.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/body_group.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/child_proxy.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace {

constexpr uint32_t kHandleGrowth = 1024;
constexpr uint32_t kEntryGrowth = 1024;
constexpr uint32_t kInitialCellEntries = 8;
// The largest float below 2^31: quantised and cell coordinates stay strictly
// inside the integer range, clear of the sentinels.
constexpr float kIntLimit = 2147483520.0f;

GridEndpoint* AllocEndpoints(uint32_t capacity) {
  const size_t perAxis = 2u * static_cast<size_t>(capacity) + 2u;
  return static_cast<GridEndpoint*>(EngineHeapAlloc(16, 3 * perAxis * sizeof(GridEndpoint), 0));
}

void SetAxes(GridCell* cell, GridEndpoint* block) {
  const size_t perAxis = 2u * static_cast<size_t>(cell->capacity) + 2u;
  for (int a = 0; a < 3; ++a) cell->axes[a] = block + perAxis * static_cast<size_t>(a);
}

bool InIntRange(float v) { return v > -kIntLimit && v < kIntLimit; }

}  // namespace

// ---------------------------------------------------------------------------
// Cells.

bool GridCell::OverlapsOn(const GridEntry& a, const GridEntry& b, int axis) const {
  return a.position[2 * axis] < b.position[2 * axis + 1] && b.position[2 * axis] < a.position[2 * axis + 1];
}

bool GridCell::Grow(uint32_t newCapacity) {
  GridEndpoint* block = AllocEndpoints(newCapacity);
  if (block == nullptr) return false;
  const size_t used = 2u * static_cast<size_t>(count) + 2u;
  GridEndpoint* old = axes[0];
  GridEndpoint* oldAxes[3] = {axes[0], axes[1], axes[2]};
  capacity = newCapacity;
  SetAxes(this, block);
  for (int a = 0; a < 3; ++a) std::memcpy(axes[a], oldAxes[a], used * sizeof(GridEndpoint));
  EngineHeapFree(old);
  return true;
}

void GridCell::AddEntry(int32_t entryIndex, GridEntry* entry, const GridBox& box) {
  const uint32_t top = 2 * count + 1;  // the high sentinel
  for (int a = 0; a < 3; ++a) {
    GridEndpoint* arr = axes[a];
    const int32_t lo = box.min[a];
    const int32_t hi = box.max[a];
    arr[top + 2] = arr[top];
    uint32_t j = top - 1;
    // Endpoints above the new max move up by two.
    while (j > 0 && arr[j].value > hi) {
      arr[j + 2] = arr[j];
      grid->Entry(arr[j].owner).position[2 * a + arr[j].isMax] = j + 2;
      --j;
    }
    const uint32_t maxAt = j + 2;
    // Those between move up by one; equal-valued max endpoints go above the
    // new min, so touching boxes overlap.
    while (j > 0 && (arr[j].value > lo || (arr[j].value == lo && arr[j].isMax != 0))) {
      arr[j + 1] = arr[j];
      grid->Entry(arr[j].owner).position[2 * a + arr[j].isMax] = j + 1;
      --j;
    }
    const uint32_t minAt = j + 1;
    arr[minAt] = {lo, entryIndex, 0};
    arr[maxAt] = {hi, entryIndex, 1};
    entry->position[2 * a] = minAt;
    entry->position[2 * a + 1] = maxAt;
  }
  ++count;
}

void GridCell::FindNewPairs(int32_t entryIndex) {
  const GridEntry& e = grid->Entry(entryIndex);
  const GridEndpoint* xs = axes[0];
  for (uint32_t i = 1; i < e.position[1]; ++i) {
    if (xs[i].isMax != 0 || xs[i].owner == entryIndex) continue;
    const GridEntry& other = grid->Entry(xs[i].owner);
    if (other.position[1] > e.position[0] && OverlapsOn(e, other, 1) && OverlapsOn(e, other, 2)) {
      grid->PairStarted(e.proxy, other.proxy);
    }
  }
}

void GridCell::SortMinDown(int axis, int32_t entryIndex) {
  GridEntry& e = grid->Entry(entryIndex);
  GridEndpoint* arr = axes[axis];
  uint32_t i = e.position[2 * axis];
  const GridEndpoint moving = arr[i];
  const int b = (axis + 1) % 3;
  const int c = (axis + 2) % 3;
  while (arr[i - 1].value > moving.value || (arr[i - 1].value == moving.value && arr[i - 1].isMax != 0)) {
    const GridEndpoint n = arr[i - 1];
    GridEntry& other = grid->Entry(n.owner);
    arr[i] = n;
    other.position[2 * axis + n.isMax] = i;
    --i;
    if (n.isMax != 0 && OverlapsOn(e, other, b) && OverlapsOn(e, other, c)) grid->PairStarted(e.proxy, other.proxy);
  }
  arr[i] = moving;
  e.position[2 * axis] = i;
}

void GridCell::SortMaxUp(int axis, int32_t entryIndex) {
  GridEntry& e = grid->Entry(entryIndex);
  GridEndpoint* arr = axes[axis];
  uint32_t i = e.position[2 * axis + 1];
  const GridEndpoint moving = arr[i];
  const int b = (axis + 1) % 3;
  const int c = (axis + 2) % 3;
  while (arr[i + 1].value < moving.value || (arr[i + 1].value == moving.value && arr[i + 1].isMax == 0)) {
    const GridEndpoint n = arr[i + 1];
    GridEntry& other = grid->Entry(n.owner);
    arr[i] = n;
    other.position[2 * axis + n.isMax] = i;
    ++i;
    if (n.isMax == 0 && OverlapsOn(e, other, b) && OverlapsOn(e, other, c)) grid->PairStarted(e.proxy, other.proxy);
  }
  arr[i] = moving;
  e.position[2 * axis + 1] = i;
}

void GridCell::SortMinUp(int axis, int32_t entryIndex) {
  GridEntry& e = grid->Entry(entryIndex);
  GridEndpoint* arr = axes[axis];
  uint32_t i = e.position[2 * axis];
  const GridEndpoint moving = arr[i];
  const int b = (axis + 1) % 3;
  const int c = (axis + 2) % 3;
  while (arr[i + 1].value < moving.value) {
    const GridEndpoint n = arr[i + 1];
    GridEntry& other = grid->Entry(n.owner);
    arr[i] = n;
    other.position[2 * axis + n.isMax] = i;
    ++i;
    if (n.isMax != 0 && OverlapsOn(e, other, b) && OverlapsOn(e, other, c)) grid->PairEnded(e.proxy, other.proxy);
  }
  arr[i] = moving;
  e.position[2 * axis] = i;
}

void GridCell::SortMaxDown(int axis, int32_t entryIndex) {
  GridEntry& e = grid->Entry(entryIndex);
  GridEndpoint* arr = axes[axis];
  uint32_t i = e.position[2 * axis + 1];
  const GridEndpoint moving = arr[i];
  const int b = (axis + 1) % 3;
  const int c = (axis + 2) % 3;
  while (arr[i - 1].value > moving.value) {
    const GridEndpoint n = arr[i - 1];
    GridEntry& other = grid->Entry(n.owner);
    arr[i] = n;
    other.position[2 * axis + n.isMax] = i;
    --i;
    if (n.isMax == 0 && OverlapsOn(e, other, b) && OverlapsOn(e, other, c)) grid->PairEnded(e.proxy, other.proxy);
  }
  arr[i] = moving;
  e.position[2 * axis + 1] = i;
}

void GridCell::UpdateEntry(int32_t entryIndex, const GridBox& box) {
  GridEntry& e = grid->Entry(entryIndex);
  for (int a = 0; a < 3; ++a) {
    GridEndpoint* arr = axes[a];
    const int32_t oldMin = arr[e.position[2 * a]].value;
    const int32_t oldMax = arr[e.position[2 * a + 1]].value;
    arr[e.position[2 * a]].value = box.min[a];
    arr[e.position[2 * a + 1]].value = box.max[a];
    if (box.min[a] < oldMin) SortMinDown(a, entryIndex);
    if (box.max[a] > oldMax) SortMaxUp(a, entryIndex);
    if (box.min[a] > oldMin) SortMinUp(a, entryIndex);
    if (box.max[a] < oldMax) SortMaxDown(a, entryIndex);
  }
}

void GridCell::RemoveEntryPairs(int32_t entryIndex) {
  const GridEntry& e = grid->Entry(entryIndex);
  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (e.position[2 * a] > e.position[2 * axis]) axis = a;
  }
  const GridEndpoint* arr = axes[axis];
  for (uint32_t i = 1; i < e.position[2 * axis + 1]; ++i) {
    if (arr[i].isMax != 0 || arr[i].owner == entryIndex) continue;
    const GridEntry& other = grid->Entry(arr[i].owner);
    if (OverlapsOn(e, other, 0) && OverlapsOn(e, other, 1) && OverlapsOn(e, other, 2)) {
      grid->PairEnded(e.proxy, other.proxy);
    }
  }
}

void GridCell::RemoveEntry(int32_t entryIndex) {
  const GridEntry& e = grid->Entry(entryIndex);
  const uint32_t top = 2 * count + 1;
  for (int a = 0; a < 3; ++a) {
    GridEndpoint* arr = axes[a];
    const uint32_t lo = e.position[2 * a];
    const uint32_t hi = e.position[2 * a + 1];
    uint32_t out = lo;
    for (uint32_t i = lo + 1; i < top; ++i) {
      if (i == hi) continue;
      arr[out] = arr[i];
      grid->Entry(arr[i].owner).position[2 * a + arr[i].isMax] = out;
      ++out;
    }
    arr[out] = {INT_MAX, -1, 1};
  }
  --count;
}

// ---------------------------------------------------------------------------
// The grid.

HashGrid::HashGrid(oVector4 cellSize, BodyGroup* ownerGroup)
    : scale_(16.0f, 16.0f, 16.0f, 1.0f),
      inverseScale_(1.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f, 1.0f),
      halfCell_(cellSize.x() * 0.5f, cellSize.y() * 0.5f, cellSize.z() * 0.5f, 0.0f),
      cellSize_(cellSize.x(), cellSize.y(), cellSize.z(), 0.0f),
      inverseCell_(1.0f / cellSize.x(), 1.0f / cellSize.y(), 1.0f / cellSize.z(), 0.0f),
      ownerGroup_(ownerGroup) {
  buckets_ = static_cast<int32_t*>(EngineHeapAlloc(16, cellCapacity_ * sizeof(int32_t), 0));
  nextCell_ = static_cast<int32_t*>(EngineHeapAlloc(16, cellCapacity_ * sizeof(int32_t), 0));
  cells_ = static_cast<GridCell**>(EngineHeapAlloc(16, cellCapacity_ * sizeof(GridCell*), 0));
  ENGINE_ASSERT(buckets_ != nullptr && nextCell_ != nullptr && cells_ != nullptr);
  for (uint32_t i = 0; i < cellCapacity_; ++i) buckets_[i] = -1;
  GrowHandles();
  GrowEntries();
  GrowEntries();
}

HashGrid::~HashGrid() {
  for (uint32_t i = 0; i < cellCount_; ++i) {
    EngineHeapFree(cells_[i]->axes[0]);
    delete cells_[i];
  }
  EngineHeapFree(buckets_);
  EngineHeapFree(nextCell_);
  EngineHeapFree(cells_);
  handles_.Free();
  entries_.Free();
  updateList_.Free();
  deferredGroups_.Free();
}

uint32_t HashGrid::CellHash(int32_t x, int32_t y, int32_t z) {
  return (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
         (static_cast<uint32_t>(z) * 83492791u);
}

void HashGrid::GrowHandles() {
  const uint32_t base = handles_.Count();
  handles_.Resize(base + kHandleGrowth, GridHandle{-1, -1});
  for (uint32_t i = base + kHandleGrowth; i-- > base;) {
    handles_[i] = {-1, freeHandle_};
    freeHandle_ = static_cast<int32_t>(i);
  }
}

void HashGrid::GrowEntries() {
  const uint32_t base = entries_.Count();
  entries_.Resize(base + kEntryGrowth, GridEntry{});
  for (uint32_t i = base + kEntryGrowth; i-- > base;) {
    entries_[i] = GridEntry{nullptr, nullptr, {0, 0, 0, 0, 0, 0}, freeEntry_};
    freeEntry_ = static_cast<int32_t>(i);
  }
}

int32_t HashGrid::TakeEntry() {
  if (freeEntry_ < 0) GrowEntries();
  const int32_t index = freeEntry_;
  freeEntry_ = entries_[static_cast<uint32_t>(index)].next;
  return index;
}

GridCell* HashGrid::FindCell(int32_t x, int32_t y, int32_t z) const {
  for (int32_t i = buckets_[CellHash(x, y, z) % modulus_]; i >= 0; i = nextCell_[i]) {
    GridCell* cell = cells_[i];
    if (cell->x == x && cell->y == y && cell->z == z) return cell;
  }
  return nullptr;
}

GridCell* HashGrid::FindOrCreateCell(int32_t x, int32_t y, int32_t z) {
  if (GridCell* found = FindCell(x, y, z)) return found;
  auto* cell = new GridCell{this, x, y, z, kInitialCellEntries, 0, {nullptr, nullptr, nullptr}};
  GridEndpoint* block = AllocEndpoints(kInitialCellEntries);
  ENGINE_ASSERT(block != nullptr);
  SetAxes(cell, block);
  for (int a = 0; a < 3; ++a) {
    cell->axes[a][0] = {INT_MIN, -1, 0};
    cell->axes[a][1] = {INT_MAX, -1, 1};
  }
  if (cellCount_ == cellCapacity_) {
    const uint32_t capacity = cellCapacity_ * 2;
    auto* buckets = static_cast<int32_t*>(EngineHeapAlloc(16, capacity * sizeof(int32_t), 0));
    auto* next = static_cast<int32_t*>(EngineHeapAlloc(16, capacity * sizeof(int32_t), 0));
    auto* cells = static_cast<GridCell**>(EngineHeapAlloc(16, capacity * sizeof(GridCell*), 0));
    ENGINE_ASSERT(buckets != nullptr && next != nullptr && cells != nullptr);
    std::memcpy(cells, cells_, cellCount_ * sizeof(GridCell*));
    EngineHeapFree(buckets_);
    EngineHeapFree(nextCell_);
    EngineHeapFree(cells_);
    buckets_ = buckets;
    nextCell_ = next;
    cells_ = cells;
    cellCapacity_ = capacity;
    modulus_ = capacity - 1;
    for (uint32_t i = 0; i < capacity; ++i) buckets_[i] = -1;
    for (uint32_t i = 0; i < cellCount_; ++i) {
      const uint32_t bucket = CellHash(cells_[i]->x, cells_[i]->y, cells_[i]->z) % modulus_;
      nextCell_[i] = buckets_[bucket];
      buckets_[bucket] = static_cast<int32_t>(i);
    }
  }
  const uint32_t index = cellCount_++;
  cells_[index] = cell;
  const uint32_t bucket = CellHash(x, y, z) % modulus_;
  nextCell_[index] = buckets_[bucket];
  buckets_[bucket] = static_cast<int32_t>(index);
  return cell;
}

void HashGrid::DeleteCell(GridCell* cell) {
  int32_t* link = &buckets_[CellHash(cell->x, cell->y, cell->z) % modulus_];
  while (*link >= 0 && cells_[*link] != cell) link = &nextCell_[*link];
  if (*link < 0) return;
  const int32_t index = *link;
  *link = nextCell_[index];
  EngineHeapFree(cell->axes[0]);
  delete cell;
  const int32_t last = static_cast<int32_t>(cellCount_ - 1);
  if (index != last) {
    GridCell* moved = cells_[last];
    int32_t* named = &buckets_[CellHash(moved->x, moved->y, moved->z) % modulus_];
    while (*named != last) named = &nextCell_[*named];
    *named = index;
    cells_[index] = moved;
    nextCell_[index] = nextCell_[last];
  }
  --cellCount_;
}

bool HashGrid::Placeable(const oAabb& box) const {
  for (int a = 0; a < 3; ++a) {
    const float lo = box.min.Lane(a);
    const float hi = box.max.Lane(a);
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return false;
    if (!InIntRange(lo * scale_.Lane(a)) || !InIntRange(hi * scale_.Lane(a))) return false;
    if (!InIntRange((lo - halfCell_.Lane(a)) * inverseCell_.Lane(a)) ||
        !InIntRange((hi - halfCell_.Lane(a)) * inverseCell_.Lane(a))) {
      return false;
    }
  }
  return true;
}

bool HashGrid::ComputeRanges(const oAabb& box, GridBox* quantised, GridBox* cells) const {
  for (int a = 0; a < 3; ++a) {
    const float lo = box.min.Lane(a);
    const float hi = box.max.Lane(a);
    quantised->min[a] = static_cast<int32_t>(std::floor(lo * scale_.Lane(a)));
    quantised->max[a] = static_cast<int32_t>(std::floor(hi * scale_.Lane(a)));
    cells->min[a] = static_cast<int32_t>(std::floor((lo - halfCell_.Lane(a)) * inverseCell_.Lane(a)));
    cells->max[a] = static_cast<int32_t>(std::floor((hi - halfCell_.Lane(a)) * inverseCell_.Lane(a)));
  }
  // Cap the cells one object may cover: shrink the longest axis until the
  // count fits.
  bool capped = false;
  for (;;) {
    uint64_t n = 1;
    int longest = 0;
    int64_t longestSpan = 0;
    for (int a = 0; a < 3; ++a) {
      const int64_t span = static_cast<int64_t>(cells->max[a]) - cells->min[a] + 1;
      n *= static_cast<uint64_t>(span);
      if (span > longestSpan) {
        longestSpan = span;
        longest = a;
      }
      if (n > kMaxCellsPerProxy) n = kMaxCellsPerProxy + 1;
    }
    if (n <= kMaxCellsPerProxy) break;
    capped = true;
    uint64_t rest = 1;
    for (int a = 0; a < 3; ++a) {
      if (a != longest) rest *= static_cast<uint64_t>(static_cast<int64_t>(cells->max[a]) - cells->min[a] + 1);
    }
    int64_t allowed = rest >= kMaxCellsPerProxy ? 1 : static_cast<int64_t>(kMaxCellsPerProxy / rest);
    if (allowed >= longestSpan) allowed = longestSpan - 1;
    cells->max[longest] = static_cast<int32_t>(cells->min[longest] + allowed - 1);
  }
  return !capped;
}

void HashGrid::PairStarted(Body* a, Body* b) {
  if (cache_ == nullptr || a == b) return;
  const uint32_t ka = a->ObjectKind();
  const uint32_t kb = b->ObjectKind();
  if (ka == kKindBody && kb == kKindBody) {
    if (a->GetCollisionFilter().Meets(b->GetCollisionFilter())) cache_->AddPair(a, b);
  } else if (ka == kKindChildProxy && kb == kKindChildProxy) {
    const auto* pa = static_cast<const ChildProxy*>(a);
    const auto* pb = static_cast<const ChildProxy*>(b);
    if (pa->groupKey == pb->groupKey) return;
    if (pa->ownerBody->GetCollisionFilter().Meets(pb->ownerBody->GetCollisionFilter())) cache_->AddPair(a, b);
  } else if (ka == kKindGroup && kb == kKindGroup) {
    BodyGroup* recorder = BodyGroup::Recorder(static_cast<BodyGroup*>(a), static_cast<BodyGroup*>(b));
    recorder->RecordGroupOverlap(static_cast<BodyGroup*>(recorder == a ? b : a));
  } else if ((ka == kKindGroup && kb == kKindBody) || (ka == kKindBody && kb == kKindGroup)) {
    auto* group = static_cast<BodyGroup*>(ka == kKindGroup ? a : b);
    Body* object = ka == kKindGroup ? b : a;
    if (ChildProxy* mirror = group->RecordOverlap(object)) object->overlappedGroups.Insert(group, mirror);
  }
}

void HashGrid::PairEnded(Body* a, Body* b) {
  if (cache_ == nullptr || a == b) return;
  const uint32_t ka = a->ObjectKind();
  const uint32_t kb = b->ObjectKind();
  if (ka == kKindBody && kb == kKindBody) {
    cache_->RemovePair(a, b);
  } else if (ka == kKindChildProxy && kb == kKindChildProxy) {
    if (static_cast<const ChildProxy*>(a)->groupKey != static_cast<const ChildProxy*>(b)->groupKey) {
      cache_->RemovePair(a, b);
    }
  } else if (ka == kKindGroup && kb == kKindGroup) {
    BodyGroup* recorder = BodyGroup::Recorder(static_cast<BodyGroup*>(a), static_cast<BodyGroup*>(b));
    recorder->DropGroupOverlap(static_cast<BodyGroup*>(recorder == a ? b : a));
  } else if ((ka == kKindGroup && kb == kKindBody) || (ka == kKindBody && kb == kKindGroup)) {
    auto* group = static_cast<BodyGroup*>(ka == kKindGroup ? a : b);
    Body* object = ka == kKindGroup ? b : a;
    if (group->DropOverlap(object)) object->overlappedGroups.EraseKey(group);
  }
}

void HashGrid::AddToCell(Body* proxy, int32_t x, int32_t y, int32_t z, const GridBox& quantised) {
  GridCell* cell = FindOrCreateCell(x, y, z);
  const int32_t index = TakeEntry();
  GridHandle& handle = handles_[static_cast<uint32_t>(proxy->gridHandle)];
  GridEntry& entry = entries_[static_cast<uint32_t>(index)];
  entry.proxy = proxy;
  entry.cell = cell;
  entry.next = handle.firstEntry;
  handle.firstEntry = index;
  if (cell->count == cell->capacity) {
    const bool grown = cell->Grow(cell->capacity * 2);
    ENGINE_ASSERT(grown);
  }
  cell->AddEntry(index, &entry, quantised);
  cell->FindNewPairs(index);
}

void HashGrid::InsertProxy(Body* proxy, const oAabb& box) {
  if (freeHandle_ < 0) GrowHandles();
  const int32_t h = freeHandle_;
  freeHandle_ = handles_[static_cast<uint32_t>(h)].nextFree;
  handles_[static_cast<uint32_t>(h)] = {-1, -1};
  proxy->gridHandle = h;
  GridBox q;
  GridBox range;
  if (!ComputeRanges(box, &q, &range) && !cappedWarned_) {
    cappedWarned_ = true;
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA("Physics grid: an object covers too many cells; its cell range was cut"), nullptr);
  }
  for (int32_t x = range.min[0]; x <= range.max[0]; ++x) {
    for (int32_t y = range.min[1]; y <= range.max[1]; ++y) {
      for (int32_t z = range.min[2]; z <= range.max[2]; ++z) AddToCell(proxy, x, y, z, q);
    }
  }
}

void HashGrid::RemoveProxy(Body* proxy) {
  if (proxy->gridHandle < 0) return;
  GridHandle& handle = handles_[static_cast<uint32_t>(proxy->gridHandle)];
  int32_t last = -1;
  for (int32_t i = handle.firstEntry; i >= 0; i = entries_[static_cast<uint32_t>(i)].next) {
    GridCell* cell = entries_[static_cast<uint32_t>(i)].cell;
    if (cell->count < 2) {
      DeleteCell(cell);
    } else {
      cell->RemoveEntryPairs(i);
      cell->RemoveEntry(i);
    }
    entries_[static_cast<uint32_t>(i)].proxy = nullptr;
    entries_[static_cast<uint32_t>(i)].cell = nullptr;
    last = i;
  }
  if (last >= 0) {
    entries_[static_cast<uint32_t>(last)].next = freeEntry_;
    freeEntry_ = handle.firstEntry;
  }
  handle = {-1, freeHandle_};
  freeHandle_ = proxy->gridHandle;
  proxy->gridHandle = -1;
}

void HashGrid::MoveProxy(Body* proxy, const oAabb& box) {
  if (proxy->gridHandle < 0) return;
  GridBox q;
  GridBox range;
  if (!ComputeRanges(box, &q, &range) && !cappedWarned_) {
    cappedWarned_ = true;
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA("Physics grid: an object covers too many cells; its cell range was cut"), nullptr);
  }
  GridBox kept = {{INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN}};
  GridHandle& handle = handles_[static_cast<uint32_t>(proxy->gridHandle)];
  int32_t* link = &handle.firstEntry;
  while (*link >= 0) {
    const int32_t i = *link;
    GridEntry& entry = entries_[static_cast<uint32_t>(i)];
    GridCell* cell = entry.cell;
    const int32_t c[3] = {cell->x, cell->y, cell->z};
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && c[a] >= range.min[a] && c[a] <= range.max[a];
    if (inside) {
      cell->UpdateEntry(i, q);
      for (int a = 0; a < 3; ++a) {
        if (c[a] < kept.min[a]) kept.min[a] = c[a];
        if (c[a] > kept.max[a]) kept.max[a] = c[a];
      }
      link = &entry.next;
      continue;
    }
    if (cell->count > 1) {
      cell->UpdateEntry(i, q);
      cell->RemoveEntry(i);
    } else {
      DeleteCell(cell);
    }
    *link = entry.next;
    entry = GridEntry{nullptr, nullptr, {0, 0, 0, 0, 0, 0}, freeEntry_};
    freeEntry_ = i;
  }
  for (int32_t x = range.min[0]; x <= range.max[0]; ++x) {
    for (int32_t y = range.min[1]; y <= range.max[1]; ++y) {
      for (int32_t z = range.min[2]; z <= range.max[2]; ++z) {
        if (x >= kept.min[0] && x <= kept.max[0] && y >= kept.min[1] && y <= kept.max[1] && z >= kept.min[2] &&
            z <= kept.max[2]) {
          continue;
        }
        AddToCell(proxy, x, y, z, q);
      }
    }
  }
}

void HashGrid::NoteUnplaceable(Body* object) {
  if (unplaceable_.Insert(object, 0).inserted) {
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA("Physics grid: a body with unusable bounds is kept out until they are usable again"),
                    nullptr);
  }
}

bool HashGrid::ChildProxyBox(Body* proxy, oAabb* box) const {
  if (ownerGroup_ == nullptr || !ownerGroup_->MirrorBox(static_cast<ChildProxy*>(proxy)->ownerBody, box)) {
    return false;
  }
  return Placeable(*box);
}

bool HashGrid::Insert(Body* object) {
  if (object->ObjectKind() == kKindChildProxy) {
    oAabb box;
    if (!ChildProxyBox(object, &box)) return false;
    InsertProxy(object, box);
    return true;
  }
  if (object->ObjectKind() != kKindBody) return false;
  if (object->group != nullptr) {
    object->group->InsertMember(object, this);
    return true;
  }
  const oAabb& box = object->GetWorldBounds();
  if (!Placeable(box)) {
    NoteUnplaceable(object);
    return false;
  }
  unplaceable_.Erase(object);
  InsertProxy(object, box);
  return true;
}

void HashGrid::Remove(Body* object) {
  unplaceable_.Erase(object);
  if (object->ObjectKind() == kKindChildProxy) {
    RemoveProxy(object);
    return;
  }
  if (object->ObjectKind() != kKindBody) return;
  if (object->group != nullptr) {
    object->group->RemoveMember(object);
    return;
  }
  RemoveProxy(object);
}

void HashGrid::QueueMirrors(Body* object) {
  for (oTreeLink* link = object->overlappedGroups.Begin(); link != object->overlappedGroups.End();
       link = object->overlappedGroups.Next(link)) {
    auto* node = decltype(object->overlappedGroups)::AsNode(link);
    static_cast<BodyGroup*>(node->key)->QueueMirror(node->value);
  }
}

bool HashGrid::Move(Body* object) {
  if (object->ObjectKind() == kKindChildProxy) {
    oAabb box;
    if (!ChildProxyBox(object, &box)) {
      RemoveProxy(object);
      return false;
    }
    MoveProxy(object, box);
    return true;
  }
  if (object->ObjectKind() != kKindBody) return true;
  if (object->group != nullptr) {
    object->group->MoveMember(object);
    QueueMirrors(object);
    return true;
  }
  const oAabb& box = object->GetWorldBounds();
  if (!Placeable(box)) {
    RemoveProxy(object);
    NoteUnplaceable(object);
    return false;
  }
  MoveProxy(object, box);
  QueueMirrors(object);
  return true;
}

void HashGrid::Update() {
  for (uint32_t k = 0; k < updateList_.Count(); ++k) {
    Body* object = updateList_[k];
    const uint32_t f = object->objectFlags;
    if ((f & (0x10u | kObjectNoPairs)) != 0) {
      if ((f & 0x40u) != 0) Remove(object);
      object->objectFlags &= ~0x58u;
      if ((f & kObjectNoPairs) != 0) {
        unplaceable_.Erase(object);
        continue;
      }
    }
    if ((object->objectFlags & 0x40u) != 0) {
      if (!Move(object)) object->objectFlags &= ~0x40u;
    } else if (Insert(object)) {
      object->objectFlags |= 0x40u;
    }
    object->objectFlags &= ~0x08u;
  }
  updateList_.Clear();
  // Groups update their local grids after this grid (moved mirrors, new
  // and dropped overlaps); a local update never queues a group here.
  for (uint32_t k = 0; k < deferredGroups_.Count(); ++k) {
    BodyGroup* group = deferredGroups_[k];
    group->LocalGrid()->Update();
    group->objectFlags &= ~BodyGroup::kQueued;
  }
  deferredGroups_.Clear();
}

uint32_t HashGrid::EntryCount(const Body* proxy) const {
  if (proxy->gridHandle < 0) return 0;
  uint32_t n = 0;
  for (int32_t i = handles_[static_cast<uint32_t>(proxy->gridHandle)].firstEntry; i >= 0;
       i = entries_[static_cast<uint32_t>(i)].next) {
    ++n;
  }
  return n;
}

bool HashGrid::CheckInvariants() const {
  for (uint32_t c = 0; c < cellCount_; ++c) {
    const GridCell* cell = cells_[c];
    if (FindCell(cell->x, cell->y, cell->z) != cell) return false;
    const uint32_t top = 2 * cell->count + 1;
    for (int a = 0; a < 3; ++a) {
      const GridEndpoint* arr = cell->axes[a];
      if (arr[0].value != INT_MIN || arr[0].owner != -1 || arr[top].value != INT_MAX || arr[top].owner != -1) {
        return false;
      }
      for (uint32_t i = 1; i < top; ++i) {
        if (arr[i].value < arr[i - 1].value) return false;
        const GridEntry& e = entries_[static_cast<uint32_t>(arr[i].owner)];
        if (e.cell != cell || e.position[2 * a + arr[i].isMax] != i) return false;
      }
    }
  }
  return true;
}

}  // namespace oPhysics
