#include "engine/net/packet_cipher.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "src/core/text/rc4.h"

namespace oNet2 {

oStringA BuiltInPassPhrase() {
  // A plain text, not a static string object: one would outlive the heaps
  // it was allocated from at process exit.
  return oStringA("Cold stars hum below us 7");
}

PacketCipher::~PacketCipher() { EVP_CIPHER_CTX_free(context_); }

void PacketCipher::SetKey(const oStringA& key) {
  if (key.Length() == key_.Length() &&
      (key.Length() == 0 || std::memcmp(key.Text(), key_.Text(), static_cast<size_t>(key.Length())) == 0)) {
    return;
  }
  EVP_CIPHER_CTX_free(context_);
  context_ = nullptr;
  blockSize_ = 0;
  key_ = key;
  if (key.Length() != static_cast<int32_t>(kLinkKeyBytes)) return;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return;
  if (EVP_EncryptInit_ex(context, EVP_aes_128_ofb(), nullptr, reinterpret_cast<const unsigned char*>(key.Text()),
                         nullptr) != 1) {
    EVP_CIPHER_CTX_free(context);
    return;
  }
  context_ = context;
  // The block size of the AES primitive under the stream mode.
  blockSize_ = static_cast<uint32_t>(EVP_CIPHER_block_size(EVP_aes_128_ecb()));
}

void PacketCipher::Apply(uint8_t* bytes, uint32_t length, uint16_t packetNumber, uint32_t fingerprint,
                         const oStringA& passPhrase) const {
  if (length == 0) return;
  if (fingerprint != 0 && context_ != nullptr) {
    unsigned char iv[16];
    for (int i = 0; i < 4; ++i) {
      iv[i * 4 + 0] = static_cast<unsigned char>(packetNumber & 0xFF);
      iv[i * 4 + 1] = static_cast<unsigned char>(packetNumber >> 8);
      iv[i * 4 + 2] = 0;
      iv[i * 4 + 3] = 0;
    }
    int written = 0;
    if (EVP_EncryptInit_ex(context_, nullptr, nullptr, nullptr, iv) == 1 &&
        EVP_EncryptUpdate(context_, bytes, &written, bytes, static_cast<int>(length)) == 1) {
      return;
    }
    // A context that fails mid-way leaves the bytes to the RC4 form below
    // only if nothing was written; OFB writes everything or nothing.
    if (written != 0) return;
  }
  char key[96];
  const int keyLength = std::snprintf(key, sizeof(key), "%s %d", passPhrase.Text(), static_cast<int32_t>(fingerprint));
  if (keyLength <= 0) return;
  const uint32_t used = keyLength < static_cast<int>(sizeof(key)) ? static_cast<uint32_t>(keyLength) : sizeof(key) - 1;
  Rc4Apply(bytes, length, reinterpret_cast<const uint8_t*>(key), used, 0);
}

}  // namespace oNet2
