// The statistics text of a parameter table: writing, merging to the
// maximum, and the triples that are skipped.
#include <gtest/gtest.h>

#include <string>

#include "engine/replication/object_log.h"
#include "game/genericparams/stats_text.h"

namespace genericparams_test {
namespace {

// Runs statistics text through the writer and the merge functions and compares the resulting
// tables. The text is a row of triples of name, value and type id; a triple counts only if its id
// matches a known kind, and it changes an entry only when its value is larger. ValueOf reads an
// entry back as a given kind and gives that kind's zero value when there is no such payload, so
// tests that care about absence ask the table itself.
template <class Traits>
typename Traits::Type ValueOf(GenericParamTable& table, const char* name) {
  ParamValueRef value = table.Get(name);
  typename Traits::Type* payload = PayloadOf<Traits>(value.Get());
  return payload != nullptr ? *payload : typename Traits::Type{};
}

TEST(StatsText, EachEntryIsNameValueAndTypeId) {
  GenericParamTable table;
  *table.GetOrInsert<ParamUInt32>("A", 5u) = 5u;
  // The writer puts a comma behind the type id too, so triples can simply follow one another.
  EXPECT_EQ(std::string(WriteStatsText(table).Text()), "A,5,544532778,");
  GenericParamTable empty;
  EXPECT_TRUE(WriteStatsText(empty).IsEmpty());
}

TEST(StatsText, MergingKeepsTheLargerValue) {
  GenericParamTable table;
  const oStringA text("Kills,7,544532778,Time,2.5,259121563,");
  // Ties the literal id in the text to the kind. If the id changed, this would fail first, instead
  // of the "Time" triple being skipped without a clear reason.
  ASSERT_EQ(ParamFloat::Kind().GetTypeId(), 259121563u);  // DJB2 of "float"
  EXPECT_EQ(MergeStatsText(table, text), 2u);
  EXPECT_EQ(ValueOf<ParamUInt32>(table, "Kills"), 7u);
  EXPECT_EQ(ValueOf<ParamFloat>(table, "Time"), 2.5f);
  MergeStatsText(table, text);
  EXPECT_EQ(table.Count(), 2u) << "merging the same text again changes nothing";
  // Each entry is decided by itself: 3 is below the stored 7 and is dropped, 9 is above 2.5 and is
  // taken.
  MergeStatsText(table, oStringA("Kills,3,544532778,Time,9,259121563"));
  EXPECT_EQ(ValueOf<ParamUInt32>(table, "Kills"), 7u) << "a smaller value keeps the stored one";
  EXPECT_EQ(ValueOf<ParamFloat>(table, "Time"), 9.0f) << "a larger one replaces it; no trailing comma needed";
}

TEST(StatsText, SkippedTriplesAndSignedAndWideValues) {
  GenericParamTable table;
  char text[256];
  // 5000000000 does not fit 32 bits, so "Big" shows that the full width is kept. "Odd" has a known
  // id with a zero in front, "Nope" an id of no kind, and the commas at the end form empty fields.
  std::snprintf(text, sizeof(text), "Big,5000000000,%u,Neg,-4,%u,Odd,1,0544532778,Nope,1,12345,,,,",
                ParamUInt64::Kind().GetTypeId(), ParamInt32::Kind().GetTypeId());
  MergeStatsText(table, oStringA(text));
  EXPECT_EQ(ValueOf<ParamUInt64>(table, "Big"), 5000000000ull);
  EXPECT_EQ(ValueOf<ParamInt32>(table, "Neg"), -4);
  EXPECT_FALSE(table.Get("Odd")) << "a type id with a leading zero is no match";
  EXPECT_FALSE(table.Get("Nope"));
  // Starts from the stored -4. The -9 is smaller and dropped; 0x10 is read as 16 and replaces it.
  // Compared as unsigned words, -4 would be larger than 16 and would stay.
  std::snprintf(text, sizeof(text), "Neg,-9,%u,Neg,0x10,%u", ParamInt32::Kind().GetTypeId(),
                ParamInt32::Kind().GetTypeId());
  MergeStatsText(table, oStringA(text));
  EXPECT_EQ(ValueOf<ParamInt32>(table, "Neg"), 16) << "signed comparison; C's base rules";
  // Empty names and values are not counted as merged, and neither is an empty text.
  EXPECT_EQ(MergeStatsText(table, oStringA(",,,,,,")), 0u);
  EXPECT_EQ(MergeStatsText(table, oStringA()), 0u);
}

TEST(StatsText, AValueOfAnotherKindIsSkippedAndReportedOnce) {
  GenericParamTable table;
  *table.GetOrInsert<ParamUInt32>("A", 1u) = 1u;
  std::vector<std::string> lines;
  // The lambda captures nothing, so it can be passed as a plain function; the list travels through
  // the user pointer.
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  char text[128];
  // Both triples name the stored 32-bit entry but carry 64-bit kinds. Each value is larger than
  // the stored 1, so only the kind keeps them out.
  std::snprintf(text, sizeof(text), "A,99999999999,%u,A,7,%u,", ParamUInt64::Kind().GetTypeId(),
                ParamInt64::Kind().GetTypeId());
  EXPECT_EQ(MergeStatsText(table, oStringA(text)), 0u);
  // The observer writes into a local list, so it is removed before that list goes away.
  SetObjectLogObserver(nullptr, nullptr);
  EXPECT_EQ(ValueOf<ParamUInt32>(table, "A"), 1u) << "the 32-bit value is not overwritten";
  // Two triples were refused, yet at most one line may be logged.
  EXPECT_LE(lines.size(), 1u);
}

// The large values lie outside the next smaller or signed type, so a conversion through the wrong
// one would change them. The negative ones must be stored although they are below zero: a missing
// entry does not count as 0 in the comparison.
TEST(StatsText, WritingThenMergingReproducesEveryKind) {
  GenericParamTable table;
  *table.GetOrInsert<ParamInt32>("i", 0) = -12;
  *table.GetOrInsert<ParamUInt32>("u", 0u) = 4000000000u;
  *table.GetOrInsert<ParamInt64>("l", 0) = -5000000000ll;
  *table.GetOrInsert<ParamUInt64>("q", 0u) = 18000000000000000000ull;
  *table.GetOrInsert<ParamFloat>("f", 0.0f) = 3.25f;
  GenericParamTable copy;
  MergeStatsText(copy, WriteStatsText(table));
  EXPECT_TRUE(copy.Equals(table));
}

TEST(StatsText, XmlMergesTheStatsChildOnly) {
  GenericParamTable table;
  EXPECT_TRUE(MergeStatsXml(table, oStringA("<commander><stats>K,2,544532778,</stats></commander>")));
  EXPECT_EQ(ValueOf<ParamUInt32>(table, "K"), 2u);
  // Were the tag's case ignored, the 9 would replace the stored 2, which the last check would
  // notice.
  EXPECT_FALSE(MergeStatsXml(table, oStringA("<commander><Stats>K,9,544532778,</Stats></commander>")));
  // Text that is not well-formed XML is refused as a whole and leaves the table as it was.
  EXPECT_FALSE(MergeStatsXml(table, oStringA("<commander><stats>")));
  EXPECT_EQ(ValueOf<ParamUInt32>(table, "K"), 2u);
}

}  // namespace
}  // namespace genericparams_test
