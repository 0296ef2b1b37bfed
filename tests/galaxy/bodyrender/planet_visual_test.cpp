#include "galaxy/bodyrender/planet_visual.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/bodyrender/star_visual.h"
#include "galaxy/systems/body_kinds.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace {

// Makes records as the renderer's CPU half does and keeps what it was told.
class RecordingRenderer : public IBodyRenderer {
 public:
  virtual ~RecordingRenderer() = default;
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& description) override {
    descriptions.push_back(description);
    return MakeAtmosphereInstance(description);
  }
  void RegisterBodyItem(AtmosphereInstance* record) override { registered.push_back(record); }
  void RemoveBodyItem(AtmosphereInstance* record) override { removed.push_back(record); }
  void SubmitToView(const BodyRenderView& view, AtmosphereInstance* record) override {
    submitted.push_back({view.view, record});
  }
  o3dTexture* DefaultTexture() const override { return reinterpret_cast<o3dTexture*>(&defaultTexture); }

  struct Submission {
    const void* view;
    AtmosphereInstance* record;
  };
  std::vector<AtmosphereDescription> descriptions;
  std::vector<AtmosphereInstance*> registered, removed;
  std::vector<Submission> submitted;
  mutable int defaultTexture = 0;
};

constexpr double kEarth = 6371000.0;

PlanetVisualSetup EarthLike(int32_t thickness, int32_t clouds) {
  PlanetVisualSetup setup;
  setup.bodyIndex = 3;
  setup.radius[0] = kEarth;
  setup.description.thicknessIndex = thickness;
  setup.description.cloudIndex = clouds;
  setup.description.cloudValues[0] = 2.0f;
  setup.description.cloudValues[1] = 16.0f;
  setup.squashScale = oVector4(1.0f, 0.9f, 1.0f, 1.0f);
  return setup;
}

TEST(PlanetVisualTest, TheSeedIsTheOverrideOrTheAddressHashUnlessTheClassCodeFixesIt) {
  const uint64_t address = 0x0123456789ABCDEFull;
  EXPECT_EQ(BodyAddressHash(address), 2918899159u);  // worked by hand over 64 bits
  PlanetRenderValues plain;
  PlanetRenderValues overridden;
  overridden.unwrittenByte = 1;
  overridden.unwrittenWord = 777;
  const struct {
    const PlanetRenderValues* look;
    int32_t classCode;
    uint32_t seed;
  } cases[] = {
      {&plain, 5, 2918899159u}, {&overridden, 5, 777u},        {&plain, 20, 1u},      {&overridden, 20, 1u},
      {&plain, 21, 123461235u}, {&overridden, 21, 123461235u}, {&overridden, 22, 0u}, {&plain, 23, 2918899159u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classCode);
    EXPECT_EQ(PlanetTextureSeed(address, *c.look, c.classCode), c.seed);
  }
  EXPECT_EQ(BodyIndexOf(0xFF80000000000000ull), 511u);
}

