// The map renderer component on the recording device: its settings record,
// the two start checks (services, the package, its data), the offscreen
// target in both modes, the volume sets of the graphics entry and the
// fourteen effect fragments, the enable hook's Milky Way budget, the frame
// pass (cells, the adjustment mode after the realistic-view option, the
// wait for old Milky Way jobs, the grid labels), the focus rules over a
// real octree, marked route cells, the environment-map source and the
// release of every GPU object.
#include "game/galaxymap/galaxy_map_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/devtools/galaxy_map_tweaks.h"
#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/map_scene.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/render_camera.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_value.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/grid_labels.h"
#include "game/galaxymap/massive_star_queue.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"
#include "tests/support/arena_data_block.h"
#include "tests/support/one_queue_provider.h"
#include "tools/standin_galaxy/standin_world.h"

namespace galaxy_map_renderer_test {
namespace {

using Record = GalaxyMapResourcesRecord;
using namespace galaxy_map_fakes;

// Gives one density for the whole galaxy, 0 unless a test sets it, so an octree's size does not
// depend on where the focus is. The sector density is the same value scaled: 0.5 would give 16384.
// The cell cache is null until a test supplies one.
class Density final : public IGalaxySectors {
 public:
  float value = 0.0f;
  SectorCellCache* cells = nullptr;
  float VolumeDensity(SystemAddress) const override { return value; }
  float SecondVolumeValue(SystemAddress) const override { return value; }
  uint32_t SectorDensity(SystemAddress) const override { return static_cast<uint32_t>(value * 32768.0f); }
  float StarProbability(SystemAddress) const override { return 1.0f; }
  SectorCellCache* SectorCells() override { return cells; }
};

// The map's interface as the grid labels ask it: which option, and the
// answer.
class GridUi final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  // Any option gets the same answer, and the last one asked is kept so a test can check which
  // option the renderer looked at. The field is mutable because the query is const.
  bool GetUiState(int32_t which) const override {
    asked = which;
    return shown;
  }
  bool IsSchematicView() const override { return schematic; }
  bool shown = true;
  bool schematic = true;
  mutable int32_t asked = -1;
};

// The map camera: an eye above its focus, or no transform at all.
class GridCamera final : public IGalaxyMapCamera {
 public:
  void FlyTo(const oVector4&) override {}
  oVector4 CurrentFocus() const override { return focus; }
  bool IsMoving() const override { return false; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  bool GetTransform(oMatrix44* out) const override {
    // Without a transform the call fails and leaves the caller's matrix untouched, so the renderer
    // has to go by the returned flag.
    if (!hasTransform) return false;
    *out = oMatrix44::Identity();
    out->translation = eye;
    return true;
  }
  oVector4 focus = oVector4::Zero();
  oVector4 eye = oVector4::Zero();
  bool hasTransform = true;
};

// The map's labels as the renderer hands them the grid's labels.
class GridLabelsSink final : public IGalaxyMapLabels {
 public:
  void SetStarNames(const std::vector<StarName>&) override { ++otherCalls; }
  void SetRegionNames(const std::vector<RegionName>&) override { ++otherCalls; }
  // Shown labels come with full placements and hidden ones through the call below, with positions;
  // counting the two apart tells which path the frame took. Both replace the texts, so an empty
  // reference handed over for hiding clears what the earlier call left.
  void SetGridLabels(const UIValueRef& t, const std::vector<oMatrix44>& p) override {
    ++flat;
    texts = t;
    transforms = p;
  }
  void SetGridLabelPositions(const UIValueRef& t, const std::vector<oVector4>& p) override {
    ++hidden;
    texts = t;
    positions = p;
  }
  int flat = 0, hidden = 0, otherCalls = 0;
  UIValueRef texts;
  std::vector<oMatrix44> transforms;
  std::vector<oVector4> positions;
};

// The scene the map draws into, recording what the frame pass asks of it.
class SceneLog final : public IMapScene {
 public:
  void SetEffectParameter(const char* name, float value) override { parameters.push_back({name, value}); }
  // Reports success each time, so a capture counts as done on the frame that asks for it, and the
  // log keeps the target, scale, flags and view flag for the test to read.
  bool RenderMainViewInto(const char* target, float scale, uint32_t flags, bool viewFlag) override {
    renders.push_back({target, scale, flags, viewFlag});
    return true;
  }
  void SetMapMode(bool on) override { modes.push_back(on); }
  bool IsVisibleFrom(const oVector4&, const oVector4&, const oVector4&) const override { return true; }
  void SetFinalPassValue(float value) override { finalPass.push_back(value); }
  struct Parameter {
    std::string name;
    float value;
  };
  struct Render {
    std::string target;
    float scale;
    uint32_t flags;
    bool viewFlag;
  };
  std::vector<Parameter> parameters;
  std::vector<Render> renders;
  std::vector<bool> modes;
  std::vector<float> finalPass;
};

// The map's view: a camera, the hovered and selected star systems, and the
// closing of its system view.
class ViewLog final : public GalaxyMapView {
 public:
  void GetMapCamera(oMatrix44* out) const override { *out = camera; }
  void CloseSystemView() override { ++closed; }
  void GetHoveredStarSystem(StarSystemRef* out) const override { *out = hovered; }
  void GetSelectedStarSystem(StarSystemRef* out) const override { *out = selected; }
  oMatrix44 camera = oMatrix44::Identity();
  StarSystemRef hovered, selected;
  int closed = 0;
};

// Builds the settings record the tests share and writes it out as the bytes a renderer is
// constructed from. Values are chosen to differ from field to field, such as fades of 11, 22, 33
// and 44, so that a mixed-up field shows at once.
std::vector<uint8_t> Settings() {
  Record r;
  const char* effects[][2] = {
      {"2", "MapFullScreen"}, {"4", "MapStars"},      {"5", "MapStarsFar"},     {"6", "MapSingle"},
      {"7", "MapSingleFar"},  {"8", "MapBlackHoles"}, {"10", "MapSky"},         {"11", "MapSprites"},
      {"12", "MapLayer"},     {"13", "MapNebulae"},   {"14", "MapNebulaeFlat"}, {"15", "MapSprites3"},
      {"18", "MapMarkers"},   {"24", "Line"},         {"35", "NebulaVolumeA"},  {"36", "NebulaVolumeB"}};
  // The word numbers are kept as text beside the names and converted here, which lets the table be
  // one array of string pairs. The number is the index of the record's word that will refer to the
  // name.
  for (const auto& e : effects) r.names[static_cast<uint32_t>(std::stoul(e[0]))] = e[1];
  r.names[30] = "LocalGroupModel";
  r.words[46] = 0x46u;
  r.words[49] = 0x49u;
  r.words[45] = 0x45u;  // not one of the returned words
  r.starAdjustment[0][0] = 0.25f;
  r.starAdjustment[0][2] = 0.5f;
  r.starAdjustment[1][0] = 1.0f;
  r.starAdjustment[1][2] = 0.75f;
  r.hasStarAdjustment[0] = r.hasStarAdjustment[1] = true;
  // The second value of each template is its share: 1 and 3 give cumulative limits of 25 and 100
  // per cent when the renderer reads them. The angles are written in degrees and come out in
  // radians.
  r.templates = {{"DarkNebulaTall", 1.0f, 90.0f, 0.0f, 0.5f, 10}, {"DarkNebulaFlat", 3.0f, 0.0f, 45.0f, 0.2f, 20}};
  r.fade[0] = 11.0f;
  r.fade[1] = 22.0f;
  r.fade[2] = 33.0f;
  r.fade[3] = 44.0f;
  r.bodyOffsetMin = 0.5f;
  r.bodyOffsetMax = 8.0f;
  r.bodyOffsetGain = 0.125f;
  r.backgroundBrightness = 0.625f;
  r.display.systemRenderRadius = 3.5f;
  r.display.darkSystemRenderRadius = 1.5f;
  return galaxy_map_resources::Write(r);
}

class GalaxyMapRendererTest : public o3d_test::DeviceTest {
 protected:
  // The device has to exist before its pointer goes into the rendering service, and the graphics
  // levels are filled before a renderer's second start check, which builds its targets and volumes
  // from them.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(MakeDevice(Windowed(640, 360)));
    rendering.device = device;
    graphics.features = &features;
    GalaxyBackgroundLevel background;
    background.textureSize = 512;
    features.galaxyBackground.MutableLevels() = {background};
    features.galaxyBackground.SetLevel(0);
    GalaxyMapLevel level;
    level.highResNebulasCount = 1;
    level.highResNebulaDimensions = 8;
    level.lowResNebulasCount = 3;
    level.lowResNebulaDimensions = 4;
    level.milkyWayInstancesCount = 10000;
    level.milkywayInstancesBrightness = 0.5f;
    level.milkywayInstancesSize = 2.0f;
    GalaxyMapLevel none;
    // Entry 0 has one volume of edge 8 and three of edge 4; entry 1 keeps its defaults, which give
    // no volumes. A test picks the entry with SetLevel before it makes the renderer ready.
    features.galaxyMap.MutableLevels() = {level, none};
    features.galaxyMap.SetLevel(0);
  }
  void TearDown() override {
    // Renderers go first, because they hold textures of the device and symbols of the table, both
    // of which are released in the steps after this one.
    renderers.clear();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }
  GalaxyMapRenderer& Make(const std::vector<uint8_t>& description, bool allServices = true) {
    // The renderer is given a raw pointer into these bytes, so the fixture keeps every description
    // until the test ends. When the outer vector grows, the inner vectors are moved and keep their
    // buffers, so pointers given to earlier renderers stay good.
    descriptions.push_back(description);
    auto renderer = std::make_unique<GalaxyMapRenderer>(nullptr, descriptions.back().data());
    // The constructor takes only a pointer. The size is told separately, before the first check
    // reads the record, so that an offset outside the description can be recognised.
    renderer->SetDataBytes(static_cast<uint32_t>(descriptions.back().size()));
    if (allServices) renderer->UseServices(AllServices());
    renderers.push_back(std::move(renderer));
    return *renderers.back();
  }
  GalaxyMapRenderer::Services AllServices() {
    GalaxyMapRenderer::Services s;
    s.rendering = &rendering;
    s.skyboxMap = &skyMap;
    s.items = &items;
    s.graphics = &graphics;
    s.queue = &queue;
    s.view = &mapView;
    s.scene = &scene;
    return s;
  }
  // Runs one start check with a fresh reporter and returns its reason, or an empty string when it
  // reported none. The result goes to the pointer, so a test can check both the flag and the
  // reason from one call.
  static std::string Check(GalaxyMapRenderer& renderer, int phase, bool* ready) {
    ReadinessReporter reporter(true);
    *ready = phase == 1 ? renderer.ReadinessPhase1(reporter) : renderer.ReadinessPhase2(reporter);
    return reporter.Text().IsEmpty() ? std::string() : std::string(reporter.Text().Text());
  }
  // Both checks passed with the package's data loaded.
  GalaxyMapRenderer& Ready(bool background = false) {
    GalaxyMapRenderer& renderer = Make(Settings());
    // Background mode is chosen before the checks, since the second one creates the offscreen
    // target and its size depends on the mode. The package is marked as loaded for the whole
    // fixture, so later renderers of the same test find it loaded too.
    if (background) renderer.BeginBackgroundMode(3);
    items.unit.loaded = true;
    bool ready = false;
    // The expectations here are the non-fatal kind because the function returns a reference; the
    // fatal ones can be used only in functions returning void.
    EXPECT_EQ(Check(renderer, 1, &ready), "");
    EXPECT_TRUE(ready);
    EXPECT_EQ(Check(renderer, 2, &ready), "");
    EXPECT_TRUE(ready);
    return renderer;
  }

