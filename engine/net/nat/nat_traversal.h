// NatTraversal: the application's side of NAT traversal around its
// transport. Before the transport starts it makes the port mapper (UPnP
// when "UpnpEnabled", else, or when that fails, NAT-PMP when
// "NatpmpEnabled"), with the host name as the mapping description's suffix,
// and keeps it only when its Init succeeds. Once the transport runs it
// installs the mapper and the TURN client, hands the transport the address,
// NAT type and mapping flag last saved in "AppNetCfg.xml", rewrites that file
// when they change, and renews a timed mapping every 0.8 x "UpnpLease" on a
// thread of its own, polled by the frame, so the gateway's waits never
// stall a frame. The transport's look-ups of a peer's LAN mapping are
// answered the same way: the first ask says no and queues the port for a
// look-up thread; when the answer is in, the frame hands it to the
// transport's LAN shortcut for the machines on that port.
//
// Every call comes from the RunLoop thread. Detach before the transport
// goes. A damaged "AppNetCfg.xml" is ignored (nothing cached) and rewritten
// at the next change.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/net/address.h"
#include "engine/net/port_mapper.h"
#include "src/core/text/string.h"

struct NetworkConfig;

namespace oNet2 {
class Transport;
}

namespace oNet2::nat {

class TurnClient;

constexpr const char* kNetCfgFileName = "AppNetCfg.xml";

// What "AppNetCfg.xml" keeps under its "upnp" element.
struct CachedNetInfo {
  Address address;
  uint32_t natType = 0;
  bool portMapped = false;
  bool operator==(const CachedNetInfo& o) const {
    return address == o.address && natType == o.natType && portMapped == o.portMapped;
  }
};
// False when the file is missing or does not hold a valid "upnp" element.
bool ReadNetCfg(const oStringA& path, CachedNetInfo& out);
bool WriteNetCfg(const oStringA& path, const CachedNetInfo& info);

class NatTraversal {
 public:
  NatTraversal();
  ~NatTraversal();
  NatTraversal(const NatTraversal&) = delete;
  NatTraversal& operator=(const NatTraversal&) = delete;

  // Before the transport starts: maps the port into config (Port, PortMax,
  // public address, port-mapper state). The mapper made, or null. It may
  // take seconds (the gateways' waits): the application runs it on a thread
  // of its own and touches nothing else of this object meanwhile. Once
  // `stop` is set, no further gateway is asked and a NAT-PMP wait ends.
  PortMapper* MapPort(NetworkConfig& config, bool upnpEnabled, bool natpmpEnabled, const oStringA& netCfgPath,
                      const std::atomic<bool>* stop = nullptr);
  // Installs the mapper and the TURN client and the cached address.
  void Attach(Transport& transport);
  // Once a frame after the transport's update.
  void Frame(float dt);
  // Uninstalls and destroys the TURN client (before the transport goes);
  // waits for a refresh in flight.
  void Detach();

  PortMapper* Mapper() const { return mapper_.get(); }
  TurnClient* Turn() const { return turn_.get(); }
  uint32_t RefreshesStarted() const { return refreshesStarted_; }
  uint32_t LookUpsStarted() const { return lookUpsStarted_; }
  // Tests: a mapper made elsewhere (owned from here on).
  void AdoptMapper(PortMapper* mapper) { mapper_.reset(mapper); }
  void SetNetCfgPath(const oStringA& path) { netCfgPath_ = path; }
  // Tests: the NAT-PMP gateway to use instead of the default route's.
  void SetNatPmpGateway(uint32_t ipv4) { natpmpGateway_ = ipv4; }

 private:
  class MapperView;
  void SaveIfChanged();
  // Hands finished look-ups to the transport and starts the queued ones.
  void PollLookUps();

  Transport* transport_ = nullptr;
  std::unique_ptr<PortMapper> mapper_;
  std::mutex mapperLock_;
  std::unique_ptr<MapperView> view_;
  std::unique_ptr<TurnClient> turn_;
  oStringA netCfgPath_;
  CachedNetInfo saved_;
  bool haveSaved_ = false;
  float refreshTimer_ = 0.0f;
  std::thread refresh_;
  std::atomic<bool> refreshDone_{true};
  uint32_t refreshesStarted_ = 0;
  std::thread lookUp_;
  std::atomic<bool> lookUpDone_{true};
  uint32_t lookUpsStarted_ = 0;
  uint32_t natpmpGateway_ = 0;
};

}  // namespace oNet2::nat
