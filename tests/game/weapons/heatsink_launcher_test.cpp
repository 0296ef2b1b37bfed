/*
 * Puts a heat sink launcher on a small ship and steps it by hand, checking the heat it absorbs,
 * the messages it posts, the energy it spends and feeds back, and the canisters it asks for. The
 * fixture writes an item pack, builds the object system, then makes a ship and a module that is
 * its child. Tests set the trigger and charge on the module's parts, call the launcher's Update()
 * with a time step, and read what the ship, the parts and the spawner recorded. The item database
 * must be handed to Parts before the module is made, because its constructor looks its items up
 * there.
 */
#include "game/weapons/heatsink_launcher.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/weapons/ammo_store.h"
#include "tests/game/weapons/weapon_items.h"

namespace heatsink_launcher_test {

using namespace weapon_items_test;
using namespace ModuleItemLayout;
using namespace WeaponLayout;

// The ship: its messages, heat model, power plant and distributor.
class Ship final : public ComponentBase,
                   public IShipMessages,
                   public ShipHeatControl,
                   public IPowerPlant,
                   public IPowerDistributor {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    // IPowerDistributor is not registered here: it is reached through GetDistributor() on the
    // power plant, which returns this same component.
    RegisterInterface<IPowerPlant>(registry, this, clearing);
  }
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  void AddHeat(float, const char*) override {}
  bool AddAbsorber(IHeatAbsorber* absorber) override {
    absorbers.push_back(absorber);
    return true;
  }
  bool RemoveAbsorber(IHeatAbsorber* absorber) override {
    // Removes each entry equal to the pointer, so an absorber added twice would be gone after one
    // call. Removing one that was never added changes nothing and still returns true.
    std::erase(absorbers, absorber);
    return true;
  }
  IPowerDistributor* GetDistributor() override { return this; }
  // Each name maps to channel 0, the one channel AddCharge() counts, so charge given to a channel
  // looked up here ends up in fedBack.
  int32_t GetChannelId(const char*) const override { return 0; }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  void AddCharge(int32_t channel, float amount) override {
    if (channel == 0) fedBack += amount;
  }

  std::vector<std::string> posted;
  std::vector<IHeatAbsorber*> absorbers;
  float fedBack = 0.0f;
};

