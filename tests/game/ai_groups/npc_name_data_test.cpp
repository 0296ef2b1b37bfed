/*
 * Checks NPC name data and the generator over it: a key picks a pattern group, a weighted draw
 * picks a pattern, and words from the lists it names fill the places in its format. List and Group
 * gather entries, and Data writes the top record over them, so a test calls Data after its last
 * List or Group. Damaged data is refused with a reason, and the component works from data that
 * passed the check.
 */
#include "game/ai_groups/npc_name_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/random_service.h"
#include "game/ai_groups/npc_name_generator.h"
#include "src/core/memory/resource_arena.h"
#include "tests/support/arena_data_block.h"

namespace npc_name_data_test {

using Words = std::vector<uint32_t>;

// There is no second list name, because the first list fills the first two places.
struct Pattern {
  const char* format;
  const char* first;
  const char* third;
  const char* fourth;
  float weight;
};

class NpcNameDataTest : public ArenaDataTest {
 protected:
  uint32_t At(const void* placed) const { return ResourceArena::Get()->OffsetOf(placed); }
  ResourceBlock Block() const { return {Span().start, Span().bytes}; }
  // Offset 0 stands for no text.
  uint32_t OptionalText(const char* text) { return text != nullptr ? Text(text) : 0; }
  void List(const char* name, const std::vector<const char*>& words) {
    Words slots;
    for (const char* w : words) slots.push_back(Text(w));
    // An empty list is offset 0 with count 0, which the check accepts.
    const uint32_t at = slots.empty() ? 0 : At(Place(slots));
    Words entry = {Text(name), at, static_cast<uint32_t>(words.size())};
    lists_.insert(lists_.end(), entry.begin(), entry.end());
  }
  void Group(const char* key, const std::vector<Pattern>& patterns) {
    Words records;
    for (const Pattern& p : patterns) {
      // Six words: format, the lists for the first and third places, a word left 0, the list for
      // the fourth place, and the weight as float bits.
      const Words r = {Text(p.format),         OptionalText(p.first), OptionalText(p.third), 0,
                       OptionalText(p.fourth), Bits(p.weight)};
      records.insert(records.end(), r.begin(), r.end());
    }
    const uint32_t at = records.empty() ? 0 : At(Place(records));
    Words entry = {Text(key), at, static_cast<uint32_t>(patterns.size())};
    groups_.insert(groups_.end(), entry.begin(), entry.end());
  }
  const NpcNameData* Data() {
    // Entries are three words long, so a third of the word count is the number of lists or groups.
    const uint32_t lists = lists_.empty() ? 0 : At(Place(lists_));
    const uint32_t groups = groups_.empty() ? 0 : At(Place(groups_));
    return reinterpret_cast<const NpcNameData*>(
        Place({lists, static_cast<uint32_t>(lists_.size() / 3), groups, static_cast<uint32_t>(groups_.size() / 3)}));
  }
  std::string Generate(const NpcNameData& data, const char* key) {
    oStringA name;
    // A marker, so that a failed lookup differs from a name that came out empty.
    if (!GenerateNpcName(data, key, random_, &name)) return "(none)";
    return name.Text();
  }

