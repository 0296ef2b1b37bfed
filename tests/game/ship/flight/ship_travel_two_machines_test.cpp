// A ship's drive, docking and text chat between two machines over loopback:
// each machine flies a ship of its own and holds a copy of the other's. The
// copy on B shows the shown drive state, the kind and the charge of A's
// charging drive and makes the drive clouds of A's departures; it
// follows A's docking state and station; a text A's ship sends to B's ship
// is delivered on B, the recipient's authority, and nowhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_flow.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/text_chat.h"
#include "game/ship/flight/ship_docking_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_hyperdrive_component.h"
#include "game/ship/flight/text_chat_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace ship_two_machines_test {
namespace {

// STUN and TURN are off, so the transport asks no outside server for an address; the two machines
// reach each other by their local addresses alone.
NetworkConfig Loopback() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// What the drive reads of its own ship: no module rack (the drive's data
// is fitted directly), a place at the origin facing +z, moving ahead at
// full speed, and the cockpit's message lines.
class TwinParts final : public ComponentBase,
                        public IModuleProvider,
                        public ILocation,
                        public IDriveProperties,
                        public ICockpitMessages {
 public:
  static constexpr const char* kClassName = "TwoMachinesShipParts";
  TwinParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
  }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 100.0f); }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 100.0f; }
  // Full speed, 1.0, is above the 0.5 speed threshold that SetUp gives the drive, and the velocity
  // points along the ship's own +z axis, so neither speed nor direction holds up a charge.
  float GetSpeedProportion() const override { return 1.0f; }
  float GetSignedSpeedProportion() const override { return 1.0f; }
  float GetDemandedSpeedProportion() const override { return 1.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  // ICockpitMessages.
  void ShowMessage(int32_t kind, const oStringA& text) override {
    shown.push_back(std::to_string(kind) + " " + text.Text());
  }
  std::vector<std::string> shown;
};

// A station that takes docking requests; it never answers them.
class TwinStation final : public ComponentBase, public IStationDocking {
 public:
  static constexpr const char* kClassName = "TwoMachinesStation";
  TwinStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationDocking>(registry, this, clearing);
  }
  // The empty handle means no pad is ever offered. Together with the two answers below, the
  // station takes a request but leaves the ship in DockingState_AwaitingReply until the pilot
  // cancels.
  GameObjectHandle TakePadWithFreeHangar() override { return GameObjectHandle(); }
  bool AcceptsDocking() const override { return true; }
  bool IsReady() const override { return true; }
};

// The drive clouds a departure leaves: objects and nothing more.
class TwinCloud final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "TwoMachinesCloud";
  TwinCloud(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

// What a ship hears.
class Ear final : public ITextChatListener {
 public:
  void OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    // Kind and text are joined into one string so that a test compares both at once: kind 2 with
    // "Clear skies" is kept as "2 Clear skies". The sender goes to the same index of senders.
    heard.push_back(std::to_string(kind) + " " + text.Text());
    senders.push_back(from);
  }
  std::vector<std::string> heard;
  std::vector<GameObjectHandle> senders;
};

// Stands in for both flows of one machine. It reports an online game in progress and only records
// the names of the locations it is asked to prepare, so a test can check which were asked for and
// how often.
struct Flows final : IMainGameFlow, ILocationFlow {
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return true; }
  bool IsInGameState() const override { return true; }
  void PrepareLocation(const BodyFrameLocation&, const char* name) override { prepared.push_back(name); }
  void CancelPreparedLocation() override {}
  std::vector<std::string> prepared;
};

