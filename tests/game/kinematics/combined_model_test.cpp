// Greeble definitions and combined models over definitions laid out by
// hand in the resource arena: the checks, grouping by model, skipped
// placements, orientations, bounds, spinners, LOD keys and shared records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "game/kinematics/combined_model.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class GreebleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    MaterialBinding::RunRebuildList(nullptr);
  }
  void TearDown() override {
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

  MaterialBindingProvider provider_;
};

TEST_F(GreebleTest, PlacementsGroupByModelWithTheirOrientationsBoundsAndSpinners) {
  omModel2Model* dish = Model(0.5f, 1, 2);
  omModel2Model* vent = Model(0.25f, 3, 1);
  const float quarter = 3.14159265f / 2;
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
  const float* q1 = m->Entries()[1].instances[0].orientation;
  EXPECT_NEAR(q1[2], std::sin(quarter / 2), 1e-6f);
  EXPECT_NEAR(q1[3], std::cos(quarter / 2), 1e-6f);
  ASSERT_EQ(m->Spinners().size(), 1u);
  // Bounds: dish centres at x = 1 and -3 (radius 0.5), the vent's centre
  // turned onto y at (4, 1) (radius 0.25).
  const float* b = m->Bounds();
  for (float x : {1.0f, -3.0f}) EXPECT_LE(std::fabs(x - b[1]) + 0.5f, b[0] + 1e-4f);
  EXPECT_LE(std::hypot(4 - b[1], 1 - b[2]) + 0.25f, b[0] + 1e-4f);

  // One LOD level: six keys of level 0; three levels: 0, 1, 2, 2, 2, 2.
  const GreebleModelRecord* dishRecord = m->Entries()[0].record;
  const GreebleModelRecord* ventRecord = m->Entries()[1].record;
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
  static const int kPaint = 0;
  set.SetPaintObject(&kPaint);
  EXPECT_EQ(a->Entries()[0].record->keys[3].drawValue, reinterpret_cast<uintptr_t>(&kPaint));
}

TEST_F(GreebleTest, DefinitionsThatReachOutsideTheirBlockAreRefused) {
  ResourceArena* arena = ResourceArena::Get();
  omModel2Model* dish = Model(0.5f, 1, 1);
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
    std::memset(block, 0, 128);
    const uint32_t def[5] = {base + c.groupAt, 0, base + 20, c.placementCount, base + 64};
    std::memcpy(block, def, 20);
    const uint32_t model = c.badModel ? base + 120 : arena->OffsetOf(dish);
    std::memcpy(block + 20, &model, 4);
    const uint32_t list[2] = {base + 72, c.distanceCount};
    std::memcpy(block + 64, list, 8);
    std::memcpy(block + 100, "Vents", 6);
    if (c.groupAt == 124) std::memset(block + 124, 'x', 4);
    std::string error;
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
