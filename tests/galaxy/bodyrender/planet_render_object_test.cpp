#include "galaxy/bodyrender/planet_render_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodyrender/texture_work_queue.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_draw_fixture.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/galaxy/bodyrender/empty_star_system_scene.h"

namespace {

class ReadyLighting final : public ILocationLighting {
 public:
  bool ready = false;
  bool IsReady() const override { return ready; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
};

// The scene as the planet reads it: present, with one class colour.
class ColourScene final : public EmptyStarSystemScene {
 public:
  oVector4 GetColour(uint32_t key) const override {
    askedKey = key;
    return oVector4(0.5f, 0.25f, 0.0f, 1.0f);
  }
  mutable uint32_t askedKey = 0;
};

class Renderer final : public IBodyRenderer {
 public:
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& d) override {
    return MakeAtmosphereInstance(d);
  }
  void RegisterBodyItem(AtmosphereInstance* record) override { registered.push_back(record); }
  void RemoveBodyItem(AtmosphereInstance* record) override { removed.push_back(record); }
  void SubmitToView(const BodyRenderView&, AtmosphereInstance* record) override { submitted.push_back(record); }
  o3dTexture* DefaultTexture() const override { return nullptr; }
  std::vector<AtmosphereInstance*> registered, removed, submitted;
};

class Fades final : public IRenderViewService {
 public:
  void GetBodyFade(oVector4, const SystemBody* body, float* first, float* second) const override {
    seen = body;
    *first = 0.3f;
    *second = 0.9f;
  }
  mutable const SystemBody* seen = nullptr;
};

// Every planet gets an atmosphere and no clouds.
class AtmosphereMapping final : public IPlanetMapping {
 public:
  const SurfaceGeneratorChoice* SelectSurfaceGenerator(const PlanetPhysicalRecord&, uint64_t) const override {
    return &surface;
  }
  const ThicknessProfile* SelectThicknessProfile(const PlanetPhysicalRecord&, uint64_t) const override {
    return &thickness;
  }
  const CloudProfile* SelectCloudProfile(const PlanetPhysicalRecord&, uint64_t) const override { return &cloud; }
  const ThicknessProfile* GetThicknessProfile(int32_t) const override { return &thickness; }
  const CloudProfile* GetCloudProfile(int32_t) const override { return &cloud; }
  const char* TextOf(Ptr32<const char>) const override { return ""; }
  SurfaceGeneratorChoice surface{};
  ThicknessProfile thickness{1, {}, {}};
  CloudProfile cloud{0, {}, {}, {}};
};

// One named view, "SystemMapView", whose camera record the test sets.
class MapView final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    if (std::string(viewName) != "SystemMapView") return false;
    *out = record.transform;
    return true;
  }
  bool GetViewCamera(const char* viewName, ViewCameraRecord* out) const override {
    if (std::string(viewName) != "SystemMapView") return false;
    *out = record;
    return true;
  }
  ViewCameraRecord record;
};

// The scene's object with the services a planet looks up.
class SceneServices final : public ComponentBase {
 public:
  SceneServices(GameObject* owner, bool withFades, bool withViews)
      : ComponentBase(owner, nullptr), withFades_(withFades), withViews_(withViews) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationLighting>(registry, &lighting, clearing);
    RegisterInterface<IStarSystemScene>(registry, &scene, clearing);
    RegisterInterface<IBodyRenderer>(registry, &renderer, clearing);
    if (withFades_) RegisterInterface<IRenderViewService>(registry, &fades, clearing);
    if (withViews_) RegisterInterface<IViewService>(registry, &views, clearing);
    RegisterInterface<IPlanetMapping>(registry, &mapping, clearing);
    if (graphics != nullptr) RegisterInterface<IGraphicsManager>(registry, graphics, clearing);
    if (queue != nullptr) RegisterInterface<ITextureWorkQueue>(registry, queue, clearing);
  }
  IGraphicsManager* graphics = nullptr;
  ITextureWorkQueue* queue = nullptr;
  AtmosphereMapping mapping;
  ReadyLighting lighting;
  ColourScene scene;
  Renderer renderer;
  Fades fades;
  MapView views;

 private:
  bool withFades_;
  bool withViews_;
};

