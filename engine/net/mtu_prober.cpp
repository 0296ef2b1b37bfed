/*
 * Walks probe sizes down a ladder and refines the ladder when an echo arrives. Start sets the
 * first ladder, Update sends probes and notices silence, OnReply narrows the range, and Establish
 * publishes the result and sets state_ to 2, which stops Update. With a configured MTU of 1500 the
 * first ladder is 1500, 1244, 988, 732.
 */
#include "engine/net/mtu_prober.h"

#include <algorithm>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/net/transport_letters.h"

namespace oNet2 {

namespace {

uint32_t ConfiguredMtu(const Transport& transport) {
  const int32_t mtu = transport.GetConfig().mtu;
  return mtu > 0 ? static_cast<uint32_t>(mtu) : 1500u;
}

}  // namespace

void MtuProber::Start() {
  if (state_ == 2) {
    Establish();
    return;
  }
  state_ = 1;
  next_ = top_ = ConfiguredMtu(transport_);
  lower_ = 732;
  step_ = 256;
  transport_.SetDontFragment(true);
}

void MtuProber::Update(float dt) {
  if (state_ != 1) return;
  probeTimer_ -= dt;
  if (probeTimer_ <= 0.0f && next_ >= lower_) {
    MachineHandle server = transport_.GetServerMachine();
    if (server) {
      server->m_peerFlowValue = 16;
      server->m_flowWindow = 4096;
      LetterRef probe = WriteMtuTestLetter(transport_, server.Get(), next_);
      if (probe) transport_.SendLetter(server, probe, 1.0f, 1.0f, 0);
    }
    // Stops at 0 because the unsigned subtraction would wrap to a huge size that still passes
    // next_ >= lower_.
    next_ = next_ >= step_ ? next_ - step_ : 0;
    probeTimer_ = 0.12f;
    silenceTimer_ = 3.0f;
  }
  silenceTimer_ -= dt;
  if (silenceTimer_ <= 0.0f && echoes_ == 0) {
    // Silence in phase 1 repeats the same ladder with fragmentation allowed; silence again in
    // phase 2 settles for 576.
    if (phase_ == 1) {
      transport_.SetDontFragment(false);
      next_ = top_ = ConfiguredMtu(transport_);
      lower_ = 732;
      step_ = 256;
      phase_ = 2;
      probeTimer_ = 0.12f;
      silenceTimer_ = 3.0f;
    } else {
      best_ = 576;
      Establish();
    }
  }
}

void MtuProber::OnReply(uint32_t size) {
  ++echoes_;
  if (size < best_) return;
  best_ = size;
  probeTimer_ = 0.12f;
  const uint32_t mtu = ConfiguredMtu(transport_);
  // An echo of 1244 sets step_ to 64 and tries 1436 down to 1244; one of 1372 then tries 1420 down
  // to 1372 in steps of 16, where the next accepted echo ends the search.
  if (size != mtu && step_ > 16) {
    lower_ = size;
    step_ /= 4;
    top_ = std::min(mtu, size + 3 * step_);
    next_ = top_;
    return;
  }
  Establish();
}

void MtuProber::Establish() {
  transport_.SetDontFragment(false);
  transport_.LogAtLevel(0, oStringA::FromFormat("Established MTU=%d", static_cast<int>(best_)));
  transport_.SetEstablishedMtu(best_);
  MachineHandle local = transport_.GetLocalMachine();
  if (local) local->m_mtu = static_cast<int32_t>(best_);
  MachineHandle server = transport_.GetServerMachine();
  if (server) {
    LetterRef reply = WriteMtuReplyLetter(transport_, server.Get(), best_);
    if (reply) transport_.SendLetter(server, reply, 1.0f, 1.0f, 2);
  }
  state_ = 2;
  const NetworkConfig& config = transport_.GetConfig();
  if (transport_.HasTelemetry() && (config.maxUpRate != 0 || best_ != 1500)) {
    transport_.ReportEvent(
        "NetworkConfig",
        oStringA::FromFormat("MaxUpRate=%d&RouteMtu=%d", static_cast<int>(config.maxUpRate), static_cast<int>(best_)));
  }
}

}  // namespace oNet2
