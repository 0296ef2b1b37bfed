// The station menu activities over a recording movie: the menu data sent on
// opening (listed items keep their data indexes; a hidden conditional item
// leaves a gap), the opening move (welcome animation or "Show"), the
// movie's item, back and welcome events routed to the states, the clock's
// time and date, a stop that closes once, a movie without the menu's
// methods, the waiting menu that only shows, and the input switch of both;
// the header over a live commander and ship docked at a station.
#include "game/flowdialogs/station_menu_activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_info_service.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/game/market_stats_stub.h"

namespace station_menu_activity_test {
namespace {

using oWeb::test::FakeServerTime;

// Records both ways of leaving a state, by record and by name, and accepts both. The tests check
// the two lists side by side, so a move made the wrong way shows up.
class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char* name) override {
    // The name is copied into a string, so it stays readable after the caller's text is gone.
    named.push_back(name);
    return true;
  }
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  std::vector<const StateRecord*> went;
  std::vector<std::string> named;
};

// Offers the menu its services and also the data span that bounds what the menu may read. The
// pointers are borrowed from the fixture; commanders and location stay null except in the header
// tests.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // A service not set gives null just like an unknown id, so a test takes a service away by
  // leaving its pointer null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IUserInterface>()) return ui;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdFor<oWeb::IServerTime>()) return time;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<ILocationInfoService>()) return location;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data the menu's activities were loaded in
  ICommanderDataService* commanders = nullptr;
  ILocationInfoService* location = nullptr;
  IUserInterface* ui = nullptr;
  Machine* machine = nullptr;
  GenericParamTable* params = nullptr;
  FakeServerTime* time = nullptr;
};

// The menu data in one arena block, as a machine loads it: the activity's
// block, three items (the second of kind 3 under the condition
// "HasMissions"), the first with a state, a back state and no back label.
struct MenuData {
  // Allocating needs a started arena. The zero fill leaves unused words as offset 0, which the
  // menu reads as "nothing here", and ends the texts cleanly.
  MenuData() {
    memory = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    std::memset(memory, 0, kBytes);
  }
  // Goes back to the arena, so this object must be destroyed before the arena is stopped.
  ~MenuData() { ResourceArena::Get()->Free(memory); }
  // Copies the text with its terminator to a byte position and returns the offset to store in a
  // table. The caller keeps the texts apart: "Buy and sell" takes 13 bytes of the 16 between its
  // position and the next.
  uint32_t Text(uint32_t at, const char* text) {
    std::strcpy(reinterpret_cast<char*>(memory + at), text);
    return Offset(at);
  }
  // Data blocks name things by 32-bit offset instead of by pointer, and this turns a position in
  // the block into such an offset.
  uint32_t Offset(uint32_t at) const { return Ptr32<const uint8_t>(memory + at).Offset(); }
  // Records lie eight bytes apart from byte 256, so State(4), the highest one used, ends at 296,
  // before the block at 320. The address is all that is compared.
  const StateRecord* State(uint32_t n) const { return reinterpret_cast<const StateRecord*>(memory + kStates + 8 * n); }
  uint32_t StateOffset(uint32_t n) const { return Offset(kStates + 8 * n); }
  // Covers texts, rows, states and the activity's block together, since all of them lie in the one
  // allocation.
  ActivityDataSpan Span() const { return {memory, kBytes}; }
  // The block, in the data: the machine's word, then the menu's words.
  uint32_t* Block(bool welcome, uint8_t hideHeader, int32_t selected) {
    auto* entries = reinterpret_cast<uint32_t*>(memory + kEntries);
    // Five words a row: label, description, kind, condition, state. Offset 0 leaves a field out,
    // so the last row has a label and nothing else. The three rows fill bytes 128 to 188.
    const uint32_t rows[3][5] = {
        {Text(0, "Market"), Text(16, "Buy and sell"), 0, 0, StateOffset(1)},
        {Text(32, "Missions"), 0, 3, Text(48, "HasMissions"), StateOffset(2)},
        {Text(64, "Repairs"), 0, 0, 0, 0},
    };
    std::memcpy(entries, rows, sizeof rows);
    // In order: key, title, item table, item count, back state, back label (none), default item,
    // item to select, welcome state, header flag. A selection of -1 is stored as a word with all
    // bits set, and a welcome state of 0 means an ordinary opening.
    const uint32_t words[kBlockWords] = {
        StationMenuActivity::kFactoryKey, Text(96, "Station"),           Offset(kEntries), 3, StateOffset(3), 0, 2,
        static_cast<uint32_t>(selected),  welcome ? StateOffset(4) : 0u, hideHeader};
    auto* block = reinterpret_cast<uint32_t*>(memory + kBlock);
    std::memcpy(block, words, sizeof words);
    // The pointer stays within the arena block, so a test can change single words afterwards, as
    // the test of outside texts does.
    return block;
  }
  static constexpr uint32_t kEntries = 128;
  static constexpr uint32_t kStates = 256;
  static constexpr uint32_t kBlock = 320;
  static constexpr uint32_t kBlockWords = 10;
  // 320 bytes before the block plus 4 times 10 words gives 360, the size of the allocation and of
  // the span. A change to the word count moves both.
  static constexpr uint32_t kBytes = kBlock + 4 * kBlockWords;
  uint8_t* memory = nullptr;
};

