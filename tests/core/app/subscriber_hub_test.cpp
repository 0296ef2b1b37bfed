/*
 * Drives hubs that run lists of subscribed slots, where a list is picked by a signed id and a key
 * object. Subscribing queues a slot as pending; the next run commits it to the live array, calls
 * its update and takes it out if the update answers true. Removal leaves a hole that compaction
 * fills from the end, so positions in a list can change. The state, index, list id and lock bit
 * share one 64-bit word in the slot, and many tests read that word directly. Later tests use the
 * program's global hubs and the chain that links hubs together.
 */
#include "src/core/app/subscriber_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// A member with one update slot bound to a hub; its update records its name
// in a shared log and answers whatever the test asks for.
struct HubProbe {
  // Holds both the slot and the reference to the hub that the Local calls use.
  UpdateSlot entry;
  int name = 0;
  std::vector<int>* log = nullptr;
  // What Update answers: true asks the pass to take the slot out of its list.
  bool leave = false;
  int runs = 0;
  float lastArgument = 0.0f;
  // Run at the start of the update, when set.
  void (*during)(HubProbe& self) = nullptr;
  // Whatever the during function needs; that function is a plain pointer and can't capture.
  void* context = nullptr;

  // The run is counted and logged before during is called, and leave is read after it, so during
  // may still change the answer.
  bool Update(float argument) {
    ++runs;
    lastArgument = argument;
    if (log != nullptr) log->push_back(name);
    if (during != nullptr) during(*this);
    return leave;
  }
};

using HubProbePass = UpdatePass<HubProbe, &HubProbe::entry, float, &HubProbe::Update>;
// A key is identified by its address. These two have the same type and do the same work, yet they
// select different lists.
const HubProbePass kProbeKeyA;
const HubProbePass kProbeKeyB;

// Each test gets a fresh hub and log, so list ids and counts start from nothing.
class SubscriberHubTest : public ::testing::Test {
 protected:
  // Only prepares the probe and does not subscribe it. On an idle slot MoveToList just records the
  // id, which a later subscription then uses.
  void Bind(HubProbe& probe, int name, int32_t listId) {
    probe.name = name;
    probe.log = &log;
    probe.entry.hub.pointer = &hub;  // a resolved reference to the hub
    SubscriberSlot::MoveToList(probe.entry, kProbeKeyA, listId);
  }
  // The hub hands the argument on as an untyped pointer, so its type must match the one in the
  // pass. The result tells whether anything ran.
  bool RunHub(float argument = 0.25f) { return hub.Run(&argument); }

  SubscriberHub hub;
  std::vector<int> log;
};

TEST_F(SubscriberHubTest, ListsRunInAscendingSignedIdWhateverTheSubscribeOrder) {
  HubProbe probes[4];
  // The ids have to be compared as signed: as unsigned values -100 would sort after 999.
  const int32_t ids[4] = {999, -100, 0, 7};
  for (int i = 0; i < 4; ++i) {
    Bind(probes[i], ids[i], ids[i]);
    ASSERT_NE(SubscriberSlot::SubscribeLocal(probes[i].entry, kProbeKeyA), nullptr);
  }
  EXPECT_EQ(hub.CountLists(), 4u);
  EXPECT_TRUE(RunHub(0.5f));
  EXPECT_EQ(log, (std::vector<int>{-100, 0, 7, 999}));
  for (const HubProbe& probe : probes) EXPECT_EQ(probe.lastArgument, 0.5f);
}

TEST_F(SubscriberHubTest, TwoKeysUnderOneIdAreTwoListsAndBothRun) {
  HubProbe a;
  HubProbe b;
  Bind(a, 1, 5);
  Bind(b, 2, 5);
  ComponentUpdateSystem* listA = SubscriberSlot::SubscribeLocal(a.entry, kProbeKeyA);
  // Bind recorded only the list id. The key is chosen here, at the subscription.
  ComponentUpdateSystem* listB = SubscriberSlot::SubscribeLocal(b.entry, kProbeKeyB);
  ASSERT_NE(listA, nullptr);
  ASSERT_NE(listB, nullptr);
  EXPECT_NE(listA, listB);
  EXPECT_EQ(hub.CountLists(), 2u);
  EXPECT_EQ(hub.FindList(5, kProbeKeyB), listB);
  RunHub();
  EXPECT_EQ(a.runs, 1);
  EXPECT_EQ(b.runs, 1);
}

