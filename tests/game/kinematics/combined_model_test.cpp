// Greeble definitions and combined models over definitions laid out by
// hand in the resource arena: the checks, grouping by model, skipped
// placements, orientations, bounds, spinners, LOD keys and shared records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "game/interfaces/generic_param_services.h"
#include "game/kinematics/combined_model.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Fixture that lays definitions out as zeroed records in the resource arena. The helpers give back
// plain pointers into it, and nothing frees them singly: they last until TearDown stops the arena.
class GreebleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    MaterialBinding::RunRebuildList(nullptr);
  }
  void TearDown() override {
    // The teardown undoes SetUp in reverse: the rebuild list is run while the arena still stands,
    // and the symbol table goes last.
    MaterialBinding::RunRebuildList(nullptr);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  template <class T>
  T* New(size_t count = 1) {
    void* p = ResourceArena::Get()->Allocate(sizeof(T) * count, 16);
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T*>(p);
  }
  // The centre at x = 1 lets a placement's rotation show in the bounds, since a sphere centred on
  // the origin would not move when turned. The level count later decides the LOD keys, the slot
  // count the size of the material binding.
  omModel2Model* Model(float radius, uint16_t levels, uint16_t materials) {
    auto* m = New<omModel2Model>();
    m->sphere[0] = 1;  // centre off the origin
    m->sphere[3] = radius;
    m->levelCount = levels;
    m->materialSlotCount = materials;
    return m;
  }
  // A definition with placements {model, position x, rotation z, spin}.
  struct Place {
    omModel2Model* model;
    float x, rotationZ, spinZ, rpm;
  };
  // Builds a complete definition in the arena: placements along x, then the optional name and
  // merged model, then the distances 100 and 400. A null model is copied as it is, so a test can
  // ask how the set treats an empty placement.
  GreebleDef* Def(std::initializer_list<Place> places, const char* group = nullptr, omModel2Model* merged = nullptr) {
    auto* d = New<GreebleDef>();
    auto* p = New<GreeblePlacement>(places.size());
    uint32_t i = 0;
    for (const Place& place : places) {
      p[i].model = place.model;
      p[i].position[0] = place.x;
      p[i].rotation[2] = place.rotationZ;
      p[i].spinAxis[2] = place.spinZ;
      p[i].spinRpm = place.rpm;
      ++i;
    }
    d->placements = p;
    d->placementCount = i;
    d->mergedModel = merged;
    if (group != nullptr) {
      // The text is copied with its terminator because a definition refers to its parts by arena
      // offset, as the hand-written words in the refusal test show, so a string outside the arena
      // would not do.
      char* text = New<char>(std::strlen(group) + 1);
      std::memcpy(text, group, std::strlen(group) + 1);
      d->groupName = text;
    }
    auto* list = New<GreebleDistanceList>();
    auto* distances = New<float>(2);
    distances[0] = 100, distances[1] = 400;
    list->distances = distances;
    list->count = 2;
    d->distances = list;
    return d;
  }

  // Held by the fixture so that it outlives each GreebleSet, which the tests make as locals and
  // hand its address.
  MaterialBindingProvider provider_;
};

