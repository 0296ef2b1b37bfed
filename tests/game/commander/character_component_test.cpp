// The character component on a game object: its identity defaults, the
// bounty and fine book (merging inactive amounts, fine expiry, the crime
// reply's correction that never wraps below 0, deaths), crimes without a
// server, the statistics reply and fetch rule, and a loaded commander
// record handed to it, and the scan mark, interdiction count, standing and
// combat rank the AI pilots read, and the clearing of the mark and the
// count when the ship arrives in normal space.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/commander/character_component.h"
#include "game/commander/ship_record.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

class FixedTime final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  uint64_t now = 1000;
};

class CharacterWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&time_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    const char byte = 0;
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    system_->RunPass(0.016f);
    character_ = static_cast<CharacterComponent*>(object->QueryInterface(InterfaceIdFor<CharacterComponent>()));
    ASSERT_NE(character_, nullptr);
    player_ = static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>()));
    ASSERT_EQ(player_, static_cast<IPlayerCharacter*>(character_));
  }

  // Runs frames until the condition holds; the deadline only guards against
  // a hang (a request without a server gives up after its retries).
  template <class Condition>
  bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      system_->RunPass(0.016f);
      float seconds = 0.016f;
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  FixedTime time_;
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  CharacterComponent* character_ = nullptr;
  IPlayerCharacter* player_ = nullptr;
};

TEST_F(CharacterWorld, ANewCharacterHasNoCommanderYet) {
  EXPECT_EQ(std::string(player_->GetCommanderName().Text()), "--UndefinedCharacterName--");
  EXPECT_FALSE(player_->HasCommanderId());
  EXPECT_EQ(player_->GetCommanderId(), ~0ull);
  EXPECT_EQ(player_->GetKind(), 0);
  EXPECT_EQ(player_->GetCharacterNumber(), -1);
  EXPECT_FALSE(player_->IsServerCommander());
  EXPECT_FALSE(character_->StatsAgeValid());
  EXPECT_FALSE(character_->GetLocation().IsSet());
  player_->SetName(oStringA("STAND-IN PILOT"));
  player_->SetCommanderId(42);
  player_->SetKind(1);
  EXPECT_EQ(std::string(player_->GetCommanderName().Text()), "STAND-IN PILOT");
  EXPECT_TRUE(player_->IsServerCommander());
}

TEST_F(CharacterWorld, TheScanMarkAndInterdictionCountAreKeptAndAStandingNeedsAReputation) {
  EXPECT_FALSE(player_->GetLawEnforcementScanMark());
  player_->SetLawEnforcementScanMark(true);
  EXPECT_TRUE(player_->GetLawEnforcementScanMark());
  player_->SetLawEnforcementScanMark(false);
  EXPECT_FALSE(player_->GetLawEnforcementScanMark());
  // Each completed interdiction counts; the count is what is read back.
  EXPECT_EQ(player_->GetInterdictionCount(), 0u);
  player_->AddInterdictionCount();
  player_->AddInterdictionCount();
  EXPECT_EQ(player_->GetInterdictionCount(), 2u);
  character_->ClearInterdictionCount();
  EXPECT_EQ(player_->GetInterdictionCount(), 0u);
  player_->AddInterdictionCount();
  EXPECT_EQ(player_->GetInterdictionCount(), 1u);
  // No reputation on the object: no faction data, rank 0.
  float standing = 7.0f;
  EXPECT_FALSE(player_->GetFactionStanding(5, &standing));
  EXPECT_EQ(standing, 7.0f);
  EXPECT_EQ(player_->GetCombatRank(), 0);
}

