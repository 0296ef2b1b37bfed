// The reputation: its reply, the history's snapshots and trim, the
// component's standings, linked factions, ranks and request rule, and the
// character on the same object answering standing and combat rank from it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine/webservices/web_api_interfaces.h"
#include "game/commander/character_component.h"
#include "game/commander/reputation_component.h"
#include "game/factions/faction_registry.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

TEST(ReputationReply, StandingsAndRanks) {
  // Faction 9 is not in the reply; it is there to show that reading merges into the map instead of
  // replacing it.
  FactionStandings standings = {{9, 1.0f}};
  int32_t ranks[IReputation::kRanks] = {};
  ASSERT_TRUE(ReadReputationReply(oStringA("<r><reputations><i><faction_id>5</faction_id><reputation>0.5</reputation>"
                                           "</i><i><faction_id>6</faction_id><reputation>x</reputation></i>"
                                           "<i><reputation>2</reputation></i></reputations>"
                                           "<rank><combat>3</combat><rivirerovi>12</rivirerovi></rank></r>"),
                                  standings, ranks));
  EXPECT_EQ(standings.at(5), 0.5f);
  // A value that is no number reads as 0 and the entry is kept. An entry without a faction id is
  // kept too, under the id with all bits set.
  EXPECT_EQ(standings.at(6), 0.0f);
  EXPECT_EQ(standings.at(~0ull), 2.0f);
  EXPECT_EQ(standings.at(9), 1.0f);
  EXPECT_EQ(ranks[0], 3);
  // A rank the reply does not name keeps the value it had, here 0.
  EXPECT_EQ(ranks[1], 0);
  EXPECT_EQ(ranks[4], 12);
  // An unclosed document is refused, and the ranks read before stay as they were.
  EXPECT_FALSE(ReadReputationReply(oStringA("<r>"), standings, ranks));
  EXPECT_EQ(ranks[0], 3);
}

TEST(ReputationHistory, SnapshotsOlderThanTheWindowGo) {
  StandingHistory history;
  const uint64_t now = 10000;
  // With a window of 600 the three times are 9100, 9700 and 9940. The second call's limit is 9700
  // - 600 = 9100, so the first snapshot is just kept; the third call's limit is 9340, and it goes.
  // The call returns that limit.
  SnapshotReputation(history, {{1, 1.0f}}, now - 900, 600);
  SnapshotReputation(history, {{1, 2.0f}}, now - 300, 600);
  EXPECT_EQ(history.size(), 2u);
  EXPECT_EQ(SnapshotReputation(history, {{1, 3.0f}}, now - 60, 600), now - 660);
  EXPECT_EQ(history.size(), 2u);  // now - 900 is gone
  EXPECT_EQ(history.begin()->first, now - 300);
  // Empty standings trim the history as well: 10300 - 600 = 9700, the exact time of the oldest
  // snapshot left.
  EXPECT_EQ(SnapshotReputation(history, {}, now + 300, 600), now - 300);
  EXPECT_EQ(history.begin()->first, now - 300);  // exactly the window old: kept
}

// Time stands still until a test sets now, so snapshot times and their ages are exact.
class FixedClock final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  uint64_t now = 10000;
};

// Laid out as the bytes handed to the component as its data: the request interval in seconds, then
// the history window. The order and sizes of the fields matter, as the struct is passed raw.
struct ReputationSettings {
  float interval;
  // Fills the four bytes in front of the 8-byte window, so that no byte passed on is left unset.
  uint32_t pad;
  uint64_t window;
};

// Knows two of the three linked factions' names.
struct Factions final : FactionRegistry {
  Factions() {
    // 13 is added before 11, yet the component lists 11 first, so the order of the links does not
    // come from the order of registration.
    AddResourceFaction(13, oStringA("Reveduze"), oStringA("Reveduze"), true);
    AddResourceFaction(11, oStringA("Vazodo"), oStringA("Vazodo"), true);
  }
};

class ReputationWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Clock and registry are registered before the object goes live, because the factions are
    // linked by name at that moment.
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&clock_));
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    const char byte = 0;
    const ReputationSettings settings{30.0f, 0, 600};
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent("ReputationComponent", &settings, sizeof settings));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    PassUntil([&] { return object->Handle().IsLive(); });
    reputation_ = static_cast<ReputationComponent*>(object->QueryInterface(InterfaceIdFor<ReputationComponent>()));
    player_ = static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>()));
    ASSERT_NE(reputation_, nullptr);
    ASSERT_NE(player_, nullptr);
  }
  void Frame(float seconds) {
    // The hub is run only when something is registered with it, so a frame without listeners does
    // nothing.
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
  }

  FixedClock clock_;
  Factions factions_;
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  ComponentType<ReputationComponent> reputationType_{"ReputationComponent", 1};
  ReputationComponent* reputation_ = nullptr;
  IPlayerCharacter* player_ = nullptr;
};