TEST_F(GreebleTest, PlacementsGroupByModelWithTheirOrientationsBoundsAndSpinners) {
  omModel2Model* dish = Model(0.5f, 1, 2);
  omModel2Model* vent = Model(0.25f, 3, 1);
  const float quarter = 3.14159265f / 2;
  // Four placements give two entries: the null one is skipped without ending the walk, and the
  // second dish joins the first although the vent lies between them. Entries follow the order in
  // which the models first appear.
  GreebleDef* def = Def({{dish, 0, 0, 1, 30},  // spins
                         {nullptr, 5, 0, 0, 0},
                         {vent, 4, quarter, 0, 30},  // zero axis: no spinner
                         {dish, -4, 0, 1, 0}});      // speed 0: no spinner
  GreebleSet set(nullptr, &provider_, nullptr, nullptr);
  CombinedModel* m = set.CreateCombinedModel(*def);
  ASSERT_EQ(m->Entries().size(), 2u);
  EXPECT_EQ(set.RecordCount(), 2u);
  EXPECT_EQ(m->Entries()[0].record->model, dish);
  EXPECT_EQ(m->Entries()[0].instances.size(), 2u);
  EXPECT_EQ(m->Entries()[1].instances.size(), 1u);
  // No group name: every model uses the definition's own distances.
  EXPECT_EQ(m->Entries()[0].lod, &m->DefaultLod());
  EXPECT_EQ(m->DefaultLod().count, 2u);
  EXPECT_EQ(m->DefaultLod().distances[1], 400.0f);
  EXPECT_EQ(m->MergedRecord(), nullptr);
  EXPECT_EQ(m->MergedLod(), &m->DefaultLod());
  // A zero rotation vector is the identity; a quarter turn about z.
  const float* q0 = m->Entries()[0].instances[0].orientation;
  EXPECT_EQ(q0[3], 1.0f);
  // Quaternions keep w last and hold the half angle: a turn of 90 degrees about z gives z = sin 45
  // and w = cos 45, both about 0.707.
  const float* q1 = m->Entries()[1].instances[0].orientation;
  EXPECT_NEAR(q1[2], std::sin(quarter / 2), 1e-6f);
  EXPECT_NEAR(q1[3], std::cos(quarter / 2), 1e-6f);
  ASSERT_EQ(m->Spinners().size(), 1u);
  // Bounds: dish centres at x = 1 and -3 (radius 0.5), the vent's centre
  // turned onto y at (4, 1) (radius 0.25).
  const float* b = m->Bounds();
  // b[0] is the radius and the centre follows it. The test asks for containment, not for an exact
  // sphere: each model's distance from the centre plus its own radius must stay within b[0], which
  // for the dish at x = -3 and the vent at (4, 1) takes a radius of about 3.9.
  for (float x : {1.0f, -3.0f}) EXPECT_LE(std::fabs(x - b[1]) + 0.5f, b[0] + 1e-4f);
  EXPECT_LE(std::hypot(4 - b[1], 1 - b[2]) + 0.25f, b[0] + 1e-4f);

  // One LOD level: six keys of level 0; three levels: 0, 1, 2, 2, 2, 2.
  const GreebleModelRecord* dishRecord = m->Entries()[0].record;
  const GreebleModelRecord* ventRecord = m->Entries()[1].record;
  // A record has six keys whatever its model's level count, so a chosen level can index them
  // directly; past the model's last level the last one repeats.
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(dishRecord->keys[i].startNode, 0u);
    EXPECT_EQ(ventRecord->keys[i].startNode, std::min(i, 2u));
  }
  // The binding is named from the model's two materials.
  ASSERT_NE(dishRecord->binding, nullptr);
  EXPECT_EQ(dishRecord->binding->MaterialCount(), 2u);

  // Spinning at 30 rpm for one second turns the dish a half turn about z.
  set.UpdateSpinners(1.0f);
  const float* spun = m->Entries()[0].instances[0].orientation;
  EXPECT_NEAR(spun[2], 1.0f, 1e-5f);
  EXPECT_NEAR(spun[3], 0.0f, 1e-5f);
  EXPECT_EQ(m->Entries()[0].instances[1].orientation[3], 1.0f);  // speed 0 stays
}

// Records belong to the set and are keyed by model, so two combined models of one set point at the
// same record. A change made through the set therefore reaches both.
TEST_F(GreebleTest, TwoPartsShareOneRecordPerModelAndThePaintObjectRekeys) {
  omModel2Model* dish = Model(0.5f, 1, 1);
  omModel2Model* merged = Model(3, 1, 1);
  GreebleSet set(nullptr, &provider_, nullptr, nullptr);
  CombinedModel* a = set.CreateCombinedModel(*Def({{dish, 0, 0, 0, 0}}, "Antennae", merged));
  CombinedModel* b = set.CreateCombinedModel(*Def({{dish, 2, 0, 0, 0}}));
  EXPECT_EQ(a->Entries()[0].record, b->Entries()[0].record);
  EXPECT_EQ(set.RecordCount(), 2u);  // the dish and the merged model
  ASSERT_NE(a->MergedRecord(), nullptr);
  EXPECT_STREQ(a->GroupName().Text(), "Antennae");
  // Without a LOD group service the merged name is not asked for.
  EXPECT_TRUE(a->MergedName().IsEmpty());
  // Just the address matters here: it must turn up in the keys of records that were made before
  // the paint object was set.
  static const int kPaint = 0;
  set.SetPaintObject(&kPaint);
  EXPECT_EQ(a->Entries()[0].record->keys[3].drawPointer, &kPaint);
}

