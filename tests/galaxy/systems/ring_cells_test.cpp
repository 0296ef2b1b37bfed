// Ring and cluster cells: the grids around the viewpoint, their listeners,
// the radial profile and the rock mass model.
#include "galaxy/systems/ring_cells.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace {

constexpr double kRingTestPi = 3.14159265358979323846;

// Keeps the cells it was told of.
struct CellBook : IRingCellListener {
  std::map<std::tuple<int64_t, int64_t, int64_t>, const CellRecord*> fine, coarse;
  int fineAdded = 0, fineRemoved = 0, coarseAdded = 0, coarseRemoved = 0, firstFills = 0;
  static std::tuple<int64_t, int64_t, int64_t> T(const CellKey& k) { return {k.x, k.y, k.z}; }
  void FineCellAdded(const CellKey& key, const CellRecord* cell, bool firstFill) override {
    EXPECT_TRUE(fine.emplace(T(key), cell).second);
    ++fineAdded;
    firstFills += firstFill ? 1 : 0;
  }
  void FineCellRemoved(const CellKey& key) override {
    EXPECT_EQ(fine.erase(T(key)), 1u);
    ++fineRemoved;
  }
  void CoarseCellAdded(const CellKey& key, const CellRecord* cell) override {
    EXPECT_TRUE(coarse.emplace(T(key), cell).second);
    ++coarseAdded;
  }
  void CoarseCellRemoved(const CellKey& key) override {
    EXPECT_EQ(coarse.erase(T(key)), 1u);
    ++coarseRemoved;
  }
};

// A star holding a ring (radii 10,000 and 20,000 km, 1 km thick) about its
// own centre; the ring holds a cluster with a station.
class RingCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, star_, system_.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
    system_->Link();
    system_->SetReference(BodyReference(star_->Address(), oMatrix44d::Identity()));
  }
  // The reference sits at the viewpoint (so the apparent sizes are the
  // viewer's) and the viewpoint is its origin.
  void View(double x, double y, double z, bool clear = false) {
    system_->SetReference(BodyReference(star_->Address(), frame_maths::Translation({x, y, z})));
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    system_->UpdateAllCells(origin, clear);
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  RingBody* ring_;
};

TEST_F(RingCellsTest, FineAndCoarseCellsFollowTheViewpoint) {
  CellBook book;
  ring_->AddCellListener(&book, false);
  View(1.5e7, 0.0, 0.0);
  // Fine cells: one layer (the ring is 1 km thick), centres within 30 km.
  ASSERT_GT(book.fineAdded, 0);
  EXPECT_EQ(static_cast<uint32_t>(book.fine.size()), ring_->FineCells().Count());
  EXPECT_EQ(book.firstFills, book.fineAdded);
  for (const auto& [key, cell] : book.fine) {
    EXPECT_EQ(cell->centre[1], 0.0);
    EXPECT_LT(std::hypot(cell->centre[0] - 1.5e7, cell->centre[2]), 30000.0);
    // Keyed by the cell's own integer coordinates.
    EXPECT_EQ(std::get<0>(key) * 5000.0, cell->centre[0]);
    EXPECT_EQ(std::get<2>(key) * 5000.0, cell->centre[2]);
    EXPECT_EQ(cell->half[0], 2500.0);
  }
  EXPECT_GT(book.coarseAdded, 0);
  EXPECT_EQ(static_cast<uint32_t>(book.coarse.size()), ring_->CoarseCells().Count());

  // A viewpoint on a cell boundary maps to the cell floor(p / size) x size.
  double distance = -1.0;
  const oVector3d onBoundary = frame_maths::TransformPoint(ring_->GetFrame(), {1.5e7, 0.0, 5000.0});
  const CellRecord* cell = ring_->CellAt(onBoundary, &distance);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->centre[0], 1.5e7);
  EXPECT_EQ(cell->centre[2], 5000.0);
  EXPECT_NEAR(distance, 0.0, 1e-6);

  // Within the re-centre distance nothing changes; beyond it the far cells
  // go and new ones come.
  const int added = book.fineAdded;
  View(1.5e7 + 2000.0, 0.0, 0.0);
  EXPECT_EQ(book.fineAdded, added);
  View(1.5e7 + 20000.0, 0.0, 0.0);
  EXPECT_GT(book.fineAdded, added);
  EXPECT_GT(book.fineRemoved, 0);
  EXPECT_EQ(static_cast<uint32_t>(book.fine.size()), ring_->FineCells().Count());
  EXPECT_LT(book.firstFills, book.fineAdded);  // a refill is not a first fill

  // A late listener hears of every cell; a removed one drops every cell.
  CellBook late;
  ring_->AddCellListener(&late, true);
  EXPECT_EQ(late.fine.size(), book.fine.size());
  EXPECT_EQ(late.coarse.size(), book.coarse.size());
  ring_->RemoveCellListener(&late);
  EXPECT_TRUE(late.fine.empty());
  EXPECT_TRUE(late.coarse.empty());
  const int heard = late.fineAdded;
  View(1.5e7 + 60000.0, 0.0, 0.0);
  EXPECT_EQ(late.fineAdded, heard);  // no longer told
  EXPECT_EQ(static_cast<uint32_t>(book.fine.size()), ring_->FineCells().Count());

  // A clear drops every fine cell.
  View(1.5e7 + 60000.0, 0.0, 0.0, true);
  EXPECT_TRUE(book.fine.empty());
  EXPECT_EQ(ring_->FineCells().Count(), 0u);
  ring_->RemoveCellListener(&book);
}

