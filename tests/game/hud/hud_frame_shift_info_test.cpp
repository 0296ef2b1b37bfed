/*
 * Checks how a drive's state becomes a warning countdown and a jumping code, first through the
 * static functions alone, then as the calls the movies receive. The fixture opens two panels,
 * takes their proxies and binds the object under test. A test then changes the stub drive and
 * calls Step, which runs one update and returns the texts that arrived. State carries over between
 * steps, so the order of steps within a test matters.
 */
#include "game/hud/hud_frame_shift_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/frame_shift_drive.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_frame_shift_info_test {

// Hands back its public fields unchanged, with no link between them, so a test can set
// combinations such as a charge of 1.5 or a negative duration.
class Drive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  int32_t GetState() const override { return state; }
  int32_t GetJumpKind() const override { return kind; }
  float GetChargeFraction() const override { return charge; }
  float GetChargeDuration() const override { return chargeDuration; }
  float GetPhase() const override { return phase; }
  float GetPhaseDuration() const override { return phaseDuration; }
  int32_t GetChargeFailure() const override { return failure; }

  int32_t state = 0;
  int32_t kind = 0;
  float charge = 0.0f;
  float chargeDuration = 0.0f;
  float phase = 0.0f;
  float phaseDuration = 0.0f;
  int32_t failure = 0;
};

// The time left is duration x (1 - fraction). Charging gives 4 x (1 - 0.25) = 3 and ignores the
// phase; state 4 uses the phase instead, 2 x (1 - 0.5) = 1.
TEST(HudFrameShiftReadingTest, TheCountdownComesFromTheChargeOrTheDeparture) {
  struct Case {
    const char* name;
    int32_t state;
    int32_t kind;
    float charge, chargeDuration, phase, phaseDuration;
    bool engaged, departing;
    float secondsLeft, done;
  };
  // The countdown is filled in even when not engaged: the drop still reads 4 x (1 - 0.5) = 2. The
  // last row keeps its negative time, -2 x (1 - 0.5) = -1, while done falls to 0.
  const Case cases[] = {
      {"charging", 3, 5, 0.25f, 4.0f, 0.9f, 2.0f, true, false, 3.0f, 0.25f},
      {"departing", 4, 5, 0.25f, 4.0f, 0.5f, 2.0f, true, true, 1.0f, 0.5f},
      {"a drop is not engaged", 3, 3, 0.5f, 4.0f, 0.0f, 0.0f, false, false, 2.0f, 0.5f},
      {"at rest", 2, 1, 0.0f, 4.0f, 0.0f, 0.0f, false, false, 4.0f, 0.0f},
      {"fractions past the ends are clamped", 3, 1, 1.5f, 4.0f, 0.0f, 0.0f, true, false, 0.0f, 1.0f},
      {"a zero duration reads 0 done", 3, 1, 0.5f, 0.0f, 0.0f, 0.0f, true, false, 0.0f, 0.0f},
      {"a zero departure reads 0 done", 4, 6, 0.0f, 0.0f, 0.7f, 0.0f, true, true, 0.0f, 0.0f},
      {"a negative duration reads 0 done", 3, 1, 0.5f, -2.0f, 0.0f, 0.0f, true, false, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drive drive;
    drive.state = c.state;
    drive.kind = c.kind;
    drive.charge = c.charge;
    drive.chargeDuration = c.chargeDuration;
    drive.phase = c.phase;
    drive.phaseDuration = c.phaseDuration;
    const FrameShiftReading r = HudFrameShiftInfo::Read(&drive);
    EXPECT_EQ(r.engaged, c.engaged);
    EXPECT_EQ(r.departing, c.departing);
    EXPECT_FLOAT_EQ(r.secondsLeft, c.secondsLeft);
    EXPECT_FLOAT_EQ(r.done, c.done);
    EXPECT_FALSE(std::isnan(r.done));
  }
  // A null drive is valid input and reads as not engaged with nothing done.
  const FrameShiftReading none = HudFrameShiftInfo::Read(nullptr);
  EXPECT_FALSE(none.engaged);
  EXPECT_EQ(none.done, 0.0f);
}

// The array index is the jump kind. Kinds outside the mapped range, here 8 and -1, must give 0.
TEST(HudFrameShiftReadingTest, JumpKindsMapToJumpingCodes) {
  const int32_t codes[] = {0, 2, 2, 3, 3, 1, 1, 1, 0};
  for (int32_t kind = 0; kind <= 8; ++kind) EXPECT_EQ(HudFrameShiftInfo::JumpingCode(kind), codes[kind]) << kind;
  EXPECT_EQ(HudFrameShiftInfo::JumpingCode(-1), 0);
}

class HudFrameShiftTest : public hud_test::HudTest {
 protected:
  // The panels must be open before the proxies are taken, because FindPanel finds only movies that
  // Open has stored.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("InfoPanel");
    Open("ExternalDataPanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.info, nullptr);
    ASSERT_NE(proxies.external, nullptr);
    info.Bind();
  }
  // One update's calls.
  std::vector<std::string> Step(int32_t tab = 0) {
    // A count of 0 skips the waiting loop in Calls, so exactly one frame runs and an update that
    // sends nothing returns an empty list.
    info.Update(&drive, tab, proxies.info, proxies.external);
    return Calls(0);
  }

  Drive drive;
  HudFrameShiftInfo info;
  HudPanelProxies proxies;
};

TEST_F(HudFrameShiftTest, TheWarningFollowsTheChargeThenClearsOnce) {
  using Calls = std::vector<std::string>;
  // After the binding the warning is cleared once.
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(0, 0, \"\")"}));
  EXPECT_EQ(Step(), Calls{});
  // A charge held back by a failure is sent as code 2, with the fraction done and the text for
  // that failure.
  drive.state = 3;
  drive.kind = 5;
  drive.chargeDuration = 4.0f;
  drive.charge = 0.5f;
  drive.failure = 1;
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(2, 0.5, \"$INFO_frameshift_requires_alignment;\")"}));
  // Sent at every update while engaged.
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(2, 0.5, \"$INFO_frameshift_requires_alignment;\")"}));
  // Indexed by failure code; the first two entries only pad the array, as the loop starts at 2.
  const char* const waiting[] = {"", "", "$INFO_frameshift_requires_alignment_escape;",
                                 "$INFO_frameshift_requires_alignment_velocity;", "$INFO_frameshift_requires_speed;"};
  for (int32_t code = 2; code <= 4; ++code) {
    drive.failure = code;
    EXPECT_EQ(Step(), (Calls{std::string("InfoPanel.SetCentralWarning(2, 0.5, \"") + waiting[code] + "\")"}));
  }
  drive.failure = 0;
  drive.charge = 0.75f;
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(1, 0.75, \"$INFO_frameshift_charging;\")"}));
  // A failure code without a text of its own falls back to the plain charging warning.
  drive.failure = 9;
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(1, 0.75, \"$INFO_frameshift_charging;\")"}));
  // When departing, the number is the seconds left and no longer a fraction: 8 x (1 - 0.25) = 6.
  drive.state = 4;
  drive.phase = 0.25f;
  drive.phaseDuration = 8.0f;
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(3, 6, \"\")"}));
  drive.state = 0;
  EXPECT_EQ(Step(), (Calls{"InfoPanel.SetCentralWarning(0, 0, \"\")"}));
  EXPECT_EQ(Step(), Calls{});
  EXPECT_EQ(Step(), Calls{});
}

