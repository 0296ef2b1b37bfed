// StunTransactions: the client transactions in flight on one socket. Each
// request is sent at once and resent after 100 ms, then at doubling
// intervals, 7 sends in all; 16 intervals after the last send it times out.
// A reply counts only when it comes from the address the request went to,
// carries the request's transaction id, has a valid MESSAGE-INTEGRITY when
// the request was keyed (and its integrity is checked whenever present), a
// valid FINGERPRINT when present, and no unknown comprehension-required
// attribute in a success reply (that fails the transaction).
//
// Owned by one socket's client; game thread only. Times are milliseconds of
// the client's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/address.h"
#include "engine/net/nat/stun_message.h"

namespace oNet2::nat {

class UdpEndpoint;

struct StunTransactionEnd {
  uint32_t tag = 0;
  // 0: a reply (in `reply`), -1: timed out, -2: the reply was refused
  // (unknown comprehension-required attribute).
  int32_t status = 0;
};

class StunTransactions {
 public:
  // First interval and the send count (the client's defaults: 100 ms, 7).
  void SetSchedule(double firstIntervalMs, uint32_t sends) {
    firstInterval_ = firstIntervalMs;
    sends_ = sends;
  }
  // Sends the request (its 16 id bytes at offset 4) and keeps it; the key,
  // when given, checks the reply's integrity.
  // replyFrom: where the answer must come from (zero: `to`; the NAT type
  // tests that ask the server to change address name the other address).
  void Start(UdpEndpoint& socket, const uint8_t* bytes, uint32_t size, const Address& to, uint32_t tag,
             const uint8_t* key, uint32_t keyLength, double nowMs, const Address& replyFrom = Address());
  // Resends what is due; ended transactions are appended to `ended`.
  void Poll(UdpEndpoint& socket, double nowMs, std::vector<StunTransactionEnd>& ended);
  // A received message: true when it answered a transaction (which ends,
  // appended to `ended`); false when it matched none or failed the checks
  // (it is then ignored).
  bool Match(const StunMessage& reply, const Address& from, std::vector<StunTransactionEnd>& ended);
  bool Has(uint32_t tag) const;
  void Cancel(uint32_t tag);
  void Clear() { pending_.clear(); }
  size_t Count() const { return pending_.size(); }

 private:
  struct Pending {
    uint8_t id[16];
    std::vector<uint8_t> bytes;
    Address to;
    Address replyFrom;
    uint32_t tag = 0;
    std::vector<uint8_t> key;
    uint32_t sent = 0;
    double interval = 0;
    double due = 0;
  };
  std::vector<Pending> pending_;
  double firstInterval_ = 100.0;
  uint32_t sends_ = 7;
};

}  // namespace oNet2::nat
