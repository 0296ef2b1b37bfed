// Writers of enciphered containers (read by oEncipheredFile) and of their
// RSA keys, for tests, fuzz corpora and stand-in data. Not part of the
// client. Single-threaded; failures answer false with an error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct evp_pkey_st;

// A fresh RSA key (2048 bits by default) with its public half as DER, both
// as SubjectPublicKeyInfo and as PKCS#1 RSAPublicKey.
struct ContainerKeyPair {
  ContainerKeyPair() = default;
  ~ContainerKeyPair();
  ContainerKeyPair(const ContainerKeyPair&) = delete;
  ContainerKeyPair& operator=(const ContainerKeyPair&) = delete;

  evp_pkey_st* key = nullptr;
  std::vector<uint8_t> publicInfoDer;
  std::vector<uint8_t> pkcs1Der;
};
bool GenerateContainerKey(ContainerKeyPair& pair, int bits = 2048);

struct ContainerOptions {
  uint16_t keyIndex = 0;
  // Content that fits the key block alone (at most m - 13 bytes) is written
  // without a payload unless this is cleared.
  bool inlineWhenItFits = true;
  // Tests: the plain size written in place of the real one (-1: real).
  int64_t sizeOverride = -1;
  // Tests: sign only this many bytes of the key block (0: all m - 12).
  uint32_t signedBytes = 0;
};

// signature(4: "ECNT") | key index (u16) | key block (m bytes) | payload.
bool WriteContainer(const std::vector<uint8_t>& plain, const ContainerKeyPair& key, const ContainerOptions& options,
                    std::vector<uint8_t>& out, std::string* error);
