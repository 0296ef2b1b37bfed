/*
 * Plays a space location with one child object on a recording device and writes, as text, what the
 * lighting makes of a camera passing by. A session object starts the modules, renderer, item
 * database and object world in order, and its destructor undoes whatever had started, so each
 * early return cleans up. The location finds its services through an override object filled from
 * the session. Each frame moves the camera, updates the world and the resources, runs the view
 * passes and then the flare pass; a report is written from the results at intervals and on the
 * last frame.
 */
#include "tools/lightview/light_view.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/light_data.h"
#include "engine/objects/component_type.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/node_transforms.h"
#include "game/items/item_database.h"
#include "game/kinematics/kinematics_module.h"
#include "game/lighting/envmap_instances_component.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/lens_flares.h"
#include "game/lighting/light_cones_component.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/lighting_summary.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/shadow_light_assigner.h"
#include "game/stations/docking/docking_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"
#include "src/core/resource/resource_manager.h"
#include "tools/objectworld/object_world.h"
#include "tools/viewkit/recording_display.h"

namespace light_view_detail {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kReportFrames = 30;  // 0.5 s at 60 Hz
// The item set's shared data: the stand-in rigs.
constexpr const char* kSharedItemData = "StandInRigs";
// The light lists' culling distance, squared (1 km).

class SilentHost final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// What the location's objects find: the recording device and render
// manager (one directional and one spot shadow), the main view's camera
// and the item database.
class LightServices final : public IInterfaceOverrides, public IRenderingService, public INodeTransforms {
 public:
  LightServices() {
    shadows.numFrustums = 1;
    shadows.frustums[0].endDistance = 500.0f;
    shadows.numSpotShadows = 1;
  }
  // Each result is cast to the interface asked for before it becomes a void pointer. With several
  // bases the addresses differ, so returning plain self would give callers the wrong one. An id
  // not listed here falls through to the object world, when one is set.
  void* FindOverride(InterfaceId id) const override {
    auto* self = const_cast<LightServices*>(this);
    if (id == InterfaceIdFor<IRenderingService>()) return static_cast<IRenderingService*>(self);
    if (id == InterfaceIdFor<INodeTransforms>()) return static_cast<INodeTransforms*>(self);
    if (id == InterfaceIdFor<IItemDatabase>()) return items;
    return world != nullptr ? world->FindOverride(id) : nullptr;
  }
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  const ShadowSettings* GetCurrentShadowSettings() const override { return &shadows; }
  // Answers with the main camera's transform whatever the name, and with a default matrix before a
  // camera is set. FindNode is the strict one: it accepts just "MainView" and leaves the output
  // alone when it returns false.
  oMatrix44 GetNodeTransform(const char*) const override { return camera != nullptr ? camera->transform : oMatrix44(); }
  bool FindNode(const char* name, oMatrix44* transform) const override {
    if (camera == nullptr || std::string(name) != "MainView") return false;
    *transform = camera->transform;
    return true;
  }

  ShadowSettings shadows;
  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
  // The pointers in this group are borrowed from the session and stay null until RunLightView
  // fills them, which it does before the location receives its overrides.
  const RenderCamera* camera = nullptr;
  IItemDatabase* items = nullptr;
  const IInterfaceOverrides* world = nullptr;
};

class LightWorld final : public object_world::ObjectWorld {
 public:
  // Objects go before the hub's lists, since their components may still be in them. After a normal
  // session teardown the objects are already gone and ClearObjects returns at once.
  ~LightWorld() override {
    ClearObjects();
    viewHub.ReleaseLists();
  }
  void RegisterHubs() { global_.Register(InterfaceIdFor<GamePhaseHubG>(), &viewHub); }
  // The pack is mounted by its path without the extension, so "a/base.pack" mounts "a/base". A
  // result of 2 counts as loaded; any other fails with the note kept for slot 1.
  bool Mount(const std::string& pack, std::string* error) {
    const std::string base = std::filesystem::path(pack).replace_extension().string();
    if (MountPack(base, 1) == 2) return true;
    *error = "cannot load " + pack + ": " + Note(1);
    return false;
  }
  // An unknown prototype name gives an empty handle, which callers detect by looking the object
  // up.
  GameObjectHandle Create(const char* name, const GameObjectHandle& parent) {
    const ObjectPrototype* prototype = source_->FindPrototype(oStringA(name));
    return prototype != nullptr ? factory_->CreateFromPrototype(*prototype, true, parent) : GameObjectHandle();
  }
  // Kills the objects and runs frames until they are gone.
  template <class Pump>
  void ClearObjects(Pump pump) {
    // With the system already reset there is nothing to clear, so a second call does no harm.
    if (system_ == nullptr) return;
    for (const GameObjectHandle& handle : {child, location}) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    // Killing is not immediate, so frames run until both handles find no object, for at most 600
    // rounds. The pump lets resource work that the dying objects wait for go on between frames.
    for (int i = 0;
         i < 600 && (GameObject::FromHandle(child) != nullptr || GameObject::FromHandle(location) != nullptr); ++i) {
      Frame();
      pump();
    }
    // The handles are let go first, then the factory, the system it creates into and last the
    // context.
    child.Reset();
    location.Reset();
    factory_.reset();
    system_.reset();
    context_.reset();
  }
  // This form runs world frames without serving the resource queue or the item database.
  void ClearObjects() {
    ClearObjects([] {});
  }

