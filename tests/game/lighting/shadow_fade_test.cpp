// The background brightness curve and the shadow model's fade.
#include "game/lighting/shadow_fade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The expected values show b1 running straight between 1.5 at scale 0, 1 at scale 1 and 0.1 at
// scale 2, so 1.5 gives 0.55. b2 lies halfway between b1 and 1: (1 + 0.55) / 2 = 0.775.
TEST(BackgroundBrightnessTest, FollowsTheStarsBrightnessScale) {
  struct Case {
    float scale;
    float b1;
    float b2;
  } cases[] = {
      {1.0f, 1.0f, 1.0f}, {2.0f, 0.1f, 0.55f}, {0.0f, 1.5f, 1.25f}, {1.5f, 0.55f, 0.775f}, {0.5f, 1.25f, 1.125f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const BackgroundBrightnessPair pair = BackgroundBrightness(c.scale, StarBackgroundCurve());
    EXPECT_NEAR(pair.b1, c.b1, 1e-6f);
    EXPECT_NEAR(pair.b2, c.b2, 1e-6f);
  }
}

TEST(ShadowFadeStateTest, FadesInAndOutOverTheDuration) {
  struct Step {
    // kUpdate has to stay first: the unused entries of steps are zero-filled and so read as an
    // update with a dt of 0, which ends a case.
    enum Op { kUpdate, kShow, kShowFadedIn, kHide, kHideAtOnce } op;
    float dt;
    float fade;  // after the step
    ShadowFadeState::State state;
  };
  using S = ShadowFadeState;
  struct Case {
    const char* name;
    float duration;
    // Room for six steps; shorter cases leave the rest zeroed.
    Step steps[6];
  } cases[] = {
      {"start faded in over 2 s: full level on the first update",
       2.0f,
       {{Step::kShowFadedIn, 0.0f, 0.0f, S::kFadingIn}, {Step::kUpdate, 0.016f, 1.0f, S::kShown}}},
      {"hidden halfway through the fade in falls back at the same rate",
       2.0f,
       {{Step::kShow, 0.0f, 0.0f, S::kFadingIn},
        {Step::kUpdate, 1.0f, 0.5f, S::kFadingIn},
        {Step::kHide, 0.0f, 0.5f, S::kFadingOut},
        {Step::kUpdate, 0.5f, 0.25f, S::kFadingOut},
        {Step::kUpdate, 0.5f, 0.0f, S::kHidden}}},
      {"a duration of 0 fades in at once",
       0.0f,
       {{Step::kShow, 0.0f, 0.0f, S::kFadingIn},
        {Step::kUpdate, 0.016f, 1.0f, S::kShown},
        {Step::kHide, 0.0f, 1.0f, S::kFadingOut},
        {Step::kUpdate, 0.016f, 0.0f, S::kHidden}}},
      {"a duration that is not finite fades at once",
       std::numeric_limits<float>::infinity(),
       {{Step::kShow, 0.0f, 0.0f, S::kFadingIn}, {Step::kUpdate, 0.016f, 1.0f, S::kShown}}},
      {"hiding at once from shown",
       1.0f,
       {{Step::kShowFadedIn, 0.0f, 0.0f, S::kFadingIn},
        {Step::kUpdate, 0.1f, 1.0f, S::kShown},
        {Step::kHideAtOnce, 0.0f, 1.0f, S::kHidden},
        {Step::kUpdate, 0.1f, 1.0f, S::kHidden}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowFadeState fade(c.duration);
    EXPECT_FALSE(fade.IsActive());
    for (const Step& step : c.steps) {
      // Stops at the first unused entry. A real update with a dt of 0 can therefore not be written
      // as a step.
      if (step.op == Step::kUpdate && step.dt == 0.0f) break;
      switch (step.op) {
        case Step::kUpdate:
          fade.Update(step.dt);
          break;
        case Step::kShow:
          fade.Show(false);
          break;
        case Step::kShowFadedIn:
          fade.Show(true);
          break;
        case Step::kHide:
          fade.Hide(false);
          break;
        case Step::kHideAtOnce:
          fade.Hide(true);
          break;
      }
      // Dividing by a duration of 0 or infinity could yield a value that is not finite, and such a
      // value must not reach the parameter.
      EXPECT_TRUE(std::isfinite(fade.Fade().value));
      // After hiding at once the value stays at 1 although the state is hidden, so the value alone
      // does not tell whether the shadow is shown.
      EXPECT_NEAR(fade.Fade().value, step.fade, 1e-6f);
      EXPECT_EQ(fade.GetState(), step.state);
      EXPECT_EQ(fade.IsActive(), step.state != S::kHidden);
    }
  }
}

TEST(ShadowFadeStateTest, ParameterVersionsMoveOnlyWithTheirValues) {
  ShadowFadeState fade(1.0f);
  fade.Show(true);
  // True means that a parameter changed its value in this update; the level went from 0 to 1 and
  // its version from 1 to 2.
  EXPECT_TRUE(fade.Update(0.1f));
  EXPECT_EQ(fade.Fade().version, 2u);
  // Shown: the level stays, nothing moves.
  EXPECT_FALSE(fade.Update(0.1f));
  EXPECT_EQ(fade.Fade().version, 2u);

  fade.SetCutoff(0.5f);
  // SetCutoff is taken over by the next update, which reports it as a change.
  EXPECT_TRUE(fade.Update(0.1f));
  EXPECT_EQ(fade.Cutoff().value, 0.5f);
  EXPECT_EQ(fade.Cutoff().version, 2u);
  // The current value again: not a change.
  fade.SetCutoff(0.5f);
  EXPECT_FALSE(fade.Update(0.1f));
  EXPECT_EQ(fade.Cutoff().version, 2u);
  // Hiding at once clears the cutoff (a change of its value).
  fade.Hide(true);
  // The state is already hidden, yet the update still passes on the cutoff's change from 0.5 to 0.
  EXPECT_TRUE(fade.Update(0.1f));
  EXPECT_EQ(fade.Cutoff().value, 0.0f);
  EXPECT_EQ(fade.Cutoff().version, 3u);
}

}  // namespace
