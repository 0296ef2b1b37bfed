// The physics system component on game objects: its lists through the
// object's life, the frame arithmetic of Update run from the ancestor's
// hub, queue operations from several threads, and end to end two ship
// objects whose bodies, queued from another thread, collide in the
// location's world and send the impact amounts to their fakes.
#include "game/physics/physics_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/world.h"
#include "game/physics/physics_debug_render.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_impact_component.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/physics/ship_fakes.h"

namespace {

using physics_test::FakeShip;
using physics_test::FakeShipData;

// Builds game objects around a physics system and turns their frames by hand. A test makes a
// prototype, creates the object, sends it live, and passes the object system until the handle is
// live. Then it runs the hubs: gFrameUpdateHub drives the flush-only list and updateHub_ the
// update list. Queued bodies wait in the system until one of these runs, FlushRequests is called
// or the object is deactivated. The job system and the physics globals serve the whole suite,
// while the module, hub and objects belong to one test.
class PhysicsObjects : public object_test::ObjectWorld {
 protected:
  // Runs once for the suite. The job system comes up before the physics globals and goes down
  // after them, so both World calls find it in place.
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(4));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  // The base comes first because global_ is its registry. The hub must be registered before a
  // location goes live, since the system subscribes to the hub it finds under this id.
  void SetUp() override {
    ObjectWorld::SetUp();
    PhysicsGameModule::StartUp();
    // The ancestors' update hub: here the global registry's.
    global_.Register(PhysicsSystem::UpdateHubInterfaceId(), &updateHub_);
  }
  // Undoes SetUp from the objects outwards: they must be gone while the hub, the object system and
  // the physics module still stand.
  void TearDown() override {
    // A test may have killed its object already, so this call also meets handles whose object is
    // gone.
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    // KillObject leaves the destruction to later object passes, so passes run until the count
    // reaches zero.
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    ObjectWorld::TearDown();
    PhysicsGameModule::ShutDown();
  }

  // Returns a handle that is not live yet, even with goLive set: the caller still has to run
  // passes until IsLive. Null settings add the component with a data size of 0, leaving the system
  // without a settings block.
  GameObjectHandle MakeLocation(bool goLive = true, const PhysicsSettings* settings = nullptr) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsSystem::kClassKey, settings,
                                                      settings != nullptr ? sizeof(*settings) : 0));
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    if (goLive) GameObject::FromHandle(handle)->GoLive();
    objects_.push_back(handle);
    return handle;
  }
  // The downcast holds because PhysicsSystem is the class MakeLocation puts behind IPhysicsSystem.
  // A handle whose object is gone gives null, and the cast keeps it null.
  static PhysicsSystem* SystemOf(const GameObjectHandle& h) {
    return static_cast<PhysicsSystem*>(h.GetInterfacePlain<IPhysicsSystem>());
  }
  // One frame: the object pass, the frame-update hub, the update hub.
  void Frame(float dt) {
    // The object pass goes first, so a change of list made in it already counts when the two hubs
    // run. The hubs get the address of this call's own dt, which is valid only until Frame
    // returns.
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    updateHub_.Run(&dt);
  }

  ComponentType<FakeShip> fakeType_{FakeShip::kClassName, 8};
  // Registered by address in SetUp, so it has to outlive the systems subscribed to it; TearDown
  // destroys the objects before the fixture's members go.
  SubscriberHub updateHub_;
  std::vector<GameObjectHandle> objects_;
};

// Makes a sphere body of radius 0.5 at x. The caller owns it: the world does not delete the bodies
// it holds, so a test takes them out and deletes them itself.
oPhysics::RigidBody* NewBall(float x) {
  auto* sphere = new oPhysics::SphereShape(0.5f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.5f);
  auto* body = new oPhysics::RigidBody(physics_test::At(x, 0, 0), mass);
  body->SetShape(sphere, oMatrix44::Identity());
  // Gives up the creator's reference; the body keeps the shape alive through its own.
  sphere->Release();
  return body;
}

