/*
 * Builds enciphered containers in memory, and the RSA keys that sign them. A pair has to be filled
 * by GenerateContainerKey before WriteContainer can use it. WriteContainer puts the content, or
 * its head, in a key block, enciphers what is left over with a fresh AES key, hides that key in
 * the block and signs the block. The payload has to be enciphered before the block is finished, as
 * its digest masks the key.
 */
#include "tools/packwriter/container_writer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>

namespace {

bool Fail(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

ContainerKeyPair::~ContainerKeyPair() { EVP_PKEY_free(key); }

bool GenerateContainerKey(ContainerKeyPair& pair, int bits) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  EVP_PKEY* key = nullptr;
  const bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return false;
  // The old key is freed only once a new one exists, so a failed generation leaves the pair as it
  // was.
  EVP_PKEY_free(pair.key);
  pair.key = key;
  unsigned char* der = nullptr;
  int n = i2d_PUBKEY(key, &der);
  if (n <= 0) return false;
  pair.publicInfoDer.assign(der, der + n);
  OPENSSL_free(der);
  // With a null pointer i2d allocates the buffer itself; without this reset the next call would
  // write into the freed one.
  der = nullptr;
  n = i2d_PublicKey(key, &der);
  if (n <= 0) return false;
  pair.pkcs1Der.assign(der, der + n);
  OPENSSL_free(der);
  return true;
}

bool WriteContainer(const std::vector<uint8_t>& plain, const ContainerKeyPair& pair, const ContainerOptions& options,
                    std::vector<uint8_t>& out, std::string* error) {
  if (pair.key == nullptr) return Fail(error, "no key");
  const int size = EVP_PKEY_get_size(pair.key);
  if (size < 64) return Fail(error, "modulus below 64 bytes");
  const size_t m = static_cast<size_t>(size);
  // This cap keeps the padded rest within the int that EVP_EncryptUpdate takes: at least 16 bytes
  // go into the block and at most 15 are added as padding.
  if (plain.size() > 0x7FFFFFFFu) return Fail(error, "content too large");
  std::vector<uint8_t> block(m - 12, 0);
  std::vector<uint8_t> payload;
  const bool inlineOnly = options.inlineWhenItFits && plain.size() <= m - 13;
  const uint32_t written =
      options.sizeOverride >= 0 ? static_cast<uint32_t>(options.sizeOverride) : static_cast<uint32_t>(plain.size());
  if (inlineOnly) {
    // One size byte is enough with a 2048-bit key, where at most 256 - 13 = 243 bytes come here.
    block[0] = static_cast<uint8_t>(written);
    if (!plain.empty()) std::memcpy(block.data() + 1, plain.data(), plain.size());
  } else {
    // The block holds the size (4), the masked key (32) and the content's head. With m = 256 and
    // 300 content bytes, 208 go here and 92 are left, padded to 96; the container then takes 4 + 2
    // + 256 + 96 = 358 bytes.
    const size_t inlineBytes = m - 48;
    const size_t head = plain.size() < inlineBytes ? plain.size() : inlineBytes;
    if (head != 0) std::memcpy(block.data() + 36, plain.data(), head);
    std::vector<uint8_t> rest;
    rest.reserve(plain.size() - head + 16);
    for (size_t i = head; i < plain.size(); ++i) rest.push_back(plain[i]);
    // A payload holds at least one content byte: shorter content is written
    // in the key block alone.
    if (rest.empty()) return Fail(error, "content fits the key block");
    while (rest.size() % 16 != 0) rest.push_back(0);
    uint8_t contentKey[32];
    if (RAND_bytes(contentKey, sizeof contentKey) != 1) return Fail(error, "no random bytes");
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    payload.resize(rest.size());
    int produced = 0;
    const bool ok = c != nullptr && EVP_EncryptInit_ex(c, EVP_aes_256_ecb(), nullptr, contentKey, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(c, 0) == 1 &&
                    EVP_EncryptUpdate(c, payload.data(), &produced, rest.data(), static_cast<int>(rest.size())) == 1 &&
                    static_cast<size_t>(produced) == rest.size();
    EVP_CIPHER_CTX_free(c);
    if (!ok) return Fail(error, "cipher failed");
    uint8_t sha[20];
    unsigned int shaBytes = 0;
    if (EVP_Digest(payload.data(), payload.size(), sha, &shaBytes, EVP_sha1(), nullptr) != 1) {
      return Fail(error, "digest failed");
    }
    PutU32(block.data(), written);
    // The mask is the SHA-1 of the enciphered payload, started again after 20 bytes, so key byte
    // 20 meets digest byte 0.
    for (int i = 0; i < 32; ++i) block[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(contentKey[i] ^ sha[i % 20]);
  }
  // The key block, signed with PKCS#1 type 1 padding.
  const size_t signedBytes = options.signedBytes != 0 ? options.signedBytes : block.size();
  std::vector<uint8_t> signature(m);
  size_t signatureBytes = m;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pair.key, nullptr);
  const bool ok = ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_sign(ctx, signature.data(), &signatureBytes, block.data(), signedBytes) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok || signatureBytes != m) return Fail(error, "signing failed");
  out.assign({'E', 'C', 'N', 'T'});
  out.push_back(static_cast<uint8_t>(options.keyIndex));
  out.push_back(static_cast<uint8_t>(options.keyIndex >> 8));
  out.insert(out.end(), signature.begin(), signature.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return true;
}
