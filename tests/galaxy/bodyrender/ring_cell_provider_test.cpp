// The cells and pockets of rings and clusters: made and released through
// the body's cell calls, walked through their phases by the owner's upkeep
// and destroyed, and the queries they ask their owner.
#include "galaxy/bodyrender/ring_cell_provider.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/bodyrender/ring_texture.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/fixed_allocator.h"

namespace ring_cell_provider_test {

namespace flags = body_render_flags;

// Hands out one rock model per cell model, and remembers the names asked.
struct ModelBook : IRingCellModelSource {
  virtual ~ModelBook() = default;
  std::vector<std::string> asked;
  // Each call is appended to asked, so the vector's length shows how often a model was loaded and
  // not only which one. The two variants hold different words, 1 to 3 and 4 to 6, so a lookup that
  // picks the wrong variant or word shows up by value.
  bool LoadCellModel(const char* name, RingCellModelEntry* entry) override {
    asked.emplace_back(name);
    entry->count = 1;
    entry->models.resize(1);
    entry->models[0].itemName = name;
    entry->variants = {RingCellVariant{{1, 2, 3}}, RingCellVariant{{4, 5, 6}}};
    return true;
  }
};

// A block source that has nothing to give.
struct EmptySource : oAllocator {
  // Both forms return null, so an allocator built on this source cannot obtain a first block.
  void* Alloc(size_t) override { return nullptr; }
  void* AllocAligned(uint32_t, size_t) override { return nullptr; }
};

// A star with a ring (10,000 to 20,000 km) and a cluster about it.
class RingCellProviderTest : public ::testing::Test {
 protected:
  // The order matters: the factories take the system, and the ring and cluster take the star as
  // their parent. Link runs last, once all three bodies are in place.
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, star_, system_.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
    cluster_ = body_factory::MakeCluster(nullptr, star_, system_.get());
    system_->Link();
  }
  // Cells are 5,000 wide and sit edge to edge along x, starting from the middle of the ring: x = 1
  // gives a centre of 15,005,000 with a half size of 2,500. The record is always made for the
  // ring, even when a cluster's provider is to use it.
  CellRecord* Record(int64_t x) {
    const double half[3] = {2500.0, 2500.0, 2500.0};
    const double centre[3] = {1.5e7 + 5000.0 * static_cast<double>(x), 0.0, 0.0};
    // Providers are handed raw pointers, so the fixture keeps the records for the whole test.
    // Holding each one by unique_ptr keeps its address fixed when the vector grows.
    records_.push_back(std::make_unique<CellRecord>(ring_, CellKey{x, 0, 0}, half, centre));
    return records_.back().get();
  }
  static CellKey Key(int64_t x) { return CellKey{x, 0, 0}; }

  // Declared first so that it is destroyed last, after the records that were made with one of its
  // bodies.
  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  RingBody* ring_;
  ClusterBody* cluster_;
  ModelBook models_;
  std::vector<std::unique_ptr<CellRecord>> records_;
};

