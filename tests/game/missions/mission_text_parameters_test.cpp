// A mission's text parameters as display entries: each kind's token and
// requirement against the player's wallet, hold, ship and the server clock,
// the combined flag, kinds that give no entry, a player without a ship, and
// the reward text of an offer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "game/interfaces/permit_registry.h"
#include "game/missions/mission_text_parameters.h"
#include "tests/game/missions/player_world.h"

namespace mission_text_parameters_test {
namespace {

using namespace mission_test;

// A clock that moves only when a test sets it. At 1000, an expiry value of 1600 leaves exactly
// 600.
class FixedServerTime final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  uint64_t now = 1000;
};

// System permit 3 is "Sol".
class Permits final : public IPermitRegistry {
 public:
  // Any id other than 3 gives null, which is how the case table gets a permit parameter without an
  // entry.
  PermitRecordRef FindSystemPermitById(uint16_t id) const override { return id == 3 ? sol : nullptr; }
  PermitRecordRef FindSystemPermitByName(const char*) const override { return nullptr; }
  PermitRecordRef FindRegionPermitById(uint16_t) const override { return nullptr; }
  PermitRecordRef FindRegionPermitByName(const char*) const override { return nullptr; }
  bool IsReady() const override { return true; }
  PermitRecordRef sol = std::make_shared<PermitRecord>(3, oStringA("Sol"), false);
};

MissionTextParameter Parameter(uint8_t kind, const char* value) {
  MissionTextParameter parameter;
  parameter.name = "reward";
  parameter.value = value;
  parameter.kind = kind;
  return parameter;
}

class MissionTextTest : public ObjectWorld {
 protected:
  // The component type and the item table are members of this class and are gone before the base
  // destructor runs, so the objects must be given back here. The base destructor's own Dismantle
  // call then finds no system and returns early.
  ~MissionTextTest() override { Dismantle(); }
  // The player: 1000 credits, 4 free slots of 8, flying an Egret.
  void MakePlayer() {
    TestPlayer* made = Spawn<TestPlayer>(TestPlayer::kClassKey, nullptr, 0);
    made->wallet.credits = 1000;
    made->hold.freeSlots = 4;
    made->hold.capacity = 8;
    made->ship.item = items.FindItem("Egret");
    // Until this handle is set, the player has no object; tests that skip MakePlayer rely on that.
    player.object = object_;
  }
  // The context only points at the fixture's members, so changes to the player or clock show up in
  // it. Passing false leaves the clock null.
  MissionTextContext Context(bool withClock = true) {
    MissionTextContext context;
    context.permits = &permits;
    context.player = &player;
    context.serverTime = withClock ? &time : nullptr;
    context.items = &items;
    return context;
  }

