// StunSocket: the client's STUN socket ("peer0"): a binding to the STUN
// server that learns the public (mapped) address, renewed by a keep-alive
// binding every keep-alive interval (300 s). Datagrams on the socket that
// are neither STUN nor TURN ChannelData go to the listener as data (the
// transport's peers may reach this socket directly).
//
// Game thread only; every listener call comes from inside Poll or Start.
// Replies count only from the server, with the request's id.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "engine/net/nat/stun_transactions.h"
#include "engine/net/nat/udp_endpoint.h"

namespace oNet2::nat {

enum StunOperation : uint32_t { kStunOpBinding = 1, kStunOpKeepAlive = 2 };
// Status codes of the listener's OnStunStatus.
constexpr int32_t kStunStatusTimedOut = -1;
constexpr int32_t kStunStatusRefused = -2;

class IStunSocketListener {
 public:
  virtual void OnStunStatus(uint32_t operation, int32_t status) = 0;
  virtual void OnStunData(const Address& from, const uint8_t* bytes, uint32_t size) = 0;

 protected:
  ~IStunSocketListener() = default;
};

class StunSocket {
 public:
  StunSocket(IStunSocketListener& listener, double keepAliveSeconds, double firstResendMs, uint32_t sends);
  bool Create(uint32_t bindIpv4, int32_t receiveBuffer);
  // Sends the first binding request to the server.
  bool Start(const Address& server, double nowMs);
  void Poll(double nowMs);
  const Address& Mapped() const { return mapped_; }
  const Address& Server() const { return server_; }
  Address Local() const { return socket_.Bound(); }
  UdpEndpoint& Socket() { return socket_; }

 private:
  void SendBinding(uint32_t operation, double nowMs);

  IStunSocketListener& listener_;
  double keepAlive_;
  UdpEndpoint socket_;
  StunTransactions transactions_;
  Address server_;
  Address mapped_;
  double keepAliveDue_ = 0;
};

}  // namespace oNet2::nat
