// The station menu's items, credits text and clock.
#include "game/gameflow/station_menu_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(StationMenuDataTest, HiddenItemsKeepTheIdsOfTheOthersAndMissingFlagsAreMadeFalse) {
  const StationMenuEntry entries[] = {{"Market", "Buy and sell", 0, nullptr},
                                      {nullptr, "no label", 0, nullptr},
                                      {"Outfitting", "Modules", 3, "HasOutfitting"},
                                      {"Shipyard", nullptr, 3, "HasShipyard"},
                                      {"Launch", "Leave", 3, nullptr}};
  std::map<std::string, bool> flags = {{"HasShipyard", true}};
  const auto flag = [&flags](const char* name) { return flags[name]; };  // a missing name is made false
  const std::vector<StationMenuItem> items = StationMenuData::ListItems(entries, 5, flag, false);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_STREQ(items[0].label.Text(), "Market");
  EXPECT_EQ(items[0].id, 0);
  EXPECT_STREQ(items[1].label.Text(), "Shipyard");
  EXPECT_EQ(items[1].id, 3);
  EXPECT_STREQ(items[1].description.Text(), "");
  EXPECT_EQ(items[2].id, 4);
  EXPECT_TRUE(items[2].selectable);
  EXPECT_EQ(flags.count("HasOutfitting"), 1u);
  EXPECT_FALSE(flags["HasOutfitting"]);
  // With every item shown the conditions are not asked.
  EXPECT_EQ(StationMenuData::ListItems(entries, 5, nullptr, true).size(), 4u);
}

TEST(StationMenuDataTest, CreditsAndDateTexts) {
  EXPECT_STREQ(StationMenuData::CreditsText(1500).Text(), "$STATION_SERVICES_BALANCE:#ammount=1500;");
  EXPECT_STREQ(StationMenuData::CreditsText(-20).Text(), "$STATION_SERVICES_BALANCE:#ammount=-20;");
  EXPECT_STREQ(StationMenuData::DateText(7, 0, 2014).Text(), "$DATE:#month=$MONTH_SHORT_7;:#day=&1:#year=&3300;");
}

TEST(StationMenuDataTest, TheClockSendsWhatChangedAndBothAtFirst) {
  StationMenuClock clock;
  StationMenuClock::Update first = clock.Step(59, 59, 23, 4, 3, 2014);
  EXPECT_TRUE(first.sendTime);
  EXPECT_EQ(first.secondsOfDay, 86399u);
  EXPECT_TRUE(first.sendDate);
  EXPECT_STREQ(first.date.Text(), "$DATE:#month=$MONTH_SHORT_3;:#day=&5:#year=&3300;");
  const StationMenuClock::Update same = clock.Step(59, 59, 23, 4, 3, 2014);
  EXPECT_FALSE(same.sendTime);
  EXPECT_FALSE(same.sendDate);
  const StationMenuClock::Update midnight = clock.Step(0, 0, 0, 5, 3, 2014);
  EXPECT_TRUE(midnight.sendTime);
  EXPECT_EQ(midnight.secondsOfDay, 0u);
  EXPECT_TRUE(midnight.sendDate);
  // The same day number in another month is not re-sent.
  EXPECT_FALSE(clock.Step(1, 0, 0, 5, 4, 2014).sendDate);
}

}  // namespace