TEST_F(RingCellsTest, RangesOfTheTwoGrids) {
  const struct {
    const char* what;
    double y;
    bool fine, coarse;
  } cases[] = {{"in the ring", 0.0, true, true},
               {"29 km above", 29500.0, true, true},
               {"31 km above", 31000.0, false, true},
               {"250 km above", 250000.0, false, true},
               {"301 km above", 301000.0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ring_->ClearCells();
    ring_->ResetCellPoint();
    View(1.5e7, c.y, 0.0);
    EXPECT_EQ(ring_->FineCells().Count() > 0, c.fine);
    // Coarse cells of the previous case fall away when out of range.
    EXPECT_EQ(ring_->CoarseCells().Count() > 0, c.coarse);
  }
  // A belt makes no cells.
  RingBody* belt = body_factory::MakeRing(kBodyBelt, nullptr, star_, system_.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
  system_->Link();
  View(1.5e7, 0.0, 0.0);
  EXPECT_EQ(belt->FineCells().Count(), 0u);
  EXPECT_EQ(belt->CoarseCells().Count(), 0u);
}

TEST_F(RingCellsTest, ClusterCells) {
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star_, system_.get());
  cluster->size = 1.0e5;
  cluster->position[0] = 5.0e10;
  ClusterBody* empty = body_factory::MakeCluster(nullptr, star_, system_.get());
  empty->position[0] = -5.0e10;
  system_->Link();
  const double far[3] = {0.0, 6.0e6, 0.0}, near[3] = {0.0, 1.0e6, 0.0};
  ASSERT_TRUE(cluster->AddEntry({1, 0, 0}, far));
  ASSERT_TRUE(cluster->AddEntry({2, 0, 0}, near));
  EXPECT_FALSE(cluster->AddEntry({2, 0, 0}, near));
  CellBook book;
  cluster->AddCellListener(&book, true);
  EXPECT_EQ(book.coarse.size(), 2u);
  View(5.0e10, 0.0, 0.0);
  ASSERT_GT(cluster->Cells().Count(), 0u);
  EXPECT_EQ(book.fine.size(), cluster->Cells().Count());
  for (const auto& [key, cell] : book.fine) {
    EXPECT_LT(std::sqrt(cell->centre[0] * cell->centre[0] + cell->centre[1] * cell->centre[1] +
                        cell->centre[2] * cell->centre[2]),
              20000.0);
    EXPECT_EQ(cell->half[0], 3500.0);
  }
  // The far entry of the second map was dropped, the near one kept.
  EXPECT_EQ(book.coarseRemoved, 1);
  EXPECT_EQ(cluster->Entries().Count(), 1u);
  // A cluster of size 0 makes no cells.
  View(-5.0e10, 0.0, 0.0);
  EXPECT_EQ(empty->Cells().Count(), 0u);
  cluster->RemoveCellListener(&book);
  EXPECT_TRUE(book.fine.empty());
}

// Cells are keyed by their integer coordinates: keys that a weaker key
// (the 32-bit hash the map buckets by, coordinates cut to 32 or 21 bits, an
// order-blind mix of the axes) would merge stay separate cells.
TEST_F(RingCellsTest, CellsThatWeakerKeysWouldMergeStayApart) {
  // Two nearby cells with one 32-bit hash, found among 64^3 neighbours.
  CellKey same[2] = {};
  bool found = false;
  std::unordered_map<uint32_t, CellKey> seen;
  for (int64_t x = 0; x < 64 && !found; ++x) {
    for (int64_t y = 0; y < 64 && !found; ++y) {
      for (int64_t z = 0; z < 64 && !found; ++z) {
        const CellKey key{2000 + x, y - 32, -1000 + z};
        const auto [at, fresh] = seen.emplace(CellKeyTraits::Hash(key), key);
        if (!fresh) {
          same[0] = at->second;
          same[1] = key;
          found = true;
        }
      }
    }
  }
  ASSERT_TRUE(found);
  ASSERT_EQ(CellKeyTraits::Hash(same[0]), CellKeyTraits::Hash(same[1]));
  const CellKey keys[] = {
      same[0],
      same[1],
      {1, 2, 3},
      {3, 2, 1},  // the axes swapped
      {2, 1, 3},
      {-1, -2, -3},                                // the signs flipped
      {1 + (int64_t{1} << 32), 2, 3},              // equal in the low 32 bits
      {1, 2, 3 + (int64_t{1} << 21)},              // equal in the low 21 bits
      {int64_t{1} << 62, -(int64_t{1} << 62), 0},  // the pinned extremes
      {-(int64_t{1} << 62), int64_t{1} << 62, 0},
  };
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star_, system_.get());
  system_->Link();
  const double at[3] = {0.0, 0.0, 0.0};
  for (const CellKey& key : keys) {
    EXPECT_TRUE(cluster->AddEntry(key, at)) << key.x << " " << key.y << " " << key.z;
  }
  ASSERT_EQ(cluster->Entries().Count(), std::size(keys));
  for (const CellKey& key : keys) {
    const CellMap::Node* node = cluster->Entries().Find(key);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value->key, key);
    EXPECT_FALSE(cluster->AddEntry(key, at));
  }
  CellBook book;
  cluster->AddCellListener(&book, true);
  EXPECT_EQ(book.coarse.size(), std::size(keys));
  cluster->RemoveCellListener(&book);
}