TEST_F(SubscriberHubTest, FindListCreatesOnceAndIsEmptyFollowsTheLists) {
  EXPECT_TRUE(hub.IsEmpty());
  // FindExistingList only looks, while FindList makes the list when it is missing.
  EXPECT_EQ(hub.FindExistingList(3, kProbeKeyA), nullptr);
  ComponentUpdateSystem* list = hub.FindList(3, kProbeKeyA);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(hub.FindList(3, kProbeKeyA), list);
  EXPECT_EQ(list->ListId(), 3);
  EXPECT_EQ(&list->Key(), &kProbeKeyA);
  EXPECT_EQ(list->Hub(), &hub);
  EXPECT_FALSE(hub.IsEmpty());
  EXPECT_EQ(hub.CountLists(), 1u);
  // A list with nothing in it is not run.
  EXPECT_FALSE(RunHub());
  // Freed lists are no longer counted, and a later list counts from one.
  hub.ReleaseLists();
  // The earlier list pointer refers to a freed list from here on, so the test asks the hub again.
  EXPECT_TRUE(hub.IsEmpty());
  EXPECT_EQ(hub.FindExistingList(3, kProbeKeyA), nullptr);
  ASSERT_NE(hub.FindList(3, kProbeKeyA), nullptr);
  EXPECT_EQ(hub.CountLists(), 1u);
}

TEST_F(SubscriberHubTest, SubscribeQueuesAndTheNextRunCommits) {
  HubProbe probe;
  Bind(probe, 1, 2);
  ComponentUpdateSystem* list = SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  ASSERT_NE(list, nullptr);
  // Before the first run the slot's index is its place in the pending queue. The commit replaces
  // it with the place in the live array.
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kPending);
  EXPECT_EQ(probe.entry.slot.GetIndex(), 0u);
  EXPECT_EQ(probe.entry.slot.GetListId(), 2);
  EXPECT_EQ(list->PendingCount(), 1u);
  EXPECT_EQ(list->LiveCount(), 0u);
  RunHub();
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kLive);
  EXPECT_EQ(list->PendingCount(), 0u);
  EXPECT_EQ(list->LiveCount(), 1u);
  EXPECT_EQ(list->LiveEntry(0), &probe.entry.slot);
}

TEST_F(SubscriberHubTest, SlotAddedDuringAPassFirstRunsInTheNextRun) {
  HubProbe first;
  HubProbe added;
  Bind(first, 1, 0);
  Bind(added, 2, 0);
  first.context = &added;
  // Pending slots are committed before the walk starts. One queued from inside an update has
  // missed that step and waits for the next run.
  first.during = [](HubProbe& self) {
    auto* other = static_cast<HubProbe*>(self.context);
    SubscriberSlot::SubscribeLocal(other->entry, kProbeKeyA);
  };
  SubscriberSlot::SubscribeLocal(first.entry, kProbeKeyA);
  RunHub();
  EXPECT_EQ(added.entry.slot.GetState(), SubscriberSlot::kPending);
  EXPECT_EQ(added.runs, 0);
  first.during = nullptr;
  RunHub();
  EXPECT_EQ(added.runs, 1);
  // The first run logs 1, and the second logs 1 and then 2.
  EXPECT_EQ(log, (std::vector<int>{1, 1, 2}));
}

