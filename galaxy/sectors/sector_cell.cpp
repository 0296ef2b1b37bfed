/*
 * Fills one galaxy cell with its catalogue stars and with stars drawn from a generator seeded by
 * the cell's address. SectorCell::Generate settles the parent, has it generated first, and lets
 * one thread win the right to run a CellGeneration while others wait. The run works out how much
 * mass the ancestors left over, takes in the catalogue entries, blocks the grid slots that
 * ancestor stars overlap, and adds stars until the mass, the index range or the grid gives out.
 * Its steps share one random stream, one grid and one growing record list, so their order is part
 * of the result. Finish then copies the working lists into the cache's pools, where descendants
 * read them without a lock once the state says generated.
 */
#include "galaxy/sectors/sector_cell.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/data/star_data.h"
#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/stellar_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/serialisation/random.h"

// Indexed by population + 3 * level, three entries a level. Half of an entry is the edge of one
// placement slot in 1/32 LY: level 2 with population 1 reads index 7, 128, so a slot is 64 units
// or 2 LY wide.
const uint16_t kCellGridSpacing[24] = {32,  64,  64,  64,   128,  128,  128,  128,  128,  320,  320,  320,
                                       640, 640, 640, 1280, 1280, 1280, 2560, 2560, 2560, 2560, 2560, 2560};

namespace cell_generation {

// Shares of a cell's mass are 8.24 fixed point, so this is the whole.
constexpr uint64_t kFractionOne = uint64_t{1} << 24;
// 200 solar masses in 8.24: a nebula this heavy rejuvenates the stars in it.
constexpr uint64_t kLargeNebulaMass = 3355443200ull;
// 120 solar masses in 8.24: the most one catalogue star counts for.
constexpr uint64_t kCatalogueStarMassCap = 0x78000000ull;
// The galactic plane, y = 40955 LY in 1/32 LY.
constexpr int32_t kPlaneUnits = 1310560;
// The reference cell the young-cell test measures from.
constexpr int32_t kReferenceCell[3] = {4998, 4098, 2410};

// A large nebula met during generation: a record outside the cell's own
// generated array (catalogue or ancestor), or an index into it.
struct NebulaRef {
  // When null, generatedIndex applies. The generated array can move as it grows, so a nebula in it
  // is named by index and turned into a pointer in Finish.
  const SectorStar* record;
  int64_t generatedIndex;
};

// The placement grid of one generation: occupied slots by key gx | gy << 5 |
// gz << 10.
struct CellGrid {
  // 512 words of 64 bits give the 32 * 32 * 32 slots that a 15-bit key can name.
  uint64_t bits[512] = {};
  uint32_t occupied = 0;
  uint32_t slots = 0;  // G per axis
  // The slot taken last, by a catalogue star or a generated one; ChooseSlot looks for a near
  // neighbour around it.
  uint32_t lastKey = 0;
  // Asked once per cell, so that AddStar skips the override lookup for cells without any.
  bool hasOverrides = false;

  // Five bits an axis: slot (1, 2, 3) gives 1 + 64 + 3072 = 3137, which is bit 1 of word 49. A
  // coordinate above 31 wraps.
  static uint32_t Key(uint32_t x, uint32_t y, uint32_t z) { return (x & 31u) | (y & 31u) << 5 | (z & 31u) << 10; }
  bool Occupied(uint32_t key) const { return (bits[key >> 6] >> (key & 63u)) & 1u; }
  // A slot already taken is not counted again, so `occupied` stays the number of set bits and Full
  // can rely on it.
  void Mark(uint32_t key) {
    if (!Occupied(key)) {
      bits[key >> 6] |= uint64_t{1} << (key & 63u);
      ++occupied;
    }
  }
  // The set bits of a word (without a call: the build targets no popcount
  // instruction).
  static uint32_t BitCount(uint64_t v) {
    // Sums the bits in pairs, then nibbles, then bytes; the multiplication adds the eight byte
    // counts into the top byte. For 0xFF the steps give 0xAA, 0x44 and 0x08, so the answer is 8.
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((v * 0x0101010101010101ull) >> 56);
  }
  bool Full() const { return occupied >= static_cast<uint16_t>(slots * slots * slots); }
};

// A slot box, per axis [lo, hi).
struct SlotBox {
  uint32_t lo[3];
  uint32_t hi[3];
};

uint32_t Lifetime(uint32_t mass) { return mass == 0 ? 0 : MainSequenceLifetime(mass); }

bool IsWhiteDwarfKind(uint32_t kind) { return kind >= 25 && kind <= 39; }

// Absolute position of a star on one axis, 1/32 LY.
int64_t AxisPosition(const SectorStar& star, int axis) {
  // 64 bits, because AddStar squares differences of these positions and adds three of them.
  const SystemAddress cell = star.Address();
  const uint32_t full = axis == 0 ? cell.FullX() : axis == 1 ? cell.FullY() : cell.FullZ();
  return int64_t{full} * kUnitsPerLevel0Cell + star.offsets[axis];
}

// The copy belongs to the record: for generated stars the destructor of SectorCell gives it back
// to the arena. Null text is stored as an empty string. Without an arena, or when the allocation
// fails, the star keeps the name it had.
void StoreTextAsName(SectorStar& star, const char* text) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return;
  const size_t length = text ? std::strlen(text) : 0;
  char* copy = static_cast<char*>(arena->Allocate(length + 1, 1));
  if (copy == nullptr) return;
  if (length != 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  star.name = copy;
}

// Copies the bytes out, so a field needs no particular alignment and no cast of the record to T. T
// has to be trivially copyable.
template <class T>
T ReadField(const OverrideRecord& record, uint32_t byteOffset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + byteOffset, sizeof(T));
  return value;
}

}  // namespace cell_generation

using namespace cell_generation;

// An authored record replaces the fields its mask names, in this order.
void ApplySystemOverride(SectorStar& star, const OverrideRecord& record) {
  // The mask sits at byte 56, and a field whose bit is clear keeps its drawn value. The bits do
  // not follow the byte offsets of the fields, so a new field needs both looked up.
  const uint32_t mask = ReadField<uint32_t>(record, 56);
  // A new name also clears the three catalogue designations, so none of them is left standing
  // beside it.
  if (mask & 0x8000u) {
    const char* text = Ptr32<const char>::FromOffset(ReadField<uint32_t>(record, 8)).Get();
    StoreTextAsName(star, text ? text : "");
    star.hipparcos = 0;
    star.henryDraper = 0;
    star.gliese = nullptr;
  }
  if (mask & 0x10u) star.age = ReadField<uint16_t>(record, 28);
  if (mask & 0x40u) star.classFlags = ReadField<uint16_t>(record, 32);
  if (mask & 0x8u) star.setupValue = ReadField<uint32_t>(record, 24);
  if (mask & 0x1u) star.mass = ReadField<uint16_t>(record, 12);
  if (mask & 0x20u) star.composition = ReadField<int16_t>(record, 30);
  if (mask & 0x400u) star.extentA = ReadField<uint16_t>(record, 48);
  if (mask & 0x800u) star.extentB = ReadField<uint16_t>(record, 50);
  if (mask & 0x4u) star.radius = ReadField<int32_t>(record, 20);
  if (mask & 0x2u) star.temperature = ReadField<int32_t>(record, 16);
  if (mask & 0x10000u) star.permitId = ReadField<uint16_t>(record, 96);
  // Set even when the mask names no field: the flag records that an override was applied, not that
  // a value changed.
  star.overridden = 1;
}

