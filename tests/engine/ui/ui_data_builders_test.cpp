/*
 * Pins the shape of the values that the UIData builders hand to a movie's script. Describe
 * flattens a built object into one line of text, and the main test compares that line with a
 * literal for each builder, so a change in a field's name, order, kind or printed value shows up
 * as a text difference. The other tests cover the text tokens for prices and resolutions, and the
 * shared pool that numbers text areas. The fixture checks after each test that no pooled value is
 * still alive.
 */
#include "engine/ui/ui_data_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/text/symbol.h"

namespace data_builders_test {

// A field as name, kind letter and value: I int, U uint, B bool, F float,
// N number, S string, X undefined, A array (its count), O object.
std::string Describe(const UIValueRef& object) {
  // A null reference also ends here, since a dynamic_cast of a null pointer gives null.
  const auto* data = dynamic_cast<const UIDataObject*>(object.Get());
  if (data == nullptr) return "not a data object";
  std::string out;
  for (uint32_t i = 0; i < data->FieldCount(); ++i) {
    if (i > 0) out += " ";
    out += data->FieldName(i);
    out += "=";
    const UIValueRef value = data->FieldValue(i);
    // A field holding no value at all is written as null, which differs from a value of undefined
    // kind, written as X. The list dialog without items gives items=null, while the price item
    // without sub-systems gives subSystems=X.
    if (!value) {
      out += "null";
      continue;
    }
    switch (value->Type()) {
      case kUIValueInt:
        out += "I" + std::to_string(value->AsInt());
        break;
      case kUIValueUInt:
        out += "U" + std::to_string(value->AsUInt());
        break;
      case kUIValueBool:
        out += value->AsBool() ? "B1" : "B0";
        break;
      case kUIValueFloat:
        // to_string writes six decimals and the first four characters are kept, so numbers are cut
        // and not rounded: 9 gives 9.00, and 500 gives "500." with a bare point. Differences
        // further to the right go unseen, so test values should be short ones such as 0.25.
        out += "F" + std::to_string(value->AsFloat()).substr(0, 4);
        break;
      case kUIValueNumber:
        out += "N" + std::to_string(value->AsDouble()).substr(0, 4);
        break;
      case kUIValueString:
        // The text is copied into a std::string within the same statement, so nothing depends on
        // how long the result of AsStringA lives.
        out += "S'" + std::string(value->AsStringA().Text()) + "'";
        break;
      case kUIValueUndefined:
        out += "X";
        break;
      case kUIValueArrayType:
        // Only the number of elements is shown. A test that cares about the contents must read the
        // array itself, as the pair array check does.
        out += "A" + std::to_string(value->AsArray()->Count());
        break;
      default:
        // Other kinds are reduced to a letter, so a colour, a position or a 64-bit id is checked
        // for being there and not for its value.
        out += "O";
        break;
    }
  }
  return out;
}

// Sets up the symbol table and then the value pool that the builders draw on, and takes them down
// in the opposite order.
class UIDataBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
  }
  void TearDown() override {
    // Must come before Destroy. The test body's own references are gone by now, so a count above
    // zero means that some value kept a reference too many.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
};

