// The map renderer's view batches as the client meets them: the stand-in
// "GalaxyMapResources" unit mounted as the package's scope, its star
// material named by the near, single-colour and black-hole words, the
// octree filled around Sol from the stand-in galaxy. The view pass makes
// the main view's batch record, fills its far star batch with one record
// for each sprite the view's drawing made (place, diameter, colour), hands
// the batch to the view's scene, and empties it before the next frame's
// drawing; the batch draws the sprite quad once for each star. Each batch
// draws with the parameters of its effect fragment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "game/galaxymap/dark_nebula_draw.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "game/galaxymap/galaxy_map_route_plotter.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/map_line_kernels.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_resource_sets.h"
#include "game/galaxymap/map_scene_submission.h"
#include "game/galaxymap/map_sprite_kernels.h"
#include "game/galaxymap/map_volume_kernels.h"
#include "game/galaxymap/massive_star_queue.h"
#include "game/galaxymap/nebula_volumes.h"
#include "game/galaxymap/star_field_draw.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_route_style.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/serialisation/service_registry.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"
#include "tests/game/galaxymap/standin_galaxy_services.h"
#include "tests/support/one_queue_provider.h"

namespace galaxy_map_view_batches_test {
namespace {

using Record = GalaxyMapResourcesRecord;
constexpr const char* kStarMaterial = "StandInMapStarSprites";
constexpr const char* kLineMaterial = "StandInMapLineSegments";
constexpr const char* kNebulaMaterial = "StandInMapDarkNebulae";
constexpr const char* kPointMaterial = "StandInMapPoints";

class Sectors final : public IGalaxySectors {
 public:
  SectorCellCache* cells = nullptr;
  float VolumeDensity(SystemAddress) const override { return 0.5f; }
  float SecondVolumeValue(SystemAddress) const override { return 0.5f; }
  uint32_t SectorDensity(SystemAddress) const override { return 16384; }
  float StarProbability(SystemAddress) const override { return 1.0f; }
  SectorCellCache* SectorCells() override { return cells; }
};

// Every star styled white, size 1, in the realistic view.
class WhiteStars final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool IsSchematicView() const override { return false; }
  bool GetUiState(int32_t option) const override { return grid && option == GalaxyMapRenderer::kShowGridOption; }
  bool GetStarStyle(const SystemRequestRef&, bool, bool, float (&size)[3], float (&colour)[4]) const override {
    for (float& v : size) v = 1.0f;
    for (float& v : colour) v = 1.0f;
    return true;
  }
  bool grid = false;
};

// A route plotter that holds a known frame of segments.
class KnownRoute final : public IGalaxyMapRoute {
 public:
  bool IsReached(SystemAddress) const override { return false; }
  void RouteTo(SystemAddress, std::list<SystemAddress>*) const override {}
  const std::vector<RouteSegment>* DrawnSegments() const override { return &segments; }
  std::vector<RouteSegment> segments;
};

// The map's view, in or out of direct system mode.
class DirectView final : public GalaxyMapView {
 public:
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  bool IsDirectSystemMode() const override { return direct; }
  bool direct = false;
};

// The massive-star list as the renderer reads it.
class MassiveStars final : public IMassiveStarQueue {
 public:
  bool IsLoaded() const override { return loaded; }
  const MassiveStarRecord* RecordsBegin() const override { return stars.data(); }
  const MassiveStarRecord* RecordsEnd() const override { return stars.data() + stars.size(); }
  bool IsChanged() const override { return changed; }
  void ClearChanged() override { changed = false; }
  void SetChanged() override { changed = true; }
  std::vector<MassiveStarRecord>& Stars() override { return stars; }
  void SetLoaded(bool on) override { loaded = on; }
  std::vector<MassiveStarRecord> stars;
  bool loaded = true, changed = false;
};

// The metadata's nebula names, by the nebula's identity.
class NebulaNames final : public INebulaNames {
 public:
  const NebulaNameRecord* Find(const NebulaBodyKey& nebula) const override {
    const auto it = records.find(nebula.address);
    if (it != records.end()) return &it->second;
    return everyOther.highName.empty() ? nullptr : &everyOther;
  }
  std::map<uint64_t, nebula_volumes::NameRecord> records;
  nebula_volumes::NameRecord everyOther;  // for the nebulae not listed
};

class Lit final : public graphics_test::NullGraphicsManager {
 public:
  explicit Lit(LightingEnvironment* lighting) : lighting_(lighting) {}
  LightingEnvironment* GetLightingEnvironment(uint32_t which) const override {
    return which == 0 ? lighting_ : nullptr;
  }
  RenderFeatureSet* GetRenderFeatureSet() const override { return features; }
  RenderFeatureSet* features = nullptr;

 private:
  LightingEnvironment* lighting_;
};

class GalaxyMapViewBatchesTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy.Build(&error)) << error;
    sectors.cells = galaxy.cells.get();
    ASSERT_TRUE(JobSystem::Init(2));
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, 1, nullptr);
    ASSERT_NE(workers, 0u);
    queue = JobSystem::Instance()->CreateQueueNamed("view batches test queue", 8192, workers, 0);
    ASSERT_NE(queue, nullptr);
    provider = std::make_unique<test_support::OneQueueProvider>(queue);
    lighting = new LightingEnvironment(manager.get());
    graphics = std::make_unique<Lit>(lighting);
    rendering.device = device;
    rendering.manager = manager.get();
  }
  void TearDown() override {
    renderer.reset();
    sceneLayers.clear();
    scenePass.reset();
    provider.reset();
    JobSystem::Shutdown();
    graphics.reset();
    if (lighting != nullptr) lighting->Release();
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      ResourceManager::Get()->ProcessQueue();
      node->Release();
    }
    ResourceSystem::ResolvePendingRefs();
    galaxy = map_test::StandInGalaxyServices();
    MaterialTest::TearDown();
  }
  // The stand-in package's data unit, mounted as the item's scope.
  void MountPackage() {
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA((std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/GalaxyMapResources/Data").c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ASSERT_NE(overlay, nullptr);
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    items.unit.scope = node;
    items.unit.loaded = true;
  }
  // Both start checks passed, the octree filled around `focus`.
  // `names`: the record's effect names in place of the ones made here.
  void MakeRenderer(oVector4 focus, bool points = false, const char* volumes = nullptr, const Record* names = nullptr) {
    Record record;
    if (points) record.names[Record::kSpriteLayerEffect] = kPointMaterial;
    if (volumes != nullptr) record.names[Record::kVolumeEffectA] = record.names[Record::kVolumeEffectB] = volumes;
    for (uint32_t word : {Record::kStarsNearEffect, Record::kSingleColourNearEffect, Record::kBlackHoleEffect}) {
      record.names[word] = kStarMaterial;
    }
    record.names[Record::kLineEffect] = kLineMaterial;
    record.names[Record::kNebulaDepthEffect] = kNebulaMaterial;
    record.names[Record::kNebulaNoDepthEffect] = kNebulaMaterial;
    record.templates = {{"DarkNebulaThick", 1.0f, 90.0f, 45.0f, 15.0f, 20}};
    if (names != nullptr) record = *names;
    description = galaxy_map_resources::Write(record);
    renderer = std::make_unique<GalaxyMapRenderer>(nullptr, description.data());
    renderer->SetDataBytes(static_cast<uint32_t>(description.size()));
    GalaxyMapRenderer::Services s;
    s.rendering = &rendering;
    s.skyboxMap = &sky;
    s.items = &items;
    s.graphics = graphics.get();
    s.queue = &layers;
    s.sectors = &sectors;
    s.access = galaxy.access.get();
    s.queues = provider.get();
    s.mapUi = &ui;
    s.route = &route;
    s.view = &view;
    s.massiveStars = &massive;
    s.nebulaNames = &nebulaNames;
    s.volumeTextures = [this](const std::string& name) {
      const auto it = volumeTextures.find(name);
      return it != volumeTextures.end() ? it->second : nullptr;
    };
    renderer->UseServices(s);
    renderer->OnAttached();
    for (int phase : {1, 2}) {
      ReadinessReporter reporter(true);
      const bool ready = phase == 1 ? renderer->ReadinessPhase1(reporter) : renderer->ReadinessPhase2(reporter);
      ASSERT_TRUE(ready) << phase << ": " << (reporter.Text().IsEmpty() ? "" : reporter.Text().Text());
    }
    renderer->SetBaseRadius(10.0f);
    renderer->SetFocusPosition(focus);
    GalaxyOctree* octree = renderer->Octree();
    ASSERT_NE(octree, nullptr);
    float frameTime = 0.02f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
    while (octree->WantsUpdate() && std::chrono::steady_clock::now() < deadline) gFrameUpdateHub.Run(&frameTime);
    octree->WaitPending();
    ASSERT_TRUE(octree->AllNodesGenerated());
  }

  // A pass kind that takes materials' own effects (no technique suffix),
  // as the scene's pass kinds do; items made after it have its variants.
  static constexpr uint32_t kScenePass = kLit + 1;
  void MakeScenePass() {
    static const char* const kPlainTechniques[] = {""};
    scenePass = std::make_unique<PassKind>(manager.get(), "Scene", kScenePass, kLitLayers, 1, kPlainTechniques, 1);
    for (uint32_t l = 0; l < kLitLayers; ++l) {
      sceneLayers.push_back(std::make_unique<RenderLayer>(scenePass.get(), "", l, l, false));
    }
  }
  std::unique_ptr<PassKind> scenePass;
  std::vector<std::unique_ptr<RenderLayer>> sceneLayers;

  map_test::StandInGalaxyServices galaxy;
  Sectors sectors;
  JobQueue* queue = nullptr;
  std::unique_ptr<test_support::OneQueueProvider> provider;
  LightingEnvironment* lighting = nullptr;
  std::unique_ptr<Lit> graphics;
  galaxy_map_fakes::Rendering rendering;
  galaxy_map_fakes::Items items{GalaxyMapRenderer::kResourcesItem};
  galaxy_map_fakes::SkyMap sky;
  galaxy_map_fakes::Queue layers;
  MassiveStars massive;
  NebulaNames nebulaNames;
  std::map<std::string, o3dTexture*> volumeTextures;  // the loaded ones, by resource name
  WhiteStars ui;
  KnownRoute route;
  DirectView view;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  std::vector<uint8_t> description;
  std::unique_ptr<GalaxyMapRenderer> renderer;
};

TEST_F(GalaxyMapViewBatchesTest, TheMainViewsStarBatchHoldsItsDrawnStarsAndGoesToItsSceneEveryFrame) {
  MountPackage();
  const oVector4 sol = galaxy.requests->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  MakeRenderer(sol);
  ASSERT_NE(renderer->ResourceSets(), nullptr) << "the render objects exist";

  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = sol - oVector4(0.0f, 0.0f, 3.0f, 0.0f);
  camera.LookAt(sol);
  camera.nearDistance = 0.01f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = 16.0f / 9.0f;
  camera.fieldOfView = 1.0f;
  FragmentScene scene(manager.get(), nullptr, &camera);
  scene.flags = 1;
  auto views = std::make_unique<FrameViewList>();
  ASSERT_TRUE(views->Add(&scene, &camera, nullptr, nullptr, false, true));

  // The stars fade in over the first frames; each frame's batch holds that
  // frame's sprites only, and the lines batch without depth test the grid.
  ui.grid = true;
  for (int frame = 0; frame < 4; ++frame) {
    renderer->Update(0.25f);
    renderer->UpdateViews(views.get());
    const MapResourceSets::ViewRecord* record = renderer->ResourceSets()->RecordOf(scene.sceneBitNumber);
    ASSERT_NE(record, nullptr) << "the view's record, keyed by its scene";
    auto* far = dynamic_cast<BillboardListItem*>(record->items[map_scene::kStarsFar]);
    ASSERT_NE(far, nullptr) << "made over the package's star material";
    EXPECT_EQ(far->lightingEnvironment, lighting) << "left out of no pass";
    const std::vector<star_field::StarSprite>& sprites = renderer->LastViewDrawing().stars.farStars;
    const std::vector<BillboardInstance>& records = far->List(false);
    ASSERT_EQ(records.size(), sprites.size()) << "frame " << frame;
    EXPECT_TRUE(far->List(true).empty()) << "the view's pass bit is clear";
    auto* lines = dynamic_cast<BillboardListItem*>(record->items[map_scene::kLines]);
    ASSERT_NE(lines, nullptr) << "made over the package's line material's twin";
    ASSERT_EQ(lines->List(false).size(), renderer->LastViewDrawing().grid.size()) << "frame " << frame;
    EXPECT_EQ(lines->List(false).size(), 198u) << "99 grid lines along each axis";
    for (size_t i = 0; i < sprites.size(); ++i) {
      const star_field::StarSprite& s = sprites[i];
      const BillboardInstance& r = records[i];
      ASSERT_EQ(r.position0[0], s.position.x());
      ASSERT_EQ(r.position0[1], s.position.y());
      ASSERT_EQ(r.position0[2], s.position.z());
      ASSERT_EQ(r.texcoord3[0], PackClampedHalf(s.size));
      ASSERT_EQ(r.position4[3], s.colour.w()) << "the star's alpha";
    }
    auto* sceneNode = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(far->renderer->slot));
    if (sprites.empty()) continue;
    ASSERT_NE(sceneNode, nullptr);
    bool handed = false;
    for (uint32_t k = 0; k < sceneNode->items.Count(); ++k) handed |= sceneNode->items[k].item == far;
    EXPECT_TRUE(handed) << "frame " << frame;
    sceneNode->items.Clear();
  }
  const std::vector<star_field::StarSprite>& sprites = renderer->LastViewDrawing().stars.farStars;
  ASSERT_GT(sprites.size(), 20u) << "the stars around Sol, faded in";

  // The view's drawing draws the sprite quad once for each star.
  auto* far = dynamic_cast<BillboardListItem*>(
      renderer->ResourceSets()->RecordOf(scene.sceneBitNumber)->items[map_scene::kStarsFar]);
  RenderContext drawing(manager.get(), device, true, 0);
  drawing.viewFlags = 1;
  const uint64_t mark = recorder.Mark();
  far->BeginDraw(&drawing);
  far->Draw(&drawing);
  far->EndDraw(&drawing);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawInstanced});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rfind("DrawInstanced(6, " + std::to_string(sprites.size()) + ", ", 0), 0u) << draws[0];
  renderer->OnDeactivated();
}

