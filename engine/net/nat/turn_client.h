// TurnClient: the transport's STUN and TURN client. It learns the machine's
// public (mapped) address from the STUN server, allocates a relay on the
// TURN server, classifies the NAT once per run and reports it ("RouterClass"
// telemetry), and is the datagram comms of relayed machines: what it
// receives on its STUN socket (other than STUN and ChannelData) or through
// the relay goes to the transport's packet reader.
//
// States: 0 created, 1 credentials set, 2 started, 3 relay ready, 4 relay
// shut down, 5 closed. Game thread only: the transport's update polls every
// socket and timer with zero wait, so every callback arrives inside Update.
// Without a TURN host (the default) nothing is ever sent. The TURN password
// and key are never logged.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/datagram_comms.h"
#include "engine/net/nat/nat_detector.h"
#include "engine/net/nat/stun_socket.h"
#include "engine/net/nat/turn_socket.h"
#include "engine/net/turn_relay.h"

namespace oNet2 {
class Transport;
}

namespace oNet2::nat {

// The realm the TURN server must announce.
extern const char* const kTurnRealm;

class TurnClient final : public DatagramComms,
                         public TurnRelay,
                         private ITurnSocketListener,
                         private IStunSocketListener {
 public:
  static constexpr uint32_t kSendBufferBits = 11680;

  // Resolves the configuration's TURN host (the first IPv4 address; none
  // when the host is empty or the look-up fails).
  TurnClient(Transport& transport, const TurnTimings& timings = TurnTimings());
  ~TurnClient() override;

  // --- DatagramComms ------------------------------------------------------
  bool Open(Transport* transport, uint16_t port, uint16_t portMax) override;
  oStringA HostName() const override { return oStringA(); }
  Address BoundAddress() const override { return relay_; }
  void Poll(float dt) override;
  SendBuffer* GetSendBuffer() override { return &sendBuffer_; }
  void Send(SendCompletion* completion, uint32_t bits, const Address& to) override;
  void SetMtu(uint32_t) override {}
  void SetDontFragment(bool) override {}
  void SetSendBufferSize(uint32_t) override {}

  // --- TurnRelay ------------------------------------------------------------
  bool IsRelayReady() override;
  void BindChannel(const Address& peer) override;
  void SetCredentials(const oStringA& user, const oStringA& password) override;
  void SetCachedNetInfo(const Address& address, uint32_t natType) override;
  void Restart() override;
  bool HasServer() override { return !server_.IsZero(); }
  DatagramComms* Comms() override { return this; }

  void Update();
  void Close();
  void SendViaRelay(const Address& to, const uint8_t* bytes, uint32_t length);

  // The server (tests and the host look-up); port 3478 unless given.
  void SetServer(const Address& server) { server_ = server; }
  const Address& Server() const { return server_; }
  uint32_t State() const { return state_; }
  const Address& MappedAddress() const { return mapped_; }
  const Address& RelayAddress() const { return relay_; }
  uint32_t NatType() const { return natType_; }
  bool NatReported() const { return natReported_; }
  // The local address the sockets bind to (tests bind loopback).
  void SetBindAddress(uint32_t ipv4) { bindIpv4_ = ipv4; }

 private:
  bool Init();
  int32_t CreateRelay();
  void ReportNatType(uint32_t type, const char* name);
  void StatusLine(const char* step, int32_t status, const char* text);
  double NowMs() const;

  void OnTurnState(uint32_t oldState, uint32_t newState) override;
  void OnTurnData(const Address& peer, const uint8_t* bytes, uint32_t size) override;
  void OnTurnLog(uint32_t level, const oStringA& text) override;
  void OnStunStatus(uint32_t operation, int32_t status) override;
  void OnStunData(const Address& from, const uint8_t* bytes, uint32_t size) override;

  Transport& transport_;
  TurnTimings timings_;
  uint32_t state_ = 0;
  Address server_;
  uint32_t bindIpv4_ = 0;
  oStringA user_;
  oStringA password_;
  std::unique_ptr<StunSocket> stun_;
  std::unique_ptr<TurnSocket> turn_;
  std::unique_ptr<NatDetector> detector_;
  Address mapped_;
  Address relay_;
  uint32_t natType_ = 0;
  bool natReported_ = false;
  Address cachedAddress_;
  uint32_t cachedNatType_ = 0;
  bool received_ = false;
  bool noServerLogged_ = false;
  alignas(16) uint32_t sendWords_[1460 / 4] = {};
  SendBuffer sendBuffer_;
};

}  // namespace oNet2::nat
