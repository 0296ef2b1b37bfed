// The panel data objects in field order (constant fields included), the
// loan object's names and setters within its 21 fields, and the token
// parameters a dialog appends.
#include "game/frontend/ui_panel_objects.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frontend_fixture.h"

namespace {

using frontend_test::DescribeValue;
using PanelObjectsTest = frontend_test::FrontEndTest;

// Each case builds one payload, and DescribeValue turns it into text, so a single comparison
// covers member names, their order and the kind of value: a "u" suffix marks an unsigned number,
// quotes mark text, and null stands for an empty reference. Moving or renaming a member in a
// builder makes its case fail.
TEST_F(PanelObjectsTest, EachBuilderSetsItsFieldsInOrder) {
  // The vector is rendered as {}, so the expected text fixes where pos stands but not its four
  // numbers.
  const float position[4] = {1, 2, 3, 4};
  // Nothing here sets the details or an accept-enabled flag, yet the payload still carries both
  // members, as null and false.
  UIData::MissionOffer offer;
  offer.id = 4;
  offer.type = 2;
  offer.contactName = "Ann";
  offer.title = "$T;";
  offer.subtitle = "$S;";
  offer.description = "$D;";
  offer.acceptLabel = "$A;";
  offer.declineLabel = "$N;";
  offer.acceptVisible = true;
  struct Case {
    UIValueRef value;
    const char* expected;
  };
  // Watch the members that don't simply copy an argument: mission list rows come out as type 2 and
  // station contact rows as type 3, confirmAvailable is false without being passed, and
  // criteraNotMet is the inverse of the flag, so true gives false. The spelling of that member is
  // part of the expected text.
  const Case cases[] = {
      {UIData::MakeAmmoEntry(3, -1, 0.5f, oStringA("$AMMO;")),
       "{id: 3u, ammoType: -1, ammoProp: 0.5, ammoString: \"$AMMO;\"}"},
      {UIData::MakeDockingProgress(50, 7), "{percent: 50, number: 7}"},
      {UIData::MakeDockingMotion(UIValue::MakeInt(3), position), "{speed: 3, pos: {}}"},
      {UIData::MakeCruiseGauge(0, 30, 0.25f, oStringA("$SPEED;")), "{min: 0, max: 30, prop: 0.25, text: \"$SPEED;\"}"},
      {UIData::MakeCruiseTarget(true, UIValue::MakeText("d"), nullptr),
       "{aligned: true, distance: \"d\", speed: null}"},
      {UIData::MakeBlockedList(UIValueArray::Create(0)), "{blocked: []}"},
      {UIData::MakeMissionListRow(5, "L", "C", "R", true, 9, false),
       "{type: 2, id: 5, label: \"L\", contact: \"C\", reward: \"R\", selectable: true, icon: 9u, isAcceptable: "
       "false}"},
      {UIData::MakeStationContactRow(5, "L", "C", "R", false, 9),
       "{type: 3, id: 5, label: \"L\", contact: \"C\", reward: \"R\", selectable: false, icon: 9u}"},
      {UIData::MakeMissionCriterion(oStringA("L"), oStringA("D"), true, -2),
       "{label: \"L\", detail: \"D\", criteraNotMet: false, change: -2, type: 0}"},
      {UIData::MakeMissionCriterion(oStringA("L"), oStringA("D"), false, 0),
       "{label: \"L\", detail: \"D\", criteraNotMet: true, change: 0, type: 0}"},
      {UIData::MakeMissionOffer(offer),
       "{id: 4, type: 2u, contactName: \"Ann\", title: \"$T;\", subtitle: \"$S;\", description: \"$D;\", details: "
       "null, acceptLabel: \"$A;\", declineLabel: \"$N;\", acceptEnabled: false, acceptVisible: true}"},
      {UIData::MakeRebuyLists(UIValueArray::Create(0), nullptr, nullptr, UIValueArray::Create(0)),
       "{options: [], weapons: null, armour: null, modules: [], confirmAvailable: false}"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeValue(c.value), c.expected);
}

TEST_F(PanelObjectsTest, TheLoanObjectHasTwentyOneNamedFields) {
  EXPECT_STREQ(UIData::LoanFieldName(0), "initialBalance");
  EXPECT_STREQ(UIData::LoanFieldName(12), "allowedRemainingBalance");
  EXPECT_STREQ(UIData::LoanFieldName(13), "loadoutExceedsMaxLoan");
  EXPECT_STREQ(UIData::LoanFieldName(20), "finalBalance");
  // One past the last index gives an empty string, not null.
  EXPECT_STREQ(UIData::LoanFieldName(21), "");
  UIRef<UIDataObject> loan = UIData::MakeLoanObject();
  ASSERT_TRUE(loan);
  EXPECT_EQ(loan->FieldCount(), 21u);
  EXPECT_TRUE(UIData::SetLoanFieldInt(loan.Get(), 0, -5));
  EXPECT_TRUE(UIData::SetLoanFieldNumber(loan.Get(), 20, 1.5));
  // An index equal to the field count, or a null object, is refused with false; the reads below
  // show that the two accepted writes are still in place.
  EXPECT_FALSE(UIData::SetLoanFieldInt(loan.Get(), 21, 1));
  EXPECT_FALSE(UIData::SetLoanFieldNumber(nullptr, 0, 1));
  EXPECT_STREQ(loan->FieldName(0), "initialBalance");
  EXPECT_EQ(loan->FieldValue(0)->AsInt(), -5);
  EXPECT_STREQ(loan->FieldName(20), "finalBalance");
  EXPECT_DOUBLE_EQ(loan->FieldValue(20)->AsDouble(), 1.5);
}

struct Values final : ITokenValueProvider {
  UIValueRef TokenValue(uint32_t key) override {
    // Counting comes before the answer, so a key that gets nullptr still leaves an entry behind.
    ++asked[key];
    if (key == 1) return UIValue::MakeText("Sol");
    if (key == 2) return UIValue::MakeInt(7);
    return nullptr;
  }
  std::map<uint32_t, int> asked;
};

TEST_F(PanelObjectsTest, TokenParametersTakeStringValuesElseTheDefaultText) {
  Values values;
  // One pair for each outcome: a text value, an integer value, key 0, and key 9, for which the
  // provider has no value. The integer 7 isn't converted to text; its parameter gets the default
  // like the last two.
  const TokenParameter pairs[] = {{"system", 1}, {"count", 2}, {"none", 0}, {"missing", 9}};
  oStringA token("$DIALOG");
  AppendTokenParameters(&token, pairs, 4, &values);
  token += oStringA(";");
  EXPECT_STREQ(token.Text(),
               "$DIALOG:system=Sol:count=<DATA NOT FILLED>:none=<DATA NOT FILLED>:missing=<DATA NOT FILLED>;");
  // count() is used because asked[0] would itself create the entry being tested for.
  EXPECT_EQ(values.asked.count(0), 0u);  // key 0 is never asked
  oStringA bare("$X");
  // Without a provider the parameter name is still appended, with the default text. The closing
  // ";" is left to the caller, so it is absent here.
  AppendTokenParameters(&bare, pairs, 1, nullptr);
  EXPECT_STREQ(bare.Text(), "$X:system=<DATA NOT FILLED>");
}

}  // namespace
