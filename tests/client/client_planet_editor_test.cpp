// The planet editor in the client on a 320 x 180 stand-in monitor, over
// the developer tools' base overlay (as their runs mount it): its planet
// reaches the recording device through its material binding and the body
// renderer's shell pass, with its generated textures and view bound, and
// is rasterised there by the stand-in surface kernels; a change of its
// texture parameters reaches the draw; the preview and the teardown take
// the planet out of the renderer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/client_application.h"
#include "client/client_graphics.h"
#include "client/client_root.h"
#include "engine/activities/activity_owner.h"
#include "engine/modelparts/material_binding.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/bodyrender/star_visual.h"
#include "galaxy/bodytextures/planet_texture_params.h"
#include "game/devtools/planet_editor_scene.h"
#include "game/graphics/graphics_manager_component.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/app/command_line.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/platform/main_thread_requests.h"
#include "tests/support/client_folder.h"
#include "tests/support/temp_folder.h"

namespace client_planet_editor_test {
namespace {

using test_support::ReadWholeFile;

constexpr const char* kLocalConfig =
    "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
    "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
    "<Display><StandInMonitor>320x180</StandInMonitor></Display></AppConfig>";

// The editor's owner: the client's root object.
class RootOwner final : public IActivityOwner {
 public:
  explicit RootOwner(GameObject* root) : root_(root) {}
  GameObject* GetGameObject() const override { return root_; }
  void* LookupInterface(InterfaceId id) const override { return root_->ProvideInterface(id); }
  using IActivityOwner::LookupInterface;

