/*
 * Checks the two static steps behind the navigation list. Build turns a map of destination views
 * into ordered records under a range limit, and Rows turns those records into panel entries with
 * the help of fuel and jump range. The tests make map entries with Place and System, change single
 * fields and compare one short string per row, "id@depth" plus marks. The order of a map matters,
 * because parent is an index into it and not an id.
 */
#include "game/hud/navigation_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navigation_list_test {

constexpr float kLy = 9.2211363e15f;

NavigationDestinationView Place(uint32_t id, float distance, int32_t type = 1, int32_t parent = -1) {
  NavigationDestinationView d;
  d.id = id;
  d.kind = 1;
  // Place 1 gets 1001, the address the Rows helper passes to Build, so it is the place marked
  // "here" unless a test changes an address.
  d.bodyAddress = 1000 + id;
  d.systemAddress = 7;
  d.locationType = type;
  d.parent = parent;
  d.distance = distance;
  d.known = true;
  d.label = oStringA(("place " + std::to_string(id)).c_str());
  d.shownType = type;
  return d;
}
NavigationDestinationView System(uint32_t id, float lightYears) {
  NavigationDestinationView d = Place(id, lightYears * kLy);
  d.kind = 2;
  // System 1 keeps body address 1001 from Place, yet the tests expect no "here" on it: the address
  // alone does not mark a row.
  d.systemAddress = 500 + id;
  return d;
}

std::vector<std::string> Rows(const std::vector<NavigationDestinationView>& map, float maxRange, float fuel,
                              float jumpRange, int32_t* matched = nullptr) {
  // Starts at -1, the value the first test expects back when no destination is selected.
  int32_t m = -1;
  const std::vector<NavigationRecord> records = NavigationList::Build(map, maxRange, 1001, 0, &m);
  if (matched != nullptr) *matched = m;
  std::vector<std::string> out;
  for (const UIData::LocationEntry& e : NavigationList::Rows(map, records, fuel, jumpRange, NavigationListTexts())) {
    std::string row = std::to_string(e.id) + "@" + std::to_string(e.depth);
    if (e.currentLocation) row += " here";
    if (e.current) row += " selected";
    if (e.disabledReason.Length() != 0) row += std::string(" ") + e.disabledReason.Text();
    out.push_back(row);
  }
  return out;
}

TEST(NavigationListTest, LocationsNearestFirstWithSubLocationsThenSystems) {
  // 2 (type 4) and the station 3 under it both hang under planet 1; 4 is
  // under 9, which is not in the list (unknown); 5 is unknown; 6 has no kind.
  std::vector<NavigationDestinationView> map = {
      System(10, 3.0f),      Place(1, 300.0f, 3), Place(2, 50.0f, 4, 1), Place(3, 100.0f, 5, 2), Place(9, 10.0f, 3),
      Place(4, 20.0f, 5, 4), Place(5, 1.0f),      Place(6, 2.0f),        System(11, 1.0f),
  };
  map[4].known = false;
  map[6].known = false;
  map[7].kind = 0;
  map[3].selected = true;
  int32_t matched = -1;
  // With 9 dropped, 4 moves up to depth 0, and its distance of 20 puts it ahead of 1 at 300.
  // System 11 at 1 light year comes before 10 at 3.
  EXPECT_EQ(Rows(map, 10 * kLy, 100.0f, 10 * kLy, &matched),
            (std::vector<std::string>{"4@0", "1@0 here", "2@1", "3@1 selected", "11@0", "10@0"}));
  EXPECT_GE(matched, 0);
  // Nothing selected: no matched record.
  map[3].selected = false;
  Rows(map, 10 * kLy, 100.0f, 10 * kLy, &matched);
  EXPECT_EQ(matched, -1);
}

TEST(NavigationListTest, SystemRowsSayWhyTheyCannotBePicked) {
  std::vector<NavigationDestinationView> map = {System(1, 5.0f), System(2, 8.0f), System(3, 9.0f), System(4, 12.0f),
                                                System(5, 2.0f)};
  map[2].permitted = false;
  map[2].fuelCost = 50.0f;  // the permit comes first
  map[0].fuelCost = 50.0f;
  // System 4 at 12 is past the list limit of 10 and has no row. System 1 needs 50 fuel of 10,
  // system 2 at 8 is past the jump range of 6, and system 3 fails all three checks but reports the
  // permit.
  EXPECT_EQ(
      Rows(map, 10 * kLy, 10.0f, 6 * kLy),
      (std::vector<std::string>{"5@0", "1@0 $EXT_PANEL_location_insufficient_fuel;",
                                "2@0 $EXT_PANEL_location_too_much_mass;", "3@0 $EXT_PANEL_location_require_permit;"}));
}

TEST(NavigationListTest, AtMostFiftySystemsTheNearest) {
  std::vector<NavigationDestinationView> map;
  // Distances fall as ids rise: 100 is at 6 light years and 159 at 0.1, so the fifty nearest run
  // from 159 to 110.
  for (uint32_t i = 0; i < 60; ++i) map.push_back(System(100 + i, 0.1f * static_cast<float>(60 - i)));
  const std::vector<std::string> rows = Rows(map, 100 * kLy, 100.0f, 100 * kLy);
  ASSERT_EQ(rows.size(), NavigationList::kMaxSystems);
  EXPECT_EQ(rows.front(), "159@0");
  EXPECT_EQ(rows.back(), "110@0");
}

TEST(NavigationListTest, RowsStopAtDepthTenAndEqualDistancesGoById) {
  std::vector<NavigationDestinationView> map;
  for (uint32_t i = 0; i < 13; ++i) {
    map.push_back(Place(i + 1, 100.0f + static_cast<float>(i), 1, i == 0 ? -1 : static_cast<int32_t>(i - 1)));
  }
  const std::vector<std::string> rows = Rows(map, kLy, 0.0f, kLy);
  // Depths 0 to 10 make eleven rows; places 12 and 13 of the chain are left out.
  ASSERT_EQ(rows.size(), NavigationList::kMaxDepth + 1);
  EXPECT_EQ(rows.back(), "11@10");

  // Two rows at one body and one distance: by id, and only the first is here.
  std::vector<NavigationDestinationView> twins = {Place(8, 5.0f), Place(1, 5.0f)};
  twins[0].bodyAddress = 1001;
  EXPECT_EQ(Rows(twins, kLy, 0.0f, kLy), (std::vector<std::string>{"1@0 here", "8@0"}));
}

TEST(NavigationListTest, ParentLoopsAndBadParentsStayBounded) {
  // 1 and 2 name each other through places of type 0; 3 names a parent
  // outside the map.
  std::vector<NavigationDestinationView> map = {Place(1, 1.0f, 0, 1), Place(2, 2.0f, 0, 0), Place(3, 3.0f, 1, 99)};
  const std::vector<std::string> rows = Rows(map, kLy, 0.0f, kLy);
  // Index 99 is past the three entries, so 3 counts as a root. How the loop itself is listed stays
  // open; the test fixes just the last row and an upper bound.
  EXPECT_EQ(rows.back(), "3@0");
  EXPECT_LE(rows.size(), 3u);
}

}  // namespace navigation_list_test
