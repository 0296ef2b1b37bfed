/*
 * Builds population files by hand as 32-bit words in an arena block and runs the file check on
 * them, first directly and then through the resource kind that remembers its verdicts. Records
 * refer to one another by arena offset, so a file is placed from the inside out: customisations,
 * choices, entry, and last the file record with the entries' offset and their count. Each faulty
 * entry differs from a good one in a single word or weight, which ties a reason text to one cause.
 */
#include "game/ai_traffic/population_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tests/support/arena_data_block.h"

namespace population_file_test {

class PopulationFileTest : public ArenaDataTest {
 protected:
  // Turns the address of a placed record into the offset another record stores to refer to it.
  uint32_t At(const void* placed) const { return ResourceArena::Get()->OffsetOf(placed); }
  ResourceBlock Block() const { return ResourceBlock{Span().start, Span().bytes}; }
  // An entry's 17 words with a group name, one customisation and the
  // choices given (their words).
  std::vector<uint32_t> EntryWords(uint32_t choices, uint32_t choiceCount) {
    // Placed first because the entry needs its offset: word 13 refers to a list of one item, and
    // that item refers to this record.
    const uint32_t customisation = At(Place({0x1234u, 0}));
    return {Text("Traders"),
            2,
            1,
            3,
            Text("Ambient"),
            Bits(4000.0f),
            Bits(2000.0f),
            Bits(4000.0f),
            Bits(1.0f),
            Bits(15.0f),
            1,
            Text("Trader"),
            1,
            At(Place({customisation})),
            1,
            choices,
            choiceCount};
  }
  // A choice takes five words: model, ship count, weight, customisation list and list length.
  // Joining two results end to end gives an array of two choices.
  std::vector<uint32_t> ChoiceWords(const char* model, float weight) {
    return {Text(model), 1, Bits(weight), At(Place({At(Place({0x55u}))})), 1};
  }
};

TEST_F(PopulationFileTest, AFileWhoseEveryRecordLiesInsideItsBlockPassesAndEachFaultIsNamed) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Word to change in the entry (-1: none) and its value.
    int word;
    uint32_t value;
    // The first choice's weight.
    float weight;
    const char* reason;
  };
  // Words count from 0, so 6 is the second of the three axes at 5 to 7. As float bits 0x7FC00000
  // is NaN and 0x7F800000 is infinity. 0x10000000 choices of 20 bytes need 0x140000000 bytes, more
  // than 32 bits can hold.
  const Case cases[] = {
      {"a sound file", -1, 0, 0.5f, nullptr},
      {"no group name", 0, 0, 0.5f, "a group name does not end inside the block"},
      {"no limit tag and no role", 4, 0, 0.5f, nullptr},
      {"a role outside", 11, 0xFFFFF0u, 0.5f, "a role does not end inside the block"},
      {"an axis not finite", 6, 0x7FC00000u, 0.5f, "an ellipsoid axis is not finite"},
      {"an interval not finite", 9, 0x7F800000u, 0.5f, "a clearance or interval is not finite"},
      {"customisations outside", 13, 0xFFFFF0u, 0.5f, "customisations outside the block"},
      {"too many choices", 16, 0x10000000u, 0.5f, "choices outside the block"},
      {"a weight not finite", -1, 0, kNaN, "a weight is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> choices = ChoiceWords("Ulmeth", c.weight);
    const std::vector<uint32_t> second = ChoiceWords("Mobrel", 0.5f);
    choices.insert(choices.end(), second.begin(), second.end());
    std::vector<uint32_t> entry = EntryWords(At(Place(choices)), 2);
    if (c.word == 4) entry[11] = 0;  // the role goes with the tag
    if (c.word >= 0) entry[static_cast<size_t>(c.word)] = c.value;
    const uint32_t* file = Place({At(Place(entry)), 1});
    const char* reason = CheckPopulationFile(file, Block());
    if (c.reason == nullptr) {
      EXPECT_EQ(reason, nullptr) << reason;
    } else {
      ASSERT_NE(reason, nullptr);
      EXPECT_STREQ(reason, c.reason);
    }
  }
  // More entries than the block holds, and a record outside it.
  const uint32_t* many = Place({At(Place(EntryWords(0, 0))), 0xFFFF});
  // The entry itself is good, so the count alone is at fault: 65535 entries of 17 words need about
  // 4.4 million bytes.
  EXPECT_STREQ(CheckPopulationFile(many, Block()), "entries outside the block");
  EXPECT_STREQ(CheckPopulationFile(Span().start + Span().bytes - 4, Block()), "the record lies outside its block");
  // An empty file passes.
  EXPECT_EQ(CheckPopulationFile(Place({0, 0}), Block()), nullptr);
}

TEST_F(PopulationFileTest, TheResourceKindIsTheProjectsMaint) {
  PopulationFileType type;
  EXPECT_STREQ(type.Name(), "MaintainShipPopulationFile");
  EXPECT_STREQ(PopulationFileType::kTag, "maint");
  std::vector<uint32_t> choices = ChoiceWords("Ulmeth", 1.0f);
  const uint32_t* good = Place({At(Place(EntryWords(At(Place(choices)), 1))), 1});
  EXPECT_TRUE(type.Admit("StandInPiazziTraffic", good, Block()));
  // The verdict is looked up by the record's address, the refusal text by the item name given to
  // Admit.
  EXPECT_TRUE(type.Passed(good));
  std::vector<uint32_t> bad = EntryWords(0, 0);
  bad[0] = 0;
  const uint32_t* refused = Place({At(Place(bad)), 1});
  EXPECT_FALSE(type.Admit("Broken", refused, Block()));
  EXPECT_FALSE(type.Passed(refused));
  EXPECT_EQ(type.RefusalOf("Broken"), "a group name does not end inside the block");
}

}  // namespace population_file_test
