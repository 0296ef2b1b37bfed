/*
 * Drives the choice of one star per step and the particle work that follows from it, with small
 * recording fakes in place of the camera, pass and shader globals. SelectStar keeps the best
 * candidate seen through the current view, Simulate uses that choice up while it steps the sets
 * and writes the filter state and globals, and Submit then hands the sets to the pass. The order
 * matters: a Submit without a new successful Simulate only empties the pass.
 */
#include "galaxy/bodyrender/star_texture_generation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/normal_map_filter.h"
#include "engine/renderer/render_pipeline.h"
#include "galaxy/bodyrender/render_services.h"

namespace {

// One camera at the origin looking down +Z, known by the names it is given.
class Views final : public IViewService {
 public:
  // An unknown name returns false and leaves out untouched, which is how the tests make a view
  // unavailable.
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    for (const std::string& name : names) {
      if (name == viewName) {
        *out = camera;
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> names = {"MainView"};
  oMatrix44 camera = oMatrix44::Identity();
};

// Clears are counted apart from the items, so a Submit that was ignored (no clear) can be told
// from one that ran with nothing to draw (one clear).
class Pass final : public IStarTexturePass {
 public:
  void ClearItems() override {
    items.clear();
    ++clears;
  }
  void AddItem(StarParticleSim* set) override { items.push_back(set); }
  void SetWorldRows(const oMatrix44& rows) override { world = rows; }
  std::vector<StarParticleSim*> items;
  int clears = 0;
  oMatrix44 world = oMatrix44::Identity();
};

class Globals final : public IStarTextureGlobals {
 public:
  void SetBurnTextureAvailable(float value) override { burn = value; }
  void SetCameraPosition(const oVector4& value) override { camera = value; }
  void SetStarPosition(const oVector4& value) override { star = value; }
  void SetBillboardUp(const oVector4& value) override { up = value; }
  // Starts at a value that is neither 0 nor 1, so a written 0 differs from no write at all.
  float burn = -1.0f;
  oVector4 camera, star, up;
};

FlowMap EastFlow() {
  // Static because the returned map is built from a pointer to these bytes, which must stay valid
  // after the function returns. The 32 bytes are two rows of 16, filled by repeating one four-byte
  // pixel.
  static std::vector<uint8_t> bytes;
  const uint8_t east[4] = {0, 255, 128, 128};
  bytes.assign(4 * 4 * 2, 0);
  for (size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], east, 4);
  return FlowMap(PixelView{bytes.data(), 16, 4, 2, 4}, nullptr);
}

star_texgen::Config TwoSets() {
  star_texgen::Config config;
  config.targetWidth = 512;
  config.targetHeight = 256;
  for (const char* name : {"Granules", "Spots"}) {
    star_texgen::ParticleSetEntry entry;
    entry.name = name;
    entry.settings.count = 8;
    // Equal bounds leave the speed no range to vary in.
    entry.settings.speedMinimum = entry.settings.speedMaximum = 0.1f;
    config.sets.push_back(entry);
  }
  return config;
}

class StarTextureGenerationTest : public ::testing::Test {
 protected:
  // The filter takes the pipeline's address and targets_ holds the addresses of the other members,
  // so pipeline_ has to be declared before filter_, and the fixture must not be copied or moved.
  StarTextureGenerationTest() : pipeline_(nullptr, nullptr), filter_(&pipeline_) {
    generation_.SetViews(&views_);
    targets_ = {&views_, &filter_, &pass_, &globals_};
  }
  void Select(uint32_t key, float x, float y, float z, float brightness) {
    // The pointer refers to the by-value parameter and is valid for this call only.
    generation_.SelectStar(key, oVector4(x, y, z, 1.0f), &brightness, oMatrix44::Identity(),
                           oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  }

  Views views_;
  Pass pass_;
  Globals globals_;
  RenderPipeline pipeline_;
  NormalMapFilter filter_;
  StarTextureTargets targets_;
  StarTextureGeneration generation_;
};

TEST_F(StarTextureGenerationTest, TheNearestBrightStarInFrontWinsWhateverTheOrder) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    if (nearFirst) Select(1, 0, 0, 5, 1.0f);
    Select(2, 0, 0, 10, 1.0f);
    if (!nearFirst) Select(1, 0, 0, 5, 1.0f);
    EXPECT_TRUE(generation_.IsActive());
    EXPECT_FLOAT_EQ(generation_.SelectedDistance(), 5.0f);
    EXPECT_FLOAT_EQ(generation_.SelectedPosition().Lane(2), 5.0f);
    // Without this step the star at distance 5 from the first round would still be selected in the
    // second, and the reversed order would prove nothing.
    generation_.Simulate(0.1f, targets_);  // consumes the choice
    EXPECT_FALSE(generation_.IsActive());
  }
}

TEST_F(StarTextureGenerationTest, StarsBesideOrBehindTheCameraOrNoBrighterThanTheLimitAreRejected) {
  struct Case {
    const char* what;
    float x, y, z, brightness;
    bool nullBrightness;
  };
  // The limit is exclusive: 0.08 is refused here and 0.0801 is taken at the end. Comparisons with
  // NaN are false, so the NaN case passes only where acceptance asks for a brightness above the
  // limit; a test that rejects values at or below it would let NaN through. A star at the camera
  // has no direction, and its dot product is 0 as well.
  const Case cases[] = {
      {"beside the camera (dot 0)", 5, 0, 0, 1.0f, false},
      {"behind the camera", 0, 0, -5, 1.0f, false},
      {"brightness exactly 0.08", 0, 0, 5, 0.08f, false},
      {"dark", 0, 0, 5, 0.0f, false},
      {"no brightness", 0, 0, 5, 1.0f, true},
      {"at the camera", 0, 0, 0, 1.0f, false},
      {"a NaN brightness", 0, 0, 5, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    const float brightness = c.brightness;
    // Called directly because Select cannot pass a null brightness.
    generation_.SelectStar(1, oVector4(c.x, c.y, c.z, 1.0f), c.nullBrightness ? nullptr : &brightness,
                           oMatrix44::Identity(), oVector4(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(generation_.IsActive()) << c.what;
  }
  // A view the camera service does not know selects nothing.
  generation_.PushViewName("Cockpit");
  Select(1, 0, 0, 5, 1.0f);
  EXPECT_FALSE(generation_.IsActive());
  generation_.PopViewName();
  // Also shows that popping the unknown view made selection work again.
  Select(1, 0, 0, 5, 0.0801f);
  EXPECT_TRUE(generation_.IsActive());
}

TEST_F(StarTextureGenerationTest, ViewNamesStackAndResetToTheMainView) {
  EXPECT_STREQ(generation_.ViewName().Text(), "MainView");
  generation_.PushViewName("A");
  generation_.PushViewName("B");
  EXPECT_STREQ(generation_.ViewName().Text(), "B");
  generation_.PopViewName();
  EXPECT_STREQ(generation_.ViewName().Text(), "A");
  generation_.PopViewName();
  generation_.PopViewName();  // empty: nothing
  EXPECT_STREQ(generation_.ViewName().Text(), "MainView");
  // Leaves one saved name behind, so the reset has to empty the stack as well as restore the
  // current name.
  generation_.PushViewName("C");
  generation_.ResetViewNames();
  EXPECT_STREQ(generation_.ViewName().Text(), "MainView");
  EXPECT_EQ(generation_.SavedViewNames(), 0u);
}

TEST_F(StarTextureGenerationTest, FlowMapsByKeyAndTheCurrentMapFollowsTheSelection) {
  generation_.AddFlowMap(7, EastFlow());
  // If the empty map replaced the first one, the HasColumns check below would fail.
  generation_.AddFlowMap(7, FlowMap());         // a known key: nothing
  generation_.AddFlowMap(8, nullptr, nullptr);  // no flow texture: nothing
  EXPECT_EQ(generation_.FlowMapCount(), 1u);
  Select(7, 0, 0, 5, 1.0f);
  const FlowMap* seven = generation_.CurrentFlowMap();
  ASSERT_NE(seven, nullptr);
  EXPECT_TRUE(seven->HasColumns());
  generation_.Simulate(0.1f, targets_);
  Select(9, 0, 0, 4, 1.0f);  // no map under 9: the current map stays
  EXPECT_EQ(generation_.CurrentFlowMap(), seven);
  generation_.RemoveFlowMap(9);  // unknown: nothing
  EXPECT_EQ(generation_.FlowMapCount(), 1u);
  generation_.RemoveFlowMap(7);
  // The current map is a plain pointer to a stored one, so removing that entry has to null it or
  // it would dangle.
  EXPECT_EQ(generation_.CurrentFlowMap(), nullptr);
  EXPECT_EQ(generation_.FlowMapCount(), 0u);
}

TEST_F(StarTextureGenerationTest, WithoutAStarTheFilterIsOffNoBurnTextureAndThePassDrawsNothing) {
  generation_.CreateParticleSets(TwoSets());
  // Switched on beforehand, so the disabled state below can only come from Simulate.
  filter_.SetEnabled(true);
  generation_.Simulate(0.1f, targets_);
  EXPECT_FALSE(filter_.IsEnabled());
  EXPECT_EQ(globals_.burn, 0.0f);
  EXPECT_FALSE(generation_.IsSubmitPending());
  generation_.Submit(StarTextureGeneration::kStarTexturePassFlags, &pass_);
  EXPECT_EQ(pass_.clears, 1);
  EXPECT_TRUE(pass_.items.empty());
}

TEST_F(StarTextureGenerationTest, ASelectedStarStepsTheSetsAndTheStarTexturePassGetsThemOnce) {
  generation_.CreateParticleSets(TwoSets());
  // A second creation that appended would give four sets.
  generation_.CreateParticleSets(TwoSets());  // made once
  ASSERT_EQ(generation_.Sets().size(), 2u);
  EXPECT_STREQ(generation_.SetNames()[1].Text(), "StarTexGenParticles_Spots");
  generation_.AddFlowMap(3, EastFlow());
  // Camera, star and up vector get different third lanes (-2, 5 and 1), so values sent to the
  // wrong global would be noticed.
  views_.camera.translation = oVector4(0.0f, 0.0f, -2.0f, 1.0f);
  oMatrix44 frame = oMatrix44::Identity();
  frame.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  const float bright = 1.0f;
  generation_.SelectStar(3, frame.translation, &bright, frame, oVector4(0.0f, 0.0f, 1.0f, 0.0f));
  generation_.Simulate(0.25f, targets_);
  EXPECT_TRUE(filter_.IsEnabled());
  EXPECT_EQ(globals_.burn, 0.0f) << "the filter has no output yet";
  EXPECT_TRUE(generation_.IsSubmitPending());
  for (const auto& set : generation_.Sets()) {
    EXPECT_TRUE(set->Drawable());
    EXPECT_EQ(set->InstanceCount(), 8u);
  }
  EXPECT_FLOAT_EQ(globals_.camera.Lane(2), -2.0f);
  EXPECT_FLOAT_EQ(globals_.star.Lane(2), 5.0f);
  EXPECT_FLOAT_EQ(globals_.up.Lane(2), 1.0f);
  EXPECT_FLOAT_EQ(pass_.world.translation.Lane(2), 5.0f);

  generation_.Submit(0x1u, &pass_);  // not the star texture pass
  // Neither bit is enough alone, and the pass is not even cleared. Both together are accepted, and
  // an additional bit such as 0x40 does no harm.
  generation_.Submit(0x20000u, &pass_);
  EXPECT_EQ(pass_.clears, 0);
  generation_.Submit(0x20001u | 0x40u, &pass_);
  ASSERT_EQ(pass_.items.size(), 2u);
  EXPECT_EQ(pass_.items[0], generation_.Sets()[0].get());
  EXPECT_FALSE(generation_.IsSubmitPending());
  // The previous Submit used up the pending step, so this one clears the pass and adds nothing.
  generation_.Submit(0x20001u, &pass_);  // no new step: the list stays empty
  EXPECT_TRUE(pass_.items.empty());

  generation_.Teardown(targets_);
  EXPECT_TRUE(generation_.Sets().empty());
  EXPECT_EQ(generation_.FlowMapCount(), 0u);
  EXPECT_FALSE(filter_.IsEnabled());
}

}  // namespace
