// oEncipheredFile: the reader of an enciphered container. The file holds a
// four-letter signature ("ECNT"), a key index into the ContainerKeyTable, a
// key block (RSA ciphertext, PKCS#1 type 1, recovered with the public key)
// holding the plain size, the AES-256 key material and the first part of
// the content, then the rest of the content enciphered with AES-256-ECB
// under the key material XORed with the SHA-1 of the enciphered payload.
// This hides the content; it does not protect its integrity.
//
// One reader at a time. A container that fails any check is invalid: reads
// deliver 0 bytes and the size is -1.
#pragma once

#include <cstdint>

#include "src/core/file/file_async.h"

struct evp_cipher_ctx_st;

class oEncipheredFile {
 public:
  static constexpr uint32_t kSignature = 0x544E4345;  // "ECNT" as stored
  static constexpr uint32_t kChunk = 16384;

  oEncipheredFile() = default;
  ~oEncipheredFile() { Close(); }
  oEncipheredFile(const oEncipheredFile&) = delete;
  oEncipheredFile& operator=(const oEncipheredFile&) = delete;

  // Checks the container and unwraps its key; IsValid tells the outcome.
  bool Open(const oStringA& name);
  // Bytes delivered (fewer than count only at the end of the content); 0
  // when invalid or when a read of the file fails (which makes it invalid).
  uint64_t ReadAt(void* buffer, uint64_t count, uint64_t position);
  // The plain size, -1 when invalid.
  int64_t GetSize() const { return valid_ ? static_cast<int64_t>(plainSize_) : -1; }
  void Close();
  bool IsValid() const { return valid_; }

 private:
  bool ReadFile(uint64_t position, void* buffer, uint64_t count);
  bool Invalid();

  bool valid_ = false;
  oFileAsync file_;
  uint64_t fileSize_ = 0;
  uint32_t modulusBytes_ = 0;
  uint32_t blockBytes_ = 0;
  uint8_t* block_ = nullptr;
  uint8_t* cache_ = nullptr;
  uint8_t* chunk_ = nullptr;
  uint64_t cachedPosition_ = 0;
  evp_cipher_ctx_st* cipher_ = nullptr;
  uint64_t plainSize_ = 0;
  uint32_t contentOffset_ = 0;
  uint64_t payloadBytes_ = 0;
};