class PlanetRenderObjectTest : public ::testing::Test {
 protected:
  void Make(bool withFades, double radius, bool withViews = false) {
    services_ = std::make_unique<SceneServices>(&object_, withFades, withViews);
    object_.AddComponent(services_.get());
    object_.CompleteOwn();  // the object's registry is whole
    object_.CompleteParents();
    planet_ = new PlanetBody(nullptr, nullptr, nullptr);
    planet_->radius = radius;
    planet_->classRecord.planetClass = 7;
    planet_->UpdateVisibility();  // outside a system: drawn when it has a radius
    renderObject_ = std::make_unique<PlanetRenderObject>(services_.get(), planet_);
  }
  // A view that draws no bodies still sets the fade; one without options
  // draws the record.
  void CheckSubmission(float fade) {
    services_->lighting.ready = true;
    ASSERT_TRUE(renderObject_->Build());
    AtmosphereInstance* record = renderObject_->Visual()->AtmosphereRecord();
    ASSERT_NE(record, nullptr);
    record->fade = 0.0f;
    const BodyViewOptions hidden{false};
    BodyRenderView view;
    view.options = &hidden;
    renderObject_->SubmitToView(&view);
    EXPECT_EQ(record->fade, fade);
    EXPECT_TRUE(services_->renderer.submitted.empty());
    view.options = nullptr;
    renderObject_->SubmitToView(&view);
    EXPECT_EQ(services_->renderer.submitted, std::vector<AtmosphereInstance*>{record});
  }
  void TearDown() override {
    renderObject_.reset();
    delete planet_;
  }

  oNetObjectContext context_;
  GameObjectSystem system_{context_};
  GameObject object_{&system_, nullptr, context_.FindOrCreateRecord(0x200000001ull, false), oStringA("scene")};
  std::unique_ptr<SceneServices> services_;
  PlanetBody* planet_ = nullptr;
  std::unique_ptr<PlanetRenderObject> renderObject_;
};

// A second owner whose registry holds its own scene, fades and the scene's
// advance hub.
class HubOwner final : public ComponentBase {
 public:
  explicit HubOwner(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStarSystemScene>(registry, &scene, clearing);
    RegisterInterface<IRenderViewService>(registry, &fades, clearing);
    registry.Register(InterfaceIdFor<KilnstarObjectAdvanceHub>(), clearing ? nullptr : &advance);
  }
  ColourScene scene;
  Fades fades;
  SubscriberHub advance;
};

