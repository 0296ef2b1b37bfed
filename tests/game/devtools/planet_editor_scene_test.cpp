// The planet editor's scene: the view, generation, preview and basis rules,
// and its states over the built-in documents on the recording device: the
// first frame's lighting and planet, a rebuild from the camera, the
// preview, and a teardown that only a later frame completes.
#include "game/devtools/planet_editor_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/light_param_object.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "galaxy/bodytextures/planet_texture_params.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"
#include "tests/game/devtools/main_view_stacks.h"

namespace {

TEST(PlanetEditorRules, ViewVectorsFromTheCamera) {
  oMatrix44 turned = oMatrix44::Identity();  // the planet's x axis along the world's y
  // The rows of the placement are the planet's axes in the world. A camera at (0, 4, 0) lies along
  // row 0, so in the planet's own frame its direction is (1, 0, 0).
  turned.Row(0) = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  turned.Row(1) = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  oMatrix44 moved = oMatrix44::Identity();
  moved.Row(3) = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  // The first three expected numbers are the unit direction from the planet's origin to the
  // camera. The fourth is the altitude in planet radii, distance / unit - 1, and does not go below
  // 0. For (0, 8, 0) and a unit of 2 that is 8 / 2 - 1 = 3; for (1, 0, 0) and 2 it would be -0.5
  // and becomes 0. With no direction to take, at the centre, it falls back to (0, 0, 1).
  struct Case {
    const char* name;
    float camera[3];
    oMatrix44 placement;
    float unit;
    float expected[4];
  } cases[] = {
      {"the default position", {0.0f, 0.0f, 3.0f}, oMatrix44::Identity(), 1.0f, {0.0f, 0.0f, 1.0f, 2.0f}},
      {"in planet radii", {0.0f, 8.0f, 0.0f}, oMatrix44::Identity(), 2.0f, {0.0f, 1.0f, 0.0f, 3.0f}},
      {"inside the planet", {1.0f, 0.0f, 0.0f}, oMatrix44::Identity(), 2.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"at the centre", {0.0f, 0.0f, 0.0f}, oMatrix44::Identity(), 1.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
      {"into the planet's rows", {0.0f, 4.0f, 0.0f}, turned, 1.0f, {1.0f, 0.0f, 0.0f, 3.0f}},
      {"from the planet's origin", {0.0f, 0.0f, 12.0f}, moved, 1.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"a radius of 0", {0.0f, 0.0f, 3.0f}, oMatrix44::Identity(), 0.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float v[4];
    PlanetEditorScene::ViewVectorOf(c.camera, c.placement, c.unit, v);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.expected[i]) << i;
  }
}

TEST(PlanetEditorRules, GenerationVectorsAndTheNormalStrengthFollowTheAltitude) {
  // For altitude 2 the patch is 2 sqrt(8), about 5.657, and the texel scale 512 / 5.657 x 3, about
  // 271.5. The strength is the height scale times 1 + 9w: w is 0.95 at altitude 2, 0.1 at 0.3 and
  // 0 at 0.1, which fits w = (altitude - 0.1) / 2. At altitude 2 this gives 9.55 x 0.002 = 0.0191.
  struct Case {
    float altitude;
    float texelScale, patch, strength;
  } cases[] = {
      // o = 2 sqrt(m (2 + m)); texel = 0.5 x 1024 / o x (1 + m).
      {2.0f, 0.5f * 1024.0f / (2.0f * std::sqrt(8.0f)) * 3.0f, 2.0f * std::sqrt(8.0f), (0.95f * 9.0f + 1.0f) * 0.002f},
      {0.3f, 0.5f * 1024.0f / (2.0f * std::sqrt(0.69f)) * 1.3f, 2.0f * std::sqrt(0.69f), (0.1f * 9.0f + 1.0f) * 0.002f},
      {0.1f, 0.5f * 1024.0f / (2.0f * std::sqrt(0.21f)) * 1.1f, 2.0f * std::sqrt(0.21f), 0.002f},
      // Inside the planet: the strength is the height scale itself (the
      // patch closes to 0 and the texel scale has no bound).
      {0.0f, INFINITY, 0.0f, 0.002f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.altitude);
    // The direction is the same in all rows; only the fourth component, the altitude, changes.
    const float view[4] = {0.0f, 0.0f, 1.0f, c.altitude};
    const PlanetGenerationVectors v = PlanetEditorScene::GenerationVectors(view, 1024, 0.002f);
    // At altitude 0 the formula divides by a patch of 0. The test asks only that the result is not
    // finite, so callers must not count on a usable texel scale there.
    if (std::isfinite(c.texelScale)) {
      EXPECT_FLOAT_EQ(v.texelScale[0], c.texelScale);
    } else {
      EXPECT_FALSE(std::isfinite(v.texelScale[0]));
    }
    EXPECT_EQ(v.texelScale[1], 0.0f);
    EXPECT_FLOAT_EQ(v.patch[0], c.patch);
    // Only the first component follows the altitude; the other three stay at 2.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(v.patch[i], 2.0f);
    EXPECT_FLOAT_EQ(v.normalStrength, c.strength);
  }
}

TEST(PlanetEditorRules, ThePreviewKeepsItsAspectAndTheBasisFallsBackToForward) {
  // Corners are in a space from -1 to 1 on both axes, and the side that would stretch is the one
  // reduced. A square texture on 1600 x 900 gets x = 900 / 1600 = 0.5625; a 2:1 texture on a
  // square target gets y = 0.5. Neither side exceeds 1, so the whole texture stays visible.
  struct Case {
    const char* name;
    uint32_t textureWidth, textureHeight, targetWidth, targetHeight;
    float x, y;
  } cases[] = {
      {"square on a wide target: x shrinks", 2048, 2048, 1600, 900, 0.5625f, 1.0f},
      {"wide on a square target: y shrinks", 2048, 1024, 512, 512, 1.0f, 0.5f},
      {"the same aspect", 1024, 1024, 512, 512, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oVector4 lo, hi;
    PlanetEditorScene::PreviewCorners(c.textureWidth, c.textureHeight, c.targetWidth, c.targetHeight, &lo, &hi);
    EXPECT_FLOAT_EQ(lo.x(), -c.x);
    EXPECT_FLOAT_EQ(lo.y(), -c.y);
    EXPECT_FLOAT_EQ(hi.x(), c.x);
    EXPECT_FLOAT_EQ(hi.y(), c.y);
  }

  float basis[3][4];
  // The fourth component is the altitude of a view vector and has no part in the basis.
  const float forward[4] = {0.0f, 0.0f, 1.0f, 5.0f};
  PlanetEditorScene::CameraBasis(forward, basis);
  // The rows are right, a third axis and forward. Right is forward x (0, 1, 0), here (-1, 0, 0),
  // and the middle row is forward x right, here (0, -1, 0). Swapping the operands of either
  // product would flip the sign of its row.
  const float expected[3][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(basis[r][i], expected[r][i]) << r << " " << i;
  }
  // Looking straight down the up axis: right is not finite, so (0, 0, 1).
  const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  PlanetEditorScene::CameraBasis(up, basis);
  EXPECT_EQ(basis[0][2], 1.0f);
  // With the substitute right of (0, 0, 1) the middle row is (0, 1, 0) x (0, 0, 1) = (1, 0, 0), so
  // the basis is still three perpendicular unit vectors.
  EXPECT_FLOAT_EQ(basis[1][0], 1.0f);
}

// A pipeline that reports ready once told.
class ReadyGraphics final : public graphics_test::NullGraphicsManager {
 public:
  bool IsPipelineReady() const override { return ready; }
  bool ready = false;
};

// An item database that knows three names. It notes every name asked for and exposes the use
// counts, so the tests can see when the editor takes its presets and when it lets them go.
class PresetItems final : public IItemDatabase {
 public:
  PresetItems() {
    // Each entry is allocated on its own, so the address given to a handle stays valid while the
    // vector grows.
    for (const char* name : {"Earth", "Mars", "Moon"}) entries.emplace_back(std::make_unique<ItemEntry>())->name = name;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return {}; }
  ItemHandle FindItemByKey(uint32_t) const override { return {}; }
  // Goes through the other overload, so a lookup is noted once whichever of the two the caller
  // uses.
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // Noted before the search, so a name that is not found shows up too. The list is mutable
    // because lookups are const.
    asked.push_back(name);
    for (const auto& entry : entries) {
      if (std::string(entry->name.Text()) == name) return ItemHandle::FromEntry(entry.get());
    }
    return {};
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Sum of the use counts over all entries: 3 when each preset is held once, 0 when every handle
  // has been let go.
  int32_t Uses() const {
    int32_t uses = 0;
    for (const auto& entry : entries) uses += entry->useCount.load();
    return uses;
  }
  std::vector<std::unique_ptr<ItemEntry>> entries;
  mutable std::vector<std::string> asked;
};

// The editor's owner, with each service a pointer that the test may leave null. A null one is
// returned as such and looks to the editor like an interface that is not bound, which is how the
// simpler tests run without input, pipeline or body renderer.
class EditorOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The members already have the interface's own type, so they turn into a void pointer without
    // a cast. A member declared with a derived type would need one.
    if (id == InterfaceIdFor<IGraphicsManager>()) return graphics;
    if (id == InterfaceIdFor<IItemDatabase>()) return items;
    if (id == InterfaceIdFor<ICameraStackService>()) return cameras;
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<IRenderPipelineService>()) return pipeline;
    if (id == InterfaceIdFor<IBodyRenderer>()) return bodies;
    if (id == InterfaceIdFor<IViewService>()) return views;
    // The hub is asked for under RenderViewSubmissionHub but held and returned as a plain
    // SubscriberHub.
    if (id == InterfaceIdFor<RenderViewSubmissionHub>()) return viewHub;
    if (id == InterfaceIdFor<IRenderNodeFactory>()) return nodeFactory;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  // All of these are borrowed; the fixture or the test owns the services and must keep them longer
  // than the editor.
  IGraphicsManager* graphics = nullptr;
  IItemDatabase* items = nullptr;
  ICameraStackService* cameras = nullptr;
  IInputManager* input = nullptr;
  IRenderPipelineService* pipeline = nullptr;
  IBodyRenderer* bodies = nullptr;
  IViewService* views = nullptr;
  SubscriberHub* viewHub = nullptr;
  IRenderNodeFactory* nodeFactory = nullptr;
};

// The render pipeline's holder list, told by the test.
class HolderPipeline final : public IRenderPipelineService {
 public:
  bool RegisterRenderPass(const char*, IPipelinePassRenderer*) override { return true; }
  void UnregisterRenderPass(const char*, IPipelinePassRenderer*) override {}
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override { holders.push_back(holder); }
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override {
    // Removing a holder that is not in the list changes nothing. The editor depends on that when
    // it goes after TellHolders has already emptied the list.
    holders.erase(std::remove(holders.begin(), holders.end(), holder), holders.end());
  }
  // The teardown: each holder told once, then forgotten.
  void TellHolders() {
    // The list is moved out before anyone is told, because a holder may remove itself from inside
    // ReleaseDeviceObjects, and that would change the vector being walked.
    const std::vector<IDeviceObjectHolder*> told = std::move(holders);
    // A moved-from vector is valid but its content is not promised, so the empty state is made
    // explicit.
    holders.clear();
    for (IDeviceObjectHolder* holder : told) holder->ReleaseDeviceObjects();
  }
  std::vector<IDeviceObjectHolder*> holders;
};

// Base of the scene tests. The services are members and the editor is a local of each test, so the
// editor is destroyed while everything it borrowed is still there.
class PlanetEditorSceneTest : public noise_test::NoisePassTest {
 protected:
  // Small textures keep generation quick. The preview gets twice the side, 32, so its size tells
  // it apart from the planet's textures.
  static constexpr uint32_t kSide = 16;
  void SetUp() override {
    NoisePassTest::SetUp();
    owner_.graphics = &graphics_;
    owner_.items = &items_;
    // Row 3 holds the translation. The camera stands on the y axis, away from the default position
    // on the z axis, so a test can tell from the view vector which of the two was used.
    camera_.transform.Row(3) = oVector4(0.0f, 6.0f, 0.0f, 1.0f);
    stacks_.main = &camera_;
    owner_.cameras = &stacks_;
  }
  // Makes the editor without starting it. The pass device and the sizes are set here because they
  // must be in place before the first update that generates textures.
  std::unique_ptr<PlanetEditor> MakeEditor() {
    auto editor = std::make_unique<PlanetEditor>(&owner_, nullptr, 0);
    editor->Scene()->SetPassDevice(pass);
    editor->Scene()->SetGenerationSizes(kSide, 2 * kSide);
    return editor;
  }
  ReadyGraphics graphics_;
  PresetItems items_;
  devtools_test::MainViewStack camera_;
  devtools_test::Stacks stacks_;
  EditorOwner owner_;
};

TEST_F(PlanetEditorSceneTest, TheFirstReadyFrameLightsAndBuildsTheDefaultPlanet) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  ReadinessReporter reporter;
  EXPECT_TRUE(editor->IsReadyToStart(reporter));
  EXPECT_FALSE(editor->IsBlocking());
  editor->Start();

