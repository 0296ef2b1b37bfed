// StressTestComms: the wrapper in front of each comms that can drop, delay
// and rate-limit outgoing datagrams. With no loss, no delay and no rate it
// passes everything straight through.
//
// Game thread only (like the comms it wraps). It owns the inner comms.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/datagram_comms.h"

namespace oNet2 {

class StressTestComms : public DatagramComms {
 public:
  // Takes ownership of the inner comms (may be null: nothing is sent).
  explicit StressTestComms(DatagramComms* inner);
  ~StressTestComms() override;

  bool Open(Transport* transport, uint16_t port, uint16_t portMax) override;
  oStringA HostName() const override;
  Address BoundAddress() const override;
  void Poll(float dt) override;
  SendBuffer* GetSendBuffer() override;
  void Send(SendCompletion* completion, uint32_t bits, const Address& to) override;
  void SetMtu(uint32_t bytes) override;
  void SetDontFragment(bool on) override;
  void SetSendBufferSize(uint32_t bytes) override;

  // Drop probability, mean delay (seconds), rate limit (bytes per second, 0
  // none) and the budget maximum (bytes); the budget starts full.
  void Configure(float dropProbability, float meanDelay, uint32_t rateLimit, uint32_t budgetMaximum);
  void SetTransport(Transport* transport) { transport_ = transport; }

  DatagramComms* Inner() const { return inner_; }
  // Hands the inner comms to the caller / takes a new one (owned).
  DatagramComms* ReleaseInner() {
    DatagramComms* inner = inner_;
    inner_ = nullptr;
    return inner;
  }
  void SetInner(DatagramComms* inner) { inner_ = inner; }
  float Budget() const { return budget_; }
  float SmoothedUse() const { return smoothedUse_; }
  uint32_t DelayedCount() const { return static_cast<uint32_t>(delayed_.size()); }
  uint32_t DroppedCount() const { return dropped_; }

  // Process-wide count of datagrams offered to any wrapper.
  static uint32_t TotalSent();

 private:
  struct Delayed {
    float remaining;
    SendCompletion* completion;
    Address to;
    uint32_t bits;
    std::vector<uint32_t> words;
  };
  void Charge(uint32_t bytes);

  DatagramComms* inner_;
  Transport* transport_ = nullptr;
  float dropProbability_ = 0.0f;
  float meanDelay_ = 0.0f;
  uint32_t rateLimit_ = 0;
  float budgetMaximum_ = 0.0f;
  float budget_ = 0.0f;
  float smoothedUse_ = 0.0f;
  uint32_t dropped_ = 0;
  std::vector<Delayed> delayed_;
};

}  // namespace oNet2