// Every case builds a new provider, so no model entry carries over from the case before. Making
// two cells in each case is what shows that the second one reuses the entry loaded for the first.
TEST_F(RingCellProviderTest, CellsTakeTheCellModelOfTheirCompositionLoadedOnce) {
  struct Case {
    bool cluster;
    uint32_t value;
    const char* model;
    uint32_t index;
    float nearFade, farFade;
  };
  // The fade distances follow the kind of owner and not the composition: 4500 and 8500 for each
  // ring row, 300 and 700 for each cluster row. Value 2 appears under both kinds to show the same
  // index leading to different model names.
  const Case cases[] = {
      {false, 0, "IceRingCell", 0, 4500.0f, 8500.0f},
      {false, 1, "RockRingCell", 1, 4500.0f, 8500.0f},
      {false, 2, "MetalRichRingCell", 2, 4500.0f, 8500.0f},
      {false, 3, "MetalRingCell", 3, 4500.0f, 8500.0f},
      {true, 0, "ClusterIceRingCell", 0, 300.0f, 700.0f},
      {true, 2, "ClusterMetalRichRingCell", 2, 300.0f, 700.0f},
      // A cluster's value is clamped to the metallic model.
      {true, 5, "ClusterMetalRingCell", 3, 300.0f, 700.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The book is shared by all cases, so names from the previous case are dropped before the
    // exact comparison below.
    models_.asked.clear();
    // The cast gives both arms of the conditional the common base type, which the two unrelated
    // pointer types would not find by themselves.
    SystemBody* body = c.cluster ? static_cast<SystemBody*>(cluster_) : ring_;
    (c.cluster ? cluster_->classBlock : ring_->classBlock)[0] = c.value;
    RingCellProvider provider(c.cluster ? RingCellProvider::OwnerKind::kCluster : RingCellProvider::OwnerKind::kRing,
                              nullptr, body, &models_);
    RingCellRenderObject* first = provider.CreateCell(Key(1), Record(1), false);
    RingCellRenderObject* second = provider.CreateCell(Key(2), Record(2), false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The whole list is compared, so a second request for the same model would fail here even
    // though the name is right.
    ASSERT_EQ(models_.asked, std::vector<std::string>{c.model});
    EXPECT_EQ(first->CompositionIndex(), c.index);
    EXPECT_EQ(provider.CompositionIndex(), c.index);
    EXPECT_EQ(first->NearFade(), c.nearFade);
    EXPECT_EQ(first->FarFade(), c.farFade);
    EXPECT_EQ(provider.EntryCount(c.index), 1u);
    EXPECT_EQ(provider.Cells().Count(), 2u);
    EXPECT_EQ(provider.FindCell(Key(2)), second);
    EXPECT_TRUE(first->HasFlags(flags::kConstructed));
    // The seed is derived from the centre of the cell's record, so a cell made again at the same
    // place gets the same seed.
    EXPECT_EQ(first->Seed(), RingCellSeed(first->Record()->centre));
  }
}

TEST_F(RingCellProviderTest, CellsMadeVisibleAtOnceStartWithBothRampsAtTheirEnds) {
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  const RingCellRenderObject* later = provider.CreateCell(Key(1), Record(1), false);
  const RingCellRenderObject* now = provider.CreateCell(Key(2), Record(2), true);
  ASSERT_NE(later, nullptr);
  ASSERT_NE(now, nullptr);
  // Without the visible flag both ramps begin at zero and the cell has still to fade in; with it
  // the rock time already equals its full fade time.
  EXPECT_FALSE(later->Rocks().FogFadedIn());
  EXPECT_EQ(later->Rocks().RockTime(), 0.0f);
  EXPECT_TRUE(now->Rocks().FogFadedIn());
  EXPECT_EQ(now->Rocks().RockTime(), RingCellRocks::kRockFadeTime);
  // The flag changes the ramps only. Either way a new cell owes both subscriptions and no
  // unsubscription.
  for (const RingCellRenderObject* cell : {later, now}) {
    EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kSubscribeA), 1);
    EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kSubscribeB), 1);
    EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeA), 0);
    EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeB), 0);
  }
}

