// Ring cell rocks: spin rates and axes, the spin rotation, the fog beside
// the cell, the two fade ramps, the clock modes, and rocks placed from a
// group and turned by the first update.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodyrender/ring_cell_rocks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/string.h"

namespace ring_cell_rocks_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectRow(const oVector4& row, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(row.x(), x, tolerance);
  EXPECT_NEAR(row.y(), y, tolerance);
  EXPECT_NEAR(row.z(), z, tolerance);
}

TEST(RingCellSeedTest, CentresHashTheirTruncatedCoordinates) {
  struct Case {
    double x, y, z;
    uint32_t seed;
  };
  const auto hash = [](uint32_t ix, uint32_t iy, uint32_t iz) {
    return (ix * 73856093u) ^ (iy * 19349663u) ^ (iz * 83492791u);
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, hash(6000, 6000, 6000)},
      // Truncated toward zero before 6000 is added.
      {1.9, -1.9, -6000.5, hash(6001, 5999, 0)},
      {-7000.0, 123456789.75, 2.0, hash(static_cast<uint32_t>(-1000), 123462789u, 6002)},
      // Beyond the 32-bit range, or not a number: 0x80000000 + 6000.
      {3.0e9, -3.0e9, std::nan(""), hash(0x80001770u, 0x80001770u, 0x80001770u)},
  };
  for (const Case& c : cases) {
    const double centre[3] = {c.x, c.y, c.z};
    EXPECT_EQ(RingCellSeed(centre), c.seed) << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST(RingCellRockSpin, RatesAndAxesFromTheDraws) {
  struct Case {
    const char* what;
    oVector4 axis;
    float u, maxRate, spread;
    float rate;
    float ax, ay, az;
  };
  const Case cases[] = {
      {"spread 0 spins at the maximum", oVector4(2, 0, 0), 0.3f, 10.0f, 0.0f, 10.0f, 1, 0, 0},
      {"lowest rate at u 0", oVector4(0, 3, 4), 0.0f, 10.0f, 2.0f, 5.0f, 0, 0.6f, 0.8f},
      {"halfway at u 0.5", oVector4(0, 0, -1), 0.5f, 10.0f, 2.0f, 7.5f, 0, 0, -1},
      {"negative rates become 0", oVector4(1, 0, 0), 0.0f, 10.0f, 0.5f, 0.0f, 1, 0, 0},
      {"rate 0 stays 0", oVector4(1, 0, 0), 0.7f, 0.0f, 3.0f, 0.0f, 1, 0, 0},
      {"an axis that is not a number", oVector4(kNaN, 0.5f, 0.5f), 0.5f, 4.0f, 2.0f, 3.0f, 0, 0, 1},
      {"a zero axis", oVector4(0, 0, 0), 0.5f, 4.0f, 2.0f, 3.0f, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RockSpin spin = RingCellRocks::SpinFrom(c.axis, c.u, c.maxRate, c.spread);
    EXPECT_FLOAT_EQ(spin.rate, c.rate);
    EXPECT_FALSE(std::isnan(spin.rate));
    ExpectRow(spin.axis, c.ax, c.ay, c.az);
  }
}

TEST(RingCellRockSpin, TheRotationTurnsAboutTheAxisOncePerPeriod) {
  // 60 turns a minute: one turn a second; at 0.5 s the angle is 0.
  const oVector4 z(0, 0, 1);
  const oMatrix33 half = RingCellRocks::SpinRotation(z, 60.0f, 0.5);
  ExpectRow(half.rows[0], 1, 0, 0, 1e-5f);
  ExpectRow(half.rows[2], 0, 0, 1, 1e-5f);
  // At 0.25 s the angle is -pi / 2: x goes to -y.
  const oMatrix33 quarter = RingCellRocks::SpinRotation(z, 60.0f, 10.25);
  ExpectRow(quarter.rows[0], 0, -1, 0, 1e-5f);
  ExpectRow(quarter.rows[1], 1, 0, 0, 1e-5f);
  // Any axis stays where it is, and the rows stay orthonormal.
  const oVector4 axis = Normalise3(oVector4(1, 2, -2));
  const oMatrix33 r = RingCellRocks::SpinRotation(axis, 7.0f, 3.3);
  const oVector4 turned = axis.x() * r.rows[0] + axis.y() * r.rows[1] + axis.z() * r.rows[2];
  ExpectRow(turned, axis.x(), axis.y(), axis.z(), 1e-5f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Dot3(r.rows[i], r.rows[i]).x(), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3(r.rows[i], r.rows[(i + 1) % 3]).x(), 0.0f, 1e-5f);
  }
  // A rate at or below the still rate gives the identity at any clock.
  for (float still : {0.0f, 1.1920929e-7f, -1.0e-8f}) {
    const oMatrix33 s = RingCellRocks::SpinRotation(axis, still, 123.4);
    ExpectRow(s.rows[0], 1, 0, 0);
    ExpectRow(s.rows[1], 0, 1, 0);
    ExpectRow(s.rows[2], 0, 0, 1);
  }
}

// The rows of a rotation, element by element.
void ExpectSameRows(const oMatrix33& got, const oMatrix33& want, float tolerance) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectRow(got.rows[i], want.rows[i].x(), want.rows[i].y(), want.rows[i].z(), tolerance);
    EXPECT_EQ(got.rows[i].w(), 0.0f);
  }
}

