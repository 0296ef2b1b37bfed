// KeccakHash: the 512-bit Keccak digest with the padding of the original
// competition entry (0x01, not the 0x06 of SHA-3), over Crypto++'s
// Keccak_512, fed in pieces and finished into lower-case hexadecimal text.
//
// One hash per thread of use; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

class KeccakHash {
 public:
  static constexpr size_t kDigestBytes = 64;

  KeccakHash();
  ~KeccakHash();
  KeccakHash(const KeccakHash&) = delete;
  KeccakHash& operator=(const KeccakHash&) = delete;

  void Update(const void* data, size_t length);
  // The digest of everything given since construction or the last Final;
  // the hash starts over.
  void Final(uint8_t digest[kDigestBytes]);
  // 128 lower-case hexadecimal digits.
  oStringA FinalHex();

  // The hexadecimal digest of one buffer.
  static oStringA HexOf(const void* data, size_t length);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
