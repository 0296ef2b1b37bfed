// Life support on a ship's module: the cockpit turns unbreathable once a
// grace time of breach or power loss has run out (unless sealed), oxygen
// drains only then and is refilled while docked, the changes are announced,
// and the ship is destroyed when the reserve runs out.
#include "game/travel/shipcomponents/life_support_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/damage_sources.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The ship: its message hub, modules, docking, identity, audio and audio
// conditions.
class SupportedShip final : public ComponentBase,
                            public IShipMessages,
                            public IModuleProvider,
                            public IShipDocking,
                            public ISpaceShip,
                            public IShipAudio,
                            public IAudioConditions {
 public:
  SupportedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
    RegisterInterface<IAudioConditions>(registry, this, clearing);
  }
  // IShipMessages.
  void AddListener(IShipMessageListener*) override {}
  void RemoveListener(IShipMessageListener*) override {}
  // Channel and text are joined into one string, so a test compares a whole announcement at once:
  // channel 3 with $AtmosphericRestore; is stored as "3 $AtmosphericRestore;".
  void Broadcast(int32_t channel, const oStringA& message) override {
    messages.push_back(std::to_string(channel) + " " + message.Text());
  }
  // IModuleProvider.
  int32_t GetModuleIndex(const char* name) const override {
    // The cockpit is found only by this exact name and only once its handle is set; otherwise -1
    // is returned. MakeShip sets the handle before the module goes live.
    return std::string(name) == "ShipCockpit" && cockpit.IsSet() ? 0 : -1;
  }
  int32_t GetLastModuleIndex() const override { return 0; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return index == 0 ? cockpit : GameObjectHandle(); }
  // IShipDocking.
  bool IsLanded() const override { return state >= 4 && state <= 8; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // IsLanded is derived from the same number, so states 5 and 6 both read as landed. What tells
  // them apart in the docking test is the number itself together with stationFlag.
  int32_t GetDockingState() const override { return state; }
  GameObjectHandle GetStation() const override { return station; }
  bool IsInSealedSurroundings() const override { return sealed; }
  bool GetStationFlag() const override { return stationFlag; }
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsDestroyed() const override { return destroyed; }
  // Both handles are kept as they come, so a test can check who was credited.
  void ReportKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship) override { killers = {pilot, ship}; }
  // Destruction only sets a flag. The object stays alive, so a test can go on asking the ship and
  // its module afterwards.
  void Destroy() override { destroyed = true; }
  // IShipAudio.
  void OnCargoSpawned(const GameObjectHandle&) override {}
  // The last call wins, so after a run these two fields hold the value of the latest update.
  void SetObjectParameter(const GameObjectHandle&, const char* name, float value) override {
    parameter = name;
    parameterValue = value;
  }
  // IAudioConditions.
  void SetLocationFlag(uint32_t) override {}
  void ResetLocationValue() override {}
  void SetAtmosphereLost(const GameObjectHandle&, bool lost) override { atmosphereLost = lost; }

  std::vector<std::string> messages;
  GameObjectHandle cockpit, station;
  int32_t state = 0;
  bool sealed = false, stationFlag = false, destroyed = false, atmosphereLost = false;
  std::pair<GameObjectHandle, GameObjectHandle> killers;
  std::string parameter;
  float parameterValue = 0.0f;
};

// A life-support item as the item set stores it: its fitting record, which
// begins with the category mask (the LifeSupport bit), and the oxygen
// record its module record names, in the arena.
class SupportItem {
 public:
  // capacity < 0: no oxygen record.
  explicit SupportItem(float capacity) : scope_(new Scope()) {
    // One word is added behind the fitting record to hold the capacity, so a single allocation
    // carries both records.
    constexpr uint32_t kWords = ModuleItemLayout::kRecordBytes / 4 + 1;
    // The words have to come from the arena because the capacity is named by its arena offset, not
    // by a pointer.
    words_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(4 * kWords));
    // Zeroing first means that a negative capacity leaves the further record's field at 0, which
    // is how the item says it has no oxygen record.
    std::memset(words_, 0, 4 * kWords);
    words_[ModuleItemLayout::kCategoryMask / 4] = 0x00400000u;
    if (capacity >= 0.0f) {
      // The float's bits are copied into the last word, index kWords - 1, the one behind the
      // fitting record.
      std::memcpy(words_ + kWords - 1, &capacity, sizeof capacity);
      words_[ModuleItemLayout::kFurtherModuleRecord / 4] = ResourceArena::Get()->OffsetOf(words_ + kWords - 1);
    }
    // The entry carries the address of the words, so they must stay allocated for as long as the
    // scope can be asked for it.
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(words_);
    entry_.fitting = ResourceRef(oStringA("StandInLifeSupport:fittable"), scope_);
    entry_.fittingWords = kWords;
    entry_.name = "StandInLifeSupport";
  }
  ~SupportItem() {
    // Teardown runs from user to used: the reference made with the scope goes first, then the
    // scope whose entry points at the words, then the words. Freeing the words earlier would leave
    // the entry pointing at returned memory.
    entry_.fitting = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(words_);
  }
  // A copy would release the same scope and free the same words a second time.
  SupportItem(const SupportItem&) = delete;
  SupportItem& operator=(const SupportItem&) = delete;
  // The handle is made from the address of entry_, so it must not be used once this object is
  // gone. MakeShip and BeforeArenaStops therefore empty the module's handle before they replace or
  // reset item_.
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    // Any name and type lead to the one entry, so the name given to the reference above does not
    // affect the lookup.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* words_ = nullptr;
  ItemEntry entry_;
};

