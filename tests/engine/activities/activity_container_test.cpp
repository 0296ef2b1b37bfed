/*
 * Drives the activity containers and the sequence with scripted probes and compares the exact
 * order of hook calls. The plain container polls its activities until they are ready and keeps a
 * stopped one until it agrees to be destroyed. The switchable one starts and stops the same
 * activity repeatedly, the update-list one waits inside a hub's list and leaves it when nothing is
 * pending, and the sequence runs one step at a time. Take empties the event record, so a
 * comparison covers only what happened since the last one.
 */
#include <gtest/gtest.h>

#include "engine/activities/activity_sequence.h"
#include "engine/activities/update_list_activity_container.h"
#include "src/core/text/symbol.h"
#include "tests/engine/activities/activity_fixture.h"

namespace activity_test {
namespace {

using Events = std::vector<std::string>;

class ContainerTest : public ActivityTest {
 protected:
  void SetUp() override {
    ActivityTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // A block is two words: word 0 is 0 here and word 1 is parameter 0, the tag. The descriptions
    // point into these blocks, so blocks_ is filled completely first and must not change while a
    // test uses them.
    for (char tag : std::string("abcd")) blocks_.push_back({0, static_cast<uint32_t>(tag)});
    for (auto& block : blocks_) descriptions_.push_back({type_.get(), block.data(), 2});
  }
  void TearDown() override {
    oSymbolTable::ReleaseGlobal();
    ActivityTest::TearDown();
  }
  ActivityDescription Description(char tag) const { return descriptions_[static_cast<size_t>(tag - 'a')]; }

  BareOwner owner_;
  std::vector<std::vector<uint32_t>> blocks_;
  std::vector<ActivityDescription> descriptions_;
};

TEST_F(ContainerTest, PlainContainerReadiesStartsAndStopsInHookOrder) {
  world_.scripts['a'] = {3, false, 0};
  world_.scripts['b'] = {0, false, 1};
  ActivityContainer container(&owner_);
  const ActivityDescription set[] = {Description('a'), Description('b'), {nullptr, nullptr, 0}};
  EXPECT_EQ(container.StartSet(set, 3), 2u);  // the unknown one is skipped
  EXPECT_EQ(container.StartSet(set, 3), 0u);  // nothing missing
  EXPECT_FALSE(container.IsReadyToStart());   // 'a' refused once so far
  container.Update(0.1f);
  EXPECT_FALSE(container.IsReadyToStart());
  ReadinessReporter reporter(true);
  // Asking for reasons polls the probes just as an update does, so it uses up one of the three
  // refusals of 'a'.
  container.AppendWaitReason(reporter);  // the second refusal
  EXPECT_STREQ(reporter.Text().Text(), "a not ready");
  container.Update(0.1f);
  EXPECT_TRUE(container.IsReadyToStart());
  container.StartReady();
  // 'b' was ready first and so starts first, although 'a' comes first in the set.
  EXPECT_EQ(Take(), (Events{"b:Start", "b:4", "b:5", "a:Start", "a:4", "a:5"}));
  EXPECT_EQ(container.Started().size(), 2u);

  container.StopAll();
  // 'a' agrees to be destroyed at once and goes inside StopAll; the busy 'b' does not hold it
  // back.
  EXPECT_EQ(Take(), (Events{"b:9", "b:10", "b:Stop", "a:9", "a:10", "a:Stop", "a:destroy"}));
  EXPECT_FALSE(container.IsReadyToDestroy());  // 'b' refused once
  container.Update(0.1f);
  EXPECT_TRUE(container.IsReadyToDestroy());
  EXPECT_EQ(Take(), (Events{"b:destroy"}));
  EXPECT_EQ(type_->Pool()->LiveCount(), 0u);
}

// The pointers found under this type are only compared, never followed, so plain ints can lie
// behind them.
struct IProbeService {
  static constexpr const char* kInterfaceName = "IProbeService";
};

TEST_F(ContainerTest, ActivitiesFindTheContainersRegistryFirst) {
  struct Owner final : IActivityOwner {
    GameObject* GetGameObject() const override { return nullptr; }
    void* LookupInterface(InterfaceId id) const override {
      return id == InterfaceIdFor<IProbeService>() ? const_cast<int*>(&fromOwner) : nullptr;
    }
    int fromOwner = 1;
  } owner;
  ActivityContainer container(&owner);
  int fromContainer = 2;
  container.Registry().Register(InterfaceIdFor<IProbeService>(), &fromContainer);
  // Registered but not in use yet: with no activity created, the lookup still reaches the outer
  // owner's int.
  EXPECT_EQ(container.LookupInterface<IProbeService>(), reinterpret_cast<IProbeService*>(&owner.fromOwner));
  const ActivityDescription set[] = {Description('a')};
  container.StartSet(set, 1);  // the registry is in use from now on
  // An activity's owner asks the container's own registry before the outer owner, so the same id
  // now finds the other int.
  EXPECT_EQ(container.Ready()[0]->Owner()->LookupInterface<IProbeService>(),
            reinterpret_cast<IProbeService*>(&fromContainer));
}

TEST_F(ContainerTest, SwitchableContainerSwitchesStartedActivities) {
  SwitchableActivityContainer container(&owner_);
  const ActivityDescription set[] = {Description('a')};
  container.StartSet(set, 1);
  container.SetSwitch(true);
  container.SetSwitch(true);
  container.SetSwitch(false);
  container.SetSwitch(true);
  // The repeated true changes nothing. Switching off does not destroy the activity, so the last
  // start reuses it, and a switch leaves out the "4" and "10" hooks.
  EXPECT_EQ(Take(), (Events{"a:Start", "a:5", "a:9", "a:Stop", "a:Start", "a:5"}));
}

TEST_F(ContainerTest, UpdateListContainerStepsThroughItsStatesOnItsList) {
  world_.scripts['a'] = {1, true, 1};
  SubscriberHub hub;
  // The last argument is the report period: two runs of 0.5 fill it and bring the waiting line
  // into the log.
  UpdateListActivityContainer container(&owner_, &hub, "Exhaust", 1.0f);
  const ActivityDescription set[] = {Description('a'), Description('b')};
  container.Create(set, 2);
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kReadying);
  float dt = 0.5f;
  hub.Run(&dt);  // 'a' refuses once
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kReadying);
  hub.Run(&dt);
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kReady);
  EXPECT_FALSE(container.InList());

  container.StartAll();  // 'a' blocks: stays in 3, in the list
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kStarted);
  EXPECT_TRUE(container.InList());
  world_.logLines.clear();
  hub.Run(&dt);
  hub.Run(&dt);  // a whole report period of waiting
  EXPECT_TRUE(Logged("Activities of 'Exhaust' still waiting while blocking:\nProbe"));
  world_.scripts['a'].blocking = false;
  hub.Run(&dt);
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kRunning);
  EXPECT_FALSE(container.InList());
  Take();

  container.StopAll();  // 'a' not ready to destroy once
  // 'b' is not busy, but unlike in the plain container it stays until 'a' gives way; the next run
  // destroys both.
  EXPECT_EQ(Take(), (Events{"a:9", "a:10", "a:Stop", "b:9", "b:10", "b:Stop"}));
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kStopping);
  hub.Run(&dt);
  EXPECT_EQ(container.GetState(), UpdateListActivityContainer::kStopped);
  EXPECT_EQ(Take(), (Events{"a:destroy", "b:destroy"}));
  EXPECT_FALSE(container.InList());

  // Nothing blocking and nothing busy: each call settles within itself.
  UpdateListActivityContainer quick(&owner_, &hub, "Quick");
  const ActivityDescription one[] = {Description('c')};
  quick.Create(one, 1);
  quick.StartAll();
  EXPECT_EQ(quick.GetState(), UpdateListActivityContainer::kRunning);
  quick.StopAll();
  EXPECT_EQ(quick.GetState(), UpdateListActivityContainer::kStopped);
  EXPECT_FALSE(quick.InList());
}

