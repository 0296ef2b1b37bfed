// Light selection: which entries each view's culling keeps and the packed
// records it writes, the three sorts, and the purges that free unheld
// entries.
#include "game/lighting/light_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Exercises light selection in three stages: culling entry lists into packed records, sorting, and
// purging unheld entries. The cull tests fill lists of entries, set up a LightCullView and a
// squared distance limit, and compare the output arrays with expected counts, expected words or a
// second way of culling. The sort tests check the order and also that the data stays intact. In
// the purge tests, destructors append ids to a shared vector, which gives the order of
// destruction. OwnedList deletes its entries for the cull tests, whereas the purge tests use a
// bare oArray because the purge does the deleting.
template <typename T>
struct OwnedList {
  oArray<T*> list;
  ~OwnedList() {
    for (T* entry : list) delete entry;
  }
  T* Add() {
    T* entry = new T();
    list.Append(entry);
    return entry;
  }
};

// Takes the head that point, spot and beam entries share, so one helper places all three. The
// fourth position component keeps its value.
void PlaceLight(PointLightHead* light, float x, float y, float z) {
  light->position[0] = x;
  light->position[1] = y;
  light->position[2] = z;
}

// --- Culling -----------------------------------------------------------------------------------

// Culling several views in one walk gives each view exactly what its own
// culling gives: six views (two groups of four) with their own cameras,
// limits and light-list flags, over lights enabled or not, range-limited or
// not, held by a shadow slot or not, from a first index on. A NaN position
// is dropped by both.
TEST(LightCullingTest, CullingManyViewsAtOnceMatchesEachViewsOwnCulling) {
  // The fixed seed lets a failing run be repeated with the same lights and cameras.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  OwnedList<PointLightEntry> points;
  OwnedList<SpotLightEntry> spots;
  for (int i = 0; i < 200; ++i) {
    PointLightEntry* point = points.Add();
    SpotLightEntry* spot = spots.Add();
    for (PointLightHead* light : {static_cast<PointLightHead*>(point), static_cast<PointLightHead*>(spot)}) {
      PlaceLight(light, coordinate(random), coordinate(random), coordinate(random));
      light->colour[0] = coordinate(random);
      // The steps 7, 5 and 11 have no common factor, so the flags also meet in pairs: light 35 is
      // disabled and not range-limited, and spot 77 is disabled and holds a shadow slot.
      light->enabled = i % 7 != 0;
      light->rangeLimited = i % 5 != 0;
    }
    spot->hasShadowSlot = i % 11 == 0;
    spot->outerAngle = 0.5f + 0.001f * static_cast<float>(i);
  }
  points.list[3]->position[1] = std::nanf("");
  LightCullView views[6];
  float limits[6];
  for (int v = 0; v < 6; ++v) {
    for (float& c : views[v].cameraPosition) c = coordinate(random);
    // Limits are squared distances that grow with the view: view 0 gets 7500, about 87 m, and view
    // 2 gets 22500, which is 150 m.
    limits[v] = 150.0f * 150.0f * static_cast<float>(v + 1) / 3.0f;
  }
  // Clears the light-list flag, so this view must come out empty in the middle of a group whose
  // other views are filled.
  views[2].lightingFlags = 0;
  // With no finite limit, distance stops mattering and this view should keep more points than view
  // 0, which is checked at the end.
  limits[5] = std::numeric_limits<float>::infinity();
  oArray<PackedPointLight> manyPoints[6], onePoints[6];
  oArray<PackedSpotLight> manySpots[6], oneSpots[6];
  oArray<PackedPointLight>* pointOuts[6];
  oArray<PackedSpotLight>* spotOuts[6];
  for (int v = 0; v < 6; ++v) {
    pointOuts[v] = &manyPoints[v];
    spotOuts[v] = &manySpots[v];
    manyPoints[v].Append(PackedPointLight{});  // stale records are emptied
  }
  CullPointLightsForViews(limits, points.list, pointOuts, 4, views, 6);
  CullSpotLightsForViews(limits, spots.list, spotOuts, 4, views, 6);
  uint32_t kept = 0;
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    CullPointLights(limits[v], points.list, &onePoints[v], 4, views[v]);
    CullSpotLights(limits[v], spots.list, &oneSpots[v], 4, views[v]);
    // The counts have to match before the memcmp below, which takes its length from the
    // single-view array and would otherwise read past a shorter one.
    ASSERT_EQ(manyPoints[v].Count(), onePoints[v].Count());
    ASSERT_EQ(manySpots[v].Count(), oneSpots[v].Count());
    // Comparing bytes demands the same records in the same order with identical bits, so the two
    // paths may not differ even in rounding.
    EXPECT_EQ(std::memcmp(manyPoints[v].Data(), onePoints[v].Data(), onePoints[v].Count() * sizeof(PackedPointLight)),
              0);
    EXPECT_EQ(std::memcmp(manySpots[v].Data(), oneSpots[v].Data(), oneSpots[v].Count() * sizeof(PackedSpotLight)), 0);
    kept += onePoints[v].Count() + oneSpots[v].Count();
  }
  EXPECT_TRUE(manyPoints[2].IsEmpty()) << "a view without light lists";
  EXPECT_GT(manyPoints[5].Count(), manyPoints[0].Count()) << "the limits differ per view";
  // Guards against an empty success: if both paths dropped everything, all the comparisons above
  // would still pass.
  EXPECT_GT(kept, 0u);
}