  GameObjectHandle location;
  GameObjectHandle child;
  SubscriberHub viewHub;
};

// Gives the first component that is a C or derives from it, or null when the object is gone or has
// none. The pointer is borrowed from the object and is good only while that object lives.
template <class C>
C* ComponentOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (auto* found = dynamic_cast<C*>(component)) return found;
  }
  return nullptr;
}

// The RunLoop's job bit on this thread while the location plays.
struct RunLoopBit {
  // Bit 0 and mask 1 belong together, as 1 << 0 is 1: this thread then counts as the run loop's
  // thread. Both old values are kept, and the destructor puts them back.
  RunLoopBit() : savedBit(ThreadContext::Current().jobThreadBit), savedMask(gRunLoopThreadMask.load()) {
    ThreadContext::Current().jobThreadBit = 0;
    gRunLoopThreadMask = 1u;
  }
  ~RunLoopBit() {
    gRunLoopThreadMask = savedMask;
    ThreadContext::Current().jobThreadBit = savedBit;
  }
  int32_t savedBit;
  uint32_t savedMask;
};

// Declared in teardown order, last first.
struct LightSession {
  RecordingDisplay display;
  // Each flag is set once its start-up call has run, so the destructor undoes just the steps that
  // were reached when RunLightView returned early.
  bool rendererStarted = false, itemTypes = false, module = false, docking = false, kinematics = false;
  SilentHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<ItemDatabase> database;
  LightServices services;
  // The scene and the services hold this camera's address, so it is declared before the scene and
  // outlives it.
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<LightWorld> world;

  // Resources first, then the database that waits for them. The database is still null if the
  // session ends before it was made.
  void Pump() {
    ResourceManager::Get()->ProcessQueue();
    if (database != nullptr) database->UpdateAll();
  }
  ~LightSession() {
    // A flare build may still be using the component's data, so it has to finish before the
    // objects are killed.
    if (auto* flares = world != nullptr ? ComponentOf<LensFlares>(world->location) : nullptr) flares->WaitForBuild();
    // The objects are cleared while the database and renderer are still up, with Pump serving both
    // the queue and the item data they release.
    if (world != nullptr) world->ClearObjects([this] { Pump(); });
    // The lists the components joined go while the heaps live (the hubs
    // outlive them); the flare materials' binding joined the rebuild hub.
    gFrameUpdateHub.ReleaseLists();
    gMaterialRebuildHub.ReleaseLists();
    scene.reset();
    if (database != nullptr) {
      database->TearDownNow(8);
      database.reset();
      // One more pass over the queue handles what the database's teardown left there.
      ResourceManager::Get()->ProcessQueue();
    }
    world.reset();
    if (kinematics) KinematicsModule::Unregister();
    if (docking) UnregisterDockingComponents();
    if (module) LightingModule::ShutDown();
    // The renderer was started with this manager, so it shuts down before the manager is
    // destroyed.
    if (rendererStarted) RendererShutdown();
    manager.reset();
    if (itemTypes) UnregisterItemDatabaseTypes();
    display.Close();
  }
};