  // While the pipeline is not ready an update has no effect that shows: no lighting is set up and
  // no preset is asked for.
  scene.Update(0.016f);  // the pipeline is not ready yet
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kWaiting);
  EXPECT_FALSE(scene.LightingSetUp());
  EXPECT_TRUE(items_.asked.empty());

  graphics_.ready = true;
  scene.Update(0.016f);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kRunning);
  EXPECT_EQ(items_.asked, (std::vector<std::string>{"Earth", "Mars", "Moon"}));
  // One use for each preset: the handles are kept, not just looked up and dropped.
  EXPECT_EQ(items_.Uses(), 3);
  ASSERT_TRUE(scene.LightingSetUp());
  const float direction[4] = {1.0f, 0.0f, 18.110741f, 1.0f};
  const float colour[4] = {20.94899f, 20.27322f, 18.110741f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(scene.LightDirection()[i], direction[i]);
    EXPECT_EQ(scene.LightColour()[i], colour[i]);
  }
  ASSERT_NE(scene.Light(), nullptr);
  EXPECT_EQ(scene.Light()->colour.x(), colour[0]);
  EXPECT_EQ(scene.Light()->colour.w(), 1.0f);

  // The built-in documents: the surface generated, no clouds, no air.
  EXPECT_STREQ(scene.Params().surfaceNoise.Text(), "DefaultSurface");
  // Both generators are loaded even though the default project has its clouds off.
  EXPECT_EQ(scene.Library().Count(), 2u);
  const float* view = scene.ViewVector();
  // The first build does not use the "MainView" camera. From (0, 6, 0) the view would be (0, 1, 0)
  // at altitude 5; the default position gives z = -1 and 3 / 1 - 1 = 2.
  EXPECT_EQ(view[2], -1.0f);  // the default position, (0, 0, -3)
  EXPECT_EQ(view[3], 2.0f);
  ASSERT_TRUE(scene.PlanetBuilt());
  // The default texture stands in where nothing was generated, so a non-null pointer alone would
  // not prove that the generator ran.
  for (o3dTexture* t :
       {scene.SurfaceHeight(), scene.SurfaceDiffuse(), scene.SurfaceEmissive(), scene.SurfaceNormal()}) {
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, defaultTexture_);
  }
  EXPECT_EQ(scene.SurfaceNormal()->Width(), kSide);
  // Altitude 2 and a height scale of 0.002 give 9.55 x 0.002 = 0.0191, the first row of the table
  // in the generation test.
  EXPECT_FLOAT_EQ(scene.LastNormalStrength(), (0.95f * 9.0f + 1.0f) * 0.002f);
  ASSERT_NE(scene.TextureParams(), nullptr);
  // The shader parameters hold the very textures of the scene, not copies. A rebuild therefore has
  // to renew both together.
  EXPECT_EQ(scene.TextureParams()->Held(PlanetTextureParams::kHeight), scene.SurfaceHeight());
  EXPECT_EQ(scene.TextureParams()->Held(PlanetTextureParams::kNormal), scene.SurfaceNormal());
  EXPECT_EQ(scene.TextureParams()->Held(PlanetTextureParams::kDiffuse), scene.SurfaceDiffuse());
  EXPECT_EQ(scene.TextureParams()->Held(PlanetTextureParams::kEmissive), scene.SurfaceEmissive());
  EXPECT_EQ(scene.TextureParams()->Camera().value[2], -1.0f);
  EXPECT_EQ(scene.CloudHeight(), nullptr);

  const PlanetEditorShell& shell = scene.Shell();
  EXPECT_EQ(shell.planetRadius, 1.0f);
  EXPECT_FALSE(shell.atmosphere);
  EXPECT_FALSE(shell.clouds);
  // With air and clouds off their radii are 0, and the cloud textures below are the default one
  // and not null.
  EXPECT_EQ(shell.atmosphereOuterRadius, 0.0f);
  EXPECT_EQ(shell.atmosphereInnerRadius, 0.0f);
  EXPECT_EQ(shell.cloudRadius, 0.0f);
  EXPECT_EQ(shell.cloudDiffuse, defaultTexture_);
  EXPECT_EQ(shell.cloudNormal, defaultTexture_);

  scene.Update(0.016f);  // running: the frame update only
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kRunning);
  // The count is what shows that the second update did not build the planet again; the state alone
  // would look the same.
  EXPECT_EQ(scene.PlanetsBuilt(), 1u);
}

