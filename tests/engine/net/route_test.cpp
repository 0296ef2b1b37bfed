// Route exchange and connection choice: the ROUTE letter, the choice of LAN,
// direct or relayed links, the NAT pair rule and the TURN restart of a
// handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/port_mapper.h"
#include "engine/net/route_letter.h"
#include "engine/net/transport.h"
#include "engine/net/turn_relay.h"
#include "tests/engine/net/net_test_support.h"

namespace oNet2::test {
namespace {

constexpr uint32_t kLoopbackHost = 0x7F000001u;

// Answers from two flags that a test may flip at any point, and keeps each bound peer in call
// order, so a test can check both that a channel was asked for and that none was.
class FakeRelay final : public TurnRelay {
 public:
  bool IsRelayReady() override { return ready; }
  void BindChannel(const Address& peer) override { channels.push_back(peer); }
  bool HasServer() override { return hasServer; }
  bool ready = true;
  bool hasServer = true;
  std::vector<Address> channels;
};

class FakeMapper final : public PortMapper {
 public:
  uint32_t GetExternalAddress() override { return external; }
  bool AddPortMapping(uint32_t, uint32_t, int32_t&, int32_t&) override { return false; }
  bool DeletePortMapping(int32_t) override { return false; }
  // The port is recorded before the null check, so a lookup that fails still counts in `asked`. On
  // failure `out` is left untouched.
  bool GetPortMapping(int32_t port, PortMappingRecord& out) override {
    asked.push_back(port);
    if (!mapping) return false;
    out = *mapping;
    return true;
  }
  bool Init(NetworkConfig&) override { return false; }
  bool RefreshPortMapping(int32_t) override { return false; }
  uint32_t external = 0;
  // Not owned: the test keeps the record alive. Null plays a gateway that has no answer for the
  // port.
  const PortMappingRecord* mapping = nullptr;
  std::vector<int32_t> asked;
};

// The tests pass 0 for TURN off, 1 for a relay chosen by the NAT pair and 2 for TURN always. With
// STUN off they supply the public addresses and NAT codes themselves.
NetworkConfig RouteConfig(int32_t turnMode) {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = turnMode;
  config.verbosity = 2;
  return config;
}

// A started transport on loopback with a fake relay and a log.
struct Node {
  // Log, address and relay are in place before Start runs. The result is kept in `started` because
  // a fatal gtest assertion cannot be used in a constructor; each test asserts it first.
  explicit Node(int32_t turnMode) : transport(RouteConfig(turnMode)) {
    transport.SetLogSink(&log);
    transport.SetBindAddress(kLoopbackHost);
    transport.SetTurnRelay(&relay);
    started = transport.Start();
  }
  // The body runs before any member is destroyed, so the transport is already detached from the
  // relay when its own teardown begins.
  ~Node() { transport.SetTurnRelay(nullptr); }
  Machine& Local() { return *transport.GetLocalMachine().Get(); }
  // The order of these members matters. They are destroyed in reverse, so the transport goes
  // first, while the log and the relay it was given pointers to still exist.
  CapturedLog log;
  FakeRelay relay;
  Transport transport;
  bool started = false;
};

// The letter's own words and a zero word after them for the reader's
// look-ahead.
std::vector<uint32_t> LetterWords(const Letter& letter) {
  // Rounds up to whole words: a letter of 49 bits gives (49 + 31) / 32 = 2 words, and the vector
  // then holds 3 with the zero word.
  const uint32_t count = (letter.SizeInBits() + 31) / 32;
  std::vector<uint32_t> words(count + 1, 0u);
  std::copy(letter.Words(), letter.Words() + count, words.begin());
  return words;
}

// Runs a letter through its class's handler as if it came from `sender`.
void HandleLetter(Transport& transport, const LetterRef& letter, Machine* sender) {
  // A fatal assertion in this helper returns from the helper only. The failure is recorded, but
  // the calling test goes on with its next line.
  ASSERT_TRUE(letter);
  const uint32_t bits = letter->SizeInBits();
  std::vector<uint32_t> words = LetterWords(*letter.Get());
  LetterReader reader(transport, words.data(), bits, nullptr, sender, oTime(1, 0));
  // The id has to be read first, since the handler starts at the letter's body. It is read at the
  // width of the receiving transport, so a letter written by another transport only works here if
  // both use the same id width.
  const uint32_t id = reader.SetPendingWidth(transport.LetterIdWidth()).ReadUInt32();
  ASSERT_EQ(id, kRouteLetterId);
  // The false is the parse-only flag: the route is really applied to the receiving transport's
  // records, not just read through.
  transport.GetLetterClass(id)->Handle(reader, false);
  EXPECT_FALSE(reader.HasError()) << reader.ErrorText().Text();
}

oStringA DescribeLetter(Transport& transport, const LetterRef& letter) {
  const uint32_t bits = letter->SizeInBits();
  std::vector<uint32_t> words = LetterWords(*letter.Get());
  LetterReader reader(transport, words.data(), bits, nullptr, nullptr, oTime(1, 0));
  // Read only to step past the id. The class is looked up by the constant, so the value itself is
  // not checked here.
  reader.SetPendingWidth(transport.LetterIdWidth()).ReadUInt32();
  return transport.GetLetterClass(kRouteLetterId)->Describe(reader);
}

TEST(RouteLetterTest, UpdateCarriesTheRouteAndDescribesIt) {
  Node node(1);
  ASSERT_TRUE(node.started);
  MachineHandle subject = node.transport.FindOrCreateMachine(MakeAddress(198, 51, 100, 7, 5000));
  subject->m_lanAddress = MakeAddress(192, 168, 0, 20, 5001);
  subject->m_turnServerAddress = MakeAddress(198, 51, 100, 7, 40000);
  subject->m_turnRelayAddress = MakeAddress(203, 0, 113, 9, 50000);
  subject->m_routeCode = 8;
  // The two mapping flags are given different values on purpose of the checks below: if writer and
  // reader disagreed on their order, both expectations on the receiving side would fail.
  subject->m_portMapped = true;
  subject->m_mappingConfirmed = false;
  subject->m_mtu = 1400;
  const LetterRef update = RouteLetter::Write(node.transport, nullptr, false, *subject.Get());
  EXPECT_EQ(update->Kind(), Certain);
  // id, 48 + 1 + 3 x 48 + 4 + 1 + 1 + 32 bits
  EXPECT_EQ(update->SizeInBits(), node.transport.LetterIdWidth() + 231u);
  EXPECT_STREQ(DescribeLetter(node.transport, update).Text(),
               "ROUTE!(nominal=198.51.100.7:5000;lan=192.168.0.20:5001;turns=198.51.100.7:40000,"
               "turnr=203.0.113.9:50000,rc=8,U-,1400)");
  const LetterRef request = RouteLetter::Write(node.transport, nullptr, true, *subject.Get());
  // A request ends after the 48 bits of the nominal address and the one flag bit, 48 + 1 = 49, so
  // none of the subject's route fields travel with it.
  EXPECT_EQ(request->SizeInBits(), node.transport.LetterIdWidth() + 49u);
  EXPECT_STREQ(DescribeLetter(node.transport, request).Text(), "ROUTE?(198.51.100.7:5000)");

  // The update applied on a second transport that knows the subject.
  Node other(1);
  ASSERT_TRUE(other.started);
  // The letter names its subject by nominal address, so the receiver needs a record under that
  // same address before the update arrives. The handler looks records up and does not create them,
  // as the stranger at the end shows.
  MachineHandle there = other.transport.FindOrCreateMachine(subject->m_address);
  MachineHandle sender = other.transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 1, 9));
  // 12 still fits the 4-bit field, whose largest value is 15, so it crosses the wire unchanged and
  // it is the receiving side that turns it into 1.
  subject->m_routeCode = 12;  // outside the NAT types: read as 1
  HandleLetter(other.transport, RouteLetter::Write(node.transport, nullptr, false, *subject.Get()), sender.Get());
  EXPECT_EQ(there->m_lanAddress, subject->m_lanAddress);
  EXPECT_EQ(there->m_turnServerAddress, subject->m_turnServerAddress);
  EXPECT_EQ(there->m_turnRelayAddress, subject->m_turnRelayAddress);
  EXPECT_EQ(there->m_routeCode, 1u);
  EXPECT_TRUE(there->m_portMapped);
  EXPECT_FALSE(there->m_mappingConfirmed);
  EXPECT_EQ(there->m_mtu, 1400);
  // The state becomes 2 although this transport never asked for the route.
  EXPECT_EQ(there->m_routeState, 2u);