namespace cell_generation {

// A thread's list of generated records, kept from one of its generations to
// the next, so that a cell's records do not grow from nothing (a reallocation
// and a copy each time they double, on a heap the other generating threads
// share). A generation that finds it in use keeps a list of its own.
struct ThreadRecords {
  std::vector<SectorStar> records;
  // A plain bool is enough, because the list is thread-local and no other thread looks at it.
  bool inUse = false;
  // Past this many records a list is let go of rather than kept.
  static constexpr size_t kKeptCapacity = 16384;
};

ThreadRecords& RecordsOfThread() {
  thread_local ThreadRecords records;
  return records;
}

}  // namespace cell_generation

// One run of a cell's generation, on the generating thread.
class CellGeneration {
 public:
  // Members are initialised in the order of their declaration: threadRecords_ has to stay declared
  // before generated_, which picks its list by it, and ownRecords_ before the reference that may
  // bind to it.
  explicit CellGeneration(SectorCell& cell)
      : cell_(cell),
        cache_(*cell.cache_),
        sources_(cell.cache_->Sources()),
        address_(cell.Address()),
        level_(cell.Level()),
        threadRecords_(RecordsOfThread().inUse ? nullptr : &RecordsOfThread()),
        generated_(threadRecords_ != nullptr ? threadRecords_->records : ownRecords_) {
    // Claims the thread's list. Clearing drops what the last cell left but keeps the capacity,
    // which is the gain of holding on to it.
    if (threadRecords_ != nullptr) {
      threadRecords_->inUse = true;
      generated_.clear();
    }
  }
  // Hands the list back, so the object must die on the thread that made it. The records are
  // dropped without freeing their names, which by then belong to the copies Finish made.
  ~CellGeneration() {
    if (threadRecords_ == nullptr) return;
    generated_.clear();
    // clear() keeps the memory; swapping with an empty vector is what releases it after an
    // unusually full cell.
    if (generated_.capacity() > ThreadRecords::kKeptCapacity) std::vector<SectorStar>().swap(generated_);
    threadRecords_->inUse = false;
  }
  CellGeneration(const CellGeneration&) = delete;
  CellGeneration& operator=(const CellGeneration&) = delete;

  void Run();

 private:
  // The generator of one star, seeded from the star's address and apart from the cell's stream. A
  // star may therefore use more or fewer draws without shifting the cell's later ones.
  struct StarDraws {
    uint32_t state;
    uint32_t Next() { return MinstdNext(state); }
    // Both bounds are cut to 16 bits before the draw.
    uint32_t Range(uint32_t lo, uint32_t hi) {
      return MinstdDrawInRange(state, static_cast<uint16_t>(lo), static_cast<uint16_t>(hi));
    }
  };

  // Advances the cell's shared stream. Adding, dropping or reordering a call changes whatever the
  // cell draws afterwards.
  uint32_t CellDraw() { return random_.Next(); }
  // The index goes above the address bits the level uses: at bit 44 on level 0 and at bit 23 on
  // level 7, where a bigger cell needs fewer position bits and has room for more stars.
  uint64_t AddressOfIndex(uint64_t n) const { return address_.Value() | (n << (44u - 3u * level_)); }
  // Also the index the next star gets. It counts catalogue stars correctly once Run has set
  // catalogueCount_ after the catalogue loop.
  uint64_t StarCount() const { return uint64_t{catalogueCount_} + generated_.size(); }
  SectorStar& NewRecord(uint64_t n, uint16_t regionId);
  void CatalogueStar(SectorStar& entry);
  void DiscNebulae(uint32_t lo, uint32_t hi);
  void BlockAncestorStars();
  void ChooseSlot(StarDraws& draws, const SlotBox& box, uint32_t randomTries, uint32_t* slot);
  uint32_t AddStar(uint32_t lo, uint32_t hi, bool young, const SlotBox* clusterBox);
  void Finish();

  SectorCell& cell_;
  SectorCellCache& cache_;
  const GalaxyCellSources& sources_;
  const SystemAddress address_;
  const uint32_t level_;
  // A cell draws a few times (an empty cell once or not at all): its
  // generator works out only the outputs drawn.
  PairSeededTwister random_;
  CellGrid grid_;
  int32_t pop_ = 0;
  uint32_t ageLo_ = 0, ageHi_ = 0;
  int32_t compositionLo_ = 0, compositionHi_ = 0;
  uint32_t catalogueCount_ = 0;
  // Solar masses in 8.24, from source 5 entries alone; Run sets it against the mass the cell
  // should hold.
  uint64_t catalogueMass_ = 0;
  std::vector<SectorStar*> stars_;  // catalogue stars
  // The ownId of the catalogue entries handled so far, used to find the primary of a later entry.
  std::vector<int32_t> ids_;
  ThreadRecords* threadRecords_;  // the thread's list when this run holds it
  std::vector<SectorStar> ownRecords_;
  std::vector<SectorStar>& generated_;
  // Large nebulae of this cell and of its ancestors. Finish stores the whole list, so descendants
  // read them from here.
  std::vector<NebulaRef> nebulae_;
};

// The reference holds until the next record is appended, which may move the array.
SectorStar& CellGeneration::NewRecord(uint64_t n, uint16_t regionId) {
  generated_.emplace_back();
  SectorStar& star = generated_.back();
  star = SectorStar{};
  star.address = AddressOfIndex(n);
  star.permitId = 0;
  star.regionId = regionId;
  return star;
}

