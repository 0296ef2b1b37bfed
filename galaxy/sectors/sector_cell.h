// SectorCell: one cell of the galaxy's octree with its star list, generated
// on demand from the cell's address, the density model and the star
// catalogue, always after its parent, so that every machine and every thread
// produces the same stars with the same indices. The list holds the
// catalogue stars of the cell first (in catalogue order), then the stars the
// cell generated.
//
// Cells are made and shared by the SectorCellCache; holders keep them alive
// with counted references (SectorCellRef). Generate runs on the calling
// thread; the state word is the only synchronisation: every field other than
// the reference count, the companions and the state is written by the
// generating thread before it stores state 4 and read by others only after
// they have seen it. A thread that finds another resolving the parent or
// generating spins (giving up its time slice each turn) until it is done;
// it runs no other job meanwhile, which would hold it past that.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/list_storage_pool.h"
#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"

class SectorCellCache;
struct OverrideRecord;

// A catalogue cluster's mass still to be placed around it, per level, copied
// by value into every child cell.
struct ClusterRecord {
  uint64_t budgets[8];  // 8.24 solar masses, by level
  int32_t x, y, z;      // centre, 1/32 LY
  int32_t radius;       // half extent; radius >> 10 is in 1/32 LY
};

class SectorCell {
 public:
  enum : int32_t { kNew = 0, kResolvingParent = 1, kParentKnown = 2, kGenerating = 3, kGenerated = 4 };

  SystemAddress Address() const { return address_; }
  uint32_t Level() const { return address_.CellLevel(); }
  SectorCell* Parent() const { return parent_; }
  int32_t State() const { return state_.load(std::memory_order_acquire); }

  // The star list (valid in state 4): the entry at index, null past the end.
  uint32_t StarCount() const { return stars_.count; }
  SectorStar* GetStar(uint32_t index) const {
    return index < stars_.count ? static_cast<SectorStar* const*>(stars_.storage.data)[index] : nullptr;
  }
  uint32_t GeneratedCount() const { return generated_.count; }
  uint32_t CatalogueIdCount() const { return ids_.count; }
  int32_t CatalogueId(uint32_t i) const { return static_cast<const int32_t*>(ids_.storage.data)[i]; }
  uint32_t LargeNebulaCount() const { return nebulae_.count; }
  SectorStar* LargeNebula(uint32_t i) const { return static_cast<SectorStar* const*>(nebulae_.storage.data)[i]; }
  // Share of the cell's mass that catalogue and generated stars of the cell
  // and its ancestors account for, 24 fraction bits, at most 1.0.
  uint64_t CoveredFraction() const { return covered_; }
  // Replaces the fields an authored record's mask names and sets the star's
  // overridden flag; a new name is copied into the resource arena.
  void ApplySystemOverride(SectorStar& star, const OverrideRecord& record);

  // Placement grid spacing, 1/64 LY.
  uint16_t GridStep() const { return gridStep_; }
  const oArray<ClusterRecord>& Clusters() const { return clusters_; }
  // The catalogue stars listed under a primary's id (a copy, taken under the
  // companion lock).
  std::vector<SectorStar*> Companions(int32_t primaryId) const;

  // Lock-free.
  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // Under the cache lock; the last release destroys the cell (and releases
  // its parent).
  void Release();
  // Brings the cell to state 4, generating its ancestors first; returns
  // early (state 2) only while a parent cannot be finished yet.
  void Generate();

 private:
  friend class SectorCellCache;
  struct OverrideRecord;
  friend class CellGeneration;

  struct List {
    ListStoragePool::Storage storage;
    uint32_t count = 0;
  };

  SectorCell(SectorCellCache* cache, SystemAddress address, SectorCell* parent);
  ~SectorCell();
  void AddCompanion(int32_t primaryId, SectorStar* star);
  bool HoldsCatalogueId(int32_t id) const;
  static void WaitWhileState(const std::atomic<int32_t>& state, int32_t value);

