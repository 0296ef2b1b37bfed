// The info, status, option, contact, map and shipyard rows in field order:
// "type" first on the info and status rows, last on the statistics rows;
// the separator's single member; the module line's empty label; a ship
// entry's fifteen members with empty strings.
#include "game/frontend/ui_panel_records.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend_fixture.h"

namespace panel_records_test {

using frontend_test::DescribeValue;
using PanelRecordsTest = frontend_test::FrontEndTest;

// The same type number means different things in different lists: type 2 is a text row with only
// "text" in one case and a status row with label, value, isGood and change in another, and type 3
// is both the bare separator and a status value row. A number is therefore only meaningful
// together with the list it is sent in, and changing one builder's number says nothing about the
// others.
TEST_F(PanelRecordsTest, EachBuilderSetsItsFieldsInOrder) {
  struct Case {
    UIValueRef value;
    const char* expected;
  };
  // Near twins differ in ways that are easy to miss. The toggle child row has isOffspring: true
  // before its description, which the plain toggle entry lacks. The slider option row uses
  // callbackID and initialValue, while the slider value uses id and curValue. For the module
  // statistics row the leading flag selects the label: true gives
  // "$Shipyard_Module_Stats_Header;", false gives an empty label, and the other members stay the
  // same. The fractions, such as 0.625 and 0.25, are exact in binary, so their text has no
  // rounding noise.
  const Case cases[] = {
      {UIData::MakeDataHeaderRow(oStringA("$GALAXY_MAP_INFO_TradeDataHeader;"), 0),
       "{type: 0, label: \"$GALAXY_MAP_INFO_TradeDataHeader;\", headerType: 0}"},
      {UIData::MakeInfoRow(oStringA("$Economy;"), oStringA("$Agri;"), true),
       "{type: 1, label: \"$Economy;\", detail: \"$Agri;\", isBad: true}"},
      {UIData::MakeTextRow(oStringA("$GALAXY_MAP_INFO_no_market;")),
       "{type: 2, text: \"$GALAXY_MAP_INFO_no_market;\"}"},
      {UIData::MakeSeparatorRow(), "{type: 3}"},
      {UIData::MakeHeaderRow(oStringA("$Stations;"), 2), "{type: 4, label: \"$Stations;\", headerType: 2}"},
      {UIData::MakeStatusRow(oStringA("$INT_PANEL_status_balance;"), oStringA("&1000"), false, -1),
       "{type: 2, label: \"$INT_PANEL_status_balance;\", value: \"&1000\", isGood: false, change: -1}"},
      {UIData::MakeStatusValueRow(oStringA("&5")), "{type: 3, value: \"&5\"}"},
      {UIData::MakeFactionRow(3, oStringA("icon"), oStringA("Feds"), true, 0.5f, 1, oStringA("$Boom;")),
       "{type: 7, id: {}, icon: \"icon\", label: \"Feds\", isCurrent: true, influence: 0.5, influenceChange: 1, "
       "status: \"$Boom;\"}"},
      {UIData::MakeFactionDetailRow(3, oStringA("icon"), oStringA("Feds"), false, 0.25f, -1, oStringA("$Desc;"),
                                    oStringA("$War;"), oStringA("$WarDesc;"),
                                    [] {
                                      // The array has to be filled by a statement, which an
                                      // initialiser list can't hold, so a lambda called on the
                                      // spot builds it inside the table.
                                      UIRef<UIValueArray> states = UIValueArray::Create(1);
                                      states->Append(UIData::MakePendingState(oStringA("$Bust;"), true, -1));
                                      // The conversion makes the lambda return the general value
                                      // reference instead of the array reference.
                                      return UIValueRef(states);
                                    }()),
       "{type: 8, id: {}, icon: \"icon\", label: \"Feds\", isCurrent: false, influence: 0.25, influenceChange: -1, "
       "description: \"$Desc;\", status: \"$War;\", statusDescription: \"$WarDesc;\", "
       "pendingStates: [{label: \"$Bust;\", isCritical: true, change: -1}]}"},
      {UIData::MakeShipStatusPage(oStringA("ship.tex"), UIValueArray::Create(0)),
       "{shipTexture: \"ship.tex\", staticRows: []}"},
      {UIData::MakeToggleOptionEntry(4, "$Lights;", true, false, "$LightsDesc;"),
       "{callbackID: 4, label: \"$Lights;\", selectable: true, type: 0, initialValue: false, "
       "description: \"$LightsDesc;\"}"},
      {UIData::MakeToggleOptionChildRow(4, "$Lights;", false, true, true, ""),
       "{callbackID: 4, label: \"$Lights;\", selectable: false, type: 0, initialValue: true, isOffspring: true, "
       "description: \"\"}"},
      {UIData::MakeSliderOptionRow(5, "$Volume;", true, 0.75f, "$VolumeDesc;"),
       "{callbackID: 5, label: \"$Volume;\", selectable: true, type: 1, initialValue: 0.75, "
       "description: \"$VolumeDesc;\"}"},
      {UIData::MakeSliderOptionValue(5, oStringA("$Volume;"), 0.5f),
       "{id: 5, type: 1, label: \"$Volume;\", curValue: 0.5}"},
      {UIData::MakeSelectableItem(-1, oStringA("Sol"), true), "{uid: -1, label: \"Sol\", selected: true}"},
      {UIData::MakeContactListRow(9, 2, oStringA("$DISTANCE;"), true, false, oStringA("Ann"), 4),
       "{uid: 9u, relationship: 2, distance: \"$DISTANCE;\", surgeDetected: true, hyperspacing: false, "
       "pilotName: \"Ann\", rankIndex: 4}"},
      {UIData::MakeContactRelationship(9, 3), "{uid: 9u, relationship: 3}"},
      {UIData::MakeConnectionsData(1, 64, 16, UIData::MakeTextRow(oStringA("$GALAXY_MAP_CONNECTION_KEY_SLIDER_VALUE;")),
                                   nullptr),
       "{mode: 1, maxCargo: 64, currentCargo: 16, "
       "connectionKey1: {type: 2, text: \"$GALAXY_MAP_CONNECTION_KEY_SLIDER_VALUE;\"}, connectionKey2: null}"},
      // The statistics rows end with their type.
      {UIData::MakeStatTextRow(oStringA("$Shipyard_Stat_Hull_Mass;"), oStringA("&35"), -1),
       "{label: \"$Shipyard_Stat_Hull_Mass;\", textValue: \"&35\", compareState: -1, type: 0}"},
      {UIData::MakeStatSliderRow(oStringA("$Shipyard_Stat_Max_Speed;"), 0.625f, 1),
       "{label: \"$Shipyard_Stat_Max_Speed;\", sliderValue: 0.625, compareState: 1, type: 1}"},
      {UIData::MakeStatModuleRow(true, oStringA("$Laser;"), oStringA("&2")),
       "{label: \"$Shipyard_Module_Stats_Header;\", moduleName: \"$Laser;\", moduleContents: \"&2\", type: 2}"},
      {UIData::MakeStatModuleRow(false, oStringA("$Laser;"), oStringA("&2")),
       "{label: \"\", moduleName: \"$Laser;\", moduleContents: \"&2\", type: 2}"},
  };
  // A mismatch doesn't end the loop, so one run reports the failing cases together.
  for (const Case& c : cases) EXPECT_EQ(DescribeValue(c.value), c.expected);
}

TEST_F(PanelRecordsTest, AShipOnSaleAlwaysHasItsFifteenMembers) {
  // An untouched ship gives the defaults: texts are empty strings, not null, the icon scale is 1,
  // and stats is the one member that comes out as null.
  UIData::ShipyardShip empty;
  EXPECT_EQ(DescribeValue(UIData::MakeShipyardShip(empty)),
            "{id: 0, affordable: false, shipModelName: \"\", manufacturerName: \"\", manufacturerIcon: \"\", "
            "description: \"\", shipIcon: \"\", shipIconScale: 1, cost: \"\", stats: null, category: 0, "
            "location: \"\", distance: \"\", rankRequired: \"\", factionIcon: \"\"}");
  UIData::ShipyardShip ship;
  ship.id = 3;
  ship.affordable = true;
  ship.shipModelName = oStringA("Crane");
  // The price is handed over as a finished token and appears unchanged in the payload; this
  // builder doesn't format the number.
  ship.cost = oStringA("$PRICE:#value=349000;");
  // The 2 adds no elements of its own: the expected list holds exactly the two rows appended
  // below.
  UIRef<UIValueArray> stats = UIValueArray::Create(2);
  stats->Append(UIData::MakeStatTextRow(oStringA("$Shipyard_Stat_Boost_Speed;"), oStringA("&400"), 0));
  // A separator can stand among statistics rows; it stays {type: 3} without a label or
  // compareState.
  stats->Append(UIData::MakeSeparatorRow());
  ship.stats = stats;
  // Dropping the local reference leaves ship.stats as the holder of the array. Both rows still
  // appear in the payload, so the ship must own its share and not merely point at the local.
  stats = nullptr;
  // The members not assigned above keep their defaults, so the text below mixes set values with
  // empty strings and still lists the members in the same order as for the empty ship.
  ship.category = 2;
  EXPECT_EQ(DescribeValue(UIData::MakeShipyardShip(ship)),
            "{id: 3, affordable: true, shipModelName: \"Crane\", manufacturerName: \"\", manufacturerIcon: \"\", "
            "description: \"\", shipIcon: \"\", shipIconScale: 1, cost: \"$PRICE:#value=349000;\", "
            "stats: [{label: \"$Shipyard_Stat_Boost_Speed;\", textValue: \"&400\", compareState: 0, type: 0}, "
            "{type: 3}], category: 2, location: \"\", distance: \"\", rankRequired: \"\", factionIcon: \"\"}");
}

}  // namespace panel_records_test
