/*
 * Checks which of the eight panel slots HudPanels drives in two schedule modes, and in what order.
 * The fake panels write to one shared log, while the real location and throttle panels are judged
 * by the calls that reach the gauge movie. Each test starts the schedule, binds the panels in its
 * mode, drops the movie calls of the binding, runs one frame of a full interval and then unbinds.
 */
#include "game/hud/hud_panels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/hud/hud_location_panel.h"
#include "game/hud/hud_throttle_panel.h"
#include "game/interfaces/jump_stage.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_panels_test {

// Appends its name and the hook called to a log shared with the other fakes, so one vector shows
// the order across panels. The log is not owned and must outlive the panel.
class Other final : public IHudOtherPanel {
 public:
  Other(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
  void Bind(const HudPanelProxies&) override { log_->push_back(name_ + " bind"); }
  void Unbind() override { log_->push_back(name_ + " unbind"); }
  void Update(float) override { log_->push_back(name_ + " update"); }
  void Tick(float) override { log_->push_back(name_ + " tick"); }
  void SetHold(bool held) override { log_->push_back(name_ + (held ? " held" : " free")); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class FirstStage final : public IJumpStage {
 public:
  int32_t GetJumpStage() const override { return 0; }
};

class HudPanelsTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A failed ASSERT returns only from the function it is in, so this wrapper is what stops the
    // set-up when the base one fails.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    for (const char* name :
         {"ExternalDataPanel", "InternalDataPanel", "HUDRing", "GaugePanel", "InfoPanel", "ServicesPanel"}) {
      Open(name);
    }
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.gauge, nullptr);
    // Its page's handler table needs the symbol table the fixture starts.
    location = std::make_unique<HudLocationPanel>(HudLocationSources());
  }
  void TearDown() override {
    location.reset();
    HudTest::TearDown();
  }
  std::vector<std::string> GaugeMethods() {
    std::vector<std::string> out;
    for (const std::string& call : Calls(0)) {
      // The prefix "GaugePanel." is 11 characters long; with the bracket at 22, 22 - 11 = 11
      // characters give SetThrottle.
      if (call.rfind("GaugePanel.", 0) == 0) out.push_back(call.substr(11, call.find('(') - 11));
    }
    return out;
  }

  std::vector<std::string> log;
  Other weapons{"weapons", &log};
  Other status{"status", &log};
  Other options{"options", &log};
  std::unique_ptr<HudLocationPanel> location;
  FirstStage stage;
  HudThrottlePanel throttle{&stage};
  HudPanelProxies proxies;
};

TEST_F(HudPanelsTest, TheFullHudBindsAndRefreshesItsPanelsInTheScheduleOrder) {
  // Three of the eight slots are null, so binding, refreshing and unbinding must each pass over
  // them.
  HudPanels panels({&weapons, nullptr, &status, nullptr, nullptr, &options, location.get(), &throttle});
  HudPanelSchedule schedule;
  schedule.Start(0);
  panels.Bind(schedule.Mode(), proxies);
  // Takes the calls made by the binding, so that GaugeMethods() below sees the frame's alone.
  Calls(0);
  schedule.Frame(HudPanelSchedule::kInterval, false, true, panels);
  // The weapons panel's every-frame hook (the ring's states and the
  // gunsight markers) ticks with the options panel's.
  EXPECT_EQ(log,
            (std::vector<std::string>{"weapons bind", "status bind", "options bind", "weapons free", "weapons update",
                                      "status update", "options update", "weapons tick", "options tick"}));
  // The location panel was bound and refreshed; the throttle panel not.
  EXPECT_EQ(GaugeMethods(), std::vector<std::string>{"SetLocationInfo"});
  log.clear();
  panels.Unbind();
  EXPECT_EQ(log, (std::vector<std::string>{"weapons unbind", "status unbind", "options unbind"}));
  panels.Unbind();
  EXPECT_EQ(log.size(), 3u) << "once";
}

TEST_F(HudPanelsTest, TheReducedHudHasOnlyTheThrottlePanel) {
  HudPanels panels({&weapons, nullptr, &status, nullptr, nullptr, &options, location.get(), &throttle});
  HudPanelSchedule schedule;
  schedule.Start(3);
  panels.Bind(schedule.Mode(), proxies);
  Calls(0);
  schedule.Frame(HudPanelSchedule::kInterval, false, true, panels);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(GaugeMethods(), (std::vector<std::string>{"SetThrottle", "SetCompassData"}));
  panels.Unbind();
  // The throttle panel has let go of its gauge movie, so Unbind reached it in this mode.
  EXPECT_EQ(throttle.Gauge(), nullptr);
}

}  // namespace hud_panels_test