TEST_F(PlanetRenderObjectTest, AttachingToANewOwnerMovesTheSceneTheFadesAndTheAdvanceList) {
  Make(false, 6371000.0);
  services_->lighting.ready = true;
  ASSERT_TRUE(renderObject_->Build());
  EXPECT_EQ(renderObject_->Scene(), &services_->scene);

  GameObject other(&system_, nullptr, context_.FindOrCreateRecord(0x200000002ull, false), oStringA("other"));
  HubOwner hubOwner(&other);
  other.AddComponent(&hubOwner);
  other.CompleteOwn();
  other.CompleteParents();
  renderObject_->Attach(&hubOwner);
  EXPECT_EQ(renderObject_->Scene(), &hubOwner.scene);

  BodyRenderView view;
  renderObject_->SubmitToView(&view);
  EXPECT_EQ(renderObject_->Visual()->AtmosphereRecord()->fade, 0.3f);  // the new owner's fades

  EXPECT_TRUE(renderObject_->SceneNode()->IsAttached());  // attached with the visual
  renderObject_->SubscribePrimary();
  planet_->spin.tilt = 1.0;  // the next placement turns the frame by 1 x (1 - 0.5)
  const float frameTime = 0.016f;
  hubOwner.advance.Run(&frameTime);
  EXPECT_NEAR(renderObject_->Visual()->frame.rows[0].z(), -std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(renderObject_->SceneNode()->rotation.rows[0].x(), std::cos(0.5f), 1e-6f);
  renderObject_->UnsubscribePrimary();
  renderObject_.reset();  // leaves no slot behind in the hub it ran in
  hubOwner.advance.Run(&frameTime);
}

class PlanetRenderLayerTest : public PlanetRenderObjectTest {
 protected:
  void SetUp() override {
    Make(false, 2000.0);
    layer_ = std::make_unique<PlanetRenderLayer>(services_.get(), planet_, BodyLayerLocation());
  }
  void TearDown() override {
    layer_.reset();
    PlanetRenderObjectTest::TearDown();
  }
  std::unique_ptr<PlanetRenderLayer> layer_;
};

TEST_F(PlanetRenderObjectTest, BuildingWaitsForTheLightingThenMakesTheVisualAndPlacesItsNode) {
  Make(true, 6371000.0);
  EXPECT_NE(renderObject_->Flags() & body_render_flags::kConstructed, 0u);
  EXPECT_FALSE(renderObject_->RunBuildPhase());  // the lighting is not ready
  EXPECT_EQ(renderObject_->Visual(), nullptr);
  services_->lighting.ready = true;
  EXPECT_TRUE(renderObject_->RunBuildPhase());
  ASSERT_NE(renderObject_->Visual(), nullptr);
  EXPECT_NE(renderObject_->Flags() & body_render_flags::kBuilt, 0u);
  EXPECT_EQ(services_->scene.askedKey, 7u);  // the planet's class colour
  EXPECT_EQ(renderObject_->MappingVector().x(), 0.5f);
  EXPECT_EQ(renderObject_->Visual()->Radius(), 6371000.0f);
  AtmosphereInstance* record = renderObject_->Visual()->AtmosphereRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->inFlight, 1);
  EXPECT_EQ(services_->renderer.registered, std::vector<AtmosphereInstance*>{record});

  BodySceneNode* node = renderObject_->SceneNode();
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->IsAttached());
  renderObject_->Place(0.016f);
  EXPECT_TRUE(node->IsAttached());
  EXPECT_EQ(renderObject_->Visual()->Container()->LayerCount(0), 1u);
  const oMatrix44 expected = BodyRenderFrame::Make(renderObject_->MappingVector(), *planet_);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Dot3f(node->rotation.rows[i], expected.rows[i]), Dot3f(expected.rows[i], expected.rows[i]));
  }

  EXPECT_TRUE(renderObject_->RunTeardownPhase());
  EXPECT_EQ(renderObject_->Visual(), nullptr);
  EXPECT_EQ(renderObject_->SceneNode(), nullptr);
  EXPECT_EQ(renderObject_->Flags() & body_render_flags::kBuilt, 0u);
  EXPECT_EQ(services_->renderer.removed, std::vector<AtmosphereInstance*>{record});
}

TEST_F(PlanetRenderObjectTest, AnUndrawnPlanetIsBuiltWithoutAVisualUntilItsDrawFlagIsSet) {
  Make(false, 0.0);  // no radius: not drawn
  services_->lighting.ready = true;
  EXPECT_TRUE(renderObject_->Build());
  EXPECT_NE(renderObject_->Flags() & body_render_flags::kBuilt, 0u);
  EXPECT_EQ(renderObject_->Visual(), nullptr);
  renderObject_->Place(0.016f);  // nothing to place
  renderObject_->UpdateVisual(0.016f);
  EXPECT_EQ(renderObject_->Visual(), nullptr);

  planet_->radius = 1000.0;
  planet_->UpdateVisibility();
  renderObject_->UpdateVisual(0.016f);
  ASSERT_NE(renderObject_->Visual(), nullptr);
  AtmosphereInstance* record = renderObject_->Visual()->AtmosphereRecord();
  planet_->radius = 0.0;
  planet_->UpdateVisibility();
  renderObject_->UpdateVisual(0.016f);
  EXPECT_EQ(renderObject_->Visual(), nullptr);
  EXPECT_EQ(services_->renderer.removed, std::vector<AtmosphereInstance*>{record});
}

TEST_F(PlanetRenderObjectTest, SubmissionWritesTheViewsFadeAndDrawsOnlyWhereBodiesAre) {
  Make(true, 6371000.0);
  CheckSubmission(0.3f);
  EXPECT_EQ(services_->fades.seen, planet_);
}