TEST_F(GreebleTest, DefinitionsThatReachOutsideTheirBlockAreRefused) {
  ResourceArena* arena = ResourceArena::Get();
  omModel2Model* dish = Model(0.5f, 1, 1);
  // Layout of the 128 bytes: the definition's five words at 0, its placements from 20, the
  // distance list at 64, the distances from 72 and the group name at 100. Offset 120 serves as the
  // false model.
  auto* block = static_cast<uint8_t*>(arena->Allocate(128, 16));
  const uint32_t base = arena->OffsetOf(block);
  struct Case {
    const char* what;
    uint32_t placementCount, distanceCount, groupAt;
    bool badModel;
    const char* reason;
  } cases[] = {
      {"sound", 1, 2, 100, false, nullptr},
      {"placements past the end", 3, 2, 100, false, "placements do not fit"},
      {"seven distances", 1, 7, 100, false, "pass the six"},
      {"unterminated group name", 1, 2, 124, false, "not terminated"},
      {"a model slot inside the block", 1, 2, 100, true, "names no model record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the x bytes of the unterminated name do not reach the case after
    // it.
    std::memset(block, 0, 128);
    const uint32_t def[5] = {base + c.groupAt, 0, base + 20, c.placementCount, base + 64};
    std::memcpy(block, def, 20);
    // The sound model lies in its own allocation outside the block; the bad one is an offset into
    // the definition's own bytes, in range but no model record.
    const uint32_t model = c.badModel ? base + 120 : arena->OffsetOf(dish);
    std::memcpy(block + 20, &model, 4);
    const uint32_t list[2] = {base + 72, c.distanceCount};
    std::memcpy(block + 64, list, 8);
    std::memcpy(block + 100, "Vents", 6);
    if (c.groupAt == 124) std::memset(block + 124, 'x', 4);
    std::string error;
    // The definition starts its block, so the same offset is passed for both.
    const bool ok = CheckGreebleDef(base, base, 128, &error);
    if (c.reason == nullptr) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
}

}  // namespace

namespace {

TEST(GreebleRecordTest, OrientationComponentsQuantiseToSixteenBits) {
  struct Case {
    float c;
    // Components are clamped to -1..1, scaled by 32767 and rounded: -2 gives the same as -1, and
    // 0.5 gives 16383.5, which becomes 16384.
    int16_t expected;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {-2.0f, -32767}, {0.5f, 16384}, {0.0f, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    const float p[3] = {1, 2, 3};
    const float q[4] = {k.c, 0, 0, 0};
    const ModelInstanceEntry e = GreebleInstanceRecord(p, q);
    int16_t packed[4];
    // The first three words of a record hold the position as floats; the four 16-bit components
    // follow from word 3 and take 8 bytes.
    std::memcpy(packed, &e.words[3], 8);
    EXPECT_EQ(packed[0], k.expected);
    float x;
    std::memcpy(&x, &e.words[0], 4);
    EXPECT_EQ(x, 1.0f);
  }
}

TEST(GreebleRecordTest, LodLookupCountsThresholdsPassed) {
  LODTable t;
  t.maxDistance = 1000;
  t.distances[0] = 100, t.distances[1] = 400;
  t.count = 2;
  struct Case {
    float d;
    bool inRange;
    // A distance equal to a threshold counts as past it, so 100 gives level 1. Beyond maxDistance
    // the lookup returns false and still writes a level, count - 1: here 2 - 1 = 1.
    uint32_t level;
  } cases[] = {{0, true, 0},   {99, true, 0},  {100, true, 1},  {250, true, 1},
               {400, true, 2}, {999, true, 2}, {1001, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    // 99 is no possible level, so a lookup that left the output unwritten would show.
    uint32_t level = 99;
    EXPECT_EQ(LodDistanceLookup(t, c.d, &level), c.inRange);
    EXPECT_EQ(level, c.level);
  }
  LODTable none;
  none.maxDistance = 10;
  uint32_t level = 99;
  // With no thresholds the out-of-range level stays 0 instead of wrapping below zero.
  EXPECT_FALSE(LodDistanceLookup(none, 11, &level));
  EXPECT_EQ(level, 0u);
}

// Every group's table: thresholds 100 and 400, nothing past 1000.
class FixedLodGroups final : public ILODGroupSet {
 public:
  virtual ~FixedLodGroups() = default;
  FixedLodGroups() {
    table.maxDistance = 1000;
    table.distances[0] = 100, table.distances[1] = 400;
    table.count = 2;
  }
  // Hands out the address of its own table, so this object must outlive the sets that use it; the
  // test declares it before its set.
  const LODTable* FindLODTable(const oSymbol&, float, bool) const override { return &table; }
  void VisitGroups(const std::function<void(const char*, float, const LODTable&)>&) const override {}
  LODTable table;
};

class GreebleCollectTest : public GreebleTest {
 protected:
  // Two views without planes (everything inside), eye at the origin.
  GreebleViewSet Views() {
    GreebleViewSet v;
    v.views.resize(2);
    return v;
  }
  // Counts what really landed in one view's batches, as a check independent of the number Collect
  // returns.
  uint32_t Instances(GreebleSet& set, uint32_t view) {
    uint32_t n = 0;
    set.Batcher().View(view)->ForEach([&](const ModelBatchPools::Batch& b) { n += b.entries; });
    return n;
  }
};

TEST_F(GreebleCollectTest, MaskedViewsGetNothingAndTheMergedTableChoosesBetweenMergedAndSingle) {
  omModel2Model* dish = Model(0.5f, 3, 1);
  omModel2Model* merged = Model(3, 1, 1);
  FixedLodGroups groups;
  GreebleSet set(&groups, &provider_, nullptr, nullptr);
  CombinedModel* m = set.CreateCombinedModel(*Def({{dish, 0, 0, 0, 0}, {dish, 2, 0, 0, 0}}, "Dishes", merged));
  EXPECT_STREQ(m->MergedName().Text(), "Dishes_CombinedModel");
  const GreebleViewSet views = Views();
  // Each collection below is preceded by PrepareViews with a higher first number, which starts the
  // batches afresh. The second round depends on this: it expects no batch for keys[0], which the
  // first round had filled.
  set.PrepareViews(ModelBatchFrameViews{1, {10, 20}});
  const uint8_t onlyFirst[2] = {1, 0};
  // The eye is at the origin, so z is nearly the distance: 50 is below the first threshold of 100,
  // 250 lies between 100 and 400, and 2000 is past the maximum of 1000.
  const float near[4] = {0, 0, 50, 0}, far[4] = {0, 0, 250, 0}, beyond[4] = {0, 0, 2000, 0};
  const float identity[4] = {0, 0, 0, 1};
  // Near (level 0 of the merged table): single greebles, in view 0 only.
  m->SetTransform(identity, near);
  EXPECT_EQ(m->Collect(views, onlyFirst, 0), 2u);
  EXPECT_EQ(Instances(set, 0), 2u);
  EXPECT_EQ(Instances(set, 1), 0u);
  // The minimum LOD raises single greebles' level (never past the last).
  set.PrepareViews(ModelBatchFrameViews{2, {10, 20}});
  const uint8_t both[2] = {1, 1};
  // Two dishes in two views make 4. The minimum of 7 is held to the dish's last level, 2, hence
  // the batch under keys[2].
  EXPECT_EQ(m->Collect(views, both, 7), 4u);
  const GreebleModelRecord* dishRecord = m->Entries()[0].record;
  ASSERT_NE(set.Batcher().View(0)->Find(dishRecord->keys[2]), nullptr);
  EXPECT_EQ(set.Batcher().View(0)->Find(dishRecord->keys[0]), nullptr);
  // Level 1 of the merged table draws the merged model once per view.
  set.PrepareViews(ModelBatchFrameViews{3, {10, 20}});
  m->SetTransform(identity, far);
  // One merged model in each of two views makes 2, where single dishes would have made 4.
  EXPECT_EQ(m->Collect(views, both, 0), 2u);
  EXPECT_NE(set.Batcher().View(1)->Find(m->MergedRecord()->keys[0]), nullptr);
  // Beyond the table's maximum distance nothing is added.
  set.PrepareViews(ModelBatchFrameViews{4, {10, 20}});
  m->SetTransform(identity, beyond);
  EXPECT_EQ(m->Collect(views, both, 0), 0u);
}

TEST_F(GreebleCollectTest, The33rdGreebleOfOneBatchOpensASecondChunk) {
  omModel2Model* vent = Model(0.25f, 1, 1);
  GreebleDef* def = Def({{vent, 0, 0, 0, 0}});
  // 33 placements of one model, a metre apart along x.
  auto* many = New<GreeblePlacement>(33);
  for (uint32_t i = 0; i < 33; ++i) many[i].model = vent, many[i].position[0] = static_cast<float>(i);
  // Replaces the one placement Def laid out; the count must change with the pointer.
  def->placements = many;
  def->placementCount = 33;
  GreebleSet set(nullptr, &provider_, nullptr, nullptr);
  CombinedModel* m = set.CreateCombinedModel(*def);
  GreebleViewSet views;
  views.views.resize(1);
  const uint8_t mask[1] = {1};
  const float identity[4] = {0, 0, 0, 1}, at[4] = {0, 0, 50, 0};
  m->SetTransform(identity, at);
  set.PrepareViews(ModelBatchFrameViews{1, {7}});
  ASSERT_EQ(m->Collect(views, mask, 0), 33u);
  const ModelBatchPools::Batch* batch = set.Batcher().View(0)->Find(m->Entries()[0].record->keys[0]);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->entries, 33u);
  ASSERT_NE(batch->first->next, nullptr);
  // A chunk holds 32 entries, so the 33rd opens the next one while both stay in the same batch.
  EXPECT_EQ(batch->first->count, 32u);
  EXPECT_EQ(batch->last->count, 1u);
  float x;
  std::memcpy(&x, &batch->last->entries[0].words[0], 4);
  // The last entry is placement 32, at x = 32, so the order of placements carries over from one
  // chunk to the next.
  EXPECT_EQ(x, 32.0f);
}

TEST_F(GreebleCollectTest, DifferentPaintObjectsGoToDifferentBatchesInTheMerge) {
  omModel2Model* dish = Model(0.5f, 1, 1);
  // Both hold 0: paint objects are told apart by address, not by value.
  static const int kPaintA = 0, kPaintB = 0;
  GreebleSet a(nullptr, &provider_, &kPaintA, nullptr), b(nullptr, &provider_, &kPaintA, nullptr);
  GreebleSet c(nullptr, &provider_, &kPaintB, nullptr);
  GreebleViewSet views;
  views.views.resize(1);
  const uint8_t mask[1] = {1};
  const float identity[4] = {0, 0, 0, 1}, at[4] = {0, 0, 50, 0};
  std::vector<ModelBatchProducerItem> items;
  for (GreebleSet* s : {&a, &b, &c}) {
    CombinedModel* m = s->CreateCombinedModel(*Def({{dish, 0, 0, 0, 0}}));
    m->SetTransform(identity, at);
    s->PrepareViews(ModelBatchFrameViews{5, {1}});
    ASSERT_EQ(m->Collect(views, mask, 0), 1u);
  }
  // Rigs a and b share the model and its (empty) materials: one batch; c's
  // paint object makes a second.
  ModelBatcher frame;
  // The number 5 and view id 1 match what each set prepared above.
  ModelBatchFrameViews frameViews{5, {1}};
  // Named locals, because the job is given their addresses and reads them in Run.
  const ModelBatchProducerItem ia = a.Batcher().AsItem(), ib = b.Batcher().AsItem(), ic = c.Batcher().AsItem();
  CombineModelBatchersJob job{&frameViews, {&ia, &ib, &ic}, &frame, nullptr};
  EXPECT_EQ(job.Run(), 3u);
  EXPECT_EQ(frame.View(0)->BatchCount(), 2u);
}

}  // namespace
