// The cluster's render object: its body's cells become children that load
// once the cluster is built, draw their rocks band by band, and go again.
#include "galaxy/bodyrender/asteroid_cluster_render_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/models/instanced_model_batch.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace asteroid_cluster_render_object_test {

namespace flags = body_render_flags;

struct ClusterRockBatch final : omInstancedModelBatch {
  void Bind(const void*, int32_t) override {}
  void Begin(const void*, uint32_t) override { instances.push_back(0); }
  void AddInstance(const void*, uint32_t) override { ++instances.back(); }
  void End() override {}
  std::vector<uint32_t> instances;
};

struct ClusterRock final : omModelLods {
  uint32_t LodCount() const override { return 1; }
  float LodSwitchDistance(uint32_t) const override { return 1.0e9f; }
  bool HasRenderData() const override { return true; }
  const void* LodTable() const override { return this; }
};

struct ClusterRenderer final : IRingRenderer {
  RingInstance* CreateRingInstance(float, float, float) override { return nullptr; }
  o3dDevice* Device() const override { return nullptr; }
  omInstancedModelBatch* RockBatch() override { return &batch; }
  ClusterRockBatch batch;
};

// The camera of "MainView" at the reference, when there is one.
struct ClusterCamera final : IViewService {
  bool GetViewTransform(const char* name, oMatrix44* out) const override {
    if (!present || std::string(name) != "MainView") return false;
    *out = oMatrix44::Identity();
    return true;
  }
  bool present = false;
};

// One resource whose load state the test sets.
class BandLoad final : public IBandResource {
 public:
  BandLoadState LoadState() const override { return state; }
  BandLoadState state = BandLoadState::kLoaded;
};

// Cluster bands only: one definition of no materials waiting on a load.
class ClusterBands final : public IRingBandMaterials {
 public:
  ClusterBands() { definition.resources = {&load}; }
  const BandMaterialDefinition* BandDefinition(uint32_t, bool cluster) const override {
    return cluster ? &definition : nullptr;
  }
  BandLoad load;
  BandMaterialDefinition definition;
};

class ClusterServices final : public ComponentBase {
 public:
  explicit ClusterServices(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRingRenderer>(registry, &renderer, clearing);
    RegisterInterface<IViewService>(registry, &camera, clearing);
    RegisterInterface<IRingBandMaterials>(registry, &bands, clearing);
  }
  ClusterRenderer renderer;
  ClusterCamera camera;
  ClusterBands bands;
};

// A cluster of 50 km about the star's centre, seen from inside it.
class ClusterRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = std::make_unique<ClusterServices>(&object_);
    object_.AddComponent(services_.get());
    object_.CompleteOwn();
    object_.CompleteParents();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    cluster_ = body_factory::MakeCluster(nullptr, star_, system_.get());
    cluster_->size = 5.0e4;
    cluster_->classBlock[0] = 5;
    system_->Link();
    View(1000.0);
  }
  void View(double x) {
    system_->SetReference(BodyReference(star_->Address(), frame_maths::Translation({x, 0.0, 0.0})));
    cluster_->UpdateVisibility();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    system_->UpdateAllCells(origin, false);
  }
  void Frame(AsteroidClusterRenderObject& object) {
    object.UpdateChildren(0.016f);
    object.Update(0.016f);
  }

  oNetObjectContext context_;
  GameObjectSystem objects_{context_};
  GameObject object_{&objects_, nullptr, context_.FindOrCreateRecord(0x300000001ull, false), oStringA("scene")};
  std::unique_ptr<ClusterServices> services_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  ClusterBody* cluster_;
};

TEST_F(ClusterRenderTest, TheClustersCellsLoadOnceBuiltDrawTheirRocksAndGoAgain) {
  ASSERT_GT(cluster_->Cells().Count(), 0u);
  AsteroidClusterRenderObject object(services_.get(), cluster_);
  const auto& cells = object.Provider().Cells();
  ASSERT_EQ(cells.Count(), cluster_->Cells().Count());
  const ClusterRock rock;
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    RingCellRenderObject* cell = node->value;
    EXPECT_EQ(cell->NearFade(), 300.0f);
    EXPECT_EQ(cell->FarFade(), 700.0f);
    EXPECT_EQ(cell->CompositionIndex(), 3u);  // value 5: metallic
    std::vector<CellModelEntry> entries(1);
    entries[0].model = &rock;
    cell->Rocks().SetModelEntries(std::move(entries));
    cell->Rocks().Rocks().emplace_back();
  }
  // The cells wait for the cluster's models, which come with its build.
  Frame(object);
  EXPECT_FALSE(cells.First()->value->HasFlags(flags::kLoaded));
  ASSERT_TRUE(object.Build());
  EXPECT_TRUE(object.HasFlags(flags::kBuilt));
  Frame(object);
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    EXPECT_TRUE(node->value->HasFlags(flags::kLoaded | flags::kBuilt));
    node->value->AdvanceRocks(0.0f);
  }

  // Cells made at the body's first fill are not visible at once: they fade.
  BodyRenderView view;
  object.SubmitToView(&view);
  EXPECT_TRUE(services_->renderer.batch.instances.empty());

  // Out of range every cell is released; the passes destroy them.
  View(1.0e6);
  EXPECT_EQ(cells.Count(), 0u);
  for (int frame = 0; frame < 10 && !object.Provider().ReleasedCells().empty(); ++frame) Frame(object);
  EXPECT_TRUE(object.Provider().ReleasedCells().empty());
  object.SetFlags(flags::kReleased);
  EXPECT_TRUE(object.UpdateChildren(0.0f));
  EXPECT_TRUE(object.Teardown());
}

