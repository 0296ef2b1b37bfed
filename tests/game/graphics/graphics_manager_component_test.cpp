// The graphics manager component: inert without a render host; its build
// over a host (options with the small-adapter limit, pass groups, the
// renderer roster polled with its retry texts, the stand-in configuration,
// the feature set, the outputs linked into the presentation node and the
// frame handed to it); the view chains (links by anti-aliasing mode and
// restore setting, the Aux view, target sizes and layer depths, the second
// view of stereo side by side); the teardown, also when the host closes
// first; and the accessors' answers outside their ranges.
#include "game/graphics/graphics_manager_component.h"

#include <gtest/gtest.h>

#include "src/core/o3d/o3d_texture.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/display_device_query.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/gui_draw_record.h"
#include "engine/graphics/hmd_distortion_operator.h"
#include "engine/graphics/holo_display_params.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/particle_roster_renderer.h"
#include "engine/graphics/pipeline_dump.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/scene_colour_copy_node.h"
#include "engine/graphics/stereo_frame_combine.h"
#include "engine/graphics/view_layer_depths.h"
#include "engine/input/hmd/hmd_device.h"
#include "engine/input/hmd/hmd_display_control.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/projectile_batch_node.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/light_pass.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/scene_copy_view.h"
#include "engine/renderer/scene_normals_view.h"
#include "engine/renderer/shadow_tile_views.h"
#include "engine/renderer/spot_light_param_object.h"
#include "engine/renderer/spot_shadow_renderer.h"
#include "engine/startup_resources/startup_services.h"
#include "engine/streaming/memory_charge.h"
#include "engine/ui/font/font_debug_draw.h"
#include "engine/ui/font/text_renderer.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_layer_drawer.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_render_node.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/display_settings.h"
#include "game/interfaces/resource_service.h"
#include "game/lighting/global_debug_draw.h"
#include "platform/hmd/shmd.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device_object.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/platform/thread.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/support/temp_folder.h"

namespace {

class QuietRenderHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class FakeHost final : public IRenderHost {
 public:
  o3dDevice* GetDevice() const override { return nullptr; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  o3dSurface* GetBackBuffer() const override { return nullptr; }
  uint32_t GetDisplayWidth() const override { return width; }
  uint32_t GetDisplayHeight() const override { return height; }
  uint64_t GetDedicatedVideoMemory() const override { return memory; }
  const char* GetSettingsFolder() const override { return settings.c_str(); }
  const char* GetDataFolder() const override { return data.c_str(); }
  RenderDeviceCounters GetDeviceCounters() const override { return RenderDeviceCounters(); }
  void SetFrameDriver(IRenderFrameDriver* d) override { driver = d; }
  SubscriberHub* GetLayerBeginHub() const override { return layerBegin; }
  SubscriberHub* GetLayerDrawnHub() const override { return layerDrawn; }
  void SetNoHmdMode(bool on) override {
    noHmdMode = on;
    ++noHmdModeCalls;
  }

  oFragmentRenderManager* manager = nullptr;
  bool noHmdMode = false;
  uint32_t noHmdModeCalls = 0;
  SubscriberHub* layerBegin = nullptr;
  SubscriberHub* layerDrawn = nullptr;
  uint32_t width = 1024;
  uint32_t height = 768;
  uint64_t memory = 4ull << 30;
  std::string settings;
  std::string data;
  IRenderFrameDriver* driver = nullptr;
};

// A renderer at roster position 4 that answers a scripted result on each
// initialisation, then 1 (ready) once the script runs out.
std::vector<uint32_t> gScript;
size_t gScriptAt = 0;
class ScriptedRenderer final : public RosterRenderer {
 public:
  uint32_t Status() const override { return ready_ ? 1 : 0; }
  uint32_t Initialise() override {
    const uint32_t result = gScriptAt < gScript.size() ? gScript[gScriptAt++] : kGoOn;
    ready_ = result == kGoOn;
    return result;
  }
  void BuildMaterials() override { ++gMaterialBuilds; }
  static inline uint32_t gMaterialBuilds = 0;
  // The resource context the roster was made with.
  static inline void* gResourceContext = nullptr;

 private:
  bool ready_ = false;
};
RosterRenderer* MakeScripted(const RosterContext& context) {
  ScriptedRenderer::gResourceContext = context.resourceContext;
  return new ScriptedRenderer();
}

// The global symbol table while the scope lives.
struct SymbolScope {
  SymbolScope() { oSymbolTable::Acquire(); }
  ~SymbolScope() { oSymbolTable::ReleaseGlobal(); }
};

class GraphicsManagerBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    ASSERT_TRUE(temp_.Made());
    std::filesystem::copy(STANDIN_GRAPHICS_DATA, temp_.PathOf("data"), std::filesystem::copy_options::recursive);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    // The option defaults are read from the working folder, as in the runs.
    previous_ = oFileSystem::GetCurrentDirectory();
    oFileSystem::SetCurrentDirectory(oStringA(temp_.PathOf("data").c_str()));
    manager_ = std::make_unique<oFragmentRenderManager>(&renderHost_, nullptr, nullptr,
                                                        "Win32\\EffectsBinary\\Effects.arc", 7, 24, 0x8000);
    host_.manager = manager_.get();
    host_.data = temp_.PathOf("data") + "/";
    host_.settings = temp_.PathOf("home/Options") + "/";
    gScript.clear();
    gScriptAt = 0;
  }
  void TearDown() override {
    for (uint32_t position : {4u, 11u, 13u, 15u, 16u, 19u}) RendererRoster::SetFactory(position, nullptr);
    component_.reset();
    manager_.reset();
    oFileSystem::SetCurrentDirectory(previous_);
    oFileSystem::ShutDown();
  }
  // Phase 1 until it answers true; the reasons of the calls that did not.
  std::vector<std::string> BuildUntilReady(uint32_t maxCalls = 100) {
    std::vector<std::string> reasons;
    for (uint32_t i = 0; i < maxCalls; ++i) {
      ReadinessReporter reporter(true);
      if (component_->ReadinessPhase1(reporter)) return reasons;
      reasons.push_back(reporter.Text().Text());
    }
    ADD_FAILURE() << "the build never finished: " << (reasons.empty() ? "" : reasons.back());
    return reasons;
  }

  test_support::TempFolder temp_{"graphics_manager_"};
  oStringA previous_;
  QuietRenderHost renderHost_;
  std::unique_ptr<oFragmentRenderManager> manager_;
  FakeHost host_;
  std::unique_ptr<GraphicsManagerComponent> component_ = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
};

TEST(GraphicsManagerHeadlessTest, WithoutAHostTheBuildIsReadyAtOnceAndTheAccessorsAnswerNothing) {
  GraphicsManagerComponent component(nullptr, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component.ReadinessPhase1(reporter));
  EXPECT_TRUE(component.IsHeadless());
  EXPECT_EQ(component.BuildStep(), GraphicsManagerComponent::kLastBuildStep);
  EXPECT_TRUE(reporter.Text().IsEmpty());
  // The resource manager's two questions do not hold it up.
  EXPECT_TRUE(component.IsReady());
  EXPECT_TRUE(component.LetsResourcesGo());
  EXPECT_FALSE(component.IsPipelineReady());
  EXPECT_FALSE(component.AreRenderersCreated());
  EXPECT_EQ(component.GetRenderDevice(), nullptr);
  EXPECT_EQ(component.GetFragmentRenderManager(), nullptr);
  EXPECT_EQ(component.GetRenderManager(), nullptr);
  EXPECT_EQ(component.GetHdrGroup(), nullptr);
  EXPECT_EQ(component.GetManagerListObject(), nullptr);
  EXPECT_EQ(component.GetRenderFeatureSet(), nullptr);
  EXPECT_FALSE(component.IsInSceneGroups(0xFFFFFFFFu));
  EXPECT_FALSE(component.IsInPostGuiGroup(0xFFFFFFFFu));
  EXPECT_EQ(component.GetRenderFlags(), 0u);
  EXPECT_TRUE(component.ReadinessPhase3(reporter));
  EXPECT_TRUE(component.IsTeardownFinished());
  EXPECT_FALSE(component.ArePipelineObjectsReleased()) << "nothing was made";
}

class CountingPass final : public IPipelinePassRenderer {
 public:
  void RenderPass(const PipelinePassView*, uint32_t) override { ++runs; }
  uint32_t runs = 0;
};

// Named passes: a name is taken once; an empty name or no renderer is
// refused; only the pair that registered a name takes it away; the passes
// run in registration order with the frame's views.
TEST(GraphicsManagerPassTest, NamedPassesAreRegisteredOnceAndRunUntilTheirRendererLeaves) {
  GraphicsManagerComponent component(nullptr, nullptr);
  CountingPass first, second;
  struct Case {
    const char* what;
    const char* name;
    IPipelinePassRenderer* renderer;
    bool taken;
  };
  const Case cases[] = {
      {"a new name", "LensFlares", &first, true}, {"the same name again", "LensFlares", &second, false},
      {"another name", "Other", &second, true},   {"no name", nullptr, &first, false},
      {"an empty name", "", &first, false},       {"no renderer", "Third", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(component.RegisterRenderPass(c.name, c.renderer), c.taken);
  }
  EXPECT_EQ(component.RenderPassCount(), 2u);
  component.RunRenderPasses();
  EXPECT_EQ(first.runs, 1u);
  EXPECT_EQ(second.runs, 1u);
  component.UnregisterRenderPass("LensFlares", &second);  // not its name
  EXPECT_EQ(component.RenderPassCount(), 2u);
  component.UnregisterRenderPass("LensFlares", &first);
  component.RunRenderPasses();
  EXPECT_EQ(first.runs, 1u);
  EXPECT_EQ(second.runs, 2u);
  EXPECT_TRUE(component.RegisterRenderPass("LensFlares", &first)) << "a name that was let go can be taken again";
}

class CountingHolder final : public IDeviceObjectHolder {
 public:
  void ReleaseDeviceObjects() override { ++releases; }
  uint32_t releases = 0;
};

// Device object holders are told once when the pipeline's objects go (the
// device closing), then forgotten; one added twice is told once, one that
// left first is not told.
TEST(GraphicsManagerPassTest, DeviceObjectHoldersAreToldOnceWhenThePipelinesObjectsGo) {
  GraphicsManagerComponent component(nullptr, nullptr);
  CountingHolder kept, twice, left;
  component.AddDeviceObjectHolder(&kept);
  component.AddDeviceObjectHolder(&twice);
  component.AddDeviceObjectHolder(&twice);
  component.AddDeviceObjectHolder(&left);
  component.AddDeviceObjectHolder(nullptr);
  component.RemoveDeviceObjectHolder(&left);
  component.OnHostClosing();
  EXPECT_EQ(kept.releases, 1u);
  EXPECT_EQ(twice.releases, 1u);
  EXPECT_EQ(left.releases, 0u);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component.ReadinessPhase3(reporter));
  EXPECT_EQ(kept.releases, 1u) << "forgotten once told";
}

// The stereo display of a frame without an eye pair: inactive, scale 1.
TEST(GraphicsManagerPassTest, TheStereoDisplayIsInactiveWithoutAnEyePair) {
  GraphicsManagerComponent component(nullptr, nullptr);
  ServiceRegistry registry;
  component.RegisterInterfaces(registry, false);
  auto* stereo = static_cast<IStereoDisplayService*>(registry.FindNewest(InterfaceIdFor<IStereoDisplayService>()));
  auto* pipeline = static_cast<IRenderPipelineService*>(registry.FindNewest(InterfaceIdFor<IRenderPipelineService>()));
  ASSERT_NE(stereo, nullptr);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_FALSE(stereo->IsActive());
  EXPECT_EQ(stereo->EyeScale(1), 1.0f);
  EXPECT_EQ(stereo->EyeScale(2), 1.0f);
  CountingPass pass;
  EXPECT_TRUE(pipeline->RegisterRenderPass("Pass", &pass));
  EXPECT_EQ(component.RenderPassCount(), 1u);
}

TEST(GraphicsManagerAccessorTest, ViewIndicesOutsideTheThreeViewsGiveNullIdentityAndFalse) {
  GraphicsManagerComponent component(nullptr, nullptr);
  oMatrix44 garbage = oMatrix44::Identity();
  garbage.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  const oVector4 point(1.0f, 2.0f, 3.0f, 1.0f);
  for (int32_t index : {-1, 0, 1, 2, 3, 141}) {
    SCOPED_TRACE(index);
    const bool inside = index >= 0 && index <= 2;
    EXPECT_EQ(component.GetViewRecord(index) != nullptr, inside);
    oMatrix44 view = garbage, projection = garbage;
    component.GetViewMatrix(&view, index);
    component.GetProjectionMatrix(&projection, index);
    EXPECT_EQ(view.translation.x(), 0.0f);
    EXPECT_EQ(projection.translation.w(), 1.0f);
    oVector4 out;
    // Inside: the identity matrices keep w = 1 > 0.
    EXPECT_EQ(component.ProjectWithView(point, index, &out), inside);
    EXPECT_EQ(component.ProjectToScreenWithView(point, index, &out), inside);
  }
  // The three view records are distinct.
  EXPECT_NE(component.GetViewRecord(0), component.GetViewRecord(1));
  EXPECT_NE(component.GetViewRecord(1), component.GetViewRecord(2));
}

TEST(GraphicsManagerAccessorTest, CameraNamesExtrasSizesAndUsers) {
  SymbolScope symbols;
  GraphicsManagerComponent component(nullptr, nullptr);
  EXPECT_STREQ(component.GetActiveCameraName().Text(), GraphicsManagerComponent::kDefaultCameraName);
  component.PushCameraName("Cockpit");
  component.PushCameraName("Chase");
  EXPECT_STREQ(component.GetActiveCameraName().Text(), "Chase");
  // The capture transform follows only the name on top (without case).
  oMatrix44 moved = oMatrix44::Identity();
  moved.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  component.SetCaptureCameraTransform("Cockpit", moved);
  EXPECT_EQ(component.CaptureCameraTransform().translation.x(), 0.0f);
  component.SetCaptureCameraTransform("CHASE", moved);
  EXPECT_EQ(component.CaptureCameraTransform().translation.x(), 1.0f);
  // So does the camera service's transform record.
  camera_fakes::FakeCameraService cameras;
  component.SetCameraStackService(&cameras);
  component.SetNamedCameraTransform("Cockpit", moved);
  EXPECT_EQ(cameras.recordWrites, 0u);
  component.SetNamedCameraTransform(nullptr, moved);
  EXPECT_EQ(cameras.recordWrites, 0u);
  component.SetNamedCameraTransform("chase", moved);
  EXPECT_EQ(cameras.recordWrites, 1u);
  EXPECT_EQ(cameras.record.translation.y(), 2.0f);
  component.SetCameraStackService(nullptr);
  component.RemoveCameraName("Chase");
  EXPECT_STREQ(component.GetActiveCameraName().Text(), "Cockpit");
  component.RemoveCameraName("Cockpit");
  EXPECT_STREQ(component.GetActiveCameraName().Text(), GraphicsManagerComponent::kDefaultCameraName);

  // Extra objects: every occurrence goes; lists outside 0-2 take nothing.
  int a = 0, b = 0;
  component.AddExtraObject(&a, 1);
  component.AddExtraObject(&b, 1);
  component.AddExtraObject(&a, 1);
  component.AddExtraObject(&a, 3);
  component.RemoveExtraObject(&a, 1);
  EXPECT_EQ(component.ExtraObjectCount(1), 1u);
  EXPECT_EQ(component.ExtraObjectCount(3), 0u);

  // The side pass reports a change once it differs; the Aux size starts at
  // 512 x 512.
  EXPECT_FALSE(component.SetSidePassSize(512, 512));
  EXPECT_TRUE(component.SetSidePassSize(256, 512));
  EXPECT_EQ(component.GetAuxWidth(), 512u);
  component.SetAuxSize(256, 128);
  EXPECT_EQ(component.GetAuxHeight(), 128u);

  EXPECT_EQ(component.GetOutputWidth(), 1280u);
  EXPECT_EQ(component.GetOutputHeight(), 800u);
  component.SetStereoMode(3, 1);  // head-mounted display stereo
  EXPECT_TRUE(component.IsHmdStereo());
  EXPECT_EQ(component.GetOutputWidth(), 1920u);
  EXPECT_FALSE(component.UpdateFieldOfView(1.0f)) << "not usable in HMD stereo";
  EXPECT_EQ(component.AdjustFieldOfView(1.0f), 1.0f);

  component.AddUser();
  component.AddUser();
  component.ReleaseUser();
  EXPECT_EQ(component.Users(), 1);
}

TEST_F(GraphicsManagerBuildTest, TheBuildMakesThePipelineAndHandsTheFrameToItself) {
  component_->SetRenderHost(&host_);
  EXPECT_TRUE(BuildUntilReady().empty());
  EXPECT_EQ(component_->BuildCalls(), 1u);
  EXPECT_TRUE(component_->AreRenderersCreated());
  EXPECT_TRUE(component_->IsPipelineReady());
  EXPECT_EQ(host_.driver, static_cast<IRenderFrameDriver*>(component_.get()));
  EXPECT_EQ(component_->GetFragmentRenderManager(), manager_.get());
  ASSERT_NE(component_->Configuration(), nullptr);
  EXPECT_NE(component_->Configuration()->Path().FindCString("GraphicsConfiguration.xml"), -1);
  ASSERT_NE(component_->GetRenderFeatureSet(), nullptr);
  EXPECT_EQ(component_->GetRenderFlags() & 0xA000u, 0xA000u);
  // Every roster position has a renderer; none is owned here yet.
  for (uint32_t position = 1; position <= RendererRoster::kPositions; ++position) {
    EXPECT_NE(component_->Roster().At(position), nullptr) << position;
  }

  // The outputs: view 0's final output into the presentation node, the
  // pipeline's root.
  RenderPipeline* pipeline = manager_->Pipelines()[0];
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  RenderNode* root = nullptr;
  o3dSurface* surface = nullptr;
  pipeline->GetRoot(&root, &surface);
  EXPECT_EQ(root, features->Presentation());
  const SceneViewChain& view0 = component_->View(0);
  ASSERT_TRUE(view0.linked);
  EXPECT_TRUE(
      pipeline->IsLinked(view0.finalOutput, 1, -1, features->Presentation(), PostProcessNode::kPictureInput, -1));
  ASSERT_NE(component_->MainViewNode(), nullptr);
  EXPECT_TRUE(component_->IsMainView(component_->MainViewNode()));
  EXPECT_FALSE(component_->IsMainView(root));
  EXPECT_EQ(component_->GetPrimaryMainViewWidth(), 1024u);
  // The program's debug-draw instance came with the renderer, at the
  // display size.
  ASSERT_NE(GetGlobalDebugDraw(), nullptr);
  EXPECT_EQ(GetGlobalDebugDraw()->Width(), component_->GetPrimaryMainViewWidth());
  // Each built view has its atlas, sized with the view; no atlas view is part of
  // the frame until a producer links one in.
  ViewAtlas* atlas = component_->ViewAtlases().Find(0);
  ASSERT_NE(atlas, nullptr);
  uint32_t built = 0;
  for (uint32_t v = 0; v < SceneViewChain::kViews; ++v) built += component_->View(v).IsBuilt() ? 1u : 0u;
  EXPECT_EQ(component_->ViewAtlases().Count(), built) << "one atlas per built view";
  EXPECT_EQ(atlas->MainView(), view0.mainView);
  EXPECT_EQ(atlas->Width(), view0.mainView->configured.width);
  EXPECT_EQ(atlas->Height(), view0.mainView->configured.height);
  for (uint32_t i = 0; i < ViewAtlas::kViews; ++i) {
    const auto& reachable = pipeline->Graph().reachable;
    for (uint32_t n = 0; n < reachable.Count(); ++n) EXPECT_NE(reachable[n], atlas->View(i)) << i;
  }

  // The pass groups answer the predicates: pass 21 is not late, 22 is;
  // passes 0-4 are early.
  PassKind* hdr = component_->GetHdrGroup();
  PassKind* postGui = component_->GetPostGuiGroup();
  ASSERT_NE(hdr, nullptr);
  ASSERT_NE(postGui, nullptr);
  EXPECT_TRUE(component_->IsInSceneGroups(component_->GetGBufferGroup()->mask));
  EXPECT_FALSE(component_->IsInSceneGroups(postGui->mask));
  EXPECT_TRUE(component_->IsInPostGuiGroup(postGui->mask));
  struct PassRow {
    uint32_t index;
    bool early;
    bool late;
  };
  for (const PassRow& row :
       {PassRow{0, true, false}, PassRow{4, true, false}, PassRow{5, false, false}, PassRow{15, false, false},
        PassRow{16, false, true}, PassRow{21, false, false}, PassRow{22, false, true}}) {
    SCOPED_TRACE(row.index);
    ASSERT_LT(row.index, hdr->layerCount);
    const RenderLayer* pass = hdr->layers[row.index];
    EXPECT_EQ(component_->IsEarlyPass(pass), row.early);
    EXPECT_EQ(component_->IsLatePass(pass), row.late);
    EXPECT_TRUE(component_->IsScenePass(pass, row.index));
    EXPECT_FALSE(component_->IsPostGuiPass(pass, row.index));
  }
  EXPECT_FALSE(component_->IsEarlyPass(nullptr));

  // Phase 3 gives the frame back and releases every object, once.
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(host_.driver, nullptr);
  EXPECT_TRUE(component_->ArePipelineObjectsReleased());
  EXPECT_TRUE(component_->IsTeardownFinished());
  EXPECT_FALSE(component_->IsPipelineReady());
  EXPECT_EQ(component_->GetRenderFeatureSet(), nullptr);
  EXPECT_EQ(component_->ViewAtlases().Count(), 0u) << "the atlas went with its view";
  EXPECT_EQ(GetGlobalDebugDraw(), nullptr) << "the debug-draw instance went with the renderer";
  pipeline->GetRoot(&root, &surface);
  EXPECT_EQ(root, nullptr);
  EXPECT_TRUE(component_->LetsResourcesGo());
}

// The build makes the two full-screen overlays; a one-shot overlay is on
// for the rendered frame after it was enabled (one drawing per eye) and
// the teardown takes both.
TEST_F(GraphicsManagerBuildTest, TheOverlaysAreMadeByTheBuildAndGoOutAfterOneRenderedFrame) {
  EXPECT_EQ(component_->GetColourOverlay(), nullptr);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  FullScreenOverlay* colour = component_->GetColourOverlay();
  FullScreenOverlay* mask = component_->GetBreathingMaskOverlay();
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(colour->MaterialName(), "FullScreenColourOverlay");
  EXPECT_EQ(mask->MaterialName(), "FullScreenEnvMapBreathingMaskOverlay");
  EXPECT_EQ(colour->PassMask(), 2u);
  EXPECT_EQ(mask->PassMask(), 2u);

  colour->SetColour(oVector4(1.0f, 0.0f, 0.0f, 0.4f), 0);
  colour->Enable(1, 1);
  mask->Enable(1, 0);
  EXPECT_EQ(colour->FramesLeft(), 1);
  host_.driver->RenderFrame();
  EXPECT_EQ(colour->IsEnabled(), 0);
  EXPECT_EQ(mask->IsEnabled(), 1) << "not one-shot";
  EXPECT_EQ(colour->Colour().Lane(3), 0.4f);

  ReadinessReporter reporter;
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->GetColourOverlay(), nullptr);
  EXPECT_EQ(component_->GetBreathingMaskOverlay(), nullptr);
}

