// Module malfunctions over real item data: the cumulative chances by
// health state and kind, forced and pending malfunctions, what a started
// malfunction tells, the cargo hatch's empty hold, the patterns, and items
// without a record.
#include "game/ship_modules/malfunction_component.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/recording_place.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/machine_host_fake.h"
#include "tests/game/ship_modules/module_items.h"

namespace malfunction_test {

// What the module object holds besides the malfunctions: its item, health,
// machine host and, for a hatch, the hatch.
class Parts final : public ComponentBase, public IModule, public IModuleHealth, public ICargoHatch {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const std::string text = static_cast<const char*>(data);
    hatch = text.rfind("hatch:", 0) == 0;
    item_ = database->FindItem(hatch ? text.substr(6).c_str() : text.c_str());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, &machines, clearing);
    if (hatch) RegisterInterface<ICargoHatch>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }
  void EjectUnit(const CargoEntry&, uint8_t) override {}
  bool IsOperational() const override { return true; }
  bool TestCondition(float) const override { return true; }
  int32_t GetPendingEjectCount() const override { return -1; }
  void SetPendingEjectCount(int32_t) override {}
  void RequestState(int32_t) override {}
  void ClearStateRequest() override {}
  bool AreDoorsOpen() const override { return false; }
  void QueueEject(float, uint32_t, uint32_t, const CargoEntry&, uint8_t, uint32_t) override {}

  static IItemDatabase* database;
  module_test::MachineHost machines{"Malfunctions"};
  float health = 1.0f;
  bool hatch = false;

 private:
  ItemHandle item_;
};
IItemDatabase* Parts::database = nullptr;

// A place of the test: the ship at x = 10, a module at x = 13.
class Place final : public RecordingPlace {
 public:
  Place(GameObject* owner, const void* data) : RecordingPlace(owner, data) {
    transform.translation = oVector4(std::stof(static_cast<const char*>(data)), 0.0f, 0.0f, 1.0f);
  }
};

// The ship: its messages, defence system, audio and hold; each records
// what it is told.
class Ship final : public ComponentBase,
                   public IShipMessages,
                   public IDefenceSystem,
                   public IShipAudio,
                   public hud_test::CargoHoldFake {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
    RegisterInterface<ICargoContainer>(registry, this, clearing);
  }
  void Broadcast(int32_t, const oStringA&) override {}
  void Notify(const oStringA& key, const oStringA& item) override {
    told.push_back(std::string("notice ") + key.Text() + " " + item.Text());
  }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void SpawnDefenceEffect(const char* name, const oMatrix44& at) override {
    told.push_back(std::string("effect ") + name + " at " + std::to_string(static_cast<int>(at.translation.x())));
  }
  oMatrix44 DefaultEffectTransform() const override {
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(-1.0f, 0.0f, 0.0f, 1.0f);
    return at;
  }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void PlayMalfunctionCue() override { told.push_back("cue"); }
  int32_t GetUsedSlots() const override { return used; }

  std::vector<std::string> told;
  int32_t used = 0;
};

class MalfunctionTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    using namespace ModuleItemLayout;
    // Entries: name, kinds, message key, chance badly damaged, chance
    // damaged, result.
    struct Row {
      const char* name;
      uint32_t kinds;
      const char* key;
      const char* bad;
      const char* damaged;
      uint32_t result;
    };
    auto record = [](const std::vector<Row>& rows, const char* effect) {
      std::string entries = "<Block>";
      for (const Row& r : rows) {
        entries += std::string("<Text>") + r.name + "</Text><U32>" + std::to_string(r.kinds) + "</U32>" +
                   (r.key != nullptr ? std::string("<Text>") + r.key + "</Text>" : std::string("<Null/>")) + "<F32>" +
                   r.bad + "</F32><F32>" + r.damaged + "</F32><U32>" + std::to_string(r.result) + "</U32>";
      }
      entries += "</Block>";
      const std::string block = "<Block><U32>5</U32>" + entries + "<U32>" + std::to_string(rows.size()) + "</U32>" +
                                (effect != nullptr ? std::string("<Text>") + effect + "</Text>" : "<Null/>") +
                                "</Block>";
      return std::map<uint32_t, std::string>{{kMalfunctionRecord, block}};
    };
    const std::vector<Row> rows = {
        {"Jammed", 1 | 4, "Malfunction_Jammed", "0.5", "0.3", 1},
        {"Stuck", 1, "Malfunction_Stuck", "0.2", "0.9", 0},
        {"Misfire", 2, nullptr, "0.4", "0.4", 1},
    };
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(items_test::Item("Jammer", nullptr) +
                               module_items_test::Fittable("Jammer", record(rows, "SparkBurst")) +
                               items_test::Item("Quiet", nullptr) +
                               module_items_test::Fittable("Quiet", record(rows, nullptr)) +
                               items_test::Item("Plain", nullptr) + module_items_test::Fittable("Plain", {})));
    ASSERT_NO_FATAL_FAILURE(Build());
    Parts::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  void TearDown() override {
    StopObjects();
    ItemWorld::TearDown();
  }
  // A live module of the item (with its own place unless placed is false)
  // on a ship at x = 10.
  MalfunctionComponent* Module(const char* item, bool placed = true) {
    ship_ = Live("Ship", {{"Ship", ""}, {"Place", "10"}});
    std::vector<std::pair<const char*, std::string>> parts = {{"Parts", item}, {MalfunctionComponent::kClassName, ""}};
    if (placed) parts.push_back({"Place", "13"});
    module_ = Live("Module", parts, ship_);
    EXPECT_TRUE(module_.IsLive());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    shipParts_ = static_cast<Ship*>(ship_.GetInterfacePlain<IShipMessages>());
    return static_cast<MalfunctionComponent*>(module_.GetInterfacePlain<IMalfunctions>());
  }

  GameObjectHandle ship_, module_;
  Parts* parts_ = nullptr;
  Ship* shipParts_ = nullptr;
  ComponentType<Parts> partsType_{"Parts", 8};
  ComponentType<Place> placeType_{"Place", 8};
  ComponentType<Ship> shipType_{"Ship", 8};
  ComponentType<MalfunctionComponent> malfunctionType_{MalfunctionComponent::kClassName, 8};
};

