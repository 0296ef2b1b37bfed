// Faction records and standings: the bands at their exact limits, the
// parse words (states case-blind, phases and trends exact), the state and
// government texts, the relation map's defaults, active states, the
// description token, and the aggressor memory with standings towards
// objects (a remembered aggressor, a ship whose pilot has a reputation, a
// ship without a pilot).
#include "game/interfaces/faction_record.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/reputation.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

TEST(FactionRelationTest, BandsAreTestedInOrderWithExactLimits) {
  const struct {
    float value;
    const char* token;
  } cases[] = {
      {FLT_MAX, ""},
      {100.0f, "$Relation_Allied;"},
      {80.01f, "$Relation_Allied;"},
      {80.0f, "$Relation_Friendly;"},
      {25.01f, "$Relation_Friendly;"},
      {25.0f, "$Relation_Neutral;"},
      {0.0f, "$Relation_Neutral;"},
      {-25.0f, "$Relation_Neutral;"},
      {-25.01f, "$Relation_Unfriendly;"},
      {-79.99f, "$Relation_Unfriendly;"},
      {-80.0f, "$Relation_Hostile;"},
      {-100.0f, "$Relation_Hostile;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_STREQ(FactionRelation(c.value).ToText().Text(), c.token);
  }
  // A relation made without a value holds FLT_MAX, the mark for unknown, which is not the same as
  // a neutral 0.
  EXPECT_EQ(FactionRelation().Value(), FLT_MAX);
  EXPECT_FALSE(FactionRelation().IsKnown());
  // The hostile test has to agree with the text band above: -80 is in, -79.99 is out.
  EXPECT_TRUE(FactionRelation(-80.0f).IsHostile());
  EXPECT_FALSE(FactionRelation(-79.99f).IsHostile());
}

// The two highest 64-bit values are reserved, and the number just below them is an ordinary id.
// Zero is valid too, so a check for a missing faction must not be written as a test against 0.
TEST(FactionIdTest, BothNoFactionValuesAreInvalid) {
  EXPECT_FALSE(IsValidFactionId(0xFFFFFFFFFFFFFFFFull));
  EXPECT_FALSE(IsValidFactionId(0xFFFFFFFFFFFFFFFEull));
  EXPECT_TRUE(IsValidFactionId(0));
  EXPECT_TRUE(IsValidFactionId(0xFFFFFFFFFFFFFFFDull));
}

TEST(FactionWordsTest, StatesIgnoreCaseWhilePhasesAndTrendsAreExact) {
  const struct {
    const char* word;
    int32_t state;
  } states[] = {{nullptr, 0},       {"", 0},         {"none", 0},     {"Boom", 1},     {"bust", 2},
                {"CivilUnrest", 3}, {"civilwar", 4}, {"FAMINE", 5},   {"outbreak", 6}, {"expansion", 7},
                {"WAR", 8},         {"lockdown", 9}, {"anarchy", 11}, {"riots", 11}};
  // Null, an empty word and "none" all mean state 0, but a word that is not recognised, such as
  // "riots", gives 11 and so stays distinct from having no state.
  for (const auto& c : states) {
    // The trace needs printable text for the null row; the parser itself still receives the null
    // pointer.
    SCOPED_TRACE(c.word != nullptr ? c.word : "(null)");
    EXPECT_EQ(ParseFactionState(c.word), c.state);
  }
  const struct {
    const char* word;
    int32_t phase;
  } phases[] = {{"trending", 1}, {"pending", 2}, {"active", 3}, {"recovering", 4}, {"Active", 0}, {"", 0}};
  for (const auto& c : phases) {
    SCOPED_TRACE(c.word);
    // "Active" with a capital gives 0, the same as an empty word, so a phase in the wrong case is
    // lost without any error.
    EXPECT_EQ(ParseStatePhase(c.word), c.phase);
  }
  const struct {
    const char* word;
    int32_t trend;
  } trends[] = {{"up", 1}, {"down", -1}, {"Up", 0}, {"", 0}, {nullptr, 0}};
  for (const auto& c : trends) EXPECT_EQ(ParseTrend(c.word), c.trend) << (c.word != nullptr ? c.word : "(null)");
  const struct {
    const char* word;
    int32_t type;
  } types[] = {{"social", 0}, {"CRIM", 1}, {"corp", 2}, {"Auth", 3}, {"pirate", 0}};
  // Type words ignore case, unlike phases and trends. An unknown word falls back to 0, which is
  // also the number of "social", so the result alone cannot tell the two apart.
  for (const auto& c : types) EXPECT_EQ(ParseFactionType(c.word), c.type) << c.word;
}

TEST(FactionWordsTest, StateTokensAndGovernmentNames) {
  const struct {
    int32_t state;
    const char* name;
    const char* description;
  } tokens[] = {
      {0, "", ""},
      {1, "$FactionState_Boom;", "$FactionState_boom_desc;"},
      {2, "$FactionState_Bust;", "$FactionState_bust_desc;"},
      {4, "$FactionState_CivilWar;", "$FactionState_CivilWar_desc;"},
      {8, "$FactionState_War;", "$FactionState_War_desc;"},
      {10, "$FactionState_Anarchy;", "$FactionState_Anarchy_desc;"},
      {11, "$FactionState_Unknown;", "$FactionState_Unknown_desc;"},
      {12, "", ""},
      {-1, "", ""},
  };
  // State 0 and numbers outside the table give empty texts, while 11 has texts of its own. The
  // description tokens must match letter for letter: Boom and Bust use a small initial there,
  // CivilWar and War keep the capital.
  for (const auto& c : tokens) {
    SCOPED_TRACE(c.state);
    EXPECT_STREQ(FactionStateText(c.state).Text(), c.name);
    EXPECT_STREQ(FactionStateDescText(c.state).Text(), c.description);
  }
  EXPECT_STREQ(FactionGovernmentName(0), "Undefined");
  EXPECT_STREQ(FactionGovernmentName(4), "Democracy");
  EXPECT_STREQ(FactionGovernmentName(14), "PrisonColony");
  // Numbers outside 0 to 14 give a name with a leading underscore, which keeps them apart from
  // government 0, plain "Undefined".
  EXPECT_STREQ(FactionGovernmentName(15), "_Undefined");
  EXPECT_STREQ(FactionGovernmentName(-1), "_Undefined");
}

// A lookup takes the map entry if there is one, then 100 for the record's own name, then 0. The
// steps below walk through these cases in turn.
TEST(FactionRecordTest, RelationsDefaultToSelfAndNeutralAndNewSlotsAreUnknown) {
  FactionRecord record(7, oStringA("Vazodo"), oStringA("Vazodo"), true);
  EXPECT_EQ(record.majorFaction, kFactionIdNone);
  EXPECT_EQ(record.fromServer, 0);
  EXPECT_EQ(record.RelationToFaction(oStringA("VAZODO")).Value(), 100.0f);
  EXPECT_EQ(record.RelationToFaction(oStringA("Reveduze")).Value(), 0.0f);
  // Asking for a slot creates the entry, and it starts as unknown. From then on the default of 0
  // no longer applies to that name, so a caller that takes a slot must also assign it.
  FactionRelation& slot = record.RelationSlot("Reveduze");
  EXPECT_EQ(record.RelationToFaction(oStringA("reveduze")).Value(), FLT_MAX);
  slot.Assign32(-100.0f);
  EXPECT_EQ(record.RelationSlot(oStringA("REVEDUZE")).Value(), -100.0f);  // the same entry
  // Only the slot call added an entry: the plain lookups of the own name and of Reveduze before it
  // left the map alone.
  EXPECT_EQ(record.relations.size(), 1u);
  // An entry for the own name holds over the default of 100.
  record.RelationSlot("Vazodo").Assign32(10.0f);
  EXPECT_EQ(record.RelationToFaction(oStringA("Vazodo")).Value(), 10.0f);
}

TEST(FactionRecordTest, ActiveStateAndDescriptionToken) {
  // This longer constructor makes a server record, with fromServer set and no allegiance of its
  // own. Government 4 and the last name are what the description token is built from further down.
  FactionRecord minor(75000000001ull, oStringA("Sol Workers"), 2, 2, 0.4f, 1, oStringA(), 4, oStringA("Vazodo"));
  EXPECT_EQ(minor.fromServer, 1);
  EXPECT_TRUE(minor.allegiance.IsEmpty());
  minor.AddState(oStringA("war"), oStringA("trending"), oStringA("up"));
  minor.AddState(oStringA("boom"), oStringA("pending"), oStringA("down"));
  EXPECT_EQ(minor.states.GetKind3(), 0);  // nothing active
  minor.AddState(oStringA("CivilWar"), oStringA("active"), oStringA(""));
  minor.AddState(oStringA("war"), oStringA("active"), oStringA(""));
  // Entries keep the order in which they were added, so CivilWar (4) wins over the war (8) that
  // became active after it. The same state may appear twice: the trending war and the active war
  // are separate entries, which makes four.
  EXPECT_EQ(minor.states.GetKind3(), 4);  // the first active entry
  ASSERT_EQ(minor.states.entries.size(), 4u);
  EXPECT_EQ(minor.states.entries[0].trend, 1);
  EXPECT_EQ(minor.states.entries[1].trend, -1);
  // Without a description key the token joins the major faction's name and the government's name,
  // here Vazodo and Democracy for number 4. Once a key is set it replaces all of that and is only
  // wrapped in the dollar sign and semicolon.
  EXPECT_STREQ(minor.DescriptionText().Text(), "$SystemDescription_Vazodo_Democracy;");
  minor.descriptionKey = oStringA("SolWorkers_desc");
  EXPECT_STREQ(minor.DescriptionText().Text(), "$SolWorkers_desc;");
  minor.ClearStates();
  EXPECT_EQ(minor.states.GetKind3(), 0);
}

// --- Standings towards objects ----------------------------------------------

class RecordShip final : public ComponentBase, public IShipControl {
 public:
  RecordShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  bool IsFlownByLocalPlayer() const override { return false; }
  // Publishing the interface is what lets the test reach the ship's pilot field through the
  // object's handle.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
};

// A pilot whose standing is 30 towards faction 7 with major faction 2.
class RecordPilot final : public ComponentBase, public IReputation {
 public:
  RecordPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IReputation>(registry, this, clearing);
  }
  // Any other pair of ids gives -1, so a record that passes the wrong faction or leaves out its
  // major faction shows up as a wrong number instead of passing by chance.
  float GetStanding(uint64_t faction, uint64_t linked) const override {
    return faction == 7 && linked == 2 ? 30.0f : -1.0f;
  }
  bool GetStandingAgo(float* out, uint64_t, uint64_t, uint64_t) const override {
    *out = 0.0f;
    return false;
  }
  void RequestReputation() override {}
  int32_t GetRank(uint32_t) const override { return 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
};

class FactionRecordObjects : public object_test::ObjectWorld {
 protected:
  // The class name serves as both the prototype's name and its component's name, so it must be one
  // of the types registered by the members below. The passes run here because the tests look up
  // interfaces on live objects.
  GameObjectHandle Make(const char* className) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(className));
    EXPECT_TRUE(prototypes_.back()->AddComponent(className));
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  ComponentType<RecordShip> shipType_{"RecordShip", 4};
  ComponentType<RecordPilot> pilotType_{"RecordPilot", 4};
};