TEST_F(ReputationWorld, BeforeAnyReplyAndForThePlaceholder) {
  for (uint32_t i = 0; i < IReputation::kRanks; ++i) EXPECT_EQ(reputation_->GetRank(i), 0);
  const int32_t limits[] = {8, 8, 8, 14, 14};
  for (uint32_t i = 0; i < IReputation::kRanks; ++i) EXPECT_EQ(reputation_->GetRankLimit(i), limits[i]);
  // Kind 0 never asks: the timer does not run.
  player_->SetCommanderId(42);
  Frame(1.0f);
  EXPECT_EQ(reputation_->RequestTimer(), 0.0f);
  // The commander id was already set; it is the change of kind that starts the requests. A timer
  // below zero marks a request still waiting for its answer.
  player_->SetKind(1);
  Frame(1.0f);
  EXPECT_LT(reputation_->RequestTimer(), 0.0f);  // the request went out
  // Without a server it fails; the next ask comes one interval later
  // rather than never.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The request fails in real time, not in frame time, hence the short sleeps; the deadline keeps
  // the loop from running for ever.
  while (reputation_->RequestTimer() < 0.0f && std::chrono::steady_clock::now() < deadline) {
    Frame(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exactly 30 holds because the loop ends at the first frame in which the timer is no longer
  // negative, before any of the new interval has been counted down.
  EXPECT_EQ(reputation_->RequestTimer(), 30.0f);
}

TEST_F(ReputationWorld, StandingsLinkedFactionsAndTheirPast) {
  // Linked by name at going live, in order; an unknown name links nothing.
  EXPECT_EQ(reputation_->LinkedFactions(), (std::vector<uint64_t>{11, 13}));
  // The same id as 18446744073709551614 in the reply below, one less than the all-ones value that
  // the queries pass to name no second faction.
  reputation_->AddLinkedFaction(0xFFFFFFFFFFFFFFFEull);
  reputation_->AddLinkedFaction(7);
  clock_.now = 10000 - 300;
  ASSERT_TRUE(reputation_->TakeReply(oStringA(
      "<r><reputations><i><faction_id>5</faction_id><reputation>10</reputation></i><i><faction_id>7</faction_id>"
      "<reputation>1</reputation></i><i><faction_id>18446744073709551614</faction_id><reputation>100</reputation>"
      "</i></reputations></r>")));
  EXPECT_EQ(reputation_->RequestTimer(), 30.0f);
  clock_.now = 10000 - 60;
  // This reply names faction 5 alone. Faction 7 keeps its standing of 1 from the first reply,
  // which the sum below relies on.
  ASSERT_TRUE(reputation_->TakeReply(
      oStringA("<r><reputations><i><faction_id>5</faction_id><reputation>20</reputation></i></reputations></r>")));
  clock_.now = 10000;
  EXPECT_EQ(reputation_->GetStanding(5, ~0ull), 20.0f);
  // The second faction's standing is added when it is linked: 20 + 1 = 21. The id ending in FE
  // adds nothing, although it was linked and has a standing of 100.
  EXPECT_EQ(reputation_->GetStanding(5, 7), 21.0f);
  EXPECT_EQ(reputation_->GetStanding(5, 0xFFFFFFFFFFFFFFFEull), 20.0f);
  EXPECT_EQ(reputation_->GetStanding(99, ~0ull), 0.0f);
  float past = -1.0f;
  // The answer is the earliest snapshot at or after the time asked for. Snapshots stand at 9700
  // and 9940: 400 ago is 9600 and gives the first, 10; 100 ago is 9900 and gives the second, 20;
  // 10 ago is 9990, with none after it, so the call fails and sets the result to 0.
  ASSERT_TRUE(reputation_->GetStandingAgo(&past, 5, ~0ull, 400));
  EXPECT_EQ(past, 10.0f);
  ASSERT_TRUE(reputation_->GetStandingAgo(&past, 5, ~0ull, 100));
  EXPECT_EQ(past, 20.0f);
  EXPECT_FALSE(reputation_->GetStandingAgo(&past, 5, ~0ull, 10));
  EXPECT_EQ(past, 0.0f);
}

TEST_F(ReputationWorld, TheCharacterAnswersStandingAndCombatRankFromItsReputation) {
  float standing = -1.0f;
  // With no reply yet the query still succeeds and gives 0, so true does not mean that a standing
  // is known. An unknown faction such as 99 is answered in the same way.
  ASSERT_TRUE(player_->GetFactionStanding(5, &standing));
  EXPECT_EQ(standing, 0.0f);
  EXPECT_EQ(player_->GetCombatRank(), 0);
  // Faction 11 is linked (Vazodo): a character's query names one faction,
  // so the linked standing is never added to another faction's.
  ASSERT_TRUE(reputation_->TakeReply(oStringA(
      "<r><reputations><i><faction_id>5</faction_id><reputation>-60</reputation></i><i><faction_id>11</faction_id>"
      "<reputation>30</reputation></i></reputations><rank><combat>6</combat><trade>2</trade><explore>4</explore>"
      "</rank></r>")));
  ASSERT_TRUE(player_->GetFactionStanding(5, &standing));
  // Adding the linked 30 would have given -30.
  EXPECT_EQ(standing, -60.0f);
  ASSERT_TRUE(player_->GetFactionStanding(11, &standing));
  EXPECT_EQ(standing, 30.0f);
  ASSERT_TRUE(player_->GetFactionStanding(99, &standing));
  EXPECT_EQ(standing, 0.0f);
  // The three ranks in the reply differ, so a mix-up with trade or explore would give 2 or 4.
  EXPECT_EQ(player_->GetCombatRank(), 6);
}

}  // namespace
