// Feature quality levels read from the configuration, and the render
// feature set that selects and applies them.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/depth_of_field.h"
#include "engine/graphics/graphics_options.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/quality_name_table.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/texture_budget_edge.h"
#include "engine/renderer/render_pipeline.h"
#include "graphics_test_support.h"
#include "src/core/o3d/o3d_format.h"

namespace graphics_test {
namespace {

// Plays the owner and the three targets it hands out, so everything the feature set pushes outward
// ends up in one object. Each getter returns this object itself, and the setters only store what
// they are given.
class RecordingOwner final : public RenderFeatureOwner,
                             public IPlanetQualityTarget,
                             public IBeamLightTarget,
                             public ISwitchTarget {
 public:
  virtual ~RecordingOwner() = default;
  void RequestPipelineRebuild() override { ++rebuilds; }
  IPlanetQualityTarget* GetStarRendererA() override { return this; }
  IBeamLightTarget* GetBeamRenderer() override { return this; }
  ISwitchTarget* GetSpaceMistTarget() override { return this; }
  // Only the first element of the red row is kept, which is enough to tell the configured 0.5 from
  // the start value -1.
  void ApplyGuiColourMatrix(const oVector4 rows[3]) override { guiRed = rows[0].x(); }
  bool* ParticleSettingsChangedFlag() override { return &particlesChanged; }
  void BroadcastShadowQuality(int32_t quality) override { shadowBroadcasts.push_back(quality); }
  // The size of the final output. It differs from each size passed to ResizeTargets, so the
  // presentation width of 800 can only have come from here.
  bool GetOutputSize(uint32_t& width, uint32_t& height) override {
    width = 800;
    height = 600;
    return true;
  }
  void SetTextureSize(uint32_t size) override { planetTexture = size; }
  void SetAtmosphereSteps(uint32_t steps) override { atmosphereSteps = steps; }
  void SetCloudsEnabled(bool on) override { clouds = on; }
  void SetBeamLightsEnabled(bool on) override { beamLights = on ? 1 : 0; }
  void SetSwitch(bool on) override { mist = on ? 1 : 0; }

  int rebuilds = 0;
  float guiRed = -1.0f;
  bool particlesChanged = false;
  std::vector<int32_t> shadowBroadcasts;
  uint32_t planetTexture = 0, atmosphereSteps = 0;
  bool clouds = false;
  // Three states: -1 for never called, 0 for switched off and 1 for switched on. A plain bool
  // could not tell an untouched target from one that was turned off.
  int beamLights = -1, mist = -1;
};

class RecordingTrail final : public ITrailTarget {
 public:
  virtual ~RecordingTrail() = default;
  void SetTrailSwitch(uint32_t index, bool on) override { switches[index] = on; }
  void SetLifetimeMultiplier(float m) override { lifetime = m; }
  void SetRayMarchSteps(int32_t steps) override { rayMarch = steps; }
  void SetDistanceLevels(const std::vector<TrailDistanceLevel>& levels) override { distances = levels; }
  // The switches start on, so a false can only come from a SetTrailSwitch call.
  bool switches[4] = {true, true, true, true};
  float lifetime = 0;
  int32_t rayMarch = 0;
  std::vector<TrailDistanceLevel> distances;
};

// Starts both values at -1, which lets a test show that a cone target was never called at all.
class RecordingCone final : public ILightConeTarget {
 public:
  virtual ~RecordingCone() = default;
  void SetEnabled(bool on) override { enabled = on ? 1 : 0; }
  void SetVolumetric(bool on) override { volumetric = on ? 1 : 0; }
  int enabled = -1, volumetric = -1;
};

// Below each feature, every child element is one quality level, and its position gives the level
// number; the tag name is free. The tests address levels by that position, so inserting or
// reordering children changes what they check. Several values lie outside the accepted range or
// are left out, to exercise limits and defaults. Environment and FX are composites: their levels
// list other features by name, each with the level it should get.
const char* const kConfiguration =
    "<GraphicsConfig>"
    "<Planets><Low><LocalisationName>$LOW;</LocalisationName><TextureSize>512</TextureSize>"
    "<AtmosphereSteps>4</AtmosphereSteps><WorkPerFrame>8</WorkPerFrame></Low>"
    "<High><TextureSize>2048</TextureSize><CloudsEnabled>true</CloudsEnabled><WorkPerFrame>9000</WorkPerFrame></High>"
    "</Planets>"
    "<SSAO><a><Enabled>false</Enabled></a><b><Enabled>true</Enabled><Scale>2.5</Scale>"
    "<NumDownsamples>1</NumDownsamples></b></SSAO>"
    "<GUIColour><x><MatrixRed>0.5, 0, 0</MatrixRed></x></GUIColour>"
    "<LightCones><x><Enabled>1</Enabled></x><y><Enabled>0</Enabled><Volumetric>1</Volumetric></y></LightCones>"
    "<Trails><t><EnableWeaponTrails>false</EnableWeaponTrails><Level_0><Distance>0</Distance>"
    "<UpdateRateRcp>50</UpdateRateRcp></Level_0><Level_2><Distance>9</Distance></Level_2></t>"
    "<u><Level_0><Distance>100</Distance><UpdateRateRcp>0</UpdateRateRcp></Level_0>"
    "<Level_1><Distance>200</Distance></Level_1></u></Trails>"
    "<Beams><a><EnableBeamLights>false</EnableBeamLights></a><b/></Beams>"
    "<Bloom><off><Method>Off</Method></off><lo><Method>lowpasscount</Method><LumBasedThreshold>true</LumBasedThreshold>"
    "</lo><none><GlareScale>3</GlareScale></none></Bloom>"
    "<Debris><a><DebrisLimit>20000</DebrisLimit></a><b><DebrisLimit>5</DebrisLimit></b><c/></Debris>"
    "<DamageDecals><x><Enabled>true</Enabled></x></DamageDecals>"
    "<ParticleEffects><a><AllowedEffects><Item>Sparks</Item><Item></Item><Item>Smoke</Item></AllowedEffects></a>"
    "<b/></ParticleEffects>"
    "<Envmap><a><TextureSize>128</TextureSize></a><b><TextureSize>256</TextureSize><NumMips>5</NumMips></b></Envmap>"
    "<Environment><Low><Item><Feature>planets</Feature><QualitySetting>0</QualitySetting></Item>"
    "<Item><Feature>GUIColour</Feature><QualitySetting>0</QualitySetting></Item></Low>"
    "<High><Item><Feature>Planets</Feature><QualitySetting>9</QualitySetting></Item>"
    "<Item><Feature>Envmap</Feature><QualitySetting>1</QualitySetting></Item></High></Environment>"
    "<FX><a><Item><Feature>Bloom</Feature><QualitySetting>1</QualitySetting></Item></a>"
    "<b><Item><Feature>Debris</Feature><QualitySetting>1</QualitySetting></Item></b></FX>"
    "</GraphicsConfig>";

// Members are destroyed in reverse order, so the feature set goes first, while the owner and the
// data it was given pointers to are still alive. Keep it declared last.
class FeatureSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = kConfiguration;
    // The text has to be loaded before Init, because Init builds the level records from this data.
    // The null first argument means that these tests run without a device.
    ASSERT_TRUE(data.LoadFromText(text.data(), text.size()));
    ASSERT_TRUE(set.Init({nullptr, 640, 360, &data}));
  }

