/*
 * Checks the table of a commander's statistics that the screen sends to its movie. Simple counters
 * stand behind the character, combat and credits interfaces, and a commander object hands these
 * out through QueryInterface. On opening, the screen fetches all three and sends its rows in one
 * SetData; if one is missing, it opens without data. Tests therefore fill the counters and attach
 * them before they call Open, which returns the movie calls made by the start.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/stats_group.h"
#include "game/screens/menu_screens.h"
#include "screen_test_fixture.h"

namespace statistics_test {
namespace {

using screens_test::ScreenTest;

// Counters by index; times by index.
struct Counters {
  // A counter that was not set reads as 0, and find leaves the map unchanged, which the const
  // method requires.
  int32_t GetCountAt(uint32_t index) const {
    auto it = counts.find(index);
    return it != counts.end() ? it->second : 0;
  }
  std::map<uint32_t, int32_t> counts;
  std::map<uint32_t, float> times;
};

struct Character final : ICharacterStats, Counters {
  int32_t GetCount(uint32_t index) const override { return GetCountAt(index); }
  float GetTime(uint32_t index) const override { return times.count(index) != 0 ? times.at(index) : 0.0f; }
  // The index operator adds a zero entry if there is none. The pointer stays valid when more
  // entries are added, because a std::map does not move its elements.
  int32_t* CountRef(uint32_t index) override { return &counts[index]; }
  float* TimeRef(uint32_t index) override { return &times[index]; }
};

struct Combat final : ICombatStats, Counters {
  int32_t GetCount(uint32_t index) const override { return GetCountAt(index); }
  float GetTime(uint32_t) const override { return 0.0f; }
  int32_t* CountRef(uint32_t index) override { return &counts[index]; }
  float* TimeRef(uint32_t index) override { return &times[index]; }
  // The totals are worked out from the single counters, so a test sets the parts: 3 human and 10
  // NPC kills give 13.
  int32_t TotalKills() const override { return GetCountAt(kNumHumanKills) + GetCountAt(kNumNPCKills); }
  int32_t TotalDeaths() const override {
    return GetCountAt(kNumHumanDeaths) + GetCountAt(kNumNPCDeaths) + GetCountAt(kNumEnvironDeaths);
  }
  // The recording calls do nothing here, since the tests write the counters directly.
  void RecordDeath(const oStringA&, bool) override {}
  void RecordKill(bool, const oStringA&) override {}
  void RecordShotFired(const oStringA&) override {}
  void RecordShotHit(const oStringA&) override {}
};

struct Credits final : ICreditsStats {
  int64_t GetTotalCreditsEarned() const override { return earned; }
  // Needs 64 bits: the 5000000000 used below does not fit into 32.
  int64_t earned = 0;
};

// A networked object that goes live at once and whose three interfaces can be taken away one by
// one.
class Commander final : public oNetObject {
 public:
  Commander(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {}
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // The result is an untyped pointer, so it must already point at the interface asked for. The
  // fields have the interface types for this reason: a Character is converted when it is assigned.
  // A null field looks to the caller like an interface the object does not have.
  void* QueryInterface(InterfaceId id) const override {
    if (id == InterfaceIdOf<ICharacterStats>()) return character;
    if (id == InterfaceIdOf<ICombatStats>()) return combat;
    if (id == InterfaceIdOf<ICreditsStats>()) return credits;
    return nullptr;
  }
  // Not owned; the fixture's members are attached here and must outlive the object.
  ICharacterStats* character = nullptr;
  ICombatStats* combat = nullptr;
  ICreditsStats* credits = nullptr;
};

class CommanderFactory final : public oNetObject::Factory {
 public:
  explicit CommanderFactory(oNetObjectContext* context) : Factory(context, "Commander") {}
  // The caller takes ownership; the fixture puts the object into its list of unique pointers.
  oNetObject* Create(const GameObjectHandle& record) override { return new Commander(this, record); }
};

class StatisticsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("MultiplayerStatistics");
    loader.log.members = {"SetData"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.commanders = &commanders;
  }
  void TearDown() override {
    // The handle is released before the objects are destroyed, so it does not refer to a commander
    // that is gone.
    commanders.player.Release();
    objects.clear();
    ScreenTest::TearDown();
  }
  Commander* MakeCommander() {
    // The number of objects made so far is added to the id, so a second commander in one test gets
    // 0x200000002 and a record of its own. Earlier objects stay in the list until TearDown.
    commanders.player = context.FindOrCreateRecord(0x200000001ull + objects.size(), false);
    auto* object = static_cast<Commander*>(factory.Create(commanders.player));
    objects.emplace_back(object);
    object->FinaliseVariables();
    object->GoLive();
    commanders.player.Record()->ReportReady();
    commanders.player.SetGoLiveFlag(true);
    // Attached by default; a test that wants one missing clears the field before it opens the
    // screen.
    object->character = &character;
    object->combat = &combat;
    object->credits = &credits;
    return object;
  }
  std::vector<std::string> Open(MultiplayerStatisticsActivity& screen) {
    // The EXPECT form is used because the ASSERT form returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_NO_FATAL_FAILURE(WaitReady(screen));
    // Drops the calls logged while loading, so the result begins with the movie's Open.
    TreeFrame();
    screen.StartAll();
    return TreeFrame();
  }

  screens_test::Commanders commanders;
  Character character;
  Combat combat;
  Credits credits;
  oNetObjectContext context;
  CommanderFactory factory{&context};
  // Declared after the context and the factory, so the objects are destroyed before both.
  std::vector<std::unique_ptr<oNetObject>> objects;
};

TEST_F(StatisticsTest, TheFifteenRowsShowTheCommandersStatistics) {
  MakeCommander();
  credits.earned = 5000000000ll;
  // One second short of an hour: 3599 / 60 is 59.98, shown as 59.
  character.times[ICharacterStats::kMultiplayerTimeElapsed] = 3599.0f;
  // Assaults and murders add up to the 3 total crimes. No theft counter is set, so that row shows
  // 0.
  character.counts = {{ICharacterStats::kNumAssaultsCommitted, 2},
                      {ICharacterStats::kNumMurdersCommitted, 1},
                      {ICharacterStats::kNumBountiesCollected, 7},
                      {ICharacterStats::kNumCanisterRewardsCollected, 4}};
  // NPC deaths are left out and count as 0, so the total is 1 + 0 + 1 = 2.
  combat.counts = {{ICombatStats::kNumHumanKills, 3},
                   {ICombatStats::kNumNPCKills, 10},
                   {ICombatStats::kNumHumanDeaths, 1},
                   {ICombatStats::kNumEnvironDeaths, 1}};
  const std::vector<uint32_t>& block = Block({0xd9dae795u, 0});
  MultiplayerStatisticsActivity screen(&owner, block.data(), static_cast<uint32_t>(block.size()));
  // Rows of type 0 are headings without a tally, and rows of type 1 carry one. The tallies are
  // texts, so the credits keep all their digits.
  EXPECT_EQ(
      Open(screen),
      (std::vector<std::string>{
          "MultiplayerStatistics.Open()",
          "MultiplayerStatistics.SetData([{type: 1u, label: \"$MULIPLAYER_STATISTICS_TOTAL_CREDITS_EARNED;\", "
          "tally: \"5000000000\"}, {type: 1u, label: \"$MULIPLAYER_STATISTICS_TIME_PLAYED_MINS;\", tally: "
          "\"59\"}, {type: 0u, label: \"$MULIPLAYER_STATISTICS_KILLS;\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_TOTAL_DEATHS;\", tally: \"2\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_TOTAL_KILLS;\", tally: \"13\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_HUMAN_KILLS;\", tally: \"3\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_NPC_KILLS;\", tally: \"10\"}, {type: 0u, label: "
          "\"$MULIPLAYER_STATISTICS_BOUNTIES;\"}, {type: 1u, label: \"$MULIPLAYER_STATISTICS_BOUNTIES_CLAIMED;\", "
          "tally: \"7\"}, {type: 1u, label: \"$MULIPLAYER_STATISTICS_CASHED_IN_CANISTERS;\", tally: \"4\"}, "
          "{type: 0u, label: \"$MULIPLAYER_STATISTICS_CRIMES_PERPETRATED;\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_TOTAL_CRIMES;\", tally: \"3\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_ATTEMPTED_MURDERS;\", tally: \"2\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_MURDERS;\", tally: \"1\"}, {type: 1u, label: "
          "\"$MULIPLAYER_STATISTICS_THIEFTS;\", tally: \"0\"}])",
      }));
  EXPECT_TRUE(screen.Listening());
  screen.StopAll();
}

// Whole minutes: 3599 s show 59, 3600 s 60.
TEST_F(StatisticsTest, TheTimePlayedIsInWholeMinutes) {
  MakeCommander();
  for (const auto& [seconds, minutes] : std::vector<std::pair<float, std::string>>{{3599.0f, "59"}, {3600.0f, "60"}}) {
    character.times[ICharacterStats::kMultiplayerTimeElapsed] = seconds;
    const std::vector<uint32_t>& block = Block({0xd9dae795u, 0});
    MultiplayerStatisticsActivity screen(&owner, block.data(), static_cast<uint32_t>(block.size()));
    const std::vector<std::string> calls = Open(screen);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("TIME_PLAYED_MINS;\", tally: \"" + minutes + "\""), std::string::npos) << calls[1];
    screen.StopAll();
    // Drops what closing the screen logged, so the next round starts with an empty log.
    TreeFrame();
  }
}

// Without the commander object, or with one of the statistics missing, the
// movie gets no data; "BackPressed" requests the back state either way.
TEST_F(StatisticsTest, WithoutTheStatisticsNothingIsSent) {
  // Round 0 has no commander at all; rounds 1 to 3 have one that lacks a single interface.
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    // Lets go of the commander from the round before, so each round starts with an empty handle.
    commanders.player.Release();
    if (missing > 0) {
      Commander* commander = MakeCommander();
      if (missing == 1) commander->character = nullptr;
      if (missing == 2) commander->combat = nullptr;
      if (missing == 3) commander->credits = nullptr;
    }
    const uint32_t back = State();
    const std::vector<uint32_t>& block = Block({0xd9dae795u, back});
    MultiplayerStatisticsActivity screen(&owner, block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(Open(screen), (std::vector<std::string>{"MultiplayerStatistics.Open()"}));
    // Cleared after opening, so the list below holds what the back button requested and nothing
    // earlier.
    machine.asked.clear();
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA("BackPressed")), UIValueRef(UIValueArray::Create(0)));
    screen.Binding().Interface()->DeliverGameEvents();
    EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(back)}));
    screen.StopAll();
    TreeFrame();
  }
}

}  // namespace
}  // namespace statistics_test