TEST(LightCullingTest, KeepsEnabledLightsInsideTheSquaredLimitOrNotRangeLimited) {
  struct Case {
    const char* name;
    float distance;  // from the camera at the origin, along x
    uint8_t rangeLimited;
    uint8_t enabled;
    bool kept;
  } cases[] = {
      {"inside the limit", 9.0f, 1, 1, true},   {"exactly at the limit is dropped", 10.0f, 1, 1, false},
      {"beyond the limit", 50.0f, 1, 1, false}, {"not range-limited: kept at any distance", 1.0e6f, 0, 1, true},
      {"disabled", 1.0f, 1, 0, false},          {"disabled and not range-limited", 1.0f, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedList<PointLightEntry> points;
    OwnedList<SpotLightEntry> spots;
    OwnedList<BeamLightEntry> beams;
    // One entry of each kind goes through the same case, since the enabled and range rules are
    // common to all three culls.
    PointLightHead* heads[] = {points.Add(), spots.Add(), beams.Add()};
    for (PointLightHead* light : heads) {
      PlaceLight(light, c.distance, 0.0f, 0.0f);
      light->rangeLimited = c.rangeLimited;
      light->enabled = c.enabled;
    }
    // A zero-length beam measures to its start.
    std::copy(beams.list[0]->position, beams.list[0]->position + 4, beams.list[0]->end);
    oArray<PackedPointLight> pointOut;
    oArray<PackedSpotLight> spotOut;
    oArray<PackedBeamLight> beamOut;
    // A default view has its camera at the origin and the light-list flag set.
    const LightCullView view;
    // The limit is squared, so 100 means 10 m. A light at 9 m measures 81 and stays; one at 10 m
    // measures exactly 100 and goes, so the comparison is strict.
    CullPointLights(100.0f, points.list, &pointOut, 0, view);
    CullSpotLights(100.0f, spots.list, &spotOut, 0, view);
    CullBeamLights(100.0f, beams.list, &beamOut, 0, view);
    EXPECT_EQ(pointOut.Count(), c.kept ? 1u : 0u);
    EXPECT_EQ(spotOut.Count(), c.kept ? 1u : 0u);
    EXPECT_EQ(beamOut.Count(), c.kept ? 1u : 0u);
  }
}

TEST(LightCullingTest, AViewWithoutTheLightListFlagGetsEmptyArraysEvenWhenTheyHeldRecords) {
  OwnedList<PointLightEntry> points;
  OwnedList<SpotLightEntry> spots;
  OwnedList<BeamLightEntry> beams;
  points.Add();
  spots.Add();
  beams.Add();
  oArray<PackedPointLight> pointOut;
  oArray<PackedSpotLight> spotOut;
  oArray<PackedBeamLight> beamOut;
  LightCullView view;
  CullPointLights(100.0f, points.list, &pointOut, 0, view);
  CullSpotLights(100.0f, spots.list, &spotOut, 0, view);
  CullBeamLights(100.0f, beams.list, &beamOut, 0, view);
  // Proves that the arrays really hold records before the flag is cleared; without this the zero
  // counts below could pass trivially.
  ASSERT_EQ(pointOut.Count() + spotOut.Count() + beamOut.Count(), 3u);
  // Every bit except bit 0 is set, so the empty results depend on that bit alone.
  view.lightingFlags = 0xFFFFFFFEu;
  CullPointLights(100.0f, points.list, &pointOut, 0, view);
  CullSpotLights(100.0f, spots.list, &spotOut, 0, view);
  CullBeamLights(100.0f, beams.list, &beamOut, 0, view);
  EXPECT_EQ(pointOut.Count(), 0u);
  EXPECT_EQ(spotOut.Count(), 0u);
  EXPECT_EQ(beamOut.Count(), 0u);
}

TEST(LightCullingTest, StartsAtTheFirstIndexAndKeepsListOrderAndMeasuresFromTheCamera) {
  OwnedList<PointLightEntry> points;
  for (int i = 0; i < 5; ++i) PlaceLight(points.Add(), 100.0f + float(i), 0.0f, 0.0f);
  points.list[3]->enabled = 0;
  LightCullView view;
  // From here light i is i metres away. Measured from the origin, the squared distances would be
  // 10000 or more and both limits would drop every light.
  view.cameraPosition[0] = 100.0f;
  oArray<PackedPointLight> out;
  // Lights 1, 2 and 4 are enabled (at 1, 2 and 4 m: squared 1, 4 and 16);
  // the limit 10 drops the last, 20 keeps all three in list order.
  CullPointLights(10.0f, points.list, &out, 1, view);
  // Light 0 sits exactly on the camera and is still missing, because the walk begins at index 1.
  ASSERT_EQ(out.Count(), 2u);
  CullPointLights(20.0f, points.list, &out, 1, view);
  // The array came in with two records from the previous cull, so a count of 3 also shows that
  // they were replaced and not added to.
  ASSERT_EQ(out.Count(), 3u);
  EXPECT_EQ(out[0].words[0], 101.0f);
  EXPECT_EQ(out[1].words[0], 102.0f);
  EXPECT_EQ(out[2].words[0], 104.0f);
}

TEST(LightCullingTest, WritesThePackedRecords) {
  OwnedList<PointLightEntry> points;
  PointLightEntry* point = points.Add();
  PlaceLight(point, 1.0f, 2.0f, 3.0f);
  const float colour[4] = {0.5f, 0.25f, 2.0f, 1.0f};
  std::copy(colour, colour + 4, point->colour);
  point->range = 40.0f;
  point->falloff = 0.75f;
  oArray<PackedPointLight> pointOut;
  // The limit is far above the distances used here, so culling cannot interfere with the check of
  // the record's contents.
  CullPointLights(1.0e9f, points.list, &pointOut, 0, LightCullView());
  ASSERT_EQ(pointOut.Count(), 1u);
  // Position takes words 0 to 2, the first three colour components words 3 to 5, then falloff and
  // range. The fourth colour component is not stored.
  const float pointWords[8] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 2.0f, 0.75f, 40.0f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pointOut[0].words[i], pointWords[i]) << "point word " << i;

  // A spot with cone length factor 2 and a 90 degree cone: k = 2, its
  // record sits 2 m behind the light along its direction, range grows by
  // k and the colour by (k + 1)^2 = 9.
  OwnedList<SpotLightEntry> spots;
  SpotLightEntry* spot = spots.Add();
  PlaceLight(spot, 10.0f, 0.0f, 0.0f);
  std::copy(colour, colour + 4, spot->colour);
  spot->direction[0] = 0.0f;
  spot->direction[1] = 0.0f;
  spot->direction[2] = 1.0f;
  spot->range = 30.0f;
  spot->falloff = 0.5f;
  // With the 90 degree outer angle this is 1 / tan(45 degrees), which is 1.
  spot->params.s = 1.0f / std::tan(spot->outerAngle / 2.0f);
  spot->params.f = 2.0f;
  spot->params.UpdateRange();
  oArray<PackedSpotLight> spotOut;
  CullSpotLights(1.0e9f, spots.list, &spotOut, 0, LightCullView());
  ASSERT_EQ(spotOut.Count(), 1u);
  const float* s = spotOut[0].words;
  EXPECT_FLOAT_EQ(s[0], 10.0f);
  // The light is at z = 0 and points along +z, so 2 m behind it is z = -2, and x stays at 10.
  EXPECT_FLOAT_EQ(s[2], -2.0f);
  // Colour is scaled by 9: 0.5 becomes 4.5 here and 2.0 becomes 18 in word 5.
  EXPECT_FLOAT_EQ(s[3], 4.5f);
  EXPECT_FLOAT_EQ(s[5], 18.0f);
  EXPECT_FLOAT_EQ(s[6], 0.5f);
  EXPECT_FLOAT_EQ(s[7], 2.0f);
  // Range 30 plus the 2 m by which the record was moved back, so the far end of the light stays
  // where it was.
  EXPECT_FLOAT_EQ(s[8], 32.0f);
  EXPECT_FLOAT_EQ(s[11], 1.0f);
  // 0.7853982 is 45 degrees, half the outer angle. The sine is widened by 1.0825, giving about
  // 0.765, while the cosine in the next word is left as it is.
  EXPECT_FLOAT_EQ(s[12], std::sin(0.7853982f) * 1.0825f);
  EXPECT_FLOAT_EQ(s[13], std::cos(0.7853982f));
  EXPECT_FLOAT_EQ(s[14], 1.0f / std::cos(0.3926991f));

  OwnedList<BeamLightEntry> beams;
  BeamLightEntry* beam = beams.Add();
  PlaceLight(beam, 1.0f, 1.0f, 1.0f);
  beam->end[0] = 5.0f;
  std::copy(colour, colour + 4, beam->colour);
  beam->range = 12.0f;
  beam->falloff = 0.25f;
  beam->extra[0] = 7.0f;
  beam->extra[1] = 8.0f;
  oArray<PackedBeamLight> beamOut;
  CullBeamLights(1.0e9f, beams.list, &beamOut, 0, LightCullView());
  ASSERT_EQ(beamOut.Count(), 1u);
  // Words 0 to 2 are the start, 3 to 5 the end with its y and z left at 0, and 6 to 8 the colour.
  // Falloff and range follow in words 12 and 13, and the two extra values close the record.
  const float beamWords[19] = {1.0f, 1.0f, 1.0f,  5.0f,  0.0f,    0.0f, 0.5f,       0.25f, 2.0f, 1.0f,
                               0.0f, 0.0f, 0.25f, 12.0f, 1.0825f, 0.0f, 1.4142135f, 7.0f,  8.0f};
  for (int i = 0; i < 19; ++i) EXPECT_NEAR(beamOut[0].words[i], beamWords[i], 1e-6f) << "beam word " << i;
}

