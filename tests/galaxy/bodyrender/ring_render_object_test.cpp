// The ring's render object: its body's cells become children that load,
// build and go again; the camera's height over the plane, the plane fade
// and the dust that follows the camera; the particle boxes and the ring
// instance made while the planet is drawn.
#include "galaxy/bodyrender/ring_render_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/instanced_model_batch.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/star_system.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace ring_render_object_test {

namespace flags = body_render_flags;

class RingCamera final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    if (!present || std::string(viewName) != "MainView") return false;
    *out = oMatrix44::Identity();
    out->translation = position;
    return true;
  }
  bool present = true;
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// Counts what the rock batch is told.
struct RockBatchRecorder final : omInstancedModelBatch {
  void Bind(const void*, int32_t) override { ++binds; }
  void Begin(const void*, uint32_t) override { instances.push_back(0); }
  void AddInstance(const void*, uint32_t) override { ++instances.back(); }
  void End() override {}
  int binds = 0;
  std::vector<uint32_t> instances;  // per batch
};

// One level, always loaded.
struct OneLevelRock final : omModelLods {
  uint32_t LodCount() const override { return 1; }
  float LodSwitchDistance(uint32_t) const override { return 1.0e9f; }
  bool HasRenderData() const override { return true; }
  const void* LodTable() const override { return this; }
};

class RingRendererStandIn final : public IRingRenderer {
 public:
  RingInstance* CreateRingInstance(float inner, float outer, float parentRadius) override {
    asked.push_back({inner, outer, parentRadius});
    if (!makes) return nullptr;
    auto* instance = new RingInstance();
    instance->innerRadius = inner;
    instance->outerRadius = outer;
    return instance;
  }
  o3dDevice* Device() const override { return device; }
  omInstancedModelBatch* RockBatch() override { return &batch; }
  bool RegisterParticleRecord(const RingParticleRecord& record, uint32_t kind) override {
    registrations.push_back({record.boxes[0], record.boxes[1], kind});
    return takesRecords;
  }
  void SubmitRing(const void*, RingInstance* instance) override { rings.push_back(instance); }
  void SubmitPocket(const void*, const RingPocketSubmission& pocket) override { pockets.push_back(pocket); }
  void SubmitDust(const void*, const DustMoteField& field, uint32_t ringClass) override {
    dust.push_back({&field, ringClass});
  }
  struct Ask {
    float inner, outer, parentRadius;
  };
  struct Registration {
    const RingParticleBox* first;
    const RingParticleBox* second;
    uint32_t kind;
  };
  struct Dust {
    const DustMoteField* field;
    uint32_t ringClass;
  };
  std::vector<Ask> asked;
  std::vector<Registration> registrations;
  std::vector<RingInstance*> rings;
  std::vector<RingPocketSubmission> pockets;
  std::vector<Dust> dust;
  bool takesRecords = true;
  bool makes = true;
  o3dDevice* device = nullptr;
  RockBatchRecorder batch;
};

// Reports the GPU record the test sets.
class RingGpus final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  bool GetMultiGpuFrameInfo(MultiGpuFrameInfo* out) const override {
    *out = info;
    return true;
  }
  MultiGpuFrameInfo info;
};

// Keeps the ring halves handed to it in the last frame.
class RingLighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void RegisterNode(RingInstanceHalf* half) override { halves.push_back(half); }
  std::vector<RingInstanceHalf*> halves;
};

// The dust density about the ring: a fixed value, and what it was asked.
class RingDustSource final : public IRingDustDensity {
 public:
  float DensityAt(const double point[3], const SystemBody* parent) const override {
    asked.push_back({{point[0], point[1], point[2]}, parent});
    return density;
  }
  struct Ask {
    double point[3];
    const SystemBody* parent;
  };
  float density = 0.375f;
  mutable std::vector<Ask> asked;
};

// The local player's ship, whose place the test sets.
class RingPlayers final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  GameObjectHandle ship;
};

class ShipPlace final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// One resource whose load state the test sets.
class BandLoad final : public IBandResource {
 public:
  BandLoadState LoadState() const override { return state; }
  BandLoadState state = BandLoadState::kLoaded;
};

// Every band has a definition of no materials once offered (waiting on
// the given loads).
class RingBands final : public IRingBandMaterials {
 public:
  const BandMaterialDefinition* BandDefinition(uint32_t, bool) const override { return offer ? &definition : nullptr; }
  bool offer = false;
  BandMaterialDefinition definition;
};

class RingServices final : public ComponentBase {
 public:
  explicit RingServices(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (withDensity) RegisterInterface<IRingDustDensity>(registry, &density, clearing);
    RegisterInterface<IPlayerService>(registry, &players, clearing);
    RegisterInterface<ILocation>(registry, &place, clearing);
    RegisterInterface<IViewService>(registry, &camera, clearing);
    RegisterInterface<IRingRenderer>(registry, &renderer, clearing);
    RegisterInterface<IRenderingService>(registry, &gpus, clearing);
    RegisterInterface<ILocationLighting>(registry, &lighting, clearing);
    RegisterInterface<IRingBandMaterials>(registry, &bands, clearing);
    registry.Register(InterfaceIdFor<KilnstarObjectAdvanceHub>(), clearing ? nullptr : &advance);
    registry.Register(InterfaceIdFor<RenderFrameUpdateHub>(), clearing ? nullptr : &frame);
  }
  bool withDensity = false;
  RingDustSource density;
  RingPlayers players;
  ShipPlace place;
  RingCamera camera;
  RingRendererStandIn renderer;
  RingGpus gpus;
  RingLighting lighting;
  RingBands bands;
  SubscriberHub advance;
  SubscriberHub frame;
};

