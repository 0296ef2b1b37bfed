/*
 * Checks which ship groups the population activities decide on and what spawner each group gets.
 * The choice rules are tested first on their own, with draws laid out in a queue; then whole
 * activities are built from word records in an arena block and run against doubles for the
 * location, factions, player and item database. An activity is asked whether it is ready, started,
 * stepped through the frame hub where time matters, and its spawners are compared as lines of
 * text. Activities are built over records in the arena block, so the fixtures drop the activity
 * before the block.
 */
#include "game/ai_traffic/population_activities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_visitor.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/support/arena_data_block.h"

namespace population_activities_test {

using population_plan::PatrolAllegiance;

// Keeps the float's bit pattern, as the activities read their floats out of 32-bit words. Both
// halves of the file build records with it.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Draws the test lays out: each float range and unit answers the next
// queued fraction of its span (0.5 once the queue is empty).
class Draws final : public EncounterDraws {
 public:
  float Unit() override { return Take(); }
  // The product is cut towards zero, so IntRange(1, 4) gives 1 + 1 = 2 at a fraction of 0.5 and
  // reaches 4 only at 1.0. The counter lets a test show that no integer was drawn at all.
  int32_t IntRange(int32_t a, int32_t b) override {
    ++ints;
    return a + static_cast<int32_t>(Take() * static_cast<float>(b - a));
  }
  float FloatRange(float min, float max) override { return min + Take() * (max - min); }
  // A constant that takes nothing from the queue, so a call to it does not shift the fractions
  // meant for the other draws.
  uint32_t Next() override { return 7; }
  std::deque<float> fractions;
  int ints = 0;

