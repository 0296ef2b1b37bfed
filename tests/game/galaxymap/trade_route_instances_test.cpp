/*
 * Sends trade routes through the whole chain that ends in drawable records and checks what comes
 * out. The fixture writes routes into a stub cache, TradeRouteFlows::Rebuild turns them into
 * flows, TradeRouteParticles::Update turns the flows into particles, and FillTradeRouteInstances
 * writes the particles as ribbons and markers. Each stage reads the result of the one before, so
 * the calls must keep that order. The last test needs none of this and checks the atlas cell
 * arithmetic alone.
 */
#include "game/galaxymap/trade_route_instances.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/maps/galaxy/trade_route_flows.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/game/trade_route_cache_stub.h"

namespace {

// The number is the category's atlas cell; a commodity's number below is an index into this table.
// Gold has 0, so it is drawn with cell 2.
const TradeRouteCategoryConfig kCategories[] = {{"Metals", 2}, {"Foods", 7}};
const TradeRouteCommodityConfig kCommodities[] = {{"Gold", 0}, {"Grain", 1}};

class TradeRouteInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    filters_.Configure(kCategories, 2, kCommodities, 2, nullptr);
  }
  // The route keys hold symbols, so they are released while the symbol table still exists.
  void TearDown() override {
    routes_.routes.ClearReleasingKeys();
    oSymbolTable::ReleaseGlobal();
  }
  // Adding the same pair and commodity again overwrites the amount. The generation rises with each
  // write to mark the cache as changed.
  void Add(uint64_t from, uint64_t to, const char* commodity, float amount) {
    TradeRouteKey key{from, to, oSymbol(oStringA(commodity))};
    auto* node = routes_.routes.FindOrInsert(key);
    node->value.key = key;
    node->value.amount = amount;
    ++routes_.generation;
  }
  // Star 1 at the origin sends gold to star 2 (10 ly along x, found) and
  // grain to star 3 (never found); three passes fade the particles in
  // (alpha 0, 0.5, 0.75).
  void MakeParticles() {
    Add(1, 2, "Gold", 0.5f);
    Add(1, 3, "Grain", 0.25f);
    ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
    const std::vector<TradeRouteParticles::Star> stars = {{1, {0.0f, 0.0f, 0.0f}}};
    const float focus[3] = {0.0f, 0.0f, 0.0f};
    // Refusing star 3 is what keeps the grain particle without an end point.
    const auto destinations = [](uint64_t star, const float*, float out[3]) {
      if (star != 2) return false;
      out[0] = 10.0f, out[1] = 0.0f, out[2] = 0.0f;
      return true;
    };
    particles_.Update(flows_, filters_, stars, focus, 50.0f, destinations);
    particles_.Update(flows_, filters_, stars, focus, 50.0f, destinations);
    particles_.Update(flows_, filters_, stars, focus, 50.0f, destinations);
  }

  TradeRouteFilters filters_;
  TradeRouteCacheStub routes_;
  TradeRouteFlows flows_;
  TradeRouteParticles particles_;
};

TEST_F(TradeRouteInstancesTest, AParticleWithItsDestinationGivesOneRibbonAndItsMarkers) {
  MakeParticles();
  const RouteParticle* gold = particles_.Find(RouteFlowKey{1, 2, 0});
  ASSERT_NE(gold, nullptr);
  ASSERT_NE(particles_.Find(RouteFlowKey{1, 3, 1}), nullptr);

  TradeRouteInstances out;
  out.ribbons.resize(3);  // the previous pass's records go
  // ceil(10 / 3) + 1 = 5 markers; cell 2 of a 4-column atlas is column 2, row 0.
  FillTradeRouteInstances(particles_, {3.0f, 1, 4}, out);
  ASSERT_EQ(out.ribbons.size(), 1u);  // the grain particle still waits for star 3
  ASSERT_EQ(out.markers.size(), 5u);

  const RouteRibbonInstance& ribbon = out.ribbons[0];
  EXPECT_EQ(ribbon.start[0], 0.0f);
  EXPECT_EQ(ribbon.end[0], 10.0f);
  // The packed offset holds its components in reverse order: element 2 is x and element 0 is z.
  EXPECT_EQ(ribbon.midOffset[2], PackRouteOffset(gold->offset[0]));
  EXPECT_EQ(ribbon.midOffset[0], PackRouteOffset(gold->offset[2]));
  // The 0.5 is gold's amount, giving a width of 0.5 * 1.2 + 0.3 = 0.9.
  EXPECT_EQ(ribbon.widthTimeOffset[0], PackClampedHalf(0.5f * 1.2f + 0.3f));
  EXPECT_EQ(ribbon.widthTimeOffset[1], PackClampedHalf(gold->phase));
  EXPECT_EQ(ribbon.uvScaleOffset[2], PackClampedHalf(2.0f));
  EXPECT_EQ(ribbon.uvScaleOffset[3], PackClampedHalf(0.0f));
  // White at the particle's alpha: 0.75 after three passes at fade 1.
  EXPECT_EQ(ribbon.colour[0], 255);
  EXPECT_EQ(ribbon.colour[1], 255);
  EXPECT_EQ(ribbon.colour[2], 255);
  // 0.75 * 255 = 191.25, cut to 191.
  EXPECT_EQ(ribbon.colour[3], 191);
  for (const RouteRibbonInstance& marker : out.markers) {
    EXPECT_EQ(marker.end[0], 10.0f);
    EXPECT_EQ(marker.colour[3], 191);
    EXPECT_EQ(marker.uvScaleOffset[2], PackClampedHalf(2.0f));
  }
}

TEST_F(TradeRouteInstancesTest, NoKnownDestinationLeavesBothListsEmpty) {
  Add(1, 3, "Grain", 0.25f);
  ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
  const float focus[3] = {0.0f, 0.0f, 0.0f};
  particles_.Update(flows_, filters_, {{1, {0.0f, 0.0f, 0.0f}}}, focus, 50.0f, nullptr);
  TradeRouteInstances out;
  // Filled beforehand so that the empty result proves the list was cleared.
  out.markers.resize(2);
  FillTradeRouteInstances(particles_, {3.0f, 1, 4}, out);
  EXPECT_TRUE(out.ribbons.empty());
  EXPECT_TRUE(out.markers.empty());
}

TEST(TradeRouteCells, ColumnAndRowOfTheAtlas) {
  struct Case {
    int32_t cell;
    uint32_t columns;
    uint32_t column;
    uint32_t row;
  };
  // Cell 7 of 4 columns is column 7 % 4 = 3, row 7 / 4 = 1. Zero columns count as one, so cell 5
  // lands in row 5, and a negative cell falls back to column 0, row 0.
  const Case cases[] = {{7, 4, 3, 1}, {2, 4, 2, 0}, {8, 4, 0, 2}, {5, 0, 0, 5}, {-3, 4, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TradeRouteCellColumn(c.cell, c.columns), c.column) << c.cell << " of " << c.columns;
    EXPECT_EQ(TradeRouteCellRow(c.cell, c.columns), c.row) << c.cell << " of " << c.columns;
  }
}

}  // namespace
