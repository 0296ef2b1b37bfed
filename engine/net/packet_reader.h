// PacketReader: reads one received datagram on the game thread. It refuses
// blocked and short senders, finds the sending machine by its link or
// fingerprint, deciphers and checks the parcel, and hands each letter to its
// class under the delivery rule of its kind and the packet's sequence status.
//
// Game thread only. Any bytes are accepted: nothing is read outside the
// datagram, an unknown letter id stops the packet, every refusal is logged and
// answered with a disconnect notice as the datagram format requires.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "src/core/platform/time.h"

namespace oNet2 {

class Transport;

// The datagram layout: an 8-byte little-endian header, then the parcel.
constexpr uint32_t kDatagramHeaderBytes = 8;
constexpr uint32_t kParcelChecksumSeed = 0x1337;

// The low 16 bits of the parcel checksum (CRC-32 seeded with 0x1337, no
// inversion) over plaintext parcel bytes.
uint16_t ParcelChecksum(const uint8_t* parcel, uint32_t length);

void PacketReader(Transport& transport, const Address& from, uint32_t bitCount, const uint8_t* bytes,
                  const oTime& arrival);

}  // namespace oNet2
