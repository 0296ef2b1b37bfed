// The graphics manager in the client on a 320 x 180 stand-in monitor given
// by the local configuration, over the stand-in base, start-up and graphics
// sets: the root goes live once the pipeline is built; frames run each
// linked node once, after the nodes it reads, and present the scene's
// colour converted into the back buffer; the frame line; the pipeline goes
// with the device. And the built client: a run exits 0 with the frame
// lines, and a missing graphics configuration ends it with the system error.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "client/client_application.h"
#include "client/client_graphics.h"
#include "client/client_root.h"
#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/global_shader_params.h"
#include "engine/graphics/graphics_manager_rules.h"
#include "engine/graphics/high_res_capture_hook.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/map_scene.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/scene_colour_copy_node.h"
#include "engine/input/hmd/hmd_device.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/particles/projectile_batch_node.h"
#include "engine/postfx/effect_state.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/postfx/fullscreen_effect_params.h"
#include "engine/postfx/sh_envmap_filter.h"
#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/scene_copy_view.h"
#include "engine/renderer/scene_normals_view.h"
#include "engine/renderer/shader_globals.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_render_node.h"
#include "galaxy/bodyrender/astro_tile_batch.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/bodyrender/star_visual.h"
#include "game/effects/cloud_trail.h"
#include "game/effects/effect_root_components.h"
#include "game/effects/star_trail_system.h"
#include "game/effects/weapon_roster_renderers.h"
#include "game/effects/weapon_visuals_component.h"
#include "game/frontend/user_interface_services.h"
#include "game/graphics/graphics_manager_component.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/display_settings.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/scene_services.h"
#include "game/interfaces/weapon_visuals_render.h"
#include "game/lighting/lens_flares.h"
#include "game/lighting/light_cones_component.h"
#include "game/particles/location_particle.h"
#include "game/particles/location_particles.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/radar_roster_renderers.h"
#include "game/radar/schematic_display.h"
#include "game/radar/schematic_impact_view.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "platform/hmd/shmd.h"
#include "src/core/app/command_line.h"
#include "src/core/app/main_loop.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "tests/support/client_folder.h"
#include "tests/support/temp_folder.h"

namespace client_graphics_manager_test {
namespace {

// A capture request for the unfiltered cube in half floats.
class CubeCaptureRequest final : public EnvmapCaptureRequestBase {
 public:
  void SetResult(LightingRecord* const& record) override {
    if (record != nullptr) record->AddRef();
    if (result != nullptr) result->Release();
    result = record;
  }
  void OnStatus(uint32_t status, const oVector4&, const oVector4&) override { statuses.push_back(status); }
  bool WantsFiltering() override { return false; }
  bool WantsHdr() override { return true; }
  std::vector<uint32_t> statuses;
  LightingRecord* result = nullptr;
};

struct ProjectileDrawLog {
  std::string order;
  uint32_t width = 0;
  uint32_t height = 0;
};
class ProjectileDraw final : public ProjectileBatchNode::DrawCallback {
 public:
  ProjectileDraw(ProjectileDrawLog* log, char name, bool leave) : log_(log), name_(name), leave_(leave) {}
  void Draw(ProjectileBatchNode& node) override {
    log_->order += name_;
    log_->width = node.RenderWidth();
    log_->height = node.RenderHeight();
    if (leave_) node.RemoveCallback(this);
  }