// The ship's drive, arriving in normal space, sends the state value 0 and,
// unless the arrival follows an interdiction, the reset.
TEST_F(CharacterWorld, AnArrivalInNormalSpaceClearsTheScanMarkAndTheCountUnlessInterdicted) {
  struct Case {
    const char* name;
    bool followsInterdiction;
    uint32_t countAfter;
  };
  const Case cases[] = {
      {"a plain arrival", false, 0u},
      {"an arrival after an interdiction", true, 2u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    character_->ClearInterdictionCount();
    player_->SetLawEnforcementScanMark(true);
    player_->AddInterdictionCount();
    player_->AddInterdictionCount();
    player_->SendStateValue(0);
    if (!c.followsInterdiction) player_->SendStateReset();
    EXPECT_FALSE(player_->GetLawEnforcementScanMark());
    EXPECT_EQ(player_->GetInterdictionCount(), c.countAfter);
  }
}

TEST_F(CharacterWorld, BountiesAndFinesTakeInTheirInactiveAmounts) {
  player_->AddBountyAndFine(5, 0, 300);
  player_->AddBountyAndFine(5, 40, 0);
  EXPECT_EQ(player_->GetBounty(5, true), 300u);
  EXPECT_EQ(player_->GetFine(5, true).value, 40u);
  EXPECT_EQ(player_->GetFine(5, true).expiry, 1000u + 86400u);
  // A second fine keeps the earlier expiry.
  time_.now = 5000;
  player_->AddBountyAndFine(5, 10, 0);
  EXPECT_EQ(player_->GetFine(5, true).value, 50u);
  EXPECT_EQ(player_->GetFine(5, true).expiry, 1000u + 86400u);
  EXPECT_EQ(player_->GetFineTotal(), 50u);

  player_->AddBountyAndFine(6, 7, 20);
  player_->ClearOnDeath();
  EXPECT_EQ(player_->GetBounty(5, true), 0u);
  EXPECT_EQ(player_->GetBounty(5, false), 300u);
  EXPECT_EQ(player_->GetFine(6, false).value, 7u);
  EXPECT_EQ(player_->GetFine(6, true).expiry, CharacterFine::kNoExpiry);
  EXPECT_EQ(player_->GetFineTotal(), 0u);
  EXPECT_EQ(player_->GetTotalBounty(), 0u);

  // A new offence brings the whole inactive amount back, even a zero one.
  player_->AddBountyAndFine(5, 0, 0);
  EXPECT_EQ(player_->GetBounty(5, true), 300u);
  EXPECT_EQ(player_->GetBounty(5, false), 0u);
  EXPECT_EQ(player_->GetFine(5, true).value, 50u);
  EXPECT_EQ(player_->GetFineTotal(), 50u);
  player_->AddBountyAndFine(6, 0, 1);
  EXPECT_EQ(player_->GetTotalBounty(), 321u);
  std::vector<uint64_t> wanted = {6};
  player_->CollectWantedFactions(wanted);
  EXPECT_EQ(wanted, (std::vector<uint64_t>{6, 5}));

  player_->RemoveFine(5, true);
  EXPECT_EQ(player_->GetFineTotal(), 7u);
  player_->RemoveBounty(6, true);
  EXPECT_EQ(player_->GetTotalBounty(), 300u);
}

TEST_F(CharacterWorld, TheCrimeReplyCorrectsOnlyItsOwnAmountsAndNeverWraps) {
  struct Case {
    const char* reply;
    uint32_t bounty;
    uint32_t fine;
    uint32_t fineTotal;
  };
  // Two crimes of 100 bounty and 50 fine each are already on the books.
  const Case kCases[] = {
      {"<r><type>bounty</type><value>150</value></r>", 250, 100, 100},
      {"<r><type>BOUNTY</type><value>0</value></r>", 100, 100, 100},
      {"<r><type>fine</type><value>80</value></r>", 200, 130, 130},
      {"<r><type>fine</type><value>0</value></r>", 200, 50, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    player_->RemoveBounty(9, true);
    player_->RemoveFine(9, true);
    player_->CommitCrime(oStringA("Assault"), 50, 100, 9, 0, ~0ull);
    player_->CommitCrime(oStringA("Assault"), 50, 100, 9, 0, ~0ull);
    EXPECT_EQ(character_->PendingCrimeCount(), 0u);  // no commander id: nothing is sent
    ASSERT_TRUE(character_->ApplyCrimeReply(oStringA(c.reply), 9, 50, 100));
    EXPECT_EQ(player_->GetBounty(9, true), c.bounty);
    EXPECT_EQ(player_->GetFine(9, true).value, c.fine);
    EXPECT_EQ(player_->GetFineTotal(), c.fineTotal);
  }
  // A correction below the provisional amount stops at 0.
  player_->RemoveBounty(9, true);
  player_->AddBountyAndFine(9, 0, 10);
  ASSERT_TRUE(character_->ApplyCrimeReply(oStringA("<r><type>bounty</type><value>3</value></r>"), 9, 0, 100));
  EXPECT_EQ(player_->GetBounty(9, true), 0u);
  EXPECT_FALSE(character_->ApplyCrimeReply(oStringA("not xml"), 9, 0, 100));
}

TEST_F(CharacterWorld, ACrimeOfACommanderWithAnIdIsSentAndAFailedReplyKeepsTheProvisionalAmounts) {
  player_->SetCommanderId(42);
  player_->SetKind(1);
  player_->CommitCrime(oStringA("Murder"), 0, 500, 3, 4, 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(character_->PendingCrimeCount(), 1u);
  EXPECT_EQ(player_->GetBounty(3, true), 500u);
  ASSERT_TRUE(WaitFor([&] { return character_->PendingCrimeCount() == 0; }));
  EXPECT_EQ(player_->GetBounty(3, true), 500u);
}

TEST_F(CharacterWorld, StatisticsAreFetchedAtOnceThenEvery600Seconds) {
  // Kind 0 (the placeholder) never asks.
  player_->SetCommanderId(42);
  character_->RequestStatsUpdate();
  EXPECT_EQ(character_->StatsAge(), 0.0f);
  player_->SetKind(1);
  character_->RequestStatsUpdate();
  EXPECT_EQ(character_->StatsAge(), 0.0f);  // fetched "just now": not yet due

  // An asked-for update goes out; without a server it fails and the age
  // starts again from 0.
  character_->AskForStatsUpdate();
  character_->RequestStatsUpdate();
  EXPECT_EQ(character_->StatsAge(), -1.0f);
  EXPECT_FALSE(character_->StatsAgeValid());
  ASSERT_TRUE(WaitFor([&] { return character_->StatsAge() >= 0.0f; }));
  EXPECT_TRUE(character_->StatsAgeValid());
  EXPECT_TRUE(character_->GetStatGroups().empty());
}

TEST_F(CharacterWorld, PollingBetweenFetchesNeitherRestartsTheIntervalNorDropsAFetchInFlight) {
  player_->SetCommanderId(42);
  player_->SetKind(1);
  const auto advance = [](float seconds) { gFrameUpdateHub.Run(&seconds); };
  // The first poll fetches at once; without a server the fetch fails and
  // the age starts from 0.
  character_->RequestStatsUpdate();
  ASSERT_EQ(character_->StatsAge(), -1.0f);
  ASSERT_TRUE(WaitFor([&] { return character_->StatsAge() >= 0.0f; }));
  // Polls while not due leave the age running.
  advance(400.0f);
  character_->RequestStatsUpdate();
  EXPECT_GE(character_->StatsAge(), 400.0f);
  advance(201.0f);
  character_->RequestStatsUpdate();
  EXPECT_EQ(character_->StatsAge(), -1.0f);  // past 600 s: due, sent
  // A poll while the fetch is in flight keeps it in flight.
  character_->RequestStatsUpdate();
  EXPECT_EQ(character_->StatsAge(), -1.0f);
  ASSERT_TRUE(WaitFor([&] { return character_->StatsAge() >= 0.0f; }));
}

TEST(StatsReply, GroupsAndItemsBecomeTokens) {
  std::vector<StatGroup> groups = {StatGroup()};
  ASSERT_TRUE(ReadStatsReply(oStringA("<reply><stats>"
                                      "<group><name>combat</name>"
                                      "<item><type>Credits</type><name>bounties</name><value>-1200</value></item>"
                                      "<item><type>number</type><name>kills</name><value>3</value></item>"
                                      "<item><type>text</type><name>motto</name><value>9</value></item></group>"
                                      "<group><name>MEDALS</name><item><type>number</type><name>m</name>"
                                      "<value>1</value></item></group>"
                                      "</stats></reply>"),
                             groups));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(std::string(groups[0].title.Text()), "$stat_group_combat;");
  ASSERT_EQ(groups[0].lines.size(), 2u);
  EXPECT_EQ(std::string(groups[0].lines[0].label.Text()), "$stat_bounties;");
  EXPECT_EQ(std::string(groups[0].lines[0].value.Text()), "$PRICE:#value=-1200;");
  EXPECT_EQ(std::string(groups[0].lines[1].value.Text()), "$UNIT:#value=3;");
  EXPECT_FALSE(ReadStatsReply(oStringA("<reply/>"), groups));
  EXPECT_TRUE(groups.empty());
}

TEST_F(CharacterWorld, ALoadedRecordPlacesTheCommanderAndTakesItsTables) {
  CommanderRecord record;
  record.currentSystem = 123456;
  record.transform.frameKey = (3ull << 55) | 123456;
  record.transform.matrix.rows[3][0] = 1.0;
  record.transform.matrix.rows[3][1] = 2.0;
  record.transform.matrix.rows[3][2] = 3.0;
  record.dockedState = {7};
  record.currentShip = std::make_shared<ShipRecord>();
  record.currentShip->hullName = "StandInShipLight";
  record.activeBounties[5] = 300;
  record.activeFines[5] = CommanderFine{40, 999, 0};
  record.activeFines[6] = CommanderFine{2, 999, 0};
  record.inactiveFines[7] = CommanderFine{9, 5, 0};
  record.ships.push_back(ShipSummary{oStringA("Spare"), 10, 99, 8});
  record.systemHyperspacePermits = {1, 2};
  record.inDangerOrDead = true;
  ApplyCommanderRecord(*character_, record);
  const commander::LocationRecord& location = character_->GetLocation();
  EXPECT_TRUE(location.IsComplete());
  EXPECT_EQ(location.frame.matrix.rows[3][2], 3.0);
  EXPECT_EQ(location.items, std::vector<uint8_t>{7});
  EXPECT_EQ(location.shipRecord, record.currentShip);
  EXPECT_TRUE(player_->GetInDangerOrDead());
  EXPECT_EQ(player_->GetBounty(5, true), 300u);
  EXPECT_EQ(player_->GetFineTotal(), 42u);
  EXPECT_EQ(player_->GetFine(7, false).expiry, 5u);
  EXPECT_EQ(character_->GetOwnedShips().size(), 1u);
  EXPECT_EQ(*player_->GetSystemPermits(), (std::vector<uint16_t>{1, 2}));
  EXPECT_TRUE(character_->UpdateOwnedShip(8, 11, 100));
  EXPECT_FALSE(character_->RemoveOwnedShip(9));
  EXPECT_TRUE(character_->RemoveOwnedShip(8));

  // A position in another system is not taken; docked places the commander
  // at the market's body of the last system.
  record.transform.frameKey = 654321;
  record.docked = true;
  record.lastSystem = 111;
  record.lastSystemKey = 222;
  record.lastMarket = 0x100000003ull;
  ApplyCommanderRecord(*character_, record);
  EXPECT_FALSE(character_->GetLocation().IsSet());
  EXPECT_TRUE(character_->GetLocation().docked);
  EXPECT_EQ(character_->BodySystemAddress(), 111u);
  EXPECT_EQ(character_->BodySystemKey(), 222u);
  EXPECT_EQ(character_->GetLocation().bodyKey[0], 3u);
  EXPECT_EQ(character_->GetLocation().bodyKey[1], 1u);
  EXPECT_EQ(character_->GetLocation().items, std::vector<uint8_t>{7});
}

class OnlineFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  bool online = false;
};

// Offline the start place stays; online each axis of its origin moves by
// -r + 2r * u with u from the xorshift32 sequence, the rest of the frame
// unchanged.
TEST_F(CharacterWorld, TheStartPlaceIsRandomisedOnlyOnline) {
  static OnlineFlow flow;  // outlives the world, which may still ask for it
  flow.online = false;
  global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow));
  commander::LocationRecord place;
  place.frame.frameKey = 77;
  place.frame.matrix.rows[0][0] = 1.0;
  place.frame.matrix.rows[3][0] = 100.0;
  place.frame.matrix.rows[3][1] = 200.0;
  place.frame.matrix.rows[3][2] = 300.0;
  character_->SetLocation(place);
  character_->SetRandomSeed(1);
  player_->RandomiseStartLocation(1000.0f);
  EXPECT_EQ(character_->GetLocation().frame.matrix.rows[3][0], 100.0);

  flow.online = true;
  player_->RandomiseStartLocation(1000.0f);
  uint32_t state = 1;
  const double base[3] = {100.0, 200.0, 300.0};
  for (int axis = 0; axis < 3; ++axis) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const float u = static_cast<float>(state >> 1) / 2147483648.0f;
    EXPECT_DOUBLE_EQ(character_->GetLocation().frame.matrix.rows[3][axis],
                     base[axis] + static_cast<double>(-1000.0f + 2000.0f * u))
        << axis;
  }
  EXPECT_EQ(character_->GetLocation().frame.frameKey, 77u);
  EXPECT_EQ(character_->GetLocation().frame.matrix.rows[0][0], 1.0);
  // Whatever the state, the move stays inside [-r, r).
  for (uint32_t seed = 1; seed < 2000; ++seed) {
    character_->SetRandomSeed(seed * 2654435761u);
    character_->SetLocation(place);
    player_->RandomiseStartLocation(1.0f);
    for (int axis = 0; axis < 3; ++axis) {
      const double moved = character_->GetLocation().frame.matrix.rows[3][axis] - base[axis];
      ASSERT_GE(moved, -1.0);
      ASSERT_LT(moved, 1.0);
    }
  }
}

}  // namespace
