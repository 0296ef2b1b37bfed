/*
 * Runs a HudDockingPanel on hand-set docking state and compares the exact calls that reach the
 * info, gauge and services panels. Most tests change a field of a fake, run one Update and look at
 * the calls it returns, which shows what is sent on change and what is repeated each time. The
 * last test goes the other way, feeding button events into the services movie and reading the
 * requests that arrive at the fakes.
 */
#include "game/hud/hud_docking_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/docking_timers.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/ship_docking.h"
#include "src/core/text/symbol.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_docking_panel_test {

struct Docking final : IShipDocking {
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  uint8_t GetAssignedPadIndex() const override { return pad; }
  int32_t GetDockingMode() const override { return mode; }
  float GetApproachTimeLeft() const override { return approach; }
  float GetLeaveTimeLeft() const override { return leave; }
  // The speed reaches the movie with its sign turned, as number -40, and the share goes through
  // unchanged as percent 0.5.
  void GetApproachFigures(float* speed, float* share) const override {
    *speed = 40.0f;
    *share = 0.5f;
  }
  void GetPadPosition(float out[3]) const override {
    out[0] = 1.0f;
    out[1] = 2.0f;
    out[2] = 3.0f;
  }
  int32_t GetServicesState() const override { return services; }
  // Keeps every request in order, so a test can tell opening (true) from closing (false) and spot
  // a repeated one.
  void RequestOpenServices(bool open) override { opened.push_back(open); }
  // The movie is sent the mode less one: 1, 2 and 3 arrive as 0, 1 and 2. Here 2 is the approach
  // and 3 is docked with services.
  int32_t state = 0, mode = 1, services = 0;
  uint8_t pad = 0;
  float approach = 3300.0f, leave = 12.25f;
  std::vector<bool> opened;
};
struct Timers final : IDockingTimers {
  bool GetTimer(uint32_t index, DockingTimerEntry* out) const override {
    // Beyond the three entries the output is left untouched and false is returned.
    if (index >= 3) return false;
    *out = entries[index];
    return true;
  }
  DockingTimerEntry entries[3];
};
struct PilotStatus final : IDockingComputer {
  int32_t GetStatus() const override { return status; }
  int32_t status = 0;
};
struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};
struct Preflight final : IPreflightCheck {
  bool IsStartComplete() const override { return complete; }
  bool HasPreflightObject() const override { return false; }
  GameObjectHandle GetPreflightObject() const override { return GameObjectHandle(); }
  void StartPreflight() override { ++shown; }
  void FinishPreflight(bool) override {}
  int32_t GetStage() const override { return 0; }
  void SetStage(int32_t) override {}
  void RaiseStage(int32_t) override {}
  bool complete = true;
  // Counts the starts of the check, not its completion.
  int shown = 0;
};

class HudDockingPanelTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    // Opened before the proxies are fetched, since the panel is bound to all three.
    for (const char* name : {"InfoPanel", "GaugePanel", "ServicesPanel"}) Open(name);
    proxies_ = GetHudPanelProxies(*this);
    sources_.docking = &docking_;
    sources_.timers = &timers_;
    sources_.pilotStatus = &status_;
    sources_.control = &control_;
    sources_.time = &time_;
    sources_.preflight = &preflight_;
    // Evaluated at the time of the call, so a test can switch the option after the panel has been
    // built.
    sources_.preflightChecksActive = [this] { return preflightOption_; };
    sources_.currentLocationName = [] { return oStringA("Piazzi"); };
    sources_.stationName = [] { return oStringA("$Coriolis_name;"); };
    panel_ = std::make_unique<HudDockingPanel>(sources_);
    panel_->Bind(proxies_.info, proxies_.gauge, proxies_.services);
  }
  void TearDown() override {
    // The panel is destroyed while the movie panels it was bound to are still there.
    panel_.reset();
    HudTest::TearDown();
  }
  // The calls of one update, without the movie prefix "X." kept.
  std::vector<std::string> Update() {
    panel_->Update();
    return Calls(0);
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }

  Docking docking_;
  Timers timers_;
  PilotStatus status_;
  Control control_;
  oWeb::test::FakeServerTime time_;
  Preflight preflight_;
  bool preflightOption_ = false;
  HudDockingSources sources_;
  HudPanelProxies proxies_;
  std::unique_ptr<HudDockingPanel> panel_;
};

