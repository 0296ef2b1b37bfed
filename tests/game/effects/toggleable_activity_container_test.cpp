/*
 * Takes a container of activities through its states (idle, readying, ready, running, stopped)
 * with stub activities, then runs the component that makes such containers from raw data. The
 * fixture brings up the resource arena and the symbol table first, because a definition names its
 * factory by an arena cell offset. Definitions are cut from the front of one zeroed arena block,
 * while the component test lays out its words by hand from byte 512 up. Lines sent to the object
 * log are collected, so a test can compare the whole log.
 */
#include "game/effects/toggleable_activity_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/effects/toggleable_container_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"

namespace {

// An activity that is ready to start when its first parameter is not 0.
class Gate final : public Activity {
 public:
  Gate(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  // The or short-circuits: an open gate adds no reason, a shut one returns what AddReasonText
  // returns, which must be false for the container to stay in kReadying.
  bool IsReadyToStart(ReadinessReporter& reporter) override {
    return Param(0) != 0 || reporter.AddReasonText("the gate is shut");
  }
};

// A factory whose pool is exhausted.
class EmptyFactory final : public ActivityFactory {
 public:
  Activity* Create(IActivityOwner*, const uint32_t*, uint32_t) override { return nullptr; }
  void Destroy(Activity*) override {}
  const char* ClassName() const override { return "Empty"; }
};

// Gate asks nothing of its owner, so null answers are enough here.
class NoOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Overriding one overload hides the base's others; the using-declaration after it makes them
  // callable again.
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  using IActivityOwner::LookupInterface;
};

class ToggleableContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Zeroing matters to the component test, which leaves fields unset and relies on them reading
    // as absent.
    std::memset(data_, 0, kBytes);
    // A lambda without captures converts to a plain function pointer, so the fixture travels as
    // the user argument.
    SetObjectLogObserver(
        [](uint32_t, const oStringA& line, void* user) {
          static_cast<ToggleableContainerTest*>(user)->logged_.push_back(line.Text());
        },
        this);
  }
  // The observer goes first because it holds a pointer to this fixture. The block and the symbols
  // are released while the arena still runs.
  void TearDown() override {
    SetObjectLogObserver(nullptr, nullptr);
    hub_.ReleaseLists();
    ResourceArena::Get()->Free(data_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // A definition naming the factory with one parameter word; its slot.
  Ptr32<const uint32_t> Definition(ActivityFactory* factory, uint32_t parameter) {
    auto* record = reinterpret_cast<uint32_t*>(data_ + used_);
    // Word 0 is the factory's cell offset, with 0 for no factory; word 1 becomes the activity's
    // Param(0).
    record[0] = factory != nullptr ? ResourceArena::Get()->NewCellOffset(factory) : 0;
    record[1] = parameter;
    // Records lie 16 bytes apart: the first at 0, the second at 16, the third at 32.
    used_ += 16;
    return Ptr32<const uint32_t>(record);
  }
  static constexpr size_t kBytes = 1024;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
  SubscriberHub hub_;
  NoOwner owner_;
  std::vector<std::string> logged_;
  // As a fixture member the factory outlives the containers, which are locals of the test bodies.
  ActivityType<Gate> gateType_{"Gate", 4, FixedPool::kUnlimitedBlocks, 0x51A7E001u};
};

TEST_F(ToggleableContainerTest, AnEmptyContainerIsReadyInBeginAndRunningInStart) {
  ToggleableActivityContainer c(&owner_, &hub_, "StandInMuzzle", oSymbol());
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kIdle);
  c.Begin(nullptr, 0, data_, kBytes);
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kReady);
  // Having nothing to wait for takes the container only as far as ready; running still needs this
  // call.
  c.StartAll();
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kRunning);
  EXPECT_EQ(c.DescribeWait(), oStringA("Waiting on a toggleable activity container.\nItem name: StandInMuzzle\n"));
}