TEST(RingCellRockSpin, ManyRocksTurnedTogetherMatchEachRockTurnedAlone) {
  // Varied rocks: axes along and between the frame's axes, a zero and a
  // long axis (the re-orthonormalisation), rates from still to fast and
  // backwards, and clocks from 0 to years (turns past the 32-bit range),
  // past a period's end and before the start. 37 rocks: the last pass is
  // not full.
  std::vector<oVector4> spins;
  const oVector4 axes[] = {oVector4(0, 0, 1),
                           oVector4(1, 0, 0),
                           oVector4(0, -1, 0),
                           Normalise3(oVector4(1, 2, -2)),
                           Normalise3(oVector4(-3, 0.5f, 4)),
                           oVector4(0, 0, 0),
                           oVector4(2, 0, 0)};
  const float rates[] = {0.0f, 1.1920929e-7f, 2.0e-7f, 0.05f, 1.0f, 7.3f, 60.0f, 600.0f, -3.0f};
  uint32_t k = 0;
  while (spins.size() < 37) {
    const oVector4 a = axes[k % std::size(axes)];
    spins.emplace_back(a.x(), a.y(), a.z(), rates[(k * 5) % std::size(rates)]);
    ++k;
  }
  for (double clock : {0.0, 0.25, 3.3, 1.0000000521540642, 12345.678, 86400.0 * 3.0 + 0.1, 5.0e8, -2.5}) {
    SCOPED_TRACE(clock);
    std::vector<oMatrix33> together(spins.size());
    RingCellRocks::SpinRotations(spins.data(), spins.size(), clock, together.data());
    for (size_t i = 0; i < spins.size(); ++i) {
      SCOPED_TRACE(i);
      // The angle may differ in its last bit (the batch multiplies by the
      // rate where the single rock divides by the period), and after
      // billions of turns by the double's rounding of the turns.
      const double turns = std::fabs(clock * spins[i].w() / 60.0);
      const float tolerance = 2e-6f + static_cast<float>(turns * 1e-14);
      ExpectSameRows(together[i], RingCellRocks::SpinRotation(spins[i], spins[i].w(), clock), tolerance);
    }
  }
}