TEST_F(PlanetRenderObjectTest, WithoutViewFadesAPlanetIsSubmittedAtOne) {
  Make(false, 6371000.0);
  CheckSubmission(1.0f);
}

// The visual sizes its textures with the field of view of the first view
// the planet is drawn in each frame: later views of the same frame (another
// field of view) and unusable values leave it, so the size does not swing
// between views from one frame to the next. Headless there is no texture
// builder (no graphics manager or work queue).
TEST_F(PlanetRenderObjectTest, TheFirstViewDrawnEachFrameGivesTheVisualItsFieldOfView) {
  Make(false, 6371000.0);
  services_->lighting.ready = true;
  ASSERT_TRUE(renderObject_->Build());
  ASSERT_NE(renderObject_->Visual(), nullptr);
  EXPECT_EQ(renderObject_->Visual()->TextureBuilder(), nullptr);
  EXPECT_FLOAT_EQ(renderObject_->Visual()->ViewInputs().fieldOfView, 1.5707964f);
  const struct {
    std::vector<float> drawn;  // the frame's views, in submission order
    float taken;
  } frames[] = {
      {{1.0f, 0.5f}, 1.0f},
      {{0.5f, 1.0f}, 0.5f},
      {{NAN, -1.0f, 0.0f, 0.8f}, 0.8f},
      {{}, 0.8f},  // a frame without views keeps the last
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.taken);
    for (float fov : frame.drawn) {
      BodyRenderView view;
      view.fieldOfView = fov;
      renderObject_->SubmitToView(&view);
    }
    renderObject_->UpdateVisual(0.016f);
    EXPECT_FLOAT_EQ(renderObject_->Visual()->ViewInputs().fieldOfView, frame.taken);
  }
}

