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
#include "galaxy/service/request_prefetch.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy_world.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "tests/support/wait_until.h"

namespace galaxy_test {
namespace {

class GalacticRegionsTest : public GalaxyWorld {
 protected:
  void TearDown() override {
    GalaxyWorld::TearDown();
    // After the galaxy's worker queue is gone.
    if (workers_ != 0) {
      gWorkerThreadsMask.store(0, std::memory_order_release);
      JobSystem::Shutdown();
    }
  }
  // Two job threads serve the worker queue of galaxies made from here on, as
  // in the client.
  void StartWorkers() {
    ASSERT_TRUE(JobSystem::Init(4));
    JobSystem::Instance()->StartWorkers(&workers_, 0, 2, nullptr);
    ASSERT_NE(workers_, 0u);
    gWorkerThreadsMask.store(workers_, std::memory_order_release);
  }
  GameObject* NewGalaxy() {
    return NewObject({FactionRegistryPart(),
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

  uint32_t workers_ = 0;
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
  std::vector<RegionListing> listed = {RegionListing{}};
  regions->ListRegions(&listed);
  EXPECT_TRUE(listed.empty()) << "no region list before the build";
  Build(*regions, 1.0);
  ASSERT_TRUE(regions->IsReady());

  // The region list: every sphere of the stand-in regions once, in the
  // order the spheres were made (a region's spheres together, in file
  // order), the squared radius as the extent, every region white.
  regions->ListRegions(&listed);
  ASSERT_EQ(listed.size(), regions->Index().SphereCount());
  ASSERT_EQ(listed.size(), 4u);
  struct Sphere {
    float x, y, z, radius;
  };
  const Sphere spheres[] = {{49985.0f, 40985.0f, 24105.0f, 100.0f},
                            {49985.0f, 40955.0f, 30000.0f, 400.0f},
                            {49985.0f, 40955.0f, 30600.0f, 300.0f},
                            {49985.0f, 40955.0f, 50105.0f, 2000.0f}};
  int expanse = -1;
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    const RegionListing& r = listed[i];
    const RegionSphere& made = regions->Index().Sphere(static_cast<uint32_t>(i));
    EXPECT_EQ(r.centre[2], made.centre[2]);
    EXPECT_EQ(r.extent, made.radiusSquared);
    const Sphere* match = nullptr;
    for (const Sphere& sphere : spheres) {
      if (sphere.x == r.centre[0] && sphere.y == r.centre[1] && sphere.z == r.centre[2]) match = &sphere;
    }
    ASSERT_NE(match, nullptr) << "a stand-in sphere";
    EXPECT_FLOAT_EQ(r.extent, match->radius * match->radius);
    if (match == &spheres[1]) expanse = static_cast<int>(i);
    for (float c : r.colour) EXPECT_EQ(c, 1.0f);
  }
  ASSERT_GE(expanse, 0);
  ASSERT_LT(expanse + 1, 4);
  EXPECT_EQ(listed[expanse + 1].centre[2], 30600.0f) << "the Expanse's second sphere follows its first";

  const std::vector<std::string> systems = Names(regions->SystemNames());
  EXPECT_NE(std::find(systems.begin(), systems.end(), "Sol"), systems.end());
  const std::vector<std::string> others = Names(regions->OtherNames());
  for (const char* kept : {"Earth", "Moon", "Titan", "Ceres Cluster", "Piazzi Station"}) {
    EXPECT_NE(std::find(others.begin(), others.end(), kept), others.end()) << kept;
  }
  for (const char* left : {"Sol", "[auto]", "Main Belt"}) {
    EXPECT_EQ(std::find(others.begin(), others.end(), left), others.end()) << left;
  }
  EXPECT_TRUE(std::is_sorted(
      regions->OtherNames().begin(), regions->OtherNames().end(),
      [](const NameEntry& a, const NameEntry& b) { return strcasecmp(a.name.Text(), b.name.Text()) < 0; }));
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

// With worker threads the requests are resolved on the galaxy's worker
// queue ahead of the items; the lists are those of a build that resolves
// them on the game thread.
TEST_F(GalacticRegionsTest, RequestsResolvedOnWorkersGiveTheSameLists) {
  StartSystems();
  GameObject* first = NewGalaxy();
  auto* alone = Find<GalacticRegions>(first);
  ASSERT_TRUE(RunUntil([&] { return alone->IsNamingReady(); })) << first->ReadinessText().Text();
  ASSERT_EQ(Find<GalaxySystem>(first)->GetWorkerQueue(), nullptr);
  Build(*alone, 1e9);
  const std::vector<std::string> systems = Names(alone->SystemNames());
  const std::vector<std::string> others = Names(alone->OtherNames());
  ASSERT_FALSE(systems.empty());
  ASSERT_TRUE(KillAll());
  objects_.clear();

  StartWorkers();
  for (double allowance : {1e9, 0.0}) {
    SCOPED_TRACE(allowance);
    GameObject* object = NewGalaxy();
    auto* regions = Find<GalacticRegions>(object);
    ASSERT_TRUE(RunUntil([&] { return regions->IsNamingReady(); })) << object->ReadinessText().Text();
    ASSERT_NE(Find<GalaxySystem>(object)->GetWorkerQueue(), nullptr);
    // A frame whose request is still being resolved ends early; the next
    // one goes on.
    ASSERT_TRUE(test_support::WaitUntil([&] { return regions->BuildStep(allowance); }));
    EXPECT_EQ(Names(regions->SystemNames()), systems);
    EXPECT_EQ(Names(regions->OtherNames()), others);
    ASSERT_TRUE(KillAll());
    objects_.clear();
  }
}

// A job that holds a worker until it is let go.
class GateJob final : public JobDescriptor {
 public:
  GateJob() : JobDescriptor("GateJob", 0) {}
  void Run(void*) override {
    running.store(true);
    while (!open.load()) std::this_thread::yield();
  }
  std::atomic<bool> running{false};
  std::atomic<bool> open{false};
};

TEST_F(GalacticRegionsTest, PrefetchedRequestsWaitForTheirJobsThenComeResolved) {
  StartWorkers();
  StartSystems();
  GameObject* object = NewGalaxy();
  ASSERT_TRUE(RunUntil([&] { return Find<GalacticRegions>(object)->IsNamingReady(); }));
  SystemAccess& access = Find<GalaxySystem>(object)->Access();
  // One worker only, held by the gate: the prefetch jobs queue behind it.
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("Gated", 1024, workers_ & (0u - workers_), 1);
  ASSERT_NE(queue, nullptr);
  GateJob gate;
  ASSERT_TRUE(queue->PostJob(&gate, 0));
  ASSERT_TRUE(test_support::WaitUntil([&] { return gate.running.load(); }));

  std::vector<SystemAddress> addresses(RequestPrefetch::kBatch * RequestPrefetch::kJobsInFlight + 3, kSol);
  addresses[1] = SystemAddress();  // no star
  {
    RequestPrefetch prefetch;
    prefetch.Start(&access, queue, addresses);
    SystemRequestRef request;
    EXPECT_FALSE(prefetch.Take(0, &request)) << "its job waits behind the gate";
    EXPECT_FALSE(prefetch.Take(addresses.size() - 1, &request)) << "beyond the queued batches: waits too";
    gate.open.store(true);
    for (uint32_t i = 0; i < addresses.size(); ++i) {
      SystemRequestRef taken;
      ASSERT_TRUE(test_support::WaitUntil([&] { return prefetch.Take(i, &taken); })) << i;
      if (i == 1) continue;
      ASSERT_TRUE(taken) << i;
      EXPECT_EQ(taken->State(), SystemRequest::kResolved) << i;
      EXPECT_EQ(taken.GetName(), oStringA("Sol")) << i;
      SystemRequestRef again;
      EXPECT_TRUE(prefetch.Take(i, &again));
      EXPECT_FALSE(again) << "a request is handed out once";
    }
  }
  {
    // A prefetch that goes while its jobs are queued waits for them.
    gate.open.store(false);
    gate.running.store(false);
    ASSERT_TRUE(queue->PostJob(&gate, 0));
    ASSERT_TRUE(test_support::WaitUntil([&] { return gate.running.load(); }));
    auto prefetch = std::make_unique<RequestPrefetch>();
    prefetch->Start(&access, queue, addresses);
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.open.store(true);
    });
    prefetch.reset();
    opener.join();
  }
  DestroyJobQueue(queue, kJobWaitHelp);

  // Without a served queue the requests are resolved on the caller.
  RequestPrefetch direct;
  direct.Start(&access, nullptr, {kSol});
  SystemRequestRef sol;
  ASSERT_TRUE(direct.Take(0, &sol));
  EXPECT_EQ(sol.GetName(), oStringA("Sol"));
}

// The generators' authored-star lookup is the regions component: a key is
// found by name (the catalogue as soon as the galaxy's access is ready, the
// lists once built), then the star of that address's request.
TEST_F(GalacticRegionsTest, AuthoredStarKeysAreFoundByNameThenThroughTheirRequests) {
  StartSystems();
  GameObject* object = NewGalaxy();
  auto* regions = Find<GalacticRegions>(object);
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  EXPECT_EQ(object->ProvideInterface<IAuthoredStarLookup>(), static_cast<IAuthoredStarLookup*>(regions));
  ASSERT_TRUE(RunUntil([&] { return regions->IsNamingReady(); })) << object->ReadinessText().Text();
  const StarData* catalogue = galaxy->Catalogue();
  ASSERT_NE(catalogue, nullptr);
  const SystemAddress sirius = catalogue->FindByName("Sirius", false);
  const SystemAddress procyon = catalogue->FindByName("Procyon", false);
  ASSERT_FALSE(sirius.IsNull());
  ASSERT_FALSE(procyon.IsNull());
  const struct {
    const char* key;
    bool beforeBuild;       // answered from the catalogue alone
    SystemAddress address;  // 0: not found
  } cases[] = {
      {"Sol", true, kSol},
      {"sOL", true, kSol},
      {"Sirius", true, sirius},
      {"HD 61421", true, procyon},
      {"Earth", false, kSol},  // a body of Sol: the other-name list
      {"Nowhere Special", false, SystemAddress()},
      {nullptr, false, SystemAddress()},
  };
  for (bool built : {false, true}) {
    if (built) Build(*regions, 1.0);
    ASSERT_EQ(regions->IsReady(), built);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.key != nullptr ? c.key : "(null)") + (built ? " built" : " before the build"));
      const SystemAddress expected = built || c.beforeBuild ? c.address : SystemAddress();
      EXPECT_EQ(regions->FindSystemByName(c.key, true), expected);
      SectorStar star{};
      star.mass = 0xBEEF;
      const IAuthoredStarLookup::Answer answer = regions->StarOfKey(c.key, &star);
      if (expected.IsNull()) {
        EXPECT_EQ(answer, IAuthoredStarLookup::kNotFound);
        EXPECT_EQ(star.mass, 0xBEEF) << "left untouched";
        continue;
      }
      ASSERT_EQ(answer, IAuthoredStarLookup::kFound);
      SystemRequestRef request = galaxy->Access().GetSystem(expected);
      ASSERT_TRUE(request && request->Star() != nullptr);
      const SectorStar& own = *request->Star();
      EXPECT_EQ(star.Address(), expected);
      EXPECT_EQ(star.mass, own.mass);
      EXPECT_EQ(star.radius, own.radius);
      EXPECT_EQ(star.classFlags, own.classFlags);
      EXPECT_EQ(star.age, own.age);
    }
  }
  // The one-argument lookup leaves companions out, as before.
  EXPECT_EQ(regions->FindSystemByName("Sol"), kSol);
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