TEST_F(GraphicsManagerBuildTest, TextureQualityIsLimitedOnAdaptersBelowOneGibibyte) {
  struct Row {
    uint64_t bytes;
    bool limited;
  };
  for (const Row& row : {Row{1073741823ull, true}, Row{1073741824ull, false}}) {
    SCOPED_TRACE(row.bytes);
    component_ = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
    host_.memory = row.bytes;
    component_->SetRenderHost(&host_);
    BuildUntilReady();
    ASSERT_NE(component_->Presets(), nullptr);
    const QualityOptions* preset = component_->Presets()->CurrentSettings();
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(preset->textureQuality, 1) << "the stand-in preset asks for full textures";
    EXPECT_EQ(component_->GetQualityOptions()->textureQuality, row.limited ? 0 : 1);
    ReadinessReporter reporter;
    component_->ReadinessPhase3(reporter);
  }
}

TEST_F(GraphicsManagerBuildTest, ARendererThatAsksForRetriesHoldsTheBuildWithItsReasons) {
  ASSERT_TRUE(RendererRoster::SetFactory(4, &MakeScripted));
  // 31 retries, one failure, then ready.
  gScript.assign(31, RosterRenderer::kTryLater);
  gScript.push_back(RosterRenderer::kFailed);
  component_->SetRenderHost(&host_);
  const std::vector<std::string> reasons = BuildUntilReady();
  ASSERT_EQ(reasons.size(), 32u);
  EXPECT_EQ(reasons[0], RendererRoster::kRetryReason);
  EXPECT_EQ(reasons[28], RendererRoster::kRetryReason) << "attempt 29";
  EXPECT_EQ(reasons[29], RendererRoster::kFailedReason) << "attempt 30";
  EXPECT_EQ(reasons[30], RendererRoster::kFailedReason);
  EXPECT_EQ(reasons[31], RendererRoster::kFailedReason) << "a failure is asked again";
  EXPECT_TRUE(component_->IsPipelineReady());
  EXPECT_EQ(component_->BuildCalls(), 33u);
}

// The roster's renderers make their materials once, after every one of
// them is ready; they find them in the core resource node, the roster's
// resource context.
TEST_F(GraphicsManagerBuildTest, RenderersBuildTheirMaterialsOnceTheWholeRosterIsReady) {
  ASSERT_TRUE(RendererRoster::SetFactory(4, &MakeScripted));
  gScript.assign(2, RosterRenderer::kTryLater);
  ScriptedRenderer::gMaterialBuilds = 0;
  ScriptedRenderer::gResourceContext = nullptr;
  ASSERT_TRUE(ResourceSystem::Init(64));
  ResourceStartup resources;
  ASSERT_TRUE(resources.Start(nullptr));
  ASSERT_NE(GetCoreResourceNode(), nullptr);
  component_->SetRenderHost(&host_);
  ReadinessReporter first;
  EXPECT_FALSE(component_->ReadinessPhase1(first));
  EXPECT_EQ(ScriptedRenderer::gMaterialBuilds, 0u) << "still waiting for a renderer";
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  EXPECT_EQ(ScriptedRenderer::gMaterialBuilds, 1u);
  EXPECT_EQ(ScriptedRenderer::gResourceContext, static_cast<ResourceObject*>(GetCoreResourceNode()));
  ReadinessReporter again;
  EXPECT_TRUE(component_->ReadinessPhase1(again));
  EXPECT_EQ(ScriptedRenderer::gMaterialBuilds, 1u);
  ReadinessReporter reporter;
  component_->ReadinessPhase3(reporter);
  component_.reset();
  resources.Stop();
  ResourceSystem::Shutdown();
}

TEST_F(GraphicsManagerBuildTest, AHostThatClosesFirstTakesThePipelineWithIt) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  IRenderFrameDriver* driver = host_.driver;
  ASSERT_NE(driver, nullptr);
  host_.driver = nullptr;  // the host forgets the driver, then tells it
  driver->OnHostClosing();
  EXPECT_TRUE(component_->ArePipelineObjectsReleased());
  EXPECT_EQ(component_->GetRenderDevice(), nullptr);
  // The frame after the close draws nothing; the teardown still finishes.
  driver->RenderFrame();
  EXPECT_EQ(component_->FramesRendered(), 0u);
  ReadinessReporter reporter;
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_TRUE(component_->IsTeardownFinished());
  EXPECT_EQ(host_.driver, nullptr);
}

// The scene's dust-mote field: refused headless or for no record; a record
// attached twice keeps one field, whose colour source follows the record
// once a frame however often the frame submits it; detaching forgets it
// (and one never attached changes nothing); the teardown lets the field's
// device objects go but keeps the record attached for the next build.
TEST_F(GraphicsManagerBuildTest, AnAttachedDustMoteFieldFollowsItsRecordOnceAFrameUntilDetached) {
  SymbolScope symbols;
  DustMoteFieldRecord record;
  record.density = 0.25f;
  {
    GraphicsManagerComponent headless(nullptr, nullptr);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(headless.ReadinessPhase1(reporter));
    EXPECT_FALSE(headless.AttachDustMoteField(&record));
    headless.SubmitDustMoteField(&record, nullptr);
    EXPECT_EQ(headless.DustMoteFieldOf(&record), nullptr);
  }
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  EXPECT_FALSE(component_->AttachDustMoteField(nullptr));
  ASSERT_TRUE(component_->AttachDustMoteField(&record));
  InFlightSceneLighting* field = component_->DustMoteFieldOf(&record);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(component_->AttachDustMoteField(&record));
  EXPECT_EQ(component_->DustMoteFieldOf(&record), field) << "one field a record";
  EXPECT_EQ(field->ColourSource()->Alpha().value, 0.25f) << "started from the record";

  struct Step {
    const char* what;
    float density;
    bool renderAfter;
    float alpha;
  };
  const Step steps[] = {
      {"the first submission", 0.5f, false, 0.5f},
      {"a second submission in the same frame", 0.75f, true, 0.5f},
      {"the next frame's", 0.75f, true, 0.75f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    record.density = s.density;
    component_->SubmitDustMoteField(&record, nullptr);
    EXPECT_EQ(field->ColourSource()->Alpha().value, s.alpha);
    if (s.renderAfter) host_.driver->RenderFrame();
  }
  EXPECT_EQ(field->Field(), nullptr) << "no generic item renderer and no \"MotionLinesField\" in this build";

  DustMoteFieldRecord other;
  component_->DetachDustMoteField(&other);
  EXPECT_EQ(component_->DustMoteFieldOf(&record), field) << "detaching a record never attached";
  component_->DetachDustMoteField(&record);
  EXPECT_EQ(component_->DustMoteFieldOf(&record), nullptr);
  component_->SubmitDustMoteField(&record, nullptr);
  host_.driver->RenderFrame();

  ASSERT_TRUE(component_->AttachDustMoteField(&record));
  ReadinessReporter reporter;
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_NE(component_->DustMoteFieldOf(&record), nullptr) << "still attached for the next build";
  component_.reset();  // with the symbols its field's sets name
}

// The body render objects reach the pipeline's body renderer through the
// component's IBodyRenderer: nothing is made before the build, a record
// made after it is the roster renderer's and reaches a view's list, and
// once the host has closed the pipeline the record can still be let go.
TEST_F(GraphicsManagerBuildTest, TheBodyRenderObjectsReachTheRostersBodyRendererWhileThePipelineLives) {
  ASSERT_TRUE(RegisterCelestialBodyRenderer());
  ServiceRegistry registry;
  component_->RegisterInterfaces(registry, false);
  auto* bodies = static_cast<IBodyRenderer*>(registry.FindNewest(InterfaceIdFor<IBodyRenderer>()));
  ASSERT_NE(bodies, nullptr);
  AtmosphereDescription description;
  description.radius = 6.371e6f;
  description.outerRadius = 6.9e6f;
  EXPECT_EQ(bodies->CreateAtmosphereInstance(description), nullptr) << "no pipeline yet";
  EXPECT_EQ(bodies->DefaultTexture(), nullptr);

  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  CelestialBodyRenderer* renderer = component_->BodyRenderer();
  ASSERT_NE(renderer, nullptr);
  const auto* entry =
      dynamic_cast<const CelestialBodyRosterEntry*>(component_->Roster().At(CelestialBodyRosterEntry::kPosition));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(renderer, entry->Bodies());

  std::unique_ptr<AtmosphereInstance> record(bodies->CreateAtmosphereInstance(description));
  ASSERT_NE(record, nullptr);
  EXPECT_FLOAT_EQ(record->radius, 6.371e6f);
  bodies->RegisterBodyItem(record.get());
  ASSERT_EQ(renderer->BodyItems().size(), 1u);
  EXPECT_EQ(renderer->BodyItems()[0], record.get());
  // The renderer holds a record for each scene of the manager; the far
  // layer's is one of them.
  FragmentScene* scene = component_->FarLayerScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(renderer->FindViewRecord(scene), nullptr);
  BodyRenderView view;
  view.view = scene;
  bodies->SubmitToView(view, record.get());
  bodies->SubmitToView(view, record.get());
  ASSERT_EQ(renderer->FindViewRecord(scene)->records.size(), 1u);
  // The record is the planet's node in the view, and a star's node joins
  // the same list, once.
  BodyGroupNode starNode;
  bodies->SubmitNode(view, &starNode);
  bodies->SubmitNode(view, &starNode);
  EXPECT_EQ(renderer->FindViewRecord(scene)->nodes, (std::vector<BodyGroupNode*>{record.get(), &starNode}));
  EXPECT_EQ(bodies->StarNodeBinder(), renderer->StarNodeBinder());
  renderer->ResetFrame();
  bodies->RemoveBodyItem(record.get());
  EXPECT_TRUE(renderer->BodyItems().empty());
  EXPECT_TRUE(renderer->FindViewRecord(scene)->records.empty());

  // A record registered when the pipeline goes is let go afterwards.
  bodies->RegisterBodyItem(record.get());
  IRenderFrameDriver* driver = host_.driver;
  ASSERT_NE(driver, nullptr);
  host_.driver = nullptr;
  driver->OnHostClosing();
  ASSERT_TRUE(component_->ArePipelineObjectsReleased());
  EXPECT_EQ(component_->BodyRenderer(), nullptr);
  bodies->RemoveBodyItem(record.get());
  bodies->SubmitToView(view, record.get());
  bodies->SubmitNode(view, &starNode);
  EXPECT_EQ(bodies->StarNodeBinder(), nullptr);
  EXPECT_EQ(bodies->CreateAtmosphereInstance(description), nullptr);
}

// The node behind input `port` of `node` (null when none or several).
RenderNode* InputOf(const RenderNode* node, uint32_t port) {
  return node != nullptr && port < node->inputPorts.Count() && node->inputPorts[port].Count() != 0
             ? node->inputPorts[port][0].node
             : nullptr;
}

bool WaitsFor(const RenderNode* node, const RenderNode* dependency) {
  for (uint32_t i = 0; i < node->dependencies.Count(); ++i) {
    if (node->dependencies[i] == dependency) return true;
  }
  return false;
}

TEST_F(GraphicsManagerBuildTest, EachViewIsLinkedByItsAntiAliasModeAndRestoreSetting) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  const SceneViewChain& view0 = component_->View(0);
  const SceneViewChain& aux = component_->View(2);
  ASSERT_TRUE(view0.IsBuilt());
  ASSERT_TRUE(aux.IsBuilt());
  RenderNode* fxaa = features->GetAntiAliasNode(0, AntiAliasNode::kFxaa);
  MLAAEffectNode* mlaa = features->MlaaNode(0);
  RenderNode* smaa = features->GetAntiAliasNode(0, AntiAliasNode::kSmaa);
  ASSERT_NE(mlaa, nullptr);
  struct Row {
    int32_t mode;
    bool restore;
    RenderNode* output;  // null: the GUI node
    int32_t mlaaSteps;
  };
  for (const Row& row : {Row{0, true, nullptr, 0}, Row{1, false, fxaa, 0}, Row{2, true, mlaa, 2}, Row{3, true, mlaa, 4},
                         Row{4, false, smaa, 0}, Row{5, true, nullptr, 0}}) {
    SCOPED_TRACE(row.mode);
    features->SetAntiAliasMode(row.mode);
    component_->SetRestoreSetting(row.restore);
    component_->Update();
    ASSERT_TRUE(view0.linked);
    // The final output is the mode's anti-aliasing node, or GUI; exactly
    // that one anti-aliasing node reads anything.
    RenderNode* expected = row.output != nullptr ? row.output : view0.gui;
    EXPECT_EQ(view0.finalOutput, expected);
    EXPECT_EQ(InputOf(features->Presentation(), PostProcessNode::kPictureInput), expected);
    for (RenderNode* node : {fxaa, static_cast<RenderNode*>(mlaa), smaa}) {
      EXPECT_EQ(InputOf(node, PostProcessNode::kPictureInput) != nullptr, node == row.output);
    }
    if (row.mlaaSteps != 0) {
      EXPECT_EQ(mlaa->stepCount, row.mlaaSteps);
      EXPECT_FLOAT_EQ(mlaa->edgeThreshold, 0.05f);
    }
    // The chain: lighting over the restore (or the G-buffer alone) into
    // MainView; MainRestore draws on MainView's targets; bloom and HDR
    // read it; the quad copy node and GUI draw on HDR's target after it.
    RenderNode* lighting = view0.deferredShading->LightingNode();
    EXPECT_EQ(InputOf(lighting, 3), row.restore ? static_cast<RenderNode*>(view0.deferredRestore)
                                                : static_cast<RenderNode*>(view0.deferredBuffer));
    EXPECT_EQ(InputOf(view0.deferredRestore, 0) != nullptr, row.restore);
    EXPECT_EQ(InputOf(view0.mainView, 1), lighting);
    EXPECT_EQ(InputOf(view0.mainRestore, 1), view0.mainView);
    EXPECT_EQ(InputOf(features->HdrNode(0), PostProcessNode::kPictureInput), view0.mainRestore);
    EXPECT_EQ(InputOf(features->HdrNode(0), 3), features->GetBloomNode(0));
    // The view's quad copy node draws on HDR's target, then GUI on its.
    ASSERT_NE(view0.extraNode, nullptr);
    EXPECT_EQ(InputOf(view0.extraNode, 1), features->HdrNode(0));
    EXPECT_EQ(InputOf(view0.gui, 1), view0.extraNode);
    EXPECT_TRUE(WaitsFor(view0.gui, view0.guiDepth));
    EXPECT_EQ(InputOf(lighting, 6), features->GetSsaoNode(0));
    // The lighting reads the term through the globals the node's binder
    // sets around it: registered once.
    ASSERT_NE(features->GetSsaoNode(0), nullptr);
    uint32_t ssaoBinders = 0;
    for (uint32_t i = 0; i < lighting->callbacks.Count(); ++i) {
      ssaoBinders += lighting->callbacks[i] == features->GetSsaoNode(0)->GlobalsBinder() ? 1u : 0u;
    }
    EXPECT_EQ(ssaoBinders, 1u);
    EXPECT_TRUE(WaitsFor(view0.mainRestore, features->GetBlurNode(0)));
    EXPECT_EQ(view0.preGuiOutput, view0.extraNode);
    // The Aux view: lighting over its G-buffer alone, MainRestore into its
    // HDR node, and nothing else of the eye views.
    EXPECT_EQ(InputOf(aux.deferredShading->LightingNode(), 3), aux.deferredBuffer);
    EXPECT_EQ(InputOf(features->HdrNode(2), PostProcessNode::kPictureInput), aux.mainRestore);
    EXPECT_EQ(aux.finalOutput, features->HdrNode(2));
    EXPECT_EQ(aux.gui, nullptr);
    EXPECT_EQ(aux.deferredRestore, nullptr);
    EXPECT_EQ(features->GetBloomNode(2), nullptr);
    EXPECT_EQ(features->GetSsaoNode(2), nullptr);
  }
}

TEST_F(GraphicsManagerBuildTest, ViewTargetsFollowTheDisplayAndEveryPassNodeHasTheLayerTable) {
  host_.width = 1281;
  host_.height = 721;
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  const SceneViewChain& view0 = component_->View(0);
  EXPECT_EQ(view0.mainView->configured.width, 1281u);
  EXPECT_EQ(view0.mainView->configured.formats[0], static_cast<uint32_t>(o3dFormat_R16G16B16A16f_In16));
  EXPECT_EQ(view0.reducedSize->configured.width, 640u) << "integer halves";
  EXPECT_EQ(view0.reducedSize->configured.height, 360u);
  EXPECT_EQ(view0.deferredBuffer->configured.width, 1281u);
  EXPECT_EQ(view0.deferredBuffer->configured.count, 5u);
  const SceneViewChain& aux = component_->View(2);
  EXPECT_EQ(aux.mainView->configured.width, GraphicsManagerComponent::kBuildAuxSize);
  EXPECT_EQ(aux.reducedSize->configured.width, GraphicsManagerComponent::kBuildAuxSize / 2);
  // A new display size reaches the targets on the next frame.
  host_.width = 800;
  host_.height = 600;
  component_->Update();
  EXPECT_EQ(view0.mainView->configured.width, 800u);
  EXPECT_EQ(view0.reducedSize->configured.height, 300u);

  // Layer 3 at the far plane, 10 in the scene range, 18 in the near range,
  // in each scene pass node.
  struct Row {
    uint32_t layer;
    float minDepth;
    float maxDepth;
  };
  for (const RenderView* node :
       {static_cast<const RenderView*>(view0.deferredBuffer), static_cast<const RenderView*>(view0.deferredRestore),
        static_cast<const RenderView*>(view0.mainView), static_cast<const RenderView*>(view0.mainRestore)}) {
    for (const Row& row : {Row{3, 1.0f, 1.0f}, Row{10, 0.25f, 1.0f}, Row{18, 0.0f, 0.25f}}) {
      SCOPED_TRACE(row.layer);
      const RenderView::DepthChange* at = nullptr;
      for (const RenderView::DepthChange& change : node->layerDepthRanges) {
        if (change.layer <= row.layer) at = &change;
      }
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(at->minDepth, row.minDepth);
      EXPECT_EQ(at->maxDepth, row.maxDepth);
    }
  }
  // The pass windows and clear values of the chain.
  EXPECT_EQ(view0.mainView->firstLayer, 0u);
  EXPECT_EQ(view0.mainView->layerCount, 13u);
  EXPECT_EQ(view0.mainRestore->firstLayer, 13u);
  EXPECT_EQ(view0.mainRestore->layerCount, 12u);
  EXPECT_EQ(view0.deferredBuffer->clearFlags, 1023u);
  EXPECT_FLOAT_EQ(view0.deferredBuffer->clearColourFloats[3][2], 8.5070587e36f);
  EXPECT_EQ(view0.reducedSize->clearFlags, 255u);
  EXPECT_EQ(view0.mainView->clearFlags, 0u);
}

TEST_F(GraphicsManagerBuildTest, StereoSideBySideMakesTheSecondViewOnceAndCombinesBothEyes) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  StereoOutputNode* combine = features->StereoOutput();
  ASSERT_NE(combine, nullptr);
  EXPECT_FALSE(component_->View(1).IsBuilt()) << "made only when a stereo mode asks for it";

  struct Row {
    int32_t mode;
    uint32_t eyeWidth;
  };
  RenderView* secondMain = nullptr;
  for (const Row& row : {Row{2, 512}, Row{1, 1024}, Row{2, 512}}) {
    SCOPED_TRACE(row.mode);
    features->SetStereoMode(row.mode);
    component_->Update();
    const SceneViewChain& view1 = component_->View(1);
    ASSERT_TRUE(view1.IsBuilt());
    if (secondMain == nullptr) secondMain = view1.mainView;
    EXPECT_EQ(view1.mainView, secondMain) << "the view is created once";
    ASSERT_NE(component_->ViewAtlases().Find(1), nullptr);
    EXPECT_EQ(component_->ViewAtlases().Find(1)->MainView(), view1.mainView) << "the second view has its own atlas";
    ASSERT_TRUE(view1.linked);
    EXPECT_EQ(view1.mainView->configured.width, row.eyeWidth);
    EXPECT_EQ(component_->View(0).mainView->configured.width, row.eyeWidth);
    EXPECT_EQ(InputOf(combine, 2), component_->View(0).finalOutput);
    EXPECT_EQ(InputOf(combine, 3), view1.finalOutput);
    EXPECT_EQ(InputOf(features->Presentation(), PostProcessNode::kPictureInput), combine);
    EXPECT_EQ(InputOf(features->HdrNode(1), PostProcessNode::kPictureInput), view1.mainRestore);
  }
  // Back to mono: the combine node reads nothing, the second view is not
  // linked, view 0 is presented at the whole width.
  features->SetStereoMode(0);
  component_->Update();
  EXPECT_EQ(InputOf(combine, 2), nullptr);
  EXPECT_EQ(InputOf(combine, 3), nullptr);
  EXPECT_FALSE(component_->View(1).linked);
  EXPECT_EQ(InputOf(features->HdrNode(1), PostProcessNode::kPictureInput), nullptr);
  EXPECT_EQ(InputOf(features->Presentation(), PostProcessNode::kPictureInput), component_->View(0).finalOutput);
  EXPECT_EQ(component_->View(0).mainView->configured.width, 1024u);

  // Slots 130 and 145 reach both views' HDR and quad copy nodes: the four
  // words as given, the placement mode.
  const float setting[3] = {0.5f, 2.0f, -1.5f};
  uint32_t words[4] = {0, 0, 0, 0xDEADBEEFu};
  std::memcpy(words, setting, sizeof setting);
  component_->SetHdrNodeSetting(words);
  component_->SetQuadPlacementMode(3);
  for (uint32_t v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    HDREffectNode* hdr = features->HdrNode(v);
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->setting[0], 0.5f);
    EXPECT_EQ(hdr->setting[1], 2.0f);
    EXPECT_EQ(hdr->setting[2], -1.5f);
    EXPECT_EQ(hdr->settingWord, 0xDEADBEEFu);
    ASSERT_NE(component_->View(v).extraNode, nullptr);
    EXPECT_EQ(component_->View(v).extraNode->placementMode, 3);
  }
  EXPECT_EQ(features->HdrNode(2)->settingWord, 0u) << "the Aux view keeps its own";
  component_->SetHdrNodeSetting(nullptr);
  EXPECT_EQ(features->HdrNode(0)->settingWord, 0xDEADBEEFu);
}

// The UI as the graphics manager sees it: the pictures and the node it
// holds, and its two busy states.
class FakeUserInterface final : public IUserInterface {
 public:
  ScaleformManager* Manager() override { return nullptr; }
  UIMovieInterface* AcquireInterface(const char*) override { return nullptr; }
  void ReleaseInterface(const char*) override {}
  void SetRenderNode(UIRenderNode* node) override {
    held = node;
    handed.push_back(node);
  }
  void RegisterSceneTexture(const oSymbol& name, ISceneTextureSource* source) override {
    textures[name.Text()] = source;
  }
  void UnregisterSceneTexture(ISceneTextureSource* source) override {
    std::erase_if(textures, [source](const auto& entry) { return entry.second == source; });
  }
  void SetAuxViewport(const uint32_t values[6], float aspect) override {
    viewport.assign(values, values + 6);
    viewportAspect = aspect;
  }
  bool IsClosingMovies() const override { return closing; }
  bool HasPendingJobs() const override { return jobs; }
  std::map<std::string, ISceneTextureSource*> textures;
  std::vector<uint32_t> viewport;
  float viewportAspect = 0.0f;
  UIRenderNode* held = nullptr;
  std::vector<UIRenderNode*> handed;
  bool closing = false;
  bool jobs = false;
};