TEST_F(RingCellProviderTest, CallsThatMakeOrReleaseNothing) {
  RingCellProvider ring(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  RingCellProvider cluster(RingCellProvider::OwnerKind::kCluster, nullptr, cluster_, &models_);
  // This cell must exist first: it makes key 1 a taken key for the second creation below, and it
  // is the one cell that the final count expects.
  ASSERT_NE(ring.CreateCell(Key(1), Record(1), false), nullptr);
  // An unknown key, a taken key, a cluster's pocket, an inactive owner.
  ring.ReleaseCell(Key(9));
  ring.ReleasePocket(Key(9));
  // The record passed here is a new object, so the refusal rests on the key and not on the
  // record's address.
  EXPECT_EQ(ring.CreateCell(Key(1), Record(1), false), nullptr);
  EXPECT_EQ(cluster.CreatePocket(Key(1), Record(1)), nullptr);
  ring.SetActive(false);
  EXPECT_EQ(ring.CreateCell(Key(2), Record(2), false), nullptr);
  EXPECT_EQ(ring.CreatePocket(Key(2), Record(2)), nullptr);
  // The count of one and the empty released list together show that the unknown keys and refused
  // creations changed nothing.
  EXPECT_EQ(ring.Cells().Count(), 1u);
  EXPECT_TRUE(ring.ReleasedCells().empty());
  EXPECT_EQ(ring.Pockets().Count(), 0u);
  EXPECT_EQ(cluster.Pockets().Count(), 0u);
  // Key 2 was refused while the owner was inactive. Its success now shows that the refusal left no
  // entry behind and that deactivation can be undone.
  ring.SetActive(true);
  ASSERT_NE(ring.CreatePocket(Key(2), Record(2)), nullptr);
  EXPECT_EQ(ring.Pockets().Count(), 1u);
}

TEST_F(RingCellProviderTest, AnAllocatorThatCannotGrowInsertsNothing) {
  // Declared before the two allocators that point to it, so it outlives them.
  EmptySource source;
  FixedAllocator cells(&source, 64, 4096);
  FixedAllocator pockets(&source, 64, 4096);
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_, &cells, &pockets);
  EXPECT_EQ(provider.CreateCell(Key(1), Record(1), true), nullptr);
  EXPECT_EQ(provider.CreatePocket(Key(1), Record(1)), nullptr);
  // A failed allocation must not leave a null entry under the key, so the tables are checked as
  // well as the returned pointers.
  EXPECT_EQ(provider.Cells().Count(), 0u);
  EXPECT_EQ(provider.Pockets().Count(), 0u);
  EXPECT_EQ(provider.FindCell(Key(1)), nullptr);
}

TEST_F(RingCellProviderTest, TheBodysCallsReachTheProvider) {
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  // The calls go through the listener interface, as the body would make them, while the results
  // are read from the provider itself.
  IRingCellListener& listener = provider;
  listener.FineCellAdded(Key(1), Record(1), true);
  listener.CoarseCellAdded(Key(4), Record(4));
  ASSERT_NE(provider.FindCell(Key(1)), nullptr);
  // Shows that the last argument of the fine call arrives as the visible flag of CreateCell, since
  // only a cell made visible at once starts with its fog faded in.
  EXPECT_TRUE(provider.FindCell(Key(1))->Rocks().FogFadedIn());
  ASSERT_NE(provider.FindPocket(Key(4)), nullptr);
  listener.FineCellRemoved(Key(1));
  listener.CoarseCellRemoved(Key(4));
  EXPECT_EQ(provider.Cells().Count(), 0u);
  EXPECT_EQ(provider.Pockets().Count(), 0u);
  // Removal does not destroy anything by itself: the object leaves the live table and waits in the
  // released list for the upkeep passes.
  EXPECT_EQ(provider.ReleasedCells().size(), 1u);
  EXPECT_EQ(provider.ReleasedPockets().size(), 1u);
}

