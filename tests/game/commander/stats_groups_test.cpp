// The statistics groups on a character object with its own parameter table:
// counter names and indices, counters that survive a second group on the
// object, the game and real clocks of "PlayerStats" (paused and not),
// multiplayer time only for the local character in an online flow,
// locations entered, and the combat records with their counters built per
// ship type and item.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/commander/stats_groups.h"
#include "src/core/app/main_loop.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

// The character's identity as the statistics ask it.
class TestCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  TestCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool IsLocalCharacter() const override { return local; }
  bool local = false;
};

class TestFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  bool online = false;
};

// Puts the parameter table, the test character and the three groups on one object, so that a
// counter can be read two ways: by index through its group and by full name through the table.
class StatsWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // Both services are registered by address and stay owned by the test. The flow is cast to its
    // interface first, because an untyped pointer may only be cast back to the type it was made
    // from.
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    prototype_ = std::make_unique<ObjectPrototype>("PlayerCharacter");
    const GenericParamsComponentData params{};
    const char byte = 0;
    ASSERT_TRUE(prototype_->AddComponent(GenericParamsComponent::kClassName, &params, sizeof params));
    for (const char* name : {"TestCharacter", CharacterStatsComponent::kClassName, CombatStatsComponent::kClassName,
                             PlayerStatsComponent::kClassName}) {
      ASSERT_TRUE(prototype_->AddComponent(name, &byte, 1));
    }
    object_ = GameObject::FromHandle(Create(*prototype_));
    ASSERT_NE(object_, nullptr);
    table_ = Query<GenericParamTable>();
    // Query yields an interface pointer, and a class with several bases keeps that interface at
    // its own offset. The downcast from the interface adjusts the address; casting the raw result
    // straight to the class would not.
    character_ = static_cast<TestCharacter*>(Query<IPlayerCharacter>());
    characterStats_ = static_cast<CharacterStatsComponent*>(Query<ICharacterStats>());
    combat_ = static_cast<CombatStatsComponent*>(Query<ICombatStats>());
    player_ = static_cast<PlayerStatsComponent*>(Query<IPlayerStats>());
    ASSERT_TRUE(table_ && character_ && characterStats_ && combat_ && player_);
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  template <class I>
  I* Query() {
    return static_cast<I*>(object_->QueryInterface(InterfaceIdFor<I>()));
  }
  // Reads a counter by its full name. A name that is not in the table gives -1, which lets a test
  // tell a counter that was never made from one that stands at 0.
  int32_t Count(const char* name) {
    const ParamValueRef value = table_->Get(name);
    if (!value) return -1;
    EXPECT_EQ(&value->GetKind(), &ParamInt32::Kind()) << name;
    return static_cast<const TypedParamValue<ParamInt32>*>(value.Get())->value;
  }

  ApplicationClock clock_;
  TestFlow flow_;
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  ComponentType<TestCharacter> characterType_{"TestCharacter", 4};
  ComponentType<CharacterStatsComponent> characterStatsType_{CharacterStatsComponent::kClassName, 4};
  ComponentType<CombatStatsComponent> combatType_{CombatStatsComponent::kClassName, 4};
  ComponentType<PlayerStatsComponent> playerType_{PlayerStatsComponent::kClassName, 4};
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObject* object_ = nullptr;
  GenericParamTable* table_ = nullptr;
  TestCharacter* character_ = nullptr;
  CharacterStatsComponent* characterStats_ = nullptr;
  CombatStatsComponent* combat_ = nullptr;
  PlayerStatsComponent* player_ = nullptr;
};