// Near the galactic centre the level-7 cell on the plane holds disc
// nebulae (class 4): seen from above, each of the view's dark nebulae is a
// cloud of sprites in the main view's nebula batch without depth test (with
// it once the depth flag is set), and only those.
TEST_F(GalaxyMapViewBatchesTest, TheLoadedCellsDarkNebulaeGoToTheMainViewsNebulaBatchAsClouds) {
  MountPackage();
  const oVector4 focus(49985.0f, 40960.0f, 48000.0f, 0.0f);
  MakeRenderer(focus);
  ASSERT_NE(renderer->ResourceSets(), nullptr);
  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = focus + oVector4(0.0f, 3000.0f, -10.0f, 0.0f);
  camera.LookAt(focus);
  camera.nearDistance = 1.0f;
  camera.farDistance = 20000.0f;
  camera.aspectRatio = 1.0f;
  camera.fieldOfView = 1.4f;
  camera.dirty = RenderCamera::kDirtyAll;
  camera.UpdateViewProjection();
  FragmentScene scene(manager.get(), nullptr, &camera);
  scene.flags = 1;
  auto views = std::make_unique<FrameViewList>();
  ASSERT_TRUE(views->Add(&scene, &camera, nullptr, nullptr, false, true));
  for (bool depth : {false, true}) {
    SCOPED_TRACE(depth ? "depth flag set" : "depth flag clear");
    renderer->SetNebulaDepth(depth);
    renderer->Update(0.25f);
    renderer->UpdateViews(views.get());
    const std::vector<dark_nebulae::DarkNebula>& nebulae = renderer->DarkNebulaList();
    ASSERT_FALSE(nebulae.empty()) << "the plane cell's disc nebulae";
    for (const dark_nebulae::DarkNebula& n : nebulae) {
      SystemRequestRef request = galaxy.requests->GetSystem(SystemAddress(n.address));
      ASSERT_TRUE(request && request.Resolve());
      const SectorStar* star = request->Star();
      ASSERT_NE(star, nullptr);
      EXPECT_EQ(star->source, 4) << "dark nebulae only";
    }
    const std::vector<SpriteBatchInstance>& sprites = renderer->LastViewDrawing().darkNebulae;
    EXPECT_EQ(sprites.size(), nebulae.size() * 7) << "seven particles each at quality 0";
    const MapResourceSets::ViewRecord* record = renderer->ResourceSets()->RecordOf(scene.sceneBitNumber);
    ASSERT_NE(record, nullptr);
    auto* chosen = dynamic_cast<SpriteBatchItem*>(
        record->items[depth ? map_scene::kNebulaeWithDepth : map_scene::kNebulaeWithoutDepth]);
    auto* other = dynamic_cast<SpriteBatchItem*>(
        record->items[depth ? map_scene::kNebulaeWithoutDepth : map_scene::kNebulaeWithDepth]);
    ASSERT_NE(chosen, nullptr) << "made over the package's nebula material";
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(chosen->Instances().size(), sprites.size());
    EXPECT_EQ(std::memcmp(chosen->Instances().data(), sprites.data(), sprites.size() * sizeof(SpriteBatchInstance)), 0);
    EXPECT_TRUE(other->Instances().empty());
  }
  renderer->OnDeactivated();
}

// The route plotter's frame of segments reaches the main view's lines batch
// after the rest of its lines: each segment's ends, its kind's style width
// and colour, the search links' alpha faded by the view's fade at their
// ends; in direct system mode no route is drawn.
TEST_F(GalaxyMapViewBatchesTest, ThePlottedRouteAndSearchTreeGoToTheViewsLinesInTheirKindsStyles) {
  MountPackage();
  const SystemAddress solAddress(10477373803ull);
  const oVector4 sol = galaxy.requests->GetSystem(solAddress).GetPosition();
  std::list<SystemAddress> plotted = {solAddress};
  for (const char* name : {"Sirius", "Procyon"}) {
    SystemAddress address;
    ASSERT_TRUE(galaxy.world->FindSystem(name, &address)) << name;
    plotted.push_back(address);
  }
  route_plotter::Legs legs;
  route_plotter::AppendRouteSegments(plotted, *galaxy.access, nullptr, 0.0f, &route.segments, &legs);
  ASSERT_EQ(route.segments.size(), 2u) << "Sol to Sirius to Procyon";
  const auto segment = [](oVector4 a, oVector4 b, int32_t kind) {
    return RouteSegment{{a.x(), a.y(), a.z()}, {b.x(), b.y(), b.z()}, kind};
  };
  const oVector4 far(5000.0f, 0.0f, 0.0f, 0.0f);
  route.segments.push_back(segment(sol, sol + oVector4(1.0f, 0.5f, 0.0f, 0.0f), RouteSegment::kSearchWithinFuel));
  route.segments.push_back(segment(sol + far, sol + far * 1.1f, RouteSegment::kSearchBeyondFuel));
  route.segments.push_back(segment(sol + far, sol, RouteSegment::kRouteBeyondFuel));
  route.segments.push_back(segment(sol, sol + far, 7));  // no such kind: not drawn
  MakeRenderer(sol);
  ASSERT_NE(renderer->ResourceSets(), nullptr);
  ServiceRegistry offered;
  renderer->RegisterInterfaces(offered, false);
  const auto* registered =
      static_cast<const IGalaxyMapRouteStyle*>(offered.FindNewest(InterfaceIdFor<IGalaxyMapRouteStyle>()));
  ASSERT_NE(registered, nullptr) << "the renderer offers its route styles";
  const IGalaxyMapRouteStyle& styles = *registered;

  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = sol - oVector4(0.0f, 0.0f, 3.0f, 0.0f);
  camera.LookAt(sol);
  camera.nearDistance = 0.01f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = 16.0f / 9.0f;
  camera.fieldOfView = 1.0f;
  FragmentScene scene(manager.get(), nullptr, &camera);
  scene.flags = 1;
  auto views = std::make_unique<FrameViewList>();
  ASSERT_TRUE(views->Add(&scene, &camera, nullptr, nullptr, false, true));
  const auto lines = [&]() -> const std::vector<BillboardInstance>& {
    const MapResourceSets::ViewRecord* record = renderer->ResourceSets()->RecordOf(scene.sceneBitNumber);
    EXPECT_NE(record, nullptr);
    return static_cast<BillboardListItem*>(record->items[map_scene::kLines])->List(false);
  };

  renderer->Update(0.25f);
  renderer->UpdateViews(views.get());
  const size_t others = renderer->LastViewDrawing().stars.stalks.size();
  const std::vector<BillboardInstance>& drawn = lines();
  ASSERT_EQ(drawn.size(), others + 5) << "every segment of a known kind, after the stalks";
  const MapViewFade& fade = renderer->LastViewDrawing().fade;
  for (size_t i = 0; i < 5; ++i) {
    const RouteSegment& s = route.segments[i];
    SCOPED_TRACE(i);
    const BillboardInstance& r = drawn[others + i];
    const map_scene::RouteLineStyle& style = GalaxyMapRenderer::kDefaultRouteLineStyles[s.kind];
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(r.position0[axis], s.from[axis]) << "the leg's start";
      EXPECT_EQ(r.position1[axis], s.to[axis]) << "the leg's end";
    }
    EXPECT_EQ(r.texcoord3[0], PackClampedHalf(style.width));
    // The colour the map's user interface reads of the kind is the one drawn.
    const oVector4 colour = styles.RouteColour(s.kind);
    EXPECT_EQ(r.position4[0], colour.x());
    EXPECT_EQ(r.position4[1], colour.y());
    EXPECT_EQ(r.position4[2], colour.z());
    const oVector4 from(s.from[0], s.from[1], s.from[2], 0.0f), to(s.to[0], s.to[1], s.to[2], 0.0f);
    const float alpha = s.kind >= RouteSegment::kRouteWithinFuel
                            ? colour.w()
                            : colour.w() * 0.5f * (fade.FadeFactor(from) + fade.FadeFactor(to));
    EXPECT_FLOAT_EQ(r.position4[3], alpha);
  }
  // The connection legend's laden route colour is that of the search links
  // within fuel as the lines batch holds them (the link at the focus, its
  // alpha faded), and no other kind's.
  const oVector4 laden = styles.LadenRouteColour();
  EXPECT_EQ(laden.x(), drawn[others + 2].position4[0]);
  EXPECT_EQ(laden.y(), drawn[others + 2].position4[1]);
  EXPECT_EQ(laden.z(), drawn[others + 2].position4[2]);
  EXPECT_GE(laden.w(), drawn[others + 2].position4[3]);
  for (int32_t kind :
       {RouteSegment::kSearchBeyondFuel, RouteSegment::kRouteWithinFuel, RouteSegment::kRouteBeyondFuel}) {
    const oVector4 other = styles.RouteColour(kind);
    EXPECT_FALSE(other.x() == laden.x() && other.y() == laden.y() && other.z() == laden.z()) << kind;
  }
  EXPECT_EQ(styles.RouteColour(RouteSegment::kKinds).w(), 0.0f) << "no such kind";
  EXPECT_EQ(route.segments[0].kind, RouteSegment::kRouteWithinFuel) << "no drive: nothing spent";
  EXPECT_GT(drawn[others + 2].position4[3], 0.0f) << "the link at the focus is shown";
  EXPECT_EQ(drawn[others + 3].position4[3], 0.0f) << "the link 5000 LY off faded out";
  EXPECT_EQ(drawn[others + 4].position4[3], GalaxyMapRenderer::kDefaultRouteLineStyles[3].colour.w())
      << "the plotted route does not fade";

  view.direct = true;
  renderer->Update(0.25f);
  renderer->UpdateViews(views.get());
  EXPECT_EQ(lines().size(), renderer->LastViewDrawing().stars.stalks.size()) << "direct system mode";
  renderer->OnDeactivated();
}