// A planet of radius 60,000 km at the star's centre with a ring from
// 100,000 to 200,000 km, 1 km thick; the viewpoint is the reference.
class RingRenderObjectTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    services_ = std::make_unique<RingServices>(&object_);
    services_->withDensity = WithDensitySource();
    services_->renderer.device = device;
    object_.AddComponent(services_.get());
    object_.CompleteOwn();
    object_.CompleteParents();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 6.0e7;
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1.0e8, 2.0e8, 1000.0, Orbit());
    system_->Link();
    View(1.5e8, 0.0, 0.0);
  }
  void TearDown() override {
    render_.reset();
    services_->players.ship = GameObjectHandle();
    system_.reset();
    DrawTest::TearDown();
  }
  virtual bool WithDensitySource() const { return false; }
  // Moves the reference to the viewpoint, updates visibility and cells.
  void View(double x, double y, double z) {
    system_->SetReference(BodyReference(star_->Address(), frame_maths::Translation({x, y, z})));
    for (SystemBody* body :
         {static_cast<SystemBody*>(star_), static_cast<SystemBody*>(planet_), static_cast<SystemBody*>(ring_)}) {
      body->UpdateVisibility();
    }
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    system_->UpdateAllCells(origin, false);
  }
  void MakeRing() {
    render_ = std::make_unique<RingRenderObject>(services_.get(), ring_);
    render_->Provider().SetModelsReady(true);
  }
  // The ring object's two passes, as the scene runs them in a frame.
  void Frame(float dt = 0.016f) {
    render_->UpdateChildren(dt);
    render_->Update(dt);
  }

  oNetObjectContext context_;
  GameObjectSystem objects_{context_};
  GameObject object_{&objects_, nullptr, context_.FindOrCreateRecord(0x300000001ull, false), oStringA("scene")};
  std::unique_ptr<RingServices> services_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  PlanetBody* planet_;
  RingBody* ring_;
  std::unique_ptr<RingRenderObject> render_;
};

TEST_F(RingRenderObjectTest, TheBodysCellsBecomeChildrenThatLoadAndGoAgain) {
  ASSERT_GT(ring_->FineCells().Count(), 0u);
  MakeRing();
  // The cells the body already has come at registration, visible at once.
  const uint32_t made = render_->Provider().Cells().Count();
  EXPECT_EQ(made, ring_->FineCells().Count());
  const auto& cells = render_->Provider().Cells();
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    EXPECT_TRUE(node->value->Rocks().FogFadedIn());
  }
  EXPECT_TRUE(render_->IsLoaded());

  // Far from the ring every cell is released, and the passes destroy them.
  View(1.5e8, 1.0e6, 0.0);
  EXPECT_EQ(render_->Provider().Cells().Count(), 0u);
  EXPECT_EQ(render_->Provider().ReleasedCells().size(), made);
  for (int frame = 0; frame < 10 && !render_->Provider().ReleasedCells().empty(); ++frame) Frame();
  EXPECT_TRUE(render_->Provider().ReleasedCells().empty());
  EXPECT_TRUE(render_->Teardown());
}

TEST_F(RingRenderObjectTest, TheLoadPhaseAloneLoadsTheCellsAndTheTeardownAloneLetsThemGo) {
  // As the scene drives a ring about the viewer: its passes join the lists
  // only once it is loaded, and have left them before its teardown.
  render_ = std::make_unique<RingRenderObject>(services_.get(), ring_);
  const auto& cells = render_->Provider().Cells();
  ASSERT_GT(cells.Count(), 0u);
  EXPECT_FALSE(render_->Provider().ModelsReady());
  bool loaded = false;
  for (int ask = 0; ask < 10 && !loaded; ++ask) loaded = render_->RunLoadPhase();  // hang guard only
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(render_->Provider().ModelsReady());
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    EXPECT_TRUE(node->value->HasFlags(flags::kLoaded));
  }
  const uint32_t made = cells.Count();
  for (int ask = 0; ask < 10 && !render_->RunBuildPhase(); ++ask) {
  }
  render_->SubscribePrimary();
  render_->SubscribeSecondary();
  const float dt = 0.016f;
  services_->frame.Run(&dt);  // the cells are built
  EXPECT_TRUE(cells.First()->value->HasFlags(flags::kBuilt));

  render_->UnsubscribeSecondary();
  render_->UnsubscribePrimary();
  ASSERT_EQ(render_->Provider().ReleasedCells().size(), made);
  bool gone = false;
  for (int ask = 0; ask < 10 && !gone; ++ask) gone = render_->RunTeardownPhase();  // hang guard only
  EXPECT_TRUE(gone);
  EXPECT_TRUE(render_->Provider().ReleasedCells().empty());
  EXPECT_TRUE(render_->RunUnloadPhase());
}