TEST_F(SubscriberHubTest, UpdateAnsweringTrueLeavesAndTheListCompacts) {
  HubProbe probes[4];
  for (int i = 0; i < 4; ++i) {
    Bind(probes[i], i, 3);
    SubscriberSlot::SubscribeLocal(probes[i].entry, kProbeKeyA);
  }
  RunHub();
  ComponentUpdateSystem* list = hub.FindExistingList(3, kProbeKeyA);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->LiveCount(), 4u);

  probes[1].leave = true;
  RunHub();
  // A slot that leaves goes back to state none and index 0, with the lock bit clear.
  const SubscriberSlot& left = probes[1].entry.slot;
  EXPECT_EQ(left.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(left.GetIndex(), 0u);
  EXPECT_EQ(left.GetListId(), 3) << "the list id is kept";
  EXPECT_FALSE(SubscriberSlot::IsLocked(left.Word()));
  // The last entry fills the hole and its index is rewritten.
  ASSERT_EQ(list->LiveCount(), 3u);
  // The live array was 0, 1, 2, 3. The hole at 1 takes the last entry, leaving 0, 3, 2, so
  // compaction doesn't keep the subscription order.
  EXPECT_EQ(list->LiveEntry(1), &probes[3].entry.slot);
  EXPECT_EQ(probes[3].entry.slot.GetIndex(), 1u);
  EXPECT_EQ(probes[0].entry.slot.GetIndex(), 0u);
  EXPECT_EQ(probes[2].entry.slot.GetIndex(), 2u);

  log.clear();
  RunHub();
  EXPECT_EQ(log, (std::vector<int>{0, 3, 2}));
  // The update that answered true still counts as a run; the pass after it no longer calls this
  // probe.
  EXPECT_EQ(probes[1].runs, 2);

  // It can join again.
  probes[1].leave = false;
  SubscriberSlot::SubscribeLocal(probes[1].entry, kProbeKeyA);
  RunHub();
  EXPECT_EQ(probes[1].runs, 3);
}

TEST_F(SubscriberHubTest, CompactMovesEntriesFromTheEndIntoEveryHole) {
  HubProbe probes[6];
  for (int i = 0; i < 6; ++i) {
    Bind(probes[i], i, 0);
    SubscriberSlot::SubscribeLocal(probes[i].entry, kProbeKeyA);
  }
  RunHub();
  ComponentUpdateSystem* list = hub.FindExistingList(0, kProbeKeyA);
  // Holes at 0, 2 and at the end (5).
  for (int i : {0, 2, 5}) EXPECT_TRUE(SubscriberSlot::UnsubscribeLocal(probes[i].entry, kProbeKeyA));
  EXPECT_EQ(list->LiveCount(), 6u) << "removal leaves holes until the next pass";
  // The hole at 5 is simply dropped. Then entry 4 fills position 0 and entry 3 fills position 2,
  // which turns 0 to 5 into 4, 1, 3.
  list->Compact();
  ASSERT_EQ(list->LiveCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SubscriberSlot* slot = list->LiveEntry(i);
    ASSERT_NE(slot, nullptr);
    // Each moved slot must be given its new index, because a later removal finds the entry through
    // it.
    EXPECT_EQ(slot->GetIndex(), i);
    EXPECT_EQ(slot->GetState(), SubscriberSlot::kLive);
  }
  EXPECT_EQ(list->LiveEntry(0), &probes[4].entry.slot);
  EXPECT_EQ(list->LiveEntry(1), &probes[1].entry.slot);
  EXPECT_EQ(list->LiveEntry(2), &probes[3].entry.slot);
}

TEST_F(SubscriberHubTest, ResubscribingIsANoOpAndUnsubscribingTwiceIsSafe) {
  HubProbe probe;
  Bind(probe, 1, 0);
  ComponentUpdateSystem* list = SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  // Comparing the whole word shows that state, index and list id all stay as they were.
  const uint64_t pendingWord = probe.entry.slot.Word();
  // SubscribeLocal accepts a slot that is already in and returns its list, unlike QueueAdd below,
  // which refuses it.
  EXPECT_EQ(SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA), list);
  EXPECT_EQ(probe.entry.slot.Word(), pendingWord);
  EXPECT_EQ(list->PendingCount(), 1u);
  EXPECT_FALSE(list->QueueAdd(probe.entry.slot)) << "QueueAdd wants state 0";

  RunHub();
  const uint64_t liveWord = probe.entry.slot.Word();
  EXPECT_EQ(SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA), list);
  EXPECT_EQ(probe.entry.slot.Word(), liveWord);
  EXPECT_EQ(list->PendingCount(), 0u);
  RunHub();
  EXPECT_EQ(probe.runs, 2);

  EXPECT_TRUE(SubscriberSlot::UnsubscribeLocal(probe.entry, kProbeKeyA));
  // True here means that the slot is not subscribed, not that this call removed it.
  EXPECT_TRUE(SubscriberSlot::UnsubscribeLocal(probe.entry, kProbeKeyA));
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(probe.entry.slot.GetListId(), 0);
  RunHub();
  EXPECT_EQ(probe.runs, 2);
}

