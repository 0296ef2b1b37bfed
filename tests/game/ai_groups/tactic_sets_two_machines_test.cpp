// A unit's duty parameters between machines over loopback: the ship is
// A's, B holds its copy. A patrol given on B runs on A (the call goes to
// the authority), whose maps reach B's copy while B builds no duty; once
// authority moves to B, B rebuilds the patrol duty from the replicated
// maps and offers it to its unit, and A's duties are gone. A machine C
// that joins later is sent A's duties as they stand, docking and launch
// states included, and builds them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/session.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/unit_controller.h"
#include "game/ai_pilots/docking_duties.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "tests/game/ai_groups/tactic_sets_fakes.h"
#include "tests/support/wait_until.h"

namespace tactic_sets_test {
namespace {

NetworkConfig Loopback() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine: its transport, objects and services.
struct Side {
  Side(uint64_t idBase, IPrototypeSource* source) : transport(Loopback()), blocks(idBase) {
    transport.SetBindAddress(0x7F000001u);
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    global.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
    factory->SetSource(source);
    context.SetFactoryResolver(factory.get());
    session = context.FindOrCreateSession(0x5100000000000002ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  ~Side() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
    hub.ReleaseLists();
  }
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
    float dt = 0.001f;
    hub.Run(&dt);
  }
  GameObjectHandle CopyOf(ObjectId id) {
    const GameObjectHandle copy = context.FindRecord(id);
    return copy.IsLive() ? copy : GameObjectHandle();
  }

  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  SubscriberHub hub;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  std::vector<GameObjectHandle> objects;
};

class TacticSetsTwoMachines : public testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    items_ = std::make_unique<Items>();
    items_->Add("TacticSets")->loaded = true;
    items_->Add("Fighter", {1, 0});
    ShipFacts::sItems = items_.get();
    ship_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(ship_.AddComponent("ShipFacts"));
    ASSERT_TRUE(ship_.AddComponent("UnitController"));
    ASSERT_TRUE(ship_.AddComponent("GroupDuties"));
    station_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(station_.AddComponent("DockingBay"));
    a_ = std::make_unique<Side>(0x0000000200000000ull, this);
    b_ = std::make_unique<Side>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    Connect(*a_, *b_);
    shipOnA_ = Create(ship_);
    ASSERT_TRUE(PumpUntil([&] { return shipOnA_.IsLive() && b_->CopyOf(shipOnA_.GetId()).IsSet(); }));
  }
  void TearDown() override {
    c_.reset();
    b_.reset();
    a_.reset();
    items_.reset();
    ResourceArena::Stop();
    AIGroupsModule::Shutdown();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    if (name == ship_.Name()) return &ship_;
    return name == station_.Name() ? &station_ : nullptr;
  }
  static void Connect(Side& one, Side& other) {
    one.session.AddMachine(MachineOf(one, other));
    other.session.AddMachine(MachineOf(other, one));
  }
  // The other side's machine as one side knows it.
  static oNet2::MachineHandle MachineOf(Side& one, Side& other) {
    return one.transport.FindOrCreateMachine(other.transport.GetLocalMachine()->m_address);
  }
  // An object of A's session, going live.
  GameObjectHandle Create(const ObjectPrototype& prototype) {
    const GameObjectHandle object = a_->factory->CreateFromPrototype(prototype, false, GameObjectHandle());
    a_->session.AddObject(object);
    a_->objects.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  template <class Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a_->Pump();
      b_->Pump();
      if (c_) c_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  static TacticSets* TacticsOf(const GameObjectHandle& ship) {
    return static_cast<TacticSets*>(ship.GetInterfacePlain<ITacticSets>());
  }
  static UnitController* UnitOf(const GameObjectHandle& ship) {
    return static_cast<UnitController*>(ship.GetInterfacePlain<IUnitController>());
  }

  ComponentType<ShipFacts> factsType_{"ShipFacts", 6};
  ComponentType<DockingBay> bayType_{"DockingBay", 6};
  std::unique_ptr<Items> items_;
  ObjectPrototype ship_{"AIShip"};
  ObjectPrototype station_{"Station"};
  std::unique_ptr<Side> a_;
  std::unique_ptr<Side> b_;
  std::unique_ptr<Side> c_;  // the machine that joins later
  GameObjectHandle shipOnA_;
};

TEST_F(TacticSetsTwoMachines, AGiveOnTheCopyRunsOnTheAuthorityAndTheNewAuthorityRebuildsItsDuties) {
  const GameObjectHandle shipOnB = b_->CopyOf(shipOnA_.GetId());
  TacticSets* onA = TacticsOf(shipOnA_);
  TacticSets* onB = TacticsOf(shipOnB);
  ASSERT_NE(onA, nullptr);
  ASSERT_NE(onB, nullptr);
  ASSERT_TRUE(shipOnA_.HasLocalAuthority());
  ASSERT_FALSE(shipOnB.HasLocalAuthority());

  // B gives its copy's member a patrol: the call goes to A.
  const float radii[2] = {800.0f, 600.0f};
  onB->SetPatrolParameters(radii, oVector4(0.0f, 1.0f, 0.0f, 0.0f), 0.25f, shipOnB, GameObjectHandle(),
                           ParametersForDutiesForGroup_Formation::FormationIdentity(), 2.0f, nullptr, 0, 0.0f, false);
  EXPECT_EQ(onB->Parameters().RecordCount(DutyKind::kPatrol), 0u);  // nothing runs on the copy
  ASSERT_TRUE(PumpUntil([&] { return onA->DutyOf(TacticSets::kPatrolDuties, shipOnA_) != nullptr; }));
  EXPECT_TRUE(onA->DutyOf(TacticSets::kPatrolDuties, shipOnA_)->IsRegistered());
  // A's map reaches B's copy; B makes no duty of it.
  ASSERT_TRUE(PumpUntil([&] { return onB->Parameters().RecordCount(DutyKind::kPatrol) == 1; }));
  const auto* node = onB->Parameters().Patrol().Find(shipOnB);
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(node->value.weight, 2.0f);
  EXPECT_FLOAT_EQ(node->value.patrolRadii[1], 600.0f);
  EXPECT_EQ(onB->DutyCount(TacticSets::kPatrolDuties), 0u);

  // Authority moves to B: B's duties are rebuilt from the maps, A's go.
  shipOnA_.ClaimAuthority(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
  ASSERT_TRUE(PumpUntil([&] {
    return shipOnB.HasLocalAuthority() && !shipOnA_.HasLocalAuthority() &&
           onB->DutyOf(TacticSets::kPatrolDuties, shipOnB) != nullptr;
  }));
  auto* rebuilt = static_cast<PatrolDuty*>(onB->DutyOf(TacticSets::kPatrolDuties, shipOnB));
  EXPECT_TRUE(rebuilt->IsRegistered());
  EXPECT_FLOAT_EQ(rebuilt->radii[0], 800.0f);
  EXPECT_FLOAT_EQ(rebuilt->rate, 0.25f);
  EXPECT_EQ(onA->DutyCount(TacticSets::kPatrolDuties), 0u);
  ASSERT_TRUE(PumpUntil([&] {
    const Duty* running = UnitOf(shipOnB)->GetActiveMotivation();
    return running != nullptr && running->Name() == oStringA("Patrol duty");
  }));
}

TEST_F(TacticSetsTwoMachines, AJoiningMachineIsSentEachDutyAsItStandsWithItsDockingAndLaunchStates) {
  const GameObjectHandle station = Create(station_);
  ASSERT_TRUE(PumpUntil([&] { return station.IsLive(); }));
  TacticSets* onA = TacticsOf(shipOnA_);
  // A patrol outweighs the docking duty, so A's unit flies the patrol and
  // leaves the docking duty where the test puts it.
  const float radii[2] = {800.0f, 600.0f};
  onA->SetPatrolParameters(radii, oVector4(0.0f, 1.0f, 0.0f, 0.0f), 0.25f, shipOnA_, GameObjectHandle(),
                           ParametersForDutiesForGroup_Formation::FormationIdentity(), 10.0f, nullptr, 0, 0.0f, false);
  onA->SetDockingParameters(2.0f, shipOnA_, station, DockingDuty::kApproachStation, false);
  // The launch is given but not offered; a stored 260 is flown as 261.
  onA->SetLaunchParameters(1.5f, shipOnA_, station, LaunchDuty::kInsidePath, true);
  auto* docking = static_cast<DockingDuty*>(onA->DutyOf(TacticSets::kDockingDuties, shipOnA_));
  ASSERT_NE(docking, nullptr);
  ASSERT_TRUE(docking->IsRegistered());
  // The flight has moved the docking on to the outside path: the maps
  // still hold stage 1, the duty state 6.
  docking->SetDockingState(DockingDuty::kOutsidePath, false);
  ASSERT_EQ(onA->Parameters().Docking().Find(shipOnA_)->value.stage, 1u);
  ASSERT_EQ(onA->Parameters().Launch().Find(shipOnA_)->value.stage, 260u);
  ASSERT_TRUE(PumpUntil([&] {
    const Duty* running = UnitOf(shipOnA_)->GetActiveMotivation();
    return running != nullptr && running->Name() == oStringA("Patrol duty");
  }));

  // C joins A's session and is sent the duties once its copies are live.
  c_ = std::make_unique<Side>(0x0000000400000000ull, this);
  ASSERT_TRUE(c_->started);
  Connect(*c_, *a_);
  Connect(*c_, *b_);
  ASSERT_TRUE(PumpUntil([&] { return c_->CopyOf(shipOnA_.GetId()).IsLive() && c_->CopyOf(station.GetId()).IsLive(); }));
  const GameObjectHandle shipOnC = c_->CopyOf(shipOnA_.GetId());
  const GameObjectHandle stationOnC = c_->CopyOf(station.GetId());
  TacticSets* onC = TacticsOf(shipOnC);
  ASSERT_NE(onC, nullptr);
  ASSERT_FALSE(shipOnC.HasLocalAuthority());
  EXPECT_EQ(onC->DutyCount(TacticSets::kDockingDuties), 0u);
  onA->Transfer(MachineOf(*a_, *c_));

  // The calls run on C although it is not the authority: its duties are
  // built from A's duties, not from A's maps.
  ASSERT_TRUE(PumpUntil([&] {
    return onC->DutyOf(TacticSets::kDockingDuties, shipOnC) != nullptr &&
           onC->DutyOf(TacticSets::kLaunchDuties, shipOnC) != nullptr &&
           onC->DutyOf(TacticSets::kPatrolDuties, shipOnC) != nullptr;
  }));
  const auto* dockingOnC = static_cast<const DockingDuty*>(onC->DutyOf(TacticSets::kDockingDuties, shipOnC));
  const auto* launchOnC = static_cast<const LaunchDuty*>(onC->DutyOf(TacticSets::kLaunchDuties, shipOnC));
  struct Case {
    const char* what;
    const StationDuty* duty;
    int32_t state;
    int32_t expected;
    float weight;
    bool offered;
  };
  const Case cases[] = {
      {"docking", dockingOnC, dockingOnC->GetState(), DockingDuty::kOutsidePath, 2.0f, true},
      {"launch", launchOnC, launchOnC->GetState(), LaunchDuty::kClimbToExit, 1.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.state, c.expected);
    EXPECT_EQ(c.duty->TargetHandle(), stationOnC);
    EXPECT_EQ(c.duty->StationHandle(), stationOnC);
    EXPECT_EQ(c.duty->MemberHandle(), shipOnC);
    EXPECT_FLOAT_EQ(c.duty->Weight(), c.weight);
    EXPECT_EQ(c.duty->IsRegistered(), c.offered);
  }
  // The record C keeps is the call's.
  EXPECT_EQ(onC->Parameters().Docking().Find(shipOnC)->value.stage, 6u);
  EXPECT_EQ(onC->Parameters().Launch().Find(shipOnC)->value.stage, 261u);
  const auto* patrolOnC = static_cast<const PatrolDuty*>(onC->DutyOf(TacticSets::kPatrolDuties, shipOnC));
  EXPECT_FLOAT_EQ(patrolOnC->radii[1], 600.0f);
  EXPECT_FLOAT_EQ(patrolOnC->Weight(), 10.0f);
  // The transfer went to C only: B, which joined at the start, holds no
  // duty.
  const GameObjectHandle shipOnB = b_->CopyOf(shipOnA_.GetId());
  EXPECT_EQ(TacticsOf(shipOnB)->DutyCount(TacticSets::kDockingDuties), 0u);
  EXPECT_EQ(TacticsOf(shipOnB)->DutyCount(TacticSets::kPatrolDuties), 0u);
}

}  // namespace
}  // namespace tactic_sets_test