// Drives one menu at a time: Make builds it from fresh data, Step runs frames, Event plays the
// movie's part, and Take and machine_ show what the menu did.
class StationMenuWorld : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    definitions.Add(StationMenuActivity::kMovie);
    // All the methods the menu may call, those of the header included. Tests of an incomplete
    // movie replace the list before they create the activity.
    loader.log.members = {
        "SetMenuData",    "SetMenuItemToggled", "SetSelectedItem", "SetTime",        "SetDate",       "PlayWelcomeAnim",
        "Show",           "SetCommanderName",   "SetShip",         "SetHull",        "SetFuelLevels", "SetCredits",
        "SetFactionInfo", "SetLocation",        "SetRank",         "SetInputEnabled"};
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    // Set after the start has succeeded, so that TearDown stops an arena this fixture started and
    // no other.
    arena_ = true;
    // Must follow the arena's start, since the constructor allocates from it.
    data_ = std::make_unique<MenuData>();
    owner_.ui = ui.get();
    owner_.machine = &machine_;
    params_ = std::make_unique<GenericParamTable>();
    owner_.params = params_.get();
    owner_.time = &time_;
    // 2014-03-05 23:59:59 UTC.
    time_.seconds = 1394063999;
  }
  void TearDown() override {
    if (activity_ != nullptr) {
      activity_->StopAll();
      activity_->Destroy();
      // One frame after the activity's end, while the menu data and the arena are still there.
      Frame();
    }
    // The data returns its memory to the arena, so it goes before the Stop below.
    data_.reset();
    params_.reset();
    if (arena_) ResourceArena::Stop();
    FrontEndTest::TearDown();
  }
  void Make(uint32_t key, bool welcome = false, uint8_t hideHeader = 0, int32_t selected = -1) {
    // Writes rows and block anew at each call, so words a previous case changed don't carry over.
    // The defaults mean no welcome, header shown and nothing to select.
    block_ = data_->Block(welcome, hideHeader, selected);
    // When the flag is set the span is left as it is, so the test must empty it itself.
    if (!ownerNamesNoData_) owner_.span = data_->Span();
    activity_ = FindActivityFactory(key)->Create(&owner_, block_, MenuData::kBlockWords);
    ASSERT_NE(activity_, nullptr);
    ReadinessReporter reporter(true);
    for (int i = 0; i < 5 && !activity_->IsReadyToStart(reporter); ++i) Step();
    // Unlike a plain wait, a menu that isn't ready after five frames is fatal here, and the
    // reporter's reason is printed. Tests that want an unready menu can't use Make.
    ASSERT_TRUE(activity_->IsReadyToStart(reporter)) << reporter.Text().Text();
  }
  // An unchecked cast: activity_ must be set and must be one of the screen activities, which both
  // menu classes are.
  UiScreenActivity* Screen() { return static_cast<UiScreenActivity*>(activity_); }
  void Step() {
    float dt = 1.0f / 60.0f;
    // The menu's update comes before the UI frame, so the calls it makes can be gathered in the
    // same step.
    gFrameUpdateHub.Run(&dt);
    for (const std::string& call : Frame()) calls_.push_back(call);
  }
  // A movie event; the UI hands it over at the end of the next frame.
  void Event(const char* name, UIValueRef value) {
    Screen()->Binding().Interface()->QueueGameEvent(oSymbol(oStringA(name)), std::move(value));
    // Two steps: the event is handed over at the end of the first, and the calls the menu makes in
    // answer are gathered by the end of the second.
    Step();
    Step();
  }
  // Hands over the calls gathered so far and leaves the list empty, so what a test takes next
  // belongs to what it did in between.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }
  // Compares the whole call with its arguments; where the arguments don't matter, the tests match
  // the beginning themselves.
  bool Has(const std::vector<std::string>& calls, const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  FlowDialogActivityTypes types_;
  bool arena_ = false;
  std::unique_ptr<MenuData> data_;
  uint32_t* block_ = nullptr;
  // Makes the next Make withhold the span. A test that sets it must clear it again before making
  // an ordinary menu.
  bool ownerNamesNoData_ = false;
  Machine machine_;
  std::unique_ptr<GenericParamTable> params_;
  FakeServerTime time_;
  Owner owner_;
  Activity* activity_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(StationMenuWorld, TheMenuListsItsItemsByDataIndexAndShowsItself) {
  ASSERT_TRUE(types_.AllRegistered());
  // The key is computed from the class name, so this shows that both classes can be reached from
  // data that names them.
  for (const char* name : {"StationMenuActivity", "StationMenuJustWaitActivity"}) {
    EXPECT_NE(FindActivityFactory(ClassKeyOf(name)), nullptr) << name;
  }
  ASSERT_NO_FATAL_FAILURE(Make(StationMenuActivity::kFactoryKey));
  auto* menu = static_cast<StationMenuActivity*>(activity_);
  // The menu object can be built before the menu is started, which lets the fields be checked
  // without going through the movie.
  UIRef<UIDataObject> object = menu->BuildMenuObject();
  ASSERT_TRUE(object);
  // Fields are read by position from here on: title, items, hasBack, backLabel, defaultItem,
  // hideHeader.
  EXPECT_STREQ(object->FieldName(0), "title");
  EXPECT_STREQ(object->FieldValue(0)->AsStringA().Text(), "Station");
  // The conditional item is hidden while its flag is clear: ids 0 and 2.
  UIRef<UIValueArray> items = object->FieldValue(1)->AsArray();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->Count(), 2u);
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < items->Count(); ++i) {
    // The cast is unchecked, as the items are known to be data objects; an item's field 1 is its
    // id.
    const UIDataObject* item = static_cast<const UIDataObject*>(items->At(i).Get());
    ids.push_back(item->FieldValue(1)->AsInt());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(object->FieldValue(2)->AsBool());                 // hasBack
  EXPECT_STREQ(object->FieldValue(3)->AsStringA().Text(), "");  // backLabel
  EXPECT_EQ(object->FieldValue(4)->AsInt(), 2);                 // defaultItem
  EXPECT_FALSE(object->FieldValue(5)->AsBool());                // hideHeader
  *params_->GetOrInsertBool("HasMissions") = true;
  // The conditions are looked at each time the object is built, so the flag set just before brings
  // the third item in without a new menu.
  EXPECT_EQ(menu->BuildMenuObject()->FieldValue(1)->AsArray()->Count(), 3u);

  activity_->StartAll();
  Step();
  // Taking the calls also empties the list, so the checks after the next step see that step alone.
  const std::vector<std::string> calls = Take();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("StationMenu.SetMenuData(", 0) == 0; }));
  EXPECT_TRUE(Has(calls, "StationMenu.Show()"));
  // The two openings exclude each other: without a welcome state the menu shows itself and plays
  // no animation.
  EXPECT_FALSE(Has(calls, "StationMenu.PlayWelcomeAnim()"));
  // The first update sends both the time and the date.
  EXPECT_TRUE(Has(calls, "StationMenu.SetTime(86399)"));
  // 23:59:59 is 23 * 3600 + 59 * 60 + 59 = 86399 seconds into the day. The day and month are those
  // of the clock, while the year shown is 1286 ahead: 2014 becomes 3300.
  EXPECT_TRUE(Has(calls, "StationMenu.SetDate($DATE:#month=$MONTH_SHORT_3;:#day=&5:#year=&3300;)"));
  Step();
  // Time and date are sent on a change, and the fake clock stands still between the two steps.
  EXPECT_TRUE(Take().empty());  // nothing changed
  time_.seconds += 1;           // midnight
  Step();
  const std::vector<std::string> midnight = Take();
  EXPECT_TRUE(Has(midnight, "StationMenu.SetTime(0)"));
  // One second more turns the time to 0 and the day from 5 to 6, so a single update sends both
  // calls.
  EXPECT_TRUE(Has(midnight, "StationMenu.SetDate($DATE:#month=$MONTH_SHORT_3;:#day=&6:#year=&3300;)"));
}

