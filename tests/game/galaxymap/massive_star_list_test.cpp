// The massive-star list reader: the mapping of a list record's words into
// the 64-byte star record, and lists whose count the data cannot hold.
#include "game/galaxymap/massive_star_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace massive_star_list_test {
namespace {

// Builds a list's bytes: a 4-byte count, then 32 bytes a record. The count is written as given,
// whatever the number of records, and cut drops bytes from the end, so a test can make the two
// disagree.
std::vector<uint8_t> List(uint32_t count, const std::vector<MassiveStarListRecord>& records, size_t cut = 0) {
  std::vector<uint8_t> bytes(4 + records.size() * 32);
  std::memcpy(bytes.data(), &count, 4);
  // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
  if (!records.empty()) std::memcpy(bytes.data() + 4, records.data(), records.size() * 32);
  bytes.resize(bytes.size() - cut);
  return bytes;
}

TEST(MassiveStarList, EachListRecordBecomesAStarRecordInListOrder) {
  const std::vector<MassiveStarListRecord> records = {{{49985, 40985, 24105}, {1, 2, 3}, 0.5f, 1.0f},
                                                      {{100, 200, 300}, {7, 8, 9}, 0.25f, 0.1f}};
  const std::vector<uint8_t> bytes = List(2, records);
  std::vector<MassiveStarRecord> stars;
  std::string error;
  ASSERT_TRUE(massive_stars::ReadList(bytes.data(), bytes.size(), stars, &error)) << error;
  ASSERT_EQ(stars.size(), 2u);
  EXPECT_GE(stars.capacity(), massive_stars::kReservedRecords);
  // The second record is checked in full, so a wrong step between records would show. Comparing
  // bytes also pins the unused fourth lanes to 0.
  const MassiveStarRecord& s = stars[1];
  const float position[4] = {100, 200, 300, 0}, brightness[4] = {0.1f, 0, 0, 0}, point[4] = {0.25f, 0, 0, 0};
  const uint32_t values[4] = {7, 8, 9, 0};
  EXPECT_EQ(std::memcmp(s.position, position, 16), 0);
  EXPECT_EQ(std::memcmp(s.brightness, brightness, 16), 0) << "word 7 in the second group";
  EXPECT_EQ(std::memcmp(s.pointParameter, point, 16), 0) << "word 6 in the third group";
  EXPECT_EQ(std::memcmp(s.values, values, 16), 0) << "words 3 to 5 last";
  EXPECT_EQ(stars[0].position[0], 49985.0f);
}

TEST(MassiveStarList, ListsTheirDataCannotHoldAreRefusedWhole) {
  const MassiveStarListRecord one{{1, 2, 3}, {4, 5, 6}, 7, 8};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
    size_t stars;
  };
  // Two records need 4 + 2 * 32 = 68 bytes, so 67 are refused, and the one complete record among
  // them is not kept either. Two bytes cannot even hold the count.
  const Case cases[] = {
      {"an empty list", List(0, {}), true, 0},
      {"no count", {1, 0}, false, 0},
      {"one byte short", List(2, {one, one}, 1), false, 0},
      {"a count near 2^32", List(0xFFFFFFFFu, {one}), false, 0},
      {"bytes beyond the records are left",
       [&] {
         std::vector<uint8_t> b = List(1, {one});
         // One record takes 36 bytes; the 5 added ones are ignored rather than treated as an
         // error.
         b.resize(b.size() + 5, 0xEE);
         return b;
       }(),
       true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MassiveStarRecord> stars;
    std::string error;
    EXPECT_EQ(massive_stars::ReadList(c.bytes.data(), c.bytes.size(), stars, &error), c.read);
    EXPECT_EQ(stars.size(), c.stars);
    // A message is set exactly when the list is refused.
    EXPECT_EQ(error.empty(), c.read) << error;
  }
}

}  // namespace
}  // namespace massive_star_list_test
