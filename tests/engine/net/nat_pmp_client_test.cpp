// The NAT-PMP client against a scripted gateway on 127.0.0.x:5351 (each
// test its own address, so they run side by side), the gateway forced.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/nat_pmp_client.h"
#include "engine/net/network_config.h"
#include "tests/engine/net/net_test_support.h"

namespace oNet2::test {
namespace {

class FakeNatPmpGateway {
 public:
  struct Request {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
  };
  // Answers with `result` (0 = success) unless silent; a mapping reply
  // grants `grantedPort` (0: the port asked for).
  explicit FakeNatPmpGateway(uint8_t lastOctet) : address_(0x7F000000u | lastOctet) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(5351);
    a.sin_addr.s_addr = htonl(address_);
    // Each test has an address of its own, but the same test in another
    // suite running on this machine may still hold it: wait for it to go.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(bound_ = bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) && errno == EADDRINUSE &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    timeval wait{0, 20000};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeNatPmpGateway() {
    stop_ = true;
    thread_.join();
    close(socket_);
  }
  bool Bound() const { return bound_; }
  uint32_t Address() const { return address_; }
  std::atomic<bool> silent{false};
  // Every answer sent twice, as a gateway answers a request and its resend.
  std::atomic<bool> twice{false};
  std::atomic<uint16_t> result{0};
  std::atomic<uint16_t> grantedPort{0};
  uint32_t publicAddress = 0xC6336405u;  // 198.51.100.5
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Run() {
    while (!stop_) {
      uint8_t in[64];
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const ssize_t n = recvfrom(socket_, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 2) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({std::vector<uint8_t>(in, in + n), std::chrono::steady_clock::now()});
      }
      if (silent) continue;
      uint8_t out[16] = {0, static_cast<uint8_t>(128 + in[1])};
      const uint16_t code = result;
      out[2] = static_cast<uint8_t>(code >> 8);
      out[3] = static_cast<uint8_t>(code);
      out[7] = 10;  // seconds since the epoch
      size_t size = 12;
      if (in[1] == 0) {
        for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(publicAddress >> (24 - 8 * i));
      } else if (n >= 12) {
        out[8] = in[4];
        out[9] = in[5];
        const uint16_t granted = grantedPort != 0 ? grantedPort.load() : static_cast<uint16_t>((in[6] << 8) | in[7]);
        out[10] = static_cast<uint8_t>(granted >> 8);
        out[11] = static_cast<uint8_t>(granted);
        std::memcpy(out + 12, in + 8, 4);
        size = 16;
      }
      sendto(socket_, out, size, 0, reinterpret_cast<sockaddr*>(&from), length);
      if (twice) sendto(socket_, out, size, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }
  uint32_t address_;
  int socket_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

// The distinct requests in order: a resend (the gateway's answer was slow
// to come, as it may be on a loaded machine) repeats its request's bytes.
std::vector<std::vector<uint8_t>> Distinct(const std::vector<FakeNatPmpGateway::Request>& requests) {
  std::vector<std::vector<uint8_t>> distinct;
  for (const FakeNatPmpGateway::Request& request : requests) {
    if (distinct.empty() || distinct.back() != request.bytes) distinct.push_back(request.bytes);
  }
  return distinct;
}

uint16_t PortOf(const std::vector<uint8_t>& request, int at) {
  return static_cast<uint16_t>((request[at] << 8) | request[at + 1]);
}
uint32_t LifetimeOf(const std::vector<uint8_t>& request) {
  return (uint32_t(request[8]) << 24) | (uint32_t(request[9]) << 16) | (uint32_t(request[10]) << 8) | request[11];
}

TEST(NatPmpClientTest, InitMapsAPortAndTakesThePublicPortTheGatewayGranted) {
  FakeNatPmpGateway gateway(61);
  ASSERT_TRUE(gateway.Bound());
  gateway.grantedPort = 40123;
  CapturedLog log;
  NatPmpClient client(gateway.Address());
  client.SetLogSink(&log);
  NetworkConfig config;
  ASSERT_TRUE(client.Init(config));
  EXPECT_GE(config.port, 49152);
  EXPECT_LE(config.port, 65534);
  EXPECT_EQ(config.portMax, 0);  // left as it was
  EXPECT_EQ(config.portMapperState, 0);
  EXPECT_EQ(config.publicAddress, MakeAddress(198, 51, 100, 5, 40123));
  EXPECT_TRUE(log.Has("NAT-PMP: ip=3325256709"));
  EXPECT_TRUE(log.Has("NAT-PMP: port=40123"));
  const auto requests = Distinct(gateway.Requests());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (std::vector<uint8_t>{0, 0}));
  ASSERT_EQ(requests[1].size(), 12u);
  EXPECT_EQ(requests[1][1], 1);  // UDP
  EXPECT_EQ(PortOf(requests[1], 4), config.port);
  EXPECT_EQ(PortOf(requests[1], 6), config.port);
  EXPECT_EQ(LifetimeOf(requests[1]), 900u);

  // Delete: lifetime 0 for the same internal and external port; refresh:
  // 900 s.
  ASSERT_TRUE(client.DeletePortMapping(5000));
  ASSERT_TRUE(client.RefreshPortMapping(5001));
  const auto later = Distinct(gateway.Requests());
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(PortOf(later[2], 4), 5000);
  EXPECT_EQ(PortOf(later[2], 6), 5000);
  EXPECT_EQ(LifetimeOf(later[2]), 0u);
  EXPECT_EQ(LifetimeOf(later[3]), 900u);
  PortMappingRecord record;
  EXPECT_FALSE(client.GetPortMapping(5000, record));
}

// The second answer to a request (a gateway answering the request and its
// resend) reaches the client while it waits for its next request's answer:
// it is not taken for that answer.
TEST(NatPmpClientTest, ALateAnswerToAnEarlierRequestIsNotTakenForTheNext) {
  FakeNatPmpGateway gateway(65);
  ASSERT_TRUE(gateway.Bound());
  gateway.twice = true;
  NatPmpClient client(gateway.Address());
  NetworkConfig config;
  ASSERT_TRUE(client.Init(config));  // a public address, then a mapping
  EXPECT_EQ(config.publicAddress.ipv4, 0xC6336405u);
  EXPECT_EQ(client.GetExternalAddress(), 0xC6336405u);
  EXPECT_TRUE(client.RefreshPortMapping(config.port));
  EXPECT_EQ(client.GetExternalAddress(), 0xC6336405u);
}

TEST(NatPmpClientTest, ResultCodesFailTheRequest) {
  struct Case {
    uint16_t code;
    int32_t result;
  };
  const Case cases[] = {{1, -14}, {2, -51}, {3, -52}, {4, -53}, {5, -15}, {9, -49}};
  FakeNatPmpGateway gateway(62);
  ASSERT_TRUE(gateway.Bound());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    gateway.result = c.code;
    // A client (a socket) of its own for each code: a late answer to an
    // earlier case's resend cannot reach it.
    NatPmpClient client(gateway.Address());
    int32_t tried = 0, mapped = 0;
    EXPECT_FALSE(client.AddPortMapping(5000, 5000, tried, mapped));
    EXPECT_EQ(client.LastResult(), c.result);
    EXPECT_EQ(client.GetExternalAddress(), 0u);
  }
}

TEST(NatPmpClientTest, NoGatewayFailsAtOnceWhenRefused) {
  // Nothing listens on 127.0.0.63:5351: the refusal ends the wait.
  CapturedLog log;
  NatPmpClient client(0x7F00003Fu);
  client.SetLogSink(&log);
  NetworkConfig config;
  EXPECT_FALSE(client.Init(config));
  EXPECT_EQ(client.LastResult(), -7);
  EXPECT_TRUE(log.Has("NAT-PMP: ip=0"));
  EXPECT_TRUE(log.Has("NAT-PMP: failed"));
}

// The one real-time test: a gateway that never answers gets six sends on
// the schedule 0, 0.25, 0.75, 1.75, 3.75, 5.75 s, then the request fails.
TEST(NatPmpClientTest, SilentGatewayGetsSixSendsThenFails) {
  FakeNatPmpGateway gateway(64);
  ASSERT_TRUE(gateway.Bound());
  gateway.silent = true;
  NatPmpClient client(gateway.Address());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.GetExternalAddress(), 0u);
  const auto end = std::chrono::steady_clock::now();
  EXPECT_EQ(client.LastResult(), -7);
  const auto requests = gateway.Requests();
  ASSERT_EQ(requests.size(), 6u);
  const double expected[] = {0.0, 0.25, 0.75, 1.75, 3.75, 5.75};
  for (size_t i = 0; i < requests.size(); ++i) {
    const double at = std::chrono::duration<double>(requests[i].at - start).count();
    EXPECT_GE(at, expected[i] - 0.02) << i;  // never early
  }
  EXPECT_GE(std::chrono::duration<double>(end - start).count(), 7.75 - 0.02);
}

}  // namespace
}  // namespace oNet2::test
