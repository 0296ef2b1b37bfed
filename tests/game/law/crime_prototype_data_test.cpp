// The crime prototype-data records: whole records read back, and records
// refused for being short, for entry lists outside the record (also counts
// whose product overflows 32 bits) and for texts not ended inside it.
#include "game/law/crime_prototype_data.h"

#include <gtest/gtest.h>

#include "tests/engine/objects/object_fixture.h"
#include "tests/game/law/crime_data_layout.h"

namespace {

class CrimeDataTest : public object_test::ObjectWorld {};

TEST_F(CrimeDataTest, ACrimeRecordReadsWholeAndBadListsOrTextsAreRefused) {
  CrimeDataLayout layout(256);
  layout.SetWord(4, 7);  // enforced
  layout.SetWord(8, layout.OffsetAt(64));
  layout.SetWord(12, 2);
  layout.SetWord(16, 150);
  layout.SetWord(20, 1000);
  layout.SetWord(24, 500);
  layout.SetWord(28, 500);
  layout.SetFloat(32, 1.5f);
  layout.SetWord(36, 100);
  layout.SetWord(64, layout.Text(128, "Vazodo"));
  layout.SetWord(68, 10);
  layout.SetWord(72, 20);
  layout.SetWord(76, layout.Text(140, "Reveduze"));
  CrimePrototypeView view;
  oStringA error;
  ASSERT_TRUE(ReadCrimePrototypeData(layout.Record(), layout.Bytes(), &view, &error)) << error.Text();
  EXPECT_TRUE(view.lawEnforced);
  ASSERT_EQ(view.bounties.size(), 2u);
  EXPECT_STREQ(view.bounties[0].faction.Text(), "Vazodo");
  EXPECT_EQ(view.bounties[0].minimum, 10u);
  EXPECT_EQ(view.bounties[0].maximum, 20u);
  EXPECT_STREQ(view.bounties[1].faction.Text(), "Reveduze");
  EXPECT_EQ(view.localMinimum, 150u);
  EXPECT_EQ(view.superpowerMaximum, 500u);
  EXPECT_EQ(view.factor, 1.5f);
  EXPECT_EQ(view.granularity, 100u);

  EXPECT_FALSE(ReadCrimePrototypeData(layout.Record(), 39, &view, &error));
  // Entries past the record, a count whose 32-bit product wraps, a slot
  // before the record.
  const struct {
    uint32_t slot;
    uint32_t count;
  } lists[] = {{layout.OffsetAt(64), 17}, {layout.OffsetAt(64), 0x15555556u}, {layout.OffsetAt(0) - 12, 1}};
  for (const auto& c : lists) {
    SCOPED_TRACE(c.count);
    layout.SetWord(8, c.slot);
    layout.SetWord(12, c.count);
    error = oStringA();
    EXPECT_FALSE(ReadCrimePrototypeData(layout.Record(), layout.Bytes(), &view, &error));
    EXPECT_FALSE(error.IsEmpty());
  }
  // A name that runs to the record's end without its terminator.
  layout.SetWord(8, layout.OffsetAt(64));
  layout.SetWord(12, 1);
  for (uint32_t at = 250; at < 256; ++at) layout.SetWord(at - at % 4, 0x41414141u);
  layout.SetWord(64, layout.OffsetAt(252));
  EXPECT_FALSE(ReadCrimePrototypeData(layout.Record(), layout.Bytes(), &view, &error));
  EXPECT_FALSE(ReadCrimePrototypeData(layout.Record(), 0, &view, &error));
}

TEST_F(CrimeDataTest, WatchAndResponseListsReadWithinTheRecord) {
  CrimeDataLayout layout(128);
  layout.SetWord(4, layout.OffsetAt(16));
  layout.SetWord(8, 2);
  layout.SetWord(16, 7);
  layout.SetWord(20, 8);
  std::vector<int32_t> kinds;
  oStringA error;
  ASSERT_TRUE(ReadCrimeWatchPrototypeData(layout.Record(), layout.Bytes(), &kinds, &error));
  EXPECT_EQ(kinds, (std::vector<int32_t>{7, 8}));
  layout.SetWord(8, 29);  // 116 bytes from byte 16: past the record
  EXPECT_FALSE(ReadCrimeWatchPrototypeData(layout.Record(), layout.Bytes(), &kinds, &error));

  // Responses: {3, attack, message} and {0, no attack, no message}.
  layout.SetWord(8, 2);
  layout.SetWord(16, 3);
  layout.SetWord(20, 1);
  layout.SetWord(24, layout.Text(64, "$Police_Contraband;"));
  layout.SetWord(28, 0);
  layout.SetWord(32, 0);
  layout.SetWord(36, 0);
  std::vector<CrimeResponseEntry> responses;
  ASSERT_TRUE(ReadCrimeResponsePrototypeData(layout.Record(), layout.Bytes(), &responses, &error));
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].type, 3);
  EXPECT_EQ(responses[0].attack, 1u);
  EXPECT_STREQ(responses[0].message.Text(), "$Police_Contraband;");
  EXPECT_TRUE(responses[1].message.IsEmpty());
  layout.SetWord(24, layout.OffsetAt(0) + 4096);  // a message outside the record
  EXPECT_FALSE(ReadCrimeResponsePrototypeData(layout.Record(), layout.Bytes(), &responses, &error));
  EXPECT_EQ(responses.size(), 2u);  // left as it was
}

}  // namespace