TEST_F(PhysicsObjects, ListsFollowTheObjectsLifeAndAddsWaitForGoingLive) {
  // A probe holds the location in its readiness passes for a few frames.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
  // The 3 makes the probe hold readiness for some passes, which opens the window between InitRT
  // and going live that the flush-only list serves.
  const object_test::ProbeData hold{"hold", {3, 0, 0, 0}};
  ASSERT_TRUE(prototypes_.back()->AddComponent(oStringA("Probe"), &hold, sizeof(hold)));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsSystem::kClassKey));
  GameObjectHandle location = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  objects_.push_back(location);
  PhysicsSystem* physics = SystemOf(location);
  ASSERT_NE(physics, nullptr);
  EXPECT_NE(location.GetInterfacePlain<IPhysicsSubstepHub>(), nullptr);
  EXPECT_NE(location.GetInterfacePlain<IPhysicsSolvedHub>(), nullptr);
  EXPECT_NE(location.GetInterfacePlain<IPhysicsStepHub>(), nullptr);
  EXPECT_EQ(physics->GetWorld()->gravity.x(), 0.0f);
  EXPECT_EQ(physics->GetWorld()->gravity.y(), 0.0f);
  EXPECT_EQ(physics->ListedIn(), 0);

  // Not going live yet: an addition waits, a removal of a body of this
  // world runs, and a removal of a queued body only cancels its addition.
  oPhysics::RigidBody* waiting = NewBall(0.0f);
  // The three balls stand 10 apart with a radius of 0.5, so they never touch and contacts play no
  // part here.
  oPhysics::RigidBody* inWorld = NewBall(10.0f);
  oPhysics::RigidBody* cancelled = NewBall(20.0f);
  physics->GetWorld()->AddBodies(reinterpret_cast<oPhysics::Body**>(&inWorld), 1);
  oPhysics::Body* add[] = {waiting, cancelled};
  physics->QueueAddBodies(add, 2);
  // One removal call covers both cases: inWorld has a world to leave, while cancelled is still in
  // the queue of additions. Of the two additions queued, one is left, hence the count of 1 below.
  oPhysics::Body* removeFirst[] = {inWorld, cancelled};
  physics->QueueRemoveBodies(removeFirst, 2);
  physics->FlushRequests();
  EXPECT_EQ(inWorld->GetWorld(), nullptr);
  EXPECT_EQ(waiting->GetWorld(), nullptr);
  EXPECT_EQ(physics->Requests().BodiesToAdd(), 1u);

  // Going live, held in readiness by the probe: InitRT put the system in
  // the flush-only list, which adds the waiting body without stepping.
  GameObject::FromHandle(location)->GoLive();
  // A single pass runs InitRT but does not use up the probe's hold, so the object is caught
  // between the two lists.
  system_->RunPass(0.016f);
  ASSERT_FALSE(location.IsLive());
  EXPECT_EQ(physics->ListedIn(), 1);
  float dt = 1.0f / 60.0f;
  // Only the frame-update hub runs here. The update count staying at 0 shows that the body was
  // added by a flush and not by a step.
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(waiting->GetWorld(), physics->GetWorld());
  EXPECT_EQ(cancelled->GetWorld(), nullptr);
  EXPECT_EQ(physics->GetUpdateCount(), 0u);

  // Live: the update list of the ancestor's hub takes over.
  PassUntil([&] { return location.IsLive(); });
  ASSERT_TRUE(location.IsLive());
  EXPECT_EQ(physics->ListedIn(), 2);
  // Each Frame reaches the system once through updateHub_, so two frames make a count of exactly
  // 2. A system still in both lists would show up here.
  Frame(1.0f / 60.0f);
  Frame(1.0f / 60.0f);
  EXPECT_EQ(physics->GetUpdateCount(), 2u);

  // Deactivation flushes once (a queued removal runs), leaves the list and
  // clears the user flag.
  physics->SetUserFlag(true);
  oPhysics::Body* removeLast[] = {waiting};
  // No hub runs between this and the kill, so only the flush at deactivation can take the body out
  // of the world.
  physics->QueueRemoveBodies(removeLast, 1);
  location.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(waiting->GetWorld(), nullptr);
  // The pass also destroyed the system: it is read no more.
  EXPECT_EQ(SystemOf(location), nullptr);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  Frame(1.0f / 60.0f);  // the update list no longer names the system
  // The world has let go of these bodies or never had them, and it deleted none, so the test frees
  // them.
  delete waiting;
  delete inWorld;
  delete cancelled;
}

