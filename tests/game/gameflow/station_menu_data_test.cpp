// The station menu's items, credits text and clock.
#include "game/gameflow/station_menu_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/activities/code_state_machine.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace {

// An item's id is its index in the entry table, not its place in the returned list. Entry 1 drops
// out for its null label and entry 2 for its false flag, so the three items left carry ids 0, 3
// and 4. A choice made by id therefore still finds its entry when others are hidden.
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
  // The Shipyard entry has a null description, which comes back as an empty text rather than a
  // null one.
  EXPECT_STREQ(items[1].description.Text(), "");
  EXPECT_EQ(items[2].id, 4);
  EXPECT_TRUE(items[2].selectable);
  // The count has to be taken before the next line, since indexing the map there would itself
  // create the missing name.
  EXPECT_EQ(flags.count("HasOutfitting"), 1u);
  EXPECT_FALSE(flags["HasOutfitting"]);
  // With every item shown the conditions are not asked.
  EXPECT_EQ(StationMenuData::ListItems(entries, 5, nullptr, true).size(), 4u);
}

// The day goes in counted from 0 and comes out counted from 1, so 0 gives "&1". The month number
// passes through unchanged, and the year has 1286 added: 2014 + 1286 = 3300.
TEST(StationMenuDataTest, CreditsAndDateTexts) {
  EXPECT_STREQ(StationMenuData::CreditsText(1500).Text(), "$STATION_SERVICES_BALANCE:#ammount=1500;");
  EXPECT_STREQ(StationMenuData::CreditsText(-20).Text(), "$STATION_SERVICES_BALANCE:#ammount=-20;");
  EXPECT_STREQ(StationMenuData::DateText(7, 0, 2014).Text(), "$DATE:#month=$MONTH_SHORT_7;:#day=&1:#year=&3300;");
}

// Step takes seconds, minutes, hours, day, month and year, in that order. 23:59:59 gives 23 * 3600
// + 59 * 60 + 59 = 86399 seconds of the day.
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
  // A time of 0 seconds must still be sent at midnight, so the clock has to tell "changed to 0"
  // from "nothing sent yet".
  const StationMenuClock::Update midnight = clock.Step(0, 0, 0, 5, 3, 2014);
  EXPECT_TRUE(midnight.sendTime);
  EXPECT_EQ(midnight.secondsOfDay, 0u);
  EXPECT_TRUE(midnight.sendDate);
  // The same day number in another month is not re-sent.
  EXPECT_FALSE(clock.Step(1, 0, 0, 5, 4, 2014).sendDate);
}

// Notes where the menu's choices send the machine.
class RecordingMachine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return 0; }
  // The "name:" prefix keeps moves made by state name apart from moves made by state record in the
  // same list.
  bool GoToStateByName(const char* name) override {
    went.push_back(std::string("name:") + name);
    return true;
  }
  // Records are told apart by address alone and are not read, so zeroed dummy words can serve as
  // states. An address that is neither back nor welcome is noted as "item".
  bool GoToState(const StateRecord* state) override {
    went.push_back(state == reinterpret_cast<const StateRecord*>(back)      ? "back"
                   : state == reinterpret_cast<const StateRecord*>(welcome) ? "welcome"
                                                                            : "item");
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return nullptr; }
  std::vector<std::string> went;
  const uint32_t* back = nullptr;
  const uint32_t* welcome = nullptr;
};

// Both calls go into one list, so a test can check the order in which they were made as well as
// their arguments.
class RecordingMovie final : public IStationMenuMovie {
 public:
  void SetMenuItemToggled(bool toggled, int32_t index) override {
    calls.push_back("toggled " + std::to_string(toggled) + " " + std::to_string(index));
  }
  void SetSelection(int32_t index) override { calls.push_back("selection " + std::to_string(index)); }
  std::vector<std::string> calls;
};

// A menu block in one arena block, the data it was loaded in: two items
// (the first with a state, the second without), a back state and a welcome
// state.
class StationMenuRoutesTest : public testing::Test {
 protected:
  // The 64 words are shared out as the block from word 0, the item entries from word 16 and the
  // dummy states from word 40. The block and entries refer to their targets by 32-bit arena
  // offsets, so the arena must be running and the memory must come from it.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    memory_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(256, 16));
    ASSERT_NE(memory_, nullptr);
    // Zero stands for "none" in these words. The second item has no state, and the header is not
    // hidden, simply because nothing later overwrites their zeros.
    std::fill(memory_, memory_ + 64, 0u);
    block_ = memory_;
    entries_ = memory_ + 16;
    states_ = memory_ + 40;  // three dummy state records
    block_[2] = Ptr32<const uint32_t>(entries_).Offset();
    block_[3] = 2;
    block_[4] = Ptr32<const uint32_t>(states_).Offset();      // back
    block_[8] = Ptr32<const uint32_t>(states_ + 4).Offset();  // welcome
    entries_[4] = Ptr32<const uint32_t>(states_ + 8).Offset();
    // These must be the same addresses whose offsets were stored in words 4 and 8, or the machine
    // would note the moves as "item".
    machine_.back = states_;
    machine_.welcome = states_ + 4;
  }
  void TearDown() override {
    ResourceArena::Get()->Free(memory_);
    ResourceArena::Stop();
  }
  ActivityDataSpan Data() const { return {reinterpret_cast<const uint8_t*>(memory_), 256}; }
  // Ten words reach just far enough to include word 9, the last one the tests set. A smaller count
  // cuts off the later words without changing the memory.
  StationMenuRoutes Routes(uint32_t words = 10) { return Routes(words, Data()); }
  StationMenuRoutes Routes(uint32_t words, const ActivityDataSpan& data) {
    return StationMenuRoutes(block_, words, data, &machine_, &movie_);
  }

  uint32_t* memory_ = nullptr;
  uint32_t* block_ = nullptr;
  uint32_t* entries_ = nullptr;
  uint32_t* states_ = nullptr;
  RecordingMachine machine_;
  RecordingMovie movie_;
};