// One machine, with ids of its own: its objects, its docking's hub and
// the flows.
struct Side {
  // Builds the machine from the bottom up: a started transport, the context on it, the object
  // system on the context and the factory on the system. The services are registered before any
  // object is made, since components look them up through the global finder.
  Side(uint64_t idBase, IPrototypeSource* source) : transport(Loopback()), blocks(idBase) {
    // 0x7F000001 is 127.0.0.1. The address has to be set before Start, which binds to it.
    transport.SetBindAddress(0x7F000001u);
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system, source);
    global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory.get()));
    // Flows has two interface bases at different addresses, so each registration casts to the very
    // interface its id names; the bare address of flows would not fit both.
    global.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flows));
    global.Register(InterfaceIdFor<ILocationFlow>(), static_cast<ILocationFlow*>(&flows));
    global.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA);
    context.SetFactoryResolver(factory.get());
    // Both sides use the same id and name, which makes this one session shared by the two machines
    // rather than two separate ones.
    session = context.FindOrCreateSession(0x5100000000000002ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  // Takes the machine down in the reverse order of its making. The factory holds a reference to
  // the system and so goes first, and the transport is detached only when no object or session is
  // left to use it.
  ~Side() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    // Kills are carried out by passes of the system, so a few are run while the system, the
    // factory and the session still exist. Only then are the handles dropped.
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  // One round of network and object work. The step is a fixed 1 ms however long the round really
  // takes, and the frame hubs are not run, so pumping alone does not advance a drive's charge.
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  // Makes an object this machine has authority over and shares it through the session. The handle
  // kept in objects is what the destructor later kills.
  GameObjectHandle Make(const ObjectPrototype& prototype) {
    GameObjectHandle made = factory->CreateFromPrototype(prototype, false, GameObjectHandle());
    session.AddObject(made);
    GameObject::FromHandle(made)->GoLive();
    objects.push_back(made);
    return made;
  }
  // The copy here of another machine's object (empty until it is live).
  GameObjectHandle CopyOf(const GameObjectHandle& other) {
    // An object has the same id on both machines, so the other side's handle serves to look up
    // this side's record. A record that exists but is not live yet gives an empty handle, which
    // lets callers poll.
    const GameObjectHandle copy = context.FindRecord(other.GetId());
    return copy.IsLive() ? copy : GameObjectHandle();
  }

  // The result of Start is kept because a constructor cannot use a fatal gtest assertion; SetUp
  // checks it.
  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  // The registry, the flows and the hub are declared before system and factory, so they are
  // destroyed after them and stay valid while objects are being torn down.
  ServiceRegistry global;
  Flows flows;
  SubscriberHub hubA;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  std::vector<GameObjectHandle> objects;
};

// Gives the first component that is a T or derives from it, or null if the object is gone or has
// none. The object owns the component, so the pointer is good only as long as the object lives.
template <class T>
T* ComponentOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  for (ComponentBase* base : object->Components()) {
    if (auto* component = dynamic_cast<T*>(base)) return component;
  }
  return nullptr;
}

