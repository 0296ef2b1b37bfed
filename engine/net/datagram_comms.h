// DatagramComms: what the transport sends and receives datagrams through
// (the UDP comms, the TURN relay comms, and the stress-test wrapper in front
// of each).
//
// Game thread only, apart from what an implementation says of its own
// receiving thread. Datagrams received are handed to the packet reader from
// Poll, never from another thread.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "src/core/text/string.h"

namespace oNet2 {

class Transport;
struct SendCompletion;

// The words the next datagram is written into, and their size in bits.
struct SendBuffer {
  uint32_t* words = nullptr;
  uint32_t sizeInBits = 0;
};

class DatagramComms {
 public:
  // Receive and send buffers: a 1500-byte Ethernet MTU less the 28 bytes of
  // IPv4 and UDP headers.
  static constexpr uint32_t kDatagramBytes = 1472;

  virtual ~DatagramComms() = default;
  virtual bool Open(Transport* transport, uint16_t port, uint16_t portMax) = 0;
  virtual oStringA HostName() const = 0;
  virtual Address BoundAddress() const = 0;
  // Delivers received datagrams to the transport's packet reader and
  // finishes a pending send.
  virtual void Poll(float dt) = 0;
  // The buffer for the next datagram, or null while a send is in flight.
  virtual SendBuffer* GetSendBuffer() = 0;
  // Sends the first (bits + 7) / 8 bytes of the send buffer.
  virtual void Send(SendCompletion* completion, uint32_t bits, const Address& to) = 0;
  // The send buffer becomes bytes x 8 - 224 bits (at most 1472 bytes).
  virtual void SetMtu(uint32_t bytes) = 0;
  virtual void SetDontFragment(bool on) = 0;
  virtual void SetSendBufferSize(uint32_t bytes) = 0;
};

// The transport's texts of socket error codes; any other code gives
// "Unrecognised error code " followed by the code.
oStringA SocketErrorText(int32_t code);
// The code of the table for a POSIX errno value; an errno without one is
// answered as itself (and texted as unrecognised).
int32_t SocketErrorCode(int errnoValue);

}  // namespace oNet2
