// The TURN allocation against coturn on loopback: allocate with the
// long-term credential, relay both ways over Send/Data indications and a
// bound channel, refresh a short grant, a stale nonce, a wrong realm.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/nat/turn_socket.h"
#include "engine/net/nat/udp_endpoint.h"
#include "tests/engine/net/nat/nat_test_peers.h"

namespace oNet2::nat {
namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Recorder final : public ITurnSocketListener {
  void OnTurnState(uint32_t, uint32_t state) override { states.push_back(state); }
  void OnTurnData(const Address& peer, const uint8_t* bytes, uint32_t size) override {
    from.push_back(peer);
    data.emplace_back(reinterpret_cast<const char*>(bytes), size);
  }
  void OnTurnLog(uint32_t, const oStringA& text) override { log.emplace_back(text.Text()); }
  bool Logged(const std::string& text) const {
    for (const std::string& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<uint32_t> states;
  std::vector<Address> from;
  std::vector<std::string> data;
  std::vector<std::string> log;
};

template <typename Done>
bool PollUntil(TurnSocket& socket, Done done, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    socket.Poll(NowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A plain UDP peer on loopback.
struct PlainPeer {
  UdpEndpoint socket;
  PlainPeer() { socket.Open(0x7F000001u, 0, 0); }
  bool ReceiveOne(std::string& out, Address& from) {
    uint8_t buffer[2000];
    const int32_t n = socket.Receive(buffer, sizeof(buffer), from);
    if (n < 0) return false;
    out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    return true;
  }
};

class TurnSocketTest : public ::testing::Test {
 protected:
  void StartServer(const std::vector<std::string>& extra = {}) {
    if (!test::ProgramExists(test::CoturnPeer::kPath)) GTEST_SKIP() << "coturn is not installed";
    ASSERT_TRUE(coturn.Start("U", "W", "R", extra)) << coturn.Log();
    server = Address{0x7F000001u, coturn.port};
  }
  test::CoturnPeer coturn;
  Address server;
};

TEST_F(TurnSocketTest, AllocatesAndRelaysBothWays) {
  StartServer();
  Recorder events;
  TurnSocket turn(events, TurnTimings());
  ASSERT_TRUE(turn.Create(0x7F000001u));
  turn.SetCredentials("R", "U", "W");
  ASSERT_TRUE(turn.Allocate(server, NowMs()));
  ASSERT_TRUE(PollUntil(turn, [&] { return turn.State() >= kTurnReady; }));
  ASSERT_EQ(turn.State(), kTurnReady);
  EXPECT_EQ(turn.RelayAddress().ipv4, 0x7F000001u);
  EXPECT_NE(turn.RelayAddress().port, 0);
  EXPECT_EQ(turn.MappedAddress(), turn.LocalAddress());
  EXPECT_EQ(turn.GrantedLifetime(), 600u);
  EXPECT_EQ(events.states, (std::vector<uint32_t>{kTurnResolving, kTurnResolved, kTurnAllocating, kTurnReady}));

  PlainPeer peer;
  const Address peerAddress = peer.socket.Bound();
  // Out through a Send indication (creating the permission), back as a Data
  // indication.
  ASSERT_TRUE(turn.CreatePermission(peerAddress, NowMs()));
  std::string got;
  Address from;
  ASSERT_TRUE(PollUntil(turn, [&] {
    turn.SendTo(peerAddress, reinterpret_cast<const uint8_t*>("hello"), 5, NowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return peer.ReceiveOne(got, from);
  }));
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(from, turn.RelayAddress());
  peer.socket.SendTo(turn.RelayAddress(), reinterpret_cast<const uint8_t*>("back"), 4);
  ASSERT_TRUE(PollUntil(turn, [&] { return !events.data.empty(); }));
  EXPECT_EQ(events.data.back(), "back");
  EXPECT_EQ(events.from.back(), peerAddress);

  // On a channel both ways.
  ASSERT_TRUE(turn.BindChannel(peerAddress, NowMs()));
  ASSERT_TRUE(PollUntil(turn, [&] { return turn.ChannelOf(peerAddress) != 0; }));
  EXPECT_EQ(turn.ChannelOf(peerAddress), 0x4000);
  while (peer.ReceiveOne(got, from)) {
  }
  ASSERT_TRUE(turn.SendTo(peerAddress, reinterpret_cast<const uint8_t*>("on channel"), 10, NowMs()));
  ASSERT_TRUE(PollUntil(turn, [&] { return peer.ReceiveOne(got, from); }));
  EXPECT_EQ(got, "on channel");
  events.data.clear();
  peer.socket.SendTo(turn.RelayAddress(), reinterpret_cast<const uint8_t*>("channel back"), 12);
  ASSERT_TRUE(PollUntil(turn, [&] { return !events.data.empty(); }));
  EXPECT_EQ(events.data.back(), "channel back");

  turn.Deallocate(NowMs());
  ASSERT_TRUE(PollUntil(turn, [&] { return turn.State() == kTurnDeallocated; }));
}

TEST_F(TurnSocketTest, ShortGrantIsRefreshedAndStaleNonceRetriedOnce) {
  // The nonce goes stale after 1 s and the refresh comes 4 s in: coturn
  // keeps time in whole seconds on a loop of its own, so the margin is wide
  // enough for a loaded machine.
  StartServer({"--max-allocate-lifetime=8", "--stale-nonce=1"});
  Recorder events;
  TurnSocket turn(events, TurnTimings());
  ASSERT_TRUE(turn.Create(0x7F000001u));
  turn.SetCredentials("R", "U", "W");
  ASSERT_TRUE(turn.Allocate(server, NowMs()));
  ASSERT_TRUE(PollUntil(turn, [&] { return turn.State() >= kTurnReady; }));
  ASSERT_EQ(turn.State(), kTurnReady);
  EXPECT_EQ(turn.GrantedLifetime(), 8u);  // shorter than the 600 s asked for
  // The refresh comes half way through the grant, after the nonce went
  // stale: a 438, one retry with the new nonce, then success.
  ASSERT_TRUE(PollUntil(turn, [&] { return turn.RefreshesDone() >= 1 || turn.State() != kTurnReady; }));
  EXPECT_EQ(turn.State(), kTurnReady);
  EXPECT_GE(turn.StaleNonceRetries(), 1u);
}

TEST_F(TurnSocketTest, RefusedCredentialsAndForeignRealmEndTheAllocation) {
  StartServer();
  struct Case {
    const char* what;
    const char* realm;
    const char* password;
    const char* logged;
  };
  const Case cases[] = {{"foreign realm", "other", "W", "is not the configured realm \"other\""},
                        {"wrong password", "R", "bad", "401"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder events;
    TurnSocket turn(events, TurnTimings());
    ASSERT_TRUE(turn.Create(0x7F000001u));
    turn.SetCredentials(c.realm, "U", c.password);
    ASSERT_TRUE(turn.Allocate(server, NowMs()));
    ASSERT_TRUE(PollUntil(turn, [&] { return turn.State() >= kTurnReady; }));
    EXPECT_EQ(turn.State(), kTurnDestroying);
    EXPECT_TRUE(events.Logged(c.logged));
    for (const std::string& line : events.log) EXPECT_EQ(line.find(c.password), std::string::npos) << line;
  }
}

TEST(TurnSocketOffline, UnansweredAllocationTimesOutAfterSevenSends) {
  // A server that never answers: a socket that receives and counts.
  UdpEndpoint silent;
  ASSERT_TRUE(silent.Open(0x7F000001u, 0, 0));
  Recorder events;
  TurnTimings fast;
  fast.firstResendMs = 5.0;
  TurnSocket turn(events, fast);
  ASSERT_TRUE(turn.Create(0x7F000001u));
  turn.SetCredentials("R", "U", "W");
  ASSERT_TRUE(turn.Allocate(silent.Bound(), NowMs()));
  ASSERT_TRUE(PollUntil(turn, [&] { return turn.State() != kTurnAllocating; }));
  EXPECT_EQ(turn.State(), kTurnDestroying);
  int sends = 0;
  uint8_t buffer[2000];
  Address from;
  while (silent.Receive(buffer, sizeof(buffer), from) >= 0) ++sends;
  EXPECT_EQ(sends, 7);
  // Relaying is refused in any state but Ready.
  EXPECT_FALSE(turn.SendTo(silent.Bound(), buffer, 4, NowMs()));
  EXPECT_FALSE(turn.BindChannel(silent.Bound(), NowMs()));
}

}  // namespace
}  // namespace oNet2::nat