// The arguments all travel as doubles, so a format may use only floating conversions: counts are
// written with %.0f, and a %u or %d here would be undefined behaviour. Arguments the format does
// not use are ignored. A line is cut at 255 characters.
void Append(std::string* out, const char* format, double a = 0, double b = 0, double c = 0, double d = 0,
            double e = 0) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b, c, d, e);
  *out += line;
}

// Only reads the state the frame left behind, so it must run after the flare build has finished
// and before the next frame changes the lists. The flare item may be null. Text is appended to
// what is already in out.
void ReportFrame(LightSession& s, LocationLightingComponent& lighting, const LensFlareViewItem* flareItem,
                 const oVector4& eye, float seconds, std::string* out) {
  float at[4];
  eye.Store(at);
  Append(out, "t %.2f camera (%.1f, %.1f, %.1f)\n", seconds, at[0], at[1], at[2]);
  const LocationLights& lights = lighting.Lights();
  // The stars as ranked this frame (sort key, highest first).
  for (uint32_t i = 0; i < lights.StarLights().Count(); ++i) {
    const StarLightEntry* star = lights.StarLights()[i];
    // Adding 1.0 numbers the stars from one and also makes the argument a double, as Append needs.
    Append(out, "  star %.0f: sort key %.3f, luminance %.3f, brightness scale %.3f", i + 1.0, star->sortKey,
           star->luminance, star->brightnessScale);
    *out += star->ObjectLight()->RegisteredForObjects() ? ", lights the location\n" : ", unlit\n";
  }
  const float* sun = lighting.SunDirection();
  const BackgroundBrightnessPair& pair = lighting.BackgroundBrightness().Pair();
  Append(out, "  gStarLuminance %.3f\n", lighting.StarLuminance());
  Append(out, "  sun direction (%.3f, %.3f, %.3f), background brightness (%.3f, %.3f)\n", sun[0], sun[1], sun[2],
         pair.b1, pair.b2);
  // The view's culled records: position (and range) of each.
  const LocationLights::ViewLights* view = lights.View(0);
  // With no record for view 0 the culled lists are left out of the report altogether.
  if (view != nullptr) {
    Append(out, "  view 0: point %.0f, spot %.0f, beam %.0f\n", view->points.Count(), view->spots.Count(),
           view->beams.Count());
    // Point records: position, colour, falloff, range; spot records:
    // apex, colour, falloff, k, range + k, direction.
    for (uint32_t i = 0; i < view->points.Count(); ++i) {
      const float* w = view->points[i].words;
      Append(out, "    point at (%.1f, %.1f, %.1f) red %.3f range %.1f\n", w[0], w[1], w[2], w[3], w[7]);
    }
    for (uint32_t i = 0; i < view->spots.Count(); ++i) {
      // Counting along the layout above, the apex is words 0 to 2, colour 3 to 5, falloff 6 and k
      // 7, so word 8 is the range with k added.
      const float* w = view->spots[i].words;
      Append(out, "    spot apex (%.1f, %.1f, %.1f) range %.1f\n", w[0], w[1], w[2], w[8]);
    }
    for (uint32_t i = 0; i < view->beams.Count(); ++i) {
      const float* w = view->beams[i].words;
      Append(out, "    beam from (%.1f, %.1f, %.1f)\n", w[0], w[1], w[2]);
    }
  }
  // Shadow slots: the directional slot's range and velocity, the spot
  // slots' fades.
  if (const auto* assigner = ComponentOf<ShadowLightAssigner>(s.world->location)) {
    for (const auto& slot : assigner->DirectionalSlots()) {
      // A slot with target 0 reports fraction 0 instead of dividing by zero. Otherwise a current
      // range of 250 against a target of 500 gives 0.500.
      const float fraction = slot->Target() != 0.0f ? slot->Current() / slot->Target() : 0.0f;
      char line[160];
      std::snprintf(line, sizeof line, "  directional slot: %s, range %.1f (fraction %.3f), velocity %.3f\n",
                    slot->Light() != nullptr ? "held" : "free", slot->Current(), fraction, slot->Velocity());
      *out += line;
    }
    for (const auto& slot : assigner->SpotSlots()) {
      Append(out, "  spot slot: fade %.3f", slot->Fade());
      *out += slot->Light() != nullptr ? ", held\n" : ", free\n";
    }
  }
  // Light intensities: the brightest channel of each light's colour (0 off).
  std::string intensities = "  intensities:";
  for (uint32_t i = 0; i < lights.PointLights().Count(); ++i) {
    const PointLightEntry* p = lights.PointLights()[i];
    char part[48];
    std::snprintf(part, sizeof part, " point %.3f", p->enabled ? std::fmax(p->colour[0], p->colour[1]) : 0.0);
    intensities += part;
  }
  for (uint32_t i = 0; i < lights.SpotLights().Count(); ++i) {
    const SpotLightEntry* p = lights.SpotLights()[i];
    char part[64];
    std::snprintf(part, sizeof part, " spot %.3f (beam %.2f, %.2f, %.2f)",
                  p->enabled ? std::fmax(std::fmax(p->colour[0], p->colour[1]), p->colour[2]) : 0.0, p->direction[0],
                  p->direction[1], p->direction[2]);
    intensities += part;
  }
  *out += intensities + "\n";
  if (const auto* cones = ComponentOf<LightCones>(s.world->location)) {
    static const char* const kKinds[LightConeSet::kItems] = {"simple", "volume", "simple second", "volume second"};
    std::string line = "  cones:";
    for (int kind = 0; kind < LightConeSet::kItems; ++kind) {
      char part[64];
      // The comma goes before each kind but the first, giving for example "cones: simple 2, volume
      // 0".
      std::snprintf(part, sizeof part, "%s %s %u", kind == 0 ? "" : ",", kKinds[kind],
                    static_cast<unsigned>(cones->Set().Instances(static_cast<LightConeSet::Item>(kind)).size()));
      line += part;
    }
    *out += line + "\n";
  }
  if (const auto* flares = ComponentOf<LensFlares>(s.world->location)) {
    // A missing view item counts as no instances, which also keeps the element loop below from
    // touching the null pointer.
    const size_t instances = flareItem != nullptr ? flareItem->list.instances.size() : 0;
    Append(out, "  flares: %.0f records, %.0f gathered, %.0f instances\n",
           static_cast<double>(const_cast<LensFlares*>(flares)->State().Records().Flares().size()),
           static_cast<double>(flares->FrameFlares().size()), static_cast<double>(instances));
    for (const DrawnLensFlare& flare : flares->FrameFlares()) {
      // A flare may have no effect attached; it is still listed, with 0 elements.
      Append(out, "    flare at (%.1f, %.1f, %.1f), %.0f elements\n", flare.record.position[0],
             flare.record.position[1], flare.record.position[2],
             flare.effect != nullptr ? static_cast<double>(flare.effect->elementCount) : 0.0);
    }
    // Each instance holds the source's screen direction and distance from
    // the centre: the source lies at -axis x distance.
    for (size_t i = 0; i < instances; ++i) {
      const LensFlareInstance& e = flareItem->list.instances[i];
      // For example, axis (-0.6, 0.8) at length 0.5 puts the source at (0.3, -0.4).
      Append(out, "    element at %.2f: source (%.3f, %.3f), intensity %.3f\n", e.axisPosition,
             -e.axis[0] * e.axisLength, -e.axis[1] * e.axisLength, e.intensity);
    }
  }
  if (const auto* fog = ComponentOf<FogVolumes>(s.world->location)) {
    for (const FogVolume* volume : fog->Volumes()) {
      // The list can hold volumes that are no longer alive; their blocks are not reported.
      if (volume->alive == 0) continue;
      const FogVolumeRenderBlock& b = volume->block;
      char line[160];
      std::snprintf(line, sizeof line, "  fog shape %u at (%.1f, %.1f, %.1f), batch 0x%05X, %s\n", b.shape,
                    b.centre.x(), b.centre.y(), b.centre.z(), b.batchKey, b.inside != 0 ? "inside" : "outside");
      *out += line;
    }
  }
  // The environment map node of the camera, the beacon and a far point.
  const auto* envmaps = ComponentOf<EnvmapInstancesComponent>(s.world->location);
  // The camera sample moves with each report, while the other two are fixed points and so show
  // whether the node found there changes.
  const float samples[3][3] = {{at[0], at[1], at[2]}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 500.0f}};
  static const char* const kSamples[3] = {"camera", "beacon", "far point"};
  std::string nodes = "  envmap nodes:";
  for (int i = 0; i < 3; ++i) {
    const LightingNode* node = envmaps != nullptr ? envmaps->FindInstanceAt(samples[i]) : nullptr;
    nodes += std::string(i == 0 ? " " : ", ") + kSamples[i] +
             (node == lighting.GetRootLightingNode() ? " root" : " child's volume");
  }
  *out += nodes + "\n";
  *out += std::string("  ") +
          LightingSummaryLine(CountLocationLighting(*GameObject::FromHandle(s.world->location))).Text() + "\n";
}

}  // namespace light_view_detail