  // An MTU below the IPv4 minimum is not taken.
  subject->m_mtu = 100;
  HandleLetter(other.transport, RouteLetter::Write(node.transport, nullptr, false, *subject.Get()), sender.Get());
  EXPECT_EQ(there->m_mtu, 1400);

  // A route about a machine the transport does not know is ignored.
  MachineHandle stranger = node.transport.FindOrCreateMachine(MakeAddress(10, 1, 2, 3, 4));
  // HandleLetter also expects no reader error, so an unknown subject is a logged and ignored case,
  // not a malformed letter.
  HandleLetter(other.transport, RouteLetter::Write(node.transport, nullptr, true, *stranger.Get()), sender.Get());
  EXPECT_TRUE(other.log.Has("Route request about unknown machine: 10.1.2.3 - ignored (from 127.0.0.1:9"));
  EXPECT_FALSE(other.transport.HasMachine(stranger->m_address));
}

// The choice a route update makes on the requesting side.
TEST(RouteChoiceTest, LanDirectOrRelayByNatTypesAndTurnMode) {
  // The last two fields are the expected choice. No row sets both, and a row with neither means
  // the direct link.
  struct Case {
    const char* what;
    int32_t turnMode;
    Address localLan, peerLan;
    bool samePublic;
    uint32_t localNat, peerNat;
    bool expectLan, expectTurn;
  };
  const Address lanA = MakeAddress(192, 168, 0, 10, 5000);
  const Address lanB = MakeAddress(192, 168, 0, 20, 5000);
  const Address lanC = MakeAddress(10, 0, 0, 5, 5000);
  // In these rows 6 is symmetric, 8 port-restricted and 5 full cone. With turn mode 1 the relay is
  // taken for 6 with 8, 8 with 6 and 6 with 6, while 6 with 5 stays direct. For the LAN, lanA and
  // lanB share the first octet 192; lanC starts with 10 and does not match.
  const Case cases[] = {
      {"same public address, same first octet", 1, lanA, lanB, true, 8, 8, true, false},
      {"same public address, other first octet", 1, lanC, lanB, true, 8, 8, false, false},
      {"symmetric with port-restricted", 1, lanA, lanC, false, 6, 8, false, true},
      {"port-restricted with symmetric", 1, lanA, lanC, false, 8, 6, false, true},
      {"symmetric with symmetric", 1, lanA, lanC, false, 6, 6, false, true},
      {"symmetric with full cone", 1, lanA, lanC, false, 6, 5, false, false},
      {"TURN off", 0, lanA, lanC, false, 6, 6, false, false},
      {"TURN always", 2, lanA, lanC, false, 2, 2, false, true},
      {"TURN always excludes the LAN", 2, lanA, lanB, true, 8, 8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh node for each row, so that log lines and bound channels of one choice cannot satisfy
    // the checks of the next.
    Node node(c.turnMode);
    ASSERT_TRUE(node.started);
    Machine& local = node.Local();
    local.m_lanAddress = c.localLan;
    local.m_turnServerAddress = MakeAddress(198, 51, 100, 1, 40000);
    local.m_routeCode = c.localNat;
    // When the public address is shared, only the port differs from the local one, 40001 against
    // 40000. The LAN row therefore also shows that the comparison is by host and leaves the port
    // out.
    const Address peerPublic = c.samePublic ? MakeAddress(198, 51, 100, 1, 40001) : MakeAddress(203, 0, 113, 5, 4);
    const Address relay = MakeAddress(203, 0, 113, 200, 50000);
    MachineHandle peer = node.transport.FindOrCreateMachine(MakeAddress(198, 51, 100, 1, 6000));
    // State 1 means a request is outstanding. Without it ApplyRoute would store the route and
    // choose nothing, as AnUpdateNobodyAskedForOnlyStoresTheRoute shows.
    peer->m_routeState = 1;
    peer->ApplyRoute(c.peerLan, peerPublic, relay, c.peerNat, false, false);
    EXPECT_EQ(peer->m_routeState, 2u);
    EXPECT_EQ(peer->m_useTurnRelay, c.expectTurn);
    // The preferred link may be null when no LAN link was chosen, so it is tested before its
    // address is read.
    const bool lan = peer->m_preferredLink != nullptr && peer->m_preferredLink->address == c.peerLan;
    EXPECT_EQ(lan, c.expectLan);
    EXPECT_EQ(node.log.Has("using LAN connection for"), c.expectLan);
    EXPECT_EQ(node.log.Has("using TURN connection for"), c.expectTurn);
    // A relayed peer has a link of its relay address.
    bool relayLink = false;
    for (AddressLink* link : peer->m_links) relayLink = relayLink || link->address == relay;
    EXPECT_EQ(relayLink, c.expectTurn);
    // Whatever the choice, a channel to the relay is the fallback.
    ASSERT_EQ(node.relay.channels.size(), 1u);
    EXPECT_EQ(node.relay.channels[0], relay);
    EXPECT_EQ(peer->m_turnPermissionTimer, peer->m_turnPermissionPeriod);
    EXPECT_TRUE(peer->m_wantsToSend.load());
  }
}

TEST(RouteChoiceTest, ConfirmedMappingsOnBothSidesNeedNoRelay) {
  Node node(1);
  ASSERT_TRUE(node.started);
  MachineHandle a = node.transport.FindOrCreateMachine(MakeAddress(203, 0, 113, 1, 1));
  MachineHandle b = node.transport.FindOrCreateMachine(MakeAddress(203, 0, 113, 2, 1));
  a->m_routeCode = 6;
  b->m_routeCode = 6;
  // Two symmetric sides need the relay as long as neither has a usable mapping.
  EXPECT_TRUE(a->PairNeedsTurn(*b.Get()));
  a->m_portMapped = a->m_mappingConfirmed = true;
  b->m_portMapped = true;
  EXPECT_TRUE(a->PairNeedsTurn(*b.Get()));  // b's mapping is not confirmed
  b->m_mappingConfirmed = true;
  // Asked from both ends, because each machine decides for itself and the two answers have to
  // agree.
  EXPECT_FALSE(a->PairNeedsTurn(*b.Get()));
  EXPECT_FALSE(b->PairNeedsTurn(*a.Get()));
}

TEST(RouteChoiceTest, AnUpdateNobodyAskedForOnlyStoresTheRoute) {
  // Turn mode 2 makes the check strict: had this update led to a choice, the relay would have been
  // taken.
  Node node(2);
  ASSERT_TRUE(node.started);
  MachineHandle peer = node.transport.FindOrCreateMachine(MakeAddress(203, 0, 113, 5, 4));
  peer->m_routeState = 2;
  peer->ApplyRoute(MakeAddress(10, 0, 0, 1, 1), MakeAddress(203, 0, 113, 5, 9), MakeAddress(203, 0, 113, 200, 7), 6,
                   false, false);
  // The relay address is kept even though it is not used now; RestartSyncUsingTurn needs it if a
  // handshake later runs out of tries.
  EXPECT_EQ(peer->m_turnRelayAddress, MakeAddress(203, 0, 113, 200, 7));
  EXPECT_FALSE(peer->m_useTurnRelay);
  EXPECT_TRUE(node.relay.channels.empty());
  // Requested, but the peer has no relay: no channel either.
  peer->m_routeState = 1;
  peer->ApplyRoute(MakeAddress(10, 0, 0, 1, 1), MakeAddress(203, 0, 113, 5, 9), Address(), 6, false, false);
  EXPECT_FALSE(peer->m_useTurnRelay);
  EXPECT_TRUE(node.relay.channels.empty());
  // The request counts as answered even without a relay address, so the peer does not stay in
  // state 1 waiting for another update.
  EXPECT_EQ(peer->m_routeState, 2u);
}

TEST(RouteChoiceTest, RestartSyncUsingTurnOnlyWhenTheRelayCanCarryIt) {
  struct Case {
    const char* what;
    int32_t turnMode;
    bool ready, hasRelay, alreadyRelayed, expect;
  };
  // The first row meets all conditions: turn mode 1, a ready relay, a known relay address and a
  // peer not yet relayed. Each other row changes exactly one of them, so a refusal points to that
  // condition.
  const Case cases[] = {
      {"possible", 1, true, true, false, true},           {"TURN off", 0, true, true, false, false},
      {"TURN always", 2, true, true, false, false},       {"relay not ready", 1, false, true, false, false},
      {"no relay address", 1, true, false, false, false}, {"already relayed", 1, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node node(c.turnMode);
    ASSERT_TRUE(node.started);
    node.relay.ready = c.ready;
    MachineHandle peer = node.transport.FindOrCreateMachine(MakeAddress(203, 0, 113, 5, 4));
    if (c.hasRelay) peer->m_turnRelayAddress = MakeAddress(203, 0, 113, 200, 7);
    peer->m_useTurnRelay = c.alreadyRelayed;
    // Any count other than zero would do; it lets the reset to 0 on success be seen.
    peer->m_syncTries = 5;
    EXPECT_EQ(peer->RestartSyncUsingTurn(), c.expect);
    EXPECT_EQ(node.log.Has("RestartSyncUsingTurn"), c.expect);
    if (c.expect) {
      EXPECT_TRUE(peer->m_useTurnRelay);
      EXPECT_EQ(peer->m_syncTries, 0u);
      EXPECT_EQ(peer->m_resyncRequest, 1.0f);
      ASSERT_EQ(node.relay.channels.size(), 1u);
      EXPECT_EQ(node.relay.channels[0], peer->m_turnRelayAddress);
    } else {
      // A refusal must come before the channel is bound, or the relay would hold a channel for a
      // peer that does not use it.
      EXPECT_TRUE(node.relay.channels.empty());
    }
  }
}

// The handshake's last try fails over to the relay instead of giving up.
TEST(RouteChoiceTest, ExhaustedSyncRestartsThroughTheRelay) {
  // Built by hand instead of with Node, whose constructor takes only the turn mode: the resend
  // time and retry limit have to be in the configuration before the transport is constructed.
  NetworkConfig config = RouteConfig(1);
  config.syncResendTime = 0.5f;
  config.syncRetryLimit = 2;
  CapturedLog log;
  FakeRelay relay;
  Transport transport(config);
  transport.SetLogSink(&log);
  transport.SetBindAddress(kLoopbackHost);
  transport.SetTurnRelay(&relay);
  ASSERT_TRUE(transport.Start());
  // A peer that never answers (a port nobody listens on is fine: nothing
  // comes back).
  MachineHandle peer = transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 1, 9));
  peer->m_turnRelayAddress = MakeAddress(127, 0, 0, 1, 11);
  peer->Connect(true);
  // The deadline is on the real clock and only guards against a hang. The transport is driven by
  // the 0.1 passed to each Update, and both loops below share this one deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Also stops on the failure line, so a transport that gives up without trying the relay fails at
  // the next assertion at once, not after a minute.
  while (!peer->m_useTurnRelay && !log.Has("Unable to establish") && std::chrono::steady_clock::now() < deadline) {
    transport.Update(0.1f);
  }
  ASSERT_TRUE(peer->m_useTurnRelay);
  // The handshake is still under way: the failover restarts it on the same record and does not
  // pass through a disconnect.
  EXPECT_EQ(peer->m_state, SyncSent);
  EXPECT_FALSE(log.Has("Unable to establish connection with SYNC"));
  // Through the relay it may fail too: then that attempt ends and the relay
  // is let go.
  while (!log.Has("Unable to establish") && std::chrono::steady_clock::now() < deadline) transport.Update(0.1f);
  EXPECT_TRUE(log.Has("Unable to establish connection with SYNC"));
  EXPECT_FALSE(peer->m_useTurnRelay);
  transport.SetTurnRelay(nullptr);
}

