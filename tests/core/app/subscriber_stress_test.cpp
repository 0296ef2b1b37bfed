// Four owner threads subscribe, unsubscribe and move their members while a
// runner runs the hub. Each member belongs to one owner, so "unsubscribed"
// is well defined: once its owner's unsubscribe has returned, the member
// must not run until the owner subscribes it again.
#include "src/core/app/subscriber_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::atomic<uint32_t> gStressViolations{0};

struct StressMember {
  UpdateSlot entry;
  const UpdatePassInvoker* key = nullptr;
  // Written by the owner only.
  std::atomic<bool> mustNotRun{false};
  std::atomic<bool> leave{false};
  std::atomic<bool> leaveByUnsubscribe{false};
  // Written by the runner only.
  uint32_t runs = 0;

  bool Update(float) {
    if (mustNotRun.load(std::memory_order_acquire)) gStressViolations.fetch_add(1);
    ++runs;
    if (leaveByUnsubscribe.exchange(false)) SubscriberSlot::UnsubscribeLocal(entry, *key);
    return leave.exchange(false);
  }
};

using StressPass = UpdatePass<StressMember, &StressMember::entry, float, &StressMember::Update>;
const StressPass kStressKeyA;
const StressPass kStressKeyB;

TEST(SubscriberStressTest, OwnersChurnWhileARunnerRunsTheHub) {
  constexpr int kOwners = 4;
  constexpr int kMembersPerOwner = 250;
  // Each owner works until the runner has run the hub this often (or, on a
  // slow sanitizer build, until the time is up).
  constexpr uint32_t kRuns = 4000;
  constexpr int kMinOperationsPerOwner = 20000;
  constexpr int32_t kListIds[] = {-3, 0, 4, 9};

  SubscriberHub hub;
  std::vector<StressMember> members(kOwners * kMembersPerOwner);
  for (size_t i = 0; i < members.size(); ++i) {
    members[i].entry.hub.pointer = &hub;
    members[i].key = (i % 2 == 0) ? static_cast<const UpdatePassInvoker*>(&kStressKeyA) : &kStressKeyB;
  }
  gStressViolations = 0;

  std::atomic<bool> ownersDone{false};
  std::atomic<uint32_t> runCount{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::thread runner([&] {
    const float dt = 1.0f / 60.0f;
    while (!ownersDone.load(std::memory_order_acquire)) {
      hub.Run(&dt);
      runCount.fetch_add(1, std::memory_order_relaxed);
    }
  });

  std::vector<std::thread> owners;
  for (int owner = 0; owner < kOwners; ++owner) {
    owners.emplace_back([&, owner] {
      uint32_t random = 0x9E3779B9u * static_cast<uint32_t>(owner + 1);
      for (int op = 0; op < kMinOperationsPerOwner || runCount.load(std::memory_order_relaxed) < kRuns; ++op) {
        if (op % 256 == 0 && std::chrono::steady_clock::now() > deadline) break;
        random = random * 1664525u + 1013904223u;
        StressMember& member = members[owner * kMembersPerOwner + (random >> 8) % kMembersPerOwner];
        switch ((random >> 24) % 6) {
          case 0:
          case 1:
            member.mustNotRun.store(false, std::memory_order_release);
            SubscriberSlot::SubscribeLocal(member.entry, *member.key);
            break;
          case 2:
            SubscriberSlot::UnsubscribeLocal(member.entry, *member.key);
            member.mustNotRun.store(true, std::memory_order_release);
            break;
          case 3:
            SubscriberSlot::MoveToList(member.entry, *member.key, kListIds[(random >> 4) % 4]);
            break;
          case 4:
            member.leave.store(true, std::memory_order_release);
            break;
          default:
            member.leaveByUnsubscribe.store(true, std::memory_order_release);
            break;
        }
      }
    });
  }
  for (std::thread& owner : owners) owner.join();
  ownersDone = true;
  runner.join();

  EXPECT_EQ(gStressViolations.load(), 0u) << "a member ran after its unsubscribe had returned";
  EXPECT_GE(runCount.load(), 100u);

  // One quiet run commits what is pending; then every slot is idle or live,
  // and the live arrays hold exactly the live slots at their indexes.
  for (StressMember& member : members) {
    member.leave = false;
    member.leaveByUnsubscribe = false;
  }
  const float dt = 0.0f;
  hub.Run(&dt);
  uint32_t liveSlots = 0;
  for (const StressMember& member : members) {
    const uint64_t word = member.entry.slot.Word();
    EXPECT_FALSE(SubscriberSlot::IsLocked(word));
    const uint32_t state = SubscriberSlot::StateOf(word);
    ASSERT_TRUE(state == SubscriberSlot::kNone || state == SubscriberSlot::kLive) << "state " << state;
    if (state == SubscriberSlot::kLive) ++liveSlots;
  }
  uint32_t liveCells = 0;
  for (ComponentUpdateSystem* list = hub.FirstList(); list != nullptr; list = list->NextInHub()) {
    EXPECT_EQ(list->PendingCount(), 0u);
    EXPECT_EQ(list->LiveLockWord(), 0u);
    for (uint32_t i = 0; i < list->LiveCount(); ++i) {
      SubscriberSlot* slot = list->LiveEntry(i);
      ASSERT_NE(slot, nullptr) << "compacted after the quiet run";
      const uint64_t word = slot->Word();
      EXPECT_EQ(SubscriberSlot::StateOf(word), SubscriberSlot::kLive);
      EXPECT_EQ(SubscriberSlot::IndexOf(word), i);
      EXPECT_EQ(SubscriberSlot::ListIdOf(word), list->ListId());
      auto* member = SlotOwner<StressMember, &StressMember::entry>(slot);
      EXPECT_EQ(member->key, &list->Key());
      ++liveCells;
    }
  }
  EXPECT_EQ(liveCells, liveSlots);
}

}  // namespace