TEST_F(RingRenderObjectTest, TheScenesHubsRunTheRingAndItsCells) {
  MakeRing();
  ASSERT_GT(render_->Provider().Cells().Count(), 0u);
  render_->SubscribePrimary();
  render_->SubscribeSecondary();
  const float dt = 0.5f;
  // The advance loads the cells, which join the advance list themselves.
  services_->advance.Run(&dt);
  const auto& cells = render_->Provider().Cells();
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    EXPECT_TRUE(node->value->HasFlags(flags::kLoaded));
  }
  // The frame update builds them; the next advance turns their clocks.
  services_->frame.Run(&dt);
  EXPECT_TRUE(cells.First()->value->HasFlags(flags::kBuilt));
  EXPECT_EQ(render_->RunningTime(), 0.5);
  services_->advance.Run(&dt);
  EXPECT_GT(cells.First()->value->Rocks().ClockValue(), 0.0);
  // Leaving the body releases every cell; the ring's own passes (no longer
  // in the lists) let them go.
  render_->UnsubscribeSecondary();
  render_->UnsubscribePrimary();
  for (int frame = 0; frame < 10 && !render_->Provider().ReleasedCells().empty(); ++frame) {
    services_->advance.Run(&dt);
    render_->UpdateChildren(dt);
    render_->Update(dt);
  }
  EXPECT_TRUE(render_->Provider().ReleasedCells().empty());
}

TEST_F(RingRenderObjectTest, UnsubscribingLeavesTheBodyAndReleasesEveryCell) {
  MakeRing();
  ASSERT_GT(render_->Provider().Cells().Count(), 0u);
  EXPECT_FALSE(render_->UpdateChildren(0.0f));
  render_->UnsubscribePrimary();
  EXPECT_EQ(render_->Provider().Cells().Count(), 0u);
  EXPECT_FALSE(render_->Provider().IsActive());
  // Cells made by the body from now on do not reach the object.
  ring_->ClearCells();
  View(1.6e8, 0.0, 0.0);
  ASSERT_GT(ring_->FineCells().Count(), 0u);
  EXPECT_EQ(render_->Provider().Cells().Count(), 0u);
  render_->SetFlags(flags::kReleased);
  EXPECT_TRUE(render_->UpdateChildren(0.0f));
}

TEST_F(RingRenderObjectTest, AttachingDropsTheBodysCellsToMakeThemAgain) {
  MakeRing();
  const uint32_t made = render_->Provider().Cells().Count();
  ASSERT_GT(made, 0u);
  render_->Attach(services_.get());
  EXPECT_EQ(ring_->FineCells().Count(), 0u);
  EXPECT_EQ(render_->Provider().ReleasedCells().size(), made);
  EXPECT_EQ(ring_->fillFlag, 1);
}