// The package's star and line materials draw a batch's records where the
// view the render context draws for projects them: a star's sprite lights
// the pixel its place falls in and nothing far from it, a segment the
// pixels along it and none well off it, with the view's camera taken from
// the draw's transform (no constant of the effect names it).
TEST_F(GalaxyMapViewBatchesTest, ThePackagesStarLineAndPointMaterialsDrawTheRecordsWhereTheViewProjectsThem) {
  MountPackage();
  RegisterMapSpriteKernels();
  RegisterMapLineKernels();
  // The client's picture size, the screen the stand-in effects' own
  // constant gives the kernels.
  constexpr uint32_t kWidth = 1280, kHeight = 720;
  o3dSurface* target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kWidth, kHeight, kO3dUsageRenderTarget);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->EnsureResource());
  sd3d::Resource* pixels = target->Gpu()->resource;
  const auto pixel = [&](int x, int y) {
    return pixels->SubresourceBytes(0) + size_t(y) * pixels->Layout(0).rowPitch + 4 * size_t(x);
  };
  // The eye 10 LY before the map place (100, 50, 30), looking at it from
  // the side, so the view's matrix is no axis swap of the records' frame.
  const oVector4 centre(100.0f, 50.0f, 30.0f, 0.0f);
  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = centre + oVector4(-6.0f, 0.0f, -8.0f, 0.0f);
  camera.LookAt(centre);
  camera.nearDistance = 0.1f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  camera.fieldOfView = 1.0f;
  camera.dirty = RenderCamera::kDirtyAll;
  FragmentScene scene(manager.get(), nullptr, &camera);
  camera.UpdateViewProjection();
  const oMatrix44 vp = camera.viewProjection;
  // Where a map place lands on the target, in pixels.
  const auto project = [&](oVector4 p, float* x, float* y) {
    float clip[4];
    const oVector4 q = vp.rows[0] * p.x() + vp.rows[1] * p.y() + vp.rows[2] * p.z() + vp.translation;
    q.Store(clip);
    *x = (clip[0] / clip[3] * 0.5f + 0.5f) * kWidth;
    *y = (0.5f - clip[1] / clip[3] * 0.5f) * kHeight;
  };
  const oVector4 right = camera.transform.rows[0];
  const oVector4 up = camera.transform.rows[1];
  const oVector4 star = centre + right * 1.5f + up * 1.0f;
  star_field::StarSprite sprite{};
  sprite.position = star;
  sprite.size = 1.0f;
  sprite.colour = oVector4(0.8f, 0.6f, 0.4f, 1.0f);
  const oVector4 from = centre - right * 3.0f - up * 1.5f, to = centre + right * 3.0f - up * 1.5f;
  const oVector4 midpoint = (from + to) * 0.5f;
  milky_way::LayerPoint point{};
  point.position[0] = star.x();
  point.position[1] = star.y();
  point.position[2] = star.z();
  point.alpha = 1.0f;
  point.size = 1.0f;
  // The massive stars' radii: whole from a light year out to 200000.
  point.radius[0] = 0.0f;
  point.radius[1] = 200000.0f;
  point.blendWidth = 1.0f;
  struct Case {
    const char* what;
    const char* material;
    BillboardInstance record;
    oVector4 lit;   // a place whose pixel is drawn
    oVector4 dark;  // and one whose pixel is not
  };
  const Case cases[] = {
      {"a star", "StandInMapStarSprites", map_scene::StarRecord(sprite), star, centre - right * 2.0f},
      {"a line with depth test", "StandInMapLineSegments",
       map_scene::LineRecord(from, to, oVector4(0.2f, 0.9f, 0.5f, 1.0f), 3.0f), midpoint, centre + up * 1.0f},
      {"a line without depth test, ending at its end", "StandInMapLineSegments_nodepth",
       map_scene::LineRecord(from, to, oVector4(0.2f, 0.9f, 0.5f, 1.0f), 3.0f), from + (to - from) * 0.25f,
       to + right * 0.5f},
      {"a point of the Milky Way", kPointMaterial, map_scene::PointRecord(point), star, centre - right * 2.0f},
  };
  MakeScenePass();
  ItemFragmentRenderer itemRenderer(manager.get(), device);
  itemRenderer.Initialise();
  itemRenderer.preparedPassKindSlot = kScenePass;
  manager->activeViewScene = &scene;
  // The scene's earlier draws leave their rasterizer state bound: the
  // sprites and lines face the camera whichever faces it culls.
  const struct {
    const char* what;
    int32_t cull;  // -1: no state of the scene's bound
  } kCulls[] = {{"no state bound", -1}, {"back faces culled", 2}, {"front faces culled", 1}};
  for (const auto& culled : kCulls)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(culled.what);
      const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(c.material, node, true);
      ASSERT_NE(material.Data(), nullptr) << "in the package";
      auto* item = new BillboardListItem(&itemRenderer, material, nullptr, device);
      item->Add(c.record, false);
      std::memset(pixels->SubresourceBytes(0), 0, size_t{pixels->Layout(0).rowPitch} * kHeight);
      RenderContext drawing(manager.get(), device, true, 0);
      drawing.viewFlags = 1;
      o3dDeviceContext* drawn = drawing.DeviceContext();
      drawn->SetRenderTarget(0, target);
      drawn->SetDepthStencil(nullptr);
      const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
      drawn->SetViewport(&viewport);
      o3dRasterizerState* left =
          culled.cull < 0
              ? nullptr
              : device->GetRasterizerState(o3dRasterizerDesc{2, static_cast<uint32_t>(culled.cull), 0.0f, 0.0f, 1, {}});
      if (left != nullptr) drawn->SetRasterizerState(left);
      const uint64_t mark = recorder.Mark();
      item->next = nullptr;
      itemRenderer.DrawItemRun(item, &drawing);
      drawn->SetRenderTarget(0, nullptr);
      drawn->SetRasterizerState(device->GetDefaultRasterizerState());
      if (left != nullptr) left->Release();
      ASSERT_EQ(recorder.Texts(mark, {sd3d::Call::DrawInstanced}).size(), 1u);
      float x = 0.0f, y = 0.0f;
      project(c.lit, &x, &y);
      ASSERT_GT(x, 2.0f);
      ASSERT_LT(x, kWidth - 2.0f);
      ASSERT_GT(y, 2.0f);
      ASSERT_LT(y, kHeight - 2.0f);
      const uint8_t* at = pixel(int(x), int(y));
      EXPECT_GT(at[0] + at[1] + at[2], 60) << "at " << x << ", " << y;
      project(c.dark, &x, &y);
      const uint8_t* off = pixel(int(x), int(y));
      EXPECT_EQ(off[0] + off[1] + off[2], 0) << "at " << x << ", " << y;
      item->Release();
    }
  // A dark nebula's sprite through the package's nebula material darkens
  // what lies under it (source alpha, inverse source alpha) in its level
  // values' colour, facing the camera (the view's turn, as the cache seeds
  // it), and leaves the pixels beside it alone.
  {
    const FragmentMaterialHandle material = FragmentMaterialHandle::FromName("StandInMapDarkNebulae", node, true);
    ASSERT_NE(material.Data(), nullptr) << "in the package";
    auto* item = new SpriteBatchItem(&itemRenderer, material, nullptr, device);
    oMatrix33 turn = camera.transform;
    turn.rows[0] = -turn.rows[0];
    turn.rows[2] = -turn.rows[2];
    item->Add(
        MakeSpriteBatchInstance(MakeSpriteInstance(centre, oVector4(0.0f, 0.8f, 0.0f, 0.0f),
                                                   oVector4(1.0f, 0.0f, 2.0f, 2.0f), oVector4(0.1f, 0.05f, 0.0f, 2.0f)),
                                oQuaternion::FromMatrix(turn)));
    std::memset(pixels->SubresourceBytes(0), 200, size_t{pixels->Layout(0).rowPitch} * kHeight);
    RenderContext drawing(manager.get(), device, true, 0);
    drawing.viewFlags = 1;
    o3dDeviceContext* drawn = drawing.DeviceContext();
    drawn->SetRenderTarget(0, target);
    drawn->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    drawn->SetViewport(&viewport);
    const uint64_t mark = recorder.Mark();
    item->next = nullptr;
    itemRenderer.DrawItemRun(item, &drawing);
    drawn->SetRenderTarget(0, nullptr);
    ASSERT_EQ(recorder.Texts(mark, {sd3d::Call::DrawInstanced}).size(), 1u);
    float x = 0.0f, y = 0.0f;
    project(centre, &x, &y);
    const uint8_t* at = pixel(int(x), int(y));
    // 200 x (1 - 0.8) + 255 x 0.8 x colour: red 60, green 50, blue 40.
    EXPECT_NEAR(at[0], 60, 3) << "at " << x << ", " << y;
    EXPECT_NEAR(at[1], 50, 3);
    EXPECT_NEAR(at[2], 40, 3);
    project(centre + right * 1.2f, &x, &y);
    const uint8_t* beside = pixel(int(x), int(y));
    EXPECT_EQ(beside[0], 200) << "outside the sprite's disc";
    EXPECT_EQ(beside[2], 200);
    item->Release();
  }
  manager->activeViewScene = nullptr;
  target->Release();
  UnregisterMapLineKernels();
  UnregisterMapSpriteKernels();
}

