/*
 * Drives the menu, private group, help and credits screens through a logged movie and checks the
 * calls each one sends and the states it asks for. A test lays out a record as 32-bit words,
 * builds the activity on the fixture's owner, waits until it is ready and starts it. TreeFrame
 * hands back the movie calls logged since it was last asked, so tests call it once to drop the
 * loading calls and again to read the opening ones. Player input goes the other way: an event is
 * queued on the movie interface and delivered, and the requests show up in machine.asked or in
 * flow.
 */
#include "game/screens/menu_screens.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/frontend/ui_module.h"
#include "game/screens/screens_module.h"
#include "screen_test_fixture.h"

namespace {

using screens_test::ScreenTest;

// An empty list still gives an array value, with no entries, which is what the "BackPressed" and
// "Exit" events carry.
UIValueRef Arguments(std::initializer_list<UIValueRef> values) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(values.size()));
  for (const UIValueRef& v : values) list->Append(v);
  return UIValueRef(list);
}

// Adds the movie names and a ready-made three-item menu to the shared fixture. The private group,
// help and credits tests build their own activities and leave the menu pointer null.
class MenuScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {"BasicMenu", "Credits", "Help"}) definitions.Add(name);
    loader.log.members = {"SetData", "SetItemSelectability", "Show"};
    // An ASSERT that fails inside MakeOwner returns from that function alone; this wrapper also
    // ends SetUp.
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
  }
  // Three items: "Play" (kind 1, "online"), "Options" (kind 2, "mode"),
  // "Quit" (kind 0); a back state and the record's other fields.
  const std::vector<uint32_t>& MenuBlock(const char* backLabel, uint32_t count = 3) {
    // The states are made anew on each call, so a test has to read play, options and back after
    // the block is built.
    play = State();
    options = State();
    back = State();
    // Five words an item: label, description, kind, condition name and state. "Quit" has state 0,
    // which means that choosing it requests nothing.
    const uint32_t items = Words({Text("$MENU_play;"), Text("Play the game"), 1, Text("online"), play,
                                  Text("$MENU_options;"), Text(""), 2, Text("mode"), options,  //
                                  Text("$MENU_quit;"), Text("Leave"), 0, Text(""), 0});
    // After the key come the title, the items and their count, the back flag, the back label, the
    // default item (2, "Quit") and the back state. A count other than 3 changes that word and not
    // the items laid out above.
    return Block({0x758e4309u, Text("$MENU_title;"), items, count, 1, backLabel ? Text(backLabel) : 0u, 2, back});
  }
  // Queues and delivers in one step, so the handler has run by the time this returns and
  // machine.asked can be checked at once.
  void Deliver(const char* message, UIValueRef value) {
    menu->Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), std::move(value));
    menu->Binding().Interface()->DeliverGameEvents();
  }
  void MakeMenu(const std::vector<uint32_t>& block) {
    // The size is given in words, not in bytes.
    menu = std::make_unique<BasicMenuActivity>(&owner, block.data(), static_cast<uint32_t>(block.size()));
  }
  void TearDown() override {
    // The menu was built on the owner, so it goes before the base fixture is taken down. Left to
    // the destructor, it would outlive that call.
    menu.reset();
    ScreenTest::TearDown();
  }

  uint32_t play = 0, options = 0, back = 0;
  std::unique_ptr<BasicMenuActivity> menu;
};