 private:
  // Fractions are used up in call order, so a test has to queue them in the order in which the
  // code under test draws.
  float Take() {
    if (fractions.empty()) return 0.5f;
    const float f = fractions.front();
    fractions.pop_front();
    return f;
  }
};

TEST(PopulationPlan, PolicePatrolsFollowTheStateAndTheMajorFactionInCharge) {
  struct Case {
    const char* state;
    PatrolAllegiance allegiance;
    std::vector<std::pair<std::string, uint32_t>> groups;
  };
  // The state sets the size of the first group and the allegiance picks the model of the second.
  // Varrow comes in twice the number of Pirsk: 4 against 2 in a boom, 2 against 1 in famine or
  // outbreak. The mixed spellings show that the state is matched without regard to case.
  const Case cases[] = {
      {"Boom", PatrolAllegiance::kOther, {{"Fennric", 2}, {"Pirsk", 2}}},
      {"Boom", PatrolAllegiance::kVazodo, {{"Fennric", 2}, {"Varrow", 4}}},
      {"Lockdown", PatrolAllegiance::kRivirerovi, {{"Fennric", 4}, {"Wisket", 2}}},
      {"lockdown", PatrolAllegiance::kOther, {{"Fennric", 4}}},  // no escort
      {"Famine", PatrolAllegiance::kOther, {{"Fennric", 3}, {"Pirsk", 1}}},
      {"OUTBREAK", PatrolAllegiance::kVazodo, {{"Fennric", 3}, {"Varrow", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(static_cast<int>(c.allegiance)));
    std::vector<std::pair<std::string, uint32_t>> groups;
    for (const population_plan::PatrolGroup& g : population_plan::PatrolGroups(oStringA(c.state), c.allegiance)) {
      groups.emplace_back(g.model, g.ships);
    }
    EXPECT_EQ(groups, c.groups);
  }
  // The role changes at 2. The patrol test further down sees the same change for groups that start
  // after 3 or 4 ships, while the group starting at 0 keeps the first role.
  EXPECT_STREQ(population_plan::PatrolRole(0), "Police Patrol Station");
  EXPECT_STREQ(population_plan::PatrolRole(1), "Police Patrol Station");
  EXPECT_STREQ(population_plan::PatrolRole(2), "Police Patrol Station No Scan");
}

TEST(PopulationPlan, TrafficRolesAreWeightedByLawAndState) {
  struct Case {
    bool lawless;
    const char* state;
    std::string roles;
  };
  // Lawless space has pirates where lawful space has commuters. Famine doubles the lawless pirates
  // from 0.3 to 0.6, and a war adds the military in lawful space alone. The weights need not sum
  // to 1: the lawful war list comes to 1.5, so a draw has to be scaled by the sum.
  const Case cases[] = {
      {true, "None", "Trader 0.3, Bounty Hunter 0.1, Smuggler 0.2, Miner 0.1, Pirate 0.3"},
      {true, "famine", "Trader 0.3, Bounty Hunter 0.1, Smuggler 0.2, Miner 0.1, Pirate 0.6"},
      {true, "War", "Trader 0.3, Bounty Hunter 0.1, Smuggler 0.2, Miner 0.1, Pirate 0.3"},
      {false, "Boom", "Trader 0.4, Bounty Hunter 0.2, Smuggler 0.1, Miner 0.2, Commuter 0.1"},
      {false, "War", "Trader 0.4, Bounty Hunter 0.2, Smuggler 0.1, Miner 0.2, Commuter 0.1, Military 0.5"},
      {false, "civilwar", "Trader 0.4, Bounty Hunter 0.2, Smuggler 0.1, Miner 0.2, Commuter 0.1, Military 0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lawless ? "lawless " : "lawful ") + c.state);
    std::string roles;
    for (const population_plan::RoleWeight& w : population_plan::TrafficRoleWeights(c.lawless, oStringA(c.state))) {
      char weight[16];
      // One decimal hides the rounding of the float weights, so the lists can be compared as text.
      std::snprintf(weight, sizeof weight, " %.1f", static_cast<double>(w.weight));
      roles += (roles.empty() ? "" : ", ") + std::string(w.role.Text()) + weight;
    }
    EXPECT_EQ(roles, c.roles);
  }
}

TEST(PopulationPlan, ARoleIsDrawnByItsWeightAndMayBeADockedVariant) {
  // The running sums are Trader 0.4, Bounty Hunter 0.6, Smuggler 0.7, Miner 0.9, Commuter 1.0 and
  // Military 1.5.
  const std::vector<population_plan::RoleWeight> war =
      population_plan::TrafficRoleWeights(false, oStringA("War"));  // sum 1.5
  struct Case {
    float roleDraw;  // fraction of the sum
    float dockedDraw;
    const char* role;
  };
  // Each role draw is written as a point on the running sums divided by 1.5. The point 0.85 falls
  // between 0.7 and 0.9 and gives the miner, and its docked draw of 0.1 lies below the chance of
  // 0.5. The military stays undocked even with a docked draw of 0.0, which would dock a miner.
  const Case cases[] = {
      {0.0f, 0.9f, "Trader"},
      {0.39f / 1.5f, 0.9f, "Trader"},
      {0.41f / 1.5f, 0.9f, "Bounty Hunter"},  // just past the trader's weight
      {0.85f / 1.5f, 0.1f, "Miner Docked"},
      {1.45f / 1.5f, 0.0f, "Military"},  // never docked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    Draws draws;
    // The role is drawn first and the docked variant second.
    draws.fractions = {c.roleDraw, c.dockedDraw};
    EXPECT_STREQ(population_plan::DrawTrafficRole(war, 0.5f, draws).Text(), c.role);
  }
  Draws draws;
  // With no weights there is nothing to choose from, and the role comes back empty.
  EXPECT_STREQ(population_plan::DrawTrafficRole({}, 0.5f, draws).Text(), "");
  // Counts: a fixed count draws nothing; a range is drawn.
  EXPECT_EQ(population_plan::TrafficGroupCount(3, 3, draws), 3u);
  // When the most is below the fewest, the fewest is taken and nothing is drawn.
  EXPECT_EQ(population_plan::TrafficGroupCount(5, 2, draws), 5u);
  EXPECT_EQ(draws.ints, 0);
  // The top of the range can be reached: 1 + 1.0 x 3 = 4.
  draws.fractions = {1.0f};
  EXPECT_EQ(population_plan::TrafficGroupCount(1, 4, draws), 4u);
  EXPECT_EQ(draws.ints, 1);
}

// The location's information: its law, state and the polity in charge.
class System final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return state; }
  bool IsDescribed() const override { return described; }
  bool HasNoLaws() const override { return lawless; }
  ControllingFactionRecord GetControllingFaction() const override { return polity; }
  // True from the start, so a test that isn't about waiting for the location's data need not set
  // it.
  bool described = true;
  bool lawless = false;
  oStringA state;
  // Holds the jurisdiction and the controlling faction separately; the patrol test sets them to
  // different factions to show which one counts.
  ControllingFactionRecord polity;
};

// Factions by id and name.
class Factions final : public IFactionRegistry {
 public:
  // The map keeps the record alive. The lookups hand out weak references, which would expire at
  // once if nothing else held the record.
  FactionRecordRef Add(FactionRecordRef record) {
    byId[record->id] = record;
    return record;
  }
  FactionRecordWeak FindById(FactionID id) const override {
    const auto found = byId.find(id);
    return found != byId.end() ? FactionRecordWeak(found->second) : FactionRecordWeak();
  }
  FactionRecordWeak FindByName(const char*) const override { return FactionRecordWeak(); }
  // An exact, case-sensitive search through the map; an unknown name gives kFactionIdNone.
  FactionID IdByName(const char* name) const override {
    for (const auto& [id, record] : byId) {
      if (record->name == name) return id;
    }
    return kFactionIdNone;
  }
  oStringA NameById(FactionID) const override { return oStringA(); }
  oStringA DisplayNameById(FactionID) const override { return oStringA(); }
  oStringA AllegianceById(FactionID) const override { return oStringA(); }
  uint32_t ResourceFactionCount() const override { return 0; }
  uint32_t ListedCount() const override { return 0; }
  void GetListed(std::vector<FactionRecordWeak>& out) const override { out.clear(); }
  bool IsResourceFaction(FactionID) const override { return false; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA&, FactionID, int32_t, FactionID, float, int32_t,
                                            const oStringA&, int32_t, const oStringA&) override {
    return FactionRecordRef();
  }
  bool IsReady() const override { return true; }
  void ApplyWarHostility(FactionRecordRef) override {}
  std::map<FactionID, FactionRecordRef> byId;
};

class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  // Unset until a test assigns it, which stands for a player without a ship.
  GameObjectHandle ship;
};

class PopulationActivitiesTest : public object_test::ObjectWorld, public IMainGameFlow {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    host_ = Create(Prototype("Host", {}));
    playerShip_ = Create(Prototype("PlayerShip", {}));
    for (const GameObjectHandle& h : {host_, playerShip_}) GameObject::FromHandle(h)->GoLive();
    PassUntil([&] { return host_.IsLive() && playerShip_.IsLive(); });
    ASSERT_TRUE(host_.HasLocalAuthority());
    // The owner takes the object's pointer, so the host must be live and run by this machine
    // before an activity is built on it.
    owner_.object = GameObject::FromHandle(host_);
    owner_.span = data_->Span();
    owner_.Offer<ILocationInformation>(&system_);
    owner_.Offer<IFactionRegistry>(&factions_);
    owner_.Offer<IPlayerService>(&players_);
    owner_.Offer<IMainGameFlow>(static_cast<IMainGameFlow*>(this));
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    // The id 10 is used again by the minor faction of the patrol test, which names this faction as
    // the one above it.
    rivirerovi_ = factions_.Add(std::make_shared<FactionRecord>(10, oStringA("Rivirerovi"), oStringA(), true));
    factions_.Add(std::make_shared<FactionRecord>(11, oStringA("Vazodo"), oStringA(), true));
    independent_ = factions_.Add(std::make_shared<FactionRecord>(12, oStringA("Independent"), oStringA(), true));
  }
  void TearDown() override {
    hub_.ReleaseLists();
    ObjectWorld::TearDown();
  }
  // The activity goes first because it was built over a record in the block that the next line
  // frees.
  void BeforeArenaStops() override {
    activity_.reset();
    data_.reset();
  }
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online_; }

  // The record: fewest and most groups, the docked chance, the police flag.
  MaintainRandomShipPopulation& Random(uint32_t fewest, uint32_t most, float docked, int32_t police) {
    // Five words with the first left at 0, matching the count passed to the constructor.
    const uint32_t* record = data_->Words({0, fewest, most, Bits(docked), static_cast<uint32_t>(police)});
    // The new activity is built before the assignment destroys the old one, so for a moment both
    // exist. A reference from an earlier call is dead afterwards, which is why the patrol test
    // stops each activity before it asks for the next.
    activity_ = std::make_unique<MaintainRandomShipPopulation>(&owner_, record, 5, draws_);
    return *activity_;
  }
  // Only the hub runs, without an object pass, so objects do not move on in their life during
  // these frames.
  void Frame(float dt) { hub_.Run(&dt); }
  // Each spawner as "name role cap model arrival".
  static std::vector<std::string> Describe(const MaintainRandomShipPopulation& activity) {
    // Also ends each line with the first ellipsoid value cut to a whole number: 2000 for patrols,
    // 4000 for the military and 15000 for traders in the tests below.
    std::vector<std::string> out;
    for (const auto& spawner : activity.Spawners()) {
      // The role may be missing from an entry, and a null pointer must not reach the string; a
      // dash stands in for it.
      const char* role = RecordText(spawner->Entry().role);
      out.push_back(std::string(spawner->GroupName().Text()) + " / " + (role != nullptr ? role : "-") + " / " +
                    std::to_string(spawner->Cap()) + " / " + spawner->ChoiceModel().Text() + " / " +
                    std::to_string(spawner->Entry().hyperspaceArrival) + " / " +
                    std::to_string(static_cast<int>(spawner->Entry().ellipsoid[0])));
    }
    return out;
  }

  SubscriberHub hub_;
  std::unique_ptr<ArenaDataBlock> data_;
  ai_test::FakeOwner owner_;
  System system_;
  Factions factions_;
  Players players_;
  Draws draws_;
  // Read through IsOnline. The offline test clears it before Start, where the decision to make
  // nothing shows.
  bool online_ = true;
  FactionRecordRef rivirerovi_;
  FactionRecordRef independent_;
  GameObjectHandle host_;
  GameObjectHandle playerShip_;
  std::unique_ptr<MaintainRandomShipPopulation> activity_;
};