TEST_F(SubscriberHubTest, UnsubscribingAPendingSlotCancelsTheAdd) {
  HubProbe probe;
  Bind(probe, 1, 0);
  ComponentUpdateSystem* list = SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  // RemoveSlot reports whether it removed something, so the second call answers false where
  // UnsubscribeLocal would answer true.
  EXPECT_TRUE(list->RemoveSlot(probe.entry.slot));
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kNone);
  EXPECT_FALSE(list->RemoveSlot(probe.entry.slot));
  RunHub();
  EXPECT_EQ(probe.runs, 0);
  EXPECT_EQ(list->LiveCount(), 0u);
}

TEST_F(SubscriberHubTest, UnsubscribeUnderTheWrongKeyLeavesTheSlotAlone) {
  HubProbe probe;
  Bind(probe, 1, 4);
  SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  RunHub();
  // Another list of the same id exists under key B, but the slot is not in it.
  hub.FindList(4, kProbeKeyB);
  // The list id matches but the key does not. The call must fail without disturbing the slot's
  // place under key A.
  EXPECT_FALSE(SubscriberSlot::UnsubscribeLocal(probe.entry, kProbeKeyB));
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kLive);
  SubscriberHub other;
  // This hub has no lists at all, so there is nothing to remove the slot from.
  EXPECT_FALSE(SubscriberSlot::Unsubscribe(probe.entry.slot, other, kProbeKeyA));
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kLive);
  RunHub();
  EXPECT_EQ(probe.runs, 2);
}

TEST_F(SubscriberHubTest, MoveToListOnAnIdleSlotOnlyRecordsTheId) {
  HubProbe probe;
  Bind(probe, 1, 0);
  // The return value is the slot's word from before the move, so the old list id, 0, can still be
  // read from it.
  const uint64_t before = SubscriberSlot::MoveToList(probe.entry, kProbeKeyA, -42);
  EXPECT_EQ(SubscriberSlot::ListIdOf(before), 0);
  EXPECT_EQ(probe.entry.slot.Word(), SubscriberSlot::MakeWord(SubscriberSlot::kNone, 0, -42));
  EXPECT_TRUE(hub.IsEmpty()) << "no list is made for an idle slot";
  // The later subscription goes to that list.
  ComponentUpdateSystem* list = SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ListId(), -42);
}

TEST_F(SubscriberHubTest, MoveToListOnALiveSlotRunsItInTheNewListOnly) {
  HubProbe moved;
  HubProbe middle;
  Bind(moved, 1, 0);
  // List 3 lies between the old list 0 and the new list 5, so the move shows up as a change in the
  // log order.
  Bind(middle, 2, 3);
  SubscriberSlot::SubscribeLocal(moved.entry, kProbeKeyA);
  SubscriberSlot::SubscribeLocal(middle.entry, kProbeKeyA);
  RunHub();
  ASSERT_EQ(log, (std::vector<int>{1, 2}));

  const uint64_t before = SubscriberSlot::MoveToList(moved.entry, kProbeKeyA, 5);
  EXPECT_EQ(SubscriberSlot::StateOf(before), SubscriberSlot::kLive);
  EXPECT_EQ(SubscriberSlot::ListIdOf(before), 0);
  // A live slot that moves is queued in the new list like any new subscriber, and goes live at the
  // next run.
  EXPECT_EQ(moved.entry.slot.GetState(), SubscriberSlot::kPending);
  EXPECT_EQ(moved.entry.slot.GetListId(), 5);

  log.clear();
  RunHub();
  EXPECT_EQ(log, (std::vector<int>{2, 1})) << "now after list 3, and once";
  EXPECT_EQ(hub.FindExistingList(0, kProbeKeyA)->LiveCount(), 0u);
  EXPECT_EQ(hub.FindExistingList(5, kProbeKeyA)->LiveCount(), 1u);
  EXPECT_EQ(moved.entry.slot.GetState(), SubscriberSlot::kLive);

  // A pending slot moves as well, and a move to its own list changes nothing.
  HubProbe pending;
  Bind(pending, 3, 0);
  SubscriberSlot::SubscribeLocal(pending.entry, kProbeKeyA);
  const uint64_t same = pending.entry.slot.Word();
  SubscriberSlot::MoveToList(pending.entry, kProbeKeyA, 0);
  EXPECT_EQ(pending.entry.slot.Word(), same);
  // With an id as its argument, MoveToOwner has the same effect here as MoveToList: the pending
  // slot is queued again under 9.
  SubscriberSlot::MoveToOwner(pending.entry, kProbeKeyA, 9);
  EXPECT_EQ(pending.entry.slot.GetState(), SubscriberSlot::kPending);
  EXPECT_EQ(pending.entry.slot.GetListId(), 9);
  log.clear();
  RunHub();
  // Lists 3, 5 and 9 run in that order and hold probes 2, 1 and 3.
  EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(pending.runs, 1);
}