 private:
  ProjectileDrawLog* log_;
  char name_;
  bool leave_;
};

using test_support::ReadWholeFile;

constexpr const char* kLocalConfig =
    "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
    "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
    "<Display><StandInMonitor>320x180</StandInMonitor></Display></AppConfig>";

// The stand-in sets the runs lay out in the client's folder.
void LayOutSets(const std::string& folder, bool withGraphics) {
  const std::string overlay = ReadWholeFile(std::string(STANDIN_BASE_OVERLAY) + ".ovl");
  ASSERT_FALSE(overlay.empty());
  test_support::WriteWholeFile(folder + "StandInBase.ovl", overlay);
  std::error_code copied;
  std::filesystem::copy(STANDIN_STARTUP_DATA, folder, std::filesystem::copy_options::recursive, copied);
  ASSERT_FALSE(copied) << copied.message();
  if (withGraphics) {
    std::filesystem::copy(STANDIN_GRAPHICS_DATA, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
  }
  test_support::WriteWholeFile(folder + "AppConfigLocal.xml", kLocalConfig);
}

// A half float as an 8-bit unorm channel (clamped to [0, 1], rounded).
uint32_t Unorm8(uint16_t half) {
  const uint32_t exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
  float value = exponent == 31  ? (mantissa != 0 ? 0.0f : 1.0f)
                : exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
  if ((half & 0x8000u) != 0) value = -value;
  value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return static_cast<uint32_t>(std::lround(value * 255.0f));
}

// The node behind input `port` (null when none).
RenderNode* InputOfPort(const RenderNode* node, uint32_t port) {
  return node != nullptr && port < node->inputPorts.Count() && node->inputPorts[port].Count() != 0
             ? node->inputPorts[port][0].node
             : nullptr;
}

// The red, green and blue bytes of one pixel of a 32-bit surface.
struct Rgb {
  uint32_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
Rgb PixelOf(o3dSurface* surface, uint32_t x, uint32_t y) {
  Rgb rgb{999, 999, 999};
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits == nullptr) return rgb;
  const uint8_t* p = static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch + x * 4;
  const bool bgra = surface->Format() == o3dFormat_B8G8R8A8un_In32 || surface->Format() == o3dFormat_B8G8R8A8un_In8;
  rgb = bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  surface->Unlock();
  return rgb;
}

class ClientGraphicsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    test_support::PointUserFoldersInto(folder_);
    test_support::WriteClientAppConfig(folder_, "graphics");
    CommandLine::Parse("");
    ASSERT_NE(getcwd(previousFolder_, sizeof previousFolder_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    if (running_) app_->FinishRun();
    if (initialised_) app_->ShutDown();
    app_.reset();
    if (requestsOpen_) MainThreadRequests::Close();
    if (previousFolder_[0] != '\0') {
      EXPECT_EQ(chdir(previousFolder_), 0);
    }
  }
  // Starts the client in the test's folder; with the window layer, this
  // thread serves it.
  void StartClient(bool windowLayer) {
    if (windowLayer) {
      MainThreadRequests::Open();
      requestsOpen_ = true;
    }
    app_ = std::make_unique<ClientApplication>();
    app_->SetBaseFolder(oStringA(folder_.c_str()));
    app_->SetProcessorCount(4);
    ASSERT_EQ(app_->Init(), 0);
    initialised_ = true;
    app_->StartRun();
    running_ = true;
  }
  std::string Log() const { return ReadWholeFile(folder_ + "Logs/graphics.log"); }
  // Ends the run and shuts the client down; the root and everything under
  // it must be gone within the bound.
  void ShutDownLeavingNoRoot() {
    app_->Root()->SetShutdownBound(5.0);
    app_->FinishRun();
    running_ = false;
    app_->ShutDown();
    initialised_ = false;
    EXPECT_EQ(Log().find("Root game object still there"), std::string::npos) << Log();
  }
  // The same, once the child's lights have started: they are torn down
  // cleanly only then.
  void ShutDownWithTheChildsLightsStarted() {
    for (int i = 0; i < 600 && Log().find("State machine 'Lights' entering") == std::string::npos; ++i) {
      app_->UpdateFrame(1.0 / 60.0);
    }
    ShutDownLeavingNoRoot();
  }
  // Runs the built client in the folder for a number of frames; its exit
  // code (-1 when it did not exit).
  int RunClient(int frames) {
    const std::string command = "cd '" + folder_ + "' && printf 'quit " + std::to_string(frames) +
                                "\\n' | env XDG_DATA_HOME='" + folder_ + "xdg/data' XDG_CONFIG_HOME='" + folder_ +
                                "xdg/config' XDG_PICTURES_DIR='" + folder_ + "xdg/pictures' '" + STARCLIENT_PATH +
                                "' -noninteractive > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test_support::TempFolder temp_{"client_graphics_manager_"};
  const std::string folder_ = temp_.Path() + "/";
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
  bool running_ = false;
  bool requestsOpen_ = false;
  char previousFolder_[4096] = {};
  // An effect state pushed by a test (it outlives the client).
  HighDynamicRange::EffectState passThroughState_;
};

TEST_F(ClientGraphicsManagerTest, ThePipelineIsBuiltRunsEveryFrameIntoTheBackBufferAndGoesWithTheDevice) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  ClientGraphics* graphics = app_->Graphics();
  ASSERT_NE(graphics, nullptr);
  o3dDevice* device = graphics->Device();
  ASSERT_NE(device, nullptr) << Log();
  o3dSurface* backBuffer = device->GetBackBufferSurface();
  ASSERT_NE(backBuffer, nullptr);
  EXPECT_EQ(backBuffer->Width(), 320u);
  EXPECT_EQ(backBuffer->Height(), 180u);

  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->IsPipelineReady());
  EXPECT_EQ(manager->GetRenderDevice(), device);
  const std::string built = Log();
  EXPECT_NE(built.find("Display: stand-in monitor 320x180"), std::string::npos) << built;
  EXPECT_NE(built.find("Graphics manager: pipeline built in "), std::string::npos) << built;
  EXPECT_NE(built.find(" frames (21 renderers)"), std::string::npos) << built;

  RenderFeatureSet* features = manager->GetRenderFeatureSet();
  ASSERT_NE(features, nullptr);
  auto* hdr = features->HdrNode(0);
  PresentationNode* presentation = features->Presentation();
  ASSERT_NE(hdr, nullptr);
  ASSERT_NE(presentation, nullptr);
  // The particle renderer at roster position 8 draws with the pipeline's
  // render manager and advances its effects on the effects queue.
  ParticleManager* particles = manager->ParticleRenderer();
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(particles->manager, manager->GetFragmentRenderManager());
  ASSERT_NE(manager->EffectsQueue(), nullptr);
  EXPECT_EQ(particles->GetJobQueue(), manager->EffectsQueue());
  // The build's shared textures: the normals-encode texture (512 x 512, 7
  // levels) in "gBFNEncodeTexture", the noise tile in
  // "gHighEnergyNoiseTexture"; the billboards' up reference is written.
  o3dTexture* encode = manager->NormalsEncodeTexture();
  ASSERT_NE(encode, nullptr);
  EXPECT_EQ(encode->Width(), 512u);
  EXPECT_EQ(encode->Height(), 512u);
  EXPECT_EQ(encode->Levels(), 7u);
  EXPECT_NE(manager->LookupTexture(), nullptr);
  ASSERT_NE(manager->NoiseTexture(), nullptr);
  o3dxEffect* globals = manager->GetFragmentRenderManager()->shaderGlobals->globalEffect;
  const o3dxEffectParam* encodeParam = globals->FindParameter("gBFNEncodeTexture");
  const o3dxEffectParam* noiseParam = globals->FindParameter("gHighEnergyNoiseTexture");
  ASSERT_TRUE(encodeParam != nullptr && noiseParam != nullptr);
  EXPECT_EQ(globals->ReadObject(encodeParam->handle), static_cast<o3dDeviceObject*>(encode));
  EXPECT_EQ(globals->ReadObject(noiseParam->handle), static_cast<o3dDeviceObject*>(manager->NoiseTexture()));
  // The Materials level the options chose reaches the shaders; another
  // level goes there when the options are applied again.
  {
    const GlobalShaderParams* params = manager->GlobalParams();
    ASSERT_NE(params, nullptr);
    ASSERT_NE(features->materials.Current(), nullptr);
    EXPECT_EQ(params->MaterialQualityLevel(),
              static_cast<int32_t>(features->materials.Current()->materialQualityLevel));
    const int32_t other = features->materials.GetLevel() == 0 ? 1 : 0;
    features->materials.SetLevel(other);
    manager->ApplyGraphicsOptions();
    EXPECT_EQ(params->MaterialQualityLevel(),
              static_cast<int32_t>(features->materials.Current()->materialQualityLevel));
    features->materials.SetLevel(other == 0 ? 1 : 0);
    manager->ApplyGraphicsOptions();
  }
  sd3d::SwapChain* swapChain = device->GetSwapChain();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const uint32_t particleFrame = particles->frameNumber;
    const uint32_t presents = swapChain->PresentCount();
    const uint32_t hdrRenders = hdr->RenderCount(), presented = presentation->RenderCount();
    const uint32_t rendered = manager->FramesRendered();
    app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(swapChain->PresentCount(), presents + 1);
    EXPECT_EQ(manager->FramesRendered(), rendered + 1);
    EXPECT_EQ(hdr->RenderCount(), hdrRenders + 1);
    EXPECT_EQ(presentation->RenderCount(), presented + 1);
    EXPECT_EQ(particles->frameNumber, particleFrame + 1) << "one particle frame a frame";
  }
  // The UV scroll follows the application's clock, which the component
  // finds through the root: still while it is paused, at its time factor.
  {
    ApplicationClock& clock = app_->GetClock();
    const GlobalShaderParams* params = manager->GlobalParams();
    ASSERT_NE(params, nullptr);
    struct Row {
      const char* name;
      bool paused;
      float factor;
      float advance;
    };
    const Row rows[] = {
        {"factor 1", false, 1.0f, 0.5f}, {"factor 0.25", false, 0.25f, 0.125f}, {"paused", true, 1.0f, 0.0f}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      clock.SetTimeFactor(row.factor);
      if (row.paused) clock.Pause();
      const float before = params->ScrollTime();
      manager->Update(0.5f);
      // The sum is a float that has grown with the run: its last bits go.
      EXPECT_NEAR(params->ScrollTime() - before, row.advance, 1e-3f);
      clock.Resume();
    }
    clock.SetTimeFactor(1.0f);
  }
  // The presented target is the back buffer: no size mismatch, until the
  // pipeline presents into a target of another size.
  EXPECT_FALSE(manager->OutputSizeMismatch());
  {
    RenderNode* presentedNode = nullptr;
    o3dSurface* presented = nullptr;
    manager->Pipeline()->GetRoot(&presentedNode, &presented);
    ASSERT_EQ(presented, backBuffer);
    o3dTexture* other = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 64, 36, 1, 2);
    ASSERT_NE(other, nullptr);
    o3dSurface* otherSurface = other->GetSurface(0, 0);
    manager->Pipeline()->SetRoot(presentedNode, otherSurface);
    EXPECT_TRUE(manager->OutputSizeMismatch());
    manager->Pipeline()->SetRoot(presentedNode, backBuffer);
    EXPECT_FALSE(manager->OutputSizeMismatch());
    otherSurface->Release();
    other->Release();
  }
  // The pipeline's video-memory listener charged its planned targets as
  // the last build left them.
  EXPECT_GT(manager->Pipeline()->TargetBytes(), 0u);
  EXPECT_EQ(manager->PipelineMemoryCharge().Amount(), manager->Pipeline()->TargetBytes());
  // Slot 65: MainView 0's colour target, at the render size.
  o3dSurface* mainSurface = manager->GetPrimaryMainViewSurface();
  ASSERT_NE(mainSurface, nullptr);
  EXPECT_EQ(mainSurface->Width(), manager->GetPrimaryMainViewWidth());
  EXPECT_EQ(mainSurface->Height(), manager->GetPrimaryMainViewHeight());
  EXPECT_EQ(mainSurface->Format(), static_cast<uint32_t>(o3dFormat_R16G16B16A16f_In16));
  mainSurface->Release();
  // The stand-in cameras beneath the root: once their "MainView" stack is
  // found, each frame's records take its top camera (the adjusted field of
  // view, its planes, its position) and the next frame's view 0 draws with
  // them.
  {
    const ICameraStack* stack = nullptr;
    for (int i = 0; i < 600 && stack == nullptr; ++i) {
      app_->UpdateFrame(1.0 / 60.0);
      const ICameraStackService* service = manager->CameraStackService();
      stack = service != nullptr ? service->FindStack("MainView") : nullptr;
    }
    ASSERT_NE(stack, nullptr) << Log();
    app_->UpdateFrame(1.0 / 60.0);
    ASSERT_NE(manager->CameraFlags() & GraphicsManagerComponent::kCameraMonoValid, 0u);
    const CameraSettings* top = stack->TopCamera();
    ASSERT_NE(top, nullptr);
    const RenderCamera& record = manager->CameraRecord(0);
    EXPECT_FLOAT_EQ(record.fieldOfView, manager->AdjustFieldOfView(top->fieldOfView));
    EXPECT_EQ(record.nearDistance, top->nearDistance);
    EXPECT_EQ(record.farDistance, top->farDistance);
    oVector4 position = record.transform.translation;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(position.Lane(i), top->transform.translation.Lane(i)) << i;
    app_->UpdateFrame(1.0 / 60.0);
    const RenderCamera& drawn = *manager->View(0).scene->mainCamera;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(drawn.transform.translation.Lane(i), position.Lane(i)) << i;
    EXPECT_EQ(drawn.nearDistance, top->nearDistance);
    EXPECT_FLOAT_EQ(manager->View(0).guiScene->mainCamera->nearDistance, GraphicsManagerComponent::kGuiNearDistance);
  }
  // An environment-map capture of the unfiltered cube from the "MainView"
  // camera runs through the Aux view: the service asks for the Aux view,
  // it is drawn with the capture camera one face a frame, each drawn face
  // is handed back, and the cube is delivered; the Aux size then rests at
  // 256.
  {
    CubeCaptureRequest request;
    EnvmapCaptureRequest capture;
    capture.target = &request;
    capture.cameraName = oSymbol(oStringA("MainView"));
    capture.size = 300;
    manager->RequestEnvmapCapture(capture);
    EXPECT_EQ(request.statuses, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(manager->GetAuxWidth(), 300u);
    uint32_t framesWithAuxView = 0;
    for (int i = 0; i < 200 && request.statuses.back() == 1; ++i) {
      app_->UpdateFrame(1.0 / 60.0);
      if (manager->IsCaptureViewInProgress()) ++framesWithAuxView;
    }
    EXPECT_EQ(request.statuses.back(), EnvmapCaptureRequestBase::kDelivered) << Log();
    EXPECT_GE(framesWithAuxView, 6u) << "one face a frame";
    ASSERT_NE(request.result, nullptr);
    auto* cube = dynamic_cast<o3dTexture*>(request.result->textureA);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->Width(), 300u);
    EXPECT_EQ(request.result->textureB, request.result->textureA);
    EXPECT_EQ(manager->GetAuxWidth(), GraphicsManagerComponent::kAuxRestSize);
    for (int i = 0; i < 3; ++i) app_->UpdateFrame(1.0 / 60.0);
    EXPECT_FALSE(manager->IsCaptureRequested());
    request.result->Release();
    request.result = nullptr;
  }
  // Each frame turned the billboards' reference after view 0's camera and
  // wrote its up vector.
  const o3dxEffectParam* billboardUp = globals->FindParameter("gReferenceBillboardUp");
  ASSERT_NE(billboardUp, nullptr);
  float up[3] = {};
  std::memcpy(up, globals->Bank(HandleBank(billboardUp->handle)) + HandleOffset(billboardUp->handle), sizeof up);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(up[i], manager->BillboardUp().Lane(i)) << i;
  EXPECT_NEAR(up[0] * up[0] + up[1] * up[1] + up[2] * up[2], 1.0f, 1e-5f);
  // The scene passes wrote "gClipToWorldTransform" from the camera of the
  // view that drew them, with that pass's planes: the inverse of one scene
  // camera's view-projection with its own, the early or the late planes.
  const o3dxEffectParam* clipToWorld = globals->FindParameter("gClipToWorldTransform");
  ASSERT_NE(clipToWorld, nullptr);
  float clip[16] = {};
  std::memcpy(clip, globals->Bank(HandleBank(clipToWorld->handle)) + HandleOffset(clipToWorld->handle), sizeof clip);
  bool matched = false;
  for (uint32_t v = 0; v < 3; ++v) {
    const SceneViewChain& chain = manager->View(v);
    if (chain.scene == nullptr || chain.scene->mainCamera == nullptr) continue;
    const float planes[3][2] = {{chain.scene->mainCamera->nearDistance, chain.scene->mainCamera->farDistance},
                                {GraphicsManagerComponent::kEarlyNear, GraphicsManagerComponent::kEarlyFar},
                                {GraphicsManagerComponent::kLateNear, GraphicsManagerComponent::kLateFar}};
    for (const auto& plane : planes) {
      RenderCamera probe;
      probe.CopyFrom(*chain.scene->mainCamera);
      probe.nearDistance = plane[0];
      probe.farDistance = plane[1];
      probe.dirty = RenderCamera::kDirtyAll;
      const oMatrix44 inverse = probe.GetViewProjection().Inverse();
      bool same = true;
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) same = same && inverse.Row(r).Lane(c) == clip[r * 4 + c];
      }
      matched = matched || same;
    }
  }
  EXPECT_TRUE(matched) << clip[10] << " " << clip[11] << " " << clip[14] << " " << clip[15];
  // The screenshot key with a scale of 2 at anti-aliasing level 1: the next
  // two updates arm and configure the controller, then 2 x 2 tiles of two
  // sub-frames each render one a frame with view 0's camera shifted (and put
  // back after the frame), each stored from view 0's GUI pass; the last one
  // writes one BMP of twice the display's size into the output folder and
  // the state goes back to 0 with nothing reported active.
  // On the recording device the capture service filters with the built-in
  // maker's filter of kind 0, the hybrid spherical-harmonics one.
  EXPECT_NE(dynamic_cast<HighDynamicRange::SHEnvmapFilter*>(manager->EnvmapCaptureFilter()), nullptr);
  ASSERT_NE(manager->HighResCapture(), nullptr);
  EXPECT_FALSE(manager->IsHighResCaptureActive());
  RenderCamera* frameCamera = manager->View(0).scene->mainCamera;
  ASSERT_NE(frameCamera, nullptr);
  const float shiftX = frameCamera->shiftX;
  CaptureSettings settings;
  settings.values[0] = 2;
  settings.values[1] = 1;
  manager->SetCaptureSettings(settings);
  uint32_t screenshotKey = GraphicsManagerComponent::kDebugActions;
  for (uint32_t a = 0; a < GraphicsManagerComponent::kDebugActions; ++a) {
    if (std::string(GraphicsManagerComponent::kDebugActionNames[a]) == "TakeHighResScreenshot") screenshotKey = a;
  }
  ASSERT_LT(screenshotKey, GraphicsManagerComponent::kDebugActions);
  InputControl* key = manager->DebugAction(screenshotKey).Record();
  ASSERT_NE(key, nullptr);
  key->presses = 1;
  manager->HandleDebugActions();
  key->presses = 0;
  ASSERT_EQ(manager->CaptureState(), 1u);
  std::vector<uint32_t> states;
  bool sawActive = false;
  for (int frame = 0; frame < 30 && (states.empty() || states.back() != 0); ++frame) {
    app_->UpdateFrame(1.0 / 60.0);
    states.push_back(manager->CaptureState());
    sawActive = sawActive || manager->IsHighResCaptureActive();
    EXPECT_EQ(frameCamera->shiftX, shiftX) << frame;
  }
  EXPECT_EQ(states, (std::vector<uint32_t>{2, 3, 3, 3, 3, 3, 3, 3, 3, 0}));
  EXPECT_TRUE(sawActive);
  EXPECT_FALSE(manager->IsHighResCaptureRunning());
  EXPECT_FALSE(manager->IsHighResCaptureActive());
  EXPECT_FALSE(manager->HighResCapture()->IsCaptureActive());
  EXPECT_FALSE(manager->HighResCapture()->Recording());
  {
    const std::string image = manager->HighResCapture()->LastImageName().Text();
    EXPECT_EQ(std::filesystem::path(image).parent_path(), std::filesystem::path(folder_).parent_path());
    EXPECT_EQ(std::filesystem::path(image).filename().string().rfind("HighResScreenShot_", 0), 0u) << image;
    const std::string bmp = ReadWholeFile(image);
    ASSERT_GE(bmp.size(), 54u) << image;
    const auto u32 = [&bmp](size_t at) {
      uint32_t v = 0;
      std::memcpy(&v, bmp.data() + at, 4);
      return v;
    };
    const uint32_t w = manager->DisplayWidth() * 2, h = manager->DisplayHeight() * 2;
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32(18), w);
    EXPECT_EQ(u32(22), h);
    EXPECT_EQ(bmp.size(), size_t{h} * (3 * w + w % 4) + 54);
  }
  // The root's body-texture work queue runs from the graphics manager's
  // frame: a committed batch is stepped (and, being empty, finished).
  auto* textureQueue = static_cast<ITextureWorkQueue*>(root->LookupInterface(InterfaceIdFor<ITextureWorkQueue>()));
  ASSERT_NE(textureQueue, nullptr);
  AstroTileBatch* batch = textureQueue->CreateWorkItem();
  batch->Commit();
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_TRUE(batch->IsFinished());
  batch->Release();
  // The effect stack made with the pipeline blends the base state, taken
  // from the configuration's selected HDR block, into view 0's HDR node
  // each frame; a state pushed on layer 1 for view 0 with weight 0.5 and
  // flag 1 moves the exposure half way to its own, and its removal takes
  // the node back to the base.
  // The full-screen effect binding made with the pipeline holds its effect
  // and its grain texture.
  ASSERT_NE(manager->FullscreenParams(), nullptr);
  EXPECT_NE(manager->FullscreenParams()->Effect(), nullptr);
  EXPECT_NE(manager->FullscreenParams()->GrainTexture(), nullptr);
  HighDynamicRange::EffectBlendingStack* stack = manager->GetEffectBlendingStack();
  ASSERT_NE(stack, nullptr);
  const HighDynamicRange::EffectState& base = manager->BaseEffectState();
  const LightData* configuration = manager->Configuration();
  ASSERT_NE(configuration, nullptr);
  const HdrSettings& block = configuration->useReference ? configuration->hdrNodeReference : configuration->hdrNode;
  EXPECT_EQ(base.exposure, block.manualExposure);
  EXPECT_EQ(base.filmic[6], block.toneCurve.linearWhite);
  EXPECT_EQ(base.gradingAmount, 1.0f);
  for (uint32_t entry = 0; entry < stack->Entries(); ++entry) {
    EXPECT_EQ(std::memcmp(&stack->Blended(entry), &base, sizeof base), 0) << entry;
  }
  EXPECT_EQ(hdr->values.manualExposure, base.exposure);
  EXPECT_FLOAT_EQ(hdr->Stage().settings.colourAdjust[1], base.gamma + features->GetViewValue(0));
  HighDynamicRange::EffectState nebula = base;
  nebula.groupFlags[0] = nebula.groupFlags[2] = nebula.groupFlags[3] = nebula.groupFlags[4] = 0;
  nebula.exposure = base.exposure + 2.0f;
  nebula.weight = 0.5f;
  stack->Push(1, &nebula, 0);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_FLOAT_EQ(hdr->values.manualExposure, base.exposure + 1.0f);
  EXPECT_EQ(stack->Blended(1).exposure, base.exposure) << "view 2's entry keeps the base";
  stack->Remove(1, &nebula, 0);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(hdr->values.manualExposure, base.exposure);
  // The frames' time moved the UV scroll and the HDR node's read-back ring.
  ASSERT_NE(manager->GlobalParams(), nullptr);
  EXPECT_GT(manager->GlobalParams()->ScrollTime(), 0.0f);
  EXPECT_GT(hdr->FrameTimeDelta(), 0.0f);
  EXPECT_EQ(hdr->RingFilled(), 3u);
  // Each node after the nodes it reads: the scene, the HDR node, the
  // presentation node over the back buffer.
  RenderPipeline* pipeline = manager->Pipeline();
  ASSERT_NE(pipeline, nullptr);
  RenderNode* rootNode = nullptr;
  o3dSurface* rootSurface = nullptr;
  pipeline->GetRoot(&rootNode, &rootSurface);
  EXPECT_EQ(rootNode, presentation);
  EXPECT_EQ(rootSurface, backBuffer);
  // Every node runs once, after each node it reads or waits for; view 0's
  // chain is among them in its order.
  const oArray<RenderNode*>& ordered = pipeline->Graph().ordered;
  std::map<const RenderNode*, int32_t> at;
  for (uint32_t i = 0; i < ordered.Count(); ++i) {
    EXPECT_TRUE(at.emplace(ordered[i], static_cast<int32_t>(i)).second) << "node " << i << " twice";
  }
  for (uint32_t i = 0; i < ordered.Count(); ++i) {
    const RenderNode* node = ordered[i];
    for (const RenderNodePort& port : node->inputPorts) {
      for (uint32_t c = 0; c < port.Count(); ++c) {
        if (port[c].node != nullptr) {
          EXPECT_LT(at.at(port[c].node), at.at(node)) << i;
        }
      }
    }
    for (uint32_t d = 0; d < node->dependencies.Count(); ++d) {
      EXPECT_LT(at.at(node->dependencies[d]), at.at(node)) << i;
    }
  }
  const SceneViewChain& view0 = manager->View(0);
  const RenderNode* const chain[] = {
      view0.deferredBuffer, view0.deferredShading->LightingNode(), view0.mainView, view0.mainRestore, hdr, view0.gui,
      presentation};
  for (size_t k = 0; k + 1 < std::size(chain); ++k) {
    ASSERT_EQ(at.count(chain[k]), 1u) << k;
    EXPECT_LT(at.at(chain[k]), at.at(chain[k + 1])) << k;
  }
  EXPECT_EQ(manager->NodesRunLastFrame(), ordered.Count());
  // The projectile batch runs before MainView 0; its draws run once a
  // frame, in the order added, at the render size; one that leaves while
  // it draws is not run again.
  auto* projectiles = dynamic_cast<ProjectileBatchNode*>(manager->GetProjectileBatch());
  ASSERT_NE(projectiles, nullptr);
  ASSERT_EQ(at.count(projectiles), 1u);
  EXPECT_LT(at.at(projectiles), at.at(view0.mainView));
  ProjectileDrawLog draws;
  ProjectileDraw first(&draws, 'a', false), leaving(&draws, 'b', true), last(&draws, 'c', false);
  for (ProjectileDraw* draw : {&first, &leaving, &first, &last}) projectiles->AddCallback(draw);
  app_->UpdateFrame(1.0 / 60.0);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(draws.order, "abcac");
  EXPECT_EQ(draws.width, manager->RenderWidth());
  EXPECT_EQ(draws.height, manager->RenderHeight());
  projectiles->RemoveCallback(&first);
  projectiles->RemoveCallback(&last);

  // The presented image is the HDR node's input (MainRestore's output,
  // drawn on MainView's target) after the copies and the conversion into
  // the back buffer's format. No light draws here: the lit image is the
  // G-buffer's cleared accumulation target, given a known colour for one
  // frame.
  // The HDR nodes tone-map for real (their processors measured the frames
  // above); with manual exposure 0 and no threshold (the configuration
  // gives 1 and 0.05), operator 0 (the linear technique),
  // gamma 1 and no vignette their output is their picture (the bloom node
  // they read gives black: the scene lies below the bloom level's
  // MinThreshold), so the colours below come through the tone-map pass
  // unchanged.
  // The exposure, operator and gamma come from an effect state over the
  // base on both entries of the stack (the views' own gamma value is 0).
  const auto passThrough = [](HDREffectNode* node) {
    if (node == nullptr) return;
    node->values.exposureType = 0;
    node->values.exposureThreshold = 0.0f;
    node->Stage().settings.vignetteEnable = 0;
  };
  for (uint32_t v = 0; v < 3; ++v) passThrough(features->HdrNode(v));
  ASSERT_EQ(features->GetViewValue(0), 0.0f);
  passThroughState_ = manager->BaseEffectState();
  passThroughState_.SetGroupFlag(0, 0);
  passThroughState_.SetGroupFlag(2, 0);
  passThroughState_.SetGroupFlag(3, 0);
  passThroughState_.SetGroupFlag(4, 0);
  passThroughState_.toneMapOperator = 0;
  passThroughState_.exposure = 0.0f;
  passThroughState_.gamma = 1.0f;
  for (uint32_t view : {0u, 2u}) manager->GetEffectBlendingStack()->Push(1, &passThroughState_, view);
  ASSERT_EQ(InputOfPort(hdr, HDREffectNode::kBloomInput), features->GetBloomNode(0));
  RenderView* gbuffer = view0.deferredBuffer;
  for (auto& colour : gbuffer->clearColourFloats) {
    const float scene[4] = {7.0f / 255.0f, 10.0f / 255.0f, 28.0f / 255.0f, 1.0f};
    std::memcpy(colour, scene, sizeof(scene));
  }
  app_->UpdateFrame(1.0 / 60.0);
  const RenderTargetRecord& restoreTarget = view0.mainRestore->targets[0];
  o3dTexture* picture = restoreTarget.resolveTexture != nullptr ? restoreTarget.resolveTexture : restoreTarget.texture;
  ASSERT_NE(picture, nullptr);
  o3dSurface* pictureSurface = picture->GetSurface(0, 0);
  ASSERT_NE(pictureSurface, nullptr);
  ASSERT_EQ(pictureSurface->Format(), static_cast<uint32_t>(o3dFormat_R16G16B16A16f_In16));
  ASSERT_EQ(pictureSurface->Width(), 320u);
  const uint32_t points[3][2] = {{0, 0}, {160, 90}, {319, 179}};
  for (const auto& point : points) {
    const o3dLockedRect locked = pictureSurface->Lock(nullptr, 0);
    ASSERT_NE(locked.bits, nullptr);
    const auto* texel =
        reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.bits) + size_t{point[1]} * locked.pitch) +
        4 * point[0];
    const Rgb expected{Unorm8(texel[0]), Unorm8(texel[1]), Unorm8(texel[2])};
    pictureSurface->Unlock();
    EXPECT_EQ(PixelOf(backBuffer, point[0], point[1]), expected) << point[0] << "," << point[1];
    EXPECT_EQ(expected, (Rgb{7, 10, 28}));
  }
  pictureSurface->Release();
  // The bloom, scene blur and depth analysis of view 0 are the real passes
  // on the client's device: the bloom's levels for its method at the
  // 320 x 180 view (a quarter: 80 x 45, and no smaller while a side is
  // 64 or less), the blur's 180-pixel targets, and the depth analysis
  // reading the G-buffer, past its first two frames.
  BloomEffectNode* bloom = features->GetBloomNode(0);
  ASSERT_NE(bloom, nullptr);
  ASSERT_NE(bloom->Effect(), nullptr);
  ASSERT_NE(bloom->Method(), BloomEffectNode::kOff) << "the preset's bloom level draws";
  for (uint32_t i = 0; i < bloom->Chain().LevelCount(); ++i) {
    ASSERT_NE(bloom->Level(i), nullptr) << i;
    EXPECT_EQ(bloom->Level(i)->Width(), 80u) << i;
    EXPECT_EQ(bloom->Level(i)->Height(), 45u) << i;
  }
  EXPECT_EQ(bloom->configured.width, 80u);
  EXPECT_EQ(bloom->configured.height, 45u);
  SceneBlurNode* blur = features->GetBlurNode(0);
  ASSERT_NE(blur, nullptr);
  ASSERT_NE(blur->Effect(), nullptr);
  ASSERT_NE(blur->BlurTargetB(), nullptr);
  EXPECT_EQ(blur->BlurTargetB()->Width(), 320u);
  EXPECT_EQ(blur->BlurTargetB()->Height(), 180u);
  // So are the anti-aliasing nodes: FXAA (the options' mode, drawing every
  // frame above), MLAA with its two edge targets at the view's size, and
  // SMAA.
  FXAAEffectNode* fxaa = features->FxaaNode(0);
  ASSERT_NE(fxaa, nullptr);
  ASSERT_NE(fxaa->Binding()->Effect(), nullptr);
  EXPECT_EQ(manager->View(0).finalOutput, fxaa);
  MLAAEffectNode* mlaa = features->MlaaNode(0);
  ASSERT_NE(mlaa, nullptr);
  ASSERT_NE(mlaa->Binding()->Effect(), nullptr);
  ASSERT_NE(mlaa->EdgeTextureA(), nullptr);
  EXPECT_EQ(mlaa->EdgeTextureA()->Width(), 320u);
  EXPECT_EQ(mlaa->EdgeTextureB()->Height(), 180u);
  // SMAA: its edge and weight targets at the view's size, over the binding
  // the views share with its two tables.
  SMAAEffectNode* smaa = features->SmaaNode(0);
  ASSERT_NE(smaa, nullptr);
  ASSERT_NE(smaa->Binding()->Effect(), nullptr);
  ASSERT_NE(smaa->Binding()->AreaTexture(), nullptr);
  ASSERT_NE(smaa->Binding()->SearchTexture(), nullptr);
  ASSERT_NE(smaa->EdgeTexture(), nullptr);
  EXPECT_EQ(smaa->EdgeTexture()->Width(), 320u);
  EXPECT_EQ(smaa->WeightTexture()->Height(), 180u);
  // The ambient occlusion: its targets at the view's size over its
  // resolution, charged to video memory, and a history from the frames run.
  SSAOEffectNode* ssao = features->GetSsaoNode(0);
  ASSERT_NE(ssao, nullptr);
  ASSERT_NE(ssao->Parameters()->Effect(), nullptr);
  ASSERT_NE(ssao->CurrentOcclusion(), nullptr);
  EXPECT_EQ(ssao->CurrentOcclusion()->Width(), 320u >> ssao->BuiltResolution());
  EXPECT_EQ(ssao->CurrentDepth()->Height(), 180u >> ssao->BuiltResolution());
  EXPECT_GT(ssao->TargetMemory(), 0u);
  EXPECT_EQ(features->SsaoCharge(0).Amount(), ssao->TargetMemory());
  EXPECT_GT(ssao->HistoryCount(), 0u);
  DepthAnalysisNode* depth = manager->GetDepthDownsampleLink()->Node();
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->Effect(), nullptr);
  ASSERT_FALSE(depth->Levels().empty());
  EXPECT_EQ(depth->Levels()[0].width, 320u);
  EXPECT_EQ(depth->Levels()[0].height, 180u);
  EXPECT_EQ(InputOfPort(depth, DepthAnalysisNode::kDepthInput), view0.deferredBuffer);
  EXPECT_GE(depth->Slots().ReadIndex(), 0) << "it rendered in the frames above";
  EXPECT_EQ(manager->GetViewCount(), 3) << "view 0's scene, its GUI scene and the far-layer scene";
  // The far layer draws at the side-pass size into the far-layer node, whose
  // copy of it MainView reads.
  RenderNode* farLayer = manager->GetFarLayerNode();
  ASSERT_NE(farLayer, nullptr);
  EXPECT_EQ(InputOfPort(farLayer, SceneColourCopyNode::kSceneInput), manager->FarLayerView());
  EXPECT_TRUE(manager->Pipeline()->HasNodeInput(farLayer, view0.mainView));
  const RenderTargetHolder* farCopy = static_cast<SceneColourCopyNode*>(farLayer)->CopyTarget();
  ASSERT_NE(farCopy, nullptr) << "the far-layer node copied in the frames above";
  EXPECT_EQ(farCopy->Texture()->Width(), GraphicsManagerComponent::kStartAuxSize);
  EXPECT_EQ(farCopy->Texture()->Format(), o3dFormat_B8G8R8A8un_In8);
  // The UI's off-screen movies are drawn in the UI render node before
  // MainView; the root's UI holds the node.
  UIRenderNode* uiNode = manager->GetUiRenderNode();
  ASSERT_NE(uiNode, nullptr);
  EXPECT_TRUE(manager->Pipeline()->HasNodeInput(uiNode, view0.mainView));
  auto* ui = static_cast<IUserInterface*>(root->LookupInterface(InterfaceIdFor<IUserInterface>()));
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(static_cast<UserInterfaceServices*>(ui)->RenderNode(), uiNode);
  // Its own target is at the render size, in its own format; in its pass
  // it draws the menu background of the frame once a picture is published
  // under the movie's name.
  ASSERT_NE(uiNode->targets[0].texture, nullptr);
  EXPECT_EQ(uiNode->targets[0].texture->Width(), 320u);
  EXPECT_EQ(uiNode->targets[0].texture->Height(), 180u);
  EXPECT_EQ(uiNode->targets[0].texture->Format(), UIRenderNode::kTargetFormat);
  {
    // The client here runs no movies: a draw of its own, submitted as the
    // UI's background scroll does before each frame.
    UINamedResourceRegistry pictures;
    UIMenuBackgroundDraw draw(&pictures);
    const oSymbol pictureName(UIMenuBackgroundDraw::kPictureName);
    const float offsets[4] = {0.5f, 0.0f, 0.0f, 0.25f};
    manager->SubmitMenuBackgroundDraw(&draw, offsets);
    app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(uiNode->BackgroundQuadsDrawn(), 0u) << "no picture: nothing drawn";
    o3dTexture* backdrop = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1, 0, "MenuBackgroundPicture");
    ASSERT_NE(backdrop, nullptr);
    pictures.Publish(pictureName, backdrop);
    manager->SubmitMenuBackgroundDraw(&draw, offsets);
    app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(uiNode->BackgroundQuadsDrawn(), 2u + 2u) << "two columns, then two rows";
    app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(uiNode->BackgroundQuadsDrawn(), 0u) << "each submission serves one frame";
    pictures.Withdraw(pictureName);
    backdrop->Release();
  }
  // Before MainView draws, its binders hand it the lighting's normals
  // (target 3) and the half-size pass's target.
  const RenderNode* lighting = view0.deferredShading->LightingNode();
  ASSERT_NE(view0.normalsBinder, nullptr);
  ASSERT_NE(view0.reducedSizeBinder, nullptr);
  EXPECT_NE(view0.normalsBinder->Bound(0), nullptr);
  // Target 3 of the lighting set: what its lighting node reads at input 5.
  const RenderNodeConnection normals = lighting->GetSingleInput(SceneNormalsTextureBinder::kNormalsSlot + 2);
  ASSERT_NE(normals.node, nullptr);
  EXPECT_EQ(normals.node, static_cast<RenderNode*>(view0.deferredRestore)) << "through the restore";
  EXPECT_EQ(view0.normalsBinder->Bound(0), normals.node->targets[normals.nodeKey].texture);
  EXPECT_NE(view0.reducedSizeBinder->Bound(), nullptr);
  EXPECT_EQ(view0.reducedSizeBinder->Bound(), view0.reducedSize->targets[0].texture);

  // The auxiliary output: made by the first frame, read before view 0's
  // MainView; with a capture asked for, the Aux view runs and the node
  // keeps a copy of its final output in a texture of its own.
  SceneColourCopyNode* auxOutput = manager->AuxOutputNode();
  ASSERT_NE(auxOutput, nullptr);
  EXPECT_TRUE(manager->IsAuxOutputBuilt());
  EXPECT_EQ(at.count(auxOutput), 1u);
  EXPECT_LT(at.at(auxOutput), at.at(view0.mainView));
  EXPECT_FALSE(manager->IsCaptureRequested());
  manager->SetCaptureRequested(true);
  EXPECT_TRUE(manager->IsCaptureRequested());
  const float auxColour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  for (auto& colour : manager->View(2).deferredBuffer->clearColourFloats) {
    std::memcpy(colour, auxColour, sizeof(auxColour));
  }
  app_->UpdateFrame(1.0 / 60.0);
  app_->UpdateFrame(1.0 / 60.0);
  o3dTexture* copy = auxOutput->GetCopyTexture();
  ASSERT_NE(copy, nullptr);
  o3dSurface* copySurface = copy->GetSurface(0, 0);
  ASSERT_NE(copySurface, nullptr);
  EXPECT_EQ(copySurface->Width(), manager->GetAuxWidth());
  EXPECT_EQ(copySurface->Height(), manager->GetAuxHeight());
  o3dTexture* auxFinal = features->HdrNode(2)->targets[0].texture;
  ASSERT_NE(auxFinal, nullptr);
  EXPECT_EQ(copySurface->Format(), auxFinal->Format()) << "the copy keeps the format of what it copies";
  EXPECT_EQ(PixelOf(copySurface, copySurface->Width() / 2, copySurface->Height() / 2), (Rgb{0, 255, 0}));
  copySurface->Release();
  // A size change gives the copy up until the next draw makes it anew.
  auxOutput->SetTargetSize(manager->GetAuxWidth(), manager->GetAuxHeight(), o3dFormat_R16G16B16A16f_In16, 0);
  EXPECT_EQ(auxOutput->GetCopyTexture(), nullptr);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_NE(auxOutput->GetCopyTexture(), nullptr);
  manager->SetCaptureRequested(false);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_FALSE(manager->View(2).mainView->active);

  // Stereo side by side: view 1 is made and linked, and the combine node
  // places view 0's picture in the left half and view 1's in the right.
  features->SetStereoMode(2);
  app_->UpdateFrame(1.0 / 60.0);
  const SceneViewChain& view1 = manager->View(1);
  ASSERT_TRUE(view1.linked);
  ASSERT_EQ(InputOfPort(features->StereoOutput(), 3), view1.finalOutput);
  // The rebuilt chains gave both eyes' nodes the configuration's values.
  passThrough(features->HdrNode(0));
  passThrough(features->HdrNode(1));
  const float eyeColours[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
  for (int eye = 0; eye < 2; ++eye) {
    for (auto& colour : manager->View(eye).deferredBuffer->clearColourFloats) {
      std::memcpy(colour, eyeColours[eye], sizeof(eyeColours[eye]));
    }
  }
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(PixelOf(backBuffer, 0, 90), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelOf(backBuffer, 159, 90), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelOf(backBuffer, 160, 90), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelOf(backBuffer, 319, 179), (Rgb{0, 0, 255}));
  EXPECT_EQ(manager->GetViewCount(), 5) << "both eyes' scenes and GUI scenes, and the far-layer scene";
  // The "DumpRenderPipeline" action: the next frame writes the registered
  // passes of both eyes into one new dump folder, each pass's targets once.
  manager->RequestPipelineDump();
  app_->UpdateFrame(1.0 / 60.0);
  std::vector<std::string> dumps, files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    if (entry.path().filename().string().rfind("PipelineDump_", 0) == 0) dumps.push_back(entry.path().string());
  }
  ASSERT_EQ(dumps.size(), 1u) << Log();
  for (const auto& entry : std::filesystem::directory_iterator(dumps[0])) {
    files.push_back(entry.path().filename().string());
  }
  const auto has = [&files](const std::string& part) {
    return std::count_if(files.begin(), files.end(),
                         [&part](const std::string& f) { return f.find(part) != std::string::npos; });
  };
  EXPECT_EQ(has("_Primary_MainView_Target0.hdr"), 1);
  EXPECT_EQ(has("_Secondary_MainView_Target0.hdr"), 1);
  EXPECT_EQ(has("_Primary_DeferredShading_0."), 1);
  EXPECT_EQ(has("_Secondary_HDR_Target0."), 1);
  EXPECT_EQ(has("_Primary_GUI_Target0."), 1);
  EXPECT_EQ(has("_Aux_"), 0) << "the Aux view is not dumped";
  // Nothing more on the frame after.
  const size_t written = files.size();
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(static_cast<size_t>(
                std::distance(std::filesystem::directory_iterator(dumps[0]), std::filesystem::directory_iterator())),
            written);

  features->SetStereoMode(0);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_FALSE(view1.linked);

  // Presenting: every frame went through the component's hook; a display
  // that composes the frames itself takes both eyes' images in HMD stereo,
  // but only with the device's own present parameters.
  EXPECT_GE(manager->FramesPresented(), static_cast<uint32_t>(manager->FramesRendered() - 1));
  {
    shmd::ClearScript();
    HmdDevice hmd;
    ASSERT_TRUE(hmd.Create(shmd::kKindDK2, 2));
    ASSERT_TRUE(hmd.ConfigureRendering({1920, 1080, true}));
    manager->SetHmdDevice(&hmd);
    const o3dPresentRecord record{nullptr, nullptr, swapChain, nullptr};
    o3dDisplayDesc other = device->GetRequestedDesc();
    other.width += 1;
    o3dDisplayDesc noSync = device->GetRequestedDesc();
    noSync.vsync = 0;
    noSync.presentInterval = 3;
    o3dDisplayDesc syncZero = device->GetRequestedDesc();
    syncZero.vsync = 1;
    syncZero.presentInterval = 0;
    struct Case {
      const char* name;
      int32_t stereo;
      o3dDisplayDesc parameters;
      bool toHmd;
      uint32_t interval;
    };
    const Case cases[] = {
        {"mono", 0, device->GetRequestedDesc(), false, o3dSyncInterval(device->GetRequestedDesc())},
        {"HMD stereo, the device's parameters", 3, device->GetRequestedDesc(), true, 0},
        {"HMD stereo, other parameters", 3, other, false, o3dSyncInterval(other)},
        {"no vertical sync: interval 0", 0, noSync, false, 0},
        {"vertical sync, interval byte 0: 1", 0, syncZero, false, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      manager->SetStereoMode(c.stereo, 1);
      const uint32_t presents = swapChain->PresentCount(), toHmd = manager->FramesPresentedToHmd();
      manager->PresentFrame(c.parameters, record);
      EXPECT_EQ(manager->FramesPresentedToHmd(), toHmd + (c.toHmd ? 1 : 0));
      EXPECT_EQ(swapChain->PresentCount(), presents + (c.toHmd ? 0 : 1));
      if (!c.toHmd) {
        EXPECT_EQ(swapChain->LastSyncInterval(), c.interval);
      }
    }
    // In HMD stereo an eye's size comes from the display's recommended eye
    // sizes scaled to half the back buffer, as the device grants it.
    manager->SetStereoMode(3, 1);
    const HmdDevice::TextureSizes sizes = hmd.GetFovTextureSizes(1.0f);
    const EyeRenderSize expected =
        HmdEyeRenderSize(std::max(sizes.width[0], sizes.width[1]), std::max(sizes.height[0], sizes.height[1]),
                         hmd.GetConstants().width, backBuffer->Width());
    ASSERT_NE(expected.width, 0u);
    uint32_t eyeWidth = 0, eyeHeight = 0;
    manager->GetEyeSize(&eyeWidth, &eyeHeight);
    EXPECT_EQ(eyeWidth, expected.width);
    EXPECT_EQ(eyeHeight, expected.height);
    EXPECT_GE(manager->ResolutionScale(), 1.0f);
    manager->SetStereoMode(0, 0);
    manager->SetHmdDevice(nullptr);
  }

  // The frame line of one whole frame.
  const std::string line = manager->LastFrameLine().Text();
  EXPECT_EQ(line.rfind("Render: frame ", 0), 0u) << line;
  EXPECT_NE(line.find(", 1 present"), std::string::npos) << line;
  EXPECT_NE(line.find(" screen passes), "), std::string::npos) << line;
  EXPECT_NE(Log().find("Render: frame "), std::string::npos);
  EXPECT_NE(Log().find("HDR: view 0 luminance avg "), std::string::npos) << "with the frame line";

  // The root goes before the device (the manager with it): its teardown
  // takes the pipeline down while the device is still there, and the
  // device's going finds nothing left.
  app_->FinishRun();
  running_ = false;
  EXPECT_NE(Log().find("Graphics manager: pipeline torn down"), std::string::npos);
  EXPECT_EQ(Log().find("Graphics manager: pipeline released with the device"), std::string::npos);
  app_->ShutDown();
  initialised_ = false;
  EXPECT_NE(Log().find("Application shutting down"), std::string::npos);
  // No object of the recording device outlived the teardown.
  const std::string log = Log();
  const size_t calls = log.find("Graphics device calls: ");
  ASSERT_NE(calls, std::string::npos);
  const std::string summary = log.substr(calls, log.find('\n', calls) - calls);
  EXPECT_NE(summary.find(" live=0"), std::string::npos) << summary;
}