TEST_F(PlanetRenderLayerTest, ALayerStoresItsSettingsUntilBuiltThenDrawsThePlanetLargerInItsOwnView) {
  oMatrix44 transform = oMatrix44::Identity();
  transform.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  // Without a visual the setters only store.
  layer_->SetTransform(transform);
  layer_->SetViewName(oStringA("SystemMapView"));
  layer_->SetTint(oVector4(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(layer_->Visual(), nullptr);
  EXPECT_FALSE(layer_->IsVisualReady());

  ASSERT_TRUE(layer_->RunBuildPhase());
  PlanetVisual* visual = layer_->Visual();
  ASSERT_NE(visual, nullptr);
  EXPECT_TRUE(layer_->IsVisualReady());  // its node is attached at once
  EXPECT_EQ(visual->Setup().layerFlag, 1);
  EXPECT_EQ(visual->scale, 1.5f);
  EXPECT_STREQ(visual->ViewName().Text(), "SystemMapView");
  EXPECT_TRUE(visual->ColourOverride());
  EXPECT_EQ(visual->OverrideColour().y(), 0.0f);
  EXPECT_EQ(visual->frame.translation.x(), 10.0f);
  EXPECT_EQ(layer_->SceneNode()->translation.x(), 10.0f);
  AtmosphereInstance* record = visual->AtmosphereRecord();
  ASSERT_NE(record, nullptr);
  const float r = 2000.0f;
  EXPECT_FLOAT_EQ(record->planetScale, (r * 50.0f * 0.00168266f + r) * 1.5f);
  EXPECT_FLOAT_EQ(record->outerRadius, record->planetScale);
  EXPECT_EQ(record->inFlight, 0);

  // Later settings reach the visual and its node.
  transform.translation = oVector4(0.0f, 5.0f, 0.0f, 1.0f);
  layer_->SetTransform(transform);
  EXPECT_EQ(visual->frame.translation.y(), 5.0f);
  EXPECT_EQ(layer_->SceneNode()->translation.y(), 5.0f);
  layer_->ClearTint();
  EXPECT_FALSE(visual->ColourOverride());

  // Hidden: disabled and nothing submitted; shown: enabled and drawn.
  BodyRenderView view;
  layer_->UpdateView(0.016f);
  layer_->SubmitToView(&view);
  EXPECT_EQ(record->enabled, 0);
  EXPECT_TRUE(services_->renderer.submitted.empty());
  layer_->SetVisible(true);
  layer_->UpdateView(0.016f);
  layer_->SubmitToView(&view);
  EXPECT_EQ(record->enabled, 1);
  EXPECT_EQ(services_->renderer.submitted, std::vector<AtmosphereInstance*>{record});

  EXPECT_TRUE(layer_->RunTeardownPhase());
  EXPECT_EQ(layer_->Visual(), nullptr);
  EXPECT_EQ(services_->renderer.removed, std::vector<AtmosphereInstance*>{record});
  // A shown layer without a visual makes one in its view update.
  layer_->UpdateView(0.016f);
  EXPECT_NE(layer_->Visual(), nullptr);
}

// Each view update of a shown layer runs its visual's view step for the
// layer's own view, whose camera the visual's container takes; a hidden
// layer disables the visual and skips the step; a layer without a visual
// makes one (its step runs from the next frame). The record reaches only
// the views that draw bodies.
TEST_F(PlanetRenderObjectTest, AShownLayersViewUpdateRunsTheVisualsViewStepForTheLayersView) {
  struct Case {
    const char* name;
    bool built, shownBefore, shown, drawsBodies;
    uint8_t enabled;
    float cameraNear;  // 0.1: the step never ran; 5: only in the first frame
    bool submitted;
  };
  const float untouched = RenderCamera().nearDistance;
  const Case cases[] = {
      {"shown", true, false, true, true, 1, 7.0f, true},
      {"shown, in a view that draws no bodies", true, false, true, false, 1, 7.0f, false},
      {"hidden after being shown", true, true, false, true, 0, 5.0f, false},
      {"never shown", true, false, false, true, 0, untouched, false},
      {"shown without a visual", false, false, true, true, 1, untouched, true},
  };
  Make(false, 2000.0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->renderer.submitted.clear();
    PlanetRenderLayer layer(services_.get(), planet_, BodyLayerLocation());
    layer.SetViewName(oStringA("SystemMapView"));
    if (c.built) {
      ASSERT_TRUE(layer.RunBuildPhase());
    }
    services_->views.record.nearDistance = 5.0f;
    services_->views.record.depthMode = 1;
    layer.SetVisible(c.shownBefore);
    layer.UpdateView(0.016f);
    services_->views.record.nearDistance = 7.0f;
    layer.SetVisible(c.shown);
    layer.UpdateView(0.016f);

    PlanetVisual* visual = layer.Visual();
    ASSERT_NE(visual, nullptr);
    AtmosphereInstance* record = visual->AtmosphereRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->enabled, c.enabled);
    EXPECT_EQ(visual->enabled, c.enabled != 0);
    const RenderCamera& camera = visual->ContainerCamera();
    EXPECT_EQ(camera.nearDistance, c.cameraNear);
    EXPECT_EQ(visual->NameChanged(), c.cameraNear == untouched);
    if (c.cameraNear != untouched) {
      EXPECT_EQ(camera.projectionKind, RenderCamera::kInfinitePerspective);
    }

    const BodyViewOptions options{c.drawsBodies};
    BodyRenderView view;
    view.options = &options;
    layer.SubmitToView(&view);
    EXPECT_EQ(services_->renderer.submitted.size(), c.submitted ? 1u : 0u);
  }
}

class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// A device the planets' texture passes can draw on, 1280 x 720.
class DrawingGraphics final : public graphics_test::NullGraphicsManager {
 public:
  o3dDevice* GetRenderDevice() const override { return device; }
  oFragmentRenderManager* GetFragmentRenderManager() const override { return manager; }
  uint32_t GetPrimaryMainViewWidth() const override { return 1280; }
  uint32_t GetPrimaryMainViewHeight() const override { return 720; }
  float GetAspectRatio() const override { return 1280.0f / 720.0f; }
  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
};

// A layer of a 2000 m planet at the origin, on an owner with a drawing
// device and a texture work queue.
class PlanetLayerSphereTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
    manager_ =
        std::make_unique<oFragmentRenderManager>(&host_, device, effects_, "Missing\\Effects.arc", 7, 24, 0x8000);
    graphics_.device = device;
    graphics_.manager = manager_.get();
    services_ = std::make_unique<SceneServices>(&object_, false, true);
    services_->graphics = &graphics_;
    services_->queue = &queue_;
    object_.AddComponent(services_.get());
    object_.CompleteOwn();
    object_.CompleteParents();
    planet_ = new PlanetBody(nullptr, nullptr, nullptr);
    planet_->radius = 2000.0;
    planet_->UpdateVisibility();
  }
  void TearDown() override {
    delete planet_;
    services_.reset();
    manager_.reset();
    if (effects_ != nullptr) effects_->Release();
    DrawTest::TearDown();
  }
  // The map view's camera `distance` short of the planet, looking at it.
  void LookFrom(float distance) {
    ViewCameraRecord& record = services_->views.record;
    record.transform = oMatrix44::Identity();
    record.transform.translation = oVector4(0.0f, 0.0f, -distance, 1.0f);
    record.fieldOfView = 1.0f;
    record.nearDistance = 1.0f;
    record.farDistance = 100.0f;
  }

  NoScenes host_;
  o3dxEffectSystem* effects_ = nullptr;
  std::unique_ptr<oFragmentRenderManager> manager_;
  DrawingGraphics graphics_;
  TextureWorkQueue queue_;
  oNetObjectContext context_;
  GameObjectSystem system_{context_};
  GameObject object_{&system_, nullptr, context_.FindOrCreateRecord(0x200000001ull, false), oStringA("scene")};
  std::unique_ptr<SceneServices> services_;
  PlanetBody* planet_ = nullptr;
};

