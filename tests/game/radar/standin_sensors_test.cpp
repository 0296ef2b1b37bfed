// The stand-in sensor module the build writes carries a radar settings
// record the radar accepts.
#include <gtest/gtest.h>

#include "game/interfaces/module_item_layout.h"
#include "game/items/module_category.h"
#include "game/radar/sensor_settings.h"
#include "tests/game/items/item_fixture.h"

namespace {

class StandInSensors : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // The root is set before Build() runs. A fatal failure in either step ends SetUp, and
    // googletest then skips the test body.
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInSensors, TheSensorsItemHoldsItsRadarSettings) {
  const ModuleItemRecord record(database_->FindItem("StandInSensors_A"));
  ASSERT_TRUE(record.IsPresent());
  EXPECT_STREQ(ModuleCategory::ToText(record.CategoryMask()).Text(), "Radar");
  // The block is asked for at the full size of RadarSettings and checked for null before the
  // reader gets it.
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, sizeof(RadarSettings));
  ASSERT_NE(block, nullptr);
  RadarSettings settings{};
  const char* reason = nullptr;
  // On refusal the reader's reason is printed with the failure.
  ASSERT_TRUE(ReadRadarSettings(block, sizeof(RadarSettings), &settings, &reason)) << reason;
  EXPECT_EQ(settings.range, 4000.0f);
  EXPECT_EQ(settings.pingInterval, 1.0f);
  EXPECT_EQ(settings.referenceRange[0], 3000.0f);
  EXPECT_EQ(settings.referenceRange[1], 2000.0f);
  EXPECT_EQ(settings.referenceRange[2], 1500.0f);
  EXPECT_EQ(settings.falloffExponent, 2.0f);
  // 0.2 has no exact float form, so it is compared within a few rounding steps; the other values
  // are exact and compared with EXPECT_EQ.
  EXPECT_FLOAT_EQ(settings.signalThreshold, 0.2f);
  EXPECT_EQ(settings.contactHoldTime, 4.0f);
  EXPECT_EQ(settings.targetHoldTime, 8.0f);
}

}  // namespace