TEST_F(GraphicsManagerBuildTest, TheAuxiliaryOutputIsMadeOnceReadBeforeViewZeroAndRelinkedOnRequest) {
  SymbolScope symbols;  // the picture's name
  FakeUserInterface ui;
  component_->SetUserInterface(&ui);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  EXPECT_EQ(component_->AuxOutputNode(), nullptr) << "the first frame makes it";
  component_->SetCaptureRequested(true);
  EXPECT_FALSE(component_->IsCaptureRequested()) << "the flag counts only with the node";
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  RenderView* mainView0 = component_->View(0).mainView;
  auto readByMainView0 = [&](const RenderNode* node) {
    for (uint32_t d = 0; d < mainView0->dependencies.Count(); ++d) {
      if (mainView0->dependencies[d] == node) return true;
    }
    return false;
  };
  component_->Update();
  SceneColourCopyNode* aux = component_->AuxOutputNode();
  ASSERT_NE(aux, nullptr);
  EXPECT_TRUE(component_->IsCaptureRequested());
  EXPECT_TRUE(component_->View(2).mainView->active) << "the capture asked for the Aux view";
  EXPECT_EQ(InputOf(aux, SceneColourCopyNode::kSceneInput), features->HdrNode(2));
  EXPECT_TRUE(readByMainView0(aux));
  EXPECT_EQ(aux->configured.width, component_->GetAuxWidth());
  EXPECT_EQ(aux->GetCopyTexture(), nullptr) << "nothing drawn yet";
  using Textures = std::map<std::string, ISceneTextureSource*>;
  const Textures kept{{"SecondViewSceneTexture", aux}};
  EXPECT_EQ(ui.textures, kept) << "the UI shows the Aux view's picture under its name";
  // The switch and an option change relink; the node stays the same one,
  // linked once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) component_->SetAuxiliaryOutputsLinked(true);
    if (round == 1) component_->RequestPipelineRebuild();
    component_->Update();
    EXPECT_EQ(component_->AuxOutputNode(), aux);
    EXPECT_TRUE(component_->IsAuxOutputBuilt());
    EXPECT_EQ(aux->inputPorts[SceneColourCopyNode::kSceneInput].Count(), 1u);
    EXPECT_TRUE(readByMainView0(aux));
    EXPECT_EQ(ui.textures, kept);
  }
  component_->DetachAuxOutput();
  EXPECT_FALSE(readByMainView0(aux));
  EXPECT_FALSE(component_->IsAuxOutputBuilt());
  EXPECT_TRUE(ui.textures.empty());
}

TEST_F(GraphicsManagerBuildTest, AChainBuiltAgainKeepsItsBindersAndPointsThemAtTheNewNodes) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  const SceneViewChain& view0 = component_->View(0);
  const SceneNormalsTextureBinder* normals = view0.normalsBinder.get();
  const ReducedSizeTextureBinder* reduced = view0.reducedSizeBinder.get();
  ASSERT_NE(normals, nullptr);
  ASSERT_NE(reduced, nullptr);
  auto attached = [](const RenderNode* node, const NodeCallback* callback) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < node->callbacks.Count(); ++i) n += node->callbacks[i] == callback ? 1 : 0;
    return n;
  };
  EXPECT_EQ(normals->Shading(), view0.deferredShading);
  EXPECT_EQ(attached(view0.mainView, normals), 1u);
  EXPECT_EQ(attached(view0.mainView, reduced), 1u);
  ASSERT_TRUE(component_->BuildViewChain(0, true));
  EXPECT_EQ(view0.normalsBinder.get(), normals) << "made once";
  EXPECT_EQ(view0.reducedSizeBinder.get(), reduced);
  EXPECT_EQ(normals->Shading(), view0.deferredShading);
  EXPECT_EQ(attached(view0.mainView, normals), 1u);
  EXPECT_EQ(attached(view0.mainView, reduced), 1u);
  component_->Update();  // relinks the new chain
  EXPECT_TRUE(view0.linked);
}

TEST_F(GraphicsManagerBuildTest, StereoModesAreTakenOnByThePreRenderAndHmdModesWaitForAnHmd) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  struct Row {
    const char* name;
    int32_t requested;
    bool taken;
    uint32_t displayWidth;  // host 1024 x 768
    uint8_t outputMode;
    float aspect;
  };
  const Row rows[] = {
      {"side by side", 2, true, 1024, 1, 1024.0f / 768.0f},
      {"the same again", 2, false, 1024, 1, 1024.0f / 768.0f},
      {"an HMD mode without an HMD", 3, false, 1024, 1, 1024.0f / 768.0f},
      {"anaglyph", 1, true, 1024, 1, 1.0f},
      {"mono", 0, true, 1024, 0, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool stereoBefore = component_->IsStereoEnabled();
    features->SetStereoMode(row.requested);
    component_->PreRender();
    component_->Update();
    if (!row.taken) {
      EXPECT_EQ(component_->IsStereoEnabled(), stereoBefore);
    }
    EXPECT_EQ(component_->DisplayWidth(), row.displayWidth);
    EXPECT_EQ(component_->DisplayHeight(), 768u);
    EXPECT_EQ(component_->GetViewRecord(0)->outputMode, row.outputMode);
    EXPECT_FLOAT_EQ(component_->DisplayAspect(), row.aspect);
  }
  EXPECT_FALSE(component_->IsStereoEnabled());
  EXPECT_FALSE(component_->View(1).linked);
}

TEST_F(GraphicsManagerBuildTest, ABroadcastShadowLevelReachesTheLightSettingsAndTheFarLayerFollowsTheCamera) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  DeferredLightingSettings* settings = component_->View(0).deferredShading->Settings();
  ASSERT_NE(settings, nullptr);
  for (int32_t level = 1; level < 4; ++level) {
    SCOPED_TRACE(level);
    const ShadowSettings* block = features->GetShadowSettings(level);
    ASSERT_NE(block, nullptr);
    component_->BroadcastShadowQuality(level);
    EXPECT_EQ(settings->directionalShadowFilterMode, static_cast<int32_t>(block->filterQuality));
    EXPECT_EQ(settings->spotShadowFilterMode, static_cast<int32_t>(block->spotFilterQuality));
    EXPECT_EQ(settings->cascadeBlending, block->crossFadeCascades ? 1 : 0);
  }
  const int32_t filter = settings->directionalShadowFilterMode;
  component_->BroadcastShadowQuality(9);  // no such block: nothing changes
  EXPECT_EQ(settings->directionalShadowFilterMode, filter);

  // Layer 4 of the scene passes sits at the camera's far plane less 3000,
  // kept valid for a far plane closer than that.
  RenderCamera* camera = component_->View(0).scene->mainCamera;
  ASSERT_NE(camera, nullptr);
  for (float far : {100000.0f, 2000.0f}) {
    SCOPED_TRACE(far);
    camera->farDistance = far;
    camera->dirty |= 0xF;
    component_->Update();
    const float depth = ComputeFarLayerDepth(camera);
    for (const RenderView* view : {static_cast<const RenderView*>(component_->View(0).mainView),
                                   static_cast<const RenderView*>(component_->View(0).deferredBuffer)}) {
      bool found = false;
      for (const RenderView::DepthChange& c : view->layerDepthRanges) {
        if (c.layer != 4) continue;
        found = true;
        EXPECT_EQ(c.minDepth, depth);
        EXPECT_EQ(c.maxDepth, depth);
        EXPECT_GE(c.minDepth, 0.0f);
        EXPECT_LE(c.minDepth, 0.99999994f);
      }
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(GraphicsManagerBuildTest, TheShadowSetsFeedViewZerosLightingAndTakeTheOtherViewsAsConsumers) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  ShadowTileViews* cascades = component_->CascadeSet();
  ASSERT_NE(cascades, nullptr);
  EXPECT_EQ(component_->GetShadowCascadeSet(), &cascades->Cascades());
  ASSERT_NE(component_->GetSpotShadowSet(), nullptr);
  EXPECT_EQ(cascades->FilterMode(), GraphicsManagerComponent::kCascadeFilterMode) << "no variance maps";
  EXPECT_EQ(cascades->ConsumerCount(), 0u);
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  struct Step {
    const char* name;
    int32_t stereo;
    bool detachAux;
    uint32_t consumers;
  };
  const Step steps[] = {
      {"the auxiliary output's view", 0, false, 1},
      {"and the second eye", 2, false, 2},
      {"back to mono", 0, false, 1},
      {"the auxiliary output detached", 0, true, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    features->SetStereoMode(step.stereo);
    component_->PreRender();
    component_->Update();
    if (step.detachAux) component_->DetachAuxOutput();
    EXPECT_EQ(cascades->ConsumerCount(), step.consumers);
  }
  // View 0's chain built again: the sets are made again over its new
  // lighting, the consumers taken on again.
  component_->SetAuxiliaryOutputsLinked(true);
  component_->Update();
  ASSERT_EQ(component_->CascadeSet()->ConsumerCount(), 1u);
  ASSERT_TRUE(component_->BuildViewChain(0, true));
  ASSERT_NE(component_->CascadeSet(), nullptr);
  EXPECT_EQ(component_->CascadeSet()->ConsumerCount(), 1u);
  // The GUI depth view draws the renderer's "Depth" group.
  EXPECT_NE(component_->View(0).guiDepth->passKind, nullptr);
}

TEST_F(GraphicsManagerBuildTest, FourLightingEnvironmentsTakeTheFragmentListsOfTheirTableAndLendThemToOthers) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  const PipelinePassGroups& groups = component_->PassGroups();
  struct Row {
    const char* name;
    PassKind* list;
    bool in[4];  // E0-E3
  };
  const Row rows[] = {
      {"Depth", manager_->depthPassKind, {true, false, true, false}},
      {"Shadow", manager_->shadowPassKind, {true, false, false, false}},
      {"HDR", groups.Get(PipelinePassGroups::kHdr), {true, true, false, true}},
      {"PostGui", groups.Get(PipelinePassGroups::kPostGui), {true, false, true, false}},
      {"GBuffer", groups.Get(PipelinePassGroups::kGBuffer), {true, false, false, true}},
      {"GBufferStampNormals", groups.Get(PipelinePassGroups::kGBufferStampNormals), {true, false, false, true}},
      {"ReducedSize", groups.Get(PipelinePassGroups::kReducedSize), {true, false, false, true}},
  };
  // The accessor slots answer E0, E1, E3, E2.
  const uint32_t accessorOf[4] = {0, 1, 3, 2};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.list, nullptr);
    for (uint32_t e = 0; e < 4; ++e) {
      LightingEnvironment* environment = component_->GetLightingEnvironment(accessorOf[e]);
      ASSERT_NE(environment, nullptr);
      PassLightingSlot* slot = environment->PassSlot(row.list->slot);
      EXPECT_EQ(slot != nullptr, row.in[e]) << "E" << e;
      if (slot != nullptr) {
        EXPECT_EQ(slot->passKind, row.list);
        EXPECT_EQ(slot->frame, &environment->frame);
      }
    }
  }
  EXPECT_EQ(component_->GetLightingEnvironment(4), nullptr);

  // Slot 33 is the list of the renderer's first default group.
  EXPECT_EQ(component_->GetManagerListObject(),
            component_->GetLightingEnvironment(0)->PassSlot(manager_->depthPassKind->slot));
  EXPECT_NE(component_->GetManagerListObject(), nullptr);
  EXPECT_TRUE(component_->IsManagerListObject(component_->GetManagerListObject()));
  EXPECT_FALSE(component_->IsManagerListObject(
      component_->GetLightingEnvironment(0)->PassSlot(component_->PassGroups().Get(PipelinePassGroups::kHdr)->slot)));

  // Slot 59 fills another environment's entries with the lists as they
  // light with E0: the two default groups and the three G-buffer groups
  // replace (and release) what was there, "HDR" is emptied, "PostGui" is
  // left alone.
  LightingEnvironment* e0 = component_->GetLightingEnvironment(0);
  auto* context = new LightingEnvironment(manager_.get());
  PassKind* hdr = groups.Get(PipelinePassGroups::kHdr);
  PassKind* postGui = groups.Get(PipelinePassGroups::kPostGui);
  PassKind* gbuffer = groups.Get(PipelinePassGroups::kGBuffer);
  PassLightingSlot* oldHdr = context->CreatePassSlot(hdr);
  PassLightingSlot* oldGBuffer = context->CreatePassSlot(gbuffer);
  PassLightingSlot* oldPostGui = context->CreatePassSlot(postGui);
  ASSERT_EQ(oldHdr->refCount, 2);
  const int32_t e0GBufferRefs = e0->PassSlot(gbuffer->slot)->refCount;
  component_->BindGroupListsToContext(context);
  component_->BindGroupListsToContext(nullptr);  // nothing to fill
  for (PassKind* list :
       {manager_->depthPassKind, manager_->shadowPassKind, gbuffer,
        groups.Get(PipelinePassGroups::kGBufferStampNormals), groups.Get(PipelinePassGroups::kReducedSize)}) {
    SCOPED_TRACE(list->slot);
    EXPECT_EQ(context->PassSlot(list->slot), e0->PassSlot(list->slot));
  }
  EXPECT_EQ(context->PassSlot(hdr->slot), nullptr);
  EXPECT_EQ(context->PassSlot(postGui->slot), oldPostGui);
  EXPECT_EQ(oldHdr->refCount, 1) << "the context's reference released";
  EXPECT_EQ(oldGBuffer->refCount, 1);
  EXPECT_EQ(e0->PassSlot(gbuffer->slot)->refCount, e0GBufferRefs + 1) << "the context holds the list";
  context->Release();
  EXPECT_EQ(e0->PassSlot(gbuffer->slot)->refCount, e0GBufferRefs);
  oldHdr->Release();
  oldGBuffer->Release();
  oldPostGui->Release();
}

// An environment made outside the pipeline is held once while registered:
// none is taken before the pipeline exists, a second registration adds
// nothing, unregistering lets go of the reference, and the pipeline's
// release drops whatever is still registered.
TEST_F(GraphicsManagerBuildTest, AnOutsideLightingEnvironmentIsHeldOnceWhileRegisteredAndDroppedWithThePipeline) {
  auto* early = new LightingEnvironment(manager_.get());
  component_->RegisterLightingEnvironment(early);
  EXPECT_TRUE(component_->RegisteredLightingEnvironments().empty()) << "no pipeline yet";
  EXPECT_EQ(early->refCount, 1);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  IRenderingService& service = *component_;
  auto* editor = new LightingEnvironment(manager_.get());
  auto* other = new LightingEnvironment(manager_.get());
  service.RegisterLightingEnvironment(editor);
  service.RegisterLightingEnvironment(editor);
  service.RegisterLightingEnvironment(nullptr);
  service.RegisterLightingEnvironment(other);
  EXPECT_EQ(component_->RegisteredLightingEnvironments(), (std::vector<LightingEnvironment*>{editor, other}));
  EXPECT_EQ(editor->refCount, 2);
  service.UnregisterLightingEnvironment(editor);
  service.UnregisterLightingEnvironment(editor);
  service.UnregisterLightingEnvironment(early);
  EXPECT_EQ(editor->refCount, 1);
  EXPECT_EQ(early->refCount, 1);
  EXPECT_EQ(component_->RegisteredLightingEnvironments(), (std::vector<LightingEnvironment*>{other}));
  EXPECT_EQ(other->refCount, 2);
  host_.driver->OnHostClosing();
  EXPECT_TRUE(component_->RegisteredLightingEnvironments().empty());
  EXPECT_EQ(other->refCount, 1);
  for (LightingEnvironment* environment : {early, editor, other}) environment->Release();
}

TEST_F(GraphicsManagerBuildTest, ThePreRenderSwitchesTheGuiDepthViewsWithTheirClearValues) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  const RenderView* guiDepth = component_->View(0).guiDepth;
  ASSERT_NE(guiDepth, nullptr);
  EXPECT_EQ(guiDepth->active, 0) << "off at the start";
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    component_->SetGuiDepthSetting(on);
    component_->PreRender();
    EXPECT_EQ(guiDepth->active != 0, on);
    EXPECT_EQ(guiDepth->clearFlags, on ? SceneViewChain::kGuiDepthClearFlags : 0u);
    uint32_t bits;
    std::memcpy(&bits, &guiDepth->clearColourFloats[0][0], sizeof(bits));
    EXPECT_EQ(bits, SceneViewChain::kFarClearBits);
  }
}

TEST_F(GraphicsManagerBuildTest, ADumpRegistersEachCascadesLastTileBeforeTheViewsPasses) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  ShadowTileViews* cascades = component_->CascadeSet();
  ASSERT_NE(cascades, nullptr);
  LightParamObject lights[2];
  ASSERT_TRUE(cascades->AddAtlas(&lights[0], ShadowAtlasLayout{3, 128}));
  ASSERT_TRUE(cascades->AddAtlas(&lights[1], ShadowAtlasLayout{3, 128}));
  component_->RequestPipelineDump();
  component_->Update();
  const PipelineDumpRecorder* recorder = component_->DumpRecorder();
  ASSERT_NE(recorder, nullptr);
  ASSERT_GE(recorder->NodeEntries(), 3u);
  for (uint32_t atlas = 0; atlas < 2; ++atlas) {
    SCOPED_TRACE(atlas);
    EXPECT_STREQ(recorder->NodeEntryName(atlas), ("ShadowFrustum_" + std::to_string(atlas)).c_str());
    EXPECT_EQ(recorder->NodeEntryNode(atlas), cascades->OutputNode(atlas));
  }
  EXPECT_STREQ(recorder->NodeEntryName(2), "Primary_DeferredBuffer");
  cascades->RemoveAtlas(&lights[0]);
  cascades->RemoveAtlas(&lights[1]);
}

TEST_F(GraphicsManagerBuildTest, ViewZerosLightingWaitsForTheDepthDownsampleAtTheRenderSize) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  DepthDownsampleLink* link = component_->GetDepthDownsampleLink();
  ASSERT_NE(link, nullptr);
  const SceneViewChain& view0 = component_->View(0);
  auto check = [&](uint32_t width, uint32_t height) {
    DepthAnalysisNode* node = link->Node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(link->Source(), view0.deferredBuffer);
    EXPECT_EQ(link->SourceSlot(), 0);
    EXPECT_EQ(InputOf(node, DepthAnalysisNode::kDepthInput), view0.deferredBuffer);
    RenderNode* lighting = view0.deferredShading->LightingNode();
    bool waits = false;
    for (uint32_t d = 0; d < lighting->dependencies.Count(); ++d) waits = waits || lighting->dependencies[d] == node;
    EXPECT_TRUE(waits);
    EXPECT_EQ(node->configured.width, width);
    EXPECT_EQ(node->configured.height, height);
    EXPECT_EQ(DepthAnalysisNode::Current(), node);
    // Three read-back slots: the first two frames only render.
    EXPECT_EQ(node->Slots().ReadIndex(), 1 - DepthDownsampleLink::kReadBackCount);
    EXPECT_TRUE(node->farClipEnabled);
    EXPECT_FALSE(node->stencilEnabled) << "the pipeline turns the stencil test off";
  };
  check(1024, 768);
  component_->UnlinkViews();
  EXPECT_EQ(link->Node(), nullptr);
  EXPECT_EQ(link->SourceSlot(), -1);
  component_->RebuildOutputs();
  check(1024, 768);
  // A new display size makes the node again at it.
  host_.width = 800;
  host_.height = 600;
  component_->Update();
  check(800, 600);
}

uint32_t CallbackCount(const RenderNode* node, const NodeCallback* callback) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < node->callbacks.Count(); ++i) n += node->callbacks[i] == callback ? 1u : 0u;
  return n;
}

TEST_F(GraphicsManagerBuildTest, TheSceneBlurBinderIsRegisteredWithMainRestoreAndGuiWhileLinked) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  const SceneViewChain& view0 = component_->View(0);
  SceneBlurNode* blur = features->GetBlurNode(0);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(InputOf(blur, SceneBlurNode::kSourceInput), view0.mainView);
  auto check = [&](uint32_t expected) {
    EXPECT_EQ(CallbackCount(view0.mainRestore, blur->GlobalsBinder()), expected);
    EXPECT_EQ(CallbackCount(view0.gui, blur->GlobalsBinder()), expected);
  };
  check(1);
  // Relinking registers it once again, not twice.
  component_->UnlinkViews();
  check(0);
  component_->RebuildOutputs();
  check(1);
  component_->RebuildOutputs();
  check(1);
}

// A render listener that writes its name into a shared log.
class NamedListener final : public IRenderListener {
 public:
  NamedListener(std::string* log, char name) : log_(log), name_(name) {}
  void ProcessQueue() override { log_->push_back(name_); }

 private:
  std::string* log_;
  char name_;
};

TEST_F(GraphicsManagerBuildTest, ThePreRenderRunsItsRenderListenersInTheOrderAdded) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  std::string log;
  std::vector<NamedListener> listeners;
  for (char c = 'a'; c < 'k'; ++c) listeners.emplace_back(&log, c);
  EXPECT_TRUE(component_->AddRenderListener(&listeners[0]));
  EXPECT_TRUE(component_->AddRenderListener(&listeners[1]));
  EXPECT_TRUE(component_->AddRenderListener(&listeners[0]));  // once only
  EXPECT_FALSE(component_->AddRenderListener(nullptr));
  component_->PreRender();
  EXPECT_EQ(log, "ab");
  component_->RemoveRenderListener(&listeners[0]);
  component_->RemoveRenderListener(&listeners[5]);  // never added
  log.clear();
  component_->PreRender();
  EXPECT_EQ(log, "b");
  // Eight at most: the ninth is refused.
  for (size_t i = 2; i < 9; ++i) EXPECT_TRUE(component_->AddRenderListener(&listeners[i]));
  EXPECT_FALSE(component_->AddRenderListener(&listeners[9]));
  log.clear();
  component_->PreRender();
  EXPECT_EQ(log, "bcdefghi");
  for (NamedListener& l : listeners) component_->RemoveRenderListener(&l);
}

// The build with a job system (no workers: the effects queue's jobs run
// only while the game thread waits for them) and the particle renderer at
// roster position 8.
class GraphicsManagerEffectsTest : public GraphicsManagerBuildTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JobSystem::Acquire(2));
    jobsAcquired_ = true;
    GraphicsManagerBuildTest::SetUp();
    RendererRoster::SetFactory(RendererRoster::kParticles, &ParticleRosterRenderer::Make);
  }
  void TearDown() override {
    RendererRoster::SetFactory(RendererRoster::kParticles, nullptr);
    GraphicsManagerBuildTest::TearDown();
    if (jobsAcquired_) JobSystem::Release();
  }
  bool jobsAcquired_ = false;
};

// A member of the effects hubs: each pass notes its hub, the argument it
// got and whether the jobs posted by earlier passes have run, then posts a
// job of its own on the argument's queue.
std::atomic<uint32_t> gEffectJobsRun{0};
class EffectJob final : public JobDescriptor {
 public:
  EffectJob() : JobDescriptor("EffectJob", 0) {}
  void Run(void*) override { gEffectJobsRun.fetch_add(1); }
};
EffectJob gEffectJob;

struct EffectsMember {
  SubscriberSlot generalSlot;
  SubscriberSlot firstSlot;
  SubscriberSlot secondSlot;
  std::vector<std::string> passes;
  std::vector<uint32_t> jobsRunBefore;
  JobQueue* queue = nullptr;
  float seconds = 0.0f;
  uint32_t posted = 0;

