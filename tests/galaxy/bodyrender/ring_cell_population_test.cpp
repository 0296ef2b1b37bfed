// A ring cell's population at its load: rocks placed pocket by pocket from
// its composition's cell model, each with its model entry, box, spin and
// minerals, indexed in the scene's octree and taken out again; its dust
// fog from the scene's fog volumes once the camera is inside it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/models/instanced_model_batch.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/physics/body.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodydata/mineral_contents.h"
#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_provider.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "src/core/text/symbol.h"
#include "tests/galaxy/bodyrender/empty_star_system_scene.h"
#include "tests/galaxy/bodyrender/rock_model_fixture.h"

namespace ring_cell_population_test {

namespace flags = body_render_flags;

// One cell model for every composition: a small and a large rock (weights
// 3 and 1), three size classes, largest first, and the pockets given;
// `empty` loads nothing.
struct ModelBook : IRingCellModelSource {
  virtual ~ModelBook() = default;
  bool empty = false;
  // The model both rock entries name (none by default).
  RingRockModel rock;
  std::vector<RingCellPocketScale> pockets = {{1.0f, 0.25f}, {1.5f, 0.35f}};
  // Whether the cell model wants a dust fog (sizes 300 near, 900 far).
  bool fog = false;
  bool LoadCellModel(const char* name, RingCellModelEntry* entry) override {
    if (empty) return false;
    entry->fogWanted = fog;
    entry->fogNearSize = 300.0f;
    entry->fogFarSize = 900.0f;
    RingCellModelRef small;
    small.itemName = name;
    small.model = rock;
    small.weight = 3.0f;
    small.maxSpinRate = 0.2f;
    small.spinSpread = 0.1f;
    RingCellModelRef large = small;
    large.weight = 1.0f;
    large.maxSpinRate = 0.08f;
    large.spinSpread = 0.0f;
    entry->models = {small, large};
    entry->count = 2;
    entry->sizeClasses = {{30.0f, 4}, {14.0f, 16}, {6.0f, 40}};
    entry->pockets = pockets;
    return true;
  }
};

// The scene as a cell reads it: its octree.
class OctreeScene final : public EmptyStarSystemScene {
 public:
  LooseOctree* GetOctree() override { return &octree; }
  oVector4 GetColour(uint32_t) const override { return oVector4(1.0f, 1.0f, 1.0f, 1.0f); }
  LooseOctree octree{LooseOctree::Shape::kBox};
};

// The scene's fog volumes as the cells ask them: every fog made, and
// whether the cell still holds it.
struct DustFog final : IRingCellFog {
  virtual ~DustFog() = default;
  bool IsActive() const override { return true; }
  void SetPosition(oVector4 p) override { position = p; }
  void SetSize(float s) override { size = s; }
  void SetColour(oVector4 c) override { colour = c; }
  void Release() override { released = true; }
  oVector4 position = oVector4::Zero();
  float size = 0.0f;
  oVector4 colour = oVector4::Zero();
  bool released = false;
};

struct DustFogs final : IRingCellFogMaker {
  virtual ~DustFogs() = default;
  IRingCellFog* MakeFog(oVector4 position, float size, oVector4 colour, uint32_t kind) override {
    made.push_back(std::make_unique<DustFog>());
    made.back()->position = position;
    made.back()->size = size;
    made.back()->colour = colour;
    kinds.push_back(kind);
    return made.back().get();
  }
  std::vector<std::unique_ptr<DustFog>> made;
  std::vector<uint32_t> kinds;
};

// Counts what a batch is told: binds, and instances per begun batch.
struct CountingBatch final : omInstancedModelBatch {
  void Bind(const void*, int32_t) override { ++binds; }
  void Begin(const void*, uint32_t lod) override { batches.push_back({lod, 0}); }
  void AddInstance(const void*, uint32_t) override { ++batches.back().second; }
  void End() override {}
  int binds = 0;
  std::vector<std::pair<uint32_t, uint32_t>> batches;  // {lod, instances}
};

// Renderers of a given number of levels over one shared counting batch,
// made only while `makes` is set; each remembers what it was made for.
class StandInRockRenderers final : public IRockRendererFactory {
 public:
  struct Made {
    const RingRockModel* model;
    const BandMaterialSet* band;
  };
  class Renderer final : public IRockEntryRenderer {
   public:
    Renderer(StandInRockRenderers* owner) : owner_(owner) {}
    uint32_t LodCount() const override { return owner_->levels; }
    omInstancedModelBatch* Batch() override { return &owner_->batch; }

