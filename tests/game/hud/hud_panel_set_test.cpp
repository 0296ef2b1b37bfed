/*
 * Feeds the panel schedule hand-made frame times and checks which refreshes, ticks and weapon
 * holds it asks for, then sends game events through opened movies and checks which page handlers
 * run. The schedule tests need no movies: Panels records the requests, and Start must choose the
 * mode before the first Frame. The page tests attach listeners, queue events on a movie's
 * interface and call DeliverGameEvents before looking at what was heard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/hud/hud_panel_pages.h"
#include "game/hud/hud_panel_schedule.h"
#include "src/core/text/symbol.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_panel_set_test {

// What the schedule asked of the panels, frame by frame.
struct Panels final : IHudPanelSet {
  // Keeps only the last value, unlike updates and ticks, which keep one entry per call.
  void SetWeaponsHold(bool held) override { hold = held; }
  void UpdateFullPanels(float elapsed) override { updates.push_back(elapsed); }
  void TickPanels(float dt) override { ticks.push_back(dt); }
  void UpdateThrottle() override { ++throttle; }
  bool hold = false;
  std::vector<float> updates;
  std::vector<float> ticks;
  int throttle = 0;
};

TEST(HudPanelSchedule, PanelsRefreshAtMostThirtyTimesASecondWithTheTimeSinceTheLast) {
  struct Case {
    const char* name;
    float dt;
    int frames;
    std::vector<int> updateFrames;  // frames (from 0) that refreshed
    float lastElapsed;
  };
  // At 144 fps four frames make 0.0278 s, short of a thirtieth of a second, and the fifth makes
  // 0.0347 s, so refreshes fall on frames 0, 5 and 10. The time handed over is the full 5/144 s,
  // not the nominal interval.
  const Case cases[] = {
      {"144 fps: every fifth frame", 1.0f / 144.0f, 11, {0, 5, 10}, 5.0f / 144.0f},
      {"30 fps: every frame", 1.0f / 30.0f, 3, {0, 1, 2}, 1.0f / 30.0f},
      {"0.1 s frames: once each, no catching up", 0.1f, 3, {0, 1, 2}, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudPanelSchedule schedule;
    schedule.Start(0);
    Panels panels;
    std::vector<int> updated;
    for (int frame = 0; frame < c.frames; ++frame) {
      const size_t before = panels.updates.size();
      // The two flags say whether the application holds and whether the movies are ready.
      schedule.Frame(c.dt, false, true, panels);
      if (panels.updates.size() != before) updated.push_back(frame);
    }
    EXPECT_EQ(updated, c.updateFrames);
    EXPECT_NEAR(panels.updates.back(), c.lastElapsed, 1e-5f);
    EXPECT_EQ(panels.ticks.size(), static_cast<size_t>(c.frames));
    // Each case ends on a refreshing frame, so the countdown must be back at the full interval.
    // Time past the due moment is not carried over, which is why long frames cause no catching up.
    EXPECT_FLOAT_EQ(schedule.Countdown(), HudPanelSchedule::kInterval);
  }
}

TEST(HudPanelSchedule, IdleFramesHoldTheWeaponsAndMoviesNotReadyOnlyTick) {
  HudPanelSchedule schedule;
  schedule.Start(0);
  Panels panels;
  // A frame of no time, and one while the application holds: nothing but
  // the weapons hold.
  schedule.Frame(0.0f, false, true, panels);
  EXPECT_TRUE(panels.hold);
  schedule.Frame(0.02f, true, true, panels);
  EXPECT_TRUE(panels.hold);
  EXPECT_TRUE(panels.updates.empty());
  EXPECT_TRUE(panels.ticks.empty());
  // Movies not ready: ticks only.
  schedule.Frame(0.02f, false, false, panels);
  // The hold ends with the first running frame, even though the movies are not ready yet.
  EXPECT_FALSE(panels.hold);
  EXPECT_TRUE(panels.updates.empty());
  EXPECT_EQ(panels.ticks, std::vector<float>{0.02f});
  schedule.Frame(0.02f, false, true, panels);
  EXPECT_EQ(panels.updates.size(), 1u);
}

TEST(HudPanelSchedule, TheReducedHudRefreshesOnlyTheThrottle) {
  HudPanelSchedule schedule;
  schedule.Start(3);
  EXPECT_EQ(schedule.Mode(), HudPanelSchedule::kReducedHud);
  Panels panels;
  // Set beforehand so that a release by the reduced HUD would be noticed.
  panels.hold = true;
  // Frame 0 has no time and does nothing. Frame 1 refreshes at once, frame 2 has only 0.02 s since
  // then, and frame 3 reaches 0.04 s, past a thirtieth.
  for (float dt : {0.0f, 0.02f, 0.02f, 0.02f}) schedule.Frame(dt, false, true, panels);
  EXPECT_EQ(panels.throttle, 2);  // frames 1 and 3
  EXPECT_TRUE(panels.updates.empty());
  EXPECT_TRUE(panels.ticks.empty());
  EXPECT_TRUE(panels.hold);  // never touched
  schedule.Frame(0.02f, true, true, panels);
  EXPECT_EQ(panels.throttle, 2);
  schedule.Start(0);
  EXPECT_EQ(schedule.Mode(), HudPanelSchedule::kFullHud);
}

// Two pages on the left movie: one acts on jumps and selections, the
// other only records tabs.
struct JumpPage final : ExternalPanelPage {
  void OnCancelJump() override { heard.push_back("CancelJump"); }
  void OnTargetSelected(uint32_t high, uint32_t low) override {
    heard.push_back("TargetSelected " + std::to_string(high) + " " + std::to_string(low));
  }
  void OnExternalOnPanel(int32_t tab) override { heard.push_back("tab " + std::to_string(tab)); }
  std::vector<std::string> heard;
};
// Overrides a single handler, so the jump and target messages sent to the same movie must leave
// heard unchanged.
struct TabPage final : ExternalPanelPage {
  void OnExternalOnPanel(int32_t tab) override { heard.push_back("tab " + std::to_string(tab)); }
  std::vector<std::string> heard;
};
struct ButtonPage final : ServicesPanelPage {
  void OnButtonPressed(int32_t button) override { pressed.push_back(button); }
  std::vector<int32_t> pressed;
};

using HudPagesTest = hud_test::HudTest;

TEST_F(HudPagesTest, EveryListeningPageHearsEachMessageOfItsMovie) {
  UIMovieInterface* left = Open("ExternalDataPanel")->Interface();
  UIMovieInterface* services = Open("ServicesPanel")->Interface();
  JumpPage jump;
  TabPage tabs;
  ButtonPage buttons;
  left->AttachListener(&jump);
  left->AttachListener(&tabs);
  services->AttachListener(&buttons);

  // Packs the values into one array in the order given, which is the order the handler's
  // parameters are read in.
  auto args = [](std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) list->Append(v);
    return UIValueRef(list);
  };
  left->QueueGameEvent(oSymbol(oStringA("CancelJump")), args({}));
  left->QueueGameEvent(oSymbol(oStringA("ExternalOnPanel")), args({UIValue::MakeInt(2)}));
  left->QueueGameEvent(oSymbol(oStringA("TargetSelected")), args({UIValue::MakeUInt(1), UIValue::MakeUInt(5)}));
  // The first argument has the wrong type and the second is absent, yet the handler still runs,
  // with 0 for both.
  left->QueueGameEvent(oSymbol(oStringA("TargetSelected")), args({UIValue::MakeText("x")}));  // read as 0, 0
  // Neither page overrides a handler for this message, so it must leave no trace in either list.
  left->QueueGameEvent(oSymbol(oStringA("ShowGalaxyMap")), args({}));
  services->QueueGameEvent(oSymbol(oStringA("ButtonPressed")), args({UIValue::MakeInt(4)}));
  // Each movie has its own queue and has to be delivered separately.
  left->DeliverGameEvents();
  services->DeliverGameEvents();

  EXPECT_EQ(jump.heard, (std::vector<std::string>{"CancelJump", "tab 2", "TargetSelected 1 5", "TargetSelected 0 0"}));
  EXPECT_EQ(tabs.heard, std::vector<std::string>{"tab 2"});
  EXPECT_EQ(buttons.pressed, std::vector<int32_t>{4});
  // The pages are locals attached by address, so they are detached before they go out of scope.
  left->DetachListener(&jump);
  left->DetachListener(&tabs);
  services->DetachListener(&buttons);
}

}  // namespace hud_panel_set_test
