// The shadow light assigner: which directional and spot lights get the
// shadow slots (stars first, spot scores by distance, view angle and
// priority), how a spot slot fades its shadow out before it lets go, how the
// directional range follows the depth the main view sees, and the slots
// made from the shadow settings.
#include "game/lighting/shadow_light_assigner.h"

#include <gtest/gtest.h>

#include "engine/renderer/light_param_object.h"
#include "engine/renderer/spot_light_param_object.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/lighting/location_lights.h"

#include <string>

namespace {

ShadowSettings TwoCascadesAndSpots(uint32_t spots) {
  ShadowSettings settings;
  settings.numFrustums = 2;
  settings.frustums[0].endDistance = 100.0f;
  settings.frustums[1].endDistance = 1000.0f;
  settings.adaptiveCascades = true;
  settings.adaptivePadding = 0.0f;
  settings.adaptiveQuantum = 0.05f;
  settings.adaptiveMinRatio = 0.25f;
  settings.adaptiveTimeStep = 0.5f;
  settings.numSpotShadows = spots;
  return settings;
}

// The location an assigner serves (only its identity matters here).
struct ServedLocation final : ILocationLighting {
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
};

// An assigner with its slots, serving a location whose lights it is handed;
// spot shadows within 100 m (a squared distance of 10000), fading at 0.25
// per second. The lights outlive the assigner, whose slots hold some.
struct AssignerFixture {
  explicit AssignerFixture(uint32_t spotSlots) : assigner(nullptr, &data) {
    assigner.SetDataBytes(sizeof(data));
    // Reads the data; without a rendering service it then waits.
    ReadinessReporter reporter(true);
    EXPECT_FALSE(assigner.ReadinessPhase1(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IRenderingService that isn't bound");
    const ShadowSettings settings = TwoCascadesAndSpots(spotSlots);
    assigner.CreateSlots(&settings);
    assigner.SetServedLocation(&location, 0.0f);
  }
  ShadowLightAssignerData data{10000.0f, 0.25f};
  LocationLights lights;
  ServedLocation location;
  ShadowLightAssigner assigner;
};

TEST(ShadowLightAssignerTest, TheEnabledStarWinsTheDirectionalSlotElseTheFirstDirectionalLight) {
  struct Case {
    const char* name;
    bool starEnabled;
    bool firstCastsShadow;
    bool firstHeld;
    int winner;  // 0 the star, 1 the first directional light, 2 the second
  } cases[] = {
      {"an enabled star", true, true, true, 0},
      {"a star not enabled", false, true, true, 1},
      {"the first casts no shadow", false, false, true, 2},
      {"the first is released", false, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssignerFixture fixture(0);
    StarLightHandle star = fixture.lights.AddStarLight();
    fixture.lights.RankStarLights(c.starEnabled ? 1 : 0);
    LightHandle<DirectionalLightEntry> first = fixture.lights.AddDirectionalLight(c.firstCastsShadow);
    LightHandle<DirectionalLightEntry> second = fixture.lights.AddDirectionalLight(true);
    DirectionalLightEntry* lights[3] = {star->ObjectLight(), first.Get(), second.Get()};
    if (!c.firstHeld) first.Reset();
    fixture.assigner.AssignDirectionalSlots(fixture.lights.StarLights(), fixture.lights.DirectionalLights());
    ASSERT_EQ(fixture.assigner.DirectionalSlots().size(), 1u);
    const DirectionalShadowSlot& slot = *fixture.assigner.DirectionalSlots()[0];
    EXPECT_EQ(fixture.assigner.DirectionalInUse(), 1u);
    EXPECT_EQ(slot.Light(), lights[c.winner]);
    EXPECT_TRUE(slot.Active());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lights[i]->ShadowLight(), i == c.winner ? slot.ShadowLight() : nullptr) << i;
    }
    // The winner lights objects through the slot's shadow-casting object.
    LightRegistrar& registrar = fixture.lights.Registrar();
    bool found = false;
    for (uint32_t i = 0; i < registrar.RegisteredCount(LightRegistrar::kObjects); ++i) {
      found = found || registrar.Registered(LightRegistrar::kObjects, i) == slot.ShadowLight();
      EXPECT_NE(registrar.Registered(LightRegistrar::kObjects, i), lights[c.winner]->FirstLight());
    }
    EXPECT_TRUE(found);
    fixture.assigner.SetServedLocation(nullptr, 0.0f);
    EXPECT_EQ(lights[c.winner]->ShadowLight(), nullptr) << "a new location frees the slot";
  }
}

TEST(ShadowLightAssignerTest, ADirectionalLightOnlyTheSlotHoldsStaysUntilItIsOutranked) {
  AssignerFixture fixture(0);
  LightHandle<DirectionalLightEntry> sun = fixture.lights.AddDirectionalLight(true);
  DirectionalLightEntry* held = sun.Get();
  fixture.assigner.AssignDirectionalSlots(fixture.lights.StarLights(), fixture.lights.DirectionalLights());
  sun.Reset();
  fixture.lights.PurgeDirectionalLights(0.02f);
  ASSERT_EQ(fixture.lights.DirectionalLights().Count(), 1u) << "the slot's handle keeps it";
  fixture.assigner.AssignDirectionalSlots(fixture.lights.StarLights(), fixture.lights.DirectionalLights());
  EXPECT_EQ(fixture.assigner.DirectionalSlots()[0]->Light(), held) << "still a candidate";

  StarLightHandle star = fixture.lights.AddStarLight();
  fixture.lights.RankStarLights(1);
  fixture.assigner.AssignDirectionalSlots(fixture.lights.StarLights(), fixture.lights.DirectionalLights());
  EXPECT_EQ(fixture.assigner.DirectionalSlots()[0]->Light(), star->ObjectLight());
  fixture.lights.PurgeDirectionalLights(0.02f);
  EXPECT_TRUE(fixture.lights.DirectionalLights().IsEmpty()) << "outranked, then purged";
}

// A spot light on the view's forward axis (+Z) at the distance.
LightHandle<SpotLightEntry> SpotAhead(LocationLights& lights, float distance, int32_t priority) {
  LightHandle<SpotLightEntry> spot = lights.AddSpotLight();
  spot->position[2] = distance;
  spot->range = 5.0f;
  spot->shadowPriority = priority;
  return spot;
}

TEST(ShadowLightAssignerTest, SpotScoresWeighDistanceViewAngleAndPriority) {
  struct Case {
    const char* name;
    float aDistance;
    int32_t aPriority;
    float bDistance;
    int32_t bPriority;
    bool bEnabled;
    const char* winner;  // "a", "b" or "none"
  } cases[] = {
      // 40 x 0.125 = 5 against 20 x 0.5 = 10.
      {"priority 3 at 40 m beats priority 1 at 20 m", 20.0f, 1, 40.0f, 3, true, "b"},
      {"nearer at the same priority", 30.0f, 2, 20.0f, 2, true, "b"},
      // Behind the view: k = 2 - cos 180 = 3, 15 x 3 x 0.5 = 22.5 against 20.
      {"behind the view", 40.0f, 1, -15.0f, 1, true, "a"},
      {"priority 0 is never shadowed", 40.0f, 0, 20.0f, 0, true, "none"},
      {"a priority above 3 is no candidate", 60.0f, 3, 5.0f, 4, true, "a"},
      {"beyond the maximum distance", 100.0f, 1, 99.0f, 1, true, "b"},
      {"a disabled light", 90.0f, 1, 10.0f, 1, false, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssignerFixture fixture(1);
    LightHandle<SpotLightEntry> a = SpotAhead(fixture.lights, c.aDistance, c.aPriority);
    LightHandle<SpotLightEntry> b = SpotAhead(fixture.lights, c.bDistance, c.bPriority);
    b->enabled = c.bEnabled ? 1 : 0;
    fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), oMatrix44::Identity(), 0.1f);
    const SpotShadowSlot& slot = *fixture.assigner.SpotSlots()[0];
    const std::string winner = c.winner;
    EXPECT_EQ(slot.Light(), winner == "a" ? a.Get() : winner == "b" ? b.Get() : nullptr);
    EXPECT_EQ(a->hasShadowSlot, winner == "a" ? 1 : 0);
    EXPECT_EQ(b->hasShadowSlot, winner == "b" ? 1 : 0);
    EXPECT_EQ(fixture.assigner.SpotInUse(), winner == "none" ? 0u : 1u);
  }
}

TEST(ShadowLightAssignerTest, ASpotLightLeavingTheCandidatesFadesItsShadowOutBeforeLosingTheSlot) {
  AssignerFixture fixture(1);
  LightHandle<SpotLightEntry> spot = SpotAhead(fixture.lights, 20.0f, 1);
  spot->direction[0] = 0.0f;
  spot->direction[1] = 0.0f;
  spot->direction[2] = 1.0f;
  spot->params.f = 2.0f;
  spot->params.s = 1.5f;
  spot->params.UpdateRange();  // k = 3
  spot->colour[0] = 1.0f;
  const oMatrix44 view = oMatrix44::Identity();
  // Assigned at fade 1, faded in by 0.25 per second over 0.5 s steps.
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.5f);
  const SpotShadowSlot& slot = *fixture.assigner.SpotSlots()[0];
  ASSERT_EQ(slot.Light(), spot.Get());
  EXPECT_FLOAT_EQ(slot.Fade(), 0.875f);
  const SpotLightParamObject& shadow = *slot.ShadowLight();
  EXPECT_FLOAT_EQ(shadow.position.z(), 17.0f) << "moved back by the cone length";
  EXPECT_FLOAT_EQ(shadow.colour.x(), 16.0f) << "times (k + 1)^2";
  EXPECT_FLOAT_EQ(shadow.farRange, 8.0f);
  EXPECT_FLOAT_EQ(shadow.shadowNearDistance, 2.0f) << "cone length plus the handed-through -1";
  ASSERT_EQ(fixture.assigner.CollectShadowObjects().Count(), 1u);
  EXPECT_EQ(fixture.assigner.CollectShadowObjects()[0], &shadow);
  for (int frame = 0; frame < 7; ++frame) {
    fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.5f);
  }
  EXPECT_FLOAT_EQ(slot.Fade(), 0.0f);

  // No longer a candidate: the shadow fades out over 4 s, the slot kept.
  spot->shadowPriority = 0;
  float expected = 0.0f;
  for (int frame = 0; frame < 7; ++frame) {
    SCOPED_TRACE(frame);
    fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.5f);
    expected += 0.125f;
    ASSERT_EQ(slot.Light(), spot.Get());
    EXPECT_FLOAT_EQ(slot.Fade(), expected);
  }
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.5f);
  EXPECT_EQ(fixture.assigner.SpotSlots()[0]->Light(), nullptr) << "freed once fully faded";
  EXPECT_EQ(spot->hasShadowSlot, 0);
  EXPECT_EQ(fixture.assigner.SpotInUse(), 0u);
}