TEST(RingCellFog, LiftSizeAndAlphaFloor) {
  struct Case {
    const char* what;
    float distance;  // in cell sizes
    uint32_t colour;
    float fadeIn;
    float lift;  // in cell sizes
    float size;
    float alpha;
  };
  // Near size 100, far size 400, cell size 1000.
  const Case cases[] = {
      {"inside one cell size", 0.5f, 0xFF204080u, 1.0f, 0.0f, 100.0f, 1.0f},
      {"two sizes above", 2.0f, 0x80000000u, 1.0f, 1.0f / 3.0f, 200.0f, 128.0f / 255.0f},
      {"far below", -9.0f, 0xFF000000u, 1.0f, -1.0f, 400.0f, 1.0f},
      {"transparent colour", 0.0f, 0x00FFFFFFu, 1.0f, 0.0f, 100.0f, 0.1f},
      {"fog just starting", 0.0f, 0xFF000000u, 0.05f, 0.0f, 100.0f, 0.1f},
      {"fog halfway in", 0.0f, 0xFF000000u, 0.5f, 0.0f, 100.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingCellView view;
    view.signedDistance = c.distance * 1000.0f;
    view.cellSize = 1000.0f;
    view.fogNearSize = 100.0f;
    view.fogFarSize = 400.0f;
    view.colour = c.colour;
    const RingCellFogValues fog = RingCellRocks::FogFor(view, oVector4(5, 10, 15, 1), c.fadeIn);
    ExpectRow(fog.position, 5, 10 + c.lift * 1000.0f, 15, 1e-2f);
    EXPECT_NEAR(fog.size, c.size, 1e-3f);
    EXPECT_NEAR(fog.colour.w(), c.alpha, 1e-6f);
    EXPECT_GE(fog.colour.w(), 0.1f);
  }
  RingCellView view;
  view.colour = 0xFF204080u;
  const RingCellFogValues fog = RingCellRocks::FogFor(view, oVector4::Zero(), 1.0f);
  ExpectRow(fog.colour, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f);
}

// A fog volume that keeps what it is given.
class Fog final : public IRingCellFog {
 public:
  bool IsActive() const override { return active; }
  void SetPosition(oVector4 p) override { position = p; }
  void SetSize(float s) override { size = s; }
  void SetColour(oVector4 c) override {
    colour = c;
    ++updates;
  }
  void Release() override { ++releases; }
  bool active = true;
  oVector4 position = oVector4::Zero();
  float size = 0.0f;
  oVector4 colour = oVector4::Zero();
  int updates = 0;
  int releases = 0;
};

class RingCellRocksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  static std::vector<CellModelEntry> Entries(float maxRate, float spread) {
    std::vector<CellModelEntry> entries(2);
    for (uint32_t i = 0; i < entries.size(); ++i) {
      entries[i].modelIndex = i;
      entries[i].maxSpinRate = maxRate;
      entries[i].spinSpread = spread;
    }
    return entries;
  }
  // Rocks of entry 1 at the given positions, in a frame moved by (100, 0, 0).
  void Place(RingCellRocks* cell, const std::vector<oVector4>& positions) {
    oMatrix44 frame = oMatrix44::Identity();
    frame.translation = oVector4(100, 0, 0, 1);
    cell->StartPlacement();
    cell->PlaceRock(1, positions, minerals_, frame, &kiss_);
  }

  MineralTable minerals_{{{oSymbol(oStringA("Bauxite")), 1.0f}, {oSymbol(oStringA("Cobalt")), 1.0f}}, 1.0f, 2.0f};
  KissRandom kiss_;
};

TEST_F(RingCellRocksTest, PlacedRocksCarryPlaceMineralsAndAUnitTurnedFrame) {
  RingCellRocks cell(1234, false);
  cell.SetModelEntries(Entries(6.0f, 2.0f));
  Place(&cell, {oVector4(1, 2, 3, 0), oVector4(-4, 5, 6, 0)});
  ASSERT_EQ(cell.Rocks().size(), 2u);
  const CellRock& rock = cell.Rocks()[1];
  EXPECT_EQ(rock.ModelEntryIndex(), 1u);
  ExpectRow(rock.Transform().translation, 96, 5, 6);
  EXPECT_EQ(rock.Transform().translation.w(), 1.0f);
  EXPECT_NE(rock.Minerals().materialA.Handle(), 0);
  EXPECT_GT(rock.Minerals().amountA, 0.0f);
  EXPECT_GE(rock.Spin().w(), 3.0f);
  EXPECT_LT(rock.Spin().w(), 6.0f);
  EXPECT_NEAR(Length3(rock.Spin()).x(), 1.0f, 1e-5f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Dot3(rock.Transform().rows[i], rock.Transform().rows[i]).x(), 1.0f, 1e-5f);
  // A group of an entry past the list makes nothing.
  cell.PlaceRock(2, {oVector4(0, 0, 0, 0)}, minerals_, oMatrix44::Identity(), &kiss_);
  EXPECT_EQ(cell.Rocks().size(), 2u);
}

TEST_F(RingCellRocksTest, ARockThatDoesNotSpinIsDrawnUnturnedAtItsPlaceFromTheFirstUpdate) {
  RingCellRocks cell(99, true);
  cell.SetModelEntries(Entries(0.0f, 2.0f));
  Place(&cell, {oVector4(1, 2, 3, 0)});
  ASSERT_EQ(cell.Rocks().size(), 1u);
  EXPECT_EQ(cell.Rocks()[0].Spin().w(), 0.0f);
  RingCellClock clock;
  clock.now = 42.0;
  cell.UpdateRocks(0.016f, clock, RingCellView());
  const oMatrix44& t = cell.Rocks()[0].Transform();
  ExpectRow(t.rows[0], 1, 0, 0);
  ExpectRow(t.rows[1], 0, 1, 0);
  ExpectRow(t.rows[2], 0, 0, 1);
  ExpectRow(t.translation, 101, 2, 3);
  const CellModelEntry& entry = cell.ModelEntries()[1];
  ASSERT_EQ(entry.transforms.size(), 1u);
  ExpectRow(entry.transforms[0].translation, 101, 2, 3);
  EXPECT_TRUE(cell.ModelEntries()[0].transforms.empty());
}