// The render objects' batches take their fragments' parameters: each
// fragment's block marked with its own glow factor after the batches were
// made, a view record's batch draws with the factor of the fragment the
// batch is tabled with (far stars and far single-colour stars their own
// fragments over the near effects, the system markers the near stars', the
// two line batches the line effect's two fragments), in render layer 9
// with source-alpha and inverse-source-alpha blending for the two nebula
// batches and 7 with source alpha and one for the rest; the global set's
// layers take theirs. Every settings word names its own effect, all over
// the stand-in star material, so that no two fragments share a set.
TEST_F(GalaxyMapViewBatchesTest, EachBatchDrawsWithItsFragmentsParametersAndTheNebulaeInTheirLayer) {
  Record names;
  for (uint32_t word : {2u, 4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u, 18u, 24u}) {
    names.names[word] = "MapEffect" + std::to_string(word);
  }
  // The renderer makes no render objects of its own (no manager): the
  // test's are made with its bindings over one material for every name.
  rendering.manager = nullptr;
  items.unit.loaded = true;
  const oVector4 sol = galaxy.requests->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  MakeRenderer(sol, false, nullptr, &names);
  ASSERT_EQ(renderer->Fragments().size(), GalaxyMapRenderer::kFragmentCount);
  EXPECT_EQ(renderer->FragmentOfBinding(0), nullptr);

  MakeScenePass();
  material_test::MaterialDescription d;
  d.effect = "StandInMapStarBillboards";
  FragmentMaterial* material = Material(d);
  ItemFragmentRenderer itemRenderer(manager.get(), device);
  itemRenderer.Initialise();
  itemRenderer.preparedPassKindSlot = kScenePass;
  MaterialParameterFilter* bindings[MapResourceSets::kBindings] = {};
  for (uint32_t b = 1; b < MapResourceSets::kBindings; ++b) {
    const GalaxyMapRenderer::Fragment* fragment = renderer->FragmentOfBinding(b);
    ASSERT_NE(fragment, nullptr) << b;
    bindings[b] = fragment->parameters;
  }
  auto sets = std::make_unique<MapResourceSets>(
      &itemRenderer, device, renderer->Settings(), [material](const char*) { return FragmentMaterialHandle(material); },
      bindings);
  ASSERT_TRUE(sets->LoadGlobalSet());
  constexpr uint32_t kView = 3;
  ASSERT_TRUE(sets->EnsureViewSet(kView, 1, false));
  const MapResourceSets::ViewRecord* record = sets->RecordOf(kView);
  ASSERT_NE(record, nullptr);

  // The mark of a fragment: 100 + its word, + 0.5 for the "_nodepth" one.
  const auto mark = [](const GalaxyMapRenderer::Fragment& f, bool noDepth) {
    return 100.0f + static_cast<float>(f.word) + (noDepth ? 0.5f : 0.0f);
  };
  for (size_t i = 0; i < renderer->Fragments().size(); ++i) {
    const GalaxyMapRenderer::Fragment& f = renderer->Fragments()[i];
    (*f.block)[StarParameterBlock::pGlowMult].SetFloat(mark(f, i + 1 == renderer->Fragments().size()));
  }

  struct Row {
    const char* batch;
    MapRenderItem* item;
    uint32_t word;  // of the fragment
    bool noDepth;
    uint32_t layer;
    int32_t source, destination;
  };
  const Row rows[] = {
      {"sky objects", record->items[map_scene::kSkyObjects], 10, false, 7, 4, 1},
      {"stars near", record->items[map_scene::kStarsNear], 4, false, 7, 4, 1},
      {"stars far", record->items[map_scene::kStarsFar], 5, false, 7, 4, 1},
      {"stars near, single-colour", record->items[map_scene::kStarsNearSchematic], 6, false, 7, 4, 1},
      {"stars far, single-colour", record->items[map_scene::kStarsFarSchematic], 7, false, 7, 4, 1},
      {"black holes", record->items[map_scene::kBlackHoles], 8, false, 7, 4, 1},
      {"system markers", record->items[map_scene::kSystemMarkers], 4, false, 7, 4, 1},
      {"lines", record->items[map_scene::kLines], 24, true, 7, 4, 1},
      {"lines with depth", record->items[map_scene::kLinesWithDepth], 24, false, 7, 4, 1},
      {"nebulae with depth", record->items[map_scene::kNebulaeWithDepth], 13, false, 9, 4, 5},
      {"nebulae without depth", record->items[map_scene::kNebulaeWithoutDepth], 14, false, 9, 4, 5},
      {"full-screen layer", sets->FullScreenLayer(), 2, false, 7, 1, 4},
      {"sprite layer 1", sets->SpriteLayer(0), 11, false, 7, 4, 1},
      {"sprite layer 2", sets->SpriteLayer(1), 12, false, 7, 0, 2},
      {"sprite layer 3", sets->SpriteLayer(2), 15, false, 7, 4, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.batch);
    ASSERT_NE(row.item, nullptr);
    MaterialVariant* variant = row.item->materialInstance->Variant(kScenePass);
    ASSERT_NE(variant, nullptr);
    ASSERT_NE(variant->layer, nullptr);
    EXPECT_EQ(variant->layer->index, row.layer) << "the fragment's layer, not the material's 10";
    // A draw of the batch binds its variant, which writes what changed.
    itemRenderer.BindVariant(variant);
    const GalaxyMapRenderer::Fragment* source = renderer->FragmentOf(row.word, row.noDepth);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(FloatAt(variant->instance, "pGlowMult"), mark(*source, row.noDepth)) << "its fragment's cell";
    const o3dxEffectParam* src = variant->instance->FindParameter("pSrcBlend", false);
    const o3dxEffectParam* dest = variant->instance->FindParameter("pDestBlend", false);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(variant->instance->ReadInt(src->handle), row.source);
    EXPECT_EQ(variant->instance->ReadInt(dest->handle), row.destination);
  }
  sets.reset();
}

// The renderer's own near-star batch over the package's star material: the
// star it draws is lit with the near fragment's glow factor; set to 0 the
// next draw leaves its pixel dark, and back at 3 lights it again. The
// batch draws in the fragment's layer.
TEST_F(GalaxyMapViewBatchesTest, AChangedCellOfTheNearFragmentReachesTheNextDrawOfItsBatch) {
  MountPackage();
  RegisterMapSpriteKernels();
  MakeScenePass();
  const oVector4 sol = galaxy.requests->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  MakeRenderer(sol);
  MapResourceSets* sets = renderer->ResourceSets();
  ASSERT_NE(sets, nullptr);
  constexpr uint32_t kView = 4;
  ASSERT_TRUE(sets->EnsureViewSet(kView, 1, false));
  auto* nearStars = dynamic_cast<BillboardListItem*>(sets->RecordOf(kView)->items[map_scene::kStarsNear]);
  ASSERT_NE(nearStars, nullptr);
  MaterialVariant* variant = nearStars->materialInstance->Variant(kScenePass);
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->layer->index, 7u);

  constexpr uint32_t kSize = 64;
  o3dSurface* target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kSize, kSize, kO3dUsageRenderTarget);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->EnsureResource());
  sd3d::Resource* pixels = target->Gpu()->resource;
  // The camera 10 LY before the star, looking at it: the star at the
  // target's centre.
  const oVector4 centre(100.0f, 50.0f, 30.0f, 0.0f);
  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = centre + oVector4(0.0f, 0.0f, -10.0f, 0.0f);
  camera.LookAt(centre);
  camera.nearDistance = 0.1f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = 1.0f;
  camera.fieldOfView = 1.0f;
  camera.dirty = RenderCamera::kDirtyAll;
  FragmentScene scene(manager.get(), nullptr, &camera);
  camera.UpdateViewProjection();
  manager->activeViewScene = &scene;
  star_field::StarSprite sprite{};
  sprite.position = centre;
  sprite.size = 2.0f;
  sprite.colour = oVector4(0.5f, 0.5f, 0.5f, 1.0f);
  nearStars->Add(map_scene::StarRecord(sprite), false);
  ItemFragmentRenderer* itemRenderer = nearStars->renderer;
  const uint32_t slot = itemRenderer->preparedPassKindSlot;
  itemRenderer->preparedPassKindSlot = kScenePass;
  const auto drawn = [&]() {
    std::memset(pixels->SubresourceBytes(0), 0, size_t{pixels->Layout(0).rowPitch} * kSize);
    RenderContext drawing(manager.get(), device, true, 0);
    drawing.viewFlags = 1;
    drawing.DeviceContext()->SetRenderTarget(0, target);
    drawing.DeviceContext()->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
    drawing.DeviceContext()->SetViewport(&viewport);
    nearStars->next = nullptr;
    itemRenderer->DrawItemRun(nearStars, &drawing);
    drawing.DeviceContext()->SetRenderTarget(0, nullptr);
    const uint8_t* at = pixels->SubresourceBytes(0) + size_t(kSize / 2) * pixels->Layout(0).rowPitch + 4 * (kSize / 2);
    return at[0] + at[1] + at[2];
  };
  MapParameterCell& glow = (*renderer->FragmentOf(Record::kStarsNearEffect)->block)[StarParameterBlock::pGlowMult];
  const uint32_t version = glow.version;
  EXPECT_GT(drawn(), 60) << "lit at the glow factor 3";
  renderer->UpdateParameterBlocks();
  EXPECT_EQ(glow.version, version) << "the frame's cells leave the glow factor";
  EXPECT_GT(drawn(), 60) << "an unchanged frame draws the same";
  glow.SetFloat(0.0f);
  EXPECT_EQ(drawn(), 0) << "the changed cell reaches the draw";
  glow.SetFloat(3.0f);
  EXPECT_GT(drawn(), 60);
  itemRenderer->preparedPassKindSlot = slot;
  nearStars->Clear();
  manager->activeViewScene = nullptr;
  target->Release();
  renderer->OnDeactivated();
  UnregisterMapSpriteKernels();
}