// The fixture is the prototype source of both machines. A name looked up by either one ends in the
// same FindPrototype, so spawned_ counts the clouds of A and B together.
class ShipTravelTwoMachines : public testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    // The arena and the symbol table come first because the prototypes and components below rely
    // on them; TearDown stops them last.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipGameModule::StartUp();
    // The drive: a 2 s supercruise charge, speed threshold 0.5, a 5 degree
    // cone; docking requests within 7500 m.
    driveSettings_[5] = 2.0f;
    driveSettings_[8] = 0.5f;
    driveSettings_[9] = 5.0f;
    docking_.maxRequestDistance = 7500.0f;
    ship_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(ship_.AddComponent(oStringA(TwinParts::kClassName)));
    ASSERT_TRUE(ship_.AddComponent(oStringA("ShipControl")));
    ASSERT_TRUE(ship_.AddComponentByKey(ShipHyperdriveComponent::kClassKey, driveSettings_, sizeof driveSettings_));
    ASSERT_TRUE(ship_.AddComponentByKey(ShipDockingComponent::kClassKey, &docking_, sizeof docking_));
    ASSERT_TRUE(ship_.AddComponentByKey(TextChatComponent::kClassKey, nullptr, 0));
    station_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(station_.AddComponent(oStringA(TwinStation::kClassName)));
    ASSERT_TRUE(cloud_.AddComponent(oStringA(TwinCloud::kClassName)));

    // The id bases lie 2^32 apart, so the objects the two machines make do not share an id. CopyOf
    // depends on that.
    a_ = std::make_unique<Side>(0x0000000200000000ull, this);
    b_ = std::make_unique<Side>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    // The addresses are read after both transports have started. Each handle belongs to the
    // machine that looked it up: toB is A's handle for B, and toA is B's handle for A.
    const oNet2::MachineHandle toB = a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address);
    const oNet2::MachineHandle toA = b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address);
    a_->session.AddMachine(toB);
    b_->session.AddMachine(toA);
    shipA_ = a_->Make(ship_);
    shipB_ = b_->Make(ship_);
    station_A_ = a_->Make(station_);
    // The tests start from a settled state: each machine has a live copy of the other's ship that
    // names the right authority, and B has the station. That is why they can use CopyOf without
    // waiting again.
    ASSERT_TRUE(PumpUntil([&] {
      return a_->CopyOf(shipB_).GetAuthorityMachine() == toB && b_->CopyOf(shipA_).GetAuthorityMachine() == toA &&
             b_->CopyOf(station_A_).IsSet();
    }));
    // Both machines know the ship's drive (its rack's item on either side).
    ComponentOf<ShipHyperdriveComponent>(shipA_)->UseDriveForTest(Drive());
    // This has to follow the wait above, as the copy and its component do not exist on B before
    // it.
    ComponentOf<ShipHyperdriveComponent>(b_->CopyOf(shipA_))->UseDriveForTest(Drive());
  }
  void TearDown() override {
    // The machines go before the module, the symbol table and the arena, because their objects
    // still use all three while being killed.
    b_.reset();
    a_.reset();
    ShipGameModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* p : {&ship_, &station_}) {
      if (name == p->Name()) return p;
    }
    if (name == oStringA("FSDCloud_NormalToHyper") || name == oStringA("FSDCloud_NormalToSuper")) {
      // Logs the name asked for, as both cloud names give the same prototype and the finished
      // objects could not be told apart. Each lookup adds an entry, whichever machine makes it.
      spawned_.push_back(name.Text());
      return &cloud_;
    }
    return nullptr;
  }
  static fsd::FrameShiftDriveData Drive() {
    fsd::FrameShiftDriveData d;
    // Deliberately far from the 2 s of the supercruise charge, so a charge duration of 2 shows
    // that the supercruise time was used.
    d.hyperspaceChargeTime = 15.0f;
    d.optimalMass = 90.0f;
    d.fuelMultiplier = 0.012f;
    d.fuelPower = 2.0f;
    d.maxFuelPerJump = 4.0f;
    return d;
  }

  // Exchanges letters without flying until done() holds. The condition is tested first, so one
  // that already holds costs no round. After 60 s of real time it gives up and returns false,
  // which the caller asserts on.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a_->Pump();
      b_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Frames of 0.125 s of the drive and of A's docking, with the letters
  // between them; each frame A's ship has moved, so its state goes out (as
  // a flying ship's motion sends it every frame).
  void Fly(int frames) {
    for (int i = 0; i < frames; ++i) {
      float dt = 0.125f;
      // This hub is global and runs once for both machines' components, while hubA belongs to one
      // side and only A's is run here.
      gFrameUpdateHub.Run(&dt);
      a_->hubA.Run(&dt);
      GameObject::FromHandle(shipA_)->MarkDirty();
      for (int k = 0; k < 5; ++k) {
        a_->Pump();
        b_->Pump();
      }
    }
  }

  // Like PumpUntil, but each try also advances the flight by 0.125 s and sends A's state again. It
  // suits conditions that need the drive to move on, not just letters to arrive.
  template <class Done>
  bool FlyUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Fly(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  float driveSettings_[16] = {};
  DockingSettings docking_;
  ComponentType<TwinParts> partsType_{TwinParts::kClassName, 8};
  ComponentType<TwinStation> stationType_{TwinStation::kClassName, 4};
  ComponentType<TwinCloud> cloudType_{TwinCloud::kClassName, 8};
  ObjectPrototype ship_{oStringA("TwoMachinesShip")};
  ObjectPrototype station_{oStringA("TwoMachinesStationObject")};
  ObjectPrototype cloud_{oStringA("TwoMachinesCloud")};
  std::vector<std::string> spawned_;
  std::unique_ptr<Side> a_;
  std::unique_ptr<Side> b_;
  GameObjectHandle shipA_, shipB_, station_A_;
};