// The settings screens find the display set-up through their object: the
// stand-in monitor's mode, the detection due while no graphics options were
// saved, and a change applied to the device at once.
TEST_F(ClientGraphicsManagerTest, TheScreensDisplaySetUpShowsTheMonitorAndAppliesToTheDevice) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  // What a component's lookup (and so an activity's) answers.
  auto* display = static_cast<IDisplaySettings*>(root->ProvideInterface(InterfaceIdFor<IDisplaySettings>()));
  ASSERT_NE(display, nullptr);

  const std::vector<DisplayOutputMode> modes = display->GetOutputModes();
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].width, 320u);
  EXPECT_EQ(modes[0].height, 180u);
  EXPECT_FALSE(modes[0].skipped);
  const std::vector<DisplayAdapterEntry> displays = display->GetDisplayList();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_FALSE(displays[0].name.IsEmpty());
  EXPECT_TRUE(display->IsSettingsDetectionPending());  // no graphics options saved in this folder yet

  DisplayModeConfiguration configuration = display->GetDisplayConfiguration();
  EXPECT_EQ(configuration.fullScreen, 0u);
  ASSERT_TRUE(configuration.vsync);
  configuration.fullScreen = 2;
  configuration.vsync = false;
  display->SetDisplayConfiguration(configuration);
  ASSERT_TRUE(display->ApplyDisplayConfiguration());
  EXPECT_EQ(app_->Graphics()->Device()->GetRequestedDesc().vsync, 0u);
  EXPECT_EQ(app_->Graphics()->Device()->GetRequestedDesc().windowed, 1u);  // borderless runs in a window
  EXPECT_EQ(app_->Graphics()->CurrentSettings().fullScreen, 2);
  EXPECT_EQ(display->GetDisplayConfiguration().fullScreen, 2u);
  EXPECT_EQ(app_->Graphics()->Device()->GetBackBufferSurface()->Width(), 320u);
}