TEST_F(PlanetEditorSceneTest, ARebuildUsesTheCameraAndAPreviewReplacesThePlanet) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  graphics_.ready = true;
  scene.Update(0.016f);
  ASSERT_EQ(scene.GetState(), PlanetEditorScene::kRunning);

  // SetState only asks. The work is done by the next update, which also puts the state back to
  // running.
  scene.SetState(PlanetEditorScene::kRebuildRequested);
  scene.Update(0.016f);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kRunning);
  EXPECT_EQ(scene.PlanetsBuilt(), 2u);
  // The camera at (0, 6, 0) over a planet of radius 1.
  EXPECT_FLOAT_EQ(scene.ViewVector()[1], 1.0f);
  // 6 / 1 - 1 = 5, with the direction along y: this time the view comes from the camera stack.
  EXPECT_FLOAT_EQ(scene.ViewVector()[3], 5.0f);
  EXPECT_FLOAT_EQ(scene.TextureParams()->Camera().value[1], 1.0f);
  EXPECT_NE(scene.SurfaceNormal(), nullptr);

  // Nothing is drawn before the preview is there.
  QuadRenderer quads(device, effects, nullptr);
  // Only has to return without harm; there is no preview texture yet.
  scene.DrawPreview(quads, 64, 64);
  scene.SetState(PlanetEditorScene::kPreviewRequested);
  scene.Update(0.016f);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kPreviewDone);
  // The preview takes the planet's place. Its parameters and textures are let go, so pointers to
  // them taken earlier must not be used after this update.
  EXPECT_FALSE(scene.PlanetBuilt());
  EXPECT_EQ(scene.TextureParams(), nullptr);
  EXPECT_EQ(scene.SurfaceHeight(), nullptr);
  ASSERT_NE(scene.Preview(), nullptr);
  EXPECT_EQ(scene.Preview()->Width(), 2 * kSide);
  scene.Update(0.016f);  // state 5 stays
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kPreviewDone);
}

