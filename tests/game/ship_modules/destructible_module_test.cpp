// The destructible module: its destruction record, the 5 % batching of
// added damage, doses at once, the destruction (replacement, debris,
// objective report) and what a peer's damage must be.
#include "game/ship_modules/destructible_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/interfaces/big_ship_wake.h"
#include "game/interfaces/damage_events.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/module_item_layout.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"

namespace {

// A fitting record reaching the destruction record at byte 180.
std::string DestructibleFittable(const std::string& item, const std::string& destruction) {
  // The loop writes one four-byte element per step, so with the record at byte 180 there are 45
  // fillers before the destruction block. The third, at offset 8, is a null element instead of a
  // number; leaving it out would shift the block off its offset.
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  for (uint32_t offset = 0; offset < ModuleItemLayout::kDestructionRecord; offset += 4) {
    s += offset == 8 ? "<Null/>" : "<U32>0</U32>";
  }
  return s + destruction + "</Fittable>";
}

// The elements follow the record's field order: health, replacement, debris, piece list, piece
// count. An absent name is written as a null element and not skipped, so the fields after it keep
// their offsets.
std::string Destruction(float maxHealth, const char* replacement, const char* debris,
                        const std::vector<std::string>& pieces) {
  std::string s = "<Block><F32>" + std::to_string(maxHealth) + "</F32>";
  s += replacement != nullptr ? "<Text>" + std::string(replacement) + "</Text>" : "<Null/>";
  s += debris != nullptr ? "<Text>" + std::string(debris) + "</Text>" : "<Null/>";
  // An empty list becomes a null element and not an empty block; the count written after it is
  // then 0.
  if (pieces.empty()) {
    s += "<Null/>";
  } else {
    s += "<Block>";
    for (const std::string& p : pieces) s += "<Text>" + p + "</Text>";
    s += "</Block>";
  }
  // The count comes from the same vector as the list, so the two cannot disagree.
  return s + "<U32>" + std::to_string(pieces.size()) + "</U32></Block>";
}

// The vessel: its rack (slot acceptance and replacements recorded), its
// debris spawner and its damage events.
class WreckVessel final : public ComponentBase,
                          public IModuleProvider,
                          public IDebrisSpawner,
                          public IDamageEventService {
 public:
  // Construction overwrites last, so it names the vessel of the latest Make. Read it after Make,
  // and again after the next one.
  WreckVessel(GameObject* owner, const void* data) : ComponentBase(owner, data) { last = this; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IDebrisSpawner>(registry, this, clearing);
    RegisterInterface<IDamageEventService>(registry, this, clearing);
  }
  // IModuleProvider
  bool SlotAcceptsCategory(uint32_t, const ItemHandle&) const override { return accepts; }
  // The call is kept as one text, for example "3 Wreck", with " skip" or " retract" appended when
  // a flag is set. A test that expects exactly "3 Wreck" therefore also checks that both flags
  // were false. No module is made: the vessel's own handle is returned.
  GameObjectHandle ReplaceModule(uint32_t index, const ItemHandle& item, bool skipFitTest, bool retractFirst) override {
    replaced.push_back(std::to_string(index) + " " + item.GetName().Text() + (skipFitTest ? " skip" : "") +
                       (retractFirst ? " retract" : ""));
    return GetOwnerHandle();
  }
  // IDebrisSpawner
  void Spawn(const DebrisChunkSpawn& piece) override { pieces.push_back(piece); }
  bool IsReady() const override { return true; }
  // IDamageEventService
  void ReportInvolved(const oArray<GameObjectHandle>& involved) override { involvedCounts.push_back(involved.Count()); }
  void ReportObjectiveDestroyed(const GameObjectHandle& module) override { objectives.push_back(module); }

  // One answer for all slots and items. A test may change it between Make and the damage that
  // destroys the module.
  bool accepts = true;
  std::vector<std::string> replaced;
  std::vector<DebrisChunkSpawn> pieces;
  // One number per report, namely how many handles it carried; which handles they were is not
  // kept.
  std::vector<uint32_t> involvedCounts;
  std::vector<GameObjectHandle> objectives;
  static WreckVessel* last;
};
WreckVessel* WreckVessel::last = nullptr;

// The module record: the item named in its data, slot 3, the objective
// bit when the name ends in "Objective".
class HullPart final : public ComponentBase, public IModule {
 public:
  // The data is the item name passed to Make, read here as a null-terminated string.
  HullPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    std::string name = static_cast<const char*>(data);
    // "Objective" has 9 letters. "HullObjective" has 13, so the last 9 match and "Hull" is left to
    // look up. The strict comparison keeps at least one letter of item name after the suffix is
    // cut.
    objective_ = name.size() > 9 && name.substr(name.size() - 9) == "Objective";
    if (objective_) name = name.substr(0, name.size() - 9);
    // The database pointer must be set before the first module is constructed, because it is
    // dereferenced here.
    item_ = database->FindItem(name.c_str());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The ship is the parent of the module's object, so a module created without the vessel as its
  // parent would not lead to it.
  GameObjectHandle GetShip() const override { return GameObject::ParentHandleOf(GetOwnerHandle()); }
  // This fixed slot is the "3" in the expected "3 Wreck".
  int32_t GetSlotIndex() const override { return 3; }
  uint64_t SlotCategoryMask() const override {
    return objective_ ? DestructibleModuleComponent::kObjectiveCategory : 1;
  }
  // Static because the constructor receives just an owner and a data pointer, which here carries
  // the item name. SetUp points it at the current test's database.
  static IItemDatabase* database;

