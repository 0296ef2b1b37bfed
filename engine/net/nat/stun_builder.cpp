/*
 * Builds one STUN message in a fixed buffer, attribute by attribute, keeping the header's length
 * field current after each. A failed step sets failed_, and Room then refuses whatever follows, so
 * a failure sticks through a chain of calls. AddIntegrity and AddFingerprint cover the bytes
 * before them, so ordinary attributes go first, integrity next and the fingerprint last.
 */
#include "engine/net/nat/stun_builder.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <cstring>

namespace oNet2::nat {

namespace {

void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

StunBuilder::StunBuilder(uint16_t type, const uint8_t* transactionId, bool classicId) {
  PutBe16(buffer_, type & 0x3FFFu);
  // A classic id is 16 bytes and takes the cookie's place; otherwise the cookie fills bytes 4 to 7
  // and a 12-byte id follows.
  if (classicId) {
    std::memcpy(buffer_ + 4, transactionId, 16);
  } else {
    PutBe32(buffer_ + 4, kStunMagicCookie);
    std::memcpy(buffer_ + 8, transactionId, 12);
  }
  SetLength(0);
}

void StunBuilder::SetLength(uint32_t attributesLength) { PutBe16(buffer_ + 2, attributesLength); }

bool StunBuilder::Room(uint32_t bytes) {
  if (failed_ || closed_ || bytes > kStunMaxMessage - size_) {
    failed_ = true;
    return false;
  }
  return true;
}

StunBuilder& StunBuilder::Add(uint16_t type, const void* value, uint32_t length) {
  // Five value bytes occupy 4 + 8 = 12 while the length field says 5. A length near the 32-bit
  // limit would wrap padded to a small number, which the 0xFFFF check catches.
  const uint32_t padded = (length + 3u) & ~3u;
  if (length > 0xFFFFu || !Room(4 + padded)) {
    failed_ = true;
    return *this;
  }
  PutBe16(buffer_ + size_, type);
  PutBe16(buffer_ + size_ + 2, length);
  if (length > 0) std::memcpy(buffer_ + size_ + 4, value, length);
  std::memset(buffer_ + size_ + 4 + length, padding_, padded - length);
  size_ += 4 + padded;
  SetLength(size_ - kStunHeaderBytes);
  return *this;
}

StunBuilder& StunBuilder::AddText(uint16_t type, const oStringA& text) {
  return Add(type, text.Text(), static_cast<uint32_t>(text.Length()));
}

StunBuilder& StunBuilder::AddUInt32(uint16_t type, uint32_t value) {
  uint8_t v[4];
  PutBe32(v, value);
  return Add(type, v, 4);
}

StunBuilder& StunBuilder::AddAddress(uint16_t type, const Address& address) {
  uint32_t ipv4 = address.ipv4;
  uint32_t port = address.port;
  if (type == kAttrXorMappedAddress || type == kAttrXorPeerAddress || type == kAttrXorRelayedAddress) {
    ipv4 ^= kStunMagicCookie;
    // The port is mixed with the cookie's top half, 0x2112: port 3478 (0x0D96) goes out as 0x2C84.
    port ^= kStunMagicCookie >> 16;
  }
  uint8_t v[8] = {0, 0x01};
  PutBe16(v + 2, port);
  PutBe32(v + 4, ipv4);
  return Add(type, v, 8);
}

StunBuilder& StunBuilder::AddIntegrity(const uint8_t* key, uint32_t keyLength) {
  if (!Room(24)) return *this;
  // The HMAC must cover a header length that already counts this 24-byte attribute, as the
  // receiver computes it: with size_ at 32 the field reads 36.
  SetLength(size_ + 24 - kStunHeaderBytes);
  uint8_t mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (HMAC(EVP_sha1(), key, static_cast<int>(keyLength), buffer_, size_, mac, &macLength) == nullptr ||
      macLength != 20) {
    SetLength(size_ - kStunHeaderBytes);
    failed_ = true;
    return *this;
  }
  return Add(kAttrMessageIntegrity, mac, 20);
}

StunBuilder& StunBuilder::AddFingerprint() {
  if (!Room(8)) return *this;
  SetLength(size_ + 8 - kStunHeaderBytes);
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, buffer_, size_)) ^ kStunFingerprintXor;
  AddUInt32(kAttrFingerprint, crc);
  // Set only after the attribute is in, since Room refuses once closed_ is true.
  closed_ = true;
  return *this;
}

void StunLongTermKey(const oStringA& user, const oStringA& realm, const oStringA& password, uint8_t key[16]) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned int length = 0;
  std::memset(key, 0, 16);
  if (context == nullptr) return;
  if (EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1) {
    // MD5 over user:realm:password yields 16 bytes, exactly what key holds.
    EVP_DigestUpdate(context, user.Text(), static_cast<size_t>(user.Length()));
    EVP_DigestUpdate(context, ":", 1);
    EVP_DigestUpdate(context, realm.Text(), static_cast<size_t>(realm.Length()));
    EVP_DigestUpdate(context, ":", 1);
    EVP_DigestUpdate(context, password.Text(), static_cast<size_t>(password.Length()));
    EVP_DigestFinal_ex(context, key, &length);
  }
  EVP_MD_CTX_free(context);
}

}  // namespace oNet2::nat