// The phases of a cell, from made to destroyed, with its rocks' bodies in
// the location's world while it is subscribed.
class RingCellLifecycleTest : public RingCellProviderTest {
 protected:
  static void SetUpTestSuite() {
    // The job system is acquired before the physics world is initialised, and the teardown undoes
    // the two in reverse order.
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  // The fixture and not the rock deletes the bodies. One that still belongs to a world is taken
  // out first, so that the world keeps no pointer to a deleted body.
  void TearDown() override {
    for (oPhysics::Body* body : bodies_) {
      if (body->GetWorld() != nullptr) body->GetWorld()->RemoveBodies(&body, 1);
      delete body;
    }
  }
  // The cell is populated first (the book's models place nothing), then
  // given a rock with a body as a rock model's instance would.
  void GiveRock(RingCellRenderObject* cell) {
    ASSERT_TRUE(cell->Populate());
    auto* body = new oPhysics::Body(1, oMatrix44::Identity());
    auto* sphere = new oPhysics::SphereShape(1.0f);
    body->SetShape(sphere, oMatrix44::Identity());
    // Gives up this function's own reference. It has to come after SetShape, when the body has
    // been given the shape.
    sphere->Release();
    bodies_.push_back(body);
    cell->Rocks().Rocks().emplace_back();
    cell->Rocks().Rocks().back().SetBody(body);
  }
  std::vector<oPhysics::Body*> bodies_;
};

TEST_F(RingCellLifecycleTest, ACellIsLoadedBuiltReleasedUnsubscribedTornDownUnloadedAndDestroyed) {
  // Declared before the provider, so the world is still there when the provider and any cells left
  // in it are destroyed.
  oPhysics::World world(oPhysics::World::Params{});
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  provider.SetPhysicsWorld(&world);
  RingCellRenderObject* cell = provider.CreateCell(Key(1), Record(1), false);
  ASSERT_NE(cell, nullptr);
  GiveRock(cell);

  // Not before the owner's models are ready; not built before it is loaded.
  provider.LoadChildren();
  provider.BuildChildren();
  EXPECT_FALSE(cell->HasFlags(flags::kLoaded));
  EXPECT_FALSE(cell->HasFlags(flags::kBuilt));
  EXPECT_EQ(bodies_[0]->GetWorld(), nullptr);

  provider.SetModelsReady(true);
  provider.LoadChildren();
  // One load pass does two things once the models are ready: it sets the loaded flags and carries
  // out the primary subscription, which is what puts the rock's body into the world.
  EXPECT_TRUE(cell->HasFlags(flags::kLoaded | flags::kPhaseLoaded));
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kSubscribeA), 0);
  EXPECT_EQ(bodies_[0]->GetWorld(), &world);
  provider.BuildChildren();
  EXPECT_TRUE(cell->HasFlags(flags::kBuilt | flags::kPhaseBuilt));
  // Building does not carry out the secondary subscription. It is still owed when the cell is
  // released below, so the release has to cope with a half subscribed cell.
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kSubscribeB), 1);

  // The cell pointer stays valid after this call because the cell only moves to the released list.
  // It must not be read once the last unload pass has destroyed the cell.
  provider.ReleaseCell(Key(1));
  EXPECT_TRUE(cell->HasFlags(flags::kReleased));
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeA), 1);
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeB), 1);
  ASSERT_EQ(provider.ReleasedCells().size(), 1u);

  // Each pass does the next due step; the cell goes once nothing but
  // Constructed and Released is left.
  EXPECT_FALSE(provider.UnloadReleased());  // the primary unsubscription
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeA), 0);
  // The body leaves the world with the primary unsubscription, well before the rock lets go of it
  // at teardown and before the rock itself is removed at unload.
  EXPECT_EQ(bodies_[0]->GetWorld(), nullptr);
  EXPECT_FALSE(provider.UnloadReleased());  // nothing while the secondary is due
  EXPECT_FALSE(cell->HasFlags(flags::kPhaseUnloaded));
  // The two unsubscriptions belong to different passes, the primary to UnloadReleased and the
  // secondary to TearDownReleased. Neither pass alone can finish a cell, so the owner has to keep
  // calling both.
  EXPECT_FALSE(provider.TearDownReleased());  // the secondary unsubscription
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeB), 0);
  EXPECT_TRUE(provider.TearDownReleased());  // torn down
  EXPECT_FALSE(cell->HasFlags(flags::kBuilt));
  // Teardown clears the rock's body but keeps the rock, which is why element 0 can still be read
  // here.
  EXPECT_EQ(cell->Rocks().Rocks()[0].Body(), nullptr);
  EXPECT_FALSE(provider.UnloadReleased());  // unloaded: the rocks go
  EXPECT_FALSE(cell->HasFlags(flags::kLoaded));
  EXPECT_TRUE(cell->Rocks().Rocks().empty());
  EXPECT_TRUE(provider.UnloadReleased());  // destroyed
  EXPECT_TRUE(provider.ReleasedCells().empty());
}