TEST_F(StationMenuRoutesTest, ItemsAreToggledAndGoToTheirStateWhenTheyNameOne) {
  // Choosing an item toggles it and then sets the selection to -1, whether or not it names a
  // state.
  StationMenuRoutes routes = Routes();
  routes.ItemSelected(0);
  routes.ItemSelected(1);  // no state: only toggled
  // Indexes the movie sends outside the items do nothing.
  routes.ItemSelected(2);
  routes.ItemSelected(-1);
  EXPECT_EQ(movie_.calls, (std::vector<std::string>{"toggled 1 0", "selection -1", "toggled 1 1", "selection -1"}));
  EXPECT_EQ(machine_.went, (std::vector<std::string>{"item"}));
}

// A hide value of 1 wins even when a back state exists. The row with 2 and no back state shows
// that other non-zero values do not count as hidden, since it does not go to "Idle".
TEST_F(StationMenuRoutesTest, BackGoesToIdleWithTheHeaderHiddenElseToTheBackState) {
  struct Case {
    uint8_t hide;
    bool hasBack;
    std::vector<std::string> went;
  } cases[] = {{1, true, {"name:Idle"}}, {0, true, {"back"}}, {0, false, {}}, {2, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.hide) << " " << c.hasBack);
    machine_.went.clear();
    block_[9] = c.hide;
    block_[4] = c.hasBack ? Ptr32<const uint32_t>(states_).Offset() : 0;
    // The routes are built anew after the words are changed, so the result does not depend on when
    // the block is read.
    Routes().BackRequested();
    EXPECT_EQ(machine_.went, c.went);
  }
}

TEST_F(StationMenuRoutesTest, TheWelcomeGoesToItsStateAndAShortBlockReadsAsNone) {
  Routes().WelcomeFinished();
  EXPECT_EQ(machine_.went, (std::vector<std::string>{"welcome"}));
  // A block that ends before the welcome state and the items' count.
  machine_.went.clear();
  // Words 3 and 8 still hold the count of 2 and the welcome offset in memory. The empty results
  // therefore come from the three-word limit, which ends at word 2.
  StationMenuRoutes shortBlock = Routes(3);
  shortBlock.WelcomeFinished();
  shortBlock.ItemSelected(0);
  EXPECT_EQ(shortBlock.ItemCount(), 0u);
  EXPECT_TRUE(machine_.went.empty());
  EXPECT_TRUE(movie_.calls.empty());
}

// The items' table is read only when it lies wholly inside the data: a
// slot elsewhere in the arena may name memory that was never committed.
TEST_F(StationMenuRoutesTest, ItemsOutsideTheDataAreNone) {
  // This block is allocated and zeroed, so its offset is valid and readable. What rules it out as
  // a table is only that it lies outside the data.
  auto* elsewhere = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
  ASSERT_NE(elsewhere, nullptr);
  std::fill(elsewhere, elsewhere + 16, 0u);
  const struct {
    const char* name;
    uint32_t table;  // 0: the block's own
    uint32_t count;
    // The table starts at word 16, byte 64. Two entries fit in the 256 bytes but ten do not, and a
    // span of 40 bytes holds the block's ten words yet ends before the table begins.
    ActivityDataSpan data;
    uint32_t items;
  } cases[] = {
      {"inside", 0, 2, Data(), 2},
      {"the table in another arena block", Ptr32<const uint32_t>(elsewhere).Offset(), 2, Data(), 0},
      {"the last entry past the data's end", 0, 10, Data(), 0},
      {"the data only the block's words", 0, 2, {reinterpret_cast<const uint8_t*>(block_), 40}, 0},
      {"no data", 0, 2, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    block_[2] = c.table != 0 ? c.table : Ptr32<const uint32_t>(entries_).Offset();
    block_[3] = c.count;
    machine_.went.clear();
    movie_.calls.clear();
    StationMenuRoutes routes = Routes(10, c.data);
    // A table that does not fit is refused whole, not shortened: with a count of 10 the first
    // entry would fit, yet selecting item 0 does nothing.
    EXPECT_EQ(routes.ItemCount(), c.items);
    routes.ItemSelected(0);
    EXPECT_EQ(machine_.went, c.items != 0 ? std::vector<std::string>{"item"} : std::vector<std::string>{});
    EXPECT_EQ(movie_.calls.empty(), c.items == 0);
  }
  ResourceArena::Get()->Free(elsewhere);
}

}  // namespace