TEST_F(RingCellRocksTest, ACellVisibleAtOnceDrawsOpaqueRocksAndFullFogFromTheFirstUpdate) {
  Fog fog;
  RingCellRocks cell(7, true);
  cell.SetFog(&fog);
  cell.SetModelEntries(Entries(3.0f, 2.0f));
  Place(&cell, {oVector4(0, 0, 0, 0)});
  RingCellView view;
  view.colour = 0xFF808080u;
  cell.UpdateRocks(0.016f, RingCellClock(), view);
  EXPECT_EQ(cell.Fade(), 1.0f);
  EXPECT_EQ(cell.ModelEntries()[1].alpha, 1.0f);
  EXPECT_EQ(fog.updates, 1);
  EXPECT_EQ(fog.colour.w(), 1.0f);
  // An inactive fog is left alone.
  fog.active = false;
  cell.UpdateRocks(0.016f, RingCellClock(), view);
  EXPECT_EQ(fog.updates, 1);
}

TEST_F(RingCellRocksTest, RocksFadeInAfterTheFogWithTheEntryAlphaSnappingAtTheRatioPoint99) {
  struct Case {
    float rockTime;  // the rocks' time after the fog has faded in
    float fade;
    float alpha;
  };
  const Case cases[] = {{9.75f, 0.975f, 0.975f}, {9.9375f, 0.99375f, 1.0f}, {10.0f, 1.0f, 1.0f}, {30.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rockTime);
    RingCellRocks cell(5, false);
    cell.SetModelEntries(Entries(3.0f, 2.0f));
    Place(&cell, {oVector4(0, 0, 0, 0)});
    cell.UpdateRocks(1.25f, RingCellClock(), RingCellView());
    EXPECT_FALSE(cell.FogFadedIn());
    EXPECT_EQ(cell.RockTime(), 0.0f);
    EXPECT_EQ(cell.ModelEntries()[1].alpha, 0.0f);
    cell.UpdateRocks(1.25f, RingCellClock(), RingCellView());
    EXPECT_TRUE(cell.FogFadedIn());
    EXPECT_EQ(cell.RockTime(), 1.25f);
    cell.UpdateRocks(c.rockTime - 1.25f, RingCellClock(), RingCellView());
    EXPECT_FLOAT_EQ(cell.Fade(), c.fade);
    EXPECT_FLOAT_EQ(cell.ModelEntries()[1].alpha, c.alpha);
    EXPECT_EQ(cell.ModelEntries()[0].alpha, 0.0f);
  }
}

TEST_F(RingCellRocksTest, TheClockRunsStopsWhenPausedAndHoldsWhenFrozen) {
  RingCellRocks cell(5, true);
  struct Step {
    bool frozen, paused;
    double now;
    float dt;
    double value;
  };
  // running clock + the current time; a pause stops the running part; a
  // freeze holds the current time of the last unfrozen step.
  const Step steps[] = {{false, false, 100.0, 1.0f, 101.0},
                        {false, false, 100.5, 1.0f, 102.5},
                        {false, true, 101.0, 1.0f, 103.0},
                        {true, false, 500.0, 1.0f, 101.0},
                        {false, false, 102.0, 0.5f, 104.5}};
  for (const Step& s : steps) {
    RingCellClock clock;
    clock.frozen = s.frozen;
    clock.paused = s.paused;
    clock.now = s.now;
    cell.UpdateRocks(s.dt, clock, RingCellView());
    EXPECT_DOUBLE_EQ(cell.ClockValue(), s.value) << s.now;
  }
}