  RecordingOwner owner;
  LightData data{oStringA("x"), nullptr};
  RenderFeatureSet set{&owner};
};

// Reads the records straight after Init, with no level selected by the test, so what is checked is
// the parsing alone.
TEST_F(FeatureSetTest, LevelRecordsFollowTheirChildrenAndClamps) {
  const auto& bloom = set.bloom.Levels();
  ASSERT_EQ(bloom.size(), 3u);
  EXPECT_EQ(bloom[0].method, 2u);
  EXPECT_EQ(bloom[1].method, 1u) << "compared without case";
  EXPECT_EQ(bloom[2].method, 2u) << "no Method gives 2";
  const auto& debris = set.debris.Levels();
  ASSERT_EQ(debris.size(), 3u);
  // The limit is kept within 100..5000: 20000 becomes 5000, 5 becomes 100, and a level without the
  // element also ends at 100.
  EXPECT_EQ(debris[0].debrisLimit, 5000u);
  EXPECT_EQ(debris[1].debrisLimit, 100u);
  EXPECT_EQ(debris[2].debrisLimit, 100u);
  const auto& trails = set.trails.Levels();
  ASSERT_EQ(trails.size(), 2u);
  ASSERT_EQ(trails[0].distances.size(), 1u) << "Level_0 and Level_2 only: one distance level";
  // A distance of 0 is raised to 0.0001.
  EXPECT_EQ(trails[0].distances[0].distance, 0.0001f);
  // The rate is kept within 2..20, so the configured 50 becomes 20 and the 0 in the next level
  // becomes 2.
  EXPECT_EQ(trails[0].distances[0].updateRateRcp, 20);
  ASSERT_EQ(trails[1].distances.size(), 2u);
  EXPECT_EQ(trails[1].distances[0].updateRateRcp, 2);
  EXPECT_EQ(trails[1].distances[1].updateRateRcp, 2) << "absent gives 2";
  EXPECT_EQ(set.particleEffects.Levels()[0].allowedEffects.size(), 2u) << "empty items are left out";
  EXPECT_STREQ(set.planets.GetLevelName(0).Text(), "$LOW;");
  // The High level has no LocalisationName, which gives an empty text rather than an error.
  EXPECT_STREQ(set.planets.GetLevelName(1).Text(), "");
  EXPECT_EQ(set.ssao.Levels()[1].settings.Scale, 2.5f);
  // The first SSAO level sets only Enabled, so this 4 is the default that remains when the element
  // is absent.
  EXPECT_EQ(set.ssao.Levels()[0].settings.MaxPrevFrames, 4);
}

