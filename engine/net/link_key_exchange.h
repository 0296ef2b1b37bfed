// LinkKeyExchange: the transport's Diffie-Hellman key pair over the fixed
// 512-bit safe prime (generator 5) that every peer shares, and the link keys
// it derives from peers' public values.
//
// One per transport, game thread only (no locks). Bad input: a peer value
// that is not 64 significant big-endian bytes, or that OpenSSL's peer check
// refuses (1, p - 1, p and above), gives the empty link key; nothing throws.
// These keys obscure traffic between peers; they do not authenticate them.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace oNet2 {

class LinkKeyExchange {
 public:
  static constexpr uint32_t kValueBytes = 64;

  // Log lines go to this function (level, text) when it is set.
  using LogFunction = void (*)(void* context, uint32_t level, const oStringA& text);

  LinkKeyExchange();
  ~LinkKeyExchange();
  LinkKeyExchange(const LinkKeyExchange&) = delete;
  LinkKeyExchange& operator=(const LinkKeyExchange&) = delete;

  void SetLog(LogFunction function, void* context) {
    log_ = function;
    logContext_ = context;
  }

  // Seeds the random generator (with the text when it is longer than 10
  // bytes, else with the process id, 4 bytes from getrandom and the time) and
  // generates the key pair. Nothing once a key pair exists.
  void RandSeed(const oStringA& seed);

  // The local public value as 64 big-endian bytes; forces the seeding (with
  // one log line) when no key pair exists yet. Empty without parameters.
  oStringA CryptoGetPubKey();

  // The 64-byte link key for a peer's public value, or the empty string.
  oStringA ComputeSharedKey(const oStringA& peerValue);

  bool HasContext() const { return params_ != nullptr; }
  bool HasKeyPair() const { return key_ != nullptr; }

  // The modulus as 64 big-endian bytes.
  static const uint8_t* Modulus();
  static constexpr uint32_t kGenerator = 5;

 private:
  void Log(uint32_t level, const oStringA& text) const;
  bool GenerateKeyPair();

  EVP_PKEY* params_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  oStringA publicValue_;
  LogFunction log_ = nullptr;
  void* logContext_ = nullptr;
};

}  // namespace oNet2
