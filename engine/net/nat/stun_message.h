// StunMessage: a checked, read-only view of one received STUN message
// (RFC 5389, and the RFC 3489 form without the magic cookie that classic
// NAT-typing servers answer with), and the attribute and method constants
// the STUN and TURN client uses.
//
// Parse checks the header, the length, every attribute's bounds and
// FINGERPRINT's place before anything is read; a view holds no copy, so the
// bytes must outlive it. Any thread; a view is not shared.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/address.h"
#include "src/core/text/string.h"

namespace oNet2::nat {

constexpr uint32_t kStunMagicCookie = 0x2112A442u;
constexpr uint32_t kStunFingerprintXor = 0x5354554Eu;
constexpr uint32_t kStunHeaderBytes = 20;
// The SOFTWARE text of the client's TURN requests.
constexpr const char* kStunSoftware = "Corvane STUN client";
// The largest STUN message the client reads or writes.
constexpr uint32_t kStunMaxMessage = 1500;

// Methods and classes, combined into the 14-bit message type.
enum StunMethod : uint16_t {
  kStunBinding = 0x001,
  kTurnAllocate = 0x003,
  kTurnRefresh = 0x004,
  kTurnSend = 0x006,
  kTurnData = 0x007,
  kTurnCreatePermission = 0x008,
  kTurnChannelBind = 0x009,
};
enum StunClass : uint16_t {
  kStunRequest = 0x000,
  kStunIndication = 0x010,
  kStunSuccess = 0x100,
  kStunError = 0x110,
};
inline uint16_t StunType(uint16_t method, uint16_t cls) {
  return static_cast<uint16_t>(((method & 0xF80) << 2) | ((method & 0x070) << 1) | (method & 0x00F) | cls);
}
inline uint16_t StunMethodOf(uint16_t type) {
  return static_cast<uint16_t>(((type & 0x3E00) >> 2) | ((type & 0x00E0) >> 1) | (type & 0x000F));
}
inline uint16_t StunClassOf(uint16_t type) { return static_cast<uint16_t>(type & 0x0110); }

enum StunAttribute : uint16_t {
  kAttrMappedAddress = 0x0001,
  kAttrResponseAddress = 0x0002,
  kAttrChangeRequest = 0x0003,
  kAttrSourceAddress = 0x0004,
  kAttrChangedAddress = 0x0005,
  kAttrUsername = 0x0006,
  kAttrMessageIntegrity = 0x0008,
  kAttrErrorCode = 0x0009,
  kAttrUnknownAttributes = 0x000A,
  kAttrChannelNumber = 0x000C,
  kAttrLifetime = 0x000D,
  kAttrXorPeerAddress = 0x0012,
  kAttrData = 0x0013,
  kAttrRealm = 0x0014,
  kAttrNonce = 0x0015,
  kAttrXorRelayedAddress = 0x0016,
  kAttrRequestedTransport = 0x0019,
  kAttrXorMappedAddress = 0x0020,
  kAttrSoftware = 0x8022,
  kAttrFingerprint = 0x8028,
};

// True for the comprehension-required attributes this client understands.
bool IsKnownStunAttribute(uint16_t type);

struct StunAttributeView {
  uint16_t type = 0;
  uint16_t length = 0;
  uint32_t offset = 0;  // of the value, from the message start
};

class StunMessage {
 public:
  // False (with a reason in `error` when given) for anything that is not a
  // well-formed STUN message filling exactly `size` bytes.
  bool Parse(const uint8_t* bytes, uint32_t size, oStringA* error = nullptr);

  uint16_t Type() const { return type_; }
  uint16_t Method() const { return StunMethodOf(type_); }
  uint16_t Class() const { return StunClassOf(type_); }
  // The 16 bytes after the length: the magic cookie and the 96-bit id, or
  // the 128-bit id of the old form.
  const uint8_t* TransactionId() const { return bytes_ + 4; }
  bool HasMagicCookie() const { return cookie_; }
  uint32_t Size() const { return size_; }
  const uint8_t* Bytes() const { return bytes_; }

  const StunAttributeView* Find(uint16_t type) const;
  const std::vector<StunAttributeView>& Attributes() const { return attributes_; }
  // Comprehension-required attributes this client does not know.
  const std::vector<uint16_t>& UnknownRequired() const { return unknownRequired_; }

  bool HasIntegrity() const { return integrity_ != nullptr; }
  bool HasFingerprint() const { return fingerprint_ != nullptr; }
  // HMAC-SHA1 over the message up to MESSAGE-INTEGRITY with the length
  // adjusted, keyed by `key`. False when there is no such attribute.
  bool VerifyIntegrity(const uint8_t* key, uint32_t keyLength) const;
  // CRC-32 of the message up to FINGERPRINT, XOR 0x5354554E. False when
  // there is no such attribute.
  bool VerifyFingerprint() const;

  // An IPv4 address attribute (XOR forms undone); false when missing, not
  // IPv4 or of the wrong size.
  bool ReadAddress(uint16_t type, Address& out) const;
  bool ReadUInt32(uint16_t type, uint32_t& out) const;
  // ERROR-CODE: class x 100 + number, and the reason text.
  bool ReadErrorCode(int32_t& code, oStringA* reason) const;
  // A text attribute (USERNAME, REALM, NONCE, SOFTWARE): its bytes.
  bool ReadText(uint16_t type, oStringA& out) const;
  // DATA: a pointer into the message and its length.
  bool ReadData(const uint8_t*& data, uint32_t& length) const;

 private:
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  uint16_t type_ = 0;
  bool cookie_ = false;
  std::vector<StunAttributeView> attributes_;
  std::vector<uint16_t> unknownRequired_;
  const StunAttributeView* integrity_ = nullptr;
  const StunAttributeView* fingerprint_ = nullptr;
};

// Whether a datagram looks like STUN (first two bits 0, length a multiple
// of 4 matching the datagram) without parsing it.
bool LooksLikeStun(const uint8_t* bytes, uint32_t size);

}  // namespace oNet2::nat
