// The skybox map queue on a map object: it waits for the skybox map's named
// systems, then reconfigures set A's step base from a point budget and
// requests all four levels, whose jobs run on its own queue and publish new
// stars; old jobs are waited for by their age in milliseconds; bad levels
// and a missing density service post nothing.
#include "game/galaxymap/skybox_map_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/objects/object_fixture.h"

namespace skybox_map_queue_test {

// The skybox map as the queue sees it. Only namesResolved is changed by the tests; the other
// answers are fixed, with null octants, positions and octree, and locking does nothing, so the
// outcome of a test can depend on this service only through that one flag.
class FakeSky final : public IKilnstarSkyboxMap {
 public:
  bool namesResolved = false;
  void SetCentre(const oVector4&, bool) override {}
  const SkyOctant* Octants() const override { return nullptr; }
  bool IsSkyComplete() const override { return false; }
  bool AreNamesResolved() const override { return namesResolved; }
  const SkyboxMapPosition* PositionsBegin() const override { return nullptr; }
  const SkyboxMapPosition* PositionsEnd() const override { return nullptr; }
  bool IsStopping() const override { return false; }
  GalaxyOctree* Octree() override { return nullptr; }
  void SetClientFlag(bool) override {}
  bool ClientFlag() const override { return false; }
  void GetBasis(oVector4*) const override {}
  void SetBasis(const oVector4*) override {}
  float ColourMix() const override { return 0.65f; }
  const std::vector<SkyOutlineSet>& ReadyOutlineSets() const override { return outlines; }
  std::vector<SkyOutlineSet> outlines;
  void Lock() override {}
  void Unlock() override {}
};

// The same density at every address, so whether the jobs find stars does not hang on the chosen
// centre. The fixture below owns one but does not register it: each test that wants jobs does so
// itself, which lets others run with the service absent.
class EvenDensity final : public IGalaxySectors {
 public:
  float VolumeDensity(SystemAddress) const override { return 0.5f; }
  float SecondVolumeValue(SystemAddress) const override { return 0.5f; }
  uint32_t SectorDensity(SystemAddress) const override { return 32768; }
  float StarProbability(SystemAddress) const override { return 1.0f; }
  SectorCellCache* SectorCells() override { return nullptr; }
};

// Brings up the job system and a map object world together. The job system starts after the world
// and ends after it, so the world is torn down while workers can still finish what the objects
// posted.
class SkyboxMapQueueWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(JobSystem::Init(2));
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, 1, nullptr);
    // An empty mask would leave no worker to run the jobs, and the tests that wait for them would
    // have nothing to wait on, so setup stops here.
    ASSERT_NE(workers, 0u);
    gWorkerThreadsMask.store(workers, std::memory_order_release);
    global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), static_cast<IKilnstarSkyboxMap*>(&sky_));
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    // The mask is cleared before the job system goes, so that it never names workers that have
    // ended; a later test then starts from 0.
    gWorkerThreadsMask.store(0, std::memory_order_release);
    JobSystem::Shutdown();
  }
  // Builds an object whose one component is the queue, from a single zero byte of component data,
  // and asks it to go live. The handle may still be not live on return, because the queue can hold
  // that back until it is ready. Failures use EXPECT, since ASSERT needs a function returning
  // void.
  GameObjectHandle Make() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SkyboxMapQueue::kClassKey, &byte, 1));
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    EXPECT_NE(object, nullptr);
    if (object != nullptr) object->GoLive();
    return handle;
  }
  // Gets the concrete queue in two casts: first to the interface that was asked for, then down to
  // the class, so that the compiler can adjust the address if the interface is not the first base.
  // A null interface stays null through both, which is why callers assert on the result.
  static SkyboxMapQueue* Queue(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object != nullptr ? static_cast<SkyboxMapQueue*>(static_cast<ISkyboxMapQueue*>(
                                   object->QueryInterface(InterfaceIdFor<ISkyboxMapQueue>())))
                             : nullptr;
  }

  FakeSky sky_;
  EvenDensity density_;
  ComponentType<SkyboxMapQueue> type_{SkyboxMapQueue::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                      SkyboxMapQueue::kClassKey};
};