TEST_F(RingCellLifecycleTest, ACellReleasedBeforeItLoadedGoesAtTheFirstPass) {
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  ASSERT_NE(provider.CreateCell(Key(1), Record(1), false), nullptr);
  const RingCellRenderObject* cell = provider.FindCell(Key(1));
  provider.ReleaseCell(Key(1));
  // The cell never subscribed, so its release owes no unsubscription. With no flags of loading or
  // building to undo either, teardown reports done at once and the next unload destroys the cell.
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeA), 0);
  EXPECT_EQ(cell->PendingByte(RingCellRenderObject::kUnsubscribeB), 0);
  EXPECT_TRUE(provider.TearDownReleased());
  EXPECT_TRUE(provider.UnloadReleased());
  EXPECT_TRUE(provider.ReleasedCells().empty());
}

TEST_F(RingCellLifecycleTest, APocketWaitsForItsRangeAndItsModelHolder) {
  // Only the address is handed over. It must outlive the provider, so it is declared first.
  const int holder = 0;
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  provider.SetPocketModelHolder(&holder);
  AsteroidPocketRenderObject* pocket = provider.CreatePocket(Key(1), Record(1));
  ASSERT_NE(pocket, nullptr);
  // SetModelsReady is not called in this test, yet the pocket loads: unlike a cell, it does not
  // wait for that switch.
  provider.LoadChildren();
  EXPECT_TRUE(pocket->HasFlags(flags::kLoaded | flags::kPhaseLoaded));
  // The primary subscription also waits for PhaseBuilt, which waits for range.
  EXPECT_EQ(pocket->PendingByte(AsteroidPocketRenderObject::kSubscribeA), 1);
  provider.BuildChildren();
  EXPECT_FALSE(pocket->HasFlags(flags::kBuilt));
  pocket->SetInRange(true);
  // Building comes before loading here on purpose. The build pass sets PhaseBuilt, and the load
  // pass after it can then carry out the primary subscription that was held back.
  provider.BuildChildren();
  provider.LoadChildren();
  EXPECT_TRUE(pocket->HasFlags(flags::kBuilt | flags::kPhaseBuilt));
  EXPECT_EQ(pocket->PendingByte(AsteroidPocketRenderObject::kSubscribeA), 0);
  EXPECT_EQ(pocket->PendingByte(AsteroidPocketRenderObject::kSubscribeB), 0);

  provider.ReleasePocket(Key(1));
  EXPECT_EQ(pocket->PendingByte(AsteroidPocketRenderObject::kUnsubscribeA), 1);
  EXPECT_EQ(pocket->PendingByte(AsteroidPocketRenderObject::kUnsubscribeB), 1);
  bool gone = false;
  // The number of passes is left open, since only the end matters here. The limit of 8 turns a
  // pocket that never finishes into a failure instead of an endless loop.
  for (int pass = 0; pass < 8 && !gone; ++pass) {
    provider.TearDownReleased();
    gone = provider.UnloadReleased();
  }
  EXPECT_TRUE(gone);
}

