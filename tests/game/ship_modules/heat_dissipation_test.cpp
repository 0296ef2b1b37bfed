// Heat dissipation and module signatures over real item data: the rate
// and the four visual values by heat level, switch and button-up mode, the
// drained weapons channel, what one pass takes, the signature's share of
// the full rate, the radiator toggle; the module signature while on and
// off.
#include "game/ship_modules/heat_dissipation_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_services.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace heat_dissipation_test {

// The distributor's weapons channel.
class Distributor final : public IPowerDistributor {
 public:
  bool CanPay(int32_t, float) const override { return false; }
  float GetShare(int32_t) const override { return 0.0f; }
  // Channels other than 0 read as full, so a component that asked for the wrong one would see no
  // drain.
  float ChargeFraction(int32_t channel) const override { return channel == 0 ? weaponsCharge : 1.0f; }
  float weaponsCharge = 1.0f;
};

// The ship: its heat level, control block, drive, power plant with a
// distributor and its signature; each keeps what the modules hand it.
class Ship final : public ComponentBase,
                   public ShipHeatState,
                   public ShipHeatControl,
                   public IShipControl,
                   public IDriveState,
                   public IPowerPlant,
                   public ISignature {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IDriveState>(registry, this, clearing);
    RegisterInterface<IPowerPlant>(registry, this, clearing);
    RegisterInterface<ISignature>(registry, this, clearing);
  }
  // Heat and heat level are the same number here because the capacity is fixed at 1.
  float GetHeat() const override { return level; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 1.0f; }
  // Added heat is ignored, so the level stays exactly where a test puts it.
  void AddHeat(float, const char*) override {}
  // The ship keeps plain pointers and owns none of them. Duplicates are kept as well, so comparing
  // the list with a single entry also shows that a module joined once.
  bool AddAbsorber(IHeatAbsorber* absorber) override {
    absorbers.push_back(absorber);
    return true;
  }
  // Erases each matching entry and reports success even if there was none.
  bool RemoveAbsorber(IHeatAbsorber* absorber) override {
    std::erase(absorbers, absorber);
    return true;
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  int32_t GetState() const override { return driveState; }
  IPowerDistributor* GetDistributor() override { return &distributor; }
  int32_t GetChannelId(const char*) const override { return -1; }
  GameObjectHandle GetDistributorModule() const override { return distributorModule; }
  float GetChannel0() const override { return 0.0f; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel1() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource* source) override { providers.push_back(source); }
  void RemoveProvider(ISignatureSource* source) override { std::erase(providers, source); }

  float level = 0.0f;
  // 2 is a state in which button-up mode takes effect. The case table uses 4 and 8 as states that
  // override it and 9 as one just past them.
  int32_t driveState = 2;
  Distributor distributor;
  // Empty by default, and an empty handle is not live, so a drained channel has no effect until a
  // test puts a live object here.
  GameObjectHandle distributorModule;
  std::vector<IHeatAbsorber*> absorbers;
  std::vector<ISignatureSource*> providers;
};

// The module's item, power state and parameters.
class Parts final : public ComponentBase, public IModule, public IModulePowerState {
 public:
  // Looks the item up by the name passed as data, so the static database pointer has to be set
  // before a module is created.
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    // The table is a member of this component, so the registered pointer is valid no longer than
    // the module itself.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  int32_t State() const override { return on ? kOn : kOff; }
  void SetSwitch(bool value) override { on = value; }
  void Hold() override {}
  // Counts the calls and returns the new state. SetSwitch and direct writes to `on` leave the
  // count alone, so it reflects toggles requested through the interface.
  bool ToggleSwitch() override {
    ++toggles;
    return on = !on;
  }

  static IItemDatabase* database;
  GenericParamTable params;
  bool on = true;
  int toggles = 0;

 private:
  ItemHandle item_;
};
IItemDatabase* Parts::database = nullptr;

// A module slot's view of the ship's table, as the module component gives
// it: names under the slot's prefix "HeatRadiator_"; what is released is
// kept.
class SlotView final : public ComponentBase, public IModuleParams {
 public:
  SlotView(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleParams>(registry, this, clearing);
  }
  // The module asks by bare name and the ship's table is searched by the prefixed one:
  // "ActiveDissipation" becomes "HeatRadiator_ActiveDissipation". The temporary string lives until
  // the call returns, so handing over its c_str() is valid.
  ParamValueRef GetOrCreate(const char* name, const ParamKind& kind) override {
    return shipTable->GetOrCreate(("HeatRadiator_" + std::string(name)).c_str(), kind);
  }
  bool Set(const char* name, const ParamValueRef& value) override {
    return shipTable->Set(("HeatRadiator_" + std::string(name)).c_str(), value);
  }
  // Records the bare name, without the prefix, and leaves the ship's table as it is.
  void Release(const char* name) override { released.push_back(name); }