 private:
  ItemHandle item_;
  bool objective_ = false;
};
IItemDatabase* HullPart::database = nullptr;

// The fixture joins an item world, which supplies the database built from the pack, with live
// objects, which supply the vessel and module. Make builds a new pair on each call, so a test can
// run several cases without damage carrying over.
class DestructibleModuleTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  // The order matters: the pack is written before Build reads it, and the database is handed to
  // HullPart and registered before objects start.
  void SetUp() override {
    ItemWorld::SetUp();
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(items_test::Item("Hull", nullptr) +
                         DestructibleFittable("Hull", Destruction(100.0f, "Wreck", "Scrap", {"PieceA", "PieceB"})) +
                         items_test::Item("NoDebris", nullptr) +
                         DestructibleFittable("NoDebris", Destruction(50.0f, "Wreck", nullptr, {})) +
                         items_test::Item("Zero", nullptr) +
                         DestructibleFittable("Zero", Destruction(0.0f, nullptr, nullptr, {})) +
                         items_test::Item("Bare", nullptr) + items_test::Item("Wreck", nullptr) +
                         items_test::Item("Scrap", nullptr)));
    // A fatal failure inside Build only returns from Build. The macro checks for it and leaves
    // SetUp too, before the database is used.
    ASSERT_NO_FATAL_FAILURE(Build());
    HullPart::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  // Objects stop first, while the item world that their item handles came from still exists.
  void TearDown() override {
    StopObjects();
    ItemWorld::TearDown();
  }
  // The vessel comes first because the module is created as its child. The liveness check is an
  // EXPECT, since ASSERT cannot be used in a function that returns a value. The downcast holds
  // because the destructible component is what provides IDestructibleStatus on this object;
  // HullPart registers just IModule.
  DestructibleModuleComponent& Make(const char* item) {
    vessel_ = Live("WreckVessel", {{"WreckVessel", ""}});
    module_ = Live("HullPart", {{"HullPart", item}, {DestructibleModuleComponent::kClassName, ""}}, vessel_);
    EXPECT_TRUE(module_.IsLive());
    return *static_cast<DestructibleModuleComponent*>(module_.GetInterfacePlain<IDestructibleStatus>());
  }
  // The amount is split evenly over two damage kinds, so the expected losses come out right only
  // if the module adds the kinds together: a dose of 12 is 6 + 6.
  static DamageInfo Dose(float amount) {
    DamageInfo dose;
    dose.Amount(DamageKind::Kinetic) = amount * 0.5f;
    dose.Amount(DamageKind::Thermic) = amount * 0.5f;
    return dose;
  }