TEST(LightCullingTest, SpotsHoldingAShadowSlotAreLeftOut) {
  OwnedList<SpotLightEntry> spots;
  spots.Add();
  // This spot differs from the first by the slot flag alone, so the count of 1 can only come from
  // that flag.
  spots.Add()->hasShadowSlot = 1;
  oArray<PackedSpotLight> out;
  CullSpotLights(1.0e9f, spots.list, &out, 0, LightCullView());
  EXPECT_EQ(out.Count(), 1u);
}

TEST(LightCullingTest, BeamsMeasureToTheNearestPointOfTheirSegment) {
  struct Case {
    const char* name;
    float camera[3];
    bool kept;  // limit 4: within 2 m of the segment from (0,0,0) to (10,0,0)
  } cases[] = {
      {"beside the middle", {5.0f, 1.5f, 0.0f}, true},
      {"far beside the middle", {5.0f, 3.0f, 0.0f}, false},
      {"past the end, clamped to it", {11.5f, 0.0f, 0.0f}, true},
      {"before the start, clamped to it", {-2.5f, 0.0f, 0.0f}, false},
  };
  OwnedList<BeamLightEntry> beams;
  // The start stays at the origin, so setting one component lays the segment along x from 0 to 10.
  beams.Add()->end[0] = 10.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightCullView view;
    std::copy(c.camera, c.camera + 3, view.cameraPosition);
    oArray<PackedBeamLight> out;
    // From (5, 1.5, 0) the nearest point is (5, 0, 0), squared distance 2.25, kept; from (5, 3, 0)
    // it is 9, dropped. 11.5 clamps to the end for 2.25 and -2.5 to the start for 6.25. Without
    // the clamp, the last two cameras would lie on the beam's line and measure 0.
    CullBeamLights(4.0f, beams.list, &out, 0, view);
    EXPECT_EQ(out.Count(), c.kept ? 1u : 0u);
  }
}

