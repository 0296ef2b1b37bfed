// The stand-in station items the build writes (their records by field
// name): each module's pool flags, size, fitting filters and connections
// as the layout reads them, a fitting's join kind, and the station item's
// turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/stations/modules/station_item_record.h"
#include "game/stations/modules/station_layout.h"
#include "game/stations/modules/station_module_record.h"
#include "tests/game/items/item_fixture.h"

namespace {

class StandInStationItems : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    // A fatal assertion inside Build only leaves Build, so the wrapper is needed to end SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInStationItems, TheModuleRecordsReadAsTheLayoutWantsThem) {
  using Tags = std::vector<std::string>;
  // In the last column {{}} means one attach point without tags, while {} means no attach point at
  // all.
  const struct {
    const char* item;
    bool front, rear, attachPoint;
    int32_t size;
    Tags tags;
    std::vector<Tags> fittingTags;  // one per attach point, tag mode 0
  } cases[] = {
      {"StandInStationCore", true, false, false, 1, {}, {{"Beacon"}}},
      {"StandInStationRingA", true, true, false, 2, {}, {{}}},
      {"StandInStationRingB", true, true, false, 3, {}, {}},
      {"StandInStationDock", false, true, false, 2, {}, {}},
      {"StandInStationSpire", false, true, false, 4, {}, {}},
      {"StandInStationBeacon", false, false, true, 0, {"Beacon"}, {}},
      {"StandInStationMast", false, false, true, 0, {"Mast"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    StationModuleInfo info;
    ASSERT_TRUE(ReadStationModuleInfo(database_->FindItem(c.item), &info));
    EXPECT_EQ(info.name, c.item);
    EXPECT_EQ(info.hasFront, c.front);
    EXPECT_EQ(info.hasRear, c.rear);
    EXPECT_EQ(info.attachPoint, c.attachPoint);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(info.tags, c.tags);
    // The sizes must match before the loop below indexes both lists.
    ASSERT_EQ(info.attachPoints.size(), c.fittingTags.size());
    for (size_t i = 0; i < c.fittingTags.size(); ++i) {
      EXPECT_EQ(info.attachPoints[i].tags, c.fittingTags[i]);
      EXPECT_EQ(info.attachPoints[i].tagMode, 0);
    }
    StationModuleMotion motion;
    ASSERT_TRUE(ReadStationModuleMotion(database_->FindItem(c.item), &motion));
    EXPECT_EQ(motion.attachKind, c.attachPoint ? 1u : 0u) << "fittings join by their join point";
    EXPECT_FALSE(motion.rotates);
    EXPECT_STREQ(motion.rigName.Text(), "StandInStationModuleRig") << "the rig the module's object builds";
  }
  // The second ring's connection: an end module (rear only) of size 2 at
  // most on its node 1.
  StationModuleInfo ring;
  ASSERT_TRUE(ReadStationModuleInfo(database_->FindItem("StandInStationRingB"), &ring));
  ASSERT_EQ(ring.connections.size(), 1u);
  const StationModuleConnection& connection = ring.connections[0];
  EXPECT_TRUE(connection.wantsRear);
  EXPECT_FALSE(connection.wantsFront);
  EXPECT_EQ(connection.nodeIndex, 1u);
  // Of the two rear-only hull modules in the table, the dock with size 2 is within this limit and
  // the spire with size 4 is above it.
  EXPECT_EQ(connection.filter.sizeLimit, 2);
  EXPECT_TRUE(connection.filter.tags.empty());

  // The station item has its own reader, apart from the two used for modules.
  StationItemValues station;
  ASSERT_TRUE(ReadStationItem(database_->FindItem("StandInStation"), &station));
  EXPECT_TRUE(station.rotates);
  // One revolution a minute is 6 degrees a second.
  EXPECT_FLOAT_EQ(station.revolutionsPerMinute, 1.0f);
  EXPECT_TRUE(station.controlNames.empty());
  EXPECT_FALSE(station.hasVector);
}

}  // namespace