// Follows the frame arithmetic. The substep count is the frame time at the nominal rate, capped by
// the settings; when the cap bites, the substeps grow longer so that the whole frame is still
// stepped.
TEST_F(PhysicsObjects, UpdateStepsStretchedSubstepsAndCountsThem) {
  // A nominal rate of 60 per second and at most 4 substeps, giving a nominal step of 1/60 s.
  const PhysicsSettings settings{60.0f, 4};
  GameObjectHandle location = MakeLocation(true, &settings);
  PassUntil([&] { return location.IsLive(); });
  PhysicsSystem* physics = SystemOf(location);
  ASSERT_NE(physics, nullptr);
  const oVector4 step = physics->GetStepLength();
  EXPECT_FLOAT_EQ(step.x(), 1.0f / 60.0f);
  EXPECT_EQ(step.y(), 1.0f);

  // For 0.1 s: 0.1 * 60 = 6 substeps, capped at 4, each 0.1 / 4 = 0.025 s long. The zero frame
  // comes second so that it follows an update with a stepped time other than zero.
  const struct {
    float dt;
    uint32_t substeps;
    float substepLength;
  } cases[] = {
      {0.1f, 4, 0.025f},  // six nominal substeps stretched into four
      {0.0f, 0, 0.0f},    // nothing to step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    // Asked before the update runs, since the prediction is for the coming frame and is compared
    // with the outcome below.
    const float predicted = physics->PredictSteppedTime(c.dt);
    const float before = physics->GetSteppedTime();
    const uint32_t count = physics->GetUpdateCount();
    float dt = c.dt;
    updateHub_.Run(&dt);
    EXPECT_EQ(physics->GetUpdateCount(), count + 1);
    EXPECT_EQ(physics->Substeps(), c.substeps);
    EXPECT_FLOAT_EQ(physics->FrameTime(), c.dt);
    // The remainder is counted in nominal substeps, not stretched ones: 0.1 - 4 / 60 is about
    // 0.033, although the four stretched substeps cover the full 0.1 s.
    EXPECT_FLOAT_EQ(physics->RemainingTime(), c.dt - static_cast<float>(c.substeps) / 60.0f);
    // The stepped time belongs to one update and is no running total. After the zero frame it
    // reads 0, and the last stepped time reads the 0.1 of the frame before.
    EXPECT_FLOAT_EQ(physics->GetLastSteppedTime(), before);
    EXPECT_NEAR(physics->GetSteppedTime(), c.substepLength * static_cast<float>(c.substeps), 1e-6f);
    EXPECT_NEAR(predicted, physics->GetSteppedTime(), 1e-6f);
  }
}

// Records on which kind of thread the step hub ran.
struct StepWitness {
  SubscriberSlot slot;
  // Atomic because the hub may run OnStep on a job thread while the counts belong to the test
  // thread.
  std::atomic<int> onJobThread{0};
  std::atomic<int> elsewhere{0};
  // A thread with a current job context is a job thread, so each step adds one to exactly one of
  // the two counters.
  bool OnStep(const PhysicsStepArgument&) {
    (JobSystem::CurrentContext() != nullptr ? onJobThread : elsewhere).fetch_add(1);
    return false;
  }
};
// The same pass object goes to Subscribe and to Unsubscribe, so it lives at namespace scope and
// not in the test.
const UpdatePass<StepWitness, &StepWitness::slot, const PhysicsStepArgument&, &StepWitness::OnStep> kWitnessPass;