TEST(RouteExchangeTest, SendRouteReportsTheMappingOnceUntilDelivered) {
  Node node(1);
  ASSERT_TRUE(node.started);
  FakeMapper mapper;
  node.transport.SetPortMapper(&mapper);
  node.transport.MutableConfig().portMapperState = 1;
  Machine& local = node.Local();
  local.m_turnServerAddress = MakeAddress(198, 51, 100, 1, 40000);
  // Only the host part is compared, so the port is 0. It equals the host of the local public
  // address set above, which is what lets SendRoute mark the mapping as confirmed.
  mapper.external = MakeAddress(198, 51, 100, 1, 0).ipv4;
  MachineHandle server = node.transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 1, 9));
  node.transport.SendRoute(*server.Get());
  EXPECT_TRUE(local.m_portMapped);
  EXPECT_TRUE(local.m_mappingConfirmed);
  ASSERT_TRUE(server->m_pendingRouteLetter);
  // Still pending: nothing more is queued, and the flags are not read again.
  mapper.external = 0;
  node.transport.SendRoute(*server.Get());
  EXPECT_TRUE(local.m_mappingConfirmed);
  // The no-route flag stops it too.
  MachineHandle other = node.transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 1, 10));
  other->m_noRoute = true;
  node.transport.SendRoute(*other.Get());
  EXPECT_FALSE(other->m_pendingRouteLetter);
  // The mapper is declared after the node and so is destroyed before it. Detaching it keeps the
  // transport from holding a dangling pointer during its own teardown.
  node.transport.SetPortMapper(nullptr);
}

