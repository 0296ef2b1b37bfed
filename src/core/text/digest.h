// SHA-1 (FIPS 180) over whole 64-byte blocks, with its hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>

class oStringA;

class Sha1 {
 public:
  // The initial state.
  Sha1() { Reset(); }
  // The digest of one buffer.
  Sha1(const void* data, size_t length);

  void Reset();
  // Processes length / 64 whole blocks; a shorter tail is ignored, so
  // streaming callers feed whole blocks and give the tail to Final.
  void Update(const void* data, size_t length);
  // Processes the whole blocks of the data, then pads the last length mod 64
  // bytes with 0x80, zeros and the total length in bits (big-endian, 64-bit).
  void Final(const void* data, size_t length, uint64_t totalLength);
  // 40 upper-case hexadecimal digits: the five words in order.
  oStringA ToHex() const;

  uint32_t h0, h1, h2, h3, h4;

 private:
  void ProcessBlock(const uint8_t* block);
};