  Rendering rendering;
  Graphics graphics;
  RenderFeatureSet features{nullptr};
  Items items{GalaxyMapRenderer::kResourcesItem};
  SkyMap skyMap;
  Queue queue;
  SceneLog scene;
  ViewLog mapView;
  std::vector<std::vector<uint8_t>> descriptions;
  // Declared after the services and descriptions, so even without TearDown the renderers would be
  // destroyed before the things they point to.
  std::vector<std::unique_ptr<GalaxyMapRenderer>> renderers;
};

TEST_F(GalaxyMapRendererTest, TheSettingsRecordGivesTheBodyOffsetsAdjustmentsTemplatesAndReturnedWords) {
  GalaxyMapRenderer& renderer = Make(Settings());
  renderer.OnAttached();
  ASSERT_TRUE(renderer.SettingsRead());
  const GalaxyMapRenderer::Appearance& looks = renderer.Looks();
  EXPECT_EQ(looks.bodyOffsetMin, 0.5f);
  EXPECT_EQ(looks.bodyOffsetMax, 8.0f);
  EXPECT_EQ(looks.bodyOffsetGain, 0.125f);
  // The near limit is not among the values Settings fills in; the test fixes that it reads 0 after
  // the record has been taken over.
  EXPECT_EQ(looks.nearLimit, 0.0f);
  EXPECT_EQ(renderer.MassiveStarPercentage(), 100u);
  EXPECT_STREQ(renderer.Adjustment(0).name, "MapModeNoVis");
  EXPECT_EQ(renderer.Adjustment(0).glow[0], 0.25f);
  EXPECT_STREQ(renderer.Adjustment(1).name, "MapModeWithVis");
  EXPECT_EQ(renderer.Adjustment(1).glow[2], 0.75f);
  EXPECT_EQ(renderer.Adjustment(1).factor, 1.3f);
  ASSERT_EQ(renderer.DarkNebulaTemplates().size(), 2u);
  // Shares of 1 and 3 add up to 4, so the first template ends at 1/4, or 25, and the second at
  // 100. The last limit has to be 100 for a draw between 0 and 100 to find a template.
  EXPECT_EQ(renderer.DarkNebulaTemplates()[0].cumulative, 25.0f);
  EXPECT_FLOAT_EQ(renderer.DarkNebulaTemplates()[0].angleA, 1.5707963f);
  EXPECT_EQ(renderer.DarkNebulaTemplates()[1].cumulative, 100.0f);
  struct Word {
    uint32_t word, value;
  };
  // Words 45 and 4 do hold something in the record, the number 0x45 and a name, yet both read 0
  // because SettingsWord passes on only certain words. Words 46 and 49 come back as they were
  // written.
  for (const Word w : {Word{46, 0x46u}, Word{47, 0u}, Word{49, 0x49u}, Word{45, 0u}, Word{4, 0u}}) {
    EXPECT_EQ(renderer.SettingsWord(w.word), w.value) << w.word;
  }
  // Word 30 holds the offset of its model name in the description.
  const uint32_t name = renderer.SettingsWord(30);
  // Names are stored behind the fixed block, so a valid offset is at least the block's size.
  // Checking this first keeps the string comparison below from reading inside the block.
  ASSERT_GT(name, Record::kBlockBytes - 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(descriptions.back().data() + name), "LocalGroupModel");
  EXPECT_EQ(renderer.SystemRenderRadius().x(), 3.5f);
  EXPECT_EQ(renderer.DarkSystemRenderRadius().x(), 1.5f);
  EXPECT_EQ(renderer.DarkSystemRenderRadius().y(), 0.0f);
}

TEST_F(GalaxyMapRendererTest, TheStartChecksWaitForEachServiceThePackageAndItsData) {
  struct Case {
    const char* what;
    bool rendering, skyMap, items;
    const char* reason;
  };
  // One service is missing in each row and the others are present, so the reason must name exactly
  // that interface.
  const Case cases[] = {
      {"no rendering service", false, true, true, "Waiting for interface IRenderingService that isn't bound"},
      {"no skybox map", true, false, true, "Waiting for interface IKilnstarSkyboxMap that isn't bound"},
      {"no item database", true, true, false, "Waiting for interface IItemDatabase that isn't bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GalaxyMapRenderer& renderer = Make(Settings(), false);
    GalaxyMapRenderer::Services s = AllServices();
    if (!c.rendering) s.rendering = nullptr;
    if (!c.skyMap) s.skyboxMap = nullptr;
    if (!c.items) s.items = nullptr;
    renderer.UseServices(s);
    // Starts at the opposite of the expected result, so a check that failed to write its answer
    // would be noticed.
    bool ready = true;
    EXPECT_EQ(Check(renderer, 1, &ready), c.reason);
    EXPECT_FALSE(ready);
    EXPECT_FALSE(renderer.ResourcesAcquired());
    // The table of external galaxies is filled when the resources are acquired; until then a name
    // that is in it also gives -1.
    EXPECT_EQ(renderer.ExternalGalaxyIndex("M33"), -1);
  }

  GalaxyMapRenderer& renderer = Make(Settings());
  bool ready = false;
  EXPECT_EQ(Check(renderer, 1, &ready), "");
  EXPECT_TRUE(ready);
  EXPECT_TRUE(renderer.ResourcesAcquired());
  // Once acquired, a name gives its index in the table, such as 3 for M33, and a name outside it
  // still gives -1.
  EXPECT_EQ(renderer.ExternalGalaxyIndex("M33"), 3);
  EXPECT_EQ(renderer.ExternalGalaxyIndex("HIP14083"), 5);
  EXPECT_EQ(renderer.ExternalGalaxyIndex("Sol"), -1);
  // The package's data still loading: nothing created yet.
  const std::string wait = Check(renderer, 2, &ready);
  EXPECT_FALSE(ready);
  EXPECT_NE(wait.find("Waiting for ItemData"), std::string::npos) << wait;
  EXPECT_NE(wait.find("GalaxyMapResources"), std::string::npos) << wait;
  EXPECT_TRUE(renderer.Fragments().empty());
  EXPECT_EQ(renderer.OffscreenTarget(), nullptr);
  items.unit.loaded = true;
  EXPECT_EQ(Check(renderer, 2, &ready), "");
  EXPECT_TRUE(ready);
  EXPECT_TRUE(renderer.EffectsCreated());
}

TEST_F(GalaxyMapRendererTest, ADescriptionThatDoesNotHoldTheRecordKeepsTheRendererWaitingWithTheReason) {
  std::vector<uint8_t> bad = Settings();
  // An offset four bytes past the end of the description stands in for the line effect's name. The
  // record's words are four bytes each, so the word's number times 4 is the place to overwrite.
  // The second description, 16 zero bytes, is too short for the record itself.
  const uint32_t outside = static_cast<uint32_t>(bad.size()) + 4;
  std::memcpy(bad.data() + Record::kLineEffect * 4, &outside, 4);
  for (const std::vector<uint8_t>& description : {bad, std::vector<uint8_t>(16, 0)}) {
    GalaxyMapRenderer& renderer = Make(description);
    bool ready = true;
    const std::string reason = Check(renderer, 1, &ready);
    EXPECT_FALSE(ready);
    EXPECT_NE(reason.find("GalaxyMapResources"), std::string::npos) << reason;
    // A record that is refused leaves nothing half done: the settings count as unread and the
    // package is not asked for, so the renderer stays at its first check.
    EXPECT_FALSE(renderer.SettingsRead());
    EXPECT_FALSE(renderer.ResourcesAcquired());
  }
}

TEST_F(GalaxyMapRendererTest, TheFourteenFragmentsTakeTheirEffectNamesInCreationOrder) {
  GalaxyMapRenderer& renderer = Ready();
  // This is the order of creation, not of the record's word numbers. Thirteen names of the record
  // give a fragment each, and the line's name gives a second one with "_nodepth" added, which
  // makes fourteen.
  const char* const expected[] = {"MapSprites3",    "MapSprites",  "MapFullScreen", "MapLayer",    "MapNebulae",
                                  "MapNebulaeFlat", "MapSky",      "MapBlackHoles", "MapStars",    "MapSingle",
                                  "MapSingleFar",   "MapStarsFar", "Line",          "Line_nodepth"};
  ASSERT_EQ(renderer.Fragments().size(), 14u);
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_STREQ(renderer.Fragments()[i].effectName.Text(), expected[i]) << i;
    ASSERT_NE(renderer.Fragments()[i].block, nullptr);
    // Bound: the registry holds the block's cells under its effect name.
    const MapParameterSet* set = renderer.Parameters().Find(oSymbol(expected[i]));
    ASSERT_NE(set, nullptr) << expected[i];
    EXPECT_FALSE(set->List(MapParameterKind::kFloat).empty());
  }
  ASSERT_NE(renderer.FragmentOf(Record::kStarsFarEffect), nullptr);
  EXPECT_STREQ(renderer.FragmentOf(Record::kStarsFarEffect)->effectName.Text(), "MapStarsFar");
  EXPECT_STREQ(renderer.FragmentOf(Record::kLineEffect)->effectName.Text(), "Line");
  // Both line fragments belong to the same word of the record, so the flag is what tells them
  // apart; without it the one with the plain name is returned.
  EXPECT_STREQ(renderer.FragmentOf(Record::kLineEffect, true)->effectName.Text(), "Line_nodepth");
  EXPECT_EQ(renderer.FragmentOf(Record::kSystemMarkerEffect), nullptr);  // markers take the near stars' fragment
  // A second pass creates nothing new.
  const StarParameterBlock* first = renderer.Fragments()[0].block;
  bool ready = false;
  Check(renderer, 2, &ready);
  EXPECT_TRUE(ready);
  EXPECT_EQ(renderer.Fragments()[0].block, first);
}

TEST_F(GalaxyMapRendererTest, TheOffscreenTargetIsHalfTheViewOrHalfTheBackgroundSquare) {
  struct Case {
    bool background;
    uint32_t width, height;
  };
  // The window of 640 by 360 gives 320 by 180. In background mode the square texture of 512 gives
  // 256 by 256, whatever the window's size.
  for (const Case c : {Case{false, 320, 180}, Case{true, 256, 256}}) {
    SCOPED_TRACE(c.background);
    GalaxyMapRenderer& renderer = Ready(c.background);
    o3dTexture* target = renderer.OffscreenTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Width(), c.width);
    EXPECT_EQ(target->Height(), c.height);
    EXPECT_EQ(target->Levels(), 1u);
    EXPECT_EQ(renderer.BackgroundValue(), c.background ? 3u : 0u);
  }
}

TEST_F(GalaxyMapRendererTest, TheVolumeSetsFollowTheGraphicsEntryAndZeroCountsBuildNothing) {
  GalaxyMapRenderer& renderer = Ready();
  ASSERT_EQ(renderer.VolumesA().size(), 1u);
  ASSERT_EQ(renderer.VolumesB().size(), 3u);
  EXPECT_EQ(renderer.VolumeCacheA().edge, 8u);
  EXPECT_EQ(renderer.VolumeCacheB().slots.size(), 3u);
  // Both sets are walked by one loop and the set's address decides the expected depth, 8 for A and
  // 4 for B. Each volume carries two parameter blocks, one for each of the two volume effects
  // named in the settings.
  for (const auto* set : {&renderer.VolumesA(), &renderer.VolumesB()}) {
    for (const GalaxyMapRenderer::VolumeGpu& entry : *set) {
      ASSERT_NE(entry.texture, nullptr);
      EXPECT_EQ(entry.texture->Format(), GalaxyMapRenderer::kVolumeFormat);
      EXPECT_EQ(entry.texture->Depth(), set == &renderer.VolumesA() ? 8u : 4u);
      ASSERT_NE(entry.blocks[0], nullptr);
      EXPECT_STREQ(entry.blocks[0]->EffectName().Text(), "NebulaVolumeA");
      EXPECT_STREQ(entry.blocks[1]->EffectName().Text(), "NebulaVolumeB");
    }
  }

  // The level is changed before the next renderer is made, since the volumes are built during its
  // second check. With counts of zero no volume effect is registered either, while the fourteen
  // fragments do not depend on the level.
  features.galaxyMap.SetLevel(1);
  GalaxyMapRenderer& none = Ready();
  EXPECT_TRUE(none.VolumesA().empty());
  EXPECT_TRUE(none.VolumesB().empty());
  EXPECT_EQ(none.Parameters().Find(oSymbol("NebulaVolumeA")), nullptr);
  EXPECT_EQ(none.Fragments().size(), 14u);
}

