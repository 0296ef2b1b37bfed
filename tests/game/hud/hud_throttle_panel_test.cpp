/*
 * Checks what the throttle panel sends to the HUD movies when it is bound, updated and unbound,
 * depending on the jump stage its source reports. Stage 0 at binding clears the gauge's read-outs
 * and lets later updates send throttle and compass data, while the lamps and the jumping panels
 * are set at each stage tried. The tests sort the recorded calls by movie, and take those of the
 * binding before they count those of an update.
 */
#include "game/hud/hud_throttle_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/jump_stage.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_throttle_panel_test {

class Stage final : public IJumpStage {
 public:
  int32_t GetJumpStage() const override { return stage; }
  int32_t stage = 0;
};

class HudThrottleTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    for (const char* name :
         {"ExternalDataPanel", "InternalDataPanel", "HUDRing", "GaugePanel", "InfoPanel", "ServicesPanel"}) {
      Open(name);
    }
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.gauge, nullptr);
    ASSERT_NE(proxies.info, nullptr);
  }
  // The calls of one binding, as "Movie.Method(args)".
  std::vector<std::string> Bind(const IJumpStage* source) {
    // The panel lives only inside this call. Its cleared flag is copied out and the calls are
    // taken before it is destroyed, so the list ends with the binding.
    HudThrottlePanel panel(source);
    panel.Bind(proxies.external, proxies.internal, proxies.ring, proxies.gauge, proxies.info, proxies.services);
    cleared = panel.Cleared();
    EXPECT_EQ(panel.Word(), 0);
    // Each binding starts from word 0 and a direction whose third component is 1, whatever the
    // stage.
    EXPECT_EQ(panel.Direction()[2], 1.0f);
    return Calls(0);
  }
  static std::vector<std::string> Of(const std::vector<std::string>& calls, const std::string& movie) {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      // The dot is part of the match, so a movie whose name merely begins the same is not taken.
      // "InfoPanel.SetGForceAlert(0)" becomes "SetGForceAlert(0)".
      if (call.rfind(movie + ".", 0) == 0) out.push_back(call.substr(movie.size() + 1));
    }
    return out;
  }

  HudPanelProxies proxies;
  bool cleared = false;
};