TEST(PlanetVisualTest, TheAtmosphereRecordIsDescribedFromTheRadiusAndTheDescription) {
  const float r = static_cast<float>(kEarth);
  const float outer = r * 50.0f * 0.00168266f + r;
  const struct {
    int32_t thickness, clouds;
    float scale;
    float planetScale, inner, cloud, specular;
  } cases[] = {
      {2, 1, 1.0f, outer, r * 0.998f, 2.0f * r * 0.00417995f + r, 16.0f},
      {0, 1, 1.0f, 0.0f, 0.0f, 2.0f * r * 0.00417995f + r, 16.0f},  // no atmosphere
      {2, 0, 1.0f, outer, r * 0.998f, 0.0f, 0.0f},                  // no clouds
      {2, 0, 1.5f, outer * 1.5f, r * 0.998f, 0.0f, 0.0f},           // a layer's scale
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thickness * 10 + c.clouds);
    RecordingRenderer renderer;
    PlanetVisual visual(EarthLike(c.thickness, c.clouds), nullptr, &renderer);
    visual.scale = c.scale;
    visual.frame.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    visual.SetUpAtmosphereRecord();
    ASSERT_EQ(renderer.descriptions.size(), 1u);
    const AtmosphereDescription& d = renderer.descriptions[0];
    EXPECT_EQ(d.id, 3u);
    EXPECT_FLOAT_EQ(d.planetScale, c.planetScale);
    EXPECT_FLOAT_EQ(d.outerRadius, c.planetScale);
    EXPECT_FLOAT_EQ(d.innerRadius, c.inner);
    EXPECT_FLOAT_EQ(d.cloudRadius, c.cloud);
    EXPECT_EQ(d.cloudSpecularPower, c.specular);
    EXPECT_EQ(d.hasAtmosphere, c.thickness != 0 ? 1 : 0);
    EXPECT_EQ(d.hasClouds, c.clouds != 0 ? 1 : 0);
    EXPECT_EQ(d.cloudDiffuse, renderer.DefaultTexture());
    EXPECT_EQ(d.cloudHeight, renderer.DefaultTexture());
    EXPECT_FLOAT_EQ(d.radius, r);
    EXPECT_EQ(d.position[2], 3.0f);
    EXPECT_EQ(d.frame[3][1], 2.0f);
    EXPECT_EQ(d.squashScale[1], 0.9f);
    EXPECT_TRUE(d.IsValid());
    ASSERT_EQ(renderer.registered.size(), 1u);
    EXPECT_EQ(renderer.registered[0], visual.AtmosphereRecord());
    EXPECT_EQ(visual.AtmosphereRecord()->frame.translation.y(), 2.0f);
    EXPECT_EQ(visual.AtmosphereRecord()->enabled, 1);
    visual.SetUpAtmosphereRecord();  // once only
    EXPECT_EQ(renderer.descriptions.size(), 1u);
  }
}

TEST(PlanetVisualTest, ADisabledVisualsRecordStartsDisabledAndIsWithdrawnWithTheVisual) {
  RecordingRenderer renderer;
  AtmosphereInstance* record = nullptr;
  {
    PlanetVisual visual(EarthLike(1, 0), nullptr, &renderer);
    visual.enabled = false;
    visual.SetUpAtmosphereRecord();
    record = visual.AtmosphereRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->enabled, 0);
  }
  EXPECT_EQ(renderer.removed, std::vector<AtmosphereInstance*>{record});
}

TEST(PlanetVisualTest, SubmissionPlacesTheNodesAndSkipsViewsThatDrawNoBodies) {
  RecordingRenderer renderer;
  auto* radius = new BodyRadius(oVector4(static_cast<float>(kEarth), 0.0f, 0.0f, 0.0f));
  auto container = std::make_unique<BodySceneContainer>(radius);
  radius->Release();
  DynamicMeshWriteSet mesh;
  container->SetMeshBuffer(&mesh);
  auto* node = new BodySceneNode(container.get());  // the container destroys it
  container->AttachNode(node);
  PlanetVisual visual(EarthLike(1, 1), std::move(container), &renderer);
  visual.frame.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  visual.drawState[6] = 42;

  BodyRenderView view;
  int viewObject = 0;
  view.view = &viewObject;
  view.instanceParameters[0] = 5;
  visual.SubmitToView(view);  // no record yet
  EXPECT_TRUE(renderer.submitted.empty());
  EXPECT_FALSE(node->IsPlaced());

  visual.SetUpAtmosphereRecord();
  const BodyViewOptions hidden{false};
  view.options = &hidden;
  visual.SetFade(0.25f);
  visual.SubmitToView(view);
  EXPECT_TRUE(renderer.submitted.empty());
  EXPECT_EQ(visual.AtmosphereRecord()->fade, 0.25f);  // the fade is kept all the same

  const BodyViewOptions shown{true};
  view.options = &shown;
  visual.SubmitToView(view);
  ASSERT_EQ(renderer.submitted.size(), 1u);
  EXPECT_EQ(renderer.submitted[0].view, &viewObject);
  AtmosphereInstance* record = visual.AtmosphereRecord();
  EXPECT_EQ(renderer.submitted[0].record, record);
  EXPECT_EQ(record->mesh, &mesh);
  EXPECT_EQ(record->drawState[6], 42u);
  EXPECT_TRUE(node->IsPlaced());
  EXPECT_EQ(node->InstanceParameters()[0], 5u);
  EXPECT_EQ(node->translation.x(), 7.0f);  // the visual's frame
}

