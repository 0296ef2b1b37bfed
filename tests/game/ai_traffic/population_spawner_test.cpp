// One population spawner over a recording world: its cycles (the delayed
// start, the shortest cycle, spawns per cycle, the cap with the tagged
// ships), the allocation's three states, what a made ship is given (its
// customisations, the role's dressing and seed, its default name, its place
// on the ellipsoid, its arrival) and the weighted and role choices.
#include "game/ai_traffic/population_spawner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace population_spawner_test {
namespace {

// Fixed draws: FloatRange gives min + fraction x (max - min).
class Draws final : public EncounterDraws {
 public:
  float Unit() override { return fraction; }
  int32_t IntRange(int32_t a, int32_t b) override { return intTop ? b : a; }
  float FloatRange(float min, float max) override { return min + fraction * (max - min); }
  uint32_t Next() override { return 0x5EED; }
  float fraction = 0.25f;
  bool intTop = false;
};

class World final : public PopulationSpawnerWorld {
 public:
  explicit World(object_test::ObjectWorld* objects) : objects_(objects) {}
  void NotifyAmbientSpawner() override { ++notified; }
  bool PlayerHasFocus() const override { return focus; }
  uint32_t CountTagged(const char* tag) const override {
    tags.push_back(tag);
    return tagged;
  }
  ServerAllocationRef RequestAllocation(const oStringA& group, uint32_t count, uint32_t room) override {
    requests.push_back(std::string(group.Text()) + " " + std::to_string(count) + " " + std::to_string(room));
    allocation = std::make_shared<ServerAllocation>();
    allocation->state = answer;
    return allocation;
  }
  GameObjectHandle MakeShip(const char* model) override;
  PopulationCustomisation ApplyCustomisation(const GameObjectHandle&, const uint32_t* record) override {
    applied.push_back(*record);
    return *record < kPopulationCustomisationKinds ? static_cast<PopulationCustomisation>(*record)
                                                   : PopulationCustomisation::kCount;
  }
  oStringA DressForRole(const GameObjectHandle&, const oStringA& role,
                        const bool (&missing)[kPopulationCustomisationKinds]) override {
    dressed = std::string(role.Text()) + " ";
    for (bool m : missing) dressed += m ? '1' : '0';
    return oStringA("Dressed Name");
  }
  void GiveGroupSeed(const GameObjectHandle&, uint32_t s) override { seed = s; }
  void ApplyDefaultName(const GameObjectHandle&) override { ++defaultNames; }
  void MarkCreator(const GameObjectHandle&) override { ++creators; }
  void Place(const GameObjectHandle&, const double (&offset)[3], float halfExtent) override {
    placed = {offset[0], offset[1], offset[2]};
    box = halfExtent;
  }
  void StartArrival(const GameObjectHandle&) override { arrivals.push_back(true); }
  void GoLive(const GameObjectHandle& ship, const ServerAllocationRef& given) override {
    handed = given;
    if (arrivals.size() < made.size()) arrivals.push_back(false);
    if (goLive) GameObject::FromHandle(ship)->GoLive();
  }
  ShipModelEligibility ModelEligibility() const override { return where; }

  bool focus = true;
  uint32_t tagged = 0;
  uint32_t answer = 2;
  bool goLive = true;
  ShipModelEligibility where;
  int notified = 0;
  mutable std::vector<std::string> tags;
  std::vector<std::string> requests;
  ServerAllocationRef allocation;
  ServerAllocationRef handed;
  std::vector<std::string> made;
  std::vector<GameObjectHandle> ships;
  std::vector<uint32_t> applied;
  std::vector<bool> arrivals;
  std::string dressed;
  uint32_t seed = 0;
  int defaultNames = 0;
  int creators = 0;
  std::vector<double> placed;
  float box = 0.0f;