TEST_F(RingCellRocksTest, AnUpdateTurnsEveryRockAsItsOwnSpinDoes) {
  // Seven rocks (a full pass of four and a part one), spun fast enough that
  // a wrong lane or a rock left out shows.
  RingCellRocks cell(31, false);
  cell.SetModelEntries(Entries(40.0f, 2.0f));
  std::vector<oVector4> positions;
  for (int i = 0; i < 7; ++i) positions.emplace_back(static_cast<float>(i) * 10.0f, 0.0f, 0.0f, 0.0f);
  Place(&cell, positions);
  ASSERT_EQ(cell.Rocks().size(), 7u);
  RingCellClock clock;
  clock.now = 1234.5;
  cell.UpdateRocks(0.5f, clock, RingCellView());
  const std::vector<oMatrix44>& drawn = cell.ModelEntries()[1].transforms;
  ASSERT_EQ(drawn.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const CellRock& rock = cell.Rocks()[i];
    const oMatrix33 alone = RingCellRocks::SpinRotation(rock.Spin(), rock.Spin().w(), cell.ClockValue());
    ExpectSameRows(rock.Transform(), alone, 2e-6f);
    ExpectSameRows(drawn[i], alone, 2e-6f);
    ExpectRow(rock.Transform().translation, 100.0f + static_cast<float>(i) * 10.0f, 0, 0);
  }
}

TEST_F(RingCellRocksTest, TheSameSeedPlacesTheSameRocks) {
  auto make = [this](uint32_t seed) {
    RingCellRocks cell(seed, false);
    cell.SetModelEntries(Entries(6.0f, 2.0f));
    kiss_ = KissRandom();
    SeedGlobalRandom(3);
    Place(&cell, {oVector4(1, 2, 3, 0), oVector4(4, 5, 6, 0)});
    return cell.Rocks()[1].Transform().rows[0];
  };
  const oVector4 a = make(11);
  const oVector4 b = make(11);
  const oVector4 c = make(12);
  ExpectRow(a, b.x(), b.y(), b.z(), 0.0f);
  EXPECT_NE(a.x(), c.x());
}

class FogMaker final : public IRingCellFogMaker {
 public:
  IRingCellFog* MakeFog(oVector4 position, float size, oVector4 colour, uint32_t kind) override {
    made.emplace_back();
    made.back().position = position;
    made.back().size = size;
    made.back().colour = colour;
    kinds.push_back(kind);
    return &made.back();
  }
  std::deque<Fog> made;
  std::vector<uint32_t> kinds;
};

TEST_F(RingCellRocksTest, TheFogIsMadeOnceTheCameraIsInsideACellWithRocksThatWantsIt) {
  struct Case {
    const char* what;
    float distance;
    bool wanted;
    bool rocks;
    int existing;  // 0 none, 1 active, 2 inactive
    bool made;
  };
  const Case cases[] = {
      {"inside", 0.0f, true, true, 0, true},
      {"just inside the test", 0.0099f, true, true, 0, true},
      {"outside", 0.01f, true, true, 0, false},
      {"not wanted", 0.0f, false, true, 0, false},
      {"no rocks", 0.0f, true, false, 0, false},
      {"an active fog stays", 0.0f, true, true, 1, false},
      {"an inactive fog is replaced", 0.0f, true, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fogs outlive the cell, which releases the one it holds as it
    // goes.
    Fog existing;
    FogMaker maker;
    {
      RingCellRocks cell(1, false);
      cell.SetModelEntries(Entries(1.0f, 2.0f));
      if (c.rocks) Place(&cell, {oVector4(1, 2, 3, 0)});
      existing.active = c.existing == 1;
      if (c.existing != 0) cell.SetFog(&existing);
      RingCellView view;
      view.fogNearSize = 250.0f;
      view.colour = 0x00FF8000u;  // alpha 0
      EXPECT_EQ(cell.UpdateFog(view, c.distance, c.wanted, &maker), c.made);
      ASSERT_EQ(maker.made.size(), c.made ? 1u : 0u);
      // A replaced fog is released at once; a kept one only with the cell.
      EXPECT_EQ(existing.releases, c.existing == 2 ? 1 : 0);
      if (c.made) {
        EXPECT_EQ(cell.Fog(), &maker.made[0]);
      }
    }
    EXPECT_EQ(existing.releases, c.existing != 0 ? 1 : 0);
    if (!c.made) continue;
    EXPECT_EQ(maker.made[0].releases, 1);
    EXPECT_EQ(maker.kinds[0], 2u);
    ExpectRow(maker.made[0].position, 101, 2, 3);
    EXPECT_EQ(maker.made[0].size, 250.0f);
    ExpectRow(maker.made[0].colour, 1.0f, 128.0f / 255.0f, 0.0f);
    EXPECT_FLOAT_EQ(maker.made[0].colour.w(), 0.1f);
  }
}

TEST(RingCellFogDistance, ZeroInsideTheBoxAndTheDistanceToItOutsideAlongTheBoxsAxes) {
  const float h = std::sqrt(0.5f);
  const oVector4 level[3] = {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)};
  // Turned 45 degrees about y.
  const oVector4 turned[3] = {oVector4(h, 0, -h), oVector4(0, 1, 0), oVector4(h, 0, h)};
  struct Case {
    const oVector4* axes;
    oVector4 half, camera;
    float distance;
  };
  const Case cases[] = {
      {level, oVector4(5, 5, 5), oVector4(12, 4, -5), 0.0f},
      {level, oVector4(5, 5, 5), oVector4(18, 0, 0), 3.0f},
      {level, oVector4(5, 5, 5), oVector4(18, 9, 0), 5.0f},
      // Long along the turned x: its far end is inside, the scene's x
      // beyond the short side outside.
      {turned, oVector4(8, 1, 1), oVector4(10 + 7 * h, 0, -7 * h), 0.0f},
      {turned, oVector4(8, 1, 1), oVector4(10 + 4 * h, 0, 4 * h), 3.0f},
      {turned, oVector4(8, 1, 1), oVector4(10 + 9 * h - 3 * h, 2, -9 * h - 3 * h), std::sqrt(1.0f + 1.0f + 4.0f)},
  };
  const oVector4 centre(10, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera.x());
    EXPECT_NEAR(RingCellRocks::CameraDistance(c.camera, centre, c.half, c.axes), c.distance, 1e-5f);
  }
}

