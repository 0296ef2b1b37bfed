// The server admin between two machines over loopback: the owner's Ping is
// stamped when its transport writes the letter, not when it is asked for,
// and the sample reaches the owner's notices with the authority's stamps;
// only the owner's copy runs from the frame-update hub, and what it
// publishes there reaches the authority.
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
#include "game/gameflow/server_admin.h"
#include "game/interfaces/client_resource_receiver.h"
#include "game/interfaces/location_notices.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"

namespace server_admin_clock_test {

NetworkConfig Loopback() {
  NetworkConfig config;
  // STUN and TURN would need servers outside the two machines; over loopback each side can reach
  // the other directly by its bound address.
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One complete machine: transport, replication context, object system and factory, with its own
// service registry. Two of these in one process talk only through their sockets, so a service
// registered in one side's global is not found by the other side.
struct Side {
  Side() : transport(Loopback()) {
    // 0x7F000001 is 127.0.0.1. The address must be set before Start, which binds the socket. The
    // fixture later reads the full address back from the local machine's record.
    transport.SetBindAddress(0x7F000001u);
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
  }
  ~Side() {
    // The body runs before the destructors of the members, so whatever must be gone before the
    // detach is dropped by hand: first the handles into the context, then the factory, which
    // refers to the system, then the system, which refers to the context.
    admin.Reset();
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
  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  GameObjectHandle admin;
};

// Keeps three of the four times of a sample. As the clock test shows, the first is the owner's
// time when the ping was written, the second the authority's arrival time and the third the time
// from the authority's own time source.
struct Samples final : IServerAdminNotices {
  void ClockSample(const oNet2::MachineHandle&, const oTime& a, const oTime& b, const oTime& c, const oTime&) override {
    t0.push_back(a.seconds);
    t1.push_back(b.seconds);
    t2.push_back(c.seconds);
  }
  std::vector<int64_t> t0, t1, t2;
};

class ClockPing : public testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    const char byte = 0;
    prototype_.SetRoleValues(kRoleOwner, kRoleNoCopy);
    ASSERT_TRUE(prototype_.AddComponent("ServerAdmin", &byte, 1));
    server_ = std::make_unique<Side>();
    client_ = std::make_unique<Side>();
    ASSERT_TRUE(server_->started && client_->started);
    // Only the client needs a prototype source and a factory resolver: it has to build its copy of
    // the admin from the replicated prototype name, while the server creates the object directly
    // from the prototype.
    client_->factory->SetSource(this);
    client_->context.SetFactoryResolver(client_->factory.get());
    client_->global.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(&samples_));
    const oNet2::MachineHandle toClient =
        server_->transport.FindOrCreateMachine(client_->transport.GetLocalMachine()->m_address);
    const oNet2::MachineHandle toServer =
        client_->transport.FindOrCreateMachine(server_->transport.GetLocalMachine()->m_address);
    // Both sides enter the same session id, which is what lets an object added on the server
    // appear on the client.
    for (Side* side : {server_.get(), client_.get()}) {
      side->session = side->context.FindOrCreateSession(0x5100000000000001ull, oStringA("Server (unspecified)"));
      side->session.JoinLocalMachine();
    }
    client_->session.AddMachine(toServer);
    server_->admin = server_->factory->CreateFromPrototype(prototype_, false, GameObjectHandle());
    server_->admin.SetThirdMachine(toClient);
    server_->session.AddObject(server_->admin);
    GameObject::FromHandle(server_->admin)->GoLive();
    // The lambda also stores what it finds, so owner_ is set once the client's copy is live. The
    // assertion stops SetUp if the copy does not arrive before the time limit.
    ASSERT_TRUE(PumpUntil([&] { return (owner_ = Owner()) != nullptr; }));
    // A fixed 500 makes the authority's answer easy to tell from the owner's small test values and
    // from the transport's real time.
    Admin(server_->admin)->SetTimeSource([] { return oTime(int64_t{500}, 0); });
  }
  void TearDown() override {
    // Both sides go before the arena stops, since their objects and systems were made while it
    // ran.
    client_.reset();
    server_.reset();
    ResourceArena::Stop();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return name == prototype_.Name() ? &prototype_ : nullptr;
  }
  static ServerAdmin* Admin(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object != nullptr ? static_cast<ServerAdmin*>(object->QueryInterface(InterfaceIdFor<ServerAdmin>()))
                             : nullptr;
  }
  ServerAdmin* Owner() {
    // The client's copy has the same object id as the server's admin, so the id is enough to find
    // it. Until the copy is live the result is null, which keeps PumpUntil waiting.
    const GameObjectHandle copy = client_->context.FindRecord(server_->admin.GetId());
    return copy.IsLive() ? Admin(copy) : nullptr;
  }
  template <class Done>
  bool PumpUntil(Done done) {
    // The wait is measured in real time because the two transports exchange real packets. The 60 s
    // only bound a run that has gone wrong; the condition is tested first in each turn, so one
    // that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      server_->Pump();
      client_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 4};
  ObjectPrototype prototype_{oStringA("ServerAdmin")};
  Samples samples_;
  std::unique_ptr<Side> server_;
  std::unique_ptr<Side> client_;
  ServerAdmin* owner_ = nullptr;
};