// A module: its item, its working state and who last damaged it.
class SupportModule final : public ComponentBase, public IModule, public IModuleStatus, public IDamageSources {
 public:
  SupportModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleStatus>(registry, this, clearing);
    RegisterInterface<IDamageSources>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  // The data is read through the handle at each call, so swapping the item takes effect at once.
  const uint32_t* GetItemData() const override { return item.GetData(); }
  bool IsWorking() const override { return working; }
  void GetDamageSources(GameObjectHandle* first, GameObjectHandle* second) const override {
    *first = sources.first;
    *second = sources.second;
  }
  ItemHandle item;
  bool working = true;
  std::pair<GameObjectHandle, GameObjectHandle> sources;
};

// The cockpit: its canopy and who last damaged it.
class Canopy final : public ComponentBase, public ICockpitState, public IDamageSources {
 public:
  Canopy(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitState>(registry, this, clearing);
    RegisterInterface<IDamageSources>(registry, this, clearing);
  }
  uint32_t GetBreachState() const override { return breached ? 1u : 0u; }
  // Any value but 0 counts as a breach and reads back as 1.
  void SetBreachState(uint32_t value) override { breached = value != 0; }
  void SetBreathing(bool) override {}
  float GetValue() const override { return 0.0f; }
  void SetValue(float) override {}
  void GetDamageSources(GameObjectHandle* first, GameObjectHandle* second) const override {
    *first = sources.first;
    *second = sources.second;
  }
  bool breached = false;
  std::pair<GameObjectHandle, GameObjectHandle> sources;
};

// Builds a ship, its cockpit and its life-support module as live objects, then drives them through
// the frame hub. MakeShip may be called several times in one test; ship_, cockpit_ and module_
// then name the newest set.
class LifeSupportTest : public object_test::ObjectWorld {
 protected:
  // The item's words belong to the arena, so they must be freed while it still runs. The module
  // lets go of its handle first, since that handle points into item_.
  void BeforeArenaStops() override {
    if (module_.IsSet() && GameObject::FromHandle(module_) != nullptr) Of(module_)->item = ItemHandle();
    item_.reset();
  }
  // Components are looked up by the names the ComponentType members below register. Passing data
  // also adds the life-support component, which goes in by its class key and not by name.
  GameObjectHandle Make(const char* name, std::vector<const char*> components,
                        const GameObjectHandle& parent = GameObjectHandle(), const LifeSupportData* data = nullptr) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    if (data != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(LifeSupportComponent::kClassKey, data, sizeof(*data)));
    }
    return Create(*prototypes_.back(), parent);
  }
  // GoLive only asks for the change; callers wait with PassUntil until the handle reports live.
  static void Live(const GameObjectHandle& object) { GameObject::FromHandle(object)->GoLive(); }
  // A ship with a cockpit and a life-support module of 300 s (power-loss
  // grace 10 s, breach grace 5 s); capacity < 0: its item has no oxygen
  // record.
  void MakeShip(float capacity = 300.0f, bool cockpitBreached = false, float savedOxygen = -1.0f) {
    // The order matters: the ship is live before its cockpit is made as a child, and breach, item
    // and saved oxygen are all set before the module goes live, because they decide the state it
    // starts with.
    ship_ = Make("Ship", {"SupportedShip"});
    Live(ship_);
    PassUntil([&] { return ship_.IsLive(); });
    cockpit_ = Make("ShipCockpit", {"Canopy"}, ship_);
    Live(cockpit_);
    PassUntil([&] { return cockpit_.IsLive(); });
    // Set before the module exists, so a ship made breached is unbreathable from the start, with
    // no grace time to wait for.
    CanopyOf()->breached = cockpitBreached;
    ShipOf()->cockpit = cockpit_;
    // An earlier ship's module lets go of the earlier item first.
    if (module_.IsSet() && GameObject::FromHandle(module_) != nullptr) Of(module_)->item = ItemHandle();
    module_ = Make("LifeSupport", {"SupportModule"}, ship_, &data_);
    item_ = std::make_unique<SupportItem>(capacity);
    // Given between creation and going live, so the reserve can start at the item's capacity: 300
    // s is expected right after MakeShip.
    Of(module_)->item = item_->Handle();
    // 0 is a valid saved time, an empty reserve; only a negative value means that nothing was
    // saved.
    if (savedOxygen >= 0.0f) Support()->SetOxygenTimeLeft(savedOxygen);
    Live(module_);
    PassUntil([&] { return module_.IsLive(); });
  }
  SupportedShip* ShipOf() const { return static_cast<SupportedShip*>(ship_.GetInterfacePlain<IShipMessages>()); }
  // The object is used without a null check, so callers that may hold a dead handle test it first.
  static SupportModule* Of(const GameObjectHandle& object) {
    return static_cast<SupportModule*>(object.GetInterfacePlain<IModuleStatus>());
  }
  Canopy* CanopyOf() const { return static_cast<Canopy*>(cockpit_.GetInterfacePlain<ICockpitState>()); }
  LifeSupportComponent* Support() const {
    return static_cast<LifeSupportComponent*>(module_.GetInterfacePlain<ILifeSupport>());
  }
  // Half a step of tolerance keeps rounding in t from adding or losing a frame. With 0.5 s at 0.1
  // s, the frame at t = 0.4 runs because 0.45 < 0.5, and the one at 0.5 does not: five frames.
  void Run(float seconds, float dt = 0.1f) {
    for (float t = 0.0f; t + dt * 0.5f < seconds; t += dt) gFrameUpdateHub.Run(&dt);
  }

  ComponentType<SupportedShip> shipType_{"SupportedShip", 8};
  ComponentType<SupportModule> moduleType_{"SupportModule", 8};
  ComponentType<Canopy> canopyType_{"Canopy", 8};
  // Registered with its key as well as its name, since Make adds this component by key.
  ComponentType<LifeSupportComponent> supportType_{LifeSupportComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                                   LifeSupportComponent::kClassKey};
  // The second value is the power-loss grace and the third the breach grace, in seconds; the run
  // lengths in the tests are chosen around 10 and 5.
  LifeSupportData data_{0, 10.0f, 5.0f};
  std::unique_ptr<SupportItem> item_;
  GameObjectHandle ship_, cockpit_, module_;
};