// Runs a hub once from a job of a queue of its own.
class HubJob final : public JobDescriptor {
 public:
  HubJob() : JobDescriptor("RunHub", 0) {}
  void Run(void* payload) override {
    // The payload is the copied pointer to the hub, not the hub itself, hence the pointer to a
    // pointer.
    auto* hub = *static_cast<SubscriberHub**>(payload);
    float dt = 1.0f / 60.0f;
    hub->Run(&dt);
  }
};

// Runs the hub from a job and not from the test thread. The system then posts its update to its
// own queue and waits for the fence, so the update is complete by the time the outer job ends.
TEST_F(PhysicsObjects, FromAJobThreadTheUpdateRunsAsAJob) {
  GameObjectHandle location = MakeLocation();
  PassUntil([&] { return location.IsLive(); });
  PhysicsSystem* physics = SystemOf(location);
  ASSERT_NE(physics->UpdateQueue(), nullptr);
  StepWitness witness;
  ASSERT_NE(SubscriberSlot::Subscribe(witness.slot, location.GetInterfacePlain<IPhysicsStepHub>()->Hub(), kWitnessPass),
            nullptr);
  // Taken before the hub runs, so that the one batch this update closes can be told apart from
  // earlier ones.
  const uint32_t fenceBefore = physics->UpdateQueue()->LastClosedFence();
  HubJob job;
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("HubRunner", 256, 0xFFFFFFFFu, 0);
  ASSERT_NE(queue, nullptr);
  SubscriberHub* hub = &updateHub_;
  void* record = queue->Reserve(&job, sizeof(hub), 0);
  ASSERT_NE(record, nullptr);
  // A record is reserved, filled, published and only then closed into a batch. The job may start
  // as soon as the record is published, so the pointer has to be in place by then.
  std::memcpy(record, &hub, sizeof(hub));
  queue->PublishSized(sizeof(hub));
  queue->WaitForFence(queue->CloseBatch(), 0);
  // The queue goes only after its fence is reached. The job and the hub pointer's target also have
  // to live until then.
  JobSystem::Instance()->DestroyQueue(queue, 0);
  EXPECT_EQ(physics->GetUpdateCount(), 1u);
  // The update was posted to the system's queue and waited for.
  EXPECT_EQ(physics->UpdateQueue()->LastClosedFence(), fenceBefore + 1);
  EXPECT_TRUE(physics->UpdateQueue()->IsFenceComplete(fenceBefore + 1));
  EXPECT_EQ(witness.onJobThread.load(), 1);
  EXPECT_EQ(witness.elsewhere.load(), 0);
  // The witness is a local, while the location lives on until TearDown. Without this the hub would
  // keep a slot that no longer exists.
  SubscriberSlot::Unsubscribe(witness.slot, location.GetInterfacePlain<IPhysicsStepHub>()->Hub(), kWitnessPass);
}