TEST_F(RingCellsTest, PointsFarOutsideTheGridFindNoCell) {
  View(1.5e7, 0.0, 0.0);
  ASSERT_GT(ring_->FineCells().Count(), 0u);
  const double nan = std::nan("");
  for (const oVector3d& p : {oVector3d{1.0e300, 0.0, 0.0}, oVector3d{-1.0e300, 1.0e300, 0.0}, oVector3d{nan, 0.0, 0.0},
                             oVector3d{HUGE_VAL, -HUGE_VAL, 0.0}}) {
    double distance = 0.0;
    EXPECT_EQ(ring_->CellAt(p, &distance), nullptr);
  }
}

TEST(RingProfileTest, RisesStaysAndFalls) {
  RingProfile profile;
  profile.Build(1.0e7, 0.5, 2.0e7, 0.5);
  ASSERT_EQ(profile.Segments().Count(), 3u);
  EXPECT_DOUBLE_EQ(profile.Segments()[0].endRadius, 1.05e7);
  EXPECT_DOUBLE_EQ(profile.Segments()[2].startRadius, 1.95e7);
  EXPECT_NEAR(profile.Scale(), 1.0 / 0.95, 1e-12);
  EXPECT_NEAR(profile.MeanOver(1.2e7, 1.3e7), 1.0 / 0.95, 1e-12);   // the flat part
  EXPECT_NEAR(profile.MeanOver(1.0e7, 1.05e7), 0.5 / 0.95, 1e-12);  // the rising edge
  EXPECT_EQ(profile.MeanOver(3.0e7, 4.0e7), 0.0);                   // beyond the ring
  RingProfile none;
  EXPECT_EQ(none.MeanOver(0.0, 1.0), 0.0);
}