TEST_F(GalaxyMapRendererTest, ShutdownReleasesEveryGpuObjectAndBlock) {
  GalaxyMapRenderer& renderer = Ready();
  o3dTexture* cube = device->CreateCubeTexture(o3dFormat_B8G8R8A8un_In8, 8, 1, 0);
  ASSERT_NE(cube, nullptr);
  renderer.SetTargetCube(cube);
  // One reference is the test's from creation and one the renderer's. Setting the same cube again
  // must leave the count at 2; an extra reference would keep the cube alive after shutdown.
  EXPECT_EQ(cube->RefCount(), 2) << "the renderer holds its own reference";
  renderer.SetTargetCube(cube);
  EXPECT_EQ(cube->RefCount(), 2) << "the same cube again";
  // The test keeps a reference on each object to see the renderer's go.
  std::vector<o3dDeviceObject*> held = {cube, renderer.OffscreenTarget(), renderer.VolumesA()[0].texture,
                                        renderer.VolumesB()[2].texture};
  // Starts at 1 because the cube already carries the test's reference from its creation. The other
  // objects are borrowed from the renderer and need one each, or they would be gone when their
  // counts are read after shutdown.
  for (size_t i = 1; i < held.size(); ++i) {
    ASSERT_NE(held[i], nullptr);
    held[i]->AddRef();
  }
  StarParameterBlock* block = renderer.Fragments()[5].block;
  block->AddRef();
  // As a batch's variant that outlives the renderer holds them.
  MapFragmentParameters* parameters = renderer.Fragments()[5].parameters;
  ASSERT_NE(parameters, nullptr);
  parameters->AddRef();
  ASSERT_NE(parameters->Live()->Set(), nullptr);
  ASSERT_NE(renderer.TweakSets(), nullptr);
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kFades; ++i) ASSERT_NE(renderer.TweakSets()->Fade(i), nullptr);
  ReadinessReporter reporter(true);
  // The fourth phase is the shutdown. It releases the GPU objects while the renderer itself lives
  // on, so the getters below can still be asked and must answer with null or empty.
  EXPECT_TRUE(renderer.ReadinessPhase4(reporter));
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kFades; ++i) {
    EXPECT_EQ(renderer.TweakSets()->Fade(i), nullptr) << "the camera fades go at shutdown";
  }
  EXPECT_NE(renderer.TweakSets()->Line(0), nullptr) << "the other sets stay with the renderer";
  EXPECT_TRUE(renderer.Fragments().empty());
  EXPECT_TRUE(renderer.VolumesB().empty());
  EXPECT_TRUE(renderer.VolumeCacheA().slots.empty());
  EXPECT_EQ(renderer.OffscreenTarget(), nullptr);
  EXPECT_EQ(renderer.EnvironmentCube(), nullptr);
  EXPECT_FALSE(renderer.EffectsCreated());
  EXPECT_EQ(renderer.Parameters().NamedSets(), 0u);
  for (o3dDeviceObject* object : held) {
    // A count of 1 is the test's own reference, so the renderer has given up all of its own.
    // Releasing it here lets the object go before the device does.
    EXPECT_EQ(object->RefCount(), 1);
    object->Release();
  }
  block->Release();
  // A parameter object can outlive the registry it reads from. Shutdown therefore cuts its link to
  // the set, and a lookup afterwards fails cleanly with false where it would otherwise follow a
  // pointer to a set that is gone.
  EXPECT_EQ(parameters->Live()->Set(), nullptr) << "detached from the registry's sets, which are gone";
  int32_t layer = 0;
  EXPECT_FALSE(parameters->GetInt(&layer, oSymbol(oStringA("pRenderLayer")).Handle()));
  parameters->Release();
}

TEST_F(GalaxyMapRendererTest, TheFramePassSetsTheFadesTheLayersBlendsAndTheCrossFadedGlow) {
  GalaxyMapRenderer& renderer = Ready();
  using B = StarParameterBlock;
  // Returns the cell itself, not a copy, so each call reads what the last frame wrote there. The
  // flag picks the line fragment without depth.
  const auto cell = [&](uint32_t word, B::Cell c, bool noDepth = false) -> MapParameterCell& {
    return (*renderer.FragmentOf(word, noDepth)->block)[c];
  };
  renderer.SetViewMode(2);
  renderer.OnActivated();
  EXPECT_TRUE(renderer.InFramePass());
  EXPECT_FALSE(renderer.Update(0.02f));
  EXPECT_EQ(renderer.FrameTime(), 0.02f);
  EXPECT_EQ(renderer.ViewMode(), 0u) << "mode 2 goes back to 0";

  // The fades on every block but the full-screen layer and the nebulae.
  for (uint32_t word : {4u, 10u, 11u, 12u, 15u, 24u}) {
    EXPECT_EQ(cell(word, B::gAlphaFadeRange).value.f, 11.0f) << word;
    EXPECT_EQ(cell(word, B::gAlphaFadeRadiusFar).value.f, 44.0f) << word;
  }
  EXPECT_EQ(cell(24, B::gAlphaFadeRangeFar, true).value.f, 33.0f);
  for (uint32_t word : {2u, 13u, 14u}) EXPECT_EQ(cell(word, B::gAlphaFadeRange).value.f, 0.725f) << word;

  struct Blend {
    uint32_t word;
    int32_t op, src, dest, layer;
  };
  // Each row is a word of the record followed by the blend operation, source, destination and
  // render layer expected in its block. The two nebula blocks share layer 9 and the others here
  // use 7.
  const Blend blends[] = {{13, 0, 4, 5, 9}, {14, 0, 4, 5, 9}, {11, 0, 4, 1, 7}, {2, 0, 1, 4, 7},
                          {12, 0, 0, 2, 7}, {4, 0, 4, 1, 7},  {10, 0, 4, 1, 7}};
  for (const Blend& c : blends) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(cell(c.word, B::pBlendOp).value.i, c.op);
    EXPECT_EQ(cell(c.word, B::pSrcBlend).value.i, c.src);
    EXPECT_EQ(cell(c.word, B::pDestBlend).value.i, c.dest);
    EXPECT_EQ(cell(c.word, B::pRenderLayer).value.i, c.layer);
  }

  // No visualisation: the first triple on the star and black-hole blocks.
  EXPECT_EQ(cell(4, B::pInternalGlowParamsX).value.f, 0.25f);
  EXPECT_EQ(cell(8, B::pInternalGlowParamsZ).value.f, 0.5f);
  EXPECT_EQ(cell(10, B::pInternalGlowParamsX).value.f, 1.17f) << "the sky objects keep theirs";
  struct Fade {
    uint32_t state;
    float t, x, z;
  };
  // State 1 moves from the second adjustment to the first: at 0.25 the x glow is 0.25 x 0.25 +
  // 0.75 x 1 = 0.8125. State 3 goes the other way, 0.75 x 0.25 + 0.25 x 1 = 0.4375. States 0 and 2
  // ignore the progress and take the first and the second as they are.
  for (const Fade f :
       {Fade{1, 0.25f, 0.25f * 0.25f + 0.75f, 0.25f * 0.5f + 0.75f * 0.75f}, Fade{2, 0.25f, 1.0f, 0.75f},
        Fade{3, 0.25f, 0.75f * 0.25f + 0.25f, 0.75f * 0.5f + 0.25f * 0.75f}, Fade{0, 0.5f, 0.25f, 0.5f}}) {
    SCOPED_TRACE(f.state);
    renderer.SetStarAdjustmentMode(f.state, f.t);
    renderer.UpdateParameterBlocks();
    EXPECT_FLOAT_EQ(cell(5, B::pInternalGlowParamsX).value.f, f.x);
    EXPECT_FLOAT_EQ(cell(7, B::pInternalGlowParamsZ).value.f, f.z);
  }
  // An unchanged frame leaves every version as it was.
  const uint32_t version = cell(4, B::gAlphaFadeRange).version;
  const uint32_t glow = cell(6, B::pInternalGlowParamsX).version;
  renderer.UpdateParameterBlocks();
  EXPECT_EQ(cell(4, B::gAlphaFadeRange).version, version);
  EXPECT_EQ(cell(6, B::pInternalGlowParamsX).version, glow);
  renderer.OnDeactivated();
  EXPECT_FALSE(renderer.InFramePass());
}

TEST_F(GalaxyMapRendererTest, TheRealisticViewOptionMovesTheAdjustmentModeForTheNextFramesGlow) {
  GalaxyMapRenderer& renderer = Ready();
  GridUi ui;
  GalaxyMapRenderer::Services s = AllServices();
  // UseServices replaces the whole set, so the test keeps a copy with the other services filled
  // in, changes the one field and hands it over again.
  s.mapUi = &ui;
  renderer.UseServices(s);
  const auto glowX = [&] { return (*renderer.FragmentOf(4)->block)[StarParameterBlock::pInternalGlowParamsX].value.f; };
  // The schematic view (option 9 clear) from mode 0: this frame's cells
  // still take the first adjustment, the next frame's the second.
  renderer.Update(0.25f);
  EXPECT_EQ(renderer.StarAdjustmentMode(), 2u);
  EXPECT_EQ(glowX(), 0.25f);
  renderer.Update(0.5f);
  EXPECT_EQ(glowX(), 1.0f);
  EXPECT_EQ(renderer.TotalTime(), 0.75f);

  struct Case {
    uint32_t mode;
    bool withUi, schematic;
    uint32_t after;
  };
  // In the schematic view modes 0 and 3 go to 2, while 1 and 2 stay. In the realistic view 1 and 2
  // go to 0, while 0 and 3 stay. Without an interface the mode is left alone.
  const Case cases[] = {{0, true, true, 2},  {3, true, true, 2},  {1, true, true, 1},  {2, true, true, 2},
                        {1, true, false, 0}, {2, true, false, 0}, {0, true, false, 0}, {3, true, false, 3},
                        {3, false, true, 3}, {1, false, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.withUi ? "" : " without an interface")
                                    << (c.schematic ? " schematic" : " realistic"));
    ui.schematic = c.schematic;
    s.mapUi = c.withUi ? &ui : nullptr;
    renderer.UseServices(s);
    renderer.SetStarAdjustmentMode(c.mode, 0.4f);
    const float total = renderer.TotalTime();
    renderer.Update(0.125f);
    EXPECT_EQ(renderer.StarAdjustmentMode(), c.after);
    // The progress reads 0 after the frame in every row, including those whose mode did not
    // change. Frame times of 0.25, 0.5 and 0.125 are exact in binary, which lets the sums be
    // compared without a tolerance.
    EXPECT_EQ(renderer.StarAdjustmentProgress(), 0.0f);
    EXPECT_EQ(renderer.TotalTime(), total + 0.125f);
  }
}