// Item names are resolved to feature pointers during Init. The configuration writes "planets" in
// one level and "Planets" in the other, and both reach the same feature; a name that does not
// resolve drops its item without failing the level.
TEST_F(FeatureSetTest, CompositeItemsResolveListedFeaturesAndClamp) {
  const auto& levels = set.environment.Levels();
  ASSERT_EQ(levels.size(), 2u);
  ASSERT_EQ(levels[0].items.size(), 1u) << "GUIColour is not listed and is skipped";
  EXPECT_EQ(levels[0].items[0].feature, &set.planets);
  ASSERT_EQ(levels[1].items.size(), 2u);
  EXPECT_EQ(levels[1].items[0].level, 1u) << "QualitySetting 9 of a two-level feature";
  EXPECT_EQ(set.Features().size(), 16u);
  EXPECT_EQ(set.Features()[14], &set.environment);
}

// GUIColour and Space Mist Effect exist as features but are not in the searchable list, so looking
// them up gives null just as an unknown name does. "SSA" shows that a prefix is not enough.
TEST_F(FeatureSetTest, FindFeatureListsSixteenByWholeNameWithoutCase) {
  struct Case {
    const char* name;
    RenderFeature* found;
  };
  const Case cases[] = {
      {"ssao", &set.ssao}, {"SSAO", &set.ssao}, {"fx", &set.fx}, {"GUIColour", nullptr}, {"Space Mist Effect", nullptr},
      {"SSA", nullptr},    {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set.FindFeature(c.name), c.found);
  }
}

TEST_F(FeatureSetTest, SetLevelClampsAndLevellessFeaturesStayPut) {
  // Planets has two levels, so 7 is cut to 1. The setter also pushes the level's values to the
  // planet target at once, without waiting for UpdateFrame.
  set.planets.SetLevel(7);
  EXPECT_EQ(set.planets.GetLevel(), 1);
  EXPECT_EQ(owner.planetTexture, 2048u);
  EXPECT_TRUE(owner.clouds);
  // The budget edge is read through a free function, not through the set, so it is shared state
  // that the last applied planets level decides: 9000 becomes 4096, and later 8 becomes 32.
  EXPECT_EQ(GetTextureBudgetEdge(), 4096u) << "WorkPerFrame limited to 32..4096";
  set.planets.SetLevel(0);
  EXPECT_EQ(GetTextureBudgetEdge(), 32u);
  EXPECT_EQ(owner.atmosphereSteps, 4u);
  // Materials has no levels in this configuration: nothing changes.
  set.materials.SetLevel(3);
  EXPECT_EQ(set.materials.GetLevel(), 0);
  // Composites: past the levels nothing changes.
  set.environment.SetLevel(1);
  EXPECT_EQ(set.environment.GetLevel(), 1);
  // Unlike a plain feature, a composite ignores a number past its end instead of cutting it to the
  // last level. Envmap's level 1 is what the earlier switch to Environment level 1 gave it.
  set.environment.SetLevel(5);
  EXPECT_EQ(set.environment.GetLevel(), 1);
  EXPECT_EQ(set.envmap.GetLevel(), 1);
}