// The two developer controls: a rebuild while running or previewing, a
// preview only while running; neither before the planet is there.
TEST_F(PlanetEditorSceneTest, TheDeveloperControlsAskForARebuildAndAPreview) {
  input_test::ScriptedInput input;
  owner_.input = &input;
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  // Runs exactly one update with the control pressed and clears the input afterwards, so the
  // updates between two presses see none.
  auto press = [&](const char* control) {
    input[control].presses = 1;
    scene.Update(0.016f);
    input.ClearAll();
  };
  // A press while waiting is dropped, not remembered: once the pipeline is ready the scene goes to
  // running and no preview follows.
  press(PlanetEditorScene::kPreviewControl);  // still waiting for the pipeline
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kWaiting);
  graphics_.ready = true;
  scene.Update(0.016f);
  ASSERT_EQ(scene.GetState(), PlanetEditorScene::kRunning);

  // Request and rebuild happen within the same update, so the state already reads running again
  // and only the count shows the work.
  press(PlanetEditorScene::kRebuildControl);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kRunning);
  EXPECT_EQ(scene.PlanetsBuilt(), 2u);
  press(PlanetEditorScene::kPreviewControl);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kPreviewDone);
  press(PlanetEditorScene::kPreviewControl);  // no second preview over the first
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kPreviewDone);
  press(PlanetEditorScene::kRebuildControl);  // back to the planet
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kRunning);
  EXPECT_TRUE(scene.PlanetBuilt());
  // The preview did not add to the count: one first build and two rebuilds.
  EXPECT_EQ(scene.PlanetsBuilt(), 3u);
  scene.Update(0.016f);
  EXPECT_EQ(scene.PlanetsBuilt(), 3u) << "no press, no rebuild";

  editor->Stop();
  // This update is also the one that carries out the teardown Stop asked for. The press must not
  // replace that state with a rebuild.
  press(PlanetEditorScene::kRebuildControl);  // the teardown is not undone
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kShutDown);
  // The editor goes while the input is still bound; only then is the owner's pointer cleared,
  // because the input is a local of this test and the owner outlives it.
  editor.reset();
  owner_.input = nullptr;
}