// Item 1 hidden: ids are record indices; no back label is the empty text;
// the selectability pass follows at once, then "Show".
TEST_F(MenuScreensTest, TheMenuSendsItsShownItemsByRecordIndexThenTheirSelectabilityThenShow) {
  // Hides "Options" through its condition name, while "Play" stays shown but may not be chosen.
  flow.hidden = {{"mode", 1}};
  flow.selectable = {{"online", false}};
  MakeMenu(MenuBlock(nullptr));
  ASSERT_NO_FATAL_FAILURE(WaitReady(*menu));
  TreeFrame();
  menu->StartAll();
  // "Play" goes out as selectable in SetData, and the call after it takes that back. The ids 0 and
  // 2 skip the hidden item, and defaultItem 2 is a record index too: in the list sent, "Quit"
  // stands at position 1.
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{
                             "BasicMenu.Open()",
                             "BasicMenu.SetData({title: \"$MENU_title;\", items: [{label: \"$MENU_play;\", id: 0, "
                             "selectable: true, description: \"Play the game\"}, {label: \"$MENU_quit;\", id: 2, "
                             "selectable: true, description: \"Leave\"}], hasBack: true, backLabel: \"\", "
                             "defaultItem: 2})",
                             "BasicMenu.SetItemSelectability([{id: 0, selectable: false}])",
                             "BasicMenu.Show()",
                         }));
  // Both lists keep one entry for each item of the record. The hidden item 1 keeps its place with
  // a 0 in each, so an id can be used as the index.
  EXPECT_EQ(menu->Visible(), (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(menu->Selectable(), (std::vector<uint8_t>{0, 0, 1}));
}

// A conditional item that becomes selectable is sent once, in the frame of
// the change; unconditional items are not asked again.
TEST_F(MenuScreensTest, AChangedConditionIsSentOnceInTheFrameOfTheChange) {
  flow.selectable = {{"online", false}};
  MakeMenu(MenuBlock("$MENU_back;"));
  ASSERT_NO_FATAL_FAILURE(WaitReady(*menu));
  menu->StartAll();
  const std::vector<std::string> opened = TreeFrame();
  // Open, SetData, one selectability call for "online" and Show. The size must hold before
  // opened[1] is read.
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_NE(opened[1].find("backLabel: \"$MENU_back;\""), std::string::npos);

  // Two frames with unchanged answers come first, to show that a condition which stays false is
  // not sent again.
  for (int frame = 0; frame < 2; ++frame) EXPECT_FALSE(menu->FrameUpdate(1 / 60.0f));
  EXPECT_TRUE(TreeFrame().empty());
  flow.selectable["online"] = true;
  // Set to zero after the idle frames, so that the count covers the next update alone.
  flow.selectabilityQueries = 0;
  EXPECT_FALSE(menu->FrameUpdate(1 / 60.0f));
  EXPECT_EQ(flow.selectabilityQueries, 2);  // items 0 and 1: kind 0 is never a condition
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"BasicMenu.SetItemSelectability([{id: 0, selectable: true}])"}));
  // The new value is not repeated, and the menu stays in the update list to go on watching its
  // conditions.
  for (int frame = 0; frame < 3; ++frame) menu->FrameUpdate(1 / 60.0f);
  EXPECT_TRUE(TreeFrame().empty());
  EXPECT_TRUE(menu->InUpdateList());
}

// Selections request the item's state; an index outside the items or an
// item without a state requests nothing; "BackPressed" the back state.
TEST_F(MenuScreensTest, SelectionsAndBackRequestTheirStatesAndNothingElse) {
  MakeMenu(MenuBlock(nullptr));
  ASSERT_NO_FATAL_FAILURE(WaitReady(*menu));
  menu->StartAll();
  TreeFrame();
  // Items 1 and 0 have states and give two requests, in the order delivered. Item 3 is one past
  // the last, -1 lies below the first, and 2 is "Quit" with its state of 0.
  for (const int32_t item : {1, 3, -1, 2, 0}) Deliver("ItemSelected", Arguments({UIValue::MakeInt(item)}));
  Deliver("BackPressed", Arguments({}));
  // A followed link is no state change, so the list below ends with the back state.
  Deliver("LinkSelected", Arguments({UIValue::MakeText("http://x")}));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(options), StateOf(play), StateOf(back)}));

  // Closed, the menu hears nothing.
  menu->StopAll();
  machine.asked.clear();
  EXPECT_EQ(menu->Binding().Interface()->QueuedGameEvents(), 0u);
}