// Rock bodies moving in and out of physics worlds.
class RingCellRockBodiesTest : public RingCellRocksTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void TearDown() override {
    for (oPhysics::Body* body : bodies_) {
      if (body->GetWorld() != nullptr) body->GetWorld()->RemoveBodies(&body, 1);
      delete body;
    }
    RingCellRocksTest::TearDown();
  }
  // Three rocks; the middle one has no body.
  void Fill(RingCellRocks* cell) {
    cell->SetModelEntries(Entries(1.0f, 2.0f));
    Place(cell, {oVector4(0, 0, 0, 0), oVector4(10, 0, 0, 0), oVector4(20, 0, 0, 0)});
    for (size_t i : {size_t{0}, size_t{2}}) {
      auto* body = new oPhysics::Body(1, cell->Rocks()[i].Transform());
      auto* sphere = new oPhysics::SphereShape(1.0f);
      body->SetShape(sphere, oMatrix44::Identity());
      sphere->Release();
      bodies_.push_back(body);
      cell->Rocks()[i].SetBody(body);
    }
  }

  std::vector<oPhysics::Body*> bodies_;
};

TEST_F(RingCellRockBodiesTest, BodiesEnterAndLeaveTheLocationWorld) {
  oPhysics::World world(oPhysics::World::Params{});
  RingCellRocks cell(3, true);
  Fill(&cell);
  cell.AddRockBodies(&world);
  EXPECT_FALSE(RingCellRocks::BodyTransferActive());
  for (oPhysics::Body* body : bodies_) EXPECT_EQ(body->GetWorld(), &world);
  cell.AddRockBodies(&world);  // already there: nothing is added twice
  cell.RemoveRockBodies(&world);
  for (oPhysics::Body* body : bodies_) EXPECT_EQ(body->GetWorld(), nullptr);
  cell.RemoveRockBodies(&world);  // no longer there: nothing to take out
  EXPECT_FALSE(RingCellRocks::BodyTransferActive());
}

TEST_F(RingCellRockBodiesTest, APendingWorldTakesTheBodiesOnceAndTheOldWorldLetsThemGo) {
  oPhysics::World first(oPhysics::World::Params{});
  oPhysics::World second(oPhysics::World::Params{});
  RingCellRocks cell(3, true);
  Fill(&cell);
  cell.MoveBodiesToPendingWorld();  // none pending: nothing moves
  EXPECT_EQ(bodies_[0]->GetWorld(), nullptr);
  cell.AddRockBodies(&first);
  cell.SetPendingWorld(&second);
  cell.MoveBodiesToPendingWorld();
  EXPECT_EQ(cell.PendingWorld(), nullptr);
  for (oPhysics::Body* body : bodies_) EXPECT_EQ(body->GetWorld(), &second);
  // The location's world no longer holds them: removing from it leaves
  // them in the world they moved to.
  cell.RemoveRockBodies(&first);
  for (oPhysics::Body* body : bodies_) EXPECT_EQ(body->GetWorld(), &second);
  cell.RemoveRockBodies(&second);
  for (oPhysics::Body* body : bodies_) EXPECT_EQ(body->GetWorld(), nullptr);
}

}  // namespace ring_cell_rocks_test