// The pipeline's teardown comes before the editor's at shutdown: every
// texture and generator target goes then, and nothing is generated after.
TEST_F(PlanetEditorSceneTest, ThePipelinesTeardownTakesTheTexturesAndNothingIsGeneratedAfter) {
  HolderPipeline pipeline;
  owner_.pipeline = &pipeline;
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  // The scene registers itself when the editor is made, before any update.
  ASSERT_EQ(pipeline.holders.size(), 1u);
  graphics_.ready = true;
  scene.Update(0.016f);
  scene.SetState(PlanetEditorScene::kPreviewRequested);
  scene.Update(0.016f);
  o3dTexture* preview = scene.Preview();
  ASSERT_NE(preview, nullptr);
  // Without this reference the texture could be destroyed in the teardown, and reading its count
  // afterwards would touch freed memory.
  preview->AddRef();  // to see the scene's reference go
  const int32_t before = preview->RefCount();
  NoiseGraphTextureGenerator* surface = scene.Library().Find(oStringA("DefaultSurface"));
  ASSERT_NE(surface, nullptr);
  EXPECT_NE(surface->Pool(), nullptr);

  pipeline.TellHolders();
  EXPECT_TRUE(scene.DeviceObjectsReleased());
  EXPECT_EQ(scene.Preview(), nullptr);
  // Compared with "less than" because the test only needs to see that references went, not how
  // many there were.
  EXPECT_LT(preview->RefCount(), before);
  // The generator loses its pool of targets but stays in the library, so the pointer taken above
  // is still good.
  EXPECT_EQ(surface->Pool(), nullptr);
  EXPECT_EQ(scene.Library().Find(oStringA("DefaultSurface")), surface);  // the generator itself stays
  preview->Release();

  // A rebuild asked for after the teardown must not create device objects again: nothing would
  // release them any more.
  scene.SetState(PlanetEditorScene::kRebuildRequested);
  scene.Update(0.016f);
  EXPECT_EQ(scene.SurfaceHeight(), nullptr);
  EXPECT_EQ(surface->Pool(), nullptr);
  // The client draws the scene's preview while the scene lives.
  const IScreenDrawer* drawer = &scene;
  // The draw list holds the scene by pointer, so the scene has to leave it in its own destruction;
  // the check after the reset looks for just that.
  EXPECT_TRUE(screen_draw::Contains(drawer));
  editor.reset();  // the pipeline has forgotten the scene already
  EXPECT_FALSE(screen_draw::Contains(drawer));
  EXPECT_TRUE(pipeline.holders.empty());
  owner_.pipeline = nullptr;
}

TEST_F(PlanetEditorSceneTest, WithoutTheSurfaceGeneratorThePlanetHasTheDefaultTextures) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  // Called directly, without an update, so no state is passed through and the library is still
  // empty.
  scene.BuildPlanet();  // no documents read: the library has no such generator
  ASSERT_NE(scene.TextureParams(), nullptr);
  // The scene itself holds no surface texture here; the default ones appear only in the
  // parameters, so every slot has something to bind.
  EXPECT_EQ(scene.SurfaceHeight(), nullptr);
  for (PlanetTextureParams::Slot slot : {PlanetTextureParams::kHeight, PlanetTextureParams::kNormal,
                                         PlanetTextureParams::kDiffuse, PlanetTextureParams::kEmissive}) {
    EXPECT_EQ(scene.TextureParams()->Held(slot), defaultTexture_) << slot;
  }
}

// Teardown takes two steps: Stop changes the state, and the next update releases things.
// IsReadyToDestroy says no in between, so the owner has to keep updating the scene after Stop or
// the editor never becomes ready to go.
TEST_F(PlanetEditorSceneTest, StopTearsDownInALaterFrameAndOnlyThenMayTheEditorGo) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  graphics_.ready = true;
  scene.Update(0.016f);
  ASSERT_EQ(items_.Uses(), 3);

  editor->Stop();
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kShuttingDown);
  ReadinessReporter waiting(true);
  EXPECT_FALSE(editor->IsReadyToDestroy(waiting));
  EXPECT_STREQ(waiting.Text().Text(), "PlanetEditor: waiting for the scene's teardown");
  EXPECT_TRUE(scene.PlanetBuilt());  // nothing is torn down by Stop itself

  scene.Update(0.016f);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kShutDown);
  ReadinessReporter ready;
  EXPECT_TRUE(editor->IsReadyToDestroy(ready));
  // All three preset handles were returned in the same update.
  EXPECT_EQ(items_.Uses(), 0);
  EXPECT_FALSE(scene.PlanetBuilt());
  EXPECT_EQ(scene.SurfaceNormal(), nullptr);
  EXPECT_EQ(scene.Light(), nullptr);
  EXPECT_EQ(scene.Lighting(), nullptr);
  // The shut-down state is final; a further update must leave it as it is.
  scene.Update(0.016f);
  EXPECT_EQ(scene.GetState(), PlanetEditorScene::kShutDown);
}