// --- Sorts --------------------------------------------------------------------------------------

TEST(LightSortTest, SortLightRecordsOrdersByKeyAndCarriesTheOtherWords) {
  for (uint32_t count : {0u, 1u, 7u, 15u, 16u, 17u, 100u, 513u}) {
    SCOPED_TRACE(count);
    std::mt19937 random(count);
    std::vector<LightSortRecord> records(count);
    for (uint32_t i = 0; i < count; ++i) {
      // Few distinct keys, so runs of equal keys are sorted too.
      const float key = float(random() % 23) - 11.0f;
      // Word 0 is the record's index and word 2 its complement, so a sort that moved a record in
      // pieces would leave a mismatch.
      records[i] = {&records, key, {i, uint32_t(key * 3.0f), ~i}};
    }
    SortLightRecords(records.data(), records.data() + count);
    // Starting at 1 makes counts 0 and 1 compare nothing. Equal keys may stand in either order.
    for (uint32_t i = 1; i < count; ++i) EXPECT_LE(records[i - 1].key, records[i].key);
    std::vector<bool> seen(count, false);
    for (const LightSortRecord& r : records) {
      // Must hold before the word is used as an index into seen.
      ASSERT_LT(r.words[0], count);
      seen[r.words[0]] = true;
      EXPECT_EQ(r.words[1], uint32_t(r.key * 3.0f));
      EXPECT_EQ(r.words[2], ~r.words[0]);
    }
    // There are as many records as indices, so finding every index means that none was lost or
    // duplicated.
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
  }
}