// The menu background as the running client draws it: the stand-in UI's
// "MenuBackground" movie loads at its own size (1920 x 1080 scaled to the
// 320 x 180 monitor), the UI render node draws it off-screen into a target
// it made for it, and that target, published under the movie's name, is the
// picture the node's own pass draws the menu background with.
TEST_F(ClientGraphicsManagerTest, TheRunningPipelineDrawsTheMenuBackgroundMoviesPicture) {
  LayOutSets(folder_, true);
  for (const char* path : {STANDIN_UI_OVERLAY, STANDIN_UI_TEXTURES}) {
    const std::string bytes = ReadWholeFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    test_support::WriteWholeFile(folder_ + std::filesystem::path(path).filename().string(), bytes);
  }
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* graphics = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(graphics, nullptr);
  auto* ui = static_cast<UserInterfaceServices*>(
      static_cast<IUserInterface*>(root->LookupInterface(InterfaceIdFor<IUserInterface>())));
  ASSERT_NE(ui, nullptr);
  UIRenderNode* node = graphics->GetUiRenderNode();
  ASSERT_NE(node, nullptr);
  // Frames until the node's pass has drawn the background (a hang guard of
  // ten seconds of frames).
  for (int i = 0; i < 600 && node->BackgroundQuadsDrawn() == 0; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_GT(node->BackgroundQuadsDrawn(), 0u) << Log();
  ASSERT_NE(ui->Manager(), nullptr);
  UIMovieInterface* movie = ui->Manager()->Find(UserInterfaceServices::kMenuBackground);
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->IsLoaded());
  EXPECT_TRUE(ui->Manager()->IsInRenderSide(movie));
  o3dTexture* target = node->TargetOf(movie->View());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Width(), 320u);
  EXPECT_EQ(target->Height(), 180u);
  EXPECT_EQ(target->Format(), UIRenderNode::kTargetFormat);
  EXPECT_EQ(ui->Manager()->NamedResources().TextureOf(oSymbol(UserInterfaceServices::kMenuBackground)), target);
  ASSERT_NE(ui->Companion(), nullptr);
  o3dTexture* picture = ui->Companion()->AcquirePicture();
  EXPECT_EQ(picture, target);
  if (picture != nullptr) picture->Release();
  // The movie's dark field (#081018) in its target and, drawn in the node's
  // pass, in the node's own target.
  const Rgb field{0x08, 0x10, 0x18};
  o3dSurface* movieSurface = target->GetSurface(0, 0);
  ASSERT_NE(movieSurface, nullptr);
  EXPECT_EQ(PixelOf(movieSurface, 160, 90), field);
  movieSurface->Release();
  ASSERT_NE(node->targets[0].texture, nullptr);
  o3dSurface* nodeSurface = node->targets[0].texture->GetSurface(0, 0);
  ASSERT_NE(nodeSurface, nullptr);
  for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{10, 10}, {160, 90}, {300, 170}}) {
    EXPECT_EQ(PixelOf(nodeSurface, x, y), field) << x << ", " << y;
  }
  nodeSurface->Release();
  // The node goes with the root (the manager with it) before the device,
  // and the UI lets go of the movie's target: no device object outlives
  // the run.
  app_->FinishRun();
  running_ = false;
  app_->ShutDown();
  initialised_ = false;
  const std::string log = Log();
  const size_t calls = log.find("Graphics device calls: ");
  ASSERT_NE(calls, std::string::npos) << log;
  const std::string summary = log.substr(calls, log.find('\n', calls) - calls);
  EXPECT_NE(summary.find(" live=0"), std::string::npos) << summary;
}

// The client draws its open movies into the frame it presents itself. A
// movie drawn at its own size is drawn off-screen into its target, which the
// UI lays over the frame in the pass that draws the UI's screen layer; a
// movie shown at the display's size is on the kit's screen layer while it is
// open, its advances capture its frame, and that pass's layer drawing draws
// it. The stand-in "MouseCursor" (shown while the hardware cursor is off) is
// drawn unscaled at the display's size: a white arrow whose tip is at pixel
// (960, 540), on a 1280 x 720 monitor here.
TEST_F(ClientGraphicsManagerTest, AnOpenScreenMovieIsDrawnIntoThePresentedFrame) {
  LayOutSets(folder_, true);
  test_support::WriteWholeFile(folder_ + "AppConfigLocal.xml",
                               "<AppConfig><Resources><BaseOverlay>StandInBase</BaseOverlay></Resources>"
                               "<Display><StandInMonitor>1280x720</StandInMonitor></Display></AppConfig>");
  for (const char* path : {STANDIN_UI_OVERLAY, STANDIN_UI_TEXTURES}) {
    const std::string bytes = ReadWholeFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    test_support::WriteWholeFile(folder_ + std::filesystem::path(path).filename().string(), bytes);
  }
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* ui = static_cast<UserInterfaceServices*>(
      static_cast<IUserInterface*>(root->LookupInterface(InterfaceIdFor<IUserInterface>())));
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(ui->Manager(), nullptr);
  o3dSurface* backBuffer = app_->Graphics()->Device()->GetBackBufferSurface();
  ASSERT_NE(backBuffer, nullptr);
  ASSERT_EQ(backBuffer->Width(), 1280u);
  // The title's movies are drawn at their own size, off-screen into their
  // targets, which the UI lays over the frame: frames until the menu
  // background and the menu are shown (a hang guard of ten seconds of
  // frames), then the frame drawn with them shows the background movie's
  // dark field (#081018) where no other movie draws.
  ScaleformManager* manager = ui->Manager();
  auto shown = [&](const char* name) {
    UIMovieInterface* movie = manager->Find(name);
    const std::vector<UIMovieView*> views = manager->ShownOffscreenViews();
    return movie != nullptr && std::find(views.begin(), views.end(), movie->View()) != views.end();
  };
  for (int i = 0; i < 600 && !(shown(UserInterfaceServices::kMenuBackground) && shown("BasicMenu")); ++i) {
    app_->UpdateFrame(1.0 / 60.0);
  }
  ASSERT_TRUE(shown(UserInterfaceServices::kMenuBackground) && shown("BasicMenu")) << Log();
  app_->UpdateFrame(1.0 / 60.0);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(PixelOf(backBuffer, 10, 10), (Rgb{0x08, 0x10, 0x18}));
  EXPECT_GT(ui->RenderNode()->OnScreenQuadsDrawn(), 1u);
  // The movie shown at the display's size: (962, 550) is inside the arrow
  // (and on the menu's panel), (900, 500) away from the arrow on the panel.
  constexpr uint32_t kInsideX = 962, kInsideY = 550, kAwayX = 900, kAwayY = 500;
  const Rgb white{255, 255, 255};
  const Rgb before = PixelOf(backBuffer, kInsideX, kInsideY);
  EXPECT_FALSE(before == white) << before.r << " " << before.g << " " << before.b;
  bool hardwareCursor = false;
  ui->SetHardwareCursorSetting(&hardwareCursor);
  auto cursor = [&] { return ui->Manager()->Find(UserInterfaceServices::kMouseCursor); };
  auto drawn = [&] {
    UIMovieInterface* movie = cursor();
    return movie != nullptr && ui->Manager()->IsOnScreenLayer(movie) && movie->View()->DrawingEnabled();
  };
  // Frames until the cursor movie is open, on the screen layer and
  // captured (a hang guard of ten seconds of frames), then the frame drawn
  // with it.
  for (int i = 0; i < 600 && !drawn(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(drawn()) << Log();
  UIMovieInterface* movie = cursor();
  EXPECT_TRUE(movie->IsDrawnOnScreen());
  app_->UpdateFrame(1.0 / 60.0);
  const Rgb inside = PixelOf(backBuffer, kInsideX, kInsideY);
  EXPECT_EQ(inside, white) << inside.r << " " << inside.g << " " << inside.b;
  EXPECT_EQ(PixelOf(backBuffer, kAwayX, kAwayY), before) << "only the arrow is drawn";
  // The hardware cursor again: the movie closes and leaves the layer, and
  // the arrow is gone from the next frame.
  hardwareCursor = true;
  for (int i = 0; i < 600 && ui->Manager()->IsOnScreenLayer(movie); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_FALSE(ui->Manager()->IsOnScreenLayer(movie));
  EXPECT_FALSE(movie->IsDrawnOnScreen());
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(PixelOf(backBuffer, kInsideX, kInsideY), before);
  ui->SetHardwareCursorSetting(nullptr);
}

TEST_F(ClientGraphicsManagerTest, AStandInMonitorThatIsNotASizeLeavesTheClientHeadless) {
  test_support::WriteWholeFile(folder_ + "AppConfigLocal.xml",
                               "<AppConfig><Display><StandInMonitor>640by360</StandInMonitor></Display></AppConfig>");
  ASSERT_NO_FATAL_FAILURE(StartClient(false));
  EXPECT_FALSE(app_->HasDisplay());
  ASSERT_NE(app_->Graphics(), nullptr);
  EXPECT_EQ(app_->Graphics()->Device(), nullptr);
  EXPECT_EQ(app_->Graphics()->RenderHost(), nullptr);
  EXPECT_NE(Log().find("Configuration error: Display/StandInMonitor \"640by360\" is not WIDTHxHEIGHT; no display"),
            std::string::npos)
      << Log();
  // Headless the display set-up offers nothing to choose and no detection.
  auto* display = static_cast<IDisplaySettings*>(app_->Registry().FindNewest(InterfaceIdFor<IDisplaySettings>()));
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->GetOutputModes().empty());
  EXPECT_FALSE(display->IsSettingsDetectionPending());
  EXPECT_FALSE(display->ApplyDisplayConfiguration());
}

// A body of the scenes below the root as its render object sees the
// client: the body renderer and the per-view submission hub found from its
// object; in each view submission its record goes to the renderer, and it
// notes the views and whether the renderer took the record for each.
struct ViewSubmittingBody {
  IBodyRenderer* renderer = nullptr;
  CelestialBodyRenderer* bodies = nullptr;
  AtmosphereInstance* record = nullptr;
  SubscriberSlot slot;
  std::vector<const void*> views;
  uint32_t taken = 0;

  bool Submit(const void* argument) {
    const auto& view = *static_cast<const BodyRenderView*>(argument);
    views.push_back(view.view);
    renderer->SubmitToView(view, record);
    const CelestialBodyRenderer::ViewRecord* held = bodies->FindViewRecord(view.view);
    if (held != nullptr && held->records.size() == 1 && held->records[0] == record) ++taken;
    return false;
  }
};
const UpdatePass<ViewSubmittingBody, &ViewSubmittingBody::slot, const void*, &ViewSubmittingBody::Submit> kBodyViewPass;

// The client hands the pipeline's body renderer to the bodies and runs
// their view submission for each scene it draws: view 0's scene, with its
// main camera's position, and never the far layer.
TEST_F(ClientGraphicsManagerTest, TheBodiesSubmitTheirRecordsToThePipelinesBodyRendererInEachSceneView) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->IsPipelineReady());

  ViewSubmittingBody body;
  body.renderer = root->ProvideInterface<IBodyRenderer>();
  ASSERT_NE(body.renderer, nullptr);
  body.bodies = manager->BodyRenderer();
  ASSERT_NE(body.bodies, nullptr);
  AtmosphereDescription description;
  description.radius = 6.371e6f;
  std::unique_ptr<AtmosphereInstance> record(body.renderer->CreateAtmosphereInstance(description));
  ASSERT_NE(record, nullptr);
  body.record = record.get();
  body.renderer->RegisterBodyItem(record.get());
  auto* hub = static_cast<SubscriberHub*>(root->ProvideInterface(InterfaceIdFor<RenderViewSubmissionHub>()));
  ASSERT_NE(hub, nullptr);
  ASSERT_NE(SubscriberSlot::SubscribeHub(body.slot, *hub, kBodyViewPass), nullptr);

  FragmentScene* scene = manager->View(0).scene;
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 600 && body.views.size() < 3; ++i) app_->UpdateFrame(1.0 / 60.0);
  SubscriberSlot::UnsubscribeHub(body.slot, *hub, kBodyViewPass);
  ASSERT_GE(body.views.size(), 3u) << Log();
  EXPECT_NE(std::find(body.views.begin(), body.views.end(), scene), body.views.end());
  EXPECT_EQ(std::find(body.views.begin(), body.views.end(), manager->FarLayerScene()), body.views.end());
  EXPECT_EQ(body.taken, body.views.size());
  EXPECT_EQ(body.bodies->BodyItems().size(), 1u);
  body.renderer->RemoveBodyItem(record.get());
  EXPECT_TRUE(body.bodies->BodyItems().empty());
}