// The title and the items are read only inside the data the menu was
// loaded in: elsewhere in the arena a slot may name memory never committed.
TEST_F(StationMenuWorld, TextsAndItemsOutsideTheMenusDataAreNotRead) {
  // Another arena block with a table of its own, the first row "Market".
  auto* elsewhere = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
  ASSERT_NE(elsewhere, nullptr);
  std::memset(elsewhere, 0, 64);
  // Word 10 is byte 40, clear of the one five-word row at the start of this block. Word 0 then
  // points at the text, which makes a row that would be listed if it were read.
  std::strcpy(reinterpret_cast<char*>(elsewhere + 10), "Far");
  elsewhere[0] = Ptr32<const char>(reinterpret_cast<const char*>(elsewhere + 10)).Offset();
  const uint32_t farTable = Ptr32<const uint32_t>(elsewhere).Offset();
  const uint32_t farText = elsewhere[0];
  // A slot of 0 keeps what Make wrote. In the last case twelve rows of 20 bytes from byte 128
  // would end at 368, past the data's 360, and the whole table is refused, although its first
  // three rows lie inside.
  const struct {
    const char* name;
    bool ownerNamesData;
    uint32_t tableSlot;  // 0: the menu's own
    uint32_t titleSlot;  // 0: the menu's own
    uint32_t count;
    const char* title;
    uint32_t items;  // with every condition held
  } cases[] = {
      {"all in the data", true, 0, 0, 3, "Station", 3},
      {"the owner names no data: only the block's words", false, 0, 0, 3, "", 0},
      {"a table in another block", true, farTable, 0, 1, "Station", 0},
      {"a title in another block", true, 0, farText, 3, "", 3},
      {"a table running past the data's end", true, 0, 0, 12, "Station", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ownerNamesNoData_ = !c.ownerNamesData;
    // Needed for the case without data, because Make then leaves the span alone and the previous
    // case's would still be there.
    owner_.span = ActivityDataSpan{};
    ASSERT_NO_FATAL_FAILURE(Make(StationMenuActivity::kFactoryKey));
    auto* menu = static_cast<StationMenuActivity*>(activity_);
    // The activity read its block when made; the fields it reads later are
    // set here.
    if (c.tableSlot != 0) block_[2] = c.tableSlot;
    if (c.titleSlot != 0) block_[1] = c.titleSlot;
    // Written in all cases, so a table of one row and a count of twelve can be tried against the
    // same data.
    block_[3] = c.count;
    *params_->GetOrInsertBool("HasMissions") = true;
    UIRef<UIDataObject> object = menu->BuildMenuObject();
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->FieldValue(0)->AsStringA().Text(), c.title);
    // With the condition's flag set above, a count below three can't come from a hidden item; it
    // must come from the bounds check.
    EXPECT_EQ(object->FieldValue(1)->AsArray()->Count(), c.items);
    // Destroyed without StopAll, as it was not started. The pointer is cleared so that TearDown
    // doesn't destroy it again.
    activity_->Destroy();
    activity_ = nullptr;
  }
  ownerNamesNoData_ = false;
  // Given back here, while the arena still runs; TearDown stops it.
  ResourceArena::Get()->Free(elsewhere);
}