// A mapping whose rule lists answer fixed profiles and count their use.
class CountingMapping : public IPlanetMapping {
 public:
  virtual ~CountingMapping() = default;
  const SurfaceGeneratorChoice* SelectSurfaceGenerator(const PlanetPhysicalRecord& planet, uint64_t) const override {
    seenThickness = planet.atmosphereThickness;
    return &surface;
  }
  const ThicknessProfile* SelectThicknessProfile(const PlanetPhysicalRecord&, uint64_t) const override {
    ++listQueries;
    return &ruleThickness;
  }
  const CloudProfile* SelectCloudProfile(const PlanetPhysicalRecord&, uint64_t) const override {
    ++listQueries;
    return &ruleCloud;
  }
  const ThicknessProfile* GetThicknessProfile(int32_t index) const override {
    fixedThickness.index = 10 + index;
    return &fixedThickness;
  }
  const CloudProfile* GetCloudProfile(int32_t index) const override {
    fixedCloud.index = 20 + index;
    return &fixedCloud;
  }
  const char* TextOf(Ptr32<const char>) const override { return "Rocky"; }

  SurfaceGeneratorChoice surface{};
  ThicknessProfile ruleThickness{1, {}, {}};
  CloudProfile ruleCloud{3, {}, {}, {}};
  mutable ThicknessProfile fixedThickness{};
  mutable CloudProfile fixedCloud{};
  mutable int listQueries = 0;
  mutable int32_t seenThickness = -1;
};

TEST(PlanetVisualTest, TheDescriptionTakesFixedProfilesForGiantClassesAndKind21) {
  const struct {
    int32_t planetClass, surfaceKind;
    bool layer;
    int32_t thickness, cloud, queries;
  } cases[] = {
      {8, 0, false, 12, 20, 0},  {18, 21, false, 12, 20, 0}, {12, 0, true, 12, 20, 0},  // classes 8-18
      {7, 21, false, 12, 22, 0}, {19, 21, true, 12, 22, 0},                             // kind 21
      {0, 3, false, 1, 3, 2},    {19, 4, true, 1, 3, 2},                                // the rule lists
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planetClass * 100 + c.surfaceKind);
    auto* planet = new PlanetBody(nullptr, nullptr, nullptr);
    planet->classRecord.planetClass = c.planetClass;
    CountingMapping mapping;
    mapping.surface.kindCode = c.surfaceKind;
    PlanetSurfaceDescription d;
    ASSERT_TRUE(MakePlanetDescription(mapping, *planet, c.layer, &d));
    EXPECT_EQ(d.thicknessIndex, c.thickness);
    EXPECT_EQ(d.cloudIndex, c.cloud);
    EXPECT_EQ(mapping.listQueries, c.queries);
    EXPECT_STREQ(d.generatorName.Text(), "Rocky");
    EXPECT_EQ(d.valueY, c.planetClass == 0 ? 5.0f : 10.0f);
    delete planet;
  }
}