TEST_F(RingRenderObjectTest, ThePlaneFadeAndTheCameraHeightAboveThePlane) {
  MakeRing();
  struct Case {
    double height;
    double fade;
  };
  // R = the ring's thickness (1000 m): 1 in and below the plane, 0 at 2 R.
  const Case cases[] = {{-500.0, 1.0}, {0.0, 1.0}, {500.0, 0.75}, {1000.0, 0.5}, {2000.0, 0.0}, {9000.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const double point[3] = {1.2e8, c.height, 3.0e7};
    EXPECT_DOUBLE_EQ(render_->PlaneFade(point), c.fade);
  }
  // The reference sits at (1.5e8, 0, 0): the camera 300 m above it.
  services_->camera.position = oVector4(0.0f, 300.0f, 0.0f, 1.0f);
  render_->UpdateChildren(0.0f);
  EXPECT_DOUBLE_EQ(render_->CameraHeight(), 300.0);
  services_->camera.position = oVector4(0.0f, -40.0f, 0.0f, 1.0f);
  render_->UpdateChildren(0.0f);
  EXPECT_DOUBLE_EQ(render_->CameraHeight(), -40.0);
}

TEST_F(RingRenderObjectTest, DustFollowsTheCameraOnceTheBandMaterialIsThere) {
  SimdRandom::SetSeed(3);
  services_->bands.offer = true;
  MakeRing();
  Frame();  // the band takes its definition after the dust step
  EXPECT_EQ(render_->Dust(), nullptr);
  Frame();
  ASSERT_NE(render_->Dust(), nullptr);
  EXPECT_EQ(render_->Dust()->LiveCount(), 1024u);  // in the plane: fade 1

  // Half way up the fade: the field keeps half its motes near the camera.
  services_->camera.position = oVector4(100.0f, 1000.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_EQ(render_->Dust()->Density(), 0.5f);
  EXPECT_EQ(render_->Dust()->LiveCount(), 512u);
  EXPECT_EQ(render_->Dust()->Centre().y(), 1000.0f);

  // Above the fade: none.
  services_->camera.position = oVector4(100.0f, 5000.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_EQ(render_->Dust()->Density(), 0.0f);

  // The dust's buffers are made at the first submission on the device.
  const BodyRenderView view;
  render_->SubmitToView(&view);
  EXPECT_TRUE(render_->Dust()->HasBuffers());
  render_->SubmitToView(&view);
  EXPECT_TRUE(render_->Dust()->IsUploaded());
}

TEST_F(RingRenderObjectTest, TheBoxesAndRingInstanceAreMadeWhileThePlanetIsDrawn) {
  services_->renderer.makes = false;
  MakeRing();
  Frame();
  // No instance: the boxes are built, the ring not; the next update tries again.
  EXPECT_TRUE(render_->ParticleBox(0).IsBuilt());
  EXPECT_TRUE(render_->ParticleBox(1).IsBuilt());
  EXPECT_FALSE(render_->HasFlags(flags::kBuilt));
  EXPECT_EQ(render_->ParticleBox(0).QuadCount(), 6654u);
  EXPECT_EQ(render_->ParticleBox(1).QuadCount(), 4658u);
  services_->renderer.makes = true;
  Frame();
  ASSERT_TRUE(render_->HasFlags(flags::kBuilt));
  ASSERT_NE(render_->Instance(), nullptr);
  ASSERT_EQ(services_->renderer.asked.size(), 2u);
  EXPECT_EQ(services_->renderer.asked[1].inner, 1.0e8f);
  EXPECT_EQ(services_->renderer.asked[1].outer, 2.0e8f);
  EXPECT_EQ(services_->renderer.asked[1].parentRadius, 6.0e7f);
  EXPECT_EQ(render_->Instance()->bodyId, static_cast<uint32_t>(planet_->Address().Value() >> 55));
  // The instance sits at the ring's centre: 1.5e8 m from the reference.
  EXPECT_EQ(render_->Instance()->GetPosition().x(), -1.5e8f);
  EXPECT_TRUE(render_->Build());

  // With cells about the camera the ring plane fades near it (from the
  // second submission: the first registers the particle record).
  BodyRenderView view;
  render_->SubmitToView(&view);
  render_->SubmitToView(&view);
  EXPECT_EQ(render_->Instance()->nearFade, 1);
  View(1.5e8, 1.0e6, 0.0);  // out of the ring: its cells go
  render_->SubmitToView(&view);
  EXPECT_EQ(render_->Instance()->nearFade, 0);

  // The planet is no longer drawn: the ring is torn down.
  planet_->radius = 1.0;
  planet_->UpdateVisibility();
  Frame();
  EXPECT_FALSE(render_->HasFlags(flags::kBuilt));
  EXPECT_EQ(render_->Instance(), nullptr);
}

TEST_F(RingRenderObjectTest, TheCellsRocksAreDrawnBandByBandThroughTheRockBatch) {
  MakeRing();
  const OneLevelRock rock;
  const auto& cells = render_->Provider().Cells();
  uint32_t count = 0;
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node), ++count) {
    std::vector<CellModelEntry> entries(1);
    entries[0].model = &rock;
    node->value->Rocks().SetModelEntries(std::move(entries));
    node->value->Rocks().Rocks().emplace_back();
    node->value->AdvanceRocks(0.0f);
  }
  ASSERT_GT(count, 1u);
  BodyRenderView view;
  render_->SubmitToView(&view);
  // Made visible at once, every cell is faded in: one merged batch for the
  // ring's composition, the two sets bound once a band.
  EXPECT_EQ(services_->renderer.batch.binds, 8);
  ASSERT_EQ(services_->renderer.batch.instances.size(), 1u);
  EXPECT_EQ(services_->renderer.batch.instances[0], count);
  // A view whose options leave bodies out draws no rocks.
  BodyViewOptions noBodies;
  noBodies.drawBodies = false;
  view.options = &noBodies;
  render_->SubmitToView(&view);
  EXPECT_EQ(services_->renderer.batch.instances.size(), 1u);
}

// A band position of the value v (no power of ten).
WideFloat BandAt(double v) { return WideFloat(static_cast<int32_t>(v * 16777216.0), 0); }

void SetOneBand(RingBody* ring, uint32_t rgb) {
  RingBody::GeneratedBand band{};
  band.start = BandAt(0.25);
  band.end = BandAt(0.75);
  band.colour[0] = static_cast<uint8_t>(rgb >> 16);
  band.colour[1] = static_cast<uint8_t>(rgb >> 8);
  band.colour[2] = static_cast<uint8_t>(rgb);
  band.opacity = 0xFF;
  ring->generatedBands.Clear();
  ring->generatedBands.Insert(0, band);
}

// The texel in the middle of level 0 (0 when it cannot be read).
uint32_t MiddleTexel(o3dTexture* texture) {
  uint32_t texel = 0;
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return texel;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits != nullptr) {
    texel = static_cast<const uint32_t*>(locked.bits)[RingTexture::kWidth / 2];
    surface->Unlock();
  }
  surface->Release();
  return texel;
}

TEST_F(RingRenderObjectTest, TheRingTextureReachesEveryGpuBeforeTheRingInstanceTakesIt) {
  SetOneBand(ring_, 0xFF0000);
  ASSERT_TRUE(ring_->bands.IsEmpty());
  MakeRing();
  Frame();  // the ring instance is made; its texture comes from the next frame on
  ASSERT_NE(render_->Instance(), nullptr);
  ASSERT_EQ(render_->Texture(), nullptr);
  struct Step {
    uint32_t gpu, count, reset;
    uint32_t bandsBefore;  // the bands' colour set before the frame (0: unchanged)
    uint32_t doneMask;
    uint32_t middle;  // the texture's middle texel after the frame
    bool instanceHasIt;
  };
  // Two GPUs in turn. GPU 0 makes the texture (its row is kept and handed to
  // the body); GPU 1 writes it again from the bands as they are then; then
  // nothing until GPU 1 is reset, which writes its copy once more.
  const Step steps[] = {
      {0, 2, 0, 0, 0x1u, 0xFFFF0000u, false},       {1, 2, 0, 0x00FF00, 0x3u, 0xFF00FF00u, true},
      {0, 2, 0, 0x0000FF, 0x3u, 0xFF00FF00u, true}, {1, 2, 1, 0, 0x3u, 0xFF0000FFu, true},
      {0, 2, 0, 0xFFFFFF, 0x3u, 0xFF0000FFu, true},
  };
  o3dTexture* made = nullptr;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(i);
    if (step.bandsBefore != 0) SetOneBand(ring_, step.bandsBefore);
    services_->gpus.info = {step.gpu, step.count, step.reset};
    Frame();
    ASSERT_NE(render_->Texture(), nullptr);
    if (made == nullptr) made = render_->Texture();
    EXPECT_EQ(render_->Texture(), made) << "made once, then written again";
    EXPECT_EQ(render_->RingTextureSlot().doneMask, step.doneMask);
    EXPECT_EQ(MiddleTexel(render_->Texture()), step.middle);
    EXPECT_EQ(render_->Instance()->Texture() == made, step.instanceHasIt);
  }
  // The CPU row is the one made with the texture: the first bands' colour.
  ASSERT_EQ(render_->Row().width, RingTexture::kWidth);
  EXPECT_EQ(render_->Row().texels[RingTexture::kWidth / 2], 0xFFFF0000u);
  EXPECT_EQ(ring_->bands.Count(), 1u) << "the body takes its one band from the row";

  // Torn down with the planet, the slot forgets the GPUs; a new instance
  // gets the same texture once both GPUs hold it again.
  planet_->radius = 1.0;
  planet_->UpdateVisibility();
  Frame();
  EXPECT_EQ(render_->Instance(), nullptr);
  EXPECT_EQ(render_->RingTextureSlot().doneMask, 0u);
  EXPECT_EQ(render_->RingTextureSlot().mode, 0u);
  planet_->radius = 6.0e7;
  planet_->UpdateVisibility();
  services_->gpus.info = {0, 2, 0};
  Frame();  // a new instance
  Frame();  // GPU 0
  ASSERT_NE(render_->Instance(), nullptr);
  EXPECT_EQ(render_->Instance()->Texture(), nullptr);
  services_->gpus.info = {1, 2, 0};
  Frame();
  EXPECT_EQ(render_->Instance()->Texture(), made);
  EXPECT_EQ(MiddleTexel(made), 0xFFFFFFFFu);
}

