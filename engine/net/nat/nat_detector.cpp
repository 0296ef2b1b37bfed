/*
 * Runs the tests as a small state machine in which step_ names the one test awaiting an outcome.
 * Send tags each transaction with its step, Poll matches datagrams and expiries to that tag, and
 * OnAnswer either sends the next test or calls Finish. A reply reaches OnAnswer as a message and
 * an expiry as null, since silence is a result too. The addresses learnt in test I, mapped_ and
 * changed_, steer the later tests.
 */
#include "engine/net/nat/nat_detector.h"

#include <openssl/rand.h>

#include <vector>

#include "engine/net/nat/stun_builder.h"

namespace oNet2::nat {

namespace {

const char* const kNatTypeNames[] = {"Unknown",   "ErrUnknown", "Open",       "Blocked",        "Symmetric UDP",
                                     "Full Cone", "Symmetric",  "Restricted", "Port Restricted"};
// Bits of the CHANGE-REQUEST value: test II sends both as 0x06, test III only 0x02.
constexpr uint32_t kChangeIp = 0x04;
constexpr uint32_t kChangePort = 0x02;

}  // namespace

const char* NatTypeName(uint32_t type) { return type < 9 ? kNatTypeNames[type] : kNatTypeNames[0]; }

NatDetector::NatDetector(double firstResendMs, uint32_t sends) { transactions_.SetSchedule(firstResendMs, sends); }

bool NatDetector::Start(const Address& server, uint32_t bindIpv4, double nowMs) {
  if (server.IsZero() || !socket_.Open(bindIpv4, 0, 0)) return false;
  server_ = server;
  local_ = socket_.Bound();
  // A socket bound to the wildcard address reports 0, which would not match mapped_ in test II's
  // check for an untranslated address.
  if (local_.ipv4 == 0) local_.ipv4 = UdpEndpoint::SourceAddressTowards(server);
  Send(kTest1, server_, 0, Address(), nowMs);
  return true;
}

void NatDetector::Send(Step step, const Address& to, uint32_t changeFlags, const Address& replyFrom, double nowMs) {
  step_ = step;
  uint8_t id[12] = {};
  RAND_bytes(id, sizeof(id));
  StunBuilder b(StunType(kStunBinding, kStunRequest), id);
  if (step != kTest1 && step != kTest1Again) b.AddUInt32(kAttrChangeRequest, changeFlags);
  transactions_.Start(socket_, b.Bytes(), b.Size(), to, step, nullptr, 0, nowMs, replyFrom);
}

void NatDetector::Finish(uint32_t type, int32_t status) {
  result_ = type;
  status_ = status;
  step_ = kDone;
  transactions_.Clear();
  socket_.Close();
}

void NatDetector::Poll(double nowMs) {
  if (step_ == kIdle || step_ == kDone) return;
  uint8_t buffer[kStunMaxMessage + 64];
  Address from;
  int32_t n;
  std::vector<StunTransactionEnd> ended;
  // OnAnswer may finish the detection and close the socket, so step_ is checked before each read.
  while (step_ != kDone && (n = socket_.Receive(buffer, sizeof(buffer), from)) >= 0) {
    StunMessage message;
    ended.clear();
    if (!message.Parse(buffer, static_cast<uint32_t>(n)) || !transactions_.Match(message, from, ended)) continue;
    for (const StunTransactionEnd& end : ended) {
      // Also skips leftovers once an earlier entry has moved step_ on.
      if (end.tag != step_) continue;
      if (end.status != 0 || message.Class() != kStunSuccess) {
        Finish(kNatErrUnknown, -2);
      } else {
        OnAnswer(&message, nowMs);
      }
    }
  }
  if (step_ == kDone) return;
  ended.clear();
  transactions_.Poll(socket_, nowMs, ended);
  for (const StunTransactionEnd& end : ended) {
    if (end.tag == step_) OnAnswer(nullptr, nowMs);
  }
}

void NatDetector::OnAnswer(const StunMessage* reply, double nowMs) {
  switch (step_) {
    case kTest1:
      if (reply == nullptr) return Finish(kNatBlocked);
      if (!reply->ReadAddress(kAttrMappedAddress, mapped_) && !reply->ReadAddress(kAttrXorMappedAddress, mapped_)) {
        return Finish(kNatErrUnknown, -2);
      }
      if (!reply->ReadAddress(kAttrChangedAddress, changed_) || changed_.IsZero()) return Finish(kNatErrUnknown, -2);
      Send(kTest2, server_, kChangeIp | kChangePort, changed_, nowMs);
      return;
    case kTest2:
      // Equal addresses mean nothing translates them on the way; a missing reply then points to a
      // filter.
      if (mapped_ == local_) return Finish(reply != nullptr ? kNatOpen : kNatSymmetricUdp);
      if (reply != nullptr) return Finish(kNatFullCone);
      Send(kTest1Again, changed_, 0, Address(), nowMs);
      return;
    case kTest1Again: {
      Address again;
      if (reply == nullptr ||
          (!reply->ReadAddress(kAttrMappedAddress, again) && !reply->ReadAddress(kAttrXorMappedAddress, again))) {
        return Finish(kNatErrUnknown, -2);
      }
      // The mapping changed with the destination, for example port 40000 towards server_ and 40001
      // towards changed_.
      if (again != mapped_) return Finish(kNatSymmetric);
      Send(kTest3, server_, kChangePort, Address{server_.ipv4, changed_.port}, nowMs);
      return;
    }
    case kTest3:
      return Finish(reply != nullptr ? kNatRestricted : kNatPortRestricted);
    default:
      return;
  }
}

}  // namespace oNet2::nat
