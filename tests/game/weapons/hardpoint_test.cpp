/*
 * Exercises a weapon hardpoint component inside a real object system, with small fakes for the
 * ship, the module's other parts, the slot mount, the aiming rig and the state machine. The
 * fixture writes an item pack, builds the database from it, then makes a ship and a child module
 * from prototypes and runs system passes until they are live. From there a test sets inputs on the
 * fakes or the hardpoint, calls DeployUpdate or PowerUpdate itself, and reads the result from the
 * hardpoint or from what the fakes recorded. The factory constructs the fakes, so their shared
 * inputs are static members that must be set before the objects are created and reset between
 * tests.
 */
#include "game/weapons/hardpoint_component.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "tests/game/weapons/weapon_items.h"

namespace hardpoint_test {

using namespace weapon_items_test;
using namespace ModuleItemLayout;
using namespace WeaponLayout;

// The ship: its item name, rig nodes (recording the names asked for), the
// module list, the pilot's control block and supercruise.
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public IKinematicRig,
                   public IShipModuleList,
                   public IShipControl,
                   public ISupercruise,
                   public IModuleProvider,
                   public IDeedSink {
 public:
  // A ship no commander owns (the hardpoint answers its status for such
  // ships only).
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  // The fixture gets its Ship pointer back through one of these interfaces, IShipModuleList, and
  // casts down from it, so that registration has to stay.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IShipModuleList>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IDeedSink>(registry, this, clearing);
  }
  // IDeedSink: the damage deeds' hardpoint and target.
  bool QueueDeed(const Deed& deed) override {
    // The type id is checked before the downcast below, which is valid for this one deed type.
    // Other deeds are refused with false and leave no trace.
    if (deed.GetTypeId() != HardpointDamageDealtDeed::kType.Id()) return false;
    const auto& dealt = static_cast<const HardpointDamageDealtDeed&>(deed);
    // The pair keeps the hardpoint first and the damaged target second; the damage test reads them
    // by that position.
    dealt_.push_back({dealt.source, dealt.target});
    return true;
  }
  bool BroadcastDeed(const Deed&, IDeedSink*) override { return false; }
  std::vector<std::pair<GameObjectHandle, GameObjectHandle>> dealt_;
  // The slot number is ignored, so one mount serves all slots, and null stands for a slot without
  // a mount.
  IDeployableModuleMount* MountInSlot(uint32_t) const override { return mount; }
  int32_t GetFirstModuleIndex() const override { return -1; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  oStringA GetItemName() const override { return oStringA("ShipA"); }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Reports one match at node 7 for whatever name is asked, so a test recognises the ship's rig by
  // that number. The array is written only when it has room, which lets a caller pass a capacity
  // of 0 and still get the count.
  uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const override {
    searched.push_back(name);
    if (capacity > 0) nodes[0] = 7;
    return 1;
  }
  // The index is the list size before the module is appended: the first module gets 0, the second
  // 1. Appending first would shift each index by one. A module without IHardpoint is still listed
  // and uses up an index.
  void Add(const GameObjectHandle& module) override {
    if (auto* hardpoint = module.GetInterfacePlain<IHardpoint>())
      hardpoint->SetSlotIndex(static_cast<int32_t>(listed.size()));
    listed.push_back(module);
  }
  // Removal is ignored, so listed keeps the handles of modules that have gone and later indices
  // are not reused.
  void Remove(const GameObjectHandle&) override {}
  IHardpoint* GetHardpoint(int32_t) const override { return nullptr; }
  GameObjectHandle GetObject(int32_t) const override { return GameObjectHandle(); }
  int32_t Count() const override { return static_cast<int32_t>(listed.size()); }
  bool IsFlownByLocalPlayer() const override { return true; }
  bool IsSupercruising() const override { return supercruising; }

  // Mutable because the node search that fills it is a const method.
  mutable std::vector<std::string> searched;
  std::vector<GameObjectHandle> listed;
  bool supercruising = false;
  // Static because the factory constructs the ship from its data text, which leaves no way to pass
  // a pointer in. It is borrowed, outlives each test, and must be null again before the mount it
  // points to is destroyed.
  static IDeployableModuleMount* mount;
};
IDeployableModuleMount* Ship::mount = nullptr;

// The hardpoint module's other parts: item, slot, power, heat and its rig.
class Parts final : public ComponentBase,
                    public IModule,
                    public IPowerConsumer,
                    public IModulePowerState,
                    public IModuleHeat,
                    public IKinematicRig,
                    public IKinematicRigOverrides {
 public:
  // The component data is text of the form "item" or "item|mount". "Cannon|!Gun1" has its bar at
  // 6, giving item Cannon, mount name "!Gun1" and slot 1. Without a bar, find returns npos, substr
  // takes the whole text and the slot stays -1. The text must end in a zero byte, and the static
  // database must already be set.
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const std::string spec = static_cast<const char*>(data);
    const size_t bar = spec.find('|');
    item_ = database->FindItem(spec.substr(0, bar).c_str());
    if (bar != std::string::npos) {
      mountName = spec.substr(bar + 1);
      slot = 1;
    }
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IPowerConsumer>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IModuleHeat>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IKinematicRigOverrides>(registry, this, clearing);
  }
  // IModule.
  ItemHandle GetItem() const override { return item_; }
  bool IsItemDataReady() const override { return true; }
  int32_t GetSlotIndex() const override { return slot; }
  // Empty when the spec had no bar, which goes together with slot -1.
  oStringA GetMountName() const override { return oStringA(mountName.c_str()); }
  GameObjectHandle GetShip() const override { return ship; }
  bool HasDefinitionData() const override { return true; }
  // IPowerConsumer.
  float Draw() const override { return 0.0f; }
  float BaseDraw() const override { return 0.0f; }
  PowerConsumerLink& Link() override { return link_; }
  // Equality counts as enough: a charge of 5 covers an amount of 5, which the last step of the
  // energy test depends on.
  bool HasCharge(float amount) const override { return charge >= amount; }
  // IModulePowerState.
  int32_t State() const override { return state; }
  void SetSwitch(bool on) override { switchedOn = on; }
  void Hold() override {}
  bool IsSwitchedOn() const override { return switchedOn; }
  // IModuleHeat.
  void AddHeat(float) override {}
  bool IsOverheated() const override { return overheated; }
  // IKinematicRig (own) and its overrides.
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  void SetFlagWord(uint32_t value) override { flagWord = value; }
  // Keeps the last target and node and drops the two trailing arguments, so a test sees where the
  // module hangs but not how it was attached.
  void AttachTo(const GameObjectHandle& target, int32_t node, uint32_t, uint32_t) override {
    attachedTo = target;
    attachedNode = node;
  }