TEST_F(SkyboxMapQueueWorld, WaitsForTheSkyboxMapsNamedSystems) {
  const GameObjectHandle map = Make();
  SkyboxMapQueue* queue = Queue(map);
  ASSERT_NE(queue, nullptr);
  // The condition is never true, so the call uses up its limit of 3. That gives the object its
  // chance to go live and shows that it is the unresolved names, not a lack of passes, that hold
  // it back.
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(map.IsLive());
  EXPECT_FALSE(queue->IsReady());
  EXPECT_EQ(queue->SetAEnd(), nullptr);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(queue->ReadinessPhase2(reporter));
  const std::string reason = reporter.Text().Text();
  // The report has to name the interface being waited for, otherwise a map stuck in loading would
  // give no clue to its cause.
  EXPECT_NE(reason.find("IKilnstarSkyboxMap"), std::string::npos) << reason;
  sky_.namesResolved = true;
  PassUntil([&] { return map.IsLive(); });
  EXPECT_TRUE(map.IsLive());
  EXPECT_TRUE(queue->IsReady());
  // One record in set A and three in set B make up the four levels that a reconfigure requests.
  EXPECT_EQ(queue->SetAEnd() - queue->SetABegin(), 1);
  EXPECT_EQ(queue->SetBEnd() - queue->SetBBegin(), 3);
  EXPECT_EQ(queue->SetBBegin()[2].level, 2);
}

TEST_F(SkyboxMapQueueWorld, ReconfiguringStepsSetAByTheBudgetAndRebuildsEveryLevel) {
  global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
  sky_.namesResolved = true;
  const GameObjectHandle map = Make();
  SkyboxMapQueue* queue = Queue(map);
  ASSERT_NE(queue, nullptr);
  const oVector4 sol(49985, 40991, 24105, 0);
  // A budget of 0 keeps the step base: the jobs run with 1066.
  queue->Reconfigure(sol, 0);
  EXPECT_EQ(queue->StepBaseA(), 1066u);
  // Takes the first round's jobs off the list, so the records checked further down come from the
  // second round with its new step.
  queue->WaitAllJobs();
  EXPECT_EQ(queue->ListedJobs(), 0u);
  // A budget of 1: cube root of 16000 x 10^10 / 8 = 27144.
  queue->Reconfigure(sol, 1);
  EXPECT_EQ(queue->StepBaseA(), 27144u);
  // The budget acts on set A alone; set B keeps its step base however the budget changes.
  EXPECT_EQ(queue->StepBaseB(), 1066u);
  queue->WaitAllJobs();
  milky_way::LayerRecord& a = queue->SetABegin()[0];
  // New data means a job has published its stars and nothing has consumed them yet. The stars are
  // a plain vector, so they are read only after WaitAllJobs has returned and no job can be writing
  // them.
  EXPECT_EQ(a.state.load(), milky_way::kNewData);
  EXPECT_EQ(a.step, 27144u);
  EXPECT_FALSE(a.stars.empty());
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    milky_way::LayerRecord& b = queue->SetBBegin()[level];
    EXPECT_EQ(b.state.load(), milky_way::kNewData);
    // Each level of set B halves the step, rounding down: 1066, 533, 266.
    EXPECT_EQ(b.step, 1066u >> level);
    EXPECT_EQ(b.centre.x(), sol.x());
    EXPECT_FALSE(b.stars.empty());
  }
}

