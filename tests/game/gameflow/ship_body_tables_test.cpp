// The ship and body tables: mode and door names, body categories (stations
// by type record or type name) and approach distances, and the helpers.
#include "game/gameflow/ship_body_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

// Knows indices 3 and 4 only. Every other index gives null, which is how the station with index 9
// reaches the case of a type without a record.
struct Types final : IStationTypes {
  const StationTypeRecord* FindStationType(uint32_t index) const override {
    return index == 3 ? &port : (index == 4 ? &base : nullptr);
  }
  // The two classifications sit on either side of the limit: 5 puts a station in category 6, while
  // 6 leaves it in category 5.
  StationTypeRecord port{5};
  StationTypeRecord base{6};
};

TEST(ShipBodyTables, ModeAndDoorNames) {
  EXPECT_EQ(ShipModeFromName("Travel"), 0);
  EXPECT_EQ(ShipModeFromName("Docked"), 3);
  EXPECT_EQ(ShipModeFromName("Dying"), 5);
  EXPECT_EQ(ShipModeFromName("docked"), kNoShipMode) << "case counts";
  EXPECT_EQ(ShipModeFromName("Wrecked"), kNoShipMode) << "the seventh is not taken by name";
  EXPECT_EQ(ShipModeFromName(nullptr), kNoShipMode);
  // Name and number are not inverses at the top of the range: 6 has a name to print, but that name
  // is refused as input.
  EXPECT_STREQ(ShipModeName(6), "Wrecked");

  EXPECT_EQ(DoorStateFromName("open"), 4);
  EXPECT_EQ(DoorStateFromName("Broken"), 0);
  // 5 is the answer for an unknown name and for null alike, so a caller cannot tell the two apart.
  EXPECT_EQ(DoorStateFromName("Ajar"), 5);
  EXPECT_EQ(DoorStateFromName(nullptr), 5);
  EXPECT_STREQ(DoorStateDescription(0), "Door broken or inoperable such as due to busted tech");
  EXPECT_STREQ(DoorStateDescription(2), "Closing from being open");
}

TEST(ShipBodyTables, CategoriesAndApproachDistancesByKind) {
  StarSystem system{nullptr, SystemRequestRef(), 0};
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->radius = 1000.0f;
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  StationBody* outpost = body_factory::MakeStation(nullptr, planet, &system);
  // Spelled in capitals here and as "Outpost" on the missing station. Both land in category 6, so
  // the name match must keep ignoring case.
  outpost->typeName = "OUTPOST";
  outpost->radius = 50000.0;
  StationBody* port = body_factory::MakeStation(nullptr, planet, &system);
  port->typeIndex = 3;
  StationBody* base = body_factory::MakeStation(nullptr, planet, &system);
  base->typeIndex = 4;
  StationBody* missing = body_factory::MakeStation(nullptr, planet, &system);
  missing->typeIndex = 9;
  missing->typeName = "Outpost";
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star, &system);
  const Types types;

  EXPECT_EQ(BodyCategory(&types, *star), 1);
  EXPECT_EQ(BodyCategory(&types, *planet), 2);
  EXPECT_EQ(BodyCategory(&types, *cluster), 9);
  EXPECT_EQ(BodyCategory(&types, *outpost), 6) << "by its type name";
  EXPECT_EQ(BodyCategory(&types, *port), 6) << "a classification of at most 5";
  EXPECT_EQ(BodyCategory(&types, *base), 5);
  EXPECT_EQ(BodyCategory(&types, *missing), 6) << "no record: the name decides";
  // Without a type table, index 3 cannot be looked up, and this station was given no type name, so
  // it drops from 6 to 5.
  EXPECT_EQ(BodyCategory(nullptr, *port), 5);

  EXPECT_EQ(BodyApproachDistance(*star), 1500.0);
  // The star's rule of 1.5 times the radius would give 75000 here. An outpost has a fixed distance
  // instead.
  EXPECT_EQ(BodyApproachDistance(*outpost), 9000.0) << "whatever its size";
  EXPECT_EQ(BodyApproachDistance(*cluster), 1.5 * cluster->GetRadius());
}

TEST(ShipBodyTables, HelperValues) {
  const float v[2] = {3.0f, 4.0f};
  EXPECT_EQ(Length2(v), 5.0f);
  // The results follow the second word for ModeA and the third for ModeB. The 3 in the middle row
  // shows the edge: ModeB gives 0 for it.
  const uint32_t records[][3] = {{9, 1, 2}, {9, 2, 3}, {9, 0, 1}};
  const uint32_t a[] = {1, 2, 0};
  const uint32_t b[] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ModeA(records[i]), a[i]) << i;
    EXPECT_EQ(ModeB(records[i]), b[i]) << i;
  }
}

}  // namespace
