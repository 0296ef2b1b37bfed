// The full-screen colour overlay activity: the fade over its duration, its
// blocking and its queries, what it leaves on the overlay each frame, and
// its registration by the lighting module.
#include "game/lighting/colour_overlay_activity.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/activities/activity_type.h"
#include "game/lighting/full_screen_overlay.h"
#include "game/lighting/lighting_module.h"

namespace {

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Seven words: the class key, red, green, blue, alpha, the duration and the fade direction. The
// three colour values differ from each other, so swapped lanes would show in the checks.
struct Block {
  uint32_t words[7];
  Block(float alpha, float duration, bool fadeOut)
      : words{FullScreenColourOverlayActivity::kClassKey,
              Bits(1.0f),
              Bits(0.5f),
              Bits(0.25f),
              Bits(alpha),
              Bits(duration),
              fadeOut ? 1u : 0u} {}
};

// Fading in, the alpha is 0.8 times the elapsed share of the duration; fading out, it is 0.8 times
// the share that is left. After 0.5 s of 2 s that gives 0.8 x 0.25 = 0.2 and 0.8 x 0.75 = 0.6.
TEST(FullScreenColourOverlayActivityTest, FadesTheAlphaOverTheDurationAndBlocksUntilDone) {
  struct Step {
    float dt;
    float alpha;  // of the overlay after the step
    bool blocking;
    float left;
    int32_t done;
  };
  struct Case {
    const char* name;
    float duration;
    bool fadeOut;
    Step steps[3];
  } cases[] = {
      {"no duration: full alpha at once", 0.0f, false, {{0.016f, 0.8f, false, 0.0f, 1}, {1.0f, 0.8f, false, 0.0f, 1}}},
      {"fading out over 2 s",
       2.0f,
       true,
       {{0.5f, 0.6f, true, 1.5f, 0}, {1.5f, 0.0f, false, 0.0f, 1}, {1.0f, 0.0f, false, 0.0f, 1}}},
      {"fading in over 2 s", 2.0f, false, {{0.5f, 0.2f, true, 1.5f, 0}, {3.0f, 0.8f, false, 0.0f, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Block block(0.8f, c.duration, c.fadeOut);
    FullScreenColourOverlayActivity activity(nullptr, block.words, 7);
    FullScreenOverlay overlay(nullptr, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
    EXPECT_EQ(activity.Elapsed(), 0.0f);
    for (const Step& step : c.steps) {
      // The fading-in case lists two steps, and the language fills the third with zeros. A dt of 0
      // therefore marks the end of a case and cannot be used as a real step.
      if (step.dt == 0.0f) break;
      activity.Advance(step.dt, &overlay);
      EXPECT_NEAR(overlay.Colour().Lane(3), step.alpha, 1e-6f);
      EXPECT_EQ(overlay.Colour().Lane(0), 1.0f);
      EXPECT_EQ(overlay.Colour().Lane(1), 0.5f);
      EXPECT_EQ(overlay.Colour().Lane(2), 0.25f);
      EXPECT_EQ(activity.IsBlocking(), step.blocking);
      // GetFloat gives the time left and GetInt turns 1 once it is used up. The 3.0 s step
      // overshoots, so what is left must stop at 0 and not go negative.
      EXPECT_NEAR(activity.GetFloat(), step.left, 1e-6f);
      EXPECT_EQ(activity.GetInt(), step.done);
      // The elapsed time is held at the duration: 0.5 + 3.0 s still counts as 2 s, and with no
      // duration it stays at 0.
      EXPECT_LE(activity.Elapsed(), c.duration);
      // Enabled for the frame, then out after it is drawn.
      EXPECT_EQ(overlay.IsEnabled(), 1);
      EXPECT_EQ(overlay.IsOneShot(), 1);
      // Drawing is what switches a one-shot overlay off. Without this call it would still be
      // enabled at the next step, and the activity would leave the old colour in place.
      overlay.DrawSecondKind(0);
      EXPECT_EQ(overlay.IsEnabled(), 0);
    }
  }
}

// A writer that enabled the overlay first in a frame keeps its colour.
TEST(FullScreenColourOverlayActivityTest, LeavesAColourAlreadyLockedForTheFrame) {
  // Alpha 1 and no duration, so the activity would write 1.0 on its first frame if it were let
  // through. That makes the 0.3 below a clear sign that it was not.
  const Block block(1.0f, 0.0f, false);
  FullScreenColourOverlayActivity activity(nullptr, block.words, 7);
  FullScreenOverlay overlay(nullptr, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
  overlay.SetColour(oVector4(0.0f, 0.0f, 0.0f, 0.3f), 0);
  // Enabling comes after the colour is set, because it is the enabled overlay that keeps its
  // colour for the frame.
  overlay.Enable(1, 1);
  activity.Advance(0.016f, &overlay);
  EXPECT_EQ(overlay.Colour().Lane(3), 0.3f);
  // Without an overlay only the time moves.
  const Block timed(1.0f, 1.0f, false);
  FullScreenColourOverlayActivity alone(nullptr, timed.words, 7);
  // A null overlay is accepted, and the fade's clock runs on without one.
  alone.Advance(0.25f, nullptr);
  EXPECT_EQ(alone.Elapsed(), 0.25f);
  EXPECT_FALSE(alone.Update(0.25f)) << "it never finishes by itself";
}

TEST(FullScreenColourOverlayActivityTest, TheLightingModuleRegistersItUnderItsKey) {
  // Holds only if no earlier test left the module started, so each test that calls StartUp has to
  // end with ShutDown.
  EXPECT_EQ(FindActivityFactory(FullScreenColourOverlayActivity::kClassKey), nullptr);
  LightingModule::StartUp();
  ActivityFactory* factory = FindActivityFactory(0x2EA2F2FBu);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "FullScreenColourOverlayActivity");
  const Block block(1.0f, 2.0f, true);
  Activity* activity = factory->Create(nullptr, block.words, 7);
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "FullScreenColourOverlayActivity");
  // It blocks from its creation, before any frame, because the whole 2 s are still to come.
  EXPECT_TRUE(activity->IsBlocking());
  activity->Destroy();
  LightingModule::ShutDown();
  EXPECT_FALSE(LightingModule::IsStarted());
  // ShutDown must also take the factory out of the registry, or the check at the top would fail on
  // a repeated run in the same process.
  EXPECT_EQ(FindActivityFactory(FullScreenColourOverlayActivity::kClassKey), nullptr);
}

}  // namespace
