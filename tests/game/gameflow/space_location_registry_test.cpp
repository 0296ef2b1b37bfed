// The space location's registry: ships and stations with their cached
// interfaces, the ship index by class bit and category, the distance order
// from the player's ship and the nearest-ship tests, tracked objects, the
// shutdown held while members remain, the distance sort, and the frame's
// jobs: the members' queued jobs and the physics world's probe jobs.
#include "game/gameflow/space_location_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_system.h"
#include "one_queue_provider.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// A member at a position along x; a ship when its class bit is nonzero.
class Member final : public ComponentBase, public ILocation, public ISpaceShip, public IPlayerCharacter {
 public:
  // The prototype made in SetUp asks for the component by this string and memberType_ registers it
  // under the same one, so both must use the constant.
  static constexpr const char* kClassName = "RegistryTestMember";
  Member(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One function serves both directions: the clearing flag is handed on, so each interface
  // registered here is also the one taken back.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  // Only x varies and the rotation is identity, so the distance between two members is simply the
  // difference of their x values.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  uint32_t GetClassBit() const override { return classBit; }
  uint32_t GetCategory() const override { return category; }
  GameObjectHandle GetCurrentShip() const override { return ship; }

  float x = 0.0f;
  uint32_t classBit = 1;
  uint32_t category = 0;
  GameObjectHandle ship;
};

class SpaceLocationRegistryTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Prototype("Member", {Member::kClassName});
  }
  // The third word of the record sets how many ships count as nearest: with 1 only the closest
  // other ship passes IsAmongNearestShips, with 2 the next one does too.
  void MakeRegistry(uint32_t nearest) {
    const uint32_t record[3] = {0, 0, nearest};
    auto& prototype = Prototype("Registry", {});
    // Added by key rather than by name because the component needs its construction record along
    // with it.
    EXPECT_TRUE(prototype.AddComponentByKey(SpaceLocationRegistry::kClassKey, record, sizeof(record)));
    registryObject_ = Make("Registry", true);
    registry_ = ComponentOf<SpaceLocationRegistry>(registryObject_);
    GameObject::FromHandle(registryObject_)->GoLive();
  }
  // Position, class bit and category are written before the member is registered, so whatever the
  // registry reads while adding it, such as the values behind its index, is already final.
  // Changing classBit or category afterwards is not something these tests cover.
  Member* Add(float x, uint32_t classBit = 1, uint32_t category = 0, bool station = false) {
    GameObjectHandle handle = Make("Member", true);
    GameObject::FromHandle(handle)->GoLive();
    Passes(2);
    Member* member = ComponentOf<Member>(handle);
    member->x = x;
    member->classBit = classBit;
    member->category = category;
    if (station) {
      registry_->AddStation(GameObject::FromHandle(handle));
    } else {
      registry_->AddShip(GameObject::FromHandle(handle));
    }
    return member;
  }
  // Reads the positions back through each entry's cached location pointer instead of the Member,
  // so a wrong order and a wrong cached interface both show up here.
  std::vector<float> Order() const {
    std::vector<float> out;
    for (auto* it = registry_->ShipsBegin(); it != registry_->ShipsEnd(); ++it) {
      oMatrix44 t;
      (*it)->location->GetTransform(&t);
      out.push_back(t.translation.x());
    }
    return out;
  }

  // The prototypes ask for the registry by class key, so its type is registered with one. Member
  // is asked for by name and goes without.
  ComponentType<SpaceLocationRegistry> registryType_{SpaceLocationRegistry::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                     SpaceLocationRegistry::kClassKey};
  ComponentType<Member> memberType_{Member::kClassName, 16};
  GameObjectHandle registryObject_;
  SpaceLocationRegistry* registry_ = nullptr;
};