  // Not owned. It is used without a null check, so a test that lists "SlotView" has to point it at
  // a table before creating the module.
  static GenericParamTable* shipTable;
  static std::vector<std::string> released;
};
GenericParamTable* SlotView::shipTable = nullptr;
std::vector<std::string> SlotView::released;

class HeatDissipationTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the parameters' names
    using namespace ModuleItemLayout;
    // Signature floor 2, rates 1 and 9, signature factor 5, (unread),
    // passive level 0.4, full level 0.8.
    const std::string dissipation =
        "<Block><F32>2</F32><F32>1</F32><F32>9</F32><F32>5</F32><F32>0</F32><F32>0.4</F32><F32>0.8</F32></Block>";
    // The two values come back as signature channels 0 and 1 while the module is on, and as the
    // full values in channels 3 and 4 in either state.
    const std::string signature = "<Block><F32>3</F32><F32>7</F32></Block>";
    // Each item carries the one block its component reads; "Plain" has none and serves the case
    // without a record.
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(items_test::Item("Radiators", nullptr) +
                               module_items_test::Fittable("Radiators", {{kHeatDissipationBlock, dissipation}}) +
                               items_test::Item("Beacon", nullptr) +
                               module_items_test::Fittable("Beacon", {{kSignatureRecord, signature}}) +
                               items_test::Item("Plain", nullptr) + module_items_test::Fittable("Plain", {})));
    ASSERT_NO_FATAL_FAILURE(Build());
    Parts::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  void TearDown() override {
    StopObjects();
    ItemWorld::TearDown();
    // Comes last, mirroring the Acquire at the start of SetUp: the parameter tables belong to
    // objects that have to be gone before the names they use are released.
    oSymbolTable::ReleaseGlobal();
  }
  // Makes a new ship and a module under it, and repoints ship_, module_ and the two raw pointers
  // at them. It returns void because a fatal assertion can't be used in a function that returns a
  // value, which is why Radiators() calls it instead of asserting itself. A second call in one
  // test leaves earlier pointers aimed at the previous objects.
  void MakeModule(const char* item, const char* component) {
    ship_ = Live("Ship", {{"Ship", ""}});
    shipParts_ = static_cast<Ship*>(ship_.GetInterfacePlain<IShipControl>());
    module_ = Live("Module", {{"Parts", item}, {component, ""}}, ship_);
    ASSERT_TRUE(module_.IsLive());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
  }
  HeatDissipationComponent* Radiators() {
    MakeModule("Radiators", HeatDissipationComponent::kClassName);
    return static_cast<HeatDissipationComponent*>(module_.GetInterfacePlain<IHeatAbsorber>());
  }
  // Inserts the name if it is missing, so this can't show that a parameter is absent; the slot
  // test uses Get() for that.
  float Param(const char* name) { return *parts_->params.GetOrInsertFloat(name); }

  GameObjectHandle ship_, module_;
  Ship* shipParts_ = nullptr;
  Parts* parts_ = nullptr;
  ComponentType<Ship> shipType_{"Ship", 8};
  ComponentType<Parts> partsType_{"Parts", 8};
  ComponentType<HeatDissipationComponent> dissipationType_{HeatDissipationComponent::kClassName, 8};
  ComponentType<ModuleSignatureComponent> signatureType_{ModuleSignatureComponent::kClassName, 8};
  ComponentType<SlotView> slotViewType_{"SlotView", 8};
};

