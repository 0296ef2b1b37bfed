// NatDetector: classifies the NAT in front of this machine by the classic
// STUN tests against a server with two addresses: test I (binding; the
// reply names the server's other address in CHANGED-ADDRESS), test II (ask
// the server to answer from its other address and port), test I again to
// the other address, and test III (ask it to change only the port). The
// result is one of the nine NAT types of NatTypeName.
//
// Game thread only: Start sends, Poll reads with zero wait and resends; the
// result is ready once Done() is true. An answer counts only from the
// address the test expects it from.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "engine/net/nat/stun_transactions.h"
#include "engine/net/nat/udp_endpoint.h"

namespace oNet2::nat {

enum NatType : uint32_t {
  kNatUnknown = 0,
  kNatErrUnknown = 1,
  kNatOpen = 2,
  kNatBlocked = 3,
  kNatSymmetricUdp = 4,
  kNatFullCone = 5,
  kNatSymmetric = 6,
  kNatRestricted = 7,
  kNatPortRestricted = 8,
};
// The detector's names, with blanks ("Port Restricted"); 9 and above give
// "Unknown".
const char* NatTypeName(uint32_t type);

class NatDetector {
 public:
  NatDetector(double firstResendMs, uint32_t sends);
  // Opens its own socket (bound to bindIpv4) and sends test I. False when
  // the socket cannot be made.
  bool Start(const Address& server, uint32_t bindIpv4, double nowMs);
  void Poll(double nowMs);
  bool Done() const { return step_ == kDone; }
  uint32_t Result() const { return result_; }
  // Zero when the detection ran; a negative code when it failed outright.
  int32_t Status() const { return status_; }

 private:
  enum Step : uint32_t { kIdle, kTest1, kTest2, kTest1Again, kTest3, kDone };
  void Send(Step step, const Address& to, uint32_t changeFlags, const Address& replyFrom, double nowMs);
  void Finish(uint32_t type, int32_t status = 0);
  void OnAnswer(const StunMessage* reply, double nowMs);

  UdpEndpoint socket_;
  StunTransactions transactions_;
  Step step_ = kIdle;
  Address server_;
  Address changed_;
  Address mapped_;
  Address local_;
  uint32_t result_ = kNatUnknown;
  int32_t status_ = 0;
};

}  // namespace oNet2::nat
