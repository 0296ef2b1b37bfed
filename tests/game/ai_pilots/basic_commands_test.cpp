/*
 * Checks how the JumpOut and CruiseToTarget commands join and leave a hub's update lists, and what
 * keeps CruiseToTarget from starting. Start only queues a command's slot as pending; the hub takes
 * it in during the next Frame, where the command is updated and may finish. The tests follow this
 * through the slot's state and the hub's lists, while the readiness test needs no hub and works on
 * the owner's interfaces alone.
 */
#include "game/ai_pilots/basic_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/game_phase_hubs.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"

using ai_test::FakeOwner;

namespace {

// The owner holds a plain pointer to the hub, so both live here together. Declare commands after
// the world, so that they are destroyed while the hub still exists.
struct HubWorld {
  HubWorld() { owner.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub); }
  void Frame() {
    const float dt = 0.016f;
    hub.Run(&dt);
  }
  // A list is found by its id together with the command type's own key.
  ComponentUpdateSystem* List(int32_t listId, const UpdatePassInvoker& key) {
    return hub.FindExistingList(listId, key);
  }
  SubscriberHub hub;
  FakeOwner owner;
};

}  // namespace

TEST(JumpOut, AnEntryWithARecordEndsAtItsFirstUpdateAndCanJoinAgain) {
  HubWorld world;
  const uint32_t block[] = {0, 5};  // list id 5
  JumpOut command(&world.owner, block, 2);
  EXPECT_EQ(command.Slot().slot.GetListId(), 5);
  command.Start();
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kPending);
  world.Frame();
  // One frame is enough to take the entry in, update it and drop it again.
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kNone);
  ComponentUpdateSystem* list = world.List(5, JumpOut::ListKey());
  // The list itself outlives its last entry; the assert guards the dereference below.
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->HasEntries());
  // Started again, it is updated again.
  command.Start();
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kPending);
  world.Frame();
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kNone);
}

TEST(JumpOut, WithoutARecordItNeverFinishes) {
  HubWorld world;
  JumpOut command(&world.owner, nullptr, 0);
  command.Start();
  world.Frame();
  world.Frame();
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kLive);
  // A live entry leaves at once, without waiting for another frame.
  command.Stop();
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kNone);
}

TEST(CruiseToTarget, AStopInTheFrameOfTheStartCancelsTheAdd) {
  HubWorld world;
  CruiseToTarget command(&world.owner, nullptr, 0);
  command.Start();
  command.Stop();
  world.Frame();
  EXPECT_EQ(command.Slot().slot.GetState(), SubscriberSlot::kNone);
  ComponentUpdateSystem* list = world.List(0, CruiseToTarget::ListKey());
  ASSERT_NE(list, nullptr);
  // The list was created for the queued add, but the cancelled entry never went live in it.
  EXPECT_EQ(list->LiveCount(), 0u);
}

TEST(CruiseToTarget, WaitsForTheDriveThenTheControlBlock) {
  FakeOwner owner;
  steering_test::Drive drive;
  steering_test::Control control;
  struct Case {
    bool drive, control;
    // Null means that the command is ready.
    const char* reason;
  };
  // The third row fixes the order of the checks: with both missing, the drive is the one reported.
  const Case cases[] = {
      {false, true, "Waiting for interface IDriveProperties that isn't bound"},
      {true, false, "Waiting for interface IShipControl that isn't bound"},
      {false, false, "Waiting for interface IDriveProperties that isn't bound"},
      {true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason != nullptr ? c.reason : "ready");
    // The owner is shared by the cases, so what an earlier case offered must go first.
    owner.interfaces.clear();
    if (c.drive) owner.Offer<IDriveProperties>(&drive);
    if (c.control) owner.Offer<IShipControl>(&control);
    CruiseToTarget command(&owner, nullptr, 0);
    ReadinessReporter reporter(true);
    EXPECT_EQ(command.IsReadyToStart(reporter), c.reason == nullptr);
    if (c.reason != nullptr) {
      // Searches for the reason as a substring, so the report may hold other text around it.
      EXPECT_NE(std::string(reporter.Text().Text()).find(c.reason), std::string::npos);
    }
  }
}
