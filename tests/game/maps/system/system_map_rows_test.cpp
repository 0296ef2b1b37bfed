// The row builder family by value type, the token list rows with their
// limit and exclusions, exact text matching and the survey levels read from
// a survey record.
#include "game/maps/system/system_map_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/interfaces/survey_data.h"
#include "system_map_fixture.h"

namespace system_map_rows_test {

using system_map_test::LineList;
using RowsTest = system_map_test::SystemMapRowsTest;
namespace sm = system_map;

// Fresh() hands each case the array to fill, and Taken() returns its rows as lines such as "info
// label | text". The builder adds its closing semicolon even when the value already ends in one,
// so "$P_" and "$Ref;" give "$P_$Ref;;".
TEST_F(RowsTest, EachValueTypeIsFormattedAfterThePrefixAndClosed) {
  const char* const text = "$Ref;";
  // Passed by address like the text above, so the builder gets a pointer to a null pointer. The
  // value then counts as empty and the row is still added.
  const char* const nullText = nullptr;
  struct Case {
    const char* name;
    // The argument's type picks the AddInfoRow overload, so each case wraps its own call. The
    // reference cases capture locals of this test, which are still alive when the loop makes the
    // calls.
    std::function<void(UIValueArray&)> add;
    const char* expected;
  };
  // Floats print the stored value with six decimals, so 288.15f, which has no exact float, comes
  // out as 288.149994. Negative zero loses its sign while -1.5 keeps it. The counted text passed
  // with true gets no closing semicolon.
  const Case cases[] = {
      {"text", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$P_", "Text"); }, "info $L; | $P_Text;"},
      {"text reference", [&](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$P_", &text); }, "info $L; | $P_$Ref;;"},
      {"null reference", [&](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$P_", &nullText); }, "info $L; | $P_;"},
      {"counted text", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "", oStringA("Sol"), true); }, "info $L; | Sol"},
      {"16-bit", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$U:#value=", uint16_t{65535}); },
       "info $L; | $U:#value=65535;"},
      {"32-bit", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$U:#value=", uint32_t{4294967295u}); },
       "info $L; | $U:#value=4294967295;"},
      {"float", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$T:#value=", 288.15f); },
       "info $L; | $T:#value=288.149994;"},
      {"negative zero float", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$D:#value=", -0.0f); },
       "info $L; | $D:#value=0.000000;"},
      {"negative float", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$D:#value=", -1.5f); },
       "info $L; | $D:#value=-1.500000;"},
      // The double goes through float first.
      {"double", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$D:#value=", 1.0 / 3.0); },
       "info $L; | $D:#value=0.333333;"},
      {"negative zero double", [](UIValueArray& r) { sm::AddInfoRow(r, "$L;", "$D:#value=", -0.0); },
       "info $L; | $D:#value=0.000000;"},
      {"empty label", [](UIValueArray& r) { sm::AddInfoRow(r, "", "", "$Wanted;"); }, "info  | $Wanted;;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.add(Fresh());
    EXPECT_EQ(Taken(), LineList{c.expected});
  }
}

TEST_F(RowsTest, TheOtherRowsTakeTheirTypes) {
  // One array takes all four calls, so their order is checked too. An empty string still makes a
  // text row.
  UIValueArray& rows = Fresh();
  sm::AddTitleRow(rows, oStringA("$Title;"));
  sm::AddHeaderRow(rows, oStringA("Ring A"), 5);
  sm::AddTextRow(rows, oStringA());
  sm::AddSeparatorRow(rows);
  EXPECT_EQ(Taken(), (LineList{"title $Title;", "header Ring A (5)", "text ", "separator"}));
}

TEST_F(RowsTest, TokenItemsAreJoinedByBreaks) {
  // The first argument marks the first item of a list: true leaves out the leading break, false
  // puts "<br>" before the token.
  EXPECT_STREQ(sm::MakeTokenItem(true, "Economy_", "", oStringA("Agri")).Text(), "$Economy_Agri;");
  EXPECT_STREQ(sm::MakeTokenItem(false, "", "_Name", oStringA("Gold")).Text(), "<br>$Gold_Name;");
}

TEST_F(RowsTest, TokenListsHonourTheLimitAndTheExclusions) {
  const std::vector<oStringA> five = {oStringA("Food"), oStringA("Gold"), oStringA("Silver"), oStringA("Tea"),
                                      oStringA("Wine")};
  const std::vector<oSymbol> gold = {oSymbol(oStringA("Gold"))};
  const std::vector<oSymbol> all = {oSymbol(oStringA("Food")), oSymbol(oStringA("Gold"))};
  const std::vector<oStringA> two = {oStringA("Food"), oStringA("Gold")};
  struct Case {
    const char* name;
    const std::vector<oStringA>* list;
    const std::vector<oSymbol>* exclusions;
    // Limits the entries looked at, not those shown; 0 means no limit. With Gold excluded and a
    // limit of 3, Food, Gold and Silver are looked at and two remain; Tea does not move up.
    uint32_t maximum;
    LineList expected;
  };
  // An empty list adds no row at all, unlike a list whose entries are all excluded, which leaves a
  // row with empty text.
  const std::vector<oStringA> none;
  const Case cases[] = {
      {"empty list", &none, nullptr, 0, {}},
      {"five of at most three", &five, nullptr, 3, {"info $I; | $Food_Name;<br>$Gold_Name;<br>$Silver_Name;"}},
      {"no limit",
       &five,
       nullptr,
       0,
       {"info $I; | $Food_Name;<br>$Gold_Name;<br>$Silver_Name;<br>$Tea_Name;<br>$Wine_Name;"}},
      // The excluded entry counts against the limit.
      {"excluded within the limit", &five, &gold, 3, {"info $I; | $Food_Name;<br>$Silver_Name;"}},
      {"every entry excluded", &two, &all, 0, {"info $I; | "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sm::AddTokenListRow(Fresh(), "$I;", *c.list, "", "_Name", c.exclusions, c.maximum);
    EXPECT_EQ(Taken(), c.expected);
  }
  // The first entry excluded: the next one starts the text without a break.
  const std::vector<oSymbol> food = {oSymbol(oStringA("Food"))};
  // The break depends on whether an item has been written, not on the position in the list. Gold
  // is the second entry, so by position it would read "<br>$Gold_Name;".
  sm::AddTokenListRow(Fresh(), "$I;", two, "", "_Name", &food, 0);
  EXPECT_EQ(Taken(), LineList{"info $I; | $Gold_Name;"});
}

TEST_F(RowsTest, ContainsTextMatchesWholeTextsOnly) {
  // Near misses on both sides: one entry continues past the wanted text, the other stops short of
  // it. The next check differs in the case of one letter.
  const std::vector<oStringA> services = {oStringA("refuel"), oStringA("commodities2"), oStringA("commodit")};
  EXPECT_FALSE(sm::ContainsText(services, "commodities"));
  EXPECT_FALSE(sm::ContainsText({oStringA("Commodities")}, "commodities"));
  EXPECT_TRUE(sm::ContainsText({oStringA("refuel"), oStringA("commodities")}, "commodities"));
  EXPECT_FALSE(sm::ContainsText({}, "commodities"));
}

TEST_F(RowsTest, SurveyLevelsComeFromTheRecordsBits) {
  // A default record counts as absent, while a mask set to 0 counts as present with no level
  // known. The two must stay apart.
  SurveyBodyRecord unknown;
  SurveyBodyRecord levelOne;
  // Bit n stands for level n: 2 is binary 10, so level 1 is set and levels 0 and 2 are not.
  levelOne.mask = 2;
  SurveyBodyRecord empty;
  empty.mask = 0;
  SurveyBodyRecord always;
  // The mask keeps its default here, so the flag alone makes the record present with all three
  // levels.
  always.allKnown = true;
  struct Case {
    const char* name;
    const SurveyBodyRecord* record;
    bool present, empty, l0, l1, l2;
  };
  const Case cases[] = {
      {"no record", nullptr, false, false, false, false, false},
      {"a record not yet known", &unknown, false, false, false, false, false},
      {"level 1 only", &levelOne, true, false, false, true, false},
      {"empty", &empty, true, true, false, false, false},
      {"always known", &always, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sm::SurveyLevels levels = sm::SurveyLevels::FromRecord(c.record);
    EXPECT_EQ(levels.present, c.present);
    EXPECT_EQ(levels.IsEmpty(), c.empty);
    EXPECT_EQ(levels.Has(0), c.l0);
    EXPECT_EQ(levels.Has(1), c.l1);
    EXPECT_EQ(levels.Has(2), c.l2);
  }
}

}  // namespace system_map_rows_test