// A record of billboard lists over one material: the drawing's sprites go
// to the near and far pair of the view's kind, black holes to their batch,
// the system markers to theirs, lines to the batch without depth test,
// into the entry list the pass bit picks, and its sky objects to the sky
// objects' batch; emptying leaves the batch no step fills alone.
TEST_F(GalaxyMapViewBatchesTest, TheDrawingsSpritesAndLinesGoToTheBatchesOfTheViewsKind) {
  material_test::MaterialDescription d;
  d.effect = "StandInHull";
  FragmentMaterial* material = Material(d);
  ItemFragmentRenderer itemRenderer(manager.get(), device);
  itemRenderer.Initialise();
  MapRenderItem* record[MapResourceSets::kPositions] = {};
  for (uint32_t p : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    record[p] = new BillboardListItem(&itemRenderer, FragmentMaterialHandle(material), nullptr, device);
  }
  auto* skyBatch = new BillboardBatchItem(&itemRenderer, FragmentMaterialHandle(material), nullptr, device);
  record[map_scene::kSkyObjects] = skyBatch;
  SpriteBatchItem* nebulaBatches[2];
  for (uint32_t k = 0; k < 2; ++k) {
    nebulaBatches[k] = new SpriteBatchItem(&itemRenderer, FragmentMaterialHandle(material), nullptr, device);
    record[map_scene::kNebulaeWithDepth + k] = nebulaBatches[k];
  }
  const std::vector<SpriteBatchInstance> nebulae = {
      MakeSpriteBatchInstance(MakeSpriteInstance(oVector4(1, 2, 3, 0), oVector4(0.5f, 0, 0, 0), oVector4(1, 0, 2, 2),
                                                 oVector4(0, 0, 0, 4.0f)),
                              oVector4(0, 0, 0, 1)),
      MakeSpriteBatchInstance(MakeSpriteInstance(oVector4(4, 5, 6, 0), oVector4(), oVector4(), oVector4()),
                              oVector4(0, 0, 0, 1))};
  const auto list = [&record](uint32_t p) { return static_cast<BillboardListItem*>(record[p]); };
  const std::vector<map_scene::SkyObjectBillboard> skyObjects = {
      {oVector4(1, 2, 103, 0), oQuaternion(0.0f, 0.6f, 0.0f, 0.8f), 4.5f, 2, {7, 9, 3, 5}}};
  const std::vector<map_scene::SystemMarkerBillboard> markers = {
      {oVector4(20, 30, 40, 0), oVector4(0, 0, -10, 0), oVector4(1, 1, 1, 0), 0, 1.5f},
      {oVector4(21, 31, 41, 0), oVector4(0, 0, -10, 0), oVector4(1, 1, 1, 0), 1, 0.25f}};

  star_field::StarFieldBatches stars;
  stars.nearStars = {{oVector4(1, 2, 3, 0), 0.5f, {1, 2, 3, 4}, oVector4(1, 0.5f, 0.25f, 0.75f)}};
  stars.farStars = {{oVector4(4, 5, 6, 0), 2.0f, {0, 0, 0, 0}, oVector4(1, 1, 1, 1)},
                    {oVector4(7, 8, 9, 0), 3.0f, {0, 0, 0, 0}, oVector4(1, 1, 1, 1)}};
  stars.blackHoles = {{oVector4(10, 11, 12, 0), 1.0f, {0, 0, 1, 1}, oVector4(1, 1, 1, 1)}};
  const std::vector<map_scene::LineSegment> lines = {
      {oVector4(0, 0, 0, 0), oVector4(0, 0, 100, 0), oVector4(0.2f, 0.3f, 0.4f, 0.5f), 5.0f}};
  struct Case {
    const char* what;
    bool schematic, second;
    uint32_t nearAt, farAt;
    bool nebulaDepth;
  };
  const Case cases[] = {
      {"realistic view", false, false, map_scene::kStarsNear, map_scene::kStarsFar, false},
      {"schematic view", true, false, map_scene::kStarsNearSchematic, map_scene::kStarsFarSchematic, false},
      {"pass bit", false, true, map_scene::kStarsNear, map_scene::kStarsFar, false},
      {"nebulae with depth", false, false, map_scene::kStarsNear, map_scene::kStarsFar, true},
  };
  list(7)->Add(BillboardInstance{}, false);  // no step fills position 7
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_scene::EmptyViewBatches(record);
    map_scene::ViewBatchContent content;
    content.skyObjects = &skyObjects;
    content.stars = &stars;
    content.schematic = c.schematic;
    content.systemMarkers = &markers;
    content.lines = &lines;
    content.linesWithDepth = &lines;
    content.darkNebulae = &nebulae;
    content.nebulaDepth = c.nebulaDepth;
    content.second = c.second;
    map_scene::FillViewBatches(record, content);
    // The dark nebulae's sprites go whole to the batch the depth flag picks.
    const SpriteBatchItem* chosen = nebulaBatches[c.nebulaDepth ? 0 : 1];
    EXPECT_TRUE(nebulaBatches[c.nebulaDepth ? 1 : 0]->Instances().empty());
    ASSERT_EQ(chosen->Instances().size(), 2u);
    EXPECT_EQ(std::memcmp(&chosen->Instances()[0], &nebulae[0], sizeof(SpriteBatchInstance)), 0);
    EXPECT_EQ(chosen->Instances()[1].sprite.position0[2], 6.0f);
    for (uint32_t p : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u}) {
      const size_t expected = p == c.nearAt                     ? 1
                              : p == c.farAt                    ? 2
                              : p == map_scene::kBlackHoles     ? 1
                              : p == map_scene::kSystemMarkers  ? 2
                              : p == map_scene::kLines          ? 1
                              : p == map_scene::kLinesWithDepth ? 1
                                                                : 0;
      EXPECT_EQ(list(p)->List(c.second).size(), expected) << p;
      EXPECT_TRUE(list(p)->List(!c.second).empty()) << p;
    }
    EXPECT_EQ(list(7)->List(false).size(), 1u) << "left alone";
    const BillboardInstance& star = list(c.nearAt)->List(c.second)[0];
    EXPECT_EQ(star.position0[2], 3.0f);
    EXPECT_EQ(star.texcoord3[0], PackClampedHalf(0.5f));
    EXPECT_EQ(star.position4[1], 0.5f);
    uint32_t indices = 0;
    std::memcpy(&indices, &star.texcoord5[0], 4);
    EXPECT_EQ(indices, 0x04030201u) << "the colour indices, the first in the low byte";
    const BillboardInstance& line = list(map_scene::kLines)->List(c.second)[0];
    EXPECT_EQ(line.position1[2], 100.0f) << "the line's end";
    EXPECT_EQ(line.texcoord3[0], PackClampedHalf(5.0f)) << "its width";
    EXPECT_EQ(line.position4[3], 0.5f);
    // The set's marker: its place, the eye and focus, its width and style.
    const BillboardInstance& marker = list(map_scene::kSystemMarkers)->List(c.second)[1];
    EXPECT_EQ(marker.position0[0], 21.0f);
    EXPECT_EQ(marker.position1[2], -10.0f) << "the eye";
    EXPECT_EQ(marker.position2[1], 1.0f) << "the focus";
    EXPECT_EQ(marker.texcoord3[0], PackClampedHalf(0.25f));
    uint32_t style = 0;
    std::memcpy(&style, &marker.texcoord5[0], 4);
    EXPECT_EQ(style, 1u) << "the set's style";
    // The sky object: one record a frame, whatever the pass bit.
    ASSERT_EQ(skyBatch->Instances().size(), 1u);
    const BillboardBatchInstance& object = skyBatch->Instances()[0];
    EXPECT_EQ(object.billboard.position0[2], 103.0f);
    EXPECT_EQ(object.billboard.texcoord3[2], PackClampedHalf(4.5f + 10.0f)) << "its size";
    EXPECT_EQ(object.billboard.texcoord5[0], 7.0f);
    EXPECT_EQ(object.billboard.texcoord5[1], 9.0f);
    EXPECT_EQ(object.billboard.texcoord5[2], 2.0f) << "its texture index";
    EXPECT_EQ(object.billboard.texcoord6[0], 3.0f);
    EXPECT_EQ(object.billboard.texcoord6[1], 5.0f);
    EXPECT_EQ(object.texcoord9[1], 19660) << "its rotation, 0.6 as a signed normalised value";
    EXPECT_EQ(object.texcoord9[3], 26214);
  }
  for (MapRenderItem* item : record) {
    if (item != nullptr) item->Release();
  }
}