  Permits permits;
  ThePlayer player;
  FixedServerTime time;
  Items items;
  ComponentType<TestPlayer> playerType_{TestPlayer::kClassName, 2, FixedPool::kUnlimitedBlocks, TestPlayer::kClassKey};
};

TEST_F(MissionTextTest, EachKindGivesItsTokenAndChecksItsRequirement) {
  MakePlayer();
  const std::string separator = "$MISSIONUTIL_CONTRACT_required_ship_separator;";
  struct Case {
    uint8_t kind;
    const char* value;
    std::string text;  // empty: no entry
    bool satisfied;
  };
  // The player has 1000 credits: -1500 costs too much, -1000 is just affordable, and the text
  // shows the amount without its sign. An expiry needs more than 600 left: 1600 - 1000 = 600
  // fails, 601 passes, and 900 is past and shows 0. Kind 8 is held against the 4 free slots, kind
  // 9 against the capacity of 8. One matching name in a ship list is enough, and an empty name
  // adds no text but keeps its separator. 65539 is 65536 + 3, hence permit 3.
  const Case cases[] = {
      {0, "MISSION_key", "$MISSION_key;", true},
      {1, "literal", "&literal", true},
      {4, "literal", "&literal", true},
      {2, "ready", "ready", true},
      {6, "ready", "ready", true},
      {3, "-1500", "$MISSIONUTIL_MONEYIFY:#value=1500;", false},
      {3, "-1000", "$MISSIONUTIL_MONEYIFY:#value=1000;", true},
      {3, "2500", "$MISSIONUTIL_MONEYIFY:#value=2500;", true},
      {3, " \t-12 credits", "$MISSIONUTIL_MONEYIFY:#value=12;", true},
      {3, "none", "$MISSIONUTIL_MONEYIFY:#value=0;", true},
      {5, "1600", "$TIME_HOURS_MINUTES_UNITS:#value=600;", false},
      {5, "1601", "$TIME_HOURS_MINUTES_UNITS:#value=601;", true},
      {5, "900", "$TIME_HOURS_MINUTES_UNITS:#value=0;", false},
      {7, "12.25", "$MISSIONUTIL_CONTRACT_DISTANCE_VALUE:#targetDistance=12.250000;", true},
      {8, "4", "&4", true},
      {8, "5", "&5", false},
      {9, "8", "&8", true},
      {9, "9", "&9", false},
      {10, "", "", true},
      {10, "$MISSION_blocked;", "$MISSION_blocked;", false},
      {11, "ShearWater,,Egret", "$ShearWater_name;" + separator + separator + "$Egret_name;", true},
      {11, "ShearWater", "$ShearWater_name;", false},
      {11, "", "", true},
      {12, "3", "$Permit_Sol_Name;", true},
      {12, "65539", "$Permit_Sol_Name;", true},  // the low 16 bits
      {12, "4", "", true},
      {13, "anything", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.value);
    // The two leftovers would break the size checks below if the builder appended instead of
    // replacing.
    std::vector<MissionTextEntry> entries(2);  // emptied first
    bool all = true;
    BuildMissionTextEntries(entries, {Parameter(c.kind, c.value)}, Context(), &all);
    if (c.text.empty()) {
      EXPECT_TRUE(entries.empty());
      EXPECT_TRUE(all) << "no entry leaves the flag alone";
      // There is no entries[0] to look at, so the remaining checks must be skipped.
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, oStringA("reward"));
    EXPECT_EQ(std::string(entries[0].text.Text()), c.text);
    EXPECT_EQ(entries[0].satisfied, c.satisfied);
    // With a single parameter and a flag that starts true, the combined flag must equal that
    // entry's own result.
    EXPECT_EQ(all, c.satisfied);
  }
}

TEST_F(MissionTextTest, TheFlagIsOnlyEverClearedAndEntriesKeepTheirOrder) {
  MakePlayer();
  std::vector<MissionTextEntry> entries;
  bool all = true;
  // The unaffordable -1500 clears the flag, the second parameter gives no entry, and the key
  // therefore lands at index 1 rather than 2.
  BuildMissionTextEntries(entries, {Parameter(3, "-1500"), Parameter(10, ""), Parameter(0, "key")}, Context(), &all);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].text, oStringA("$key;"));
  EXPECT_FALSE(all);
  // This parameter is met on its own, but the flag comes in false and stays so. A caller must set
  // it to true before each independent build.
  BuildMissionTextEntries(entries, {Parameter(0, "key")}, Context(), &all);
  EXPECT_FALSE(all) << "never set back to true";
}

TEST_F(MissionTextTest, WithoutAClockOrAShipTheirRequirementsAreNotMet) {
  // No player object at all: no ship, hold or wallet.
  std::vector<MissionTextEntry> entries;
  bool all = true;
  // With the clock at 1000 this expiry would have 4000 left and be met, so only the missing clock
  // explains the absent entry.
  BuildMissionTextEntries(entries, {Parameter(5, "5000")}, Context(false), &all);
  EXPECT_TRUE(entries.empty()) << "expiry times need the clock";
  // Zero slots would be met by any hold, even a full one, so the failure comes from having no
  // ship. The lone comma gives a list of empty names, which must not match the absent ship either.
  for (const auto& [kind, value] : std::vector<std::pair<uint8_t, const char*>>{{8, "0"}, {9, "0"}, {11, ","}}) {
    SCOPED_TRACE(kind);
    // Set again each round, since an earlier failure would otherwise leave the flag false and hide
    // a case that does not clear it.
    all = true;
    BuildMissionTextEntries(entries, {Parameter(kind, value)}, Context(), &all);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].satisfied);
    EXPECT_FALSE(all);
  }
  // An unknown ship name never matches the missing ship's empty item.
  BuildMissionTextEntries(entries, {Parameter(11, "Nothing,Egret")}, Context(), &all);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].satisfied);
}

TEST(MissionRewardTextTest, TheFirstMoneyParameterAboveZeroIsTheReward) {
  struct Case {
    std::vector<MissionTextParameter> parameters;
    const char* text;
  };
  // The first parameter of kind 3 decides alone: after a 0 the later 500 is not considered, and
  // -300 is a cost, not a reward. Other kinds are passed over, even when their value reads as a
  // number.
  const Case cases[] = {
      {{Parameter(0, "key"), Parameter(3, "2500")}, "$MISSIONUTIL_MONEYIFY:#value=2500;"},
      {{Parameter(3, "-300")}, ""},
      {{Parameter(3, "0"), Parameter(3, "500")}, ""},
      {{Parameter(1, "500")}, ""},
  };
  for (const Case& c : cases) {
    MissionOffer offer;
    offer.textParams = c.parameters;
    EXPECT_STREQ(GetMissionRewardText(offer).Text(), c.text);
  }
}

}  // namespace
}  // namespace mission_text_parameters_test
