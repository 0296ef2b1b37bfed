#include "engine/net/nat/stun_transactions.h"

#include <algorithm>
#include <cstring>

#include "engine/net/nat/udp_endpoint.h"

namespace oNet2::nat {

void StunTransactions::Start(UdpEndpoint& socket, const uint8_t* bytes, uint32_t size, const Address& to, uint32_t tag,
                             const uint8_t* key, uint32_t keyLength, double nowMs, const Address& replyFrom) {
  if (size < kStunHeaderBytes) return;
  Pending p;
  std::memcpy(p.id, bytes + 4, 16);
  p.bytes.assign(bytes, bytes + size);
  p.to = to;
  p.replyFrom = replyFrom.IsZero() ? to : replyFrom;
  p.tag = tag;
  if (key != nullptr) p.key.assign(key, key + keyLength);
  p.sent = 1;
  p.interval = firstInterval_;
  p.due = nowMs + p.interval;
  socket.SendTo(to, bytes, size);
  pending_.push_back(std::move(p));
}

void StunTransactions::Poll(UdpEndpoint& socket, double nowMs, std::vector<StunTransactionEnd>& ended) {
  for (size_t i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    if (nowMs < p.due) {
      ++i;
      continue;
    }
    if (p.sent >= sends_) {
      ended.push_back({p.tag, -1});
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    socket.SendTo(p.to, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    ++p.sent;
    p.interval *= 2.0;
    // After the last send the wait is 16 first intervals.
    p.due = nowMs + (p.sent >= sends_ ? firstInterval_ * 16.0 : p.interval);
    ++i;
  }
}

bool StunTransactions::Match(const StunMessage& reply, const Address& from, std::vector<StunTransactionEnd>& ended) {
  const uint16_t cls = reply.Class();
  if (cls != kStunSuccess && cls != kStunError) return false;
  for (size_t i = 0; i < pending_.size(); ++i) {
    Pending& p = pending_[i];
    if (std::memcmp(p.id, reply.TransactionId(), 16) != 0) continue;
    if (from != p.replyFrom) return false;
    if (reply.HasFingerprint() && !reply.VerifyFingerprint()) return false;
    if (!p.key.empty()) {
      if (reply.HasIntegrity() && !reply.VerifyIntegrity(p.key.data(), static_cast<uint32_t>(p.key.size()))) {
        return false;
      }
      // A keyed success must prove it knows the key; errors (401, 438) come
      // without integrity.
      if (cls == kStunSuccess && !reply.HasIntegrity()) return false;
    }
    const int32_t status = (cls == kStunSuccess && !reply.UnknownRequired().empty()) ? -2 : 0;
    ended.push_back({p.tag, status});
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

bool StunTransactions::Has(uint32_t tag) const {
  return std::any_of(pending_.begin(), pending_.end(), [tag](const Pending& p) { return p.tag == tag; });
}

void StunTransactions::Cancel(uint32_t tag) {
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [tag](const Pending& p) { return p.tag == tag; }),
                 pending_.end());
}

}  // namespace oNet2::nat
