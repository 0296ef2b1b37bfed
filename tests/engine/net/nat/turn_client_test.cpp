// The transport's STUN and TURN client: its states, the mapped address, the
// relay, the NAT type report and its hand-over to the transport; and the NAT
// type detector against stund.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/nat/nat_detector.h"
#include "engine/net/nat/turn_client.h"
#include "engine/net/transport.h"
#include "tests/engine/net/nat/nat_test_peers.h"

namespace oNet2::nat {
namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// Keeps the lines so that tests can check what was logged and how often. Count counts lines, so a
// line that holds the text twice adds one.
class Log final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA& text) override { lines.emplace_back(text.Text()); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

// Stores each event as "key:text" in a vector owned by the Node, so a test can read the events
// without holding on to the sink. The vector has to outlive the transport that reports into it.
class Telemetry final : public ITelemetrySink {
 public:
  explicit Telemetry(std::vector<std::string>* events) : events_(events) {}
  void ReportLine(const oStringA&) override {}
  void ReportEvent(const char* key, const oStringA& text) override {
    events_->push_back(std::string(key) + ":" + text.Text());
  }

 private:
  std::vector<std::string>* events_;
};

// The NAT detector keeps no clock of its own in these tests: Start and Poll are handed the time,
// and both must get it from this one steady clock.
double SteadyNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// One peer: a transport with its TURN client, both on loopback. The member order matters. log and
// events come before the transport that writes to them, and client comes after the transport it is
// built on, so destruction runs client, transport, events, log.
struct Node {
  explicit Node(const TurnTimings& timings = TurnTimings()) : transport(Config()), client(transport, timings) {
    transport.SetLogSink(&log);
    transport.SetTelemetrySink(new Telemetry(&events));
    transport.SetBindAddress(kLoopback);
    client.SetBindAddress(kLoopback);
    // Kept for the test to assert, since a gtest ASSERT cannot be used in a constructor.
    started = transport.Start();
  }
  // The client is destroyed before the transport, so the transport has to let go of its pointer
  // first.
  ~Node() { transport.SetTurnRelay(nullptr); }
  static NetworkConfig Config() {
    NetworkConfig config;
    config.turnEnabled = 1;
    config.verbosity = 2;
    // With no host name the client has no server until a test calls SetServer, which one test
    // below relies on.
    config.turnServerHost = "";
    return config;
  }
  // Drives the transport until done() holds and returns false when the wall clock passes the
  // limit. done() is asked before the first update, so a condition that already holds costs
  // nothing. Each round reports 0.02 s to the transport but sleeps 2 ms, so transport time can run
  // ahead of real time.
  template <typename Done>
  bool UpdateUntil(Done done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      transport.Update(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  Log log;
  std::vector<std::string> events;
  Transport transport;
  TurnClient client;
  bool started = false;
};

TEST(TurnClientTest, WithoutCredentialsOrServerNothingIsSent) {
  // A server that only listens.
  UdpEndpoint silent;
  ASSERT_TRUE(silent.Open(kLoopback, 0, 0));
  Node node;
  ASSERT_TRUE(node.started);
  node.client.SetServer(silent.Bound());
  node.transport.SetTurnRelay(&node.client);
  for (int i = 0; i < 20; ++i) node.transport.Update(0.02f);
  EXPECT_EQ(node.client.State(), 0u);
  EXPECT_FALSE(node.client.IsRelayReady());
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // The target is the listening endpoint itself, so bytes sent directly for want of a relay would
  // show up in the Receive below just as a STUN request would. A negative result means that
  // nothing arrived.
  node.client.SendViaRelay(silent.Bound(), bytes, 4);
  uint8_t buffer[2000];
  Address from;
  EXPECT_LT(silent.Receive(buffer, sizeof(buffer), from), 0);

  // Credentials without a TURN host: state 1, still silent.
  Node hostless;
  ASSERT_TRUE(hostless.started);
  EXPECT_TRUE(hostless.client.Server().IsZero());  // the default host is empty
  hostless.transport.SetTurnRelay(&hostless.client);
  hostless.transport.SetTurnCredentials("U", "W");
  for (int i = 0; i < 20; ++i) hostless.transport.Update(0.02f);
  EXPECT_EQ(hostless.client.State(), 1u);
  // Once for 20 updates: the missing server must not be logged on each frame.
  EXPECT_EQ(hostless.log.Count("no TURN server"), 1);
}

class TurnClientServerTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here also keeps the test body from running. The realm must be the
  // client's own kTurnRealm, because the long-term key is a hash over user, realm and password.
  // Each test gets a fresh fixture and with it a coturn of its own.
  void SetUp() override {
    if (!test::ProgramExists(test::CoturnPeer::kPath)) GTEST_SKIP() << "coturn is not installed";
    ASSERT_TRUE(coturn.Start("U", "W", kTurnRealm)) << coturn.Log();
  }
  test::CoturnPeer coturn;
};

TEST_F(TurnClientServerTest, CachedTypeIsReportedAtOnceAndReachesTheTransportWithTheRelay) {
  TurnTimings timings;
  timings.stunKeepAlive = 0.3;  // keep-alives that find the same mapping
  Node node(timings);
  ASSERT_TRUE(node.started);
  node.client.SetServer(Address{kLoopback, coturn.port});
  node.transport.SetCachedNetInfo(Address{kLoopback, 0}, 8, false);
  node.transport.SetTurnRelay(&node.client);
  // Credentials go in last: without them the client stays in state 0, so the server and the cached
  // type are in place before it starts to work.
  node.transport.SetTurnCredentials("U", "W");
  // Being ready to relay and having reported the NAT type are separate conditions, and the checks
  // below need both.
  ASSERT_TRUE(node.UpdateUntil([&] { return node.client.IsRelayReady() && node.client.NatReported(); }));
  EXPECT_EQ(node.client.NatType(), 8u);
  EXPECT_EQ(node.log.Count("TURN detect NAT type"), 0);  // no detection ran
  ASSERT_EQ(node.events.size(), 1u);
  EXPECT_EQ(node.events[0], "RouterClass:class=Port_Restricted&upnp=0");
  // Both addresses and the type reached the local machine.
  Machine& local = *node.transport.GetLocalMachine().Get();
  EXPECT_EQ(local.m_turnRelayAddress, node.client.RelayAddress());
  // Despite its name, m_turnServerAddress holds this machine's address as the STUN server saw it,
  // not the address of the server.
  EXPECT_EQ(local.m_turnServerAddress, node.client.MappedAddress());
  EXPECT_EQ(local.m_routeCode, 8u);
  EXPECT_EQ(node.client.MappedAddress().ipv4, kLoopback);
  // Keep-alives that find the same mapping log nothing more.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // The condition looks at nothing but the time, so this simply runs the transport for 1.5 s, long
  // enough for several keep-alives 0.3 s apart. The counts below must still be 1.
  node.UpdateUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(node.log.Count("STUN server address is"), 1);
  EXPECT_EQ(node.log.Count("peer: STUN mapped address is"), 1);
  // The password is W, so ":W" would show up if a line printed the credential as user:password.
  for (const std::string& line : node.log.lines) EXPECT_EQ(line.find(":W"), std::string::npos) << line;
}

TEST_F(TurnClientServerTest, CachedTypesZeroAndOneStillDetectAndTheRouteFollowsTheReport) {
  // A cached 8 is taken over without detection in the test above; 0 and 1 must not be, and so the
  // detection line has to appear once for each.
  for (uint32_t cached : {0u, 1u}) {
    SCOPED_TRACE(cached);
    Node node;
    ASSERT_TRUE(node.started);
    node.client.SetServer(Address{kLoopback, coturn.port});
    node.transport.SetCachedNetInfo(Address{kLoopback, 0}, cached, false);
    node.transport.SetTurnRelay(&node.client);
    node.transport.SetTurnCredentials("U", "W");
    ASSERT_TRUE(node.UpdateUntil([&] { return node.client.IsRelayReady() && node.client.NatReported(); }));
    // coturn names no other address, so the detection cannot type the NAT.
    EXPECT_EQ(node.log.Count("TURN detect NAT type"), 1);
    Machine& local = *node.transport.GetLocalMachine().Get();
    EXPECT_EQ(local.m_routeCode, node.client.NatType());
    EXPECT_EQ(local.m_turnRelayAddress, node.client.RelayAddress());
    ASSERT_EQ(node.events.size(), 1u);
    // rfind with position 0 tests for a prefix. The class name after it depends on what the
    // detection makes of coturn, so it is left open.
    EXPECT_EQ(node.events[0].rfind("RouterClass:class=", 0), 0u);
  }
}

TEST(NatDetectorTest, StundOnTwoLoopbackAddressesIsOpen) {
  if (!test::ProgramExists(test::StundPeer::kPath)) GTEST_SKIP() << "stund is not installed";
  test::StundPeer stund;
  ASSERT_TRUE(stund.Start());
  NatDetector detector(100.0, 7);
  ASSERT_TRUE(detector.Start(Address{kLoopback, stund.port}, kLoopback, SteadyNowMs()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!detector.Done() && std::chrono::steady_clock::now() < deadline) {
    // The detector moves on only when it is polled, so the loop has to keep calling it with the
    // current time until Done().
    detector.Poll(SteadyNowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(detector.Done());
  EXPECT_EQ(detector.Status(), 0);
  // On loopback no gateway rewrites anything, and stund can answer from its second address and
  // port as well, which is what it takes to find the type open.
  EXPECT_EQ(detector.Result(), kNatOpen);
  EXPECT_STREQ(NatTypeName(detector.Result()), "Open");
}

TEST(NatDetectorTest, NoAnswerIsBlocked) {
  UdpEndpoint silent;
  // The endpoint is open but never replies, so the detector has to give up by itself and report
  // the lack of answers as blocked.
  ASSERT_TRUE(silent.Open(kLoopback, 0, 0));
  NatDetector detector(2.0, 7);
  ASSERT_TRUE(detector.Start(silent.Bound(), kLoopback, SteadyNowMs()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!detector.Done() && std::chrono::steady_clock::now() < deadline) {
    detector.Poll(SteadyNowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(detector.Done());
  EXPECT_EQ(detector.Result(), kNatBlocked);
  // This is the readable name, with a blank; the telemetry event above spells the same type
  // Port_Restricted. A number outside the known types yields "Unknown".
  EXPECT_STREQ(NatTypeName(kNatPortRestricted), "Port Restricted");
  EXPECT_STREQ(NatTypeName(12), "Unknown");
}

}  // namespace
}  // namespace oNet2::nat

namespace oNet2::nat {
namespace {

// Two transports that reach each other only through their TURN relays:
// the route update chooses the relay (TURN always), the handshake and a
// letter cross coturn.
class NumberLetter final : public LetterClass {
 public:
  NumberLetter(Transport& transport) : LetterClass(transport, 8, Reliable) {}
  oStringA Name() const override { return "N"; }
  oStringA Describe(LetterReader& reader) override {
    return oStringA::FromFormat("N%u", reader.SetPendingWidth(32).ReadUInt32());
  }
  // The value is read even when parseOnly is set, so that the reader moves past it in both cases.
  // It is kept only on a real delivery that was read without error. The width of 32 must match
  // what the writers in the tests set.
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t value = reader.SetPendingWidth(32).ReadUInt32();
    if (!parseOnly && !reader.HasError()) received.push_back(value);
  }
  std::vector<uint32_t> received;
};

// coturn with short permissions and channels, so the run crosses their
// refreshes.
class RelayedPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::ProgramExists(test::CoturnPeer::kPath)) GTEST_SKIP() << "coturn is not installed";
    // The two lifetimes must agree with the TurnTimings the test gives its clients, 4 s and 6 s;
    // otherwise the clients would refresh to a different rhythm than the server's expiry.
    ASSERT_TRUE(coturn.Start("U", "W", kTurnRealm, {"--permission-lifetime=4", "--channel-lifetime=6"}))
        << coturn.Log();
  }
  test::CoturnPeer coturn;
};

TEST_F(RelayedPeersTest, PeersConnectAndExchangeLettersThroughTheirRelaysAcrossRefreshes) {
  TurnTimings timings;
  timings.permissionLifetime = 4.0;
  timings.channelLifetime = 6.0;
  Node a(timings), b(timings);
  ASSERT_TRUE(a.started && b.started);
  for (Node* n : {&a, &b}) {
    // Node::Config() sets 1; 2 makes the transport use the relay whatever the NAT types are.
    n->transport.MutableConfig().turnEnabled = 2;
    n->client.SetServer(Address{kLoopback, coturn.port});
    n->transport.SetTurnRelay(&n->client);
    n->transport.SetTurnCredentials("U", "W");
  }
  // Updates both transports in one loop, because a handshake or a letter needs each side to answer
  // the other. Waiting on one side alone would run into the deadline.
  auto both = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a.transport.Update(0.02f);
      b.transport.Update(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  // The relay addresses are read for the routes below, so both must have been allocated by now.
  ASSERT_TRUE(both([&] { return a.client.IsRelayReady() && b.client.IsRelayReady(); }));
  NumberLetter letterA(a.transport), letterB(b.transport);
  const Address addressA = a.transport.GetLocalMachine()->m_address;
  const Address addressB = b.transport.GetLocalMachine()->m_address;
  MachineHandle toB = a.transport.FindOrCreateMachine(addressB);
  MachineHandle toA = b.transport.FindOrCreateMachine(addressA);
  // The routes the server would have sent: each peer's relay.
  toB->m_routeState = 1;
  toB->ApplyRoute(addressB, addressB, b.client.RelayAddress(), 6, false, false);
  toA->m_routeState = 1;
  toA->ApplyRoute(addressA, addressA, a.client.RelayAddress(), 6, false, false);
  // Both peers sit on loopback and could reach each other directly, so a letter that arrives
  // proves nothing about the relay by itself. These two checks do.
  ASSERT_TRUE(toB->m_useTurnRelay);
  ASSERT_TRUE(toA->m_useTurnRelay);
  // One side starts the handshake; the other becomes connected by answering it.
  toB->Connect(true);
  ASSERT_TRUE(both([&] { return toB.IsConnected() && toA.IsConnected(); }));
  LetterWriter writer(letterA, toB.Get());
  writer.SetPendingWidth(32).WriteUInt32(4242);
  a.transport.SendLetter(toB, writer.Finish(), 1.0f, 1.0f, 0);
  ASSERT_TRUE(both([&] { return !letterB.received.empty(); }));
  EXPECT_EQ(letterB.received[0], 4242u);
  // Keep the link busy past two permission lifetimes: only refreshed
  // permissions and channels let the next letter through.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // In 10 s a 4 s permission runs out twice and a 6 s channel once, so both kinds must have been
  // renewed for the second letter to arrive.
  both([&] { return std::chrono::steady_clock::now() > until; });
  ASSERT_TRUE(toB.IsConnected());
  LetterWriter later(letterA, toB.Get());
  later.SetPendingWidth(32).WriteUInt32(4343);
  a.transport.SendLetter(toB, later.Finish(), 1.0f, 1.0f, 0);
  ASSERT_TRUE(both([&] { return letterB.received.size() >= 2; }));
  EXPECT_EQ(letterB.received[1], 4343u);
}

// Two clients publish their routes to a server machine; each asks the
// server for the other's route before its handshake, the NAT pair rule
// (symmetric with symmetric) picks the relays, and letters cross them.
TEST_F(TurnClientServerTest, RoutesFromTheServerPickTheRelayForSymmetricPeers) {
  Node a, b;
  ASSERT_TRUE(a.started && b.started);
  // Every letter class exists before any handshake (the id width is agreed
  // then).
  NumberLetter letterA(a.transport), letterB(b.transport);
  // The server logs the machines it drops as it is destroyed: its log
  // outlives it.
  Log serverLog;
  Transport server(Node::Config());
  // The server gets the same letter class as the peers, so that all three agree on the letters
  // before they connect.
  NumberLetter letterServer(server);
  server.SetLogSink(&serverLog);
  server.SetBindAddress(kLoopback);
  server.SetServerMode(true);
  ASSERT_TRUE(server.Start());
  for (Node* n : {&a, &b}) {
    n->client.SetServer(Address{kLoopback, coturn.port});
    n->transport.SetTurnRelay(&n->client);
    n->transport.SetTurnCredentials("U", "W");
  }
  // As in the test above, but with the server in the loop, since routes pass through it.
  auto all = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a.transport.Update(0.02f);
      b.transport.Update(0.02f);
      server.Update(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  // Waiting for the NAT reports matters as well: a report writes its type and addresses into the
  // local machine, and one that came later could replace the values set by hand below.
  ASSERT_TRUE(all([&] {
    return a.client.IsRelayReady() && b.client.IsRelayReady() && a.client.NatReported() && b.client.NatReported();
  }));
  // What the detection finds behind symmetric gateways with their own
  // public addresses.
  a.transport.SetExternalAddresses(MakeAddress(198, 51, 100, 1, 4000), a.client.RelayAddress(), 6);
  // The public addresses differ, so the peers do not look like neighbours behind one gateway.
  b.transport.SetExternalAddresses(MakeAddress(198, 51, 100, 2, 4000), b.client.RelayAddress(), 6);
  const Address serverAddress = server.GetLocalMachine()->m_address;
  MachineHandle aToServer = a.transport.FindOrCreateMachine(serverAddress);
  MachineHandle bToServer = b.transport.FindOrCreateMachine(serverAddress);
  a.transport.SetServerMachine(aToServer);
  b.transport.SetServerMachine(bToServer);
  aToServer->Connect(true);
  bToServer->Connect(true);
  ASSERT_TRUE(all([&] { return aToServer.IsConnected() && bToServer.IsConnected(); }));
  // A route can be published only over a connection that stands. The wait below then makes sure
  // that the server knows both routes before either peer asks for the other's.
  a.transport.SendRoute(*aToServer.Get());
  b.transport.SendRoute(*bToServer.Get());
  const Address addressA = a.transport.GetLocalMachine()->m_address;
  const Address addressB = b.transport.GetLocalMachine()->m_address;
  ASSERT_TRUE(all([&] {
    MachineHandle atA = server.FindMachine(addressA), atB = server.FindMachine(addressB);
    // Either handle may still be empty, so both are tested before they are followed.
    return atA && atB && atA->m_routeCode == 6 && atB->m_routeCode == 6;
  }));

  MachineHandle aToB = a.transport.FindOrCreateMachine(addressB);
  MachineHandle bToA = b.transport.FindOrCreateMachine(addressA);
  aToB.Connect();
  bToA.Connect();
  ASSERT_TRUE(all([&] { return aToB.IsConnected() && bToA.IsConnected(); }));
  // turnEnabled is still 1 here, so it is the pair of types, 6 with 6, that has to choose the
  // relay.
  EXPECT_TRUE(aToB->m_useTurnRelay);
  EXPECT_TRUE(bToA->m_useTurnRelay);
  // Nothing in this test gives A the relay address of B, so it must have come by way of the
  // server, and the route code with it.
  EXPECT_EQ(aToB->m_turnRelayAddress, b.client.RelayAddress());
  EXPECT_EQ(aToB->m_routeCode, 6u);
  LetterWriter writer(letterA, aToB.Get());
  writer.SetPendingWidth(32).WriteUInt32(77);
  a.transport.SendLetter(aToB, writer.Finish(), 1.0f, 1.0f, 0);
  ASSERT_TRUE(all([&] { return !letterB.received.empty(); }));
  EXPECT_EQ(letterB.received[0], 77u);
}

}  // namespace
}  // namespace oNet2::nat