// A star and a planet in view 0's scene as the client draws them. The
// star's visual is set up
// with the client's render manager, the stand-in "Default" star's material
// names (found in the client's base overlay) and a material system, placed
// ahead of the main camera and submitted in the bodies' view submission;
// every frame the device draws its surface sphere once (one instance of the
// binder's cube-sphere), its corona, hotspot and glare quads and its limb
// ring once (in the main group only, the pass kind its materials draw in,
// not in every pass kind of the scene with a body layer), and nothing once
// it is no longer submitted. The planet's atmosphere record, further
// ahead, is drawn by the body renderer's atmosphere layer: its sky shell
// (the cube-sphere, not instanced) once a frame with "PlanetSky".
struct StarInViewZero {
  StarVisual* visual = nullptr;
  IBodyRenderer* renderer = nullptr;
  AtmosphereInstance* planet = nullptr;
  const FragmentScene* scene = nullptr;
  SubscriberSlot slot;
  uint32_t submitted = 0;

  bool Submit(const void* argument) {
    const auto& view = *static_cast<const BodyRenderView*>(argument);
    if (view.view != scene || scene->mainCamera == nullptr) return false;
    const oMatrix44& camera = scene->mainCamera->transform;
    const oVector4 ahead = camera.rows[2];
    visual->frame.translation =
        oVector4(camera.translation.x() + 1000.0f * ahead.x(), camera.translation.y() + 1000.0f * ahead.y(),
                 camera.translation.z() + 1000.0f * ahead.z(), 1.0f);
    visual->SubmitToView(view);
    const oVector4 further(camera.translation.x() + 3000.0f * ahead.x(), camera.translation.y() + 3000.0f * ahead.y(),
                           camera.translation.z() + 3000.0f * ahead.z(), 1.0f);
    planet->frame.translation = planet->position = planet->centre = further;
    renderer->SubmitToView(view, planet);
    ++submitted;
    return false;
  }
};
const UpdatePass<StarInViewZero, &StarInViewZero::slot, const void*, &StarInViewZero::Submit> kStarInViewZeroPass;

TEST_F(ClientGraphicsManagerTest, AStarAndAPlanetAreDrawnWithTheirStandInMaterialsInViewZerosSceneEveryFrame) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->IsPipelineReady());
  auto* rendering = root->ProvideInterface<IRenderingService>();
  ASSERT_NE(rendering, nullptr);
  ASSERT_NE(rendering->GetRenderManager(), nullptr);
  auto* renderer = root->ProvideInterface<IBodyRenderer>();
  ASSERT_NE(renderer, nullptr);

  StarAppearanceRecord appearance;
  const char* const names[] = {"StarSurface", "StarSurfaceHotspots", "StarCorona", "StarGlare", "StarEdge"};
  for (uint32_t i = 0; i < StarAppearanceRecord::kMaterialNames; ++i) appearance.materialNames[i] = oStringA(names[i]);
  StarVisualSetup setup;
  setup.radius[0] = 10.0;
  StarVisual visual(appearance, setup, MakeBodyContainer(10.0));
  StarHotspot hotspot;
  hotspot.active = true;
  hotspot.position = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  visual.hotspots.assign(2, hotspot);
  visual.SetBodyRenderer(renderer);
  MaterialBindingProvider bindings;
  StarMaterialServices services{rendering->GetRenderManager(), GetCoreResourceNode(), &bindings,
                                rendering->GetRenderManager()->GetRenderContext(true)};
  visual.SetUpMaterials(services);
  StarRenderRecord& star = visual.StarRecord();
  for (const StarPassInstance* p : {&star.surface, &star.hotspot, &star.corona, &star.glare, &star.edge})
    ASSERT_TRUE(p->Exists()) << "a stand-in star material is not in the client's base overlay";

  AtmosphereDescription description;
  description.radius = 60.0f;
  description.innerRadius = 60.0f;
  description.outerRadius = 63.0f;
  description.hasAtmosphere = 1;
  std::unique_ptr<AtmosphereInstance> planet(renderer->CreateAtmosphereInstance(description));
  ASSERT_NE(planet, nullptr);
  planet->radius = 60.0f;
  renderer->RegisterBodyItem(planet.get());

  StarInViewZero body;
  body.visual = &visual;
  body.renderer = renderer;
  body.planet = planet.get();
  body.scene = manager->View(0).scene;
  ASSERT_NE(body.scene, nullptr);
  auto* hub = static_cast<SubscriberHub*>(root->ProvideInterface(InterfaceIdFor<RenderViewSubmissionHub>()));
  ASSERT_NE(hub, nullptr);
  ASSERT_NE(SubscriberSlot::SubscribeHub(body.slot, *hub, kStarInViewZeroPass), nullptr);
  // The frame's draws of the star's meshes: the surface, the quads (corona,
  // glare; hotspots instanced twice) and the limb ring.
  const sd3d::Recorder& calls = app_->Graphics()->DeviceCalls();
  struct Counts {
    uint32_t surface = 0, quads = 0, hotspots = 0, ring = 0, shells = 0;
  };
  auto frame = [&] {
    const uint64_t mark = calls.Mark();
    app_->UpdateFrame(1.0 / 60.0);
    Counts c;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced})) {
      if (t.rfind("DrawIndexedInstanced(15876, 1,", 0) == 0) ++c.surface;
      if (t.rfind("DrawIndexedInstanced(6, 2,", 0) == 0) ++c.hotspots;
      if (t.rfind("DrawIndexed(6,", 0) == 0) ++c.quads;
      if (t.rfind("DrawIndexed(600,", 0) == 0) ++c.ring;
      if (t.rfind("DrawIndexed(15876,", 0) == 0) ++c.shells;
    }
    return c;
  };
  for (int i = 0; i < 600 && body.submitted == 0; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_GT(body.submitted, 0u) << Log();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Counts c = frame();
    EXPECT_EQ(c.surface, 1u);
    EXPECT_EQ(c.hotspots, 1u);
    EXPECT_EQ(c.ring, 1u);
    EXPECT_EQ(c.shells, 1u);
    EXPECT_GE(c.quads, 2u);  // the corona and the glare (other quads of the frame besides)
  }
  SubscriberSlot::UnsubscribeHub(body.slot, *hub, kStarInViewZeroPass);
  frame();  // the frame that was submitted before the hub let it go
  const Counts after = frame();
  EXPECT_EQ(after.surface, 0u);
  EXPECT_EQ(after.ring, 0u);
  EXPECT_EQ(after.shells, 0u);
  renderer->RemoveBodyItem(planet.get());
  visual.ReleaseMaterials();
}

// The galaxy map's way into the frame and the flight scene's: a star the
// body hub submits (the flight scene's submission) and a planet handed to
// the frame view list's main entry, as the map hands its items; the view
// list's entries of each frame are kept.
struct MapModeBodies {
  StarVisual* star = nullptr;
  IBodyRenderer* renderer = nullptr;
  AtmosphereInstance* planet = nullptr;
  const FragmentScene* scene = nullptr;
  SubscriberSlot bodySlot;
  SubscriberSlot viewSlot;
  uint32_t starSubmitted = 0;
  uint32_t planetSubmitted = 0;
  std::vector<const FragmentScene*> lastViews;

  static oVector4 Ahead(const FragmentScene& scene, float distance) {
    const oMatrix44& camera = scene.mainCamera->transform;
    const oVector4 ahead = camera.rows[2];
    return oVector4(camera.translation.x() + distance * ahead.x(), camera.translation.y() + distance * ahead.y(),
                    camera.translation.z() + distance * ahead.z(), 1.0f);
  }
  bool SubmitStar(const void* argument) {
    const auto& view = *static_cast<const BodyRenderView*>(argument);
    if (view.view != scene || scene->mainCamera == nullptr) return false;
    star->frame.translation = Ahead(*scene, 1000.0f);
    star->SubmitToView(view);
    ++starSubmitted;
    return false;
  }
  bool SubmitPlanet(const void* argument) {
    const auto* views = static_cast<const FrameViewList*>(argument);
    lastViews.clear();
    if (views == nullptr || views->MainEntry() <= 0) return false;
    for (int32_t i = 0; i < views->Count(); ++i) lastViews.push_back(views->At(i).scene);
    const FragmentScene* main = views->At(views->MainEntry() - 1).scene;
    if (main == nullptr || main->mainCamera == nullptr) return false;
    BodyRenderView view;
    view.view = main;
    const oVector4 t = main->mainCamera->transform.translation;
    view.cameraPosition = oVector4(t.x(), t.y(), t.z(), 1.0f);
    view.fieldOfView = main->mainCamera->fieldOfView;
    planet->frame.translation = planet->position = planet->centre = Ahead(*main, 3000.0f);
    renderer->SubmitToView(view, planet);
    ++planetSubmitted;
    return false;
  }
};
const UpdatePass<MapModeBodies, &MapModeBodies::bodySlot, const void*, &MapModeBodies::SubmitStar> kMapModeStarPass;
const UpdatePass<MapModeBodies, &MapModeBodies::viewSlot, const void*, &MapModeBodies::SubmitPlanet> kMapModePlanetPass;