// The launcher module's item, hardpoint state and power.
class Parts final : public ComponentBase,
                    public IModule,
                    public IHardpoint,
                    public IModuleActivation,
                    public IAmmoConsumer,
                    public IModulePowerState,
                    public IPowerConsumer {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The database pointer is read at construction without a null check, so Parts::database must
    // be set before the factory makes this component.
    item_ = database->FindItem("Launcher");
    ammunition_ = database->FindItem("Sinks");
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
    RegisterInterface<IModuleActivation>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IPowerConsumer>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The deploy state here and State() below are fixed at active and on, which leaves the trigger,
  // the charge and the ammunition store as the inputs that decide a launch.
  int32_t GetDeployState() const override { return kDeployActive; }
  // Bits are added here and taken away by ClearStatusFlags(), so a status of 0 after a refusal
  // shows that the launcher itself withdrew the bit.
  void SetStatusFlags(uint32_t bits) override { status |= bits; }
  void ClearStatusFlags(uint32_t bits) override { status &= ~bits; }
  bool DeploysBySelf() const override { return true; }
  void SetEnabledByte(bool) override {}
  bool GetEnabledByte() const override { return false; }
  void SetTrigger(bool on) override { trigger = on; }
  bool GetTrigger() const override { return trigger; }
  // Firing follows the trigger directly, with no delay or state of its own: setting the field is
  // enough to hold fire.
  bool GetFiring() const override { return trigger; }
  bool IsFiring() const override { return trigger; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t WeaponCategory() const override { return 8; }
  float WeaponRange() const override { return 0.0f; }
  ItemHandle GetAmmunition() const override { return ammunition_; }
  void SetAmmunition(const ItemHandle& item) override { ammunition_ = item; }
  int32_t State() const override { return kOn; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  float Draw() const override { return 0.0f; }
  float BaseDraw() const override { return 0.0f; }
  PowerConsumerLink& Link() override { return link_; }
  // The comparison is strict: with a charge of exactly 4, a launch that costs 4 is refused.
  // ConsumeEnergy() applies the same test, so the charge stays above zero after it pays.
  bool HasCharge(float amount) const override { return charge > amount; }
  bool ConsumeEnergy(float amount) override {
    if (!(charge > amount)) return false;
    charge -= amount;
    return true;
  }

  // Static because the factory constructs components from an owner and a data block, which leaves
  // no argument for it. The fixture owns the database; this is a borrowed pointer.
  static IItemDatabase* database;
  uint32_t status = 0;
  bool trigger = false;
  float charge = 100.0f;

 private:
  ItemHandle item_;
  ItemHandle ammunition_;
  PowerConsumerLink link_;
};
IItemDatabase* Parts::database = nullptr;

// The spawner the launcher ejects its canisters through: the names asked
// for (it makes nothing).
class SpawnRecorder final : public IPrototypeSpawner {
 public:
  // Keeps the name and answers with an empty handle, so the launcher gets no canister object to
  // work with.
  GameObjectHandle Spawn(const oStringA& name, bool, const GameObjectHandle&) override {
    names.emplace_back(name.Text());
    return GameObjectHandle();
  }
  GameObjectHandle CreateObject(const char* name, bool local, const GameObjectHandle& parent) override {
    // The three ways to ask for an object end in Spawn(), so one request adds one name whichever
    // is used. A null name adds nothing.
    return name != nullptr ? Spawn(oStringA(name), local, parent) : GameObjectHandle();
  }
  GameObjectHandle CreateObjectWithId(const char* name, ObjectId, const GameObjectHandle& parent) override {
    return CreateObject(name, true, parent);
  }
  std::vector<std::string> names;
};

// Holds the item database, object system and live module that the tests share, with typed pointers
// to the components behind the handles. The objects are made anew for each test, so charge,
// trigger and store start from the same state.
class HeatsinkLauncherTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // The numbers the tests work from: a deploy lasts 2 s, takes 10 heat per second, feeds back 3
    // energy per second and shows half of the absorbed heat as signature.
    const std::string sink = Record(kHeatsinkRecordBytes, {{kHeatsinkDeployTime, F32(2)},
                                                           {kHeatsinkAbsorptionRate, F32(10)},
                                                           {kHeatsinkEnergyPerSecond, F32(3)},
                                                           {kHeatsinkSignatureFactor, F32(0.5f)}});
    // The launcher has one store slot with multiplier 1 and the ammunition a capacity of 1, which
    // gives one spare in the store besides the loaded heat sink. The other items exist for the
    // canister name lookup.
    const std::string pack =
        ItemWith("Launcher", {{kHardpointRecord, Record(kHardpointRecordBytes, {{kHardpointHeatsinkRecord, sink}})},
                              {kWeaponRecord, WeaponRecord({{kLaunchEnergy, F32(4)},
                                                            {kStoreSlotCount, U32(1)},
                                                            {kStoreCapacityMultiplier, U32(1)}})}}) +
        ItemWith("Sinks", {{kCategoryMask, "<U32>128</U32>"},
                           {kAmmunitionRecord,
                            Record(kAmmoRecordBytes, {{kAmmoCapacity, U32(1)}, {kAmmoHeatsinkResource, kCanister}})}}) +
        // Older data named the prototype straight from byte 16.
        ItemWith("BareName",
                 {{kCategoryMask, "<U32>128</U32>"},
                  {kAmmunitionRecord, Record(kAmmoRecordBytes, {{kAmmoHeatsinkResource, "<Text>Canister</Text>"}})}}) +
        ItemWith("NoCanister", {{kCategoryMask, "<U32>128</U32>"},
                                {kAmmunitionRecord, Record(kAmmoRecordBytes, {{kAmmoCapacity, U32(1)}})}}) +
        ItemWith("UnnamedCanister",
                 {{kCategoryMask, "<U32>128</U32>"},
                  {kAmmunitionRecord, Record(kAmmoRecordBytes, {{kAmmoHeatsinkResource, Record(20, {})}})}});
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    // A fatal assertion inside Build() returns from Build() alone; this wrapper makes it end
    // SetUp() as well, before database_ is used.
    ASSERT_NO_FATAL_FAILURE(Build());
    // Must come before the module is made below, since the Parts constructor dereferences it.
    Parts::database = database_.get();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&spawner_));

    ship_ = Live("Ship", {{"Ship", ""}});
    // The module is the ship's child, and the launcher's absorber registration and messages arrive
    // at the ship's component.
    module_ = Live("Module", {{"Parts", ""}, {AmmoStore::kClassName, ""}, {HeatsinkLauncher::kClassName, ""}}, ship_);
    ASSERT_TRUE(module_.IsLive());
    // The downcast holds because Ship is the component on this object that registers
    // IShipMessages; likewise Parts for IModule and the launcher for its own interface. With
    // several bases the cast also adjusts the address, so a reinterpret_cast would not do.
    shipParts_ = static_cast<Ship*>(ship_.GetInterfacePlain<IShipMessages>());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    launcher_ = static_cast<HeatsinkLauncher*>(module_.GetInterfacePlain<IHeatsinkLauncher>());
    store_ = module_.GetInterfacePlain<IAmmoStore>();
    ASSERT_NE(launcher_, nullptr);
  }
  void TearDown() override {
    // The handles go first and a few passes run while the system still exists. Then the factory,
    // the system and the context are destroyed in that order, the reverse of construction, because
    // each was built on a reference to the next.
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ItemWorld::TearDown();
  }
  GameObjectHandle Live(const char* name, std::vector<std::pair<const char*, std::string>> components,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [cls, data] : components) {
      // The size includes the terminating zero, so an empty data string is still handed over as
      // one byte.
      EXPECT_TRUE(prototypes_.back()->AddComponent(cls, data.c_str(), static_cast<uint32_t>(data.size() + 1)));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    // An object may need several passes after GoLive() to become live. The limit of 20 keeps a
    // failed start from looping forever; the handle is returned either way, so the caller checks
    // IsLive() where it matters.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }

  // The canister's record: its prototype's name, then its effect names,
  // their count, spatial size and cooling rate.
  static constexpr const char* kCanister =
      "<Block><Text>Canister</Text><Null/><U32>0</U32><F32>1</F32><F32>5</F32></Block>";

  LocalIdBlockSource blocks_;
  SpawnRecorder spawner_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle ship_;
  GameObjectHandle module_;
  Ship* shipParts_ = nullptr;
  Parts* parts_ = nullptr;
  HeatsinkLauncher* launcher_ = nullptr;
  IAmmoStore* store_ = nullptr;
  // These are built with the fixture, before SetUp() runs, so the classes that Live() names by
  // string are already declared when the prototypes use them.
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Parts> partsType_{"Parts", 2};
  ComponentType<AmmoStore> storeType_{AmmoStore::kClassName, 2};
  ComponentType<HeatsinkLauncher> launcherType_{HeatsinkLauncher::kClassName, 2};
};