TEST_F(RingRenderObjectTest, SubmittingSetsTheFadeAndTheAngularSizeAndTheLightingGetsBothHalves) {
  MakeRing();
  Frame();
  ASSERT_NE(render_->Instance(), nullptr);
  Frame();
  // Both halves handed to the lighting once a frame.
  ASSERT_EQ(services_->lighting.halves.size(), 2u);
  EXPECT_EQ(services_->lighting.halves[0], &render_->Instance()->Far());
  EXPECT_EQ(services_->lighting.halves[1], &render_->Instance()->Near());
  Frame();
  EXPECT_EQ(services_->lighting.halves.size(), 4u);

  struct Case {
    float cameraX;
    float fieldOfView;
    float angular;  // lane 0 of both halves' vector
  };
  // The planet (radius 6e7 m) sits 1.5e8 m from the reference: from there
  // its angular diameter is 2 asin(0.4) = 0.823034 rad; inside it, pi.
  const Case cases[] = {{0.0f, 1.0f, 0.8230337f}, {0.0f, 0.5f, 1.6460674f}, {-1.5e8f, 1.0f, 3.1415927f}};
  const BodyRenderView first;
  render_->SubmitToView(&first);  // registers the particle record
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fieldOfView);
    BodyRenderView view;
    view.cameraPosition = oVector4(c.cameraX, 0.0f, 0.0f, 1.0f);
    view.fieldOfView = c.fieldOfView;
    render_->Instance()->SetFade(0.25f);
    render_->SubmitToView(&view);
    for (RingInstanceHalf* half : {&render_->Instance()->Far(), &render_->Instance()->Near()}) {
      EXPECT_EQ(half->fade, 1.0f) << "no density source: density 1";
      EXPECT_NEAR(half->vector.x(), c.angular, 1e-5f);
      EXPECT_EQ(half->vector.y(), 2.0f);
      EXPECT_EQ(half->vector.w(), 2.0f);
    }
  }
}

TEST_F(RingRenderObjectTest, AViewGetsTheRingItsPocketsAndDustOnceTheParticleRecordIsRegistered) {
  ring_->classBlock[0] = 2;
  services_->bands.offer = true;
  MakeRing();
  Frame();
  Frame();
  ASSERT_NE(render_->Instance(), nullptr);
  ASSERT_TRUE(render_->ParticlesReady());
  ASSERT_FALSE(render_->Provider().Pockets().IsEmpty());
  RingRendererStandIn& renderer = services_->renderer;

  // A view that leaves bodies out gets nothing and registers nothing.
  BodyViewOptions noBodies;
  noBodies.drawBodies = false;
  BodyRenderView hidden;
  hidden.options = &noBodies;
  render_->SubmitToView(&hidden);
  EXPECT_TRUE(renderer.registrations.empty());
  EXPECT_TRUE(renderer.pockets.empty());

  // A renderer that does not take the record is asked again, and the ring
  // is not drawn meanwhile.
  renderer.takesRecords = false;
  const BodyRenderView view;
  render_->SubmitToView(&view);
  render_->SubmitToView(&view);
  EXPECT_EQ(renderer.registrations.size(), 2u);
  EXPECT_TRUE(renderer.rings.empty());
  EXPECT_FALSE(render_->ParticleRecordRegistered());
  renderer.takesRecords = true;
  render_->SubmitToView(&view);
  ASSERT_EQ(renderer.registrations.size(), 3u);
  EXPECT_EQ(renderer.registrations[2].first, &render_->ParticleBox(0));
  EXPECT_EQ(renderer.registrations[2].second, &render_->ParticleBox(1));
  EXPECT_EQ(renderer.registrations[2].kind, 12u);
  EXPECT_TRUE(renderer.rings.empty());

  // From then on: the ring once a view, every pocket with its frame, the
  // ring and its radii, and the dust with the ring's class once uploaded.
  renderer.pockets.clear();
  renderer.dust.clear();
  render_->SubmitToView(&view);
  EXPECT_EQ(renderer.registrations.size(), 3u);
  EXPECT_EQ(renderer.rings, std::vector<RingInstance*>{render_->Instance()});
  ASSERT_EQ(renderer.pockets.size(), render_->Provider().Pockets().Count());
  for (const RingPocketSubmission& pocket : renderer.pockets) {
    ASSERT_NE(pocket.pocket, nullptr);
    EXPECT_EQ(render_->Provider().FindPocket(pocket.pocket->key)->Record(), pocket.pocket);
    const oMatrix44d frame = pocket.pocket->BuildRenderFrame();
    EXPECT_EQ(pocket.transform.translation.x(), static_cast<float>(frame.rows[3][0]));
    EXPECT_EQ(pocket.transform.rows[1].y(), static_cast<float>(frame.rows[1][1]));
    EXPECT_EQ(pocket.ring, render_->Instance());
    EXPECT_EQ(pocket.innerRadius, 1.0e8f);
    EXPECT_EQ(pocket.outerRadius, 2.0e8f);
    EXPECT_EQ(pocket.particles->boxes[0], &render_->ParticleBox(0));
  }
  ASSERT_NE(render_->Dust(), nullptr);
  ASSERT_TRUE(render_->Dust()->IsUploaded());
  ASSERT_EQ(renderer.dust.size(), 1u);
  EXPECT_EQ(renderer.dust[0].field, render_->Dust());
  EXPECT_EQ(renderer.dust[0].ringClass, 2u);

  // Out of the ring its cells go, and the dust with them.
  View(1.5e8, 1.0e6, 0.0);
  render_->SubmitToView(&view);
  EXPECT_EQ(renderer.dust.size(), 1u);
  EXPECT_EQ(renderer.rings.size(), 2u);
}