// Fills the queues from four jobs and the test thread at once, then checks that no addition was
// lost: 4 * 50 = 200 bodies must be waiting, and one update must bring them into the world.
TEST_F(PhysicsObjects, QueuesTakeBodiesFromFourJobs) {
  const PhysicsSettings settings{30.0f, 8};  // read from the template's block
  GameObjectHandle location = MakeLocation(true, &settings);
  PassUntil([&] { return location.IsLive(); });
  PhysicsSystem* physics = SystemOf(location);
  EXPECT_FLOAT_EQ(physics->GetStepLength().x(), 1.0f / 30.0f);
  EXPECT_EQ(physics->Settings().maxSubsteps, 8u);
  static constexpr int kThreads = 4;
  static constexpr int kPerThread = 50;
  std::vector<oPhysics::RigidBody*> bodies;
  // Centres 3 apart with a radius of 0.5 leave gaps of 2, so the update that adds the bodies finds
  // no contacts among them.
  for (int i = 0; i < kThreads * kPerThread; ++i) bodies.push_back(NewBall(static_cast<float>(i) * 3.0f));
  // Four jobs queue a share each, while the test thread queues and
  // cancels exceptions of its own.
  struct Share {
    // Copied by value into each record. It only points at the array of bodies, so that array must
    // stay in place until the fence is reached.
    IPhysicsSystem* physics;
    oPhysics::Body* const* bodies;
  };
  class QueueJob final : public JobDescriptor {
   public:
    QueueJob() : JobDescriptor("QueueBodies", 0) {}
    void Run(void* payload) override {
      const Share* share = static_cast<const Share*>(payload);
      for (int i = 0; i < kPerThread; ++i) {
        oPhysics::Body* b = share->bodies[i];
        share->physics->QueueAddBodies(&b, 1);
        share->physics->QueueAddException(b, nullptr);
      }
    }
  } job;
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("Queuers", 1024, 0xFFFFFFFFu, 0);
  ASSERT_NE(queue, nullptr);
  std::vector<oPhysics::Body*> pointers(bodies.begin(), bodies.end());
  for (int t = 0; t < kThreads; ++t) {
    // Job t gets the bodies from t * 50 up to t * 50 + 49, so no body is queued twice.
    const Share share{physics, pointers.data() + t * kPerThread};
    void* record = queue->Reserve(&job, sizeof(share), 0);
    ASSERT_NE(record, nullptr);
    std::memcpy(record, &share, sizeof(share));
    queue->PublishSized(sizeof(share));
  }
  const uint32_t fence = queue->CloseBatch();
  // Runs while the jobs are still adding. A cancellation can come before or after its addition, so
  // the test asserts nothing about the exceptions left over.
  for (oPhysics::Body* b : pointers) physics->QueueRemoveException(b, nullptr);
  queue->WaitForFence(fence, 0);
  JobSystem::Instance()->DestroyQueue(queue, 0);
  // Read after the fence, when no other thread is queueing any more.
  EXPECT_EQ(physics->Requests().BodiesToAdd(), static_cast<uint32_t>(kThreads * kPerThread));
  float dt = 1.0f / 60.0f;
  updateHub_.Run(&dt);
  for (oPhysics::RigidBody* b : bodies) EXPECT_EQ(b->GetWorld(), physics->GetWorld());
  // The bodies must leave the world before they are deleted, as the location and its world live on
  // until TearDown.
  physics->GetWorld()->RemoveBodies(reinterpret_cast<oPhysics::Body**>(bodies.data()),
                                    static_cast<uint32_t>(bodies.size()));
  for (oPhysics::RigidBody* b : bodies) delete b;
}