  bool Pass(const char* name, const EffectsHubArgument& argument) {
    passes.push_back(name);
    jobsRunBefore.push_back(gEffectJobsRun.load());
    queue = argument.queue;
    seconds = argument.seconds;
    if (argument.queue != nullptr && argument.queue->PostJob(&gEffectJob, 0)) ++posted;
    return false;
  }
  bool OnGeneral(const EffectsHubArgument& a) { return Pass("general", a); }
  bool OnFirst(const EffectsHubArgument& a) { return Pass("first", a); }
  bool OnSecond(const EffectsHubArgument& a) { return Pass("second", a); }
};
const UpdatePass<EffectsMember, &EffectsMember::generalSlot, const EffectsHubArgument&, &EffectsMember::OnGeneral>
    kGeneralKey;
const UpdatePass<EffectsMember, &EffectsMember::firstSlot, const EffectsHubArgument&, &EffectsMember::OnFirst>
    kFirstKey;
const UpdatePass<EffectsMember, &EffectsMember::secondSlot, const EffectsHubArgument&, &EffectsMember::OnSecond>
    kSecondKey;

TEST_F(GraphicsManagerEffectsTest, TheBuildMakesTheEffectsQueueAndGivesItToTheParticleRenderer) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  JobQueue* queue = component_->EffectsQueue();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->Capacity(), 262144u);
  EXPECT_EQ(queue->AffinityMask(), 0xFFu);
  EXPECT_EQ(queue->Level(), 1u);
  ParticleManager* particles = component_->ParticleRenderer();
  ASSERT_NE(particles, nullptr);
  EXPECT_FALSE(component_->Roster().IsPlaceholder(RendererRoster::kParticles));
  EXPECT_NE(particles->initialised, 0u);
  EXPECT_TRUE(
      static_cast<ParticleRosterRenderer*>(component_->Roster().At(RendererRoster::kParticles))->AcceptsEffects());
  EXPECT_EQ(particles->GetJobQueue(), queue);
  EXPECT_EQ(particles->manager, manager_.get());
  // The renderer accessors answer the roster's renderers; placeholders none.
  EXPECT_EQ(component_->RendererAt(RendererRoster::kParticles), static_cast<FragmentRenderer*>(particles));
  EXPECT_EQ(component_->GetTrailRenderer(), nullptr);
  EXPECT_EQ(component_->GetGenericRenderer(), nullptr);
  EXPECT_EQ(component_->RendererAt(0), nullptr);
  EXPECT_EQ(component_->RendererAt(22), nullptr);

  // The access interfaces, each under an id of its own.
  ServiceRegistry registry;
  component_->RegisterInterfaces(registry, false);
  auto* access = static_cast<IParticleRenderAccess*>(registry.FindNewest(InterfaceIdFor<IParticleRenderAccess>()));
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->GetInterfaceId(), InterfaceIdFor<IParticleRenderAccess>());
  EXPECT_NE(access->GetInterfaceId(), component_->GetInterfaceId());
  EXPECT_TRUE(access->IsValid());
  EXPECT_EQ(access->GetParticleRenderer(), particles);
  EXPECT_EQ(access->GetEffectsQueue(), queue);
  auto* general = static_cast<IGeneralEffectsHub*>(registry.FindNewest(InterfaceIdFor<IGeneralEffectsHub>()));
  auto* first = static_cast<IFirstEffectsHub*>(registry.FindNewest(InterfaceIdFor<IFirstEffectsHub>()));
  auto* second = static_cast<ISecondEffectsHub*>(registry.FindNewest(InterfaceIdFor<ISecondEffectsHub>()));
  ASSERT_TRUE(general != nullptr && first != nullptr && second != nullptr);
  EXPECT_EQ(&general->Hub(), &component_->GeneralEffectsHub());
  EXPECT_EQ(&first->Hub(), &component_->FirstEffectsHub());
  EXPECT_EQ(&second->Hub(), &component_->SecondEffectsHub());
  EXPECT_EQ(general->GetInterfaceId(), InterfaceIdFor<IGeneralEffectsHub>());
  EXPECT_NE(general->GetInterfaceId(), first->GetInterfaceId());
  EXPECT_NE(first->GetInterfaceId(), second->GetInterfaceId());
  component_->RegisterInterfaces(registry, true);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<IParticleRenderAccess>()), nullptr);

  // The teardown takes the queue and the particle renderer with the
  // pipeline.
  const uint32_t queues = JobSystem::Instance()->QueueCount();
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->EffectsQueue(), nullptr);
  EXPECT_EQ(component_->ParticleRenderer(), nullptr);
  EXPECT_EQ(JobSystem::Instance()->QueueCount(), queues - 1);
}

TEST_F(GraphicsManagerEffectsTest, EachUpdateRunsTheEffectsHubsInOrderAndWaitsForTheTwoEffectsBatches) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  JobQueue* queue = component_->EffectsQueue();
  ParticleManager* particles = component_->ParticleRenderer();
  ASSERT_TRUE(queue != nullptr && particles != nullptr);
  gEffectJobsRun = 0;
  EffectsMember member;
  ASSERT_NE(SubscriberSlot::Subscribe(member.secondSlot, component_->SecondEffectsHub(), kSecondKey), nullptr);
  ASSERT_NE(SubscriberSlot::Subscribe(member.generalSlot, component_->GeneralEffectsHub(), kGeneralKey), nullptr);
  ASSERT_NE(SubscriberSlot::Subscribe(member.firstSlot, component_->FirstEffectsHub(), kFirstKey), nullptr);

  component_->Update(0.25f);
  // General first; each effects hub's batch is waited for, so the second
  // hub sees the general and first jobs done, and both of the first two
  // ran before the update returned.
  EXPECT_EQ(member.passes, (std::vector<std::string>{"general", "first", "second"}));
  EXPECT_EQ(member.jobsRunBefore, (std::vector<uint32_t>{0, 0, 2}));
  EXPECT_EQ(member.posted, 3u);
  EXPECT_EQ(gEffectJobsRun.load(), 3u);
  EXPECT_EQ(member.queue, queue);
  EXPECT_EQ(member.seconds, 0.25f);
  EXPECT_EQ(particles->GetJobQueue(), queue);

  // With only the general hub busy, its job is in the batch the particle
  // renderer takes: closed, not waited for; the particle frame waits.
  SubscriberSlot::Unsubscribe(member.firstSlot, component_->FirstEffectsHub(), kFirstKey);
  SubscriberSlot::Unsubscribe(member.secondSlot, component_->SecondEffectsHub(), kSecondKey);
  // The two hubs go idle after two runs that found no member.
  for (int i = 0; i < 5 && !(component_->FirstEffectsHub().IsIdle() && component_->SecondEffectsHub().IsIdle()); ++i) {
    component_->Update(0.0f);
    queue->WaitForFence(particles->AdvanceFence(), kJobWaitHelp);
  }
  ASSERT_TRUE(component_->FirstEffectsHub().IsIdle() && component_->SecondEffectsHub().IsIdle());
  gEffectJobsRun = 0;
  member.passes.clear();
  component_->Update(0.5f);
  EXPECT_EQ(member.passes, (std::vector<std::string>{"general"}));
  const uint32_t fence = particles->AdvanceFence();
  EXPECT_NE(fence, 0u);
  EXPECT_EQ(fence, queue->LastClosedFence());
  EXPECT_FALSE(queue->IsFenceComplete(fence)) << "the particle renderer's batch is not waited for by the update";
  EXPECT_EQ(gEffectJobsRun.load(), 0u);
  EXPECT_TRUE(queue->WaitForFence(fence, kJobWaitHelp));
  EXPECT_EQ(gEffectJobsRun.load(), 1u);

  // Idle hubs are not run at all.
  SubscriberSlot::Unsubscribe(member.generalSlot, component_->GeneralEffectsHub(), kGeneralKey);
  member.passes.clear();
  for (int i = 0; i < 3; ++i) component_->Update(0.0f);
  EXPECT_TRUE(member.passes.empty());
  EXPECT_TRUE(component_->GeneralEffectsHub().IsIdle());
  EXPECT_TRUE(component_->FirstEffectsHub().IsIdle());
}

TEST(GraphicsManagerHeadlessEffectsTest, HeadlessThereIsNoEffectsQueueAndNoParticleRenderer) {
  ASSERT_TRUE(JobSystem::Acquire(2));
  {
    GraphicsManagerComponent component(nullptr, nullptr);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(component.ReadinessPhase1(reporter));
    EXPECT_EQ(component.EffectsQueue(), nullptr);
    EXPECT_EQ(component.ParticleRenderer(), nullptr);
  }
  JobSystem::Release();
}

// The billboards' reference frame follows the camera by the smallest turn
// each frame (so the up reference keeps to the turns already made), starts
// again from (0, 0, 1) and (0, 1, 0) after a reset request, ignores a
// camera without a finite direction (the client test sees its up vector
// in the shader globals).
TEST_F(GraphicsManagerBuildTest, TheBillboardReferenceTurnsWithTheCameraAndStartsAgainAfterAReset) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  EXPECT_TRUE(component_->IsBillboardReferenceValid());
  RenderCamera camera;
  auto looking = [&camera](float x, float y, float z) -> const RenderCamera& {
    camera.transform = oMatrix44::Identity();
    camera.transform.rows[2] = oVector4(-x, -y, -z, 0.0f);  // the viewing direction is the negated third row
    return camera;
  };
  struct Step {
    const char* what;
    bool reset;
    float target[3];
    float up[3];
  };
  const Step steps[] = {
      {"a quarter turn about up keeps up", false, {-1, 0, 0}, {0, 1, 0}},
      {"then looking up tips up towards +x", false, {0, 1, 0}, {1, 0, 0}},
      {"a camera without a direction changes nothing", false, {NAN, NAN, NAN}, {1, 0, 0}},
      {"after a reset, looking up from +z tilts up backwards", true, {0, 1, 0}, {0, 0, -1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.reset) component_->RequestBillboardReset();
    EXPECT_EQ(component_->IsBillboardReferenceValid(), !step.reset);
    component_->UpdateBillboardReference(looking(step.target[0], step.target[1], step.target[2]));
    EXPECT_TRUE(component_->IsBillboardReferenceValid());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(component_->BillboardUp().Lane(i), step.up[i], 1e-5f) << i;
  }
}

// The presets' access interface: the presets object, and an options change
// that the next pre-render applies (not before).
TEST_F(GraphicsManagerBuildTest, AnOptionsChangeThroughThePresetAccessIsAppliedByTheNextPreRender) {
  ServiceRegistry registry;
  component_->RegisterInterfaces(registry, false);
  auto* access = static_cast<IGraphicsPresetAccess*>(registry.FindNewest(InterfaceIdFor<IGraphicsPresetAccess>()));
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->GetInterfaceId(), InterfaceIdFor<IGraphicsPresetAccess>());
  EXPECT_TRUE(access->IsValid());
  EXPECT_EQ(access->GetGraphicsPresets(), nullptr) << "before the build";
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  GraphicsPresets* presets = access->GetGraphicsPresets();
  ASSERT_EQ(presets, component_->Presets());
  ASSERT_NE(presets, nullptr);
  const int32_t before = component_->GetQualityOptions()->shadowQuality;
  presets->SelectPresetByName(before == 1 ? "High" : "Low");
  ASSERT_NE(presets->CurrentSettings(), nullptr);
  const int32_t chosen = presets->CurrentSettings()->shadowQuality;
  ASSERT_NE(chosen, before);
  component_->PreRender();
  EXPECT_EQ(component_->GetQualityOptions()->shadowQuality, before) << "nothing asked for the change yet";
  access->SetOptionsChanged();
  component_->PreRender();
  EXPECT_EQ(component_->GetQualityOptions()->shadowQuality, chosen);
  component_->RegisterInterfaces(registry, true);
}

class RecordingAudioGate final : public IAudioServiceGate {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  void SetNamedValue(const char* name, const char* value) override {
    values.push_back(std::string(name) + "=" + value);
  }
  std::vector<std::string> values;
};

// Every frame's update names the point of view for the audio service: "in"
// while the shared view state's fourth word is set, else "out".
TEST_F(GraphicsManagerBuildTest, EachUpdateTellsTheAudioServiceThePointOfViewOfTheSharedViewState) {
  RecordingAudioGate audio;
  component_->SetRenderHost(&host_);
  component_->SetAudioService(&audio);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(component_->GetViewRecord(v)->viewState, &component_->ViewState()) << v;
  audio.values.clear();
  component_->Update();
  component_->ViewState().words[3] = 1;
  component_->Update();
  component_->ViewState().words[2] = 5;  // the other words do not count
  component_->ViewState().words[3] = 0;
  component_->Update();
  EXPECT_EQ(audio.values, (std::vector<std::string>{"pov=out", "pov=in", "pov=out"}));
}

class RecordingLayerKit final : public UILayerDrawer {
 public:
  void DrawLayer(o3dSurface*, o3dSurface*, const void*, int32_t layer, const UiRenderState*, float xOffset, float,
                 const float*) override {
    draws.push_back({layer, xOffset});
  }
  std::vector<std::pair<int32_t, float>> draws;
};

// Around each layer a view draws: early and late scene passes of the scene
// pass nodes draw with their own planes and get the camera's back; other
// passes, other groups and other nodes keep the camera's; pass 20 of each
// eye's MainRestore first draws the GUI record for that eye.
TEST_F(GraphicsManagerBuildTest, ScenePassesDrawWithTheirDepthRangesAndTheCockpitPassDrawsTheGuiRecord) {
  SubscriberHub begin, drawn;
  host_.layerBegin = &begin;
  host_.layerDrawn = &drawn;
  RecordingLayerKit kit;
  UILayerDrawer::SetInstance(&kit);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  ASSERT_NE(component_->GetGuiDrawRecord(), nullptr);
  component_->GetRenderFeatureSet()->SetStereoMode(2);
  component_->PreRender();
  component_->Update();
  ASSERT_TRUE(component_->View(1).IsBuilt());
  component_->GetGuiDrawRecord()->SetXOffset(0.25f);
  PassKind* hdr = component_->GetHdrGroup();
  PassKind* postGui = component_->GetPostGuiGroup();
  ASSERT_TRUE(hdr != nullptr && postGui != nullptr);

  struct Row {
    const char* what;
    RenderView* view;
    FragmentScene* scene;
    PassKind* group;
    uint32_t pass;
    float nearDuring, farDuring;
    std::vector<std::pair<int32_t, float>> guiDraws;
  };
  const SceneViewChain& v0 = component_->View(0);
  const SceneViewChain& v1 = component_->View(1);
  const float n = 0.5f, f = 1000.0f;  // the camera's own planes
  const std::vector<std::pair<int32_t, float>> none;
  const Row rows[] = {
      {"early pass of MainView 0", v0.mainView, v0.scene, hdr, 2, 0.01f, 8.507059e36f, none},
      {"pass 4 is still early", v0.deferredBuffer, v0.scene, hdr, 4, 0.01f, 8.507059e36f, none},
      {"pass 5 keeps the planes", v0.mainView, v0.scene, hdr, 5, n, f, none},
      {"late pass 16 of MainRestore 1", v1.mainRestore, v1.scene, hdr, 16, 0.1f, 27.0f, none},
      {"pass 21 is not late", v0.mainRestore, v0.scene, hdr, 21, n, f, none},
      {"pass 22 is late", v0.deferredRestore, v0.scene, hdr, 22, 0.1f, 27.0f, none},
      {"a late pass of the GUI node keeps the planes", v0.gui, v0.guiScene, hdr, 16, n, f, none},
      {"the post-GUI group keeps the planes", v0.mainView, v0.scene, postGui, 2, n, f, none},
      {"pass 20 of MainRestore 0: the GUI for eye 0", v0.mainRestore, v0.scene, hdr, 20, 0.1f, 27.0f, {{1, 0.25f}}},
      {"pass 20 of MainRestore 1: eye 1, offset negated",
       v1.mainRestore,
       v1.scene,
       hdr,
       20,
       0.1f,
       27.0f,
       {{1, -0.25f}}},
      {"pass 20 of MainView 0 draws no GUI", v0.mainView, v0.scene, hdr, 20, 0.1f, 27.0f, none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(row.view != nullptr && row.scene != nullptr && row.scene->mainCamera != nullptr);
    ASSERT_LT(row.pass, row.group->layerCount);
    RenderCamera* camera = row.scene->mainCamera;
    camera->nearDistance = n;
    camera->farDistance = f;
    camera->dirty = 0;
    kit.draws.clear();
    manager_->activeView = row.view;
    manager_->activeViewScene = row.scene;
    const RenderLayer* layer = row.group->layers[row.pass];
    begin.Run(layer);
    EXPECT_EQ(camera->nearDistance, row.nearDuring);
    EXPECT_EQ(camera->farDistance, row.farDuring);
    const bool ranged = row.nearDuring != n;
    EXPECT_EQ((camera->dirty & RenderCamera::kDirtyProjection) != 0, ranged);
    EXPECT_EQ(kit.draws, row.guiDraws);
    drawn.Run(layer);
    EXPECT_EQ(camera->nearDistance, n);
    EXPECT_EQ(camera->farDistance, f);
  }
  manager_->activeView = nullptr;
  manager_->activeViewScene = nullptr;
  // The teardown leaves the hubs (the layer is read first: the pass groups
  // go with the teardown).
  RenderLayer* const guiLayer = hdr->layers[20];
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  kit.draws.clear();
  begin.Run(guiLayer);
  EXPECT_TRUE(kit.draws.empty());
  UILayerDrawer::SetInstance(nullptr);
}

// An HMD service that answers whether a device is connected, and nothing
// else.
class FakeHmdService final : public IOculus {
 public:
  bool IsInitialised() const override { return initialised; }
  bool HasHmd() const override { return connected; }
  bool IsFrameTimingActive() const override { return false; }
  bool IsExtendedDesktop() const override { return false; }
  HealthWarningState GetHealthWarningState() const override { return {}; }
  bool DismissHealthWarning() override { return false; }
  MessageState GetDirectModeMessageState() override { return {}; }
  void AcknowledgeDirectModeMessage() override {}
  void SetFrameTimingEnabled(bool) override {}
  bool GetDisplayInfo(HmdDevice::DisplayInfo* out) const override {
    *out = display;
    return display.monitor >= 0;
  }
  void GetHmdInfo(HmdDevice::HmdInfo*) const override {}
  uint32_t GetHeadPose(oMatrix44*) override { return 0; }
  void RecenterPose() override {}
  HmdDevice::TextureSizes GetRecommendedTextureSizes() const override { return {}; }
  bool ConfigureRendering(const HmdDevice::RenderSetup&) override { return false; }
  void GetEyePixelsPerTanAngle(int32_t, float[2]) const override {}
  void GetTrackingCameraPose(oMatrix44*) const override {}
  int32_t GetRenderingState() const override { return 0; }
  HmdDevice::FrameTiming EndFrame(const void* const[2]) override { return {}; }
  uint32_t GetEyePose(int32_t, bool, oMatrix44*) override { return 0; }
  void GetEyeProjection(int32_t, float, float, oMatrix44*) const override {}
  void GetEyeOrthoProjection(int32_t, float, float, float, oMatrix44*) const override {}
  void GetEyeTimewarpMatrices(int32_t, const oMatrix44&, oMatrix44[2]) const override {}
  HmdDevice::Constants GetDeviceConstants() const override { return constants; }
  float GetEyeFovUp(int32_t) const override { return 0.0f; }
  float GetEyeFovDown(int32_t) const override { return 0.0f; }
  float GetEyeFovLeft(int32_t) const override { return 0.0f; }
  float GetEyeFovRight(int32_t) const override { return 0.0f; }
  float GetEyeViewOffsetX(int32_t) const override { return 0.0f; }
  void AddCorrectionRequest(int32_t) override {}
  void RemoveCorrectionRequest(int32_t) override {}
  void SetPixelsPerDisplayPixel(float value) override {
    pixels = value;
    ++pixelSets;
  }
  float GetPixelsPerDisplayPixel() const override { return pixels; }
  HmdDevice* GetHmdDevice() const override { return connected ? device : nullptr; }
  bool GetDistortionMeshes(HmdDistortionMeshes* out) const override {
    ++meshRequests;
    if (meshes == nullptr) return false;
    *out = *meshes;
    return true;
  }

  bool connected = false;
  bool initialised = true;
  HmdDevice* device = nullptr;
  HmdDevice::Constants constants;
  HmdDevice::DisplayInfo display;
  float pixels = 1.0f;
  uint32_t pixelSets = 0;
  const HmdDistortionMeshes* meshes = nullptr;
  mutable uint32_t meshRequests = 0;
};

// The frame's HMD connection check: state 1 with a connected device, else
// 2; without one an HMD stereo mode falls back to 0 in the feature set and
// the presets, while the other modes stay.
TEST_F(GraphicsManagerBuildTest, TheHmdCheckKeepsHmdStereoModesOnlyWhileADeviceIsConnected) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  FakeHmdService service;
  struct Row {
    const char* what;
    bool withService;
    bool connected;
    int32_t mode;
    uint32_t state;
    int32_t modeAfter;
  };
  const Row rows[] = {
      {"connected: mode 3 stays", true, true, 3, 1, 3},        {"connected: mode 4 stays", true, true, 4, 1, 4},
      {"no device: mode 3 falls back", true, false, 3, 2, 0},  {"no device: mode 4 falls back", true, false, 4, 2, 0},
      {"no device: side by side stays", true, false, 2, 2, 2}, {"no service: mode 4 falls back", false, false, 4, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    service.connected = row.connected;
    component_->SetHmdService(row.withService ? &service : nullptr);
    features->SetStereoMode(row.mode);
    component_->Presets()->displayOptions.stereoMode = row.mode;
    component_->CheckHmdConnection();
    EXPECT_EQ(component_->HmdState(), row.state);
    EXPECT_EQ(features->StereoMode(), row.modeAfter);
    EXPECT_EQ(component_->Presets()->displayOptions.stereoMode, row.modeAfter);
  }
  features->SetStereoMode(0);

  // Slot 129: a new HMD scale reaches the service once; the same value
  // again, or no service, changes nothing.
  component_->SetHmdService(&service);
  component_->SetHmdScale(1.25f);
  component_->SetHmdScale(1.25f);
  EXPECT_EQ(service.pixels, 1.25f);
  EXPECT_EQ(service.pixelSets, 1u);
  component_->SetHmdService(nullptr);
  component_->SetHmdScale(0.5f);
  EXPECT_EQ(service.pixels, 1.25f);
}

// A display set-up of one adapter: output 0 without modes, output 1 with
// two modes whose fastest rates tie at 90 Hz.
class FakeDisplaySettings final : public IDisplaySettings {
 public:
  FakeDisplaySettings() {
    DisplayAdapterEntry adapter;
    adapter.outputs.resize(2);
    DisplayOutputMode small{1280, 720, false, {{60, 1}, {90, 1}, {1, 0}}};
    DisplayOutputMode large{1920, 1080, false, {{90, 1}, {75, 1}}};
    adapter.outputs[1] = {small, large};
    list.push_back(adapter);
    configuration.selection = {0, 1, 1, 1};
  }
  bool IsSettingsDetectionPending() const override { return false; }
  bool HasOwnDisplayMode() const override { return true; }
  std::vector<DisplayOutputMode> GetOutputModes() const override { return {}; }
  DisplayModeSelection GetDisplaySelection() const override { return configuration.selection; }
  bool SetDisplaySelection(const DisplayModeSelection& selection, bool) override {
    configuration.selection = selection;
    return true;
  }
  bool ApplyDisplayConfiguration() override {
    ++applies;
    return true;
  }
  bool DetectHardwarePreset(oStringA*, uint32_t*) override { return false; }
  std::vector<DisplayAdapterEntry> GetDisplayList() const override { return list; }
  DisplayModeConfiguration GetDisplayConfiguration() const override { return configuration; }
  void SetDisplayConfiguration(const DisplayModeConfiguration& c) override { configuration = c; }

  std::vector<DisplayAdapterEntry> list;
  DisplayModeConfiguration configuration;
  uint32_t applies = 0;
};

// Slot 126 over the HMD state, the applied stereo mode, the kind asked,
// whether the display is still there and the output it is shown on; slot
// 127 marks requests while the service has started.
TEST_F(GraphicsManagerBuildTest, AnHmdModeChoosesTheFastestModeOfTheDisplaysOutput) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeHmdService service;
  FakeDisplaySettings displays;
  component_->SetHmdService(&service);
  component_->SetDisplaySettings(&displays);
  struct Row {
    const char* what;
    uint32_t state;
    int32_t stereo;
    uint32_t kind;
    bool connected;
    int32_t monitor;
    uint32_t output;
    bool result;
    int32_t mode, rate;  // -1: the request untouched
  };
  const Row rows[] = {
      {"HMD state 2", 2, 3, 3, true, 1, 1, false, -1, -1},
      {"another kind, HMD stereo, display gone", 1, 3, 0, false, 1, 1, true, -1, -1},
      {"another kind, HMD stereo, display there", 1, 4, 2, true, 1, 1, false, -1, -1},
      {"another kind, mono, display gone", 1, 0, 0, false, 1, 1, false, -1, -1},
      {"kind 3, display gone", 1, 0, 3, false, 1, 1, true, -1, -1},
      {"kind 3, display on another output", 1, 0, 3, true, 0, 1, false, -1, -1},
      {"kind 3, display without a place", 1, 0, 3, true, -1, 1, false, -1, -1},
      {"kind 3, an output without modes", 1, 0, 3, true, 0, 0, false, -1, -1},
      {"kind 4, the display's output", 1, 0, 4, true, 1, 1, false, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    component_->SetStereoMode(row.stereo, row.state);
    service.connected = row.connected;
    service.display.monitor = row.monitor;
    DisplayModeRequest request;
    request.output = row.output;
    EXPECT_EQ(component_->SelectHmdMode(row.kind, &request), row.result);
    EXPECT_EQ(request.modeIndex, row.mode);
    EXPECT_EQ(request.rateIndex, row.rate);
    const bool chosen = row.mode >= 0;
    EXPECT_EQ(request.useMode, chosen);
    EXPECT_EQ(request.fullScreen, chosen);
    EXPECT_EQ(request.windowed, !chosen);
  }

  // The connection check switches the display to that mode, full screen,
  // once.
  component_->SetStereoMode(0, 0);
  component_->GetRenderFeatureSet()->SetStereoMode(3);
  service.connected = true;
  service.display = {1920, 1080, 1};
  component_->CheckHmdConnection();
  EXPECT_EQ(displays.applies, 1u);
  EXPECT_EQ(displays.configuration.selection.mode, 0u);
  EXPECT_EQ(displays.configuration.selection.rate, 1u);
  EXPECT_EQ(displays.configuration.fullScreen, 1u);
  component_->CheckHmdConnection();
  EXPECT_EQ(displays.applies, 1u) << "the mode in force is not applied again";
  component_->GetRenderFeatureSet()->SetStereoMode(0);
  component_->CheckHmdConnection();
  EXPECT_EQ(displays.applies, 1u) << "mono leaves the display alone";

  struct FillRow {
    const char* what;
    uint32_t state;
    int32_t stereo;
    bool initialised;
    bool marked;
    uint32_t width;
  };
  const FillRow fills[] = {
      {"HMD state 2", 2, 3, true, false, 0},
      {"the service still starting", 1, 3, false, false, 0},
      {"mono", 1, 0, true, true, 0},
      {"HMD stereo", 1, 3, true, true, 1920},
  };
  for (const FillRow& row : fills) {
    SCOPED_TRACE(row.what);
    component_->SetStereoMode(row.stereo, row.state);
    service.initialised = row.initialised;
    DisplayModeRequest request;
    component_->FillHmdRequest(&request);
    EXPECT_EQ(request.hmdRequested, row.marked);
    EXPECT_EQ(request.width, row.width);
    EXPECT_EQ(request.height, row.width == 0 ? 0u : 1080u);
  }
  component_->SetStereoMode(0, 0);
  component_->SetHmdService(nullptr);
}

// One distortion operator serves every connection of a display: made on the
// first, installed into the combine node, its meshes rebuilt from the
// display's data whenever an eye size is asked in an HMD mode, and let go
// by the combine node before the teardown deletes it.
TEST_F(GraphicsManagerBuildTest, AConnectedHmdGetsOneDistortionOperatorWithTheDisplaysMeshes) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  StereoFrameCombineNode* combine = component_->StereoCombineNode();
  ASSERT_NE(combine, nullptr);
  FakeHmdService service;
  component_->SetHmdService(&service);
  component_->CheckHmdConnection();
  EXPECT_EQ(component_->DistortionOperator(), nullptr) << "no display connected";
  EXPECT_EQ(combine->CurrentOperator(), combine->DefaultOperator());
  service.connected = true;
  component_->CheckHmdConnection();
  HmdDistortionOperator* op = component_->DistortionOperator();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(combine->CurrentOperator(), op);
  service.connected = false;
  component_->CheckHmdConnection();
  service.connected = true;
  component_->CheckHmdConnection();
  EXPECT_EQ(component_->DistortionOperator(), op) << "the same operator after a reconnection";

  const o3dVertexElement layout[] = {{o3dFormat_R32G32B32A32f_In32, "POSITION", 0}};
  const float vertices[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  uint16_t indices[3] = {0, 1, 2};
  HmdDistortionMeshes meshes;
  meshes.description[2] = oVector4(0.125f, 0.25f, 0.0f, 0.0f);  // eye 0's offset
  meshes.layout = layout;
  meshes.layoutCount = 1;
  meshes.vertexSize = 16;
  for (HmdDistortionMeshes::Eye& eye : meshes.eyes) eye = {vertices, 3, sizeof(vertices), indices, 3, sizeof(indices)};
  service.meshes = &meshes;
  component_->GetEyeSize(nullptr, nullptr);
  EXPECT_EQ(service.meshRequests, 0u) << "mono asks for no meshes";
  component_->GetRenderFeatureSet()->SetStereoMode(3);
  component_->SetStereoMode(3, 1);
  component_->GetEyeSize(nullptr, nullptr);
  EXPECT_EQ(service.meshRequests, 1u);
  EXPECT_EQ(op->State(), HmdDistortionOperator::kMeshesReady);
  EXPECT_EQ(op->ScaleOffset(1).Lane(1), 0.25f);
  indices[2] = 3;  // past the three vertices
  EXPECT_FALSE(component_->BuildDistortionMeshes());
  EXPECT_EQ(op->State(), HmdDistortionOperator::kNoMeshes);

  // The eye views are the poses the timewarp turns back to.
  oMatrix44 camera = oMatrix44::Identity();
  camera.translation = oVector4(5.0f, 6.0f, 7.0f, 1.0f);
  RenderCamera left, right;
  component_->ComputeHmdEyeViews(camera, 0.1f, 100.0f, &left, &right);
  EXPECT_EQ(op->EyeTransform(0).translation.Lane(0), 5.0f);
  EXPECT_EQ(op->EyeTransform(1).translation.Lane(2), 7.0f);

  component_->GetRenderFeatureSet()->SetStereoMode(0);
  component_->SetStereoMode(0, 1);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->DistortionOperator(), nullptr);
  EXPECT_EQ(component_->StereoCombineNode(), nullptr);
}