// The Milky Way's sets and the massive stars reach the view as the
// renderer's point batches, over the package's point material, after the
// view's own batches: massive stars, set A, set B, each record a point
// (place, size, alpha, radii). A batch with nothing in it is not handed
// over; an unchanged set or list keeps its batch's records, which go to
// the view again on the next frame; a batch draws the sprite quad once for
// each point through the point kernel.
TEST_F(GalaxyMapViewBatchesTest, TheMilkyWayAndMassiveStarPointBatchesFollowTheViewsBatchesInTheirOrder) {
  MountPackage();
  const oVector4 sol = galaxy.requests->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  // Set A's two stars and the massive stars; set B holds nothing new.
  layers.ready = true;
  layers.setA[0].stars = {{100.0f, 40960.0f, 200.0f, 0.02f, 1.0f, 0.5f, 1},
                          {300.0f, 40970.0f, 400.0f, 0.04f, 1.5f, 0.25f, 2}};
  layers.setA[0].state.store(milky_way::kNewData);
  for (uint32_t i = 0; i < 3; ++i) {
    MassiveStarRecord r{};
    r.position[0] = 49985.0f + static_cast<float>(i);
    r.position[1] = 40985.0f;
    r.position[2] = 24105.0f;
    r.brightness[0] = 0.25f * static_cast<float>(i + 1);
    r.pointParameter[0] = 7.0f;
    massive.stars.push_back(r);
  }
  massive.changed = true;
  MakeScenePass();  // before the batches, which make their variants for it
  MakeRenderer(sol, true);
  BillboardListItem* batches[3] = {renderer->PointBatchOf(GalaxyMapRenderer::kMassiveStarBatch),
                                   renderer->PointBatchOf(GalaxyMapRenderer::kMilkyWayBatchA),
                                   renderer->PointBatchOf(GalaxyMapRenderer::kMilkyWayBatchB)};
  for (BillboardListItem* batch : batches) ASSERT_NE(batch, nullptr) << "made over the package's point material";

  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = sol - oVector4(0.0f, 0.0f, 3.0f, 0.0f);
  camera.LookAt(sol);
  camera.nearDistance = 0.01f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = 16.0f / 9.0f;
  camera.fieldOfView = 1.0f;
  FragmentScene scene(manager.get(), nullptr, &camera);
  scene.flags = 1;
  auto views = std::make_unique<FrameViewList>();
  ASSERT_TRUE(views->Add(&scene, &camera, nullptr, nullptr, false, true));

  ui.grid = true;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "new data" : "nothing changed");
    renderer->Update(0.25f);
    renderer->UpdateViews(views.get());
    const std::vector<MapRenderItem*> handed = {batches[0], batches[1]};
    EXPECT_EQ(renderer->LastSubmittedNodes(), handed) << "set B's empty batch is not handed over";
    ASSERT_EQ(batches[0]->List(false).size(), 3u) << "a share of 100 draws every massive star";
    ASSERT_EQ(batches[1]->List(false).size(), 2u);
    EXPECT_TRUE(batches[2]->List(false).empty());
    for (BillboardListItem* batch : batches) EXPECT_TRUE(batch->List(true).empty()) << "the pass bit is clear";
    for (size_t i = 0; i < 2; ++i) {
      const milky_way::LayerStar& star = layers.setA[0].stars[i];
      const BillboardInstance& r = batches[1]->List(false)[i];
      EXPECT_EQ(r.position0[0], star.x);
      EXPECT_EQ(r.position0[2], star.z);
      EXPECT_EQ(r.texcoord3[0], PackClampedHalf(star.size * 31.0f * 32.0f)) << "level 0's size factor, the global one";
      EXPECT_FLOAT_EQ(r.position4[3], 10.0f * star.brightness) << "level 0's alpha factor";
      EXPECT_EQ(r.position1[0], 300000.0f) << "level 0's first radius";
    }
    for (size_t i = 0; i < 3; ++i) {
      const BillboardInstance& r = batches[0]->List(false)[i];
      EXPECT_EQ(r.position0[0], massive.stars[i].position[0]);
      EXPECT_EQ(r.position4[3], massive.stars[i].brightness[0]) << "the star's brightness as its alpha";
      EXPECT_EQ(r.position1[1], 200000.0f);
      EXPECT_EQ(r.position2[1], 7.0f) << "the point parameter";
    }
    // In the scene's list of the item renderer the points follow the view's
    // lines batch (its last, the grid's lines), in their order.
    auto* sceneNode = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(batches[0]->renderer->slot));
    ASSERT_NE(sceneNode, nullptr);
    const MapResourceSets::ViewRecord* record = renderer->ResourceSets()->RecordOf(scene.sceneBitNumber);
    ASSERT_NE(record, nullptr);
    std::vector<const RenderItem*> order;
    for (uint32_t k = 0; k < sceneNode->items.Count(); ++k) order.push_back(sceneNode->items[k].item);
    const auto at = [&order](const RenderItem* item) {
      return std::find(order.begin(), order.end(), item) - order.begin();
    };
    ASSERT_LT(at(batches[1]), static_cast<ptrdiff_t>(order.size())) << "set A reached the view";
    ASSERT_LT(at(record->items[map_scene::kLines]), static_cast<ptrdiff_t>(order.size()));
    EXPECT_LT(at(record->items[map_scene::kLines]), at(batches[0]));
    EXPECT_LT(at(batches[0]), at(batches[1]));
    EXPECT_EQ(at(batches[2]), static_cast<ptrdiff_t>(order.size())) << "set B held nothing";
    sceneNode->items.Clear();
  }

  // A view with the pass bit redraws the massive stars, changed or not:
  // both lists restart and the points go to the pass bit's. New data of a
  // Milky Way set drawn for such a view restart that list alone.
  ASSERT_TRUE(renderer->DrawMassiveStars(true));
  EXPECT_TRUE(batches[0]->List(false).empty());
  EXPECT_EQ(batches[0]->List(true).size(), 3u);
  layers.setA[0].state.store(milky_way::kNewData);
  ASSERT_TRUE(renderer->DrawMilkyWayLayers(milky_way::LayerSet::kA, true));
  EXPECT_EQ(batches[1]->List(true).size(), 2u);
  EXPECT_EQ(batches[1]->List(false).size(), 2u) << "the other list keeps its points";

  RenderContext drawing(manager.get(), device, true, 0);
  drawing.viewFlags = 1;
  const uint64_t mark = recorder.Mark();
  batches[1]->BeginDraw(&drawing);
  batches[1]->Draw(&drawing);
  batches[1]->EndDraw(&drawing);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawInstanced});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rfind("DrawInstanced(6, 2, ", 0), 0u) << draws[0];

  // The batches draw with the sprite layer's fragment's parameters: in its
  // layer, with its cells, a changed cell reaching the next bind.
  const GalaxyMapRenderer::Fragment* layer = renderer->FragmentOf(Record::kSpriteLayerEffect);
  ASSERT_NE(layer, nullptr);
  ItemFragmentRenderer binder(manager.get(), device);
  binder.Initialise();
  for (float glow : {42.0f, 0.25f}) {
    (*layer->block)[StarParameterBlock::pGlowMult].SetFloat(glow);
    for (BillboardListItem* batch : batches) {
      MaterialVariant* variant = batch->materialInstance->Variant(kScenePass);
      ASSERT_NE(variant, nullptr);
      ASSERT_NE(variant->layer, nullptr);
      EXPECT_EQ(variant->layer->index, 7u) << "the fragment's layer, not the material's 10";
      binder.BindVariant(variant);
      EXPECT_EQ(FloatAt(variant->instance, "pGlowMult"), glow);
    }
  }
  renderer->OnDeactivated();
}

// Every entry of the volume sets the graphics entry sizes gets a box item
// for each side of the plane, over the volume effects' material; they are
// the last of the renderer's fixed nodes, set A's entries first, each
// entry's side A before its side B, and a box item goes to the view only
// while it holds a box. Shutdown lets them go with the entries.
TEST_F(GalaxyMapViewBatchesTest, TheVolumeEntriesBoxItemsFollowThePointBatchesOnceTheyHoldABox) {
  MountPackage();
  RenderFeatureSet features{nullptr};
  GalaxyMapLevel level;
  level.highResNebulasCount = 1;
  level.highResNebulaDimensions = 4;
  level.lowResNebulasCount = 2;
  level.lowResNebulaDimensions = 2;
  features.galaxyMap.MutableLevels() = {level};
  features.galaxyMap.SetLevel(0);
  graphics->features = &features;
  const oVector4 sol = galaxy.requests->GetSystem(SystemAddress(10477373803ull)).GetPosition();
  // Any material of the package serves the boxes here.
  MakeRenderer(sol, true, kPointMaterial);
  ASSERT_EQ(renderer->VolumesA().size(), 1u);
  ASSERT_EQ(renderer->VolumesB().size(), 2u);
  std::vector<MapRenderItem*> boxes;
  for (const auto* set : {&renderer->VolumesA(), &renderer->VolumesB()}) {
    for (const GalaxyMapRenderer::VolumeGpu& entry : *set) {
      for (BoxItem* box : entry.boxes) {
        ASSERT_NE(box, nullptr);
        boxes.push_back(box);
      }
    }
  }
  const map_scene::NodeSet nodes = renderer->Nodes();
  EXPECT_EQ(nodes.volumesA, std::vector<MapRenderItem*>(boxes.begin(), boxes.begin() + 2));
  EXPECT_EQ(nodes.volumesB, std::vector<MapRenderItem*>(boxes.begin() + 2, boxes.end()));

  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = sol - oVector4(0.0f, 0.0f, 3.0f, 0.0f);
  camera.LookAt(sol);
  camera.nearDistance = 0.01f;
  camera.farDistance = 1000.0f;
  camera.aspectRatio = 16.0f / 9.0f;
  camera.fieldOfView = 1.0f;
  FragmentScene scene(manager.get(), nullptr, &camera);
  scene.flags = 1;
  auto views = std::make_unique<FrameViewList>();
  ASSERT_TRUE(views->Add(&scene, &camera, nullptr, nullptr, false, true));
  massive.stars.push_back(MassiveStarRecord{});
  massive.changed = true;
  renderer->UpdateViews(views.get());
  BillboardListItem* massiveBatch = renderer->PointBatchOf(GalaxyMapRenderer::kMassiveStarBatch);
  EXPECT_EQ(renderer->LastSubmittedNodes(), std::vector<MapRenderItem*>{massiveBatch}) << "no box holds a box yet";

  // A box in set A's side B and in set B's second entry's side A (the
  // view's nebula pass empties them before it fills them, so the nodes are
  // handed over on their own).
  static_cast<BoxItem*>(boxes[1])->Add(BoxInstance{});
  static_cast<BoxItem*>(boxes[4])->Add(BoxInstance{});
  renderer->SubmitNodes(&scene);
  const std::vector<MapRenderItem*> handed = {massiveBatch, boxes[1], boxes[4]};
  EXPECT_EQ(renderer->LastSubmittedNodes(), handed);
  EXPECT_EQ(renderer->NebulaBoxes(), 2u);

  ReadinessReporter reporter(true);
  EXPECT_TRUE(renderer->ReadinessPhase4(reporter));
  EXPECT_TRUE(renderer->VolumesA().empty());
  EXPECT_TRUE(renderer->LastSubmittedNodes().empty());
  for (uint32_t i = 0; i < GalaxyMapRenderer::kPointBatches; ++i) EXPECT_EQ(renderer->PointBatchOf(i), nullptr);
  renderer->OnDeactivated();
}