TEST_F(UIDataBuildersTest, RowsCarryTheirFieldsInOrderWithTheirKinds) {
  const float red[4] = {1, 0, 0, 1};
  // One empty array stands in for every list argument and shows as A0. Many rows refer to it at
  // once, so no builder may change the array it is given.
  const UIValueRef combo = UIValueArray::Create();
  struct Case {
    UIValueRef row;
    const char* expected;
  };
  // Only some of the members are set. The others show their defaults in the expected text, such as
  // U0, N0.00 and S'', which pins those defaults too.
  UIData::MarketRow market;
  market.uid = 3;
  market.buyPrice = 12.5;
  market.itemName = "Gold";
  market.rare = true;
  UIData::LocationEntry location;
  location.id = 9;
  location.label = "Dock";
  location.onRoute = true;
  UIData::TargetData target;
  // Equals 4294967298, which does not fit in 32 bits. The expected id is O, an object, and not a
  // plain number like the U9 of the location entry.
  target.id = (uint64_t{1} << 32) | 2;
  target.name = "Vireo";
  target.rankIndex = 4;
  // The kind letter is part of each expectation, and the kinds are not uniform: uid is unsigned in
  // a tree item (U4) but signed in an enum filter (I1), so the builders can't be unified without
  // changing what the script receives. Two shield pairs appear as A4 because pairs are laid flat.
  // The price 3000000000 becomes -1294967296 in priceNum, which is 3000000000 minus 4294967296,
  // while its token keeps all the digits.
  const Case cases[] = {
      {UIData::MakeOptionRow(5, "Vsync", true, 1, combo, "desc"),
       "callbackID=I5 label=S'Vsync' selectable=B1 type=I2 initialValue=U1 comboList=A0 description=S'desc'"},
      {UIData::MakeButtonBindingRow(6, "Fire", false, u"[LMB]", u"", true, false, "d"),
       "callbackID=I6 label=S'Fire' selectable=B0 type=I3 primary=S'[LMB]' secondary=S'' toggleAvailable=B1 "
       "toggleMode=B0 description=S'd'"},
      {UIData::MakeAxisBindingRow(7, "Yaw", true, u"[Mouse X]", true, 0.25f, false, "d"),
       "callbackID=I7 label=S'Yaw' selectable=B1 type=I4 primary=S'[Mouse X]' inverted=B1 deadzone=F0.25 "
       "toggleModeAvailable=B0 description=S'd'"},
      {UIData::MakeToggleOptionRow(8, "$TOGGLE_MODE;", true, true, false, "d"),
       "callbackID=I8 label=S'$TOGGLE_MODE;' selectable=B1 type=I5 initialValue=B1 isOffspring=B0 description=S'd'"},
      {UIData::MakeOptionValue(2, "Mode", "On", 3), "id=I2 type=I0 label=S'Mode' curValue=S'On' nextOption=I3"},
      // The wait animation is an Int, not a Boolean.
      {UIData::MakeListDialog("T", "D", 1, true, combo, false),
       "title=S'T' dialog=S'D' defaultItem=I1 showWaitAnim=I1 items=A0 embiggen=B0"},
      {UIData::MakeListDialog("T", "D", 0, false, nullptr, true),
       "title=S'T' dialog=S'D' defaultItem=I0 showWaitAnim=I0 items=null embiggen=B1"},
      {UIData::MakeTreeItem(4, "Stars", 2, true, combo), "uid=U4 name=S'Stars' colourIndex=U2 selected=B1 children=A0"},
      {UIData::MakeEnumFilter(1, "Economy", combo), "uid=I1 label=S'Economy' values=A0 isEnum=B1"},
      {UIData::MakeFilterValue(2, "High", red, false), "uid=U2 label=S'High' colour=O selected=B0"},
      {UIData::MakeScalarFilter(3, "Pop", 0.5f, 9, true, red, red, 1, 2),
       "uid=I3 label=S'Pop' min=F0.50 max=F9.00 isScalar=B1 isLogarithmic=B1 colourLow=O colourHigh=O currMin=F1.00 "
       "currMax=F2.00"},
      {UIData::MakeMarketRow(market),
       "uid=U3 itemDatabaseID=U0 buyPrice=N12.5 sellPrice=N0.00 demandLevel=U0 demand=U0 cargoStock=U0 "
       "cargoItemBoughtFor=N0.00 stationStock=U0 stationStockLevel=U0 categoryName=S'' itemName=S'Gold' itemInfo=S'' "
       "additionalField=S'' illegal=B0 stolen=B0 rare=B1 importedFrom=S'' exportedTo=S''"},
      // The whole 64-bit price in the token; the movie's number is the low
      // 32 bits; no sub-systems are undefined.
      {UIData::MakePriceItem(11, "Crane", "5 ly", 3000000000LL, true, true, nullptr),
       "itemId=U11 name=S'Crane' distance=S'5 ly' price=S'$PRICE:#value=3000000000;' canAfford=B1 "
       "priceNum=I-1294967296 isValid=B1 subSystems=X"},
      {UIData::MakePriceItem(12, "Egret", "", 44800, false, true, combo),
       "itemId=U12 name=S'Egret' distance=S'' price=S'$PRICE:#value=44800;' canAfford=B0 priceNum=I44800 isValid=B1 "
       "subSystems=A0"},
      {UIData::MakeBindingCheckItem(1, "Boost", u"[Tab]", 2),
       "uid=I1 label=S'Boost' bindingLabel=S'[Tab]' state=I2 type=I1"},
      {UIData::MakeCheckItem(2, "Gear", 0), "uid=I2 label=S'Gear' state=I0 type=I0"},
      {UIData::MakeContactDetails(0.5f, {{0.25f, 1}, {0.75f, 2}}), "hull=F0.50 shields=A4"},
      {UIData::MakeStatusPowerHeadingRow("i", "Power", "3", -1),
       "type=I5 icon=S'i' label=S'Power' value=S'3' change=I-1"},
      {UIData::MakeLocationEntry(location),
       "id=U9 depth=U0 type=I0 label=S'Dock' distance=S'' selectable=B0 current=B0 currentLocation=B0 "
       "disabledReason=S'' onRoute=B1"},
      {UIData::MakeFireGroupSlot(2, 77, combo, 3), "type=I1 slotIndex=U2 moduleItemId=U77 groups=A0 slotSize=U3"},
      {UIData::MakeWeaponState(5, 1, 0.5f, true), "uid=U5 state=I1 percent=F0.50 hit=B1"},
      {UIData::MakeLabelRow("Group A"), "type=I0 label=S'Group A'"},
      {UIData::MakeRefineryProgressRow(1, "Iron", 0.25f, 0.5f, true),
       "id=I1 label=S'Iron' originalPercent=F0.25 percent=F0.50 visible=B1"},
      {UIData::MakeUidAndType(4, 2), "uid=U4 type=I2"},
      {UIData::MakeTargetData(target),
       "id=O type=S'' name=S'Vireo' legalStatus=S'' scanInProgress=B0 distance=S'' legalStatusEnum=I0 rankString=S'' "
       "rankIndex=I4 faction=S''"},
      {UIData::MakeThrottleData(0.5f, 1, 0.75f, true, UIValue::MakeText("100 m/s"), 0.6f),
       "speedProp=F0.50 max=F1.00 desired=F0.75 desiredVisible=B1 speedString=S'100 m/s' optimal=F0.60"},
      {UIData::MakeIndicator(1, 2, 500, 3), "state=I1 side=I2 range=F500. id=U3"},
      {UIData::MakeMapListItem(4, "Sol", true, "star"), "id=I4 label=S'Sol' selectable=B1 icon=S'star'"},
      {UIData::MakeContactEntry(1, 2, "Cmdr", "", "", true, false, {UIValue::MakeInt(1), UIValue::MakeInt(2)}),
       "pos=O label=S'Cmdr' info=S'' wantedInfo=S'' hasStoredShip=B1 hasMission=B0 buttons=A2"},
      {UIData::MakeContactEntry(7, oStringA("tex"), oStringA("$Vireo;"), 2),
       "id=O texture=S'tex' prototype=S'$Vireo;' relationship=I2"},
      {UIData::MakeContactEntryNamed(7, oStringA(""), oStringA("$Vireo;"), 1, oStringA("&Jarrett"),
                                     oStringA("$Adept;")),
       "id=O texture=S'' prototype=S'$Vireo;' relationship=I1 pilotName=S'&Jarrett' rank=S'$Adept;'"},
      {UIData::MakeContactEntryFull(7, oStringA(""), oStringA("$Vireo;"), 0, oStringA("&Jarrett"), false, 0.0,
                                    oStringA("$faction_none;"), oStringA("$Adept;")),
       "id=O texture=S'' prototype=S'$Vireo;' relationship=I0 pilotName=S'&Jarrett' canBeAttacked=B0 bounty=N0.00 "
       "faction=S'$faction_none;' rank=S'$Adept;'"},
      {UIData::MakeTargetModuleEntry(3, 0x1234567890ull, oStringA("$Drive;"), true, 0.5f),
       "id=U3 moduleType=O label=S'$Drive;' powerOn=B1 healthPercent=F0.50"},
      {UIData::MakeModule(2, oStringA("$Drive;")), "id=I2 name=S'$Drive;'"},
      {UIData::MakeCargoRow(99, 4, 1, oStringA(""), true, false),
       "itemDatabaseID=U99 quantity=I4 detail=I1 detailString=S'' stolen=B1 illegal=B0"},
      {UIData::MakeLocationMarker(12001, 3, oStringA("Piazzi"), oStringA("$DISTANCE:#value=5.000000;"), oStringA(""), 2,
                                  0),
       "uid=U12001 label=S'Piazzi' distance=S'$DISTANCE:#value=5.000000;' type=I3 state=I2 eta=S'' mode=I0"},
      {UIData::MakeRank(oStringA("$Adept;"), 8), "string=S'$Adept;' index=I8"},
      {UIData::MakePopup(oStringA("$T;"), UIValueArray::Create(0), 3), "title=S'$T;' buttons=A0 state=I3"},
      {UIData::MakePopupButton(1, oStringA("$B;"), true), "id=I1 label=S'$B;' type=I2 sourcePanel=I1"},
      {UIData::MakePopupButton(2, oStringA("$B;"), false), "id=I2 label=S'$B;' type=I2 sourcePanel=I0"},
      {UIData::MakePopupAmountRow(0, oStringA("$E;"), 1, 9), "id=I0 label=S'$E;' min=I1 max=I9 type=I2 sourcePanel=I0"},
      {UIData::MakePopupDataRow(oStringA("$L;"), oStringA("$D;")), "label=S'$L;' detail=S'$D;' type=I1"},
      {UIData::MakePopupTextRow(oStringA("$X;")), "text=S'$X;' type=I0"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every builder that differs.
  // The printed text identifies the row.
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(c.row), c.expected);
  }

  // Looks inside the flat layout that Describe only counts: the pair {0.5, 3} becomes two
  // neighbouring elements, first member first, both readable as doubles.
  const UIValueRef pairs = UIData::MakePairArray({{0.5f, 3}});
  ASSERT_TRUE(pairs);
  EXPECT_DOUBLE_EQ(pairs->AsArray()->At(0)->AsDouble(), 0.5);
  EXPECT_DOUBLE_EQ(pairs->AsArray()->At(1)->AsDouble(), 3.0);
}

