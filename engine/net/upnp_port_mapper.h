// UpnpPortMapper: the port mapper that asks an Internet gateway device over
// UPnP (miniupnpc) to forward a UDP port to this machine: discovery (or the
// device description at "UpnpRouterPath"), the external address, removal of
// this machine's stale mappings, the mapping with its conflict (718) and
// permanent-lease (725) answers, look-ups, deletions and refreshes.
//
// Every call blocks on the gateway (discovery waits 2000 ms); call it from
// start-up or a job, never from a frame. Not locked: one thread at a time.
// The gateway's answers are bounded texts that miniupnpc parses; addresses
// and ports that do not parse count as failures. Log lines go to the sink
// when one is set, else to the process log.
#pragma once

#include <cstdint>
#include <random>

#include "engine/net/port_mapper.h"
#include "src/core/text/string.h"

struct UPNPDev;
struct UPNPUrls;
struct IGDdatas;

namespace oNet2 {

class ITransportLog;

class UpnpPortMapper final : public PortMapper {
 public:
  UpnpPortMapper();
  ~UpnpPortMapper() override;
  UpnpPortMapper(const UpnpPortMapper&) = delete;
  UpnpPortMapper& operator=(const UpnpPortMapper&) = delete;

  uint32_t GetExternalAddress() override;
  bool AddPortMapping(uint32_t port, uint32_t portMax, int32_t& triedPort, int32_t& mappedPort) override;
  bool DeletePortMapping(int32_t port) override;
  bool GetPortMapping(int32_t port, PortMappingRecord& out) override;
  bool Init(NetworkConfig& config) override;
  bool RefreshPortMapping(int32_t port) override;
  // Finds the gateway: the description at `url`, or SSDP discovery.
  bool Discover(const oStringA& url);

  void SetLogSink(ITransportLog* sink) { log_ = sink; }
  // Before AddPortMapping when Init is not used (tests).
  void SetDescription(const oStringA& suffix) { description_ = oStringA("VantorQuorlan_") + suffix; }
  void SetLease(uint32_t seconds) {
    lease_ = seconds;
    permanentOnly_ = seconds == 0;
  }
  bool PermanentOnly() const { return permanentOnly_; }
  int32_t MappedPort() const { return mappedPort_; }
  const char* LanAddress() const { return lanAddress_; }

 private:
  void Log(const oStringA& text);
  void RemoveStaleMappings();
  uint32_t Candidate(uint32_t port, uint32_t portMax);

  ITransportLog* log_ = nullptr;
  UPNPDev* devices_ = nullptr;
  UPNPUrls* urls_ = nullptr;
  IGDdatas* data_ = nullptr;
  bool haveGateway_ = false;
  char lanAddress_[64] = {};
  char internalPort_[8] = {};
  char externalAddress_[40] = {};
  int32_t mappedPort_ = -1;
  oStringA description_ = "VantorQuorlan_";
  uint32_t lease_ = 0;
  bool permanentOnly_ = true;
  // Seeded like the C library's generator was (LAN address plus the
  // counter), without touching the process-wide one.
  std::minstd_rand random_;
};

}  // namespace oNet2
