#include "src/core/file/enciphered_file.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>

#include "src/core/file/container_keys.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/allocator.h"

namespace {

constexpr uint32_t kMinimumModulusBytes = 64;

// The public key from DER: SubjectPublicKeyInfo first, else PKCS#1.
EVP_PKEY* ParsePublicKey(const uint8_t* der, uint32_t length) {
  const unsigned char* p = der;
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(length));
  if (key == nullptr) {
    p = der;
    key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(length));
  }
  ERR_clear_error();
  return key;
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool oEncipheredFile::Invalid() {
  valid_ = false;
  return false;
}

bool oEncipheredFile::ReadFile(uint64_t position, void* buffer, uint64_t count) {
  if (!file_.IsGood() || !file_.SetPosition(static_cast<int64_t>(position), 0)) return false;
  oFileRequestRef ref;
  if (!file_.Read(buffer, count, nullptr, nullptr, 100, 0, &ref)) return false;
  ref.Wait();
  return ref.Get() != nullptr && ref.Get()->Status() == kFileRequestSucceeded &&
         ref.GetBytesDone() == static_cast<int64_t>(count);
}

bool oEncipheredFile::Open(const oStringA& name) {
  Close();
  file_ = oFileAsync(name, kFileRead, nullptr, 65536);
  if (!file_.IsGood()) return Invalid();
  fileSize_ = file_.GetSize();
  uint8_t head[6];
  if (!ReadFile(0, head, 6) || ReadU32(head) != kSignature) return Invalid();
  const uint16_t keyIndex = static_cast<uint16_t>(head[4] | (head[5] << 8));
  const ContainerKeyTable& table = GetContainerKeyTable();
  if (keyIndex >= table.count) return Invalid();
  EVP_PKEY* key = ParsePublicKey(table.entries[keyIndex].der, table.entries[keyIndex].derLength);
  if (key == nullptr) return Invalid();
  const int size = EVP_PKEY_get_size(key);
  if (size < static_cast<int>(kMinimumModulusBytes) || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return Invalid();
  }
  const uint32_t m = static_cast<uint32_t>(size);
  modulusBytes_ = m;
  blockBytes_ = m - 12;
  if (fileSize_ < uint64_t{m} + 6) {
    EVP_PKEY_free(key);
    return Invalid();
  }
  uint8_t* cipherBlock = static_cast<uint8_t*>(EngineHeapAlloc(16, m, 0));
  block_ = static_cast<uint8_t*>(EngineHeapAlloc(16, m - 11, 0));
  std::memset(block_, 0, m - 11);
  size_t recovered = m - 11;
  bool ok = cipherBlock != nullptr && ReadFile(6, cipherBlock, m);
  if (ok) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    ok = ctx != nullptr && EVP_PKEY_verify_recover_init(ctx) == 1 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_verify_recover(ctx, block_, &recovered, cipherBlock, m) == 1;
    EVP_PKEY_CTX_free(ctx);
    // Failures of the key block are not reported further.
    ERR_clear_error();
  }
  EngineHeapFree(cipherBlock);
  EVP_PKEY_free(key);
  if (!ok) return Invalid();

  const uint64_t p = fileSize_ - (uint64_t{m} + 6);
  payloadBytes_ = p;
  if (p == 0) {
    plainSize_ = block_[0];
    contentOffset_ = 1;
    // The recovered bytes must hold the size and all of the content.
    if (plainSize_ > m - 13 || recovered < 1 + plainSize_) return Invalid();
    valid_ = true;
    return true;
  }
  if (p % 16 != 0) return Invalid();
  const uint32_t s = ReadU32(block_);
  contentOffset_ = 36;
  const uint64_t inlineBytes = uint64_t{m} - 48;
  const uint64_t t = inlineBytes + p;
  if ((s & 0x80000000u) != 0 || !(s > t - 16 && s <= t)) return Invalid();
  plainSize_ = s;
  if (recovered < 36 + (plainSize_ < inlineBytes ? plainSize_ : inlineBytes)) return Invalid();

  // SHA-1 of the payload as stored.
  cache_ = static_cast<uint8_t*>(EngineHeapAlloc(16, kChunk, 0));
  chunk_ = static_cast<uint8_t*>(EngineHeapAlloc(16, kChunk, 0));
  if (cache_ == nullptr || chunk_ == nullptr) return Invalid();
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ok = digest != nullptr && EVP_DigestInit_ex(digest, EVP_sha1(), nullptr) == 1;
  for (uint64_t at = 0; ok && at < p; at += kChunk) {
    const uint64_t n = p - at < kChunk ? p - at : kChunk;
    ok = ReadFile(6 + uint64_t{m} + at, chunk_, n) && EVP_DigestUpdate(digest, chunk_, n) == 1;
  }
  uint8_t sha[20];
  unsigned int shaBytes = 0;
  ok = ok && EVP_DigestFinal_ex(digest, sha, &shaBytes) == 1 && shaBytes == 20;
  EVP_MD_CTX_free(digest);
  if (!ok) return Invalid();
  uint8_t contentKey[32];
  for (int i = 0; i < 32; ++i) contentKey[i] = static_cast<uint8_t>(block_[4 + i] ^ sha[i % 20]);
  cipher_ = EVP_CIPHER_CTX_new();
  ok = cipher_ != nullptr && EVP_DecryptInit_ex(cipher_, EVP_aes_256_ecb(), nullptr, contentKey, nullptr) == 1 &&
       EVP_CIPHER_CTX_set_padding(cipher_, 0) == 1;
  std::memset(contentKey, 0, sizeof contentKey);
  if (!ok) return Invalid();
  valid_ = true;
  return true;
}