TEST_F(SkyboxMapQueueWorld, DisablingWaitsForTheJobsAndASameBoxRequestLoadsAgainAfterwards) {
  global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
  sky_.namesResolved = true;
  const GameObjectHandle map = Make();
  SkyboxMapQueue* queue = Queue(map);
  ASSERT_NE(queue, nullptr);
  // Readiness is reached first, so that the false expected after OnDeactivated is a change made by
  // that call and not the starting state.
  PassUntil([&] { return queue->IsReady(); });
  ASSERT_TRUE(queue->IsReady());
  const oVector4 sol(49985, 40991, 24105, 0);
  queue->Reconfigure(sol, 0);
  // Called straight after four jobs were requested, when some may still be running. It has to wait
  // for them before it clears the records, or a late job would publish stars into a record already
  // taken as empty.
  queue->OnDeactivated();
  EXPECT_FALSE(queue->IsReady());
  EXPECT_EQ(queue->ListedJobs(), 0u) << "every job waited for";
  const milky_way::LayerRecord* records[] = {queue->SetABegin(), queue->SetBBegin(), queue->SetBBegin() + 1,
                                             queue->SetBBegin() + 2};
  for (const milky_way::LayerRecord* r : records) {
    EXPECT_TRUE(r->stars.empty());
    EXPECT_EQ(r->state.load(), milky_way::kIdle);
  }
  // Clearing drops stars and state but keeps the level number, which later requests still rely on.
  EXPECT_EQ(queue->SetBBegin()[2].level, 2);
  // The same box as before the disable is loaded again, not taken as done.
  queue->RequestLayerB(sol, 1, false);
  EXPECT_EQ(queue->ListedJobs(), 1u);
  queue->WaitAllJobs();
  EXPECT_FALSE(queue->SetBBegin()[1].stars.empty());
}

TEST_F(SkyboxMapQueueWorld, WaitingForOldJobsTakesTheirAgeInMilliseconds) {
  struct Case {
    uint64_t milliseconds, ticks;
  };
  // A tick is a nanosecond, so milliseconds are multiplied by 1000000. The largest input that fits
  // is 18446744073709, giving 18446744073709000000. One more would wrap round to 448384 ticks,
  // under half a millisecond, and nearly every job would count as old; the result is held at
  // UINT64_MAX instead.
  for (const Case c : {Case{0, 0}, Case{1, 1000000}, Case{5000, 5000000000ull},
                       Case{UINT64_MAX / 1000000, UINT64_MAX / 1000000 * 1000000},
                       Case{UINT64_MAX / 1000000 + 1, UINT64_MAX}, Case{UINT64_MAX, UINT64_MAX}}) {
    EXPECT_EQ(SkyboxMapQueue::TicksOfMilliseconds(c.milliseconds), c.ticks) << c.milliseconds;
  }
  global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
  sky_.namesResolved = true;
  const GameObjectHandle map = Make();
  SkyboxMapQueue* queue = Queue(map);
  ASSERT_NE(queue, nullptr);
  queue->RequestLayerB(oVector4(50000, 40959, 50000, 0), 1, true);
  ASSERT_EQ(queue->ListedJobs(), 1u);
  // A job posted just now was not listed more than an hour ago.
  queue->WaitJobsOlderThan(3600000);
  // This must hold even if a worker has already finished the job, so the count is of entries that
  // no wait has taken off the list, not of jobs still running.
  EXPECT_EQ(queue->ListedJobs(), 1u);
  queue->WaitAllJobs();
  EXPECT_EQ(queue->SetBBegin()[1].state.load(), milky_way::kNewData);
}

