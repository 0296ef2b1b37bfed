// oNet2::Address: a peer's UDP address (IPv4 in host order, first dotted
// number in the top byte, and a port), its text form and the hashing every
// address-keyed map of the transport uses.
//
// Plain values: any thread. ParseAddress refuses text that is not four
// numbers 0..255 with an optional ":port" of 0..65535.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace oNet2 {

struct Address {
  uint32_t ipv4 = 0;
  uint16_t port = 0;

  bool operator==(const Address& other) const { return ipv4 == other.ipv4 && port == other.port; }
  bool operator!=(const Address& other) const { return !(*this == other); }
  bool IsZero() const { return ipv4 == 0 && port == 0; }
  // "%d.%d.%d.%d:%d".
  oStringA ToString() const;
};

Address MakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
// "%d.%d.%d.%d" and an optional ":%d". False (out unchanged) for anything else.
bool ParseAddress(const char* text, Address& out);
// "%d.%d.%d.%d".
oStringA IPv4ToString(uint32_t ipv4);

// The transport's integer mixer: k*4097, ^k>>22, *17, ^k>>9, *1025, ^k>>2, *129.
uint32_t MixAddressWord(uint32_t k);
// ((a ^ b) >> 12) ^ a ^ b over the mixed address word and mixed port.
uint32_t HashAddress(const Address& address);

// Key traits of address-keyed oHashMaps.
struct AddressHashTraits {
  static uint32_t Hash(const Address& key) { return HashAddress(key); }
  static bool Equal(const Address& a, const Address& b) { return a == b; }
};

}  // namespace oNet2
