// The object delay: taken on the slot its data names once the object's
// children exist, named after the object, released when the object is
// activated. The stream wait: taken on slot 2 at activation (only with a
// streaming service), released once started by idle streams or its
// time-out, once.
#include "game/gameflow/location_object_delay.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/streaming/streaming_interfaces.h"
#include "game/gameflow/location_admin.h"
#include "game/gameflow/location_manager.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// Shared by all gates in the process and read when the phase is asked for, so a test can open it
// after the object is made. SetUp closes it before a test starts, so the open state one test
// leaves behind does not reach the next.
bool gDelayGateClosed = false;

// Holds its object's first readiness phase while the gate is closed.
class DelayGate final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationTestDelayGate";
  DelayGate(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // While this returns false the object cannot finish the phase and stays short of live, which
  // keeps the delay held for as long as the test wants to look at it.
  bool ReadinessPhase1(ReadinessReporter&) override { return !gDelayGateClosed; }
};

class LocationObjectDelayTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    gDelayGateClosed = true;
    Prototype("LocationContainer", {"#55033847"});
    Prototype("Here", {});
    Prototype("Manager", {"#377B6A59"});
    // The component's data is the bare slot number, passed by address and size. The test reads it
    // back as 1 through Slot().
    const uint32_t slot = 1;
    auto& delayed = Prototype("Delayed", {DelayGate::kClassName});
    EXPECT_TRUE(delayed.AddComponentByKey(LocationObjectDelay::kClassKey, &slot, sizeof(slot)));
    manager_ = ComponentOf<LocationManager>(Make("Manager", true));
    ASSERT_NE(manager_, nullptr);
    // The cast selects the interface's part of the object, so the registered pointer matches the
    // id it is registered under even where that part does not start at the object's own address.
    global_.Register(InterfaceIdFor<ILocationManager>(), static_cast<ILocationManager*>(manager_));
  }
  // The slots are read through manager_, so this must come before the base class takes the world
  // down. Slots 0 to 2 are visited whether or not the test prepared them.
  void TearDown() override {
    for (uint32_t slot = 0; slot < 3; ++slot) {
      Keep(manager_->Slot(slot).container);
      Keep(manager_->Slot(slot).location);
    }
    LocationWorld::TearDown();
  }
  // One step of 0.016 s: first the object pass, then the update hub with the same time step.
  void Frame() {
    float dt = 0.016f;
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }

  // These members are built before SetUp runs, so the types are there when the prototypes name
  // them, and they last until TearDown is done.
  ComponentType<LocationAdmin> adminType_{LocationAdmin::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                          LocationAdmin::kClassKey};
  ComponentType<LocationManager> managerType_{LocationManager::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              LocationManager::kClassKey};
  ComponentType<LocationObjectDelay> delayType_{LocationObjectDelay::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                LocationObjectDelay::kClassKey};
  ComponentType<DelayGate> gateType_{DelayGate::kClassName, 4};
  LocationManager* manager_ = nullptr;
};

TEST_F(LocationObjectDelayTest, TheDelayHoldsTheSlotFromTheFirstUpdateUntilTheObjectIsActive) {
  manager_->PrepareLocation(1, "Here", true, nullptr, 0, 0);
  GameObjectHandle object = Make("Delayed", true);
  auto* delay = ComponentOf<LocationObjectDelay>(object);
  ASSERT_NE(delay, nullptr);
  GameObject::FromHandle(object)->GoLive();
  char name[64];
  // The id is padded to 16 hex digits: an id of 0x2a would give "Object 0x000000000000002a".
  std::snprintf(name, sizeof name, "Object 0x%016llx", static_cast<unsigned long long>(object.GetId()));
  EXPECT_STREQ(delay->DelayName().Text(), name);
  EXPECT_EQ(delay->Slot(), 1u);
  Frame();  // no children: the token is taken on the first update
  EXPECT_TRUE(delay->HoldsDelay());
  oStringA report;
  EXPECT_TRUE(manager_->DescribeDelays(1, nullptr, &report));
  EXPECT_EQ(std::string(report.Text()), std::string("LocationDelays 1x") + name);

  gDelayGateClosed = false;
  // The limit of 20 frames turns an object that never goes live into a failed assertion instead of
  // an endless loop.
  for (int i = 0; i < 20 && !object.IsLive(); ++i) Frame();
  ASSERT_TRUE(object.IsLive());
  EXPECT_FALSE(delay->HoldsDelay());
  EXPECT_FALSE(manager_->DescribeDelays(1, nullptr, nullptr));
}

// Idleness is the one answer a test can change here; the other methods are inert and exist to
// satisfy the interface.
class WaitStreaming final : public IResourceStreaming {
 public:
  bool idle = false;
  int32_t GetInterfaceId() const override { return 0; }
  void SetBudget(const oSymbol&, const StreamSizes&) override {}
  bool GetStreamRequest(StreamRequest&, const oSymbol&, StreamProvider*, const oStringA&) override { return false; }
  void UnloadIdle() override {}
  bool IsAllUnloaded() override { return true; }
  bool IsIdle() override { return idle; }
  void AddReleaseHook(const oSymbol&, StreamReleaseHook*) override {}
  void RemoveReleaseHook(const oSymbol&, StreamReleaseHook*) override {}
};

