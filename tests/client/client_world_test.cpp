// The client's world with a port mapper configured: gateway discovery runs
// beside the frames, the transport starts once the gateway answered, and a
// shutdown during the discovery stops it. The gateway is a scripted NAT-PMP
// one on loopback (127.0.0.x:5351, each test its own address).
#include "client/client_world.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/net/transport_host.h"
#include "src/core/text/string.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace client_world_test {

// Answers NAT-PMP requests once `answering` is set; until then it only
// counts them.
class HeldGateway {
 public:
  explicit HeldGateway(uint8_t lastOctet) : address_(0x7F000000u | lastOctet) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(5351);
    a.sin_addr.s_addr = htonl(address_);
    bound_ = bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    timeval wait{0, 20000};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    thread_ = std::thread([this] { Run(); });
  }
  ~HeldGateway() {
    stop_ = true;
    thread_.join();
    close(socket_);
  }
  bool Bound() const { return bound_; }
  uint32_t Address() const { return address_; }
  std::atomic<bool> answering{false};
  std::atomic<int> requests{0};

 private:
  void Run() {
    while (!stop_) {
      uint8_t in[64];
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const ssize_t n = recvfrom(socket_, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 2) continue;
      ++requests;
      if (!answering) continue;
      uint8_t out[16] = {0, static_cast<uint8_t>(128 + in[1])};
      out[7] = 10;
      size_t size = 12;
      if (in[1] == 0) {
        const uint8_t publicAddress[4] = {198, 51, 100, 7};
        std::memcpy(out + 8, publicAddress, 4);
      } else if (n >= 12) {
        std::memcpy(out + 8, in + 4, 4);  // the ports asked for, granted
        std::memcpy(out + 12, in + 8, 4);
        size = 16;
      }
      sendto(socket_, out, size, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }
  uint32_t address_;
  int socket_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Lines final : public oNet2::ITransportLog {
 public:
  void Line(uint32_t, const oStringA& text) override { lines.emplace_back(text.Text()); }
  std::vector<std::string> lines;
};

class ClientWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.Made()); }
  // A world that maps its port by NAT-PMP through the gateway.
  void StartWorld(const HeldGateway& gateway) {
    world_.SetPortMapping(false, true, oStringA((temp_.Path() + "/AppNetCfg.xml").c_str()));
    world_.SetNatPmpGateway(gateway.Address());
    ASSERT_TRUE(world_.Start());
  }

  test_support::TempFolder temp_{"client_world_test_"};
  ClientWorld world_;
};

TEST_F(ClientWorldTest, FramesRunWhileTheGatewayIsAskedAndTheTransportStartsOnItsAnswer) {
  HeldGateway gateway(71);
  ASSERT_TRUE(gateway.Bound());
  StartWorld(gateway);
  EXPECT_TRUE(world_.TransportPending());
  EXPECT_FALSE(world_.HasTransport());
  // The gateway has the question, and frames go on without a transport
  // until it answers.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    world_.NetworkStep(1.0f / 60.0f);
    return gateway.requests.load() > 0;
  }));
  for (int frame = 0; frame < 10; ++frame) world_.NetworkStep(1.0f / 60.0f);
  EXPECT_TRUE(world_.TransportPending());
  EXPECT_FALSE(world_.HasTransport());
  gateway.answering = true;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    world_.NetworkStep(1.0f / 60.0f);
    return world_.HasTransport();
  }));
  EXPECT_FALSE(world_.TransportPending());
  // The transport runs on the port the gateway mapped, with its public
  // address.
  oNet2::Transport* transport = world_.GetTransport();
  ASSERT_NE(transport, nullptr);
  const NetworkConfig& config = transport->GetConfig();
  EXPECT_GE(config.port, 49152);
  EXPECT_EQ(config.publicAddress.ipv4, 0xC6336407u);
  EXPECT_EQ(config.publicAddress.port, config.port);
  world_.ShutDown();
}

// A quit while the gateway keeps silent: the shutdown stops the discovery
// instead of sitting through its whole schedule of resends, and no
// transport starts.
TEST_F(ClientWorldTest, AShutdownDuringTheDiscoveryStopsIt) {
  HeldGateway gateway(72);
  ASSERT_TRUE(gateway.Bound());
  StartWorld(gateway);
  ASSERT_TRUE(test_support::WaitUntil([&] {
    world_.NetworkStep(1.0f / 60.0f);
    return gateway.requests.load() > 0;
  }));
  world_.ShutDown();
  EXPECT_FALSE(world_.TransportPending());
  EXPECT_FALSE(world_.HasTransport());
  // A silent gateway is sent the question six times before it is given up:
  // the stopped discovery never got that far.
  EXPECT_LT(gateway.requests.load(), 6);
}

// Without a port mapper the transport starts at once, with its link key
// pair made: a connection later says nothing of a key made in a hurry.
TEST_F(ClientWorldTest, WithoutAPortMapperTheTransportStartsAtOnceWithItsKeyPair) {
  world_.SetPortMapping(false, false, oStringA((temp_.Path() + "/AppNetCfg.xml").c_str()));
  ASSERT_TRUE(world_.Start());
  EXPECT_FALSE(world_.TransportPending());
  ASSERT_TRUE(world_.HasTransport());
  oNet2::Transport& transport = *world_.GetTransport();
  Lines log;
  transport.SetLogSink(&log);
  NetworkConfig peerConfig;
  peerConfig.stunEnabled = 0;
  peerConfig.turnEnabled = 0;
  oNet2::Transport peer(peerConfig);
  peer.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(peer.Start());
  oNet2::Address peerAddress = peer.GetLocalMachine()->m_address;
  oNet2::MachineHandle toPeer = transport.FindOrCreateMachine(peerAddress);
  toPeer->Connect(true);
  ASSERT_TRUE(test_support::WaitUntil([&] {
    world_.NetworkStep(1.0f / 60.0f);
    peer.Update(1.0f / 60.0f);
    return toPeer.IsConnected();
  }));
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find("Problem: CryptoGetPubKey()"), std::string::npos) << line;
  }
  toPeer.Release();
  transport.SetLogSink(nullptr);
  world_.ShutDown();
}

}  // namespace client_world_test