// The galaxy map's scene is the graphics manager's: in map mode a frame
// draws none of the flight scene's submissions (the body hub's star) in
// view 0's scene, the far layer's view leaves the frame's views while what
// is handed to the main entry (the map's way) still draws; out of map mode
// the star draws again. The map's other requests: a float of the global
// effect by name, a render of the main view into a named target (refused
// while there is no such target), and whether a point is seen in the main
// view.
TEST_F(ClientGraphicsManagerTest, InMapModeTheMainViewDrawsWhatTheMapHandsItAndNoneOfTheFlightScene) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->IsPipelineReady());
  auto* mapScene = root->ProvideInterface<IMapScene>();
  ASSERT_NE(mapScene, nullptr);
  auto* rendering = root->ProvideInterface<IRenderingService>();
  auto* renderer = root->ProvideInterface<IBodyRenderer>();
  ASSERT_TRUE(rendering != nullptr && renderer != nullptr);

  StarAppearanceRecord appearance;
  const char* const names[] = {"StarSurface", "StarSurfaceHotspots", "StarCorona", "StarGlare", "StarEdge"};
  for (uint32_t i = 0; i < StarAppearanceRecord::kMaterialNames; ++i) appearance.materialNames[i] = oStringA(names[i]);
  StarVisualSetup setup;
  setup.radius[0] = 10.0;
  StarVisual star(appearance, setup, MakeBodyContainer(10.0));
  star.SetBodyRenderer(renderer);
  MaterialBindingProvider bindings;
  StarMaterialServices services{rendering->GetRenderManager(), GetCoreResourceNode(), &bindings,
                                rendering->GetRenderManager()->GetRenderContext(true)};
  star.SetUpMaterials(services);
  AtmosphereDescription description;
  description.radius = 60.0f;
  description.innerRadius = 60.0f;
  description.outerRadius = 63.0f;
  description.hasAtmosphere = 1;
  std::unique_ptr<AtmosphereInstance> planet(renderer->CreateAtmosphereInstance(description));
  ASSERT_NE(planet, nullptr);
  planet->radius = 60.0f;
  renderer->RegisterBodyItem(planet.get());

  MapModeBodies bodies;
  bodies.star = &star;
  bodies.renderer = renderer;
  bodies.planet = planet.get();
  bodies.scene = manager->View(0).scene;
  ASSERT_NE(bodies.scene, nullptr);
  auto* bodyHub = static_cast<SubscriberHub*>(root->ProvideInterface(InterfaceIdFor<RenderViewSubmissionHub>()));
  auto* viewHub = static_cast<SubscriberHub*>(root->ProvideInterface(InterfaceIdFor<GamePhaseHubG>()));
  ASSERT_TRUE(bodyHub != nullptr && viewHub != nullptr);
  ASSERT_NE(SubscriberSlot::SubscribeHub(bodies.bodySlot, *bodyHub, kMapModeStarPass), nullptr);
  ASSERT_NE(SubscriberSlot::SubscribeHub(bodies.viewSlot, *viewHub, kMapModePlanetPass), nullptr);
  // A frame's draws of the star's surface (instanced) and of the planet's
  // shells.
  const sd3d::Recorder& calls = app_->Graphics()->DeviceCalls();
  struct Counts {
    uint32_t star = 0, planet = 0;
  };
  auto frame = [&] {
    const uint64_t mark = calls.Mark();
    app_->UpdateFrame(1.0 / 60.0);
    Counts c;
    for (const std::string& t : calls.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced})) {
      if (t.rfind("DrawIndexedInstanced(15876, 1,", 0) == 0) ++c.star;
      if (t.rfind("DrawIndexed(15876,", 0) == 0) ++c.planet;
    }
    return c;
  };
  for (int i = 0; i < 600 && (bodies.starSubmitted == 0 || bodies.planetSubmitted == 0); ++i) {
    app_->UpdateFrame(1.0 / 60.0);
  }
  ASSERT_GT(bodies.starSubmitted, 0u) << Log();
  ASSERT_GT(bodies.planetSubmitted, 0u) << Log();
  const FragmentScene* farLayer = manager->FarLayerScene();
  ASSERT_NE(farLayer, nullptr);
  frame();
  const auto listed = [&](const FragmentScene* scene) {
    return std::find(bodies.lastViews.begin(), bodies.lastViews.end(), scene) != bodies.lastViews.end();
  };
  {
    const Counts c = frame();
    EXPECT_EQ(c.star, 1u);
    EXPECT_EQ(c.planet, 1u);
    EXPECT_TRUE(listed(farLayer));
  }
  mapScene->SetMapMode(true);
  frame();  // the frame submitted before the mode took
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Counts c = frame();
    EXPECT_EQ(c.star, 0u) << "the flight scene's star in the map's view";
    EXPECT_EQ(c.planet, 1u) << "what the map hands the main entry";
    EXPECT_NE(bodies.scene->flags & FragmentScene::kGalaxyMap, 0u);
    EXPECT_FALSE(listed(farLayer));
    EXPECT_TRUE(listed(bodies.scene));
  }
  mapScene->SetMapMode(false);
  frame();
  {
    const Counts c = frame();
    EXPECT_EQ(c.star, 1u);
    EXPECT_EQ(c.planet, 1u);
    EXPECT_EQ(bodies.scene->flags & FragmentScene::kGalaxyMap, 0u);
    EXPECT_TRUE(listed(farLayer));
  }

  // A point ahead of the main camera inside its view, one behind it, one
  // beside it beyond the view's edge, one beyond its far plane; the eye
  // must look towards the point.
  const RenderCamera& camera = *bodies.scene->mainCamera;
  const oVector4 eye = camera.transform.translation;
  const oVector4 forward = camera.transform.rows[2];
  const oVector4 side = camera.transform.rows[0];
  const oVector4 ahead = MapModeBodies::Ahead(*bodies.scene, 0.5f * camera.farDistance);
  const oVector4 behind = MapModeBodies::Ahead(*bodies.scene, -10.0f);
  const oVector4 beside(ahead.x() + 100.0f * camera.farDistance * side.x(),
                        ahead.y() + 100.0f * camera.farDistance * side.y(),
                        ahead.z() + 100.0f * camera.farDistance * side.z(), 1.0f);
  const oVector4 beyond = MapModeBodies::Ahead(*bodies.scene, 2.0f * camera.farDistance);
  EXPECT_TRUE(mapScene->IsVisibleFrom(eye, forward, ahead));
  const oVector4 away(-forward.x(), -forward.y(), -forward.z(), 0.0f);
  EXPECT_FALSE(mapScene->IsVisibleFrom(eye, away, ahead)) << "looking away";
  EXPECT_FALSE(mapScene->IsVisibleFrom(eye, behind - eye, behind)) << "behind the main camera";
  EXPECT_FALSE(mapScene->IsVisibleFrom(eye, beside - eye, beside));
  EXPECT_FALSE(mapScene->IsVisibleFrom(eye, beyond - eye, beyond));

  // No target of that name: the request is refused. With one, the next
  // frame lays the main view's picture over it: in map mode, with nothing
  // of the flight scene drawn, the view's clear black where the planet is
  // not (the target was filled with magenta).
  EXPECT_FALSE(mapScene->RenderMainViewInto("GalaxyBackground", 1.0f, 256, false));
  o3dDevice* device = rendering->GetDevice();
  ASSERT_NE(device, nullptr);
  o3dTexture* target = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 64, 64, 1, 0x42, "MapBackgroundTarget");
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(manager->GetNamedTargetMap()->Set("GalaxyBackground", target));
  o3dSurface* surface = target->GetSurface(0, 0);
  ASSERT_NE(surface, nullptr);
  {
    o3dDeviceContext* context = device->GetImmediateContext();
    o3dSurface* previous = context->GetRenderTarget(0);
    if (previous != nullptr) previous->AddRef();
    context->SetRenderTarget(0, surface);
    context->Clear(1, 0xFFFF00FFu, 1.0f, 0);
    context->SetRenderTarget(0, previous);
    if (previous != nullptr) previous->Release();
  }
  ASSERT_EQ(PixelOf(surface, 2, 2), (Rgb{255, 0, 255}));
  mapScene->SetMapMode(true);
  frame();
  EXPECT_EQ(PixelOf(surface, 2, 2), (Rgb{255, 0, 255})) << "nothing asked yet";
  EXPECT_TRUE(mapScene->RenderMainViewInto("GalaxyBackground", 1.0f, 256, false));
  frame();
  const Rgb corner = PixelOf(surface, 2, 2);
  EXPECT_EQ(corner, (Rgb{0, 0, 0})) << corner.r << " " << corner.g << " " << corner.b;
  // Taken once: a later frame leaves the target alone.
  EXPECT_EQ(mapScene->RenderMainViewInto("Elsewhere", 1.0f, 256, false), false);
  mapScene->SetMapMode(false);
  surface->Release();
  manager->GetNamedTargetMap()->Remove("GalaxyBackground");
  target->Release();

  SubscriberSlot::UnsubscribeHub(bodies.bodySlot, *bodyHub, kMapModeStarPass);
  SubscriberSlot::UnsubscribeHub(bodies.viewSlot, *viewHub, kMapModePlanetPass);
  frame();
  renderer->RemoveBodyItem(planet.get());
  star.ReleaseMaterials();
}

// A list of the view-list hub: what each of its runs was given.
struct ViewListProbe {
  SubscriberSlot slot;
  const FragmentScene* scene = nullptr;  // view 0's
  std::vector<int32_t> counts;           // -1: no list
  uint32_t withScene = 0;
  uint32_t mainFirst = 0;

  bool Seen(const void* argument) {
    const auto* views = static_cast<const FrameViewList*>(argument);
    counts.push_back(views != nullptr ? views->Count() : -1);
    if (views == nullptr) return false;
    for (int32_t i = 0; i < views->Count(); ++i) withScene += views->At(i).scene == scene ? 1 : 0;
    mainFirst += views->MainEntry() == 1 ? 1 : 0;
    return false;
  }
};
const UpdatePass<ViewListProbe, &ViewListProbe::slot, const void*, &ViewListProbe::Seen> kViewListProbePass;

// Once the graphics manager has registered the frame's views, the client
// runs the view-list hub with them: once a frame, with view 0's scene as
// the main entry, in list 10000 as in any other.
TEST_F(ClientGraphicsManagerTest, TheViewListHubRunsOnceAFrameWithTheRegisteredViews) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->IsPipelineReady());
  auto* hub = static_cast<SubscriberHub*>(root->ProvideInterface(InterfaceIdFor<GamePhaseHubG>()));
  ASSERT_NE(hub, nullptr);

  ViewListProbe probe;
  probe.scene = manager->View(0).scene;
  ASSERT_NE(probe.scene, nullptr);
  SubscriberSlot::MoveToList(probe.slot, *hub, kViewListProbePass, 10000);
  ASSERT_NE(SubscriberSlot::SubscribeHub(probe.slot, *hub, kViewListProbePass), nullptr);
  constexpr uint32_t kFrames = 5;
  for (uint32_t i = 0; i < kFrames; ++i) app_->UpdateFrame(1.0 / 60.0);
  SubscriberSlot::UnsubscribeHub(probe.slot, *hub, kViewListProbePass);
  ASSERT_EQ(probe.counts.size(), kFrames) << ::testing::PrintToString(probe.counts);
  for (int32_t count : probe.counts) EXPECT_GE(count, 2);  // view 0's scene and its GUI scene at least
  EXPECT_EQ(probe.withScene, kFrames);
  EXPECT_EQ(probe.mainFirst, kFrames);

  // The root's location particles run their view pass there: an emitting
  // effect's instance is handed to view 0's scene. (The stand-in effect has
  // no material and the pipeline's particle renderer no pass set-ups, so
  // its instance draws in no pass kind until it is given the scene's.)
  auto* particles = root->ProvideInterface<ILocationParticles>();
  ASSERT_NE(particles, nullptr);
  LocationParticle* handle = particles->CreateHandle("StandInSmoke", "");
  ASSERT_NE(handle, nullptr);
  handle->SetEmitting(true);
  ParticleManager* renderer = manager->ParticleRenderer();
  ASSERT_NE(renderer, nullptr);
  for (int i = 0; i < 600 && handle->instance == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_NE(handle->instance, nullptr) << Log();
  handle->instance->passMask = handle->instance->techniqueMask = probe.scene->passKindMask;
  const uint32_t before = renderer->Submissions();
  auto inView = [&] {
    const ParticlePassData* data = renderer->PassData(probe.scene);
    return data != nullptr && handle->instance != nullptr &&
           std::find(data->instances.begin(), data->instances.end(), handle->instance) != data->instances.end();
  };
  for (int i = 0; i < 600 && !inView(); ++i) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_TRUE(inView()) << Log();
  EXPECT_GT(renderer->Submissions(), before);
  handle->ReleaseHolder();
  // The run's end leaves the particle block pool to the root's effect
  // instances, which give their blocks back when the root is killed; only
  // then does the pool go.
  app_->FinishRun();
  running_ = false;
  EXPECT_NE(Particles::Pool(), nullptr);
  app_->ShutDown();
  initialised_ = false;
  EXPECT_EQ(Particles::Pool(), nullptr);
}

// The root carries the world's trails and hull marks: the cloud trail
// renderer takes the pipeline's trail fragment renderer and follows the
// "Trails" setting, the poly trail service answers, the damage decals read
// their four kinds from the stand-in data and makes live trails; at the
// run's end the trail renderer leaves the setting and the client shuts
// down.
TEST_F(ClientGraphicsManagerTest, TheRootCarriesTheTrailAndDecalServicesAndTheyShutDownCleanly) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);

  auto* trailService = root->ProvideInterface<ITrailRenderer>();
  auto* polyService = root->ProvideInterface<IPolyTrailService>();
  auto* decalService = root->ProvideInterface<IDamageDecals>();
  ASSERT_NE(trailService, nullptr);
  ASSERT_NE(polyService, nullptr);
  ASSERT_NE(decalService, nullptr);

  auto* trails = static_cast<TrailRenderer*>(trailService);
  auto* roster = dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(TrailRendererComponent::kRosterPosition));
  ASSERT_NE(roster, nullptr);
  for (int i = 0; i < 600 && trails->Fragments() == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(trails->Fragments(), &roster->Trails());
  EXPECT_TRUE(trails->Initialised());
  // The projectile renderer takes its materials at the manager's frame
  // begins: its frame start holds an entry of the manager's renderer table.
  auto* projectiles =
      dynamic_cast<ProjectilesRosterRenderer*>(manager->GetRosterEntry(ProjectilesRosterRenderer::kPosition));
  ASSERT_NE(projectiles, nullptr);
  EXPECT_TRUE(projectiles->TakesPartInFrames());
  const std::vector<ITrailTarget*>& targets = manager->GetRenderFeatureSet()->trails.targets;
  EXPECT_NE(std::find(targets.begin(), targets.end(), static_cast<ITrailTarget*>(trails)), targets.end());

  auto* decals = static_cast<DamageDecalsService*>(decalService);
  for (uint32_t kind = 0; kind < DamageDecalsService::kKinds; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_FLOAT_EQ(decals->Settings(kind).sizeMinimum, 0.5f);
    EXPECT_FLOAT_EQ(decals->Settings(kind).sizeMaximum, 2.0f);
    EXPECT_FLOAT_EQ(decals->Settings(kind).mergeThreshold, 0.5f);
    EXPECT_EQ(decals->Settings(kind).atlasCells, 8u);
  }

  // A live poly trail stays live over frames until its owner lets it go.
  PolyTrailCreateParams params;
  PolyTrail* held = polyService->CreateTrail(1, oStringA("StandInTrail"), params);
  ASSERT_NE(held, nullptr);
  auto* poly = static_cast<PolyTrailRenderer*>(polyService);
  EXPECT_EQ(poly->LiveTrails().size(), 1u);
  for (int i = 0; i < 5; ++i) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(poly->LiveTrails().size(), 1u);
  polyService->DestroyTrail(held, false);
  EXPECT_TRUE(poly->LiveTrails().empty());

  ShutDownLeavingNoRoot();
}

// A shot handed to the root's weapon visuals render service reaches the
// projectile pass of the main view's scene each frame (not the far
// layer's) on the pipeline's projectile renderer, until it stops; a beam
// reaches the scene's beam pass the same way.
TEST_F(ClientGraphicsManagerTest, TheRootsWeaponVisualsHandAFiredShotToTheMainViewsProjectilePass) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  auto* service = root->ProvideInterface<IWeaponVisualsRender>();
  ASSERT_NE(service, nullptr);
  auto* component = static_cast<WeaponVisualsRenderComponent*>(service);
  auto* roster =
      dynamic_cast<ProjectilesRosterRenderer*>(manager->GetRosterEntry(ProjectilesRosterRenderer::kPosition));
  ASSERT_NE(roster, nullptr);
  for (int i = 0; i < 600 && component->Projectiles().Renderer() == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(component->Projectiles().Renderer(), roster->Projectiles());

  ProjectileVisualParams params{};
  params.lengthStart = params.lengthEnd = 4.0f;
  params.fadeTime = 1.0f;
  uint32_t words[29];
  std::memcpy(words, &params, sizeof(words));
  ImpactProjectileVisual shot;
  shot.record = WeaponWords(words, 29);
  shot.weaponItemName = "StandInMultiCannon";
  shot.frame.translation = oVector4(0.0f, 0.0f, 20.0f, 1.0f);
  service->GetProjectileRenderer()->Start(shot);

  const auto passOf = [&](FragmentScene* scene) -> const ProjectilePassData* {
    ProjectileScene* projectiles = scene != nullptr ? roster->SceneFor(scene) : nullptr;
    return projectiles != nullptr ? roster->Projectiles()->PassData(projectiles) : nullptr;
  };
  const auto mainScene = [&]() -> FragmentScene* {
    const FrameViewList& views = manager->FrameViews();
    return views.MainEntry() > 0 ? views.At(views.MainEntry() - 1).scene : nullptr;
  };
  const auto entries = [&](FragmentScene* scene) -> size_t {
    const ProjectilePassData* pass = passOf(scene);
    return pass != nullptr ? pass->entries.size() : 0;
  };
  for (int frame = 0; frame < 600 && entries(mainScene()) == 0; ++frame) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(entries(mainScene()), 1u);
  const ProjectileEntry& entry = passOf(mainScene())->entries[0];
  EXPECT_FLOAT_EQ(entry.head[2], 20.0f);
  EXPECT_EQ(entry.type, roster->Projectiles()->FindOrAddType("StandInMultiCannon"));
  // The weapon item's shot material from the base pack puts the streak in
  // the projectiles' layer, so the manager's frame draws it: one instanced
  // run of one shot, in the pass of its material's layer only (every pass
  // kind of the scene has a layer at that index).
  const ProjectileType* type = entry.type;
  ASSERT_NE(type, nullptr);
  for (int frame = 0; frame < 600 && type->set == nullptr; ++frame) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_NE(type->set, nullptr) << "no \"" << type->material << "\" material\n" << Log();
  const ProjectileMaterial* material = type->set->ForLayer(ProjectilesRosterRenderer::kLayer);
  ASSERT_NE(material, nullptr) << "the material draws in another layer";
  ASSERT_NE(material->variant, nullptr);
  for (int frame = 0; frame < 600 && roster->InstancesLastFrame() == 0; ++frame) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(roster->InstancesLastFrame(), 1u);
  EXPECT_EQ(roster->DrawsLastFrame(), 1u);
  const ProjectilePassData* drawn = passOf(mainScene());
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->sorted.size(), 1u);
  EXPECT_EQ(drawn->sorted[0]->material, material);
  // On the device: the instance went into the pass's instance buffer.
  ASSERT_NE(drawn->instanceBuffer, nullptr);
  EXPECT_GE(drawn->instanceBuffer->Count(), 1u);
  // Handed again every frame, once per scene.
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(entries(mainScene()), 1u);
  if (FragmentScene* far = manager->FarLayerScene()) {
    EXPECT_EQ(entries(far), 0u);
  }
  service->GetProjectileRenderer()->Stop(shot);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(entries(mainScene()), 0u);

  // A beam handed to the same service reaches the main view's beam pass on
  // the pipeline's beam renderer, with its ends, until it stops.
  auto* beamRoster = dynamic_cast<BeamsRosterRenderer*>(manager->GetRosterEntry(BeamsRosterRenderer::kPosition));
  ASSERT_NE(beamRoster, nullptr);
  std::vector<uint32_t> record(107, 0u);
  ItemEntry beamItem;
  beamItem.name = "StandInBeamLaser";
  ImpactBeamVisual beam;
  beam.record = WeaponWords(record.data(), 107);
  beam.item = ItemHandle::FromEntry(&beamItem);
  beam.itemName = "StandInBeamLaser";
  beam.duration = 2.0f;
  beam.beamFrame.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  beam.endFrame.translation = oVector4(0.0f, 0.0f, 40.0f, 1.0f);
  service->GetBeamRenderer()->Start(beam);
  const auto beamEntry = [&](FragmentScene* scene) -> const BeamEntry* {
    BeamScene* beams = scene != nullptr ? beamRoster->SceneFor(scene) : nullptr;
    const BeamPassData* pass = beams != nullptr ? beamRoster->Beams()->PassData(beams) : nullptr;
    const BeamVisual* visual = component->Beams().VisualOf(beam);
    return pass != nullptr && visual != nullptr ? pass->Find(visual) : nullptr;
  };
  for (int frame = 0; frame < 600 && beamEntry(mainScene()) == nullptr; ++frame) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_NE(beamEntry(mainScene()), nullptr);
  EXPECT_FLOAT_EQ(beamEntry(mainScene())->instance.end[2], 40.0f);
  EXPECT_FLOAT_EQ(beamEntry(mainScene())->instance.start[2], 10.0f);
  service->GetBeamRenderer()->Stop(beam);
  EXPECT_EQ(component->Beams().LiveCount(), 0u);
  EXPECT_EQ(beamRoster->Beams()->BeamCount(), 0u);
  beam.item = ItemHandle();
  ShutDownLeavingNoRoot();
}

