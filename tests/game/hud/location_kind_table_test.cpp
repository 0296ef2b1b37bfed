#include "game/hud/location_kind_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace location_kind_table_test {

struct StarCase {
  StarClassBytes star;
  int32_t value;
};

// Stars of each kind the rows tell apart, with their icons.
const StarCase kStars[] = {
    {{5, 0, 1, 0, 0}, 4},   // byte 2 named by a row of its own
    {{5, 0, 0, 0, 3}, 10},  // variant 3
    {{5, 0, 0, 0, 0}, 5},   // the general row of byte 0 = 5
    {{4, 9, 1, 9, 3}, 4},   // byte 2 is tested before the variant
    {{4, 9, 0, 9, 3}, 10}, {{4, 0, 0, 0, 0}, 5},  {{3, 0, 0, 0, 0}, 9}, {{6, 0, 0, 0, 0}, 12},
    {{7, 0, 0, 0, 0}, 13}, {{0, 0, 0, 0, 0}, 7},  {{1, 0, 0, 0, 0}, 7}, {{12, 0, 0, 0, 0}, 8},
    {{17, 0, 0, 0, 0}, 8}, {{18, 0, 0, 0, 0}, 8}, {{2, 0, 0, 0, 0}, 3},  // no row: the no-match icon
    {{19, 0, 0, 0, 0}, 3},
};

TEST(LocationKindTableTest, StarsGetTheIconOfTheirMostParticularRow) {
  LocationKindTable table;
  table.AppendBindingRows();
  ASSERT_EQ(table.Rows().size(), LocationKindTable::kBindingRows);
  for (const StarCase& c : kStars) {
    SCOPED_TRACE(testing::Message() << int(c.star.byte0) << "/" << int(c.star.byte2) << "/" << int(c.star.variant));
    EXPECT_EQ(table.Lookup(c.star), c.value);
  }
  EXPECT_EQ(LocationKindTable().Lookup(kStars[0].star), LocationKindTable::kNoMatch);
}

TEST(LocationKindTableTest, TheOrderComesFromTheSortNotFromTheAppends) {
  LocationKindTable bound;
  bound.AppendBindingRows();
  // The same rows appended the other way round answer the same.
  std::vector<LocationKindTable::Row> rows = bound.Rows();
  std::reverse(rows.begin(), rows.end());
  LocationKindTable reversed;
  for (const LocationKindTable::Row& row : rows) reversed.Append(row);
  for (const StarCase& c : kStars) EXPECT_EQ(reversed.Lookup(c.star), c.value) << int(c.star.byte0);
  // Every row naming a byte comes before the rows holding its wildcard.
  const std::vector<LocationKindTable::Row>& sorted = bound.Rows();
  for (size_t i = 1; i < sorted.size(); ++i) EXPECT_FALSE(LocationKindTable::Less(sorted[i], sorted[i - 1])) << i;
  const LocationKindTable::Row specific{LocationKindTable::TypeKey(15, 1, 21, 5), 4, 4};
  const LocationKindTable::Row general{LocationKindTable::TypeKey(15, 4, 21, 5), 4, 5};
  const LocationKindTable::Row variant{LocationKindTable::TypeKey(15, 4, 21, 5), 3, 10};
  EXPECT_TRUE(LocationKindTable::Less(specific, general));
  EXPECT_TRUE(LocationKindTable::Less(specific, variant));
  EXPECT_TRUE(LocationKindTable::Less(variant, general));
  EXPECT_FALSE(LocationKindTable::Less(general, general));
}

TEST(LocationKindTableTest, RebindingAfterClearingLeavesTheSameEighteenRows) {
  LocationKindTable table;
  table.AppendBindingRows();
  const std::vector<LocationKindTable::Row> first = table.Rows();
  table.Clear();
  table.AppendBindingRows();
  ASSERT_EQ(table.Rows().size(), first.size());
  for (const StarCase& c : kStars) EXPECT_EQ(table.Lookup(c.star), c.value);
}

TEST(LocationKindTableTest, MarkerIconsByLocationType) {
  LocationKindTable table;
  table.AppendBindingRows();
  const StarClassBytes star{6, 0, 0, 0, 0};
  const int32_t icons[] = {2, 1, 12, 18, 15, 16, 16, 18, 19, 15, 18};
  for (int32_t type = 0; type <= 10; ++type) {
    EXPECT_EQ(LocationMarkerTypeOf(type, true, table, &star), icons[type]) << type;
    EXPECT_EQ(LocationMarkerTypeOf(type, false, table, &star), 18) << type;
  }
  EXPECT_EQ(LocationMarkerTypeOf(-1, true, table, &star), 18);
  // A star location whose system is not ready.
  EXPECT_EQ(LocationMarkerTypeOf(2, true, table, nullptr), LocationKindTable::kNoMatch);
}

}  // namespace location_kind_table_test
