// libFuzzer target for the UPnP replies the port mapper reads: a scripted
// gateway on loopback (HTTP over TCP) serves the device description (a
// valid one, or the input's first reply when the first byte says so) and
// then answers each SOAP action of the mapper with the input's next reply,
// in order; the replies are the input's bytes split at "\n@@\n", each sent
// behind a 200 status line and its Content-Length, or as it is when the
// first byte says so. The mapper is set up from the description (discovery
// is never used) and runs its whole start: the external address, the
// removal of stale mappings, the mapping with its look-up, conflict and
// permanent-lease answers, then a look-up, a refresh and a deletion. No
// reply may crash it or make it write outside its buffers; an address or a
// port it reports must be one that parsed.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./upnp_reply_fuzzer -max_total_time=60 -max_len=4096

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "engine/net/upnp_port_mapper.h"
#include "fuzz/loopback_http_peer.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

constexpr const char* kDescription =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
    "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
    "</deviceType><friendlyName>Fuzz gateway</friendlyName><deviceList><device><deviceType>"
    "urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device><deviceType>"
    "urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service><serviceType>"
    "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1"
    "</serviceId><controlURL>/ctl</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL>"
    "</service></serviceList></device></deviceList></device></deviceList></device></root>";

std::mutex gMutex;
std::vector<std::string> gReplies;  // answered in order; then 500s
size_t gNext = 0;
uint16_t gPort = 0;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

std::string Framed(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "upnp_reply_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gPort = loopback_http_peer::Start([] {
    std::lock_guard<std::mutex> lock(gMutex);
    return gNext < gReplies.size() ? gReplies[gNext++] : std::string("HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n");
  });
  if (gPort == 0) Fault("no listening socket");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t cut = input.find("\n@@\n", at);
    parts.push_back(input.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos || parts.size() >= 24) break;
    at = cut + 4;
  }
  const bool raw = (selector & 1) != 0;
  const bool fuzzedDescription = (selector & 2) != 0;
  std::vector<std::string> replies;
  if (!fuzzedDescription) replies.push_back(Framed(kDescription));
  for (const std::string& part : parts) replies.push_back(raw ? part : Framed(part));
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gReplies = replies;
    gNext = 0;
  }

  QuietLog log;
  UpnpPortMapper mapper;
  mapper.SetLogSink(&log);
  NetworkConfig config;
  config.upnpRouterPath = oStringA::FromFormat("http://127.0.0.1:%u/rootDesc.xml", static_cast<unsigned>(gPort));
  config.portMappingLease = (selector & 4) != 0 ? 3600 : 0;
  config.port = static_cast<uint16_t>(40000 + (selector >> 3));
  config.portMax = static_cast<uint16_t>(config.port + ((selector & 0x80) != 0 ? 20 : 0));
  const bool started = mapper.Init(config);
  if (started && config.publicAddress.port == 0) Fault("a mapping reported without its port");
  mapper.GetExternalAddress();
  PortMappingRecord record;
  if (mapper.GetPortMapping(config.port, record)) {
    if (record.internalPort < 0 || record.internalPort > 65535) Fault("a look-up port out of range");
    if (std::memchr(record.internalClient, 0, sizeof(record.internalClient)) == nullptr ||
        std::memchr(record.description, 0, sizeof(record.description)) == nullptr ||
        std::memchr(record.leaseDuration, 0, sizeof(record.leaseDuration)) == nullptr ||
        std::memchr(record.internalPortText, 0, sizeof(record.internalPortText)) == nullptr) {
      Fault("a look-up text without its end");
    }
  }
  mapper.RefreshPortMapping(config.port);
  mapper.DeletePortMapping(config.port);
  return 0;
}