// SortByPriority is used here on a type that has nothing but the priority field it orders by.
struct Prioritised {
  uint32_t priority;
};
struct SortedStar {
  float sortKey;
};

TEST(LightSortTest, SortByPriorityPutsHigherFirstAndNullPointersLast) {
  for (uint32_t count : {3u, 15u, 16u, 40u, 300u}) {
    SCOPED_TRACE(count);
    std::mt19937 random(count * 7u);
    // Sized in full up front, so the addresses collected below stay valid.
    std::vector<Prioritised> objects(count);
    std::vector<Prioritised*> pointers;
    uint32_t nulls = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Priorities compare unsigned: 0xFFFFFFFF is the highest.
      objects[i].priority = i % 5 == 0 ? 0xFFFFFFFFu : random() % 9;
      pointers.push_back(&objects[i]);
      // Adds a null after objects 1, 4, 7 and so on: a count of 3 gives 4 pointers with 1 null,
      // and 15 gives 20 with 5.
      if (i % 3 == 1) {
        pointers.push_back(nullptr);
        ++nulls;
      }
    }
    // Scatters the nulls, so the sort has to gather them at the end itself.
    std::shuffle(pointers.begin(), pointers.end(), random);
    SortByPriority(pointers.data(), pointers.data() + pointers.size());
    const size_t live = pointers.size() - nulls;
    for (size_t i = 0; i < pointers.size(); ++i) {
      if (i < live) {
        // Stops the test before the priority comparison below would read through a null pointer.
        ASSERT_NE(pointers[i], nullptr) << i;
        if (i > 0) {
          EXPECT_GE(pointers[i - 1]->priority, pointers[i]->priority);
        }
      } else {
        EXPECT_EQ(pointers[i], nullptr) << i;
      }
    }
  }
}