// The overlay draw's views, as a location display's pass sees them.
struct OverlayViewLog {
  bool Take(const void* argument) {
    views.push_back(*static_cast<const SchematicOverlayView*>(argument));
    return false;
  }
  SubscriberSlot slot;
  std::vector<SchematicOverlayView> views;
};
const UpdatePass<OverlayViewLog, &OverlayViewLog::slot, const void*, &OverlayViewLog::Take> kOverlayViewPass;

// The root's scene services lend the manager's view state and, once the
// pipeline is built, its radar renderer; no world without a live location.
TEST_F(ClientGraphicsManagerTest, TheRootsSceneServicesLendTheViewStateAndOnceBuiltThePipelinesRadarRenderer) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  const auto* scene = root->ProvideInterface<ISceneServices>();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetViewState(), &manager->ViewState()) << "the record every view points to";
  for (int i = 0; i < 600 && !manager->IsPipelineReady(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(manager->IsPipelineReady()) << Log();
  RadarDisplayRenderer* renderer = scene->GetRadarDisplayRenderer();
  ASSERT_NE(renderer, nullptr);
  const auto* entry = dynamic_cast<const RadarRosterEntry*>(manager->GetRosterEntry(RadarRosterEntry::kFirstPosition));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(static_cast<FragmentRenderer*>(renderer), entry->Renderer());
  // No location is live: no world to cast rays in.
  EXPECT_EQ(scene->GetPhysicsWorld(), nullptr);

  // The schematic display, made with the holographic block: four elements,
  // inputs of view 0's MainView and MainRestore, their scenes flagged; the
  // frame shows an element's scene only while it is switched on.
  const auto* impacts = dynamic_cast<const RadarRosterEntry*>(
      manager->GetRosterEntry(RadarRosterEntry::kFirstPosition + RadarRosterEntry::kImpacts));
  ASSERT_NE(impacts, nullptr);
  EXPECT_EQ(static_cast<FragmentRenderer*>(scene->GetSchematicImpactView()), impacts->Renderer());
  SchematicDisplay* schematic = scene->GetSchematicDisplay();
  ASSERT_NE(schematic, nullptr);
  EXPECT_EQ(schematic, manager->GetSchematicDisplay());
  const HoloDisplayParams* holo = manager->GetHoloDisplayParams();
  ASSERT_NE(holo, nullptr);
  ASSERT_EQ(schematic->ElementCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    SchematicElementView* view = schematic->View(i);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(manager->Pipeline()->HasNodeInput(view, holo->MainView()));
    EXPECT_TRUE(manager->Pipeline()->HasNodeInput(view, holo->MainRestore()));
    ASSERT_NE(schematic->ElementScene(i), nullptr);
    EXPECT_EQ(schematic->ElementScene(i)->flags & 0x40002u, 0x40002u);
    // Sized as the holographic targets, fitted to the render size.
    EXPECT_EQ(schematic->Element(i)->viewportWidth, HoloDisplayParams::kTargetSize);
    EXPECT_EQ(schematic->Element(i)->targetWidth, holo->RenderWidth());
    EXPECT_EQ(schematic->Element(i)->targetHeight, holo->RenderHeight());
  }
  // Each frame: the GUI brightness and the frame camera.
  auto shown = [&](uint32_t i) {
    const FrameViewList& views = manager->FrameViews();
    for (int32_t v = 0; v < views.Count(); ++v) {
      if (views.At(v).scene == schematic->ElementScene(i)) return true;
    }
    return false;
  };
  // The overlay draw hub, found by the scene's objects, runs once for each
  // switched-on element with that element's view.
  EXPECT_EQ(root->LookupInterface(InterfaceIdFor<SchematicOverlayHub>()), &manager->SchematicOverlayDrawHub());
  OverlayViewLog overlays;
  SubscriberSlot::Subscribe(overlays.slot, manager->SchematicOverlayDrawHub(), kOverlayViewPass);
  schematic->SetState(1, true);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(schematic->Brightness(), holo->GuiBrightness());
  EXPECT_EQ(schematic->Camera().aspectRatio, holo->Camera().aspectRatio);
  EXPECT_TRUE(shown(1));
  EXPECT_FALSE(shown(0));
  ASSERT_EQ(overlays.views.size(), 1u);
  EXPECT_EQ(overlays.views[0].objects, &schematic->Element(1)->shownObjects);
  EXPECT_EQ(overlays.views[0].draw, static_cast<ISchematicOverlayDraw*>(schematic));
  EXPECT_EQ(overlays.views[0].flags & SchematicOverlayView::kDrawsOverlays, SchematicOverlayView::kDrawsOverlays);
  schematic->SetState(1, false);
  overlays.views.clear();
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_FALSE(shown(1));
  EXPECT_TRUE(overlays.views.empty());
  SubscriberSlot::Unsubscribe(overlays.slot, manager->SchematicOverlayDrawHub(), kOverlayViewPass);
}

// A cloud trail of the root's trail renderer follows the "MainView" camera
// and is handed to the scene of the main view (not to the far layer), and
// the trails take part in the fragment render manager's frames.
TEST_F(ClientGraphicsManagerTest, TheRootsCloudTrailsReachTheMainViewsScene) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  auto* service = root->ProvideInterface<ITrailRenderer>();
  ASSERT_NE(service, nullptr);
  auto* trails = static_cast<TrailRenderer*>(service);
  auto* roster = dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(TrailRendererComponent::kRosterPosition));
  ASSERT_NE(roster, nullptr);
  for (int i = 0; i < 600 && trails->Fragments() == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(trails->Fragments(), &roster->Trails());

  CloudTrailParams params{};
  params.intervalSet = params.intervalClear = 0.05f;
  params.angleSet = params.angleClear = 5.0f;
  params.lifetime = 5.0f;
  params.widthAMinimum = params.widthAMaximum = 1.0f;
  params.widthBMinimum = params.widthBMaximum = 2.0f;
  params.densityBegin = params.densityEnd = 0.5f;
  params.brokenDensityScale = params.nonBrokenDensityScale = 1.0f;
  TrailHandle* handle = service->CreateCloudTrail(1, &params, false);
  ASSERT_NE(handle, nullptr);
  auto* trail = dynamic_cast<CloudTrail*>(handle->trail->trail);
  ASSERT_NE(trail, nullptr);

  // The trail's state in the trail scene of a fragment scene (null: never
  // submitted there).
  const auto stateIn = [&](FragmentScene* scene) -> const TrailFragmentRenderer::SceneState* {
    TrailScene* trailScene = scene != nullptr ? roster->SceneFor(scene) : nullptr;
    const TrailFragmentRenderer::SceneHandler* handler =
        trailScene != nullptr ? roster->Trails().Handler(trailScene) : nullptr;
    if (handler == nullptr) return nullptr;
    for (const auto& state : handler->states) {
      if (state->trail == handle->trail) return state.get();
    }
    return nullptr;
  };
  const auto mainScene = [&]() -> FragmentScene* {
    const FrameViewList& views = manager->FrameViews();
    return views.MainEntry() > 0 ? views.At(views.MainEntry() - 1).scene : nullptr;
  };
  const uint32_t framesBefore = roster->Frames();
  bool drawn = false;
  for (int frame = 0; frame < 600 && (stateIn(mainScene()) == nullptr || trail->points.size() < 3 || !drawn); ++frame) {
    const float x = 4.0f * static_cast<float>(frame);
    const float head[4] = {x, 0.0f, 10.0f * std::sin(0.3f * static_cast<float>(frame)), 1.0f};
    const float velocity[4] = {4.0f, 0.0f, 0.0f, 0.0f};
    trail->SetEmitter(head, velocity);
    app_->UpdateFrame(1.0 / 60.0);
    drawn = drawn || roster->DrawsLastFrame() > 0;
  }
  ASSERT_NE(mainScene(), nullptr);
  EXPECT_NE(stateIn(mainScene()), nullptr);
  EXPECT_GE(trail->points.size(), 3u);
  EXPECT_GT(roster->Frames(), framesBefore);
  EXPECT_TRUE(drawn);
  if (FragmentScene* far = manager->FarLayerScene()) {
    EXPECT_EQ(stateIn(far), nullptr);
  }

  // The frame pass hands over the camera the previous frame's views left.
  oMatrix44 mainView = oMatrix44::Identity();
  ASSERT_TRUE(manager->FindNode("MainView", &mainView));
  float expected[4];
  _mm_storeu_ps(expected, mainView.translation);
  app_->UpdateFrame(1.0 / 60.0);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(trail->camera[i], expected[i]) << i;

  service->DetachTrail(handle, false);
  ShutDownLeavingNoRoot();
}

// The root offers the stars' arc trails over the same trail fragment
// renderer: a trail made through it is registered there, goes into row 0
// of the root's trail renderer and is handed to the main view's scene;
// taken back, it leaves both and holds nothing up at teardown.
TEST_F(ClientGraphicsManagerTest, TheRootsStarTrailsAreRegisteredWithItsTrailRendererAndReachTheMainView) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  auto* trails = static_cast<TrailRenderer*>(root->ProvideInterface<ITrailRenderer>());
  ASSERT_NE(trails, nullptr);
  auto* stars = dynamic_cast<StarTrailSystem*>(root->ProvideInterface<IStarTrails>());
  ASSERT_NE(stars, nullptr) << "the root offers no star trails";
  auto* roster = dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(TrailRendererComponent::kRosterPosition));
  ASSERT_NE(roster, nullptr);
  for (int i = 0; i < 600 && stars->Fragments() == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(stars->Fragments(), &roster->Trails());

  StarTrailEffectRef* effect = stars->CreateEffect(IStarTrails::kEffectName, IStarTrails::kEffectGroup);
  ASSERT_NE(effect, nullptr);
  StarTrailHandle* trail = stars->AddTrail(effect, 0.25f, 1.0f);
  ASSERT_NE(trail, nullptr);
  ASSERT_NE(trail->handle.trail, nullptr);
  const std::vector<RegisteredTrail*>& registered = roster->Trails().Trails();
  EXPECT_NE(std::find(registered.begin(), registered.end(), trail->handle.trail), registered.end());
  EXPECT_EQ(std::count(trails->Active(0).begin(), trails->Active(0).end(), &trail->handle), 1);
  const oVector4 points[5] = {oVector4(-10, 0, 50, 1), oVector4(10, 0, 50, 1), oVector4(-5, 4, 50, 1),
                              oVector4(0, 6, 50, 1), oVector4(5, 4, 50, 1)};
  stars->InitialiseTrail(trail, points);

  const auto inMainScene = [&] {
    const FrameViewList& views = manager->FrameViews();
    if (views.MainEntry() <= 0) return false;
    TrailScene* scene = roster->SceneFor(views.At(views.MainEntry() - 1).scene);
    const TrailFragmentRenderer::SceneHandler* handler = scene != nullptr ? roster->Trails().Handler(scene) : nullptr;
    if (handler == nullptr) return false;
    for (const auto& state : handler->states) {
      if (state->trail == trail->handle.trail) return true;
    }
    return false;
  };
  for (int i = 0; i < 600 && !inMainScene(); ++i) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_TRUE(inMainScene());

  RegisteredTrail* record = trail->handle.trail;
  stars->RemoveTrail(trail);
  EXPECT_EQ(std::find(registered.begin(), registered.end(), record), registered.end());
  EXPECT_TRUE(trails->Active(0).empty());
  stars->DestroyEffect(effect);
  ShutDownWithTheChildsLightsStarted();
}

// A poly trail of the root's service is drawn by the pipeline's poly trail
// renderer: the service binds to it, and a trail released with a fade is
// handed to the main view's scene and drawn there with the "PolyTrail"
// effect while it fades; a released trail holds nothing up at teardown.
TEST_F(ClientGraphicsManagerTest, TheRootsFadingPolyTrailsAreDrawnInTheMainViewsScene) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  auto* service = root->ProvideInterface<IPolyTrailService>();
  ASSERT_NE(service, nullptr);
  auto* poly = static_cast<PolyTrailRenderer*>(service);
  auto* roster = dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(TrailRendererComponent::kRosterPosition));
  ASSERT_NE(roster, nullptr);
  for (int i = 0; i < 600 && poly->Fragments() == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_NE(roster->PolyTrails(), nullptr);
  ASSERT_EQ(poly->Fragments(), roster->PolyTrails());
  EXPECT_NE(roster->PolyTrails()->Material(), nullptr);  // the archive's "PolyTrail"

  PolyTrailCreateParams params;
  params.interval = 0.25f;
  params.turnAngle = 45.0f;
  params.lifetime = 100.0f;
  params.sizeA[0] = params.sizeA[1] = params.sizeB[0] = params.sizeB[1] = 2.0f;
  params.startScale = params.endScale = 1.0f;
  PolyTrail* trail = service->CreateTrail(1, oStringA("StandInTrail"), params);
  ASSERT_NE(trail, nullptr);
  trail->drifting = 0;
  trail->emitterVelocity = poly_trail::Vec{1, 0, 0, 0};
  for (float x : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
    trail->emitterPosition = poly_trail::Vec{x, 0, 50, 1};
    trail->Update(0.3125f, false);
  }
  ASSERT_GE(trail->PointCount(), 3u);
  // Its owner registers the live trail with a scene (a trail never drawn
  // does not fade); the service then keeps handing it over while it fades.
  const FrameViewList& views = manager->FrameViews();
  ASSERT_GT(views.MainEntry(), 0);
  PolyTrailScene* scene = roster->PolySceneFor(views.At(views.MainEntry() - 1).scene);
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(roster->PolyTrails()->Register(scene, trail));
  service->DestroyTrail(trail, true);
  ASSERT_EQ(poly->FadingTrails().size(), 1u);

  bool drawn = false;
  for (int frame = 0; frame < 600 && !drawn && !poly->FadingTrails().empty(); ++frame) {
    app_->UpdateFrame(1.0 / 60.0);
    drawn = roster->PolyDrawsLastFrame() > 0;
  }
  EXPECT_TRUE(drawn);
  ASSERT_EQ(poly->FadingTrails().size(), 1u);
  EXPECT_EQ(roster->PolySceneFor(views.At(views.MainEntry() - 1).scene), scene);
  const PolyTrailSceneData* data = roster->PolyTrails()->SceneData(scene);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->Find(trail), nullptr);

  ShutDownWithTheChildsLightsStarted();
}