// A layer's planet has its own texture builder, whose small sphere buffer
// its container refits every frame to the planet's size in the layer's
// view (a silhouette within 2 pixels at 720 pixels and 1 rad: resolution 6
// at 30 km, 14 at 6 km, and the small buffer's 23 at 2.4 km where 38 is
// wanted); the device's loss takes the builder, and the sphere with it.
TEST_F(PlanetLayerSphereTest, ALayersSphereIsRefittedToItsSizeInTheLayersView) {
  PlanetRenderLayer layer(services_.get(), planet_, BodyLayerLocation());
  layer.SetViewName(oStringA("SystemMapView"));
  LookFrom(30000.0f);
  ASSERT_TRUE(layer.RunBuildPhase());
  PlanetVisual* visual = layer.Visual();
  ASSERT_NE(visual, nullptr);
  BodyTextureBuilder* builder = visual->TextureBuilder();
  ASSERT_NE(builder, nullptr) << "the layer's visual has no texture builder";
  DynamicMeshWriteSet* mesh = visual->Container()->MeshBuffer();
  ASSERT_EQ(mesh, builder->Mesh());
  EXPECT_EQ(mesh->indexCapacity, kSmallSphereMeshIndices);
  EXPECT_EQ(builder->Starts(), 1u) << "sized for the layer's view at the build";
  EXPECT_EQ(mesh->builtIndices, SphereIndexCount(kCoarseSphereResolution)) << "the coarse sphere first";

  layer.SetVisible(true);
  const struct {
    float distance;
    uint32_t wanted, built;
  } steps[] = {{30000.0f, 6, 6}, {6000.0f, 14, 14}, {2400.0f, 38, 23}, {30000.0f, 6, 6}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.distance);
    LookFrom(step.distance);
    BodyRenderView view;  // places the node, as each frame's submission does
    layer.SubmitToView(&view);
    layer.UpdateView(0.016f);
    EXPECT_EQ(visual->Container()->Resolution().Resolution(), step.wanted);
    EXPECT_EQ(mesh->builtIndices, SphereIndexCount(step.built));
  }

  layer.ReleaseDeviceObjects();
  EXPECT_EQ(visual->TextureBuilder(), nullptr);
  EXPECT_EQ(visual->Container()->MeshBuffer(), nullptr);
  layer.UpdateView(0.016f);  // nothing left to refit
  layer.RunTeardownPhase();
}

}  // namespace