TEST(RingSlicesTest, AnOddNumberOfSlices) {
  const struct {
    double thickness;
    uint32_t slices;
  } cases[] = {{1000.0, 1}, {30000.0, 1}, {60000.0, 3}, {90000.0, 3}, {125000.0, 5}, {0.0, 1}};
  for (const auto& c : cases) {
    StarSystem system(nullptr, SystemRequestRef(), 0);
    RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, nullptr, &system, 1.0, 2.0, c.thickness, Orbit());
    EXPECT_EQ(ring->sliceCount, c.slices) << c.thickness;
    EXPECT_DOUBLE_EQ(ring->sliceWidth, c.thickness / c.slices);
    EXPECT_EQ(ring->influenceRadius, DBL_MAX);
  }
}

TEST_F(RingCellsTest, RockMassAndRockCounts) {
  ring_->SetupRing(1.0, 10.0, 2500.0);
  ring_->mass[0] = WideFloat::FromDouble(3.0, 18);  // 3e18 kg
  EXPECT_DOUBLE_EQ(ring_->k, 1.0 / (std::exp(-1.0) - std::exp(-10.0)));
  // A box in the flat part of the profile.
  const double low[3] = {1.5e7, -500.0, 0.0}, high[3] = {1.5e7 + 5000.0, 500.0, 5000.0};
  const double ringVolume = 1000.0 * kRingTestPi * (4.0e14 - 1.0e14);
  const double m = ring_->RockMassInCell(low, high);
  EXPECT_NEAR(m, 3.0e18 * (5000.0 * 1000.0 * 5000.0 / ringVolume) / 0.95, m * 1e-6);
  // Rock counts: none below the smallest size; the share of a size range.
  EXPECT_EQ(ring_->RocksInSizeRange(0.1, 0.9, low, high), 0.0);
  auto gamma4 = [](double s) { return std::exp(-s) * (s * s * s + 3 * s * s + 6 * s + 6); };
  const double all = 3.0 * m / ((gamma4(1.0) - gamma4(10.0)) * ring_->k * 2500.0 * 0.6 * 4.0 * kRingTestPi);
  EXPECT_NEAR(ring_->RocksInSizeRange(0.0, 100.0, low, high), all, all * 1e-9);
  EXPECT_NEAR(ring_->RocksInSizeRange(2.0, 3.0, low, high), all * ring_->k * (std::exp(-2.0) - std::exp(-3.0)),
              all * 1e-9);

  // A cluster in the ring: a box near its station holds no rocks, other
  // children are not stations and are skipped.
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, ring_, system_.get());
  cluster->position[0] = 1.5e7;
  cluster->influenceRadius = 5.0e4;
  cluster->mass[0] = WideFloat::FromDouble(1.0, 12);
  StationBody* station = body_factory::MakeStation(nullptr, cluster, system_.get());
  station->influenceRadius = 1.0e4;
  PlanetBody* odd = body_factory::MakePlanet(nullptr, cluster, system_.get());
  odd->influenceRadius = 1.0e9;
  EXPECT_EQ(ring_->RockMassInCell(low, high), 0.0);
  const double low2[3] = {1.5e7 + 20000.0, -500.0, 0.0}, high2[3] = {1.5e7 + 25000.0, 500.0, 5000.0};
  const double clustered = ring_->RockMassInCell(low2, high2);
  EXPECT_GT(clustered, 0.0);
  EXPECT_TRUE(std::isfinite(clustered));
  // Far from the cluster the ring's own model holds again.
  const double low3[3] = {1.8e7, -500.0, 0.0}, high3[3] = {1.8e7 + 5000.0, 500.0, 5000.0};
  EXPECT_NEAR(ring_->RockMassInCell(low3, high3), m, m * 1e-6);
}

TEST_F(RingCellsTest, BandsFromTheRingTexture) {
  const uint32_t texels[] = {0x00FFFFFFu, 0xFF000000u, 0x80000000u, 0x00000000u, 0x01000000u, 0xFF000000u};
  ring_->BuildRingBands(texels, 6);
  const double w = 1.0e7 / 6.0;
  ASSERT_EQ(ring_->bands.Count(), 2u);
  EXPECT_NEAR(ring_->bands[0].start, 1.0e7 + w, 1e-6);
  EXPECT_NEAR(ring_->bands[0].end, 1.0e7 + 3 * w, 1e-6);
  EXPECT_NEAR(ring_->bands[1].start, 1.0e7 + 4 * w, 1e-6);
  EXPECT_EQ(ring_->bands[1].end, 2.0e7);
  ring_->BuildRingBands(texels, 1);  // only while there are none
  EXPECT_EQ(ring_->bands.Count(), 2u);
}

}  // namespace
