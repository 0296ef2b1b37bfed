// An interdiction between two machines over loopback: the interdictor's
// ship is A's, the victim's B's. The device's call on the victim's copy
// reaches B through a real letter; the outcome calls go back and forth the
// same way; each side's copy follows the other's pull, line, balance, flags,
// partner and watchers; a call that names a ship it did not come from is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
#include "game/travel/supercruise/interdiction_component.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/travel/supercruise/interdiction_fixture.h"

namespace interdiction_test {
namespace {

NetworkConfig Loopback() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine, with ids of its own.
struct Side {
  explicit Side(uint64_t idBase) : transport(Loopback()), blocks(idBase) {
    transport.SetBindAddress(0x7F000001u);
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
    global.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry));
  }
  ~Side() {
    ship.KillObject(0);
    for (int i = 0; i < 4; ++i) system->RunPass(0.001f);
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  // The copy here of another machine's object (null until it is live).
  GameObjectHandle CopyOf(const GameObjectHandle& other) {
    const GameObjectHandle copy = context.FindRecord(other.GetId());
    return copy.IsLive() ? copy : GameObjectHandle();
  }

  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  Telemetry telemetry;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  GameObjectHandle ship;
};

class InterdictionReplication : public testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    RegisterSupercruiseComponents();
    // Both sides' angles 5..30 degrees with gain 1; margin 10, shrinking 1 a
    // second down to 2; effect 0.5; cooldown 30 s.
    const float data[13] = {0, 0, 5, 30, 1, 5, 30, 1, 10, 1, 2, 0.5f, 30};
    const uint8_t none = 0;
    prototype_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(prototype_.AddComponent("TugShip", &none, 1));
    ASSERT_TRUE(prototype_.AddComponentByKey(InterdictionComponent::kClassKey, data, sizeof data));
    a_ = std::make_unique<Side>(0x0000000200000000ull);
    b_ = std::make_unique<Side>(0x0000000300000000ull);
    ASSERT_TRUE(a_->started && b_->started);
    for (Side* side : {a_.get(), b_.get()}) {
      side->factory->SetSource(this);
      side->context.SetFactoryResolver(side->factory.get());
      side->session = side->context.FindOrCreateSession(0x5100000000000002ull, oStringA("Island"));
      side->session.JoinLocalMachine();
    }
    const oNet2::MachineHandle toB = a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address);
    const oNet2::MachineHandle toA = b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address);
    a_->session.AddMachine(toB);
    b_->session.AddMachine(toA);
    // The interdictor at 0 and the victim 1000 m ahead, both facing +z.
    for (Side* side : {a_.get(), b_.get()}) {
      side->ship = side->factory->CreateFromPrototype(prototype_, false, GameObjectHandle());
      side->session.AddObject(side->ship);
      GameObject::FromHandle(side->ship)->GoLive();
    }
    // Each copy knows the other machine as its authority.
    ASSERT_TRUE(PumpUntil([&] {
      return a_->CopyOf(b_->ship).GetAuthorityMachine() == toB && b_->CopyOf(a_->ship).GetAuthorityMachine() == toA;
    }));
    Ship(b_->ship)->z = Ship(a_->CopyOf(b_->ship))->z = 1000.0f;
  }
  void TearDown() override {
    b_.reset();
    a_.reset();
    UnregisterSupercruiseComponents();
    ResourceArena::Stop();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return name == prototype_.Name() ? &prototype_ : nullptr;
  }
  static TugShip* Ship(const GameObjectHandle& ship) {
    return static_cast<TugShip*>(
        static_cast<ILocation*>(GameObject::FromHandle(ship)->QueryInterface(InterfaceIdFor<ILocation>())));
  }
  static InterdictionComponent* Part(const GameObjectHandle& ship) {
    return static_cast<InterdictionComponent*>(
        static_cast<IInterdiction*>(GameObject::FromHandle(ship)->QueryInterface(InterfaceIdFor<IInterdiction>())));
  }
  // A's ship and B's ship as A holds them, and as B holds them.
  InterdictionComponent* HunterOnA() { return Part(a_->ship); }
  InterdictionComponent* PreyOnA() { return Part(a_->CopyOf(b_->ship)); }
  InterdictionComponent* HunterOnB() { return Part(b_->CopyOf(a_->ship)); }
  InterdictionComponent* PreyOnB() { return Part(b_->ship); }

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
  // Frames of 0.1 s, with the letters between them, until done.
  template <class Done>
  bool FlyUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      float dt = 0.1f;
      gFrameUpdateHub.Run(&dt);
      for (int i = 0; i < 5; ++i) {
        a_->Pump();
        b_->Pump();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // The device on A starts it: on its own ship, and on the victim's copy.
  void Start() {
    const oVector4 pull(0.0f, 0.0f, 5.0f, 0.0f);
    HunterOnA()->BeginInterdiction(pull, a_->CopyOf(b_->ship));
    PreyOnA()->BeingInterdicted(pull, a_->ship);
  }

  ComponentType<TugShip> shipType_{"TugShip", 8};
  ObjectPrototype prototype_{oStringA("TugShip")};
  std::unique_ptr<Side> a_;
  std::unique_ptr<Side> b_;
};