TEST_F(SubscriberHubTest, IsIdleAfterTwoRunsThatRanNothing) {
  EXPECT_TRUE(hub.IsIdle()) << "a new hub has nothing to run";
  HubProbe probe;
  Bind(probe, 1, 0);
  SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  // A subscription ends idleness at once, before any run has seen it.
  EXPECT_FALSE(hub.IsIdle()) << "subscribed since the last run";
  RunHub();
  EXPECT_FALSE(hub.IsIdle());
  SubscriberSlot::UnsubscribeLocal(probe.entry, kProbeKeyA);
  RunHub();  // visits the hole and compacts
  // The run that met the hole does not count as an empty one. Two further runs with nothing to
  // call are needed.
  EXPECT_FALSE(hub.IsIdle());
  EXPECT_FALSE(RunHub());
  EXPECT_FALSE(hub.IsIdle()) << "only one empty run so far";
  EXPECT_FALSE(RunHub());
  EXPECT_TRUE(hub.IsIdle());
  SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  EXPECT_FALSE(hub.IsIdle());
}

TEST_F(SubscriberHubTest, PassHoldsTheReaderCountWhileItWalks) {
  HubProbe probe;
  Bind(probe, 1, 0);
  ComponentUpdateSystem* list = SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  // Static so that the captureless lambda can write to it.
  static uint32_t seenLockWord;
  probe.context = list;
  probe.during = [](HubProbe& self) {
    seenLockWord = static_cast<ComponentUpdateSystem*>(self.context)->LiveLockWord();
  };
  RunHub();
  // One walking pass counts as one reader, and the count is back at 0 once the pass is over.
  EXPECT_EQ(seenLockWord, 1u);
  EXPECT_EQ(list->LiveLockWord(), 0u);
}

