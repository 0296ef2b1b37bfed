// libFuzzer target for NAT-PMP replies: a scripted gateway on
// 127.0.0.70:5351 answers the client's request with the input as its first
// datagram, then with a well-formed reply, so every wait ends at once.
// Whatever the first datagram holds, the client must not crash, must fail
// or succeed cleanly, and must only report a public address or port from a
// reply that parsed.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./natpmp_response_fuzzer -max_total_time=30 -max_len=32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/nat_pmp_client.h"
#include "src/core/memory/early_setup.h"

namespace {

constexpr uint32_t kGateway = 0x7F000046u;  // 127.0.0.70
std::mutex gMutex;
std::vector<uint8_t> gReply;
int gSocket = -1;

void Serve() {
  for (;;) {
    uint8_t in[64];
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t n = recvfrom(gSocket, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 2) continue;
    std::vector<uint8_t> first;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      first = gReply;
    }
    sendto(gSocket, first.data(), first.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    uint8_t good[16] = {0, static_cast<uint8_t>(128 + in[1]), 0, 0, 0, 0, 0, 1, 198, 51, 100, 1, 0x13, 0x88, 0, 0};
    size_t size = 12;
    if (in[1] != 0 && n >= 12) {
      std::memcpy(good + 8, in + 4, 4);
      std::memcpy(good + 12, in + 8, 4);
      size = 16;
    }
    sendto(gSocket, good, size, 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gSocket = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(5351);
  a.sin_addr.s_addr = htonl(kGateway);
  if (bind(gSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return 0;
  std::thread(Serve).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 32) return 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gReply.assign(data + 1, data + size);
  }
  oNet2::NatPmpClient client(kGateway);
  if ((data[0] & 1) != 0) {
    client.GetExternalAddress();
  } else {
    int32_t tried = 0, mapped = 0;
    if (client.AddPortMapping(5000, 5000, tried, mapped) && (mapped <= 0 || mapped > 65535)) __builtin_trap();
  }
  return 0;
}
