#include "game/effects/star_trail_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/star_visual.h"

namespace star_trail_system_test {

// A star with three anchors a right angle apart whose arcs all join, its
// trails made through the trail system over a real fragment renderer and
// trail renderer.
struct StarTrailFixture {
  TrailFragmentRenderer fragments{1};
  TrailRenderer renderer{&fragments, nullptr};
  StarTrailSystem system{&fragments, &renderer};
  TrailScene scene;

  StarTrailFixture() {
    fragments.CreateSceneHandler(&scene);
    scene.camera[2] = 100.0f;
  }

  static StarAppearanceRecord Record() {
    StarAppearanceRecord record;
    for (uint32_t i = 0; i < StarAppearanceRecord::kWords; ++i) record.SetFloat(i, static_cast<float>(i) / 100.0f);
    record.SetFloat(star_words::kArcLifeRate, 1.0f);
    return record;
  }

  static void Prepare(StarVisual& visual) {
    const float anchors[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& a : anchors) {
      StarArcAnchor anchor;
      anchor.position = oVector4(a[0], a[1], a[2], 0.0f);
      visual.arcAnchors.push_back(anchor);
    }
    visual.arcSettings.enabled = 1;
    visual.arcSettings.chordMaximum = 1.5f;
    visual.arcSettings.pairChance = 1.0f;
    visual.arcSettings.heightMinimum = visual.arcSettings.heightMaximum = 0.3f;
    visual.featuresReady = 1;
    visual.rebuildFlag = 1;
  }
};

StarVisualSetup VisualSetup() {
  StarVisualSetup setup;
  setup.radius[0] = 10.0;
  setup.starRadius = 10.0;
  return setup;
}

// Each arc's trail is registered with the fragment renderer and added to
// row 0 of the trail renderer, which submits it; it carries the arc's
// points and values and the effect the star's values; a frame draws 72
// vertices a trail; the star's end takes every trail out of both.
TEST(StarTrailSystemTest, AStarsArcTrailsAreRegisteredInRowZeroAndDrawnUntilTheStarGoes) {
  StarTrailFixture f;
  {
    StarVisual visual(StarTrailFixture::Record(), VisualSetup(), nullptr);
    visual.SetStarTrails(&f.system);
    StarTrailFixture::Prepare(visual);
    visual.frame.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
    visual.Update(0.5f);
    const size_t arcs = visual.Arcs().size();
    ASSERT_GE(arcs, 3u);
    EXPECT_EQ(f.fragments.Trails().size(), arcs);
    EXPECT_EQ(f.renderer.Active(0).size(), arcs);

    auto* ref = visual.TrailEffect();
    ASSERT_NE(ref, nullptr);
    StarTrailEffect& effect = ref->effect;
    EXPECT_STREQ(effect.name.Text(), "StarTrail");
    EXPECT_FLOAT_EQ(effect.colour[1], 0.36f * 50.0f);
    EXPECT_FLOAT_EQ(effect.mainColourScale, 1.31f);
    EXPECT_FLOAT_EQ(effect.distortionCoefficients[3], 1.41f);
    EXPECT_FLOAT_EQ(effect.innerTrailColourEdgeFadeOff, 1.25f);
    EXPECT_FLOAT_EQ(effect.fadeInRate, 1.26f);
    EXPECT_FLOAT_EQ(effect.windowEdge, 1.29f);
    EXPECT_EQ(effect.size, 10.0f);
    EXPECT_EQ(effect.transform[12], 5.0f);

    for (size_t i = 0; i < arcs; ++i) {
      const StarArc& arc = visual.Arcs()[i];
      StarTrailHandle* handle = arc.trail;
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(handle->handle.row, 0u);
      EXPECT_EQ(handle->handle.trail->effect, &effect);
      const StarGlowTrail& t = handle->trail;
      EXPECT_EQ(t.start[0], arc.start.x());
      EXPECT_EQ(t.end[1], arc.end.y());
      EXPECT_EQ(t.middle[2][2], arc.shape[2].z());
      EXPECT_FLOAT_EQ(t.margin, 1.08f);
      EXPECT_FLOAT_EQ(t.middleWidth, 1.21f);
      EXPECT_EQ(t.phase, arc.life.x() / arc.initialLife.x());
      EXPECT_GE(t.randomScale, 0.9f);
      EXPECT_LE(t.randomScale, 1.1f);
    }

    effect.passFlags = 1;
    f.renderer.ScenePass(&f.scene, true, nullptr);
    ASSERT_NE(f.fragments.Handler(&f.scene), nullptr);
    EXPECT_EQ(f.fragments.Handler(&f.scene)->submissions.size(), arcs);
    f.fragments.PrepareFrame();
    uint32_t vertices = 0;
    for (const TrailDraw& draw : f.fragments.DrawPass(&f.scene, 1, 0, 1)) {
      EXPECT_EQ(draw.effect, &effect);
      vertices += draw.vertexCount;
    }
    EXPECT_EQ(vertices, 72u * arcs);
    f.fragments.EndFrame();
    f.fragments.ClearSubmissions();
  }
  EXPECT_TRUE(f.fragments.Trails().empty());
  EXPECT_TRUE(f.renderer.Active(0).empty());
}

// Without a fragment renderer no trail is made; the star does without.
TEST(StarTrailSystemTest, WithoutAFragmentRendererTheArcsHaveNoTrails) {
  StarTrailSystem system{nullptr, nullptr};
  StarVisual visual(StarTrailFixture::Record(), VisualSetup(), nullptr);
  visual.SetStarTrails(&system);
  StarTrailFixture::Prepare(visual);
  visual.Update(0.5f);
  EXPECT_FALSE(visual.Arcs().empty());
  EXPECT_TRUE(visual.TrailHandles().empty());
  for (const StarArc& arc : visual.Arcs()) EXPECT_EQ(arc.trail, nullptr);
}

// When the fragment renderer goes with the pipeline, the trails made over
// it leave row 0 and keep no registration (the star can still take them
// back); trails made afterwards are registered with the new one.
TEST(StarTrailSystemTest, TrailsMadeBeforeTheFragmentRendererGoesLeaveTheRowAndLaterOnesUseTheNewOne) {
  auto first = std::make_unique<TrailFragmentRenderer>(1);
  TrailFragmentRenderer second{1};
  TrailRenderer renderer{nullptr, nullptr};
  StarTrailSystem system{first.get(), &renderer};
  StarTrailEffectRef* effect = system.CreateEffect(IStarTrails::kEffectName, IStarTrails::kEffectGroup);
  ASSERT_NE(effect, nullptr);
  StarTrailHandle* early = system.AddTrail(effect, 0.1f, 1.0f);
  ASSERT_NE(early, nullptr);
  EXPECT_NE(early->handle.trail, nullptr);
  EXPECT_EQ(first->Trails().size(), 1u);
  EXPECT_EQ(renderer.Active(0), std::vector<TrailHandle*>{&early->handle});

  system.SetFragments(first.get());  // the same one: nothing changes
  EXPECT_EQ(renderer.Active(0).size(), 1u);
  first.reset();
  system.SetFragments(&second);
  EXPECT_EQ(early->handle.trail, nullptr);
  EXPECT_TRUE(renderer.Active(0).empty());

  StarTrailHandle* late = system.AddTrail(effect, 0.2f, 1.0f);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(second.Trails().size(), 1u);
  EXPECT_EQ(renderer.Active(0), std::vector<TrailHandle*>{&late->handle});
  EXPECT_EQ(system.LiveTrails().size(), 2u);
  system.RemoveTrail(early);
  system.RemoveTrail(late);
  EXPECT_TRUE(second.Trails().empty());
  EXPECT_TRUE(renderer.Active(0).empty());
  EXPECT_TRUE(system.LiveTrails().empty());
  system.DestroyEffect(effect);
}

}  // namespace star_trail_system_test