// On false the reason is in error, and out may already hold reports from the frames that ran. Both
// pointers must be valid, as they are written without a check. The options are read only during
// the call.
bool RunLightView(const LightViewOptions& options, std::string* out, std::string* error) {
  using namespace light_view_detail;
  LightSession s;
  if (!s.display.Open(kWidth, kHeight)) {
    *error = "no recording device";
    return false;
  }
  s.world = std::make_unique<LightWorld>();
  if (!s.world->Start(error)) return false;
  ThreadRegistry::RegisterCurrent(-1);
  // Declared after the session, so the thread's old bit and mask are back before the session's
  // destructor runs.
  RunLoopBit runLoop;
  LightingModule::StartUp();
  s.module = true;
  // The child's kinematic rig, found through its item in the stand-in
  // rigs, the item set's shared data.
  KinematicsModule::Register();
  s.kinematics = true;
  // Keeps the call's own result, so the types are unregistered at the end only if this call
  // reported success.
  s.itemTypes = RegisterItemDatabaseTypes();
  // The location lists the docking controllers of its stations.
  RegisterDockingComponents();
  s.docking = true;
  oStringA archive;
  NormalisePath(archive, oStringA(options.effectsArchive.c_str()));
  s.manager = std::make_unique<oFragmentRenderManager>(&s.host, s.display.device, s.display.effects, archive.Text(), 7,
                                                       24, 0x8000);
  // Needs the finished manager, which stays owned by the session.
  RendererStartup(s.manager.get());
  s.rendererStarted = true;
  oStringA root;
  NormalisePath(root, oStringA(options.items.c_str()));
  // The overlays have to be loaded before the build that reads them, and the database must be
  // built before the location asks for items through the services.
  s.database = std::make_unique<ItemDatabase>(root, kSharedItemData);
  s.database->LoadInstanceOverlays();
  if (!s.database->BuildDatabaseNow(nullptr, 1)) {
    *error = "the item database could not be built from " + options.items;
    return false;
  }
  // 320 by 180 gives 1.778, the shape of the display opened above.
  s.camera.aspectRatio = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  s.scene = std::make_unique<FragmentScene>(s.manager.get(), nullptr, &s.camera);
  s.scene->flags |= 1;  // the main view: light cones and fog volumes draw in it
  s.services.device = s.display.device;
  s.services.manager = s.manager.get();
  s.services.camera = &s.camera;
  s.services.items = s.database.get();
  s.services.world = s.world.get();
  // The view hub must be registered before the location is created, so that its components can
  // find it and join.
  s.world->RegisterHubs();
  if (!s.world->Mount(options.basePack, error)) return false;

  s.world->location = s.world->Create("StandInSpaceLocation", GameObjectHandle());
  GameObject* location = GameObject::FromHandle(s.world->location);
  if (location == nullptr) {
    *error = "the base pack holds no \"StandInSpaceLocation\"";
    return false;
  }
  // Set before GoLive, because components look up the device, camera and item database as they
  // come up.
  location->SetOverrides(&s.services);
  location->GoLive();
  // Loading spreads over frames, so world and resources advance in turn until the location is
  // active. The limit of 600 rounds turns a location that never gets ready into an error with its
  // readiness text.
  for (int i = 0; i < 600 && !location->IsActive(); ++i) {
    s.world->Frame();
    s.Pump();
  }
  if (!location->IsActive()) {
    *error = std::string("the location did not go live: ") + location->ReadinessText().Text();
    return false;
  }
  // These plain pointers are used through the whole run. They stay good because the location is
  // killed only in the session's destructor.
  auto* lighting = ComponentOf<LocationLightingComponent>(s.world->location);
  auto* flares = ComponentOf<LensFlares>(s.world->location);
  if (lighting == nullptr || flares == nullptr) {
    *error = "the location has no location lighting or lens flares";
    return false;
  }
  // Created once its parent is active, and owned by the world through the handle, so teardown can
  // kill it before the location.
  s.world->child = s.world->Create("StandInChild", s.world->location);
  if (GameObject::FromHandle(s.world->child) == nullptr) {
    *error = "the base pack holds no \"StandInChild\"";
    return false;
  }
  // The child's envmap activity reaches the rendering service too.
  GameObject::FromHandle(s.world->child)->SetOverrides(&s.services);
  // There is no wait here: the child comes up during the frames of the run, so early reports may
  // show the location without its lights.
  GameObject::FromHandle(s.world->child)->GoLive();
  // Volume cones on, as the "LightCones" feature's volumetric level sets
  // them (no graphics manager here).
  if (auto* cones = ComponentOf<LightCones>(s.world->location)) cones->SetVolumeEnabled(1);
  // The child's envmap volume comes from its envmap activity.
  if (ComponentOf<EnvmapInstancesComponent>(s.world->location) == nullptr) {
    *error = "the location has no envmap instances";
    return false;
  }

  // Summed over all frames, not just the reported ones. A total of zero at the end fails the run.
  uint64_t builtInstances = 0;
  // A frame count of 0 is taken as 1, so at least one frame is run and reported.
  const uint32_t frames = options.frames != 0 ? options.frames : 1;
  FrameViewList views;
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    // Left to right past the child, 40 m behind it, looking at it.
    const float along = frames > 1 ? static_cast<float>(frame - 1) / static_cast<float>(frames - 1) : 0.5f;
    // The x position runs from -60 on the first frame to 60 on the last: with 5 frames, frame 2
    // has along 0.25 and x -30. A single frame uses 0.5, which puts the camera at x 0 and avoids
    // dividing by zero.
    const oVector4 eye(-60.0f + 120.0f * along, 2.0f, -40.0f, 1.0f);
    // The order matters: LookAt turns the camera from its new position, and the view projection is
    // then worked out from both. All this comes before the world's frame, so components asking for
    // "MainView" see this frame's camera.
    s.camera.transform.translation = eye;
    s.camera.LookAt(oVector4(0.0f, 2.0f, 10.0f, 1.0f));
    s.camera.UpdateViewProjection();
    s.world->Frame();
    s.Pump();
    // The frame's view: the hub's per-view passes (cones, fog, the
    // location's light culling), then the flare pass.
    views.Clear();
    views.Add(s.scene.get(), &s.camera, nullptr, nullptr, false, true);
    // The hub takes its arguments by address. The argument is itself a pointer to the view list,
    // so what is passed is the address of that pointer.
    const void* list = &views;
    if (!s.world->viewHub.IsIdle()) s.world->viewHub.Run(&list);
    const PipelinePassView pass{s.scene.get(), &s.camera, true, -1, 0};
    flares->RenderPass(&pass, 1);
    // The instances may still be building when RenderPass returns, so the item is read only after
    // this wait.
    flares->WaitForBuild();
    const LensFlareViewItem* item = flares->ItemOf(s.scene.get());
    builtInstances += item != nullptr ? item->list.instances.size() : 0;
    // With 70 frames the reports come at 30, 60 and 70, marked 0.50, 1.00 and 1.17 seconds. The
    // last frame is reported even when it is not a multiple of 30.
    if (frame % kReportFrames == 0 || frame == frames) {
      ReportFrame(s, *lighting, item, eye, static_cast<float>(frame) / 60.0f, out);
    }
    // Closes the renderer's frame after the report, once the frame's results have been read.
    s.manager->EndFrame();
  }
  if (builtInstances == 0) {
    *error = "no flare instance was built in the run";
    return false;
  }
  return true;
}