TEST_F(SubscriberHubTest, UpdatesMayUnsubscribeThemselvesAndOthersOfTheirList) {
  HubProbe probes[3];
  for (int i = 0; i < 3; ++i) {
    Bind(probes[i], i, 0);
    SubscriberSlot::SubscribeLocal(probes[i].entry, kProbeKeyA);
  }
  RunHub();
  // Probe 0 takes itself and probe 2 out during its update.
  probes[0].context = &probes[2];
  // Removal from inside an update must not wait for the walk to end, because the walk is on this
  // same thread and would never finish.
  probes[0].during = [](HubProbe& self) {
    EXPECT_TRUE(SubscriberSlot::UnsubscribeLocal(self.entry, kProbeKeyA));
    EXPECT_TRUE(SubscriberSlot::UnsubscribeLocal(static_cast<HubProbe*>(self.context)->entry, kProbeKeyA));
  };
  log.clear();
  RunHub();
  EXPECT_EQ(log, (std::vector<int>{0, 1})) << "probe 2 never runs after its unsubscribe returned";
  EXPECT_EQ(probes[0].entry.slot.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(probes[2].entry.slot.GetState(), SubscriberSlot::kNone);
  ComponentUpdateSystem* list = hub.FindExistingList(0, kProbeKeyA);
  EXPECT_EQ(list->LiveCount(), 1u);
  // Positions 0 and 2 became holes, so the only remaining entry moves from index 1 to 0.
  EXPECT_EQ(probes[1].entry.slot.GetIndex(), 0u);
}

TEST_F(SubscriberHubTest, UpdateThatMovesItselfAndAnswersTrueLeavesBothLists) {
  HubProbe probe;
  Bind(probe, 1, 0);
  SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  RunHub();
  probe.leave = true;
  // The move queues the slot in list 8 while it is still being run from list 0. The true answer
  // must then cancel that new pending entry too.
  probe.during = [](HubProbe& self) { SubscriberSlot::MoveToList(self.entry, kProbeKeyA, 8); };
  RunHub();
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kNone);
  // Leaving clears the subscription but keeps the id set by the move.
  EXPECT_EQ(probe.entry.slot.GetListId(), 8);
  probe.during = nullptr;
  RunHub();
  RunHub();
  // One run before the move and the one that made it; the two runs afterwards call nothing.
  EXPECT_EQ(probe.runs, 2);
}

TEST_F(SubscriberHubTest, UnsubscribeFromAnotherThreadWaitsForTheRunningPass) {
  HubProbe probe;
  Bind(probe, 1, 0);
  SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA);
  // Static so that the captureless update can reach them, and therefore set again below before
  // use.
  static std::atomic<bool> inUpdate;
  static std::atomic<bool> release;
  inUpdate = false;
  release = false;
  probe.during = [](HubProbe&) {
    inUpdate = true;
    while (!release) std::this_thread::sleep_for(1ms);
  };
  std::thread runner([this] { RunHub(); });
  // The removal is started only once the update is known to be running; otherwise it might finish
  // before the walk began.
  ASSERT_TRUE(test_support::WaitUntil([] { return inUpdate.load(); }));
  std::atomic<bool> unsubscribed{false};
  bool unsubscribedAfterTheWalk = false;
  std::thread leaver([&] {
    SubscriberSlot::UnsubscribeLocal(probe.entry, kProbeKeyA);
    // Read straight after the removal returns. Had it not waited for the walk, it would most
    // likely still see false, as release is set only after the pause below.
    unsubscribedAfterTheWalk = release.load();
    unsubscribed = true;
  });
  // Room for a removal that does not wait to return first.
  std::this_thread::sleep_for(50ms);
  release = true;
  runner.join();
  leaver.join();
  EXPECT_TRUE(unsubscribed);
  EXPECT_TRUE(unsubscribedAfterTheWalk) << "the removal waits until the walk is over";
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kNone);
  probe.during = nullptr;
  RunHub();
  // The one run is the one that was held open. The run after the removal calls nothing.
  EXPECT_EQ(probe.runs, 1);
}

TEST_F(SubscriberHubTest, LocalOperationsNeedABoundHub) {
  HubProbe probe;
  // An unresolved reference gives no hub to subscribe to, so subscribing answers null.
  // Unsubscribing answers true because the slot is idle.
  probe.entry.hub = ServiceRef(7);  // not resolved yet
  EXPECT_EQ(SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA), nullptr);
  EXPECT_TRUE(SubscriberSlot::UnsubscribeLocal(probe.entry, kProbeKeyA));
  SubscriberSlot::MoveToList(probe.entry, kProbeKeyA, 12);
  EXPECT_EQ(probe.entry.slot.GetListId(), 12) << "the id is recorded before the hub is bound";
  probe.entry.hub = ServiceRef();  // resolved, no implementation
  EXPECT_EQ(SubscriberSlot::SubscribeLocal(probe.entry, kProbeKeyA), nullptr);
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kNone);
}