TEST_F(HeatsinkLauncherTest, ADeployedHeatSinkAbsorbsUpToItsRate) {
  // Going live was enough for the launcher to add itself to the ship's heat model, once, before a
  // launch.
  ASSERT_EQ(shipParts_->absorbers.size(), 1u);
  EXPECT_EQ(shipParts_->absorbers[0], static_cast<IHeatAbsorber*>(launcher_));
  // Not deploying: everything is given back.
  EXPECT_FLOAT_EQ(launcher_->AbsorbHeat(8.0f, 0.5f), 8.0f);
  EXPECT_FLOAT_EQ(launcher_->rateFraction, 0.0f);
  EXPECT_FLOAT_EQ(launcher_->CurrentCapacity(), 0.0f);

  launcher_->RequestLaunch();
  // RequestLaunch() only leaves a mark; the launch happens in Update(). One step of 0.1 s leaves
  // the 2 s deploy running for the checks below.
  launcher_->Update(0.1f);
  ASSERT_TRUE(launcher_->IsDeploying());
  EXPECT_FLOAT_EQ(launcher_->CurrentCapacity(), 10.0f);
  // Rate 10: 8 offered in 0.5 s takes 5 and gives back 3.
  EXPECT_FLOAT_EQ(launcher_->AbsorbHeat(8.0f, 0.5f), 3.0f);
  // The limit is 10 x 0.5 = 5, taken in full, so the fraction is 5 / 5 = 1. The signature below is
  // 5 x 0.5 = 2.5.
  EXPECT_FLOAT_EQ(launcher_->taken, 5.0f);
  EXPECT_FLOAT_EQ(launcher_->rateFraction, 1.0f);
  EXPECT_FLOAT_EQ(launcher_->AbsorbedTotal(), 5.0f);
  EXPECT_FLOAT_EQ(launcher_->GetChannel1(), 2.5f);  // signature factor 0.5
  // A pass of no time: nothing taken and a fraction of 0, not a division by
  // a zero limit.
  launcher_->EndHeatPass();
  EXPECT_FLOAT_EQ(launcher_->AbsorbHeat(4.0f, 0.0f), 4.0f);
  EXPECT_FLOAT_EQ(launcher_->rateFraction, 0.0f);
}