// Takes the whole path: ships find the system through their parent, bodies are queued from another
// thread, the world steps them into contact, and the impact component of each ship sends an amount
// to its hull.
TEST_F(PhysicsObjects, ShipsQueuedFromAnotherThreadCollideAndTakeTheirShares) {
  GameObjectHandle location = MakeLocation();
  PassUntil([&] { return location.IsLive(); });
  PhysicsSystem* physics = SystemOf(location);

  // Two ships of mass 2 closing at 10 m/s under the location.
  std::vector<GameObjectHandle> ships;
  // The ships start at x = -1 and x = 1 and fly at 5 m/s towards each other. With radii of 0.5 the
  // gap is 1 m, closed at 10 m/s in 0.1 s, about six frames.
  for (const FakeShipData& data :
       {FakeShipData{FakeShipData::kShip, 2.0f, 1.0f, FakeShipData::kNoShield, -1.0f, 5.0f},
        FakeShipData{FakeShipData::kShip, 2.0f, 1.0f, FakeShipData::kNoShield, 1.0f, -5.0f}}) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(oStringA(FakeShip::kClassName), &data, sizeof(data)));
    const ImpactSettings impact{0.5f};
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsImpactComponent::kClassKey, &impact, sizeof(impact)));
    // Created with the location as parent, which is what lets ProvideInterface reach the physics
    // system below.
    ships.push_back(factory_->CreateFromPrototype(*prototypes_.back(), true, location));
    GameObject::FromHandle(ships.back())->GoLive();
    objects_.push_back(ships.back());
  }
  PassUntil([&] { return ships[0].IsLive() && ships[1].IsLive(); });
  ASSERT_TRUE(ships[1].IsLive());
  FakeShip* a = FakeShip::Of(ships[0]);
  FakeShip* b = FakeShip::Of(ships[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The ships find the system through their parent.
  auto* found = GameObject::FromHandle(ships[0])->ProvideInterface<IPhysicsSystem>();
  ASSERT_EQ(found, static_cast<IPhysicsSystem*>(physics));
  std::thread queuer([&] {
    oPhysics::Body* both[] = {a->body.get(), b->body.get()};
    found->QueueAddBodies(both, 2);
  });
  // Joined before the first frame, so both bodies are in the queue when it is flushed.
  queuer.join();

  // Thirty frames are 0.5 s, well past the expected meeting at 0.1 s, so a miss ends in a failed
  // assertion and not in an endless loop.
  for (int frame = 0; frame < 30 && a->hull.calls.empty(); ++frame) Frame(1.0f / 60.0f);
  ASSERT_FALSE(a->hull.calls.empty());
  ASSERT_FALSE(b->hull.calls.empty());
  // E = 7.5e-5 m s^2 / 2 with m = 2, s = 10; each ship takes half.
  const float share = 7.5e-5f * 2.0f * 100.0f / 2.0f / 2.0f;
  // In numbers: 7.5e-5 * 2 * 100 / 2 = 7.5e-3, and half of that is 3.75e-3 for each ship, checked
  // to one part in a thousand.
  EXPECT_NEAR(a->hull.calls[0].amount, share, share * 1e-3f);
  EXPECT_NEAR(b->hull.calls[0].amount, share, share * 1e-3f);
  EXPECT_NE(
      static_cast<PhysicsImpactComponent*>(ships[0].GetInterfacePlain<ICollisionHandler>())->FindRecord(b->body->Id()),
      nullptr);

  oPhysics::Body* both[] = {a->body.get(), b->body.get()};
  // The ships own these bodies and destroy them in TearDown, so the bodies have to be out of the
  // world first. The removal only takes effect in the frame that follows.
  physics->QueueRemoveBodies(both, 2);
  Frame(1.0f / 60.0f);
  EXPECT_EQ(a->body->GetWorld(), nullptr);
}

// Calls DispatchContact directly with a contact made by hand. The bodies never enter the world, so
// the impacts counted at the end come from these calls alone.
TEST_F(PhysicsObjects, DispatchHandsEachSideItsOwnIgnoreByteAndDisablesThePair) {
  GameObjectHandle location = MakeLocation();
  PassUntil([&] { return location.IsLive(); });
  PhysicsSystem* physics = SystemOf(location);
  std::vector<GameObjectHandle> made;
  for (const FakeShipData& data :
       {FakeShipData{FakeShipData::kShip, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f},
        FakeShipData{FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, 0.0f}}) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Body"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(oStringA(FakeShip::kClassName), &data, sizeof(data)));
    if (data.kind == FakeShipData::kShip) {
      ASSERT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsImpactComponent::kClassKey));
    }
    made.push_back(factory_->CreateFromPrototype(*prototypes_.back(), true, location));
    GameObject::FromHandle(made.back())->GoLive();
    objects_.push_back(made.back());
  }
  PassUntil([&] { return made[0].IsLive() && made[1].IsLive(); });
  FakeShip* ship = FakeShip::Of(made[0]);
  FakeShip* rock = FakeShip::Of(made[1]);
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(rock, nullptr);
  oPhysics::CollisionFilter filter;
  filter.category = 0x10u;
  rock->body->SetCollisionFilter(filter);
  // Made by NewBall, which sets no owner, unlike the bodies of FakeShip.
  oPhysics::RigidBody* ownerless = NewBall(-1.0f);

  // The ignore bytes follow the order of the arguments: with the same pair swapped, the ship's
  // byte moves from ignoreA to ignoreB.
  const struct {
    oPhysics::Body* a;
    oPhysics::Body* b;
    uint32_t rockMaterial;
    uint8_t disableAll, ignoreA, ignoreB;
  } cases[] = {
      // A fixed object of surface class 3: the ship's side is ignored.
      {ship->body.get(), rock->body.get(), 3u, 0, 1, 0},
      {rock->body.get(), ship->body.get(), 3u, 0, 0, 1},
      // A pass-through surface: the ship's handler disables the pair.
      {ship->body.get(), rock->body.get(), (3u << 16) | 6u, 1, 0, 0},
      // A body without an owner has no handler.
      {ownerless, rock->body.get(), 3u, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rockMaterial);
    // The material sits on the rock's shape and stays there, so each case sets its own before the
    // contact is made.
    rock->body->GetShape()->material = c.rockMaterial;
    oPhysics::Contact contact{};
    oPhysics::InitContact(&contact, oVector4(0.5f, 0, 0, 1), oVector4(-1, 0, 0, 0), 0.01f, 0, c.a, c.b, c.a->GetShape(),
                          c.b->GetShape(), c.a->transform, c.b->transform);
    // Set to zero again for each case, since the dispatch reports by writing into them. The
    // per-contact bytes must stay 0 even where the whole pair is disabled.
    uint8_t disable[15] = {};
    uint8_t disableAll = 0, ignoreA = 0, ignoreB = 0;
    physics->DispatchContact(c.a, c.b, &contact, 1, disable, &disableAll, &ignoreA, &ignoreB);
    EXPECT_EQ(disableAll, c.disableAll);
    EXPECT_EQ(ignoreA, c.ignoreA);
    EXPECT_EQ(ignoreB, c.ignoreB);
    for (uint8_t d : disable) EXPECT_EQ(d, 0);
  }
  EXPECT_EQ(ship->hull.calls.size(), 2u);  // the two fixed-object impacts
  delete ownerless;
}