TEST_F(PopulationActivitiesTest, ARandomPopulationWaitsForTheLocationsDataAndMakesNothingOffline) {
  system_.described = false;
  // Asks for both traffic and police, so that an empty result further down can come only from
  // being offline.
  MaintainRandomShipPopulation& activity = Random(2, 2, 0.0f, 1);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity.IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), MaintainRandomShipPopulation::kNoDataReason);
  system_.described = true;
  EXPECT_TRUE(activity.IsReadyToStart(reporter));
  online_ = false;
  activity.Start();
  EXPECT_TRUE(activity.Spawners().empty());
  // Offline no groups are left to make, so a live player's ship does not bring them later either.
  EXPECT_EQ(activity.GroupsLeft(), 0u);
  players_.ship = playerShip_;
  // 20 s is longer than the longest traffic timer of 15 s.
  Frame(20.0f);
  EXPECT_TRUE(activity.Spawners().empty());
}

TEST_F(PopulationActivitiesTest, PolicePatrolGroupsAreNamedByTheShipsBeforeThemAndFlyTheirModels) {
  // A server minor faction in charge under the Rivirerovi, in lockdown;
  // then an independent controlling faction (no jurisdiction) in famine;
  // then a lawless system.
  auto minor = std::make_shared<FactionRecord>(500, oStringA("StandIn Local Council"), 0, 10, 50.0f, 0, oStringA(), 0,
                                               oStringA("Rivirerovi"));
  struct Case {
    const char* name;
    FactionRecordRef jurisdiction;
    FactionRecordRef controlling;
    const char* state;
    bool lawless;
    std::vector<std::string> spawners;
  };
  // In the first case the independents control the system, but the jurisdiction leads to the
  // Rivirerovi and brings Wisket; by the controlling faction alone a lockdown would have no second
  // group. The names count ships, not groups: after four Fennric the next is PatrolTraffic_4,
  // after three it is PatrolTraffic_3. The lawless case has a major faction and the police flag,
  // and still gets no patrol.
  const Case cases[] = {
      {"lockdown, Rivirerovi",
       minor,
       independent_,
       "Lockdown",
       false,
       {"PatrolTraffic_0 / Police Patrol Station / 4 / Fennric / 0 / 2000",
        "PatrolTraffic_4 / Police Patrol Station No Scan / 2 / Wisket / 0 / 2000"}},
      {"famine, independent",
       nullptr,
       independent_,
       "Famine",
       false,
       {"PatrolTraffic_0 / Police Patrol Station / 3 / Fennric / 0 / 2000",
        "PatrolTraffic_3 / Police Patrol Station No Scan / 1 / Pirsk / 0 / 2000"}},
      {"lawless", nullptr, rivirerovi_, "Boom", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_.polity.jurisdiction = c.jurisdiction;
    system_.polity.controlling = c.controlling;
    system_.state = oStringA(c.state);
    system_.lawless = c.lawless;
    // Zero groups of traffic, so each spawner found is a patrol.
    MaintainRandomShipPopulation& activity = Random(0, 0, 0.0f, 1);
    activity.Start();
    EXPECT_EQ(Describe(activity), c.spawners);
    // Stop drops the spawners, so the next case starts from an empty list.
    activity.Stop();
    EXPECT_TRUE(activity.Spawners().empty());
  }
  // Without the flag, no police.
  system_.lawless = false;
  // The boom and the controlling faction of the last case are still set and the system is lawful
  // again, which leaves the police flag to decide.
  MaintainRandomShipPopulation& activity = Random(0, 0, 0.0f, 0);
  activity.Start();
  EXPECT_TRUE(activity.Spawners().empty());
}

TEST_F(PopulationActivitiesTest, TrafficGroupsComeWhileThePlayersShipIsLiveWithNamesCountingDown) {
  system_.state = oStringA("War");
  // Fewest and most are equal, so the count is 4 without a draw that would use up a fraction.
  MaintainRandomShipPopulation& activity = Random(4, 4, 0.0f, 0);
  activity.Start();
  EXPECT_EQ(activity.GroupsLeft(), 4u);
  // No live ship of the player: nothing comes.
  Frame(1.0f);
  EXPECT_TRUE(activity.Spawners().empty());
  // From here the player has a live ship, and the first group comes in the very next frame without
  // waiting for a timer.
  players_.ship = playerShip_;
  // The first group's draws: a military role (no docked draw), then the
  // timer at 10 s; the others: traders.
  draws_.fractions = {1.45f / 1.5f, 0.5f};
  Frame(0.1f);
  ASSERT_EQ(activity.Spawners().size(), 1u);
  // The timer is drawn from 5 to 15 s, so 0.5 gives 10. It still reads 10 in full, as the frame's
  // 0.1 s is not taken off a timer drawn in that frame.
  EXPECT_FLOAT_EQ(activity.Timer(), 10.0f);
  // The war ends: the weights stay as they were taken.
  system_.state = oStringA("Boom");
  // One timer of 10 s and two of 5 s need about 20 frames; the limit of 200 only ends the loop if
  // groups stop coming.
  for (int frames = 0; frames < 200 && activity.GroupsLeft() > 0; ++frames) {
    // The queue is filled anew for each frame, because the frame in which the timer runs out isn't
    // known here. Fractions left from a frame without a group are replaced and don't pile up.
    draws_.fractions = {0.0f, 0.9f, 0.0f};  // a trader, not docked, the timer at 5 s
    Frame(1.0f);
  }
  // The number in a name is the count of groups left when the group was made, so it runs from 4 to
  // 1. The model is read back from the spawner itself, which leaves that field out of the
  // comparison.
  EXPECT_EQ(Describe(activity),
            (std::vector<std::string>{"AmbientTraffic_4 / Military / 1 / " +
                                          std::string(activity.Spawners()[0]->ChoiceModel().Text()) + " / 1 / 4000",
                                      "AmbientTraffic_3 / Trader / 1 / " +
                                          std::string(activity.Spawners()[1]->ChoiceModel().Text()) + " / 1 / 15000",
                                      "AmbientTraffic_2 / Trader / 1 / " +
                                          std::string(activity.Spawners()[2]->ChoiceModel().Text()) + " / 1 / 15000",
                                      "AmbientTraffic_1 / Trader / 1 / " +
                                          std::string(activity.Spawners()[3]->ChoiceModel().Text()) + " / 1 / 15000"}));
  // The military weight is still there in a boom, as the list was taken while the war was on.
  ASSERT_FALSE(activity.Weights().empty());
  EXPECT_STREQ(activity.Weights().back().role.Text(), "Military");
  // Used up: no fifth group.
  Frame(30.0f);
  // 30 s is twice the longest timer, so a fifth group would have had time to come.
  EXPECT_EQ(activity.Spawners().size(), 4u);
}

TEST_F(PopulationActivitiesTest, AnInlinePopulationIsKeptWhenItsEntryLiesInTheRecord) {
  // Words from +4: the 68-byte entry (17 words) with its group name.
  std::vector<uint32_t> words(18, 0);
  // The name is stored as a word that leads to text in the same block, so it can be checked
  // against the block's span.
  words[1] = data_->Text("StandInInline");
  words[2] = 2;  // base
  words[6] = words[7] = words[8] = Bits(1000.0f);
  words[9] = Bits(1.0f);    // clearance
  words[10] = Bits(30.0f);  // interval
  const uint32_t* record = data_->Words(words);
  // 18 words are the leading word and the 17 of the entry, the smallest record that holds it
  // whole.
  MaintainShipPopulation kept(&owner_, record, 18);
  ASSERT_NE(kept.Spawner(), nullptr);
  kept.Start();
  EXPECT_STREQ(kept.Spawner()->GroupName().Text(), "StandInInline");
  // The cap is the base of 2, as the entry gives no extra ships.
  EXPECT_EQ(kept.Spawner()->Cap(), 2u);
  // A record one word short, or one whose name lies outside the data.
  MaintainShipPopulation shortRecord(&owner_, record, 17);
  // With 17 words the entry's last word would lie past the end, so no spawner is made and nothing
  // is read from there.
  EXPECT_EQ(shortRecord.Spawner(), nullptr);
  // Start has to cope with an activity that has no spawner.
  shortRecord.Start();
  std::vector<uint32_t> bad = words;
  // An offset far beyond the block, so the name can't be read inside the data span.
  bad[1] = 0xFFFFFF00u;
  MaintainShipPopulation badName(&owner_, data_->Words(bad), 18);
  EXPECT_EQ(badName.Spawner(), nullptr);
}

}  // namespace population_activities_test