// The link to the server is up: MTU discovery starts at once, unless the
// path goes through a TURN relay whose address is still to come. A TURN
// client without a server never gets one, so nothing waits for it.
TEST(RouteExchangeTest, TheServerLinkStartsMtuDiscoveryUnlessARelayAddressIsStillToCome) {
  struct Case {
    const char* name;
    int32_t turnMode;
    bool relayHasServer;
    bool relayAddressKnown;
    uint32_t proberState;
  };
  // State 0 is a prober that has not started, 1 one that has. Only the row with TURN on, a server
  // present and no relay address yet expects it to wait.
  const Case cases[] = {
      {"TURN off", 0, true, false, 1},
      {"relay address to come", 1, true, false, 0},
      {"relay address known", 1, true, true, 1},
      {"no TURN server", 1, false, false, 1},
      {"always TURN, no server", 2, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node(c.turnMode);
    ASSERT_TRUE(node.started);
    node.relay.hasServer = c.relayHasServer;
    if (c.relayAddressKnown) node.Local().m_turnRelayAddress = MakeAddress(203, 0, 113, 200, 1);
    MachineHandle server = node.transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 1, 9));
    node.transport.SetServerMachine(server);
    // Called directly in place of a handshake, so the decision is reached without traffic. The
    // server machine has to be set before, since the rule applies to the link to the server.
    server->OnConnected();
    EXPECT_EQ(node.transport.Prober().State(), c.proberState);
    // Empties the transport's own handle to the server's record before the node is torn down.
    node.transport.SetServerMachine(MachineHandle());
  }
}