TEST_F(ContainerTest, SequenceRunsStepsInOrderAndLoops) {
  world_.scripts['a'].blocking = true;
  const ActivityDescription steps[] = {Description('a'), Description('b')};
  ActivitySequence sequence(&owner_, SequenceSteps{steps, 2, 1, 1});
  *sequence.Params().GetOrInsertInt("Hits") = 3;
  sequence.Begin();
  EXPECT_TRUE(sequence.IsBlocking());
  EXPECT_EQ(Take(), (Events{"a:Start", "a:4", "a:5"}));
  // The step's activity finds the sequence's table.
  EXPECT_EQ(sequence.Started()[0]->Owner()->LookupInterface<GenericParamTable>(), &sequence.Params());
  EXPECT_FALSE(sequence.Advance(0.1f));
  EXPECT_EQ(sequence.StepIndex(), 0);
  world_.scripts['a'].blocking = false;
  // One call does the whole step change: it stops and destroys a, then starts b.
  EXPECT_FALSE(sequence.Advance(0.1f));
  EXPECT_EQ(sequence.StepIndex(), 1);
  EXPECT_EQ(Take(), (Events{"a:9", "a:10", "a:Stop", "a:destroy", "b:Start", "b:4", "b:5"}));
  EXPECT_FALSE(sequence.Advance(0.1f));  // b done: wraps to a
  // The completion count rises at the wrap, yet Advance answered false, because it gives true only
  // when the sequence has ended.
  EXPECT_EQ(sequence.CompletionCount(), 1);
  EXPECT_EQ(sequence.StepIndex(), 0);
  EXPECT_TRUE(sequence.IsRunning());
  sequence.End();
  EXPECT_FALSE(sequence.IsBlocking());

  // Without loop it ends after the last step; without steps it is complete
  // at once.
  Take();
  const ActivityDescription once[] = {Description('c')};
  ActivitySequence single(&owner_, SequenceSteps{once, 1, 0, 0});
  single.Begin();
  EXPECT_TRUE(single.Advance(0.1f));
  EXPECT_EQ(single.CompletionCount(), 1);
  EXPECT_FALSE(single.IsRunning());
  EXPECT_EQ(Take(), (Events{"c:Start", "c:4", "c:5", "c:9", "c:10", "c:Stop", "c:destroy"}));
  ActivitySequence empty(&owner_, SequenceSteps{nullptr, 0, 1, 1});
  empty.Begin();
  // The last two fields are set as in the looping sequence, but with no steps it completes once
  // and stops rather than wrapping for ever.
  EXPECT_EQ(empty.CompletionCount(), 1);
  EXPECT_FALSE(empty.IsRunning());
}

}  // namespace
}  // namespace activity_test
