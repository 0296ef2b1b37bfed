// A ship's hold between two machines over loopback: the ship is A's, B
// holds its copy. The units A loads reach B's copy of the hold; a unit A
// ejects through its hatch becomes a "CargoCanister" on both machines with
// the unit inside, and B collecting its copy ends the canister on both.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "cargo_fixture.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/cargo/cargo_canister.h"
#include "tests/support/wait_until.h"

namespace cargo_test {
namespace {

// Both machines run in this process over loopback, so discovery and relaying through outside
// servers are switched off.
NetworkConfig Loopback() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// The ship's cargo hatch: an ejected unit leaves as a canister at once.
class SpawningHatch final : public ComponentBase, public IModule, public ICargoHatch {
 public:
  SpawningHatch(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<ICargoHatch>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  // The unit comes by reference and may be an entry of the hold itself, so the canister is spawned
  // before the entry is removed. The hatch's prototype has no hold of its own; the lookup has to
  // reach the ship it was created under, whose container is a CargoHold, as the cast requires.
  void EjectUnit(const CargoEntry& unit, uint8_t) override {
    CargoHold* hold = static_cast<CargoHold*>(LookupInterface<ICargoContainer>());
    hold->SpawnCanister(unit);
    hold->RemoveUnitById(unit.line.unitId);
  }
  bool IsOperational() const override { return true; }
  bool TestCondition(float) const override { return true; }
  int32_t GetPendingEjectCount() const override { return -1; }
  void SetPendingEjectCount(int32_t) override {}
  void RequestState(int32_t) override {}
  void ClearStateRequest() override {}
  bool AreDoorsOpen() const override { return true; }
  // Queueing does nothing, while the state queries above always answer yes, so with this hatch a
  // unit leaves only through EjectUnit().
  void QueueEject(float, uint32_t, uint32_t, const CargoEntry&, uint8_t, uint32_t) override {}
};

// The spawner of a side, remembering what it made.
class RecordingSpawner final : public IPrototypeSpawner {
 public:
  explicit RecordingSpawner(ObjectFactory* factory) : factory_(factory) {}
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return Keep(factory_->Spawn(name, localOnly, parent));
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    return Keep(factory_->CreateObject(name, localOnly, parent));
  }
  GameObjectHandle CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) override {
    return Keep(factory_->CreateObjectWithId(name, id, parent));
  }
  // Ids in the order of creation. Objects made directly on the factory, such as the ship and its
  // modules in SetUp(), bypass the spawner and are not listed.
  std::vector<ObjectId> made;