TEST_F(StatsWorld, CountersLiveInTheTableUnderTheirGroupsNames) {
  EXPECT_EQ(
      std::string(characterStats_->Names(StatsComponent::Kind::kCount)[ICharacterStats::kNumTheftsCommitted].Text()),
      "CharacterStats.NumTheftsCommitted");
  // The enumerator is also the index into the group's list of names, so a counter inserted before
  // it would shift this value.
  EXPECT_EQ(ICharacterStats::kNumTheftsCommitted, 2u);
  EXPECT_EQ(characterStats_->GetCount(ICharacterStats::kNumTheftsCommitted), 0);
  // Every listed counter exists with 0 once the group is made ready.
  ReadinessReporter reporter;
  EXPECT_TRUE(combat_->ReadinessPhase1(reporter));
  EXPECT_TRUE(player_->ReadinessPhase1(reporter));
  EXPECT_EQ(Count("CharacterStats.NumCanisterRewardsCollected"), 0);
  EXPECT_EQ(Count("CombatStats.NumNPCKills"), 0);
  EXPECT_EQ(Count("PlayerStats.NumTimesEnteredLocations"), 0);
  *characterStats_->CountRef(ICharacterStats::kNumTheftsCommitted) += 3;
  // The addition went through the returned pointer alone, so seeing 3 here shows that it leads to
  // the table's stored value and not to a copy.
  EXPECT_EQ(Count("CharacterStats.NumTheftsCommitted"), 3);
  EXPECT_EQ(characterStats_->GetCount(ICharacterStats::kNumTheftsCommitted), 3);
  // Indices outside a list read 0 and give nothing to add to.
  EXPECT_EQ(characterStats_->GetCount(5), 0);
  EXPECT_EQ(characterStats_->CountRef(5), nullptr);
  EXPECT_EQ(characterStats_->TimeRef(1), nullptr);
}

TEST_F(StatsWorld, AGroupWaitsForItsTableAndASecondGroupKeepsTheStoredValues) {
  ObjectPrototype bare("Bare");
  const char byte = 0;
  ASSERT_TRUE(bare.AddComponent(PlayerStatsComponent::kClassName, &byte, 1));
  GameObject* lone = GameObject::FromHandle(Create(bare));
  ASSERT_NE(lone, nullptr);
  auto* stats = static_cast<PlayerStatsComponent*>(
      static_cast<IPlayerStats*>(lone->QueryInterface(InterfaceIdFor<IPlayerStats>())));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(stats->ReadinessPhase1(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for the generic parameter table");
  // Without a table a group reads 0 rather than failing, and the update after it must pass without
  // effect.
  EXPECT_FLOAT_EQ(stats->GetTime(IPlayerStats::kElapsedGameTime), 0.0f);
  stats->Update(1.0f);  // nothing to count into

  *table_->GetOrInsertFloat("PlayerStats.ElapsedGameTime") = 120.0f;
  // The counters of a group made again on the same object keep their values.
  auto again = std::make_unique<PlayerStatsComponent>(object_, nullptr);
  // The new group is built on the object that already has one. Had it written zeros on finding its
  // names, this would read 0 instead of 120.
  EXPECT_FLOAT_EQ(again->GetTime(IPlayerStats::kElapsedGameTime), 120.0f);
  EXPECT_FLOAT_EQ(again->GetTime(IPlayerStats::kElapsedRealTime), 0.0f);
}

TEST_F(StatsWorld, GameTimeStandsStillWhileThePauseRealTimeDoesNot) {
  clock_.BeginFrame(0.5f);
  player_->Update(0.5f);
  // Pausing comes before the second BeginFrame so that this frame counts as paused. Game time
  // stays at 0.5 while real time goes on to 0.5 + 0.25 = 0.75, although Update is handed 0.25 as
  // its step.
  clock_.Pause();
  clock_.BeginFrame(0.25f);
  player_->Update(0.25f);
  EXPECT_FLOAT_EQ(player_->GetTime(IPlayerStats::kElapsedGameTime), 0.5f);
  EXPECT_FLOAT_EQ(player_->GetTime(IPlayerStats::kElapsedRealTime), 0.75f);

  player_->CountLocationEntered();
  // The static call names no object, yet it must reach this group: one from each call makes 2.
  PlayerStatsComponent::CountLocationEnteredForAll();
  EXPECT_EQ(player_->GetCount(IPlayerStats::kNumTimesEnteredLocations), 2);
}

TEST_F(StatsWorld, MultiplayerTimeIsTheLocalCharactersOnlineTime) {
  struct Case {
    bool online, local;
    float grows;
  };
  // Online alone and local alone must each add nothing; only both together add the step. The
  // object is kept through the cases, so the expected total runs 0, 0, 1.5.
  const Case cases[] = {{true, false, 0.0f}, {false, true, 0.0f}, {true, true, 1.5f}};
  float total = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.online ? "online" : "offline") << (c.local ? " local" : " remote"));
    flow_.online = c.online;
    character_->local = c.local;
    characterStats_->Update(1.5f);
    total += c.grows;
    EXPECT_EQ(characterStats_->IsMultiplayer(), c.online && c.local);
    EXPECT_FLOAT_EQ(characterStats_->GetTime(ICharacterStats::kMultiplayerTimeElapsed), total);
  }
}

