// Routes between the stand-in galaxy's systems, searched on the calling
// thread.
#include "galaxy/sectors/route_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "sector_fixture.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

class RouteSearchTest : public StandInGalaxyTest {
 protected:
  void SetUp() override {
    BindCells(false);
    // A fatal assertion ends just the function it stands in, so a failure inside BindCells has to
    // be looked for here before *cells_ is used.
    if (HasFatalFailure()) return;
    names_ = std::make_unique<SystemNames>(&world_->regionIndex, world_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
    access_ = std::make_unique<SystemAccess>(*requests_, world_->stars, nullptr, std::vector<int32_t>{},
                                             std::vector<int32_t>{});
    // With a null queue no worker takes the search: it runs inside Start, which Plot relies on.
    search_ = std::make_unique<RouteSearch>(*access_, nullptr);
    sol_ = requests_->GetSystem(SystemAddress(10477373803ull));
    sirius_ = requests_->GetSystem(world_->stars->FindByName("Sirius", false));
    procyon_ = requests_->GetSystem(world_->stars->FindByName("Procyon", false));
    betelgeuse_ = requests_->GetSystem(world_->stars->FindByName("Betelgeuse", false));
    ASSERT_TRUE(sol_.Resolve() && sirius_.Resolve() && procyon_.Resolve() && betelgeuse_.Resolve());
  }
  void TearDown() override {
    // The system references go first, while the cache that handed them out still exists; then each
    // object goes before the one it uses, with cells_ last.
    sol_.Release();
    sirius_.Release();
    procyon_.Release();
    betelgeuse_.Release();
    search_.reset();
    access_.reset();
    requests_.reset();
    cells_.reset();
  }
  // Runs one search to its end and hands back the search's own query, not a copy. A later Plot
  // starts another search in the same RouteSearch, so a test reads what it needs from one result
  // before it plots the next.
  const RouteQuery& Plot(std::vector<SystemRequestRef> waypoints, float jump, float maxLength,
                         bool catalogueOnly = false, uint32_t high = kAll,
                         const std::unordered_set<const SystemRequest*>& avoid = {}) {
    search_->Start(waypoints, kAll, high, avoid, jump, maxLength, catalogueOnly);
    EXPECT_TRUE(search_->Query().Done());
    return search_->Query();
  }

  std::unique_ptr<SystemNames> names_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
  std::unique_ptr<RouteSearch> search_;
  SystemRequestRef sol_, sirius_, procyon_, betelgeuse_;
};

TEST_F(RouteSearchTest, SingleAndRepeatedWaypointsNeedNoLeg) {
  const RouteQuery& one = Plot({sol_}, 10.0f, 100.0f);
  EXPECT_TRUE(one.Succeeded());
  ASSERT_EQ(one.route.size(), 1u);
  EXPECT_EQ(one.route[0], sol_);
  EXPECT_EQ(one.routeLength, 0.0f);
  EXPECT_EQ(one.progress.load(), 1.0f);
  const RouteQuery& same = Plot({sol_, sol_}, 10.0f, 100.0f);
  EXPECT_TRUE(same.Succeeded());
  EXPECT_EQ(same.route.size(), 1u);
  EXPECT_EQ(same.routeLength, 0.0f);
}

TEST_F(RouteSearchTest, ASystemExactlyOneJumpAwayIsOneHop) {
  // The jump range below is the very float RouteDistance yields for this pair, so the single hop
  // is found only if a distance equal to the range counts as within it.
  const float d = RouteDistance(sol_.GetPosition(), sirius_.GetPosition());
  EXPECT_NEAR(d, 8.6f, 0.05f);
  const RouteQuery& hop = Plot({sol_, sirius_}, d, 100.0f);
  ASSERT_TRUE(hop.Succeeded());
  ASSERT_EQ(hop.route.size(), 2u);
  EXPECT_EQ(hop.route[0], sol_);
  EXPECT_EQ(hop.route[1], sirius_);
  EXPECT_FLOAT_EQ(hop.routeLength, d);
  // A little shorter: more hops, each within the range, the route longer.
  const RouteQuery& hops = Plot({sol_, sirius_}, d - 0.5f, 100.0f);
  ASSERT_TRUE(hops.Succeeded());
  EXPECT_GT(hops.route.size(), 2u);
  float sum = 0.0f;
  for (size_t i = 1; i < hops.route.size(); ++i) {
    const float step = RouteDistance(hops.route[i - 1].GetPosition(), hops.route[i].GetPosition());
    EXPECT_LE(step, d - 0.5f);
    sum += step;
  }
  EXPECT_NEAR(hops.routeLength, sum, 0.01f);
  // By the triangle inequality a detour cannot be shorter than the straight line, about 8.6 here
  // with hops of at most 8.1.
  EXPECT_GE(hops.routeLength, d);
}

TEST_F(RouteSearchTest, GoalsThatCannotBeTakenFailTheirLeg) {
  const float d = RouteDistance(sol_.GetPosition(), sirius_.GetPosition());
  // Sirius's white dwarf is a companion: never a route system.
  SystemRequestRef companion = requests_->GetSystem(SystemAddress(83852530386ull));
  // The companion does exist as a system, so the failure expected below comes from refusing it as
  // a goal and not from an unknown address.
  ASSERT_TRUE(companion.Resolve());
  // The rows turn on a gap of about 8.6. A maximum of 5 is below it, and a jump range of 5 needs
  // stops in between, which the catalogue alone does not supply. With a range of d the two ends
  // connect directly.
  struct Case {
    const char* what;
    std::vector<SystemRequestRef> waypoints;
    float jump, max;
    bool catalogueOnly;
    uint32_t high;
    // Systems are avoided by identity: these are plain pointers to requests that the fixture's
    // references keep alive.
    std::unordered_set<const SystemRequest*> avoid;
    bool succeeds;
  } cases[] = {
      {"companion goal", {sol_, companion}, 12.0f, 100.0f, false, kAll, {}, false},
      // A leg searches from its waypoint back to the route's end: Sol is the
      // goal here, Sirius the start (which may be avoided).
      {"avoided goal", {sol_, sirius_}, 12.0f, 20.0f, false, kAll, {sol_.Get()}, false},
      {"avoided start", {sol_, sirius_}, 12.0f, 100.0f, false, kAll, {sirius_.Get()}, true},
      {"catalogue only, long jumps", {sol_, sirius_}, d, 100.0f, true, kAll, {}, true},
      {"catalogue only, short jumps", {sol_, sirius_}, 5.0f, 100.0f, true, kAll, {}, false},
      {"too far for the maximum", {sol_, sirius_}, 12.0f, 5.0f, false, kAll, {}, false},
  };
  for (const Case& c : cases) {
    const RouteQuery& q = Plot(c.waypoints, c.jump, c.max, c.catalogueOnly, c.high, c.avoid);
    EXPECT_EQ(q.Succeeded(), c.succeeds) << c.what;
    // Progress reaches 1 on a failed search too; the abandoned searches further down stay below 1.
    EXPECT_EQ(q.progress.load(), 1.0f) << c.what;
    if (!c.succeeds) {
      EXPECT_EQ(q.route.size(), 1u) << c.what;
      EXPECT_EQ(q.routeLength, 0.0f) << c.what;
    }
  }
}

TEST_F(RouteSearchTest, AnUnreachableMiddleWaypointIsPassedOver) {
  search_->SetLegCaps(300, std::chrono::milliseconds(60000));
  // Betelgeuse drops out and the search goes on from Sol, which is within 12 of Sirius: one hop,
  // two systems, and the query as a whole succeeds.
  const RouteQuery& q = Plot({sol_, betelgeuse_, sirius_}, 12.0f, 1000.0f);
  EXPECT_TRUE(q.Succeeded());
  ASSERT_EQ(q.route.size(), 2u);
  EXPECT_EQ(q.route[1], sirius_);
}

TEST_F(RouteSearchTest, AQueryNobodyHoldsIsAbandonedInsideTheExpansion) {
  RouteQuery* query = new RouteQuery;
  query->waypoints = {sol_, procyon_, sirius_};
  query->kindMaskLow = query->kindMaskHigh = kAll;
  query->jumpRange = 3.0f;
  query->maxRouteLength = 100.0f;
  query->AddRef();  // the requester's reference
  // The job takes a reference of its own, so the count runs 1, 2, 3, 2, 1 from the first AddRef to
  // the last Release.
  InterSystemPathFindJob* job = new InterSystemPathFindJob(*access_, query, false);
  query->AddRef();
  query->Release();  // back to one holder besides the job: still wanted
  query->Release();  // the requester lets go: only the job holds it
  EXPECT_EQ(job->FindRoute(), 1u);
  EXPECT_TRUE(query->Done());
  EXPECT_EQ(query->route.size(), 1u);
  EXPECT_LT(query->progress.load(), 1.0f);
  // The job holds the last reference, so the query is read before this line and not after it.
  delete job;
}

// On worker threads: the requester polls `done`; releasing its query stops
// a search that would otherwise run long.
TEST_F(RouteSearchTest, QueuedSearchesFinishOnWorkersAndStopWhenReleased) {
  ASSERT_TRUE(JobSystem::Init(4));
  uint32_t workers = 0;
  JobSystem::Instance()->StartWorkers(&workers, 0, 2, nullptr);
  ASSERT_NE(workers, 0u);
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("GalaxySystem worker queue", 256, workers, 0);
  ASSERT_NE(queue, nullptr);
  {
    // This block ends before the queue is destroyed, because the RouteSearch in it keeps using
    // that queue.
    RouteSearch queued(*access_, queue);
    auto waitDone = [](const RouteSearch& search) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
      while (!search.Query().Done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      return search.Query().Done();
    };
    queued.Start({sol_, sirius_}, kAll, kAll, {}, 12.0f, 100.0f, false);
    ASSERT_TRUE(waitDone(queued));
    EXPECT_TRUE(queued.Query().Succeeded());
    // A long search (no caps that would end it) is let go by its requester:
    // it stops after the node it is expanding, done but not complete.
    struct WatchedQuery : RouteQuery {
      std::atomic<bool>* gone;
      std::atomic<float>* progressAtEnd;
      ~WatchedQuery() override {
        // The progress is stored before the flag is released, so a thread that sees gone set
        // through an acquiring load also sees the final progress.
        progressAtEnd->store(progress.load());
        gone->store(true, std::memory_order_release);
      }
    };
    // The query's destructor writes to these two locals, possibly on a worker, so the wait below
    // must see gone before they leave scope.
    std::atomic<bool> gone{false};
    std::atomic<float> progressAtEnd{-1.0f};
    WatchedQuery* query = new WatchedQuery;
    query->gone = &gone;
    query->progressAtEnd = &progressAtEnd;
    query->waypoints = {sol_, betelgeuse_, sirius_};
    query->kindMaskLow = query->kindMaskHigh = kAll;
    query->jumpRange = 12.0f;
    query->maxRouteLength = 100000.0f;
    query->maxClosedNodes = 0xFFFFFFFFu;
    query->maxLegTime = std::chrono::hours(1);
    query->AddRef();  // the requester
    ASSERT_TRUE(queue->PostJob(new InterSystemPathFindJob(*access_, query, false), 0));
    // From here the query may be destroyed at any moment, so the pointer is not touched again; the
    // test learns of the end through gone.
    query->Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
    while (!gone.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_TRUE(gone.load());
    EXPECT_LT(progressAtEnd.load(), 1.0f);
  }
  DestroyJobQueue(queue, kJobWaitHelp);
  JobSystem::Shutdown();
}

TEST(IsExcludedRouteName, PrefixesInAnyCase) {
  // Each near miss is one letter short of a prefix that counts: "Tes" against "Test", "Vorun"
  // against "vorune", "KAPPA DORI" against "Kappa Dorin".
  struct Case {
    const char* name;
    bool excluded;
  } cases[] = {{"Test", true},   {"testament", true},     {"TES", false},        {"Tes", false}, {"vorune alpha", true},
               {"Vorun", false}, {"Kappa Dorin 4", true}, {"KAPPA DORI", false}, {"Sol", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsExcludedRouteName(c.name), c.excluded) << c.name;
}

}  // namespace