TEST(PlanetVisualTest, AFilledAtmosphereOverrideReachesTheRulesAndTheDescription) {
  for (bool layer : {false, true}) {
    auto* planet = new PlanetBody(nullptr, nullptr, nullptr);
    planet->classRecord.planetClass = 3;
    planet->classRecord.atmosphereThickness = 1;
    planet->render.atmosphereFilled = 1;
    planet->render.atmosphereThickness = 3;
    CountingMapping mapping;
    PlanetSurfaceDescription d;
    ASSERT_TRUE(MakePlanetDescription(mapping, *planet, layer, &d));
    EXPECT_EQ(mapping.seenThickness, 3);
    EXPECT_EQ(d.thicknessIndex, 3);
    // Without a surface rule there is no description.
    PlanetSurfaceDescription untouched;
    untouched.kindCode = 99;
    class NoSurface : public CountingMapping {
     public:
      const SurfaceGeneratorChoice* SelectSurfaceGenerator(const PlanetPhysicalRecord&, uint64_t) const override {
        return nullptr;
      }
    } empty;
    EXPECT_FALSE(MakePlanetDescription(empty, *planet, layer, &untouched));
    EXPECT_EQ(untouched.kindCode, 99);
    delete planet;
  }
}

}  // namespace

namespace {

// Named views of fixed camera records.
class RecordedViews final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    ViewCameraRecord record;
    if (!GetViewCamera(viewName, &record)) return false;
    *out = record.transform;
    return true;
  }
  bool GetViewCamera(const char* viewName, ViewCameraRecord* out) const override {
    for (const auto& [name, record] : views) {
      if (name == viewName) {
        *out = record;
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<std::string, ViewCameraRecord>> views;
};

// A screen that narrows every camera's field of view to a set angle.
class FittingGraphics final : public graphics_test::NullGraphicsManager {
 public:
  float AdjustFieldOfView(float) const override { return fitted; }
  float fitted = 0.5f;
};

constexpr double kRadius = 1000.0;
const oVector4 kCentre(0.0f, 0.0f, 10000.0f, 0.0f);

// A camera looking along +Z from `distance` short of the planet's centre
// (behind it when `behind`), with the client's 100 m far plane.
ViewCameraRecord CameraBefore(float distance, bool behind = false) {
  ViewCameraRecord record;
  record.transform.translation = oVector4(0.0f, 0.0f, kCentre.z() + (behind ? distance : -distance), 1.0f);
  record.fieldOfView = 1.0f;
  record.nearDistance = 1.0f;
  record.farDistance = 100.0f;
  return record;
}

// A planet of 1000 m at z = 10 km whose container holds one node placed in
// the visual's frame, as the in-flight render object leaves it, and a
// sphere mesh buffer of either size (starting at the coarse resolution 8).
class PlanetVisualContainerTest : public ::testing::Test {
 protected:
  void Make(bool smallBuffer) {
    PlanetVisualSetup setup;
    setup.radius[0] = kRadius;
    visual_ = std::make_unique<PlanetVisual>(setup, MakeBodyContainer(kRadius), nullptr);
    visual_->frame.translation = kCentre;
    BodySceneContainer* container = visual_->Container();
    ASSERT_NE(container, nullptr);
    const uint32_t vertices = smallBuffer ? kSmallSphereMeshVertices : kLargeSphereMeshVertices;
    const uint32_t indices = smallBuffer ? kSmallSphereMeshIndices : kLargeSphereMeshIndices;
    vertexStore_.assign(3 * vertices, 0.0f);
    indexStore_.assign(indices, 0);
    mesh_.vertices = vertexStore_.data();
    mesh_.indices = indexStore_.data();
    mesh_.vertexCapacity = vertices;
    mesh_.indexCapacity = indices;
    container->SetMeshBuffer(&mesh_);
    ASSERT_TRUE(container->BuildCoarseSphereMesh());
    node_ = new BodySceneNode(container);  // the container destroys it
    node_->translation = kCentre;
    container->AttachNode(node_);
    const uint32_t parameters[4] = {};
    node_->PlaceNode(parameters);

    inputs_.views = &views_;
    inputs_.fieldOfView = 1.0f;
    inputs_.viewWidth = 1280.0f;
    inputs_.viewHeight = 720.0f;
    inputs_.aspectRatio = 1280.0f / 720.0f;
    visual_->SetViewInputs(inputs_);
  }
  void Show(const char* name, const ViewCameraRecord& record) {
    for (auto& [viewName, camera] : views_.views) {
      if (viewName == name) {
        camera = record;
        return;
      }
    }
    views_.views.push_back({name, record});
  }

  RecordedViews views_;
  PlanetViewInputs inputs_;
  std::unique_ptr<PlanetVisual> visual_;
  BodySceneNode* node_ = nullptr;
  std::vector<float> vertexStore_;
  std::vector<uint16_t> indexStore_;
  DynamicMeshWriteSet mesh_;
};

// Each frame's view step refits the sphere to the planet's size on the
// screen of its view (a silhouette within 2 pixels: at 720 pixels and a
// field of view of 1 rad, resolution 6 at 15 km, 14 at 3 km, 38 at 1.2 km)
// and rebuilds the mesh the renderer copies. The camera's 100 m far plane
// culls nothing; a planet behind the camera, a missing view and another
// view's camera leave the sphere as it is; the small buffer ends at 23.
TEST_F(PlanetVisualContainerTest, EachViewStepRefitsTheSphereToThePlanetsSizeInItsView) {
  struct Step {
    const char* name;
    const char* view;  // the view whose camera moves (null: none is shown)
    ViewCameraRecord camera;
    uint32_t wanted;  // the resolution chosen afterwards
    uint32_t small;   // what the small buffer builds of it (the large one builds it whole)
  };
  const Step steps[] = {
      {"far out: coarser than the first build", "MainView", CameraBefore(15000.0f), 6, 6},
      {"moving in: finer", "MainView", CameraBefore(3000.0f), 14, 14},
      {"close: the small buffer ends at 23", "MainView", CameraBefore(1200.0f), 38, 23},
      {"moving out again", "MainView", CameraBefore(15000.0f), 6, 6},
      {"another view's camera", "SystemMapView", CameraBefore(1200.0f), 6, 6},
      {"behind the camera: culled", "MainView", CameraBefore(3000.0f, true), 6, 6},
  };
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "small buffer" : "large buffer");
    views_.views.clear();
    Make(small);
    visual_->UpdateView(1.0f / 60.0f);
    EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(kCoarseSphereResolution)) << "without a view nothing changes";
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      Show(step.view, step.camera);
      visual_->UpdateView(1.0f / 60.0f);
      const uint32_t n = small ? step.small : step.wanted;
      EXPECT_EQ(visual_->Container()->Resolution().Resolution(), step.wanted);
      EXPECT_EQ(mesh_.builtVertices, SphereVertexCount(n));
      EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(n));
    }
    // Once the views go the last sphere stays.
    views_.views.clear();
    visual_->UpdateView(1.0f / 60.0f);
    EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(6));
  }
}