   private:
    StandInRockRenderers* owner_;
  };
  std::unique_ptr<IRockEntryRenderer> CreateRockRenderer(const RingRockModel& model,
                                                         const BandMaterialSet* band) override {
    if (!makes) return nullptr;
    made.push_back({&model, band});
    return std::make_unique<Renderer>(this);
  }
  bool makes = false;
  uint32_t levels = 1;
  CountingBatch batch;
  std::vector<Made> made;
};

class SceneServices final : public ComponentBase {
 public:
  explicit SceneServices(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStarSystemScene>(registry, &scene, clearing);
    RegisterInterface<IRingCellFogMaker>(registry, &fogs, clearing);
    RegisterInterface<IRockRendererFactory>(registry, &rockRenderers, clearing);
  }
  OctreeScene scene;
  DustFogs fogs;
  StandInRockRenderers rockRenderers;
};

// A star with a ring (10,000 to 20,000 km) of a given composition, seen
// from the middle of the ring (5,000 m inside cell 0), and a scene whose
// registry the cells resolve through.
class RingCellPopulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    services_ = std::make_unique<SceneServices>(&object_);
    object_.AddComponent(services_.get());
    object_.CompleteOwn();
    object_.CompleteParents();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, star_, system_.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
    system_->Link();
    system_->SetReference(BodyReference(star_->Address(), frame_maths::Translation({1.5e7, 0.0, 0.0})));
  }
  std::unique_ptr<RingCellProvider> Provider(uint32_t composition) {
    ring_->classBlock[0] = composition;
    auto provider =
        std::make_unique<RingCellProvider>(RingCellProvider::OwnerKind::kRing, services_.get(), ring_, &models_);
    provider->SetModelsReady(true);
    return provider;
  }
  CellRecord* Record(int64_t x) {
    const double half[3] = {2500.0, 2500.0, 2500.0};
    const double centre[3] = {1.5e7 + 5000.0 * static_cast<double>(x), 0.0, 0.0};
    records_.push_back(std::make_unique<CellRecord>(ring_, CellKey{x, 0, 0}, half, centre));
    return records_.back().get();
  }
  void TearDown() override {
    system_.reset();
    oSymbolTable::ReleaseGlobal();
  }
  LooseOctree& Octree() { return services_->scene.octree; }

  oNetObjectContext context_;
  GameObjectSystem gameObjects_{context_};
  GameObject object_{&gameObjects_, nullptr, context_.FindOrCreateRecord(0x200000002ull, false), oStringA("scene")};
  std::unique_ptr<SceneServices> services_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  RingBody* ring_;
  ModelBook models_;
  std::vector<std::unique_ptr<CellRecord>> records_;
};

float Distance(oVector4 a, oVector4 b) {
  const oVector4 d = a - b;
  return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
}