 private:
  object_test::ObjectWorld* objects_;
};

class PopulationSpawnerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>(16384);
  }
  void BeforeArenaStops() override { data_.reset(); }

  // An entry in the resource data: one choice of `ships` ships of a model
  // (none: the role decides), the cap base + 0..extra.
  ShipPopulationEntry* Entry(int32_t base, int32_t perCycle, float interval, bool delayed = false, uint32_t ships = 1,
                             const char* tag = nullptr, const char* role = nullptr) {
    auto* entry = reinterpret_cast<ShipPopulationEntry*>(
        const_cast<uint32_t*>(data_->Words(std::vector<uint32_t>(sizeof(ShipPopulationEntry) / 4, 0))));
    entry->groupName = Ptr32<const char>::FromOffset(data_->Text("StandInTraders"));
    entry->basePopulation = base;
    entry->spawnsPerCycle = perCycle;
    if (tag != nullptr) entry->limitTag = Ptr32<const char>::FromOffset(data_->Text(tag));
    entry->ellipsoid[0] = 6000.0f;
    entry->ellipsoid[1] = 3000.0f;
    entry->ellipsoid[2] = 6000.0f;
    entry->clearance = 1.0f;
    entry->interval = interval;
    entry->startDelayed = delayed ? 1 : 0;
    if (role != nullptr) {
      entry->role = Ptr32<const char>::FromOffset(data_->Text(role));
    } else {
      entry->choices = Ptr32<const ShipPopulationChoice>::FromOffset(ResourceArena::Get()->OffsetOf(
          data_->Words({data_->Text("StandInShipHeavy"), ships, 0x3F800000u /* 1.0 */, 0, 0})));
      entry->choiceCount = 1;
    }
    return entry;
  }
  // Frames of dt seconds up to `seconds`; the times ships were made.
  std::vector<double> Run(ShipPopulationSpawner& spawner, double seconds, float dt = 0.5f) {
    std::vector<double> times;
    for (double t = 0.0; t < seconds; t += dt) {
      const size_t before = world_.made.size();
      spawner.Update(dt);
      if (world_.made.size() != before) times.push_back(t);
      system_->RunPass(dt);
    }
    return times;
  }

  std::unique_ptr<ArenaDataBlock> data_;
  World world_{this};
  Draws draws_;

 public:
  GameObjectHandle MakeObject(const char* model) {
    const GameObjectHandle ship = Create(Prototype(model, {}));
    return ship;
  }
};

GameObjectHandle World::MakeShip(const char* model) {
  made.push_back(model);
  const GameObjectHandle ship = static_cast<PopulationSpawnerTest*>(objects_)->MakeObject(model);
  ships.push_back(ship);
  return ship;
}

