/*
 * Wraps the Crypto++ hash behind a private State, so users of the header don't need the library's
 * headers; FinalHex and HexOf build on Update and Final.
 */
#include "src/core/text/keccak_hash.h"

#include <crypto++/keccak.h>

struct KeccakHash::State {
  CryptoPP::Keccak_512 keccak;
};

KeccakHash::KeccakHash() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr can delete State only where that type is complete.
KeccakHash::~KeccakHash() = default;

void KeccakHash::Update(const void* data, size_t length) {
  if (length == 0) return;
  state_->keccak.Update(static_cast<const CryptoPP::byte*>(data), length);
}

void KeccakHash::Final(uint8_t digest[kDigestBytes]) { state_->keccak.Final(digest); }

oStringA KeccakHash::FinalHex() {
  static const char kDigits[] = "0123456789abcdef";
  uint8_t digest[kDigestBytes];
  Final(digest);
  oStringA text;
  for (uint8_t byte : digest) {
    text.AppendChar(kDigits[byte >> 4]);
    text.AppendChar(kDigits[byte & 15]);
  }
  return text;
}

oStringA KeccakHash::HexOf(const void* data, size_t length) {
  KeccakHash hash;
  hash.Update(data, length);
  return hash.FinalHex();
}