// A mark-taking object at the origin for the root's decals.
class OriginDecalOwner final : public DamageDecalOwner {
 public:
  void GetDecalTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  uint32_t DecalKind() const override { return 1; }
};

// The root's decals follow the "DamageDecals" quality level: its rings and
// trail groups are sized by the level, a hit is kept while the level is on,
// and a level that is off empties the pools and drops the owner's marks.
TEST_F(ClientGraphicsManagerTest, TheRootsDecalsFollowTheDamageDecalsLevel) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  for (int i = 0; i < 600 && manager->GetRenderFeatureSet() == nullptr; ++i) app_->UpdateFrame(1.0 / 60.0);
  RenderFeatureSet* features = manager->GetRenderFeatureSet();
  ASSERT_NE(features, nullptr);
  ASSERT_EQ(features->damageDecals.GetLevelCount(), 2u);
  auto* decals = static_cast<DamageDecalsService*>(root->ProvideInterface<IDamageDecals>());
  ASSERT_NE(decals, nullptr);

  OriginDecalOwner owner;
  const auto hit = [&]() {
    decals->AddSingleDamageDecal(oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                                 oVector4(1.0f, 0.0f, 0.0f, 0.0f), &owner);
  };
  features->damageDecals.SetLevel(1);  // "On": 16 rings, 8 trail groups
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(decals->Rings().size(), 16u);
  DecalTrailHandle* trail = decals->CreateDecalTrail(&owner, nullptr);
  EXPECT_NE(trail, nullptr);
  hit();
  EXPECT_EQ(decals->DrawKind(1).size(), 1u);

  features->damageDecals.SetLevel(0);  // "Off"
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_TRUE(decals->Rings().empty());
  EXPECT_TRUE(decals->DrawKind(1).empty());
  hit();
  EXPECT_TRUE(decals->DrawKind(1).empty());
  if (trail != nullptr) {
    EXPECT_TRUE(trail->IsOrphaned());
    trail->Release();
  }
  decals->RemoveOwner(&owner);

  ShutDownLeavingNoRoot();
}

// A poly trail its owner still holds keeps the root from going: the
// teardown names the live trail list.
TEST_F(ClientGraphicsManagerTest, AHeldPolyTrailHoldsTheRootsTeardown) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* polyService = root->ProvideInterface<IPolyTrailService>();
  ASSERT_NE(polyService, nullptr);
  ASSERT_NE(polyService->CreateTrail(1, oStringA("StandInTrail"), PolyTrailCreateParams{}), nullptr);
  app_->Root()->SetShutdownBound(0.5);
  app_->FinishRun();
  running_ = false;
  app_->ShutDown();
  initialised_ = false;
  const std::string log = Log();
  const size_t line = log.find("Root game object still there after 0.5 s; waiting:");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("m_polyTrails", line), std::string::npos) << log;
}

// The lighting items, loaded: "LensFlare" and "LightCones".
class LoadedLightingItems final : public IItemDatabase {
 public:
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    oStringA path = oStringA("Win32/Items/Lighting/Data");
  };
  LoadedLightingItems() {
    const char* names[2] = {LensFlares::kItemName, LightCones::kItemName};
    for (int i = 0; i < 2; ++i) {
      entries[i].name = oStringA(names[i]);
      entries[i].key = ItemKeyOfName(names[i]);
      entries[i].dataUnit = &unit;
    }
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    for (ItemEntry& entry : entries) {
      if (entry.key == key) return ItemHandle::FromEntry(&entry);
    }
    return ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;
  mutable ItemEntry entries[2];
};

// One loaded flare effect, "FourElements": four enabled elements of kind 1
// (screen-sized, unit size and brightness).
class FourElementFlare final : public ILensFlareEffectSource {
 public:
  static constexpr uint32_t kElements = 4;
  FourElementFlare() {
    const size_t bytes = 16 + kElements * sizeof(LensFlareElement);
    block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes, 16));
    std::memset(block, 0, bytes);
    effect = reinterpret_cast<LensFlareEffect*>(block);
    auto* elements = reinterpret_cast<LensFlareElement*>(block + 16);
    effect->elements = elements;
    effect->elementCount = kElements;
    for (uint32_t i = 0; i < kElements; ++i) {
      elements[i].kind = 1;
      elements[i].width = elements[i].height = elements[i].brightness = 1.0f;
      elements[i].enabled = 1;
    }
  }
  ~FourElementFlare() { ResourceArena::Get()->Free(block); }
  uint32_t Resolve(const char* name) override { return std::strcmp(name, "FourElements") == 0 ? 1 : 0; }
  const LensFlareEffect* Loaded(uint32_t reference) const override { return reference == 1 ? effect : nullptr; }
  void Release(uint32_t) override {}
  uint8_t* block;
  LensFlareEffect* effect;
};

// A named pass after the others: the items the lens flares and the light
// cones submitted to one scene by then this frame.
class SceneSubmissionProbe final : public IPipelinePassRenderer {
 public:
  void RenderPass(const PipelinePassView*, uint32_t) override {
    flareItems = Count(flares->Gpu().itemRenderer.get());
    coneItems = Count(cones->ItemRenderer());
  }
  uint32_t Count(const ItemFragmentRenderer* renderer) const {
    if (renderer == nullptr) return 0;
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(renderer->slot));
    return node != nullptr ? node->items.Count() : 0u;
  }
  FragmentScene* scene = nullptr;
  LensFlares* flares = nullptr;
  LightCones* cones = nullptr;
  uint32_t flareItems = 0;
  uint32_t coneItems = 0;
};

// The pipeline's named passes in the client: the lens flare renderer
// registers "LensFlares" with the graphics manager (a second pass of that
// name is refused), is handed view 0's scene as a flat view that allows
// flares and, once a flare stands in front of view 0's camera, submits its
// item with the flare's elements there. The light cones take the view-list
// hub and submit their cone to view 0's scene. The stereo display is
// inactive without an eye pair.
TEST_F(ClientGraphicsManagerTest, TheLensFlarePassAndTheLightConesSubmitToTheClientsMainView) {
  LayOutSets(folder_, true);
  ASSERT_NO_FATAL_FAILURE(StartClient(true));
  for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_TRUE(app_->GetRootObject().IsLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  auto* manager = static_cast<GraphicsManagerComponent*>(
      static_cast<IGraphicsManager*>(root->LookupInterface(InterfaceIdFor<IGraphicsManager>())));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->IsPipelineReady());
  auto* pipeline = root->ProvideInterface<IRenderPipelineService>();
  auto* stereo = root->ProvideInterface<IStereoDisplayService>();
  ASSERT_NE(pipeline, nullptr);
  ASSERT_NE(stereo, nullptr);
  LoadedLightingItems items;
  FourElementFlare effect;
  EXPECT_FALSE(stereo->IsActive());
  EXPECT_EQ(stereo->EyeScale(1), 1.0f);

  LensFlaresData data{};
  data.distanceExponent = 0.0f;  // every element as bright at any distance
  data.intensityThreshold = 0.0f;
  LensFlares flares(nullptr, &data);
  flares.SetDataBytes(sizeof(data));
  flares.SetEffectSource(&effect);
  LensFlares::Services flareServices;
  flareServices.items = &items;
  flareServices.rendering = static_cast<IRenderingService*>(manager);
  flareServices.pipeline = pipeline;
  flareServices.stereo = stereo;
  flareServices.graphics = manager;
  flares.UseServices(flareServices);
  LightCones cones(nullptr, nullptr);
  LightCones::Services coneServices;
  coneServices.items = &items;
  coneServices.rendering = static_cast<IRenderingService*>(manager);
  coneServices.graphics = manager;
  coneServices.viewHub = static_cast<SubscriberHub*>(root->ProvideInterface(InterfaceIdFor<GamePhaseHubG>()));
  ASSERT_NE(coneServices.viewHub, nullptr);
  cones.UseServices(coneServices);
  bool flaresReady = false, conesReady = false;
  std::string waits;
  for (int i = 0; i < 600 && !(flaresReady && conesReady); ++i) {
    ReadinessReporter flareReport(true), coneReport(true);
    flaresReady = flaresReady || flares.ReadinessPhase1(flareReport);
    conesReady = conesReady || cones.ReadinessPhase1(coneReport);
    waits = std::string(flareReport.Text().Text()) + " / " + coneReport.Text().Text();
    app_->UpdateFrame(1.0 / 60.0);
  }
  ASSERT_TRUE(flaresReady && conesReady) << waits;
  ASSERT_TRUE(flares.PassRegistered());
  EXPECT_EQ(manager->RenderPassCount(), 1u);
  EXPECT_FALSE(pipeline->RegisterRenderPass(LensFlares::kPassName, &flares));
  EXPECT_TRUE(cones.JoinedViews());

  FragmentScene* scene = manager->View(0).scene;
  ASSERT_NE(scene, nullptr);
  app_->UpdateFrame(1.0 / 60.0);
  ASSERT_FALSE(manager->PassViews().empty());
  const PipelinePassView& first = manager->PassViews()[0];
  EXPECT_EQ(first.scene, scene);
  EXPECT_TRUE(first.allowsLensFlares);
  EXPECT_EQ(first.stereoPair, -1);
  for (size_t i = 1; i < manager->PassViews().size(); ++i) EXPECT_FALSE(manager->PassViews()[i].allowsLensFlares);

  // A flare 10 m ahead of view 0's camera: from the next frames on, view
  // 0's item holds one instance per element and is submitted to view 0's
  // scene, as a pass registered after "LensFlares" sees in the same frame.
  const oMatrix44& eye = first.camera->transform;
  float ahead[4];
  (eye.translation + eye.rows[2] * oVector4(10.0f, 10.0f, 10.0f, 0.0f)).Store(ahead);
  const float white[3] = {1.0f, 1.0f, 1.0f};
  LensFlareRecord* flare = flares.CreateFlare(ahead, white, "FourElements");
  ASSERT_NE(flare, nullptr);
  flare->minimumDistance = 1.0f;
  SceneSubmissionProbe probe;
  probe.scene = scene;
  probe.flares = &flares;
  probe.cones = &cones;
  ASSERT_TRUE(pipeline->RegisterRenderPass("SubmissionProbe", &probe));
  for (int i = 0; i < 600 && probe.flareItems == 0; ++i) app_->UpdateFrame(1.0 / 60.0);
  ASSERT_EQ(probe.flareItems, 1u) << Log();
  flares.WaitForBuild();
  const LensFlareViewItem* item = flares.ItemOf(scene);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->list.instances.size(), FourElementFlare::kElements);
  EXPECT_EQ(probe.coneItems, 0u) << "no cone yet";

  // A cone: the view-list hub hands view 0's scene to the cones, which
  // submit their simple item there.
  LightConeHandle cone = cones.AddLightCone(nullptr);
  for (int i = 0; i < 600 && probe.coneItems == 0; ++i) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(probe.coneItems, 1u) << Log();
  pipeline->UnregisterRenderPass("SubmissionProbe", &probe);

  // Both leave: the pass and the hub slot go with them.
  flare->useCount = 0;
  flare->flags |= kLensFlareDiscard;
  cone.Reset();
  for (int i = 0; i < 600; ++i) {
    ReadinessReporter flareReport(true), coneReport(true);
    const bool flaresDone = flares.ReadinessPhase3(flareReport);
    const bool conesDone = cones.ReadinessPhase3(coneReport);
    if (flaresDone && conesDone) break;
    app_->UpdateFrame(1.0 / 60.0);
  }
  EXPECT_FALSE(flares.PassRegistered());
  EXPECT_EQ(manager->RenderPassCount(), 0u);
  EXPECT_FALSE(cones.JoinedViews());
  app_->UpdateFrame(1.0 / 60.0);
}

TEST_F(ClientGraphicsManagerTest, TheBuiltClientShowsTheFrameLinesAndExitsZero) {
  LayOutSets(folder_, true);
  // Past one second of frames: at least one line after the first.
  EXPECT_EQ(RunClient(150), 0) << ReadWholeFile(folder_ + "err.txt");
  const std::string log = Log();
  const char* const inOrder[] = {"Display: stand-in monitor 320x180", "Graphics manager: pipeline built in ",
                                 "Graphics manager: configuration ",  "Render: frame ",
                                 "HDR: view 0 luminance avg ",        "Graphics manager: pipeline torn down",
                                 "Application shutting down"};
  size_t at = 0;
  for (const char* text : inOrder) {
    const size_t found = log.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << log;
    at = found;
  }
}

TEST_F(ClientGraphicsManagerTest, TheBuiltClientPlacesTheStandInModelWhenItsPackIsThere) {
  struct Case {
    bool pack;
    std::vector<std::string> inOrder;
  };
  const Case cases[] = {
      // The hull is placed once the pipeline has its model renderer, then
      // skinned every frame (its two CPU-skinned vertex ranges).
      {true,
       {"Graphics manager: pipeline built in ", "Models: \"StandInHull\" placed (6 streams, 1 simulation pieces)",
        "Models: 1 instances, 2 skinning jobs this frame", "Graphics manager: pipeline torn down"}},
      {false,
       {"Graphics manager: pipeline built in ", "Models: no \"StandInHull\" in \"StandInModels\"; nothing is placed"}},
  };
  LayOutSets(folder_, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pack);
    std::error_code ignored;
    std::filesystem::remove(folder_ + "StandInModels.ovl", ignored);
    if (c.pack) {
      test_support::WriteWholeFile(folder_ + "StandInModels.ovl",
                                   ReadWholeFile(std::string(STANDIN_MODELS_DATA) + "/StandInModels.ovl"));
    }
    std::filesystem::remove(folder_ + "Logs/graphics.log", ignored);
    ASSERT_EQ(RunClient(90), 0) << ReadWholeFile(folder_ + "err.txt");
    const std::string log = Log();
    size_t at = 0;
    for (const std::string& text : c.inOrder) {
      const size_t found = log.find(text, at);
      ASSERT_NE(found, std::string::npos) << text << "\n" << log;
      at = found;
    }
    if (!c.pack) {
      EXPECT_EQ(log.find("Models: \"StandInHull\" placed"), std::string::npos);
    }
  }
}

TEST_F(ClientGraphicsManagerTest, WithoutTheGraphicsConfigurationTheClientEndsWithTheSystemError) {
  LayOutSets(folder_, false);
  EXPECT_EQ(RunClient(600), 1);
  const std::string err = ReadWholeFile(folder_ + "err.txt");
  EXPECT_NE(err.find("System Error\nThe graphics configuration is invalid or could not be found."), std::string::npos)
      << err;
  EXPECT_NE(Log().find("GraphConf.bak"), std::string::npos) << Log();
}

}  // namespace
}  // namespace client_graphics_manager_test
