// The sorted list of nearby bodies: rings and belts left out, names and
// values taken, "Unknown" kept, and the sort (stable in small ranges,
// ordered in large ones).
#include "game/travel/supercruise/nearby_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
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
      list[1].name = "Anhinga";  // as long as "Unknown"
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

// The list as the bodies in table order sorted by SortNearbyBodies: the
// order a ship flying through the system must see every frame, also where
// it passes bodies (the order turns over) and where a station sits at its
// planet's centre (equal distances, kept in the sort's own order).
TEST(NearbyBodiesTest, AFlyingShipSeesTheListTheSortGivesEveryFrame) {
  constexpr double kAU = 149598000000.0;
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->name = "Star";
  for (int p = 0; p < 40; ++p) {
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
    planet->values[0] = p;
    planet->SetOrbit(Orbit(0.7 * p, 0.1 * (p % 4), 0.05 * p, 0.5 * kAU * (p + 1), 3.0e7 * (p + 1), 0.0, 0, 0, 0));
    if (p % 3 == 0)
      body_factory::MakeStation(nullptr, planet, &system)->name = oStringA(("S" + std::to_string(p)).c_str());
    if (p % 4 == 0) body_factory::MakeRing(kBodyRing, nullptr, planet, &system, 1e7, 2e7, 1e3, Orbit());
  }
  system.Link();
  system.Advance(0.0);
  auto reference = [&](const oVector3d& ship) {
    std::vector<NearbyBody> list;
    const oArray<StarSystem::TableEntry>& table = system.BodyTable();
    for (uint32_t i = 0; i < table.Count(); ++i) {
      const SystemBody* body = table[i].body;
      if (body->Kind() == kBodyRing || body->Kind() == kBodyBelt) continue;
      NearbyBody entry;
      const double* origin = system.FrameRecords()[i].frames[BodyFrameRecord::kComposed].rows[3];
      const double dx = origin[0] - ship.x, dy = origin[1] - ship.y, dz = origin[2] - ship.z;
      entry.distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
      if (!body->name.IsEmpty()) entry.name = body->name;
      entry.value =
          body->Kind() == kBodyPlanet ? static_cast<float>(static_cast<const PlanetBody*>(body)->values[0]) : -1.0f;
      list.push_back(entry);
    }
    SortNearbyBodies(&list);
    return list;
  };
  std::vector<NearbyBody> list;
  int ties = 0;
  for (int step = 0; step <= 240; ++step) {
    // Out along x through the system, then once back to the start.
    const double x = step < 240 ? -30.0 * kAU + 0.25 * kAU * step : -30.0 * kAU;
    const oVector3d ship{x, 0.3 * kAU, 0.0};
    CollectNearbyBodies(system, ship, &list);
    const std::vector<NearbyBody> expected = reference(ship);
    ASSERT_EQ(list.size(), expected.size());
    for (size_t k = 0; k < list.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "step " << step << " place " << k);
      ASSERT_EQ(list[k].distance, expected[k].distance);
      ASSERT_STREQ(list[k].name.Text(), expected[k].name.Text());
      if (list[k].valueKind == 1) {
        ASSERT_EQ(list[k].value, expected[k].value);
      }
      if (k > 0 && list[k].distance == list[k - 1].distance) ++ties;
    }
  }
  EXPECT_GT(ties, 0) << "stations share their planets' distances";
  system.Reset();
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