TEST_F(SpaceLocationRegistryTest, TheMainPassOrdersShipsFromThePlayerAndAnswersTheNearestTests) {
  for (uint32_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    MakeRegistry(n);
    ASSERT_NE(registry_, nullptr);
    // Added farthest first and the player's own ship last, the exact reverse of the expected
    // order, so a pass that left the list alone would fail.
    Member* far = Add(300.0f);
    Member* near = Add(10.0f);
    Member* own = Add(0.0f);
    // The player character (the member at 0 m stands in for it) flies the
    // ship at 0 m.
    own->ship = own->GetOwnerHandle();
    // Must be set before MainPass, since the order is measured from the ship that this character
    // reports as its current one.
    players_.character = own->GetOwnerHandle();
    // The order and the nearest-ship answers below are read after this pass, so it has to come
    // after the last Add.
    registry_->MainPass(0.016f);
    EXPECT_EQ(Order(), (std::vector<float>{0.0f, 10.0f, 300.0f}));
    EXPECT_TRUE(registry_->IsNearestOtherShip(near->GetOwnerHandle()));
    EXPECT_FALSE(registry_->IsNearestOtherShip(far->GetOwnerHandle()));
    EXPECT_FALSE(registry_->IsNearestOtherShip(own->GetOwnerHandle()));
    // The player's own ship takes no place in the count. With n = 2 the nearest others are those
    // at 10 m and 300 m, so far is included; if the ship at 0 m counted, the two places would go
    // to it and near, and far would be left out.
    EXPECT_EQ(registry_->IsAmongNearestShips(far->GetOwnerHandle()), n == 2);
    // The ships go first because a registry that still has members holds back its own shutdown,
    // and the kill below would not complete.
    for (Member* m : {far, near, own}) registry_->RemoveShip(m->GetOwner());
    players_.character = GameObjectHandle();
    own->ship = GameObjectHandle();
    registryObject_.KillObject(0);
    // A kill is finished over later passes. These let the old registry go before the next round
    // makes another from the same prototype name.
    Passes(5);
  }
}

TEST_F(SpaceLocationRegistryTest, ShipsAreCountedByClassAndCategoryAndStationsNever) {
  MakeRegistry(1);
  Member* a = Add(1.0f, 1, 0);
  Add(2.0f, 1, 2);
  Add(3.0f, 4, 2);
  // Its class bit 8 is carried by no ship, so the case {8, 5} counts 0 only if stations stay out
  // of the index.
  Member* station = Add(4.0f, 8, 2, true);
  struct Case {
    uint32_t classKey;
    uint32_t category;
    int32_t count;
  };
  // Class 0 stands for every class and category 5 for every category. So {0, 5} counts all three
  // ships, {1, 5} the two with class bit 1, and {0, 2} the two in category 2. {4, 0} is 0 because
  // the only ship with bit 4 is in category 2: both conditions must hold.
  const Case cases[] = {{0, 5, 3}, {1, 5, 2}, {1, 2, 1}, {0, 2, 2}, {4, 0, 0}, {8, 5, 0}, {16, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.classKey) + "/" + std::to_string(c.category));
    EXPECT_EQ(registry_->CountShips(c.classKey, c.category), c.count);
  }
  // One removal takes a ship out of the list, the map and the index; a
  // second does nothing, and adding it twice is refused with a line.
  std::vector<std::string> lines;
  // The lambda captures nothing and reaches the vector through the user pointer.
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  registry_->AddShip(a->GetOwner());
  // Cleared before the checks, because the observer holds the address of a local vector that is
  // gone once the test returns.
  SetObjectLogObserver(nullptr, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("is already registered"), std::string::npos) << lines[0];
  // The refused second add left no extra entry behind, so the list still has three ships.
  EXPECT_EQ(registry_->ShipsEnd() - registry_->ShipsBegin(), 3);
  registry_->RemoveShip(a->GetOwner());
  registry_->RemoveShip(a->GetOwner());
  EXPECT_EQ(registry_->ShipsEnd() - registry_->ShipsBegin(), 2);
  // The index is checked apart from the list, since a removal has to update both. Ships 2 and 3
  // are left.
  EXPECT_EQ(registry_->CountShips(0, 5), 2);
  EXPECT_EQ(registry_->StationsEnd() - registry_->StationsBegin(), 1);
  EXPECT_EQ((*registry_->StationsBegin())->object, station->GetOwner());
  // The cast matters: Member has several bases, so its ILocation part need not sit at the address
  // of the Member itself, and the entry stores the interface pointer.
  EXPECT_EQ((*registry_->StationsBegin())->location, static_cast<ILocation*>(station));
}