TEST_F(LifeSupportTest, PowerLossTurnsTheCockpitUnbreathableAfterItsGraceTime) {
  // The times lie one frame either side of the 10 s grace: 99 frames stay below it, 101 pass it.
  // The third case passes it too, but sealed surroundings keep the cockpit breathable.
  struct Case {
    float failing;
    bool sealed;
    int32_t state;
  } cases[] = {{9.9f, false, 1}, {10.1f, false, 0}, {10.1f, true, 1}};
  for (const Case& c : cases) {
    MakeShip();
    ASSERT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), 300.0f);
    ShipOf()->sealed = c.sealed;
    Of(module_)->working = false;
    Run(c.failing);
    EXPECT_EQ(Support()->GetAtmosphereState(), c.state) << c.failing << " s, sealed " << c.sealed;
    EXPECT_EQ(ShipOf()->atmosphereLost, c.state == 0);
    // At 10.1 s the cockpit has only just become unbreathable, yet the reserve is already below
    // its capacity; at 9.9 s it is untouched.
    EXPECT_EQ(Support()->IsOxygenFull(), c.state == 1) << "oxygen drains only without atmosphere";
    EXPECT_EQ(ShipOf()->parameter, "oxygen_time_left");
    // Compared with the component's own value because the reserve has drained a little in one case
    // and not in the others.
    EXPECT_FLOAT_EQ(ShipOf()->parameterValue, Support()->GetOxygenTimeLeft());
  }

  // Power back: breathable again, announced once.
  MakeShip();
  Of(module_)->working = false;
  Run(10.1f);
  ASSERT_EQ(Support()->GetAtmosphereState(), 0);
  Of(module_)->working = true;
  // Two frames with power back and still one message: the announcement follows the change of
  // state, not each frame. The list holds nothing else, so the loss itself sent no broadcast here.
  Run(0.2f);
  EXPECT_EQ(Support()->GetAtmosphereState(), 1);
  EXPECT_EQ(ShipOf()->messages, (std::vector<std::string>{"3 $AtmosphericRestore;"}));
}

TEST_F(LifeSupportTest, ABreachRepairedWithinItsGraceChangesNothing) {
  MakeShip();
  CanopyOf()->breached = true;
  Run(4.0f);
  CanopyOf()->breached = false;
  // 4 s breached and 1 s repaired add up to the 5 s grace, so a timer that kept running after the
  // repair would show up here.
  Run(1.0f);
  EXPECT_EQ(Support()->GetAtmosphereState(), 1);
  EXPECT_TRUE(ShipOf()->messages.empty());
  // The breach timer goes back to 0 on repair; it is not merely paused, so a later breach gets its
  // full grace again.
  EXPECT_FLOAT_EQ(Support()->BreachTime(), 0.0f);
}