// A resource service that is not ready yet holds the build at its first
// wait, naming the interface; once ready the build goes on and installs the
// three fallback materials by name.
TEST_F(GraphicsManagerBuildTest, TheBuildWaitsForTheResourceServiceAndInstallsTheFallbackMaterials) {
  class Resources final : public IResourceService {
   public:
    bool IsReady() const override { return ready; }
    bool ready = false;
  } resources;
  component_->SetRenderHost(&host_);
  component_->SetResourceService(&resources);
  for (int call = 0; call < 3; ++call) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(component_->ReadinessPhase1(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(IResourceService::kInterfaceName), std::string::npos)
        << reporter.Text().Text();
    EXPECT_EQ(component_->BuildStep(), 1u);
  }
  EXPECT_TRUE(component_->AreRenderersCreated()) << "step 0 ran once";
  resources.ready = true;
  BuildUntilReady();
  EXPECT_TRUE(component_->IsPipelineReady());
  ASSERT_NE(manager_->materialCaches, nullptr);
  for (uint32_t slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const FragmentMaterialHandle* handle = manager_->materialCaches->defaultMaterials[slot];
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(std::string(handle->Ref().Name().Text()),
              std::string(GraphicsManagerComponent::kFallbackMaterials[slot]) + ":fgm");
  }
}

// An input manager whose named controls come from a real control table.
class FakeInputManager final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override {
    names.push_back(name);
    return table.GetControl(name);
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlTable table;
  ControlGroupTable groups;
  std::vector<std::string> names;
};

// The ten debug actions are registered in their order when the build ends
// and released at teardown; an action that fired this frame does its work
// in the update, once.
TEST_F(GraphicsManagerBuildTest, TheDebugActionsAreRegisteredInOrderAndActWhenTheyFire) {
  FakeInputManager input;
  component_->SetInputManager(&input);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  EXPECT_EQ(input.names,
            (std::vector<std::string>{"SaveRenderConfigFile", "LightingDebugModeCycle", "ShowHDRText", "ShowHDRImg",
                                      "ShowPipelineImg", "CyclePipelineSortOrder", "Debug_ToggleRender",
                                      "ToggleStatusInfo", "DumpRenderPipeline", "TakeHighResScreenshot"}));
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  HDREffectNode* hdr = features->HdrNode(0);
  ASSERT_NE(hdr, nullptr);
  auto press = [&](const char* name) {
    for (uint32_t a = 0; a < GraphicsManagerComponent::kDebugActions; ++a) {
      if (std::string(GraphicsManagerComponent::kDebugActionNames[a]) == name) {
        component_->DebugAction(a).Record()->presses = 1;
      }
    }
  };
  auto release = [&] {
    for (uint32_t a = 0; a < GraphicsManagerComponent::kDebugActions; ++a) {
      component_->DebugAction(a).Record()->presses = 0;
    }
  };
  const uint32_t flags = features->Flags();
  press("ShowHDRText");
  press("Debug_ToggleRender");
  press("TakeHighResScreenshot");
  component_->HandleDebugActions();
  EXPECT_EQ(hdr->Stage().settings.showDebugText, 1u);
  EXPECT_EQ(hdr->Stage().settings.showDebugTextures, 0u);
  EXPECT_EQ(features->Flags(), flags ^ 0xCu);
  EXPECT_EQ(component_->CaptureState(), 1u);
  EXPECT_FALSE(component_->IsPipelineDumpRequested());
  // Fired again: the toggles go back; a capture already asked for is not
  // asked for again.
  component_->HandleDebugActions();
  EXPECT_EQ(hdr->Stage().settings.showDebugText, 0u);
  EXPECT_EQ(features->Flags(), flags);
  EXPECT_EQ(component_->CaptureState(), 1u);
  // Nothing fired: nothing changes.
  release();
  component_->HandleDebugActions();
  EXPECT_EQ(hdr->Stage().settings.showDebugText, 0u);
  EXPECT_EQ(features->Flags(), flags);
  press("ShowHDRImg");
  press("DumpRenderPipeline");
  component_->HandleDebugActions();
  EXPECT_EQ(hdr->Stage().settings.showDebugTextures, 1u);
  EXPECT_TRUE(component_->IsPipelineDumpRequested());
  release();
  // The teardown releases the handles: the table forgets its records.
  const InputControl* record = component_->DebugAction(0).Record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->refCount.load(), 1);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->DebugAction(0).Record(), nullptr);
}

// A display narrower than the configuration's minimum aspect (1024 x 768
// under 1.5) renders a main view of 1024 / 1.5 rows; a wider one its own.
// Each size change gives the UI the Aux viewport and puts the GUI draws
// back at offset 0.
TEST_F(GraphicsManagerBuildTest, ADisplayNarrowerThanTheMinimumAspectRendersAShorterMainView) {
  FakeUserInterface ui;
  component_->SetUserInterface(&ui);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  EXPECT_EQ(component_->RenderHeight(), 768u) << "1.25 in the stand-in configuration";
  component_->Configuration()->minimumAspectRatio = 1.5f;
  component_->SetDisplaySize(1024, 768);
  EXPECT_EQ(component_->AspectRatio(), 1.5f);
  EXPECT_EQ(component_->RenderWidth(), 1024u);
  EXPECT_EQ(component_->RenderHeight(), 682u);
  EXPECT_EQ(component_->GetPrimaryMainViewHeight(), 682u);
  EXPECT_EQ(component_->View(0).mainView->configured.height, 682u);
  component_->GetGuiDrawRecord()->SetXOffset(3.0f);
  CaptureConfiguration capture;
  capture.values[2] = 640.0f;
  component_->ConfigureCapture(capture);
  component_->SetDisplaySize(1280, 720);
  EXPECT_EQ(component_->RenderHeight(), 720u);
  std::vector<uint32_t> expected(6);
  component_->GetAuxViewport(&expected[0], &expected[1], &expected[2], &expected[3], &expected[4], &expected[5]);
  EXPECT_EQ(expected[2], 640u);
  EXPECT_EQ(ui.viewport, expected);
  EXPECT_EQ(ui.viewportAspect, 1.0f) << "mono";
  EXPECT_EQ(component_->GetGuiDrawRecord()->xOffset, 0.0f);
}

}  // namespace

namespace {

using camera_fakes::FakeCameraService;
using camera_fakes::FakeCameraStack;

// A camera at `position` with identity rows and its planes; its views draw
// what lies along +z (the third row).
CameraSettings CameraAt(float x, float y, float z, float nearDistance, float farDistance, uint8_t depthMode) {
  CameraSettings camera;
  camera.fieldOfView = 1.0f;
  camera.nearDistance = nearDistance;
  camera.farDistance = farDistance;
  camera.firstFlag = depthMode;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = oVector4(x, y, z, 1.0f);
  return camera;
}

void ExpectPosition(const RenderCamera& camera, float x, float y, float z) {
  EXPECT_NEAR(camera.transform.translation.Lane(0), x, 1e-4f);
  EXPECT_NEAR(camera.transform.translation.Lane(1), y, 1e-4f);
  EXPECT_NEAR(camera.transform.translation.Lane(2), z, 1e-4f);
}

// The depth analysis reads MainView 0's camera once the frame's cameras
// are valid; before a measurement the depth range is invalid.
TEST_F(GraphicsManagerBuildTest, TheDepthRangeIsInvalidUntilTheNodeHasMeasuredAndFollowsMainViewsCamera) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  float nearest = -1.0f;
  float farthest = -1.0f;
  EXPECT_FALSE(component_->GetDepthRange(&nearest, &farthest));
  EXPECT_EQ(nearest, 0.0f);
  EXPECT_EQ(farthest, 0.0f);
  DepthAnalysisNode* node = component_->GetDepthDownsampleLink()->Node();
  ASSERT_NE(node, nullptr);
  const float before = node->FarPlane();
  FakeCameraStack main("MainView");
  main.camera = CameraAt(0.0f, 0.0f, 0.0f, 1.0f, 4321.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);
  component_->Update();
  EXPECT_EQ(node->FarPlane(), before) << "no valid frame camera yet";
  component_->BuildFrameViews();
  component_->Update();
  EXPECT_EQ(node->FarPlane(), 4321.0f);
}