TEST_F(SubscriberHubTest, UpdateEntryJoinsAndLeavesAGivenList) {
  HubProbe probe;
  Bind(probe, 1, 6);
  ComponentUpdateSystem* list = hub.FindList(6, kProbeKeyA);
  ComponentUpdateSystem* otherId = hub.FindList(7, kProbeKeyA);
  // Activate is handed the list directly, so it checks the list's id against the one in the slot
  // and refuses a mismatch.
  EXPECT_FALSE(UpdateEntry::Activate(probe.entry.slot, *otherId)) << "the entry's id names another list";
  EXPECT_TRUE(UpdateEntry::Activate(probe.entry.slot, *list));
  // The repeated call succeeds without queueing a second entry, as the count below shows.
  EXPECT_TRUE(UpdateEntry::Activate(probe.entry.slot, *list));
  EXPECT_EQ(list->PendingCount(), 1u);
  RunHub();
  EXPECT_EQ(probe.runs, 1);
  // Deactivating against a list the slot is not in changes nothing, and repeating it on the right
  // list is harmless.
  UpdateEntry::Deactivate(probe.entry.slot, *otherId);
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kLive);
  UpdateEntry::Deactivate(probe.entry.slot, *list);
  UpdateEntry::Deactivate(probe.entry.slot, *list);
  EXPECT_EQ(probe.entry.slot.GetState(), SubscriberSlot::kNone);
  RunHub();
  EXPECT_EQ(probe.runs, 1);
}

TEST_F(SubscriberHubTest, SlotLockSetsBitZeroAndKeepsTheRestOfTheWord) {
  SubscriberSlot slot;
  // Unlock stores a whole new word, so it also serves to give the idle slot a known value.
  SubscriberSlot::Unlock(slot, SubscriberSlot::MakeWord(SubscriberSlot::kPending, 0x0ABCDEF, -3));
  const uint64_t locked = SubscriberSlot::Lock(slot);
  EXPECT_TRUE(SubscriberSlot::IsLocked(locked));
  EXPECT_EQ(SubscriberSlot::StateOf(locked), SubscriberSlot::kPending);
  EXPECT_EQ(SubscriberSlot::IndexOf(locked), 0x0ABCDEFu);
  EXPECT_EQ(SubscriberSlot::ListIdOf(locked), -3);
  EXPECT_EQ(locked >> 32, 0xFFFFFFFDull);
  // Bit 0 is the lock, the state starts at bit 1, the index at bit 4, and the list id fills the
  // upper 32 bits. With state 2 the low half is 0xABCDEF0 + 4 + 1 = 0xABCDEF5.
  EXPECT_EQ(locked & 0xFFFFFFFFull, (0x0ABCDEFull << 4) | (2u << 1) | 1u);
  // The word passed in still has the lock bit set; Unlock clears it when storing.
  SubscriberSlot::Unlock(slot, locked);
  EXPECT_FALSE(SubscriberSlot::IsLocked(slot.Word()));
}

// --- the global hubs ------------------------------------------------------------------

struct GlobalHubMember {
  // A bare slot without a hub reference: the hub comes from the wrapper that is called.
  SubscriberSlot slot;
  int runs = 0;
  bool Update(float) {
    ++runs;
    return false;
  }
};
const UpdatePass<GlobalHubMember, &GlobalHubMember::slot, float, &GlobalHubMember::Update> kGlobalMemberPass;

TEST(GlobalSubscriberHubTest, FrameUpdateAndFrameEndWrappersUseTheirOwnHubs) {
  GlobalHubMember update;
  GlobalHubMember end;
  const float dt = 0.02f;
  ASSERT_NE(SubscriberSlot::SubscribeFrameUpdate(update.slot, kGlobalMemberPass), nullptr);
  ASSERT_NE(SubscriberSlot::SubscribeFrameEnd(end.slot, kGlobalMemberPass), nullptr);
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(update.runs, 1);
  EXPECT_EQ(end.runs, 0);
  gFrameEndHub.Run(&dt);
  EXPECT_EQ(end.runs, 1);
  // Both hubs are used with the same key and list id, so only the choice of hub can make this
  // fail.
  EXPECT_FALSE(SubscriberSlot::UnsubscribeFrameEnd(update.slot, kGlobalMemberPass)) << "not in that hub";
  // The hubs outlive this test while the members are locals, so both slots must be out before the
  // function returns.
  EXPECT_TRUE(SubscriberSlot::UnsubscribeFrameUpdate(update.slot, kGlobalMemberPass));
  EXPECT_TRUE(SubscriberSlot::UnsubscribeFrameEnd(end.slot, kGlobalMemberPass));
  gFrameUpdateHub.Run(&dt);
  gFrameEndHub.Run(&dt);
  EXPECT_EQ(update.runs, 1);
  EXPECT_EQ(end.runs, 1);
}

