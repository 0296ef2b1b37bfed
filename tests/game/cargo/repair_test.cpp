/*
 * Checks how a ship's repair manager shares repair time among repairers and damaged modules, and
 * how a real repair module spends and reloads its clip. The first fixture uses fakes with a fixed
 * rate, time and need, so the split of one Update can be worked out by hand. A derived fixture
 * puts a real Repairer on the same ship and calls it directly. Both share the Dock component,
 * which gives the docking state and the ammunition store. Registrations have to be undone before
 * the world is torn down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "game/cargo/repair.h"

namespace cargo_test {
namespace {

// A repairer of a fixed rate whose ammunition runs out after `seconds`.
struct FakeRepairerData {
  // Copied bytewise by the component's constructor, so the struct must stay trivially copyable.
  float rate;
  float seconds;   // time to empty
  uint8_t refill;  // Reload refills the time (else it cannot repair after)
};

// Records what the manager asks of it. The time left counts down through Repair alone; Idle just
// notes its argument.
class FakeRepairer final : public ComponentBase, public IRepairer {
 public:
  FakeRepairer(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    std::memcpy(&data_, data, sizeof(data_));
    left_ = data_.seconds;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRepairer>(registry, this, clearing);
  }
  bool CanRepair() override { return left_ > 0.0f; }
  float GetRepairRate() const override { return data_.rate; }
  float GetTimeToEmpty() const override { return left_; }
  // Records the seconds asked for, but works only for the seconds left, and returns repaired
  // health rather than time. At rate 2 with 0.5 s left, a call for 1 s returns 1.0 and leaves
  // nothing.
  float Repair(float seconds) override {
    repaired.push_back(seconds);
    const float used = std::min(seconds, left_);
    left_ -= used;
    return used * data_.rate;
  }
  // Without refill the time stays at zero, so CanRepair is false from then on and the manager has
  // to go on without this repairer.
  float Reload() override {
    ++reloads;
    left_ = data_.refill != 0 ? data_.seconds : 0.0f;
    return 0.0f;
  }
  void Idle(float seconds) override { idled.push_back(seconds); }
  void ConsumeAmmo(float) override {}

  std::vector<float> repaired;
  std::vector<float> idled;
  int reloads = 0;

 private:
  FakeRepairerData data_{};
  float left_ = 0.0f;
};

// A damaged module: its state, need, priority and what it received.
struct FakeRepairableData {
  float need;
  uint32_t priority;
};

// Carries the three interfaces the tests need of a damaged module in one component. Its state
// follows the need: 1 while anything is left to repair, 6 once it is whole.
class FakeDamaged final : public ComponentBase, public IModuleState, public IModuleHealth, public IModulePriority {
 public:
  FakeDamaged(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    std::memcpy(&data_, data, sizeof(data_));
    need_ = data_.need;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleState>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IModulePriority>(registry, this, clearing);
  }
  bool IsOn() const override { return true; }
  int32_t GetState() const override { return need_ > 0.0f ? 1 : 6; }
  float GetRepairNeeded() const override { return need_; }
  // Not limited to the need, so an amount that is too large would show up in received and push the
  // need below zero.
  void Repair(float amount) override {
    received += amount;
    need_ -= amount;
  }
  void RepairFully() override {
    received += need_;
    need_ = 0.0f;
  }
  uint32_t GetPriority() const override { return data_.priority; }
  float received = 0.0f;

 private:
  FakeRepairableData data_{};
  float need_ = 0.0f;
};

// Sits on the ship and plays both the docking state and the ammunition store. There is one stock
// for all entries; the entry asked for is recorded but does not change what is given.
class Dock final : public ComponentBase, public IDocking, public IAmmoStore {
 public:
  Dock(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDocking>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
  }
  bool IsInDockingStates4To8() const override { return docking; }
  uint32_t TakeRounds(uint32_t entry, uint32_t count) override {
    takes.push_back(entry);
    // Hands out what is there when the stock is too small: a request for 10 from a stock of 5
    // gives 5 and leaves 0.
    const uint32_t taken = std::min(count, store);
    store -= taken;
    return taken;
  }
  uint32_t SlotCount() const override { return 1; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return store; }
  uint32_t GetCapacity(uint32_t) const override { return 0; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return store; }
  bool docking = false;
  uint32_t store = 0;
  std::vector<uint32_t> takes;
};

class RepairTest : public CargoWorld {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("RepairShip"));
    ShipData ship{};
    std::snprintf(ship.item, sizeof(ship.item), "TestShip");
    ASSERT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
    ASSERT_TRUE(prototypes_.back()->AddComponent("Dock"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(RepairManager::kClassName));
    ship_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    manager_ = static_cast<RepairManager*>(
        static_cast<IRepairManager*>(ship_.QueryInterface(InterfaceIdFor<IRepairManager>())));
    dock_ = static_cast<Dock*>(static_cast<IDocking*>(ship_.QueryInterface(InterfaceIdFor<IDocking>())));
    ASSERT_NE(manager_, nullptr);
  }
  // The manager is not ready to go while it still holds registrations, as a test below shows, so
  // both lists are unregistered before the world is torn down.
  void TearDown() override {
    for (const GameObjectHandle& h : registeredRepairers_) manager_->UnregisterRepairer(h);
    for (const GameObjectHandle& h : registeredDamaged_) manager_->UnregisterRepairable(h);
    CargoWorld::TearDown();
  }
  // The fake does not register itself, so this does it by hand and notes the handle for TearDown.
  // The object is created as a child of the ship.
  FakeRepairer* AddRepairer(float rate, float seconds, bool refill = true) {
    FakeRepairerData data{rate, seconds, static_cast<uint8_t>(refill ? 1 : 0)};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("FakeRepairer"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeRepairer", &data, sizeof(data)));
    const GameObjectHandle h = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, ship_));
    manager_->RegisterRepairer(h);
    registeredRepairers_.push_back(h);
    return static_cast<FakeRepairer*>(static_cast<IRepairer*>(h.QueryInterface(InterfaceIdFor<IRepairer>())));
  }
  FakeDamaged* AddDamaged(float need, uint32_t priority) {
    FakeRepairableData data{need, priority};
    ModuleData module{};
    std::snprintf(module.item, sizeof(module.item), "Gold");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Damaged"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeDamaged", &data, sizeof(data)));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Repairable::kClassName));
    const GameObjectHandle h = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, ship_));
    registeredDamaged_.push_back(h);  // the Repairable registered itself going live
    // The class has several interface bases, so the pointer goes back to the interface asked for
    // before it is cast down.
    return static_cast<FakeDamaged*>(static_cast<IModuleHealth*>(h.QueryInterface(InterfaceIdFor<IModuleHealth>())));
  }

  ComponentType<FakeRepairer> repairerType_{"FakeRepairer", 8};
  ComponentType<FakeDamaged> damagedType_{"FakeDamaged", 8};
  ComponentType<Dock> dockType_{"Dock", 4};
  GameObjectHandle ship_;
  RepairManager* manager_ = nullptr;
  Dock* dock_ = nullptr;
  std::vector<GameObjectHandle> registeredRepairers_;
  std::vector<GameObjectHandle> registeredDamaged_;
};

// A module that needs nothing counts as no demand, and the repairer idles for the whole 0.5 s.
TEST_F(RepairTest, WithNothingDamagedRepairersOnlyIdle) {
  FakeRepairer* a = AddRepairer(2.0f, 10.0f);
  AddDamaged(0.0f, 1);
  manager_->Update(0.5f);
  EXPECT_EQ(a->idled, std::vector<float>{0.5f});
  EXPECT_TRUE(a->repaired.empty());
}

// The demand of 3 is below the 2 × 2 × 1 s = 4 available, and neither repairer empties within the
// frame. In that case the time is not shortened to the 0.75 s needed: both work the full second
// and the surplus is dropped. One message is posted for each module made whole.
TEST_F(RepairTest, DemandBelowCapacityStillRepairsTheWholeFrameWhenNobodyRunsOut) {
  FakeRepairer* a = AddRepairer(2.0f, 10.0f);
  FakeRepairer* b = AddRepairer(2.0f, 10.0f);
  FakeDamaged* first = AddDamaged(1.0f, 1);
  FakeDamaged* second = AddDamaged(2.0f, 2);
  manager_->Update(1.0f);
  EXPECT_EQ(a->repaired, std::vector<float>{1.0f});
  EXPECT_EQ(b->repaired, std::vector<float>{1.0f});
  EXPECT_EQ(first->received + second->received, 3.0f) << "P = 4; the remaining 1 is not handed out";
  ASSERT_EQ(FakeShip::Record().messages.size(), 2u);
  EXPECT_EQ(FakeShip::Record().messages[0], "0 $RepairsComplete_Long_RequiresReactivation:#moduleRepaired=;")
      << "the fake has no item";
  ;
}

// With 0.5 s left, b could not last the frame, so the time is worked out exactly. A need of 1 at
// the joint rate of 4 takes 0.25 s, which b can still manage. Both repair that long and idle for
// the other 0.75 s.
TEST_F(RepairTest, ARepairerRunningOutLaterThanTheNeedSharesTheTimeExactly) {
  FakeRepairer* a = AddRepairer(2.0f, 10.0f);
  FakeRepairer* b = AddRepairer(2.0f, 0.5f);
  FakeDamaged* damaged = AddDamaged(1.0f, 1);
  manager_->Update(1.0f);
  EXPECT_EQ(a->repaired, std::vector<float>{0.25f});
  EXPECT_EQ(b->repaired, std::vector<float>{0.25f});
  EXPECT_EQ(a->idled, std::vector<float>{0.75f});
  EXPECT_EQ(b->idled, std::vector<float>{0.75f});
  EXPECT_EQ(damaged->received, 1.0f);
}

// b empties after 0.25 s, when the joint rate of 4 has given 1.0 of the 3.5 needed. The frame is
// split at that point: b is asked to reload, gets nothing and is out, while damage still remains.
TEST_F(RepairTest, ARepairerThatEmptiesMidFrameReloadsOrDropsOut) {
  FakeRepairer* a = AddRepairer(2.0f, 10.0f);
  FakeRepairer* b = AddRepairer(2.0f, 0.25f, false);  // no store: drops out
  FakeDamaged* damaged = AddDamaged(3.5f, 1);
  manager_->Update(1.0f);
  EXPECT_EQ(b->reloads, 1);
  ASSERT_FALSE(a->repaired.empty());
  EXPECT_EQ(a->repaired[0], 0.25f) << "the others repair until the first runs out";
  EXPECT_GT(damaged->received, 0.0f);
}

// The smaller priority number goes first, whatever the order of adding. The capacity of 1 gives
// 0.5 to the first module and leaves 0.5 for the second, which still needs 4.5; hence a single
// completion message.
TEST_F(RepairTest, ModulesAreServedInPriorityOrderAndTheLastPartially) {
  AddRepairer(1.0f, 10.0f);
  FakeDamaged* low = AddDamaged(5.0f, 2);
  FakeDamaged* high = AddDamaged(0.5f, 1);
  manager_->Update(1.0f);  // demand 5.5 above capacity 1
  EXPECT_EQ(high->received, 0.5f);
  EXPECT_EQ(low->received, 0.5f);
  EXPECT_EQ(FakeShip::Record().messages.size(), 1u);
}

TEST_F(RepairTest, NothingHappensWhileDocking) {
  FakeRepairer* a = AddRepairer(2.0f, 10.0f);
  FakeDamaged* damaged = AddDamaged(1.0f, 1);
  dock_->docking = true;
  manager_->Update(1.0f);
  EXPECT_TRUE(a->repaired.empty());
  // Docking stops the whole update, so the repairers are not even told to idle.
  EXPECT_TRUE(a->idled.empty());
  EXPECT_EQ(damaged->received, 0.0f);
}

// A repairer and a damaged module are both registered here, but the reported text names only the
// container of repairables.
TEST_F(RepairTest, TheManagerWaitsForItsRegistrations) {
  AddRepairer(1.0f, 1.0f);
  AddDamaged(1.0f, 1);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(manager_->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_registeredRepairables' with 1 element.");
  EXPECT_TRUE(manager_->HasRepairers());
}

// The repair module itself, on a module object of the ship.
class RepairModuleTest : public RepairTest {
 protected:
  // Going live takes some frames, so this runs up to 20 of them. The module registers itself on
  // the way; its handle is noted only so that TearDown can unregister it.
  Repairer* AddRepairModule() {
    ModuleData module{};
    std::snprintf(module.item, sizeof(module.item), "RepairKit");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("RepairModule"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Repairer::kClassName));
    moduleObject_ = factory_->CreateFromPrototype(*prototypes_.back(), false, ship_);
    GameObject::FromHandle(moduleObject_)->GoLive();
    for (int i = 0; i < 20 && !moduleObject_.IsLive(); ++i) Frames(1);
    EXPECT_TRUE(moduleObject_.IsLive());
    objects_.push_back(moduleObject_);
    registeredRepairers_.push_back(moduleObject_);
    return static_cast<Repairer*>(static_cast<IRepairer*>(moduleObject_.QueryInterface(InterfaceIdFor<IRepairer>())));
  }
  GameObjectHandle moduleObject_;
};

// The dock's stock is 0 here, so the full clip of 10 does not depend on the store.
TEST_F(RepairModuleTest, ReadsItsRecordAndFillsItsClipGoingLive) {
  Repairer* repairer = AddRepairModule();
  ASSERT_NE(repairer, nullptr);
  EXPECT_EQ(repairer->Record().clipSize, 10u);
  EXPECT_STREQ(repairer->GetAmmoItem().GetName().Text(), "RepairAmmo");
  EXPECT_TRUE(repairer->IsAmmoItemLoaded());
  EXPECT_EQ(repairer->Ammo(), 10.0f);
  EXPECT_EQ(repairer->GetRepairRate(), 5.0f);
  EXPECT_TRUE(manager_->HasRepairers()) << "registered going live";
  repairer->SetAmmo(3);
  EXPECT_EQ(repairer->GetAmmo(), 3);
  repairer->ConsumeAmmo(0.1f);
  EXPECT_EQ(repairer->GetAmmo(), 2) << "2.9 units give 2";
}

// One unit lasts a second and repairs 5. In the 4 s given, the 2 units cover 2 s and return 10.
// The clip is then refilled from the store, and the other 2 s come off the 3 s reload.
TEST_F(RepairModuleTest, RepairSpendsTheClipReloadsAndSpendsTimeOnTheTimer) {
  Repairer* repairer = AddRepairModule();
  dock_->store = 100;
  repairer->SetAmmo(2);
  EXPECT_EQ(repairer->Repair(4.0f), 10.0f) << "2 units at 5 each";
  EXPECT_EQ(repairer->ReloadTimer(), 1.0f) << "3 s reload, 2 s of it spent";
  EXPECT_EQ(repairer->Ammo(), 10.0f);
  EXPECT_EQ(dock_->takes, std::vector<uint32_t>{0}) << "store entry 0";
  EXPECT_EQ(FakeShip::Record().messages.back(), "0 $RepairModule_Reloading:#moduleReloading=$RepairKit_name;;");
  // A timer longer than the time given only shortens it.
  repairer->Reload();
  EXPECT_EQ(repairer->Repair(1.0f), 0.0f);
  EXPECT_EQ(repairer->ReloadTimer(), 2.0f);
  repairer->Idle(5.0f);
  EXPECT_EQ(repairer->ReloadTimer(), 0.0f);
}

// CanRepair does more than answer. With an empty clip it tries the store, and when that is empty
// too it posts the message, but not again on the second call.
TEST_F(RepairModuleTest, RunningOutIsAnnouncedOnceAndStopsRepairs) {
  Repairer* repairer = AddRepairModule();
  dock_->store = 0;
  repairer->SetAmmo(0);
  FakeShip::Record().messages.clear();
  EXPECT_FALSE(repairer->CanRepair());
  EXPECT_FALSE(repairer->CanRepair());
  EXPECT_EQ(FakeShip::Record().messages,
            std::vector<std::string>{"0 $RepairModule_OutOfAmmo:#moduleReloading=$RepairKit_name;;"});
  dock_->store = 5;
  // The same call loads the 5 rounds that have arrived, so the clip ends at 5 rather than its full
  // 10.
  EXPECT_TRUE(repairer->CanRepair());
  EXPECT_EQ(repairer->Ammo(), 5.0f);
  // The clip still has rounds, so the module's state alone now stops it, both in the question and
  // in Repair itself.
  ModuleOf(moduleObject_)->moduleState = 4;
  EXPECT_FALSE(repairer->CanRepair()) << "only in state 6";
  EXPECT_EQ(repairer->Repair(1.0f), 0.0f);
}

}  // namespace
}  // namespace cargo_test
