/*
 * Computes SHA-1 by folding 64-byte blocks into five running words, h0 to h4. Update feeds whole
 * blocks to ProcessBlock; Final does the same, then builds one or two padded blocks from the tail.
 * Final leaves the digest in those words, where ToHex reads them, so Reset must come before
 * another message.
 */
#include "src/core/text/digest.h"

#include <cstring>

#include "src/core/text/string.h"

namespace {
// Needs bits from 1 to 31, since shifting a 32-bit value by 32 is undefined; the callers pass 1, 5
// and 30.
inline uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }
}  // namespace

Sha1::Sha1(const void* data, size_t length) {
  Reset();
  Final(data, length, length);
}

void Sha1::Reset() {
  h0 = 0x67452301u;
  h1 = 0xEFCDAB89u;
  h2 = 0x98BADCFEu;
  h3 = 0x10325476u;
  h4 = 0xC3D2E1F0u;
}

void Sha1::ProcessBlock(const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = t;
  }
  h0 += a;
  h1 += b;
  h2 += c;
  h3 += d;
  h4 += e;
}

void Sha1::Update(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i + 64 <= length; i += 64) ProcessBlock(bytes + i);
}

void Sha1::Final(const void* data, size_t length, uint64_t totalLength) {
  Update(data, length);
  const size_t tail = length % 64;
  uint8_t last[128] = {};
  if (tail != 0) std::memcpy(last, static_cast<const uint8_t*>(data) + (length - tail), tail);
  last[tail] = 0x80;
  // The 0x80 byte and the 8-byte bit count must fit behind the tail. A tail of 55 bytes just fills
  // one block; 56 needs a second.
  const size_t blocks = tail < 56 ? 1 : 2;
  const uint64_t bits = totalLength * 8;
  // Written backwards from the end of the last block: 3 bytes make 24 bits, so last[63] becomes
  // 0x18.
  for (int i = 0; i < 8; ++i) last[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t i = 0; i < blocks; ++i) ProcessBlock(last + 64 * i);
}

oStringA Sha1::ToHex() const { return oStringA::FromFormat("%08X%08X%08X%08X%08X", h0, h1, h2, h3, h4); }