TEST_F(StationMenuWorld, TheMoviesChoicesGoToTheirStates) {
  // One event and what it must cause: the calls to the movie, a state entered by record, or the
  // move by name to Idle.
  struct Case {
    const char* name;
    uint8_t hideHeader;
    const char* event;
    int32_t item;
    std::vector<std::string> calls;
    int state;  // -1 none
    bool idle;
  } cases[] = {
      {"an item with a state",
       0,
       "ItemSelected",
       0,
       {"StationMenu.SetMenuItemToggled(true,0)", "StationMenu.SetSelectedItem(-1)"},
       1,
       false},
      {"an item without a state is only toggled",
       0,
       "ItemSelected",
       2,
       {"StationMenu.SetMenuItemToggled(true,2)", "StationMenu.SetSelectedItem(-1)"},
       -1,
       false},
      {"an item past the list", 0, "ItemSelected", 7, {}, -1, false},
      {"back", 0, "BackPressed", 0, {}, 3, false},
      {"back with the header hidden goes to Idle", 1, "BackPressed", 0, {}, -1, true},
  };
  // Each case gets a menu of its own, so a toggled item or a move from one can't colour the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Make(StationMenuActivity::kFactoryKey, false, c.hideHeader));
    activity_->StartAll();
    Step();
    // Throws away the calls made on opening, so the comparison below sees the answer to the event
    // alone.
    Take();
    machine_.went.clear();
    machine_.named.clear();
    // The movie's arguments come as one array.
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    // Back events receive the item number as well; their expected results don't depend on it.
    arguments->Append(UIValue::MakeInt(c.item));
    Event(c.event, arguments);
    std::vector<std::string> calls = Take();
    // Clock updates are no answer to the event, so they are dropped before the exact comparison.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& s) { return s.rfind("StationMenu.SetTime(", 0) == 0; }),
                calls.end());
    // A valid item is toggled on first and the selection is then cleared with -1, whether or not
    // it has a state. Item 7 is past the three in the data and causes no call at all.
    EXPECT_EQ(calls, c.calls);
    // Both recorders are compared in full, so an extra move fails too. Back normally enters the
    // state in the block; with the header hidden it asks for "Idle" by name instead.
    EXPECT_EQ(machine_.went, c.state >= 0 ? std::vector<const StateRecord*>{data_->State(c.state)}
                                          : std::vector<const StateRecord*>{});
    EXPECT_EQ(machine_.named, c.idle ? std::vector<std::string>{"Idle"} : std::vector<std::string>{});
    activity_->StopAll();
    activity_->Destroy();
    activity_ = nullptr;
    // A frame between the cases, run after the activity has been destroyed and before the next one
    // opens the same movie.
    Step();
  }
}