// The material-rebuild pass: the walk with a plain function; a binding
// whose rebuild answers true leaves the list.
struct RebuildBinding {
  SubscriberSlot slot;
  int rebuilds = 0;
  bool done = false;
};
// Shows the order a pass has to keep: commit the pending adds, walk the live entries, then compact
// if the walk reports that something left. Without the commit a new binding would never be called.
struct RebuildInvoker final : UpdatePassInvoker {
  void Invoke(ComponentUpdateSystem& list, const void* renderContext) const override {
    list.CommitPendingAdds();
    if (list.RunMaterialRebuild(
            [](SubscriberSlot* slot, const void* context) {
              // Recovers the binding from the address of its slot member, since the list stores
              // only slots.
              auto* binding = SlotOwner<RebuildBinding, &RebuildBinding::slot>(slot);
              EXPECT_EQ(*static_cast<const int*>(context), 77);
              ++binding->rebuilds;
              return binding->done;
            },
            renderContext)) {
      list.Compact();
    }
  }
};
// A single instance serves as the key for both bindings, which puts them in one list.
const RebuildInvoker kRebuildInvoker;

TEST(GlobalSubscriberHubTest, MaterialRebuildTakesFinishedBindingsOut) {
  RebuildBinding bindings[2];
  for (RebuildBinding& binding : bindings) {
    ASSERT_NE(SubscriberSlot::Subscribe(binding.slot, gMaterialRebuildHub, kRebuildInvoker), nullptr);
  }
  const int context = 77;
  bindings[0].done = true;
  gMaterialRebuildHub.Run(&context);
  EXPECT_EQ(bindings[0].slot.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(bindings[1].slot.GetState(), SubscriberSlot::kLive);
  // The finished binding left a hole at 0, and the remaining one moved there from index 1.
  EXPECT_EQ(bindings[1].slot.GetIndex(), 0u);
  gMaterialRebuildHub.Run(&context);
  EXPECT_EQ(bindings[0].rebuilds, 1);
  EXPECT_EQ(bindings[1].rebuilds, 2);
  EXPECT_TRUE(SubscriberSlot::UnsubscribeMaterialRebuild(bindings[1].slot, kRebuildInvoker));
  // This binding already left through its own answer, and unsubscribing it again still answers
  // true.
  EXPECT_TRUE(SubscriberSlot::UnsubscribeMaterialRebuild(bindings[0].slot, kRebuildInvoker));
  gMaterialRebuildHub.Run(&context);
  EXPECT_EQ(bindings[1].rebuilds, 2);
}

TEST(SubscriberHubChainTest, HubsAreLinkedInConstructionOrder) {
  // Made on the heap so that the test decides the order in which they are destroyed.
  auto* first = new SubscriberHub;
  auto* second = new SubscriberHub;
  auto* third = new SubscriberHub;
  // The global hubs come before any hub a test makes.
  bool sawFrameUpdate = false;
  SubscriberHub* hub = SubscriberHub::FirstHub();
  while (hub != nullptr && hub != first) {
    if (hub == &gFrameUpdateHub) sawFrameUpdate = true;
    hub = hub->NextHub();
  }
  EXPECT_TRUE(sawFrameUpdate);
  // The search also ends on null, so this stops the test if the new hub never joined the chain.
  ASSERT_EQ(hub, first);
  EXPECT_EQ(first->NextHub(), second);
  EXPECT_EQ(second->NextHub(), third);
  // Destroying a hub unlinks it, and its neighbours join up even when it was in the middle.
  delete second;
  EXPECT_EQ(first->NextHub(), third);
  delete third;
  EXPECT_EQ(first->NextHub(), nullptr);
  delete first;
}

}  // namespace