// Which stack's camera the frame takes: none without a service or a stack
// (nothing written, the head offset still reset), the service's default
// stack with no camera name pushed, else the active name's stack.
TEST_F(GraphicsManagerBuildTest, TheFrameViewsTakeTheActiveStacksTopCamera) {
  SymbolScope symbols;
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  FakeCameraStack main("MainView");
  main.camera = CameraAt(10.0f, 20.0f, 30.0f, 2.0f, 40000.0f, 1);
  FakeCameraStack cockpit("Cockpit");
  cockpit.camera = CameraAt(-5.0f, 0.0f, 0.0f, 0.5f, 900.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");

  struct Row {
    const char* what;
    bool withService;
    std::vector<FakeCameraStack*> stacks;
    const char* pushed;
    const FakeCameraStack* expected;
  };
  const Row rows[] = {
      {"no service", false, {&main}, nullptr, nullptr},
      {"no stack of the default name", true, {&cockpit}, nullptr, nullptr},
      {"the default stack without a name", true, {&main, &cockpit}, nullptr, &main},
      {"the pushed name's stack", true, {&main, &cockpit}, "Cockpit", &cockpit},
      {"a pushed name without a stack", true, {&main}, "Cockpit", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto fresh = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
    fresh->SetRenderHost(&host_);
    component_.swap(fresh);
    fresh.reset();
    BuildUntilReady();
    service.stacks = row.stacks;
    component_->SetCameraStackService(row.withService ? &service : nullptr);
    if (row.pushed != nullptr) component_->PushCameraName(row.pushed);
    oMatrix44 offset = oMatrix44::Identity();
    offset.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
    component_->SetHeadOffset(offset);

    component_->BuildFrameViews();
    EXPECT_EQ(component_->HeadOffset().translation.Lane(2), 0.0f) << "the head offset lasts one frame";
    component_->Update();
    const RenderCamera& scene = *component_->View(0).scene->mainCamera;
    // The view "MainView" is answered by name from the same record (the
    // location lighting's shadow slots read it); no other name is a view.
    const INodeTransforms& nodes = *component_;
    oMatrix44 named = oMatrix44::Identity();
    EXPECT_FALSE(nodes.FindNode("Location", &named));
    if (row.expected == nullptr) {
      EXPECT_EQ(component_->CameraFlags(), 0u);
      ExpectPosition(scene, 0.0f, 0.0f, 0.0f);
      EXPECT_FALSE(nodes.FindNode("MainView", &named));
      continue;
    }
    const CameraSettings& source = row.expected->camera;
    const RenderCamera& record = component_->CameraRecord(0);
    ASSERT_TRUE(nodes.FindNode("MainView", &named));
    EXPECT_EQ(named.translation.x(), source.transform.translation.x());
    EXPECT_EQ(named.translation.y(), source.transform.translation.y());
    EXPECT_EQ(named.translation.z(), source.transform.translation.z());
    EXPECT_EQ(nodes.GetNodeTransform("MainView").translation.z(), source.transform.translation.z());
    EXPECT_EQ(component_->CameraFlags(), GraphicsManagerComponent::kCameraMonoValid);
    EXPECT_FLOAT_EQ(record.fieldOfView, component_->AdjustFieldOfView(source.fieldOfView));
    EXPECT_FLOAT_EQ(record.aspectRatio, component_->AspectRatio());
    EXPECT_EQ(record.nearDistance, source.nearDistance);
    EXPECT_EQ(record.farDistance, source.farDistance);
    EXPECT_EQ(record.projectionKind,
              source.firstFlag != 0 ? RenderCamera::kInfinitePerspective : RenderCamera::kPerspective);
    // The views took the records: view 0's scene the main record, its GUI
    // scene the copy with the near plane 0.1; the shared matrices follow.
    ExpectPosition(scene, source.transform.translation.Lane(0), source.transform.translation.Lane(1),
                   source.transform.translation.Lane(2));
    EXPECT_EQ(scene.nearDistance, source.nearDistance);
    const RenderCamera& gui = *component_->View(0).guiScene->mainCamera;
    EXPECT_FLOAT_EQ(gui.nearDistance, GraphicsManagerComponent::kGuiNearDistance);
    EXPECT_EQ(gui.farDistance, source.farDistance);
    oMatrix44 view;
    component_->GetViewMatrix(&view, 0);
    EXPECT_NEAR(view.translation.Lane(0), -source.transform.translation.Lane(0), 1e-3f);
    EXPECT_EQ(component_->GetViewCamera(0), &record);
    // The own camera (at the origin) took the head offset and the view's far
    // plane and projection kind.
    const RenderCamera& own = component_->CameraRecord(6);
    ExpectPosition(own, 0.0f, 0.0f, 5.0f);
    EXPECT_EQ(own.farDistance, source.farDistance);
    EXPECT_EQ(own.projectionKind, record.projectionKind);
    EXPECT_EQ(component_->GetViewCamera(2), &own);
  }
}

// The own camera's far-distance override, and the objects the camera
// weighs: only a weight above 0 counts, and the set is the frame's own.
TEST_F(GraphicsManagerBuildTest, TheFrameViewsKeepTheFarOverrideAndTheObjectsWeighedAboveZero) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  main.camera = CameraAt(1.0f, 2.0f, 3.0f, 1.0f, 50000.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);

  struct Row {
    float weight;
    bool override;
    size_t objects;
    float ownFar;
  };
  for (const Row& row : {Row{0.5f, false, 1, 50000.0f}, Row{0.0f, true, 0, 123.0f}, Row{-1.0f, false, 0, 50000.0f}}) {
    SCOPED_TRACE(row.weight);
    main.camera.objectWeights.FindOrInsert(GameObjectHandle())->value = row.weight;
    component_->SetFarDistanceOverride(row.override, 123.0f);
    component_->BuildFrameViews();
    EXPECT_EQ(component_->CameraObjects().size(), row.objects);
    EXPECT_EQ(component_->CameraRecord(6).farDistance, row.ownFar);
  }
}

// A stereo mode splits the records into an eye pair along the camera's
// right axis, the second view and both GUI scenes take theirs; back in
// mono the eye-pair bit is cleared.
TEST_F(GraphicsManagerBuildTest, AStereoModeSplitsTheFrameViewsIntoAnEyePair) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  main.camera = CameraAt(10.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  features->SetEyeSeparation(0.5f);
  features->SetStereoMode(2);
  component_->Update();
  ASSERT_TRUE(component_->View(1).IsBuilt());

  component_->BuildFrameViews();
  EXPECT_EQ(component_->CameraFlags(),
            GraphicsManagerComponent::kCameraMonoValid | GraphicsManagerComponent::kCameraEyePair);
  struct Eye {
    uint32_t view, gui, own;
    float x;
  };
  for (const Eye& eye : {Eye{2, 8, 6, 9.75f}, Eye{4, 9, 7, 10.25f}}) {
    SCOPED_TRACE(eye.view);
    ExpectPosition(component_->CameraRecord(eye.view), eye.x, 0.0f, 0.0f);
    ExpectPosition(component_->CameraRecord(eye.view + 1), eye.x, 0.0f, 0.0f);
    ExpectPosition(component_->CameraRecord(eye.gui), eye.x, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(component_->CameraRecord(eye.gui).nearDistance, GraphicsManagerComponent::kGuiNearDistance);
    ExpectPosition(component_->CameraRecord(eye.own), eye.x - 10.0f, 0.0f, 0.0f);
  }
  EXPECT_EQ(component_->GetViewCamera(0), &component_->CameraRecord(2));
  EXPECT_EQ(component_->GetViewCamera(1), &component_->CameraRecord(4));
  component_->Update();
  ExpectPosition(*component_->View(0).scene->mainCamera, 9.75f, 0.0f, 0.0f);
  ExpectPosition(*component_->View(1).scene->mainCamera, 10.25f, 0.0f, 0.0f);
  ExpectPosition(*component_->View(1).guiScene->mainCamera, 10.25f, 0.0f, 0.0f);

  features->SetStereoMode(0);
  component_->BuildFrameViews();
  EXPECT_EQ(component_->CameraFlags(), GraphicsManagerComponent::kCameraMonoValid);
  EXPECT_EQ(component_->GetViewCamera(1), &component_->CameraRecord(0));
  component_->Update();
  ExpectPosition(*component_->View(0).scene->mainCamera, 10.0f, 0.0f, 0.0f);
}

// The submitted views: view 0's scene first (the main entry) with the
// frame's main record and the shared camera record that follows it, its GUI
// scene with the user-interface record and no shared record; with an eye
// pair the second eye's scene and GUI scene; the far-layer scene; then one
// view per active cascade tile (flags 15) and per shadow-casting spot light
// (flags 7).
TEST_F(GraphicsManagerBuildTest, TheViewsAreSubmittedWithTheFrameRecordsAndTheShadowViewsLast) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  main.camera = CameraAt(10.0f, 2.0f, 3.0f, 1.0f, 1000.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);
  ShadowTileViews* cascades = component_->CascadeSet();
  SpotShadowRenderer* spots = component_->GetSpotShadowSet();
  ASSERT_TRUE(cascades != nullptr && spots != nullptr);
  LightParamObject sun;
  sun.castsShadows = 1;
  sun.direction = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(cascades->AddAtlas(&sun, ShadowAtlasLayout{3, 128}));
  const uint32_t tiles = ShadowAtlasLayout::TileCount(sun.atlasLayout.kind);
  ASSERT_GT(tiles, 0u);
  for (uint32_t t = 0; t < tiles; ++t) cascades->GetTileView(0, t)->SetActive(true);
  SpotLightParamObject lamp;
  lamp.castsShadows = 1;
  lamp.farRange = 10.0f;
  lamp.position = oVector4(10.0f, 2.0f, 20.0f, 1.0f);
  lamp.direction = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  spots->AddLight(&lamp);
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  features->SetEyeSeparation(0.5f);

  struct Row {
    int32_t stereo;
    const char* what;
    std::vector<float> sceneX;  // the scenes' cameras: x of view 0's (and view 1's)
  };
  const Row rows[] = {{0, "mono", {10.0f}}, {2, "eye pair", {9.75f, 10.25f}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    features->SetStereoMode(row.stereo);
    component_->Update();
    component_->BuildFrameViews();
    component_->Update();
    component_->SubmitViews();
    const FrameViewList& list = component_->FrameViews();
    const int32_t scenes = static_cast<int32_t>(2 * row.sceneX.size());
    ASSERT_EQ(list.Count(), scenes + 1 + static_cast<int32_t>(tiles) + 1);
    EXPECT_EQ(list.MainEntry(), 1);
    oMatrix44 view;
    component_->GetViewMatrix(&view, 0);
    for (int32_t v = 0; v < static_cast<int32_t>(row.sceneX.size()); ++v) {
      SCOPED_TRACE(v);
      const FrameViewList::Entry& scene = list.At(2 * v);
      const FrameViewList::Entry& gui = list.At(2 * v + 1);
      EXPECT_EQ(scene.scene, component_->View(static_cast<uint32_t>(v)).scene);
      ExpectPosition(scene.camera, row.sceneX[v], 2.0f, 3.0f);
      ASSERT_NE(scene.sharedCamera, nullptr);
      EXPECT_EQ(static_cast<const SharedCameraRecord*>(scene.sharedCamera)->view.translation.Lane(0),
                view.translation.Lane(0));
      EXPECT_EQ(gui.scene, component_->View(static_cast<uint32_t>(v)).guiScene);
      EXPECT_EQ(gui.sharedCamera, nullptr);
      EXPECT_FLOAT_EQ(gui.camera.nearDistance, GraphicsManagerComponent::kGuiNearDistance);
      ExpectPosition(gui.camera, row.sceneX[v], 2.0f, 3.0f);
      EXPECT_EQ(gui.switches, v == 0 ? FrameViewList::kSwitchFlagA : 0);
    }
    EXPECT_EQ(list.At(2).sharedCamera, row.sceneX.size() == 2 ? list.At(0).sharedCamera : nullptr);
    // The far-layer scene sees through the main entry's camera.
    const FrameViewList::Entry& far = list.At(scenes);
    EXPECT_EQ(far.scene, component_->FarLayerScene());
    ASSERT_NE(far.scene, nullptr);
    EXPECT_NE(far.scene->flags & GraphicsManagerComponent::kFarLayerSceneFlag, 0u);
    ExpectPosition(far.camera, row.sceneX[0], 2.0f, 3.0f);
    EXPECT_EQ(far.sharedCamera, nullptr);
    EXPECT_EQ(far.switches, 0);
    for (uint32_t t = 0; t < tiles; ++t) {
      const FrameViewList::Entry& shadow = list.At(scenes + 1 + static_cast<int32_t>(t));
      EXPECT_EQ(shadow.switches, GraphicsManagerComponent::kCascadeViewFlags);
      EXPECT_EQ(shadow.scene, cascades->GetTileView(0, t)->GetScene());
      EXPECT_EQ(shadow.sharedCamera, nullptr);
    }
    const FrameViewList::Entry& spot = list.At(list.Count() - 1);
    EXPECT_EQ(spot.switches, GraphicsManagerComponent::kSpotShadowViewFlags);
    EXPECT_EQ(spot.scene, spots->GetEntry(0).view->GetScene());
    ExpectPosition(spot.camera, 10.0f, 2.0f, 20.0f);
  }
  features->SetStereoMode(0);
  component_->Update();
  spots->RemoveLight(&lamp);
  cascades->RemoveAtlas(&sun);
}

// View 0's far layer: made once with view 0's chain (its scene flagged, its
// view in the "HDR" group with its own clear values, its node read before
// MainView 0), at the side-pass size until that changes; each update its
// scene takes view 0's cameras; the teardown takes it away.
TEST_F(GraphicsManagerBuildTest, ViewZerosFarLayerIsMadeOnceAndFollowsTheSidePassSizeAndViewZerosCameras) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FragmentScene* scene = component_->FarLayerScene();
  RenderView* view = component_->FarLayerView();
  auto* node = static_cast<SceneColourCopyNode*>(component_->GetFarLayerNode());
  ASSERT_TRUE(scene != nullptr && view != nullptr && node != nullptr);
  EXPECT_EQ(scene->flags & GraphicsManagerComponent::kFarLayerSceneFlag, GraphicsManagerComponent::kFarLayerSceneFlag);
  EXPECT_EQ(view->GetScene(), scene);
  EXPECT_EQ(view->passKind, component_->GetHdrGroup());
  EXPECT_EQ(view->clearFlags, GraphicsManagerComponent::kFarLayerClearFlags);
  EXPECT_EQ(view->clearColours[0], SceneViewChain::kOpaqueBlack);
  EXPECT_EQ(view->clearDepth, GraphicsManagerComponent::kFarLayerClearDepth);
  EXPECT_EQ(InputOf(node, SceneColourCopyNode::kSceneInput), view);
  EXPECT_TRUE(component_->Pipeline()->HasNodeInput(node, component_->View(0).mainView));

  struct Row {
    uint32_t width, height;
  };
  for (const Row& row : {Row{512, 512}, Row{300, 200}}) {
    SCOPED_TRACE(row.width);
    component_->SetSidePassSize(row.width, row.height);
    component_->View(0).scene->mainCamera->transform.translation =
        oVector4(4.0f, 5.0f, static_cast<float>(row.width), 1.0f);
    component_->Update();
    for (const RenderNode* sized : {static_cast<const RenderNode*>(view), static_cast<const RenderNode*>(node)}) {
      EXPECT_EQ(sized->configured.width, row.width);
      EXPECT_EQ(sized->configured.height, row.height);
      EXPECT_EQ(sized->configured.formats[0], o3dFormat_B8G8R8A8un_In8);
    }
    ExpectPosition(*scene->mainCamera, 4.0f, 5.0f, static_cast<float>(row.width));
  }

  // A relink keeps the one far layer and links it again.
  component_->SetRestoreSetting(false);
  component_->Update();
  EXPECT_EQ(component_->FarLayerView(), view);
  EXPECT_EQ(InputOf(node, SceneColourCopyNode::kSceneInput), view);
  EXPECT_TRUE(component_->Pipeline()->HasNodeInput(node, component_->View(0).mainView));

  component_->ReleasePipelineObjects();
  EXPECT_EQ(component_->FarLayerScene(), nullptr);
  EXPECT_EQ(component_->FarLayerView(), nullptr);
  EXPECT_EQ(component_->GetFarLayerNode(), nullptr);
}

TEST_F(GraphicsManagerBuildTest, TheUiRenderNodeIsHandedToTheUiReadByMainViewZeroAndDroppedByTheTeardown) {
  FakeUserInterface ui;
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  UIRenderNode* node = component_->GetUiRenderNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->configured.width, component_->RenderWidth());
  EXPECT_EQ(node->configured.formats[0], UIRenderNode::kTargetFormat);
  EXPECT_TRUE(component_->Pipeline()->HasNodeInput(node, component_->View(0).mainView));
  // A UI that comes after the build takes the node at the next pre-render,
  // once.
  component_->SetUserInterface(&ui);
  component_->PreRender();
  component_->PreRender();
  ASSERT_EQ(ui.handed, std::vector<UIRenderNode*>{node});

  // A relink keeps the node as MainView 0's input.
  component_->SetRestoreSetting(false);
  component_->Update();
  EXPECT_EQ(component_->GetUiRenderNode(), node);
  EXPECT_TRUE(component_->Pipeline()->HasNodeInput(node, component_->View(0).mainView));

  // Feature flag 0x8 skips it; 0x4 is the UI layer's and leaves it.
  struct Flags {
    uint32_t set;
    bool skip;
  };
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  for (const Flags& row : {Flags{0x8u, true}, Flags{0x4u, false}, Flags{0u, false}}) {
    SCOPED_TRACE(row.set);
    features->flags = (features->flags & ~(0x4u | 0x8u)) | row.set;
    component_->Update();
    EXPECT_EQ(node->skip, row.skip);
  }

  // The teardown waits while the UI is busy either way, then lets it drop
  // the node.
  struct Busy {
    bool closing, jobs;
  };
  for (const Busy& busy : {Busy{true, false}, Busy{false, true}, Busy{true, true}}) {
    SCOPED_TRACE(busy.closing);
    ui.closing = busy.closing;
    ui.jobs = busy.jobs;
    ReadinessReporter reporter(true);
    EXPECT_FALSE(component_->ReadinessPhase3(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find("waiting for the UI"), std::string::npos);
    EXPECT_EQ(ui.held, node);
    EXPECT_EQ(component_->GetUiRenderNode(), node);
  }
  ui.closing = ui.jobs = false;
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(ui.handed, (std::vector<UIRenderNode*>{node, nullptr}));
  EXPECT_EQ(component_->GetUiRenderNode(), nullptr);
}

// The UI render node keeps its own format-74 target at the render size,
// following the display; the UI's menu background draw of a frame reaches
// it with the frame's offsets.
TEST_F(GraphicsManagerBuildTest, TheUiRenderNodeTakesTheRenderSizeAndTheFramesMenuBackgroundDraw) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  UIRenderNode* node = component_->GetUiRenderNode();
  ASSERT_NE(node, nullptr);
  struct Size {
    uint32_t width, height;
  };
  for (const Size& display : {Size{0, 0}, Size{1280, 720}, Size{1281, 1024}}) {
    SCOPED_TRACE(display.width);
    if (display.width != 0) component_->SetDisplaySize(display.width, display.height);
    EXPECT_EQ(node->configured.width, component_->RenderWidth());
    EXPECT_EQ(node->configured.height, component_->RenderHeight());
    EXPECT_EQ(node->configured.count, 1u);
    EXPECT_EQ(node->configured.formats[0], UIRenderNode::kTargetFormat);
  }
  EXPECT_EQ(component_->RenderWidth(), 1281u);

  UIMenuBackgroundDraw draw(nullptr);
  const float offsets[4] = {0.125f, 0.5f, 0.75f, 0.25f};
  component_->SubmitMenuBackgroundDraw(&draw, offsets);
  EXPECT_EQ(node->SubmittedBackground(), &draw);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(draw.Offsets()[i], offsets[i]) << i;
  component_->SubmitMenuBackgroundDraw(nullptr, offsets);
  EXPECT_EQ(node->SubmittedBackground(), nullptr);
}

// The feature set's GUI brightness reaches the GUI draws' colour scale each
// update; the stored scale stays. (The stand-in global effect has no
// "gGuiBrightness"; the globals' own test writes it.)
TEST_F(GraphicsManagerBuildTest, EachUpdateScalesTheGuiDrawsColourByTheGuiBrightness) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  GuiDrawRecord* gui = component_->GetGuiDrawRecord();
  ASSERT_NE(gui, nullptr);
  for (const float factor : {0.5f, 0.0f, 1.0f}) {
    SCOPED_TRACE(factor);
    component_->GetRenderFeatureSet()->SetGuiBrightness(factor);
    component_->Update();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(gui->currentColourScale[i], 10.0f * factor) << i;
      EXPECT_EQ(gui->storedColourScale[i], 10.0f) << i;
    }
  }
}

// The views' head transform: only the active stack's head reaches the own
// camera for one frame, either as the head's local transform or as what a
// display put between its base and the stack's camera.
TEST_F(GraphicsManagerBuildTest, TheActiveStacksHeadTransformIsTheOwnCamerasHeadOffsetForOneFrame) {
  SymbolScope symbols;
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  FakeCameraStack cockpit("Cockpit");
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main, &cockpit};
  component_->SetCameraStackService(&service);
  ServiceRegistry registry;
  component_->RegisterInterfaces(registry, false);
  auto* views = static_cast<IViewHeadTransform*>(registry.FindNewest(InterfaceIdFor<IViewHeadTransform>()));
  ASSERT_EQ(views, static_cast<IViewHeadTransform*>(component_.get()));

  // A display's base: turned a quarter about y and moved; the head sits
  // 0.25 up and 0.5 forward of it, turned a little about x.
  oMatrix44 base = oMatrix44::Identity();
  base.Row(0) = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  base.Row(2) = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  base.translation = oVector4(10.0f, 0.0f, 3.0f, 1.0f);
  oMatrix44 head = oMatrix44::Identity();
  head.Row(1) = oVector4(0.0f, 0.8f, 0.6f, 0.0f);
  head.Row(2) = oVector4(0.0f, -0.6f, 0.8f, 0.0f);
  head.translation = oVector4(0.0f, 0.25f, 0.5f, 1.0f);
  oMatrix44 local = oMatrix44::Identity();
  local.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);

  enum Call { kHead, kBase };
  struct Row {
    const char* what;
    const char* pushed;
    Call call;
    const char* stack;
    float x, y, z;  // the own camera's position
  };
  const Row rows[] = {
      {"the default stack's head", nullptr, kHead, "MainView", 0.0f, 0.0f, 5.0f},
      {"another stack's head", nullptr, kHead, "Cockpit", 0.0f, 0.0f, 0.0f},
      {"a head without a stack name", nullptr, kHead, nullptr, 0.0f, 0.0f, 0.0f},
      {"the pushed stack's head", "Cockpit", kHead, "Cockpit", 0.0f, 0.0f, 5.0f},
      {"the default stack's head once another is pushed", "Cockpit", kHead, "MainView", 0.0f, 0.0f, 0.0f},
      {"the display's base of the default stack", nullptr, kBase, "MainView", 0.0f, 0.25f, 0.5f},
      {"the display's base of another stack", nullptr, kBase, "Cockpit", 0.0f, 0.0f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    component_->RemoveCameraName("Cockpit");
    if (row.pushed != nullptr) component_->PushCameraName(row.pushed);
    for (FakeCameraStack* stack : {&main, &cockpit}) {
      stack->camera = CameraAt(0.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 0);
      stack->camera.transform = RowProduct(head, base);
    }
    if (row.call == kHead) {
      views->SetHeadTransform(row.stack, local);
    } else {
      views->SetDisplayBaseTransform(row.stack, base);
    }
    component_->BuildFrameViews();
    const RenderCamera& own = component_->CameraRecord(6);
    ExpectPosition(own, row.x, row.y, row.z);
    if (row.call == kBase && row.y != 0.0f) {
      // The head's rotation came along with its position.
      EXPECT_NEAR(own.transform.Row(1).Lane(1), 0.8f, 1e-5f);
      EXPECT_NEAR(own.transform.Row(1).Lane(2), 0.6f, 1e-5f);
    }
    component_->BuildFrameViews();
    ExpectPosition(component_->CameraRecord(6), 0.0f, 0.0f, 0.0f);
  }
  component_->RemoveCameraName("Cockpit");

  // The head-mounted question follows the HMD stereo state.
  EXPECT_FALSE(views->IsHeadMountedRendering());
  component_->SetStereoMode(3, 1);
  EXPECT_TRUE(views->IsHeadMountedRendering());
  component_->SetStereoMode(0, 1);
  component_->RegisterInterfaces(registry, true);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<IViewHeadTransform>()), nullptr);
}

// View 0's screen projection gives output pixels, x from the left and y
// from the bottom: the centre at half the output size, the corners at 0
// and the size; the same place as the 0-to-1 projection (top down), so
// pixel distances to a pointer mean pixels. A point behind the camera is
// not on the screen.
TEST_F(GraphicsManagerBuildTest, ViewZerosScreenProjectionGivesOutputPixels) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  // Away from the origin, so that a position's translation counts.
  main.camera = CameraAt(5.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);
  struct Size {
    uint32_t width, height;
  } sizes[] = {{800, 600}, {1920, 1080}};
  for (const Size& size : sizes) {
    // The window takes the size; the next frame takes it up.
    host_.width = size.width;
    host_.height = size.height;
    component_->Update();
    component_->BuildFrameViews();
    component_->Update();
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    // The view's top right and bottom left corners, from its clip space.
    oMatrix44 view, projection;
    component_->GetViewMatrix(&view, 0);
    component_->GetProjectionMatrix(&projection, 0);
    const oMatrix44 toWorld = RowProduct(view, projection).Inverse();
    auto corner = [&](float x, float y) {
      const oVector4 clip = oVector4(x, y, 0.5f, 1.0f);
      oVector4 world = oVector4::Zero();
      for (int i = 0; i < 4; ++i) world = world + toWorld.Row(i) * oVector4::Splat(clip.Lane(i));
      return world * oVector4::Splat(1.0f / world.w());
    };
    struct Row {
      const char* name;
      oVector4 world;
      bool seen;
      float x, y;
    } rows[] = {
        {"centre", oVector4(5.0f, 0.0f, 10.0f, 1.0f), true, 0.5f * w, 0.5f * h},
        {"centre, 0 in w", oVector4(5.0f, 0.0f, 10.0f, 0.0f), true, 0.5f * w, 0.5f * h},
        {"top right", corner(1.0f, 1.0f), true, w, h},
        {"bottom left", corner(-1.0f, -1.0f), true, 0.0f, 0.0f},
        {"right and up", oVector4(6.0f, 1.0f, 10.0f, 1.0f), true, -1.0f, -1.0f},
        {"behind", oVector4(5.0f, 0.0f, -10.0f, 1.0f), false, 0.0f, 0.0f},
        {"behind, 0 in w", oVector4(5.0f, 0.0f, -10.0f, 0.0f), false, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << row.name);
      oVector4 out;
      ASSERT_EQ(component_->ProjectToScreenWithView(row.world, 0, &out), row.seen);
      if (!row.seen) continue;
      float nx = 0.0f, ny = 0.0f;
      ASSERT_TRUE(component_->ProjectToScreen("MainView", row.world, &nx, &ny));
      EXPECT_NEAR(out.x(), nx * w, 1e-3f * w);
      EXPECT_NEAR(out.y(), (1.0f - ny) * h, 1e-3f * h);
      if (row.x >= 0.0f) {
        EXPECT_NEAR(out.x(), row.x, 1e-3f * w);
        EXPECT_NEAR(out.y(), row.y, 1e-3f * h);
      } else {
        EXPECT_GT(out.x(), 0.5f * w);
        EXPECT_GT(out.y(), 0.5f * h);
      }
    }
  }
}

// A point seen through the active stack's view lands on the screen from 0
// to 1 across and down; behind the camera or through another stack's view
// it does not.
TEST_F(GraphicsManagerBuildTest, TheActiveStacksViewProjectsPointsOntoTheScreen) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  main.camera = CameraAt(0.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 0);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);
  component_->BuildFrameViews();
  component_->Update();

  struct Row {
    const char* stack;
    oVector4 world;
    bool seen;
    float x, y;  // -1: only the side of the centre counts
  };
  const Row rows[] = {
      {"MainView", oVector4(0.0f, 0.0f, 10.0f, 0.0f), true, 0.5f, 0.5f},
      {"MainView", oVector4(3.0f, 0.0f, 10.0f, 0.0f), true, -1.0f, 0.5f},
      {"MainView", oVector4(0.0f, 3.0f, 10.0f, 0.0f), true, 0.5f, -1.0f},
      {"MainView", oVector4(0.0f, 0.0f, -10.0f, 1.0f), false, 0.0f, 0.0f},
      {"Cockpit", oVector4(0.0f, 0.0f, 10.0f, 1.0f), false, 0.0f, 0.0f},
      {nullptr, oVector4(0.0f, 0.0f, 10.0f, 1.0f), false, 0.0f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.stack != nullptr ? row.stack : "(none)") << " " << row.world.x() << " "
                                    << row.world.y() << " " << row.world.z());
    float x = -7.0f;
    float y = -7.0f;
    EXPECT_EQ(component_->ProjectToScreen(row.stack, row.world, &x, &y), row.seen);
    if (!row.seen) continue;
    if (row.x >= 0.0f) {
      EXPECT_NEAR(x, row.x, 1e-5f);
    } else {
      EXPECT_GT(x, 0.5f) << "a point to the right lies right of the centre";
    }
    if (row.y >= 0.0f) {
      EXPECT_NEAR(y, row.y, 1e-5f);
    } else {
      EXPECT_LT(y, 0.5f) << "a point above lies above the centre";
    }
  }
}

