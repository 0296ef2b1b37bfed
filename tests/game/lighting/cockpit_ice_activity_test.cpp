// The cockpit ice activity: ramps to its end value and stops, melting or
// freezing, in one frame without a duration, from a frozen start; only one
// runs at a time; and the lighting module registers it under its key.
#include "game/lighting/cockpit_ice_activity.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "game/lighting/lighting_module.h"

namespace {

uint32_t IceBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The six words in the order the activity reads them, the class key first and the two flags as 0
// or 1. The tests declare the block ahead of the activity, so it outlives the activity that was
// given its address.
struct IceBlock {
  uint32_t words[6];
  IceBlock(float duration, bool melting, float minimum, float maximum, bool frozen)
      : words{CockpitIceActivity::kClassKey,
              IceBits(duration),
              melting ? 1u : 0u,
              IceBits(minimum),
              IceBits(maximum),
              frozen ? 1u : 0u} {}
};

TEST(CockpitIceActivityTest, RampsTheIceToItsEndAndStops) {
  struct Case {
    const char* name;
    float duration;
    bool melting, frozen;
    float start;
    std::vector<float> after;  // the ice after each 0.25 s frame; the last one finishes
  };
  // The step is the whole range times dt / duration, whatever the start. Over 1 s a frame adds
  // 0.75 x 0.25 = 0.1875, so 0.25 becomes 0.4375; over 0.5 s it takes off 0.375, so 1.0 becomes
  // 0.625. Without a duration the full 0.75 is applied at once and is not clamped: 0.5 becomes
  // 1.25 or -0.25.
  const Case cases[] = {
      {"freezing over 1 s", 1.0f, false, false, 0.25f, {0.4375f, 0.625f, 0.8125f, 1.0f}},
      {"melting over 0.5 s from frozen", 0.5f, true, true, 0.3f, {0.625f, 0.25f}},
      {"no duration: at once, past the end", 0.0f, false, false, 0.5f, {1.25f}},
      {"melting without a duration", -1.0f, true, false, 0.5f, {-0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Minimum 0.25, maximum 1.0: steps of 0.75 x t / duration.
    const IceBlock block(c.duration, c.melting, 0.25f, 1.0f, c.frozen);
    CockpitIceActivity activity(nullptr, block.words, 6);
    CockpitGlassEffects glass;
    glass.iceScale = c.start;
    glass.condensationScale = 0.5f;
    activity.StartOn(&glass);
    EXPECT_EQ(CockpitIceActivity::Running(), 1);
    // A frozen start replaces the glass's ice with 1.0 and ignores the 0.3 that was there.
    EXPECT_EQ(glass.iceScale, c.frozen ? 1.0f : c.start);
    for (size_t i = 0; i < c.after.size(); ++i) {
      const bool last = i + 1 == c.after.size();
      // True means finished. It depends on the time and not on the ice, which in the cases without
      // a duration never stands at an end value.
      EXPECT_EQ(activity.Advance(0.25f, &glass), last) << i;
      EXPECT_NEAR(glass.iceScale, c.after[i], 1e-6f) << i;
      EXPECT_EQ(glass.state, glass.iceScale < 0.5f ? 2 : 1) << "published each frame";
    }
    EXPECT_TRUE(activity.Done());
    EXPECT_EQ(CockpitIceActivity::Running(), 0) << "stopped when finished";
    const float end = glass.iceScale;
    EXPECT_TRUE(activity.Advance(0.25f, &glass)) << "done: asks to be removed";
    EXPECT_EQ(glass.iceScale, end);
    // Advance has already given up the running count by itself, so this Stop is a second one and
    // must not lower the count again.
    activity.Stop();
    EXPECT_EQ(CockpitIceActivity::Running(), 0) << "never below 0";
  }
}

// The running count is shared by all instances, and IsReadyToStart refuses while another one holds
// it. The refusal names the class in the reporter's text.
TEST(CockpitIceActivityTest, ASecondWaitsUntilTheFirstHasStopped) {
  const IceBlock block(1.0f, false, 0.0f, 1.0f, false);
  CockpitIceActivity first(nullptr, block.words, 6), second(nullptr, block.words, 6);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(first.IsReadyToStart(reporter));
  first.Start();
  EXPECT_FALSE(second.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("CockpitIceActivity"), std::string::npos);
  first.Stop();
  EXPECT_TRUE(second.IsReadyToStart(reporter));
  second.Start();
  {
    // One dropped while running lets the next start.
    CockpitIceActivity dropped(nullptr, block.words, 6);
    second.Stop();
    // Constructing `dropped` did not count as running; only Start does. As `second` stopped just
    // before, the count is 1 here and not 2. No Stop follows, so the 0 after the block comes from
    // the destructor.
    dropped.Start();
    EXPECT_EQ(CockpitIceActivity::Running(), 1);
  }
  EXPECT_EQ(CockpitIceActivity::Running(), 0);
  EXPECT_FALSE(first.IsBlocking());
}

TEST(CockpitIceActivityTest, TheLightingModuleRegistersItUnderItsKey) {
  LightingModule::StartUp();
  // Looked up by the number itself, so a change to the class's constant would not go unnoticed
  // here.
  ActivityFactory* factory = FindActivityFactory(0x55A3A4D0u);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "CockpitIceActivity");
  const IceBlock block(1.0f, false, 0.0f, 1.0f, false);
  Activity* a = factory->Create(nullptr, block.words, 6);
  Activity* b = factory->Create(nullptr, block.words, 6);  // the pool grows past one
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->TypeName(), "CockpitIceActivity");
  a->Destroy();
  b->Destroy();
  LightingModule::ShutDown();
}

}  // namespace
