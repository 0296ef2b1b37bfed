// The station, social and cockpit panel rows in field order with their
// constant members, the statistics and help payloads with their undefined
// members, the service offers' availability and the shipyard's closing
// line, and the payloads as the movie receives them.
#include "game/frontend/ui_panel_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui_screen_proxy.h"
#include "frontend_fixture.h"
#include "game/frontend/ui_screen_activity.h"

namespace panel_rows_test {

// The names a proxy can call, ended by nullptr. The array is a template argument of ScreenProxy,
// so it needs static storage, and the movie test below gives the fake movie the same three names.
const char* const kPanelMethods[] = {"SetData", "SetInventory", "SetModuleSelectedData", nullptr};
using PanelProxy = ScreenProxy<kPanelMethods>;

using frontend_test::DescribeValue;

class PanelRowsTest : public frontend_test::FrontEndTest {
 protected:
  // The vector is taken by value, so its references can be moved into the new list in their given
  // order. An empty argument gives an empty list, "[]", not null.
  UIValueRef Array(std::vector<UIValueRef> values) {
    UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (UIValueRef& v : values) list->Append(std::move(v));
    return list;
  }
};

// Argument order and member order aren't the same everywhere. In the module status case the second
// argument, 3, comes out near the end as slotSize, and the third, 0xBEEF, becomes databaseId
// 48879. Compare each call with its text before reordering parameters, since neighbours of the
// same type would swap without a compile error.
TEST_F(PanelRowsTest, EachBuilderSetsItsFieldsInOrder) {
  struct Case {
    UIValueRef value;
    const char* expected;
  };
  // Several members come from the builder alone: a heading row has type -1, a menu button type 2,
  // and an empty module slot a sellPrice of 0. MakeRankOfKind puts both its arguments into the
  // token, so kind 0 and index 3 give "$Rank_Type0_3;", and repeats only the index as a separate
  // member.
  const Case cases[] = {
      {UIData::MakeOptionItem(4, "$RESPAWN_here;", "$RESPAWN_here_desc;", true, 1250.5, false),
       "{optionId: 4u, optionTitle: \"$RESPAWN_here;\", optionDescription: \"$RESPAWN_here_desc;\", "
       "listAvailable: true, price: 1250.5, selected: false}"},
      {UIData::MakeFriendEntry(9, "Ann", "Sol", 120, true),
       "{playerId: 9u, playerName: \"Ann\", playerLocation: \"Sol\", lastOnline: 120u, isBlocked: true}"},
      {UIData::MakeSearchResultEntry(9, "Ann", "Sol", 0, false, true),
       "{playerId: 9u, playerName: \"Ann\", playerLocation: \"Sol\", lastOnline: 0u, requestSent: false, "
       "alreadyFriend: true}"},
      {UIData::MakeFriendRequestEntry(3, "Bea", 2), "{requestId: 3u, playerName: \"Bea\", numberMutualFriends: 2u}"},
      {UIData::MakeSearchResults(0, Array({})), "{count: 0u, results: []}"},
      // An empty slot: no item key (all bits) and an undefined item, not {}.
      {UIData::MakeEmptyModuleSlot(3, oStringA("$Slot_Armour;"), 5, true, false),
       "{moduleSlotId: 3u, moduleSlotName: \"$Slot_Armour;\", moduleSlotSize: 5u, hasInstalled: true, "
       "itemId: 4294967295u, sellPrice: 0, item: undefined, shopHasItems: false}"},
      {UIData::MakeHardpointItem(12, oStringA("$Slot_Large;"), oStringA("$Laser;"), 9800, true),
       "{itemId: 12u, hptName: \"$Slot_Large;\", itemName: \"$Laser;\", price: 9800, selected: true}"},
      {UIData::MakeKeyValueBenefit(-2, 0.5f, 1), "{keyField: -2, value: 0.5, benefit: 1}"},
      {UIData::MakeMarkerPosition(7, 0.25f, -1.5f), "{uid: 7u, xPos: 0.25, yPos: -1.5}"},
      {UIData::MakeUidState(7, -1), "{uid: 7u, state: -1}"},
      {UIData::MakeModuleStatus(1, 3, 0xBEEF, true, false, 2.5f, 2, 0.75f, true, 4, 0, oStringA("&12/24")),
       "{callbackId: 1u, databaseId: 48879u, isPowered: true, isMarkedForRepair: false, powerUsage: 2.5, "
       "type: 2, health: 0.75, priority: 4u, hasPriority: true, state: 0u, slotSize: 3u, ammoData: \"&12/24\"}"},
      {UIData::MakePlayerInfo(oStringA("Ann"), UIData::MakeRankOfKind(0, 3), UIData::MakeRankOfKind(1, 0),
                              UIData::MakeRankOfKind(2, 8), false, Array({})),
       "{pilotName: \"Ann\", tradeRank: {string: \"$Rank_Type0_3;\", index: 3u}, "
       "combatRank: {string: \"$Rank_Type1_0;\", index: 0u}, explorerRank: {string: \"$Rank_Type2_8;\", index: 8u}, "
       "wanted: false, staticRows: []}"},
      {UIData::MakeRefineryData(Array({}), true, Array({}), false),
       "{hopperData: [], fragmentProcessed: true, binData: [], isOn: false}"},
      {UIData::MakeRepairItem(0, oStringA("$Hull;"), 0.5f, 0.25f, 3, false),
       "{id: 0, label: \"$Hull;\", healthCurrent: 0.5, maxAffordable: 0.25, unitCost: 3u, forceRepairFull: false}"},
      {UIData::MakeMunitionsItem(1, oStringA("$Rail;"), 10, 80, 3.5f, 70, 12, true),
       "{id: 1, label: \"$Rail;\", ammoCurrent: 10u, ammoMax: 80u, unitCost: 3.5, maxPurchasable: 70u, "
       "maxAffordable: 12u, isDrone: true}"},
      {UIData::MakeNewsItem(oStringA("&01 JAN 3300"), oStringA("$NEWS_1;"), true),
       "{date: \"&01 JAN 3300\", content: \"$NEWS_1;\", isSticky: true}"},
      {UIData::MakeTypedMessage(0, "$STATION_SERVICES_MARKET_TRANSACTION_FAILURE;"),
       "{type: 0u, message: \"$STATION_SERVICES_MARKET_TRANSACTION_FAILURE;\"}"},
      {UIData::MakeShipyardOptionsPanel(
           oStringA("Hoopoe"), oStringA("Crane"), oStringA("Faraday"),
           Array({UIData::MakeShipyardOption(oStringA("$Shipyard_Buy;"), Array({}), false, 2)})),
       "{currentShipModelName: \"Hoopoe\", shipModelName: \"Crane\", manufacturerName: \"Faraday\", "
       "options: [{label: \"$Shipyard_Buy;\", transactions: [], selectable: false, icon: 2}]}"},
      {UIData::MakeListItem("$MENU_start;", 2, false), "{label: \"$MENU_start;\", id: 2, selectable: false}"},
      {UIData::MakeSelectability(2, true), "{id: 2, selectable: true}"},
      {UIData::MakeOptionsListDialog("$OPTIONS;", Array({UIData::MakeHeadingRow("$OPTIONS_audio;")})),
       "{title: \"$OPTIONS;\", optionsList: [{label: \"$OPTIONS_audio;\", type: -1}]}"},
      {UIData::MakeMenuButton(5, oStringA("$INT_PANEL_cargo;")), "{id: 5, type: 2, label: \"$INT_PANEL_cargo;\"}"},
      {UIData::MakeRouteEnds(oStringA("Sol"), oStringA("Anhinga")), "{current: \"Sol\", destination: \"Anhinga\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeValue(c.value), c.expected);
}

// The members whose value or kind the builder decides itself.
TEST_F(PanelRowsTest, ConstantAndDerivedMembers) {
  // "criteraNotMet" is the negation of the flag handed in; "type" is 1.
  EXPECT_EQ(DescribeValue(UIData::MakeStatChangeRow(oStringA("$Rank;"), oStringA("$Adept;"), true, 3)),
            "{label: \"$Rank;\", detail: \"$Adept;\", criteraNotMet: false, change: 3, type: 1}");
  EXPECT_EQ(DescribeValue(UIData::MakeStatChangeRow(oStringA("$Rank;"), oStringA("$Adept;"), false, -1)),
            "{label: \"$Rank;\", detail: \"$Adept;\", criteraNotMet: true, change: -1, type: 1}");
  // Fines and vouchers: "type" 2 and 1, never alerting, always active.
  EXPECT_EQ(DescribeValue(UIData::MakeFineOrVoucherRow(true, 5, oStringA("$Fine;"), oStringA("Sol"), oStringA(""))),
            "{uid: {}, label: \"$Fine;\", location: \"Sol\", time: \"\", type: 2, alert: false, active: true}");
  // Only the leading flag differs in kind from the call above: true gave type 2, false gives type
  // 1. The 5 passed as uid is shown as {}, so the text doesn't reveal it.
  EXPECT_EQ(DescribeValue(UIData::MakeFineOrVoucherRow(false, 5, oStringA("$Bond;"), oStringA("Sol"), oStringA(""))),
            "{uid: {}, label: \"$Bond;\", location: \"Sol\", time: \"\", type: 1, alert: false, active: true}");
  // "unitCost" is a uint in a repair offer, a float in a rearm offer.
  const UIValueRef repair = UIData::MakeRepairItem(0, oStringA(""), 0, 0, 3, false);
  const UIValueRef munitions = UIData::MakeMunitionsItem(0, oStringA(""), 0, 0, 3, 0, 0, false);
  // Index 4 is unitCost in both objects: a repair item has id, label, healthCurrent and
  // maxAffordable before it, a munitions item id, label, ammoCurrent and ammoMax. Adding a member
  // ahead of it shifts the index here.
  EXPECT_EQ(dynamic_cast<const UIDataObject*>(repair.Get())->FieldValue(4)->Type(), kUIValueUInt);
  EXPECT_EQ(dynamic_cast<const UIDataObject*>(munitions.Get())->FieldValue(4)->Type(), kUIValueFloat);
  // The destination marker: its position (a two-lane vector, {"x", "y"} in
  // the movie), then the distance, speed flag and type.
  EXPECT_EQ(DescribeValue(UIData::MakeDestinationMarker(0.5f, 0.25f, 1500, true, 3)),
            "{pos: {}, distance: 1500, validSpeed: true, type: 3}");
  // All six map panel switches are there, also when all are off.
  EXPECT_EQ(DescribeValue(UIData::MakeMapPanelVisibility({})),
            "{search: false, routePlanning: false, filters: false, options: false, info: false, ships: false}");
  // Just the sixth flag is off, and ships is the member that shows it, which ties the end of the
  // positional list to the last member.
  EXPECT_EQ(DescribeValue(UIData::MakeMapPanelVisibility({true, true, true, true, true, false})),
            "{search: true, routePlanning: true, filters: true, options: true, info: true, ships: false}");
}

// The function depends on nothing but its mask, so no fixture is needed. Bits 6 and 7 give type 0,
// bits 0, 1, 8 and 21 give type 2, and the other masks tried give 1, including zero. The last case
// sets bits 6 and 0 together and also expects 1, so the whole mask has to match; testing for a
// single set bit would answer 0 or 2.
TEST(ModuleStatusTypeTest, GroupsModulesByTheirCategoryBit) {
  struct Case {
    uint64_t mask;
    int32_t type;
  };
  // The ull suffix matters: bits 32 and 63 lie outside a 32-bit int, where such a shift would be
  // undefined.
  const Case cases[] = {
      {1ull << 6, 0},  {1ull << 7, 0},  {1ull << 0, 2},  {1ull << 1, 2},          {1ull << 8, 2},
      {1ull << 21, 2}, {1ull << 9, 1},  {0, 1},          {1ull << 32, 1},         {1ull << 63, 1},
      {1ull << 2, 1},  {1ull << 20, 1}, {1ull << 22, 1}, {(1ull << 6) | 1ull, 1},
  };
  // The mask is printed in hexadecimal, so a failing case can be matched to its bit.
  for (const Case& c : cases) EXPECT_EQ(UIData::ModuleStatusType(c.mask), c.type) << std::hex << c.mask;
}

// The two flags are independent. Availability looks at the offer and the cost, not at the balance;
// affordability compares balance with cost and ignores whether the service is offered. An
// unoffered service costing 500 with a balance of 1000 is thus unavailable yet affordable.
TEST(ServiceOfferTest, AvailableWhenOfferedAndNotFreeAffordableWhenCovered) {
  struct Case {
    bool offered;
    int64_t cost;
    int64_t balance;
    bool available;
    bool affordable;
    const char* token;
  };
  // Boundaries: a balance of 500 covers a cost of 500, while 499 doesn't. A cost of 0 is still
  // unaffordable at a balance of -5, because -5 is below 0. The 5000000000 case exceeds 32 bits,
  // so cost and token must keep the full 64-bit amount.
  const Case cases[] = {
      {true, 0, 1000, false, true, "$PRICE:#value=0;"},  // a free refuel is not offered
      {true, 0, -5, false, false, "$PRICE:#value=0;"},
      {true, 500, 500, true, true, "$PRICE:#value=500;"},
      {true, 500, 499, true, false, "$PRICE:#value=500;"},
      {false, 500, 1000, false, true, "$PRICE:#value=500;"},
      {true, 5000000000ll, 6000000000ll, true, true, "$PRICE:#value=5000000000;"},
  };
  for (const Case& c : cases) {
    const UIData::ServiceOffer offer = UIData::MakeServiceOffer(c.offered, c.cost, c.balance);
    EXPECT_EQ(offer.available, c.available) << c.cost << " " << c.balance;
    EXPECT_EQ(offer.affordable, c.affordable) << c.cost << " " << c.balance;
    EXPECT_STREQ(offer.cost.Text(), c.token);
  }
}

// Each offer is flattened into three members, Available, Affordable and Cost, behind its own
// prefix. The four offers use different costs and flag patterns, so a swapped pair would show:
// refuelAll costs 0 and is unavailable but affordable, while repairAll at 200 against 100 is
// available but not affordable.
TEST_F(PanelRowsTest, QuickActionsCarryTheFourTriplesInOrder) {
  UIData::QuickActions actions;
  actions.refuelPartial = UIData::MakeServiceOffer(true, 10, 100);
  actions.refuelAll = UIData::MakeServiceOffer(true, 0, 100);
  actions.repairAll = UIData::MakeServiceOffer(true, 200, 100);
  actions.resupplyAll = UIData::MakeServiceOffer(false, 30, 100);
  EXPECT_EQ(DescribeValue(UIData::MakeQuickActions(actions)),
            "{refuelPartialAvailable: true, refuelPartialAffordable: true, refuelPartialCost: \"$PRICE:#value=10;\", "
            "refuelAllAvailable: false, refuelAllAffordable: true, refuelAllCost: \"$PRICE:#value=0;\", "
            "repairAllAvailable: true, repairAllAffordable: false, repairAllCost: \"$PRICE:#value=200;\", "
            "resupplyAllAvailable: false, resupplyAllAffordable: true, resupplyAllCost: \"$PRICE:#value=30;\"}");
}

// The closing line has an empty label and the sum of the costs. A sum of exactly 0 shows the free
// text instead of a price, whether the list is empty or 1000 and -1000 cancel out; 1000 and -400
// leave 600. The single lines keep their sign, so a credit appears as a negative price.
TEST_F(PanelRowsTest, ShipyardTransactionsCloseWithTheirSumOrFree) {
  struct Case {
    std::vector<UIData::ShipyardTransaction> transactions;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "[{label: \"\", cost: \"$Shipyard_Options_Free;\"}]"},
      {{{oStringA("$Buy;"), 1000}, {oStringA("$Sell;"), -1000}},
       "[{label: \"$Buy;\", cost: \"$PRICE:#value=1000;\"}, {label: \"$Sell;\", cost: \"$PRICE:#value=-1000;\"}, "
       "{label: \"\", cost: \"$Shipyard_Options_Free;\"}]"},
      {{{oStringA("$Buy;"), 1000}, {oStringA("$Sell;"), -400}},
       "[{label: \"$Buy;\", cost: \"$PRICE:#value=1000;\"}, {label: \"$Sell;\", cost: \"$PRICE:#value=-400;\"}, "
       "{label: \"\", cost: \"$PRICE:#value=600;\"}]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribeValue(UIData::MakeShipyardTransactionLines(c.transactions)), c.expected);
}

TEST_F(PanelRowsTest, StatisticsRowsByTypeWithUndefinedIndicators) {
  // The four texts are a label and value, then a second label and value; nullptr marks one as
  // absent.
  const UIData::StatIndicator full{"$Kills;", "&12", "$Deaths;", "&1"};
  // Without the first value the whole indicator becomes undefined, even though its second pair is
  // complete.
  const UIData::StatIndicator noValue{"$Kills;", nullptr, "$Deaths;", "&1"};
  // Here only the second value is absent. The indicator is still built, but secondaryLabel becomes
  // undefined along with secondaryValue, although "$Profit;" was given.
  const UIData::StatIndicator halfSecondary{"$Trades;", "&7", "$Profit;", nullptr};
  // Five rows go in and four come out, because the row with type 7 leaves no gap or placeholder in
  // the list.
  std::vector<UIData::StatisticsRow> rows(5);
  rows[0].type = 0;
  rows[0].label = oStringA("$STATS_combat;");
  rows[1].type = 1;
  rows[1].label = oStringA("$STATS_bounties;");
  rows[1].tally = oStringA("&4");
  rows[2].type = 2;
  // Rows hold plain pointers to the indicators above, which must therefore live until
  // MakeStatisticsRows has run.
  rows[2].primary = &noValue;  // lacks its value: undefined, the secondary built on its own
  rows[2].secondary = &full;
  rows[3].type = 7;  // not a row type: skipped
  rows[4].type = 2;
  // The secondary pointer isn't set for this row, and the payload shows it as undefined, the same
  // result as for an incomplete indicator.
  rows[4].primary = &halfSecondary;
  EXPECT_EQ(DescribeValue(UIData::MakeStatisticsRows(rows)),
            "[{type: 0u, label: \"$STATS_combat;\"}, {type: 1u, label: \"$STATS_bounties;\", tally: \"&4\"}, "
            "{type: 2u, primaryIndicator: undefined, secondaryIndicator: {primaryLabel: \"$Kills;\", "
            "primaryValue: \"&12\", secondaryLabel: \"$Deaths;\", secondaryValue: \"&1\"}}, "
            "{type: 2u, primaryIndicator: {primaryLabel: \"$Trades;\", primaryValue: \"&7\", "
            "secondaryLabel: undefined, secondaryValue: undefined}, secondaryIndicator: undefined}]");
}

// This test follows payloads through a proxy to the fake movie, whose log records each call as
// text with its argument tree. It covers what the builder tests can't: which movie method a sender
// calls and how it wraps its arguments.
TEST_F(PanelRowsTest, TheMovieReceivesThePayloads) {
  definitions.Add("Panel");
  loader.log.members = {"SetData", "SetInventory", "SetModuleSelectedData"};
  loader.log.trees = true;
  // A fatal failure inside a helper only returns from that helper; the macro also ends this test,
  // so ui isn't used half built.
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  {
    // The inner scope destroys the binding before the fixture tears down the UI it was built on.
    ScreenMovieBinding binding(ui.get(), "Panel", "Panel", "Panel");
    // Loading takes frames, so the wait is limited to 200; a movie that never gets ready fails the
    // assertion below and doesn't hang the run.
    for (int i = 0; i < 200 && !binding.IsReady(); ++i) Frame();
    ASSERT_TRUE(binding.IsReady());
    binding.Open();
    Frame();
    // Taking the log here discards what opening the movie recorded, so the later comparison sees
    // only the five calls made below.
    loader.log.TakeTrees();
    PanelProxy* proxy = binding.GetProxy<PanelProxy>();
    ASSERT_NE(proxy, nullptr);

    // No topics still means a call with an object around an empty list, {items: []}, whereas empty
    // statistics rows are sent as a bare [].
    EXPECT_TRUE(UIData::SendHelpTopics(proxy, {}));
    EXPECT_TRUE(UIData::SendHelpTopics(proxy, {{oStringA("$HELP_flight;"), oStringA("flight")}}));
    EXPECT_TRUE(UIData::SendStatisticsRows(proxy, {}));
    // The two lists become the members shipyardItems and buyBackItems of one object, in that
    // order, so swapping the arguments swaps the shop and buy-back contents.
    EXPECT_TRUE(UIData::SetInventory(proxy, Array({UIData::MakeUidState(1, 0)}), Array({})));
    EXPECT_TRUE(UIData::SetModuleSelectedData(proxy, 42, true, false, true));
    // A frame runs before the log is read, so the comparison is made on what has reached the movie
    // by then.
    Frame();
    EXPECT_EQ(loader.log.TakeTrees(),
              (std::vector<std::string>{
                  "Panel.SetData({items: []})",
                  "Panel.SetData({items: [{title: \"$HELP_flight;\", id: \"flight\"}]})",
                  "Panel.SetData([])",
                  "Panel.SetInventory({shipyardItems: [{uid: 1u, state: 0}], buyBackItems: []})",
                  "Panel.SetModuleSelectedData({moduleId: 42u, canEquip: true, canSell: false, canSwap: true})",
              }));
  }
  // A null proxy makes the senders answer false and not crash, so a caller can pass on the result
  // of a failed proxy lookup.
  EXPECT_FALSE(UIData::SendHelpTopics(nullptr, {}));
  EXPECT_FALSE(UIData::SetModuleSelectedData(nullptr, 1, true, true, true));
}

}  // namespace panel_rows_test