TEST(LightSortTest, SortStarLightsPutsHigherKeysFirst) {
  for (uint32_t count : {2u, 16u, 64u}) {
    SCOPED_TRACE(count);
    std::vector<SortedStar> stars(count);
    std::vector<SortedStar*> pointers;
    for (uint32_t i = 0; i < count; ++i) {
      // The keys run 0, 2, 4, 0.5 and so on, out of order from the second star on. There are just
      // 11 distinct values, so the counts 16 and 64 include equal keys.
      stars[i].sortKey = float((i * 37u) % 11u) * 0.5f;
      pointers.push_back(&stars[i]);
    }
    SortStarLights(pointers.data(), pointers.data() + count);
    for (uint32_t i = 1; i < count; ++i) EXPECT_GE(pointers[i - 1]->sortKey, pointers[i]->sortKey);
  }
}

// --- Purges -------------------------------------------------------------------------------------

struct CountedLight final : LightEntry {
  CountedLight(int lightId, std::vector<int>* destroyedIds) : id(lightId), destroyed(destroyedIds) {}
  // The purge's deletes become visible through this id. The vector has to outlive the entries,
  // which is why the tests declare it first.
  ~CountedLight() override { destroyed->push_back(id); }
  // Adds up the steps, so a second update in one purge would show as 0.5 instead of 0.25.
  void Update(float dt) { updated += dt; }
  int id;
  std::vector<int>* destroyed;
  float updated = 0.0f;
};

TEST(LightPurgeTest, FreesOnlyUnheldEntriesAndFillsTheirSlotsFromTheEnd) {
  std::vector<int> destroyed;
  oArray<CountedLight*> list;
  for (int i = 0; i < 6; ++i) list.Append(new CountedLight(i, &destroyed));
  LightHandle<CountedLight> held(list[1]);
  // A count of 1 means that nobody but the list refers to the entry, so 2 keeps it. Setting it
  // back to 1 below lets the next purge free it.
  list[4]->refCount = 2;  // referenced elsewhere
  LightHandle<CountedLight> released(list[2]);
  // Releasing the handle does not delete the entry by itself: id 2 appears in the destroyed list
  // after 0 and 5, in the course of the purge.
  released.Reset();
  // Entries 0, 2, 3 and 5 are unheld. 0 is replaced by 5, which is itself
  // examined and freed, then by 4 (kept); 2 is replaced by 3 (freed) and the
  // list ends.
  PurgeDirectionalLights(list, 0.25f);
  EXPECT_EQ(destroyed, (std::vector<int>{0, 5, 2, 3}));
  ASSERT_EQ(list.Count(), 2u);
  // Filling slots from the end changes the order, so entry 4 now comes before entry 1 and an index
  // kept from before a purge may mean another light.
  EXPECT_EQ(list[0]->id, 4);
  EXPECT_EQ(list[1]->id, 1);
  // Each survivor ran its update once.
  EXPECT_EQ(list[0]->updated, 0.25f);
  EXPECT_EQ(list[1]->updated, 0.25f);

  // A released handle frees the entry at the next purge.
  held.Reset();
  list[0]->refCount = 1;
  PurgeLightList(list);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(destroyed.size(), 6u);
}

