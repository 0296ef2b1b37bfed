// PacketCipher: a machine's keystream over datagram parcels. Without a
// 64-byte link key, or for fingerprint 0, the keystream is RC4 keyed anew for
// every datagram by "<pass phrase> <fingerprint>"; with one it is AES-128-OFB
// under the key's first 16 bytes, its initial block the packet number as a
// little-endian 32-bit word written four times.
//
// One per machine record, game thread only. Apply enciphers and deciphers
// (XOR); any length, including 0, is accepted.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace oNet2 {

class PacketCipher {
 public:
  static constexpr uint32_t kLinkKeyBytes = 64;

  PacketCipher() = default;
  ~PacketCipher();
  PacketCipher(const PacketCipher&) = delete;
  PacketCipher& operator=(const PacketCipher&) = delete;

  // The same key (length and bytes) keeps the context; a 64-byte key makes an
  // AES context, anything else leaves the RC4 form.
  void SetKey(const oStringA& key);
  // XORs the keystream of (packet number, fingerprint) over the bytes.
  void Apply(uint8_t* bytes, uint32_t length, uint16_t packetNumber, uint32_t fingerprint,
             const oStringA& passPhrase) const;

  bool HasContext() const { return context_ != nullptr; }
  const EVP_CIPHER_CTX* Context() const { return context_; }
  const oStringA& Key() const { return key_; }
  uint32_t BlockSize() const { return blockSize_; }

 private:
  oStringA key_;
  EVP_CIPHER_CTX* context_ = nullptr;
  uint32_t blockSize_ = 0;
};

// The built-in 25-character pass phrase that keys the RC4 form.
oStringA BuiltInPassPhrase();

}  // namespace oNet2
