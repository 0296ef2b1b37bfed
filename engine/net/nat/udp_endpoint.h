// UdpEndpoint: one non-blocking IPv4 UDP socket of the STUN and TURN client.
// Receive never waits: it answers -1 when nothing is queued, so the client's
// update polls its sockets with zero wait.
//
// Owned and used by one thread (the game thread). Datagrams larger than the
// caller's buffer are dropped (their size is detected with MSG_TRUNC).
#pragma once

#include <cstdint>

#include "engine/net/address.h"

namespace oNet2::nat {

class UdpEndpoint {
 public:
  UdpEndpoint() = default;
  ~UdpEndpoint() { Close(); }
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Binds to the address (0: any) and port (0: any); receive buffer in
  // bytes (0 leaves the system's).
  bool Open(uint32_t bindIpv4, uint16_t port, int32_t receiveBuffer);
  void Close();
  bool IsOpen() const { return socket_ >= 0; }
  bool SendTo(const Address& to, const uint8_t* bytes, uint32_t size);
  // The datagram's size, or -1 when none is waiting.
  int32_t Receive(uint8_t* buffer, uint32_t capacity, Address& from);
  Address Bound() const;
  // The local IPv4 address the system would send from towards `to`.
  static uint32_t SourceAddressTowards(const Address& to);

 private:
  int socket_ = -1;
};

}  // namespace oNet2::nat
