#include "engine/net/address.h"

#include <cstdio>
#include <cstdlib>

namespace oNet2 {

oStringA Address::ToString() const {
  return oStringA::FromFormat("%d.%d.%d.%d:%d", static_cast<int>(ipv4 >> 24), static_cast<int>((ipv4 >> 16) & 0xFF),
                              static_cast<int>((ipv4 >> 8) & 0xFF), static_cast<int>(ipv4 & 0xFF),
                              static_cast<int>(port));
}

oStringA IPv4ToString(uint32_t ipv4) {
  return oStringA::FromFormat("%d.%d.%d.%d", static_cast<int>(ipv4 >> 24), static_cast<int>((ipv4 >> 16) & 0xFF),
                              static_cast<int>((ipv4 >> 8) & 0xFF), static_cast<int>(ipv4 & 0xFF));
}

Address MakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  Address address;
  address.ipv4 = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
                 static_cast<uint32_t>(d);
  address.port = port;
  return address;
}

namespace {

// Reads a decimal number of at most `maximum`; advances the cursor.
bool ParseAddressNumber(const char*& cursor, uint32_t maximum, uint32_t& out) {
  if (*cursor < '0' || *cursor > '9') return false;
  uint64_t value = 0;
  int digits = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    value = value * 10 + static_cast<uint64_t>(*cursor - '0');
    if (++digits > 10 || value > maximum) return false;
    ++cursor;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool ParseAddress(const char* text, Address& out) {
  if (text == nullptr) return false;
  const char* cursor = text;
  while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n') ++cursor;
  uint32_t octets[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*cursor != '.') return false;
      ++cursor;
    }
    if (!ParseAddressNumber(cursor, 255, octets[i])) return false;
  }
  uint32_t port = 0;
  if (*cursor == ':') {
    ++cursor;
    if (!ParseAddressNumber(cursor, 65535, port)) return false;
  }
  while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n') ++cursor;
  if (*cursor != '\0') return false;
  out = MakeAddress(static_cast<uint8_t>(octets[0]), static_cast<uint8_t>(octets[1]), static_cast<uint8_t>(octets[2]),
                    static_cast<uint8_t>(octets[3]), static_cast<uint16_t>(port));
  return true;
}

uint32_t MixAddressWord(uint32_t k) {
  k *= 4097u;
  k ^= k >> 22;
  k *= 17u;
  k ^= k >> 9;
  k *= 1025u;
  k ^= k >> 2;
  k *= 129u;
  return k;
}

uint32_t HashAddress(const Address& address) {
  const uint32_t a = MixAddressWord(address.ipv4);
  const uint32_t b = MixAddressWord(address.port);
  return ((a ^ b) >> 12) ^ a ^ b;
}

}  // namespace oNet2