TEST(RingCellModelForSizeClass, ClassesTakeModelsByRadiusInProportionToTheirWeights) {
  auto refs = [](std::vector<float> weights) {
    std::vector<RingCellModelRef> out(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) out[i].weight = weights[i];
    return out;
  };
  struct Case {
    const char* name;
    std::vector<float> weights;
    std::vector<float> radii;
    std::vector<uint32_t> expected;  // per class, in class order
  };
  const Case cases[] = {
      {"3:1, smallest first", {3, 1}, {6, 14, 30}, {0, 0, 1}},
      {"3:1, largest first", {3, 1}, {30, 14, 6}, {1, 0, 0}},
      {"even weights over four", {1, 1}, {1, 2, 3, 4}, {0, 0, 1, 1}},
      {"2:2:1 over three", {2, 2, 1}, {5, 1, 9}, {1, 0, 2}},
      {"equal radii keep their order", {1, 1}, {4, 4}, {0, 1}},
      {"one class takes the middle", {1, 3}, {7}, {1}},
      {"zero weights cycle by rank", {0, 0}, {9, 5, 1}, {0, 1, 0}},
      {"negative weights count as none", {-5, 1}, {1, 2}, {1, 1}},
      {"no models", {}, {1, 2}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RingCellModelRef> models = refs(c.weights);
    std::vector<RingCellSizeClass> classes;
    for (float r : c.radii) classes.push_back({r, 1});
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < classes.size(); ++i)
      got.push_back(ring_cell_values::ModelForSizeClass(models, classes, i));
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(RingCellPopulationTest, ALoadedCellHoldsItsPocketsRocksWithTheirModelsBoxesSpinsAndMinerals) {
  auto provider = Provider(1);  // rocky
  RingCellRenderObject* cell = provider->CreateCell(CellKey{1, 0, 0}, Record(1), false);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->IsLoaded());
  EXPECT_TRUE(cell->HasFlags(flags::kLoaded));
  ASSERT_TRUE(cell->Populated());

  const RingCellRocks& rocks = cell->Rocks();
  ASSERT_EQ(rocks.ModelEntries().size(), 2u);
  EXPECT_EQ(rocks.ModelEntries()[1].modelIndex, 1u);
  EXPECT_EQ(rocks.ModelEntries()[1].maxSpinRate, 0.08f);
  ASSERT_GT(rocks.Rocks().size(), 20u);

  std::set<std::string> rocky;
  for (const MineralContents::Row& row : MineralContents::RowsOf(1)) rocky.insert(row.name);
  // The cell's centre, 5,000 m out along the ring's x from the viewpoint
  // (the ring's frame is the star's, without rotation).
  const oVector4 centre(5000.0f, 0.0f, 0.0f, 1.0f);
  std::set<float> radii;
  for (const CellRock& rock : rocks.Rocks()) {
    const oVector4 at = rock.Transform().translation;
    const float r = (rock.BoundsMax().x() - rock.BoundsMin().x()) * 0.5f;
    radii.insert(r);
    // The small classes take the small model, the largest the large one.
    EXPECT_EQ(rock.ModelEntryIndex(), r == 30.0f ? 1u : 0u) << "radius " << r;
    EXPECT_NEAR(rock.BoundsMin().y(), at.y() - r, 1e-3f);
    // Inside the larger pocket's box about the cell centre (the cell's
    // half extent 2500 x 1.5 across, x 0.35 up).
    EXPECT_LE(std::fabs(at.x() - centre.x()), 3750.0f + 1.0f);
    EXPECT_LE(std::fabs(at.y() - centre.y()), 875.0f + 1.0f);
    EXPECT_LE(std::fabs(at.z() - centre.z()), 3750.0f + 1.0f);
    const float rate = rock.Spin().w();
    if (rock.ModelEntryIndex() == 1) {
      EXPECT_EQ(rate, 0.08f);  // a spread of 0 spins at the maximum
    } else {
      EXPECT_GE(rate, 0.2f - 0.2f / 0.1f);
      EXPECT_LE(rate, 0.2f);
    }
    const MineralPair& m = rock.Minerals();
    ASSERT_FALSE(m.materialA.IsEmpty());
    EXPECT_EQ(rocky.count(m.materialA.Text()), 1u) << m.materialA.Text();
    EXPECT_GT(m.amountA, 0.0f);
  }
  EXPECT_EQ(radii, (std::set<float>{6.0f, 14.0f, 30.0f}));
}

TEST_F(RingCellPopulationTest, NoTwoRocksOfAPocketOverlap) {
  models_.pockets = {{1.0f, 0.3f}};
  auto provider = Provider(1);
  RingCellRenderObject* cell = provider->CreateCell(CellKey{2, 0, 0}, Record(2), false);
  ASSERT_TRUE(cell->IsLoaded());
  const std::vector<CellRock>& all = cell->Rocks().Rocks();
  ASSERT_GT(all.size(), 20u);
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      const float ri = (all[i].BoundsMax().x() - all[i].BoundsMin().x()) * 0.5f;
      const float rj = (all[j].BoundsMax().x() - all[j].BoundsMin().x()) * 0.5f;
      ASSERT_GE(Distance(all[i].Transform().translation, all[j].Transform().translation), ri + rj)
          << "rocks " << i << " and " << j;
    }
  }
}

