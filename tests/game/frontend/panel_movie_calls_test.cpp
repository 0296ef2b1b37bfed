// The panel movie calls as the movie receives them: the wait indicator
// sent only on change (and every time through SendWaitState), the clock's
// time and date only on change, the button states, the name screen's data
// and the small calls; and the date token's offsets.
#include "game/frontend/panel_movie_calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_screen_proxy.h"
#include "frontend_fixture.h"
#include "game/frontend/ui_screen_activity.h"

namespace panel_calls_test {

// The list is a template argument of ScreenProxy, so each list makes a proxy type of its own. It
// ends with nullptr in place of a stored length.
const char* const kCallMethods[] = {"SetWaitState", "SetTransparantWaitState", "SetTime", "SetDate", nullptr};
using CallProxy = ScreenProxy<kCallMethods>;

// Opens a movie called "Panel" on the fake loader and hands the tests a proxy to it. What the
// movie receives is logged as text, and the tests compare that text.
class PanelCallsTest : public frontend_test::FrontEndTest {
 protected:
  // The loader's log must know the movie's methods, so they are listed before the UI is made. The
  // binding is then given up to 200 frames to become ready, and it is opened only after that.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FrontEndTest::SetUp());
    definitions.Add("Panel");
    loader.log.members = {"SetWaitState", "SetTransparantWaitState", "SetTime", "SetDate"};
    loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    binding = std::make_unique<ScreenMovieBinding>(ui.get(), "Panel", "Panel", "Panel");
    for (int i = 0; i < 200 && !binding->IsReady(); ++i) Frame();
    ASSERT_TRUE(binding->IsReady());
    binding->Open();
    Frame();
    // Throws away whatever opening the movie logged, so that each test starts from an empty log.
    loader.log.TakeTrees();
    proxy = binding->GetProxy<CallProxy>();
    ASSERT_NE(proxy, nullptr);
  }
  // The binding was built on a raw pointer to the UI, so it has to go before the base class takes
  // the UI down.
  void TearDown() override {
    binding.reset();
    FrontEndTest::TearDown();
  }
  // The calls the movie received since the last look.
  std::vector<std::string> Received() {
    // The frame lets calls already sent reach the log before it is read. Taking the log also
    // empties it, so an expectation covers only the calls since the previous one.
    Frame();
    return loader.log.TakeTrees();
  }
  std::unique_ptr<ScreenMovieBinding> binding;
  // Obtained from the binding and not owned here; it must not be used once the binding is reset.
  UIMovieProxy* proxy = nullptr;
};

using Calls = std::vector<std::string>;

// The return value tells whether a call was sent. The last argument picks the movie method,
// SetWaitState for false and SetTransparantWaitState for true, and plays no part in deciding
// whether the state has changed.
TEST_F(PanelCallsTest, TheWaitIndicatorIsSentOnlyWhenItChanges) {
  PanelCalls::WaitIndicator wait;
  EXPECT_FALSE(wait.SetWaitState(proxy, false, false));  // a new proxy starts off
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(wait.SetWaitState(proxy, true, false));
  EXPECT_FALSE(wait.SetWaitState(proxy, true, true));  // unchanged, whatever the form
  EXPECT_EQ(Received(), Calls{"Panel.SetWaitState(true)"});
  // Sent every time, leaving the remembered state alone.
  EXPECT_TRUE(PanelCalls::WaitIndicator::SendWaitState(proxy, false));
  // SendWaitState is static and has no remembered state to compare with, so the repeated false
  // goes out again.
  EXPECT_TRUE(PanelCalls::WaitIndicator::SendWaitState(proxy, false));
  EXPECT_TRUE(wait.LastState());
  // The indicator still remembers true, so false counts as a change and is sent, although the
  // movie has already been told false twice.
  EXPECT_TRUE(wait.SetWaitState(proxy, false, true));
  EXPECT_EQ(Received(),
            (Calls{"Panel.SetWaitState(false)", "Panel.SetWaitState(false)", "Panel.SetTransparantWaitState(false)"}));
}