// The render object's sphere: a positive, finite radius only, its coarse
// mesh built at once and its size vector led by the radius.
TEST(PlanetEditorRender, TheObjectIsASphereOfAPositiveRadius) {
  // NAN is listed apart from the negative and zero radii because it fails every comparison: a
  // check written as radius <= 0 would let it through.
  struct Case {
    float radius;
    bool usable;
  } cases[] = {{1.0f, true}, {2.5f, true}, {0.0f, false}, {-1.0f, false}, {NAN, false}, {INFINITY, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    PlanetEditorRenderObject object("PlanetEditorObject", c.radius);
    EXPECT_EQ(object.IsUsable(), c.usable);
    if (!c.usable) {
      // An unusable object has no mesh, so IsUsable has to be asked before the mesh is used.
      EXPECT_EQ(object.Mesh(), nullptr);
      continue;
    }
    EXPECT_STREQ(object.Name().Text(), "PlanetEditorObject");
    EXPECT_EQ(object.ShapeSize().x(), c.radius);
    ASSERT_NE(object.Mesh(), nullptr);
    // The indices are counted from indexStart, so the object's range need not begin at 0 in its
    // buffer.
    EXPECT_EQ(object.Mesh()->builtIndices - object.Mesh()->indexStart, SphereIndexCount(kCoarseSphereResolution));
  }
  PlanetEditorRenderObject a("a", 1.0f), b("b", 1.0f);
  // The identifier belongs to the object and does not come from its radius, which is the same for
  // both.
  EXPECT_NE(a.Id(), b.Id());
}

// The body renderer as the editor sees it: the records it was given and
// what each view submission handed it.
class RecordingBodies final : public IBodyRenderer {
 public:
  // Keeps the description for the test and builds the instance from it, so the scene works with a
  // filled-in record.
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& d) override {
    made.push_back(d);
    return MakeAtmosphereInstance(d);
  }
  // The list mirrors which records are registered at the moment; an empty one shows that the scene
  // removed what it added.
  void RegisterBodyItem(AtmosphereInstance* record) override { items.push_back(record); }
  void RemoveBodyItem(AtmosphereInstance* record) override {
    items.erase(std::remove(items.begin(), items.end(), record), items.end());
  }
  void SubmitToView(const BodyRenderView& view, AtmosphereInstance* record) override {
    // The view is kept as an address to compare and is not read through, which is why the tests
    // can pass the address of any variable.
    submitted.push_back({view.view, record});
  }
  o3dTexture* DefaultTexture() const override { return nullptr; }
  std::vector<AtmosphereDescription> made;
  std::vector<AtmosphereInstance*> items;
  std::vector<std::pair<const void*, AtmosphereInstance*>> submitted;
};

// Material bindings from a provider of their own.
class ProviderNodeFactory final : public IRenderNodeFactory {
 public:
  // The provider counts its live bindings, so a binding the scene forgets to give back shows up in
  // the tests.
  MaterialBinding* CreateMaterialBinding() override { return provider.CreateBinding(false, 0, 0); }
  void ReleaseMaterialBinding(MaterialBinding** binding) override { provider.ReleaseBinding(binding); }
  MaterialBindingProvider provider;
};

// Answers for "MainView" alone. For another name it returns false and leaves the output untouched,
// so a caller must look at the result first.
class MainViewCamera final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    if (std::string(viewName) != "MainView") return false;
    *out = transform;
    return true;
  }
  oMatrix44 transform = oMatrix44::Identity();
};

class PlanetEditorRenderTest : public PlanetEditorSceneTest {
 protected:
  // Adds the rendering services to those of the base, which must be set up first. The editor has
  // to be made after this, as the tests do, to find them bound.
  void SetUp() override {
    PlanetEditorSceneTest::SetUp();
    owner_.bodies = &bodies_;
    owner_.views = &views_;
    owner_.viewHub = &hub_;
    owner_.nodeFactory = &factory_;
  }
  void TearDown() override {
    // The hub's lists are released before the base takes down its own set-up.
    hub_.ReleaseLists();
    PlanetEditorSceneTest::TearDown();
  }
  // One body view submission of a view that draws bodies (or not).
  void SubmitView(const void* view, bool drawsBodies = true) {
    // Options and view are locals, and their addresses are good only during Run. Subscribers may
    // read them in the call but must not keep them.
    BodyViewOptions options;
    options.drawBodies = drawsBodies;
    BodyRenderView body;
    body.view = view;
    body.options = &options;
    // Run takes a list of argument pointers. Here the list has one element, so the address of this
    // single pointer is passed.
    const void* argument = &body;
    hub_.Run(&argument);
  }
  ProviderNodeFactory factory_;
  RecordingBodies bodies_;
  MainViewCamera views_;
  SubscriberHub hub_;
};