TEST_F(HudThrottleTest, TheFirstStageClearsTheReadoutsAndEveryStageShowsTheJump) {
  const std::vector<std::string> lamps = {"SetCentralWarning(0, 0, \"\")",
                                          "SetProximityAlert(0)",
                                          "SetNavigationAlert(0)",
                                          "SetMissileAlert(0)",
                                          "SetGForceAlert(0)",
                                          "SetFlightAlert(0)"};
  struct Case {
    const char* name;
    bool hasStage;
    int32_t stage;
    bool clears;
    const char* jumpInfo;
  };
  // Stages 0 to 2 show their number plus 1, so stage 2 gives 3; the stages outside, 3 and -1, show
  // 1. Without a source the number is also 1, but the read-outs are not cleared: that takes a
  // source that reports 0.
  const Case cases[] = {
      {"stage 0", true, 0, true, "SetJumpingInfo(1)"},    {"stage 1", true, 1, false, "SetJumpingInfo(2)"},
      {"stage 2", true, 2, false, "SetJumpingInfo(3)"},   {"stage 3", true, 3, false, "SetJumpingInfo(1)"},
      {"stage -1", true, -1, false, "SetJumpingInfo(1)"}, {"no stage source", false, 0, false, "SetJumpingInfo(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.stage = c.stage;
    const std::vector<std::string> calls = Bind(c.hasStage ? &stage : nullptr);
    EXPECT_EQ(cleared, c.clears);
    const std::vector<std::string> gauge = Of(calls, "GaugePanel");
    if (c.clears) {
      ASSERT_EQ(gauge.size(), 5u);
      EXPECT_EQ(gauge[0], "ClearTarget()");
      EXPECT_EQ(gauge[1], "ClearTargetLocation()");
      // Only the method is compared here; the test of the placeholder place compares the whole
      // record.
      EXPECT_EQ(gauge[2].rfind("SetLocationInfo(", 0), 0u);
      EXPECT_EQ(gauge[3], "SetSignature(1, 1, false)");
      EXPECT_EQ(gauge[4], "SetLocalLegalStatus(0)");
    } else {
      EXPECT_TRUE(gauge.empty());
    }
    EXPECT_EQ(Of(calls, "InfoPanel"), lamps);
    EXPECT_EQ(Of(calls, "ExternalDataPanel"), (std::vector<std::string>{c.jumpInfo, "ShowJumpingPanel()"}));
    EXPECT_EQ(Of(calls, "InternalDataPanel"), (std::vector<std::string>{"ShowJumpingPanel()"}));
    // Both movies are handed to the binding but get no calls from it.
    EXPECT_TRUE(Of(calls, "HUDRing").empty());
    EXPECT_TRUE(Of(calls, "ServicesPanel").empty());
  }
}

TEST_F(HudThrottleTest, ThePlaceholderPlaceNamesNothingKnown) {
  Stage stage;
  const std::vector<std::string> gauge = Of(Bind(&stage), "GaugePanel");
  ASSERT_EQ(gauge.size(), 5u);
  EXPECT_EQ(gauge[2],
            "SetLocationInfo({type: 0u, locationName: \"$LOCATION_unknown;\", systemName: \"$LOCATION_unknown;\", "
            "jurisdiction: \"$faction_UNDEFINED;\", government: \"$Government_None;\", economy: \"$Economy_None;\", "
            "distance: \"\", detailOne: \"\", detailTwo: \"\", scanInProgress: false})");
}

TEST_F(HudThrottleTest, MoviesThatAreNotReadyAreSkipped) {
  Stage stage;
  HudThrottlePanel panel(&stage);
  // Only the info movie is there. Cleared() still turns true, as it follows the stage and not the
  // presence of the gauge movie.
  panel.Bind(nullptr, nullptr, nullptr, nullptr, proxies.info, nullptr);
  EXPECT_TRUE(panel.Cleared());
  const std::vector<std::string> calls = Calls(6);
  EXPECT_EQ(calls.size(), 6u);
  EXPECT_EQ(Of(calls, "InfoPanel").size(), 6u);
}

TEST_F(HudThrottleTest, TheReducedUpdateRunsOnlyAfterTheFirstStageAndItsSpeedStaysInRange) {
  struct Case {
    const char* name;
    int32_t stage;
    bool sends;
  };
  const Case cases[] = {{"stage 0", 0, true}, {"a later stage", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.stage = c.stage;
    HudThrottlePanel panel(&stage);
    panel.Bind(proxies.external, proxies.internal, proxies.ring, proxies.gauge, proxies.info, proxies.services);
    // Takes the calls of the binding, which at stage 0 include five to the gauge, so that each
    // list below is one update's.
    Calls(0);
    for (int update = 0; update < 20; ++update) {
      panel.Update();
      const std::vector<std::string> gauge = Of(Calls(0), "GaugePanel");
      if (!c.sends) {
        // At stage 1 nothing goes to the gauge, so the speed and direction checks are skipped.
        EXPECT_TRUE(gauge.empty());
        continue;
      }
      ASSERT_EQ(gauge.size(), 2u);
      // The text is compared up to the number, which is left to the range check on Speed() below.
      EXPECT_EQ(gauge[0].rfind("SetThrottle({speedProp: 1, max: 1, desired: 1, desiredVisible: false, speedString: "
                               "\"$SPEED:#value=",
                               0),
                0u)
          << gauge[0];
      EXPECT_GE(panel.Speed(), HudThrottlePanel::kLightSpeed);
      EXPECT_LE(panel.Speed(), HudThrottlePanel::kLightSpeed + HudThrottlePanel::kSpeedRange);
      EXPECT_EQ(gauge[1].rfind("SetCompassData({x: ", 0), 0u);
      EXPECT_NE(gauge[1].find("}, false, false)"), std::string::npos);
      const float* d = panel.Direction();
      // The direction stays a unit vector after each update; the tolerance covers float rounding.
      EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-4f);
    }
    // Unbinding hides the jumping panels, the internal movie's first.
    panel.Unbind();
    // The jumping panels are hidden at stage 1 too, though its updates sent the gauge nothing.
    const std::vector<std::string> calls = Calls(0);
    EXPECT_EQ(Of(calls, "InternalDataPanel"), std::vector<std::string>{"HideJumpingPanel()"});
    EXPECT_EQ(Of(calls, "ExternalDataPanel"), std::vector<std::string>{"HideJumpingPanel()"});
    EXPECT_EQ(panel.Gauge(), nullptr);
  }
}

}  // namespace hud_throttle_panel_test