TEST_F(StationMenuWorld, AWelcomeMenuPlaysItsAnimationAndGoesOnWhenItEnds) {
  // The true flag puts State(4) in the block, and that state both turns the welcome opening on and
  // is where the flow goes when the animation ends.
  ASSERT_NO_FATAL_FAILURE(Make(StationMenuActivity::kFactoryKey, true));
  activity_->StartAll();
  Step();
  const std::vector<std::string> calls = Take();
  EXPECT_TRUE(Has(calls, "StationMenu.PlayWelcomeAnim()"));
  EXPECT_FALSE(Has(calls, "StationMenu.Show()"));
  Event("WelcomeAnimComplete", nullptr);
  // The end of the animation, reported by the movie, is what moves the flow on; nothing else in
  // this test asks for a state.
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{data_->State(4)});
  // Stopping twice closes the movie once.
  activity_->StopAll();
  EXPECT_FALSE(Screen()->MovieOpen());
  // The second stop finds the movie closed already and has to be harmless, as TearDown may stop an
  // activity a test has stopped.
  activity_->StopAll();
  Event("WelcomeAnimComplete", nullptr);
  EXPECT_EQ(machine_.went.size(), 1u);  // the closed menu hears nothing

  // A welcome menu that names the item to select selects it instead.
  activity_->Destroy();
  activity_ = nullptr;
  Step();
  // The same welcome state, now with item 2 to select: the selection takes precedence over the
  // animation.
  ASSERT_NO_FATAL_FAILURE(Make(StationMenuActivity::kFactoryKey, true, 0, 2));
  activity_->StartAll();
  Step();
  const std::vector<std::string> selecting = Take();
  EXPECT_TRUE(Has(selecting, "StationMenu.SetSelectedItem(2)"));
  EXPECT_FALSE(Has(selecting, "StationMenu.PlayWelcomeAnim()"));
}

TEST_F(StationMenuWorld, AMovieWithoutTheMenusMethodsNeverStartsAndTheWaitingMenuOnlyShows) {
  loader.log.members = {"Show"};
  // Make's steps are repeated by hand, because Make would fail the test for a menu that doesn't
  // become ready.
  block_ = data_->Block(false, 0, -1);
  owner_.span = data_->Span();
  activity_ = FindActivityFactory(StationMenuActivity::kFactoryKey)->Create(&owner_, block_, MenuData::kBlockWords);
  ReadinessReporter reporter(true);
  // As many frames as Make would allow, so the refusal isn't just a movie that is still loading.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_FALSE(activity_->IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "movie StationMenu lacks its panel methods");
  activity_->Destroy();
  activity_ = nullptr;

  // The movie still has "Show" alone. That is enough for the waiting menu, so Make's own readiness
  // check passes.
  ASSERT_NO_FATAL_FAILURE(Make(StationMenuJustWaitActivity::kFactoryKey));
  activity_->StartAll();
  Step();
  const std::vector<std::string> calls = Take();
  EXPECT_TRUE(Has(calls, "StationMenu.Show()"));
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("StationMenu.SetMenuData(", 0) == 0; }));
  UIRef<UIValueArray> first = UIValueArray::Create();
  first->Append(UIValue::MakeInt(0));
  Event("ItemSelected", first);
  // Item 0 would take the full menu to State(1); the waiting menu leaves the flow where it is.
  EXPECT_TRUE(machine_.went.empty());
}