 private:
  // Records only handles that are set, so a failed creation adds no id, and passes the handle on
  // unchanged.
  GameObjectHandle Keep(const GameObjectHandle& object) {
    if (object.IsSet()) made.push_back(object.GetId());
    return object;
  }
  // Not owned: ~Side() drops the spawner before the factory.
  ObjectFactory* factory_;
};

// One machine: its transport, objects and services (the shared item
// database, its own object factory as the spawner).
struct Side {
  // Builds from the bottom up: the transport and id source are attached to the context before the
  // object system is created on it, and the factory and its prototype source are in place before
  // the session is joined, so an object arriving through the session can be built.
  Side(uint64_t idBase, ItemDatabase* items, oWeb::ITelemetry* telemetry, IMainGameFlow* flow, IPrototypeSource* source)
      : transport(Loopback()), blocks(idBase) {
    // The IPv4 loopback address, set before Start() so that the transport opens there.
    transport.SetBindAddress(0x7F000001u);
    // Kept for SetUp() to check, as gtest's ASSERT macros cannot be used in a constructor.
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    // The cast hands over the address of the IItemDatabase part of the object, matching the
    // interface id it is registered under.
    global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(items));
    global.Register(InterfaceIdFor<oWeb::ITelemetry>(), telemetry);
    global.Register(InterfaceIdFor<IMainGameFlow>(), flow);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
    spawner = std::make_unique<RecordingSpawner>(factory.get());
    global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(spawner.get()));
    factory->SetSource(source);
    context.SetFactoryResolver(factory.get());
    session = context.FindOrCreateSession(0x5100000000000002ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  // Kills what this side created and runs a few passes so the object system can finish them,
  // without touching the transport. Then everything goes in reverse order of creation: the spawner
  // points to the factory, and the factory was built on the system.
  ~Side() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    spawner.reset();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  // One step of the machine. The order lets what the transport takes in reach the replication
  // context and then the object system in the same step.
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  // A record that exists but is not live yet, or no longer, is returned as an unset handle, so
  // callers need just one IsSet() test for "present".
  GameObjectHandle CopyOf(ObjectId id) {
    const GameObjectHandle copy = context.FindRecord(id);
    return copy.IsLive() ? copy : GameObjectHandle();
  }

  bool started = false;
  // Declared before the context, so it is destroyed after it.
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::unique_ptr<RecordingSpawner> spawner;
  SessionHandle session;
  // Objects created by this side, which its destructor kills. Copies received from the other
  // machine are not put here.
  std::vector<GameObjectHandle> objects;
};

// The fixture is also the prototype source of both sides, so A and B build the ship and the
// canister from the same definitions.
class CargoTwoMachines : public CargoWorld, public IPrototypeSource {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    // A failed ASSERT in the base SetUp() returns only from that function, so it has to be checked
    // here.
    if (HasFatalFailure()) return;
    holdData_.push_back(HoldData{{0, 0}, 5.0f});
    ShipData ship{};
    std::snprintf(ship.item, sizeof(ship.item), "TestShip");
    // The ship and the canister get roles because they exist on both machines; the rack and the
    // hatch are created local-only on A and need none.
    ship_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(ship_.AddComponent("FakeShip", &ship, sizeof(ship)));
    ASSERT_TRUE(ship_.AddComponent(CargoHold::kClassName, &holdData_.back(), sizeof(HoldData)));
    ModuleData rack{};
    std::snprintf(rack.item, sizeof(rack.item), "Rack8");
    ASSERT_TRUE(rack_.AddComponent("FakeModule", &rack, sizeof(rack)));
    ASSERT_TRUE(rack_.AddComponent(CargoRackComponent::kClassName));
    ASSERT_TRUE(hatch_.AddComponent("SpawningHatch"));
    // Words: -, -, sound item, default content, max health 10, -, period 1.
    const float health = 10.0f;
    const float period = 1.0f;
    uint32_t config[7] = {};
    // The config is an array of raw words. memcpy keeps the float's bit pattern, whereas assigning
    // 10.0f would store the integer 10.
    std::memcpy(&config[4], &health, 4);
    std::memcpy(&config[6], &period, 4);
    canister_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(canister_.AddComponent(CargoCanister::kClassName, config, sizeof(config)));

    a_ = std::make_unique<Side>(0x0000000200000000ull, database_.get(), &telemetry_, &flow_, this);
    b_ = std::make_unique<Side>(0x0000000300000000ull, database_.get(), &telemetry_, &flow_, this);
    ASSERT_TRUE(a_->started && b_->started);
    // Each session is told of the other machine by the address its transport reports, which is why
    // the start check comes first.
    a_->session.AddMachine(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
    b_->session.AddMachine(b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address));

    // A's ship with its rack and hatch (modules this machine keeps).
    shipOnA_ = a_->factory->CreateFromPrototype(ship_, false, GameObjectHandle());
    a_->session.AddObject(shipOnA_);
    a_->objects.push_back(shipOnA_);
    GameObject::FromHandle(shipOnA_)->GoLive();
    // The modules are created local-only under the ship and are not added to the session, so B
    // receives the ship alone.
    for (const ObjectPrototype* module : {&rack_, &hatch_}) {
      const GameObjectHandle part = a_->factory->CreateFromPrototype(*module, true, shipOnA_);
      a_->objects.push_back(part);
      GameObject::FromHandle(part)->GoLive();
    }
    // The loop creates the rack first and the hatch second, so the last handle is the hatch;
    // changing that order would break this line.
    hatchOnA_ = a_->objects.back();
    // Capacity 8 shows that the rack has reached the hold; the test needs that room before it adds
    // units. The liveness check comes first so that HoldOf() is used on a live ship.
    ASSERT_TRUE(PumpUntil([&] {
      return shipOnA_.IsLive() && hatchOnA_.IsLive() && b_->CopyOf(shipOnA_.GetId()).IsSet() &&
             HoldOf(shipOnA_)->GetCapacity() == 8;
    }));
  }
  // The sides keep raw pointers to the database, the telemetry, the flow and this fixture, so they
  // must go before the base class tears its world down.
  void TearDown() override {
    b_.reset();
    a_.reset();
    CargoWorld::TearDown();
  }
  // Knows only the prototypes that are created by name. The rack and the hatch are passed to the
  // factory directly and give null here.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&ship_, &canister_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  // Tests the condition before each step, so one that already holds returns at once without
  // pumping. Returns false when the hang guard runs out, which the callers turn into a test
  // failure.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The item data the canisters wait for loads between the letters.
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
      a_->Pump();
      b_->Pump();
      // Gives the transports real time to deliver between steps instead of spinning.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Found by id on each call, so no pointer to B's hold is kept across a pump.
  CargoHold* HoldOnB() { return HoldOf(b_->CopyOf(shipOnA_.GetId())); }
  static CargoCanister* CanisterOf(const GameObjectHandle& canister) {
    return static_cast<CargoCanister*>(canister.GetInterfacePlain<ICargoCanister>());
  }
  // The canisters a side holds (live), in id order.
  static std::vector<GameObjectHandle> Canisters(Side& side, const std::vector<ObjectId>& ids) {
    std::vector<GameObjectHandle> out;
    for (ObjectId id : ids) {
      const GameObjectHandle canister = side.CopyOf(id);
      // Canisters that are not live are left out, so size() counts the live ones and an empty
      // result means that none is left.
      if (canister.IsSet()) out.push_back(canister);
    }
    return out;
  }