// Shows that a composite is not a lock on its items. After FX has set Debris to 1, Debris can be
// changed on its own, and asking FX for the level it already has does not put the 1 back.
TEST_F(FeatureSetTest, CompositeAppliesItsItemsOnlyWhenItsLevelChanges) {
  set.fx.SetLevel(1);
  EXPECT_EQ(set.debris.GetLevel(), 1);
  set.debris.SetLevel(0);
  set.fx.SetLevel(1);
  EXPECT_EQ(set.debris.GetLevel(), 0) << "the same level again applies nothing";
  // Debris level 0 was configured as 20000 and limited to 5000, so this also shows which level is
  // in effect.
  EXPECT_EQ(set.GetDebrisLimit(), 5000u);
}

// Follows levels on their way out to registered objects and to the owner. Registration comes first
// here, because the checks are about what SetLevel pushes to targets that are already known.
TEST_F(FeatureSetTest, TargetsGetTheirLevels) {
  RecordingTrail trail;
  RecordingCone older, newer;
  set.RegisterTrailTarget(&trail);
  set.RegisterLightConeTarget(&older);
  set.RegisterLightConeTarget(&newer);
  set.trails.SetLevel(0);
  // EnableWeaponTrails is the switch with index 2; index 0 is not mentioned in the configuration
  // and stays on.
  EXPECT_FALSE(trail.switches[2]);
  EXPECT_TRUE(trail.switches[0]);
  // The level gives no ray march steps, so the target receives the default of 4.
  EXPECT_EQ(trail.rayMarch, 4);
  EXPECT_EQ(trail.distances.size(), 1u);
  set.lightCones.SetLevel(1);
  EXPECT_EQ(newer.enabled, 0);
  EXPECT_EQ(newer.volumetric, 1);
  EXPECT_EQ(older.enabled, -1) << "only the newest light cone target";
  // No test code sets a beam level: the first Beams level has its lights off, and Init already
  // passed that on.
  EXPECT_EQ(owner.beamLights, 0) << "the beam renderer got the current level when bound";
  EXPECT_EQ(owner.mist, 1) << "Space Mist Effect set to On by Init";
  set.particleEffects.SetLevel(1);
  // The owner hands out a pointer to its flag, and the feature raises the flag through it. Nothing
  // in this test clears it again.
  EXPECT_TRUE(owner.particlesChanged);
  set.guiColour.SetLevel(0);
  EXPECT_EQ(owner.guiRed, 0.5f);
  // The red row is 0.5, 0, 0, so an input of pure red gives 1 * 0.5.
  EXPECT_EQ(set.TransformGuiColour(1, 0, 0).x(), 0.5f);
  set.UnregisterTrailTarget(&trail);
  // Level 1 has two distance levels. The trail still holds the one from level 0, which proves that
  // it is no longer called.
  set.trails.SetLevel(1);
  EXPECT_EQ(trail.distances.size(), 1u);
}