// The sender remembers the last time and the last day and compares each on its own, so one call
// may send the time, the date, both or neither.
TEST_F(PanelCallsTest, TheClockSendsTimeAndDateOnlyOnChange) {
  PanelCalls::DateTimeSender clock;
  PanelCalls::GameTimeRecord time;
  time.day = 14;
  time.month = 3;
  time.year = 2014;
  // Midnight on the first call: the date, but no time (0 is what it holds).
  clock.SetDateTime(proxy, time);
  // Day 14 is shown as 15 because days count from zero, and the year is 2014 + 1286 = 3300.
  EXPECT_EQ(Received(), Calls{"Panel.SetDate(\"$DATE:#month=$MONTH_SHORT_3;:#day=&15:#year=&3300;\")"});
  time.seconds = 5;
  time.minutes = 1;
  time.hours = 2;
  clock.SetDateTime(proxy, time);
  clock.SetDateTime(proxy, time);
  // 2 * 3600 + 1 * 60 + 5 = 7265 seconds since midnight. The second call with the same record adds
  // nothing.
  EXPECT_EQ(Received(), Calls{"Panel.SetTime(7265u)"});
  // A new month on the same day number waits for the day to change.
  time.month = 4;
  // Only the day number is compared for the date, so the new month is not sent yet. It goes out
  // with the next change of day, below, where day 0 is shown as 1.
  clock.SetDateTime(proxy, time);
  EXPECT_TRUE(Received().empty());
  time.day = 0;
  clock.SetDateTime(proxy, time);
  EXPECT_EQ(Received(), Calls{"Panel.SetDate(\"$DATE:#month=$MONTH_SHORT_4;:#day=&1:#year=&3300;\")"});
}

TEST(DateTokenTest, DayCountsFromZeroAndTheYearIsOffset) {
  struct Case {
    uint16_t month, day, year;
    const char* token;
  };
  // The month is written as given, the day gets 1 added and the year 1286. The last case shows
  // that the sums are wider than 16 bits: 65535 + 1 gives 65536, not 0, and 65535 + 1286 gives
  // 66821.
  const Case cases[] = {
      {3, 14, 2014, "$DATE:#month=$MONTH_SHORT_3;:#day=&15:#year=&3300;"},
      {0, 0, 0, "$DATE:#month=$MONTH_SHORT_0;:#day=&1:#year=&1286;"},
      {11, 65535, 65535, "$DATE:#month=$MONTH_SHORT_11;:#day=&65536:#year=&66821;"},
  };
  for (const Case& c : cases) EXPECT_STREQ(PanelCalls::DateToken(c.month, c.day, c.year).Text(), c.token);
}

const char* const kScreenMethods[] = {"SwitchPanel",
                                      "SetImage",
                                      "SetNameScreenCancelLabel",
                                      "SetButtonStates",
                                      "SetChecklistData",
                                      "SetControlInfoData",
                                      "SetData",
                                      "SetSystemInfoPopupDataAndShow",
                                      nullptr};
using ScreenCallProxy = ScreenProxy<kScreenMethods>;

// One call of each kind is sent and the log is read once at the end, so the expected list also
// fixes the order in which the calls arrive.
TEST_F(PanelCallsTest, TheScreenCallsSendTheirValues) {
  // SetUp declared only the wait and clock methods, so this screen's methods are added before a
  // proxy for them is requested from the same binding.
  for (const char* const* m = kScreenMethods; *m != nullptr; ++m) loader.log.members.insert(*m);
  ScreenCallProxy* screen = binding->GetProxy<ScreenCallProxy>();
  ASSERT_NE(screen, nullptr);
  PanelCalls::NameScreenRecord record;
  record.defaultName = oStringA("Cmdr");
  record.ships.push_back({oStringA("$Swift;"), oStringA("$SideyDesc;"), oStringA("swift"), 0.5, oStringA("$Faraday;"),
                          oStringA("faraday")});
  record.packages.push_back(
      {oStringA("$Start;"), oStringA("$StartDesc;"), oStringA("$Swift;"), oStringA("Sol"), oStringA("&1000"), 0});

  EXPECT_TRUE(PanelCalls::SwitchPanel(screen, -2));
  EXPECT_TRUE(PanelCalls::SetImage(screen, oStringA("ui/bg.png")));
  EXPECT_TRUE(PanelCalls::SetNameScreenCancelLabel(screen, oStringA("$NAME_cancel;")));
  // The two numbers go to buttons 0 and 1 as they are, even when negative; the four flags go to
  // buttons 2 to 5 as 1 or 0.
  EXPECT_TRUE(PanelCalls::SetButtonStates(screen, -1, 7, true, false, false, true));
  // An empty checklist is still sent, as an empty array, rather than skipped.
  EXPECT_TRUE(PanelCalls::SetChecklistData(screen, {}));
  EXPECT_TRUE(PanelCalls::SetControlInfoData(screen, oStringA("Mouse"), oStringA("$PreFlightCheck_MouseControl;"),
                                             oStringA("$Desc;")));
  // The movie's method for this record is plain SetData, which is why kScreenMethods lists that
  // name.
  EXPECT_TRUE(PanelCalls::SetNameScreenData(screen, record));
  EXPECT_TRUE(PanelCalls::SetSystemInfoPopupDataAndShow(screen, 1, 2, "Sol", "$Info;", "", {}, true, false));
  EXPECT_EQ(Received(),
            (Calls{
                "Panel.SwitchPanel(-2)",
                "Panel.SetImage(\"ui/bg.png\")",
                "Panel.SetNameScreenCancelLabel(\"$NAME_cancel;\")",
                "Panel.SetButtonStates([{buttonId: 0, state: -1}, {buttonId: 1, state: 7}, {buttonId: 2, state: 1}, "
                "{buttonId: 3, state: 0}, {buttonId: 4, state: 0}, {buttonId: 5, state: 1}])",
                "Panel.SetChecklistData([])",
                "Panel.SetControlInfoData({inputName: \"Mouse\", inputSemantic: \"$PreFlightCheck_MouseControl;\", "
                "description: \"$Desc;\"})",
                "Panel.SetData({defaultName: \"Cmdr\", ships: [{label: \"$Swift;\", description: \"$SideyDesc;\", "
                "icon: \"swift\", iconScale: 0.5, manufacturer: \"$Faraday;\", manufacturerIcon: \"faraday\"}], "
                "packages: [{label: \"$Start;\", description: \"$StartDesc;\", ship: \"$Swift;\", location: \"Sol\", "
                "credits: \"&1000\", shipIndex: 0}]})",
                "Panel.SetSystemInfoPopupDataAndShow({pos: {}, label: \"Sol\", info: \"$Info;\", wantedInfo: \"\", "
                "hasStoredShip: true, hasMission: false, buttons: []})",
            }));
  // Without a proxy the calls report false instead of failing, so a caller can tell that nothing
  // was sent.
  EXPECT_FALSE(PanelCalls::SwitchPanel(nullptr, 1));
  EXPECT_FALSE(PanelCalls::SetButtonStates(nullptr, 0, 0, false, false, false, false));
}