TEST_F(GalaxyMapRendererTest, TheFramePassWaitsForOldMilkyWayJobsOnlyWhileALayerRequestIsPending) {
  GalaxyMapRenderer& renderer = Ready();
  struct Case {
    const char* what;
    bool ready;
    int pendingRecord;  // -1 none, 0 set A, 1 to 3 set B's levels
    int32_t otherState;
    bool waits;
  };
  // Only a pending record makes the frame wait; new data that has not been drawn yet does not. Any
  // one of the four records is enough, so the rows cover set A and the first and last levels of
  // set B.
  const Case cases[] = {
      {"no layer records yet", false, -1, milky_way::kIdle, false},
      {"every record idle", true, -1, milky_way::kIdle, false},
      {"new data waiting to be drawn", true, -1, milky_way::kNewData, false},
      {"set A pending", true, 0, milky_way::kNewData, true},
      {"set B's first level pending", true, 1, milky_way::kIdle, true},
      {"set B's last level pending", true, 3, milky_way::kIdle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    queue.ready = c.ready;
    queue.waitedOlderThan.clear();
    milky_way::LayerRecord* records[] = {&queue.setA[0], &queue.setB[0], &queue.setB[1], &queue.setB[2]};
    // The four records are numbered as in the table, 0 for set A and 1 to 3 for set B. The index
    // -1 matches none of them, so all four then take the other state.
    for (int i = 0; i < 4; ++i) records[i]->state.store(i == c.pendingRecord ? milky_way::kPending : c.otherState);
    EXPECT_FALSE(renderer.Update(0.02f));
    if (c.waits) {
      EXPECT_EQ(queue.waitedOlderThan, std::vector<uint64_t>{5000}) << "the jobs listed more than 5 s ago, once";
    } else {
      EXPECT_TRUE(queue.waitedOlderThan.empty());
    }
  }
}

TEST_F(GalaxyMapRendererTest, TheMilkyWaySetsAreDrawnFromTheQueuesNewDataWithTheEnabledLayerValues) {
  using milky_way::LayerSet;
  GalaxyMapRenderer& renderer = Ready();
  renderer.OnActivated();  // level 0 of set A: alpha 10 x 0.5, size 31 x 2
  renderer.OnDeactivated();
  EXPECT_FALSE(renderer.DrawMilkyWayLayers(LayerSet::kA)) << "no records yet";
  queue.ready = true;
  queue.stepBaseA = 2000;  // set B steps by its own base
  // Only the first of these two stars has a brightness, 0.02; the second has 0 and gives no point.
  // A draw that kept it would return two points.
  queue.setA[0].stars = {{100.0f, 40960.0f, 200.0f, 0.02f, 1.0f, 0.5f, 0}, {0, 0, 0, 0.0f, 1.0f, 0.0f, 0}};
  queue.setA[0].state.store(milky_way::kNewData);
  queue.setB[1].level = 1;
  queue.setB[1].halfSize = 6250.0f;
  queue.setB[1].stars = {{1.0f, 2.0f, 3.0f, 0.1f, 0.5f, 0.25f, 9}};
  queue.setB[1].state.store(milky_way::kNewData);

  ASSERT_TRUE(renderer.DrawMilkyWayLayers(LayerSet::kA));
  EXPECT_EQ(queue.setA[0].state.load(), milky_way::kIdle) << "drawn: the record goes back to idle";
  ASSERT_EQ(renderer.MilkyWayPoints(LayerSet::kA).size(), 1u) << "a point of brightness 0 is left out";
  const milky_way::LayerPoint& a = renderer.MilkyWayPoints(LayerSet::kA)[0];
  EXPECT_FLOAT_EQ(a.alpha, 5.0f * 1.0f * 0.02f);
  // The size factor is the one scaled when the map was enabled, 31 x 2 = 62, so this point is 1 x
  // 62 x 32 = 1984 wide. Without the activation above, the unscaled factor would still be in use.
  EXPECT_FLOAT_EQ(a.size, 1.0f * 62.0f * 32.0f);
  EXPECT_EQ(a.blendWidth, 100.0f * 2000.0f);
  EXPECT_EQ(a.radius[0], 300000.0f);
  EXPECT_EQ(renderer.MilkyWayPointsDrawn(LayerSet::kA), 1u);

  ASSERT_TRUE(renderer.DrawMilkyWayLayers(LayerSet::kB));
  ASSERT_EQ(renderer.MilkyWayPoints(LayerSet::kB).size(), 1u);
  const milky_way::LayerPoint& b = renderer.MilkyWayPoints(LayerSet::kB)[0];
  EXPECT_FLOAT_EQ(b.alpha, 0.5f * 9.826f * 0.1f);
  EXPECT_FLOAT_EQ(b.size, 0.5f * 13.726f * 32.0f);
  EXPECT_EQ(b.blendWidth, 100.0f * 533.0f) << "level 1: half of set B's base";
  // The outer radius is the record's half size plus the blend width: 6250 + 53300 = 59550. For set
  // A the blend width comes from the queue's own base, 100 x 2000 = 200000.
  EXPECT_EQ(b.radius[0], 6250.0f + 53300.0f);
  EXPECT_EQ(b.radius[1], 200.0f);
  EXPECT_EQ(renderer.MilkyWayPointsDrawn(LayerSet::kB), 1u);

  // Nothing new: both sets keep their points and counts.
  queue.setA[0].stars.clear();
  EXPECT_FALSE(renderer.DrawMilkyWayLayers(LayerSet::kA));
  EXPECT_FALSE(renderer.DrawMilkyWayLayers(LayerSet::kB));
  EXPECT_EQ(renderer.MilkyWayPoints(LayerSet::kA).size(), 1u);
  EXPECT_EQ(renderer.MilkyWayPointsDrawn(LayerSet::kB), 1u);
  // New data in set B's level 0 remakes the set from all three records.
  queue.setB[0].stars = {{4.0f, 5.0f, 6.0f, 0.2f, 1.0f, 0.0f, 9}};
  queue.setB[0].state.store(milky_way::kNewData);
  // Level 1 was drawn before and is idle now, but its star is still counted: the set is made as a
  // whole, one point from level 0 and one from level 1. Drawing only the changed level would lose
  // the others.
  ASSERT_TRUE(renderer.DrawMilkyWayLayers(LayerSet::kB));
  EXPECT_EQ(renderer.MilkyWayPointsDrawn(LayerSet::kB), 2u);
  EXPECT_EQ(renderer.MilkyWayPoints(LayerSet::kB)[0].position[0], 4.0f) << "level 0 first";
}

// The massive-star list as the renderer reads it.
class MassiveStars final : public IMassiveStarQueue {
 public:
  bool IsLoaded() const override { return loaded; }
  // The records are given out whether or not the list counts as loaded, so the renderer has to ask
  // IsLoaded itself. The last part of the test below depends on that: 200 stars are present and
  // none may be drawn.
  const MassiveStarRecord* RecordsBegin() const override { return stars.data(); }
  const MassiveStarRecord* RecordsEnd() const override { return stars.data() + stars.size(); }
  bool IsChanged() const override { return changed; }
  // The changed flag is the hand-over between list and renderer: the list raises it, and the
  // renderer lowers it once it has drawn the records.
  void ClearChanged() override { changed = false; }
  void SetChanged() override { changed = true; }
  std::vector<MassiveStarRecord>& Stars() override { return stars; }
  void SetLoaded(bool on) override { loaded = on; }
  std::vector<MassiveStarRecord> stars;
  bool loaded = true, changed = true;
};

TEST_F(GalaxyMapRendererTest, MassiveStarsAreAStableShareOfTheListRedrawnWhenItChanges) {
  GalaxyMapRenderer& renderer = Ready();
  MassiveStars list;
  for (uint32_t i = 0; i < 200; ++i) {
    MassiveStarRecord r{};
    // The x position is the star's index, so the points drawn tell which stars were chosen. Star 3
    // gets the brightness 0.5 + 0.003 = 0.503, checked below.
    r.position[0] = static_cast<float>(i);
    r.position[1] = 40960.0f;
    r.position[2] = 25000.0f;
    r.brightness[0] = 0.5f + 0.001f * static_cast<float>(i);
    r.pointParameter[0] = 7.0f;
    list.stars.push_back(r);
  }
  EXPECT_FALSE(renderer.DrawMassiveStars(true)) << "no massive-star list";
  GalaxyMapRenderer::Services s = AllServices();
  s.massiveStars = &list;
  renderer.UseServices(s);
  // The stars chosen at a share: the generator's numbers below it mod 100.
  const auto chosen = [](uint32_t share) {
    // The same seed on each call gives the same number to the same star. One number is drawn per
    // star even when it is left out; skipping a draw would shift the numbers of all the stars
    // after it.
    std::mt19937 random(19860808u);
    std::vector<float> xs;
    for (uint32_t i = 0; i < 200; ++i) {
      if (random() % 100 < share) xs.push_back(static_cast<float>(i));
    }
    return xs;
  };
  const auto drawn = [&] {
    std::vector<float> xs;
    for (const milky_way::LayerPoint& p : renderer.MassiveStarPoints()) xs.push_back(p.position[0]);
    return xs;
  };

  ASSERT_TRUE(renderer.DrawMassiveStars(false)) << "100 per cent of a changed list";
  EXPECT_FALSE(list.changed);
  ASSERT_EQ(renderer.MassiveStarsDrawn(), 200u);
  const milky_way::LayerPoint& p = renderer.MassiveStarPoints()[3];
  EXPECT_EQ(p.position[0], 3.0f);
  EXPECT_EQ(p.position[2], 25000.0f);
  EXPECT_FLOAT_EQ(p.alpha, 0.503f) << "the star's brightness";
  EXPECT_EQ(p.angle[0], 0.0f);
  EXPECT_EQ(p.angle[1], 7.0f) << "its point parameter second";
  EXPECT_EQ(p.radius[0], 0.0f);
  EXPECT_EQ(p.radius[1], 200000.0f);
  EXPECT_EQ(p.blendWidth, 1.0f);
  EXPECT_EQ(p.size, 2.0f);
  EXPECT_FALSE(renderer.DrawMassiveStars(false)) << "unchanged: left as it was";
  EXPECT_EQ(renderer.MassiveStarsDrawn(), 200u);

  renderer.SetMassiveStarPercentage(30);
  EXPECT_FALSE(renderer.DrawMassiveStars(false)) << "a new share alone redraws nothing";
  ASSERT_TRUE(renderer.DrawMassiveStars(true)) << "the pass bit always redraws";
  const std::vector<float> thirty = drawn();
  EXPECT_EQ(thirty, chosen(30));
  // A share of 30 per cent of 200 stars is 60 on average. The limits are wide because the share is
  // a matter of each star's number and not an exact count.
  EXPECT_GT(thirty.size(), 30u);
  EXPECT_LT(thirty.size(), 90u);
  list.SetChanged();
  renderer.SetMassiveStarPercentage(60);
  ASSERT_TRUE(renderer.DrawMassiveStars(false));
  const std::vector<float> sixty = drawn();
  EXPECT_EQ(sixty, chosen(60));
  // A star whose number is below 30 is also below 60, so raising the share adds stars and takes
  // none away. The points come out in list order, which is the ascending x that std::includes
  // needs.
  EXPECT_TRUE(std::includes(sixty.begin(), sixty.end(), thirty.begin(), thirty.end())) << "a larger share: a superset";
  ASSERT_TRUE(renderer.DrawMassiveStars(true));
  EXPECT_EQ(drawn(), sixty) << "the same stars each time";

  list.SetChanged();
  renderer.SetMassiveStarPercentage(0);
  // At 0 per cent the change is not used up: the flag stays raised, so a later, higher share still
  // finds a changed list to draw. With the pass bit set the draw does run and empties the points.
  EXPECT_FALSE(renderer.DrawMassiveStars(false)) << "0 per cent: nothing redrawn";
  EXPECT_TRUE(list.changed);
  ASSERT_TRUE(renderer.DrawMassiveStars(true));
  EXPECT_EQ(renderer.MassiveStarsDrawn(), 0u);
  renderer.SetMassiveStarPercentage(100);
  list.loaded = false;
  ASSERT_TRUE(renderer.DrawMassiveStars(true));
  EXPECT_EQ(renderer.MassiveStarsDrawn(), 0u) << "a list not loaded has no records";
}

// The map's labels as a view's drawing hands them names.
class ViewLabels final : public IGalaxyMapLabels {
 public:
  void SetStarNames(const std::vector<StarName>&) override { ++starCalls; }
  void SetRegionNames(const std::vector<RegionName>& names) override {
    ++regionCalls;
    regions = names.size();
  }
  void SetGridLabels(const UIValueRef&, const std::vector<oMatrix44>&) override {}
  void SetGridLabelPositions(const UIValueRef&, const std::vector<oVector4>&) override {}
  int starCalls = 0, regionCalls = 0;
  // Starts at a number no case produces. A view hands over an empty list of region names, and only
  // a start value other than 0 shows that the list arrived.
  size_t regions = 9;
};

TEST_F(GalaxyMapRendererTest, AViewsDrawingBuildsItsFadeGridLayersAndMassiveStarsAndHandsItsLabelsOnce) {
  using milky_way::LayerSet;
  GalaxyMapRenderer& renderer = Ready();
  GridUi ui;
  ViewLabels labels;
  MassiveStars list;
  list.stars.resize(5);
  GalaxyMapRenderer::Services s = AllServices();
  s.labels = &labels;
  s.massiveStars = &list;
  queue.ready = true;
  struct Case {
    const char* what;
    bool withUi, gridShown, starsShown;
    float blend;
    size_t gridLines;
    bool layersDrawn;
  };
  // The grid depends on the interface and its option; the layers and massive stars depend on the
  // view's stars being shown. The blend of 0.995 in the last row lies above 0.99 and switches the
  // fade volume off.
  const Case cases[] = {
      {"the grid shown, stars shown", true, true, true, 0.0f, 198, true},
      {"the grid not shown", true, false, true, 0.5f, 0, true},
      {"no map interface: no grid", false, true, true, 0.0f, 0, true},
      {"stars not shown: no layers, no massive stars", true, true, false, 0.995f, 198, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.shown = c.gridShown;
    s.mapUi = c.withUi ? &ui : nullptr;
    renderer.UseServices(s);
    queue.setA[0].stars = {{100.0f, 40960.0f, 200.0f, 0.02f, 1.0f, 0.5f, 0}};
    queue.setA[0].state.store(milky_way::kNewData);
    list.SetChanged();
    // The renderer keeps the address of this object, so it is reset by assignment between cases; a
    // new object would not be the one it calls.
    labels = ViewLabels();

    GalaxyMapRenderer::ViewDrawInput view;
    view.camera.translation = oVector4(49985.0f, 41000.0f, 24105.0f, 1.0f);
    view.focus = oVector4(49985.0f, 40985.0f, 24105.0f, 0.0f);
    view.cameraDistance = 700.0f;
    view.starsShown = c.starsShown;
    view.blend = c.blend;
    GalaxyMapRenderer::ViewDrawing drawing;
    // The drawing is reused from frame to frame. Three stale grid entries show that DrawView
    // replaces the list, also in the cases where the grid ends up empty.
    drawing.grid.resize(3);  // last frame's
    renderer.DrawView(view, &drawing);

    EXPECT_EQ(drawing.fade.eye.y(), 41000.0f);
    EXPECT_EQ(drawing.fade.centre.x(), 49985.0f) << "around the focus";
    EXPECT_EQ(drawing.fade.enabled, c.blend < 0.99f ? 1 : 0) << "the view's blend";
    EXPECT_FLOAT_EQ(drawing.fade.insideRadius.x(), 200.0f * (1.0f - MapViewFade::kThird));
    ASSERT_EQ(drawing.grid.size(), c.gridLines);
    if (c.gridLines != 0) {
      EXPECT_FLOAT_EQ(drawing.grid[0].end.z() - drawing.grid[0].start.z(), 10000.0f) << "700 LY away: a 100 LY step";
    }
    // The record's state shows who used the data. It goes back to idle when the layers are drawn
    // and stays new when stars are not shown, so the data is still there for a later view.
    EXPECT_EQ(queue.setA[0].state.load(), c.layersDrawn ? milky_way::kIdle : milky_way::kNewData);
    EXPECT_EQ(list.changed, !c.layersDrawn);
    EXPECT_EQ(labels.regionCalls, 1) << "the view's names handed once, an empty list too";
    EXPECT_EQ(labels.regions, 0u);
    EXPECT_EQ(labels.starCalls, 0) << "no answers for the stars, so no star field";
  }
  // The last case drew no massive stars, and the count still stands at 5 from the cases before it.
  // Hiding the stars skips the draw and does not clear it.
  EXPECT_EQ(renderer.MassiveStarsDrawn(), 5u);
}

// The galaxy's regions as a list the test sets.
class ListedRegions final : public IGalacticRegion {
 public:
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  SystemAddress FindSystemByName(const char*, bool) override { return SystemAddress(); }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return true; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
  // Replaces the caller's whole list with the current one, so a test can change the regions
  // between two submissions and see whether the renderer asked again.
  void ListRegions(std::vector<RegionListing>* out) const override { *out = list; }
  std::vector<RegionListing> list;
};

// While the region display is on, each view's submission rebuilds the
// region list from the regions in their order: the centre, the square root
// of the extent value as the radius, the region's colour with alpha 0.3;
// while it is off the list keeps what it holds; without the regions it is
// emptied.
TEST_F(GalaxyMapRendererTest, AViewsSubmissionRebuildsTheRegionListWhileTheRegionDisplayIsOn) {
  GalaxyMapRenderer& renderer = Ready();
  ListedRegions regions;
  // The extent is a squared radius: 10000 gives 100, 160000 gives 400 and 0 gives a region of
  // radius 0, which is still listed. The differing fourth colour values show that the alpha of 0.3
  // replaces them and is not multiplied in.
  regions.list = {{{49985.0f, 40985.0f, 24105.0f}, 10000.0f, {0.2f, 0.4f, 0.6f, 1.0f}},
                  {{49985.0f, 40955.0f, 30000.0f}, 160000.0f, {1.0f, 0.5f, 0.0f, 0.8f}},
                  {{0.0f, 0.0f, 0.0f}, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}}};
  GalaxyMapRenderer::Services s = AllServices();
  s.regions = &regions;
  renderer.UseServices(s);
  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = oVector4(49985.0f, 41000.0f, 24000.0f, 1.0f);

  EXPECT_FALSE(renderer.RegionDisplay()) << "off at construction";
  renderer.SubmitView(camera);
  EXPECT_TRUE(renderer.RegionList().empty());

  renderer.SetRegionDisplay(true);
  renderer.SubmitView(camera);
  const std::vector<map_scene::RegionEntry>& list = renderer.RegionList();
  ASSERT_EQ(list.size(), 3u);
  const float radii[3] = {100.0f, 400.0f, 0.0f};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RegionListing& r = regions.list[i];
    EXPECT_EQ(list[i].centre.x(), r.centre[0]);
    EXPECT_EQ(list[i].centre.y(), r.centre[1]);
    EXPECT_EQ(list[i].centre.z(), r.centre[2]);
    EXPECT_EQ(list[i].radius, radii[i]);
    EXPECT_EQ(list[i].colour.x(), r.colour[0]);
    EXPECT_EQ(list[i].colour.z(), r.colour[2]);
    EXPECT_EQ(list[i].colour.w(), 0.3f) << "the region's colour with alpha 0.3";
  }

  // The source is cut to one region while the display is off. The list must stay at three until
  // the display is on again and the next submission reads the source, which then gives one.
  regions.list.resize(1);
  renderer.SetRegionDisplay(false);
  renderer.SubmitView(camera);
  EXPECT_EQ(renderer.RegionList().size(), 3u) << "kept while the display is off";
  renderer.SetRegionDisplay(true);
  renderer.SubmitView(camera);
  EXPECT_EQ(renderer.RegionList().size(), 1u);
  s.regions = nullptr;
  renderer.UseServices(s);
  renderer.SubmitView(camera);
  EXPECT_TRUE(renderer.RegionList().empty()) << "no regions: an empty list";
}