TEST_F(LifeSupportTest, DockingRefillsAUsedReserveOnce) {
  MakeShip();
  ShipOf()->station = ship_;  // any live object
  ShipOf()->state = 6;
  // Five frames in state 6 with the reserve at 300 s send no message.
  Run(0.5f);
  EXPECT_TRUE(ShipOf()->messages.empty()) << "full: nothing to refill";

  // Set directly instead of drained, so the cockpit stays breathable and docking is the only thing
  // that can change the reserve.
  Support()->SetOxygenTimeLeft(120.0f);
  ShipOf()->state = 5;
  Run(0.1f);
  EXPECT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), 120.0f) << "state 5 without the station's flag is not docked";
  ShipOf()->stationFlag = true;
  Run(0.1f);
  EXPECT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), 300.0f) << "landed at a flagged station";
  EXPECT_EQ(ShipOf()->messages, (std::vector<std::string>{"0 $OxygenReplenished;"}));
  // Three more frames while still docked: the reserve is full again, so neither a refill nor a
  // message follows.
  Run(0.3f);
  EXPECT_EQ(ShipOf()->messages.size(), 1u);
}

TEST_F(LifeSupportTest, AnEmptyReserveDestroysABreachedShipCreditedToTheCockpitsSources) {
  MakeShip(300.0f, true, 2.0f);
  EXPECT_EQ(Support()->GetAtmosphereState(), 0) << "the cockpit starts breached";
  EXPECT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), 2.0f) << "a saved time is kept";
  // Made without components and never sent live; only the identity of its handle is compared.
  const GameObjectHandle attacker = Make("Attacker", {});
  // Only the cockpit gets a source. The module's own pair stays empty, so the credited handle must
  // have come from the cockpit.
  CanopyOf()->sources = {attacker, GameObjectHandle()};
  // Steps of 0.5 s are exact in binary, so the reserve goes 2.0, 1.5, 1.0, 0.5 and the next frame
  // lands on exactly 0.
  Run(1.5f, 0.5f);
  EXPECT_FALSE(ShipOf()->destroyed);
  Run(0.5f, 0.5f);
  EXPECT_TRUE(ShipOf()->destroyed) << "exactly 0 left";
  EXPECT_EQ(ShipOf()->killers.first, attacker);
  // Destruction sets the state back to breathable although the canopy is still breached.
  EXPECT_EQ(Support()->GetAtmosphereState(), 1);
}

TEST_F(LifeSupportTest, AnEmptyReserveWithoutBreachOrPowerLossSparesTheShip) {
  // Started breached with nothing left; the breach has cleared since.
  MakeShip(300.0f, true, 0.0f);
  CanopyOf()->breached = false;
  // The reserve is 0 from the start, so an empty reserve alone must not destroy the ship: a breach
  // or power loss has to be present as well.
  Run(1.0f);
  EXPECT_FALSE(ShipOf()->destroyed);
  EXPECT_EQ(Support()->GetAtmosphereState(), 1);
  EXPECT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), 0.0f) << "breathable: no drain below 0";
}

TEST_F(LifeSupportTest, WithoutACapacityRecordTheReserveIsAlwaysFull) {
  MakeShip(-1.0f);
  EXPECT_TRUE(Support()->IsOxygenFull());
  // Without a capacity there is nothing to fill up to, so the refill leaves the -1 that marks a
  // reserve never set.
  Support()->RefillOxygen();
  EXPECT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), -1.0f);

  // Without power, then breached, past both graces: unbreathable, but a
  // reserve that was never set does not run out.
  Of(module_)->working = false;
  Run(0.5f);
  EXPECT_FALSE(ShipOf()->destroyed) << "a power blip";
  // Together with the 0.5 s before, power has now been gone for 11.5 s, past the 10 s grace.
  Run(11.0f);
  CanopyOf()->breached = true;
  // 6 s of breach pass the 5 s grace as well, so both causes are present at once.
  Run(6.0f);
  EXPECT_EQ(Support()->GetAtmosphereState(), 0);
  EXPECT_FALSE(ShipOf()->destroyed);
  EXPECT_FLOAT_EQ(Support()->GetOxygenTimeLeft(), -1.0f);

  // A saved time on such a module runs down as any other.
  Support()->SetOxygenTimeLeft(1.0f);
  // Once the time is 0 or more it counts as a real reserve. Both causes still hold, so it drains
  // from the first frame and is used up within the second.
  Run(1.0f);
  EXPECT_TRUE(ShipOf()->destroyed);
}

}  // namespace