// A recording input manager: named controls of a real control table.
class FakeInput final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // Notes the name and passes the request to a real table, so the reference counting seen by the
  // component is the real one.
  InputControlRef GetControl(const char* name) override {
    names.push_back(name);
    return table.GetControl(name);
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlTable table;
  ControlGroupTable groups;
  std::vector<std::string> names;
};

// Follows the control reference from activation to deactivation: one record with one reference
// while listed, and none in the table once the component has let go.
TEST_F(PhysicsObjects, TheDebugComponentBindsItsControlWhileActive) {
  FakeInput input;
  // Registered before the object is created, so the component finds an input manager when it asks
  // for its control.
  global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Debug"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsDebugRender::kClassKey));
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  GameObject::FromHandle(handle)->GoLive();
  PassUntil([&] { return handle.IsLive(); });
  auto* debug = static_cast<PhysicsDebugRender*>(GameObject::FromHandle(handle)->Components()[0]);
  EXPECT_EQ(input.names, std::vector<std::string>{"PhysicsDebugRender"});
  ASSERT_NE(debug->Control().Record(), nullptr);
  EXPECT_EQ(debug->Control().Record()->refCount.load(), 1);
  EXPECT_TRUE(debug->IsListed());
  // Deactivation leaves the list and releases the control (its last
  // reference: the input manager forgets it).
  EXPECT_EQ(input.table.Count(), 1u);
  // The handle is not in objects_, so the test kills the object itself and waits for its end while
  // input, a local, still exists.
  handle.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(input.table.Count(), 0u);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
}

// The counterpart without a registered input manager: the control stays empty, yet the component
// is listed all the same.
TEST_F(PhysicsObjects, TheDebugComponentHoldsNoControlWithoutAnInputSystem) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Debug"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsDebugRender::kClassKey));
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  GameObject::FromHandle(handle)->GoLive();
  objects_.push_back(handle);
  PassUntil([&] { return handle.IsLive(); });
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  auto* debug = static_cast<PhysicsDebugRender*>(object->Components()[0]);
  EXPECT_EQ(debug->Control().Record(), nullptr);
  EXPECT_TRUE(debug->IsListed());
}

}  // namespace