TEST_F(GalaxyMapRendererTest, AViewDrawsTheSkyObjectsNamedInTheExternalGalaxyTable) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  {
    // The names live in the arena, so this block is opened after the arena has started and closed
    // before it stops.
    ArenaDataBlock names;
    GalaxyMapRenderer& renderer = Ready();
    // Packs an object as the skybox map stores it: the size goes into an integer lane as its float
    // bits, copied with memcpy because the bits and not the number are wanted, and the last lane
    // refers to the name.
    const auto object = [](float z, uint32_t name) {
      const float size = 10.0f;
      uint32_t bits;
      std::memcpy(&bits, &size, sizeof(bits));
      return SkyboxMapPosition{49985.0f, 40985.0f, z, {bits, 0u, name}};
    };
    // Three objects on a line through the camera. The size drawn is scaled by the distance, 10 x
    // 100 / 1000 = 1 for the first. The name in the middle is not in the table, so the third
    // object becomes the second one drawn, with its own table index of 1.
    skyMap.positions = {object(24105.0f + 1000.0f, names.Text("M33")), object(24105.0f - 500.0f, names.Text("Orion")),
                        object(24105.0f + 2000.0f, names.Text("SMC"))};
    const map_scene::ViewPassRecord primary{1};
    struct Case {
      const char* what;
      const map_scene::ViewPassRecord* record;
      bool turned;
    };
    const Case cases[] = {{"a plain view without a record: no rotations kept", nullptr, false},
                          {"a primary view: the rotations its slot keeps", &primary, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      GalaxyMapRenderer::ViewDrawInput input;
      input.camera.translation = oVector4(49985.0f, 40985.0f, 24105.0f, 1.0f);
      input.record = c.record;
      GalaxyMapRenderer::ViewDrawing drawing;
      renderer.DrawView(input, &drawing);
      ASSERT_EQ(drawing.skyObjects.size(), 2u) << "the name outside the table is left out";
      EXPECT_EQ(drawing.skyObjects[0].index, 3);
      EXPECT_FLOAT_EQ(drawing.skyObjects[0].size, 1.0f) << "10 x 100 / 1000";
      EXPECT_EQ(drawing.skyObjects[1].index, 1);
      // A rotation of w = 1 is no turn at all. Only a view with a record has a slot in which
      // rotations are kept, so the same objects come out turned in one case and unturned in the
      // other.
      EXPECT_EQ(drawing.skyObjects[0].rotation.w() != 1.0f, c.turned);
    }
    // The positions refer to names in the block that ends here, and the sky map belongs to the
    // fixture and lives longer, so the list is emptied first.
    skyMap.positions.clear();
  }
  ResourceArena::Stop();
}

