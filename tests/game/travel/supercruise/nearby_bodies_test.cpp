// The sorted list of nearby bodies: rings and belts left out, names and
// values taken, "Unknown" kept, and the sort (stable in small ranges,
// ordered in large ones).
#include "game/travel/supercruise/nearby_bodies.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

using namespace supercruise;

TEST(NearbyBodiesTest, RingsAndBeltsAreLeftOutAndNamesAndValuesTaken) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->name = "Sol";
  star->temperature = 5772.0f;
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  planet->values[0] = 288.0;
  body_factory::MakeRing(kBodyRing, nullptr, planet, &system, 1e7, 2e7, 1e3, Orbit());
  body_factory::MakeRing(kBodyBelt, nullptr, star, &system, 1e11, 2e11, 1e6, Orbit());
  body_factory::MakeStation(nullptr, planet, &system)->name = "Piazzi Station";
  system.Link();
  std::vector<NearbyBody> list;
  // Into an empty list, and over the last frame's entries turned round,
  // one too many: nothing of them is left.
  for (const bool reused : {false, true}) {
    SCOPED_TRACE(reused ? "over the last entries" : "into an empty list");
    if (reused) {
      std::swap(list.front(), list.back());
      list.emplace_back();
      list[0].valueKind = 7;
    }
    CollectNearbyBodies(system, {3.0, 4.0, 0.0}, &list);
    ASSERT_EQ(list.size(), 3u);
    // All at the centre: equal distances keep body-table order.
    EXPECT_STREQ(list[0].name.Text(), "Sol");
    EXPECT_EQ(list[0].valueKind, 0);
    EXPECT_EQ(list[0].value, 5772.0f);
    EXPECT_STREQ(list[1].name.Text(), "Unknown");
    EXPECT_EQ(list[1].valueKind, 1);
    EXPECT_EQ(list[1].value, 288.0f);
    EXPECT_STREQ(list[2].name.Text(), "Piazzi Station");
    EXPECT_EQ(list[2].valueKind, -1);
    EXPECT_EQ(list[2].value, 0.0f);
    EXPECT_EQ(list[2].distance, 5.0f);
  }

  StarSystem rings(nullptr, SystemRequestRef(), 0);
  body_factory::MakeRing(kBodyBelt, nullptr, nullptr, &rings, 1e11, 2e11, 1e6, Orbit());
  rings.Link();
  CollectNearbyBodies(rings, {0.0, 0.0, 0.0}, &list);
  EXPECT_TRUE(list.empty()) << "only rings and belts";
}

TEST(NearbyBodiesTest, TheSortOrdersLargeListsAndKeepsSmallRangesStable) {
  std::vector<NearbyBody> small;
  const float distances[] = {5, 1, 3, 1, 2, 3};
  for (int i = 0; i < 6; ++i) {
    NearbyBody b;
    b.distance = distances[i];
    b.value = static_cast<float>(i);
    small.push_back(b);
  }
  SortNearbyBodies(&small);
  const float order[] = {1, 3, 4, 2, 5, 0};  // the values, i.e. the original places
  for (int i = 0; i < 6; ++i) EXPECT_EQ(small[i].value, order[i]) << i;

  std::mt19937 random(7);
  for (const size_t n : {15u, 16u, 17u, 100u, 512u}) {
    SCOPED_TRACE(n);
    std::vector<NearbyBody> list(n);
    for (NearbyBody& b : list) b.distance = static_cast<float>(random() % 50);
    SortNearbyBodies(&list);
    for (size_t i = 1; i < n; ++i) ASSERT_LE(list[i - 1].distance, list[i].distance) << i;
  }

  // Every entry moves whole: its name and value stay with its distance, and
  // each one is there once.
  for (const size_t n : {17u, 512u}) {
    SCOPED_TRACE(n);
    std::vector<NearbyBody> list(n);
    for (size_t i = 0; i < n; ++i) {
      list[i].distance = static_cast<float>(random() % 40);
      list[i].value = list[i].distance * 1000.0f + static_cast<float>(i);
      list[i].name = oStringA(("B" + std::to_string(i)).c_str());
    }
    SortNearbyBodies(&list);
    std::vector<bool> seen(n, false);
    for (size_t i = 0; i < n; ++i) {
      const auto place = static_cast<size_t>(list[i].value - list[i].distance * 1000.0f);
      ASSERT_LT(place, n) << i;
      EXPECT_FALSE(seen[place]) << place;
      seen[place] = true;
      EXPECT_EQ(std::string(list[i].name.Text()), "B" + std::to_string(place)) << i;
      if (i > 0) {
        EXPECT_LE(list[i - 1].distance, list[i].distance) << i;
      }
    }
  }
}

}  // namespace