  Words lists_, groups_;
  // The fixed seed makes the draws repeatable from run to run.
  RandomService random_{1234};
};

TEST_F(NpcNameDataTest, KeysPickTheLastMatchingGroupAndItsPatternsWords) {
  List("Given", {"Ada"});
  List("family", {"Vance", "Okoro"});
  List("Rank", {"Cmdr"});
  // Hidden by the second "Pilot" group, so no name may begin with "old".
  Group("Pilot", {{"old %s", "Given", nullptr, nullptr, 1}});
  Group("Pilot", {{"%s %s %s %s", "Given", "Family", "RANK", 1}});
  Group("Silent", {{"A", nullptr, nullptr, nullptr, 0}, {"B", nullptr, nullptr, nullptr, 0}});
  const NpcNameData& data = *Data();
  ASSERT_EQ(CheckNpcNameData(&data, Block()), nullptr);
  // The first list's one word fills both first places; list names match
  // without case; the later group of a key is the one used.
  for (int i = 0; i < 10; ++i) {
    const std::string name = Generate(data, "Pilot");
    EXPECT_TRUE(name == "Ada Ada Vance Cmdr" || name == "Ada Ada Okoro Cmdr") << name;
  }
  // Group keys do match by case, unlike list names.
  EXPECT_EQ(Generate(data, "pilot"), "(none)");
  EXPECT_EQ(Generate(data, "Trader"), "(none)");
  // All weights 0: always the last pattern.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Generate(data, "Silent"), "B");
}

TEST_F(NpcNameDataTest, PatternsAreChosenByWeight) {
  Group("Ship", {{"light", nullptr, nullptr, nullptr, 1}, {"heavy", nullptr, nullptr, nullptr, 3}});
  const NpcNameData& data = *Data();
  std::map<std::string, int> seen;
  for (int i = 0; i < 4000; ++i) ++seen[Generate(data, "Ship")];
  // Weights 1 and 3 give a quarter and three quarters of 4000. The standard deviation of such a
  // count is about 27, so a tolerance of 120 is more than four of them.
  EXPECT_NEAR(seen["light"], 1000, 120);
  EXPECT_NEAR(seen["heavy"], 3000, 120);
}

TEST_F(NpcNameDataTest, OnlyTheFirstFourPercentSPlacesAreFilledAndOtherPercentsStandAsWritten) {
  struct Case {
    const char* format;
    const char* name;
  };
  // The null third word fills its place with nothing.
  const char* const words[4] = {"one", "two", nullptr, "four"};
  // In "%%s" the first percent stands and the "%s" after it is still filled, so a doubled percent
  // is no escape. A fifth "%s" has no word left and stays as text.
  const Case cases[] = {
      {"%s-%s-%s-%s", "one-two--four"},
      {"%s %s %s %s %s", "one two  four %s"},
      {"%d %n %x%%s %", "%d %n %x%one %"},
      {"100%", "100%"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(FillNamePattern(c.format, words).Text()), c.name) << c.format;
  // Unknown and empty lists give no word.
  List("Empty", {});
  // The empty list serves the first two brackets, the missing one the third.
  Group("Odd", {{"[%s][%s][%s]", "Empty", "Missing", nullptr, 1}});
  const NpcNameData& data = *Data();
  ASSERT_EQ(CheckNpcNameData(&data, Block()), nullptr);
  EXPECT_EQ(Generate(data, "Odd"), "[][][]");
}

TEST_F(NpcNameDataTest, DataOutsideItsBlockOrWithWeightsThatAreNotFiniteIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Words record;
    const char* reason;
  };
  const uint32_t format = Text("%s");
  const uint32_t badWeight = At(Place({format, 0, 0, 0, 0, Bits(nan)}));
  const uint32_t noFormat = At(Place({0, 0, 0, 0, 0, Bits(1)}));
  const uint32_t outside = ResourceArena::Get()->OffsetOf(Span().start + Span().bytes);
  // This array lies inside the block, but its one offset points past the end.
  const uint32_t badWords = At(Place({outside}));
  // The record is lists, list count, groups, group count; a case fills one pair and leaves the
  // other 0. In the first, 0x10000000 lists of 12 bytes would need 3 GiB.
  const Case cases[] = {
      {"a list count past the block",
       {At(Place({Text("L"), 0, 0})), 0x10000000u, 0, 0},
       "word lists outside the block"},
      {"a word outside", {At(Place({Text("L"), badWords, 1})), 1, 0, 0}, "a word does not end inside the block"},
      {"a weight that is not a number",
       {0, 0, At(Place({Text("K"), badWeight, 1})), 1},
       "a pattern's weight is not finite"},
      {"no format", {0, 0, At(Place({Text("K"), noFormat, 1})), 1}, "a pattern's format does not end inside the block"},
      {"a group without key", {0, 0, At(Place({0, 0, 0})), 1}, "a pattern group's key does not end inside the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* reason = CheckNpcNameData(Place(c.record), Block());
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
  }
  // Eight bytes remain at that address, and the record takes 16.
  EXPECT_STREQ(CheckNpcNameData(Span().start + Span().bytes - 8, Block()), "the record lies outside its block");
}

TEST_F(NpcNameDataTest, TheComponentNamesFromCheckedDataOnlyAndAnswersEmptyWithoutIt) {
  List("Given", {"Ada"});
  Group("Pilot", {{"Cmdr %s", "Given", nullptr, nullptr, 1}});
  const NpcNameData* data = Data();
  NpcNameGenerator generator(nullptr, nullptr);
  EXPECT_STREQ(generator.GenerateName("Pilot").Text(), "");
  generator.UseData(data, Block());
  ASSERT_EQ(generator.Data(), data);
  EXPECT_STREQ(generator.GenerateName("Pilot").Text(), "Cmdr Ada");
  EXPECT_STREQ(generator.GenerateName("Trader").Text(), "");
  // Data that does not lie in its block is never used.
  generator.UseData(data, ResourceBlock{Span().start, 16});
  // Sixteen bytes hold the four-word record at most, not its lists as well. The refusal also drops
  // the data accepted before, so "Pilot" now gives an empty name.
  EXPECT_EQ(generator.Data(), nullptr);
  EXPECT_STREQ(generator.GenerateName("Pilot").Text(), "");
}

}  // namespace npc_name_data_test