// A star light fixture: two counted sub-lights and a hold count.
struct PurgedStar {
  PurgedStar(int starId, std::vector<int>* destroyedIds) : id(starId), destroyed(destroyedIds) {
    // Sub-light ids are ten times the star's id, plus 0 or 1, so star 3 owns 30 and 31.
    subLights[0] = new CountedLight(starId * 10, destroyedIds);
    subLights[1] = new CountedLight(starId * 10 + 1, destroyedIds);
  }
  // Leaves the sub-lights alone: the purge frees them before it destroys the star, and a star
  // deleted by hand needs them deleted separately.
  ~PurgedStar() { destroyed->push_back(id); }
  void Update(float dt) { updated += dt; }
  int id;
  std::vector<int>* destroyed;
  CountedLight* subLights[2];
  uint8_t finished = 0;
  // Starts with one hold, the one that the purge gives up when the star leaves the array.
  int32_t holdCount = 1;
  float updated = 0.0f;
};

TEST(LightPurgeTest, StarLightsGoOnceBothSubLightsAreUnheldAndTheirHoldEnds) {
  std::vector<int> destroyed;
  oArray<PurgedStar*> stars;
  for (int i = 1; i <= 3; ++i) stars.Append(new PurgedStar(i, &destroyed));
  // Star 1 keeps one sub-light held; star 2 is held twice (hold count 2);
  // star 3 is free.
  LightHandle<CountedLight> sub(stars[0]->subLights[1]);
  stars[1]->holdCount = 2;
  // The purge removes star 2 from the array without destroying it, so this pointer is needed to
  // inspect and delete it afterwards.
  PurgedStar* second = stars[1];
  PurgeStarLights(stars, 0.5f);
  // Star 3 is destroyed with both sub-lights; star 2 leaves the array but
  // lives on while its other hold lasts.
  EXPECT_EQ(destroyed, (std::vector<int>{30, 31, 3}));
  ASSERT_EQ(stars.Count(), 1u);
  EXPECT_EQ(stars[0]->id, 1);
  EXPECT_EQ(stars[0]->finished, 0);
  EXPECT_EQ(stars[0]->updated, 0.5f);
  // A star that stays passes the time step on to both sub-lights, the unheld one included.
  EXPECT_EQ(stars[0]->subLights[0]->updated, 0.5f);
  EXPECT_EQ(stars[0]->subLights[1]->updated, 0.5f);
  EXPECT_EQ(second->finished, 1);
  // The purge gave up one of the two holds, 2 to 1, and marked the star finished; it was not
  // updated on its way out.
  EXPECT_EQ(second->holdCount, 1);
  EXPECT_EQ(second->updated, 0.0f);
  // The purge no longer knows this star, so the test frees it, sub-lights first because the star's
  // destructor does not.
  delete second->subLights[0];
  delete second->subLights[1];
  delete second;

  sub.Reset();
  PurgeStarLightsWithoutUpdate(stars);
  EXPECT_EQ(stars.Count(), 0u);
  // The hand-deleted star 2 is also in the vector, so the last id is checked: star 1 is destroyed
  // after its own sub-lights.
  EXPECT_EQ(destroyed.back(), 1);
}

TEST(LightEntryTest, APointLightFilledFromADescriptionDrawsItsIntensityInTheVariation) {
  const PointLightDescription description{0.5f, 1.0f, 0.25f, 0.0f, 4.0f, 30.0f, 0.6f, 0.0f, 0.0f, 1.0f, 2.0f};
  struct Case {
    float uniform;
    // The description's intensity 4 may fall by 1 or rise by 2, its last two values, so the draw
    // covers 3 to 6 as 3 + 3 * uniform: 0.5 gives 4.5.
    float intensity;
  } cases[] = {{0.0f, 3.0f}, {0.5f, 4.5f}, {1.0f, 6.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uniform);
    PointLightEntry light;
    light.Fill(description, c.uniform);
    EXPECT_FLOAT_EQ(light.colour[0], 0.5f * c.intensity);
    EXPECT_FLOAT_EQ(light.colour[1], c.intensity);
    EXPECT_FLOAT_EQ(light.colour[2], 0.25f * c.intensity);
    // The fourth component stays at 1 whatever the intensity; the scaling covers the first three.
    EXPECT_EQ(light.colour[3], 1.0f);
    EXPECT_EQ(light.range, 30.0f);
    EXPECT_EQ(light.falloff, 0.6f);
  }
}

}  // namespace