TEST(ShadowLightAssignerTest, ADisabledSpotLightLosesItsSlotAtOnceAndReturnsWithoutAFade) {
  AssignerFixture fixture(1);
  LightHandle<SpotLightEntry> spot = SpotAhead(fixture.lights, 20.0f, 1);
  const oMatrix44 view = oMatrix44::Identity();
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.1f);
  spot->enabled = 0;
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.1f);
  EXPECT_EQ(fixture.assigner.SpotSlots()[0]->Light(), nullptr);
  EXPECT_EQ(spot->hasShadowSlot, 0);
  EXPECT_EQ(spot->offCounter, 0) << "freeing clears the off-counter";
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.1f);
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.1f);
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.1f);
  EXPECT_EQ(spot->offCounter, 2) << "counted up to 2 while off";
  // Back on: the off-counter (1 after this frame's step) shows the shadow
  // at once.
  spot->enabled = 1;
  fixture.assigner.AssignSpotSlots(fixture.lights.SpotLights(), view, 0.1f);
  ASSERT_EQ(fixture.assigner.SpotSlots()[0]->Light(), spot.Get());
  EXPECT_EQ(fixture.assigner.SpotSlots()[0]->Fade(), 0.0f);
}

TEST(ShadowLightAssignerTest, TheDirectionalRangeJumpsOutToAFarHorizonAndShrinksOnlyWhenLongUnneeded) {
  const ShadowCascadeSettings settings = ShadowCascadeSettings::From(TwoCascadesAndSpots(0));
  DirectionalShadowSlot slot(settings);
  slot.UpdateRange(0.1, true, 100.0f);  // the reset frame: target 1
  EXPECT_EQ(slot.Target(), 1.0f);
  // 100 m needs 0.1 of the range, but the target is held for 2 x 0.5 s.
  slot.UpdateRange(0.5, true, 100.0f);
  EXPECT_EQ(slot.Target(), 1.0f);
  slot.UpdateRange(1.0, true, 100.0f);
  EXPECT_EQ(slot.Target(), 1.0f);
  slot.UpdateRange(1.2, true, 100.0f);
  EXPECT_FLOAT_EQ(slot.Target(), 0.25f) << "clamped to the minimum fraction";
  // One Hermite step from rest at u = 0.2 / 0.5: (2u^3 - 3u^2 + 1) x 1 +
  // (3u^2 - 2u^3) x 0.25, moving at (6u^2 - 6u) x 1 + (6u - 6u^2) x 0.25.
  EXPECT_NEAR(slot.Current(), 0.736f, 1e-5f);
  EXPECT_NEAR(slot.Velocity(), -1.08f, 1e-5f);
  slot.UpdateRange(1.8, true, 100.0f);
  EXPECT_FLOAT_EQ(slot.Current(), 0.25f) << "a whole transition time reaches the target";
  EXPECT_EQ(slot.Velocity(), 0.0f);
  EXPECT_FLOAT_EQ(slot.ShadowLight()->splitDistances[1], 250.0f);
  EXPECT_FLOAT_EQ(slot.ShadowLight()->splitDistances[3], 250.0f) << "unused cascades take the last split";

  // A far horizon: 870 m needs 0.9, the target is one step more and the
  // range jumps there at once.
  slot.UpdateRange(2.1, true, 870.0f);
  EXPECT_FLOAT_EQ(slot.Target(), 0.95f);
  EXPECT_FLOAT_EQ(slot.Current(), 0.95f);
  EXPECT_EQ(slot.Velocity(), 0.0f);

  // 810 m needs 0.85: two steps to spare are not enough to shrink.
  slot.UpdateRange(5.0, true, 810.0f);
  slot.UpdateRange(9.0, true, 810.0f);
  EXPECT_FLOAT_EQ(slot.Target(), 0.95f);
  // 100 m: shrinks only once the target has been held for over 1 s.
  slot.UpdateRange(9.5, true, 100.0f);
  EXPECT_FLOAT_EQ(slot.Target(), 0.25f) << "held since 2.1 s";
  slot.UpdateRange(9.6, true, 870.0f);
  EXPECT_FLOAT_EQ(slot.Target(), 0.95f);
  slot.UpdateRange(10.0, true, 100.0f);
  EXPECT_FLOAT_EQ(slot.Target(), 0.95f) << "held only 0.4 s";
  // Without a measured depth the range opens fully.
  slot.UpdateRange(10.1, false, 0.0f);
  EXPECT_EQ(slot.Target(), 1.0f);
}