TEST_F(SpaceLocationRegistryTest, ShutdownWaitsForTheShipsThenTheStations) {
  MakeRegistry(1);
  Member* ship = Add(1.0f);
  Member* station = Add(2.0f, 1, 0, true);
  // Each step takes a new reporter, so text left from an earlier step cannot satisfy a later
  // search.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(registry_->ReadinessPhase3(reporter));
  // With both lists filled, the ships are the ones reported. The stations are named only once the
  // ship list is empty.
  EXPECT_NE(std::string(reporter.Text().Text()).find("m_spaceShips"), std::string::npos) << reporter.Text().Text();
  registry_->RemoveShip(ship->GetOwner());
  ReadinessReporter second(true);
  EXPECT_FALSE(registry_->ReadinessPhase3(second));
  EXPECT_NE(std::string(second.Text().Text()).find("m_spaceStations"), std::string::npos) << second.Text().Text();
  registry_->RemoveStation(station->GetOwner());
  ReadinessReporter third(true);
  // Phase 3 passes only when both lists are empty. Until then it returns false and can be asked
  // again.
  EXPECT_TRUE(registry_->ReadinessPhase3(third));
}

TEST_F(SpaceLocationRegistryTest, TrackedObjectsAreKeptInOrderAndRemovedByValue) {
  MakeRegistry(1);
  // Tracked objects are held as handles, so these two need neither go live nor be registered as
  // ships.
  const GameObjectHandle a = Make("Member", true);
  const GameObjectHandle b = Make("Member", true);
  registry_->AddTrackedObject(a);
  registry_->AddTrackedObject(b);
  // Duplicates are accepted, unlike for ships: the list is now a, b, a.
  registry_->AddTrackedObject(a);
  EXPECT_EQ(registry_->TrackedCount(), 3u);
  // Removal by value takes out every copy, so one call brings the count from 3 to 1 and leaves b
  // in front.
  registry_->RemoveTrackedObject(a);
  ASSERT_EQ(registry_->TrackedCount(), 1u);
  EXPECT_EQ(*registry_->TrackedBegin(), b);
}

TEST_F(SpaceLocationRegistryTest, TheDistanceSortAgreesWithAStandardSort) {
  MakeRegistry(1);
  // A fixed seed gives the same random sequence on each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> where(-5000.0f, 5000.0f);
  for (int i = 0; i < 100; ++i) Add(where(random));
  // Copies the entry pointers, so the sort below rearranges this vector and leaves the registry's
  // own list as it was.
  std::vector<SpaceObjectEntry*> entries(registry_->ShipsBegin(), registry_->ShipsEnd());
  const float point[3] = {250.0f, 0.0f, 0.0f};
  SpaceLocationRegistry::SortEntriesByDistance(entries.data(), entries.size(), point);
  std::vector<float> sorted;
  for (SpaceObjectEntry* e : entries) {
    oMatrix44 t;
    e->location->GetTransform(&t);
    // All members and the point have y and z at 0, so the distance is just |x - 250|. A member at
    // x = -50 is 300 away and must come after one at x = 500, which is 250 away.
    sorted.push_back(std::fabs(t.translation.x() - 250.0f));
  }
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  // Walks the copy because RemoveShip changes the registry's list, which would upset a loop over
  // that list itself. Each entry is read before its own removal.
  for (SpaceObjectEntry* e : entries) registry_->RemoveShip(e->object);
}

using test_support::OneQueueProvider;