class StreamWaitTest : public LocationObjectDelayTest {
 protected:
  void SetUp() override {
    LocationObjectDelayTest::SetUp();
    // The time-out is in seconds and short on purpose: at 0.016 s a frame it passes within seven
    // frames.
    const float timeOut = 0.1f;
    auto& waiting = Prototype("Waiting", {});
    EXPECT_TRUE(waiting.AddComponentByKey(StreamWait::kClassKey, &timeOut, sizeof(timeOut)));
  }
  // A live object with the wait, the wait itself.
  StreamWait* MakeWait() {
    const GameObjectHandle object = Make("Waiting", true);
    GameObject::FromHandle(object)->GoLive();
    // The wait takes its token at activation, so the object has to be live before a test may ask
    // whether the delay is held.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) Frame();
    EXPECT_TRUE(object.IsLive());
    return ComponentOf<StreamWait>(object);
  }
  // Asks about the slot as a whole, not about one wait: another holder's token on slot 2 also
  // makes this true.
  bool SlotHeld() const { return manager_->DescribeDelays(2, nullptr, nullptr); }

  ComponentType<StreamWait> waitType_{StreamWait::kClassName, 4, FixedPool::kUnlimitedBlocks, StreamWait::kClassKey};
  // SetUp does not register this service. A test that wants it does so itself, which is what
  // allows the case without one.
  WaitStreaming streaming_;
};

TEST_F(StreamWaitTest, WithoutAStreamingServiceNoDelayIsTaken) {
  StreamWait* wait = MakeWait();
  ASSERT_NE(wait, nullptr);
  EXPECT_FALSE(wait->HoldsDelay());
  EXPECT_FALSE(SlotHeld());
}

TEST_F(StreamWaitTest, TheDelayHoldsSlotTwoUntilTheStreamsAreIdleOrTheTimeOutPasses) {
  // This has to come before MakeWait, since the service is needed at the moment the object is
  // activated.
  global_.Register(InterfaceIdFor<IResourceStreaming>(), static_cast<IResourceStreaming*>(&streaming_));
  // With idle streams the flag goes up before the third frame, so two frames count as held. With
  // the time-out, six frames make 0.096 s, still under 0.1 s, and the seventh reaches 0.112 s, so
  // six count.
  const struct {
    const char* name;
    bool idleAt;     // the streams turn idle on the third frame
    int framesHeld;  // frames after Start while the delay is still held
  } rows[] = {{"idle streams", true, 2}, {"time-out", false, 6}};
  for (const auto& row : rows) {
    // The first row leaves the streams idle; without this reset the second would be released by
    // them and not by its time-out.
    streaming_.idle = false;
    StreamWait* wait = MakeWait();
    ASSERT_NE(wait, nullptr);
    ASSERT_TRUE(wait->HoldsDelay()) << row.name;
    oStringA report;
    EXPECT_TRUE(manager_->DescribeDelays(2, nullptr, &report));
    EXPECT_STREQ(report.Text(), "LocationDelays 1xWaiting for streams");
    // Ten frames are 0.16 s, more than the time-out, so a clock that ran before Start would have
    // released the delay here.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(wait->HoldsDelay()) << row.name << ": nothing is checked before Start";

    wait->Start();
    int held = 0;
    for (int i = 0; i < 20 && wait->HoldsDelay(); ++i) {
      if (row.idleAt && i == 2) streaming_.idle = true;
      Frame();
      // Counted after the frame has run, so the frame that releases the delay is not included.
      if (wait->HoldsDelay()) ++held;
    }
    EXPECT_FALSE(wait->HoldsDelay()) << row.name;
    EXPECT_EQ(held, row.framesHeld) << row.name;
    EXPECT_FALSE(SlotHeld()) << row.name;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FALSE(wait->HoldsDelay()) << row.name;
  }
}

TEST_F(StreamWaitTest, IdleStreamsAndTheTimeOutInOneFrameReleaseTheDelayOnce) {
  global_.Register(InterfaceIdFor<IResourceStreaming>(), static_cast<IResourceStreaming*>(&streaming_));
  StreamWait* wait = MakeWait();
  ASSERT_NE(wait, nullptr);
  // A second token on the same slot under the same name. The count starts at two, so a wait that
  // released twice could show up as a missing token here.
  LocationDelay other;
  manager_->AddDelay(&other, 2, StreamWait::kDelayName);
  wait->Start();
  // Six frames bring the clock to 0.096 s, just short of the time-out. Raising the idle flag now
  // makes both conditions true in the seventh frame.
  for (int i = 0; i < 6; ++i) Frame();
  streaming_.idle = true;
  Frame();
  EXPECT_FALSE(wait->HoldsDelay());
  oStringA report;
  EXPECT_TRUE(manager_->DescribeDelays(2, nullptr, &report));
  EXPECT_STREQ(report.Text(), "LocationDelays 1xWaiting for streams") << "another holder's token stays";
}

}  // namespace
