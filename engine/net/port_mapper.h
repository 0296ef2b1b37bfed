// PortMapper: the gateway port-mapping interface (UPnP or NAT-PMP). The
// application start-up makes one, lets Init choose and map the transport's
// port, and hands it to the transport, which refreshes the mapping, reads
// the gateway's external address when it sends its route, and looks up
// existing mappings when a peer shares its public address.
//
// Every operation may block on the network (the gateway's time-outs); call
// them from start-up or from a job, never from a frame. Replies from the
// gateway are checked before use: a reply that does not parse is a failed
// operation.
#pragma once

#include <cstdint>

struct NetworkConfig;

namespace oNet2 {

// One mapping as the gateway reports it (GetPortMapping).
struct PortMappingRecord {
  int32_t status = -1;           // the last result code, 0 when found
  uint32_t internalAddress = 0;  // IPv4, host order, from internalClient
  int32_t internalPort = 0;      // from internalPortText
  char internalClient[16] = {};
  char internalPortText[6] = {};
  char description[80] = {};
  char leaseDuration[16] = {};
};

class PortMapper {
 public:
  virtual ~PortMapper() = default;
  // The gateway's public IPv4 address (host order); 0 when it cannot be read.
  virtual uint32_t GetExternalAddress() = 0;
  // Maps a UDP port in [port, portMax] (port 0: one of 49152..65534).
  virtual bool AddPortMapping(uint32_t port, uint32_t portMax, int32_t& triedPort, int32_t& mappedPort) = 0;
  virtual bool DeletePortMapping(int32_t port) = 0;
  virtual bool GetPortMapping(int32_t port, PortMappingRecord& out) = 0;
  // Finds the gateway, maps a port and writes the results into config.
  virtual bool Init(NetworkConfig& config) = 0;
  virtual bool RefreshPortMapping(int32_t port) = 0;
};

}  // namespace oNet2
