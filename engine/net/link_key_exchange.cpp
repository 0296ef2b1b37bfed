/*
 * Makes a Diffie-Hellman key pair with OpenSSL and derives link keys from peers' public values.
 * The constructor builds a key object that holds only p and g; RandSeed feeds the random generator
 * and draws the pair from those parameters, and CryptoGetPubKey forces that step when it has not
 * happened. ComputeSharedKey does not force it and answers the empty string while there is no
 * pair.
 */
#include "engine/net/link_key_exchange.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace oNet2 {

namespace {

// p = 2q + 1 with q prime, p mod 10 = 3; generated once for the transport.
const uint8_t kModulus[LinkKeyExchange::kValueBytes] = {
    0xEB, 0x28, 0xF0, 0xD3, 0x51, 0x11, 0xAD, 0xE0, 0xE4, 0xC1, 0xCE, 0x7E, 0xCE, 0xAD, 0xD1, 0x2C,
    0x11, 0x60, 0x80, 0xB8, 0xA4, 0x15, 0x57, 0x97, 0xE5, 0x59, 0xE5, 0x8C, 0x9A, 0x89, 0xD8, 0xD0,
    0x5E, 0xD9, 0x2E, 0x54, 0xF1, 0xB7, 0x88, 0x7C, 0x7E, 0x16, 0x1B, 0x2E, 0x80, 0xB3, 0x05, 0x9F,
    0x3B, 0x93, 0xF5, 0xE3, 0x7A, 0xC9, 0x52, 0x06, 0x20, 0xEE, 0x2D, 0x8A, 0x1D, 0xAE, 0xA1, 0xDB,
};

// A DH key object from the parameters and, when given, a public value.
EVP_PKEY* MakeDhKey(const BIGNUM* publicValue) {
  // Each step runs only if the one before gave a result, so a single exit can free everything; the
  // OpenSSL free functions accept null. The builder keeps pointers to p, g and the public value
  // until OSSL_PARAM_BLD_to_param, so these must live that long. The caller owns the returned key,
  // which is null on failure.
  BIGNUM* p = BN_bin2bn(kModulus, sizeof(kModulus), nullptr);
  BIGNUM* g = BN_new();
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* context = nullptr;
  EVP_PKEY* key = nullptr;
  bool ok = p != nullptr && g != nullptr && builder != nullptr && BN_set_word(g, LinkKeyExchange::kGenerator) == 1 &&
            OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_P, p) == 1 &&
            OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_G, g) == 1;
  if (ok && publicValue != nullptr) ok = OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PUB_KEY, publicValue) == 1;
  if (ok) params = OSSL_PARAM_BLD_to_param(builder);
  if (params != nullptr) context = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  if (context != nullptr && EVP_PKEY_fromdata_init(context) == 1) {
    const int selection = publicValue != nullptr ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS;
    if (EVP_PKEY_fromdata(context, &key, selection, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(g);
  BN_free(p);
  return key;
}

}  // namespace

const uint8_t* LinkKeyExchange::Modulus() { return kModulus; }

LinkKeyExchange::LinkKeyExchange() { params_ = MakeDhKey(nullptr); }

LinkKeyExchange::~LinkKeyExchange() {
  EVP_PKEY_free(key_);
  EVP_PKEY_free(params_);
}

void LinkKeyExchange::Log(uint32_t level, const oStringA& text) const {
  if (log_ != nullptr) log_(logContext_, level, text);
}

void LinkKeyExchange::RandSeed(const oStringA& seed) {
  // An existing pair is kept, since a new one would no longer match a public value already handed
  // out.
  if (key_ != nullptr) return;
  if (seed.Length() > 10) {
    RAND_seed(seed.Text(), seed.Length());
  } else {
    // Bytes 0 to 3 take the process id, 4 to 7 the getrandom noise, left zero if that call falls
    // short, and 8 to 15 the time. A 10-byte seed text still lands here; 11 bytes are the shortest
    // that is used.
    uint8_t block[16] = {};
    const uint32_t pid = static_cast<uint32_t>(getpid());
    std::memcpy(block, &pid, 4);
    uint8_t noise[4] = {};
    if (getrandom(noise, sizeof(noise), 0) == static_cast<ssize_t>(sizeof(noise))) std::memcpy(block + 4, noise, 4);
    const int64_t now = static_cast<int64_t>(time(nullptr));
    std::memcpy(block + 8, &now, 8);
    RAND_seed(block, sizeof(block));
  }
  GenerateKeyPair();
}

bool LinkKeyExchange::GenerateKeyPair() {
  if (params_ == nullptr) return false;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, params_, nullptr);
  if (context == nullptr) return false;
  bool done = false;
  if (EVP_PKEY_keygen_init(context) == 1) {
    // A public value with a zero first byte would be refused by every peer:
    // draw again (about one pair in 256).
    for (int attempt = 0; attempt < 16 && !done; ++attempt) {
      EVP_PKEY* key = nullptr;
      if (EVP_PKEY_generate(context, &key) != 1) break;
      BIGNUM* value = nullptr;
      // A value without a leading zero byte has exactly 64 significant bytes. The sixteenth draw
      // is taken even when shorter, and BN_bn2binpad then fills the front with zeros.
      if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PUB_KEY, &value) == 1 &&
          (BN_num_bytes(value) == static_cast<int>(kValueBytes) || attempt == 15)) {
        oStringA bytes;
        if (bytes.SetLength(kValueBytes)) {
          BN_bn2binpad(value, reinterpret_cast<unsigned char*>(bytes.Data()), kValueBytes);
          publicValue_ = bytes;
          // The old pair goes only once the new value is stored; clearing key keeps the free below
          // from releasing the pair just kept.
          EVP_PKEY_free(key_);
          key_ = key;
          key = nullptr;
          done = true;
        }
      }
      BN_free(value);
      EVP_PKEY_free(key);
    }
  }
  EVP_PKEY_CTX_free(context);
  return done;
}

