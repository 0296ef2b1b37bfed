// Island claims: their id texts, their listeners told once, and the
// sessions a claim joins when the server answers.
#include <gtest/gtest.h>

#include "engine/replication/net_object_context.h"
#include "game/gameflow/island_claim.h"

namespace {

// Counts the calls and keeps the id of the latest claim, so a test sees both how often and by
// which claim it was told.
struct Counting final : IIslandClaimListener {
  void OnIslandClaimed(IslandClaim& claim) override {
    ++told;
    last = claim.Id();
  }
  int told = 0;
  uint32_t last = 0;
};

// The text has eight lowercase hex digits padded with zeros, so 42 gives 0x0000002a. Id 0 gets no
// special text.
TEST(IslandClaim, IdTexts) {
  const std::pair<uint32_t, const char*> cases[] = {{42, "0x0000002a"}, {4294967295u, "0xffffffff"}, {0, "0x00000000"}};
  for (const auto& [id, text] : cases) EXPECT_STREQ(IslandClaim(id).GetIdText().Text(), text);
}

// One listener is added twice and must hear a single call; the other is added, removed and must
// hear none.
TEST(IslandClaim, TheAnswerJoinsBothSessionsAndTellsEachListenerOnce) {
  oNetObjectContext context;
  IslandClaim claim(7);
  Counting once, removed;
  claim.AddListener(&once);
  claim.AddListener(&once);
  claim.AddListener(&removed);
  claim.RemoveListener(&removed);
  EXPECT_FALSE(claim.IsClaimed());

  const SessionHandle island = context.FindOrCreateSession(0x0000000900000001ull, oStringA("Island"));
  const SessionHandle wake = context.FindOrCreateSession(0x0000000900000002ull, oStringA("Wake"));
  claim.OnClaimed(island, wake, {});
  EXPECT_TRUE(claim.IsClaimed());
  EXPECT_EQ(once.told, 1);
  EXPECT_EQ(once.last, 7u);
  EXPECT_EQ(removed.told, 0);
  EXPECT_EQ(claim.IslandSession().GetId(), 0x0000000900000001ull);
  EXPECT_EQ(claim.WakeSession().GetId(), 0x0000000900000002ull);
  // Membership is read from the sessions themselves, so storing the handles in the claim without
  // joining would fail here.
  EXPECT_EQ(island->MemberState(context.LocalMachine()), SessionMember::kJoined);
  EXPECT_EQ(wake->MemberState(context.LocalMachine()), SessionMember::kJoined);

  // A second answer (a reused claim) replaces the sessions.
  const SessionHandle island2 = context.FindOrCreateSession(0x0000000900000003ull, oStringA("Island"));
  // The listener stays registered after the first answer, so its count goes from 1 to 2. The wake
  // session is passed again unchanged.
  claim.OnClaimed(island2, wake, {});
  EXPECT_EQ(claim.IslandSession().GetId(), 0x0000000900000003ull);
  EXPECT_EQ(once.told, 2);
}

}  // namespace
