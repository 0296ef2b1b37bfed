// oNet2::MtuProber: finds the largest datagram that reaches the server
// machine unfragmented. It sends MtuTest probes of falling sizes with the
// socket's don't-fragment option set, narrows the search around the largest
// size the server echoes, and establishes the transport's MTU (576 when no
// probe is ever echoed).
//
// One per transport, game thread only. Echo sizes come from the wire and are
// only compared; an echo larger than any probe simply raises the best size.
#pragma once

#include <cstdint>

namespace oNet2 {

class Transport;

class MtuProber {
 public:
  explicit MtuProber(Transport& transport) : transport_(transport) {}

  void Start();
  void Update(float dt);
  void OnReply(uint32_t size);
  void Establish();

  uint32_t State() const { return state_; }
  uint32_t BestSize() const { return best_; }
  uint32_t Echoes() const { return echoes_; }
  uint32_t Phase() const { return phase_; }
  uint32_t Top() const { return top_; }
  uint32_t LowerBound() const { return lower_; }
  uint32_t Step() const { return step_; }
  uint32_t Next() const { return next_; }

 private:
  Transport& transport_;
  uint32_t state_ = 0;
  uint32_t best_ = 0;
  float probeTimer_ = 0.0f;
  float silenceTimer_ = 3.0f;
  uint32_t echoes_ = 0;
  uint32_t phase_ = 1;
  uint32_t top_ = 0;
  uint32_t lower_ = 0;
  uint32_t step_ = 0;
  uint32_t next_ = 0;
};

}  // namespace oNet2