// In an HMD stereo mode with a display, each eye is the camera moved by
// the display's view offset along its right axis, with the display's
// projection for that eye (depth rebuilt from the planes); the GUI pair
// copies them with the near plane 0.1 and the main record takes the left
// eye's projection.
TEST_F(GraphicsManagerBuildTest, AnHmdModeMakesTheEyePairFromTheDisplaysEyes) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeCameraStack main("MainView");
  main.camera = CameraAt(10.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 1);
  FakeCameraService service;
  service.defaultName = oStringA("MainView");
  service.stacks = {&main};
  component_->SetCameraStackService(&service);
  shmd::ClearScript();
  HmdDevice hmd;
  ASSERT_TRUE(hmd.Create(shmd::kKindDK2, 2));
  component_->SetHmdDevice(&hmd);
  component_->GetRenderFeatureSet()->SetStereoMode(3);
  component_->SetStereoMode(3, 1);
  ASSERT_TRUE(component_->IsHmdStereo());

  component_->BuildFrameViews();
  EXPECT_EQ(component_->CameraFlags(),
            GraphicsManagerComponent::kCameraMonoValid | GraphicsManagerComponent::kCameraEyePair);
  const float offsets[2] = {hmd.GetEyeValue(0, HmdDevice::kViewOffsetX), hmd.GetEyeValue(1, HmdDevice::kViewOffsetX)};
  EXPECT_NE(offsets[0], offsets[1]);
  for (uint32_t eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    const RenderCamera& view = component_->CameraRecord(2 + 2 * eye);
    EXPECT_EQ(view.projectionKind, RenderCamera::kCustomRebuiltDepth);
    oMatrix44 projection;
    hmd.EyeProjection(static_cast<int32_t>(eye), 1.0f, 1000.0f, &projection);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(view.customProjection.Row(r).Lane(c), projection.Row(r).Lane(c));
    }
    ExpectPosition(view, 10.0f + offsets[eye], 0.0f, 0.0f);
    const RenderCamera& gui = component_->CameraRecord(8 + eye);
    ExpectPosition(gui, 10.0f + offsets[eye], 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(gui.nearDistance, GraphicsManagerComponent::kGuiNearDistance);
    ExpectPosition(component_->CameraRecord(6 + eye), offsets[eye], 0.0f, 0.0f);
  }
  const RenderCamera& record = component_->CameraRecord(0);
  EXPECT_EQ(record.projectionKind, RenderCamera::kCustomRebuiltDepth);
  EXPECT_EQ(record.customProjection.Row(2).Lane(0), component_->CameraRecord(2).customProjection.Row(2).Lane(0));
  EXPECT_EQ(record.farDistance, 1000.0f);

  // An eye camera of its own: the planes, the position and the display's
  // projection for that eye.
  RenderCamera eye;
  component_->BuildEyeCamera(1, oVector4(1, 2, 3, 1), oMatrix33::Identity(), 0.5f, 50.0f, &eye);
  EXPECT_EQ(eye.projectionKind, RenderCamera::kCustomRebuiltDepth);
  oMatrix44 projection;
  hmd.EyeProjection(1, 0.5f, 50.0f, &projection);
  EXPECT_EQ(eye.customProjection.Row(0).Lane(0), projection.Row(0).Lane(0));
  EXPECT_EQ(eye.customProjection.Row(2).Lane(2), projection.Row(2).Lane(2));
  ExpectPosition(eye, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(eye.nearDistance, 0.5f);
  EXPECT_EQ(eye.farDistance, 50.0f);
  component_->SetHmdDevice(nullptr);
}

// The lighting's transient uploads of a frame count for that frame only:
// each pre-render charges them and lets them go at once, so the scope
// holds them until its ring has moved past the frame; the pass's count
// starts again from 0.
TEST_F(GraphicsManagerBuildTest, EachPreRenderChargesTheLightingsTransientUploadsForOneFrame) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  DeferredLightingNodes* set = component_->View(0).deferredShading;
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->Pass(), nullptr);
  MemoryAccountingScope scope;
  MemoryAccountingScope::SetCurrent(&scope);
  component_->PreRender();  // what the build left
  scope.AdvanceRing();
  scope.AdvanceRing();
  const uint64_t before = scope.Total();
  set->Pass()->uploadedBytes = 4096;
  component_->PreRender();
  EXPECT_EQ(set->Pass()->uploadedBytes, 0u);
  EXPECT_EQ(scope.Total(), before + 4096);
  scope.AdvanceRing();
  EXPECT_EQ(scope.Total(), before + 4096) << "released this frame: counted until the ring passes it";
  scope.AdvanceRing();
  EXPECT_EQ(scope.Total(), before);
  component_->PreRender();
  EXPECT_EQ(scope.Total(), before) << "nothing uploaded, nothing charged";
  MemoryAccountingScope::ClearCurrentIf(&scope);
}

// A display query with a scripted set-up and poll.
class FakeDisplayQuery final : public DisplayDeviceQuery {
 public:
  FakeDisplayQuery(bool setUp, uint32_t groups) : setUp_(setUp) { sample_.groupCount = groups; }
  bool SetUp(o3dDevice*) override { return setUp_; }
  MultiGpuFrameState Poll() override {
    ++polls;
    sample_.group = polls % sample_.groupCount;
    return sample_;
  }
  uint32_t polls = 0;

 private:
  bool setUp_;
  MultiGpuFrameState sample_;
};

// Each pre-render polls the display query while its set-up succeeded; the
// UI node redraws all its movies once GPU groups take turns, and keeps the
// mark (nothing here clears it but the node's own draw).
TEST_F(GraphicsManagerBuildTest, GpuGroupsTakingTurnsMakeTheUiNodeRedrawEveryMovie) {
  struct Row {
    const char* name;
    bool setUp;
    uint32_t groups;
    uint32_t polls;
    uint8_t redrawAll;
  };
  const Row rows[] = {
      {"two groups", true, 2, 2, 1},
      {"one group", true, 1, 2, 0},
      {"no set-up: never polled", false, 2, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    component_ = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
    auto query = std::make_unique<FakeDisplayQuery>(row.setUp, row.groups);
    FakeDisplayQuery* fake = query.get();
    component_->SetDisplayDeviceQuery(std::move(query));
    component_->SetRenderHost(&host_);
    BuildUntilReady();
    ASSERT_EQ(component_->GetDisplayDeviceQuery(), fake) << "the build keeps the query it was given";
    EXPECT_EQ(component_->IsDisplayQueryReady(), row.setUp);
    UIRenderNode* node = component_->GetUiRenderNode();
    ASSERT_NE(node, nullptr);
    node->Render(nullptr);  // the first draw clears the start's mark
    ASSERT_EQ(node->RedrawAll(), 0);
    component_->PreRender();
    component_->PreRender();
    EXPECT_EQ(fake->polls, row.polls);
    EXPECT_EQ(node->RedrawAll(), row.redrawAll);
    if (row.setUp) {
      EXPECT_EQ(component_->DisplaySample().groupCount, row.groups);
    }
  }
}

// Each update tells the window whether no head-mounted display mode is on.
TEST_F(GraphicsManagerBuildTest, EachUpdateTellsTheWindowWhetherNoHmdModeIsOn) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  component_->Update(0.0f);
  EXPECT_EQ(host_.noHmdModeCalls, 1u);
  EXPECT_TRUE(host_.noHmdMode);
  component_->SetStereoMode(3, 1);  // head-mounted display stereo
  component_->Update(0.0f);
  EXPECT_EQ(host_.noHmdModeCalls, 2u);
  EXPECT_FALSE(host_.noHmdMode);
  component_->SetStereoMode(0, 1);
}

// A counted device object for the lighting records.
class LightingProbe final : public o3dDeviceObject {};

// Build step 7's lighting: the reference map follows every lighting record
// (an entry with empty references when one is made, each reference held
// while its flag byte is set, the entry gone with the record); both setups
// start with the shadow-lighting block and take the accessors' values; the
// shared record is handed out counted; the teardown lets go of all of it.
TEST_F(GraphicsManagerBuildTest, TheLightingSetupsAndTheReferenceMapFollowTheLightingRecords) {
  component_->SetRenderHost(&host_);
  component_->SetLightingSetupValue(3);
  BuildUntilReady();
  const LightingReferenceMap* map = component_->LightingReferences();
  ASSERT_NE(map, nullptr);
  LightingRecord* shared = component_->GetLightingRecord();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->refCount, 2) << "the component's and the caller's";
  shared->Release();
  ASSERT_NE(map->Find(shared), nullptr) << "the shared record is followed as well";
  const size_t start = map->Count();

  auto* a = new LightingProbe();
  auto* b = new LightingProbe();
  auto* record = new LightingRecord();
  record->AddRef();
  ASSERT_EQ(map->Count(), start + 1);
  const LightingReferenceMap::Entry* entry = map->Find(record);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->textureA, nullptr);
  EXPECT_EQ(entry->textureB, nullptr);
  EXPECT_EQ(entry->deviceObject, nullptr);
  record->SetTextureA(a, 1);
  record->SetTextureB(b, 0);
  EXPECT_EQ(entry->textureA, a);
  EXPECT_EQ(entry->textureB, nullptr) << "its mode byte is clear";
  EXPECT_EQ(a->RefCount(), 3) << "ours, the record's and the map's";
  EXPECT_EQ(b->RefCount(), 2);
  record->SetTextureA(a, 0);
  EXPECT_EQ(entry->textureA, nullptr);
  EXPECT_EQ(a->RefCount(), 2);
  record->SetTextureB(b, 1);
  EXPECT_EQ(entry->textureB, b);
  record->Release();
  EXPECT_EQ(map->Find(record), nullptr);
  EXPECT_EQ(map->Count(), start);
  EXPECT_EQ(b->RefCount(), 1) << "the map let go with the entry";

  for (uint32_t which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    const LightingSetup& setup = component_->GetLightingSetup(which);
    for (uint32_t i = 0; i < LightingSetup::kShadowValues; ++i) {
      EXPECT_EQ(setup.shadowValues[i], LightingSetup::kStartShadowValues[i]);
    }
    EXPECT_EQ(setup.shadowValues[5], 128.0f);
    EXPECT_EQ(setup.shadowEntries, 2u);
    EXPECT_EQ(setup.shadowMode, 1u);
    EXPECT_EQ(setup.lightPassValue, 3u);
    EXPECT_FALSE(setup.envmapFlagA);
    EXPECT_FALSE(setup.envmapFlagB);
  }
  component_->SetLightingSetupValue(9);
  component_->SetLightingSize(300, 500);
  std::vector<uint8_t> settings = {1, 2, 3, 4};
  component_->SetLightingSettings(settings.data(), 4);
  settings[0] = 99;
  component_->SetGlobalLightingScales(2.0f, 3.0f);
  for (uint32_t which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    const LightingSetup& setup = component_->GetLightingSetup(which);
    EXPECT_EQ(setup.lightPassValue, 9u);
    EXPECT_EQ(setup.width, 500u) << "the size goes over as (b, a)";
    EXPECT_EQ(setup.height, 300u);
    ASSERT_NE(setup.settings, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(setup.settings)[0], 1) << "the setups read the component's copy";
    const float scales[4] = {1.0f, 3.0f, 5.0f, 2.0f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(setup.scales[i], scales[i]);
  }

  ReadinessReporter reporter;
  ASSERT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->LightingReferences(), nullptr);
  for (LightingObserver* observer : LightingObservers()) EXPECT_NE(observer, map);
  EXPECT_EQ(component_->GetLightingRecord(), nullptr);
  a->Release();
  b->Release();
  o3dDrainDeferredReleases();
}

// Without a device set on the component the views read the HMD service's
// connected device: the eye size follows the service's pixel density (set
// through `SetHmdScale`), and the eye cameras take the device's projections
// and view offsets.
TEST_F(GraphicsManagerBuildTest, TheViewsReadTheHmdServicesDeviceAtItsPixelDensity) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  shmd::ClearScript();
  HmdDevice hmd;
  ASSERT_TRUE(hmd.Create(shmd::kKindDK2, 2));
  FakeHmdService service;
  service.device = &hmd;
  component_->SetHmdService(&service);
  EXPECT_EQ(component_->Hmd(), nullptr) << "nothing connected";
  service.connected = true;
  component_->CheckHmdConnection();
  ASSERT_EQ(component_->Hmd(), &hmd);
  component_->GetRenderFeatureSet()->SetStereoMode(3);
  component_->SetStereoMode(3, 1);
  ASSERT_TRUE(component_->IsHmdStereo());

  uint32_t full[2] = {};
  component_->GetEyeSize(&full[0], &full[1]);
  EXPECT_GT(full[0], 0u);
  component_->SetHmdScale(0.5f);
  EXPECT_EQ(service.pixels, 0.5f);
  uint32_t half[2] = {};
  component_->GetEyeSize(&half[0], &half[1]);
  EXPECT_LT(half[0], full[0]);
  EXPECT_LT(half[1], full[1]);

  RenderCamera left, right;
  oMatrix44 camera = oMatrix44::Identity();
  component_->ComputeHmdEyeViews(camera, 1.0f, 1000.0f, &left, &right);
  oMatrix44 projection;
  hmd.EyeProjection(1, 1.0f, 1000.0f, &projection);
  EXPECT_EQ(right.customProjection.Row(0).Lane(0), projection.Row(0).Lane(0));
  EXPECT_EQ(right.customProjection.Row(2).Lane(2), projection.Row(2).Lane(2));
  EXPECT_FLOAT_EQ(right.transform.translation.Lane(0), hmd.GetEyeValue(1, HmdDevice::kViewOffsetX));
  EXPECT_NE(left.transform.translation.Lane(0), right.transform.translation.Lane(0));

  service.connected = false;
  EXPECT_EQ(component_->Hmd(), nullptr);
  component_->SetHmdService(nullptr);
}

// The named-target map and the Aux scene's index live from the end of the
// build to the teardown.
TEST_F(GraphicsManagerBuildTest, TheNamedTargetsAndTheAuxSceneIndexLiveWithThePipeline) {
  EXPECT_EQ(component_->GetNamedTargetMap(), nullptr);
  EXPECT_EQ(component_->GetAuxSceneIndex(), -1);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_NE(component_->GetNamedTargetMap(), nullptr);
  const FragmentScene* aux = component_->View(2).scene;
  ASSERT_NE(aux, nullptr);
  EXPECT_EQ(component_->GetAuxSceneIndex(), static_cast<int32_t>(aux->sceneBitNumber));
  EXPECT_LT(component_->GetAuxSceneIndex(), 32) << "the scene has its bit";
  ReadinessReporter reporter;
  ASSERT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->GetNamedTargetMap(), nullptr);
  EXPECT_EQ(component_->GetAuxSceneIndex(), -1);
}

// What the frame handed the renderers of four roster positions.
struct HandedValues {
  float brightness = -1.0f;
  int beamFlag = -1;
  uint32_t advances = 0;
  float matrixFirst = 0.0f;
};
HandedValues gHanded[RendererRoster::kPositions + 1];
class RecordingRenderer final : public RosterRenderer {
 public:
  explicit RecordingRenderer(uint32_t position) : values_(gHanded[position]) {}
  uint32_t Status() const override { return 1; }
  uint32_t Initialise() override { return kGoOn; }
  void SetGuiBrightness(float factor) override { values_.brightness = factor; }
  void SetBeamFlag(bool on) override { values_.beamFlag = on ? 1 : 0; }
  void AdvanceFrame() override { ++values_.advances; }
  void SetColourMatrix(const oVector4 rows[3]) override { values_.matrixFirst = rows[0].Lane(0); }

 private:
  HandedValues& values_;
};
template <uint32_t kPosition>
RosterRenderer* MakeRecording(const RosterContext&) {
  return new RecordingRenderer(kPosition);
}

// Each update hands the GUI brightness to the radar display and the two
// schematic views that take it, the inverted feature flag 0x2000 to the
// beams and one advance to the schematic impact view; the GUI colour
// matrix reaches the radar display.
TEST_F(GraphicsManagerBuildTest, EachUpdateHandsTheRenderersTheirFrameValues) {
  for (HandedValues& values : gHanded) values = HandedValues();
  ASSERT_TRUE(RendererRoster::SetFactory(13, &MakeRecording<13>));
  ASSERT_TRUE(RendererRoster::SetFactory(15, &MakeRecording<15>));
  ASSERT_TRUE(RendererRoster::SetFactory(16, &MakeRecording<16>));
  ASSERT_TRUE(RendererRoster::SetFactory(19, &MakeRecording<19>));
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  ASSERT_NE(features, nullptr);
  ASSERT_NE(features->Flags() & 0x2000u, 0u) << "the build sets it";
  component_->Update(0.0f);
  component_->Update(0.0f);
  const float brightness = features->GuiBrightness();
  for (uint32_t position : {15u, 16u, 19u}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(gHanded[position].brightness, brightness);
  }
  EXPECT_EQ(gHanded[13].brightness, -1.0f) << "the beams take no brightness";
  EXPECT_EQ(gHanded[13].beamFlag, 0);
  EXPECT_EQ(gHanded[19].advances, 2u);
  EXPECT_EQ(gHanded[15].advances, 0u);
  features->flags &= ~0x2000u;
  component_->Update(0.0f);
  EXPECT_EQ(gHanded[13].beamFlag, 1);
  const oVector4 rows[3] = {oVector4(0.5f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                            oVector4(0.0f, 0.0f, 1.0f, 0.0f)};
  component_->ApplyGuiColourMatrix(rows);
  EXPECT_EQ(gHanded[15].matrixFirst, 0.5f);
}

// The holographic displays' block lives with view 0's chain: it takes the
// GUI brightness, its depth target and the render size; each view a
// display adds is submitted after the far layer with the main view's
// camera and its own record, and goes when removed.
TEST_F(GraphicsManagerBuildTest, TheHolographicDisplaysViewsAreSubmittedWithTheMainCamera) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  HoloDisplayParams* holo = component_->GetHoloDisplayParams();
  ASSERT_NE(holo, nullptr);
  EXPECT_EQ(holo->Scene(), component_->View(0).scene);
  EXPECT_EQ(holo->MainView(), component_->View(0).mainView);
  EXPECT_EQ(holo->MainRestore(), static_cast<RenderNode*>(component_->View(0).mainRestore));
  EXPECT_EQ(holo->FirstValue(), 2u);
  EXPECT_EQ(holo->SecondValue(), 4u);
  EXPECT_EQ(holo->Capacity(), 0x40000u);
  EXPECT_EQ(holo->TargetWidth(), 256u);
  EXPECT_EQ(holo->TargetHeight(), 256u);
  EXPECT_EQ(holo->TargetFormat(), static_cast<uint32_t>(o3dFormat_R32f_In32));
  EXPECT_EQ(holo->RenderWidth(), component_->RenderWidth());
  EXPECT_EQ(holo->RenderHeight(), component_->RenderHeight());
  component_->GetRenderFeatureSet()->SetGuiBrightness(0.5f);
  component_->Update(0.0f);
  EXPECT_EQ(holo->GuiBrightness(), 0.5f);

  FragmentScene display(component_->Pipeline());
  GraphicsViewRecord record;
  EXPECT_FALSE(holo->AddView(nullptr, &record));
  ASSERT_TRUE(holo->AddView(&display, &record));
  RenderCamera* main = component_->View(0).scene->mainCamera;
  ASSERT_NE(main, nullptr);
  main->farDistance = 4321.0f;
  component_->SubmitViews();
  const FrameViewList& views = component_->FrameViews();
  int32_t found = -1, farLayer = -1;
  for (int32_t i = 0; i < views.Count(); ++i) {
    if (views.At(i).scene == &display) found = i;
    if (views.At(i).scene == component_->FarLayerScene()) farLayer = i;
  }
  ASSERT_GE(found, 0);
  EXPECT_GT(found, farLayer);
  EXPECT_EQ(views.At(found).camera.farDistance, 4321.0f);
  EXPECT_EQ(views.At(found).sharedCamera, nullptr);
  holo->RemoveView(&display);
  component_->SubmitViews();
  for (int32_t i = 0; i < component_->FrameViews().Count(); ++i) {
    EXPECT_NE(component_->FrameViews().At(i).scene, &display);
  }
}

// After a MainView's alpha-sorted pass (11) the debug text renderer takes
// that view's camera; other passes and other nodes leave it alone.
TEST_F(GraphicsManagerBuildTest, TheDebugTextTakesTheMainViewsCameraAfterItsAlphaSortedPass) {
  SubscriberHub begin, drawn;
  host_.layerBegin = &begin;
  host_.layerDrawn = &drawn;
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  DebugTextRenderer* text = component_->GetDebugTextRenderer();
  ASSERT_NE(text, nullptr);
  PassKind* hdr = component_->GetHdrGroup();
  ASSERT_NE(hdr, nullptr);
  ASSERT_GT(hdr->layerCount, 11u);
  const SceneViewChain& v0 = component_->View(0);
  RenderCamera* camera = v0.scene->mainCamera;
  ASSERT_NE(camera, nullptr);
  camera->transform.translation = oVector4(3.0f, 4.0f, 5.0f, 1.0f);
  camera->dirty = RenderCamera::kDirtyAll;
  struct Row {
    const char* what;
    RenderView* view;
    uint32_t pass;
    bool taken;
  };
  const Row rows[] = {
      {"pass 10 of MainView 0", v0.mainView, 10, false},
      {"pass 11 of the GUI node", v0.gui, 11, false},
      {"pass 11 of MainView 0", v0.mainView, 11, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const float before = text->Camera()[12];
    manager_->activeView = row.view;
    manager_->activeViewScene = v0.scene;
    drawn.Run(hdr->layers[row.pass]);
    if (row.taken) {
      EXPECT_EQ(text->Camera()[12], camera->GetViewProjection().Row(3).Lane(0));
      EXPECT_NE(text->Camera()[12], before);
    } else {
      EXPECT_EQ(text->Camera()[12], before);
    }
  }
  manager_->activeView = nullptr;
  manager_->activeViewScene = nullptr;
  ReadinessReporter reporter(true);
  ASSERT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->GetDebugTextRenderer(), nullptr);
}

// A capture request object that records the statuses it hears.
class RecordingEnvmapRequest final : public EnvmapCaptureRequestBase {
 public:
  void SetResult(LightingRecord* const&) override { ++results; }
  void OnStatus(uint32_t status, const oVector4&, const oVector4&) override { statuses.push_back(status); }
  std::vector<uint32_t> statuses;
  uint32_t results = 0;
};