const char* const kMapMethods[] = {"ConfigurePanelVisibility", "SetSelectedData", "SetShipsData", "SetBalance",
                                   nullptr};
using MapCallProxy = ScreenProxy<kMapMethods>;

// ConfigurePanels first tells the movie which panels to show and then sends data only for the
// shown ones. Comparing whole call lists checks that order.
TEST_F(PanelCallsTest, TheMapPanelsAreLaidOutBeforeTheirDataAndTheBalanceIsWrittenInFull) {
  for (const char* const* m = kMapMethods; *m != nullptr; ++m) loader.log.members.insert(*m);
  MapCallProxy* map = binding->GetProxy<MapCallProxy>();
  ASSERT_NE(map, nullptr);
  // Builds an array holding 0 to n - 1, so list(3) is logged as [0, 1, 2] and list(0) is an empty
  // array, which is not the same as a null reference.
  auto list = [](int n) {
    UIRef<UIValueArray> array = UIValueArray::Create();
    for (int i = 0; i < n; ++i) array->Append(UIValue::MakeInt(i));
    return UIValueRef(array);
  };
  const std::string hidden = "search: false, routePlanning: false, filters: false, options: false, ";
  struct Case {
    UIValueRef selected, ships;
    Calls calls;
  };
  // A null reference and an empty array both hide their panel and send no data for it, but the
  // layout call is made in every case.
  const Case cases[] = {
      {nullptr, nullptr, {"Panel.ConfigurePanelVisibility({" + hidden + "info: false, ships: false})"}},
      {list(0), list(0), {"Panel.ConfigurePanelVisibility({" + hidden + "info: false, ships: false})"}},
      {list(2),
       list(0),
       {"Panel.ConfigurePanelVisibility({" + hidden + "info: true, ships: false})", "Panel.SetSelectedData([0, 1])"}},
      {list(1),
       list(3),
       {"Panel.ConfigurePanelVisibility({" + hidden + "info: true, ships: true})", "Panel.SetSelectedData([0])",
        "Panel.SetShipsData([0, 1, 2])"}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(PanelCalls::ConfigurePanels(map, c.selected, c.ships));
    EXPECT_EQ(Received(), c.calls);
  }
  // The largest 64-bit value goes out as text with every digit kept. As a double, the type of a
  // script Number, it would round up to 18446744073709551616.
  EXPECT_TRUE(PanelCalls::SetBalance(map, 18446744073709551615ull));
  EXPECT_TRUE(PanelCalls::SetBalance(map, 0));
  EXPECT_EQ(Received(), (Calls{"Panel.SetBalance(\"$STATION_SERVICES_BALANCE:#ammount=18446744073709551615;\")",
                               "Panel.SetBalance(\"$STATION_SERVICES_BALANCE:#ammount=0;\")"}));
  // A missing proxy gives false even when there is data to show.
  EXPECT_FALSE(PanelCalls::ConfigurePanels(nullptr, list(1), nullptr));
  EXPECT_FALSE(PanelCalls::SetBalance(nullptr, 5));
}

}  // namespace panel_calls_test