namespace population_file_activity_test {

using population_activities_test::Bits;

// The item's data: loaded or not; it delivers the files it holds.
class FileData final : public ItemDataUnit {
 public:
  // Counting does nothing, since the unit is a member of the fixture and lives as long as it does.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  // Hands over the files in order and stops when the listener answers false. It does not look at
  // the loaded flag, so waiting for the data is up to the activity.
  void DeliverResources(ResourceVisitor* listener) const override {
    for (const auto& [name, record] : files) {
      if (!listener->VisitResource(name.c_str(), "maint", const_cast<void*>(record), type)) return;
    }
  }
  bool loaded = false;
  oStringA path;
  std::vector<std::pair<std::string, const void*>> files;
  const ResourceTypeInfo* type = nullptr;
};

class Items final : public IItemDatabase {
 public:
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  // Knows a single item; a different key gives an empty handle, which the last part of the test
  // relies on.
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Mutable because the lookup is const but hands out a handle made from a pointer to the entry.
  mutable ItemEntry entry;
};

class PopulationFileActivityTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>(8192);
    host_ = Create(Prototype("Host", {}));
    GameObject::FromHandle(host_)->GoLive();
    PassUntil([&] { return host_.IsLive(); });
    owner_.object = GameObject::FromHandle(host_);
    owner_.span = data_->Span();
    owner_.Offer<IItemDatabase>(&items_);
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    items_.entry.name = oStringA("StandInPiazziTraffic");
    // The key is worked out from the name, as the test does for its records, so the two agree.
    items_.entry.key = ItemKeyOfName("StandInPiazziTraffic");
    items_.entry.dataUnit = &unit_;
    // The type must be in place before the files are delivered, as it is passed along with each
    // one.
    unit_.type = &type_;
    // Two files: the item's own (two delayed entries) and another.
    unit_.files = {{"Other", File({"StandInOther"})},
                   {"StandInPiazziTraffic", File({"StandInTraders", "StandInPolice"})},
                   {"Unchecked", File({"StandInUnchecked"}, false)}};
  }
  void TearDown() override {
    hub_.ReleaseLists();
    ObjectWorld::TearDown();
  }
  void BeforeArenaStops() override {
    // Same order as in the other fixture: the activity before the block its record lies in.
    activity_.reset();
    data_.reset();
  }
  // A file of delayed entries (base 2, no extra, interval 30 s), admitted
  // by its type unless told not to.
  const void* File(const std::vector<const char*>& groups, bool admitted = true) {
    std::vector<uint32_t> entries;
    for (const char* group : groups) {
      // The 17 words of one entry, laid out as in the inline record above but without its leading
      // word.
      const std::vector<uint32_t> entry = {data_->Text(group),
                                           2,
                                           0,
                                           1,
                                           0,
                                           Bits(1000.0f),
                                           Bits(1000.0f),
                                           Bits(1000.0f),
                                           Bits(1.0f),
                                           Bits(30.0f),
                                           1,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0};
      // The entries lie one after another without a gap, so a start and a count are enough to find
      // them.
      entries.insert(entries.end(), entry.begin(), entry.end());
    }
    // The entries go in before the header, because the header needs their offset.
    const uint32_t* at = data_->Words(entries);
    const void* record = data_->Words({ResourceArena::Get()->OffsetOf(at), static_cast<uint32_t>(groups.size())});
    const ActivityDataSpan span = data_->Span();
    // An unadmitted file has the same well-formed bytes and lacks just the admission, so the test
    // shows that the activity depends on that step and not on the contents.
    if (admitted) {
      EXPECT_TRUE(type_.Admit(groups[0], record, ResourceBlock{span.start, span.bytes}));
    }
    return record;
  }
  MaintainShipPopulationFromFile& Activity(uint32_t key, const char* file, int32_t base, float interval) {
    // Without a file name the word is 0, which makes the activity use the file that bears the
    // item's name.
    const uint32_t* record = data_->Words({0, key, file != nullptr ? data_->Text(file) : 0u,
                                           static_cast<uint32_t>(base), ~0u, ~0u, Bits(interval), 0, 0});
    activity_ = std::make_unique<MaintainShipPopulationFromFile>(&owner_, record, 9);
    return *activity_;
  }
  static std::vector<std::string> Describe(const MaintainShipPopulationFromFile& activity) {
    std::vector<std::string> out;
    for (const auto& spawner : activity.Spawners()) {
      char timer[16];
      // Whole seconds are enough: the spawners are described straight after Start, before a frame
      // has run the timers down.
      std::snprintf(timer, sizeof timer, "%.0f", static_cast<double>(spawner->Timer()));
      out.push_back(std::string(spawner->GroupName().Text()) + " cap " + std::to_string(spawner->Cap()) + " timer " +
                    timer);
    }
    return out;
  }

  SubscriberHub hub_;
  std::unique_ptr<ArenaDataBlock> data_;
  ai_test::FakeOwner owner_;
  Items items_;
  FileData unit_;
  PopulationFileType type_;
  GameObjectHandle host_;
  std::unique_ptr<MaintainShipPopulationFromFile> activity_;
};

