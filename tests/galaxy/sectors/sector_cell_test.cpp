// Sector cells generated from the stand-in galaxy.
#include "galaxy/sectors/sector_cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_overrides.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// A cluster of about 440,000 solar masses (its mass a logarithm, e^13) at
// the centre of a level-3 cell, reaching over the whole cell: 0.8 of it is
// the level-3 budget, far more than the cell's 4096 slots hold.
standin::CatalogueStar Cluster() {
  standin::CatalogueStar c;
  c.record.address = SystemAddress::PackSystem(6000, 4096, 6000, 3, 0).Value();
  c.record.ownId = 20;
  c.record.primaryId = -1;
  // The natural logarithm is held with 8 fraction bits: 13 * 256 = 3328 stands for 13.
  c.record.mass = 13 * 256;
  c.record.magnitude = 0x320000;
  c.record.radius = 1280 << 10;
  c.record.classFlags = 42;
  // A level-3 cell is 320 << 3 = 2560 offset units wide, so 1280 on each axis is its middle.
  c.record.offsets[0] = c.record.offsets[1] = c.record.offsets[2] = 1280;
  c.record.regionId = 0xFFFF;
  c.record.source = 0;
  return c;
}

// Catalogue stars besides Sol: a primary and its companion in one level-3
// cell, a companion one level down, and a companion whose primary is listed
// nowhere.
constexpr int32_t kPrimaryId = 10;
// The level-0 cells lie inside the level-3 one: 5001 >> 3 and 5002 >> 3 both give 625, as 5000 >>
// 3 does, and the other two axes agree likewise. The star with own id 13 names primary 99, an id
// no star in this list has.
std::vector<standin::CatalogueStar> ExtraStars() {
  auto star = [](SystemAddress address, int32_t own, int32_t primary, uint16_t mass) {
    standin::CatalogueStar s;
    s.record.address = address.Value();
    s.record.ownId = own;
    s.record.primaryId = primary;
    s.record.mass = mass;
    s.record.magnitude = 0x320000;
    s.record.temperature = 5000;
    s.record.radius = 1 << 15;
    s.record.age = 3000;
    s.record.classFlags = static_cast<uint16_t>(4u | (5u << 6) | (18u << 10));
    s.record.offsets[0] = s.record.offsets[1] = s.record.offsets[2] = 100;
    s.record.regionId = 0xFFFF;
    s.record.source = 5;
    return s;
  };
  return {star(SystemAddress::PackSystem(5000, 4096, 2408, 3, 0), kPrimaryId, -1, 400),
          star(SystemAddress::PackSystem(5000, 4096, 2408, 3, 1), 11, kPrimaryId, 300),
          star(SystemAddress::PackSystem(5001, 4097, 2409, 0, 0), 12, kPrimaryId, 40),
          star(SystemAddress::PackSystem(5002, 4097, 2409, 0, 0), 13, 99, 40), Cluster()};
}

// Fixture whose world is built once and shared by its tests. Each test binds caches of its own to
// it, so cells and reference counts do not carry over from one test to the next.
class SectorCellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The arena has to run before the world is built, and it is stopped only after the world is
    // deleted.
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, ExtraStars(), &error)) << error;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override {
    // If the suite's setup stopped early these pointers can still be null; the test then ends here
    // and not in a null dereference.
    ASSERT_NE(world_, nullptr);
    ASSERT_NE(world_->stars, nullptr);
  }
  // The sources borrow from world_ without owning it, so a cache bound to them must not outlive
  // it. The caches in these tests are locals and end with their test.
  static GalaxyCellSources Sources() {
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    sources.overrides = &world_->overrides;
    return sources;
  }

  static standin::StandInWorld* world_;
};
standin::StandInWorld* SectorCellTest::world_ = nullptr;

// A record's bytes with its name slot cleared (a name copy's arena offset
// differs from cache to cache).
std::vector<uint8_t> Fingerprint(const SectorCell& cell) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < cell.StarCount(); ++i) {
    // Works on a copy, so clearing the name leaves the cell's own record as it was.
    SectorStar star = *cell.GetStar(i);
    star.name = nullptr;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&star);
    bytes.insert(bytes.end(), raw, raw + sizeof(star));
  }
  return bytes;
}