TEST_F(GalaxyMapRendererTest, AViewDrawsTheOutlineSetsItFacesFromNearTheMapOrigin) {
  GalaxyMapRenderer& renderer = Ready();
  GridUi ui;
  GalaxyMapRenderer::Services s = AllServices();
  const oVector4 origin(49985.0f, 40985.0f, 24105.0f, 0.0f);
  // Two sets of the skybox map: one ahead of a camera looking along +z
  // from the origin's side, one off to the side (seen edge-on).
  const auto line = [&](float x, float z) {
    return SkyOutlineLine{{origin.x() + x, origin.y(), origin.z() + z},
                          {origin.x() + x, origin.y() + 1.0f, origin.z() + z},
                          {0.25f, 0.5f, z / 16.0f, 1}};
  };
  skyMap.outlines = {{7, {line(0.0f, 9.0f), line(0.0f, 11.0f)}}, {8, {line(10.0f, 0.0f)}}, {9, {}}};
  struct Case {
    const char* what;
    bool withUi, shown;
    float back;  // the camera's distance behind the origin, LY
    size_t lines;
    float alpha;
  };
  // The expected alphas fit (24 - distance) / 16, held to at most 1: 5 gives 1, 16 gives 0.5 and
  // 22.4 gives 0.1, where nothing is drawn any more. The two rows after that are close enough to
  // be drawn and fail on the option or the interface.
  const Case cases[] = {
      {"within 8 LY of the origin: full alpha", true, true, 5.0f, 2, 1.0f},
      {"16 LY out: half", true, true, 16.0f, 2, 0.5f},
      {"22.4 LY out: 0.1 is not above it", true, true, 22.4f, 0, 0.0f},
      {"the option off", true, false, 5.0f, 0, 0.0f},
      {"no map interface", false, true, 5.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.shown = c.shown;
    s.mapUi = c.withUi ? &ui : nullptr;
    renderer.UseServices(s);
    GalaxyMapRenderer::ViewDrawInput view;
    // The camera's matrix keeps no rotation, so it looks along +z from behind the origin. The set
    // at z 9 and 11 lies ahead of it and the set ten light years to the side is seen from its
    // edge. The third set is empty and must do no harm.
    view.camera.translation = origin - oVector4(0.0f, 0.0f, c.back, 0.0f);
    view.focus = origin;
    view.cameraDistance = c.back;
    GalaxyMapRenderer::ViewDrawing drawing;
    drawing.outlines.resize(4);  // last frame's
    renderer.DrawView(view, &drawing);
    ASSERT_EQ(drawing.outlines.size(), c.lines) << "the set seen edge-on never";
    for (const GalaxyMapRenderer::OutlineSegment& l : drawing.outlines) EXPECT_NEAR(l.alpha, c.alpha, 1e-5f);
    if (c.lines == 2) {
      EXPECT_EQ(drawing.outlines[1].start.z(), origin.z() + 11.0f) << "the set's lines in order";
      EXPECT_EQ(drawing.outlines[1].end.y(), origin.y() + 1.0f);
      EXPECT_EQ(drawing.outlines[1].colour.y(), 0.5f) << "the line's own colour";
      EXPECT_EQ(drawing.outlines[1].colour.z(), 11.0f / 16.0f);
    }
  }
}

TEST_F(GalaxyMapRendererTest, EnablingHandsTheQueueTheBudgetAndScalesTheMilkyWayFactorsOnce) {
  GalaxyMapRenderer& renderer = Ready();
  renderer.SetFocusPosition(oVector4(100.0f, 200.0f, 300.0f, 0.0f));
  renderer.OnActivated();
  renderer.OnDeactivated();
  renderer.OnActivated();
  // Each activation sends the queue the budget again, with the focus position set beforehand. The
  // budget is the instance count of the graphics level in use, here 10000 of level 0.
  ASSERT_EQ(queue.calls.size(), 2u);
  EXPECT_EQ(queue.calls[1].budget, 10000u);
  EXPECT_EQ(queue.calls[1].position.y(), 200.0f);
  // 10 x 0.5 and 31 x 2, however often the map is enabled.
  EXPECT_EQ(renderer.Looks().milkyWayAlphaLevel0, 5.0f);
  EXPECT_EQ(renderer.Looks().milkyWaySizeLevel0, 62.0f);
}

TEST_F(GalaxyMapRendererTest, TheFramePassHandsTheGridLabelsToTheLabelsWhileTheGridIsShown) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    GalaxyMapRenderer& renderer = Ready();
    GridUi ui;
    GridCamera camera;
    // A focus on a grid point 300 LY along x and 200 LY back along z from
    // the map's origin; the eye 100 LY above it (grid spacing 100).
    camera.focus = oVector4(grid_labels::kOriginX + 300.0f, grid_labels::kOriginY, grid_labels::kOriginZ - 200.0f, 0);
    camera.eye = camera.focus + oVector4(0.0f, 100.0f, 0.0f, 0.0f);
    GridLabelsSink labels;
    GalaxyMapRenderer::Services s = AllServices();
    s.mapUi = &ui;
    s.camera = &camera;
    s.labels = &labels;
    renderer.UseServices(s);
    EXPECT_FALSE(renderer.Update(0.02f));
    EXPECT_EQ(ui.asked, 4) << "the grid option";
    ASSERT_EQ(labels.flat, 1);
    EXPECT_EQ(labels.hidden, 0);
    EXPECT_EQ(labels.otherCalls, 0);
    // The placements are worked out a second time with the grid's own function from the same eye
    // and focus. The test thus checks that the renderer passes them on unchanged, down to each
    // lane, and leaves the geometry to the grid's own rules.
    std::vector<grid_labels::GridLabel> expected;
    grid_labels::Build(camera.eye, camera.focus, 1.0f, &expected);
    ASSERT_EQ(labels.transforms.size(), grid_labels::kLabelCount);
    for (uint32_t i = 0; i < grid_labels::kLabelCount; ++i) {
      for (int r = 0; r < 4; ++r) {
        const oVector4 got = labels.transforms[i].Row(r), want = expected[i].placement.Row(r);
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(got.Lane(lane), want.Lane(lane)) << i << " row " << r;
      }
    }
    EXPECT_FLOAT_EQ(labels.transforms[6].translation.x(), camera.focus.x()) << "the centre on the focus";
    EXPECT_FLOAT_EQ(labels.transforms[6].rows[2].y(), -1.0f) << "facing up to the eye";
    const auto* list = dynamic_cast<const UIValueArray*>(labels.texts.Get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), grid_labels::kLabelCount);
    const auto* centre = dynamic_cast<const UIDataObject*>(list->At(6).Get());
    ASSERT_NE(centre, nullptr);
    // Coordinates are given relative to the map's origin and not as galaxy positions: the focus
    // offset of 300 along x and -200 along z appears as it was set, with 0 for the height.
    EXPECT_STREQ(centre->FieldValue(0)->AsStringA().Text(),
                 "$COORDINATES_3D:#xvalue=300.000000:#yvalue=0.000000:#zvalue=-200.000000;");
    EXPECT_FLOAT_EQ(static_cast<float>(centre->FieldValue(1)->AsDouble()), 4.0f) << "full nearness, opacity 1";

    // Otherwise the grid labels are hidden: no texts, no positions.
    struct Case {
      const char* what;
      bool withUi, shown, withCamera, hasTransform;
    };
    // Each row takes away one of the four things the labels need and keeps the rest. In all of
    // them the labels must be told once to hide; leaving out the call would keep the last frame's
    // labels on the screen.
    const Case cases[] = {
        {"the grid not shown", true, false, true, true},
        {"no map interface", false, true, true, true},
        {"no camera", true, true, false, true},
        {"a camera without a transform", true, true, true, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      labels = GridLabelsSink();
      ui.shown = c.shown;
      camera.hasTransform = c.hasTransform;
      s.mapUi = c.withUi ? &ui : nullptr;
      s.camera = c.withCamera ? &camera : nullptr;
      renderer.UseServices(s);
      renderer.Update(0.02f);
      EXPECT_EQ(labels.flat, 0);
      ASSERT_EQ(labels.hidden, 1);
      EXPECT_FALSE(labels.texts);
      EXPECT_TRUE(labels.positions.empty());
    }
    labels = GridLabelsSink();
  }
  UIValuePool::Destroy();
}