TEST_F(PopulationFileActivityTest, TheItemsFileIsReadOnceItsDataLoadsAndEachEntryGetsASpawner) {
  const uint32_t key = ItemKeyOfName("StandInPiazziTraffic");
  struct Case {
    const char* name;
    const char* file;
    int32_t base;
    float interval;
    std::vector<std::string> spawners;
  };
  // Negative values leave the entry's own numbers alone, also -5 and -0.5, while 0 is a real
  // override and gives a timer of 0. The file named other is found as Other, so the case of a file
  // name does not matter.
  const Case cases[] = {
      {"the item's own file, the entries' counts",
       nullptr,
       -1,
       -1.0f,
       {"StandInTraders cap 2 timer 30", "StandInPolice cap 2 timer 30"}},
      {"an empty name is the item's", "", -5, -0.5f, {"StandInTraders cap 2 timer 30", "StandInPolice cap 2 timer 30"}},
      {"overrides of base and interval",
       nullptr,
       5,
       0.0f,
       {"StandInTraders cap 5 timer 0", "StandInPolice cap 5 timer 0"}},
      {"a named file", "other", -1, -1.0f, {"StandInOther cap 2 timer 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts unloaded again, so the waiting state is checked for each kind of record.
    unit_.loaded = false;
    MaintainShipPopulationFromFile& activity = Activity(key, c.file, c.base, c.interval);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(activity.IsReadyToStart(reporter));
    // Looks for a part of the text, since the reason may say more than this phrase.
    EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for the item data"), std::string::npos);
    unit_.loaded = true;
    ASSERT_TRUE(activity.IsReadyToStart(reporter));
    activity.Start();
    EXPECT_EQ(Describe(activity), c.spawners);
    activity.Stop();
    EXPECT_TRUE(activity.Spawners().empty());
    // Stop lets go of the file as well as the spawners, so no pointer into the item's data stays
    // behind.
    EXPECT_EQ(activity.File(), nullptr);
  }
  // An unknown item, and a file that did not pass its checks, keep it
  // waiting.
  unit_.loaded = true;
  // key + 1 matches no entry in the database. Unchecked is delivered like the other files but was
  // not admitted by its type.
  for (const auto& [item, file] : {std::pair<uint32_t, const char*>{key + 1, nullptr}, {key, "Unchecked"}}) {
    SCOPED_TRACE(file != nullptr ? file : "unknown item");
    MaintainShipPopulationFromFile& activity = Activity(item, file, -1, -1.0f);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(activity.IsReadyToStart(reporter));
    EXPECT_FALSE(reporter.Text().IsEmpty());
    // Start is called although the activity said it was not ready, and must then make nothing.
    activity.Start();
    EXPECT_TRUE(activity.Spawners().empty());
  }
}

}  // namespace population_file_activity_test