  // As fixture members these exist before SetUp runs and are destroyed after TearDown has stopped
  // the objects made from them.
  ComponentType<WreckVessel> vesselType_{"WreckVessel", 2};
  ComponentType<HullPart> moduleType_{"HullPart", 4};
  ComponentType<DestructibleModuleComponent> destructibleType_{DestructibleModuleComponent::kClassName, 4};
  GameObjectHandle vessel_, module_;
};

TEST_F(DestructibleModuleTest, TheDestructionRecordGivesTheHealthTheItemsAndThePieces) {
  DestructibleModuleComponent& module = Make("Hull");
  EXPECT_EQ(module.Health(), 100.0f);
  EXPECT_EQ(module.HealthFraction(), 1.0f);
  EXPECT_EQ(module.ReplacementItem().GetName(), oStringA("Wreck"));
  EXPECT_EQ(module.DebrisItem().GetName(), oStringA("Scrap"));
  // The size check must be fatal because the next line indexes the second name.
  ASSERT_EQ(module.DebrisNames().size(), 2u);
  EXPECT_STREQ(module.DebrisNames()[1], "PieceB");
  EXPECT_EQ(module.CapitalShipModuleId(), InterfaceIdFor<IDestroyedCapShipModule>());
}

TEST_F(DestructibleModuleTest, AddedDamageIsSentOnceItExceedsFivePercentOfTheHealthLeft) {
  struct Case {
    const char* name;
    std::vector<float> doses;
    float health, pending;
  };
  const Case cases[] = {
      {"exactly 5 %: kept", {5.0f}, 100.0f, 5.0f},
      {"the next dose sends it all", {5.0f, 0.25f}, 94.75f, 0.0f},
      {"small doses add up", {2.0f, 2.0f, 2.0f}, 94.0f, 0.0f},
      {"one large dose", {30.0f}, 70.0f, 0.0f},
  };
  // From 100 health the threshold is 5. A dose of 5 does not exceed it, so health still reads 100
  // with 5 pending; 0.25 more makes 5.25, which is taken whole and leaves 94.75. Doses of 2 wait
  // at 2 and 4, then go as 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestructibleModuleComponent& module = Make("Hull");
    for (float amount : c.doses) module.AddDose(Dose(amount), oSymbolTable::kInvalidSymbol);
    EXPECT_FLOAT_EQ(module.Health(), c.health);
    EXPECT_FLOAT_EQ(module.PendingDamage(), c.pending);
  }
}

TEST_F(DestructibleModuleTest, ADoseAtOnceReportsWhoWasInvolvedAndTakesItsWholeAmount) {
  DestructibleModuleComponent& module = Make("Hull");
  DamageInfo dose = Dose(12.0f);
  dose.AddInvolved(vessel_);
  HitRecord hit;
  module.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol, hit);
  EXPECT_FLOAT_EQ(module.Health(), 88.0f);
  // Comparing the whole list checks both that there was a single report and that it carried one
  // handle.
  EXPECT_EQ(WreckVessel::last->involvedCounts, std::vector<uint32_t>{1u});
}

