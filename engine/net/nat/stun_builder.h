// StunBuilder: writes one STUN message (header, attributes with their
// padding, then MESSAGE-INTEGRITY and FINGERPRINT over what came before)
// into its own buffer of kStunMaxMessage bytes; and StunLongTermKey, the
// long-term credential key MD5(user ":" realm ":" password).
//
// One thread per builder. An attribute that would not fit, or one added
// after FINGERPRINT, marks the builder failed and Bytes() stays as it was
// before; callers check Failed() before sending.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "engine/net/nat/stun_message.h"

namespace oNet2::nat {

class StunBuilder {
 public:
  // transactionId: 12 bytes after the magic cookie, or, with
  // classicId = true, the 16-byte id of the old form (no cookie).
  StunBuilder(uint16_t type, const uint8_t* transactionId, bool classicId = false);

  // The byte used to pad values to 4 bytes (0 unless set).
  void SetPaddingByte(uint8_t value) { padding_ = value; }
  StunBuilder& Add(uint16_t type, const void* value, uint32_t length);
  StunBuilder& AddText(uint16_t type, const oStringA& text);
  StunBuilder& AddUInt32(uint16_t type, uint32_t value);
  // An IPv4 address attribute; the XOR types (XOR-MAPPED, XOR-PEER,
  // XOR-RELAYED) are written XOR-ed with the cookie.
  StunBuilder& AddAddress(uint16_t type, const Address& address);
  // MESSAGE-INTEGRITY keyed by `key` (the long-term key or a short-term
  // password).
  StunBuilder& AddIntegrity(const uint8_t* key, uint32_t keyLength);
  StunBuilder& AddFingerprint();

  const uint8_t* Bytes() const { return buffer_; }
  uint32_t Size() const { return size_; }
  bool Failed() const { return failed_; }

 private:
  bool Room(uint32_t bytes);
  void SetLength(uint32_t attributesLength);

  uint8_t buffer_[kStunMaxMessage] = {};
  uint32_t size_ = kStunHeaderBytes;
  uint8_t padding_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

// MD5(user ":" realm ":" password) into key[16].
void StunLongTermKey(const oStringA& user, const oStringA& realm, const oStringA& password, uint8_t key[16]);

}  // namespace oNet2::nat