TEST_F(FactionRecordObjects, AggressorsAreRememberedOncePerVictimAndForgotten) {
  FactionRecord record(7, oStringA("Vazodo"), oStringA("Vazodo"), true);
  const GameObjectHandle attacker = Make("RecordShip");
  const GameObjectHandle victimA = Make("RecordShip");
  const GameObjectHandle victimB = Make("RecordShip");
  // Aggressors are keyed by attacker, each with a list of victims. The repeated attack on victimA
  // adds nothing, so three calls leave one aggressor with two victims.
  record.AddAggressor(attacker, victimA);
  record.AddAggressor(attacker, victimA);
  record.AddAggressor(attacker, victimB);
  ASSERT_EQ(record.aggressors.size(), 1u);
  EXPECT_EQ(record.aggressors[0].second.size(), 2u);
  // The attacker has no pilot and would otherwise stand at 0, so the -100 can only come from the
  // aggressor memory.
  EXPECT_EQ(record.RelationToObject(attacker).Value(), -100.0f);
  // Victims leave their lists; an aggressor left without victims goes.
  record.ForgetObject(victimA);
  EXPECT_EQ(record.aggressors[0].second.size(), 1u);
  record.ForgetObject(victimB);
  EXPECT_TRUE(record.aggressors.empty());
  // An aggressor key goes at once.
  record.AddAggressor(attacker, victimA);
  record.ForgetObject(attacker);
  EXPECT_TRUE(record.aggressors.empty());
  EXPECT_EQ(record.RelationToObject(attacker).Value(), 0.0f);
}

TEST_F(FactionRecordObjects, AShipIsJudgedByItsLivePilotsReputation) {
  FactionRecord record(7, oStringA("Vazodo"), oStringA("Vazodo"), true);
  // The record passes its own id 7 and this major faction to the pilot, and the test pilot answers
  // 30 for exactly that pair.
  record.majorFaction = 2;
  const GameObjectHandle ship = Make("RecordShip");
  const GameObjectHandle pilot = Make("RecordPilot");
  EXPECT_EQ(record.RelationToObject(ship).Value(), 0.0f);  // no pilot
  ship.GetLiveInterface<IShipControl>()->pilot = pilot;
  EXPECT_EQ(record.RelationToObject(ship).Value(), 30.0f);
  // An empty handle is accepted and counts as neutral.
  EXPECT_EQ(record.RelationToObject(GameObjectHandle()).Value(), 0.0f);
}

}  // namespace