// While running, every view that draws bodies gets the shell record, its
// head the object's identifier and the motion object's placed record at
// the planet's origin in front of the camera; a view without bodies, the
// preview and the teardown get nothing, and the record leaves the
// renderer with the planet.
TEST_F(PlanetEditorRenderTest, EveryBodyViewGetsTheShellRecordWhileThePlanetRuns) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  // Two variables used only for their distinct addresses, as the identity of two views.
  int view0 = 0, view1 = 0;
  SubmitView(&view0);  // waiting: no planet yet
  EXPECT_TRUE(bodies_.submitted.empty());
  graphics_.ready = true;
  scene.Update(0.016f);
  scene.Update(0.016f);  // the first running frame places the planet
  // One description for one planet: the second update placed it and did not make another record.
  ASSERT_EQ(bodies_.made.size(), 1u);
  AtmosphereInstance* record = scene.ShellRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(bodies_.items, (std::vector<AtmosphereInstance*>{record}));
  EXPECT_EQ(bodies_.made[0].hasAtmosphere, 0);  // the built-in documents: no air, no clouds
  EXPECT_EQ(bodies_.made[0].hasClouds, 0);
  EXPECT_EQ(bodies_.made[0].radius, 1.0f);

  SubmitView(&view0);
  SubmitView(&view1);
  // Submitted with drawing of bodies off. Three submissions therefore leave two entries.
  SubmitView(&view1, false);
  ASSERT_EQ(bodies_.submitted.size(), 2u);
  EXPECT_EQ(bodies_.submitted[0], (std::pair<const void*, AtmosphereInstance*>{&view0, record}));
  EXPECT_EQ(bodies_.submitted[1].first, &view1);
  EXPECT_EQ(record->id, scene.RenderObject()->Id());
  BodyInstanceRecord head;
  // The draw state is raw storage whose front holds a BodyInstanceRecord. Copying the bytes out
  // avoids reading it through a pointer of another type.
  std::memcpy(&head, record->drawState, sizeof head);
  EXPECT_EQ(head.position[2], 3.0f);  // -(radius 1) x (0, 0, -3)
  EXPECT_EQ(head.fourth, 1u);
  EXPECT_EQ(record->mesh, scene.RenderObject()->Mesh());
  // All the record's items share the scene's single node, so lighting set on that node applies to
  // each of them.
  for (const RenderItem* item : record->items) EXPECT_EQ(item, scene.RenderNode());
  EXPECT_EQ(scene.RenderNode()->lightingEnvironment, scene.Lighting());

  scene.SetState(PlanetEditorScene::kPreviewRequested);
  scene.Update(0.016f);
  // The record goes with the planet and is also taken off the renderer's list, which would
  // otherwise keep a pointer to it.
  EXPECT_EQ(scene.ShellRecord(), nullptr);
  EXPECT_TRUE(bodies_.items.empty());
  // The two earlier submissions are dropped, so that an empty list proves the next view got
  // nothing.
  bodies_.submitted.clear();
  SubmitView(&view0);
  EXPECT_TRUE(bodies_.submitted.empty());
  editor.reset();
  // The hub outlives the editor here. Had the scene stayed subscribed, this run would call into a
  // destroyed object.
  SubmitView(&view0);  // the editor left the hub
  EXPECT_TRUE(bodies_.submitted.empty());
}