// A layer's visual follows the camera of its own view once named, and the
// camera it builds carries the record's near, far and depth mode, the
// field of view the screen fits it to and the view's aspect.
TEST_F(PlanetVisualContainerTest, TheContainerCameraIsTheNamedViewsFittedCamera) {
  Make(false);
  Show("MainView", CameraBefore(15000.0f));
  ViewCameraRecord map = CameraBefore(3000.0f);
  map.depthMode = 1;
  Show("SystemMapView", map);
  visual_->SetViewName(oStringA("SystemMapView"));
  EXPECT_TRUE(visual_->NameChanged());
  FittingGraphics graphics;
  inputs_.graphics = &graphics;
  visual_->SetViewInputs(inputs_);
  visual_->UpdateView(1.0f / 60.0f);

  EXPECT_FALSE(visual_->NameChanged()) << "the view was resolved";
  const RenderCamera& camera = visual_->ContainerCamera();
  EXPECT_FLOAT_EQ(camera.transform.translation.z(), 7000.0f);
  EXPECT_FLOAT_EQ(camera.fieldOfView, 0.5f);
  EXPECT_FLOAT_EQ(camera.nearDistance, 1.0f);
  EXPECT_FLOAT_EQ(camera.farDistance, 100.0f);
  EXPECT_FLOAT_EQ(camera.aspectRatio, 1280.0f / 720.0f);
  EXPECT_EQ(camera.projectionKind, RenderCamera::kInfinitePerspective);
  // Half the field of view doubles the planet on screen: at 3 km it now
  // needs resolution 19 where the unfitted camera needed 14.
  EXPECT_EQ(visual_->Container()->Resolution().Resolution(), 19u);

  // A screen whose fit is no angle leaves the record's field of view.
  graphics.fitted = 0.0f;
  visual_->UpdateView(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(visual_->ContainerCamera().fieldOfView, 1.0f);
  EXPECT_EQ(visual_->Container()->Resolution().Resolution(), 14u);
}

// A star's frame update refits its sphere through the same container step
// as a planet's, from the camera of its own view: nothing without the
// named views or without a container, and a missing view leaves the
// sphere as it was.
TEST_F(PlanetVisualContainerTest, AStarsFrameUpdateRefitsItsSphereToItsSizeInItsView) {
  StarVisualSetup setup;
  setup.radius[0] = kRadius;
  StarVisual star(StarAppearanceRecord(), setup, MakeBodyContainer(kRadius));
  star.frame.translation = kCentre;
  BodySceneContainer* container = star.Container();
  vertexStore_.assign(3 * kLargeSphereMeshVertices, 0.0f);
  indexStore_.assign(kLargeSphereMeshIndices, 0);
  mesh_.vertices = vertexStore_.data();
  mesh_.indices = indexStore_.data();
  mesh_.vertexCapacity = kLargeSphereMeshVertices;
  mesh_.indexCapacity = kLargeSphereMeshIndices;
  container->SetMeshBuffer(&mesh_);
  ASSERT_TRUE(container->BuildCoarseSphereMesh());
  auto* node = new BodySceneNode(container);  // the container destroys it
  node->translation = kCentre;
  container->AttachNode(node);
  const uint32_t parameters[4] = {};
  node->PlaceNode(parameters);

  star.Update(1.0f / 60.0f);
  EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(kCoarseSphereResolution)) << "without the named views";
  EXPECT_FALSE(star.UpdateContainerCamera(nullptr, 0.0f));
  inputs_.views = &views_;
  inputs_.fieldOfView = 1.0f;
  inputs_.viewWidth = 1280.0f;
  inputs_.viewHeight = 720.0f;
  star.SetViewInputs(inputs_);
  EXPECT_FALSE(star.UpdateContainerCamera(container, 0.0f)) << "no view of its name yet";
  EXPECT_TRUE(star.NameChanged());
  const struct {
    float distance;
    uint32_t resolution;
  } steps[] = {{15000.0f, 6}, {3000.0f, 14}, {1200.0f, 38}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.distance);
    Show("MainView", CameraBefore(step.distance));
    star.Update(1.0f / 60.0f);
    EXPECT_FALSE(star.NameChanged());
    EXPECT_FLOAT_EQ(star.ContainerCamera().transform.translation.z(), kCentre.z() - step.distance);
    EXPECT_EQ(container->Resolution().Resolution(), step.resolution);
    EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(step.resolution));
  }
  views_.views.clear();
  star.Update(1.0f / 60.0f);
  EXPECT_EQ(mesh_.builtIndices, SphereIndexCount(38)) << "a missing view leaves the sphere";
  container->SetMeshBuffer(nullptr);
}

}  // namespace