TEST_F(StatsWorld, CombatRecordsCountByKindShipTypeAndItem) {
  // An empty ship type counts the death as environmental even with the flag true. It leaves the
  // human count at 0 and makes no counter with an empty suffix, hence the -1.
  combat_->RecordDeath(oStringA(), true);
  EXPECT_EQ(Count("CombatStats.NumEnvironDeaths"), 1);
  EXPECT_EQ(Count("CombatStats.NumHumanDeaths"), 0);
  EXPECT_EQ(Count("CombatStats.NumDeathsByShipType."), -1);

  // The flag picks the human or the NPC counter, while both deaths share the ship type's counter:
  // 1 and 1 give 2 for Vireo.
  combat_->RecordDeath(oStringA("Vireo"), true);
  combat_->RecordDeath(oStringA("Vireo"), false);
  EXPECT_EQ(Count("CombatStats.NumHumanDeaths"), 1);
  EXPECT_EQ(Count("CombatStats.NumNPCDeaths"), 1);
  EXPECT_EQ(Count("CombatStats.NumDeathsByShipType.Vireo"), 2);

  // Without a replicated object the kill counts here.
  combat_->RecordKill(true, oStringA("Egret"));
  combat_->RecordKill(false, oStringA("Egret"));
  combat_->RecordKill(false, oStringA("Hoopoe"));
  EXPECT_EQ(Count("CombatStats.NumHumanKills"), 1);
  // Egret has one kill of each kind, so 1 here and 2 in the shared counter. Hoopoe was only killed
  // with the flag false, so its human counter was never made and reads -1, not 0.
  EXPECT_EQ(Count("CombatStats.NumHumanKillsByShipType.Egret"), 1);
  EXPECT_EQ(Count("CombatStats.NumHumanKillsByShipType.Hoopoe"), -1);
  EXPECT_EQ(Count("CombatStats.NumNPCKills"), 2);
  EXPECT_EQ(Count("CombatStats.NumKillsByShipType.Egret"), 2);
  EXPECT_EQ(Count("CombatStats.NumKillsByShipType.Hoopoe"), 1);
  // Kills are 1 human + 2 NPC; deaths are 1 environmental + 1 human + 1 NPC. The counters per ship
  // type repeat the same events and must not be added in.
  EXPECT_EQ(combat_->TotalKills(), 3);
  EXPECT_EQ(combat_->TotalDeaths(), 3);

  combat_->RecordShotFired(oStringA("PulseLaser"));
  combat_->RecordShotFired(oStringA("PulseLaser"));
  combat_->RecordShotHit(oStringA("PulseLaser"));
  EXPECT_EQ(Count("CombatStats.NumShotsFired.PulseLaser"), 2);
  EXPECT_EQ(Count("CombatStats.NumShotsHit.PulseLaser"), 1);
  // NamedCount takes the part between the group's name and the item, with its closing dot, and
  // builds the full name itself.
  EXPECT_EQ(combat_->NamedCount("NumShotsHit.", oStringA("PulseLaser")), 1);
}

}  // namespace