  // A fixture member, so the type exists under this name before SetUp() adds the component and for
  // as long as the prototypes use it.
  ComponentType<SpawningHatch> hatchType_{"SpawningHatch", 2};
  ObjectPrototype ship_{"CargoShip"};
  ObjectPrototype rack_{"CargoRack"};
  ObjectPrototype hatch_{"CargoHatch"};
  ObjectPrototype canister_{"CargoCanister"};
  std::unique_ptr<Side> a_;
  std::unique_ptr<Side> b_;
  GameObjectHandle shipOnA_;
  GameObjectHandle hatchOnA_;
};

TEST_F(CargoTwoMachines, EjectedCargoBecomesACanisterOnBothMachinesAndIsCollectedOnTheOther) {
  CargoHold* hold = HoldOf(shipOnA_);
  CargoReservation none;
  hold->AddUnits(Item("Gold"), 2, 0, false, none);
  hold->AddUnits(Item("Grain"), 1, 0, false, none);
  // Two Gold and one Grain: entries 0 and 1 are the Gold, entry 2 the Grain.
  ASSERT_TRUE(PumpUntil([&] { return HoldOnB() != nullptr && HoldOnB()->GetContents().Count() == 3; }));
  EXPECT_EQ(HoldOnB()->GetUsedSlots(), 3);
  EXPECT_STREQ(HoldOnB()->GetContents()[2].line.itemName.Text(), "Grain");
  EXPECT_EQ(HoldOnB()->GetContents()[0].line.unitId, hold->GetContents()[0].line.unitId);

  // A ejects the Grain through its hatch.
  const uint64_t grain = hold->GetContents()[2].line.unitId;
  hold->SetEjectModule(hatchOnA_);
  // The hatch spawns the canister and removes the unit within this call, so the checks on A's side
  // need no pumping.
  ASSERT_TRUE(hold->EjectUnit(grain, 0));
  EXPECT_FALSE(hold->HasUnit(grain));
  EXPECT_EQ(FakeShip::Record().canistersSpawned, 1);
  // One list serves both machines, because a replicated object has the same id on each.
  const std::vector<ObjectId> ids = a_->spawner->made;
  ASSERT_EQ(ids.size(), 1u);
  // The canister and the ship are separate objects whose updates may arrive at different times, so
  // the wait covers the canister, its unit and the shortened hold.
  ASSERT_TRUE(PumpUntil([&] {
    const auto onB = Canisters(*b_, ids);
    return onB.size() == 1 && CanisterOf(onB[0])->GetCargoUnit().line.unitId == grain &&
           HoldOnB()->GetContents().Count() == 2;
  }));
  const GameObjectHandle onA = Canisters(*a_, ids)[0];
  const GameObjectHandle onB = Canisters(*b_, ids)[0];
  EXPECT_TRUE(onA.HasLocalAuthority());
  EXPECT_FALSE(onB.HasLocalAuthority());
  EXPECT_STREQ(CanisterOf(onB)->GetCargoUnit().line.itemName.Text(), "Grain");
  EXPECT_EQ(HoldOnB()->GetUsedSlots(), 2);

  // B collects its copy: the authority ends the canister, and both lose it.
  CanisterOf(onB)->Collect();
  ASSERT_TRUE(PumpUntil([&] { return Canisters(*a_, ids).empty() && Canisters(*b_, ids).empty(); }));
  // The Grain left the hold when it was ejected; the two Gold units remain.
  EXPECT_EQ(hold->GetContents().Count(), 2u) << "collecting elsewhere changes nothing in A's hold";
}

}  // namespace
}  // namespace cargo_test
