// The restock and repair figures: the worked values (a clip and two
// magazines, 1,000 credits at 3 a round, a value of 3 valued at 10 with
// the single-precision tenth, 99.7 % listed as 99 %) and the guarded
// cases (no rounds per item, free rounds, a negative or huge balance, more
// rounds than fit, nothing to repair).
#include "game/frontend/service_cost_rows.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(RestockFiguresTest, RowsFromHoldingsPricesAndBalance) {
  struct Case {
    const char* name;
    AmmoHoldings holdings;
    uint32_t itemPrice, roundsPerItem;
    int64_t balance;
    uint32_t maximum, current;
    int32_t missing;
    uint32_t unitPrice;
    uint64_t cost;
    uint32_t affordable, target;
  };
  const Case cases[] = {
      {"clip and magazines", {100, 40, {{500, 250}, {500, 500}}}, 30, 10, 1000, 1100, 790, 310, 3, 930, 333, 1100},
      {"price rounds up", {10, 0, {}}, 10, 3, 1000000, 10, 0, 10, 4, 40, 250000, 10},
      {"no rounds per item", {10, 5, {}}, 7, 0, 14, 10, 5, 5, 7, 35, 2, 7},
      {"free rounds", {10, 5, {}}, 0, 4, 0, 10, 5, 5, 0, 0, 5, 10},
      {"negative balance", {10, 5, {}}, 8, 1, -100, 10, 5, 5, 8, 40, 0, 5},
      {"huge balance",
       {10, 5, {}},
       1,
       1,
       std::numeric_limits<int64_t>::max(),
       10,
       5,
       5,
       1,
       5,
       std::numeric_limits<uint32_t>::max(),
       10},
      {"more held than fit", {10, 12, {}}, 8, 1, 100, 10, 12, 0, 8, 0, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RestockFigures f = ComputeRestock(c.holdings, c.itemPrice, c.roundsPerItem, c.balance);
    EXPECT_EQ(f.maximum, c.maximum);
    EXPECT_EQ(f.current, c.current);
    EXPECT_EQ(f.missing, c.missing);
    EXPECT_EQ(f.unitPrice, c.unitPrice);
    EXPECT_EQ(f.cost, c.cost);
    EXPECT_EQ(f.affordable, c.affordable);
    EXPECT_EQ(f.target, c.target);
  }
}

TEST(RepairFiguresTest, UnitsTakeTheSinglePrecisionTenthAndHealthIsListedInWholePercent) {
  struct Case {
    const char* name;
    RepairFigures figures;
    float health;
    uint32_t costUnit;
    uint64_t fullCost, charge;
    float reach;
  };
  const Case cases[] = {
      // A value of 3 is valued at 10: ceil(10 x 0.1f) = 2.
      {"small module", ModuleRepair(0.5f, ServiceValue(3, 1.0f), 100), 0.5f, 2, 20, 10, 10.5f},
      {"99.7 percent", ModuleRepair(0.997f, 1000, 0), 0.99f, 101, 1010, 10, 0.99f},
      {"hull of 2000", HullRepair(0.25f, 2000, 3030), 0.25f, 201, 2010, 1507, 0.25f + 3030.0f / 1508.0f},
      {"whole hull", HullRepair(1.0f, 2000, 3030), 1.0f, 201, 2010, 0, 1.0f},
      {"paint worn by 0.255", PaintRepair(0.255f, 52), 0.745f, 10, 100, 25, 0.745f + 2.0f},
      {"fresh paint", PaintRepair(0.0f, 52), 1.0f, 10, 100, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(c.figures.health, c.health);
    EXPECT_EQ(c.figures.costUnit, c.costUnit);
    EXPECT_EQ(c.figures.fullCost, c.fullCost);
    EXPECT_EQ(c.figures.charge, c.charge);
    EXPECT_NEAR(c.figures.reach, c.reach, 1e-4f);
  }
  EXPECT_EQ(ServiceValue(1001, 0.5f), 500u);
  EXPECT_EQ(ServiceValue(1001, -1.0f), 0u);
}

}  // namespace