TEST_F(RingCellPopulationTest, TheSameCellPopulatesTheSameRocksAndAnotherCellOthers) {
  auto first = Provider(2);
  auto second = Provider(2);
  RingCellRenderObject* a = first->CreateCell(CellKey{3, 0, 0}, Record(3), false);
  RingCellRenderObject* b = second->CreateCell(CellKey{3, 0, 0}, Record(3), false);
  RingCellRenderObject* c = first->CreateCell(CellKey{4, 0, 0}, Record(4), false);
  ASSERT_TRUE(a->IsLoaded() && b->IsLoaded() && c->IsLoaded());
  ASSERT_EQ(a->Rocks().Rocks().size(), b->Rocks().Rocks().size());
  for (size_t i = 0; i < a->Rocks().Rocks().size(); ++i) {
    const CellRock& x = a->Rocks().Rocks()[i];
    const CellRock& y = b->Rocks().Rocks()[i];
    const oVector4 d = x.Transform().translation - y.Transform().translation;
    ASSERT_EQ(d.x(), 0.0f);
    ASSERT_EQ(d.z(), 0.0f);
    // The orientation comes from the cell's own generator too.
    ASSERT_EQ(x.Transform().rows[0].x(), y.Transform().rows[0].x());
  }
  // Cell 4 is 5000 m further out: its rocks are not cell 3's moved along.
  const oVector4 shift(5000.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NE(
      Distance(c->Rocks().Rocks()[0].Transform().translation - shift, a->Rocks().Rocks()[0].Transform().translation),
      0.0f);
}

TEST_F(RingCellPopulationTest, RocksAreIndexedInTheSceneOctreeUntilTheCellUnloadsOrGoes) {
  auto provider = Provider(0);  // icy: rocks without minerals
  RingCellRenderObject* cell = provider->CreateCell(CellKey{5, 0, 0}, Record(5), false);
  ASSERT_TRUE(cell->IsLoaded());
  const size_t count = cell->Rocks().Rocks().size();
  ASSERT_GT(count, 0u);
  EXPECT_TRUE(cell->Rocks().Rocks()[0].Minerals().materialA.IsEmpty());
  EXPECT_EQ(Octree().ItemCount(), count);
  EXPECT_EQ(cell->Rocks().IndexTree(), &Octree());

  // A query about a rock finds it, and the item leads back to the rock.
  const CellRock& first = cell->Rocks().Rocks()[0];
  OctreeQuery query(Octree(), first.Transform().translation, 1.0f);
  bool found = false;
  while (OctreeItem* item = query.Next()) found = found || static_cast<RockSceneItem*>(item)->rock == &first;
  EXPECT_TRUE(found);

  // A second load does not place the rocks again.
  ASSERT_TRUE(cell->Populate());
  EXPECT_EQ(Octree().ItemCount(), count);

  ASSERT_TRUE(cell->Unload());
  EXPECT_EQ(Octree().ItemCount(), 0u);
  EXPECT_FALSE(cell->Populated());
  ASSERT_TRUE(cell->IsLoaded());
  EXPECT_EQ(cell->Rocks().Rocks().size(), count);
  EXPECT_EQ(Octree().ItemCount(), count);

  provider.reset();  // destroys the cell
  EXPECT_EQ(Octree().ItemCount(), 0u);
  EXPECT_EQ(Octree().NodeCount(), 0u);
}

TEST_F(RingCellPopulationTest, WithoutACellModelTheCellLoadsEmpty) {
  models_.empty = true;
  auto provider = Provider(1);
  RingCellRenderObject* cell = provider->CreateCell(CellKey{6, 0, 0}, Record(6), false);
  ASSERT_TRUE(cell->IsLoaded());
  EXPECT_TRUE(cell->Rocks().Rocks().empty());
  EXPECT_TRUE(cell->Rocks().ModelEntries().empty());
  EXPECT_EQ(Octree().ItemCount(), 0u);
}

// The cell model's rocks name a model with a physics description.
TEST_F(RingCellPopulationTest, ACellGetsItsDustFogFromTheScenesFogVolumesOnceTheCameraIsInsideIt) {
  struct Case {
    const char* what;
    bool wanted;
    double offset;  // the camera's distance from the cell's centre along x
    bool made;
  };
  const Case cases[] = {
      {"inside", true, 100.0, true},
      {"on the face", true, 2500.0, true},
      {"outside", true, 2600.0, false},
      {"not wanted", false, 100.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    models_.fog = c.wanted;
    DustFogs& fogs = services_->fogs;
    fogs.made.clear();
    fogs.kinds.clear();
    auto provider = Provider(1);
    RingCellRenderObject* cell = provider->CreateCell(CellKey{8, 0, 0}, Record(8), false);
    ASSERT_TRUE(cell->IsLoaded());
    ASSERT_FALSE(cell->Rocks().Rocks().empty());
    const oMatrix44d frame = cell->Record()->BuildRenderFrame();
    const oVector4 camera(static_cast<float>(frame.rows[3][0] + c.offset), static_cast<float>(frame.rows[3][1]),
                          static_cast<float>(frame.rows[3][2]), 1.0f);
    const double normal[3] = {0.0, 1.0, 0.0};
    provider->SetCellFrames(camera, normal, RingCellClock());
    cell->AdvanceRocks(0.016f);
    cell->AdvanceRocks(0.016f);
    ASSERT_EQ(fogs.made.size(), c.made ? 1u : 0u);
    if (!c.made) continue;
    // At the first rock, the near size, the cell's colour, kind 2; the
    // update then keeps it beside the cell (the camera level with it).
    const DustFog& fog = *fogs.made[0];
    EXPECT_EQ(fogs.kinds[0], IRingCellFogMaker::kCellDustFog);
    EXPECT_EQ(cell->Rocks().Fog(), &fog);
    const oVector4 first = cell->Rocks().Rocks().front().Transform().translation;
    EXPECT_EQ(fog.position.x(), first.x());
    EXPECT_EQ(fog.position.y(), first.y());
    EXPECT_EQ(fog.size, 300.0f);
    EXPECT_GE(fog.colour.w(), 0.1f);
    EXPECT_FALSE(fog.released);
    // Torn down, the cell lets its fog go.
    cell->TearDownCell();
    EXPECT_TRUE(fog.released);
    EXPECT_EQ(cell->Rocks().Fog(), nullptr);
  }
}

// The cell's box lies along the ring's axes: with the scene turned 45
// degrees about the ring's normal, a camera inside the box's corner is
// outside the box taken along the scene's axes, and one past its face is
// within them.
TEST_F(RingCellPopulationTest, TheCameraIsInsideACellAlongTheRingsAxesWhenTheSceneIsTurned) {
  struct Case {
    const char* what;
    bool turned;
    double across, along;  // the camera from the cell's centre along the ring's x and z
    bool made;
  };
  const Case cases[] = {
      {"level, near a corner", false, 2400.0, 2400.0, true},
      {"level, past the face", false, 2600.0, 0.0, false},
      {"turned, near a corner", true, 2400.0, 2400.0, true},
      {"turned, past the face", true, 2600.0, 0.0, false},
  };
  models_.fog = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oMatrix44d reference = frame_maths::Translation({1.5e7, 0.0, 0.0});
    if (c.turned) {
      const double h = std::sqrt(0.5);
      reference.rows[0][0] = h;
      reference.rows[0][2] = -h;
      reference.rows[2][0] = h;
      reference.rows[2][2] = h;
    }
    system_->SetReference(BodyReference(star_->Address(), reference));
    const oMatrix44d ringFrame = ring_->GetFrame();
    ASSERT_EQ(std::fabs(ringFrame.rows[0][0]) < 0.9, c.turned) << "the scene turned about the ring's normal";
    DustFogs& fogs = services_->fogs;
    fogs.made.clear();
    fogs.kinds.clear();
    auto provider = Provider(1);
    RingCellRenderObject* cell = provider->CreateCell(CellKey{8, 0, 0}, Record(8), false);
    ASSERT_TRUE(cell->IsLoaded());
    const oMatrix44d frame = cell->Record()->BuildRenderFrame();
    double at[3];
    for (int i = 0; i < 3; ++i) {
      at[i] = frame.rows[3][i] + c.across * ringFrame.rows[0][i] + c.along * ringFrame.rows[2][i];
    }
    const oVector4 camera(static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2]), 1.0f);
    const double normal[3] = {ringFrame.rows[1][0], ringFrame.rows[1][1], ringFrame.rows[1][2]};
    provider->SetCellFrames(camera, normal, RingCellClock());
    cell->AdvanceRocks(0.016f);
    EXPECT_EQ(fogs.made.size(), c.made ? 1u : 0u);
    cell->TearDownCell();
  }
}