// A cell's fog as the rocks move it.
struct RecordedFog final : IRingCellFog {
  virtual ~RecordedFog() = default;
  bool IsActive() const override { return true; }
  void SetPosition(oVector4 p) override { position = p; }
  void SetSize(float s) override { size = s; }
  void SetColour(oVector4 c) override { colour = c; }
  void Release() override { delete this; }
  oVector4 position = oVector4::Zero();
  float size = -1.0f;
  oVector4 colour = oVector4::Zero();
};

TEST_F(RingRenderObjectTest, EachFrameTheCellsGetTheirPlaceAndColourForTheirRocksAndFog) {
  SetOneBand(ring_, 0x00FF00);  // green from a quarter to three quarters across
  MakeRing();
  Frame();
  const auto& cells = render_->Provider().Cells();
  ASSERT_FALSE(cells.IsEmpty());
  RingCellRenderObject& cell = *cells.First()->value;
  // One rock turning once a second about z, and a fog beside the cell.
  std::vector<CellModelEntry> entries(1);
  cell.Rocks().SetModelEntries(std::move(entries));
  cell.Rocks().Rocks().emplace_back();
  cell.Rocks().Rocks().back().Spin() = oVector4(0.0f, 0.0f, 1.0f, 60.0f);
  // The cell keeps the fog until it goes, which releases it.
  auto* recorded = new RecordedFog;
  cell.Rocks().SetFog(recorded);
  const RecordedFog& fog = *recorded;

  Frame(0.25f);
  cell.AdvanceRocks(0.25f);
  const oVector4 first = cell.Rocks().Rocks()[0].Transform().rows[0];
  Frame(0.25f);
  cell.AdvanceRocks(0.25f);
  const oVector4 second = cell.Rocks().Rocks()[0].Transform().rows[0];
  // A quarter turn a frame on the running clock: the first axis turned by
  // 90 degrees.
  EXPECT_NEAR(first.x() * second.x() + first.y() * second.y(), 0.0f, 1e-4f);

  // The cell's view: its height (the box's) and the colour of the ring's
  // row at its centre (half way across: the band's green); the camera sits
  // in the plane and the cell was made visible at once, so its fog is that
  // colour, opaque, with the near size (0: no cell model).
  const CellRecord* record = cell.Record();
  ASSERT_FALSE(render_->Row().texels.empty());
  const oMatrix44d at = record->BuildRenderFrame();
  const double centre[3] = {at.rows[3][0], at.rows[3][1], at.rows[3][2]};
  EXPECT_EQ(cell.FrameView().cellSize, static_cast<float>(2.0 * record->half[1]));
  EXPECT_EQ(cell.FrameView().colour, render_->Provider().ColourAt(centre));
  EXPECT_EQ(cell.FrameView().colour & 0x00FFFFFFu, 0x0000FF00u);
  EXPECT_EQ(fog.colour.x(), 0.0f);
  EXPECT_EQ(fog.colour.y(), 1.0f);
  EXPECT_EQ(fog.colour.w(), 1.0f);
  EXPECT_EQ(fog.size, 0.0f);
}

TEST_F(RingRenderObjectTest, ARingAboutAStarGetsNoAngularSize) {
  RingBody* starRing = body_factory::MakeRing(kBodyRing, nullptr, star_, system_.get(), 1.0e8, 2.0e8, 1000.0, Orbit());
  system_->Link();
  View(1.5e8, 0.0, 0.0);
  render_ = std::make_unique<RingRenderObject>(services_.get(), starRing);
  Frame();
  ASSERT_NE(render_->Instance(), nullptr);
  BodyRenderView view;
  render_->SubmitToView(&view);
  EXPECT_EQ(render_->Instance()->Far().vector.x(), 0.0f);
  EXPECT_EQ(render_->Instance()->Far().fade, 1.0f);
}