// Cells around Sol, in the disc, in the bulge, at the corner, and the
// level-7 cell through the plane.
std::vector<SystemAddress> SampleCells() {
  std::vector<SystemAddress> cells;
  // The three loops give 27 level-0 cells, the levels below add 2 * 8 = 16, and the last two lines
  // make it 45.
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) cells.push_back(SystemAddress::Pack(4998 + dx, 4098 + dy, 2410 + dz, 0));
    }
  }
  // The same coordinates at each level name a cell together with its ancestors, so threads that
  // ask for the list out of order compete for shared parents.
  for (uint32_t level = 0; level < 8; ++level) {
    cells.push_back(SystemAddress::Pack(6000, 4095, 6000, level));
    cells.push_back(SystemAddress::Pack(4998, 4095, 5010, level));
  }
  cells.push_back(SystemAddress::Pack(0, 0, 0, 0));
  cells.push_back(SystemAddress::Pack(4998, 4095, 2410, 7));
  return cells;
}

// One cache fills the cells in list order on this thread, and a second one is asked for the same
// cells by eight threads at once. Equal fingerprints show that the result depends on the address
// and not on who generated the cell or when.
TEST_F(SectorCellTest, ListsAreTheSameOnOneAndEightThreadsInAnyOrder) {
  const std::vector<SystemAddress> cells = SampleCells();
  SectorCellCache reference(64);
  reference.Bind(Sources());
  std::vector<std::vector<uint8_t>> expected;
  uint64_t stars = 0;
  for (SystemAddress address : cells) {
    SectorCellRef cell = reference.GetCell(address);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->State(), SectorCell::kGenerated);
    expected.push_back(Fingerprint(*cell));
    stars += cell->StarCount();
  }
  // Guards against a comparison of lists that are all empty.
  ASSERT_GT(stars, 1000u);
  SectorCellCache shared(64);
  shared.Bind(Sources());
  // Sized before the threads start, and thread t writes only to held[t], so no lock is needed. The
  // references also keep the cells alive until they are compared, since a cell goes when its last
  // holder does.
  std::vector<std::vector<SectorCellRef>> held(8, std::vector<SectorCellRef>(cells.size()));
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<size_t> order(cells.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // Fixed seeds give every thread its own order, the same from run to run.
      std::shuffle(order.begin(), order.end(), std::mt19937(t + 1));
      for (size_t i : order) held[t][i] = shared.GetCell(cells[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (uint32_t t = 0; t < 8; ++t) {
    for (size_t i = 0; i < cells.size(); ++i) {
      ASSERT_TRUE(held[t][i]);
      // A cell must be complete when GetCell returns it, even if another thread was the one
      // generating it.
      ASSERT_EQ(held[t][i]->State(), SectorCell::kGenerated);
      EXPECT_EQ(Fingerprint(*held[t][i]), expected[i]) << "thread " << t << " cell " << cells[i].Value();
    }
  }
}

TEST_F(SectorCellTest, BatchRequestsWithTheirParentMatchSingleRequests) {
  SectorCellCache single(16);
  single.Bind(Sources());
  SectorCellCache batch(16);
  batch.Bind(Sources());
  const SystemAddress parent = SystemAddress::Pack(4998, 4098, 2410, 1);
  SectorCellCache::CellRequest requests[8];
  SectorCellRef parentRef = batch.GetCell(parent);
  for (uint32_t i = 0; i < 8; ++i) {
    // The bits of i choose the child: bit 0 steps x, bit 1 steps y, bit 2 steps z, so i = 5 asks
    // for (4999, 4098, 2411). As the base coordinates are even, the eight are exactly the children
    // of the level-1 parent.
    requests[i].address = SystemAddress::Pack(4998 + (i & 1), 4098 + ((i >> 1) & 1), 2410 + (i >> 2), 0);
    requests[i].parent = parentRef;
  }
  batch.GetCells(requests, 8);
  for (uint32_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(requests[i].cell);
    // Compared as pointers: the child has to hang on the very parent passed in, not on an equal
    // cell made anew.
    EXPECT_EQ(requests[i].cell->Parent(), parentRef.Get());
    SectorCellRef alone = single.GetCell(requests[i].address);
    EXPECT_EQ(Fingerprint(*requests[i].cell), Fingerprint(*alone));
  }
}

TEST_F(SectorCellTest, CellsLiveWhileReferencedAndChildrenHoldTheirParents) {
  SectorCellCache cache(16);
  cache.Bind(Sources());
  SectorCellRef a = cache.GetCell(SystemAddress::Pack(4998, 4098, 2410, 0));
  EXPECT_EQ(cache.CellCount(), 8u);  // the cell and its seven ancestors
  // The address names system 3 of the cell; GetCell drops that index, as the next check shows.
  // This cell shares its level-1 parent with the first, so the count rises by just one.
  SectorCellRef b = cache.GetCell(SystemAddress::PackSystem(4999, 4098, 2410, 0, 3));
  EXPECT_EQ(b->Address(), SystemAddress::Pack(4999, 4098, 2410, 0));
  EXPECT_EQ(cache.CellCount(), 9u);
  EXPECT_EQ(a->Parent(), b->Parent());
  SectorCellRef again = cache.GetCell(SystemAddress::Pack(4998, 4098, 2410, 0));
  EXPECT_EQ(again.Get(), a.Get());
  a.Reset();
  again.Reset();
  // Both references to the first cell had to go before it did. The eight left are the second cell
  // and the seven ancestors it holds.
  EXPECT_EQ(cache.CellCount(), 8u);
  b.Reset();
  // The last reference takes the whole chain of parents with it, so the cache itself keeps no cell
  // alive.
  EXPECT_EQ(cache.CellCount(), 0u);
}

TEST_F(SectorCellTest, GeneratedStarsCarryTheirIndexAndLieInsideTheirCell) {
  SectorCellCache cache(16);
  cache.Bind(Sources());
  uint64_t covered = 0;
  // Walks from the sector down to the smallest cell, so covered holds the value of the parent when
  // a cell is checked. The fraction has 24 fraction bits, with 1 << 24 as the whole.
  for (int32_t level = 7; level >= 0; --level) {
    const uint32_t l = static_cast<uint32_t>(level);
    SectorCellRef cell = cache.GetCell(SystemAddress::Pack(4998, 4098, 2410, l));
    SCOPED_TRACE(level);
    EXPECT_GE(cell->CoveredFraction(), covered);  // the ancestors' share is kept
    EXPECT_LE(cell->CoveredFraction(), uint64_t{1} << 24);
    covered = cell->CoveredFraction();
    // The edge doubles with each level: 320 units at level 0 and 40960 at level 7, which still
    // fits a 16-bit offset.
    const uint32_t edge = 320u << l;
    // Catalogue stars come first in the list, so indices from here on are the generated ones.
    const uint32_t catalogue = cell->StarCount() - cell->GeneratedCount();
    for (uint32_t i = 0; i < cell->StarCount(); ++i) {
      const SectorStar& star = *cell->GetStar(i);
      EXPECT_EQ(star.Address().CellPart(), cell->Address());
      EXPECT_EQ(star.Address().SystemIndex(), i);
      for (int a = 0; a < 3; ++a) EXPECT_LT(star.offsets[a], edge);
      // The two checks below are for generated stars of source 5 only; other entries may carry an
      // id or a region.
      if (i < catalogue || star.source != 5) continue;
      EXPECT_EQ(star.ownId, -1);
      EXPECT_EQ(star.regionId, 0xFFFF);
    }
  }
  // Sol opens the list of its level-3 cell.
  SectorCellRef solCell = cache.GetCell(SystemAddress::Pack(4998, 4098, 2410, 3));
  ASSERT_GT(solCell->StarCount(), 1u);
  EXPECT_EQ(solCell->GetStar(0)->address, 10477373803ull);
  EXPECT_STREQ(solCell->GetStar(0)->name.Get(), "Sol");
}

// Where a cell's stars go depends on the slots its ancestors' stars block
// and on the few draws of its generator: the lists of Sol's column, level 7
// to 1, and of a column beside it keep their stars, places and masses.
TEST_F(SectorCellTest, TheStarsAroundSolKeepTheirPlacesAndMasses) {
  SectorCellCache cache(64);
  cache.Bind(Sources());
  std::vector<SystemAddress> cells;
  for (uint32_t level = 7; level >= 1; --level) cells.push_back(SystemAddress::Pack(4998, 4098, 2410, level));
  // A column whose cells start on the edges of their ancestors' columns of
  // stars, so the ancestor stars near them lie in more than one.
  for (uint32_t level = 6; level >= 2; --level) cells.push_back(SystemAddress::Pack(5030, 4130, 2410, level));
  // FNV-1a in 64 bits, with its usual start value and prime. Each value goes in as eight bytes,
  // lowest first, so the digest does not depend on the machine's byte order.
  uint64_t digest = 14695981039346656037ull;
  const auto mix = [&digest](uint64_t value) {
    for (int b = 0; b < 8; ++b) digest = (digest ^ ((value >> (8 * b)) & 0xFFu)) * 1099511628211ull;
  };
  uint32_t stars = 0;
  for (SystemAddress address : cells) {
    SectorCellRef cell = cache.GetCell(address);
    ASSERT_TRUE(cell);
    // The count goes in ahead of the stars, so a star that moves from one cell's list to the next
    // changes the digest.
    mix(cell->StarCount());
    mix(cell->GridStep());
    for (uint32_t i = 0; i < cell->StarCount(); ++i) {
      const SectorStar& star = *cell->GetStar(i);
      mix(star.address);
      // Three 16-bit offsets share one value without overlapping: x from bit 32, y from bit 16, z
      // from bit 0.
      mix(uint64_t{star.offsets[0]} << 32 | uint64_t{star.offsets[1]} << 16 | star.offsets[2]);
      mix(uint64_t{star.mass} << 16 | star.classFlags);
    }
    stars += cell->StarCount();
  }
  EXPECT_EQ(stars, 6992u);
  // The digest depends on the order of cells and stars as well as their contents, so one extra
  // draw in the generator is enough to change it. On a mismatch the new value is printed in hex.
  EXPECT_EQ(digest, 0x41a73e18f332d9f6ull) << std::hex << "0x" << digest;
}

TEST_F(SectorCellTest, TheGalaxyCornerIsGeneratedEmpty) {
  SectorCellCache cache(16);
  cache.Bind(Sources());
  const SystemAddress corner = SystemAddress::Pack(0, 0, 0, 0);
  // The precondition of the test: no mass here at all. Such a cell still counts as generated, with
  // an empty list, and an index past its end yields null.
  ASSERT_EQ(world_->density->CellMass(corner), 0u);
  SectorCellRef cell = cache.GetCell(corner);
  EXPECT_EQ(cell->State(), SectorCell::kGenerated);
  EXPECT_EQ(cell->StarCount(), 0u);
  EXPECT_EQ(cell->GetStar(0), nullptr);
}

TEST_F(SectorCellTest, OnlyTheSectorThroughThePlaneHoldsDiscNebulae) {
  SectorCellCache cache(16);
  cache.Bind(Sources());
  // The sector column whose plane is densest, and the sector above it.
  uint32_t bestX = 0, bestZ = 0, best = 0;
  for (uint32_t x = 0; x < 16384; x += 128) {
    for (uint32_t z = 0; z < 16384; z += 128) {
      // A step of 128 cells is one level-7 sector. At that level y = 4095 falls in the sector
      // starting at cell 3968, which is the floor of 39680 LY at 10 LY a cell.
      const uint32_t density = world_->density->PlaneDensity(SystemAddress::Pack(x, 4095, z, 7));
      // The strict comparison keeps the first of equally dense columns; the commas put all three
      // assignments under the one condition.
      if (density > best) best = density, bestX = x, bestZ = z;
    }
  }
  ASSERT_GT(best, 4096u);
  struct Case {
    SystemAddress cell;
    bool plane;
  } cases[] = {{SystemAddress::Pack(bestX, 4095, bestZ, 7), true}, {SystemAddress::Pack(bestX, 4096, bestZ, 7), false}};
  for (const Case& c : cases) {
    SectorCellRef cell = cache.GetCell(c.cell);
    uint32_t nebulae = 0;
    for (uint32_t i = 0; i < cell->StarCount(); ++i) {
      const SectorStar& star = *cell->GetStar(i);
      if (star.source != 4) continue;
      ++nebulae;
      EXPECT_EQ(star.Kind(), 44u);
      // Offsets count 32 to the light-year, so x and z lie on whole light-years; y is held only to
      // the band below.
      EXPECT_EQ(star.offsets[0] % 32, 0);
      EXPECT_EQ(star.offsets[2] % 32, 0);
      // Within 40 LY of y = 40955 LY: the plane lies 1275 LY above the
      // sector's floor at 39680 LY.
      EXPECT_GE(star.offsets[1], (1275 - 40) * 32);
      // The band would reach 1275 + 40 = 1315 LY, but the sector ends at 1280 LY, which is 40960
      // units, so the edge is the limit.
      EXPECT_LT(star.offsets[1], 40960);
      EXPECT_GE(star.radius, 100 << 16);
      EXPECT_LT(star.radius, 225 << 16);
    }
    EXPECT_EQ(nebulae > 0, c.plane) << c.cell.Value();
  }
}

TEST_F(SectorCellTest, CompanionsJoinTheCellOfTheirPrimaryAndOrphansStayListed) {
  SectorCellCache cache(16);
  cache.Bind(Sources());
  // The level-0 cells are requested first and held throughout, because a star in one of them can
  // be listed under its primary only while its cell exists.
  SectorCellRef down = cache.GetCell(SystemAddress::Pack(5001, 4097, 2409, 0));
  SectorCellRef orphan = cache.GetCell(SystemAddress::Pack(5002, 4097, 2409, 0));
  SectorCellRef primaryCell = cache.GetCell(SystemAddress::Pack(5000, 4096, 2408, 3));
  ASSERT_EQ(primaryCell->GetStar(0)->ownId, kPrimaryId);
  EXPECT_EQ(primaryCell->GetStar(1)->ownId, 11);
  const std::vector<SectorStar*> companions = primaryCell->Companions(kPrimaryId);
  ASSERT_EQ(companions.size(), 2u);
  EXPECT_EQ(companions[0]->ownId, 11);
  // The list points at the record inside the lower cell and holds no copy, so the pointer is good
  // only as long as down is.
  EXPECT_EQ(companions[1], down->GetStar(0));
  EXPECT_EQ(down->GetStar(0)->ownId, 12);
  EXPECT_EQ(orphan->GetStar(0)->ownId, 13);
  // Climbs from the orphan's cell to the root: no ancestor may have filed it under the primary
  // that does not exist.
  for (SectorCell* cell = orphan.Get(); cell != nullptr; cell = cell->Parent()) {
    EXPECT_TRUE(cell->Companions(99).empty());
  }
}

TEST_F(SectorCellTest, AClusterFillsTheGridAndStopsWithMassLeft) {
  SectorCellCache cache(16);
  cache.Bind(Sources());
  SectorCellRef cell = cache.GetCell(SystemAddress::Pack(6000, 4096, 6000, 3));
  ASSERT_EQ(cell->Clusters().Count(), 1u);
  const uint32_t lo = CellMassBounds[3];
  // More than the smallest mass for this level is left, compared with 16 fraction bits, so
  // placement ended for want of slots and not of mass.
  EXPECT_GT(cell->Clusters()[0].budgets[3], uint64_t{lo} << 16);
  // Slots lie half a grid step apart, and 80 * 64 = 5120 is twice the cell's 2560 units. A step of
  // 320 gives 16 slots an axis, 4096 in all.
  const uint32_t slots = (80u * 64u) / cell->GridStep();
  const uint32_t half = cell->GridStep() / 2;
  std::vector<bool> taken(slots * slots * slots);
  uint32_t distinct = 0, placed = 0;
  for (uint32_t i = 0; i < cell->StarCount(); ++i) {
    const SectorStar& star = *cell->GetStar(i);
    if (star.source == 3) continue;
    ++placed;
    // Numbers the slot with x running fastest. With 16 slots an axis, the far corner is 15 + 16 *
    // (15 + 16 * 15) = 4095, the last valid key.
    const uint32_t key =
        (star.offsets[0] / half) + slots * ((star.offsets[1] / half) + slots * (star.offsets[2] / half));
    ASSERT_LT(key, taken.size());
    if (!taken[key]) ++distinct;
    taken[key] = true;
  }
  // Random fall-backs may share a slot; the loop ends on the full grid.
  EXPECT_GE(placed, distinct);
  // For 4096 slots this asks for 3686 different ones.
  EXPECT_GE(distinct, slots * slots * slots * 9 / 10);
}

TEST(PickStellarPopulation, ChoosesByNormalisedWeightsWithItsTieBreaks) {
  // The draw is held against the smallest weight and then against the middle one itself, not their
  // sum. With 5000, 10000 and 17768, draws 0 to 4999 pick the first, 5000 to 9999 the second, and
  // the rest the third.
  struct Case {
    uint32_t w[3];
    uint32_t draw;
    int32_t expected;
  } cases[] = {
      // All equal: no draw.
      {{100, 100, 100}, 0, -1},
      {{32768, 32768, 32768}, 0, -1},
      // 0 smallest, 1 middle, 2 largest: N = 5000, 10000, 17768.
      {{5000, 10000, 17768}, 4999, 0},
      {{5000, 10000, 17768}, 5000, 1},
      {{5000, 10000, 17768}, 9999, 1},
      {{5000, 10000, 17768}, 10000, 2},
      {{5000, 10000, 17768}, 0xFFFF8000u | 10000u, 2},  // only the low 15 bits count
      // Smallest and middle equal (1 and 0): the middle is never chosen.
      {{1000, 1000, 30768}, 999, 1},
      {{1000, 1000, 30768}, 1000, 2},
      // 2 smallest, then 0 and 1.
      {{12000, 20000, 768}, 767, 2},
      {{12000, 20000, 768}, 768, 0},
      {{12000, 20000, 768}, 12000, 1},
  };
  for (const Case& c : cases) {
    uint32_t draws = 0;
    const int32_t pop = PickStellarPopulation(c.w[0], c.w[1], c.w[2], [&] {
      ++draws;
      return c.draw;
    });
    EXPECT_EQ(pop, c.expected) << c.w[0] << " " << c.w[1] << " " << c.w[2] << " draw " << c.draw;
    // The number of draws is part of the contract: one more or one fewer would shift what the
    // generator yields for everything after it.
    EXPECT_EQ(draws, c.expected == -1 ? 0u : 1u);
  }
}

TEST_F(SectorCellTest, AnOverrideReplacesTheFieldsItsMaskNames) {
  // Seven letters and the terminator fill the eight bytes. The text lives in the arena because the
  // record stores a name as a 32-bit arena offset.
  char* text = static_cast<char*>(ResourceArena::Get()->Allocate(8, 1));
  std::memcpy(text, "Vantage", 8);
  // Fills in the same set of values whatever the mask, so the mask alone decides which of them
  // reach the star.
  auto record = [&](uint32_t mask) {
    OverrideRecord r{};
    const uint32_t name = Ptr32<const char>(text).Offset();
    const uint16_t mass = 999, age = 777, flags = 0x1234, extentA = 11, extentB = 22, permit = 5;
    const int16_t composition = -40;
    const int32_t temperature = 3210, radius = 4321;
    const uint32_t setup = 0xABCD;
    auto put = [&r](uint32_t offset, const void* value, size_t bytes) {
      std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, value, bytes);
    };
    put(8, &name, 4), put(12, &mass, 2), put(16, &temperature, 4), put(20, &radius, 4), put(24, &setup, 4);
    put(28, &age, 2), put(30, &composition, 2), put(32, &flags, 2), put(48, &extentA, 2), put(50, &extentB, 2);
    put(56, &mask, 4), put(96, &permit, 2);
    return r;
  };
  SectorStar base{};
  base.hipparcos = 1;
  base.henryDraper = 2;
  base.regionId = 9;
  struct Case {
    uint32_t mask;
    SectorStar expected;
  } cases[] = {{0x10u, base},
               {0x1u | 0x2u | 0x4u, base},
               {0x8u | 0x20u | 0x40u, base},
               {0x400u | 0x800u | 0x10000u, base},
               {0u, base}};
  // Each row expects just the fields of its mask group to change. The last row, with mask 0, stays
  // as it is apart from the overridden mark, which is set below for all rows.
  cases[0].expected.age = 777;
  cases[1].expected.mass = 999, cases[1].expected.temperature = 3210, cases[1].expected.radius = 4321;
  cases[2].expected.setupValue = 0xABCD, cases[2].expected.composition = -40, cases[2].expected.classFlags = 0x1234;
  cases[3].expected.extentA = 11, cases[3].expected.extentB = 22, cases[3].expected.permitId = 5;
  for (Case& c : cases) {
    SectorStar star = base;
    ApplySystemOverride(star, record(c.mask));
    c.expected.overridden = 1;
    // Comparing whole records also catches a field that changed without its bit being set.
    EXPECT_EQ(std::memcmp(&star, &c.expected, sizeof(star)), 0) << std::hex << c.mask;
  }
  SectorStar named = base;
  ApplySystemOverride(named, record(0x8000u));
  ASSERT_NE(named.name.Get(), nullptr);
  // The star gets its own copy of the name, with equal text at another address, so star and record
  // are freed separately at the end.
  EXPECT_NE(named.name.Get(), text);
  EXPECT_STREQ(named.name.Get(), "Vantage");
  // A new name clears both catalogue numbers, while the region stays.
  EXPECT_EQ(named.hipparcos, 0u);
  EXPECT_EQ(named.henryDraper, 0u);
  EXPECT_EQ(named.regionId, 9);
  ResourceArena::Get()->Free(named.name.Get());
  ResourceArena::Get()->Free(text);
}

}  // namespace