// A job that counts its runs after a short sleep, so that it is still
// running when a caller that does not wait returns.
class CountingJob final : public JobDescriptor {
 public:
  explicit CountingJob(std::atomic<int>* runs) : JobDescriptor("Registry test job", 0), runs_(runs) {}
  void Run(void*) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Atomic because several workers may run these jobs at the same moment.
    runs_->fetch_add(1);
  }

 private:
  // Borrowed from the test, so the counter must outlive every job that has been queued.
  std::atomic<int>* runs_;
};

// The registry live on a location with a physics system, its passes in
// the job system's queues and the game phase hubs B and C.
class SpaceLocationRegistryFrameTest : public SpaceLocationRegistryTest {
 protected:
  // The order follows the dependencies: job system and workers first, then the physics world, then
  // the queue and its provider, and last the global registrations through which components find
  // them. TearDown undoes this.
  void SetUp() override {
    SpaceLocationRegistryTest::SetUp();
    ASSERT_TRUE(JobSystem::Init(4));
    uint32_t workers = 0;
    // Fills in the worker mask. It must be nonzero, and the same mask is then given to the queue
    // so that the queue has workers to run its jobs.
    JobSystem::Instance()->StartWorkers(&workers, 0, 3, nullptr);
    ASSERT_NE(workers, 0u);
    ASSERT_TRUE(oPhysics::World::Initialise());
    queue_ = JobSystem::Instance()->CreateQueueNamed("Registry test queue", 8192, workers, 0);
    ASSERT_NE(queue_, nullptr);
    queues_ = std::make_unique<OneQueueProvider>(queue_);
    // The cast picks out the interface part of the provider, so that the stored pointer is the one
    // a lookup by this interface id expects.
    global_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(queues_.get()));
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
  }
  // Objects go first, while queues, hubs and physics still exist for them to finish with. Only
  // then are the provider, the physics world and the job system taken down, in that order.
  void TearDown() override {
    for (GameObjectHandle& handle : made_) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    // Runs whole frames, hubs included, because a dying component may depend on any of those
    // passes. The limit of 100 keeps an object that never goes from hanging the test run.
    for (int i = 0; i < 100 && AnyAlive(); ++i) Frame();
    // Unregistered before the provider is destroyed, so that no lookup can return a dangling
    // pointer.
    global_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(nullptr));
    queues_.reset();
    oPhysics::World::Shutdown();
    JobSystem::Shutdown();
    SpaceLocationRegistryTest::TearDown();
  }
  // The location: the registry beside a physics system.
  void MakeLocation() {
    const uint32_t record[3] = {0, 0, 1};
    auto& prototype = Prototype("Location", {});
    EXPECT_TRUE(prototype.AddComponentByKey(PhysicsSystem::kClassKey));
    // Sits on the same object as the physics system because the registry posts and awaits the
    // probe jobs of that system's world.
    EXPECT_TRUE(prototype.AddComponentByKey(SpaceLocationRegistry::kClassKey, record, sizeof(record)));
    const GameObjectHandle location = Make("Location", true);
    GameObject::FromHandle(location)->GoLive();
    // Going live takes a number of passes. A failed ASSERT returns only from this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(PassesUntil([&] { return location.IsLive(); })) << GameObject::FromHandle(location)->Name().Text();
    registry_ = ComponentOf<SpaceLocationRegistry>(location);
    physics_ = ComponentOf<PhysicsSystem>(location);
    ASSERT_NE(registry_, nullptr);
    ASSERT_NE(physics_, nullptr);
  }
  // One frame in the client's order: the object passes (the frame-update
  // hub among them), then hubs B and C.
  void Frame() {
    float dt = 0.016f;
    objects_->RunPass(dt);
    // The hub is run only when it has something to do. Its argument is the address of dt, so dt
    // has to live until the call returns.
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
    hubB_.Run(&dt);
    hubC_.Run(&dt);
  }

  ComponentType<PhysicsSystem> physicsType_{PhysicsSystem::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                            PhysicsSystem::kClassKey};
  JobQueue* queue_ = nullptr;
  std::unique_ptr<OneQueueProvider> queues_;
  // Nothing runs the two hubs by itself. They advance only when Frame or a test calls Run, which
  // lets a test look at the state between B and C.
  SubscriberHub hubB_;
  SubscriberHub hubC_;
  PhysicsSystem* physics_ = nullptr;
};

