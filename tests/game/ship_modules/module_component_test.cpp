/*
 * Exercises ModuleComponent inside live game objects rather than on its own. The fixture creates a
 * ship whose Rack component provides interfaces for its modules and notes calls made to it, then
 * creates modules under that ship; Ship() has to run before Module(), which passes ship_ on. A
 * module gets its ship and slot through Init and only then goes live. Going live and dying take
 * world passes, so the tests wait for their effects before they compare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/ship_modules/module_component.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The ship's rack: slot 1 is "Gun1" (a hardpoint slot), other slots have
// no name; records what modules ask of it. The ship's parameter table and
// module registry come with it.
class Rack final : public ComponentBase, public IModuleProvider, public IShipMass, public IModuleRegistry {
 public:
  Rack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IShipMass>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
    RegisterInterface<IModuleRegistry>(registry, this, clearing);
  }
  std::shared_ptr<IModuleRecord> RecordFor(const GameObjectHandle& module) override {
    auto record = std::make_shared<IModuleRecord>();
    // Only a weak reference stays here, so the rack does not keep the record alive and its expiry
    // shows that the module let go.
    records.push_back({module, record});
    return record;
  }
  GenericParamTable params;
  std::vector<std::pair<GameObjectHandle, std::weak_ptr<IModuleRecord>>> records;
  uint32_t SlotCount() const override { return 4; }
  // Slot 1 carries bit 6 and the others bit 4, which lets the tests get both answers of
  // IsSwitchableCategory: true for slot 1, false for slot 2.
  uint64_t SlotCategoryMask(uint32_t index) const override { return index == 1 ? 1u << 6 : 1u << 4; }
  oStringA SlotName(uint32_t index) const override {
    ++nameAsks;
    return oStringA(index == 1 ? "Gun1" : "");
  }
  void SetSlotModule(uint32_t index, const GameObjectHandle&) override {
    calls.push_back("set " + std::to_string(index));
  }
  void DetachModule(const GameObjectHandle&) override { calls.push_back("detach"); }
  void MarkModulesChanged() override { calls.push_back("changed"); }
  float GetMass(int32_t) const override { return 0.0f; }
  MassTicketRef AddMassEntry(float mass, int32_t mask) override {
    // The mass is cut to a whole number for the log, so 0.5 would read as "mass 0"; such an entry
    // would break the exact call lists expected below.
    calls.push_back("mass " + std::to_string(static_cast<int>(mass)) + " " + std::to_string(mask));
    return MassTicketRef();
  }
  bool RemoveMassEntry(int32_t) override { return true; }
  // Static, so the log can be read without a Rack at hand and outlives each ship; SetUp has to
  // clear it or one test would see the calls of the one before.
  static std::vector<std::string> calls;
  mutable int nameAsks = 0;
};
std::vector<std::string> Rack::calls;

class ModuleComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the parameter names
    Rack::calls.clear();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    // Comes last, so the symbol table from SetUp is still there while the world with its
    // parameters is torn down.
    oSymbolTable::ReleaseGlobal();
  }
  GameObjectHandle Live(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  GameObjectHandle Ship() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Rack"));
    ship_ = Live(Create(*prototypes_.back()));
    return ship_;
  }
  // A module in the slot, with the definition's switch flag.
  GameObjectHandle Module(int32_t slot, uint32_t switchFlag = 0) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Module"));
    const ModuleComponent::Definition definition{switchFlag, 0};
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ModuleComponent::kClassKey, &definition, sizeof definition));
    const GameObjectHandle module = Create(*prototypes_.back(), ship_);
    // Init comes before going live because that step already reports to the ship's rack.
    if (IModule* m = module.GetInterfacePlain<IModule>()) m->Init(ship_, slot, ItemHandle());
    return Live(module);
  }
  static IModule* Of(const GameObjectHandle& module) { return module.GetInterfacePlain<IModule>(); }

  GameObjectHandle ship_;
  ComponentType<Rack> rackType_{"Rack", 2};
  ComponentType<ModuleComponent> moduleType_{ModuleComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                             ModuleComponent::kClassKey};
};

TEST_F(ModuleComponentTest, AModuleKnowsItsShipSlotAndQualifiedNames) {
  Ship();
  const GameObjectHandle gun = Module(1, 1);
  IModule* m = Of(gun);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetShip(), ship_);
  EXPECT_EQ(m->GetSlotIndex(), 1);
  EXPECT_STREQ(m->GetSlotName().Text(), "Gun1");
  EXPECT_STREQ(m->QualifyName("KinematicRigPostfix").Text(), "Gun1_KinematicRigPostfix");
  EXPECT_TRUE(m->IsSwitchableCategory());  // hardpoint
  EXPECT_TRUE(m->IsItemDataReady());       // no item: nothing to wait for
  EXPECT_TRUE(m->GetSwitchFlag());
  // An attacker may shoot at the module while its switch flag is set.
  const ITargetableModule* target = gun.GetInterfacePlain<ITargetableModule>();
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->IsTargetable());
  // The toggle returns the new state, not the old one: the flag starts at 1, so the first call
  // gives false and the second true.
  EXPECT_FALSE(m->ToggleSwitchFlag());
  EXPECT_FALSE(target->IsTargetable());
  EXPECT_TRUE(m->ToggleSwitchFlag());
  // The value needs 33 bits, so a 32-bit field would lose its top digit.
  m->SetUserValue(0x123456789ull);
  EXPECT_EQ(m->GetUserValue(), 0x123456789ull);
  // Going live told the rack; the authority never fills its own slot, and
  // a module of no mass adds none.
  EXPECT_EQ(Rack::calls, (std::vector<std::string>{"changed"}));
}

TEST_F(ModuleComponentTest, AnEmptySlotNameIsAskedForAgainAndTheSlotIsDetachedOnShutdown) {
  Ship();
  const GameObjectHandle armour = Module(2);
  IModule* m = Of(armour);
  auto* rack = static_cast<Rack*>(ship_.GetInterfacePlain<IModuleProvider>());
  // Taken as a baseline, since the rack may already have been asked for names while the module
  // went live.
  const int asked = rack->nameAsks;
  EXPECT_STREQ(m->GetSlotName().Text(), "");
  EXPECT_STREQ(m->GetSlotName().Text(), "");
  EXPECT_EQ(rack->nameAsks, asked + 2);
  EXPECT_FALSE(m->IsSwitchableCategory());  // armour
  GameObject::FromHandle(armour)->Kill(0);
  // The shutdown runs in later passes, so wait for the second entry before comparing.
  PassUntil([&] { return Rack::calls.size() == 2; });
  EXPECT_EQ(Rack::calls, (std::vector<std::string>{"changed", "detach"}));
}

TEST_F(ModuleComponentTest, TheModulesParametersAreTheShipsUnderTheSlotsName) {
  Ship();
  const GameObjectHandle gun = Module(1);
  auto* params = gun.GetInterfacePlain<IModuleParams>();
  ASSERT_NE(params, nullptr);
  GenericParamTable& ship = static_cast<Rack*>(ship_.GetInterfacePlain<IModuleProvider>())->params;

  ParamValueRef postfix = params->GetOrCreate("KinematicRigPostfix", ParamText::Kind());
  ASSERT_TRUE(postfix);
  // Compares addresses: the module's short name leads to the very same value object in the ship's
  // table, not to a copy.
  EXPECT_EQ(ship.Get("Gun1_KinematicRigPostfix").Get(), postfix.Get());
  EXPECT_FALSE(ship.Get("KinematicRigPostfix"));
  EXPECT_TRUE(params->Set("Heat", ParamValueRef(new TypedParamValue<ParamFloat>(2.5f))));
  ASSERT_TRUE(ship.Get("gun1_heat"));
  EXPECT_STREQ(ship.Get("Gun1_Heat")->ToText().Text(), "2.500000");

  // Each GetOrCreate takes a reference (names ignore case); the last
  // release removes the entry. A name never taken is not released.
  EXPECT_TRUE(params->GetOrCreate("kinematicrigpostfix", ParamText::Kind()));
  // Two references are held by now, from the first GetOrCreate and the lower-case one; this
  // release leaves one, so the entry stays.
  params->Release("KinematicRigPostfix");
  EXPECT_TRUE(ship.Get("Gun1_KinematicRigPostfix"));
  params->Release("KINEMATICRIGPOSTFIX");
  EXPECT_FALSE(ship.Get("Gun1_KinematicRigPostfix"));
  params->Release("Heat");
  EXPECT_TRUE(ship.Get("Gun1_Heat"));
}

TEST_F(ModuleComponentTest, AModuleLinksToItsShipAndHoldsItsRegistryRecordWhileItLives) {
  Ship();
  const GameObjectHandle gun = Module(1);
  auto* link = gun.GetInterfacePlain<IShipLink>();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetShip(), ship_);
  auto* rack = static_cast<Rack*>(ship_.GetInterfacePlain<IModuleProvider>());
  ASSERT_EQ(rack->records.size(), 1u);
  EXPECT_EQ(rack->records[0].first, gun);
  EXPECT_FALSE(rack->records[0].second.expired());
  GameObject::FromHandle(gun)->Kill(0);
  // Only the module is killed, so the ship's rack can still be read while the passes shut the
  // module down.
  PassUntil([&] { return rack->records[0].second.expired(); });
  EXPECT_TRUE(rack->records[0].second.expired());
}

}  // namespace