TEST_F(HudDockingPanelTest, DockedWithServicesTheFirstUpdateSendsPlaceClockDateAndButtons) {
  docking_.mode = 3;
  docking_.services = 1;
  // 23:50:00 is 23 * 3600 + 50 * 60 = 85800 seconds into the day. In the date the year is moved on
  // by 1286, from 2014 to 3300, and the month counts from 0, so December is 11.
  time_.seconds = 1420069800;  // 2014-12-31 23:50:00
  const std::vector<std::string> calls = Update();
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "GaugePanel.SetDockingMode(2)",
                       "ServicesPanel.SetLocation(\"$LOCATION_deep_space;\", \"Piazzi\", \"$Coriolis_name;\")",
                       "ServicesPanel.SetTime(85800u)",
                       "ServicesPanel.SetDate(\"$DATE:#month=$MONTH_SHORT_11;:#day=&31:#year=&3300;\")",
                       "ServicesPanel.SetButtons([{id: 0, label: \"$SERVICES_PANEL_services;\"}, {id: 2, label: "
                       "\"$SERVICES_PANEL_surface;\"}, {id: 3, label: \"$SERVICES_PANEL_undock;\"}])",
                   }));
  // Nothing changed: nothing sent. The next second only the time.
  EXPECT_TRUE(Update().empty());
  time_.seconds += 1;
  EXPECT_EQ(Update(), std::vector<std::string>{"ServicesPanel.SetTime(85801u)"});
  // Buttons by services state.
  struct Case {
    int32_t state;
    const char* middle;
  };
  // The first update had state 1, which offers the surface button. States 0 and 2 offer the same
  // hangar button, yet each sends its list, so it is the change of state that triggers sending,
  // not a change of label.
  const Case cases[] = {{0, "{id: 1, label: \"$SERVICES_PANEL_hangar;\"}"},
                        {2, "{id: 1, label: \"$SERVICES_PANEL_hangar;\"}"},
                        {5, "{id: 4, label: \"$SERVICES_PANEL_please_wait;\"}"}};
  for (const Case& c : cases) {
    docking_.services = c.state;
    const std::vector<std::string> sent = Update();
    // The clock stands still in this loop, so the button list is the one call expected.
    ASSERT_EQ(sent.size(), 1u) << c.state;
    EXPECT_NE(sent[0].find(c.middle), std::string::npos) << sent[0];
  }
  // Away from the services nothing of the services panel is sent.
  docking_.mode = 1;
  // Time moves on as well, which shows that the clock is held back and not just unchanged.
  time_.seconds += 100;
  EXPECT_EQ(Update(), std::vector<std::string>{"GaugePanel.SetDockingMode(0)"});
}