TEST_F(ClockPing, ThePingIsStampedWhenItsLetterIsWritten) {
  // The time source captures this variable by reference, so changing it later changes what the
  // next stamp reads. A stamp taken when the ping was asked for would be 5, one taken when the
  // letter is written is 9.
  int64_t clock = 5;
  owner_->SetTimeSource([&] { return oTime(clock, 0); });
  ASSERT_TRUE(owner_->StartPing());
  // The time moves on before the transport writes the letter.
  clock = 9;
  ASSERT_TRUE(PumpUntil([&] { return !samples_.t0.empty(); }));
  EXPECT_EQ(samples_.t0, std::vector<int64_t>{9});
  EXPECT_EQ(samples_.t2, std::vector<int64_t>{500});
  // The authority's arrival stamp is its transport's.
  EXPECT_NE(samples_.t1[0], 500);
}

// Writes down the owner's client resource answers and location notices.
struct Receivers final : IClientResourceReceiver, ILocationNoticeReceiver {
  void ClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t size) override {
    seen.push_back("info " + std::string(name.Text()) + " " + digest.Text() + " " + std::to_string(size));
  }
  void ClientResourceChunk(const oStringA& name, uint64_t offset, const oStringA& bytes) override {
    seen.push_back("chunk " + std::string(name.Text()) + " " + std::to_string(offset) + " " + bytes.Text());
  }
  void LocationNotice(uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits, uint32_t e,
                      uint32_t f) override {
    seen.push_back(Notice("notice", a, b, text, bits, e, f));
  }
  void LocationNoticeNext(uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits, uint32_t e,
                          uint32_t f) override {
    seen.push_back(Notice("next", a, b, text, bits, e, f));
  }
  static std::string Notice(const char* kind, uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits,
                            uint32_t e, uint32_t f) {
    // All values go into one line of text so that one comparison checks them together. The bit
    // field is shown by its length only: the 10 in the expected lines is the count after
    // Resize(10).
    return std::string(kind) + " " + std::to_string(a) + " " + std::to_string(b) + " " + text.Text() + " " +
           std::to_string(bits.Count()) + " " + std::to_string(e) + " " + std::to_string(f);
  }
  std::vector<std::string> seen;
};

// The same two machines, for what is not the clock.
class AdminOverLoopback : public ClockPing {
 protected:
  Receivers receivers_;
};

TEST_F(AdminOverLoopback, OnlyTheOwnersCopyRunsFromTheFrameUpdateHubAndPublishesToTheAuthority) {
  ServerAdmin* authority = Admin(server_->admin);
  ASSERT_NE(authority, nullptr);
  EXPECT_TRUE(owner_->IsSubscribed());
  EXPECT_FALSE(authority->IsSubscribed());

  owner_->SetHealthSource([] { return 42.0f; });
  // One hub run with a step of 3 s is enough to make the owner publish, as the check after it
  // needs no second run.
  float dt = 3.0f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(owner_->Published().health, 42.0f);
  ASSERT_TRUE(PumpUntil([&] { return authority->Published().health == 42.0f; }));

  // The authority takes the admin away: the owner's copy leaves the hub
  // with it, and the next frames run nothing of it.
  const ObjectId id = server_->admin.GetId();
  server_->admin.KillObject(0);
  ASSERT_TRUE(PumpUntil([&] { return GameObject::FromHandle(client_->context.FindRecord(id)) == nullptr; }));
  // A subscription that outlived the copy would be called here on an object that no longer exists,
  // so these runs are the check even without an expectation after them.
  gFrameUpdateHub.Run(&dt);
  gFrameUpdateHub.Run(&dt);
}

TEST_F(AdminOverLoopback, ClientResourcesAndLocationNoticesReachTheirServicesOnTheOwner) {
  ServerAdmin* authority = Admin(server_->admin);
  ASSERT_NE(authority, nullptr);
  // Sent from the authority, none of them runs here (each answers false).
  oBitField bits;
  bits.Resize(10);
  client_->global.Register(InterfaceIdFor<IClientResourceReceiver>(),
                           static_cast<IClientResourceReceiver*>(&receivers_));
  client_->global.Register(InterfaceIdFor<ILocationNoticeReceiver>(),
                           static_cast<ILocationNoticeReceiver*>(&receivers_));
  authority->SendClientResourceInfo(oStringA("Stars.ovl"), oStringA("ab12"), 600);
  authority->SendClientResourceChunk(oStringA("Stars.ovl"), 0, oStringA("first"));
  authority->SendClientResourceChunk(oStringA("Stars.ovl"), 512, oStringA("last"));
  authority->SendLocationNotice(false, 1, 2, oStringA("here"), bits, 3, 4);
  authority->SendLocationNotice(true, 5, 6, oStringA("there"), bits, 7, 8);
  ASSERT_TRUE(PumpUntil([&] { return receivers_.seen.size() >= 5; }));
  // The two delivery classes do not keep their order against each other.
  std::sort(receivers_.seen.begin(), receivers_.seen.end());
  // In sorted order the chunks come first, offset 0 before 512, then the info, then "next" before
  // "notice" because 'e' sorts before 'o'. The expected list depends on these prefixes, so a
  // changed prefix may also change the order.
  EXPECT_EQ(receivers_.seen,
            (std::vector<std::string>{"chunk Stars.ovl 0 first", "chunk Stars.ovl 512 last", "info Stars.ovl ab12 600",
                                      "next 5 6 there 10 7 8", "notice 1 2 here 10 3 4"}));
}

}  // namespace server_admin_clock_test
