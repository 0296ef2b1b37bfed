#include "engine/net/nat/stun_message.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <cstring>

namespace oNet2::nat {

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool Fail(oStringA* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

bool IsXorAddress(uint16_t type) {
  return type == kAttrXorMappedAddress || type == kAttrXorPeerAddress || type == kAttrXorRelayedAddress;
}

}  // namespace

bool IsKnownStunAttribute(uint16_t type) {
  switch (type) {
    case kAttrMappedAddress:
    case kAttrResponseAddress:
    case kAttrChangeRequest:
    case kAttrSourceAddress:
    case kAttrChangedAddress:
    case kAttrUsername:
    case kAttrMessageIntegrity:
    case kAttrErrorCode:
    case kAttrUnknownAttributes:
    case kAttrChannelNumber:
    case kAttrLifetime:
    case kAttrXorPeerAddress:
    case kAttrData:
    case kAttrRealm:
    case kAttrNonce:
    case kAttrXorRelayedAddress:
    case kAttrRequestedTransport:
    case kAttrXorMappedAddress:
      return true;
    default:
      return type >= 0x8000;
  }
}

bool LooksLikeStun(const uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || size < kStunHeaderBytes || (bytes[0] & 0xC0) != 0) return false;
  const uint32_t length = Be16(bytes + 2);
  return (length & 3) == 0 && length + kStunHeaderBytes == size;
}

bool StunMessage::Parse(const uint8_t* bytes, uint32_t size, oStringA* error) {
  *this = StunMessage();
  if (bytes == nullptr || size < kStunHeaderBytes) return Fail(error, "shorter than a STUN header");
  if ((bytes[0] & 0xC0) != 0) return Fail(error, "not a STUN message type");
  const uint32_t length = Be16(bytes + 2);
  if ((length & 3) != 0) return Fail(error, "length not a multiple of 4");
  if (length + kStunHeaderBytes != size) return Fail(error, "length does not match the datagram");
  bytes_ = bytes;
  size_ = size;
  type_ = Be16(bytes);
  cookie_ = Be32(bytes + 4) == kStunMagicCookie;
  bool afterIntegrity = false;
  uint32_t at = kStunHeaderBytes;
  while (at < size) {
    if (size - at < 4) return Fail(error, "attribute header cut short");
    StunAttributeView view;
    view.type = Be16(bytes + at);
    view.length = Be16(bytes + at + 2);
    view.offset = at + 4;
    const uint32_t padded = (uint32_t(view.length) + 3u) & ~3u;
    if (padded > size - view.offset) return Fail(error, "attribute runs past the message");
    at = view.offset + padded;
    if (fingerprint_ != nullptr) return Fail(error, "attribute after FINGERPRINT");
    if (view.type == kAttrFingerprint) {
      if (view.length != 4) return Fail(error, "FINGERPRINT of the wrong size");
    } else if (afterIntegrity) {
      continue;  // only FINGERPRINT counts after MESSAGE-INTEGRITY
    }
    if (view.type == kAttrMessageIntegrity && view.length != 20)
      return Fail(error, "MESSAGE-INTEGRITY of the wrong size");
    if (!IsKnownStunAttribute(view.type)) unknownRequired_.push_back(view.type);
    attributes_.push_back(view);
    if (view.type == kAttrMessageIntegrity) afterIntegrity = true;
    if (view.type == kAttrFingerprint) fingerprint_ = &attributes_.back();
  }
  // Pointers into the vector are taken once it stops growing.
  integrity_ = nullptr;
  fingerprint_ = nullptr;
  for (const StunAttributeView& view : attributes_) {
    if (view.type == kAttrMessageIntegrity && integrity_ == nullptr) integrity_ = &view;
    if (view.type == kAttrFingerprint) fingerprint_ = &view;
  }
  return true;
}

const StunAttributeView* StunMessage::Find(uint16_t type) const {
  for (const StunAttributeView& view : attributes_) {
    if (view.type == type) return &view;
  }
  return nullptr;
}

bool StunMessage::VerifyIntegrity(const uint8_t* key, uint32_t keyLength) const {
  if (integrity_ == nullptr || key == nullptr) return false;
  const uint32_t covered = integrity_->offset - 4;  // up to the attribute's header
  uint8_t copy[kStunMaxMessage];
  if (covered > sizeof(copy)) return false;
  std::memcpy(copy, bytes_, covered);
  const uint32_t adjusted = covered + 24 - kStunHeaderBytes;
  copy[2] = static_cast<uint8_t>(adjusted >> 8);
  copy[3] = static_cast<uint8_t>(adjusted);
  uint8_t mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (HMAC(EVP_sha1(), key, static_cast<int>(keyLength), copy, covered, mac, &macLength) == nullptr ||
      macLength != 20) {
    return false;
  }
  return CRYPTO_memcmp(mac, bytes_ + integrity_->offset, 20) == 0;
}

bool StunMessage::VerifyFingerprint() const {
  if (fingerprint_ == nullptr) return false;
  const uint32_t covered = fingerprint_->offset - 4;
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes_, covered)) ^ kStunFingerprintXor;
  return crc == Be32(bytes_ + fingerprint_->offset);
}

bool StunMessage::ReadAddress(uint16_t type, Address& out) const {
  const StunAttributeView* view = Find(type);
  if (view == nullptr || view->length != 8) return false;
  const uint8_t* v = bytes_ + view->offset;
  if (v[1] != 0x01) return false;  // IPv4 only
  uint16_t port = Be16(v + 2);
  uint32_t ipv4 = Be32(v + 4);
  if (IsXorAddress(type)) {
    port = static_cast<uint16_t>(port ^ (kStunMagicCookie >> 16));
    ipv4 ^= kStunMagicCookie;
  }
  out.ipv4 = ipv4;
  out.port = port;
  return true;
}

bool StunMessage::ReadUInt32(uint16_t type, uint32_t& out) const {
  const StunAttributeView* view = Find(type);
  if (view == nullptr || view->length != 4) return false;
  out = Be32(bytes_ + view->offset);
  return true;
}

bool StunMessage::ReadErrorCode(int32_t& code, oStringA* reason) const {
  const StunAttributeView* view = Find(kAttrErrorCode);
  if (view == nullptr || view->length < 4) return false;
  const uint8_t* v = bytes_ + view->offset;
  const int32_t cls = v[2] & 0x07;
  const int32_t number = v[3];
  if (cls < 3 || cls > 6 || number > 99) return false;
  code = cls * 100 + number;
  if (reason != nullptr) {
    reason->SetLength(0);
    const uint32_t n = view->length - 4u;
    if (n > 0 && reason->SetLength(n)) std::memcpy(reason->Data(), v + 4, n);
  }
  return true;
}

bool StunMessage::ReadText(uint16_t type, oStringA& out) const {
  const StunAttributeView* view = Find(type);
  if (view == nullptr) return false;
  out = oStringA();
  if (view->length == 0) return true;
  if (!out.SetLength(view->length)) return false;
  std::memcpy(out.Data(), bytes_ + view->offset, view->length);
  return true;
}

bool StunMessage::ReadData(const uint8_t*& data, uint32_t& length) const {
  const StunAttributeView* view = Find(kAttrData);
  if (view == nullptr) return false;
  data = bytes_ + view->offset;
  length = view->length;
  return true;
}

}  // namespace oNet2::nat