// The station's services switch the menus' input: each menu passes the flag
// to its movie, and only the full menu can hold the focus.
TEST_F(StationMenuWorld, BothMenusPassTheInputSwitchToTheirMovie) {
  for (uint32_t key : {StationMenuActivity::kFactoryKey, StationMenuJustWaitActivity::kFactoryKey}) {
    SCOPED_TRACE(key);
    ASSERT_NO_FATAL_FAILURE(Make(key));
    activity_->StartAll();
    Step();
    Take();
    // The listener is a separate base of the menu, so the cast is checked at run time and gives
    // null for an activity that doesn't implement it.
    MenuInputListener* listener = dynamic_cast<MenuInputListener*>(activity_);
    ASSERT_NE(listener, nullptr);
    // Off and then on before the next frame: both calls must reach the movie in this order, not
    // just the last setting.
    listener->SetInputEnabled(false);
    listener->SetInputEnabled(true);
    Step();
    std::vector<std::string> calls = Take();
    // Keeps the input calls and drops the rest, the opposite of the filter that removes clock
    // updates.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& s) { return s.rfind("StationMenu.SetInputEnabled(", 0) != 0; }),
                calls.end());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"StationMenu.SetInputEnabled(false)", "StationMenu.SetInputEnabled(true)"}));
    // Switching the input doesn't count as holding the focus; that comes from the movie's own
    // event, tried next on the full menu.
    EXPECT_FALSE(listener->IsHoldingFocus());
    if (key == StationMenuActivity::kFactoryKey) {
      UIRef<UIValueArray> holding = UIValueArray::Create();
      holding->Append(UIValue::MakeBool(true));
      Event("HoldingFocus", holding);
      EXPECT_TRUE(listener->IsHoldingFocus());
    }
    activity_->StopAll();
    activity_->Destroy();
    activity_ = nullptr;
    Step();
  }

  // A movie without the method takes no switch, and the menu still runs.
  loader.log.members = {"Show"};
  // The waiting menu is used because it becomes ready with "Show" alone, which the full menu
  // doesn't.
  ASSERT_NO_FATAL_FAILURE(Make(StationMenuJustWaitActivity::kFactoryKey));
  activity_->StartAll();
  Step();
  Take();
  // The switch is dropped for lack of the method; the menu must neither fail nor send the call.
  dynamic_cast<MenuInputListener*>(activity_)->SetInputEnabled(false);
  Step();
  for (const std::string& call : Take()) EXPECT_NE(call.rfind("StationMenu.SetInputEnabled(", 0), 0u) << call;
}

// --- the header -------------------------------------------------------------------

// The commander object: its character (name and current ship), wallet and
// ranks.
class TestCommander final : public ComponentBase, public IPlayerCharacter, public MarketStatsStub, public IReputation {
 public:
  // The balance is set in the body because it belongs to the stub base. It is negative so that the
  // header shows the sign being kept: "#ammount=-20;".
  TestCommander(GameObject* owner, const void* data) : ComponentBase(owner, data) { credits = -20; }
  // One component answers for three services. Registering each by its interface matters, as the
  // bases of one object have different addresses.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<IMarketStats>(registry, this, clearing);
    RegisterInterface<IReputation>(registry, this, clearing);
  }
  // IPlayerCharacter.
  GameObjectHandle GetCurrentShip() const override { return ship; }
  const oStringA& GetCommanderName() const override { return name; }
  // IMarketStats: every amount affordable, no change planned.
  bool CanAfford(uint64_t) const override { return true; }
  // Reports that no change is planned and leaves the outputs unwritten, so a caller may not read
  // them after false.
  bool PlanCreditChange(int64_t, int64_t*, int64_t*, int64_t*, bool) const override { return false; }
  // IReputation: the combat rank first.
  float GetStanding(uint64_t, uint64_t) const override { return 0.0f; }
  bool GetStandingAgo(float*, uint64_t, uint64_t, uint64_t) const override { return false; }
  void RequestReputation() override {}
  // An index past the table gives 0 instead of reading beyond it. Index 0 gives 7, the value the
  // header sends with SetRank.
  int32_t GetRank(uint32_t index) const override { return index < kRanks ? ranks[index] : 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }

  // Empty until the fixture links the ship. Emptying it again is how a test takes the commander's
  // ship away.
  GameObjectHandle ship;
  oStringA name = oStringA("Jarrett");
  int32_t ranks[kRanks] = {7, 1, 2, 3, 4};
};