TEST_F(GalaxyMapRendererTest, MarkedCellsAlongARouteAndTheSwitchesAndModes) {
  GalaxyMapRenderer& renderer = Make(Settings());
  // Cells are 10 light years wide and marked once. The first segment stays in one cell. The second
  // runs from x 49995 to 50029 and crosses those starting at 49990, 50000, 50010 and 50020; the
  // first is already marked, so the count goes from 1 to 4 and not to 5.
  const oVector4 p(49995.0f, 40965.0f, 24105.0f, 0.0f);
  renderer.MarkRouteSegment(p, p + oVector4(1.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(renderer.MarkedCells().size(), 1u) << "two systems of one cell";
  renderer.MarkRouteSegment(p, p + oVector4(34.0f, 0.0f, 0.0f, 0.0f));  // cells 49990 to 50020
  EXPECT_EQ(renderer.MarkedCells().size(), 4u);
  renderer.MarkSystemCell(p + oVector4(0.0f, 0.0f, 100.0f, 0.0f));
  EXPECT_EQ(renderer.MarkedCells().size(), 5u);
  renderer.ClearMarkedCells();
  EXPECT_TRUE(renderer.MarkedCells().empty());

  EXPECT_TRUE(renderer.GetSwitch(IGalaxyMapRenderer::kViewStateSwitch));
  EXPECT_FALSE(renderer.GetSwitch(IGalaxyMapRenderer::kSubmitLastNode));
  EXPECT_FALSE(renderer.IsCaptureWanted());
  renderer.SetSwitch(IGalaxyMapRenderer::kEnvironmentCapture, true);
  EXPECT_TRUE(renderer.IsCaptureWanted());
  // The count itself is one past the last switch. Setting it must change nothing and reading it
  // gives false, so a caller with a number out of range does not touch a neighbouring field.
  renderer.SetSwitch(IGalaxyMapRenderer::kSwitchCount, true);  // no such switch: nothing
  EXPECT_FALSE(renderer.GetSwitch(IGalaxyMapRenderer::kSwitchCount));
  renderer.SetViewMode(3);
  EXPECT_EQ(renderer.ViewMode(), 3u);
  EXPECT_STREQ(renderer.TechniqueName(), "EnvmapSample_NonFilteredCubemap_GalaxyRenderManager");
  oMatrix44 transform;
  renderer.GetTransform(transform);
  EXPECT_EQ(transform.Row(3).w(), 1.0f);
  EXPECT_EQ(transform.Row(0).x(), 1.0f);
  EXPECT_EQ(renderer.BodyColourMix(), 0.11f);
}

// The focus over a real octree on one queue: a position weighs the level-7
// radius by the density and the zoom; an unchanged position rebuilds
// nothing, even after a new zoom.
// The renderer over its octree, whose sector jobs go to a queue of one
// worker.
class GalaxyMapRendererOctreeTest : public GalaxyMapRendererTest {
 protected:
  void SetUp() override {
    GalaxyMapRendererTest::SetUp();
    ASSERT_TRUE(JobSystem::Init(2));
    uint32_t workers = 0;
    // StartWorkers reports the workers it started through the pointer, and the queue is created
    // for exactly those. Without a worker, sector jobs would be queued and not run, hence the
    // check in between.
    JobSystem::Instance()->StartWorkers(&workers, 0, 1, nullptr);
    ASSERT_NE(workers, 0u);
    queue_ = JobSystem::Instance()->CreateQueueNamed("GalaxyMapRenderer test queue", 8192, workers, 0);
    ASSERT_NE(queue_, nullptr);
    provider = std::make_unique<test_support::OneQueueProvider>(queue_);
  }
  void TearDown() override {
    // The renderers go first because their octrees may still use the queue. The provider follows,
    // and the job system that owns the workers is shut down before the base class takes the device
    // away.
    renderers.clear();
    provider.reset();
    JobSystem::Shutdown();
    GalaxyMapRendererTest::TearDown();
  }
  GalaxyMapRenderer::Services OctreeServices(IJobQueueProvider* queues) {
    GalaxyMapRenderer::Services s = AllServices();
    s.sectors = &density;
    s.access = &access;
    s.queues = queues;
    return s;
  }

  SectorCellCache cells{8};
  // Each of these members holds a reference to the one declared above it, so the order of
  // declaration matters: they are built from top to bottom and destroyed the other way round.
  SystemRequestCache requests{cells, nullptr, nullptr};
  SystemAccess access{requests, nullptr, nullptr, {}, {}};
  Density density;
  JobQueue* queue_ = nullptr;
  std::unique_ptr<test_support::OneQueueProvider> provider;
};

TEST_F(GalaxyMapRendererOctreeTest, TheMapWaitsForItsOctreeUntilTheSectorJobsHaveAQueueAndThenQueuesThem) {
  density.cells = &cells;
  test_support::OneQueueProvider none(nullptr);
  struct Case {
    const char* what;
    IJobQueueProvider* queues;
    bool ready;
  };
  // A provider that has no queue to give counts the same as no provider. In both cases the first
  // start check must fail with the octree's own reason, so the map waits and does not run without
  // sector jobs.
  const Case cases[] = {
      {"no queue provider", nullptr, false},
      {"a provider without a queue", &none, false},
      {"a queue", provider.get(), true},
  };
  const oVector4 sol(49985.0f, 40985.0f, 24105.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GalaxyMapRenderer& renderer = Make(Settings(), false);
    renderer.UseServices(OctreeServices(c.queues));
    bool ready = !c.ready;
    EXPECT_EQ(Check(renderer, 1, &ready), c.ready ? "" : GalaxyOctree::kNotReadyReason);
    EXPECT_EQ(ready, c.ready);
    if (!c.ready) continue;
    // Bound, the focus's nodes go to sector jobs on the frame hub.
    renderer.SetBaseRadius(5.0f);
    renderer.SetFocusPosition(sol);
    GalaxyOctree* octree = renderer.Octree();
    ASSERT_NE(octree, nullptr);
    ASSERT_FALSE(octree->Nodes().empty());
    float frameTime = 0.02f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
    while (octree->WantsUpdate() && std::chrono::steady_clock::now() < deadline) gFrameUpdateHub.Run(&frameTime);
    octree->WaitPending();
    EXPECT_TRUE(octree->AllNodesGenerated());
    renderer.OnDeactivated();
  }
}

TEST_F(GalaxyMapRendererOctreeTest, TheFocusRebuildsTheOctreeOnlyWhenThePositionMoves) {
  density.cells = &cells;
  GalaxyMapRenderer& renderer = Make(Settings(), false);
  GalaxyMapRenderer::Services s = AllServices();
  s.sectors = &density;
  s.access = &access;
  s.queues = provider.get();
  renderer.UseServices(s);
  bool ready = false;
  Check(renderer, 1, &ready);
  ASSERT_TRUE(ready);
  ASSERT_NE(renderer.Octree(), nullptr);
  renderer.SetBaseRadius(50.0f);
  EXPECT_EQ(renderer.BaseRadiusVector().x(), 50.0f);
  const oVector4 sol(49985.0f, 40985.0f, 24105.0f, 0.0f);
  renderer.SetFocusPosition(sol);
  EXPECT_EQ(renderer.OctreeRebuilds(), 1u);
  // Near 49985 a float moves in steps of about 0.004, so this sum is the same number as before. A
  // focus set again on each frame therefore costs no rebuild.
  renderer.SetFocusPosition(sol + oVector4(1e-8f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(renderer.OctreeRebuilds(), 1u) << "within 1.1920929e-7";
  renderer.StoreZoom(2.0f, true);
  EXPECT_EQ(renderer.Zoom(), 2.0f);
  EXPECT_EQ(renderer.OctreeRebuilds(), 1u) << "a new zoom alone";
  EXPECT_FALSE(renderer.IsDirty());
  // The cell and the position are taken one after the other and each causes a rebuild, which
  // brings the count from 1 to 3.
  renderer.SetFocusCellAndPosition(SystemAddress::CellFromPosition(sol, 0), sol + oVector4(20.0f, 0, 0, 0));
  EXPECT_EQ(renderer.OctreeRebuilds(), 3u) << "the cell, then the moved position";
  EXPECT_EQ(renderer.FocusCell().Value(), SystemAddress::CellFromPosition(sol, 0).Value());
  EXPECT_EQ(renderer.FocusPosition().x(), sol.x() + 20.0f);
  renderer.OnDeactivated();
}

TEST_F(GalaxyMapRendererOctreeTest, TheBackgroundIsCapturedOnTheSecondReadyFrameAndWaitsOtherwise) {
  struct Case {
    const char* what;
    bool request;
    int32_t state;
    // Per frame: 'r' ready, 'l' a Milky Way layer request pending, 'o' the
    // octree's nodes not generated.
    const char* frames;
    int capturedOnFrame;  // 0: never
    int oldestWaits;
  };
  // In "rlr" the first frame counts as one ready frame, the second waits for the oldest job, and
  // the third is the second ready one and captures. The count is held and not started again. With
  // nothing asked, the pending layer of the last row is not waited for.
  const Case cases[] = {
      {"a request and two ready frames", true, 0, "rr", 2, 0},
      {"frames not ready keep the count", true, 0, "rlr", 3, 1},
      {"nodes still generating are not ready", true, 0, "ror", 3, 1},
      {"background state 3 wants it too", false, 3, "rr", 2, 0},
      {"nothing asked", false, 0, "rrl", 0, 0},
  };
  const oVector4 sol(49985.0f, 40985.0f, 24105.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    density.cells = &cells;
    GalaxyMapRenderer& renderer = Make(Settings(), false);
    GalaxyMapRenderer::Services s = AllServices();
    s.sectors = &density;
    s.access = &access;
    s.queues = provider.get();
    renderer.UseServices(s);
    items.unit.loaded = true;
    bool ready = false;
    Check(renderer, 1, &ready);
    ASSERT_TRUE(ready);
    Check(renderer, 2, &ready);
    ASSERT_TRUE(ready);
    // The log is cleared after the start checks, which had already switched the map mode on. The
    // list of modes then holds only what the frames do, a single false at the capture.
    scene = SceneLog();
    queue.oldestWaits = 0;
    queue.ready = true;
    if (c.request) renderer.SetCaptureRequest(true);
    renderer.SetBackgroundState(c.state);
    int captured = 0;
    for (int frame = 1; c.frames[frame - 1] != 0; ++frame) {
      const char f = c.frames[frame - 1];
      queue.setA[0].state.store(f == 'l' ? milky_way::kPending : milky_way::kIdle);
      if (f == 'o') {
        renderer.SetBaseRadius(5.0f);
        // A new position for each such frame makes the octree rebuild, as an unchanged one would
        // be skipped. The hub is not run here, so the new nodes stay ungenerated when the frame
        // looks at them. Other frames empty the tree, which leaves nothing to wait for.
        renderer.SetFocusPosition(sol + oVector4(static_cast<float>(frame), 0.0f, 0.0f, 0.0f));
      } else {
        renderer.Octree()->Reset();
      }
      const size_t before = scene.renders.size();
      renderer.Update(0.02f);
      if (scene.renders.size() > before && captured == 0) captured = frame;
    }
    EXPECT_EQ(captured, c.capturedOnFrame);
    EXPECT_EQ(queue.oldestWaits, c.oldestWaits) << "the oldest Milky Way job waited for on frames not ready";
    if (c.capturedOnFrame != 0) {
      ASSERT_EQ(scene.renders.size(), 1u);
      EXPECT_EQ(scene.renders[0].target, "GalaxyBackground");
      EXPECT_EQ(scene.renders[0].scale, 1.0f);
      EXPECT_EQ(scene.renders[0].flags, 256u);
      // The view flag tells the two ways in apart: true for an explicit request and false when
      // background state 3 asked for the capture.
      EXPECT_EQ(scene.renders[0].viewFlag, c.request);
      EXPECT_EQ(scene.modes, std::vector<bool>{false}) << "the scene leaves its map mode";
      EXPECT_FALSE(renderer.IsSceneInMapMode());
      EXPECT_FALSE(renderer.IsCaptureRequested());
      EXPECT_EQ(renderer.BackgroundBrightness(), 0.625f);
    } else {
      // Without a request, ready frames alone must not take the scene out of its map mode, since
      // that would end the map's drawing while it is still shown.
      EXPECT_TRUE(scene.renders.empty());
      EXPECT_TRUE(renderer.IsSceneInMapMode());
    }
    renderer.OnDeactivated();
  }
}

// The map's interface giving every star the same style.
class StyleUi final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool IsSchematicView() const override { return false; }
  bool GetUiState(int32_t) const override { return false; }
  // Gives every star the same size on all three axes and full white, and reports that a style
  // exists. Setting the size to 0 is the way a test hides all stars at once.
  bool GetStarStyle(const SystemRequestRef&, bool, bool, float (&size)[3], float (&colour)[4]) const override {
    for (float& v : size) v = styleSize;
    for (float& v : colour) v = 1.0f;
    return true;
  }
  float styleSize = 1.0f;
};

// The renderer's octree over the stand-in galaxy's cells around Sol.
class GalaxyMapRendererStarsTest : public GalaxyMapRendererOctreeTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override {
    GalaxyMapRendererOctreeTest::SetUp();
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    starCells_ = std::make_unique<SectorCellCache>(64);
    starCells_->Bind(sources);
    starRequests_ = std::make_unique<SystemRequestCache>(*starCells_, nullptr, nullptr);
    starAccess_ = std::make_unique<SystemAccess>(*starRequests_, world_->stars, nullptr, std::vector<int32_t>{},
                                                 std::vector<int32_t>{});
    // The base fixture's density now leads to the cells with stars in them, so an octree filled
    // through it gets real points.
    density.cells = starCells_.get();
  }
  void TearDown() override {
    renderers.clear();
    starAccess_.reset();
    starRequests_.reset();
    starCells_.reset();
    GalaxyMapRendererOctreeTest::TearDown();
  }
  // Start check 1 passed, the octree filled around `focus` to 10 LY.
  GalaxyMapRenderer& Filled(oVector4 focus) {
    GalaxyMapRenderer& renderer = Make(Settings(), false);
    GalaxyMapRenderer::Services s = OctreeServices(provider.get());
    s.access = starAccess_.get();
    s.mapUi = &ui;
    renderer.UseServices(s);
    bool ready = false;
    EXPECT_EQ(Check(renderer, 1, &ready), "");
    renderer.SetBaseRadius(10.0f);
    renderer.SetFocusPosition(focus);
    GalaxyOctree* octree = renderer.Octree();
    float frameTime = 0.02f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
    // The null test lets a failed start check end in the expectation above and not in a crash
    // here; the tests then assert on the octree themselves.
    while (octree != nullptr && octree->WantsUpdate() && std::chrono::steady_clock::now() < deadline) {
      gFrameUpdateHub.Run(&frameTime);
    }
    if (octree != nullptr) octree->WaitPending();
    return renderer;
  }
  // Gives the addresses of the octree's own entries, not copies, so a test can watch their weights
  // change as views are drawn. They hold only until the octree is rebuilt, so the focus must not
  // move while they are in use.
  static std::vector<const OctreePointEntry*> Points(const GalaxyOctree& octree) {
    std::vector<const OctreePointEntry*> points;
    for (const GalaxyOctreeNode* node : octree.Nodes()) {
      for (const OctreePointEntry& entry : node->points) points.push_back(&entry);
    }
    return points;
  }

  static inline standin::StandInWorld* world_ = nullptr;
  std::unique_ptr<SectorCellCache> starCells_;
  std::unique_ptr<SystemRequestCache> starRequests_;
  std::unique_ptr<SystemAccess> starAccess_;
  StyleUi ui;
};

TEST_F(GalaxyMapRendererStarsTest, TheViewPassDrawsTheMainViewAndGivesItsShownStarsTheirWeights) {
  const oVector4 sol = starRequests_->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  GalaxyMapRenderer& renderer = Filled(sol);
  GalaxyOctree* octree = renderer.Octree();
  ASSERT_NE(octree, nullptr);
  ASSERT_TRUE(octree->AllNodesGenerated());
  const std::vector<const OctreePointEntry*> points = Points(*octree);
  ASSERT_GT(points.size(), 20u) << "stars around Sol";

  // The eye 3 LY from Sol looking along +z at it: stars behind it are out
  // of the view.
  RenderCamera camera;
  // The position is set before LookAt, which turns the camera from where it stands. The view
  // starts at 0.01 light years, so Sol at 3 lies well within it.
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = sol - oVector4(0.0f, 0.0f, 3.0f, 0.0f);
  camera.LookAt(sol);
  camera.nearDistance = 0.01f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = 16.0f / 9.0f;
  camera.fieldOfView = 1.0f;
  auto views = std::make_unique<FrameViewList>();
  // Both entries use the same camera and differ in the last flag. Only the second is a main view,
  // which is why three passes give three drawn views and the frustum is later read from entry 1.
  ASSERT_TRUE(views->Add(nullptr, &camera, nullptr, nullptr, false, false));
  ASSERT_TRUE(views->Add(nullptr, &camera, nullptr, nullptr, false, true));
  auto empty = std::make_unique<FrameViewList>();

  // A list without a main view, and no list, draw nothing.
  renderer.Update(0.25f);
  EXPECT_FALSE(renderer.UpdateViews(empty.get()));
  EXPECT_FALSE(renderer.UpdateViews(nullptr));
  EXPECT_EQ(renderer.ViewsDrawn(), 0u);
  for (const OctreePointEntry* p : points) ASSERT_EQ(p->weight, 0.0f);

  // Three frames of 0.25 s fade every star in (its phase starts above -0.5).
  for (int frame = 0; frame < 3; ++frame) {
    renderer.Update(0.25f);
    EXPECT_FALSE(renderer.UpdateViews(views.get())) << "the pass never leaves";
  }
  EXPECT_EQ(renderer.ViewsDrawn(), 3u) << "the main view only";
  // A star's weight is its alpha: its fade (1 once faded in) times the
  // view's fade volume at it; out of the view it is 0.
  const FrustumPlanes& planes = views->At(1).camera.frustum;
  const MapViewFade& fade = renderer.LastViewDrawing().fade;
  uint32_t weighted = 0, behind = 0, fadedOut = 0;
  for (const OctreePointEntry* p : points) {
    const oVector4 at(p->x, p->y, p->z, 0.0f);
    // The test gives -1 for a point wholly outside the planes. The same planes as the renderer's
    // are used, so both sort the stars in the same way.
    const bool inView = octree_walk::Points::Test(planes, *p) != -1;
    const SectorStar* star = p->request ? p->request->Star() : nullptr;
    // An entry can lack a request or a star, and some kinds are not drawn by the star field. Such
    // points in view are left out of both expectations.
    const bool drawnKind = star != nullptr && star_field::DrawsKind(star->Kind());
    if (!inView) {
      ++behind;
      EXPECT_EQ(p->weight, 0.0f) << "a star out of the view";
    } else if (drawnKind) {
      EXPECT_EQ(p->phase, 1.0f) << "faded in";
      EXPECT_FLOAT_EQ(p->weight, fade.FadeFactor(at));
      weighted += p->weight > 0.0f;
      fadedOut += p->weight == 0.0f;
    }
  }
  EXPECT_GT(weighted, 0u);
  EXPECT_GT(behind, 0u);
  EXPECT_GT(fadedOut, 0u) << "beyond the view's fade volume";
  // A star counts as drawn exactly when its weight is above 0, so those beyond the fade volume are
  // in view but not in the count.
  EXPECT_EQ(renderer.LastViewDrawing().stars.drawn, weighted);

  // A style of size 0 hides every star: every weight goes back to 0.
  ui.styleSize = 0.0f;
  renderer.Update(0.25f);
  renderer.UpdateViews(views.get());
  for (const OctreePointEntry* p : points) ASSERT_EQ(p->weight, 0.0f);
  renderer.OnDeactivated();
}

TEST_F(GalaxyMapRendererStarsTest, TheMarkedSystemsGiveTheListsMarkersLastAtTheirStarsAsWideAsTheyAreFaint) {
  const oVector4 sol = starRequests_->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  GalaxyMapRenderer& renderer = Filled(sol);
  ASSERT_NE(renderer.Octree(), nullptr);
  // One faint and one other star of the loaded cells.
  SystemRequestRef faint, other;
  for (const OctreePointEntry* p : Points(*renderer.Octree())) {
    SectorStar* star = p->request ? p->request->Star() : nullptr;
    if (star == nullptr) continue;
    (sector_star::IsFaint(*star) ? faint : other) = p->request;
  }
  ASSERT_TRUE(faint && other);
  renderer.SetSystemMarkerWidths(0.5f, 4.0f);
  // Systems of the first list get markers of style 0 and those of the second style 1, in that
  // order. The faint one is in both and so gets two markers. The empty reference in the middle
  // checks that a gap neither adds a marker nor ends the list.
  renderer.SetMarkedSystems({other, SystemRequestRef(), faint}, {faint});

  GalaxyMapRenderer::ViewDrawInput view;
  view.camera.translation = sol + oVector4(0.0f, 5.0f, -5.0f, 0.0f);
  view.focus = sol;
  GalaxyMapRenderer::ViewDrawing drawing;
  renderer.DrawView(view, &drawing);
  struct Want {
    const SystemRequestRef* system;
    uint32_t style;
    float width;
  };
  const Want wants[] = {{&other, 0, 3.0f}, {&faint, 0, 0.5f}, {&faint, 1, 0.5f}};
  ASSERT_EQ(drawing.systemMarkers.size(), 3u) << "the empty reference is left out";
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const GalaxyMapRenderer::SystemMarker& m = drawing.systemMarkers[i];
    const oVector4 at = wants[i].system->GetPosition();
    EXPECT_NEAR(m.position.x(), at.x(), 1e-2f);
    EXPECT_NEAR(m.position.y(), at.y(), 1e-2f);
    EXPECT_NEAR(m.position.z(), at.z(), 1e-2f);
    EXPECT_EQ(m.style, wants[i].style);
    EXPECT_EQ(m.width, wants[i].width) << "faint 0.5, the other's 4 clamped to 3";
    EXPECT_EQ(m.eye.y(), view.camera.translation.y());
    EXPECT_EQ(m.focus.x(), sol.x());
  }
  // The drawing still holds three markers from the call before. Empty lists have to clear them, or
  // markers of systems no longer marked would stay on the map.
  renderer.SetMarkedSystems({}, {});
  renderer.DrawView(view, &drawing);
  EXPECT_TRUE(drawing.systemMarkers.empty());
  renderer.OnDeactivated();
}

TEST_F(GalaxyMapRendererTest, TheFramePassSetsTheGlowFallOffAndTheFinalPassAndClosesAPendingBackground) {
  GalaxyMapRenderer& renderer = Ready();
  EXPECT_EQ(scene.modes, std::vector<bool>{true}) << "map mode once the effects exist";
  for (const bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    scene.parameters.clear();
    renderer.SetGlowSuppression(suppressed);
    renderer.Update(0.02f);
    // The fall-off is sent on every frame, as its value and not as a change, so each pass of the
    // loop finds exactly one parameter: 1 normally and 0 while the glow is suppressed.
    ASSERT_EQ(scene.parameters.size(), 1u);
    EXPECT_EQ(scene.parameters[0].name, "gGlowCamFalloffEnable");
    EXPECT_EQ(scene.parameters[0].value, suppressed ? 0.0f : 1.0f);
  }
  EXPECT_EQ(scene.finalPass, (std::vector<float>{1.0f, 1.0f})) << "the glow pass, every frame";
  EXPECT_FALSE(renderer.IsBackgroundValid());
  EXPECT_EQ(mapView.closed, 0);
  // State 2 is a background waiting to be closed. One frame sets the state back to 0, closes the
  // system view, and makes the background valid with the brightness from the settings. The state
  // being 0 again keeps the next frame from closing a second time.
  renderer.SetBackgroundState(2);
  renderer.Update(0.02f);
  EXPECT_EQ(renderer.BackgroundState(), 0);
  EXPECT_EQ(mapView.closed, 1);
  EXPECT_TRUE(renderer.IsBackgroundValid());
  EXPECT_EQ(renderer.BackgroundBrightness(), 0.625f);
  renderer.Update(0.02f);
  EXPECT_EQ(mapView.closed, 1) << "once";
  ReadinessReporter reporter(true);
  EXPECT_TRUE(renderer.ReadinessPhase4(reporter));
  EXPECT_EQ(scene.modes, (std::vector<bool>{true, false})) << "shutdown switches the map mode back";
  EXPECT_FALSE(renderer.IsSceneInMapMode());
}

TEST_F(GalaxyMapRendererTest, TheFramePassHighlightsOnlyMadeStarSystemsAndTakesTheCameraOrientation) {
  GalaxyMapRenderer& renderer = Ready();
  GalaxyMapRenderer::FrameSettings settings;
  settings.highlightFadeLimit = 0.25f;
  renderer.SetFrameSettings(settings);
  StarSystem unmade(nullptr, SystemRequestRef(), 0);
  StarSystem made(nullptr, SystemRequestRef(), 0);
  // A star system counts as made once it has a body and is linked. The first object stays without
  // either, which is the difference the two halves of this test rest on.
  body_factory::MakeStar(nullptr, nullptr, &made);
  made.Link();
  mapView.hovered = StarSystemRef(&unmade);
  renderer.Update(0.1f);
  EXPECT_EQ(renderer.Highlights().Count(), 0u) << "a hovered object that is not a made star system";
  mapView.hovered = StarSystemRef(&made);
  // Five frames of 0.1 s add up to 0.5, but the fade stops at the limit of 0.25. The cap matters
  // on the way down, since a highlight held for long would otherwise take just as long to go.
  for (int frame = 0; frame < 5; ++frame) renderer.Update(0.1f);
  const map_frame::HighlightFade* fade = renderer.Highlights().Find(made.Address().Value());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->time, 0.25f);
  EXPECT_TRUE(fade->active);
  // With nothing hovered the fade runs back: 0.25, 0.15, 0.05 and then below zero on the third
  // frame, when the entry is removed. It also drops the reference to a local object from a view
  // that outlives it.
  mapView.hovered = StarSystemRef();
  // A quarter turn about the y axis; the middle row keeps its identity value.
  mapView.camera.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  mapView.camera.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  for (int frame = 0; frame < 3; ++frame) renderer.Update(0.1f);
  EXPECT_EQ(renderer.Highlights().Count(), 0u) << "gone once below zero";
  const oQuaternion q = renderer.CameraOrientation();
  // The quaternion is turned back into a matrix for the comparison, because q and -q stand for the
  // same rotation and comparing its parts could fail on a right answer.
  const oMatrix44 turned = oMatrix44::FromQuaternionTranslation({q, oVector4::Zero()});
  EXPECT_NEAR(turned.rows[2].x(), 1.0f, 1e-6f);
  EXPECT_NEAR(turned.rows[0].z(), -1.0f, 1e-6f);
  ReadinessReporter reporter(true);
  renderer.ReadinessPhase4(reporter);
}

}  // namespace
}  // namespace galaxy_map_renderer_test
