// The graphics manager component: inert without a render host; its build
// over a host (options with the small-adapter limit, pass groups, the
// renderer roster polled with its retry texts, the stand-in configuration,
// the feature set, the outputs linked into the presentation node and the
// frame handed to it); the teardown, also when the host closes first; and
// the accessors' answers outside their ranges.
#include "game/graphics/graphics_manager_component.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/file/file_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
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

  oFragmentRenderManager* manager = nullptr;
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

 private:
  bool ready_ = false;
};
RosterRenderer* MakeScripted(const RosterContext&) { return new ScriptedRenderer(); }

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
    RendererRoster::SetFactory(4, nullptr);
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
    ADD_FAILURE() << "the build never finished";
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
  EXPECT_EQ(component.GetRenderFeatureSet(), nullptr);
  EXPECT_FALSE(component.IsInSceneGroups(0xFFFFFFFFu));
  EXPECT_FALSE(component.IsInPostGuiGroup(0xFFFFFFFFu));
  EXPECT_EQ(component.GetRenderFlags(), 0u);
  EXPECT_TRUE(component.ReadinessPhase3(reporter));
  EXPECT_TRUE(component.IsTeardownFinished());
  EXPECT_FALSE(component.ArePipelineObjectsReleased()) << "nothing was made";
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

  // The outputs: the scene into view 0's HDR node, that into the
  // presentation node, the pipeline's root.
  RenderPipeline* pipeline = manager_->Pipelines()[0];
  RenderFeatureSet* features = component_->GetRenderFeatureSet();
  RenderNode* root = nullptr;
  o3dSurface* surface = nullptr;
  pipeline->GetRoot(&root, &surface);
  EXPECT_EQ(root, features->Presentation());
  EXPECT_TRUE(
      pipeline->IsLinked(features->HdrNode(0), 1, -1, features->Presentation(), PostProcessNode::kPictureInput, -1));
  ASSERT_NE(component_->MainViewNode(), nullptr);
  EXPECT_TRUE(component_->IsMainView(component_->MainViewNode()));
  EXPECT_FALSE(component_->IsMainView(root));
  EXPECT_EQ(component_->GetPrimaryMainViewWidth(), 1024u);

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
  pipeline->GetRoot(&root, &surface);
  EXPECT_EQ(root, nullptr);
  EXPECT_TRUE(component_->LetsResourcesGo());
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

}  // namespace