// A rebuild can be requested in two ways: at once, when applying options changes the anti-aliasing
// mode, and on the next UpdateFrame, when the flags differ from those of the frame before. The
// test keeps the two apart by counting after each step.
TEST_F(FeatureSetTest, OptionsSetFlagsAndTheNextFrameRequestsARebuild) {
  uint32_t counts[QualityOptions::kFeatureCount] = {2, 2, 0, 2, 0, 3, 2, 0, 2, 2, 0, 0};
  QualityOptions options = QualityOptions::FromLevelCounts(counts);
  options.bloomLevel = 0;
  // Settles the flags left by Init first, so that the counts below reflect only the options.
  set.UpdateFrame(false);
  const int before = owner.rebuilds;
  set.ApplyGraphicsOptions(options);
  EXPECT_EQ(set.Flags() & RenderFeatureSet::kFlagBloomOff, RenderFeatureSet::kFlagBloomOff);
  EXPECT_EQ(set.Flags() & RenderFeatureSet::kFlagSsaoDisabled, 0u) << "SSAO level 1 is enabled";
  // The level's values and resolution reach the node.
  ASSERT_NE(set.GetSsaoNode(0), nullptr);
  EXPECT_EQ(set.GetSsaoNode(0)->settings.Scale, 2.5f);
  EXPECT_EQ(set.GetSsaoNode(0)->settings.FilterAspect, 1.0f);
  EXPECT_EQ(set.GetSsaoNode(0)->RequestedResolution(), 1u);
  EXPECT_EQ(owner.rebuilds, before + 1) << "AAMode 1 replaced the start value 5";
  set.UpdateFrame(false);
  EXPECT_EQ(owner.rebuilds, before + 2) << "flag 0x1 changed since the last frame";
  // From here on the count is the base for the second round of options.
  const int afterBloom = owner.rebuilds;
  set.UpdateFrame(false);
  EXPECT_EQ(owner.rebuilds, afterBloom) << "no change, no rebuild";
  // Turning blur off sets 0x2 while leaving the "off" bloom level clears 0x1. Both bits change,
  // yet the next frame asks for a single rebuild, since it compares the flags as a whole.
  options.blurEnabled = false;
  options.bloomLevel = 1;
  set.ApplyGraphicsOptions(options);
  EXPECT_EQ(set.Flags() & 0x3u, 0x2u);
  set.UpdateFrame(false);
  EXPECT_EQ(owner.rebuilds, afterBloom + 1);
  EXPECT_TRUE(set.GetBlurNode(0)->Disabled());
  EXPECT_EQ(set.GetBloomNode(0)->Method(), BloomEffectNode::kLowPassCount);
  EXPECT_TRUE(set.GetBloomNode(0)->LumBasedThreshold);
  // The options were applied twice with the same shadow level, but the owner heard of it once.
  EXPECT_EQ(owner.shadowBroadcasts, std::vector<int32_t>{3});
}

TEST_F(FeatureSetTest, EachFrameGivesBothEyeViewsTheBloomMethodOfTheLevelAndTheBlurSwitch) {
  uint32_t counts[QualityOptions::kFeatureCount] = {2, 2, 0, 2, 0, 3, 2, 0, 2, 2, 0, 0};
  // View 0 has its nodes already; this call adds those of view 1, the second eye.
  set.CreateViewPostNodes(1, 640, 360);
  struct Case {
    uint32_t bloomLevel;  // "off", "lo", "none" (no Method child)
    bool blurEnabled;
    int32_t method;
    bool lumBased;
    float glareScale;  // the level's value (0 where it gives none)
  };
  // The order matters, because the same nodes are reused. Bloom goes on, off, off with a glare
  // scale of 3, then on again, so a value left over from an earlier row would show, such as a 3 in
  // the last one.
  const Case cases[] = {
      {1, true, BloomEffectNode::kLowPassCount, true, 0.0f},
      {0, false, BloomEffectNode::kOff, false, 0.0f},
      {2, true, BloomEffectNode::kOff, false, 3.0f},
      {1, false, BloomEffectNode::kLowPassCount, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bloomLevel);
    QualityOptions options = QualityOptions::FromLevelCounts(counts);
    options.bloomLevel = c.bloomLevel;
    options.blurEnabled = c.blurEnabled;
    set.ApplyGraphicsOptions(options);
    // Applying the options is not enough for this check; it is the frame update that carries the
    // method, the values and the blur switch to the nodes of both views.
    set.UpdateFrame(false);
    for (uint32_t view = 0; view < 2; ++view) {
      ASSERT_NE(set.GetBloomNode(view), nullptr);
      EXPECT_EQ(set.GetBloomNode(view)->Method(), c.method);
      EXPECT_EQ(set.GetBloomNode(view)->LumBasedThreshold, c.lumBased);
      EXPECT_EQ(set.GetBloomNode(view)->GlareScale, c.glareScale);
      ASSERT_NE(set.GetBlurNode(view), nullptr);
      EXPECT_EQ(set.GetBlurNode(view)->Disabled(), !c.blurEnabled);
    }
  }
  // Flag 0x1 forces "Off" whatever the level says.
  set.flags |= RenderFeatureSet::kFlagBloomOff;
  set.UpdateFrame(false);
  EXPECT_EQ(set.GetBloomNode(0)->Method(), BloomEffectNode::kOff);
}