class RingCellPopulationWithModelsTest : public RingCellPopulationTest {
 protected:
  static void SetUpTestSuite() { rock_model_fixture::RockModels::AcquireGlobals(); }
  static void TearDownTestSuite() { rock_model_fixture::RockModels::ReleaseGlobals(); }
  void SetUp() override {
    RingCellPopulationTest::SetUp();
    blocks_.Start();
    LODTable lods;
    models_.rock = RingRockModel(blocks_.Record(2, true, true), lods, 0);
  }
  void TearDown() override {
    RingCellPopulationTest::TearDown();
    blocks_.Stop();
  }
  rock_model_fixture::RockModels blocks_;
};

TEST_F(RingCellPopulationWithModelsTest, EveryRockGetsItsEntrysInstanceWithAnAwakeBodyInTheWorldOnceSubscribed) {
  oPhysics::World world(oPhysics::World::Params{});
  {
    auto provider = Provider(1);
    RingCellRenderObject* cell = provider->CreateCell(CellKey{7, 0, 0}, Record(7), false);
    cell->SetPhysicsWorld(&world);
    ASSERT_TRUE(cell->IsLoaded());
    const RingCellRocks& rocks = cell->Rocks();
    ASSERT_GT(rocks.Rocks().size(), 20u);
    for (const CellModelEntry& entry : rocks.ModelEntries()) {
      ASSERT_NE(entry.holder, nullptr);
      EXPECT_EQ(entry.model, entry.holder.get());
    }
    const float mass = 4.0f / 3.0f * 3.14159265f * 8.0f;  // the sphere of radius 2 at density 1
    for (const CellRock& rock : rocks.Rocks()) {
      ASSERT_NE(rock.GetModelInstance(), nullptr);
      EXPECT_EQ(rock.GetModelRecord(), rocks.ModelEntries()[rock.ModelEntryIndex()].holder.get());
      const auto* body = static_cast<const oPhysics::RigidBody*>(rock.Body());
      ASSERT_NE(body, nullptr);
      EXPECT_TRUE(body->IsAwake());
      EXPECT_NEAR(body->mass, mass, 1e-3f);
      EXPECT_NEAR(body->transform.translation.x(), rock.Transform().translation.x(), 1e-3f);
      // The box is the body's sphere, whatever the size class.
      EXPECT_NEAR(rock.BoundsMax().x() - rock.BoundsMin().x(), 2 * rock_model_fixture::kBodyRadius, 1e-3f);
    }
    EXPECT_EQ(Octree().ItemCount(), rocks.Rocks().size());
    cell->SubscribePrimary();
    EXPECT_EQ(world.BodyCount(0), rocks.Rocks().size());
  }
  // The provider took its cells and their bodies with it.
  EXPECT_EQ(world.BodyCount(0), 0u);
}