TEST(RouteExchangeTest, ExternalAddressesMarkTheRouteChanged) {
  Node node(1);
  ASSERT_TRUE(node.started);
  const Address pub = MakeAddress(198, 51, 100, 1, 40000), relay = MakeAddress(203, 0, 113, 200, 1);
  node.transport.SetExternalAddresses(pub, relay, 8);
  EXPECT_TRUE(node.transport.RouteChanged());
  EXPECT_EQ(node.Local().m_turnRelayAddress, relay);
  EXPECT_EQ(node.Local().m_routeCode, 8u);
  // Cleared between the steps, so each expectation speaks only for the call just before it.
  node.transport.ClearRouteChanged();
  node.transport.SetExternalAddresses(pub, relay, 8);
  EXPECT_FALSE(node.transport.RouteChanged());
  node.transport.MutableConfig().portMapperState = 1;
  // The same three values as before, yet the route counts as changed: with the port mapper state
  // at 1, equal addresses are not enough to keep it quiet.
  node.transport.SetExternalAddresses(pub, relay, 8);
  EXPECT_TRUE(node.transport.RouteChanged());
  node.transport.ClearRouteChanged();
  node.transport.SetExternalAddresses(pub, relay, 6);
  EXPECT_TRUE(node.transport.RouteChanged());
}