TEST_F(FeatureSetTest, StereoLayoutsAndShadowBlocks) {
  struct Case {
    int32_t mode;
    bool alternate;
    int32_t layout;
  };
  // Mode 1 picks 6 or 5 by the alternate switch, mode 2 gives 3, and modes 3 and 4 give 9. Mode 0
  // keeps what was there, so its row depends on the 9 from the row before it and has to stay last.
  const Case cases[] = {{1, true, 6}, {1, false, 5}, {2, true, 3}, {3, true, 9}, {4, true, 9}, {0, true, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set before SetStereoMode, which reads it while choosing the layout; the first row would not
    // reach 6 otherwise.
    set.stereoAltLayout = c.alternate;
    set.SetStereoMode(c.mode);
    EXPECT_EQ(set.StereoOutput()->Layout(), c.layout) << "mode 0 leaves the layout";
  }
  // The results point into the loaded data and are not copies, so the data has to outlive whoever
  // holds them. Only indexes 0 to 3 are valid; both sides beyond that give null.
  EXPECT_EQ(set.GetShadowSettings(0), &data.shadows[0]);
  EXPECT_EQ(set.GetShadowSettings(3), &data.shadows[3]);
  EXPECT_EQ(set.GetShadowSettings(4), nullptr);
  EXPECT_EQ(set.GetShadowSettings(-1), nullptr);
}

TEST_F(FeatureSetTest, ViewObjectsSizesChargesAndRelease) {
  set.CreateViewPostNodes(1, 640, 360);
  set.CreateViewPostNodes(2, 320, 180);
  EXPECT_NE(set.GetSsaoNode(1), nullptr);
  EXPECT_EQ(set.GetSsaoNode(2), nullptr) << "the Aux view gets HDR only";
  EXPECT_NE(set.HdrNode(2), nullptr);
  // The first size goes to SSAO, the second to blur and anti-aliasing and the third to the Aux
  // view's HDR node. The final 77 is the format that the HDR node of view 0 reports.
  set.ResizeTargets(640, 360, 1280, 720, 256, 256, 38, 77);
  EXPECT_EQ(set.HdrNode(2)->Width(), 256u);
  EXPECT_EQ(set.HdrNode(0)->Format(), 77u);
  EXPECT_EQ(set.GetSsaoNode(0)->Width(), 640u);
  EXPECT_EQ(set.GetSsaoNode(0)->Height(), 360u);
  EXPECT_EQ(set.GetSsaoNode(0)->configured.width, 640u);
  EXPECT_EQ(set.GetSsaoNode(0)->configured.formats[0], uint32_t{o3dFormat_B8G8R8A8un_sRGB_In8});
  // Both eye views point at the same parameter binding, so a change made through one node is seen
  // by the other.
  EXPECT_EQ(set.GetSsaoNode(0)->Parameters(), set.SsgiBinding()) << "the views share one binding";
  EXPECT_EQ(set.GetSsaoNode(1)->Parameters(), set.SsgiBinding());
  EXPECT_EQ(set.GetBlurNode(0)->configured.width, 1280u);
  // The presentation width comes from the owner's output size, not from the arguments of
  // ResizeTargets.
  EXPECT_EQ(set.Presentation()->Width(), 800u);
  // The anti-aliasing nodes follow the second size (without a device the
  // MLAA node makes no edge targets: the graphics manager's tests draw).
  ASSERT_NE(set.MlaaNode(0), nullptr);
  EXPECT_EQ(set.MlaaNode(0)->configured.width, 1280u);
  EXPECT_EQ(set.MlaaNode(0)->configured.height, 720u);
  EXPECT_EQ(set.MlaaNode(0)->EdgeTextureA(), nullptr);
  EXPECT_EQ(set.MlaaNode(0)->Binding(), set.MlaaBinding());
  ASSERT_NE(set.SmaaNode(0), nullptr);
  EXPECT_EQ(set.SmaaNode(0)->configured.width, 1280u);
  EXPECT_EQ(set.SmaaNode(0)->configured.height, 720u);
  EXPECT_EQ(set.SmaaNode(0)->EdgeTexture(), nullptr);
  EXPECT_EQ(set.SmaaNode(0)->Binding(), set.SmaaBinding());
  ASSERT_NE(set.FxaaNode(0), nullptr);
  EXPECT_EQ(set.FxaaNode(0)->configured.width, 1280u);
  // The time step is handed on to the HDR nodes, where it is read back below as the frame time
  // delta.
  set.Advance(0.02f);
  // Without a device the nodes make no targets (the graphics manager's
  // tests draw).
  EXPECT_EQ(set.SsaoCharge(0).Amount(), set.GetSsaoNode(0)->TargetMemory());
  // The Aux view has no SSAO node, so nothing is charged for it.
  EXPECT_EQ(set.SsaoCharge(2).Amount(), 0u);
  EXPECT_EQ(set.HdrNode(0)->FrameTimeDelta(), 0.02f);
  // Mode 3 selects the MLAA node and mode 5 has no node at all. A valid mode also gives null while
  // its view has no nodes, as view 1 shows before the next call creates them.
  EXPECT_EQ(set.AntiAliasNodeForMode(0, 3), set.MlaaNode(0));
  EXPECT_EQ(set.MlaaNode(0)->stepCount, 4);
  EXPECT_EQ(set.MlaaNode(0)->edgeThreshold, 0.05f);
  EXPECT_EQ(set.AntiAliasNodeForMode(0, 5), nullptr);
  EXPECT_EQ(set.AntiAliasNodeForMode(1, 1), nullptr) << "view 1's are made by CreateAntiAliasNodes";
  set.CreateAntiAliasNodes(100, 50);
  ASSERT_NE(set.SmaaNode(1), nullptr);
  EXPECT_EQ(set.SmaaNode(1)->Binding(), set.SmaaBinding()) << "the views share one binding";
  EXPECT_EQ(set.SmaaNode(1)->Binding(), set.SmaaNode(0)->Binding());
  ASSERT_NE(set.MlaaNode(1), nullptr);
  EXPECT_EQ(set.MlaaNode(1)->Binding(), set.MlaaBinding()) << "one binding for the views' MLAA nodes";

  EXPECT_NE(set.FindOrCreateCached("bloomTargets"), nullptr);
  // The first call creates the object and later calls with the same name return it, so the name is
  // the identity. A null name creates nothing.
  EXPECT_EQ(set.FindOrCreateCached("bloomTargets"), set.FindOrCreateCached("bloomTargets"));
  EXPECT_EQ(set.FindOrCreateCached(nullptr), nullptr);
  EXPECT_EQ(set.GetViewValue(2), 0.0f);
  // After this the getters return null instead of old pointers, so nodes fetched earlier must not
  // be used any more.
  set.ReleaseTargets();
  EXPECT_EQ(set.HdrNode(0), nullptr);
  EXPECT_EQ(set.QualityNames(), nullptr);
  set.ReleaseTargets();  // twice is harmless
}

// Find answers with the level that a named overall quality gives to a feature. A pair that is not
// in the table gives -1, which callers have to tell apart from the valid level 0.
TEST(QualityNameTable, TheFixedEntries) {
  QualityNameTable table;
  EXPECT_EQ(table.QualityCount(), 4u);
  EXPECT_EQ(table.Find("Default", "SSAO"), 0);
  EXPECT_EQ(table.Find("High", "SSAO"), -1) << "only Default has an SSAO entry";
  EXPECT_EQ(table.Find("Mid", "FX Quality"), 1);
  EXPECT_EQ(table.Find("Low", "Planets"), 0);
}

}  // namespace
}  // namespace graphics_test
