// PacketWriter: fills one datagram for one machine (header, the handshake
// letter while not connected, the acknowledgement, resends, queued letters
// under their SEQ letters, padding and checksum). DatagramOut is the bit
// cursor over the send buffer that it and the resend writer append to.
//
// Game thread only (the send pass). Writes never pass the buffer's capacity:
// a put beyond it is refused and leaves the buffer unchanged.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace oNet2 {

class Machine;
class Transport;

struct DatagramOut {
  uint32_t* words = nullptr;
  uint32_t capacity = 0;  // bits
  uint32_t position = 0;

  bool Put(uint32_t value, uint32_t width);
  bool Append(const uint32_t* source, uint32_t bits);
};

// Writes one of the transport's short letters (ACK, SEQ) with the id width
// and sentinel framing of the transport.
void PutTransportLetter(DatagramOut& out, Transport& transport, uint32_t id, const uint32_t* values,
                        const uint32_t* widths, uint32_t count);

// The datagram's length in bits (a multiple of 8), or 0 when nothing was
// packed. `describe` collects the letters' log texts when given.
uint32_t PacketWriter(Machine& machine, uint32_t* words, uint32_t capacityBits, oStringA* describe);

}  // namespace oNet2