// Here no object drives the queue, so the test hands over the services and calls ReadinessPhase2
// itself.
TEST_F(SkyboxMapQueueWorld, AQueueWithoutAMapObjectWorksWithTheServicesItIsGiven) {
  SkyboxMapQueue queue(nullptr, nullptr);
  const oVector4 sol(49985, 40991, 24105, 0);
  {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(queue.ReadinessPhase2(reporter)) << "no skybox map to ask";
  }
  // This request finds no services and must leave no trace: the same centre and budget are asked
  // for again below and have to post all four jobs then.
  queue.Reconfigure(sol, 0);
  EXPECT_EQ(queue.ListedJobs(), 0u) << "no density queries";
  sky_.namesResolved = true;
  queue.UseServices({&sky_, &density_});
  ReadinessReporter reporter(true);
  ASSERT_TRUE(queue.ReadinessPhase2(reporter));
  queue.Reconfigure(sol, 0);
  EXPECT_EQ(queue.ListedJobs(), 4u);
  // The queue is a local variable, and its jobs write into its records, so they are finished
  // before the test goes on to read those records and leave the scope.
  queue.WaitAllJobs();
  EXPECT_FALSE(queue.SetABegin()[0].stars.empty());
  EXPECT_FALSE(queue.SetBBegin()[2].stars.empty());
}

TEST_F(SkyboxMapQueueWorld, BadLevelsAndAMissingDensityServicePostNothing) {
  sky_.namesResolved = true;
  const GameObjectHandle map = Make();
  SkyboxMapQueue* queue = Queue(map);
  ASSERT_NE(queue, nullptr);
  const oVector4 p(50000, 40959, 50000, 0);
  queue->RequestLayerB(p, 0, true);
  queue->RequestLayerA(p, 0, true);
  EXPECT_EQ(queue->ListedJobs(), 0u) << "no density service yet";
  // The refused request must not leave the record marked as loading, or later requests for it
  // could be taken as already under way.
  EXPECT_EQ(queue->SetBBegin()[0].state.load(), milky_way::kIdle);
  // Registered only now, after the queue was made and has refused requests, so the queue has to
  // pick up a service that arrives late.
  global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
  // Level 3 is the first one past the end of set B. Level 2 is accepted right after it with the
  // same position and service, which shows that the level alone caused the refusal.
  queue->RequestLayerB(p, 3, true);
  EXPECT_EQ(queue->ListedJobs(), 0u) << "set B has levels 0 to 2";
  queue->RequestLayerB(p, 2, true);
  EXPECT_EQ(queue->ListedJobs(), 1u);
  queue->WaitAllJobs();
  EXPECT_EQ(queue->SetBBegin()[2].state.load(), milky_way::kNewData);
}

}  // namespace skybox_map_queue_test

namespace skybox_map_queue_test {

// Without a job system the component has no queue: a request that cannot
// be posted leaves its record idle, so a later request plans it again.
class SkyboxMapQueueWithoutJobs : public object_test::ObjectWorld {
 protected:
  // Unlike the fixture above, this one never starts a job system or sets a worker mask. The fake
  // sky is not registered either, and the object is not asked to go live; the requests go straight
  // to the component.
  FakeSky sky_;
  EvenDensity density_;
  ComponentType<SkyboxMapQueue> type_{SkyboxMapQueue::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                      SkyboxMapQueue::kClassKey};
};

TEST_F(SkyboxMapQueueWithoutJobs, ARequestThatCannotBePostedLeavesTheRecordIdle) {
  // With the density service present, the missing job system is the only reason left for a request
  // to fail.
  global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
  const char byte = 0;
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SkyboxMapQueue::kClassKey, &byte, 1));
  const GameObjectHandle handle = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  auto* queue = static_cast<SkyboxMapQueue*>(
      static_cast<ISkyboxMapQueue*>(object->QueryInterface(InterfaceIdFor<ISkyboxMapQueue>())));
  ASSERT_NE(queue, nullptr);
  const oVector4 p(50000, 40959, 50000, 0);
  // The second attempt starts from whatever the first one left behind. A record stuck in a loading
  // state would show up in either round.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    queue->RequestLayerB(p, 1, true);
    EXPECT_EQ(queue->SetBBegin()[1].state.load(), milky_way::kIdle);
    EXPECT_EQ(queue->ListedJobs(), 0u);
  }
  queue->RequestLayerA(p, 0, true);
  EXPECT_EQ(queue->SetABegin()[0].state.load(), milky_way::kIdle);
}

}  // namespace skybox_map_queue_test
