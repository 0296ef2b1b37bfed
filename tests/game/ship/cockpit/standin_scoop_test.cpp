// The stand-in fuel scoop the build writes carries a scoop record the fuel
// scoop reads.
#include <gtest/gtest.h>

#include "game/interfaces/module_item_layout.h"
#include "game/items/module_category.h"
#include "tests/game/items/item_fixture.h"

namespace standin_scoop_test {

class StandInScoop : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    // A fatal assertion inside Build would only leave Build itself; this wrapper makes it end
    // SetUp too.
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInScoop, TheScoopItemHoldsItsScoopRecord) {
  const ModuleItemRecord record(database_->FindItem("StandInScoop"));
  ASSERT_TRUE(record.IsPresent());
  EXPECT_STREQ(ModuleCategory::ToText(record.CategoryMask()).Text(), "FuelScoop");
  ScoopRecordValues values;
  // Fatal, because values has no usable contents if the read fails.
  ASSERT_TRUE(record.ScoopValues(&values));
  EXPECT_EQ(values.rate, 0.5f);
  // 0.2 has no exact binary form, so it gets a tolerance; the other numbers are exact as floats.
  EXPECT_FLOAT_EQ(values.innerDistance, 0.2f);
  EXPECT_EQ(values.outerDistance, 1.5f);
  EXPECT_EQ(values.speedPenalty, 0.5f);
  EXPECT_EQ(values.bestAngle, 20.0f);
  EXPECT_EQ(values.worstAngle, 90.0f);
}

}  // namespace standin_scoop_test