// The rate and the four parameters after one pass, by heat level, switch,
// button-up mode and the drive's state.
TEST_F(HeatDissipationTest, TheRateGrowsWithTheSquareOfTheLevelWhileOn) {
  // The expected rate fits low + (high - low) × t², with t running from 0 at the passive level 0.4
  // to 1 at the full level 0.8. At 0.6, t is 0.5, the active value is 0.25 and the rate is 1 + 8 ×
  // 0.25 = 3. Switched off, the rate stays at the low 1; buttoned up, it drops to 0.
  struct Case {
    const char* what;
    float level;
    bool on, buttonUp;
    // Button-up mode zeroes everything in states 2 and 9 but is overridden in 4 and 8, where the
    // row repeats the figures of "half way to full".
    int32_t drive;
    // The other three values are linear and clamped to 0..1. Passive is level / 0.4, visual
    // passive is level / 0.8, and visual active is (level - 0.4) / 0.6, which reaches 1 only at
    // level 1. At 0.6 they are 1, 0.75 and 1/3. Switching off zeroes the two active values and
    // leaves the passive ones.
    float rate, active, passive, visualActive, visualPassive;
  } cases[] = {
      {"cold", 0.0f, true, false, 2, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"half the passive level", 0.2f, true, false, 2, 1.0f, 0.0f, 0.5f, 0.0f, 0.25f},
      {"at the passive level", 0.4f, true, false, 2, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f},
      {"half way to full", 0.6f, true, false, 2, 3.0f, 0.25f, 1.0f, 1.0f / 3.0f, 0.75f},
      {"full", 0.8f, true, false, 2, 9.0f, 1.0f, 1.0f, 2.0f / 3.0f, 1.0f},
      {"beyond full", 1.2f, true, false, 2, 9.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {"off", 0.6f, false, false, 2, 1.0f, 0.0f, 1.0f, 0.0f, 0.75f},
      {"buttoned up", 0.6f, true, true, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"buttoned up in the drive sequence", 0.6f, true, true, 4, 3.0f, 0.25f, 1.0f, 1.0f / 3.0f, 0.75f},
      {"buttoned up at the sequence's end", 0.6f, true, true, 8, 3.0f, 0.25f, 1.0f, 1.0f / 3.0f, 0.75f},
      {"buttoned up past the sequence", 0.6f, true, true, 9, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  HeatDissipationComponent* d = Radiators();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->HasBlock());
  // The component joined the ship's heat model by itself while going live; nothing in the test
  // added it.
  EXPECT_EQ(shipParts_->absorbers, std::vector<IHeatAbsorber*>{d});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The inputs are changed directly and no pass is run in between, because the component reads
    // them afresh in each call.
    shipParts_->level = c.level;
    parts_->on = c.on;
    shipParts_->buttonUpHeld = c.buttonUp;
    shipParts_->driveState = c.drive;
    EXPECT_NEAR(d->CurrentCapacity(), c.rate, 1e-5f);
    // `taken` adds up over the calls of one pass. Clearing it by hand begins a new pass; otherwise
    // the earlier cases would have used up the later ones' allowance.
    d->taken = 0.0f;
    // This call also writes the four parameters, so it has to come before they are read. The 100
    // offered is far above the highest rate of 9, so the rate is the limit and not the supply.
    d->AbsorbHeat(100.0f, 1.0f);
    EXPECT_NEAR(Param("ActiveDissipation"), c.active, 1e-5f);
    EXPECT_NEAR(Param("PassiveDissipation"), c.passive, 1e-5f);
    EXPECT_NEAR(Param("VisualActiveDissipation"), c.visualActive, 1e-5f);
    EXPECT_NEAR(Param("VisualPassiveDissipation"), c.visualPassive, 1e-5f);
  }
  // The full rate from the item, whatever the present state: the last case left the current rate
  // at 0.
  EXPECT_EQ(d->Capacity(), 9.0f);
}

// A drained weapons channel drives the active visual to full, but only
// while the distributor's module is live; the rate is not touched.
TEST_F(HeatDissipationTest, ADrainedWeaponsChannelDrivesTheActiveVisual) {
  HeatDissipationComponent* d = Radiators();
  // At level 0 heat adds nothing to the active visual, so what shows below comes from the channel
  // alone.
  shipParts_->level = 0.0f;
  // The values fit 1 - charge / 0.625, held at 0 from there up: a charge of 0.5 gives 1 - 0.8 =
  // 0.2. The first row has the same empty channel as the second but no live distributor module,
  // and stays at 0.
  const struct {
    bool live;
    float charge, visualActive;
  } cases[] = {{false, 0.0f, 0.0f}, {true, 0.0f, 1.0f}, {true, 0.5f, 0.2f}, {true, 0.625f, 0.0f}, {true, 1.0f, 0.0f}};
  for (const auto& c : cases) {
    // Only whether the handle is live matters here, so the radiator module itself serves as the
    // distributor's module.
    shipParts_->distributorModule = c.live ? module_ : GameObjectHandle();
    shipParts_->distributor.weaponsCharge = c.charge;
    HeatDissipationComponent::Outputs out;
    EXPECT_EQ(d->DissipationRate(false, &out), 1.0f);
    EXPECT_NEAR(out.visualActive, c.visualActive, 1e-5f) << c.live << " " << c.charge;
  }
}

// One pass takes what is still open of rate × dt and hands back the rest;
// the signature follows the share of the full rate used, never below the
// floor; a pass of no time keeps the share of the last.
TEST_F(HeatDissipationTest, APassTakesWhatIsOpenAndTheSignatureFollowsTheShareUsed) {
  HeatDissipationComponent* d = Radiators();
  ASSERT_EQ(shipParts_->providers.size(), 1u);
  const ISignatureSource* signature = shipParts_->providers[0];
  // Read before any heat has been absorbed, so the full value does not depend on use.
  EXPECT_EQ(signature->GetChannel3(), 5.0f) << "the full value is the factor";
  shipParts_->level = 0.6f;  // rate 3 of 9
  // 3 per second over 2 seconds allows 6, so 4 of the 10 come back.
  EXPECT_FLOAT_EQ(d->AbsorbHeat(10.0f, 2.0f), 4.0f) << "6 of 10 taken";
  EXPECT_FLOAT_EQ(d->taken, 6.0f);
  EXPECT_FLOAT_EQ(d->rateFraction, 1.0f / 3.0f);
  // 5 × 3/9, which is above the floor of 5 × 2/9.
  EXPECT_FLOAT_EQ(signature->GetChannel0(), 5.0f / 3.0f);
  // The 6 allowed are already in `taken`, so the whole 1 is returned.
  EXPECT_FLOAT_EQ(d->AbsorbHeat(1.0f, 2.0f), 1.0f) << "nothing open in the same pass";
  d->taken = 0.0f;
  EXPECT_FLOAT_EQ(d->AbsorbHeat(2.5f, 2.0f), 0.0f) << "less than it could take";
  EXPECT_FLOAT_EQ(d->taken, 2.5f);
  shipParts_->level = 0.0f;
  d->taken = 0.0f;
  d->AbsorbHeat(100.0f, 1.0f);
  // The rate of 1 would be a share of 1/9, below the floor of 2, so the signature is 5 × 2/9 and
  // not 5 × 1/9.
  EXPECT_FLOAT_EQ(signature->GetChannel0(), 5.0f * 2.0f / 9.0f) << "the floor: 2 of 9";
  shipParts_->level = 0.8f;
  // `taken` still holds the 1 from the call before, as it is not cleared here. Up to 8 more are
  // open, and the total reaches 9, the whole of the full rate.
  d->AbsorbHeat(100.0f, 1.0f);
  // With no time passed the full amount is 9 × 0, which leaves nothing to divide by.
  d->AbsorbHeat(100.0f, 0.0f);
  EXPECT_FLOAT_EQ(d->rateFraction, 1.0f) << "kept through a pass of no time";
  EXPECT_FLOAT_EQ(signature->GetChannel0(), 5.0f);
  for (float other :
       {signature->GetChannel1(), signature->GetChannel2(), signature->GetChannel4(), signature->GetChannel5()}) {
    EXPECT_EQ(other, 0.0f);
  }
}

// Every update that finds the pilot's radiator toggle set toggles the
// switch; the component leaves the ship's heat model and signature when it
// goes.
TEST_F(HeatDissipationTest, TheRadiatorToggleTogglesTheSwitchInEveryUpdate) {
  // The returned pointer isn't needed; the call is made for ship_, module_ and the raw pointers it
  // sets.
  Radiators();
  const float dt = 0.1f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(parts_->toggles, 0);
  // Set once and not cleared by the test. Two updates giving two toggles shows that the component
  // doesn't reset the flag either.
  shipParts_->heatRadiatorToggle = true;
  gFrameUpdateHub.Run(&dt);
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(parts_->toggles, 2);
  // An even number of toggles brings the switch back to where it started.
  EXPECT_TRUE(parts_->on);
  module_.KillObject(0);
  // Leaving takes effect during a later pass, not in KillObject. The loop waits on the absorbers,
  // and the signature has to be gone by the same pass. The ship stays alive, so shipParts_ can
  // still be read.
  for (int i = 0; i < 4 && !shipParts_->absorbers.empty(); ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(shipParts_->absorbers.empty());
  EXPECT_TRUE(shipParts_->providers.empty());
}

// In a rack's slot the four values are the ship's, under the slot's prefix
// (what the ship's heat glow follows), not the module's own; they are let
// go when the module goes.
TEST_F(HeatDissipationTest, InASlotTheValuesAreTheShipsUnderTheSlotsPrefix) {
  GenericParamTable shipTable;
  // Set before the module exists, since SlotView goes through this pointer as soon as it is asked
  // for a value.
  SlotView::shipTable = &shipTable;
  SlotView::released.clear();
  // Built by hand because MakeModule() has no place for the extra SlotView component.
  ship_ = Live("Ship", {{"Ship", ""}});
  shipParts_ = static_cast<Ship*>(ship_.GetInterfacePlain<IShipControl>());
  module_ =
      Live("Module", {{"Parts", "Radiators"}, {"SlotView", ""}, {HeatDissipationComponent::kClassName, ""}}, ship_);
  ASSERT_TRUE(module_.IsLive());
  parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
  auto* d = static_cast<HeatDissipationComponent*>(module_.GetInterfacePlain<IHeatAbsorber>());
  ASSERT_NE(d, nullptr);
  // The same state as the "half way to full" row above, so the same four figures are expected, now
  // in the ship's table.
  shipParts_->level = 0.6f;
  d->AbsorbHeat(100.0f, 1.0f);
  const struct {
    const char* name;
    float value;
  } cases[] = {{"HeatRadiator_ActiveDissipation", 0.25f},
               {"HeatRadiator_PassiveDissipation", 1.0f},
               {"HeatRadiator_VisualActiveDissipation", 1.0f / 3.0f},
               {"HeatRadiator_VisualPassiveDissipation", 0.75f}};
  for (const auto& c : cases) {
    const float* value = PayloadOf<ParamFloat>(shipTable.Get(c.name).Get());
    ASSERT_NE(value, nullptr) << c.name;
    EXPECT_NEAR(*value, c.value, 1e-5f) << c.name;
  }
  // Get() doesn't create what it doesn't find; Param() would insert the name and defeat the check.
  EXPECT_EQ(parts_->params.Get("VisualPassiveDissipation").Get(), nullptr) << "not the module's own";
  module_.KillObject(0);
  // Waits until the handle no longer resolves, so the module is gone before the local table it
  // writes to leaves scope; TearDown stops the objects only after that.
  for (int i = 0; i < 10 && GameObject::FromHandle(module_) != nullptr; ++i) system_->RunPass(0.016f);
  // Still readable after the module has gone because the list is static. The comparison covers the
  // order of release as well as the names.
  EXPECT_EQ(SlotView::released, (std::vector<std::string>{"ActiveDissipation", "PassiveDissipation",
                                                          "VisualActiveDissipation", "VisualPassiveDissipation"}));
  // The table is local to this test, so the static pointer must not outlive it.
  SlotView::shipTable = nullptr;
}

// The module signature counts the record's values while the module is on;
// the full values count always; no record, no signature.
TEST_F(HeatDissipationTest, AModuleSignatureCountsWhileTheModuleIsOn) {
  MakeModule("Beacon", ModuleSignatureComponent::kClassName);
  ASSERT_EQ(shipParts_->providers.size(), 1u);
  const ISignatureSource* s = shipParts_->providers[0];
  // Channels 0 to 2 are the values counted now, and 3 to 5 are the matching full values, which are
  // the same in both rows.
  const struct {
    bool on;
    float values[6];
  } cases[] = {{true, {3, 7, 0, 3, 7, 0}}, {false, {0, 0, 0, 3, 7, 0}}};
  for (const auto& c : cases) {
    // No pass is needed after the change, because the signature looks at the power state when a
    // channel is read.
    parts_->on = c.on;
    const float got[6] = {s->GetChannel0(), s->GetChannel1(), s->GetChannel2(),
                          s->GetChannel3(), s->GetChannel4(), s->GetChannel5()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.values[i]) << c.on << " " << i;
  }
  // This builds a second ship, so shipParts_ and its provider list are new ones. Without a record
  // the component still registers as a provider, and its channels read 0.
  MakeModule("Plain", ModuleSignatureComponent::kClassName);
  const ISignatureSource* none = shipParts_->providers[0];
  EXPECT_EQ(none->GetChannel0() + none->GetChannel3() + none->GetChannel4(), 0.0f);
}

}  // namespace heat_dissipation_test