TEST_F(ClusterRenderTest, TheTeardownAloneLetsTheCellsReleasedAtUnsubscribingGo) {
  // As the scene shuts a cluster down: its passes have left their lists
  // when its teardown runs, so nothing else drives the released cells.
  AsteroidClusterRenderObject object(services_.get(), cluster_);
  const auto& cells = object.Provider().Cells();
  ASSERT_GT(cells.Count(), 0u);
  ASSERT_TRUE(object.Build());
  Frame(object);
  Frame(object);
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    EXPECT_TRUE(node->value->HasFlags(flags::kLoaded | flags::kBuilt));
  }
  const uint32_t made = cells.Count();
  object.UnsubscribeSecondary();
  object.UnsubscribePrimary();
  ASSERT_EQ(object.Provider().ReleasedCells().size(), made);
  bool gone = false;
  for (int ask = 0; ask < 10 && !gone; ++ask) gone = object.RunTeardownPhase();  // hang guard only
  EXPECT_TRUE(gone);
  EXPECT_TRUE(object.Provider().ReleasedCells().empty());
  EXPECT_TRUE(object.RunUnloadPhase());
}

TEST_F(ClusterRenderTest, WithACameraTheCellsGetTheirViewsForTheirRocksAndFog) {
  AsteroidClusterRenderObject object(services_.get(), cluster_);
  ASSERT_FALSE(object.Provider().Cells().IsEmpty());
  const RingCellRenderObject& cell = *object.Provider().Cells().First()->value;
  const RingCellView unset;
  // Without the camera the cells keep the view they had.
  object.Update(0.016f);
  EXPECT_EQ(cell.FrameView().cellSize, unset.cellSize);
  EXPECT_EQ(cell.FrameView().colour, unset.colour);

  services_->camera.present = true;
  object.Update(0.016f);
  // No plane: height 0; a cluster has no colour row: all bits; the box's
  // height as the cell's size.
  EXPECT_EQ(cell.FrameView().signedDistance, 0.0f);
  EXPECT_EQ(cell.FrameView().colour, 0xFFFFFFFFu);
  EXPECT_EQ(cell.FrameView().cellSize, static_cast<float>(2.0 * cell.Record()->half[1]));
}

TEST_F(ClusterRenderTest, AClusterThatIsNotDrawnNeedsNoBuild) {
  AsteroidClusterRenderObject object(services_.get(), cluster_);
  View(1.0e12);  // far away: too small to be drawn
  ASSERT_EQ(cluster_->Flags() & SystemBody::kVisible, 0);
  EXPECT_TRUE(object.Build());
  EXPECT_FALSE(object.HasFlags(flags::kBuilt));
}

TEST_F(ClusterRenderTest, TearingTheItemsDownClearsBuiltUntilTheDrawnClusterBuildsAgain) {
  struct Case {
    const char* name;
    bool builtBefore;
    bool drawnAfter;  // the cluster still drawn at the next frame
  };
  const Case cases[] = {
      {"built, still drawn", true, true},
      {"built, no longer drawn", true, false},
      {"never built", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View(1000.0);
    AsteroidClusterRenderObject object(services_.get(), cluster_);
    if (c.builtBefore) {
      ASSERT_TRUE(object.Build());
    }
    ASSERT_EQ(object.HasFlags(flags::kBuilt), c.builtBefore);
    EXPECT_TRUE(object.TearDownItems());
    EXPECT_FALSE(object.HasFlags(flags::kBuilt));
    // Its cells are the body's: they stay until the body lets them go, and
    // the teardown answers false while they do.
    EXPECT_FALSE(object.Provider().Cells().IsEmpty());
    EXPECT_FALSE(object.Teardown());

    if (!c.drawnAfter) View(1.0e12);
    object.Update(0.016f);
    EXPECT_EQ(object.HasFlags(flags::kBuilt), c.drawnAfter);
  }
}

TEST_F(ClusterRenderTest, TheItemsTeardownWaitsWhileABandLoadsAndThenFreesTheBands) {
  AsteroidClusterRenderObject object(services_.get(), cluster_);
  ASSERT_TRUE(object.Build());
  services_->bands.load.state = BandLoadState::kLoading;
  object.Update(0.016f);
  ASSERT_TRUE(object.Bands().HasDefinition(0));
  EXPECT_EQ(object.Bands().PendingLoads(), 4u);
  EXPECT_FALSE(object.TearDownItems());
  EXPECT_TRUE(object.HasFlags(flags::kBuilt));

  services_->bands.load.state = BandLoadState::kLoaded;
  EXPECT_TRUE(object.TearDownItems());
  EXPECT_FALSE(object.HasFlags(flags::kBuilt));
  EXPECT_FALSE(object.Bands().HasDefinition(0));
}

}  // namespace asteroid_cluster_render_object_test