// A record whose items leave the arena, or that counts more items than a
// menu holds, keeps the menu waiting with the reason; a menu of no items
// sends an empty list.
TEST_F(MenuScreensTest, ABadItemBlockKeepsTheMenuWaitingWithItsReason) {
  struct Case {
    uint32_t items, count;
    const char* reason;
  };
  // The first address lies near the top of the 32-bit range, the second is null with a count that
  // is not. The third has a null address as well but is turned down for its count, so the limit is
  // checked before the address.
  const Case cases[] = {
      {0xFFFFFF00u, 2, "Menu record: its 2 items do not lie in the resource arena"},
      {0, 1, "Menu record: its 1 items do not lie in the resource arena"},
      {0, 70000, "Menu record: 70000 items, at most 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::vector<uint32_t>& block = Block({0x758e4309u, Text("T"), c.items, c.count, 0, 0, 0, 0});
    BasicMenuActivity bad(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ReadinessReporter reporter(true);
    // Time does not help a bad record: after three frames the menu still waits, with the same
    // reason.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(bad.IsReadyToStart(reporter));
    EXPECT_EQ(std::string(reporter.Text().Text()), c.reason);
    // The menu reports no items at all, whatever count the record gives.
    EXPECT_EQ(bad.ItemCount(), 0u);
  }
  // A null item address is accepted here because the count is 0; with a count of 1 it was refused
  // above.
  MakeMenu(Block({0x758e4309u, Text("Empty"), 0, 0, 0, 0, 0, 0}));
  ASSERT_NO_FATAL_FAILURE(WaitReady(*menu));
  menu->StartAll();
  const std::vector<std::string> calls = TreeFrame();
  // Open, SetData and Show. With no items there is no condition to report, so the selectability
  // call is left out.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1],
            "BasicMenu.SetData({title: \"Empty\", items: [], hasBack: false, backLabel: \"\", defaultItem: 0})");
}

// The commander's private groups in their order, by id; a selection makes
// the id the match-making group before the selection state.
TEST_F(MenuScreensTest, ThePrivateGroupMenuListsTheGroupsAndChoosesOne) {
  screens_test::Commanders commanders;
  // Group 7 is entered before group 3, yet the menu must list 3 first.
  commanders.groups[7].name = oStringA("Mobius");
  commanders.groups[3].name = oStringA("Friends");
  owner.commanders = &commanders;
  const uint32_t chosen = State();
  const uint32_t backState = State();
  // After the key: title, back flag, back label, the state after a choice and the back state.
  const std::vector<uint32_t>& block =
      Block({0xc852248fu, Text("$MENU_private_group;"), 1, Text("$MENU_back;"), chosen, backState});
  PrivateGroupMenuActivity groups(&owner, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_NO_FATAL_FAILURE(WaitReady(groups));
  TreeFrame();
  groups.StartAll();
  // The ids are the group ids 3 and 7, not list positions, and no selectability call follows
  // because these items have no conditions.
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{
                             "BasicMenu.Open()",
                             "BasicMenu.SetData({title: \"$MENU_private_group;\", items: [{label: \"Friends\", id: 3, "
                             "selectable: true, description: \"\"}, {label: \"Mobius\", id: 7, selectable: true, "
                             "description: \"\"}], hasBack: true, backLabel: \"$MENU_back;\", defaultItem: 0})",
                             "BasicMenu.Show()",
                         }));
  UIMovieInterface* movie = groups.Binding().Interface();
  // The event carries the group id, so 7 picks the second entry. Both events wait in the queue,
  // and the requests must come out in the same order.
  movie->QueueGameEvent(oSymbol(oStringA("ItemSelected")), Arguments({UIValue::MakeInt(7)}));
  movie->QueueGameEvent(oSymbol(oStringA("BackPressed")), Arguments({}));
  movie->DeliverGameEvents();
  EXPECT_EQ(flow.groups, (std::vector<uint32_t>{7}));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(chosen), StateOf(backState)}));
  groups.StopAll();
  // The owner outlives this test's local commanders, so the pointer is cleared before they go.
  owner.commanders = nullptr;
}