// The player's ship: flown by the commander, its item, hull, fuel and the
// station it is docked with.
class TestShip final : public ComponentBase,
                       public IShipControl,
                       public ISpaceShip,
                       public IHullIntegrity,
                       public IFuelManager,
                       public IShipDocking,
                       public ILocation {
 public:
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IHullIntegrity>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
  // The item supplies the name key that SetShip shows. It is set by the fixture and emptied again
  // in its TearDown.
  ItemHandle GetShipItem() const override { return item; }
  // Sent unchanged as SetHull(0.75); the fuel amount and tank capacity below likewise make
  // SetFuelLevels(12.5,16).
  float GetIntegrity() const override { return 0.75f; }
  float FuelAmount() const override { return 12.5f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 16.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  // Follows the station handle, so clearing that one field makes the ship both undocked and
  // without a station.
  bool IsLanded() const override { return station.IsSet(); }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  GameObjectHandle GetStation() const override { return station; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // The place decides the system and body shown in SetLocation; a default one belongs to no known
  // system, so the name there is empty.
  BodyFrameLocation GetLocation() const override { return place; }

  ItemHandle item;
  BodyFrameLocation place;
  GameObjectHandle station;
};

// A station and its controlling faction (none while the record is empty).
class TestStation final : public ComponentBase, public RecordingFactionMember {
 public:
  TestStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionMember>(registry, this, clearing);
  }
  // The component holds the strong reference and gives out a weak one, so with no record set the
  // caller gets one that leads to nothing.
  FactionRecordWeak GetFaction() const override { return faction; }
  FactionRecordRef faction;
};

// The player's location: the current system and its controlling faction.
class Location final : public ILocationInfoService {
 public:
  SystemAddress GetCurrentSystem() const override { return current; }
  FactionReference GetSystemFaction() const override { return faction; }
  FactionReference GetBodyFaction(BodyAddress) const override { return faction; }
  // The system counted as the current one. The last location check uses 0x99 to be somewhere else.
  SystemAddress current = SystemAddress(0x42);
  FactionReference faction;
};

class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  // Lists the single player even while the handle is unset, so a caller has to check the handle
  // and not the list's size.
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

// The menu's world with live objects: the commander, the ship it flies and
// the station the ship is docked with.
class StationHeaderWorld : public StationMenuWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StationMenuWorld::SetUp());
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    // The order fixes the indexes used below: 0 the commander, 1 the ship, 2 the station. The
    // names must match the ComponentType members, through which AddComponent finds the classes.
    for (const char* name : {"TestCommander", "TestShip", "TestStation"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      ASSERT_TRUE(prototypes_.back()->AddComponent(name, &byte, 1));
    }
    player_ = factory_->CreateFromPrototype(*prototypes_[0], true, GameObjectHandle());
    ship_ = factory_->CreateFromPrototype(*prototypes_[1], true, GameObjectHandle());
    station_ = factory_->CreateFromPrototype(*prototypes_[2], true, GameObjectHandle());
    for (const GameObjectHandle& h : {player_, ship_, station_}) GameObject::FromHandle(h)->GoLive();
    // All three must be live before their interfaces are fetched. The passes end as soon as they
    // are, or after twenty.
    for (int i = 0; i < 20 && !(player_.IsLive() && ship_.IsLive() && station_.IsLive()); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(player_.IsLive() && ship_.IsLive() && station_.IsLive());
    // The casts go from an interface back to the test's class, which holds because each prototype
    // was given exactly that component.
    commander_ = static_cast<TestCommander*>(player_.GetInterface<IPlayerCharacter>());
    shipPart_ = static_cast<TestShip*>(ship_.GetInterface<ISpaceShip>());
    stationPart_ = static_cast<TestStation*>(station_.GetInterface<IFactionMember>());
    // The link goes both ways: the commander names its ship, and the ship names its pilot.
    commander_->ship = ship_;
    shipPart_->pilot = player_;
    hull_.name = oStringA("StandInShip");
    hull_.nameKey = oStringA("$StandInShip_name;");
    // The handle is made from the fixture's own entry, so no item database is needed for the
    // ship's name.
    shipPart_->item = ItemHandle::FromEntry(&hull_);
    shipPart_->station = station_;
    commanders_.player = player_;
    // The plain menu world leaves this null; with it the menu can reach the commander and, through
    // it, the ship and the station.
    owner_.commanders = &commanders_;
  }
  void TearDown() override {
    // The item handle is emptied through a raw pointer into the ship, so it has to happen before
    // the object system goes.
    if (shipPart_ != nullptr) shipPart_->item = ItemHandle();
    if (activity_ != nullptr) {
      activity_->StopAll();
      activity_->Destroy();
      // Cleared so that the base TearDown leaves the activity alone; the objects it reads are gone
      // by then.
      activity_ = nullptr;
      Frame();
    }
    commanders_.player = GameObjectHandle();
    // The fixture's handles are let go before the system and the context that stand behind them.
    player_ = ship_ = station_ = GameObjectHandle();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    StationMenuWorld::TearDown();
  }
  // The header's calls of one opening, in order.
  std::vector<std::string> Header() {
    // The EXPECT form is used because the ASSERT form returns without a value, which a function
    // with a result can't do.
    EXPECT_NO_FATAL_FAILURE(Make(StationMenuActivity::kFactoryKey));
    activity_->StartAll();
    Step();
    std::vector<std::string> calls;
    for (const std::string& call : Take()) {
      for (const char* method : {"SetCommanderName(", "SetShip(", "SetHull(", "SetFuelLevels(", "SetCredits(",
                                 "SetFactionInfo(", "SetLocation(", "SetRank("}) {
        // "StationMenu." is 12 characters long, so the cut leaves the method and its arguments.
        // The opening bracket in the names keeps a longer method name from matching.
        if (call.rfind(std::string("StationMenu.") + method, 0) == 0) calls.push_back(call.substr(12));
      }
    }
    // The menu is closed completely each time, so a test can change the ship or station and call
    // this again for a fresh header.
    activity_->StopAll();
    activity_->Destroy();
    activity_ = nullptr;
    Step();
    return calls;
  }

  ComponentType<TestCommander> commanderType_{"TestCommander", 2};
  ComponentType<TestShip> shipType_{"TestShip", 2};
  ComponentType<TestStation> stationType_{"TestStation", 2};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  GameObjectHandle player_, ship_, station_;
  // These three point into components of the live objects. They allow the data to be changed
  // between openings and are invalid once system_ has been reset.
  TestCommander* commander_ = nullptr;
  TestShip* shipPart_ = nullptr;
  TestStation* stationPart_ = nullptr;
  ItemEntry hull_;
  Commanders commanders_;
};