TEST_F(SpaceLocationRegistryFrameTest, QueuedJobsHaveAllRunWhenTheNextFramesFirstPassReturns) {
  ASSERT_NO_FATAL_FAILURE(MakeLocation());
  std::atomic<int> runs{0};
  // Owns the jobs while the registry sees raw pointers. Growing the vector moves only the
  // unique_ptrs, so the queued addresses stay valid, and being declared after runs it is destroyed
  // before the counter.
  std::vector<std::unique_ptr<CountingJob>> jobs;
  for (int i = 0; i < 16; ++i) {
    jobs.push_back(std::make_unique<CountingJob>(&runs));
    registry_->QueueJob(jobs.back().get());
  }
  // MainPass sends the jobs off and WaitPass blocks for them. Sixteen jobs of 2 ms each are 32 ms
  // of work in total, so a wait that returned early would most likely find fewer than 16 runs.
  registry_->MainPass(0.016f);
  registry_->WaitPass(0.016f);
  EXPECT_EQ(runs.load(), 16);
  // A fence of 0 means there is nothing left to wait for.
  EXPECT_EQ(registry_->JobFence(), 0u);
}

TEST_F(SpaceLocationRegistryFrameTest, TheWorldsProbesArePostedInHubBAndHaveTheirHitsAfterHubC) {
  ASSERT_NO_FATAL_FAILURE(MakeLocation());
  oPhysics::World* world = physics_->GetWorld();
  ASSERT_NE(world, nullptr);
  auto* sphere = new oPhysics::SphereShape(1.0f);
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  oPhysics::BodyKind1 target(at);
  target.SetShape(sphere, oMatrix44::Identity());
  sphere->Release();  // the body holds it from here
  oPhysics::Body* bodies[] = {&target};
  world->AddBodies(bodies, 1);
  world->Advance(1.0f / 60, 1.0f / 60, 1);

  // 100 probes make two jobs; odd probes miss.
  constexpr int kProbes = 100;
  // Given its full size at once, because each probe keeps the address of its own element and a
  // later resize could move them.
  std::vector<oPhysics::RayHit> hits(kProbes);
  std::vector<std::unique_ptr<oPhysics::BatchedRayCastProbe>> probes;
  // The second round queues the same probe objects again, which works only if the first round
  // returned them to idle.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < kProbes; ++i) {
      // All rays run along z from 0 to 20. At x = 0 they pass through the sphere of radius 1
      // centred at z = 10; at x = 5 they stay 4 units clear of its surface.
      const float x = (i % 2 == 0) ? 0.0f : 5.0f;
      if (round == 0) {
        probes.push_back(std::make_unique<oPhysics::BatchedRayCastProbe>(oVector4(x, 0, 0), oVector4(x, 0, 20),
                                                                         &hits[i], 1, 0xFFFFFFFFu, 1));
      }
      oPhysics::BatchedRayCastProbe::Queue(probes[i].get(), world);
    }
    // Neither the frame-update hub nor the world's step dispatches them:
    // hub B posts them, and once hub C has run every probe has its hit.
    float dt = 0.016f;
    objects_->RunPass(dt);
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
    EXPECT_EQ(world->PendingProbes().Count(), static_cast<uint32_t>(kProbes));
    hubB_.Run(&dt);
    // An empty pending list means the probes were taken over by jobs, not that they are finished.
    // Results may be read only after hub C.
    EXPECT_EQ(world->PendingProbes().Count(), 0u);
    hubC_.Run(&dt);
    for (int i = 0; i < kProbes; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(probes[i]->state, oPhysics::kQueryStateIdle);
      EXPECT_EQ(probes[i]->GetResultCount(), i % 2 == 0 ? 1 : 0);
    }
  }
  // The body lives on the stack, so the world has to let go of it before the test returns.
  world->RemoveBodies(bodies, 1);
}

}  // namespace