// The nebula volumes' fixture: one entry in each volume set, the volume
// effects named by the package's box material, the renderer drawing its
// prepared list (view mode 1) with a nebula 2 LY beyond Sol, 1 LY across,
// whose name record gives its high-resolution volume "NebulaNear_High".
class NebulaVolumesTest : public GalaxyMapViewBatchesTest {
 protected:
  static constexpr const char* kBoxMaterial = "StandInMapVolumeBoxes";
  void MakeNebulaRenderer() {
    MountPackage();
    GalaxyMapLevel level;
    level.highResNebulasCount = 1;
    level.highResNebulaDimensions = 4;
    level.lowResNebulasCount = 1;
    level.lowResNebulaDimensions = 4;
    level.lowResSamplesCount = 6;
    level.highResSamplesCount = 12;
    level.nebulasCount = 8;
    level.nebulasInBackgroundCount = 8;
    features.galaxyMap.MutableLevels() = {level};
    features.galaxyMap.SetLevel(0);
    graphics->features = &features;
    sol = galaxy.requests->GetSystem(SystemAddress(10477373803ull)).GetPosition();
    MakeRenderer(sol, false, kBoxMaterial);
    nebula.position = sol + oVector4(0.0f, 0.0f, 2.0f, 0.0f);
    nebula.sizeField = 32768;  // 1 LY
    nebula.classByte = 0;
    nebula.identity = 77;
    nebula.catalogueKey = 5;
    nebula.name = "Near Nebula";
    nebulaNames.records[77] = {"NebulaNear_High", "NebulaNear_Low", 5, {0.1f, 0.2f, 0.3f}};
    renderer->SetViewMode(1);
    camera.transform = oMatrix44::Identity();
    camera.transform.translation = nebula.position - oVector4(0.0f, 0.0f, 10.0f, 0.0f);
    camera.LookAt(nebula.position);
    camera.nearDistance = 0.1f;
    camera.farDistance = 1000.0f;
    camera.aspectRatio = 1.0f;
    camera.fieldOfView = 1.0f;
    camera.dirty = RenderCamera::kDirtyAll;
    camera.UpdateViewProjection();
    scene = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
    scene->flags = 1;
    views = std::make_unique<FrameViewList>();
    ASSERT_TRUE(views->Add(scene.get(), &camera, nullptr, nullptr, false, true));
    // Transfer functions: value 1 red and opaque, and one clear throughout.
    red = Transfer(255);
    clear = Transfer(0);
  }
  void TearDown() override {
    scene.reset();
    for (o3dTexture* t : {red, clear}) {
      if (t != nullptr) t->Release();
    }
    GalaxyMapViewBatchesTest::TearDown();
  }
  o3dTexture* Transfer(uint8_t alpha) {
    o3dTexture* t = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 2, 1, 1, 0, "transfer");
    if (t == nullptr || !t->EnsureResource()) return t;
    const uint8_t texels[8] = {0, 0, 0, 0, 255, 0, 0, alpha};
    std::memcpy(t->Gpu()->resource->SubresourceBytes(0), texels, sizeof texels);
    return t;
  }
  // Every texel of the entry's volume at `value`.
  static void FillVolume(o3dTexture* volume, uint8_t value) {
    o3dVolume* level = volume->GetVolume(0);
    ASSERT_NE(level, nullptr);
    const o3dLockedBox box = level->Lock(nullptr, 0);
    ASSERT_NE(box.bits, nullptr);
    std::memset(box.bits, value, size_t{box.depthPitch} * 4);
    level->Unlock();
    level->Release();
  }
  const GalaxyMapRenderer::VolumeGpu& EntryA() const { return renderer->VolumesA()[0]; }

  RenderFeatureSet features{nullptr};
  oVector4 sol = oVector4::Zero();
  nebula_volumes::Nebula nebula;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<FrameViewList> views;
  o3dTexture* red = nullptr;
  o3dTexture* clear = nullptr;
};

// The view's nebula pass fills the box item of the prepared nebula's entry
// and side once its volume is placed there: one box with the nebula's
// world transform (the record's angles, its display size, its place) and
// its inverse, the side's block holding the run's sample count and the
// entry's textures, and the box handed to the view after the point
// batches. Nothing is filled without nebulae, without a placed volume, or
// in the next frame once the list is empty again.
TEST_F(NebulaVolumesTest, APreparedNebulaFillsItsEntrysBoxOnceItsVolumeIsPlaced) {
  MakeNebulaRenderer();
  ASSERT_EQ(renderer->VolumesA().size(), 1u);
  ASSERT_NE(EntryA().boxes[0], nullptr) << "made over the package's box material";
  const oMatrix44 world = nebula_volumes::NebulaWorld(
      nebula_volumes::OrientationAngles(nebula, &nebulaNames.records[77]), 1.0f, nebula.position);
  const BoxInstance expected = MakeBoxInstance(world, world.Inverse());
  struct Case {
    const char* what;
    bool listed;
    bool placed;
    size_t planeSide;  // the prepared list's count on the camera's side
    int side;          // the side whose box is filled; -1 none
  } const cases[] = {
      {"no nebulae", false, true, 1, -1},
      {"the volume not placed", true, false, 1, -1},
      {"on the camera's side", true, true, 1, 0},
      {"beyond the plane", true, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.placed) {
      ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kA, 0, "NebulaNear_High", red));
    } else {
      ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kA, 0, "SomeOtherNebula_High", red));
    }
    renderer->SetPreparedNebulae(
        c.listed ? std::vector<nebula_volumes::Nebula>{nebula} : std::vector<nebula_volumes::Nebula>{}, 0, c.planeSide);
    renderer->UpdateViews(views.get());
    for (int side = 0; side < 2; ++side) {
      const BoxItem* box = EntryA().boxes[side];
      ASSERT_NE(box, nullptr);
      ASSERT_EQ(box->Count(), side == c.side ? 1u : 0u) << "side " << side;
      if (side != c.side) continue;
      for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 4; ++k) {
          EXPECT_NEAR(box->Instances()[0].position[r][k], expected.position[r][k], 1e-4f) << r << ", " << k;
        }
      }
      VolumeParameterBlock& block = *EntryA().blocks[side];
      EXPECT_EQ(block[VolumeParameterBlock::pSamplesCount].value.i, 12) << "the high-resolution count";
      EXPECT_EQ(block[VolumeParameterBlock::pVolumeTexture].value.texture, EntryA().texture);
      EXPECT_EQ(block[VolumeParameterBlock::pTransferFunctionTexture].value.texture, red);
      const std::vector<MapRenderItem*>& nodes = renderer->LastSubmittedNodes();
      EXPECT_NE(std::find(nodes.begin(), nodes.end(), box), nodes.end()) << "handed to the view";
    }
    EXPECT_EQ(renderer->NebulaBoxes(), c.side < 0 ? 0u : 1u);
  }
  renderer->SetPreparedNebulae({}, 0, 0);
  renderer->UpdateViews(views.get());
  EXPECT_EQ(renderer->NebulaBoxes(), 0u) << "the last frame's box is not drawn again";
  renderer->OnDeactivated();
}

// Preparing the list streams the prepared nebula's high-resolution volume
// into set A: nothing is placed or drawn (view mode 1) while its atlas is
// still loading; once both textures are there the entry holds the volume
// (its slices the atlas's tiles, the transfer function) and its box is
// drawn.
TEST_F(NebulaVolumesTest, APreparedNebulasVolumeStreamsInAndItsBoxIsDrawnOnceBothTexturesAreLoaded) {
  MakeNebulaRenderer();
  // An 8-texel atlas: 4 slices of 4 x 4, 2 a row; texel byte 0 its tile.
  o3dTexture* atlas = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 8, 8, 1, 0, "atlas");
  ASSERT_TRUE(atlas != nullptr && atlas->EnsureResource());
  o3dSurface* surface = atlas->GetSurface(0, 0);
  const o3dLockedRect rect = surface->Lock(nullptr, 2);
  ASSERT_NE(rect.bits, nullptr);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      static_cast<uint8_t*>(rect.bits)[y * rect.pitch + x * 4] = static_cast<uint8_t>((y / 4) * 2 + x / 4 + 1);
    }
  }
  surface->Unlock();
  surface->Release();
  volumeTextures["NebulaNear_High_TransferFunction"] = red;
  renderer->SetPreparedNebulae({nebula}, 0, 1);
  EXPECT_FALSE(renderer->PrepareNebulaList());
  renderer->UpdateViews(views.get());
  EXPECT_TRUE(EntryA().held.empty()) << "the atlas still loading";
  EXPECT_EQ(renderer->NebulaBoxes(), 0u);

  volumeTextures["NebulaNear_High_VolumeTexture"] = atlas;
  renderer->PrepareNebulaList();
  renderer->UpdateViews(views.get());
  EXPECT_EQ(EntryA().held, "NebulaNear_High");
  EXPECT_EQ(EntryA().transfer, red);
  EXPECT_EQ(renderer->NebulaBoxes(), 1u);
  o3dVolume* level = EntryA().texture->GetVolume(0);
  const o3dLockedBox box = level->Lock(nullptr, 0);
  ASSERT_NE(box.bits, nullptr);
  for (uint32_t slice = 0; slice < 4; ++slice) {
    EXPECT_EQ(static_cast<const uint8_t*>(box.bits)[slice * box.depthPitch + box.rowPitch + 4], slice + 1) << slice;
  }
  level->Unlock();
  level->Release();
  renderer->OnDeactivated();
  atlas->Release();
}

// The boxes draw through the package's box material on the recording
// device, each with its own entry's volume and transfer function: the
// near nebula's box (set A, a red transfer function) lights the pixels
// where it lies, the second nebula's (set B, a clear one) lights none, and
// the near entry's transfer function changed to the clear one reaches the
// box's next draw (and back again).
TEST_F(NebulaVolumesTest, EachBoxDrawsWithItsOwnEntrysVolumeAndAChangedCellReachesItsNextDraw) {
  MakeScenePass();
  MakeNebulaRenderer();
  RegisterMapVolumeKernels();
  ASSERT_EQ(renderer->VolumesB().size(), 1u);
  nebula_volumes::Nebula beside = nebula;
  beside.identity = 78;
  beside.position = nebula.position + camera.transform.rows[0] * 3.0f;
  nebulaNames.records[78] = {"NebulaBeside_High", "NebulaBeside_Low", 0, {0.0f, 0.0f, 0.0f}};
  for (const GalaxyMapRenderer::VolumeGpu* entry : {&renderer->VolumesA()[0], &renderer->VolumesB()[0]}) {
    ASSERT_NE(entry->texture, nullptr);
    FillVolume(entry->texture, 255);
  }
  ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kA, 0, "NebulaNear_High", red));
  ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kB, 0, "NebulaBeside_Low", clear));
  // The near one covers the most pixels; both on the camera's side.
  renderer->SetPreparedNebulae({nebula, beside}, 0, 2);
  renderer->UpdateViews(views.get());
  BoxItem* nearBox = EntryA().boxes[0];
  BoxItem* besideBox = renderer->VolumesB()[0].boxes[0];
  ASSERT_EQ(nearBox->Count(), 1u);
  ASSERT_EQ(besideBox->Count(), 1u);

  constexpr uint32_t kSize = 64;
  o3dSurface* target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kSize, kSize, kO3dUsageRenderTarget);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->EnsureResource());
  sd3d::Resource* pixels = target->Gpu()->resource;
  manager->activeViewScene = scene.get();
  ItemFragmentRenderer* itemRenderer = nearBox->renderer;
  const uint32_t slot = itemRenderer->preparedPassKindSlot;
  itemRenderer->preparedPassKindSlot = kScenePass;
  const oMatrix44 vp = camera.viewProjection;
  // The red of the pixel where a map place lands after the box's draw.
  const auto redAt = [&](BoxItem* box, oVector4 p) {
    std::memset(pixels->SubresourceBytes(0), 0, size_t{pixels->Layout(0).rowPitch} * kSize);
    RenderContext drawing(manager.get(), device, true, 0);
    drawing.viewFlags = 1;
    drawing.DeviceContext()->SetRenderTarget(0, target);
    drawing.DeviceContext()->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
    drawing.DeviceContext()->SetViewport(&viewport);
    const uint64_t mark = recorder.Mark();
    box->next = nullptr;
    itemRenderer->DrawItemRun(box, &drawing);
    drawing.DeviceContext()->SetRenderTarget(0, nullptr);
    EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).size(), 1u) << "the six faces' quads";
    float clip[4];
    (vp.rows[0] * p.x() + vp.rows[1] * p.y() + vp.rows[2] * p.z() + vp.translation).Store(clip);
    const int x = int((clip[0] / clip[3] * 0.5f + 0.5f) * kSize);
    const int y = int((0.5f - clip[1] / clip[3] * 0.5f) * kSize);
    EXPECT_TRUE(x >= 0 && x < int(kSize) && y >= 0 && y < int(kSize)) << x << ", " << y;
    return int(pixels->SubresourceBytes(0)[size_t(y) * pixels->Layout(0).rowPitch + 4 * size_t(x)]);
  };
  EXPECT_GT(redAt(nearBox, nebula.position), 60) << "the near box, red";
  EXPECT_EQ(redAt(nearBox, beside.position), 0) << "nothing beside it";
  EXPECT_EQ(redAt(besideBox, beside.position), 0) << "the second box through its own clear transfer function";
  ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kA, 0, "NebulaNear_High", clear));
  EXPECT_EQ(redAt(nearBox, nebula.position), 0) << "the changed cell reaches the next draw";
  ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kA, 0, "NebulaNear_High", red));
  EXPECT_GT(redAt(nearBox, nebula.position), 60);

  itemRenderer->preparedPassKindSlot = slot;
  manager->activeViewScene = nullptr;
  target->Release();
  renderer->OnDeactivated();
  UnregisterMapVolumeKernels();
}