TEST_F(ShipTravelTwoMachines, ThePeerShowsTheChargingDriveAndTheCloudOfItsDeparture) {
  IShipControl* control = shipA_.GetInterface<IShipControl>();
  ASSERT_NE(control, nullptr);
  control->supercruiseRequested = true;
  Fly(8);  // one second of the two the charge takes
  const auto* drive = ComponentOf<ShipHyperdriveComponent>(shipA_);
  ASSERT_EQ(drive->ShownState(), fsd::kShownCharging);
  EXPECT_EQ(a_->flows.prepared, std::vector<std::string>{"CruiseIntroLocation"});
  const auto* copy = ComponentOf<ShipHyperdriveComponent>(b_->CopyOf(shipA_));
  ASSERT_NE(copy, nullptr);
  // Exact equality of the two floats can be reached because PumpUntil runs no frames: A's fraction
  // stands still while its last state travels to B.
  ASSERT_TRUE(PumpUntil([&] { return copy->GetChargeFraction() == drive->GetChargeFraction(); }));
  EXPECT_EQ(copy->ShownState(), fsd::kShownCharging);
  EXPECT_EQ(copy->GetJumpKind(), fsd::kNormalToSupercruise);
  EXPECT_EQ(copy->GetChargeDuration(), 2.0f);
  // Eight frames of 0.125 s are 1 s of the 2 s charge, so about 0.5 is expected. One frame is
  // 0.0625, so a frame more or less (0.4375 or 0.5625) still lies within the bounds.
  EXPECT_GT(copy->GetChargeFraction(), 0.4f);
  EXPECT_LT(copy->GetChargeFraction(), 0.6f);
  EXPECT_FALSE(copy->FsdCloud().IsSet());
  EXPECT_TRUE(spawned_.empty());

  // The charge completes and A's ship departs: the copy shows the
  // departure and leaves the drive cloud of its kind; A's own drive makes
  // none (its own cloud is the hyperspace notice's).
  Fly(10);
  // Eighteen frames have now run, 2.25 s in all, which is past the 2 s charge.
  ASSERT_EQ(drive->ShownState(), fsd::kShownDeparting);
  ASSERT_TRUE(FlyUntil([&] { return copy->FsdCloud().IsSet(); }));
  EXPECT_EQ(copy->ShownState(), fsd::kShownDeparting);
  // A single entry in the log shared by both machines means that only B's copy asked for a cloud.
  EXPECT_EQ(spawned_, std::vector<std::string>{"FSDCloud_NormalToSuper"});
  EXPECT_FALSE(drive->FsdCloud().IsSet());
}