// Takes in one catalogue entry. Depending on its source and kind it can start a cluster, count
// towards the cell's mass, occupy a slot or be tied to a primary, and it joins the cell's lists in
// any case.
void CellGeneration::CatalogueStar(SectorStar& entry) {
  // The entry belongs to the catalogue and not to this cell, so the flag is written atomically;
  // relaxed, because no other data is published through it.
  std::atomic_ref<uint8_t>(entry.overridden).store(0, std::memory_order_relaxed);
  const uint32_t kind = entry.Kind();
  if (entry.source == 0) {
    ClusterRecord cluster{};
    cluster.x = static_cast<int32_t>(AxisPosition(entry, 0));
    cluster.y = static_cast<int32_t>(AxisPosition(entry, 1));
    cluster.z = static_cast<int32_t>(AxisPosition(entry, 2));
    cluster.radius = entry.radius;
    // Mass is 8.8, and the shift by 4 here and by 12 below make it 8.24: 256, one solar mass,
    // becomes 4096 and then 16777216. Kind 42 goes through the exponential in between. The product
    // with a level's 8.24 share needs 128 bits, and the shift by 24 brings it back to 8.24.
    uint32_t m = uint32_t{entry.mass} * 16u;
    if (kind == 42) FixedExp(m, m);
    for (uint32_t i = 0; i < 8; ++i) {
      cluster.budgets[i] =
          static_cast<uint64_t>((static_cast<unsigned __int128>(uint64_t{m} << 12) * ClusterLevelShares[i]) >> 24);
    }
    cell_.clusters_.Append(cluster);
  }
  if (entry.source == 5) {
    uint64_t mass;
    // These two kinds store their mass as an exponent. The cap keeps one such entry from using up
    // the whole mass of the cell.
    if (kind == 42 || kind == 44) {
      mass = std::min(FixedExp24((uint64_t{entry.mass} * 16u) << 12), kCatalogueStarMassCap);
    } else {
      mass = uint64_t{entry.mass} << 16;
    }
    catalogueMass_ += mass;
  }
  if (entry.primaryId == -1) {
    uint32_t slot[3];
    // Divides the offset by half the grid step: with step 64, offset 100 falls into slot 3, the
    // one from 96 to 127. The limit of 31 keeps the result within a key's five bits.
    for (int a = 0; a < 3; ++a) slot[a] = std::min((uint32_t{entry.offsets[a]} * 64u / cell_.gridStep_) >> 5, 31u);
    grid_.lastKey = CellGrid::Key(slot[0], slot[1], slot[2]);
    grid_.Mark(grid_.lastKey);
  } else if (std::find(ids_.begin(), ids_.end(), entry.primaryId) != ids_.end()) {
    // A primary of this cell is found only if the catalogue lists it before its companion, since
    // ids_ holds just the entries handled so far.
    cell_.AddCompanion(entry.primaryId, &entry);
  } else {
    // Otherwise the ancestors are tried from the nearest up. They were generated before this cell,
    // so their id lists are final, while AddCompanion takes a lock because other descendants may
    // be adding at the same time. An id found nowhere leaves the star in the lists without a tie.
    for (SectorCell* a = cell_.parent_; a != nullptr; a = a->parent_) {
      SectorCellRef hold(a);
      if (a->HoldsCatalogueId(entry.primaryId)) {
        a->AddCompanion(entry.primaryId, &entry);
        break;
      }
    }
  }
  // Added after the search, so an entry cannot be taken for its own primary. Companions are added
  // too and can have companions themselves.
  ids_.push_back(entry.ownId);
  stars_.push_back(&entry);
  if (kind == 44 && entry.source == 0 && FixedExp24(uint64_t{entry.mass} << 16) > kLargeNebulaMass) {
    nebulae_.push_back({&entry, -1});
  }
}

// Scatters disc nebulae near the galactic plane. They take star indices and so count against the
// index limit, but use no grid slot and add nothing to the placed mass.
void CellGeneration::DiscNebulae(uint32_t lo, uint32_t hi) {
  const int32_t cellY = address_.CellYUnits();
  const SystemAddress plane =
      SystemAddress::FromGalacticUnits(static_cast<int32_t>(address_.FullX()) * kUnitsPerLevel0Cell, kPlaneUnits,
                                       static_cast<int32_t>(address_.FullZ()) * kUnitsPerLevel0Cell, level_);
  // Of the cells stacked over one x and z, just the one containing the plane goes on; the others
  // return before drawing.
  if (plane != address_) return;
  const int32_t rel = kPlaneUnits - cellY;
  // A slab of 40 LY to either side of the plane, cut to the cell's height of 40960 units. With the
  // cell starting at 1269760, rel is 40800 and the slab runs from 39520 to 40960, or 1235 to 1280
  // LY.
  const int32_t yLo = rel - 1280 > 0 ? rel - 1280 : 0;
  const int32_t yHi = std::min(rel + 1280, 40960);
  const uint64_t density = sources_.density->PlaneDensity(address_);
  // A draw of 40 to 99 scaled by the density, which counts as one at 32768: a draw of 50 then
  // gives (1600 * 32768) >> 20 = 50 nebulae.
  const uint64_t count = ((uint64_t{CellDraw() % 60u + 40u} << 5) * density) >> 20;
  const uint32_t yLoLY = static_cast<uint32_t>(yLo >> 5), yHiLY = static_cast<uint32_t>(yHi >> 5);
  for (uint64_t i = 0; i < count && StarCount() < CellIndexLimit(level_); ++i) {
    SectorStar& star = NewRecord(StarCount(), 0);
    star.mass = static_cast<uint16_t>(lo + CellDraw() % (hi - lo));
    SetupDiscNebula(star, WangHashSeed(star.address));
    star.offsets[0] = static_cast<uint16_t>((CellDraw() % 1280u) * 32u);
    star.offsets[1] = static_cast<uint16_t>((yLoLY + CellDraw() % (yHiLY - yLoLY)) * 32u);
    star.offsets[2] = static_cast<uint16_t>((CellDraw() % 1280u) * 32u);
  }
}