uint64_t oEncipheredFile::ReadAt(void* buffer, uint64_t count, uint64_t position) {
  if (!valid_ || position >= plainSize_) return 0;
  if (count > plainSize_ - position) count = plainSize_ - position;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  const uint64_t inlineBytes = uint64_t{blockBytes_} - contentOffset_;
  if (position < inlineBytes) {
    const uint64_t n = count < inlineBytes - position ? count : inlineBytes - position;
    std::memcpy(out, block_ + contentOffset_ + position, n);
    done = n;
  }
  while (done < count) {
    const uint64_t at = position + done;  // at or beyond the inline part
    // Payload chunks start at multiples of the chunk size, so that the
    // cipher's 16-byte blocks line up whatever the position asked for.
    const uint64_t payloadAt = at - inlineBytes;
    const uint64_t chunkStart = payloadAt / kChunk * kChunk;
    const uint64_t logical = inlineBytes + chunkStart;
    if (cachedPosition_ == 0 || cachedPosition_ != logical) {
      const uint64_t n = payloadBytes_ - chunkStart < kChunk ? payloadBytes_ - chunkStart : kChunk;
      int produced = 0;
      if (!ReadFile(6 + uint64_t{modulusBytes_} + chunkStart, chunk_, n) ||
          EVP_DecryptUpdate(cipher_, cache_, &produced, chunk_, static_cast<int>(n)) != 1 ||
          static_cast<uint64_t>(produced) != n) {
        cachedPosition_ = 0;
        Invalid();
        return 0;
      }
      cachedPosition_ = logical;
    }
    const uint64_t offset = at - cachedPosition_;
    const uint64_t n = count - done < kChunk - offset ? count - done : kChunk - offset;
    std::memcpy(out + done, cache_ + offset, n);
    done += n;
  }
  return count;
}

void oEncipheredFile::Close() {
  if (cipher_ != nullptr) EVP_CIPHER_CTX_free(cipher_);
  cipher_ = nullptr;
  if (block_ != nullptr) {
    std::memset(block_, 0, modulusBytes_ - 11);
    EngineHeapFree(block_);
  }
  block_ = nullptr;
  if (cache_ != nullptr) EngineHeapFree(cache_);
  if (chunk_ != nullptr) EngineHeapFree(chunk_);
  cache_ = chunk_ = nullptr;
  cachedPosition_ = 0;
  file_ = oFileAsync();
  valid_ = false;
}