// Pages by the running scenario (a page naming it twice is listed twice);
// none listed: nothing opens and the exit event goes to the flow.
TEST_F(MenuScreensTest, TheHelpScreenListsThePagesOfTheRunningScenario) {
  screens_test::Scenario scenario;
  owner.scenario = &scenario;
  // Two spellings of one scenario name. The comparison ignores case, so "DOCKING" matches both and
  // the page is listed twice.
  const uint32_t docking = Words({Text("Docking"), Text("docking")});
  const uint32_t combat = Words({Text("Combat")});
  // Four words a page: title, id, the scenario names and their count. The last page names no
  // scenario, so it appears only when the record asks for all pages.
  const uint32_t pages = Words({Text("$HELP_dock;"), Text("dock"), docking, 2,   //
                                Text("$HELP_fight;"), Text("fight"), combat, 1,  //
                                Text("$HELP_all;"), Text("all"), 0, 0});
  const uint32_t backState = State();
  struct Case {
    const char* scenario;
    uint32_t all;
    const char* items;  // null: not opened
  };
  // With the all flag each page comes once, even the one that names two scenarios. Without it, an
  // empty scenario name or one that no page names leaves nothing to list.
  const Case cases[] = {
      {"DOCKING", 0, "{items: [{title: \"$HELP_dock;\", id: \"dock\"}, {title: \"$HELP_dock;\", id: \"dock\"}]}"},
      {"", 1,
       "{items: [{title: \"$HELP_dock;\", id: \"dock\"}, {title: \"$HELP_fight;\", id: \"fight\"}, {title: "
       "\"$HELP_all;\", id: \"all\"}]}"},
      {"", 0, nullptr},
      {"Mining", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    scenario.name = c.scenario;
    flow.events.clear();
    const std::vector<uint32_t>& block = Block({0xe3f7017bu, backState, c.all, pages, 3, Text("HelpDone")});
    HelpActivity help(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(help));  // the cursor movie too
    EXPECT_NE(ui->MouseCursorMovie(), nullptr);
    TreeFrame();
    help.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    if (c.items == nullptr) {
      EXPECT_FALSE(help.MovieOpen());
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(flow.events, (std::vector<std::string>{"HelpDone"}));
      // The movie was not opened, so there is no back button to press and no cursor request to
      // give back.
      continue;
    }
    EXPECT_TRUE(flow.events.empty());
    // The screen asks for the mouse cursor while it is open and gives the request back in StopAll,
    // which brings the count to 0 again.
    EXPECT_EQ(ui->CursorRequests(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Help.Open()", std::string("Help.SetData(") + c.items + ")"}));
    help.Binding().Interface()->QueueGameEvent(oSymbol(oStringA("BackPressed")), Arguments({}));
    help.Binding().Interface()->DeliverGameEvents();
    // The requests are not cleared between the cases, so the last one is looked at.
    EXPECT_EQ(machine.asked.back(), StateOf(backState));
    help.StopAll();
    EXPECT_EQ(ui->CursorRequests(), 0);
  }
  // The scenario is a local of this test, and the owner must not keep its address.
  owner.scenario = nullptr;
}

TEST_F(MenuScreensTest, TheCreditsRequestTheirExitStateOnExit) {
  const uint32_t exit = State();
  // The second round has no exit state: the "Exit" event still arrives but requests nothing.
  for (const uint32_t state : {exit, 0u}) {
    machine.asked.clear();
    const std::vector<uint32_t>& block = Block({0xcba08620u, state});
    CreditsActivity credits(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(credits));
    credits.StartAll();
    EXPECT_TRUE(credits.Listening());
    credits.Binding().Interface()->QueueGameEvent(oSymbol(oStringA("Exit")), Arguments({}));
    credits.Binding().Interface()->DeliverGameEvents();
    EXPECT_EQ(machine.asked.size(), state != 0 ? 1u : 0u);
    credits.StopAll();
    EXPECT_FALSE(credits.Listening());
    Frame();
  }
}

// The screens' rows of the UI module make real objects from their pools.
TEST_F(MenuScreensTest, TheModuleMakesTheScreensLibrarysClassesFromTheirRows) {
  ASSERT_TRUE(RegisterScreensModule());
  EXPECT_TRUE(IsUiModuleClassBuilt("BasicMenuActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("CreditsActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("MouseCursorActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("GraphicOptionsScreenActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("ChatWindowActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("ControlBindingsScreenActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("MultiplayerOptionsActivity"));
  EXPECT_TRUE(IsUiModuleClassBuilt("DebugOptionsScreenActivity"));
  // Every factory gets the menu's block, whatever its key. That is enough because the objects are
  // made, asked for their type name and destroyed, but not started.
  const std::vector<uint32_t>& block = MenuBlock(nullptr);
  for (const uint32_t key : {0x758e4309u, 0xcba08620u, 0x3028afb8u, 0xbc81898cu, 0x957330c0u, 0x4bc24dd4u, 0x97d0318bu,
                             0x7eb0ad48u, 0x78206cd5u, 0xa131277cu, 0x66b614fcu, 0xa2504361u, 0x0e2b94f2u, 0xbdec2963u,
                             0xd9dae795u, 0x36439f4au, 0xbc0201e5u}) {
    ActivityFactory* factory = FindActivityFactory(key);
    ASSERT_NE(factory, nullptr);
    Activity* made = factory->Create(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), factory->ClassName());
    // The object came from its factory's pool, so it is given back through Destroy and not
    // deleted.
    made->Destroy();
  }
  // The registration is reached through free functions and is not part of the fixture, so the test
  // has to undo it itself.
  UnregisterUiModule();
  EXPECT_FALSE(IsUiModuleClassBuilt("BasicMenuActivity"));
}

}  // namespace