TEST(ShadowLightAssignerTest, SlotsComeFromTheShadowSettingsAndTakeTheShadowDistance) {
  struct Case {
    const char* name;
    bool settings;
    uint32_t spots;
    size_t directional;
  } cases[] = {{"level 0: no shadows", false, 0, 0}, {"one spot", true, 1, 1}, {"three spots", true, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowLightAssignerData data{1.0f, 1.0f};
    ServedLocation location;
    ShadowLightAssigner assigner(nullptr, &data);
    assigner.SetServedLocation(&location, 300.0f);
    const ShadowSettings settings = TwoCascadesAndSpots(c.spots);
    assigner.CreateSlots(c.settings ? &settings : nullptr);
    EXPECT_EQ(assigner.DirectionalSlots().size(), c.directional);
    EXPECT_EQ(assigner.SpotSlots().size(), c.spots);
    EXPECT_EQ(assigner.CollectShadowObjects().Count(), c.spots);
    if (c.directional == 0) continue;
    EXPECT_FLOAT_EQ(assigner.DirectionalSlots()[0]->ShadowLight()->splitDistances[0], 300.0f);
    assigner.SetShadowDistance(0.0f);
    EXPECT_FLOAT_EQ(assigner.DirectionalSlots()[0]->ShadowLight()->splitDistances[0], 300.0f)
        << "a distance of 0 leaves the split";
    assigner.SetShadowDistance(500.0f);
    EXPECT_FLOAT_EQ(assigner.DirectionalSlots()[0]->ShadowLight()->splitDistances[0], 500.0f);
  }
}

}  // namespace