// The first Step uses up the clearing call that follows a binding, so the second shows the charge
// alone.
TEST_F(HudFrameShiftTest, AZeroDurationChargeShowsNoNumberThatIsNotANumber) {
  Step();
  drive.state = 3;
  drive.kind = 1;
  drive.charge = 0.0f;
  drive.chargeDuration = 0.0f;
  EXPECT_EQ(Step(), (std::vector<std::string>{"InfoPanel.SetCentralWarning(1, 0, \"$INFO_frameshift_charging;\")"}));
}

TEST_F(HudFrameShiftTest, TheJumpingCodeGoesOnlyOnTheNavigationTabAndOnlyWhenItChanges) {
  using Calls = std::vector<std::string>;
  Step();
  // Code 0 after a binding is not sent.
  EXPECT_EQ(Step(HudFrameShiftInfo::kNavigationTab), Calls{});
  drive.kind = 1;
  // The change to kind 1 is not sent on tab 0 and not marked as sent either, so code 2 still goes
  // once the navigation tab is open.
  EXPECT_EQ(Step(0), Calls{});
  EXPECT_EQ(Step(HudFrameShiftInfo::kNavigationTab), (Calls{"ExternalDataPanel.SetJumpingInfo(2)"}));
  EXPECT_EQ(Step(HudFrameShiftInfo::kNavigationTab), Calls{});
  drive.kind = 6;
  EXPECT_EQ(Step(HudFrameShiftInfo::kNavigationTab), (Calls{"ExternalDataPanel.SetJumpingInfo(1)"}));
  // A new binding forgets the code sent before.
  info.Bind();
  // The external panel comes first because Calls sorts by movie name, which says nothing about the
  // order in which Update made the calls.
  EXPECT_EQ(Step(HudFrameShiftInfo::kNavigationTab),
            (Calls{"ExternalDataPanel.SetJumpingInfo(1)", "InfoPanel.SetCentralWarning(0, 0, \"\")"}));
}

}  // namespace hud_frame_shift_info_test