TEST_F(HudDockingPanelTest, DockingTextsCountDownAndATimerOfLevelTwoWins) {
  struct Step {
    const char* name;
    int32_t state;
    bool timer;
    int32_t level;
    std::vector<std::string> calls;
  };
  // The index counts from 0 while the text counts from 1, so this pad is shown as 1.
  docking_.pad = 0;
  // The steps build on each other. An approved text is sent again even when unchanged, as the
  // level-1 step shows. A level-2 timer replaces it and sets the last argument to 1. State 5
  // clears a shown text once, whereas state 4 sends the clearing even when nothing is shown. The
  // leaving time of 12.25 prints as 12.2.
  const Step steps[] = {
      {"nothing", 0, false, 0, {}},
      {"waiting", 2, false, 0, {"GaugePanel.SetDockingInfoText(true, \"$DOCKING_waiting;\", 0)"}},
      {"approved, pad 1",
       3,
       false,
       0,
       {"GaugePanel.SetDockingInfoText(true, \"$DOCKING_approved; 1 - $TIME_MINUTES_SECONDS:#value=3300.0;\", 0)"}},
      {"a level-1 timer is skipped",
       3,
       true,
       1,
       {"GaugePanel.SetDockingInfoText(true, \"$DOCKING_approved; 1 - $TIME_MINUTES_SECONDS:#value=3300.0;\", 0)"}},
      {"a level-2 timer",
       3,
       true,
       2,
       {"GaugePanel.SetDockingInfoText(true, \"$DOCKING_permit; - $TIME_MINUTES_SECONDS:#value=9.5;\", 1)"}},
      {"leaving",
       9,
       false,
       0,
       {"GaugePanel.SetDockingInfoText(true, \"$DOCKING_leaving; - $TIME_MINUTES_SECONDS:#value=12.2;\", 0)"}},
      {"another state clears once", 5, false, 0, {"GaugePanel.SetDockingInfoText(false, \"\", 0)"}},
      {"then nothing", 5, false, 0, {}},
      {"docked always clears", 4, false, 0, {"GaugePanel.SetDockingInfoText(false, \"\", 0)"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    docking_.state = s.state;
    // The second entry is used, so the panel has to look past the first one to find the timer.
    timers_.entries[1].active = s.timer;
    timers_.entries[1].level = s.level;
    // The key is stored bare; the panel adds the dollar sign and semicolon that make it
    // "$DOCKING_permit;".
    timers_.entries[1].key = oStringA("DOCKING_permit");
    timers_.entries[1].remaining = 9.5f;
    std::vector<std::string> calls;
    for (std::string& c : Update()) {
      // Other calls, such as the docking mode sent by the first update, are left out of the
      // comparison.
      if (c.find("SetDockingInfoText") != std::string::npos) calls.push_back(c);
    }
    EXPECT_EQ(calls, s.calls);
  }
  // The approved text is re-sent every update as its time runs down.
  docking_.state = 3;
  // An active level-2 timer would take the place of the approved text.
  timers_.entries[1].active = false;
  docking_.approach = 3299.9f;
  EXPECT_TRUE(
      Has(Update(),
          "GaugePanel.SetDockingInfoText(true, \"$DOCKING_approved; 1 - $TIME_MINUTES_SECONDS:#value=3299.9;\", 0)"));
  docking_.approach = 3299.8f;
  EXPECT_TRUE(
      Has(Update(),
          "GaugePanel.SetDockingInfoText(true, \"$DOCKING_approved; 1 - $TIME_MINUTES_SECONDS:#value=3299.8;\", 0)"));
}

TEST_F(HudDockingPanelTest, TheApproachSendsItsDataEveryUpdate) {
  docking_.mode = 2;
  EXPECT_EQ(Update(), (std::vector<std::string>{
                          "GaugePanel.SetDockingMode(1)",
                          "GaugePanel.SetDockingData({speed: {percent: 0.5, number: -40}, pos: {x: 1, y: 2, z: 3}})"}));
  // The same figures go out again although nothing moved, while the mode is not repeated.
  EXPECT_EQ(Update(), (std::vector<std::string>{
                          "GaugePanel.SetDockingData({speed: {percent: 0.5, number: -40}, pos: {x: 1, y: 2, z: 3}})"}));
}

TEST_F(HudDockingPanelTest, TheCentralWarningFollowsTheDockingComputerAndIsClearedOnUnbinding) {
  // Status 0 right after binding sends no warning (only the mode goes).
  EXPECT_EQ(Update(), std::vector<std::string>{"GaugePanel.SetDockingMode(0)"});
  struct Case {
    int32_t status;
    const char* call;
  };
  // Each status differs from the one before, so each gives one call. Status 7 has no text of its
  // own and clears the warning with zeros and an empty string.
  const Case cases[] = {
      {1, "InfoPanel.SetCentralWarning(2, 0, \"$INFO_docking_in_progress;\")"},
      {6, "InfoPanel.SetCentralWarning(2, 0, \"$INFO_docking_waiting_in_queue;\")"},
      {7, "InfoPanel.SetCentralWarning(0, 0, \"\")"},
      {3, "InfoPanel.SetCentralWarning(2, 0, \"$INFO_docking_need_to_approach_entrance;\")"},
  };
  for (const Case& c : cases) {
    status_.status = c.status;
    EXPECT_EQ(Update(), std::vector<std::string>{c.call});
  }
  // Puts a docking text on the gauge panel, so that unbinding has both a text and the warning of
  // status 3 to take away.
  docking_.state = 2;
  Update();
  panel_->Unbind();
  EXPECT_EQ(Calls(2), (std::vector<std::string>{"GaugePanel.SetDockingInfoText(false, \"\", 0)",
                                                "InfoPanel.SetCentralWarning(0, 0, \"\")"}));
}

TEST_F(HudDockingPanelTest, ServiceButtonsBecomeRequestsAndUndockWaitsForThePreflightCheck) {
  UIMovieInterface* movie = FindPanel("ServicesPanel")->Interface();
  // Sends the button id the way the movie would, as a single-element argument array. Queued events
  // do nothing until they are delivered.
  auto press = [&](int32_t button) {
    UIRef<UIValueArray> args = UIValueArray::Create(1);
    args->Append(UIValue::MakeInt(button));
    movie->QueueGameEvent(oSymbol(oStringA("ButtonPressed")), UIValueRef(args));
    movie->DeliverGameEvents();
  };
  press(0);
  // Button 0 goes to the docking interface, unlike 1 and 2, which set a request number on the ship
  // control.
  EXPECT_EQ(docking_.opened, std::vector<bool>{true});
  press(1);
  EXPECT_EQ(control_.servicesRequest, 4);
  press(2);
  EXPECT_EQ(control_.servicesRequest, 3);
  press(4);
  // Button 4 is the please-wait entry: pressing it leaves the earlier request of 3 as it was.
  EXPECT_EQ(control_.servicesRequest, 3);

  // Undock: first the pre-flight check while it is on or not done.
  preflightOption_ = true;
  // The two presses cover one condition each: first the option is on with the check complete, then
  // the option is off with the check incomplete. Either one is enough to start the check and hold
  // back the undocking.
  press(3);
  preflightOption_ = false;
  preflight_.complete = false;
  press(3);
  EXPECT_EQ(preflight_.shown, 2);
  EXPECT_EQ(control_.servicesRequest, 3);
  preflight_.complete = true;
  press(3);
  EXPECT_EQ(control_.servicesRequest, 2);
  // The undocking that goes through also closes the services; the two held-back presses added
  // nothing here.
  EXPECT_EQ(docking_.opened, (std::vector<bool>{true, false}));

  // Unbound, the buttons reach nothing.
  panel_->Unbind();
  // Set to 0 so that a request of 4 from the next press would show.
  control_.servicesRequest = 0;
  press(1);
  EXPECT_EQ(control_.servicesRequest, 0);
}

}  // namespace hud_docking_panel_test