TEST_F(ShipTravelTwoMachines, AHyperspaceCloudNoticeReachesThePeerOnlyWithAPlace) {
  auto* drive = ComponentOf<ShipHyperdriveComponent>(shipA_);
  const auto* copy = ComponentOf<ShipHyperdriveComponent>(b_->CopyOf(shipA_));
  ASSERT_NE(copy, nullptr);
  // A notice without an address: A makes its cloud, B nothing.
  BodyFrameLocation nowhere;
  for (int i = 0; i < 3; ++i) nowhere.position[i] = 10.0;
  drive->StartHyperspaceCloud(nowhere);
  // Checked before any pumping: A makes its own cloud within the call, without waiting for the
  // network.
  EXPECT_TRUE(drive->FsdCloud().IsSet());
  EXPECT_EQ(spawned_, std::vector<std::string>{"FSDCloud_NormalToHyper"});
  // That nothing arrives cannot be waited for, so a fixed 200 rounds give a wrongly sent notice
  // time to show up on B.
  for (int i = 0; i < 200; ++i) {
    a_->Pump();
    b_->Pump();
  }
  EXPECT_FALSE(copy->FsdCloud().IsSet());

  // With a place: the copy on B makes its own cloud at the ship.
  BodyFrameLocation destination;
  destination.bodyAddress = 0x1234;
  for (int i = 0; i < 3; ++i) destination.position[i] = 10.0 * (i + 1);
  drive->StartHyperspaceCloud(destination);
  ASSERT_TRUE(PumpUntil([&] { return copy->FsdCloud().IsSet(); }));
  // The first entry is A's from the notice without an address, the second B's from this one. A
  // already had its cloud and asked for no other.
  EXPECT_EQ(spawned_, (std::vector<std::string>{"FSDCloud_NormalToHyper", "FSDCloud_NormalToHyper"}));
  EXPECT_FALSE(ComponentOf<ShipHyperdriveComponent>(shipB_)->FsdCloud().IsSet())
      << "B's own ship made no cloud of A's departure";
}

TEST_F(ShipTravelTwoMachines, ThePeerFollowsTheDockingStateAndItsStation) {
  auto* docking = ComponentOf<ShipDockingComponent>(shipA_);
  ASSERT_TRUE(docking->RequestDockingAt(station_A_));
  Fly(1);
  // One frame is enough for A to send the request, and since the station does not answer, the
  // state holds while B catches up.
  ASSERT_EQ(docking->GetDockingState(), DockingState_AwaitingReply);
  const IShipDocking* copy = b_->CopyOf(shipA_).GetInterface<IShipDocking>();
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return copy->GetDockingState() == DockingState_AwaitingReply; }));
  // Handles are compared within one machine: the copy must name B's own copy of the station, not
  // A's object.
  EXPECT_EQ(copy->GetStation(), b_->CopyOf(station_A_));

  // The pilot cancels: both machines are idle again.
  shipA_.GetInterface<IShipControl>()->dockingCancel = true;
  Fly(1);
  ASSERT_EQ(docking->GetDockingState(), DockingState_Idle);
  ASSERT_TRUE(PumpUntil([&] { return copy->GetDockingState() == DockingState_Idle; }));
}

TEST_F(ShipTravelTwoMachines, ATextIsDeliveredOnTheRecipientsMachineOnly) {
  // One ear listens to B's ship on its authority, the other to the copy of that same ship on A, so
  // a text delivered on the wrong machine would be heard.
  Ear onB, copyOnA;
  ComponentOf<TextChatComponent>(shipB_)->AddListener(&onB);
  ComponentOf<TextChatComponent>(a_->CopyOf(shipB_))->AddListener(&copyOnA);
  // A addresses the recipient through its own copy of B's ship, the only handle to that ship it
  // has.
  shipA_.GetInterface<ITextChat>()->SendTo(a_->CopyOf(shipB_), 2, oStringA("Clear skies"), GameObjectHandle());
  ASSERT_TRUE(PumpUntil([&] { return !onB.heard.empty(); }));
  EXPECT_EQ(onB.heard, std::vector<std::string>{"2 Clear skies"});
  // The sender is given as B knows it, by B's copy of A's ship, so a listener on B can use the
  // handle directly.
  EXPECT_EQ(onB.senders, std::vector<GameObjectHandle>{b_->CopyOf(shipA_)});
  EXPECT_TRUE(copyOnA.heard.empty()) << "the copy on the sender's machine is not the recipient";
  ComponentOf<TextChatComponent>(shipB_)->RemoveListener(&onB);
  ComponentOf<TextChatComponent>(a_->CopyOf(shipB_))->RemoveListener(&copyOnA);
}

}  // namespace
}  // namespace ship_two_machines_test