TEST_F(RingCellPopulationWithModelsTest, EachModelEntryGetsARendererForItsBandThatChoosesTheLevelAndDrawsItsRocks) {
  // The model's two levels switch at 1,000 and 2,000 m; its renderer
  // draws three.
  LODTable lods;
  lods.count = 2;
  lods.distances[0] = 1000.0f;
  lods.distances[1] = 2000.0f;
  models_.rock = RingRockModel(blocks_.Record(2, true, true), lods, 0);
  StandInRockRenderers& renderers = services_->rockRenderers;
  renderers.makes = true;
  renderers.levels = 3;
  auto provider = Provider(1);  // rocky
  BandMaterialSets bands(false);
  provider->SetBands(&bands);
  RingCellRenderObject* cell = provider->CreateCell(CellKey{1, 0, 0}, Record(1), true);
  ASSERT_TRUE(cell->IsLoaded());
  const std::vector<CellModelEntry>& entries = cell->Rocks().ModelEntries();
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(renderers.made.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(entries[i].renderer, nullptr);
    EXPECT_EQ(renderers.made[i].model, entries[i].holder.get());
    EXPECT_EQ(renderers.made[i].band, bands.Band(1));
  }

  // Beyond both switch distances: level 2 of the renderer's three (the
  // model's own count would stop at 1), and every rock through the
  // renderer's batch, none through the shared one.
  cell->AdvanceRocks(0.0f);
  RingCellBatchView view;
  view.cameraPosition = oVector4(0.0f, 1.0e6f, 0.0f, 1.0f);
  InstanceBatchSet opaque, fading;
  cell->Batch(view, opaque, fading);
  EXPECT_EQ(cell->Lod(), 2u);
  CountingBatch shared;
  EmitBatchSets(opaque, fading, &shared, nullptr);
  EXPECT_TRUE(shared.batches.empty());
  EXPECT_EQ(shared.binds, 2);           // each set binds the shared batch
  EXPECT_EQ(renderers.batch.binds, 1);  // and the entries' batch before its first use
  uint32_t drawn = 0;
  for (const auto& [lod, instances] : renderers.batch.batches) drawn += instances;
  EXPECT_EQ(drawn, cell->Rocks().Rocks().size());

  // Made again, a factory that makes none leaves the entries without: the
  // shared batch draws them.
  renderers.makes = false;
  EXPECT_EQ(cell->CreateRenderers(&renderers), 0u);
  EXPECT_EQ(cell->Rocks().ModelEntries()[0].renderer, nullptr);
  cell->AdvanceRocks(0.0f);
  cell->Batch(view, opaque, fading);
  EmitBatchSets(opaque, fading, &shared, nullptr);
  EXPECT_FALSE(shared.batches.empty());
}

}  // namespace ring_cell_population_test