  // Borrowed from the fixture, which sets it after the database is built and before the first
  // object is made. The constructor dereferences it without a check.
  static IItemDatabase* database;
  std::string mountName;
  int32_t slot = -1;
  GameObjectHandle ship;
  float charge = 100.0f;
  int32_t state = kOn;
  bool switchedOn = true;
  bool overheated = false;
  // Starts at a value the tests do not expect, so reading 1 later proves that the hardpoint wrote
  // it.
  uint32_t flagWord = 99;
  GameObjectHandle attachedTo;
  // Starts at -2, which differs from -1 and from the node numbers the fakes hand out (7, 4 and 9),
  // so a missing attach call cannot pass for a real one.
  int32_t attachedNode = -2;

 private:
  ItemHandle item_;
  PowerConsumerLink link_;
};
IItemDatabase* Parts::database = nullptr;

// Owns the item database, object system and prototypes for one test. Live makes an arbitrary
// object, Hardpoint makes the usual ship and module pair, and the raw pointers ship_, parts_ and
// hardpoint_ point into the pair made last.
class HardpointTest : public items_test::ItemWorld {
 protected:
  // The order matters: the pack is on disk before the database is built, the database is shared
  // before an object looks up an item, and context, system and factory are made in that sequence
  // because each takes a reference to the one before.
  void SetUp() override {
    ItemWorld::SetUp();
    // Fills the four hardpoint fields the tests vary, each in its own width: two 32-bit masks, a
    // 16-bit flag and an 8-bit flag.
    auto hardpoint = [](uint32_t kind, uint32_t mask, uint32_t bySelf, uint32_t inSupercruise) {
      return Record(kHardpointRecordBytes, {{kHardpointKindBits, U32(kind)},
                                            {kHardpointSecondMask, U32(mask)},
                                            {kHardpointDeploysBySelf, U16(bySelf)},
                                            {kHardpointMayDeployInSupercruise, U8(inSupercruise)}});
    };
    // The category sits in the item itself, while kind and second mask sit in its ammunition
    // record. Compatibility looks at all three, so each can be made wrong separately.
    auto ammo = [](const std::string& name, uint32_t category, uint32_t kind, uint32_t mask) {
      return ItemWith(name, {{kCategoryMask, U32(category)},
                             {kAmmunitionRecord,
                              Record(kAmmoRecordBytes, {{kAmmoKindBits, U32(kind)}, {kAmmoSecondMask, U32(mask)}})}});
    };
    // The items differ in just what the tests compare. Cannon waits for the pilot's switch, costs
    // 5 energy a shot and defaults to Slugs. Turret deploys by itself, also in supercruise, and
    // names a default, "Nothing", that no item here carries. Gimballed names an aiming rig item.
    // Each ammunition item except Slugs breaks one rule for the Cannon: Shells and Blanks the
    // second mask, Darts the kind, Crate the category.
    const std::string pack =
        ItemWith("Cannon", {{kHardpointRecord, hardpoint(1, 2, 0, 0)},
                            {kWeaponRecord, WeaponRecord({{kEnergyPerShot, F32(5)},
                                                          {kDefaultAmmunition, "<Text>Slugs</Text>"},
                                                          {kUsesAmmunition, U16(1)}})}}) +
        ItemWith("Gimballed", {{kHardpointRecord, Record(kHardpointRecordBytes,
                                                         {{kHardpointKindBits, U32(1)},
                                                          {kHardpointDeploysBySelf, U16(1)},
                                                          {kHardpointAimingRigName, "<Text>GimbalRig</Text>"}})}}) +
        items_test::Item("GimbalRig", nullptr) +
        ItemWith("Turret", {{kHardpointRecord, hardpoint(1, 0, 1, 1)},
                            {kWeaponRecord, WeaponRecord({{kDefaultAmmunition, "<Text>Nothing</Text>"}})}}) +
        ammo("Slugs", 0x80, 1, 2) + ammo("Shells", 0x80, 1, 4) + ammo("Blanks", 0x80, 1, 0) +
        ammo("Darts", 0x80, 4, 2) + ammo("Crate", 0x81, 1, 2);
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    // A failed ASSERT returns only from the function it stands in, so the macro is needed to stop
    // SetUp as well when Build fails. Otherwise the next lines would use a database that was not
    // built.
    ASSERT_NO_FATAL_FAILURE(Build());
    Parts::database = database_.get();
    // The cast picks the interface subobject that belongs to the id it is registered under. The
    // registry gets a plain pointer, and database_ keeps the ownership.
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    context_ = std::make_unique<oNetObjectContext>();
    // The context is given the address of blocks_, which is declared before context_ and therefore
    // outlives it.
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // Undoes what an earlier test may have left in the static, so slots have no mount unless a
    // test sets one.
    Ship::mount = nullptr;
  }
  // Takes things down in the reverse of their making. The handles are dropped first and the system
  // runs four more passes while prototypes, factory and context still exist. Only then are the
  // prototypes freed, then factory, system and context, and last the base fixture with the items.
  void TearDown() override {
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ItemWorld::TearDown();
  }
  // Builds a prototype with the components in the order given, creates the object and runs passes
  // until it is live. It gives up after 20 passes and returns the object anyway, so a caller that
  // needs a live object must check IsLive.
  GameObjectHandle Live(const char* name, std::vector<std::pair<const char*, std::string>> components,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [cls, data] : components) {
      // The size includes the terminating zero, so "Cannon" is passed as 7 bytes and empty data as
      // 1. The constructors read the data as a C string and rely on that byte.
      EXPECT_TRUE(prototypes_.back()->AddComponent(cls, data.c_str(), static_cast<uint32_t>(data.size() + 1)));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    // The limit turns an object that never becomes ready into a failed check instead of a test
    // that hangs.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  // A live hardpoint of the item (spec: "<item>" or "<item>|<mount name>")
  // on a ship.
  void Hardpoint(const std::string& spec, const std::string& ammunition = "") {
    // The ship is made first because the module is created as its child. Calling this helper again
    // in one test makes a fresh ship and module and moves the pointers to them. The earlier pair
    // stays in objects_ until teardown, and interface pointers fetched from the old module do not
    // follow.
    shipObject_ = Live("Ship", {{"Ship", ""}});
    ship_ = static_cast<Ship*>(shipObject_.GetInterfacePlain<IShipModuleList>());
    // Parts comes before the hardpoint in the prototype. The ammunition text is the hardpoint's
    // own data, and an empty text leaves the choice to the item's default.
    module_ = Live("Hardpoint", {{"Parts", spec}, {HardpointComponent::kClassName, ammunition}}, shipObject_);
    ASSERT_TRUE(module_.IsLive());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    hardpoint_ = static_cast<HardpointComponent*>(module_.GetInterfacePlain<IHardpoint>());
    ASSERT_NE(hardpoint_, nullptr);
  }
  // Starts from an empty text on each call, so the result is what this one call appended and an
  // empty string means the hardpoint declined to report.
  std::string Status() {
    oStringA text;
    hardpoint_->AppendStatusText(&text);
    return text.Text();
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle shipObject_;
  GameObjectHandle module_;
  Ship* ship_ = nullptr;
  Parts* parts_ = nullptr;
  HardpointComponent* hardpoint_ = nullptr;
  // These members are constructed with the fixture, before SetUp runs, so the classes are known by
  // name when Live first adds them to a prototype. The names must match the strings used there.
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Parts> partsType_{"Parts", 2};
  ComponentType<HardpointComponent> hardpointType_{HardpointComponent::kClassName, 2};
};

TEST_F(HardpointTest, AnEmptyHardpointSaysSoAndHasNoKindCategoryOrRange) {
  // The pack has no item called "None", so the lookup finds nothing and the module is live with an
  // empty item.
  Hardpoint("None");
  EXPECT_FALSE(hardpoint_->HasItem());
  EXPECT_EQ(Status(), "HARDPOINT EMPTY\n");
  EXPECT_EQ(hardpoint_->GetKindBits(), 0u);
  EXPECT_EQ(hardpoint_->WeaponCategory(), -1);
  EXPECT_EQ(hardpoint_->WeaponRange(), 0.0f);
  // Slugs is a real ammunition item that fits the Cannon, so the refusal comes from the hardpoint
  // being empty.
  EXPECT_FALSE(hardpoint_->IsAmmoCompatible(database_->FindItem("Slugs")));
}

// The module list hands the hardpoint its index; the item's default
// ammunition is taken when the data names none, and an unknown name leaves
// the hardpoint without ammunition.
TEST_F(HardpointTest, TheHardpointIsListedAndTakesItsDefaultAmmunition) {
  Hardpoint("Cannon");
  ASSERT_EQ(ship_->listed.size(), 1u);
  // The ship's list was empty when the module was added, so its index is 0. That index comes from
  // the list and is separate from the slot, which is -1 here.
  EXPECT_EQ(hardpoint_->GetSlotIndex(), 0);
  EXPECT_EQ(hardpoint_->GetAmmunition(), database_->FindItem("Slugs"));
  EXPECT_TRUE(hardpoint_->UsesAmmunition());
  EXPECT_TRUE(hardpoint_->IsAmmunitionKind());
  EXPECT_EQ(hardpoint_->WeaponCategory(), 3);
  // The ammunition chosen at start counts as a change that has not been handled yet. The first
  // DeployUpdate handles it and drops the flag.
  EXPECT_TRUE(hardpoint_->HasAmmunitionChanged());
  hardpoint_->DeployUpdate(0.016f);
  EXPECT_FALSE(hardpoint_->HasAmmunitionChanged());
}

TEST_F(HardpointTest, TheDataNamesTheAmmunitionAndAnUnknownNameLeavesNone) {
  // Shells do not fit the Cannon (mask 4 against 2), yet they are taken: a name in the component
  // data is used without the compatibility check.
  Hardpoint("Cannon", "Shells");
  EXPECT_EQ(hardpoint_->GetAmmunition(), database_->FindItem("Shells"));
  Hardpoint("Turret");
  EXPECT_TRUE(hardpoint_->GetAmmunition().IsEmpty());
  // The text mentions ammunition only for a deployed hardpoint; while folded it would read " -
  // Inactive" and hide what is being checked.
  hardpoint_->SetDeployState(kDeployActive);
  EXPECT_EQ(Status(), " - Idle\nOut of Ammo\n");
}

// The replicated values are the ammunition item, the trigger and the status
// word, in that order; the authority sends a changed trigger or a status
// bit that came or went, a peer's trigger is left alone, and a received
// ammunition item other than the handled one is handled anew.
TEST_F(HardpointTest, TheAmmunitionTriggerAndStatusAreReplicated) {
  Hardpoint("Cannon");
  MessageDispatcher records;
  // This separate dispatcher just collects the declarations. Each entry holds the address of the
  // hardpoint's own value, which is what lets the test write an item below as if it had been
  // received.
  hardpoint_->RegisterVariables(records);
  const auto& variables = records.Variables();
  ASSERT_EQ(variables.size(), 3u);
  EXPECT_EQ(variables[0].kind, oStringA("ItemHandle"));
  EXPECT_EQ(variables[1].kind, oStringA("bool"));
  EXPECT_EQ(variables[2].kind, oStringA("uint32"));

  MessageDispatcher* dispatcher = hardpoint_->GetNetObjectService();
  ASSERT_TRUE(dispatcher != nullptr && dispatcher->Object() != nullptr);
  // Going live may already have marked the object, so the counts below are measured from this
  // baseline and not from zero.
  const uint32_t before = dispatcher->Object()->DirtyMarks();
  struct Step {
    const char* name;
    void (*act)(HardpointComponent&);
    // How many new dirty marks the step should add; 0 means the call changed nothing and must send
    // nothing.
    uint32_t marks;
  };
  // Each step starts from the state the one before left, so the order cannot be changed freely:
  // "the same bit" needs the bit set just before. The marks add up to 1+0+1+0+0+1, so the count
  // ends 3 above the baseline.
  const Step steps[] = {
      {"trigger on", [](HardpointComponent& h) { h.SetTrigger(true); }, 1},
      {"trigger on again", [](HardpointComponent& h) { h.SetTrigger(true); }, 0},
      {"a new status bit", [](HardpointComponent& h) { h.SetStatusFlags(HardpointStatusFlags::kEnergy); }, 1},
      {"the same bit", [](HardpointComponent& h) { h.SetStatusFlags(HardpointStatusFlags::kEnergy); }, 0},
      {"clearing a bit not set", [](HardpointComponent& h) { h.ClearStatusFlags(HardpointStatusFlags::kSpinUp); }, 0},
      {"clearing the bit", [](HardpointComponent& h) { h.ClearStatusFlags(HardpointStatusFlags::kEnergy); }, 1},
  };
  uint32_t expected = before;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(*hardpoint_);
    expected += step.marks;
    EXPECT_EQ(dispatcher->Object()->DirtyMarks(), expected);
  }
  // The trigger is on at this point. Without authority the call to switch it off is ignored, so
  // both the value and the mark count stay as they were.
  hardpoint_->OnAuthorityLost();
  hardpoint_->SetTrigger(false);
  EXPECT_TRUE(hardpoint_->GetTrigger());
  EXPECT_EQ(dispatcher->Object()->DirtyMarks(), expected);

  // Handles the Slugs first, so that the flag seen after the write can only come from the received
  // item.
  hardpoint_->DeployUpdate(0.016f);
  ASSERT_FALSE(hardpoint_->HasAmmunitionChanged());
  // What the ammunition's variable writes on receipt.
  *const_cast<ItemHandle*>(static_cast<const ItemHandle*>(variables[0].address)) = database_->FindItem("Shells");
  hardpoint_->OnVariablesReceived();
  EXPECT_TRUE(hardpoint_->HasAmmunitionChanged());
  // Once Shells are the handled item, receiving the same value again is no change. The comparison
  // is with the item last handled, not with the one last received.
  hardpoint_->DeployUpdate(0.016f);
  hardpoint_->OnVariablesReceived();
  EXPECT_FALSE(hardpoint_->HasAmmunitionChanged());
}

TEST_F(HardpointTest, TheStatusTextFollowsDeployHeatAndFiring) {
  Hardpoint("Cannon");
  struct Case {
    const char* name;
    int32_t deploy;
    bool overheated;
    bool trigger;
    const char* text;
  };
  // The status line prints the item's name key, so the expected text is read from the database and
  // not written out as "Slugs".
  const std::string key = database_->FindItem("Slugs").GetNameKey().Text();
  // The rows show which condition wins. A hardpoint that is not fully deployed is inactive even
  // with the trigger on, and overheating hides firing. A null text means the line depends on the
  // trigger and is followed by the ammunition.
  const Case cases[] = {
      {"folded", kDeployFolded, false, false, " - Inactive\n"},
      {"moving", kDeployMovingOut, false, true, " - Inactive\n"},
      {"hot", kDeployActive, true, true, " - OVERHEATING!!\n"},
      {"idle", kDeployActive, false, false, nullptr},
      {"firing", kDeployActive, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hardpoint_->SetDeployState(c.deploy);
    parts_->overheated = c.overheated;
    hardpoint_->SetTrigger(c.trigger);
    // SetTrigger alone does not make the hardpoint fire. PowerUpdate latches the trigger, and the
    // text reports the latched state.
    hardpoint_->PowerUpdate();
    const std::string expected =
        c.text != nullptr ? c.text
                          : std::string(c.trigger ? " **FIRING**\n" : " - Idle\n") + "Using Ammo: " + key + "\n";
    EXPECT_EQ(Status(), expected);
  }
  // On a commander's ship, or off the authority: nothing, and off the
  // authority the trigger stays.
  ship_->owned = true;
  // The last row left the hardpoint active and firing, so the empty text is due to the commander
  // alone.
  EXPECT_EQ(Status(), "");
  EXPECT_FALSE(hardpoint_->IsEnabled());
  // Missiles are launched by the machine that flies the ship, whoever
  // flies it: a computer pilot's launchers launch too.
  EXPECT_TRUE(hardpoint_->IsLaunchEnabled());
  ship_->owned = false;
  EXPECT_TRUE(hardpoint_->IsLaunchEnabled());
  // Comes last because nothing in the test gives authority back. The trigger is still on from the
  // "firing" row, which makes the ignored SetTrigger(false) visible.
  hardpoint_->OnAuthorityLost();
  EXPECT_EQ(Status(), "");
  hardpoint_->SetTrigger(false);
  EXPECT_TRUE(hardpoint_->GetTrigger());
  EXPECT_FALSE(hardpoint_->IsEnabled());
  EXPECT_FALSE(hardpoint_->IsLaunchEnabled());
}

// Bit 2 (too little energy) is not set while the trigger is latched; it
// clears as soon as the charge suffices. A set bit stops IsFiring.
// What the cockpit's weapon displays and the ship's fire groups read of a
// hardpoint, through the module's own interfaces: an empty one is not
// triggerable and has no firing definition; the cannon's definition says
// it uses ammunition, its HUD group and range are the weapon's, its status
// follows the deploy state and the blocking bits, and a fire group's
// trigger state becomes its trigger.
TEST_F(HardpointTest, TheCockpitAndTheFireGroupsReachItThroughTheModule) {
  Hardpoint("None");
  auto* trigger = module_.GetInterfacePlain<IFireGroupTrigger>();
  ASSERT_NE(trigger, nullptr);
  EXPECT_FALSE(trigger->IsTriggerable());
  EXPECT_EQ(hardpoint_->GetFiringDefinition(), nullptr);

  Hardpoint("Cannon");
  // The interfaces are fetched anew because Hardpoint replaced module_; the earlier trigger
  // pointer belongs to the empty one.
  const auto* status = module_.GetInterfacePlain<IModuleStatus>();
  trigger = module_.GetInterfacePlain<IFireGroupTrigger>();
  const auto* firing = module_.GetInterfacePlain<IWeaponFiring>();
  ASSERT_NE(status, nullptr);
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(firing, nullptr);
  const HardpointFiringDefinition* definition = hardpoint_->GetFiringDefinition();
  ASSERT_NE(definition, nullptr);
  ASSERT_NE(definition->data, nullptr);
  // This is the value the pack wrote for the Cannon's kUsesAmmunition, carried through to the
  // definition.
  EXPECT_EQ(definition->data->ammunitionWord, 1u);
  EXPECT_EQ(status->GetHudCategory(), 3);
  EXPECT_EQ(status->GetRange(), hardpoint_->WeaponRange());
  EXPECT_FALSE(status->FiresUnguidedMunition());  // its slugs carry no munition record
  // The hardpoint has not been deployed yet, so it is not working although nothing blocks it.
  EXPECT_FALSE(status->IsWorking());
  EXPECT_EQ(status->GetDeployState(), 0);
  hardpoint_->SetActivationByte(true);
  EXPECT_TRUE(status->IsActive());

  hardpoint_->SetDeployState(kDeployActive);
  EXPECT_EQ(status->GetDeployState(), 3);
  EXPECT_TRUE(status->IsWorking());
  EXPECT_TRUE(trigger->IsTriggerable());
  trigger->Fire(true);
  EXPECT_TRUE(hardpoint_->GetTrigger());
  // Fire sets just the trigger. IsBusy follows the latch, so it needs a PowerUpdate after the
  // trigger changes, both here and when the trigger is released below.
  hardpoint_->PowerUpdate();
  EXPECT_TRUE(firing->IsBusy());
  // A blocking bit takes effect at once, without a PowerUpdate, and stops both working and firing
  // while the trigger stays on.
  hardpoint_->SetStatusFlags(HardpointStatusFlags::kLineOfFire);
  EXPECT_FALSE(status->IsWorking());
  EXPECT_FALSE(firing->IsBusy());
  hardpoint_->ClearStatusFlags(HardpointStatusFlags::kLineOfFire);
  trigger->Fire(false);
  EXPECT_FALSE(hardpoint_->GetTrigger());
  hardpoint_->PowerUpdate();
  EXPECT_FALSE(firing->IsBusy());
}

// The Cannon needs 5 energy a shot and the fake starts with 100, so the setup below reaches a
// firing state before the charge is lowered.
TEST_F(HardpointTest, TooLittleEnergyBlocksOnlyOnceTheLatchDrops) {
  Hardpoint("Cannon");
  hardpoint_->SetDeployState(kDeployActive);
  hardpoint_->SetTrigger(true);
  hardpoint_->PowerUpdate();
  ASSERT_TRUE(hardpoint_->IsFiring());
  struct Step {
    float charge;
    bool trigger;
    bool energyBit;
    bool firing;
  };
  // PowerUpdate judges the energy by the latch of the frame before and only then latches the new
  // trigger. In the second step the trigger is already off, but the old latch still protects it,
  // so the bit appears one frame later. In the fourth the trigger latches again while the bit
  // stays, as 1 is still below 5, so IsFiring is false. At 5 the bit clears and firing resumes in
  // the same call.
  const Step steps[] = {
      {1.0f, true, false, true},    // latched last frame: not set
      {1.0f, false, false, false},  // the latch was still on last frame
      {1.0f, false, true, false},   // now set
      {1.0f, true, true, false},    // latched, but blocked
      {5.0f, true, false, true},    // enough charge: cleared at once
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    parts_->charge = s.charge;
    hardpoint_->SetTrigger(s.trigger);
    hardpoint_->PowerUpdate();
    EXPECT_EQ(hardpoint_->TestStatusFlags(HardpointStatusFlags::kEnergy), s.energyBit);
    EXPECT_EQ(hardpoint_->IsFiring(), s.firing);
  }
  // An unpowered module does not latch the trigger.
  parts_->state = IModulePowerState::kUnpowered;
  // The trigger is on and the charge suffices after the last step, so the missing latch can only
  // come from the lost power.
  hardpoint_->PowerUpdate();
  EXPECT_FALSE(hardpoint_->GetFiring());
}

TEST_F(HardpointTest, TheDeployTargetFollowsSwitchSupercruiseAndOverride) {
  struct Case {
    const char* name;
    const char* item;
    bool pilotSwitch;
    bool switchedOn;
    bool supercruise;
    bool force;
    int32_t override;  // -1 none
    int32_t target;
  };
  // Each row isolates one rule. The pilot's switch matters only for items that do not deploy by
  // themselves, a module switched off folds, and supercruise folds unless the item allows it.
  // Force beats all three together, as the "forced" row shows. An override of 0 or 1 beats the
  // switches.
  const Case cases[] = {
      {"switched", "Cannon", true, true, false, false, -1, kDeployActive},
      {"pilot switch off", "Cannon", false, true, false, false, -1, kDeployFolded},
      {"deploys by itself", "Turret", false, true, false, false, -1, kDeployActive},
      {"module off", "Cannon", true, false, false, false, -1, kDeployFolded},
      {"supercruise", "Cannon", true, true, true, false, -1, kDeployFolded},
      {"may deploy in supercruise", "Turret", false, true, true, false, -1, kDeployActive},
      {"forced", "Cannon", false, false, true, true, -1, kDeployActive},
      {"override off", "Cannon", true, true, false, false, 0, kDeployFolded},
      {"override on", "Cannon", false, false, false, false, 1, kDeployActive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ship and module per row, so neither an override nor a force flag leaks into the next
    // one. The inputs are set afterwards because they live on the new fakes.
    Hardpoint(c.item);
    ship_->hardpointsDeployed = c.pilotSwitch;
    ship_->supercruising = c.supercruise;
    parts_->switchedOn = c.switchedOn;
    hardpoint_->SetForceDeploy(c.force);
    // -1 is the table's own mark for no override and is not passed on.
    if (c.override >= 0) hardpoint_->SetDeployOverride(c.override);
    hardpoint_->DeployUpdate(0.016f);
    EXPECT_EQ(hardpoint_->GetDeployTarget(), c.target);
    if (c.override >= 0) {
      // The override is cleared in the same update; the next one follows
      // the ship again.
      hardpoint_->DeployUpdate(0.016f);
      // Repeats the rule for the switches only. That is enough because both override rows use the
      // Cannon outside supercruise; a row with the Turret or in supercruise would need more terms.
      // "Override off" returns to active on the second update, "override on" to folded.
      const bool wanted = c.force || (c.pilotSwitch && c.switchedOn);
      EXPECT_EQ(hardpoint_->GetDeployTarget(), wanted ? kDeployActive : kDeployFolded);
    }
  }
}

TEST_F(HardpointTest, AmmunitionIsCompatibleByCategoryKindAndMask) {
  Hardpoint("Cannon");  // kind 1, second mask 2
  struct Case {
    const char* item;
    bool compatible;
  };
  // Worked against kind 1 and mask 2: Slugs give 1&1 and 2&2, both nonzero. Shells give 4&2 = 0,
  // and Darts 4&1 = 0 on the kind. Crate's category 0x81 contains 0x80 but is not equal to it, so
  // the category is compared as a whole and not as a bit.
  const Case cases[] = {{"Slugs", true},    // kind and mask share a bit
                        {"Shells", false},  // the masks share none
                        {"Blanks", false},  // mask 0 against a nonzero mask
                        {"Darts", false},   // another kind
                        {"Crate", false},   // not exactly the ammunition category
                        {"Cannon", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(hardpoint_->IsAmmoCompatible(database_->FindItem(c.item)), c.compatible);
  }
  EXPECT_FALSE(hardpoint_->IsAmmoCompatible(ItemHandle()));
  // Both masks 0: compatible.
  Hardpoint("Turret");  // kind 1, second mask 0
  EXPECT_TRUE(hardpoint_->IsAmmoCompatible(database_->FindItem("Blanks")));
  // A second mask of 0 is not a wildcard: it matches another 0 and refuses the Slugs' 2.
  EXPECT_FALSE(hardpoint_->IsAmmoCompatible(database_->FindItem("Slugs")));
}

// A slot without a mount hangs on the ship's node; "!" names get the ship's
// item name in front.
TEST_F(HardpointTest, TheHardpointHangsOnTheSlotsNode) {
  struct Case {
    const char* mount;
    const char* searched;
  };
  // "!Gun1" is looked up as "ShipA!Gun1", using the name the fake ship reports, while "Gun1" is
  // passed on unchanged.
  const Case cases[] = {{"!Gun1", "ShipA!Gun1"}, {"Gun1", "Gun1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mount);
    Hardpoint(std::string("Cannon|") + c.mount);
    ASSERT_TRUE(hardpoint_->IsReady());
    // The ship is new for each case, so its record starts empty, and comparing the whole list also
    // proves that the name was searched exactly once.
    EXPECT_EQ(ship_->searched, std::vector<std::string>({c.searched}));
    EXPECT_EQ(hardpoint_->MountAttachment(), 7);
    // The node found on the ship reaches the module's rig through AttachTo, not just the
    // hardpoint's own bookkeeping.
    EXPECT_EQ(parts_->attachedNode, 7);
    // A weapon without an aiming rig aims with its own rig.
    EXPECT_EQ(hardpoint_->GetMountRig(), static_cast<IKinematicRig*>(parts_));
    EXPECT_EQ(hardpoint_->GetMountHandle(), hardpoint_->GetOwnerHandle());
  }
}

TEST_F(HardpointTest, TheRigIsShownWhileTheModuleHasItsDefinition) {
  Hardpoint("Cannon");
  hardpoint_->PowerUpdate();
  EXPECT_EQ(parts_->flagWord, 1u);
}

TEST_F(HardpointTest, DamageListsSwapEachFrame) {
  Hardpoint("Cannon");
  // Damage goes into one list while readers see the other, so it becomes visible at the next swap
  // and stays for one frame. The second swap brings forward a list with nothing in it.
  hardpoint_->RecordDamageDealt(shipObject_);
  EXPECT_FALSE(hardpoint_->HasDamagedNow());
  hardpoint_->SwapDamageLists();
  ASSERT_TRUE(hardpoint_->HasDamagedNow());
  EXPECT_EQ(hardpoint_->GetDamagedNow()->front(), shipObject_);
  hardpoint_->SwapDamageLists();
  EXPECT_FALSE(hardpoint_->HasDamagedNow());
  // Each record also raised a damage deed naming the hardpoint and target.
  ASSERT_EQ(ship_->dealt_.size(), 1u);
  EXPECT_TRUE(ship_->dealt_[0].first == module_);
  EXPECT_TRUE(ship_->dealt_[0].second == shipObject_);
  // Drops the handles the ship holds to itself and to the module once they have been checked.
  ship_->dealt_.clear();
}

// The slot's mount, ready from the start.
class SlotMount final : public IDeployableModuleMount {
 public:
  void SetMountItem(const ItemHandle&) override {}
  void SetMountName(const char*) override {}
  void AppendNotReadyReason(oStringA*) const override {}
  // Node 4 differs from the ship's 7 and the aiming rig's 9, so the attachment number tells which
  // of the three was used.
  int32_t AttachNodeIndex() const override { return 4; }
  IKinematicRig* GetRig() const override { return nullptr; }
  // Set by the test that hangs a weapon on the mount; otherwise an empty handle.
  GameObjectHandle GetRigObject() const override { return rigObject; }
  GameObjectHandle rigObject;
  bool IsDeployed() const override { return false; }
  bool IsRetracted() const override { return true; }
  void SetDeployed(bool) override {}
  void SetVisible(uint32_t) override {}
};

// The "AimingRig" child's rig, noting what the hardpoint gives it; ready
// once `waiting` is empty.
class Gimbal final : public ComponentBase, public IAimingRig, public IKinematicRig {
 public:
  // Counts constructions, so a hardpoint that made a second rig while waiting would be noticed.
  Gimbal(GameObject* owner, const void* data) : ComponentBase(owner, data) { ++made; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAimingRig>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  void SetItem(const ItemHandle& rigItem) override { item = rigItem; }
  void SetMount(IDeployableModuleMount* slotMount) override { mount = slotMount; }
  // True means ready and leaves the report untouched. Otherwise the report is replaced by the
  // waiting text, which the hardpoint then quotes in its own reason.
  bool AppendNotReadyReason(oStringA* report) const override {
    if (waiting.empty()) return true;
    *report = oStringA(waiting.c_str());
    return false;
  }
  int32_t GetAttachmentNode() const override { return 9; }
  IKinematicRig* GetRig() const override { return nullptr; }
  bool IsDeployed() const override { return false; }
  bool IsRetracted() const override { return false; }
  // Keeps each call in order, so repeated or needless calls show up as well as the final value.
  void SetDeployed(bool on) override { deployed.push_back(on); }
  void SetVisible(uint32_t value) override { visible = value; }

  static int made;
  // Static because the hardpoint, not the test, has the rig made. It must be filled before the rig
  // exists to hold it back, and emptying it releases the rig on a later pass.
  static std::string waiting;
  ItemHandle item;
  IDeployableModuleMount* mount = nullptr;
  std::vector<bool> deployed;
  uint32_t visible = 99;
};
int Gimbal::made = 0;
std::string Gimbal::waiting;

// The owner state machine's "Hardpoint" input, noting the events.
class Machine final : public ComponentBase, public IStateMachineHost, private IBoundImplementation {
 public:
  Machine(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool HasEntry(const char* name) const override { return std::string(name) == "Hardpoint"; }
  // Hands out this object as the bound implementation, so events sent through the binding arrive
  // in InvokeBound. Names other than "Hardpoint" get no binding, and out is left unchanged.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  // The hardpoint test does not use these ways of defining a machine, so they refuse with false.
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // One machine is handed out, so the key is ignored and the event text is what gets recorded.
  bool InvokeBound(int32_t, const char* text) override {
    events.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return ""; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::vector<std::string> events;
};

class Prototypes final : public IPrototypeSource {
 public:
  // Knows at most one prototype, and only under its exact name. A null prototype makes the source
  // empty.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return prototype != nullptr && prototype->Name() == name ? prototype : nullptr;
  }
  const ObjectPrototype* prototype = nullptr;
};

// Puts a gimballed weapon in a slot with a mount and leaves it waiting. Unlike the base helper it
// does not wait for the module to go live, so a test decides when by clearing Gimbal::waiting and
// running passes.
class GimballedHardpointTest : public HardpointTest {
 protected:
  void SetUp() override {
    HardpointTest::SetUp();
    // The hardpoint spawns its aiming rig by name. The factory has to be able to look up that
    // prototype and to be found through the global registry as the spawner, both before the module
    // is created.
    factory_->SetSource(&source_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    ASSERT_TRUE(rigPrototype_.AddComponent("Gimbal", "", 1));
    source_.prototype = &rigPrototype_;
    // Must follow the base SetUp, which clears this pointer.
    Ship::mount = &mount_;
    Gimbal::made = 0;
    // Text left here keeps the rig, and through it the module, from becoming ready.
    Gimbal::waiting = "Gimbal rig loading";
    shipObject_ = Live("Ship", {{"Ship", ""}});
    ship_ = static_cast<Ship*>(shipObject_.GetInterfacePlain<IShipModuleList>());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Hardpoint"));
    // 15 bytes: the 14 characters of "Gimballed|Gun1" and the terminating zero.
    ASSERT_TRUE(prototypes_.back()->AddComponent("Parts", "Gimballed|Gun1", 15));
    ASSERT_TRUE(prototypes_.back()->AddComponent("Machine", "", 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent(HardpointComponent::kClassName, "", 1));
    module_ = factory_->CreateFromPrototype(*prototypes_.back(), true, shipObject_);
    objects_.push_back(module_);
    // Only asks for the object to go live. No pass is run here, so the interface pointers below
    // belong to a module that is not live yet.
    GameObject::FromHandle(module_)->GoLive();
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    hardpoint_ = static_cast<HardpointComponent*>(module_.GetInterfacePlain<IHardpoint>());
    machine_ = static_cast<Machine*>(module_.GetInterfacePlain<IStateMachineHost>());
    ASSERT_NE(hardpoint_, nullptr);
  }
  void TearDown() override {
    // The mount is a member of this fixture, so the static must let go of it before the fixture is
    // destroyed.
    Ship::mount = nullptr;
    HardpointTest::TearDown();
  }
  // Null until the hardpoint has made its rig child, so callers check it before use.
  Gimbal* Rig() const {
    const GameObjectHandle rig = hardpoint_->AimingRigObject();
    return rig.IsSet() ? static_cast<Gimbal*>(rig.GetInterfacePlain<IAimingRig>()) : nullptr;
  }

  SlotMount mount_;
  Prototypes source_;
  ObjectPrototype rigPrototype_{"AimingRig"};
  Machine* machine_ = nullptr;
  ComponentType<Gimbal> gimbalType_{"Gimbal", 2};
  ComponentType<Machine> machineType_{"Machine", 2};
};

TEST_F(GimballedHardpointTest, TheHardpointMakesOneAimingRigWaitsForItAndHangsOnIt) {
  // Several passes while the rig is not ready give the hardpoint repeated chances to make another
  // one; the count of 1 below shows that it keeps the first.
  for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
  EXPECT_FALSE(module_.IsLive());
  ASSERT_NE(Rig(), nullptr);
  EXPECT_EQ(Gimbal::made, 1);
  EXPECT_EQ(Rig()->mount, &mount_);
  EXPECT_EQ(Rig()->item, database_->FindItem("GimbalRig"));
  EXPECT_TRUE(GameObject::ParentHandleOf(hardpoint_->AimingRigObject()) == module_);
  ReadinessReporter reporter(true);
  // Asks the readiness phase directly to read its reason: the hardpoint's own sentence ends with
  // the text from Gimbal::waiting.
  EXPECT_FALSE(hardpoint_->ReadinessPhase2(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for IDeployableModuleMount on AimingRig delayed by Gimbal rig loading");
  // Nothing to aim with until the hardpoint is bound to its mount.
  EXPECT_EQ(hardpoint_->GetMountRig(), nullptr);
  EXPECT_FALSE(hardpoint_->GetMountHandle().IsSet());

  Gimbal::waiting.clear();
  for (int i = 0; i < 20 && !module_.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(module_.IsLive());
  EXPECT_EQ(Gimbal::made, 1);
  // 9 is the aiming rig's attachment node. With an aiming rig present, neither the mount's 4 nor
  // the ship's 7 is used.
  EXPECT_EQ(hardpoint_->MountAttachment(), 9);
  EXPECT_EQ(parts_->attachedTo, hardpoint_->AimingRigObject());
  EXPECT_EQ(parts_->attachedNode, 9);
  EXPECT_EQ(hardpoint_->GetMountRig(), static_cast<IKinematicRig*>(Rig()));
  EXPECT_EQ(hardpoint_->GetMountHandle(), hardpoint_->AimingRigObject());
  // The rig's visibility started at 99, so the 1 shows that PowerUpdate passes the value to the
  // aiming rig too.
  hardpoint_->PowerUpdate();
  EXPECT_EQ(Rig()->visible, 1u);
}

// A weapon without an aiming rig in a slot with a mount hangs on the
// mount's rig at the mount's attach node: the node is one of that rig's,
// not the ship's.
TEST_F(GimballedHardpointTest, AWeaponWithoutAnAimingRigHangsOnTheSlotMountsRig) {
  const GameObjectHandle mountObject = Live("Mount", {});
  // Set before the hardpoint is created, because the attachment is made while it goes live.
  mount_.rigObject = mountObject;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("PlainHardpoint"));
  // 12 bytes: the 11 characters of "Turret|Gun1" and the zero. The Turret names no aiming rig, so
  // only the mount is left to hang on.
  ASSERT_TRUE(prototypes_.back()->AddComponent("Parts", "Turret|Gun1", 12));
  ASSERT_TRUE(prototypes_.back()->AddComponent(HardpointComponent::kClassName, "", 1));
  const GameObjectHandle plain = factory_->CreateFromPrototype(*prototypes_.back(), true, shipObject_);
  objects_.push_back(plain);
  GameObject::FromHandle(plain)->GoLive();
  for (int i = 0; i < 20 && !plain.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(plain.IsLive());
  auto* hardpoint = static_cast<HardpointComponent*>(plain.GetInterfacePlain<IHardpoint>());
  auto* parts = static_cast<Parts*>(plain.GetInterfacePlain<IModule>());
  EXPECT_FALSE(hardpoint->AimingRigObject().IsSet());
  EXPECT_EQ(hardpoint->MountAttachment(), 4);
  EXPECT_EQ(parts->attachedTo, mountObject);
  EXPECT_EQ(parts->attachedNode, 4);
}

TEST_F(GimballedHardpointTest, DeployingSendsTheStateMachineItsEventsAndMovesTheAimingRig) {
  Gimbal::waiting.clear();
  for (int i = 0; i < 20 && !module_.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(module_.IsLive());
  // Drops what was sent while going live, so the lists below hold the effects of single updates.
  machine_->events.clear();
  Gimbal* rig = Rig();
  ASSERT_NE(rig, nullptr);
  rig->deployed.clear();
  // The target is active but the state is still folded, so the machine gets its event while the
  // rig is left alone. The rig is told to deploy once the state is moving out, in the next update.
  hardpoint_->DeployUpdate(0.016f);  // deploys by itself: out of the hull
  EXPECT_EQ(machine_->events, std::vector<std::string>{"HardpointActive"});
  EXPECT_TRUE(rig->deployed.empty());
  hardpoint_->SetDeployState(kDeployMovingOut);
  hardpoint_->DeployUpdate(0.016f);
  EXPECT_EQ(rig->deployed, std::vector<bool>{true});
  hardpoint_->SetDeployState(kDeployActive);
  machine_->events.clear();
  // State and target agree now, so a further update sends nothing; events go out on a change and
  // not each frame.
  hardpoint_->DeployUpdate(0.016f);
  EXPECT_TRUE(machine_->events.empty());
  parts_->switchedOn = false;
  // Folding needs no intermediate state: the same update sends the event and tells the rig to
  // retract.
  hardpoint_->DeployUpdate(0.016f);
  EXPECT_EQ(machine_->events, std::vector<std::string>{"HardpointFoldedAway"});
  // The rig's list was not cleared in between, so it holds the whole sequence: one deploy, one
  // retract, and no repeats from the updates between them.
  EXPECT_EQ(rig->deployed, (std::vector<bool>{true, false}));
  hardpoint_->SetDeployState(kDeployFolded);
  machine_->events.clear();
  hardpoint_->DeployUpdate(0.016f);
  EXPECT_TRUE(machine_->events.empty());
}

}  // namespace hardpoint_test