// The object log's lines while it lives.
class RingLogLines {
 public:
  RingLogLines() { SetObjectLogObserver(&RingLogLines::Observe, this); }
  ~RingLogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<RingLogLines*>(user)->lines.push_back(line.Text());
  }
};

TEST_F(RingRenderObjectTest, BuildWaitsForTheParticlesOnlyWhenARendererHasADevice) {
  struct Case {
    const char* name;
    bool renderer;
    bool device;
    bool makesInstance;
    bool builds;  // Build answers true once the cells are loaded
    bool particles;
    bool dust;
  };
  const Case cases[] = {
      {"renderer with a device", true, true, true, true, true, true},
      // The ring waits for its instance, as it would for its particles.
      {"renderer that makes no ring instance", true, true, false, false, false, true},
      {"no renderer", false, false, true, true, false, false},
      {"renderer without a device", true, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->renderer.device = c.device ? device : nullptr;
    services_->renderer.makes = c.makesInstance;
    RingLogLines log;
    services_->bands.offer = true;
    MakeRing();
    if (!c.renderer) render_->SetRenderer(nullptr);
    ASSERT_GT(render_->Provider().Cells().Count(), 0u);
    EXPECT_FALSE(render_->Build());  // the cells are not loaded yet
    for (int frame = 0; frame < 3; ++frame) {
      Frame();
      EXPECT_EQ(render_->Build(), c.builds) << frame;
    }
    EXPECT_EQ(render_->HasFlags(flags::kBuilt), c.particles);
    EXPECT_EQ(render_->ParticlesReady(), c.particles);
    EXPECT_EQ(render_->ParticleBox(0).IsBuilt(), c.device);
    EXPECT_EQ(render_->Dust() != nullptr, c.dust);
    const BodyRenderView view;
    render_->SubmitToView(&view);
    if (c.dust) {
      EXPECT_TRUE(render_->Dust()->HasBuffers());
    }
    const size_t dustOff =
        std::count(log.lines.begin(), log.lines.end(), std::string("RingRenderObject: no ring renderer: dust off"));
    EXPECT_EQ(dustOff, c.dust ? 0u : 1u);
    render_.reset();
  }
}

TEST_F(RingRenderObjectTest, ABeltNeedsNoRingInstance) {
  RingBody* belt = body_factory::MakeRing(kBodyBelt, nullptr, planet_, system_.get(), 1.0e8, 2.0e8, 1000.0, Orbit());
  ASSERT_NE(belt, nullptr);
  system_->Link();
  RingRenderObject object(services_.get(), belt);
  object.SetUpParticles();
  EXPECT_TRUE(object.HasFlags(flags::kBuilt));
  EXPECT_EQ(object.Instance(), nullptr);
  EXPECT_TRUE(services_->renderer.asked.empty());
}

TEST_F(RingRenderObjectTest, TheTeardownWaitsForTheBandsLoadsAndThenFreesTheBands) {
  BandLoad first, second;
  services_->bands.definition.resources = {&first, &second};
  services_->bands.offer = true;
  struct Case {
    const char* name;
    BandLoadState second;
    bool waits;  // the teardown answers false while the load goes on
  };
  const Case cases[] = {{"both loaded", BandLoadState::kLoaded, false},
                        {"one still loading", BandLoadState::kLoading, true},
                        {"one missing: it never loads, nothing waits", BandLoadState::kMissing, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    second.state = c.second;
    MakeRing();
    Frame();
    ASSERT_TRUE(render_->HasFlags(flags::kBuilt));
    for (uint32_t band = 0; band < BandMaterialSets::kBandCount; ++band) {
      ASSERT_TRUE(render_->Bands().HasDefinition(band));
      // No material system in the chain: no band is built.
      EXPECT_FALSE(render_->Bands().Band(band)->Built());
    }
    EXPECT_EQ(render_->Bands().PendingLoads(), c.waits ? 4u : 0u);
    if (c.waits) {
      EXPECT_FALSE(render_->TearDownRing());
      EXPECT_TRUE(render_->HasFlags(flags::kBuilt));
      EXPECT_NE(render_->Instance(), nullptr);
      EXPECT_TRUE(render_->Bands().HasDefinition(0));
      EXPECT_FALSE(render_->Teardown());
      second.state = BandLoadState::kLoaded;  // the load completes
    }
    EXPECT_TRUE(render_->TearDownRing());
    EXPECT_FALSE(render_->HasFlags(flags::kBuilt));
    EXPECT_EQ(render_->Instance(), nullptr);
    for (uint32_t band = 0; band < BandMaterialSets::kBandCount; ++band) {
      EXPECT_FALSE(render_->Bands().HasDefinition(band));
    }
    render_.reset();
  }
}

TEST_F(RingRenderObjectTest, TearingTheRingDownReleasesItsInstanceAndForgetsTheGpus) {
  struct Case {
    const char* name;
    int framesBefore;  // 0: never set up; 1: set up; 2: set up and textured
  };
  const Case cases[] = {{"never set up", 0}, {"set up, no texture yet", 1}, {"set up and textured", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOneBand(ring_, 0xFF0000);
    services_->gpus.info = {0, 1, 0};
    MakeRing();
    for (int frame = 0; frame < c.framesBefore; ++frame) Frame();
    ASSERT_EQ(render_->Instance() != nullptr, c.framesBefore > 0);
    ASSERT_EQ(render_->HasFlags(flags::kBuilt), c.framesBefore > 0);
    o3dTexture* texture = render_->Texture();
    ASSERT_EQ(texture != nullptr, c.framesBefore > 1);
    if (texture != nullptr) {
      ASSERT_EQ(render_->Instance()->Texture(), texture);
    }

    EXPECT_TRUE(render_->TearDownRing());
    EXPECT_EQ(render_->Instance(), nullptr);
    EXPECT_FALSE(render_->HasFlags(flags::kBuilt));
    EXPECT_FALSE(render_->ParticlesReady());
    EXPECT_EQ(render_->RingTextureSlot().doneMask, 0u);
    EXPECT_EQ(render_->RingTextureSlot().mode, 0u);
    EXPECT_EQ(render_->Texture(), texture) << "the ring keeps its texture for its next instance";
    // Nothing of the ring is drawn until it is set up again.
    const BodyRenderView view;
    const size_t submitted = services_->renderer.rings.size();
    render_->SubmitToView(&view);
    render_->SubmitToView(&view);
    EXPECT_EQ(services_->renderer.rings.size(), submitted);

    // Still drawn: the next frame sets it up again and the one after hands
    // the new instance the texture (the slot starts over).
    Frame();
    ASSERT_NE(render_->Instance(), nullptr);
    EXPECT_TRUE(render_->HasFlags(flags::kBuilt));
    Frame();
    ASSERT_NE(render_->Texture(), nullptr);
    if (texture != nullptr) {
      EXPECT_EQ(render_->Texture(), texture);
    }
    EXPECT_EQ(render_->Instance()->Texture(), render_->Texture());
    render_.reset();
  }
}

// The ring's owner chain offers a dust density source.
class RingDustDensityTest : public RingRenderObjectTest {
 protected:
  bool WithDensitySource() const override { return true; }
};

TEST_F(RingRenderObjectTest, WithoutADensitySourceTheDustDensityIsOneEverywhere) {
  MakeRing();
  Frame();
  ASSERT_NE(render_->Instance(), nullptr);
  const double points[][3] = {{0.0, 0.0, 0.0}, {-1.5e8, 1.0e6, 0.0}, {1.0e12, -1.0e12, 3.0}};
  for (const auto& point : points) EXPECT_EQ(render_->DustDensityAt(point), 1.0f);
}

TEST_F(RingDustDensityTest, TheSourceGivesTheDensityOnceTheRingInstanceExists) {
  struct Case {
    const char* name;
    bool instance;
    float density;  // expected
  };
  const Case cases[] = {{"no ring instance", false, 1.0f}, {"ring instance", true, 0.375f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->renderer.makes = c.instance;
    services_->density.asked.clear();
    MakeRing();
    Frame();
    ASSERT_EQ(render_->Instance() != nullptr, c.instance);
    const double point[3] = {-1.5e8, 250.0, 1.0e7};
    EXPECT_EQ(render_->DustDensityAt(point), c.density);
    if (!c.instance) {
      EXPECT_TRUE(services_->density.asked.empty()) << "not asked without an instance";
      render_.reset();
      continue;
    }
    ASSERT_EQ(services_->density.asked.size(), 1u);
    EXPECT_EQ(services_->density.asked[0].point[0], point[0]);
    EXPECT_EQ(services_->density.asked[0].point[1], point[1]);
    EXPECT_EQ(services_->density.asked[0].point[2], point[2]);
    EXPECT_EQ(services_->density.asked[0].parent, planet_);

    // A view fades both halves by the density at its camera.
    BodyRenderView view;
    view.cameraPosition = oVector4(4.0f, 5.0f, 6.0f, 1.0f);
    render_->SubmitToView(&view);  // registers the particle record
    render_->SubmitToView(&view);
    ASSERT_EQ(services_->density.asked.size(), 2u);
    EXPECT_EQ(services_->density.asked[1].point[1], 5.0);
    EXPECT_EQ(render_->Instance()->Far().fade, 0.375f);
    EXPECT_EQ(render_->Instance()->Near().fade, 0.375f);
    render_.reset();
  }
}

TEST_F(RingRenderObjectTest, TheCellsFollowTheLocalPlayersShipWhileItIsLive) {
  services_->place.transform.translation = oVector4(120.0f, -30.0f, 45.0f, 1.0f);
  const GameObjectHandle scene(object_.Record());
  struct Case {
    const char* name;
    bool ship;
    bool live;  // the ship object live before the frame
    bool followed;
  };
  const Case cases[] = {
      {"no ship", false, false, false},
      {"ship not live yet", true, false, false},
      {"live ship", true, true, true},
      {"ship gone", false, true, false},
  };
  MakeRing();
  const auto& cells = render_->Provider().Cells();
  ASSERT_FALSE(cells.IsEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->players.ship = c.ship ? scene : GameObjectHandle();
    if (c.live && !scene.IsLive()) {
      // Brought live through its record's phases.
      NetObjectRecord* record = object_.Record();
      record->SetAwaitingReadyToGoLive();
      record->SetGoLiveFlag(true);
      record->ReportReady();
      record->ReportLive();
      ASSERT_TRUE(scene.IsLive());
    }
    Frame();
    for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
      const RingCellView& view = node->value->FrameView();
      EXPECT_EQ(view.followedLive, c.followed);
      if (c.followed) {
        EXPECT_EQ(view.followedPosition.x(), 120.0f);
        EXPECT_EQ(view.followedPosition.y(), -30.0f);
        EXPECT_EQ(view.followedPosition.z(), 45.0f);
      }
    }
  }
}

}  // namespace ring_render_object_test