TEST_F(ToggleableContainerTest, AStopBeforeAnyStartStillEndsStopped) {
  ToggleableActivityContainer c(&owner_, &hub_, "StandInMuzzle", oSymbol());
  c.StopAll();
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kStopped);
}

TEST_F(ToggleableContainerTest, TheWaitTextNamesTheActivitiesNotYetReady) {
  // The gates are shut, open, shut, so the wait text must list two of the three activities, with
  // no line break after the last.
  const Ptr32<const uint32_t> list[] = {Definition(&gateType_, 0), Definition(&gateType_, 1),
                                        Definition(&gateType_, 0)};
  ToggleableActivityContainer c(&owner_, &hub_, "StandInMuzzle", oSymbol());
  c.Begin(list, 3, data_, kBytes);
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kReadying);
  EXPECT_EQ(c.Activities().size(), 3u);
  EXPECT_STREQ(c.DescribeWait().Text(),
               "Waiting on a toggleable activity container.\nItem name: StandInMuzzle\n"
               "TAC is starting up, activities not yet started are:\n<unknown>: the gate is shut\n<unknown>: the gate "
               "is shut");
  c.StopAll();
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kStopped);
}

TEST_F(ToggleableContainerTest, EntriesThatCannotBeMadeAreSkippedAndReportedOnce) {
  // Declared before the container so that it is destroyed after it.
  EmptyFactory exhausted;
  // Three entries fail in different ways: a factory that returns null, a factory offset of 0, and
  // a definition offset at the very top of the 32-bit range. Only the second entry yields an
  // activity, and its open gate makes the container ready.
  const Ptr32<const uint32_t> list[] = {Definition(&exhausted, 1), Definition(&gateType_, 1), Definition(nullptr, 1),
                                        Ptr32<const uint32_t>::FromOffset(0xFFFFFFF0u)};
  ToggleableActivityContainer c(&owner_, &hub_, "StandInMuzzle", oSymbol());
  c.Begin(list, 4, data_, kBytes);
  EXPECT_EQ(c.Activities().size(), 1u);
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kReady);
  // Comparing the whole log shows that three failures give one line with a count, not a line each.
  EXPECT_EQ(logged_,
            std::vector<std::string>{"ToggleableActivityContainer 'StandInMuzzle': 3 activities could not be made"});
  c.StopAll();
}

TEST_F(ToggleableContainerTest, WithoutAnItemNameTheContainerNeverBeginsAndTheComponentStaysReady) {
  ToggleableActivityContainer c(&owner_, &hub_, "StandInMuzzle", oSymbol());
  // Repeated calls must neither succeed later nor move the container out of idle.
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(c.Prepare());
  EXPECT_EQ(c.GetState(), UpdateListActivityContainer::kIdle);

  // The component over the same data: one entry without item name.
  auto* words = reinterpret_cast<uint32_t*>(data_ + 512);
  auto* entry = reinterpret_cast<ToggleableActivityContainerComponent::Entry*>(data_ + 600);
  std::strcpy(reinterpret_cast<char*>(data_ + 700), "StandInMuzzle");
  entry->containerName = Ptr32<const char>(reinterpret_cast<const char*>(data_ + 700));
  // Words 2 and 3 hold the entry array's offset and its length. The entry's item name stays zero,
  // which is the case under test.
  words[2] = ResourceArena::Get()->OffsetOf(entry);
  words[3] = 1;
  ToggleableActivityContainerComponent component(nullptr, words);
  component.SetDataBytes(16);
  component.MakeContainers(&hub_);
  ASSERT_EQ(component.Containers().size(), 1u);
  ReadinessReporter reporter(true);
  // The phase reports success although the text names a waiting container, so a container without
  // an item name does not hold the component back.
  EXPECT_TRUE(component.ReadinessPhase2(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting on a toggleable activity container.\nItem name: StandInMuzzle\n");
  ReadinessReporter teardown(true);
  EXPECT_TRUE(component.ReadinessPhase4(teardown));
  EXPECT_EQ(component.Containers()[0], nullptr);  // stopped and destroyed
}

}  // namespace
