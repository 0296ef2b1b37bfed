// A docking controller shared by two machines over loopback: A holds the
// station's authority, B its copy; each flies one ship. Tickets are the
// authority's to give: a ship on B asks through its copy of the station,
// and both machines end with the same queues and each ship with the ticket
// they list for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_bay.h"
#include "game/stations/docking/launch_bay_client.h"
#include "game/stations/docking/launch_bay_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/stations/two_machines.h"
#include "tests/support/wait_until.h"

namespace docking_two_machines_test {

using two_machines::Machine;

oMatrix44 Placed(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// The station's rig on every machine: ready, with the entrance's two nodes
// and the inner region's.
class TwinRig final : public ComponentBase, public IKinematicRig {
 public:
  TwinRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    nodes_["EntranceA"] = KinematicOutput{Placed(0.0f, 0.0f, -50.0f), &root_};
    nodes_["EntranceB"] = KinematicOutput{Placed(0.0f, 0.0f, 50.0f), &root_};
    nodes_["Inner"] = KinematicOutput{Placed(0.0f, 0.0f, 0.0f), &root_};
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    auto found = nodes_.find(name);
    return found != nodes_.end() ? &found->second : nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return root_; }
  bool AttachChildNode(const KinematicOutput*, const GameObjectHandle&, const KinematicOutput*, int32_t) override {
    return true;
  }
  void SetRigEnabled(bool) override {}
  bool IsRigEnabled() const override { return true; }

 private:
  oMatrix44 root_ = oMatrix44::Identity();
  std::map<std::string, KinematicOutput> nodes_;
};

class DockingTwoMachines : public ::testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    bayData_.entranceA = Text("EntranceA");
    bayData_.entranceB = Text("EntranceB");
    bayData_.innerNode = Text("Inner");
    bayData_.radiusMargin = 5.0f;
    bayData_.innerLength = 20.0f;
    bayData_.innerRadius = 5.0f;
    bayData_.padPrefix = Text("Pad");
    bayData_.lanePrefix = Text("Lane");
    for (ObjectPrototype* prototype : {&station_, &ship_}) prototype->SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(station_.AddComponent(oStringA("TwinRig")));
    ASSERT_TRUE(station_.AddComponentByKey(LaunchBayComponent::kClassKey, &bayData_, sizeof(bayData_)));
    ASSERT_TRUE(ship_.AddComponentByKey(LaunchBayClient::kClassKey));
    a_ = std::make_unique<Machine>(0x0000000200000000ull, this);
    b_ = std::make_unique<Machine>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    Machine::Meet(*a_, *b_);
    stationId_ = a_->Make(station_).GetId();
  }
  void TearDown() override {
    b_.reset();
    a_.reset();
    for (char* text : texts_) ResourceArena::Get()->Free(text);
    texts_.clear();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&station_, &ship_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  uint32_t Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    texts_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  template <class Done>
  bool PumpUntil(Done done) {
    return test_support::WaitUntil([&] {
      a_->Pump();
      b_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return done();
    });
  }
  LaunchBayComponent* Bay(Machine& machine) {
    const GameObjectHandle copy = machine.Find(stationId_);
    return copy.IsLive() ? static_cast<LaunchBayComponent*>(copy.GetInterfacePlain<ILaunchBay>()) : nullptr;
  }
  static ILaunchBayClient* Client(Machine& machine, ObjectId ship) {
    const GameObjectHandle copy = machine.Find(ship);
    return copy.IsLive() ? copy.GetInterfacePlain<ILaunchBayClient>() : nullptr;
  }
  static std::vector<uint32_t> Tickets(const TicketQueue& queue) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < queue.Count(); ++i) out.push_back(queue[i]);
    return out;
  }

  ObjectPrototype station_{"TwinStation"};
  ObjectPrototype ship_{"TwinShip"};
  ComponentType<TwinRig> rigType_{"TwinRig", 4};
  ComponentType<LaunchBayComponent> bayType_{LaunchBayComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                             LaunchBayComponent::kClassKey};
  ComponentType<LaunchBayClient> clientType_{LaunchBayClient::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                             LaunchBayClient::kClassKey};
  LaunchBayData bayData_;
  std::vector<char*> texts_;
  std::unique_ptr<Machine> a_, b_;
  ObjectId stationId_ = 0;
};

// Both ships ask for a docking ticket in the same frame: A's ship on the
// authority at once, B's through B's copy of the station. The authority
// numbers them in the order it hears them; both machines hold the same
// queue and counter, and each ship, on its own machine and on the other,
// holds the ticket the queue lists for it. Cleared in turn, only the head
// passes, and both machines see it passing.
TEST_F(DockingTwoMachines, ShipsOnBothMachinesTakeTheAuthoritysTicketsAndSeeTheSameQueues) {
  const GameObjectHandle aShip = a_->Make(ship_);
  const GameObjectHandle bShip = b_->Make(ship_);
  ASSERT_TRUE(PumpUntil([&] {
    return Bay(*a_) != nullptr && Bay(*b_) != nullptr && Client(*a_, bShip.GetId()) != nullptr &&
           Client(*b_, aShip.GetId()) != nullptr;
  }));
  EXPECT_TRUE(aShip.HasLocalAuthority());
  EXPECT_FALSE(b_->Find(stationId_).HasLocalAuthority()) << "B holds a copy of the station";

  Bay(*a_)->RequestTicket(aShip, true, false);
  Bay(*b_)->RequestTicket(bShip, true, false);
  EXPECT_TRUE(Bay(*b_)->Traffic().dockingQueue.IsEmpty()) << "the copy waits for the authority's queue";
  ASSERT_TRUE(PumpUntil([&] {
    return Bay(*b_)->Traffic().dockingQueue.Count() == 2u && Client(*b_, bShip.GetId())->GetEntranceTicket() >= 0 &&
           Client(*a_, bShip.GetId())->GetEntranceTicket() >= 0 && Client(*b_, aShip.GetId())->GetEntranceTicket() >= 0;
  }));
  for (Machine* machine : {a_.get(), b_.get()}) {
    SCOPED_TRACE(machine == a_.get() ? "A" : "B");
    EXPECT_EQ(Tickets(Bay(*machine)->Traffic().dockingQueue), (std::vector<uint32_t>{0u, 1u}));
    EXPECT_EQ(Bay(*machine)->Traffic().ticketCounter, 2);
    EXPECT_EQ(Client(*machine, aShip.GetId())->GetEntranceTicket(), 0);
    EXPECT_EQ(Client(*machine, bShip.GetId())->GetEntranceTicket(), 1);
  }

  // B's ship asks first for clearance but is not at the head; A's is.
  Bay(*b_)->RequestClearance(bShip, 1u, true, false);
  ASSERT_TRUE(PumpUntil([&] { return Bay(*a_)->Traffic().dockingQueue.Count() == 2u; }));
  Bay(*a_)->RequestClearance(aShip, 0u, true, false);
  ASSERT_TRUE(PumpUntil(
      [&] { return Bay(*b_)->Traffic().dockingPassage.Count() == 1u && Client(*b_, aShip.GetId())->IsCleared(); }));
  for (Machine* machine : {a_.get(), b_.get()}) {
    SCOPED_TRACE(machine == a_.get() ? "A" : "B");
    EXPECT_EQ(Tickets(Bay(*machine)->Traffic().dockingPassage), (std::vector<uint32_t>{0u}));
    EXPECT_TRUE(Client(*machine, aShip.GetId())->IsCleared());
    EXPECT_FALSE(Client(*machine, bShip.GetId())->IsCleared());
  }
}

}  // namespace docking_two_machines_test