TEST_F(PopulationSpawnerTest, CyclesFollowTheDelayTheIntervalAndTheSpawnsPerCycle) {
  struct Case {
    const char* what;
    bool delayed;
    float interval;
    int32_t perCycle;
    int32_t cap;
    double seconds;
    std::vector<double> times;  // when ships were made (0.5 s frames)
  };
  const Case cases[] = {
      // Three at once (each once the one before is live), then the
      // interval, which runs from the frame after the cycle's last ship is
      // live (that frame lets it go).
      {"per cycle 3, interval 60", false, 60.0f, 3, 100, 130.0, {0.0, 0.5, 1.0, 61.5, 62.0, 62.5, 123.0, 123.5, 124.0}},
      // A cycle waits at least 15 s.
      {"per cycle 3, interval 5", false, 5.0f, 3, 100, 40.0, {0.0, 0.5, 1.0, 16.5, 17.0, 17.5, 33.0, 33.5, 34.0}},
      // The first spawn waits one interval.
      {"delayed, per cycle 1, interval 20", true, 20.0f, 1, 100, 70.0, {19.5, 40.0, 60.5}},
      // No limit per cycle: one after another.
      {"per cycle 0", false, 60.0f, 0, 100, 3.0, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_ = World(this);
    ShipPopulationSpawner spawner(world_, Entry(c.cap, c.perCycle, c.interval, c.delayed), draws_);
    spawner.Setup();
    EXPECT_EQ(world_.notified, 1);
    EXPECT_EQ(Run(spawner, c.seconds), c.times);
    // A delayed start arrives by hyperspace from the first ship on;
    // otherwise from the second cycle on.
    ASSERT_EQ(world_.arrivals.size(), world_.made.size());
    for (size_t i = 0; i < world_.arrivals.size(); ++i) {
      const bool firstCycle = c.perCycle == 0 || i < static_cast<size_t>(c.perCycle);
      EXPECT_EQ(world_.arrivals[i], c.delayed || !firstCycle) << i;
    }
  }
}

TEST_F(PopulationSpawnerTest, TheCapCountsTheTaggedShipsAndAChoiceThatDoesNotFitGivesUp) {
  struct Case {
    const char* what;
    int32_t cap;
    uint32_t tagged;
    uint32_t ships;
    const char* tag;
    const char* request;  // null: none asked for
  };
  const Case cases[] = {
      {"room for the choice", 3, 1, 2, "Traders", "StandInTraders 2 2"},
      {"cap 3 with 2 and a choice of 2", 3, 2, 2, "Traders", nullptr},
      {"more than the cap", 3, 4, 1, "Traders", nullptr},
      {"no tag: nothing counted", 3, 9, 2, nullptr, "StandInTraders 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_ = World(this);
    world_.tagged = c.tagged;
    world_.answer = 1;  // pending: nothing is made
    ShipPopulationSpawner spawner(world_, Entry(c.cap, 1, 40.0f, false, c.ships, c.tag), draws_);
    spawner.Setup();
    spawner.Update(0.1f);
    EXPECT_EQ(world_.tags.size(), c.tag != nullptr ? 1u : 0u);
    if (c.request != nullptr) {
      EXPECT_EQ(world_.requests, std::vector<std::string>{c.request});
      EXPECT_TRUE(spawner.HasRequest());
    } else {
      // Given up: the cycle ends and waits its interval.
      EXPECT_TRUE(world_.requests.empty());
      EXPECT_FALSE(spawner.HasRequest());
      EXPECT_FLOAT_EQ(spawner.Timer(), 40.0f);
      EXPECT_TRUE(spawner.Arrival());
    }
  }
}

TEST_F(PopulationSpawnerTest, APendingAllocationIsPolledARefusedOneEndsTheCycleAndAGrantedOneGoesToTheShip) {
  ShipPopulationSpawner spawner(world_, Entry(5, 2, 30.0f), draws_);
  spawner.Setup();
  world_.answer = 1;
  for (int frame = 0; frame < 3; ++frame) spawner.Update(0.1f);
  // Asked for once, polled every frame.
  EXPECT_EQ(world_.requests.size(), 1u);
  EXPECT_TRUE(world_.made.empty());
  world_.allocation->state = 7;
  spawner.Update(0.1f);
  ASSERT_EQ(world_.made, std::vector<std::string>{"StandInShipHeavy"});
  EXPECT_EQ(world_.handed.get(), world_.allocation.get());
  EXPECT_FALSE(spawner.HasRequest());
  // The next attempt, refused: nothing made, the cycle ends.
  PassUntil([&] { return world_.ships[0].IsLive(); });
  world_.answer = 0;
  spawner.Update(0.1f);
  EXPECT_EQ(world_.made.size(), 1u);
  EXPECT_FALSE(spawner.HasRequest());
  EXPECT_FLOAT_EQ(spawner.Timer(), 30.0f);
  // Without the player's point of focus nothing is asked.
  world_.focus = false;
  world_.answer = 2;
  spawner.Update(31.0f);
  EXPECT_EQ(world_.requests.size(), 2u);
}

TEST_F(PopulationSpawnerTest, APendingShipHoldsTheTimerUntilItIsLiveOrGone) {
  world_.goLive = false;
  ShipPopulationSpawner spawner(world_, Entry(5, 0, 30.0f), draws_);
  spawner.Setup();
  spawner.Update(0.1f);
  ASSERT_EQ(world_.made.size(), 1u);
  for (int frame = 0; frame < 5; ++frame) spawner.Update(0.1f);
  EXPECT_EQ(world_.made.size(), 1u);
  EXPECT_TRUE(spawner.Pending().IsSet());
  // Killed before it went live: let go, and the next one comes.
  world_.ships[0].KillObject(0);
  PassUntil([&] { return world_.ships[0].GetState() < 2; });
  spawner.Update(0.1f);
  EXPECT_EQ(world_.made.size(), 2u);
}

TEST_F(PopulationSpawnerTest, AMadeShipIsCustomisedDressedForItsRoleAndPlacedOnTheEllipsoid) {
  struct Case {
    const char* what;
    const char* role;
    std::vector<uint32_t> records;  // kinds of the entry's customisations
    const char* dressed;            // the role and the nine "none given" flags
    int defaultNames;
  };
  const Case cases[] = {
      {"a role with a pilot and a faction", "Pirate Police Patrol", {0, 4, 99}, "Pirate Police Patrol 011101111", 0},
      {"no role, no ship name", nullptr, {2}, "", 1},
      {"no role, a ship name", nullptr, {7}, "", 0},
  };
  // The traffic lines the spawns log.
  struct TrafficLines {
    TrafficLines() { SetObjectLogObserver(&Observe, this); }
    ~TrafficLines() { SetObjectLogObserver(nullptr, nullptr); }
    static void Observe(uint32_t level, const oStringA& line, void* user) {
      if (std::string(line.Text()).rfind("Traffic:", 0) == 0) {
        static_cast<TrafficLines*>(user)->lines.push_back(std::to_string(level) + " " + line.Text());
      }
    }
    std::vector<std::string> lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrafficLines traffic;
    world_ = World(this);
    world_.where.hasData = false;
    ShipPopulationEntry* entry = Entry(5, 1, 30.0f, false, 1, nullptr, c.role);
    if (c.role != nullptr) {
      // A role entry draws its own model: one the role's table gives.
      entry->choiceCount = 0;
    }
    std::vector<uint32_t> slots;
    for (uint32_t kind : c.records) slots.push_back(ResourceArena::Get()->OffsetOf(data_->Words({kind, 0})));
    entry->customisations =
        Ptr32<const Ptr32<const uint32_t>>::FromOffset(ResourceArena::Get()->OffsetOf(data_->Words(slots)));
    entry->customisationCount = static_cast<uint32_t>(slots.size());
    ShipPopulationSpawner spawner(world_, entry, draws_);
    spawner.Setup();
    spawner.Update(0.1f);
    ASSERT_EQ(world_.made.size(), 1u);
    EXPECT_EQ(traffic.lines, std::vector<std::string>{"2 Traffic: 'StandInTraders' spawned '" + world_.made[0] + "' (" +
                                                      (c.role != nullptr ? c.role : "") + ")"});
    EXPECT_EQ(world_.applied, c.records);
    EXPECT_EQ(world_.dressed, c.dressed);
    EXPECT_EQ(world_.defaultNames, c.defaultNames);
    EXPECT_EQ(world_.creators, 1);
    if (c.role != nullptr) {
      // The first role word found, in the words' order; the group seed.
      EXPECT_STREQ(spawner.RoleWord().Text(), "Police");
      EXPECT_EQ(world_.seed, 0x5EEDu);
      EXPECT_STREQ(spawner.DressName().Text(), "Dressed Name");
      // The pirate table, no allegiance without location data.
      ASSERT_FALSE(spawner.Models().empty());
      EXPECT_STREQ(spawner.Models()[0].model.Text(), "Ulmeth");
    }
    // On the ellipsoid of semi-axes 6000, 3000, 6000; the clearance box 100 m.
    ASSERT_EQ(world_.placed.size(), 3u);
    const double on = std::pow(world_.placed[0] / 6000.0, 2) + std::pow(world_.placed[1] / 3000.0, 2) +
                      std::pow(world_.placed[2] / 6000.0, 2);
    EXPECT_NEAR(on, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(world_.box, 100.0f);
  }
}

TEST_F(PopulationSpawnerTest, TheChoiceIsTheFirstWhoseRunningWeightReachesTheDrawAndAModellessChoiceGivesUp) {
  ShipPopulationEntry* entry = Entry(5, 1, 30.0f);
  const uint32_t first = data_->Text("StandInShipHeavy");
  const uint32_t second = data_->Text("StandInShip");
  entry->choices = Ptr32<const ShipPopulationChoice>::FromOffset(ResourceArena::Get()->OffsetOf(
      data_->Words({first, 1, 0x3F333333u /* 0.7 */, 0, 0, second, 2, 0x3E99999Au /* 0.3 */, 0, 0})));
  entry->choiceCount = 2;
  const struct {
    float fraction;
    const char* model;
    uint32_t ships;
  } draws[] = {{0.0f, "StandInShipHeavy", 1}, {0.69f, "StandInShipHeavy", 1}, {0.71f, "StandInShip", 2}};
  for (const auto& d : draws) {
    draws_.fraction = d.fraction;
    ShipPopulationSpawner spawner(world_, entry, draws_);
    spawner.Setup();
    EXPECT_STREQ(spawner.ChoiceModel().Text(), d.model) << d.fraction;
    EXPECT_EQ(spawner.ChoiceShips(), d.ships);
  }
  // A role that no table row matches: no model, logged once, nothing made.
  object_test::LogLines log;
  world_ = World(this);
  ShipPopulationSpawner roleless(world_, Entry(5, 0, 30.0f, false, 1, nullptr, "Tourist"), draws_);
  roleless.Setup();
  EXPECT_STREQ(roleless.ChoiceModel().Text(), "");
  for (int i = 0; i < 3; ++i) roleless.Update(16.0f);
  EXPECT_TRUE(world_.made.empty());
  EXPECT_TRUE(world_.requests.empty());
  EXPECT_EQ(log.CountContaining("ShipPopulationSpawner 'StandInTraders': the choice names no ship model"), 1u);
  // An owner's explicit model wins over the role's table.
  world_ = World(this);
  ShipPopulationSpawner police(world_, Entry(5, 1, 30.0f, false, 1, nullptr, "Police Patrol Station"), draws_);
  police.SetExplicitModel(oStringA("StandInPoliceShip"));
  police.Setup();
  police.Update(0.1f);
  EXPECT_EQ(world_.made, std::vector<std::string>{"StandInPoliceShip"});
}

}  // namespace
}  // namespace population_spawner_test