TEST(RouteExchangeTest, PeerBehindOurAddressIsReachedAtItsGatewayMapping) {
  Node node(1);
  ASSERT_TRUE(node.started);
  FakeMapper mapper;
  PortMappingRecord record;
  record.status = 0;
  record.internalAddress = MakeAddress(192, 168, 0, 20, 0).ipv4;
  record.internalPort = 6001;
  node.transport.SetPortMapper(&mapper);
  const Address ours = node.Local().m_address;
  // Same host as ours with the next port, which makes it look like a peer behind the same gateway.
  // That port is the external one the gateway is asked about.
  MachineHandle peer = node.transport.FindOrCreateMachine(Address{ours.ipv4, static_cast<uint16_t>(ours.port + 1)});
  peer->m_routeState = 2;
  node.transport.RequestRoute(*peer.Get());  // the gateway does not answer
  EXPECT_EQ(mapper.asked, std::vector<int32_t>{ours.port + 1});
  EXPECT_TRUE(peer->m_preferredLink == nullptr || peer->m_preferredLink->address == peer->m_address);
  mapper.mapping = &record;
  node.transport.RequestRoute(*peer.Get());
  ASSERT_NE(peer->m_preferredLink, nullptr);
  EXPECT_EQ(peer->m_preferredLink->address, MakeAddress(192, 168, 0, 20, 6001));
  // Another public address: the gateway is not asked.
  MachineHandle far = node.transport.FindOrCreateMachine(MakeAddress(203, 0, 113, 5, 4));
  far->m_routeState = 2;
  node.transport.RequestRoute(*far.Get());
  // The two lookups are those made for the first peer, one unanswered and one answered; the far
  // peer adds none.
  EXPECT_EQ(mapper.asked.size(), 2u);
  node.transport.SetPortMapper(nullptr);
}

