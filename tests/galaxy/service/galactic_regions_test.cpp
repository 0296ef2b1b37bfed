// The regions component over the packed stand-in galaxy: its readiness, the
// staged build's lists (metadata systems, stations and the authored body
// names, "[auto]" and the system's own name kept out), the same lists from
// a build stopped before every second item, the level letters, and the
// regions reaching the galaxy's naming and access tests.
#include "galaxy/service/galactic_regions.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "galaxy/service/generator_data_components.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy_world.h"
#include "game/factions/standin_faction_service.h"

namespace galaxy_test {
namespace {

class GalacticRegionsTest : public GalaxyWorld {
 protected:
  void TearDown() override {
    GalaxyWorld::TearDown();
    factionType_.reset();
  }
  GameObject* NewGalaxy() {
    if (factionType_ == nullptr) {
      factionType_ = std::make_unique<ComponentType<StandInFactionService>>(StandInFactionService::kClassName, 2);
    }
    return NewObject({{KeyOf(StandInFactionService::kClassName)},
                      {SystemOverridesComponent::kClassKey},
                      {GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)},
                      {StationQuantityComponent::kClassKey},
                      {StationNamesComponent::kClassKey},
                      {SystemMetaDataComponent::kClassKey},
                      {GalacticRegions::kClassKey}});
  }
  static std::vector<std::string> Names(const std::vector<NameEntry>& list) {
    std::vector<std::string> names;
    for (const NameEntry& e : list) names.push_back(e.name.Text());
    return names;
  }
  // Builds until done with the allowance; the number of steps taken.
  static int Build(GalacticRegions& regions, double allowance) {
    int steps = 1;
    while (!regions.BuildStep(allowance)) ++steps;
    return steps;
  }

  std::unique_ptr<ComponentType<StandInFactionService>> factionType_;
};

TEST_F(GalacticRegionsTest, StagedBuildListsNamesAndReachesTheGalaxy) {
  StartSystems();
  GameObject* object = NewGalaxy();
  auto* regions = Find<GalacticRegions>(object);
  ASSERT_TRUE(RunUntil([&] { return regions->IsNamingReady(); })) << object->ReadinessText().Text();
  EXPECT_FALSE(regions->IsReady());
  EXPECT_STREQ(regions->LevelLetters(), "abcdefgh");
  EXPECT_EQ(regions->LevelOfLetter('c'), 2);
  EXPECT_EQ(regions->LevelOfLetter('H'), 7);
  EXPECT_EQ(regions->LevelOfLetter('i'), -1);
  Build(*regions, 1.0);
  ASSERT_TRUE(regions->IsReady());

  const std::vector<std::string> systems = Names(regions->SystemNames());
  EXPECT_NE(std::find(systems.begin(), systems.end(), "Sol"), systems.end());
  const std::vector<std::string> others = Names(regions->OtherNames());
  for (const char* kept : {"Earth", "Moon", "Titan", "Ceres Cluster", "Piazzi Station"}) {
    EXPECT_NE(std::find(others.begin(), others.end(), kept), others.end()) << kept;
  }
  for (const char* left : {"Sol", "[auto]", "Main Belt"}) {
    EXPECT_EQ(std::find(others.begin(), others.end(), left), others.end()) << left;
  }
  EXPECT_TRUE(std::is_sorted(regions->OtherNames().begin(), regions->OtherNames().end(),
                             [](const NameEntry& a, const NameEntry& b) {
                               return strcasecmp(a.name.Text(), b.name.Text()) < 0;
                             }));
  // The authored names are found by name; the galaxy's access tests take
  // region ids through the built regions.
  EXPECT_EQ(regions->FindSystemByName("Sol"), kSol);
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  SystemRequestRef sol = galaxy->Access().GetSystem(kSol);
  const oVector4 p = sol.GetPosition();
  const float point[3] = {p.x(), p.y(), p.z()};
  EXPECT_EQ(galaxy->RegionOfPosition(point), regions->RegionOfPosition(point));
  EXPECT_EQ(regions->RegionOfRequest(sol), regions->RegionOfPosition(point));
}

TEST_F(GalacticRegionsTest, AResumedBuildGivesTheListsOfAnUninterruptedOne) {
  StartSystems();
  GameObject* first = NewGalaxy();
  auto* stepped = Find<GalacticRegions>(first);
  ASSERT_TRUE(RunUntil([&] { return stepped->IsNamingReady(); })) << first->ReadinessText().Text();
  // An allowance of 0: every frame stops before its second item.
  const int steps = Build(*stepped, 0.0);
  EXPECT_GT(steps, 3);
  const std::vector<std::string> steppedSystems = Names(stepped->SystemNames());
  const std::vector<std::string> steppedOthers = Names(stepped->OtherNames());
  const uint32_t steppedSpheres = stepped->Index().SphereCount();
  ASSERT_TRUE(KillAll());
  objects_.clear();

  GameObject* second = NewGalaxy();
  auto* whole = Find<GalacticRegions>(second);
  ASSERT_TRUE(RunUntil([&] { return whole->IsNamingReady(); })) << second->ReadinessText().Text();
  EXPECT_EQ(Build(*whole, 1e9), 1);
  EXPECT_EQ(Names(whole->SystemNames()), steppedSystems);
  EXPECT_EQ(Names(whole->OtherNames()), steppedOthers);
  EXPECT_EQ(whole->Index().SphereCount(), steppedSpheres);
}

TEST_F(GalacticRegionsTest, WaitsForTheServicesItNeeds) {
  StartSystems();
  // No metadata, station or galaxy components: the reasons name them.
  GameObject* object = NewObject({{GalacticRegions::kClassKey}});
  auto* regions = Find<GalacticRegions>(object);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(regions->ReadinessPhase1(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for interface IGalaxy that isn't bound");
}

}  // namespace
}  // namespace galaxy_test