TEST_F(StationHeaderWorld, TheHeaderShowsTheLiveShipItsCommanderAndTheStationsFaction) {
  stationPart_->faction = std::make_shared<FactionRecord>(4, oStringA("Independent"), oStringA(), true);
  // The exact list also fixes the order of the eight calls, which is what lets the later checks
  // pick index 5 for the faction and 6 for the location.
  EXPECT_EQ(Header(), (std::vector<std::string>{"SetCommanderName(&CMDR Jarrett)", "SetShip($StandInShip_name;,,0)",
                                                "SetHull(0.75)", "SetFuelLevels(12.5,16)",
                                                "SetCredits($STATION_SERVICES_BALANCE:#ammount=-20;)",
                                                "SetFactionInfo(,,Independent)",
                                                "SetLocation($LOCATION_deep_space;,$LOCATION_system_name:#name=;,"
                                                "$faction_UNDEFINED;)",
                                                "SetRank(7)"}));

  // A faction without a name, and a ship docked nowhere, show "none".
  stationPart_->faction->name = oStringA();
  EXPECT_EQ(Header()[5], "SetFactionInfo(,,none)");
  // The station stays unset for the rest of the test, so the location checks below don't depend on
  // being docked.
  shipPart_->station = GameObjectHandle();
  EXPECT_EQ(Header()[5], "SetFactionInfo(,,none)");

  // In the current system the controlling faction of the location names
  // the place's jurisdiction; a place the galaxy does not hold reads as
  // deep space.
  const auto union_ = std::make_shared<FactionRecord>(5, oStringA("$faction_StandInUnion;"), oStringA(), true);
  // A local object lent to the owner by address, so the pointer is set back to null before the
  // test ends and TearDown runs.
  Location location;
  location.faction.first = union_;
  owner_.location = &location;
  // The body address is built from the current system, which is what makes the menu take the
  // jurisdiction from the location service.
  shipPart_->place.bodyAddress = BodyAddress::Make(location.current, 4).Value();
  for (double& v : shipPart_->place.position) v = 1000.0;
  // Compared with the first opening just the last argument differs: the undefined faction has
  // become the location's.
  EXPECT_EQ(Header()[6], "SetLocation($LOCATION_deep_space;,$LOCATION_system_name:#name=;,$faction_StandInUnion;)");
  // Elsewhere the faction comes from the faction records, here none.
  shipPart_->place.bodyAddress = BodyAddress::Make(SystemAddress(0x99), 4).Value();
  // The location service still offers its faction, but 0x99 isn't the current system 0x42, so that
  // faction must not be used.
  EXPECT_EQ(Header()[6], "SetLocation($LOCATION_deep_space;,$LOCATION_system_name:#name=;,$faction_UNDEFINED;)");
  owner_.location = nullptr;

  // No header while the ship is not live or the commander has none.
  commander_->ship = GameObjectHandle();
  // Without a ship none of the eight header calls goes out, not even the commander's name or the
  // balance, which don't need one.
  EXPECT_TRUE(Header().empty());
}

}  // namespace
}  // namespace station_menu_activity_test
