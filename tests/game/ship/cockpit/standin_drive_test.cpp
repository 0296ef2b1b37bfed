// The stand-in frame shift drive the build writes carries the jump record
// the drive reads: its charge, heat, fuel curve and fuel per jump, which
// give the fuel and range of a jump.
#include <gtest/gtest.h>

#include "game/interfaces/module_item_layout.h"
#include "game/items/module_category.h"
#include "game/ship/flight/frame_shift_drive_rules.h"
#include "tests/game/items/item_fixture.h"

namespace standin_drive_test {

class StandInDrive : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInDrive, TheDriveItemHoldsItsJumpRecord) {
  const ItemHandle item = database_->FindItem("StandInDrive");
  const ModuleItemRecord record(item);
  ASSERT_TRUE(record.IsPresent());
  EXPECT_STREQ(ModuleCategory::ToText(record.CategoryMask()).Text(), "FrameShiftDrive");
  fsd::FrameShiftDriveData drive;
  ASSERT_TRUE(fsd::FrameShiftDriveData::Read(item, &drive));
  EXPECT_EQ(drive.hyperspaceChargeTime, 10.0f);
  EXPECT_EQ(drive.heatPerSecond, 8.0f);
  EXPECT_EQ(drive.optimalMass, 60.0f);
  EXPECT_FLOAT_EQ(drive.fuelMultiplier, 0.01f);
  EXPECT_EQ(drive.fuelPower, 2.5f);
  EXPECT_FLOAT_EQ(drive.maxFuelPerJump, 3.2f);
  // 0.01 x (12 ly x 60 / 60) ^ 2.5 = 4.99 fuel: more than a jump may take.
  EXPECT_NEAR(fsd::FuelForDistance(drive, 12.0f, 60.0f, 1.0f), 4.988f, 1e-3f);
  // 3.2 fuel reach 320 ^ 0.4 = 10.05 ly at the optimal mass.
  EXPECT_NEAR(fsd::JumpRange(drive, 60.0f, 8.0f, 16.0f, 1.0f), 10.0475f, 1e-3f);
}

}  // namespace standin_drive_test