// Three transports on loopback: two clients publish their routes to the
// server; one asks for the other's before its handshake and then connects.
TEST(RouteExchangeTest, ClientAsksTheServerForAPeersRouteThenConnects) {
  Node server(1), a(1), b(1);
  ASSERT_TRUE(server.started && a.started && b.started);
  server.transport.SetServerMode(true);
  // The condition is tested before the first update, so one that already holds returns true at
  // once. A false return means the deadline passed.
  auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (Node* n : {&server, &a, &b}) n->transport.Update(0.02f);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  };
  const Address serverAddress = server.Local().m_address;
  MachineHandle aToServer = a.transport.FindOrCreateMachine(serverAddress);
  MachineHandle bToServer = b.transport.FindOrCreateMachine(serverAddress);
  // Tells each client which machine is its server before it connects; a's route request later goes
  // there.
  a.transport.SetServerMachine(aToServer);
  b.transport.SetServerMachine(bToServer);
  aToServer->Connect(true);
  bToServer->Connect(true);
  ASSERT_TRUE(pump([&] { return aToServer.IsConnected() && bToServer.IsConnected(); }));

  // b publishes its route (port-restricted, with a relay).
  b.transport.SetExternalAddresses(MakeAddress(198, 51, 100, 2, 40000), MakeAddress(127, 0, 0, 1, 1), 8);
  b.transport.SendRoute(*bToServer.Get());
  // On loopback no NAT rewrites addresses, so the server knows b by the very address b is bound
  // to.
  MachineHandle bAtServer = server.transport.FindMachine(b.Local().m_address);
  ASSERT_TRUE(bAtServer);
  ASSERT_TRUE(pump([&] { return bAtServer->m_routeCode == 8; }));
  // Arrival and delivery are two events: the server's record changes first, and b learns of it
  // only when the acknowledgement comes back. Only then is the pending letter released.
  ASSERT_TRUE(pump([&] { return bToServer->m_routeDelivered; }));
  EXPECT_FALSE(bToServer->m_pendingRouteLetter);

  // a, symmetric, asks for b's route before connecting: TURN is chosen.
  a.transport.SetExternalAddresses(MakeAddress(198, 51, 100, 1, 40000), MakeAddress(127, 0, 0, 1, 2), 6);
  MachineHandle aToB = a.transport.FindOrCreateMachine(b.Local().m_address);
  // With false the route is requested first, hence state 1. The connections to the server above
  // pass true and have no route to wait for.
  aToB->Connect(false);
  EXPECT_EQ(aToB->m_routeState, 1u);
  ASSERT_TRUE(pump([&] { return aToB->m_routeState == 2; }));
  EXPECT_EQ(aToB->m_routeCode, 8u);
  EXPECT_EQ(aToB->m_turnServerAddress, MakeAddress(198, 51, 100, 2, 40000));
  // Code 6 on a's side against 8 on b's is a pair that needs the relay. b's code reached a only
  // through the server.
  EXPECT_TRUE(aToB->m_useTurnRelay);
  ASSERT_FALSE(a.relay.channels.empty());
  // The channel goes to b's relay address, port 1, and not to a's own, port 2.
  EXPECT_EQ(a.relay.channels.back(), MakeAddress(127, 0, 0, 1, 1));
}

}  // namespace
}  // namespace oNet2::test