TEST_F(UIDataBuildersTest, TokensOfPricesAndResolutions) {
  // 2 to the power of 40 is far beyond 32 bits, so the token has to be written from the full
  // 64-bit price.
  EXPECT_STREQ(UIData::PriceToken(int64_t{1} << 40).Text(), "$PRICE:#value=1099511627776;");
  // The last argument only selects the token's name; the width comes before the height in both
  // forms.
  EXPECT_STREQ(UIData::ResolutionLabel(1920, 1080, true).Text(),
               "$RESOLUTION_INTERLACED:#horizontal=1920:#vertical=1080;");
  EXPECT_STREQ(UIData::ResolutionLabel(800, 600, false).Text(), "$RESOLUTION:#horizontal=800:#vertical=600;");
}

TEST_F(UIDataBuildersTest, TextAreaIdsComeBackOnlyAfterTheOthers) {
  std::shared_ptr<UIData::TextAreaIds> first = UIData::TextAreaIds::Share();
  std::shared_ptr<UIData::TextAreaIds> second = UIData::TextAreaIds::Share();
  // Both handles point to the same object, so an id taken through one is also taken for the other.
  EXPECT_EQ(first, second);  // one pool for every holder
  // With a null first argument the id is still handed out, which lets the numbering be tested
  // without a movie.
  const int32_t a = UIData::CreateTextArea(nullptr, *first);
  const int32_t b = UIData::CreateTextArea(nullptr, *first);
  EXPECT_EQ(b, a + 1);
  UIData::DestroyTextArea(nullptr, *first, a);
  std::vector<int32_t> handed;
  // Two ids were taken and one was returned, so kIds - 1 are free and the loop uses up exactly
  // those. If a is 0 and b is 1, it receives 2, 3 and so on up to kIds - 1, and then 0. Reusing a
  // freed id as late as possible keeps a text area that has just been destroyed from being
  // confused with a new one.
  for (uint32_t i = 0; i < UIData::TextAreaIds::kIds - 1; ++i) handed.push_back(first->Acquire());
  EXPECT_EQ(handed.back(), a);  // the freed id, after every other
  // An empty pool answers -1 and does not hand out an id twice; CreateTextArea passes that -1 on
  // to its caller.
  EXPECT_EQ(first->Acquire(), -1);
  EXPECT_EQ(UIData::CreateTextArea(nullptr, *first), -1);
  // The last holder's going deletes the pool: the next is new.
  first.reset();
  // Both handles have to go, since either of them alone would keep the used-up pool alive.
  second.reset();
  // The old pool would have answered -1, so getting 0 proves that a new one was made and that its
  // numbering starts at 0.
  EXPECT_EQ(UIData::TextAreaIds::Share()->Acquire(), 0);
}

}  // namespace data_builders_test