  std::atomic<int32_t> references_{0};
  SectorCellCache* cache_;
  SystemAddress address_;
  SectorCell* parent_;
  List stars_;      // SectorStar*
  List ids_;        // int32_t
  List generated_;  // SectorStar
  List nebulae_;    // SectorStar*
  // The offsets of the generated-kind stars (source 5), bin << 58 | x << 42
  // | y << 26 | z << 10, ascending, where the bin is the star's column of an
  // 8 x 8 split of the cell in x and y: the children's generation finds the
  // ancestor stars near them by their columns, then by x. With fewer than
  // kBinnedStars stars every bin is 0 and the cell is not binned.
  static constexpr uint32_t kOffsetBins = 8;
  static constexpr uint32_t kBinnedStars = 64;
  std::vector<uint64_t> byOffset_;
  bool binned_ = false;
  uint32_t binStarts_[kOffsetBins * kOffsetBins + 1] = {};  // run starts in byOffset_, when binned
  std::map<int32_t, std::vector<SectorStar*>> companions_;
  mutable oSpinLock companionLock_;
  uint64_t covered_ = 0;
  std::atomic<int32_t> state_;
  uint16_t gridStep_ = 0;
  oArray<ClusterRecord> clusters_;
};

// A counted reference to a cell.
class SectorCellRef {
 public:
  SectorCellRef() = default;
  explicit SectorCellRef(SectorCell* cell) : cell_(cell) {
    if (cell_) cell_->AddRef();
  }
  SectorCellRef(const SectorCellRef& other) : SectorCellRef(other.cell_) {}
  SectorCellRef(SectorCellRef&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
  SectorCellRef& operator=(const SectorCellRef& other) {
    if (other.cell_) other.cell_->AddRef();
    Reset();
    cell_ = other.cell_;
    return *this;
  }
  SectorCellRef& operator=(SectorCellRef&& other) noexcept {
    if (this != &other) {
      Reset();
      cell_ = other.cell_;
      other.cell_ = nullptr;
    }
    return *this;
  }
  ~SectorCellRef() { Reset(); }

  // Takes over a reference the caller already holds.
  static SectorCellRef Adopt(SectorCell* cell) {
    SectorCellRef ref;
    ref.cell_ = cell;
    return ref;
  }
  void Reset() {
    if (cell_) cell_->Release();
    cell_ = nullptr;
  }
  // Gives up the reference without releasing it (the caller keeps it).
  SectorCell* Detach() {
    SectorCell* cell = cell_;
    cell_ = nullptr;
    return cell;
  }
  SectorCell* Get() const { return cell_; }
  SectorCell* operator->() const { return cell_; }
  SectorCell& operator*() const { return *cell_; }
  explicit operator bool() const { return cell_ != nullptr; }

 private:
  SectorCell* cell_ = nullptr;
};

// Replaces the fields an authored record's mask names and sets the star's
// overridden flag; a new name is copied into the resource arena.
void ApplySystemOverride(SectorStar& star, const OverrideRecord& record);

// Placement grid spacing by population + 3 x level, 1/64 LY.
extern const uint16_t kCellGridSpacing[24];
// Population weights at a cell (each at most 32768) to 0, 1 or 2, drawing
// once from `draw`; -1 without a draw when all three are equal.
template <class Draw>
int32_t PickStellarPopulation(uint32_t w0, uint32_t w1, uint32_t w2, Draw&& draw);

template <class Draw>
int32_t PickStellarPopulation(uint32_t w0, uint32_t w1, uint32_t w2, Draw&& draw) {
  if (w0 == w1 && w1 == w2) return -1;
  const uint64_t total = uint64_t{w0} + w1 + w2;
  const uint64_t n[3] = {(uint64_t{w0} << 15) / total, (uint64_t{w1} << 15) / total, (uint64_t{w2} << 15) / total};
  int32_t s, m, l;
  if (n[0] < n[2] && n[0] < n[1]) {
    s = 0;
    m = n[2] < n[1] ? 2 : 1;
    l = n[2] < n[1] ? 1 : 2;
  } else if (n[2] < n[1]) {
    s = 2;
    m = n[0] < n[1] ? 0 : 1;
    l = n[0] < n[1] ? 1 : 0;
  } else {
    s = 1;
    m = n[2] < n[0] ? 2 : 0;
    l = n[2] < n[0] ? 0 : 2;
  }
  const uint64_t v = draw() & 0x7FFFu;
  if (v < n[s]) return s;
  if (v < n[m]) return m;
  return l;
}