oStringA LinkKeyExchange::CryptoGetPubKey() {
  if (params_ == nullptr) return oStringA();
  if (key_ == nullptr) {
    Log(0, "Problem: CryptoGetPubKey() called before we had initialised RandSeed: forcing init seed now");
    RandSeed(oStringA());
  }
  if (key_ == nullptr || EVP_PKEY_get_size(params_) != static_cast<int>(kValueBytes)) return oStringA();
  return publicValue_;
}

oStringA LinkKeyExchange::ComputeSharedKey(const oStringA& peerValue) {
  // Longer input is accepted, but only its first 64 bytes count.
  if (peerValue.Length() < static_cast<int32_t>(kValueBytes)) return oStringA();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(peerValue.Text());
  if (bytes[0] == 0) return oStringA();
  if (params_ == nullptr || key_ == nullptr) return oStringA();

  BIGNUM* value = BN_bin2bn(bytes, kValueBytes, nullptr);
  EVP_PKEY* peer = value != nullptr ? MakeDhKey(value) : nullptr;
  BN_free(value);
  if (peer == nullptr) return oStringA();

  oStringA result;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr);
  unsigned char secret[kValueBytes] = {};
  size_t length = sizeof(secret);
  // The peer check refuses 1, p - 1 and values of p and above.
  if (context != nullptr && EVP_PKEY_derive_init(context) == 1 && EVP_PKEY_CTX_set_dh_pad(context, 0) == 1 &&
      EVP_PKEY_derive_set_peer_ex(context, peer, 1) == 1 && EVP_PKEY_derive(context, secret, &length) == 1 &&
      length <= kValueBytes && result.SetLength(kValueBytes)) {
    // With dh_pad 0 the secret loses its leading zero bytes. A 63-byte secret fills bytes 0 to 62
    // and leaves byte 63 zero, so both ends must place it the same way to get equal keys.
    std::memset(result.Data(), 0, kValueBytes);
    std::memcpy(result.Data(), secret, length);
  } else {
    result = oStringA();
  }
  // A plain memset of a buffer that is not read again may be optimised away; OPENSSL_cleanse is
  // not.
  OPENSSL_cleanse(secret, sizeof(secret));
  EVP_PKEY_CTX_free(context);
  EVP_PKEY_free(peer);
  return result;
}

}  // namespace oNet2