 private:
  GameObject* root_;
};

class ClientPlanetEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    test_support::PointUserFoldersInto(folder_);
    test_support::WriteClientAppConfig(folder_, "graphics");
    CommandLine::Parse("");
    ASSERT_NE(getcwd(previousFolder_, sizeof previousFolder_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    // The developer tools' overlay in place of the base, as their runs
    // mount it, with the start-up and graphics sets.
    const std::string overlay = ReadWholeFile(std::string(STANDIN_DEVTOOLS_OVERLAY) + ".ovl");
    ASSERT_FALSE(overlay.empty());
    test_support::WriteWholeFile(folder_ + "StandInBase.ovl", overlay);
    std::error_code copied;
    std::filesystem::copy(STANDIN_STARTUP_DATA, folder_, std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    std::filesystem::copy(STANDIN_GRAPHICS_DATA, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
    test_support::WriteWholeFile(folder_ + "AppConfigLocal.xml", kLocalConfig);

    MainThreadRequests::Open();
    requestsOpen_ = true;
    app_ = std::make_unique<ClientApplication>();
    app_->SetBaseFolder(oStringA(folder_.c_str()));
    app_->SetProcessorCount(4);
    ASSERT_EQ(app_->Init(), 0);
    initialised_ = true;
    app_->StartRun();
    running_ = true;
    for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
    ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
    root_ = GameObject::FromHandle(app_->GetRootObject());
    ASSERT_NE(root_, nullptr);
    manager_ = static_cast<GraphicsManagerComponent*>(
        static_cast<IGraphicsManager*>(root_->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(manager_->IsPipelineReady());
    ASSERT_NE(manager_->BodyRenderer(), nullptr);
    scene_ = manager_->View(0).scene;
    ASSERT_NE(scene_, nullptr);
  }
  void TearDown() override {
    editor_.reset();
    if (running_) app_->FinishRun();
    if (initialised_) app_->ShutDown();
    app_.reset();
    if (requestsOpen_) MainThreadRequests::Close();
    if (previousFolder_[0] != '\0') {
      EXPECT_EQ(chdir(previousFolder_), 0);
    }
  }
  std::string Log() const { return ReadWholeFile(folder_ + "Logs/graphics.log"); }

  // The editor on the root, generating small textures.
  PlanetEditorScene& StartEditor() {
    owner_ = std::make_unique<RootOwner>(root_);
    editor_ = std::make_unique<PlanetEditor>(owner_.get(), nullptr, 0);
    editor_->Scene()->SetGenerationSizes(16, 32);
    editor_->Start();
    return *editor_->Scene();
  }
  // The planet built and its record registered with the body renderer.
  bool Running(const PlanetEditorScene& scene) const {
    const std::vector<AtmosphereInstance*>& items = manager_->BodyRenderer()->BodyItems();
    return scene.GetState() == PlanetEditorScene::kRunning && scene.ShellRecord() != nullptr &&
           std::find(items.begin(), items.end(), scene.ShellRecord()) != items.end();
  }
  // One frame; the draws of the mesh the device saw (its index count as
  // the frame left it: the frame may refit the sphere before drawing it).
  uint32_t FrameDrawing(const DynamicMeshWriteSet* mesh) {
    const sd3d::Recorder& calls = app_->Graphics()->DeviceCalls();
    const uint64_t mark = calls.Mark();
    app_->UpdateFrame(1.0 / 60.0);
    if (mesh != nullptr) lastIndices_ = mesh->builtIndices - mesh->indexStart;
    const std::string prefix = "DrawIndexed(" + std::to_string(lastIndices_) + ",";
    uint32_t drawn = 0;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed})) drawn += t.rfind(prefix, 0) == 0;
    return drawn;
  }
  // The same once the mesh is gone: draws of its last index count.
  uint32_t FrameDrawingTheLastMesh() { return FrameDrawing(nullptr); }
  uint32_t lastIndices_ = 0;

  test_support::TempFolder temp_{"client_planet_editor_"};
  const std::string folder_ = temp_.Path() + "/";
  char previousFolder_[4096] = {};
  std::unique_ptr<ClientApplication> app_;
  bool requestsOpen_ = false;
  bool initialised_ = false;
  bool running_ = false;
  GameObject* root_ = nullptr;
  GraphicsManagerComponent* manager_ = nullptr;
  const FragmentScene* scene_ = nullptr;
  std::unique_ptr<RootOwner> owner_;
  std::unique_ptr<PlanetEditor> editor_;
};

// The surface effect the planet's draws apply: its binding's material.
o3dxEffect* SurfaceEffect(const MaterialBinding& binding) {
  const MaterialRenderState* state = binding.RenderState();
  StarPassInstance effect;
  TakeMaterialEffect(state != nullptr ? state->Entry(0) : nullptr, &effect);
  return effect.instance.effect;
}
o3dDeviceObject* TextureParameter(o3dxEffect* effect, const char* name) {
  const o3dxEffectParam* param = effect->FindParameter(name, false);
  return param != nullptr ? effect->ReadObject(param->handle) : nullptr;
}
float FirstLane(o3dxEffect* effect, const char* name) {
  const o3dxEffectParam* param = effect->FindParameter(name, false);
  return param != nullptr ? std::bit_cast<float>(effect->ReadInt(param->handle)) : NAN;
}

TEST_F(ClientPlanetEditorTest, ThePlanetIsDrawnThroughItsMaterialBindingWithItsTexturesAndView) {
  PlanetEditorScene& scene = StartEditor();
  for (int i = 0; i < 600 && !Running(scene); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(Running(scene)) << Log();
  ASSERT_EQ(scene.GetState(), PlanetEditorScene::kRunning);

  // The render object, its node over the editor's lighting and the motion
  // object placing the planet at -(radius) x (0, 0, -3).
  ASSERT_NE(scene.RenderObject(), nullptr);
  EXPECT_STREQ(scene.RenderObject()->Name().Text(), "PlanetEditorObject");
  ASSERT_NE(scene.RenderNode(), nullptr);
  EXPECT_EQ(scene.RenderNode()->lightingEnvironment, scene.Lighting());
  EXPECT_EQ(scene.RenderNode()->Flags(0), 0x30001u);
  EXPECT_EQ(scene.RenderNode()->Flags(1), 0x40000u);
  ASSERT_NE(scene.Motion(), nullptr);

  // The binding names the surface material and hands its state to the
  // shell record, whose head is the object's identifier.
  MaterialBinding* binding = scene.Binding();
  ASSERT_NE(binding, nullptr);
  ASSERT_EQ(binding->MaterialCount(), 1u);
  EXPECT_STREQ(binding->MaterialName(0).Text(), "PlanetNoiseTestSpecular");
  AtmosphereInstance* record = scene.ShellRecord();
  ASSERT_NE(binding->RenderState(), nullptr);
  EXPECT_EQ(record->surfaceMaterial, binding->RenderState());
  EXPECT_EQ(record->id, scene.RenderObject()->Id());
  o3dxEffect* effect = SurfaceEffect(*binding);
  ASSERT_NE(effect, nullptr) << "the stand-in \"PlanetNoiseTestSpecular\" is not in the developer tools' overlay";

  // Every frame the device draws the planet's sphere mesh once, with its
  // generated textures and its view bound.
  const DynamicMeshWriteSet* mesh = scene.RenderObject()->Mesh();
  ASSERT_NE(mesh, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FrameDrawing(mesh), 1u) << Log();
  }
  // The stand-in surface kernels rasterise the sphere on the device.
  sd3d::DeviceContext* immediate = manager_->GetRenderDevice()->GetD3DImmediateContext();
  immediate->ClearDraws();
  ASSERT_EQ(FrameDrawing(mesh), 1u);
  const std::vector<sd3d::DrawRecord>& draws = immediate->Draws();
  const auto sphere = std::find_if(draws.begin(), draws.end(), [&](const sd3d::DrawRecord& d) {
    return d.call == sd3d::Call::DrawIndexed && d.count == lastIndices_;
  });
  ASSERT_NE(sphere, draws.end());
  EXPECT_TRUE(sphere->executed);
  EXPECT_EQ(scene.Motion()->Current().z(), 3.0f);
  EXPECT_EQ(record->position.z(), 3.0f);
  EXPECT_EQ(TextureParameter(effect, "pDiffuseTexture"), scene.SurfaceDiffuse());
  EXPECT_EQ(TextureParameter(effect, "pHeightTexture"), scene.SurfaceHeight());
  EXPECT_EQ(TextureParameter(effect, "pNormalTexture"), scene.SurfaceNormal());
  EXPECT_EQ(TextureParameter(effect, "pEmissiveTexture"), scene.SurfaceEmissive());
  EXPECT_EQ(FirstLane(effect, "pCam"), scene.ViewVector()[0]);

  // A change of the texture parameters reaches the next draw.
  const float turned[4] = {0.6f, 0.0f, 0.8f, 2.0f};
  scene.TextureParams()->SetView(turned);
  scene.TextureParams()->SetDiffuseTexture(scene.SurfaceEmissive());
  EXPECT_EQ(FrameDrawing(mesh), 1u);
  EXPECT_EQ(FirstLane(effect, "pCam"), 0.6f);
  EXPECT_EQ(TextureParameter(effect, "pDiffuseTexture"), scene.SurfaceEmissive());
}

TEST_F(ClientPlanetEditorTest, ThePreviewAndTheTeardownTakeThePlanetOutOfTheRenderer) {
  PlanetEditorScene& scene = StartEditor();
  for (int i = 0; i < 600 && !Running(scene); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(Running(scene)) << Log();
  const DynamicMeshWriteSet* mesh = scene.RenderObject()->Mesh();
  ASSERT_EQ(FrameDrawing(mesh), 1u);
  const std::vector<AtmosphereInstance*>& items = manager_->BodyRenderer()->BodyItems();
  ASSERT_EQ(items.size(), 1u);

  // The preview replaces the planet: its record leaves the renderer and
  // nothing of it is drawn.
  scene.SetState(PlanetEditorScene::kPreviewRequested);
  app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(scene.GetState(), PlanetEditorScene::kPreviewDone);
  EXPECT_EQ(scene.ShellRecord(), nullptr);
  EXPECT_EQ(scene.Binding(), nullptr);
  EXPECT_TRUE(manager_->BodyRenderer()->BodyItems().empty());
  EXPECT_EQ(FrameDrawingTheLastMesh(), 0u);

  // A rebuild brings it back; the teardown takes it out for good.
  scene.SetState(PlanetEditorScene::kRebuildRequested);
  for (int i = 0; i < 600 && !Running(scene); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(Running(scene));
  EXPECT_EQ(FrameDrawing(scene.RenderObject()->Mesh()), 1u);
  // The editor's lighting is registered with the graphics manager, which
  // holds it until the teardown.
  ASSERT_NE(scene.Lighting(), nullptr);
  EXPECT_EQ(manager_->RegisteredLightingEnvironments(), (std::vector<LightingEnvironment*>{scene.Lighting()}));
  editor_->Stop();
  ReadinessReporter reporter;
  for (int i = 0; i < 600 && !editor_->IsReadyToDestroy(reporter); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(scene.GetState(), PlanetEditorScene::kShutDown);
  EXPECT_TRUE(manager_->BodyRenderer()->BodyItems().empty());
  EXPECT_TRUE(manager_->RegisteredLightingEnvironments().empty());
  editor_.reset();
  EXPECT_EQ(FrameDrawingTheLastMesh(), 0u);
}

}  // namespace
}  // namespace client_planet_editor_test