TEST_F(RingCellProviderTest, TheRingAnswersDensityBrightnessAndColourByItsRow) {
  struct DensityCase {
    uint32_t value;
    float density;
  };
  // Values 1 and 2 share one density, and 7, which lies outside the four compositions, gives 1.0
  // instead of being clamped to the value for 3.
  for (const DensityCase& c : {DensityCase{0, 0.5f}, DensityCase{1, 0.4223f}, DensityCase{2, 0.4223f},
                               DensityCase{3, 0.05f}, DensityCase{7, 1.0f}}) {
    SCOPED_TRACE(c.value);
    ring_->classBlock[0] = c.value;
    RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
    EXPECT_EQ(provider.Density(), c.density);
  }
  RingCellProvider cluster(RingCellProvider::OwnerKind::kCluster, nullptr, cluster_, &models_);
  EXPECT_EQ(cluster.Density(), 1.0f);
  EXPECT_EQ(cluster.ColourAt(std::array<double, 3>{1.5e7, 0, 0}.data()), 0xFFFFFFFFu);

  // Four texels: clear inner half, an opaque red texel, a faint outer one.
  RingRow row;
  row.width = 4;
  row.height = 1;
  row.texels = {0x00000000u, 0x00000000u, 0xFFFF0000u, 0x1000FF00u};
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  const double inner[3] = {1.0e7, 0.0, 0.0};
  // The fallback of 0.1 without a row is lower than the floor of 0.2 applied with one, so the two
  // cases can be told apart by value.
  EXPECT_EQ(provider.BrightnessAt(inner), 0.1f);  // no row yet
  EXPECT_EQ(provider.ColourAt(inner), 0xFFFFFFFFu);
  provider.SetColourRow(&row);
  // Distance 1.0e7 gives t = 0 and texel 0; 1.5e7 gives 0.5 and texel 2; 2.0e7 gives 1 and texel
  // 4, which is past the end and must be held to texel 3. That texel's alpha of 16 / 255 is about
  // 0.063, so its brightness is raised to 0.2 while its colour is returned unchanged.
  struct PointCase {
    double distance;
    float brightness;
    uint32_t colour;
  };
  // t = (d - 1e7) / 1e7; texel = t x 4.
  const PointCase points[] = {
      {1.0e7, 0.2f, 0x00000000u},  // clear: raised to 0.2
      {1.5e7, 1.0f, 0xFFFF0000u},
      {2.0e7, 16.0f / 255.0f < 0.2f ? 0.2f : 16.0f / 255.0f, 0x1000FF00u},
  };
  for (const PointCase& p : points) {
    SCOPED_TRACE(p.distance);
    // In the ring's plane, off its x axis: the distance is what counts.
    const double point[3] = {0.6 * p.distance, 0.0, 0.8 * p.distance};
    // Since 0.36 + 0.64 = 1, the point lies at exactly the stated distance. Using x alone would
    // turn 1.5e7 into 9.0e6, inside the ring's inner edge, and give the wrong texel.
    EXPECT_FLOAT_EQ(provider.BrightnessAt(point), p.brightness);
    EXPECT_EQ(provider.ColourAt(point), p.colour);
  }
}

TEST_F(RingCellProviderTest, VariantLookupsStayInsideTheEntry) {
  ring_->classBlock[0] = 1;
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring_, &models_);
  // A lookup does not load the entry by itself; EnsureModelEntry has to run first.
  EXPECT_EQ(provider.Variant(1, 0), nullptr);  // not loaded yet
  ASSERT_TRUE(provider.EnsureModelEntry(1));
  ASSERT_NE(provider.Variant(1, 1), nullptr);
  EXPECT_EQ(provider.Variant(1, 1)->words[0], 4u);
  ASSERT_NE(provider.VariantThirdWord(1, 0), nullptr);
  EXPECT_EQ(*provider.VariantThirdWord(1, 0), 3u);
  // The entry has two variants, so 2 is the first index past its end.
  EXPECT_EQ(provider.Variant(1, 2), nullptr);
  // Composition indices outside the table give null or zero, so callers can test the result
  // instead of checking the range beforehand.
  EXPECT_EQ(provider.VariantThirdWord(10, 0), nullptr);
  EXPECT_EQ(provider.ModelRefs(10), nullptr);
  EXPECT_EQ(provider.EntryCount(10), 0u);
  EXPECT_FALSE(provider.EnsureModelEntry(4));  // no cell model past metallic
}

TEST(RingCellValues, AClusterCellsBrightnessComesFromItsTruncatedSeed) {
  // The seeds include a negative one and 1.0e30, which is beyond any 64-bit integer and whose
  // plain cast would be undefined in C++. The result must stay within 0.25 to 1 for them too.
  for (double seed : {0.0, 7.0, 123456789.0, -3.0, 1.0e30}) {
    SCOPED_TRACE(seed);
    const float b = ring_cell_values::ClusterBrightness(seed);
    EXPECT_GE(b, 0.25f);
    EXPECT_LE(b, 1.0f);
  }
  // 7.9 and 7.0 both truncate to 7 and so agree exactly, while 8.0 is the next whole seed and must
  // give another brightness.
  EXPECT_EQ(ring_cell_values::ClusterBrightness(7.9), ring_cell_values::ClusterBrightness(7.0));
  EXPECT_NE(ring_cell_values::ClusterBrightness(8.0), ring_cell_values::ClusterBrightness(7.0));
}

}  // namespace ring_cell_provider_test