// Held trigger with one heat sink in the store: the loaded one deploys for
// its 2 s, is ejected, the spare is loaded and deploys, then the launcher
// stays empty.
TEST_F(HeatsinkLauncherTest, AHeldTriggerDeploysEachHeatSinkOnceAndThenTheLauncherStaysEmpty) {
  EXPECT_EQ(store_->GetRounds(0), 1u);
  EXPECT_EQ(launcher_->RoundsLoaded(), 1);
  parts_->trigger = true;
  // 100 updates of 0.1 s make 10 s, well beyond two deploys of 2 s, so a third launch would show
  // up in the messages and the charge.
  for (int frame = 0; frame < 100; ++frame) launcher_->Update(0.1f);
  EXPECT_EQ(shipParts_->posted, std::vector<std::string>({"0 $HeatsinkDeployStart;", "0 $HeatsinkDeployFinish;",
                                                          "0 $HeatsinkDeployStart;", "0 $HeatsinkDeployFinish;"}));
  EXPECT_FALSE(launcher_->IsBusyOrLoaded());
  EXPECT_EQ(store_->GetRounds(0), 0u);
  EXPECT_FLOAT_EQ(parts_->charge, 92.0f);  // two launches of 4
  // Energy fed back, 3 per second, on each update of a deploy before its
  // ejection: 19 updates of 0.1 s for each of the two.
  EXPECT_NEAR(shipParts_->fedBack, 11.4f, 1e-3f);
  // Each ejection asks for the canister its ammunition's record names.
  EXPECT_EQ(spawner_.names, std::vector<std::string>({"Canister", "Canister"}));
}

// The canister's prototype is the first word of the record at byte 16 of
// the ammunition record, not a text at byte 16 itself.
TEST_F(HeatsinkLauncherTest, TheCanisterIsNamedByTheFirstWordOfItsRecord) {
  // The cases differ in what stands at byte 16: a record with a name, a bare text, nothing, and a
  // record whose first word is unset. The launcher item has no ammunition record at all.
  const struct {
    const char* item;
    const char* prototype;  // null: none
  } cases[] = {
      {"Sinks", "Canister"},        {"BareName", nullptr}, {"NoCanister", nullptr},
      {"UnnamedCanister", nullptr}, {"Launcher", nullptr},
  };
  for (const auto& c : cases) {
    const char* prototype = HeatsinkLauncher::CanisterPrototype(database_->FindItem(c.item));
    if (c.prototype == nullptr) {
      // The streamed message is evaluated only when the check fails, and then the pointer is not
      // null, so printing it is valid.
      EXPECT_EQ(prototype, nullptr) << c.item << ": " << prototype;
    } else {
      EXPECT_STREQ(prototype, c.prototype) << c.item;
    }
  }
  EXPECT_EQ(HeatsinkLauncher::CanisterPrototype(ItemHandle()), nullptr);
}

TEST_F(HeatsinkLauncherTest, TooLittleEnergySetsTheStatusBitAndLaunchesNothing) {
  // 3 is below the launch energy of 4. The trigger stays held, so once the charge is raised the
  // next update launches without a new request.
  parts_->charge = 3.0f;
  parts_->trigger = true;
  launcher_->Update(0.1f);
  EXPECT_FALSE(launcher_->CanLaunch());
  EXPECT_EQ(parts_->status & HardpointStatusFlags::kEnergy, HardpointStatusFlags::kEnergy);
  EXPECT_TRUE(shipParts_->posted.empty());
  EXPECT_FALSE(launcher_->IsDeploying());
  parts_->charge = 50.0f;
  launcher_->Update(0.1f);
  // The whole status word is compared, not just the energy bit: the launch must clear that bit and
  // leave no other one set.
  EXPECT_EQ(parts_->status, 0u);
  EXPECT_TRUE(launcher_->IsDeploying());
}

// Unlike a held trigger, a request is used up by the update that sees it, even when that update
// refuses. Otherwise an old request would fire by itself as soon as the charge came back.
TEST_F(HeatsinkLauncherTest, ALaunchRequestHoldsForTheNextUpdateOnly) {
  parts_->charge = 3.0f;
  launcher_->RequestLaunch();
  launcher_->Update(0.1f);  // refused: too little energy, and the request is cleared
  parts_->charge = 50.0f;
  launcher_->Update(0.1f);
  EXPECT_FALSE(launcher_->IsDeploying());
  launcher_->RequestLaunch();
  launcher_->Update(0.1f);
  EXPECT_TRUE(launcher_->IsDeploying());
}

}  // namespace heatsink_launcher_test