// In the map's own view mode the pass sorts the volume nebulae of the
// loaded cells around Sol that the view reaches: the near limit becomes
// the nearest one's squared distance from the eye, and each of the first
// "NebulasCount" gives a box to set B's entry holding its low-resolution
// volume (every nebula named alike here); the dark nebulae still go on.
TEST_F(NebulaVolumesTest, TheViewsVisibleVolumeNebulaeSetTheNearLimitAndFillTheLowResolutionBoxes) {
  MakeNebulaRenderer();
  renderer->SetViewMode(0);
  nebulaNames.everyOther = {"Any_High", "Any_Low", 0, {0.0f, 0.0f, 0.0f}};
  ASSERT_TRUE(renderer->HoldVolume(nebula_volumes::VolumeSet::kB, 0, "Any_Low", red));
  RenderCamera wide;
  wide.transform = oMatrix44::Identity();
  wide.transform.translation = sol - oVector4(0.0f, 0.0f, 60.0f, 0.0f);
  wide.LookAt(sol);
  wide.nearDistance = 0.1f;
  wide.farDistance = 5000.0f;
  wide.aspectRatio = 1.0f;
  wide.fieldOfView = 1.5f;
  wide.dirty = RenderCamera::kDirtyAll;
  wide.UpdateViewProjection();
  wide.UpdateFrustum();
  FragmentScene wideScene(manager.get(), nullptr, &wide);
  wideScene.flags = 1;
  auto wideViews = std::make_unique<FrameViewList>();
  ASSERT_TRUE(wideViews->Add(&wideScene, &wide, nullptr, nullptr, false, true));

  std::vector<nebula_volumes::Nebula> seen;
  renderer->CollectNebulae(wide.frustum, &seen);
  float nearest = FLT_MAX;
  uint32_t volumes = 0, dark = 0;
  for (const nebula_volumes::Nebula& n : seen) {
    if (n.classByte == nebula_volumes::kDarkNebulaClass) {
      ++dark;
      continue;
    }
    ++volumes;
    const oVector4 d = n.position - wide.transform.translation;
    nearest = std::min(nearest, Dot3f(d, d));
  }
  ASSERT_GT(volumes, 0u) << "volume nebulae lie in the cells loaded around Sol";
  EXPECT_EQ(renderer->Looks().nearLimit, 0.0f) << "before the first sort";
  renderer->UpdateViews(wideViews.get());
  EXPECT_FLOAT_EQ(renderer->Looks().nearLimit, nearest);
  EXPECT_EQ(renderer->NebulaBoxes(), std::min(volumes, 8u)) << "the graphics entry's limit of 8";
  EXPECT_EQ(EntryA().boxes[0]->Count() + EntryA().boxes[1]->Count(), 0u) << "no high-resolution volume placed";
  EXPECT_EQ(renderer->DarkNebulaList().size(), dark);
  EXPECT_LT(renderer->VolumePriority("Any_Low"), FLT_MAX) << "the sort noted the name's distance";
  renderer->OnDeactivated();
}

// An 8 x 8 atlas (4 slices of 4 x 4) with every texel at `value`.
o3dTexture* Atlas(o3dDevice* device, uint8_t value) {
  o3dTexture* atlas = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 8, 8, 1, 0, "atlas");
  if (atlas == nullptr || !atlas->EnsureResource()) return atlas;
  o3dSurface* surface = atlas->GetSurface(0, 0);
  const o3dLockedRect rect = surface->Lock(nullptr, 2);
  if (rect.bits != nullptr) std::memset(rect.bits, value, size_t{rect.pitch} * 8);
  surface->Unlock();
  surface->Release();
  return atlas;
}

// The early-frame work: view mode 2 goes back to 0, and only view mode 3
// or background mode prepare the nebula list (taken from the loaded cells
// around Sol); modes 0 and 1 leave an empty list empty.
TEST_F(NebulaVolumesTest, TheEarlyFramePassPreparesTheListOnlyInViewModeThreeOrBackgroundMode) {
  MakeNebulaRenderer();
  nebulaNames.everyOther = {"Any_High", "Any_Low", 0, {0.0f, 0.0f, 0.0f}};
  const struct {
    uint32_t mode;
    bool background;
    uint32_t after;
    bool prepared;
  } cases[] = {
      {0, false, 0, false}, {1, false, 1, false}, {2, false, 0, false}, {3, false, 3, true}, {0, true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.background ? ", background" : ""));
    renderer->SetPreparedNebulae({}, 0, 0);
    renderer->SetViewMode(c.mode);
    if (c.background) renderer->BeginBackgroundMode(1);
    EXPECT_FALSE(renderer->EarlyFrameUpdate(0.02f)) << "never leaves its pass";
    EXPECT_EQ(renderer->ViewMode(), c.after);
    EXPECT_EQ(renderer->PreparedNebulae().List().empty(), !c.prepared);
  }
  renderer->OnDeactivated();
}

// The prepared list over the loaded cells around Sol on the recording
// device: every class 0 to 3 nebula, nearest the drawn view's eye first
// (the near limit the first one's squared distance); set A takes the
// chosen nebula's high-resolution volume and set B the low-resolution one,
// each streamed, built and placed, and the list is ready only once both
// are. A list already there is kept (not taken again); a rebuilt region
// empties it, and no list is taken before the new region's nodes are all
// generated.
TEST_F(NebulaVolumesTest, ThePreparedListHoldsTheRegionsVolumeNebulaeAndMakesSetsAAndBHoldTheirVolumes) {
  MakeNebulaRenderer();
  nebulaNames.everyOther = {"Any_High", "Any_Low", 0, {0.0f, 0.0f, 0.0f}};
  renderer->SetViewMode(0);
  renderer->UpdateViews(views.get());  // the eye and lens of the drawn view
  const oVector4 eye = camera.transform.translation;

  // The volume nebulae of every loaded cell.
  const auto volumeNebulae = [](const GalaxyOctree& octree) {
    size_t count = 0;
    for (const GalaxyOctreeNode* cell : octree.Nodes()) {
      for (const OctreeBodyEntry& body : cell->bodies) {
        nebula_volumes::Nebula n;
        if (GalaxyMapRenderer::NebulaOf(body, &n) && n.classByte < nebula_volumes::kDarkNebulaClass) ++count;
      }
    }
    return count;
  };
  const size_t volumes = volumeNebulae(*renderer->Octree());
  ASSERT_GT(volumes, 1u) << "volume nebulae lie in the cells loaded around Sol";

  o3dTexture* high = Atlas(device, 200);
  o3dTexture* low = Atlas(device, 100);
  volumeTextures["Any_High_TransferFunction"] = red;
  volumeTextures["Any_Low_TransferFunction"] = clear;
  EXPECT_FALSE(renderer->PrepareNebulaList()) << "the atlases still loading";
  const std::vector<nebula_volumes::Nebula>& list = renderer->PreparedNebulae().List();
  ASSERT_EQ(list.size(), volumes);
  const auto d2 = [&](const nebula_volumes::Nebula& n) { return Dot3f(n.position - eye, n.position - eye); };
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(d2(list[i - 1]), d2(list[i])) << i;
  EXPECT_FLOAT_EQ(renderer->Looks().nearLimit, d2(list.front()));
  EXPECT_TRUE(EntryA().held.empty());
  EXPECT_TRUE(renderer->VolumesB()[0].held.empty());

  volumeTextures["Any_High_VolumeTexture"] = high;
  volumeTextures["Any_Low_VolumeTexture"] = low;
  EXPECT_TRUE(renderer->PrepareNebulaList());
  EXPECT_EQ(EntryA().held, "Any_High");
  EXPECT_EQ(EntryA().transfer, red);
  EXPECT_EQ(renderer->VolumesB()[0].held, "Any_Low");
  EXPECT_EQ(renderer->VolumesB()[0].transfer, clear);
  o3dVolume* level = EntryA().texture->GetVolume(0);
  const o3dLockedBox box = level->Lock(nullptr, 0);
  ASSERT_NE(box.bits, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(box.bits)[0], 200) << "set A built from the high-resolution atlas";
  level->Unlock();
  level->Release();
  const size_t taken = list.size();
  EXPECT_TRUE(renderer->PrepareNebulaList());
  EXPECT_EQ(list.size(), taken) << "kept, not taken again";

  renderer->SetFocusPosition(sol + oVector4(200.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(renderer->PrepareNebulaList()) << "the new region's nodes still generating";
  EXPECT_TRUE(list.empty());
  float frameTime = 0.02f;
  GalaxyOctree* octree = renderer->Octree();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
  while (octree->WantsUpdate() && std::chrono::steady_clock::now() < deadline) gFrameUpdateHub.Run(&frameTime);
  octree->WaitPending();
  ASSERT_TRUE(octree->AllNodesGenerated());
  renderer->PrepareNebulaList();
  EXPECT_EQ(list.size(), volumeNebulae(*octree)) << "the new region's list";
  renderer->OnDeactivated();
  high->Release();
  low->Release();
}

}  // namespace
}  // namespace galaxy_map_view_batches_test
