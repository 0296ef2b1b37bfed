// netpeer: a transport in server mode as a program, for manual checks and
// the namespace tests. It binds the given IPv4 address and port, echoes MTU
// probes up to its configured MTU, answers every peer that connects and
// prints connections and disconnections. It runs until it is killed, or for
// the given number of seconds.
//
//   netpeer <ipv4> <port> [mtu] [seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "src/core/memory/early_setup.h"

namespace {

class PrintLog final : public oNet2::ITransportLog {
 public:
  void Line(uint32_t, const oStringA& text) override {
    std::printf("%s\n", text.Text());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: netpeer <ipv4> <port> [mtu] [seconds]\n");
    return 2;
  }
  FrameworkEarlySetUp();
  oNet2::Address bind;
  if (!oNet2::ParseAddress(argv[1], bind)) {
    std::fprintf(stderr, "netpeer: not an IPv4 address: %s\n", argv[1]);
    return 2;
  }
  const long port = std::strtol(argv[2], nullptr, 10);
  const long mtu = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1500;
  const long seconds = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;
  if (port <= 0 || port > 65535 || mtu < 576 || mtu > 1500 || seconds < 0) {
    std::fprintf(stderr, "netpeer: port 1..65535, mtu 576..1500, seconds 0 or more\n");
    return 2;
  }
  NetworkConfig config;
  config.port = static_cast<uint16_t>(port);
  config.portMax = static_cast<uint16_t>(port);
  config.mtu = static_cast<int32_t>(mtu);
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  PrintLog log;
  oNet2::Transport transport(config);
  transport.SetLogSink(&log);
  transport.SetServerMode(true);
  transport.SetEstablishedMtu(static_cast<uint32_t>(mtu));
  transport.SetBindAddress(bind.ipv4);
  if (!transport.Start()) {
    std::fprintf(stderr, "netpeer: cannot bind %s:%ld\n", argv[1], port);
    return 1;
  }
  std::printf("netpeer listening on %s\n", transport.GetLocalMachine()->m_address.ToString().Text());
  std::fflush(stdout);
  auto last = std::chrono::steady_clock::now();
  const auto end = last + std::chrono::seconds(seconds);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto now = std::chrono::steady_clock::now();
    transport.Update(std::chrono::duration<float>(now - last).count());
    last = now;
    if (seconds != 0 && now >= end) break;
  }
  return 0;
}