TEST_F(InterdictionReplication, TheDevicesCallReachesTheVictimsMachineAndEachCopyFollowsTheOtherSide) {
  Start();
  EXPECT_FALSE(PreyOnA()->IsInterdictionActive()) << "the call runs on the victim's authority, not on the copy";
  ASSERT_TRUE(PumpUntil([&] { return PreyOnB()->IsInterdictionActive(); }));
  EXPECT_EQ(PreyOnB()->GetPartner(), b_->CopyOf(a_->ship));
  EXPECT_EQ(Ship(b_->ship)->posts, std::vector<std::string>{"1 $Interdiction_BeingInterdicted;"});

  // Each machine's copy shows the other side's state.
  ASSERT_TRUE(PumpUntil([&] { return PreyOnA()->IsInterdictionActive() && HunterOnB()->IsInterdictionActive(); }));
  EXPECT_FALSE(PreyOnA()->IsInterdictor());
  EXPECT_EQ(PreyOnA()->GetPartner(), a_->ship);
  EXPECT_TRUE(HunterOnB()->IsInterdictor());
  EXPECT_EQ(HunterOnB()->GetPartner(), b_->ship);
  EXPECT_EQ(HunterOnB()->Pull().z(), 5.0f);

  // After the ramp both earn balance; the interdictor weighs the victim's
  // balance as its copy received it.
  ASSERT_TRUE(FlyUntil([&] { return PreyOnB()->GetBalance() > 0.5f; }));
  ASSERT_TRUE(PumpUntil([&] {
    return PreyOnA()->GetBalance() == PreyOnB()->GetBalance() && HunterOnB()->GetBalance() == HunterOnA()->GetBalance();
  }));
  EXPECT_EQ(PreyOnA()->GetLine().z(), PreyOnB()->GetLine().z());
}

TEST_F(InterdictionReplication, AVictimSubmitsAcrossMachinesAndForgedCallsAreRefused) {
  Start();
  ASSERT_TRUE(PumpUntil([&] { return HunterOnB()->IsInterdictionActive(); }));
  // B names A's ship as the caller: refused on A.
  HunterOnB()->InterdictionEvaded(b_->CopyOf(a_->ship));
  HunterOnB()->AddWatcher(b_->CopyOf(a_->ship));
  // B's own ship watches: taken.
  HunterOnB()->AddWatcher(b_->ship);
  ASSERT_TRUE(PumpUntil([&] { return HunterOnA()->GetWatcherCount() == 1 && HunterOnB()->GetWatcherCount() == 1; }));

  Ship(b_->ship)->controls[IShipControl::kDemandForward] = oVector4::Zero();
  ASSERT_TRUE(FlyUntil([&] { return !HunterOnA()->IsInterdictionActive() && !PreyOnB()->IsInterdictionActive(); }));

  const std::vector<std::string>& hunterPosts = Ship(a_->ship)->posts;
  EXPECT_EQ(hunterPosts.back(), "3 $Interdiction_Complete_Submission;");
  EXPECT_EQ(std::count(hunterPosts.begin(), hunterPosts.end(), "3 $Interdiction_InterdictionEvaded;"), 0)
      << "the forged evasion did not end it";
  EXPECT_EQ(Ship(b_->ship)->posts.back(), "1 $Interdiction_Submitted;");
  EXPECT_EQ(Ship(b_->ship)->calls.front(), "drop") << "the victim drops normally";
  EXPECT_DOUBLE_EQ(Ship(b_->ship)->exitZ, 200.0) << "the exit frame travelled: 200 m ahead of the interdictor";
  EXPECT_EQ(Ship(b_->ship)->interdictor, b_->CopyOf(a_->ship));
  EXPECT_EQ(HunterOnA()->GetWatcherCount(), 1u) << "only the watcher that called for itself";
  // The copies end too.
  ASSERT_TRUE(PumpUntil([&] { return !HunterOnB()->IsInterdictionActive() && !PreyOnA()->IsInterdictionActive(); }));
  EXPECT_FALSE(HunterOnB()->GetPartner().IsSet());
}

}  // namespace
}  // namespace interdiction_test
