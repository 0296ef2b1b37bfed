// NatPmpClient: the port mapper that speaks NAT-PMP (RFC 6886, libnatpmp)
// to the default gateway: the public address, UDP mappings with a 900 s
// lifetime, deletion (lifetime 0) and refresh. Requests are resent at 0,
// 0.25, 0.75, 1.75, 3.75 and 5.75 s and given up at 7.75 s (libnatpmp's own
// schedule is capped to this one); a refused connection fails at once.
//
// Every call blocks its thread until the gateway answers or the schedule
// ends; call it from start-up or a job, never from a frame. Not locked: one
// thread at a time. The gateway's replies are read by libnatpmp, which
// checks their size, version, opcode and result code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/net/port_mapper.h"
#include "src/core/text/string.h"

namespace oNet2 {

class ITransportLog;

class NatPmpClient final : public PortMapper {
 public:
  // gatewayIpv4: 0 finds the gateway from the default route; tests force
  // one.
  explicit NatPmpClient(uint32_t gatewayIpv4 = 0);
  ~NatPmpClient() override;
  NatPmpClient(const NatPmpClient&) = delete;
  NatPmpClient& operator=(const NatPmpClient&) = delete;

  uint32_t GetExternalAddress() override;
  bool AddPortMapping(uint32_t port, uint32_t portMax, int32_t& triedPort, int32_t& mappedPort) override;
  bool DeletePortMapping(int32_t port) override;
  // Not offered by NAT-PMP: always false.
  bool GetPortMapping(int32_t port, PortMappingRecord& out) override;
  bool Init(NetworkConfig& config) override;
  bool RefreshPortMapping(int32_t port) override;

  void SetLogSink(ITransportLog* sink) { log_ = sink; }
  // A flag that, once set (from any thread), fails the request being waited
  // for and every later one at once, as a gateway that never answers
  // would; null: none.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // The result of the last request (0, or a negative libnatpmp code).
  int32_t LastResult() const { return lastResult_; }
  // The public port the gateway granted in the last mapping reply.
  uint16_t LastMappedPort() const { return lastMappedPort_; }
  bool IsUsable() const { return usable_; }

 private:
  struct State;
  int32_t Wait(void* response);
  int32_t Map(uint16_t port, uint32_t lifetime);
  void Log(const oStringA& text);

  std::unique_ptr<State> state_;
  bool usable_ = false;
  ITransportLog* log_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
  int32_t lastResult_ = 0;
  uint16_t lastMappedPort_ = 0;
};

}  // namespace oNet2