// A rebuild with cloud and atmosphere documents makes a binding of each
// named material beside the surface's, and the shell record hands them to
// the body renderer as its cloud and sky materials; a rebuild without them
// (or an atmosphere without a material name) lets them go and the
// renderer's own draw again; the editor's going releases every binding.
TEST_F(PlanetEditorRenderTest, TheCloudAndAtmosphereMaterialsGoToTheBodyRendererWithTheShellRecord) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  graphics_.ready = true;
  scene.Update(0.016f);
  ASSERT_NE(scene.ShellRecord(), nullptr);
  ASSERT_NE(scene.Binding(), nullptr);
  // The record carries the binding's render state, not the binding, so the binding must live at
  // least as long as the record is drawn.
  EXPECT_EQ(scene.ShellRecord()->surfaceMaterial, scene.Binding()->RenderState());
  EXPECT_EQ(scene.ShellRecord()->skyMaterial, nullptr);  // the built-in documents: no air, no clouds
  EXPECT_EQ(scene.ShellRecord()->cloudMaterial, nullptr);
  // The surface's own binding is the only one while there is no air and there are no clouds.
  EXPECT_EQ(factory_.provider.LiveBindings(), 1u);

  const char* const clouds =
      "<PlanetClouds><Noise>DefaultClouds</Noise><Material>EditorClouds</Material><Height>0.01</Height>"
      "<SpecularPower>4</SpecularPower><NormalScale>1</NormalScale></PlanetClouds>";
  // The rows run one after the other on the same scene, so each also tests the change from the one
  // before: three live bindings, then two once the sky is gone, then one.
  const struct {
    const char* what;
    const char* clouds;
    const char* atmosphere;
    const char* skyName;    // null: none handed over
    const char* cloudName;  // null: none handed over
  } rows[] = {
      {"both", clouds, "<PlanetAtmosphere><Material>EditorSky</Material></PlanetAtmosphere>", "EditorSky",
       "EditorClouds"},
      {"an atmosphere without a material name", clouds, "<PlanetAtmosphere><Mie>0.1</Mie></PlanetAtmosphere>", nullptr,
       "EditorClouds"},
      {"neither", nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Writes straight into the scene's parameters; the planet on display follows only after the
    // rebuild asked for below. Null cloud and atmosphere texts switch those parts off, as the last
    // row needs.
    PlanetEditorParams::Read(planet_editor_documents::kSurfaceDocument, row.clouds, row.atmosphere,
                             planet_editor_documents::kProjectDocument, &scene.EditParams());
    scene.SetState(PlanetEditorScene::kRebuildRequested);
    scene.Update(0.016f);
    scene.Update(0.016f);  // a running frame refreshes the bindings
    // Fetched again in each round, since the record belongs to the planet that was just rebuilt.
    AtmosphereInstance* record = scene.ShellRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->hasClouds, row.clouds != nullptr ? 1 : 0);
    // In the second row the atmosphere is on although it names no material. The flag follows the
    // document, while the sky material stays null.
    EXPECT_EQ(record->hasAtmosphere, row.atmosphere != nullptr ? 1 : 0);
    EXPECT_EQ(record->surfaceMaterial, scene.Binding()->RenderState());
    // Pairs each binding with what the record hands over, so sky and clouds go through the same
    // checks.
    const struct {
      MaterialBinding* binding;
      const MaterialRenderState* handed;
      const char* name;
    } shells[] = {{scene.AtmosphereMaterial(), record->skyMaterial, row.skyName},
                  {scene.CloudMaterial(), record->cloudMaterial, row.cloudName}};
    for (const auto& shell : shells) {
      SCOPED_TRACE(shell.name != nullptr ? shell.name : "none");
      if (shell.name == nullptr) {
        EXPECT_EQ(shell.binding, nullptr);
        EXPECT_EQ(shell.handed, nullptr);
        continue;
      }
      ASSERT_NE(shell.binding, nullptr);
      EXPECT_STREQ(shell.binding->MaterialName(0).Text(), shell.name);
      EXPECT_NE(shell.handed, nullptr);
      // The record must hold the render state of this very binding; one left from an earlier row
      // would fail here.
      EXPECT_EQ(shell.handed, shell.binding->RenderState());
    }
    // One for the surface plus one for each name; each comparison counts as 0 or 1, so the first
    // row gives 1 + 1 + 1 = 3.
    EXPECT_EQ(factory_.provider.LiveBindings(), 1u + (row.skyName != nullptr) + (row.cloudName != nullptr));
  }
  // The last row left only the surface's binding. All three are made again so that the release at
  // the end has the full set to give back.
  PlanetEditorParams::Read(planet_editor_documents::kSurfaceDocument, clouds,
                           "<PlanetAtmosphere><Material>EditorSky</Material></PlanetAtmosphere>",
                           planet_editor_documents::kProjectDocument, &scene.EditParams());
  scene.SetState(PlanetEditorScene::kRebuildRequested);
  scene.Update(0.016f);
  EXPECT_EQ(factory_.provider.LiveBindings(), 3u);
  editor.reset();
  EXPECT_EQ(factory_.provider.LiveBindings(), 0u);
}

// Each running frame updates the object with the "MainView" camera at the
// fixed step and swaps the node's data in; a held motion object stays
// where it was.
TEST_F(PlanetEditorRenderTest, EachFrameTheCameraReachesTheObjectAndAHeldMotionStays) {
  std::unique_ptr<PlanetEditor> editor = MakeEditor();
  PlanetEditorScene& scene = *editor->Scene();
  graphics_.ready = true;
  scene.Update(0.016f);
  // Moved after the update that built the planet, so the next one, the first running frame, is the
  // first to pass this camera on.
  views_.transform.translation = oVector4(0.0f, 2.0f, 0.0f, 1.0f);
  scene.Update(0.016f);
  PlanetEditorRenderObject* object = scene.RenderObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Updates(), 1u);
  // The step is the scene's constant kCameraStep.
  EXPECT_EQ(object->LastStep(), PlanetEditorScene::kCameraStep);
  EXPECT_EQ(scene.RenderNode()->Swaps(), 1u);
  // Read from the front data, which is what the swap brought in. The camera's height of 2 arrives
  // there in the same frame it was set.
  EXPECT_EQ(scene.RenderNode()->FrontData().cameraTransform.translation.y(), 2.0f);
  PlanetEditorMotion* motion = scene.Motion();
  const uint32_t updates = motion->Updates();
  // The planet stays at z = 3, its place in front of the default position, while the camera has
  // moved in y.
  EXPECT_EQ(motion->Current().z(), 3.0f);

  // Holding stops the motion object alone: the render object is still updated and the node's data
  // still swapped, so the camera goes on working while the planet stands still.
  motion->held = true;
  scene.Update(0.016f);
  EXPECT_EQ(motion->Updates(), updates);
  EXPECT_EQ(object->Updates(), 2u);
  EXPECT_EQ(scene.RenderNode()->Swaps(), 2u);
}

}  // namespace