// An environment-map capture asked through the graphics manager: the named
// camera (or the active one) places it, its switches and size reach the
// Aux view's record, the second lighting setup and the Aux size; the
// service's answer turns the Aux view on, which is then submitted with the
// capture camera; a cancel or the teardown ends it with the Aux size of
// rest.
TEST_F(GraphicsManagerBuildTest, AnEnvmapCaptureRunsThroughTheAuxViewWithTheNamedCamerasPosition) {
  SymbolScope symbols;
  FakeCameraStack main("MainView");
  main.camera = CameraAt(10.0f, 20.0f, 30.0f, 2.0f, 4000.0f, 0);
  FakeCameraStack probe("Probe");
  probe.camera = CameraAt(-7.0f, 1.0f, 3.0f, 0.5f, 900.0f, 0);
  FakeCameraService cameras;
  cameras.stacks = {&main, &probe};
  cameras.defaultName = oStringA("MainView");

  struct Row {
    const char* what;
    const char* camera;
    uint32_t size;
    bool switches[7];
    bool starts;
    uint32_t face;
    float x, nearDistance, farDistance;
  };
  const Row rows[] = {
      {"the active camera, size 100",
       nullptr,
       100,
       {true, false, true, false, true, false, true},
       true,
       256,
       10.0f,
       2.0f,
       4000.0f},
      {"a named camera, size 512",
       "Probe",
       512,
       {false, true, false, true, false, true, false},
       true,
       512,
       -7.0f,
       0.5f,
       900.0f},
      {"size 256 stays 256", "Probe", 256, {}, true, 256, -7.0f, 0.5f, 900.0f},
      {"size 257 is kept", "Probe", 257, {}, true, 257, -7.0f, 0.5f, 900.0f},
      {"a camera of no stack", "Nowhere", 512, {}, false, 0, 0.0f, 0.0f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto fresh = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
    fresh->SetRenderHost(&host_);
    component_.swap(fresh);
    fresh.reset();
    component_->SetCameraStackService(&cameras);
    BuildUntilReady();
    ASSERT_NE(component_->EnvmapCapture(), nullptr);
    EXPECT_STREQ(component_->EnvmapCapture()->OutputFolder(), "_Screenshots/");

    RecordingEnvmapRequest object;
    EnvmapCaptureRequest request;
    request.target = &object;
    if (row.camera != nullptr) request.cameraName = oSymbol(row.camera);
    request.value = 77;
    request.size = row.size;
    for (uint32_t k = 0; k < 7; ++k) request.switches[k] = row.switches[k];
    component_->RequestEnvmapCapture(request);
    if (!row.starts) {
      EXPECT_TRUE(object.statuses.empty());
      EXPECT_FALSE(component_->IsCaptureRequested());
      EXPECT_EQ(component_->EnvmapCapture()->GetState(), EnvmapCaptureService::kIdle);
      continue;
    }
    EXPECT_EQ(object.statuses, (std::vector<uint32_t>{1, 1})) << "accepted, then started";
    EXPECT_EQ(component_->EnvmapCapture()->CaptureSize(), row.face);
    EXPECT_EQ(component_->GetAuxWidth(), row.face);
    EXPECT_EQ(component_->GetAuxHeight(), row.face);
    GraphicsViewRecord* aux = component_->GetViewRecord(2);
    EXPECT_EQ(aux->switches[0], row.switches[0] ? 1 : 0);
    EXPECT_EQ(aux->switches[1], row.switches[1] ? 1 : 0);
    EXPECT_EQ(aux->switches[2], 0);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(aux->captureFlags[k], row.switches[4 + k] ? 1 : 0) << k;
    EXPECT_EQ(aux->captureValue, 77u);
    EXPECT_EQ(component_->GetLightingSetup(1).envmapFlagA, row.switches[2]);
    EXPECT_EQ(component_->GetLightingSetup(1).envmapFlagB, row.switches[3]);
    EXPECT_EQ(component_->GetLightingSetup(0).envmapFlagA, false) << "the scene views' setup keeps its flags";

    // The service wants the Aux view while it captures: the update takes
    // its answer, the next one turns the view on, and the view is
    // submitted with the capture camera at the request's position and
    // planes.
    component_->BuildFrameViews();
    component_->Update();
    EXPECT_TRUE(component_->IsCaptureRequested());
    component_->BuildFrameViews();
    component_->Update();
    component_->SubmitViews();
    const FrameViewList& list = component_->FrameViews();
    int32_t found = -1;
    for (int32_t i = 0; i < list.Count(); ++i) {
      if (list.At(i).scene == component_->View(2).scene) found = i;
    }
    ASSERT_GE(found, 0) << "the Aux view is submitted";
    const FrameViewList::Entry& entry = list.At(found);
    ExpectPosition(entry.camera, row.x, row.camera == nullptr ? 20.0f : 1.0f, row.camera == nullptr ? 30.0f : 3.0f);
    EXPECT_EQ(entry.camera.nearDistance, row.nearDistance);
    EXPECT_EQ(entry.camera.farDistance, row.farDistance);
    EXPECT_FLOAT_EQ(entry.camera.fieldOfView, 1.5707964f);

    // A cancel ends it: the request hears 3, the Aux size rests at 256.
    component_->CancelEnvmapCapture(request);
    EXPECT_EQ(object.statuses.back(), EnvmapCaptureRequestBase::kCancelled);
    EXPECT_EQ(component_->GetAuxWidth(), GraphicsManagerComponent::kAuxRestSize);
    EXPECT_EQ(component_->EnvmapCapture()->GetState(), EnvmapCaptureService::kIdle);
    component_->Update();
    EXPECT_FALSE(component_->IsCaptureRequested());

    // The teardown cancels a capture that still runs.
    component_->RequestEnvmapCapture(request);
    object.statuses.clear();
    ReadinessReporter reporter(true);
    ASSERT_TRUE(component_->ReadinessPhase3(reporter));
    EXPECT_EQ(object.statuses, (std::vector<uint32_t>{EnvmapCaptureRequestBase::kCancelled}));
    EXPECT_EQ(component_->EnvmapCapture(), nullptr);
  }
}

// The rendering service's side of the captures: a change listener hears
// the capture service of each built pipeline once (not after it left), a
// submission and a cancel through the service reach the capture service,
// and the shared lighting record is the default body map and the source
// of the current environment textures.
class CountingChangeListener final : public IRenderingChangeListener {
 public:
  void OnRenderingChanged() override { ++told; }
  uint32_t told = 0;
};

TEST_F(GraphicsManagerBuildTest, TheRenderingServiceTellsItsListenersOfANewCaptureServiceAndPassesCapturesOn) {
  SymbolScope symbols;
  FakeCameraStack main("MainView");
  main.camera = CameraAt(10.0f, 20.0f, 30.0f, 2.0f, 4000.0f, 0);
  FakeCameraService cameras;
  cameras.stacks = {&main};
  cameras.defaultName = oStringA("MainView");
  auto fresh = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
  fresh->SetRenderHost(&host_);
  component_.swap(fresh);
  fresh.reset();
  component_->SetCameraStackService(&cameras);
  IRenderingService* rendering = component_.get();
  CountingChangeListener listener, gone;
  rendering->AddChangeListener(&listener);
  rendering->AddChangeListener(&listener);
  rendering->AddChangeListener(&gone);
  rendering->RemoveChangeListener(&gone);
  BuildUntilReady();
  ASSERT_NE(component_->EnvmapCapture(), nullptr);
  EXPECT_EQ(listener.told, 1u);
  EXPECT_EQ(gone.told, 0u);
  EXPECT_EQ(rendering->GetDefaultBodyMap(), component_->GetLightingRecord());
  o3dTexture* first = nullptr;
  o3dTexture* second = nullptr;
  rendering->GetCurrentEnvironmentTextures(&first, &second);
  EXPECT_EQ(first, dynamic_cast<o3dTexture*>(component_->GetLightingRecord()->textureA));

  RecordingEnvmapRequest object;
  EnvmapCaptureRequest request;
  request.target = &object;
  request.size = 256;
  rendering->SubmitEnvmapCapture(request);
  EXPECT_EQ(object.statuses, (std::vector<uint32_t>{1, 1}));
  rendering->CancelEnvmapCaptureOf(&object);
  EXPECT_EQ(object.statuses.back(), EnvmapCaptureRequestBase::kCancelled);
  rendering->RemoveChangeListener(&listener);
}

// The display control of the HMD layer as the graphics manager sees it.
class RecordingDisplayControl final : public IHmdDisplayControl {
 public:
  bool QueryDisplayMode() const override { return modeQuery; }
  bool GetDisplaySetting() const override { return setting; }
  void SetDisplaySetting(bool on) override {
    setting = on;
    ++sets;
  }
  int32_t GetDistortionVariant() const override { return variant; }
  bool modeQuery = true;
  bool setting = false;
  uint32_t sets = 0;
  int32_t variant = GraphicsManagerComponent::kDistortionVariant;
};

// The HMD options reach the display and the distortion only while the HMD
// is ready: the display setting follows the first option, the timewarp
// needs the second option and the setting as it was read, the overdrive
// follows the third.
TEST_F(GraphicsManagerBuildTest, TheHmdOptionsReachTheDisplaySettingAndTheDistortionWhileTheHmdIsReady) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeHmdService service;
  service.connected = true;
  component_->SetHmdService(&service);
  component_->CheckHmdConnection();
  HmdDistortionOperator* op = component_->DistortionOperator();
  ASSERT_NE(op, nullptr);
  auto held = std::make_unique<RecordingDisplayControl>();
  RecordingDisplayControl& control = *held;
  component_->SetHmdDisplayControl(held.get());

  constexpr uint8_t kTimewarp = 0x1, kOverdrive = 0x4;
  struct Row {
    const char* what;
    uint32_t hmdState;
    bool settingBefore;
    bool options[3];
    bool settingAfter;
    uint32_t sets;
    uint8_t before;
    uint8_t requested;
  };
  const Row rows[] = {
      {"all on, setting off: set, no timewarp yet", 1, false, {true, true, true}, true, 1, kTimewarp, kOverdrive},
      {"all on, setting on: timewarp", 1, true, {true, true, true}, true, 0, 0, kTimewarp | kOverdrive},
      {"setting on, option off: cleared, timewarp from the read",
       1,
       true,
       {false, true, false},
       false,
       1,
       kOverdrive,
       kTimewarp},
      {"timewarp option off", 1, true, {true, false, false}, true, 0, kTimewarp | kOverdrive, 0},
      {"HMD state 2 changes nothing",
       2,
       false,
       {true, true, true},
       false,
       0,
       kTimewarp | kOverdrive,
       kTimewarp | kOverdrive},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    component_->SetStereoMode(0, row.hmdState);
    control.setting = row.settingBefore;
    control.sets = 0;
    op->SetTimewarp((row.before & kTimewarp) != 0);
    op->SetOverdrive((row.before & kOverdrive) != 0);
    component_->SetHmdOptions(row.options[0], row.options[1], row.options[2]);
    component_->SyncHmdOptions();
    EXPECT_EQ(control.setting, row.settingAfter);
    EXPECT_EQ(control.sets, row.sets);
    EXPECT_EQ(op->RequestedFlags(), row.requested);
  }
  component_->SetHmdDisplayControl(nullptr);
  component_->SetHmdService(nullptr);
}

// In an HMD mode a display that wants another distortion variant has the
// view targets sized again by the next pre-render (which asks the display
// for its meshes again).
TEST_F(GraphicsManagerBuildTest, AnotherDistortionVariantSizesTheTargetsAgain) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FakeHmdService service;
  service.connected = true;
  component_->SetHmdService(&service);
  component_->CheckHmdConnection();
  auto held = std::make_unique<RecordingDisplayControl>();
  RecordingDisplayControl& control = *held;
  component_->SetHmdDisplayControl(held.get());
  struct Row {
    const char* what;
    int32_t stereoMode;
    int32_t variant;
    bool resized;
  };
  const Row rows[] = {
      {"variant 1 in an HMD mode", 3, 1, false},
      {"variant 2 in an HMD mode", 3, 2, true},
      {"variant 0 in the other HMD mode", 4, 0, true},
      {"variant 2 side by side", 2, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    component_->GetRenderFeatureSet()->SetStereoMode(row.stereoMode);
    component_->SetStereoMode(row.stereoMode, 1);
    component_->PreRender();  // any size change pending from the switch
    control.variant = row.variant;
    const uint32_t before = service.meshRequests;
    component_->PreRender();
    EXPECT_EQ(service.meshRequests != before, row.resized);
  }
  component_->GetRenderFeatureSet()->SetStereoMode(0);
  component_->SetStereoMode(0, 1);
  component_->SetHmdDisplayControl(nullptr);
  component_->SetHmdService(nullptr);
}

class CountedGlassEffect final : public CockpitGlassEffect {
 public:
  explicit CountedGlassEffect(uint32_t* deleted) : deleted_(deleted) {}
  ~CountedGlassEffect() override { ++*deleted_; }
  void Finish() override { ++finished; }
  uint32_t finished = 0;

 private:
  uint32_t* deleted_;
};

// The build makes the projectile batch node, read before view 0's
// MainView and sized with the views, and the cockpit glass record; the
// teardown deletes both, the record's entries unfinished.
TEST_F(GraphicsManagerBuildTest, TheProjectileBatchIsReadBeforeMainViewZeroAndTheCockpitGlassLivesWithThePipeline) {
  EXPECT_EQ(component_->GetProjectileBatch(), nullptr);
  EXPECT_EQ(component_->GetCockpitGlassEffects(), nullptr);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  auto* batch = dynamic_cast<ProjectileBatchNode*>(component_->GetProjectileBatch());
  ASSERT_NE(batch, nullptr);
  EXPECT_TRUE(component_->Pipeline()->HasNodeInput(batch, component_->View(0).mainView));
  EXPECT_EQ(batch->RenderWidth(), 1024u);
  host_.width = 800;
  host_.height = 600;
  component_->Update();
  EXPECT_EQ(component_->RenderWidth(), 800u);
  EXPECT_EQ(batch->RenderWidth(), 800u);
  EXPECT_EQ(batch->RenderHeight(), component_->RenderHeight());
  // A relink keeps it before MainView 0.
  component_->UnlinkViews();
  component_->RebuildOutputs();
  EXPECT_TRUE(component_->Pipeline()->HasNodeInput(batch, component_->View(0).mainView));

  CockpitGlassEffects* glass = component_->GetCockpitGlassEffects();
  ASSERT_NE(glass, nullptr);
  uint32_t deleted = 0;
  auto* effect = new CountedGlassEffect(&deleted);
  glass->lists[3].emplace_back(effect);
  ReadinessReporter reporter;
  ASSERT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(component_->GetProjectileBatch(), nullptr);
  EXPECT_EQ(component_->GetCockpitGlassEffects(), nullptr);
  EXPECT_EQ(deleted, 1u);
}

// The Aux view's main view takes the two cameras it is handed: its scene
// copies both; before the build there is no view to take them.
TEST_F(GraphicsManagerBuildTest, TheAuxMainViewTakesTheForwardedCameras) {
  RenderCamera main, cull;
  main.transform.translation = oVector4(3.0f, 0.0f, 0.0f, 1.0f);
  main.farDistance = 123.0f;
  cull.transform.translation = oVector4(0.0f, 4.0f, 0.0f, 1.0f);
  cull.farDistance = 456.0f;
  component_->ForwardToAuxMainView(&main, &cull);  // no view: nothing
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  FragmentScene* scene = component_->View(2).scene;
  ASSERT_NE(scene, nullptr);
  component_->ForwardToAuxMainView(&main, &cull);
  ExpectPosition(*scene->mainCamera, 3.0f, 0.0f, 0.0f);
  EXPECT_EQ(scene->mainCamera->farDistance, 123.0f);
  ExpectPosition(*scene->cullCamera, 0.0f, 4.0f, 0.0f);
  EXPECT_EQ(scene->cullCamera->farDistance, 456.0f);
  EXPECT_NE(component_->View(0).scene->mainCamera->farDistance, 123.0f) << "view 0 keeps its own";
}

// An HMD mode asked while the HMD is ready: taken at once unless the
// display's mode query says no; then only once the display runs full screen
// at the HMD's resolution (the host's 1024 x 768 output here).
TEST_F(GraphicsManagerBuildTest, AnHmdModeWaitsForFullScreenAtTheHmdsResolutionWhenTheDisplayAsks) {
  struct Row {
    const char* what;
    bool withControl;
    bool modeQuery;
    uint32_t fullScreen;
    int32_t width, height;
    bool taken;
  };
  const Row rows[] = {
      {"no display control", false, false, 0, 0, 0, true},
      {"the mode query says yes", true, true, 0, 0, 0, true},
      {"windowed at the resolution", true, false, 0, 1024, 768, false},
      {"full screen at another resolution", true, false, 1, 1920, 1080, false},
      {"full screen at another height", true, false, 1, 1024, 720, false},
      {"full screen at the resolution", true, false, 1, 1024, 768, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto fresh = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
    fresh->SetRenderHost(&host_);
    component_.swap(fresh);
    fresh.reset();
    BuildUntilReady();
    auto service = std::make_unique<FakeHmdService>();
    service->constants.width = row.width;
    service->constants.height = row.height;
    auto control = std::make_unique<RecordingDisplayControl>();
    control->modeQuery = row.modeQuery;
    auto displays = std::make_unique<FakeDisplaySettings>();
    displays->configuration.fullScreen = row.fullScreen;
    component_->SetHmdService(service.get());
    component_->SetHmdDisplayControl(row.withControl ? control.get() : nullptr);
    component_->SetDisplaySettings(displays.get());
    component_->SetStereoMode(0, 1);  // the HMD is ready
    component_->GetRenderFeatureSet()->SetStereoMode(3);
    component_->PreRender();
    EXPECT_EQ(component_->IsStereoEnabled(), row.taken);
    ReadinessReporter reporter;
    ASSERT_TRUE(component_->ReadinessPhase3(reporter));
    component_->SetHmdService(nullptr);
    component_->SetHmdDisplayControl(nullptr);
    component_->SetDisplaySettings(nullptr);
  }
}

// The capture's filter comes from the registered filter maker, for kind 0
// at a 256 edge with 8 mips, drawing with the host's device; the teardown
// deletes it. The built-in maker makes none for a host without a device.
uint32_t gFiltersMade = 0, gFiltersDeleted = 0, gFilterKind = 99;
EnvmapFilterSize gFilterSize{0, 0};
class CountedEnvmapFilter final : public EnvmapFilter {
 public:
  ~CountedEnvmapFilter() override { ++gFiltersDeleted; }
  void FilterCube(o3dTexture*) override {}
  void BeginFaces(o3dTexture* const[6]) override {}
  void Step(o3dDeviceContext*, GpuProgressMask*) override {}
  LightingRecord* const& GetResult() override { return result_; }
  void Reset() override {}
  bool IsFinished() override { return false; }

 private:
  LightingRecord* result_ = nullptr;
};
o3dxEffectSystem* gFilterEffects = nullptr;
EnvmapFilter* MakeCountedFilter(uint32_t kind, const EnvmapFilterSize& size, const PipelineDrawTools& tools) {
  ++gFiltersMade;
  gFilterEffects = tools.effects;
  gFilterKind = kind;
  gFilterSize = size;
  return new CountedEnvmapFilter();
}

TEST_F(GraphicsManagerBuildTest, TheCapturesFilterIsMadeByTheRegisteredMakerAndGoesWithThePipeline) {
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  EXPECT_EQ(component_->EnvmapCaptureFilter(), nullptr) << "no device";
  ReadinessReporter first;
  ASSERT_TRUE(component_->ReadinessPhase3(first));

  SetEnvmapFilterMaker(&MakeCountedFilter);
  gFiltersMade = gFiltersDeleted = 0;
  auto fresh = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
  fresh->SetRenderHost(&host_);
  component_.swap(fresh);
  fresh.reset();
  BuildUntilReady();
  SetEnvmapFilterMaker(nullptr);
  EXPECT_EQ(gFiltersMade, 1u);
  EXPECT_EQ(gFilterKind, 0u);
  EXPECT_EQ(gFilterSize.edge, 256u);
  EXPECT_EQ(gFilterSize.mips, 8u);
  EXPECT_EQ(gFilterEffects, manager_->effectSystem);
  EXPECT_NE(component_->EnvmapCaptureFilter(), nullptr);
  ReadinessReporter second;
  ASSERT_TRUE(component_->ReadinessPhase3(second));
  EXPECT_EQ(gFiltersDeleted, 1u);
  EXPECT_EQ(component_->EnvmapCaptureFilter(), nullptr);
}

// The supersampling factor of the display options multiplies the display
// size into the render size the views' targets are made at; the GUI keeps
// the render size, the Aux view its own.
TEST_F(GraphicsManagerBuildTest, TheSupersamplingFactorMultipliesTheDisplaySizeIntoTheRenderSize) {
  ServiceRegistry registry;
  component_->RegisterInterfaces(registry, false);
  auto* access = static_cast<IGraphicsPresetAccess*>(registry.FindNewest(InterfaceIdFor<IGraphicsPresetAccess>()));
  ASSERT_NE(access, nullptr);
  component_->SetRenderHost(&host_);  // 1024 x 768
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  const SceneViewChain& view0 = component_->View(0);
  const SceneViewChain& aux = component_->View(2);
  struct Row {
    uint32_t factor;
    uint32_t width, height;
  };
  const Row rows[] = {{1, 1024, 768}, {2, 2048, 1536}, {3, 3072, 2304}, {1, 1024, 768}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.factor);
    component_->Presets()->displayOptions.supersampling = row.factor;
    access->SetOptionsChanged();
    component_->PreRender();
    EXPECT_EQ(component_->Supersampling(), row.factor);
    EXPECT_EQ(component_->RenderWidth(), row.width);
    EXPECT_EQ(component_->RenderHeight(), row.height);
    EXPECT_EQ(component_->HalfRenderWidth(), row.width / 2);
    EXPECT_EQ(component_->DisplayWidth(), 1024u) << "the display stays";
    EXPECT_EQ(view0.mainView->configured.width, row.width);
    EXPECT_EQ(view0.mainView->configured.height, row.height);
    EXPECT_EQ(view0.reducedSize->configured.width, row.width / 2);
    EXPECT_EQ(aux.mainView->configured.width, component_->GetAuxWidth());
  }
  component_->RegisterInterfaces(registry, true);
}

// The options reach the feature set: the display values first, then the
// quality levels; what the chosen levels change beyond the features
// follows: a DamageDecals switch that differs asks for new outputs, an HMD
// output takes the HMD pixel density.
TEST_F(GraphicsManagerBuildTest, TheOptionsReachTheFeatureSetAndTheirLevelsReachThePipeline) {
  ServiceRegistry registry;
  component_->RegisterInterfaces(registry, false);
  auto* access = static_cast<IGraphicsPresetAccess*>(registry.FindNewest(InterfaceIdFor<IGraphicsPresetAccess>()));
  ASSERT_NE(access, nullptr);
  component_->SetRenderHost(&host_);
  BuildUntilReady();
  ASSERT_TRUE(component_->IsPipelineReady());
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  GraphicsPresets* presets = component_->Presets();
  ASSERT_NE(features, nullptr);
  ASSERT_NE(presets, nullptr);

  DisplayOptions& display = presets->displayOptions;
  display.stereoMode = 2;
  display.eyeSeparation = 0.05f;
  display.stereoFocalDistance = 30.0f;
  display.amdCrashFix = true;
  display.gammaOffset = 0.25f;
  access->SetOptionsChanged();
  component_->PreRender();
  EXPECT_EQ(features->StereoMode(), 2);
  EXPECT_TRUE(component_->IsStereoEnabled()) << "the same pre-render takes the stereo mode on";
  EXPECT_EQ(features->EyeSeparation(), 0.05f);
  EXPECT_EQ(features->StereoFocalDistance(), 30.0f);
  EXPECT_TRUE(features->AmdCrashFix());
  EXPECT_EQ(features->GammaOffset(), 0.25f);
  EXPECT_EQ(features->GetViewValue(0), 0.25f);

  // A DamageDecals level chosen through the composite features stays when
  // the options are applied again unchanged; its switch decides.
  features->damageDecals.SetLevel(0);
  component_->ApplyGraphicsOptions();
  struct Row {
    const char* what;
    int32_t decals;  // DamageDecals level: 0 off, 1 on
    bool rebuild;
  };
  const Row rows[] = {{"decals on", 1, true}, {"decals still on", 1, false}, {"decals off", 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    component_->Update();  // takes any request made so far
    ASSERT_FALSE(component_->IsRebuildOutputsRequested());
    features->damageDecals.SetLevel(row.decals);
    component_->ApplyGraphicsOptions();
    EXPECT_EQ(component_->IsRebuildOutputsRequested(), row.rebuild);
  }

  // The HMD pixel density goes to the HMD only while it is the output.
  FakeHmdService hmd;
  component_->SetHmdService(&hmd);
  component_->GetQualityOptions()->SetHmdPixelDensity(0.75f);
  component_->ApplyGraphicsOptions();
  EXPECT_EQ(hmd.pixels, 1.0f) << "not the output";
  component_->SetStereoMode(3, 1);
  component_->ApplyGraphicsOptions();
  EXPECT_EQ(hmd.pixels, 0.75f);
  component_->SetStereoMode(0, 1);
  component_->SetHmdService(nullptr);
  component_->RegisterInterfaces(registry, true);
}

}  // namespace
