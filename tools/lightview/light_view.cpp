#include "tools/lightview/light_view.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/items/item_database.h"
#include "game/lighting/lens_flares.h"
#include "game/lighting/light_cones_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/platform/thread.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tools/viewkit/recording_display.h"

namespace light_view_detail {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kReportFrames = 30;  // 0.5 s at 60 Hz
constexpr float kFrameSeconds = 1.0f / 60.0f;

class SilentHost final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class ViewRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
};

struct Session {
  RecordingDisplay display;
  bool files = false, symbols = false, resources = false, itemTypes = false, rendererStarted = false;
  SilentHost host;
  std::unique_ptr<LensFlareEffectType> flareType;
  std::unique_ptr<ItemDatabase> database;
  std::unique_ptr<oFragmentRenderManager> manager;
  ViewRendering rendering;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  // The stand-in location's renderer settings: distance exponent 2,
  // intensity threshold 0.05.
  LensFlaresData flareData{};
  std::unique_ptr<LensFlares> flares;
  std::unique_ptr<LightCones> cones;

  ~Session() {
    if (flares != nullptr) flares->WaitForBuild();
    cones.reset();
    flares.reset();
    // The lists the components joined go while the heaps live (the hub
    // outlives them).
    gFrameUpdateHub.ReleaseLists();
    scene.reset();
    if (database != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 8 && !done; ++ask) done = database->TearDown(nullptr);
      database.reset();
    }
    if (resources && ResourceManager::Get() != nullptr) ResourceManager::Get()->ProcessQueue();
    if (rendererStarted) RendererShutdown();
    manager.reset();
    if (itemTypes) UnregisterItemDatabaseTypes();
    flareType.reset();
    if (resources) ResourceSystem::Shutdown();
    display.Close();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
  }
};

void Pump(Session& s) {
  ResourceManager::Get()->ProcessQueue();
  s.database->UpdateAll();
}

template <class Component>
bool WaitReady(Session& s, Component& component, const char* what, std::string* error) {
  std::string text;
  for (int frame = 0; frame < 600; ++frame) {
    ReadinessReporter reporter(true);
    if (component.ReadinessPhase1(reporter)) return true;
    text = reporter.Text().Text();
    Pump(s);
  }
  *error = std::string(what) + " did not get ready: " + text;
  return false;
}

void Append(std::string* out, const char* format, double a = 0, double b = 0, double c = 0, double d = 0) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  *out += line;
}

}  // namespace light_view_detail