TEST_F(DestructibleModuleTest, TheDestructionReplacesTheModuleThrowsItsPiecesAndReportsObjectives) {
  struct Case {
    const char* item;
    bool accepts;
    const char* replaced;  // null: no replacement
    size_t pieces;
    size_t objectives;
  };
  const Case cases[] = {
      {"Hull", true, "3 Wreck", 2, 0},
      {"HullObjective", true, "3 Wreck", 2, 1},
      {"Hull", false, nullptr, 2, 0},       // the slot does not take the wreck: debris still
      {"NoDebris", true, "3 Wreck", 0, 0},  // no debris item: the replacement still
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.accepts ? "" : ", refused"));
    DestructibleModuleComponent& module = Make(c.item);
    // Taken after Make, since Make has just replaced the vessel that last points to.
    WreckVessel& vessel = *WreckVessel::last;
    vessel.accepts = c.accepts;
    // The damage overshoots by 5, for example 105 against a health of 100, so the exact 0 expected
    // next shows that health stops there and does not reach -5.
    module.ApplyDamage(module.MaxHealth() + 5.0f);
    EXPECT_EQ(module.Health(), 0.0f);
    EXPECT_TRUE(module.IsDestroyed());
    EXPECT_EQ(vessel.replaced,
              c.replaced != nullptr ? std::vector<std::string>{c.replaced} : std::vector<std::string>{});
    ASSERT_EQ(vessel.pieces.size(), c.pieces);
    if (c.pieces > 0) {
      EXPECT_EQ(vessel.pieces[0].kind, oSymbol(oStringA("PieceA")));
      EXPECT_EQ(vessel.pieces[0].item.GetName(), oStringA("Scrap"));
      // Thrown up out of the module within the [-3, 3] box around (0, 3, 0).
      EXPECT_GE(vessel.pieces[0].position.y(), 0.0f);
      EXPECT_LE(vessel.pieces[0].position.y(), 6.0f);
    }
    EXPECT_EQ(vessel.objectives.size(), c.objectives);
    // Later damage changes nothing.
    module.ApplyDamage(10.0f);
    // A dose of 10 would pass the batching threshold by itself, so it is the destroyed state that
    // must stop it. The unchanged piece count shows that the debris was not thrown a second time.
    module.AddDose(Dose(10.0f), oSymbolTable::kInvalidSymbol);
    EXPECT_EQ(module.Health(), 0.0f);
    EXPECT_EQ(vessel.pieces.size(), c.pieces);
  }
}

TEST_F(DestructibleModuleTest, AModuleWithoutAHealthToLoseIgnoresDamageAndReadsNoFraction) {
  // "Bare" has no fitting record at all, while "Zero" has one whose health is 0. Both must behave
  // alike.
  for (const char* item : {"Bare", "Zero"}) {
    SCOPED_TRACE(item);
    DestructibleModuleComponent& module = Make(item);
    EXPECT_EQ(module.Health(), 0.0f);
    EXPECT_EQ(module.HealthFraction(), 0.0f);  // not 0 / 0
    module.ApplyDamage(5.0f);
    module.AddDose(Dose(5.0f), oSymbolTable::kInvalidSymbol);
    EXPECT_EQ(module.Health(), 0.0f);
    // The refused dose must not be left waiting in the batch either.
    EXPECT_EQ(module.PendingDamage(), 0.0f);
    EXPECT_TRUE(WreckVessel::last->pieces.empty());
  }
}

TEST_F(DestructibleModuleTest, APeersDamageMustBeAFiniteAmountNotBelowZero) {
  DestructibleModuleComponent& module = Make("Hull");
  struct Case {
    float amount;
    bool taken;
  };
  // NaN compares false with every number, so a check for below zero alone would let it through,
  // and health would then stay NaN. An amount of -20 would raise health to 120.
  const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), false},
                        {std::numeric_limits<float>::infinity(), false},
                        {-20.0f, false},
                        {0.0f, true},
                        {10.0f, true}};
  // One module serves all cases, so the expected health is carried along: it stays at 100 through
  // the refused amounts and the zero, then drops to 90.
  float health = module.Health();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    // Zero counts as taken although health does not move: the result tells whether the amount was
    // acceptable, not whether it changed anything.
    EXPECT_EQ(module.TakePeerDamage(c.amount), c.taken);
    if (c.taken) health -= c.amount;
    EXPECT_EQ(module.Health(), health);
  }
}

}  // namespace