// The chances add up in entry order over the entries that share a kind
// with the roll: the first whose running sum exceeds the draw is picked.
TEST_F(MalfunctionTest, TheFirstEntryWhoseRunningSumExceedsTheDrawIsPicked) {
  constexpr float kIntact = 1.0f, kDamaged = 0.7f, kBadly = 0.3f, kDestroyed = 0.0f;
  struct Case {
    const char* what;
    float health;
    uint32_t kinds;
    float factor;
    bool forced;
    float r;
    const char* state;  // after the roll
    bool result;
  } cases[] = {
      {"intact, damage, unforced", kIntact, 1, 1.0f, false, 0.0f, "Fine", false},
      {"intact, damage, forced rolls as damaged", kIntact, 1, 1.0f, true, 0.29f, "Jammed", true},
      {"intact, heat", kIntact, 4, 1.0f, false, 0.29f, "Jammed", true},
      {"damaged, first entry", kDamaged, 1, 1.0f, false, 0.29f, "Jammed", true},
      {"damaged, second entry at 0.3", kDamaged, 1, 1.0f, false, 0.3f, "Stuck", false},
      {"damaged, the sum 1.2 beats any draw", kDamaged, 1, 1.0f, false, 0.999f, "Stuck", false},
      {"damaged, factor 0.5, below 0.15", kDamaged, 1, 0.5f, false, 0.14f, "Jammed", true},
      {"damaged, factor 0.5, below 0.6", kDamaged, 1, 0.5f, false, 0.59f, "Stuck", false},
      {"damaged, factor 0.5, 0.6 picks nothing", kDamaged, 1, 0.5f, false, 0.6f, "Fine", false},
      {"badly damaged uses its chances", kBadly, 1, 1.0f, false, 0.6f, "Stuck", false},
      {"badly damaged, 0.7 picks nothing", kBadly, 1, 1.0f, false, 0.7f, "Fine", false},
      {"destroyed, damage", kDestroyed, 1, 1.0f, false, 0.0f, "Fine", false},
      {"destroyed, use", kDestroyed, 2, 1.0f, false, 0.0f, "Fine", false},
      {"destroyed, heat uses the damaged chance", kDestroyed, 4, 1.0f, false, 0.29f, "Jammed", true},
      {"use entries only", kDamaged, 2, 1.0f, false, 0.39f, "Misfire", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MalfunctionComponent* m = Module("Jammer");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Entries().size(), 3u);
    parts_->health = c.health;
    EXPECT_EQ(m->RollWithDraw(c.kinds, c.factor, c.forced, c.r), c.result);
    EXPECT_EQ(parts_->machines.state, c.state);
    EXPECT_EQ(m->IsMalfunctioning(), std::string(c.state) != "Fine");
  }
}