// Stars of the ancestors block the slots of this cell they overlap.
void CellGeneration::BlockAncestorStars() {
  const int32_t t = cell_.gridStep_ >> 1;
  const int32_t g = static_cast<int32_t>(grid_.slots);
  const int32_t full[3] = {static_cast<int32_t>(address_.FullX()), static_cast<int32_t>(address_.FullY()),
                           static_cast<int32_t>(address_.FullZ())};
  // Each cell holds its parent, so the cell being made keeps every ancestor.
  // The rows are marked without counting; the words they touched are
  // counted once at the end against what they held before.
  uint64_t touched[8] = {};
  // Left uninitialised: a word is saved here on its first touch, and the count at the end reads
  // just the words marked as touched.
  uint64_t before[512];
  const auto markBits = [&](uint32_t w, uint64_t mask) {
    if (!((touched[w >> 6] >> (w & 63u)) & 1u)) {
      touched[w >> 6] |= uint64_t{1} << (w & 63u);
      before[w] = grid_.bits[w];
    }
    grid_.bits[w] |= mask;
  };
  // Slots x0 to x1 - 1 (x0 < x1 <= 32) of the row whose key has x 0.
  const auto markRow = [&](uint32_t rowKey, uint32_t x0, uint32_t x1) {
    const uint64_t width = x1 - x0 == 32 ? 0xFFFFFFFFull : (uint64_t{1} << (x1 - x0)) - 1;
    markBits(rowKey >> 6, width << (x0 + (rowKey & 63u)));
  };
  // Marks the slots an ancestor's star at these offsets blocks.
  const auto markStar = [&](const uint16_t offsets[3], const int32_t aFull[3], int32_t k) {
    int32_t from[3], to[3];
    for (int axis = 0; axis < 3; ++axis) {
      // The star's place measured from this cell's corner. It is negative for a star lying before
      // the corner, and `from` is then raised to 0.
      const int32_t q = offsets[axis] + (aFull[axis] - full[axis]) * kUnitsPerLevel0Cell;
      // In 1/32 of a slot, the unit of k. With t = 32, k = 64 and q = 80, p is 80, from is 48 >> 5
      // = 1 and to is 112 >> 5 = 3, so slots 1 and 2 are blocked.
      const int32_t p = (q * 32) / t;
      from[axis] = std::max((p - k + 32) >> 5, 0);
      to[axis] = std::min((p + k - 32) >> 5, g);
    }
    if (to[0] <= 32) {
      // A row of x slots is half a word of the grid: the rows of y and
      // y + 1 (y even) share one, so a pair of them is marked at once.
      if (to[0] <= from[0]) return;
      const uint32_t x0 = static_cast<uint32_t>(from[0]), x1 = static_cast<uint32_t>(to[0]);
      const uint64_t row = (x1 - x0 == 32 ? 0xFFFFFFFFull : (uint64_t{1} << (x1 - x0)) - 1) << x0;
      for (int32_t z = from[2]; z < to[2]; ++z) {
        int32_t y = from[1];
        // An odd first row is the upper half of its word, so it is marked alone to bring y to an
        // even value for the pairs.
        if (y < to[1] && (y & 1) != 0) {
          markRow(CellGrid::Key(0, static_cast<uint32_t>(y), static_cast<uint32_t>(z)), x0, x1);
          ++y;
        }
        for (; y + 1 < to[1]; y += 2) {
          markBits(CellGrid::Key(0, static_cast<uint32_t>(y), static_cast<uint32_t>(z)) >> 6, row | row << 32);
        }
        if (y < to[1]) markRow(CellGrid::Key(0, static_cast<uint32_t>(y), static_cast<uint32_t>(z)), x0, x1);
      }
      return;
    }
    // With more than 32 slots in a row the keys wrap, so a row is no longer one run of bits and
    // the slots are marked singly.
    for (int32_t x = from[0]; x < to[0]; ++x) {
      for (int32_t y = from[1]; y < to[1]; ++y) {
        for (int32_t z = from[2]; z < to[2]; ++z) {
          const uint32_t key =
              CellGrid::Key(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
          markBits(key >> 6, uint64_t{1} << (key & 63u));
        }
      }
    }
  };
  for (SectorCell* a = cell_.parent_; a != nullptr; a = a->parent_) {
    // The nebulae are gathered on the same walk, so AddStar can test against them only after this
    // function has run.
    for (uint32_t i = 0; i < a->nebulae_.count; ++i) nebulae_.push_back({a->LargeNebula(i), -1});
    const int32_t h = a->gridStep_ >> 1;
    // Half of the ancestor's grid step in 1/32 of a slot of this cell: steps of 128 above 64 give
    // 64, two slots.
    const int32_t k = (static_cast<int32_t>(a->gridStep_) * 64 / cell_.gridStep_) >> 1;
    const int32_t aFull[3] = {static_cast<int32_t>(a->address_.FullX()), static_cast<int32_t>(a->address_.FullY()),
                              static_cast<int32_t>(a->address_.FullZ())};
    // A star qualifies on an axis when q lies in [32 - h, t + h): the
    // ancestor's columns holding such x and y offsets give the stars to
    // look at, each column's by x, and all three offsets are held to the
    // bounds before any division.
    const int64_t shift = int64_t{aFull[0] - full[0]} * kUnitsPerLevel0Cell;
    const int64_t lo = std::max<int64_t>(32 - h - shift, 0);
    const int64_t hi = t + h - shift;
    if (lo > 0xFFFF || hi <= lo) continue;
    const int64_t shiftY = int64_t{aFull[1] - full[1]} * kUnitsPerLevel0Cell;
    const int64_t shiftZ = int64_t{aFull[2] - full[2]} * kUnitsPerLevel0Cell;
    const int64_t loY = 32 - h - shiftY, hiY = t + h - shiftY;
    const int64_t loZ = 32 - h - shiftZ, hiZ = t + h - shiftZ;
    if (hiY <= loY || hiZ <= loZ || hiY <= 0 || loY > 0xFFFF) continue;
    // Entries are sorted numbers: the column in the top 6 bits, then x at bit 42, y at bit 26 and
    // z at bit 10. A list without columns has 0 there, so the loops below run once over all of it.
    const uint64_t* entries = a->byOffset_.data();
    uint32_t columnX0 = 0, columnX1 = 0, columnY0 = 0, columnY1 = 0;
    if (a->binned_) {
      const int64_t binWidth = (int64_t{kUnitsPerLevel0Cell} << a->Level()) / SectorCell::kOffsetBins;
      const auto bin = [binWidth](int64_t offset) {
        return static_cast<uint32_t>(std::min<int64_t>(offset / binWidth, SectorCell::kOffsetBins - 1));
      };
      columnX0 = bin(lo);
      columnX1 = bin(std::min<int64_t>(hi - 1, 0xFFFF));
      columnY0 = bin(std::max<int64_t>(loY, 0));
      columnY1 = bin(std::min<int64_t>(hiY - 1, 0xFFFF));
    }
    for (uint32_t cx = columnX0; cx <= columnX1; ++cx) {
      for (uint32_t cy = columnY0; cy <= columnY1; ++cy) {
        const uint32_t column = cx * SectorCell::kOffsetBins + cy;
        const uint64_t* entry = entries;
        const uint64_t* entryEnd = entries + a->byOffset_.size();
        if (a->binned_) {
          entry = entries + a->binStarts_[column];
          entryEnd = entries + a->binStarts_[column + 1];
        }
        const uint64_t base = uint64_t{column} << 58;
        // The bits below x are zero in the bound, so the search lands on the first entry of the
        // column with x at or above lo.
        entry = std::lower_bound(entry, entryEnd, base | static_cast<uint64_t>(lo) << 42);
        // A hi beyond 16 bits would spill into the column bits; the column's own end already
        // bounds that case.
        if (hi <= 0xFFFF) entryEnd = std::lower_bound(entry, entryEnd, base | static_cast<uint64_t>(hi) << 42);
        for (; entry != entryEnd; ++entry) {
          const uint16_t offsets[3] = {static_cast<uint16_t>(*entry >> 42), static_cast<uint16_t>(*entry >> 26),
                                       static_cast<uint16_t>(*entry >> 10)};
          // The sort puts x first, so within the x range y and z can have any value and are tested
          // entry by entry.
          if (offsets[1] < loY || offsets[1] >= hiY || offsets[2] < loZ || offsets[2] >= hiZ) continue;
          markStar(offsets, aFull, k);
        }
      }
    }
  }
  for (uint32_t i = 0; i < 8; ++i) {
    // Counts just the bits this function added, as slots taken by catalogue stars were counted
    // when they were marked. `bits & (bits - 1)` drops the lowest set bit each round.
    for (uint64_t bits = touched[i]; bits != 0; bits &= bits - 1) {
      const uint32_t w = i * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      grid_.occupied += CellGrid::BitCount(grid_.bits[w] & ~before[w]);
    }
  }
}

// A slot near the last one taken (sometimes), else a random free one.
void CellGeneration::ChooseSlot(StarDraws& draws, const SlotBox& box, uint32_t randomTries, uint32_t* slot) {
  bool found = false;
  if (level_ <= 5) {
    // Drawn before pop_ is looked at, so population 0 uses up the draw as well.
    const bool near = draws.Next() % 100u < 50u;
    if (near && pop_ != 0) {
      const uint32_t last[3] = {grid_.lastKey & 31u, (grid_.lastKey >> 5) & 31u, grid_.lastKey >> 10};
      uint32_t lo[3], hi[3];
      bool other = false;
      for (int a = 0; a < 3; ++a) {
        // Three slots to either side, held inside the box: a last slot of 10 in a box of 0 to 20
        // gives 7 to 13, and a last slot of 1 gives 0 to 4.
        const uint32_t low = last[a] >= 3 ? last[a] - 3 : 0;
        lo[a] = std::clamp(low, box.lo[a], box.hi[a] - 1);
        hi[a] = std::clamp(last[a] + 3, box.lo[a], box.hi[a] - 1);
        // Stays false when the last slot is the single choice on all three axes, where the loop
        // below would never end.
        other = other || lo[a] != hi[a] || lo[a] != last[a];
      }
      // With no slot but the last one in reach, the near try is skipped.
      if (other) {
        uint32_t key;
        do {
          for (int a = 0; a < 3; ++a) slot[a] = lo[a] + draws.Next() % (hi[a] - lo[a] + 1);
          key = CellGrid::Key(slot[0], slot[1], slot[2]);
        } while (key == grid_.lastKey);
        // One near slot is tried; if it is taken, the random tries follow.
        found = !grid_.Occupied(key);
      }
    }
  }
  // The box must not be empty on any axis, or the remainder would divide by zero; Run checks this
  // for clusters.
  for (uint32_t attempt = 0; !found && attempt < randomTries; ++attempt) {
    for (int a = 0; a < 3; ++a) slot[a] = box.lo[a] + draws.Next() % (box.hi[a] - box.lo[a]);
    found = !grid_.Occupied(CellGrid::Key(slot[0], slot[1], slot[2]));
  }
  // When the tries run out, the last slot tried is used although it is occupied. Two stars can
  // then share a slot, which Mark does not count twice.
  grid_.lastKey = CellGrid::Key(slot[0], slot[1], slot[2]);
  grid_.Mark(grid_.lastKey);
}

// One generated star (and perhaps its planetary nebula); a cluster box
// makes it a cluster star. Returns the drawn mass value.
uint32_t CellGeneration::AddStar(uint32_t lo, uint32_t hi, bool young, const SlotBox* clusterBox) {
  // n is the star's index within the cell and goes into its address; `index` is its place in
  // generated_, which leaves out the catalogue stars.
  const uint64_t n = StarCount();
  const uint64_t index = generated_.size();
  {
    SectorStar& fresh = NewRecord(n, 0xFFFF);
    (void)fresh;
  }
  // Valid until the next append; the remnant below makes one, which is why the record is looked up
  // again as `placed`.
  SectorStar& star = generated_[index];
  // Seeded by the address alone, so the star's own draws depend on its index and not on how many
  // draws the stars before it used.
  const uint32_t seed = WangHashSeed(star.address);
  StarDraws draws{seed};
  if (level_ == 0) draws.Next();
  // Kept apart from star.mass, which setup may lower. The callers charge the drawn value against
  // the cell's mass or the cluster's budget.
  const uint32_t mass = draws.Range(lo, hi);
  star.mass = static_cast<uint16_t>(mass);
  if (clusterBox == nullptr) {
    // About 51 in 100 take the full age range, 12 the lowest 35 per cent of it (2867 / 8192) and
    // 37 the lower half, which also makes the star young. For ages 2000 to 6000 the upper ends are
    // 6000, 3399 and 4000.
    if (draws.Next() % 100u < 51u) {
      star.age = static_cast<uint16_t>(draws.Range(ageLo_, ageHi_));
    } else if (draws.Next() % 100u > 74u) {
      star.age = static_cast<uint16_t>(draws.Range(ageLo_, ageLo_ + (((ageHi_ - ageLo_) * 2867u) >> 13)));
    } else {
      star.age = static_cast<uint16_t>(draws.Range(ageLo_, ageLo_ + ((ageHi_ - ageLo_) >> 1)));
      young = true;
    }
  } else if (draws.Next() % 100u < 85u) {
    const uint32_t a = YoungAgePercentiles[draws.Next() % 100u];
    // The lower end stops at 0 because the values are unsigned: a = 40 gives 0 to 106.
    star.age = static_cast<uint16_t>(draws.Range(a >= 66 ? a - 66 : 0, a + 66));
  } else {
    star.age = static_cast<uint16_t>(draws.Range(ageLo_, ageHi_));
  }
  star.composition = static_cast<int16_t>(
      compositionLo_ + static_cast<int32_t>(draws.Next() % static_cast<uint32_t>(compositionHi_ - compositionLo_)));
  const SlotBox wholeGrid = {{0, 0, 0}, {grid_.slots, grid_.slots, grid_.slots}};
  uint32_t slot[3];
  // A cluster box can be small and crowded, so cluster stars get 100 random tries where others get
  // 5.
  ChooseSlot(draws, clusterBox ? *clusterBox : wholeGrid, clusterBox ? 100u : 5u, slot);
  const uint32_t c = cell_.gridStep_ >> 1;
  const uint32_t edge = 320u << level_;
  // The slot's corner plus a random shift inside it: with c = 32, slot 3 gives offsets 96 to 127.
  // The result is held to the cell's edge.
  for (int a = 0; a < 3; ++a) star.offsets[a] = static_cast<uint16_t>(std::min(c * slot[a] + draws.Next() % c, edge));
  if (clusterBox == nullptr && !young) {
    for (const NebulaRef& ref : nebulae_) {
      const SectorStar& nebula = ref.record ? *ref.record : generated_[static_cast<size_t>(ref.generatedIndex)];
      int64_t d2 = 0;
      for (int a = 0; a < 3; ++a) {
        const int64_t d = AxisPosition(nebula, a) - AxisPosition(star, a);
        d2 += d * d;
      }
      const int64_t r = nebula.radius >> 11;  // 16.16 LY to 1/32 LY
      // True within three quarters of the nebula's radius, squared to avoid a root: for r = 320
      // the distance has to be below 240.
      if (d2 * 16 < r * r * 9) {
        if (draws.Next() % 100u < 85u) {
          const uint32_t a = YoungAgePercentiles[draws.Next() % 100u];
          star.age = static_cast<uint16_t>(draws.Range(a >= 66 ? a - 66 : 0, a + 66));
        }
        // The first nebula in reach decides, whatever the draw gave. A nebula can be listed more
        // than once, through several ancestors, and still has one chance to change the star.
        break;
      }
    }
  }
  // A multiplicative generator such as MINSTD stays at zero once seeded with it, so a zero draw
  // becomes 1.
  uint32_t setupSeed = draws.Next();
  if (setupSeed == 0) setupSeed = 1;
  SetupSectorStar(star, setupSeed, clusterBox == nullptr, young, pop_ == 0);
  // The star is named by index here, since a pointer into generated_ would not survive the next
  // append.
  if (star.Kind() == 44 && star.source == 0 && FixedExp8(star.mass) > (200 << 8)) {
    nebulae_.push_back({nullptr, static_cast<int64_t>(index)});
  }
  // A white dwarf drawn at 2 to just under 8 solar masses (512 to 2047 in 8.8), whose age is below
  // its lifetime plus 10, may still be surrounded by the mass it lost. The remnant takes index n +
  // 1, so that index has to be within the limit.
  if (mass > 238 && IsWhiteDwarfKind(star.Kind()) && mass > 511 && mass < 2048 && star.age < Lifetime(mass) + 10 &&
      star.mass != mass && n + 1 < CellIndexLimit(level_)) {
    // Certain for a cluster star, which skips the draw.
    const bool nebula = clusterBox != nullptr || draws.Next() % 100u < (pop_ != 0 ? 10u : 2u);
    if (nebula) {
      // Starts as a copy, so the nebula shares the star's position, age and composition; the
      // fields that would identify or describe the star are reset.
      SectorStar remnant = star;
      remnant.address = AddressOfIndex(n + 1);
      // Both records would otherwise own the same text, and the cell's destructor frees the name
      // of each generated record.
      remnant.name = nullptr;
      remnant.classFlags = 0;
      // What the star lost: drawn at 1024 and left with 160, the nebula gets 864.
      remnant.mass = static_cast<uint16_t>(mass - star.mass);
      remnant.magnitude = kMagnitudeNotComputed;
      remnant.setupValue = 0xF4240000u;
      remnant.ownId = -1;
      remnant.primaryId = -1;
      SetupPlanetaryNebula(remnant, seed);
      generated_.push_back(remnant);
    }
  }
  SectorStar& placed = generated_[index];
  placed.overridden = 0;
  // Applied last, so authored values win over drawn ones. The mass returned below remains the
  // drawn one, so an override does not change how many stars follow.
  if (grid_.hasOverrides && sources_.overrides != nullptr) {
    if (const OverrideRecord* record = sources_.overrides->GetOverride(placed.Address())) {
      ApplySystemOverride(placed, *record);
    }
  }
  return mass;
}

// Works through the numbered steps in order. Whatever path it takes it ends in Finish, so a cell
// with nothing to generate still gets its catalogue lists.
void CellGeneration::Run() {
  SectorCell* parent = cell_.parent_;
  // 2-5: inherited clusters, the share left by the ancestors, the cell's mass.
  if (parent != nullptr) {
    // Inherited clusters come first in the list; the catalogue stars of this cell append theirs
    // behind them.
    for (uint32_t i = 0; i < parent->clusters_.Count(); ++i) cell_.clusters_.Append(parent->clusters_[i]);
  }
  // covered_ is the fraction of mass placed so far down the chain of ancestors; this cell fills
  // from what is left. The minimum keeps the unsigned subtraction from wrapping.
  const uint64_t parentCovered = parent ? parent->covered_ : 0;
  const uint64_t share = kFractionOne - std::min(parentCovered, kFractionOne);
  const uint64_t w = sources_.density->CellMass(address_);
  const unsigned __int128 z = static_cast<unsigned __int128>(w) << 8;
  // Has to come before the first CellDraw, which the choice of population below makes.
  random_.Seed(static_cast<uint32_t>(address_.Value()), static_cast<uint32_t>(address_.Value() >> 32));
  // Share times mass, in 8.24. With half the share left, 32768 * (100 << 16) >> 8 is 50 solar
  // masses for a cell of 100. The product needs 128 bits.
  const unsigned __int128 t128 = ((static_cast<unsigned __int128>(share >> 8) * static_cast<uint64_t>(z >> 8)) >> 8);
  const uint64_t t = static_cast<uint64_t>(t128) & 0x00FFFFFFFFFFFF00ull;
  // 6-8: population, mass to generate, bounds and grid.
  const PopulationWeights weights =
      sources_.density->PopulationWeightsFor(sources_.density->PopulationMapValue(address_));
  pop_ = PickStellarPopulation(weights.w0, weights.w1, weights.w2, [this] { return CellDraw(); });
  const uint64_t factor = CellPopulationFactors[pop_ == 0 ? 0 : 1][level_];
  uint64_t remaining = static_cast<uint64_t>((static_cast<unsigned __int128>(factor) * t) >> 24);
  // Neighbouring entries bound a level's star masses, so one level's upper bound is the next one's
  // lower.
  uint32_t lo = CellMassBounds[level_];
  uint32_t hi = CellMassBounds[level_ + 1];
  // Population -1 takes the spacing one entry before population 0's; at
  // level 0 that is population 1's spacing of the same level (64).
  const int32_t spacingIndex = pop_ + 3 * static_cast<int32_t>(level_);
  cell_.gridStep_ = kCellGridSpacing[spacingIndex < 0 ? 1 : spacingIndex];
  // Slots per axis: level 3 with step 320 gives 80 * 4096 / 320 = 1024, and 1024 >> 6 = 16.
  grid_.slots = (((10u << level_) * 4096u) / cell_.gridStep_) >> 6;
  // 9: extra stars of the core.
  uint32_t extra = 0;
  const uint32_t core = sources_.density->CoreDensity(address_);
  if (level_ == 6 && core >= 328) {
    const int32_t dy = static_cast<int32_t>(address_.FullY()) - 4095;
    // The extra stars thin out in steps with height: f is full below 64 level 0 cells from the
    // middle, half up to 127 and zero beyond.
    const uint32_t u = std::min(static_cast<uint32_t>(dy < 0 ? -dy : dy) >> 6, 2u);
    const uint64_t f = 0x8000u - u * 0x4000u;
    const uint64_t v = (f * core) >> 15;
    const uint64_t a = ((v >> 1) * 0xC8000u) >> 30;
    const uint64_t b = (v * 0xC8000u) >> 30;
    // A draw from a up to b - 1. With v = 10000, a is 3 and b is 7, so 3 to 6 stars. Once b is at
    // least 1, a is smaller than b and the divisor is not zero.
    if (b != 0) extra = static_cast<uint32_t>(a + CellDraw() % (b - a));
  }
  // 10: the catalogue stars of the cell.
  const CatalogueCellEntries entries = sources_.stars->FindCellEntries(address_);
  // The entries of a cell lie in one run, which ends at the first record outside the cell.
  for (SectorStar* e = entries.first; e != nullptr && e != entries.end && StarData::RecordInCell(*e, address_); ++e) {
    CatalogueStar(*e);
  }
  catalogueCount_ = static_cast<uint32_t>(stars_.size());
  // 11: nothing to generate.
  if (z == 0 && extra == 0) {
    // The ancestors' share is passed on, so descendants see the same remainder as this cell did.
    cell_.covered_ = std::min(cell_.covered_ + parentCovered, kFractionOne);
    Finish();
    return;
  }
  const uint64_t limit = CellIndexLimit(level_);
  // 13: nebulae of the disc.
  if (level_ == 7) DiscNebulae(lo, hi);
  uint64_t placedMass = catalogueMass_;
  // When the catalogue alone reaches the mass, the core's extra stars and the cluster stars are
  // left out too.
  if (placedMass < remaining) {
    remaining -= placedMass;
    BlockAncestorStars();
    // 15-17: age and composition ranges.
    const int64_t dy = static_cast<int64_t>(address_.FullY()) - 4096;
    // A bell curve over the height: d is 256 times e^(-dy * dy / 700). At dy = 0 it is 256, so the
    // test below succeeds for any 8-bit draw. The lower limit keeps the exponent within range for
    // far cells.
    const int64_t exponent = std::max<int64_t>(-(dy * dy * 256) / 700, -(int64_t{1} << 20));
    const uint32_t d = static_cast<uint32_t>(FixedExp8(static_cast<int32_t>(exponent)));
    // Drawn for all populations although just population 2 uses the answer, which keeps the stream
    // the same for them.
    const bool disc = (CellDraw() & 255u) < d;
    const uint32_t table = pop_ == 0 ? 0u : pop_ == 2 ? (disc ? 3u : 2u) : 1u;
    uint32_t age = AgePercentiles[table][CellDraw() % 100u];
    // 2000 to either side, within 0 and 13200: an age of 1000 gives 0 to 3000, and 12000 gives
    // 10000 to 13200.
    ageLo_ = age >= 2000 ? age - 2000 : 0;
    ageHi_ = age <= 11200 ? age + 2000 : 13200;
    if (level_ >= 3) {
      const uint32_t lifetime = MainSequenceLifetime(hi);
      const uint32_t full[3] = {address_.FullX(), address_.FullY(), address_.FullZ()};
      bool near = false;
      for (int a = 0; a < 3; ++a) {
        const int32_t delta = static_cast<int32_t>(full[a]) - kReferenceCell[a];
        // Being within 100 level 0 cells on a single axis is enough.
        near = near || (delta >= -100 && delta <= 100);
      }
      if (!near) near = CellDraw() % 10000u < 2000u;
      if (near && ageHi_ > lifetime) {
        // Avoids the remainder by zero below.
        if (lifetime == 0) {
          ageLo_ = ageHi_ = 0;
        } else {
          // Keeps the range inside the lifetime of the heaviest star of the level: a lifetime of
          // 1000 and v = 400 give ages 200 to 700.
          const uint32_t v = CellDraw() % lifetime;
          ageLo_ = v >> 1;
          ageHi_ = v + ((lifetime - v) >> 1);
          // The composition below is chosen by the new age.
          age = v;
        }
      }
    }
    // How much of the table is open to the draw: age 0 gives all 100 entries, age 13200 gives the
    // first 50.
    const uint32_t k = ((32u - age / 825u) * 3200u) >> 10;
    int32_t c;
    if (pop_ == 2) {
      c = CompositionTables[2][CellDraw() % k] - static_cast<int32_t>((d * 36u) >> 8);
    } else if (pop_ == 0) {
      c = CompositionTables[0][CellDraw() % k];
    } else {
      c = CompositionTables[1][CellDraw() % 100u];
    }
    // The 50 between the bounds is the divisor AddStar uses for composition, so this must be set
    // before the first star.
    compositionLo_ = c - 25;
    compositionHi_ = c + 25;
    // 18-19: overrides, extra stars.
    grid_.hasOverrides = sources_.overrides != nullptr && sources_.overrides->HasOverridesInCell(address_);
    // These are heavy young stars of 4 to 24 solar masses (8.8). Their mass is not charged to the
    // cell, so they leave `remaining` as it was.
    while (StarCount() < limit && extra > 0 && !grid_.Full()) {
      AddStar(1024, 6144, true, nullptr);
      --extra;
    }
    // 20: the main stars.
    bool stop = false;
    while (StarCount() < limit && remaining > (uint64_t{lo} << 16) && !grid_.Full() && !stop) {
      // The rest no longer covers the heaviest star. Above level 0 one last star is still added
      // and the loop ends; level 0 lowers the upper bound to the rest instead, half a solar mass
      // giving hi = 128, and goes on until the range closes.
      if (remaining < (uint64_t{hi} << 16)) {
        if (level_ != 0) {
          stop = true;
        } else {
          hi = static_cast<uint32_t>(remaining >> 16);
          if (hi <= lo || hi < 12) break;
        }
      }
      const uint64_t m = uint64_t{AddStar(lo, hi, false, nullptr)} << 16;
      placedMass += m;
      // The last star may weigh more than was left, so the subtraction stops at 0.
      remaining = m > remaining ? 0 : remaining - m;
    }
    // 21: the stars of clusters.
    const uint32_t edge = 320u << level_;
    const int64_t corner[3] = {int64_t{address_.FullX()} * kUnitsPerLevel0Cell,
                               int64_t{address_.FullY()} * kUnitsPerLevel0Cell,
                               int64_t{address_.FullZ()} * kUnitsPerLevel0Cell};
    for (uint32_t i = 0; i < cell_.clusters_.Count(); ++i) {
      // A reference, so the budget used below is taken off the cell's own record.
      ClusterRecord& cluster = cell_.clusters_[i];
      const int32_t centre[3] = {cluster.x, cluster.y, cluster.z};
      SlotBox box;
      bool overlaps = true;
      for (int a = 0; a < 3 && overlaps; ++a) {
        const int64_t low = int64_t{centre[a]} - (cluster.radius >> 10);
        const int64_t high = (static_cast<uint32_t>(centre[a]) * 1024u + static_cast<uint32_t>(cluster.radius)) >> 10;
        if (high < corner[a] || corner[a] + edge < low) {
          overlaps = false;
          break;
        }
        // The overlap of cluster and cell in slots: at level 0 with 10 slots, 70 to 165 units give
        // lo = 2 and hi = 5, slots 2 to 4.
        box.lo[a] = static_cast<uint32_t>(((std::max(low, corner[a]) - corner[a]) * grid_.slots) / edge);
        box.hi[a] = static_cast<uint32_t>(((std::min(high, corner[a] + edge) - corner[a]) * grid_.slots) / edge);
        // An overlap too thin to reach across a slot boundary leaves no slot and is passed over,
        // as ChooseSlot needs a box with room on each axis.
        overlaps = box.lo[a] < box.hi[a];
      }
      if (!overlaps) continue;
      // Clusters have a budget for each level, and a cell spends just its own level's. This mass
      // is not added to placedMass.
      while (StarCount() < limit && cluster.budgets[level_] > (uint64_t{lo} << 16) && !grid_.Full()) {
        const uint64_t m = uint64_t{AddStar(lo, hi, false, &box)} << 16;
        cluster.budgets[level_] = m > cluster.budgets[level_] ? 0 : cluster.budgets[level_] - m;
      }
    }
  }
  // 23: the share of the cell's mass now placed.
  if (z != 0) {
    // With a quarter of the mass placed here and half above, f is 4194304 and covered_ becomes
    // 12582912, three quarters.
    const uint64_t f = static_cast<uint64_t>((static_cast<unsigned __int128>(placedMass) << 24) / z);
    cell_.covered_ = std::min(f + parentCovered, kFractionOne);
  }
  Finish();
}

// 22: the lists, from the cache's pools.
void CellGeneration::Finish() {
  // Moves the working lists into storage that outlives the run. The records go first, because the
  // pointer lists refer to their final place.
  const uint32_t generatedCount = static_cast<uint32_t>(generated_.size());
  const uint32_t total = catalogueCount_ + generatedCount;
  if (generatedCount != 0) {
    cell_.generated_.storage = cache_.StarRecords().Allocate(generatedCount);
    ENGINE_ASSERT(cell_.generated_.storage.data != nullptr);
    std::memcpy(cell_.generated_.storage.data, generated_.data(), sizeof(SectorStar) * generatedCount);
    cell_.generated_.count = generatedCount;
  }
  SectorStar* records = static_cast<SectorStar*>(cell_.generated_.storage.data);
  if (total != 0) {
    cell_.stars_.storage = cache_.PointerLists().Allocate(total);
    ENGINE_ASSERT(cell_.stars_.storage.data != nullptr);
    SectorStar** list = static_cast<SectorStar**>(cell_.stars_.storage.data);
    for (uint32_t i = 0; i < catalogueCount_; ++i) list[i] = stars_[i];
    // Generated stars follow the catalogue stars in the order of their indices, so the star with
    // index n in its address stands at position n.
    for (uint32_t i = 0; i < generatedCount; ++i) list[catalogueCount_ + i] = records + i;
    cell_.stars_.count = total;
  }
  if (!ids_.empty()) {
    cell_.ids_.storage = cache_.IdLists().Allocate(static_cast<uint32_t>(ids_.size()));
    ENGINE_ASSERT(cell_.ids_.storage.data != nullptr);
    std::memcpy(cell_.ids_.storage.data, ids_.data(), sizeof(int32_t) * ids_.size());
    cell_.ids_.count = static_cast<uint32_t>(ids_.size());
  }
  if (!nebulae_.empty()) {
    cell_.nebulae_.storage = cache_.PointerLists().Allocate(static_cast<uint32_t>(nebulae_.size()));
    ENGINE_ASSERT(cell_.nebulae_.storage.data != nullptr);
    SectorStar** list = static_cast<SectorStar**>(cell_.nebulae_.storage.data);
    for (size_t i = 0; i < nebulae_.size(); ++i) {
      // Pointers to ancestor records stay good because the cell holds a reference on its parent,
      // and the parent on its own.
      list[i] = nebulae_[i].record ? const_cast<SectorStar*>(nebulae_[i].record) : records + nebulae_[i].generatedIndex;
    }
    cell_.nebulae_.count = static_cast<uint32_t>(nebulae_.size());
  }
  cell_.byOffset_.reserve(total);
  for (uint32_t i = 0; i < total; ++i) {
    const SectorStar& star = *cell_.GetStar(i);
    // Descendants search this list to block slots, so only source 5 stars take up room in the
    // cells below.
    if (star.source != 5) continue;
    cell_.byOffset_.push_back(uint64_t{star.offsets[0]} << 42 | uint64_t{star.offsets[1]} << 26 |
                              uint64_t{star.offsets[2]} << 10);
  }
  // Enough stars for columns: each entry's column from its own offsets.
  const bool binned = cell_.byOffset_.size() >= SectorCell::kBinnedStars;
  if (binned) {
    const uint32_t binWidth = (static_cast<uint32_t>(kUnitsPerLevel0Cell) << level_) / SectorCell::kOffsetBins;
    const auto bin = [binWidth](uint64_t offset) {
      return std::min(static_cast<uint32_t>(offset) / binWidth, SectorCell::kOffsetBins - 1);
    };
    for (uint64_t& entry : cell_.byOffset_) {
      const uint64_t column = bin((entry >> 42) & 0xFFFFu) * SectorCell::kOffsetBins + bin((entry >> 26) & 0xFFFFu);
      // The column goes into the top bits, above x, so the sort that follows groups the entries by
      // column. It therefore has to be set before sorting.
      entry |= column << 58;
    }
  }
  std::sort(cell_.byOffset_.begin(), cell_.byOffset_.end());
  if (binned) {
    constexpr uint32_t kColumns = SectorCell::kOffsetBins * SectorCell::kOffsetBins;
    cell_.binned_ = true;
    // Counts go one place up, and the running sum turns them into starts: 3 entries in column 0
    // and 2 in column 1 give 0, 3, 5. Column c then spans binStarts_[c] to binStarts_[c + 1].
    for (uint64_t entry : cell_.byOffset_) ++cell_.binStarts_[(entry >> 58) + 1];
    for (uint32_t c = 0; c < kColumns; ++c) cell_.binStarts_[c + 1] += cell_.binStarts_[c];
  }
}

// --- SectorCell -----------------------------------------------------------------

SectorCell::SectorCell(SectorCellCache* cache, SystemAddress address, SectorCell* parent)
    : cache_(cache),
      address_(address),
      parent_(parent),
      state_(parent != nullptr || address.CellLevel() == kMaxCellLevel ? kParentKnown : kNew) {
  // Held until the destructor, so a living cell keeps its whole chain of ancestors alive.
  if (parent_) parent_->AddRef();
}

SectorCell::~SectorCell() {
  // Names are freed before the records that point to them go back to the pool. Catalogue entries
  // are not touched, as the cell does not own them.
  if (ResourceArena* arena = ResourceArena::Get()) {
    SectorStar* records = static_cast<SectorStar*>(generated_.storage.data);
    for (uint32_t i = 0; i < generated_.count; ++i) {
      if (!records[i].name.IsNull()) arena->Free(records[i].name.Get());
    }
  }
  if (stars_.storage.data) cache_->PointerLists().Free(stars_.storage);
  if (nebulae_.storage.data) cache_->PointerLists().Free(nebulae_.storage);
  if (generated_.storage.data) cache_->StarRecords().Free(generated_.storage);
  if (ids_.storage.data) cache_->IdLists().Free(ids_.storage);
  if (parent_) parent_->Release();
}

// Returns a copy made under the lock, so the caller can walk it while descendants add more. An
// unknown id gives an empty list.
std::vector<SectorStar*> SectorCell::Companions(int32_t primaryId) const {
  oScopedLock<oSpinLock> guard(companionLock_);
  const auto found = companions_.find(primaryId);
  return found == companions_.end() ? std::vector<SectorStar*>() : found->second;
}

void SectorCell::AddCompanion(int32_t primaryId, SectorStar* star) {
  oScopedLock<oSpinLock> guard(companionLock_);
  companions_[primaryId].push_back(star);
}

bool SectorCell::HoldsCatalogueId(int32_t id) const {
  for (uint32_t i = 0; i < ids_.count; ++i) {
    if (CatalogueId(i) == id) return true;
  }
  return false;
}

void SectorCell::Release() {
  // Lookups add their reference under the cache lock, so only a release
  // that may be the last needs it.
  int32_t n = references_.load(std::memory_order_relaxed);
  // Lowers the count without the lock as long as another reference remains; a failed exchange
  // reloads n and the test is made again.
  while (n > 1) {
    if (references_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return;
  }
  // Read beforehand, since the cell may be gone after Destroy while the guard still has to unlock
  // the cache.
  SectorCellCache* cache = cache_;
  oScopedLock<oCriticalSection> guard(cache->lock_);
  // Tested again under the lock: a lookup may have taken a new reference since the loop ended, and
  // the cell then lives on.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) cache->Destroy(this);
}

// Yields until the state moves on. The acquire load pairs with the release stores in Generate, so
// the caller sees what was written before the change.
void SectorCell::WaitWhileState(const std::atomic<int32_t>& state, int32_t value) {
  while (state.load(std::memory_order_acquire) == value) std::this_thread::yield();
}

// Can be called from several threads at once: one does the work and the others wait for it. It
// returns with the cell not generated when the parent cannot be had or the sources are not bound,
// so a caller has to check the state.
void SectorCell::Generate() {
  while (State() < kParentKnown) {
    SectorCellRef parent = cache_->GetCell(address_.ParentCell());
    if (!parent) return;
    int32_t expected = kNew;
    // One thread wins the step and sets parent_; a loser waits and then tests the state again.
    if (state_.compare_exchange_strong(expected, kResolvingParent, std::memory_order_acq_rel)) {
      parent_ = parent.Get();
      // The local reference ends with this round of the loop, so the cell takes one of its own.
      parent_->AddRef();
      state_.store(kParentKnown, std::memory_order_release);
    } else if (expected == kResolvingParent) {
      WaitWhileState(state_, kResolvingParent);
    }
  }
  // The run reads the parent's lists, covered share and grid step, so the parent has to be
  // finished. The recursion climbs until it meets a generated cell or the top level, which has no
  // parent.
  if (parent_ != nullptr && parent_->State() != kGenerated) {
    parent_->Generate();
    if (parent_->State() != kGenerated) return;
  }
  // Before the galaxy's density model and catalogue are bound there is
  // nothing to make a cell from: it stays waiting (state 2) and a request
  // after the binding makes it.
  const GalaxyCellSources& sources = cache_->Sources();
  if (sources.density == nullptr || sources.stars == nullptr) return;
  int32_t expected = kParentKnown;
  // A loser waits if the generation is under way and returns at once if it is already done.
  if (!state_.compare_exchange_strong(expected, kGenerating, std::memory_order_acq_rel)) {
    if (expected == kGenerating) WaitWhileState(state_, kGenerating);
    return;
  }
  CellGeneration(*this).Run();
  // Release ordering: a thread that reads this state with acquire sees the finished lists. The
  // CellGeneration object is destroyed by now, so the thread's record list is free again.
  state_.store(kGenerated, std::memory_order_release);
}