bool RunLightView(const LightViewOptions& options, std::string* out, std::string* error) {
  using namespace light_view_detail;
  Session s;
  if (!s.display.Open(kWidth, kHeight)) {
    *error = "no recording device";
    return false;
  }
  s.files = oFileSystem::StartUp(true);
  s.symbols = oSymbolTable::Acquire() != nullptr;
  s.resources = ResourceSystem::Init(64);
  ThreadRegistry::RegisterCurrent(-1);
  if (!s.files || !s.symbols || !s.resources) {
    *error = "the engine's systems did not start";
    return false;
  }
  s.flareType = std::make_unique<LensFlareEffectType>();
  s.itemTypes = RegisterItemDatabaseTypes();
  oStringA archive;
  NormalisePath(archive, oStringA(options.effectsArchive.c_str()));
  s.manager = std::make_unique<oFragmentRenderManager>(&s.host, s.display.device, s.display.effects, archive.Text(), 7,
                                                       24, 0x8000);
  RendererStartup(s.manager.get());
  s.rendererStarted = true;
  oStringA root;
  NormalisePath(root, oStringA(options.items.c_str()));
  s.database = std::make_unique<ItemDatabase>(root);
  s.database->LoadInstanceOverlays();
  ResourceManager::Get()->ProcessQueue();
  if (!s.database->BuildDatabase(nullptr)) {
    *error = "the item database could not be built from " + options.items;
    return false;
  }
  s.rendering.device = s.display.device;
  s.rendering.manager = s.manager.get();
  s.camera.aspectRatio = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  s.scene = std::make_unique<FragmentScene>(s.manager.get(), nullptr, &s.camera);
  s.scene->flags |= 1;  // a view that draws light cones

  s.flareData.distanceExponent = 2.0f;
  s.flareData.intensityThreshold = 0.05f;
  s.flares = std::make_unique<LensFlares>(nullptr, &s.flareData);
  s.flares->SetDataBytes(sizeof(s.flareData));
  LensFlares::Services flareServices;
  flareServices.items = s.database.get();
  flareServices.rendering = &s.rendering;
  s.flares->UseServices(flareServices);
  s.cones = std::make_unique<LightCones>(nullptr, nullptr);
  LightCones::Services coneServices;
  coneServices.items = s.database.get();
  coneServices.rendering = &s.rendering;
  s.cones->UseServices(coneServices);
  if (!WaitReady(s, *s.flares, "LensFlares", error) || !WaitReady(s, *s.cones, "LightCones", error)) return false;

  const float beacon[3] = {0.0f, 4.0f, 0.0f};
  const float muzzle[3] = {0.0f, 0.0f, 20.0f};
  const float white[3] = {1.0f, 1.0f, 1.0f};
  const float warm[3] = {1.0f, 0.8f, 0.6f};
  LensFlareRecord* flareRecords[2] = {s.flares->CreateFlare(beacon, white, "StandInFlare"),
                                      s.flares->CreateFlare(muzzle, warm, "PointOrSpotLight")};
  for (LensFlareRecord* record : flareRecords) {
    if (record != nullptr) record->minimumDistance = 1.0f;
  }
  LightConeHandle cone = s.cones->AddLightCone(nullptr);
  cone->position[0] = muzzle[0];
  cone->position[1] = muzzle[1];
  cone->position[2] = muzzle[2];
  cone->range = 50.0f;
  cone->volumetric = 1;
  s.cones->SetVolumeEnabled(1);

  uint64_t builtInstances = 0;
  const uint32_t frames = options.frames != 0 ? options.frames : 1;
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    // Left to right past the child, 40 m behind it, looking at it.
    const float along = frames > 1 ? static_cast<float>(frame - 1) / static_cast<float>(frames - 1) : 0.5f;
    const oVector4 eye(-60.0f + 120.0f * along, 2.0f, -40.0f, 1.0f);
    s.camera.transform.translation = eye;
    s.camera.LookAt(oVector4(0.0f, 2.0f, 10.0f, 1.0f));
    s.camera.UpdateViewProjection();
    Pump(s);
    s.flares->Update(kFrameSeconds);
    s.cones->Update(kFrameSeconds);
    const PipelinePassView view{s.scene.get(), &s.camera, true, -1, 0};
    s.flares->RenderPass(&view, 1);
    s.flares->WaitForBuild();
    s.cones->SubmitToView(s.scene.get(), s.scene->flags);
    const LensFlareViewItem* item = s.flares->ItemOf(s.scene.get());
    const size_t instances = item != nullptr ? item->list.instances.size() : 0;
    builtInstances += instances;
    if (frame % kReportFrames == 0 || frame == frames) {
      float at[4];
      eye.Store(at);
      Append(out, "t %.2f camera (%.1f, %.1f, %.1f)\n", frame * kFrameSeconds, at[0], at[1], at[2]);
      Append(out, "  flares: %.0f gathered, %.0f instances\n", static_cast<double>(s.flares->FrameFlares().size()),
             static_cast<double>(instances));
      // Each instance holds the source's screen direction and distance
      // from the centre: the source lies at -axis x distance.
      for (size_t i = 0; item != nullptr && i < instances; ++i) {
        const LensFlareInstance& e = item->list.instances[i];
        Append(out, "    element at %.2f: source (%.3f, %.3f), intensity %.3f\n", e.axisPosition,
               -e.axis[0] * e.axisLength, -e.axis[1] * e.axisLength, e.intensity);
      }
      static const char* const kKinds[LightConeSet::kItems] = {"simple", "volume", "simple second", "volume second"};
      std::string cones = "  cones:";
      for (int kind = 0; kind < LightConeSet::kItems; ++kind) {
        const LightConeRenderItem* coneItem = s.cones->Item(static_cast<LightConeSet::Item>(kind));
        char part[64];
        std::snprintf(part, sizeof part, "%s %s %u", kind == 0 ? "" : ",", kKinds[kind],
                      coneItem != nullptr ? coneItem->InstanceCount() : 0u);
        cones += part;
      }
      *out += cones + "\n";
    }
    s.manager->EndFrame();
  }
  for (LensFlareRecord* record : flareRecords) {
    if (record == nullptr) continue;
    record->flags |= kLensFlareDiscard;
    if (record->useCount > 0) --record->useCount;
  }
  cone.Reset();
  ReadinessReporter flareShutdown(true), coneShutdown(true);
  s.flares->ReadinessPhase3(flareShutdown);
  s.cones->ReadinessPhase3(coneShutdown);
  if (builtInstances == 0) {
    *error = "no flare instance was built in the run";
    return false;
  }
  return true;
}