// A started malfunction tells the pilot its key with the item's name,
// plays the record's effect at the module in the ship's frame (at the
// default place without a module place) and the ship's cue; one without a
// key tells nothing, a record without an effect plays none.
TEST_F(MalfunctionTest, AStartedMalfunctionTellsThePilotPlaysItsEffectAndTheCue) {
  struct Case {
    const char* what;
    const char* item;
    bool placed;
    const char* force;
    std::vector<std::string> told;
  } cases[] = {
      {"placed", "Jammer", true, "Jammed", {"notice Malfunction_Jammed Jammer", "effect SparkBurst at 3", "cue"}},
      {"no place of its own",
       "Jammer",
       false,
       "Stuck",
       {"notice Malfunction_Stuck Jammer", "effect SparkBurst at -1", "cue"}},
      {"no effect", "Quiet", true, "Jammed", {"notice Malfunction_Jammed Quiet", "cue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MalfunctionComponent* m = Module(c.item, c.placed);
    m->Force(c.force);
    EXPECT_EQ(parts_->machines.state, c.force);
    EXPECT_EQ(shipParts_->told, c.told);
    shipParts_->told.clear();
    m->Force(c.force);
    EXPECT_TRUE(shipParts_->told.empty()) << "the current malfunction again does nothing";
  }
  MalfunctionComponent* m = Module("Jammer");
  parts_->health = 0.7f;
  m->Force("Misfire");
  EXPECT_TRUE(m->RollWithDraw(2, 1.0f, false, 0.99f));
  EXPECT_EQ(shipParts_->told, (std::vector<std::string>{"effect SparkBurst at 3", "cue"})) << "no key, no notice";
}

// A use malfunction forced by name waits for the next use roll, which
// starts it whatever the draw; the roll after draws again. Names match
// exactly; a module already malfunctioning rolls nothing new.
TEST_F(MalfunctionTest, AForcedUseMalfunctionWaitsForTheNextUseRoll) {
  MalfunctionComponent* m = Module("Jammer");
  parts_->health = 0.7f;
  m->Force("misfire");
  EXPECT_EQ(m->Pending(), nullptr) << "names are case-sensitive";
  m->Force("Misfire");
  ASSERT_NE(m->Pending(), nullptr);
  EXPECT_EQ(parts_->machines.state, "Fine");
  EXPECT_FALSE(m->RollWithDraw(1, 1.0f, false, 0.999f)) << "a damage roll leaves it pending";
  EXPECT_EQ(parts_->machines.state, "Stuck");
  m->ReturnToFine();
  EXPECT_TRUE(m->RollWithDraw(2, 1.0f, false, 0.999f));
  EXPECT_EQ(parts_->machines.state, "Misfire");
  EXPECT_EQ(m->Pending(), nullptr);
  EXPECT_FALSE(m->RollWithDraw(4, 1.0f, false, 0.0f)) << "one malfunction at a time";
  EXPECT_EQ(parts_->machines.state, "Misfire");
  m->ReturnToFine();
  EXPECT_FALSE(m->RollWithDraw(2, 1.0f, false, 0.5f)) << "drawn again: 0.4 does not exceed 0.5";
  EXPECT_EQ(parts_->machines.state, "Fine");
}

// Only the authority rolls; Force does not ask.
TEST_F(MalfunctionTest, OnlyTheAuthorityRolls) {
  MalfunctionComponent* m = Module("Jammer");
  parts_->health = 0.7f;
  m->OnAuthorityLost();
  EXPECT_FALSE(m->RollMalfunctions(1, 10.0f, true));
  EXPECT_FALSE(m->RollWithDraw(1, 1.0f, false, 0.0f));
  EXPECT_EQ(parts_->machines.state, "Fine");
  m->Force("Jammed");
  EXPECT_EQ(parts_->machines.state, "Jammed");
  m->OnAuthorityGained();
  m->ReturnToFine();
  EXPECT_TRUE(m->RollMalfunctions(1, 100.0f, false)) << "a chance of 30 picks the first entry whatever the draw";
}

// A cargo hatch malfunctions only while the hold carries cargo; the roll
// still answers the picked entry's result.
TEST_F(MalfunctionTest, ACargoHatchWithAnEmptyHoldChangesNothing) {
  MalfunctionComponent* m = Module("hatch:Jammer");
  parts_->health = 0.7f;
  EXPECT_TRUE(m->RollWithDraw(1, 1.0f, false, 0.0f));
  EXPECT_EQ(parts_->machines.state, "Fine");
  EXPECT_TRUE(shipParts_->told.empty());
  shipParts_->used = 1;
  EXPECT_TRUE(m->RollWithDraw(1, 1.0f, false, 0.0f));
  EXPECT_EQ(parts_->machines.state, "Jammed");
}

// Patterns match the whole state name: a text and "*" every name that
// begins with it, a plain text only itself; the requested state is the one
// last asked for.
TEST_F(MalfunctionTest, PatternsMatchTheCurrentAndTheRequestedState) {
  MalfunctionComponent* m = Module("Jammer");
  m->Force("Jammed");
  const struct {
    const char* pattern;
    bool matches;
  } patterns[] = {{"Jam*", true},   {"Jammed", true}, {"Jam", false},
                  {"J?mmed", true}, {"*med", true},   {"jammed", false}};
  for (const auto& p : patterns) EXPECT_EQ(m->IsActive(p.pattern), p.matches) << p.pattern;
  parts_->machines.holds = true;
  m->ReturnToFine();
  EXPECT_TRUE(m->IsActive("Jammed"));
  EXPECT_TRUE(m->IsRequested("Fine"));
  EXPECT_FALSE(m->IsRequested("Jam*"));
}

// An item without a malfunction record never malfunctions.
TEST_F(MalfunctionTest, AnItemWithoutARecordNeverMalfunctions) {
  MalfunctionComponent* m = Module("Plain");
  parts_->health = 0.3f;
  EXPECT_FALSE(m->HasRecord());
  EXPECT_FALSE(m->RollWithDraw(1 | 2 | 4, 100.0f, true, 0.0f));
  m->Force("Jammed");
  EXPECT_EQ(parts_->machines.state, "Fine");
  EXPECT_FALSE(m->IsMalfunctioning());
  EXPECT_TRUE(shipParts_->told.empty());
}

}  // namespace malfunction_test
