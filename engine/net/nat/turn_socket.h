// TurnSocket: one TURN allocation on a TURN server over UDP (RFC 5766):
// Allocate with the long-term credential (the 401 brings realm and nonce, a
// 438 one retry with the new nonce), refreshes of the allocation before its
// granted lifetime ends and of permissions and channels shortly before
// theirs, ChannelBind, CreatePermission, sends as ChannelData on a bound
// channel or as Send indications, received ChannelData and Data
// indications, a blank Send indication after a quiet keep-alive interval,
// and deallocation.
//
// Game thread only: Poll reads the socket with zero wait and runs the
// timers; every listener call comes from inside Poll or the operation that
// causes it. Datagrams from anyone but the server are ignored; a server
// REALM other than the configured one ends the allocation with a log line.
// The password and the key are never logged.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/address.h"
#include "engine/net/nat/stun_transactions.h"
#include "engine/net/nat/udp_endpoint.h"
#include "src/core/text/string.h"

namespace oNet2::nat {

enum TurnState : uint32_t {
  kTurnNull = 0,
  kTurnResolving = 1,
  kTurnResolved = 2,
  kTurnAllocating = 3,
  kTurnReady = 4,
  kTurnDeallocating = 5,
  kTurnDeallocated = 6,
  kTurnDestroying = 7,
};
const char* TurnStateName(uint32_t state);

// Periods in seconds (tests shorten them).
struct TurnTimings {
  double allocationLifetime = 600.0;
  double keepAlive = 1.0;
  double permissionLifetime = 300.0;
  double channelLifetime = 600.0;
  double refreshBefore = 2.0;  // permissions and channels
  double stunKeepAlive = 300.0;
  double firstResendMs = 100.0;
  uint32_t sends = 7;
};

class ITurnSocketListener {
 public:
  virtual void OnTurnState(uint32_t oldState, uint32_t newState) = 0;
  virtual void OnTurnData(const Address& peer, const uint8_t* bytes, uint32_t size) = 0;
  virtual void OnTurnLog(uint32_t level, const oStringA& text) = 0;

 protected:
  ~ITurnSocketListener() = default;
};

class TurnSocket {
 public:
  TurnSocket(ITurnSocketListener& listener, const TurnTimings& timings);
  ~TurnSocket();
  TurnSocket(const TurnSocket&) = delete;
  TurnSocket& operator=(const TurnSocket&) = delete;

  // Opens the socket (bound to `bindIpv4`, any port).
  bool Create(uint32_t bindIpv4);
  void SetCredentials(const oStringA& realm, const oStringA& user, const oStringA& password);
  // Starts the allocation (state Allocating); false when the socket is not
  // open or an allocation exists.
  bool Allocate(const Address& server, double nowMs);
  // Binds (or renews) a channel to the peer; false unless Ready.
  bool BindChannel(const Address& peer, double nowMs);
  bool CreatePermission(const Address& peer, double nowMs);
  // Relays a datagram to the peer; false unless Ready.
  bool SendTo(const Address& peer, const uint8_t* bytes, uint32_t size, double nowMs);
  // Reads every waiting datagram, then runs resends and refreshes.
  void Poll(double nowMs);
  // Refresh with lifetime 0 (state Deallocating, then Deallocated).
  void Deallocate(double nowMs);

  uint32_t State() const { return state_; }
  const Address& RelayAddress() const { return relay_; }
  const Address& MappedAddress() const { return mapped_; }
  uint32_t GrantedLifetime() const { return lifetime_; }
  Address LocalAddress() const { return socket_.Bound(); }
  // The channel bound to the peer (0 when none yet).
  uint16_t ChannelOf(const Address& peer) const;
  uint32_t StaleNonceRetries() const { return staleRetries_; }
  uint32_t RefreshesDone() const { return refreshes_; }

 private:
  struct Peer {
    Address address;
    uint16_t channel = 0;
    bool bound = false;
    double channelDue = 0;     // renewal time of the channel (0: none)
    double permissionDue = 0;  // renewal time of the permission (0: none)
  };
  enum Tag : uint32_t { kTagAllocate = 1, kTagRefresh = 2, kTagChannel = 0x1000, kTagPermission = 0x2000 };

  void SetState(uint32_t state);
  void Log(uint32_t level, const oStringA& text) { listener_.OnTurnLog(level, text); }
  void NewTransactionId(uint8_t id[12]);
  void SendAllocate(double nowMs);
  void SendRefresh(uint32_t lifetime, double nowMs);
  void SendChannelBind(Peer& peer, size_t index, double nowMs);
  void SendPermission(Peer& peer, size_t index, double nowMs);
  void StartKeyed(class StunBuilder& builder, uint32_t tag, double nowMs);
  void AddCredentials(class StunBuilder& builder);
  void HandleEnd(const StunTransactionEnd& end, const StunMessage* reply, double nowMs);
  void OnAllocateReply(const StunMessage* reply, int32_t status, double nowMs);
  void OnRefreshReply(const StunMessage* reply, int32_t status, double nowMs);
  void Fail(const oStringA& why);
  void Receive(const uint8_t* bytes, uint32_t size, const Address& from, double nowMs);
  Peer* FindPeer(const Address& address);
  size_t PeerIndex(const Address& address);
  void SendRaw(const uint8_t* bytes, uint32_t size, double nowMs);

  ITurnSocketListener& listener_;
  TurnTimings timings_;
  UdpEndpoint socket_;
  StunTransactions transactions_;
  uint32_t state_ = kTurnNull;
  Address server_;
  Address relay_;
  Address mapped_;
  oStringA realm_;  // configured
  oStringA user_;
  oStringA password_;
  oStringA nonce_;
  uint8_t key_[16] = {};
  bool keyed_ = false;
  uint32_t lifetime_ = 0;
  double refreshDue_ = 0;
  double lastSend_ = 0;
  uint32_t staleRetries_ = 0;  // 438 retries of the transaction in flight
  uint32_t refreshes_ = 0;
  uint32_t idCounter_ = 0;
  std::vector<Peer> peers_;
  uint16_t nextChannel_ = 0x4000;
  // Requests already retried once after a 438 (by tag).
  std::vector<uint32_t> staleTags_;
  uint32_t requestedLifetime_ = 0;
};

}  // namespace oNet2::nat
