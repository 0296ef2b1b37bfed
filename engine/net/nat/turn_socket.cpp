/*
 * Runs one relay allocation as a state machine over a single UDP socket. Requests are built here,
 * signed in StartKeyed and handed to transactions_ under a tag. Poll drains the socket, Receive
 * passes relayed data to the listener, and HandleEnd routes each finished request by its tag to
 * the code that reads the reply. Those replies set the due times on which Poll sends the next
 * renewals. The order is Create, SetCredentials, Allocate, then Poll until Ready, before which
 * binds, permissions and sends return false. Times passed in are milliseconds, while the lifetimes
 * in timings_ are seconds.
 */
#include "engine/net/nat/turn_socket.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "engine/net/nat/channel_data.h"
#include "engine/net/nat/stun_builder.h"

namespace oNet2::nat {

namespace {

// Indexed by the TurnState value, so the order must follow that enum; the bound of 8 in
// TurnStateName is this array's length.
const char* const kStateNames[] = {"Null",  "Resolving",    "Resolved",    "Allocating",
                                   "Ready", "Deallocating", "Deallocated", "Destroying"};
// The protocol number fills the top byte of the 32-bit value (0x11000000); the three bytes below
// it are reserved and stay zero.
constexpr uint32_t kUdpTransport = 17u << 24;  // REQUESTED-TRANSPORT: UDP

}  // namespace

const char* TurnStateName(uint32_t state) { return state < 8 ? kStateNames[state] : "?"; }

TurnSocket::TurnSocket(ITurnSocketListener& listener, const TurnTimings& timings)
    : listener_(listener), timings_(timings) {
  transactions_.SetSchedule(timings.firstResendMs, timings.sends);
}

TurnSocket::~TurnSocket() { std::memset(key_, 0, sizeof(key_)); }

// Port 0 lets the system pick the local port. The receive buffer asked for is 131072 bytes, as
// datagrams queue there between two polls.
bool TurnSocket::Create(uint32_t bindIpv4) { return socket_.Open(bindIpv4, 0, 0x20000); }

void TurnSocket::SetCredentials(const oStringA& realm, const oStringA& user, const oStringA& password) {
  realm_ = realm;
  user_ = user;
  password_ = password;
}

// Stores the new state before calling the listener, so a callback that reads State() sees it.
// Setting the current state again makes no call.
void TurnSocket::SetState(uint32_t state) {
  if (state == state_) return;
  const uint32_t old = state_;
  state_ = state;
  listener_.OnTurnState(old, state);
}

void TurnSocket::NewTransactionId(uint8_t id[12]) {
  if (RAND_bytes(id, 12) != 1) {
    ++idCounter_;
    std::memcpy(id, &idCounter_, sizeof(idCounter_));
  }
}

void TurnSocket::AddCredentials(StunBuilder& builder) {
  builder.AddText(kAttrUsername, user_).AddText(kAttrRealm, realm_).AddText(kAttrNonce, nonce_);
}

// Finishes and starts a request whose own attributes are already in the builder. The order
// matters: the integrity value covers what precedes it, so user, realm and nonce go in first, and
// the fingerprint must be the last attribute. Until a 401 has brought the nonce, keyed_ is false
// and the request goes out without credentials.
void TurnSocket::StartKeyed(StunBuilder& builder, uint32_t tag, double nowMs) {
  builder.AddText(kAttrSoftware, kStunSoftware);
  if (keyed_) {
    AddCredentials(builder);
    builder.AddIntegrity(key_, 16);
  }
  builder.AddFingerprint();
  if (builder.Failed()) {
    Log(0, "TurnSocket: request too large");
    return;
  }
  transactions_.Start(socket_, builder.Bytes(), builder.Size(), server_, tag, keyed_ ? key_ : nullptr, 16, nowMs);
  // A request counts as traffic and so puts off the keep-alive in Poll.
  lastSend_ = nowMs;
}

// Works from Null alone, and no path leads back to Null, so one object serves one allocation. The
// address is already known, so Resolving and Resolved are passed through at once and the listener
// gets three calls before the request is sent.
bool TurnSocket::Allocate(const Address& server, double nowMs) {
  if (!socket_.IsOpen() || state_ != kTurnNull) return false;
  server_ = server;
  SetState(kTurnResolving);
  SetState(kTurnResolved);
  SetState(kTurnAllocating);
  SendAllocate(nowMs);
  return true;
}

// Used for the first, unsigned try and again after a 401 or 438, each time with a new transaction
// id. The lifetime is a wish; OnAllocateReply takes what the server grants.
void TurnSocket::SendAllocate(double nowMs) {
  uint8_t id[12];
  NewTransactionId(id);
  StunBuilder b(StunType(kTurnAllocate, kStunRequest), id);
  b.AddUInt32(kAttrRequestedTransport, kUdpTransport);
  b.AddUInt32(kAttrLifetime, static_cast<uint32_t>(timings_.allocationLifetime));
  StartKeyed(b, kTagAllocate, nowMs);
}

void TurnSocket::SendRefresh(uint32_t lifetime, double nowMs) {
  uint8_t id[12];
  NewTransactionId(id);
  // Kept for the reply: OnRefreshReply reads 0 as closing, and a 438 retry repeats the same value.
  requestedLifetime_ = lifetime;
  StunBuilder b(StunType(kTurnRefresh, kStunRequest), id);
  b.AddUInt32(kAttrLifetime, lifetime);
  // One refresh is in flight at a time. When Deallocate overtakes a renewal, the renewal is
  // dropped here, so its answer can't pass for that of the closing request.
  transactions_.Cancel(kTagRefresh);
  StartKeyed(b, kTagRefresh, nowMs);
}

void TurnSocket::SendChannelBind(Peer& peer, size_t index, double nowMs) {
  uint8_t id[12];
  NewTransactionId(id);
  StunBuilder b(StunType(kTurnChannelBind, kStunRequest), id);
  // The channel number belongs in the upper 16 bits: 0x4000 becomes 0x40000000.
  b.AddUInt32(kAttrChannelNumber, static_cast<uint32_t>(peer.channel) << 16);
  b.AddAddress(kAttrXorPeerAddress, peer.address);
  // The tag carries the peer's index, so peer 3 gets 0x1003 and HandleEnd finds it again by
  // subtraction. This relies on peers_ never losing or reordering entries.
  const uint32_t tag = kTagChannel + static_cast<uint32_t>(index);
  transactions_.Cancel(tag);
  StartKeyed(b, tag, nowMs);
  // Cleared while the request is in flight, otherwise Poll would send a new one on each pass. A
  // success reply sets the next time.
  peer.channelDue = 0;
}

void TurnSocket::SendPermission(Peer& peer, size_t index, double nowMs) {
  uint8_t id[12];
  NewTransactionId(id);
  StunBuilder b(StunType(kTurnCreatePermission, kStunRequest), id);
  b.AddAddress(kAttrXorPeerAddress, peer.address);
  const uint32_t tag = kTagPermission + static_cast<uint32_t>(index);
  transactions_.Cancel(tag);
  StartKeyed(b, tag, nowMs);
  peer.permissionDue = 0;
}

TurnSocket::Peer* TurnSocket::FindPeer(const Address& address) {
  for (Peer& peer : peers_) {
    if (peer.address == address) return &peer;
  }
  return nullptr;
}

// Adds the peer when it is new. That can move the vector's storage, so pointers and references
// into peers_ must be taken after this call.
size_t TurnSocket::PeerIndex(const Address& address) {
  for (size_t i = 0; i < peers_.size(); ++i) {
    if (peers_[i].address == address) return i;
  }
  Peer peer;
  peer.address = address;
  peers_.push_back(peer);
  return peers_.size() - 1;
}

// Answers 0 until the server has confirmed the binding, even if a number is already assigned.
uint16_t TurnSocket::ChannelOf(const Address& peer) const {
  for (const Peer& p : peers_) {
    if (p.address == peer && p.bound) return p.channel;
  }
  return 0;
}

// True means the request was issued, not that the channel is usable; HandleEnd sets bound when the
// server agrees. A peer keeps its first number for later binds, and numbers are not handed back.
bool TurnSocket::BindChannel(const Address& peer, double nowMs) {
  if (state_ != kTurnReady) return false;
  const size_t index = PeerIndex(peer);
  Peer& p = peers_[index];
  if (p.channel == 0) {
    if (nextChannel_ > kLastChannel) return false;
    p.channel = nextChannel_++;
  }
  SendChannelBind(p, index, nowMs);
  return true;
}

bool TurnSocket::CreatePermission(const Address& peer, double nowMs) {
  if (state_ != kTurnReady) return false;
  const size_t index = PeerIndex(peer);
  SendPermission(peers_[index], index, nowMs);
  return true;
}

void TurnSocket::SendRaw(const uint8_t* bytes, uint32_t size, double nowMs) {
  socket_.SendTo(server_, bytes, size);
  lastSend_ = nowMs;
}

// Uses the short ChannelData frame once the peer's channel is confirmed and a Send indication
// until then. An indication gets no reply, so true says nothing about delivery.
bool TurnSocket::SendTo(const Address& peer, const uint8_t* bytes, uint32_t size, double nowMs) {
  if (state_ != kTurnReady) return false;
  uint8_t frame[kStunMaxMessage + 8];
  if (const Peer* p = FindPeer(peer); p != nullptr && p->bound) {
    const uint32_t n = ChannelData::Write(p->channel, bytes, size, frame, sizeof(frame));
    if (n == 0) return false;
    SendRaw(frame, n, nowMs);
    return true;
  }
  // The server relays only for peers with a permission, so a first send to an unknown peer
  // requests one. The datagram follows directly, without waiting for the answer.
  if (FindPeer(peer) == nullptr) CreatePermission(peer, nowMs);
  uint8_t id[12];
  NewTransactionId(id);
  StunBuilder b(StunType(kTurnSend, kStunIndication), id);
  b.AddAddress(kAttrXorPeerAddress, peer).Add(kAttrData, bytes, size).AddFingerprint();
  if (b.Failed()) return false;
  SendRaw(b.Bytes(), b.Size(), nowMs);
  return true;
}

// Leaving Ready first stops the renewals and keep-alives in Poll, which still runs the
// transactions and so sees the answer to this refresh.
void TurnSocket::Deallocate(double nowMs) {
  if (state_ != kTurnReady && state_ != kTurnAllocating) return;
  SetState(kTurnDeallocating);
  SendRefresh(0, nowMs);
}

// Ends the allocation for good. Pending requests are dropped first, so none of them can time out
// later and report on a dead allocation. The listener sees Deallocated and then Destroying,
// whereas a requested deallocation stops at Deallocated.
void TurnSocket::Fail(const oStringA& why) {
  Log(0, oStringA("TURN allocation failed: ") + why);
  transactions_.Clear();
  SetState(kTurnDeallocated);
  SetState(kTurnDestroying);
}

void TurnSocket::Poll(double nowMs) {
  uint8_t buffer[kStunMaxMessage + 64];
  Address from;
  int32_t n;
  // Reading comes before the transaction timers, so a reply already queued counts before its
  // request can time out. An empty datagram gives 0 and doesn't end the loop.
  while ((n = socket_.Receive(buffer, sizeof(buffer), from)) >= 0) {
    Receive(buffer, static_cast<uint32_t>(n), from, nowMs);
  }
  std::vector<StunTransactionEnd> ended;
  transactions_.Poll(socket_, nowMs, ended);
  // These requests ended without a message, hence the null reply.
  for (const StunTransactionEnd& end : ended) HandleEnd(end, nullptr, nowMs);
  // Checked after the replies and time-outs, since either may have just ended the allocation.
  if (state_ != kTurnReady) return;
  if (refreshDue_ != 0 && nowMs >= refreshDue_ && !transactions_.Has(kTagRefresh)) {
    refreshDue_ = 0;
    SendRefresh(static_cast<uint32_t>(timings_.allocationLifetime), nowMs);
  }
  for (size_t i = 0; i < peers_.size(); ++i) {
    Peer& peer = peers_[i];
    if (peer.channelDue != 0 && nowMs >= peer.channelDue) SendChannelBind(peer, i, nowMs);
    if (peer.permissionDue != 0 && nowMs >= peer.permissionDue) SendPermission(peer, i, nowMs);
  }
  // lastSend_ moves with each new request and each SendRaw, so by default this fires after one
  // second without either. The indication has no peer or data: it relays nothing, but keeps the
  // NAT's mapping towards the server open.
  if (nowMs - lastSend_ >= timings_.keepAlive * 1000.0) {
    uint8_t id[12];
    NewTransactionId(id);
    StunBuilder b(StunType(kTurnSend, kStunIndication), id);
    SendRaw(b.Bytes(), b.Size(), nowMs);
  }
}

void TurnSocket::Receive(const uint8_t* bytes, uint32_t size, const Address& from, double nowMs) {
  if (from != server_) return;
  ChannelData frame;
  // Channel numbers start at 0x4000, so the first two bits of a frame are 01, while those of a
  // STUN message are 00. Neither can be taken for the other.
  if (frame.Parse(bytes, size)) {
    for (const Peer& peer : peers_) {
      if (peer.bound && peer.channel == frame.channel) {
        listener_.OnTurnData(peer.address, frame.data, frame.length);
        return;
      }
    }
    // A frame on a channel that no peer has confirmed is dropped.
    return;
  }
  StunMessage message;
  if (!message.Parse(bytes, size) || !message.HasMagicCookie()) return;
  if (message.Class() == kStunIndication) {
    if (message.Method() != kTurnData || (message.HasFingerprint() && !message.VerifyFingerprint())) return;
    Address peer;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (message.ReadAddress(kAttrXorPeerAddress, peer) && message.ReadData(data, length)) {
      listener_.OnTurnData(peer, data, length);
    }
    return;
  }
  std::vector<StunTransactionEnd> ended;
  if (transactions_.Match(message, from, ended)) {
    for (const StunTransactionEnd& end : ended) HandleEnd(end, &message, nowMs);
  }
}

// A null reply or a nonzero status means there is no usable answer, with -1 for a time-out. An
// error response from the server arrives with status 0 and is told apart by its class. A failed
// channel or permission is logged and leaves the allocation running.
void TurnSocket::HandleEnd(const StunTransactionEnd& end, const StunMessage* reply, double nowMs) {
  const int32_t status = end.status;
  if (end.tag == kTagAllocate) {
    OnAllocateReply(reply, status, nowMs);
    return;
  }
  if (end.tag == kTagRefresh) {
    OnRefreshReply(reply, status, nowMs);
    return;
  }
  // Tags from 0x1000 up to 0x1fff are channels and those from 0x2000 permissions: 0x2003 is the
  // permission of peer 3.
  const bool channel = end.tag >= kTagChannel && end.tag < kTagPermission;
  const size_t index = end.tag - (channel ? kTagChannel : kTagPermission);
  if (index >= peers_.size()) return;
  Peer& peer = peers_[index];
  const char* what = channel ? "ChannelBind" : "CreatePermission";
  if (reply == nullptr || status != 0) {
    Log(0, oStringA::FromFormat("TURN %s for %s failed (%s)", what, peer.address.ToString().Text(),
                                status == -1 ? "timed out" : "refused"));
    return;
  }
  if (reply->Class() == kStunError) {
    int32_t code = 0;
    oStringA reason;
    reply->ReadErrorCode(code, &reason);
    // A 438 means the nonce has expired. The tag is noted so that a second 438 in a row is logged
    // as a failure instead of looping. The new nonce is shared, so later requests of other kinds
    // use it too.
    if (code == 438 && std::find(staleTags_.begin(), staleTags_.end(), end.tag) == staleTags_.end()) {
      reply->ReadText(kAttrNonce, nonce_);
      staleTags_.push_back(end.tag);
      ++staleRetries_;
      if (channel) {
        SendChannelBind(peer, index, nowMs);
      } else {
        SendPermission(peer, index, nowMs);
      }
      return;
    }
    Log(0, oStringA::FromFormat("TURN %s for %s failed: %d %s", what, peer.address.ToString().Text(), code,
                                reason.Text()));
    return;
  }
  // Success clears the mark, so the next expired nonce gets its own retry.
  staleTags_.erase(std::remove(staleTags_.begin(), staleTags_.end(), end.tag), staleTags_.end());
  const double before = timings_.refreshBefore * 1000.0;
  if (channel) {
    peer.bound = true;
    // With the default timings the channel is renewed 598 s from now and the permission after 298
    // s.
    peer.channelDue = nowMs + timings_.channelLifetime * 1000.0 - before;
    // A channel also installs the permission, which lasts less long.
    peer.permissionDue = nowMs + timings_.permissionLifetime * 1000.0 - before;
  } else {
    peer.permissionDue = nowMs + timings_.permissionLifetime * 1000.0 - before;
  }
}

// The first reply is normally a 401, as the first request carries no credentials; it supplies the
// nonce for a signed second try. A 401 to a signed request means the credentials were refused and
// ends in Fail.
void TurnSocket::OnAllocateReply(const StunMessage* reply, int32_t status, double nowMs) {
  if (reply == nullptr || status != 0) {
    Fail(status == -1 ? oStringA("no reply from the server") : oStringA("unknown attribute in the reply"));
    return;
  }
  if (reply->Class() == kStunError) {
    int32_t code = 0;
    oStringA reason;
    reply->ReadErrorCode(code, &reason);
    if (code == 401 && !keyed_) {
      oStringA realm;
      if (!reply->ReadText(kAttrRealm, realm) || !reply->ReadText(kAttrNonce, nonce_) || nonce_.IsEmpty()) {
        Fail("401 without realm or nonce");
        return;
      }
      if (!oStringA::Equals(realm, realm_)) {
        Fail(oStringA::FromFormat("server realm \"%s\" is not the configured realm \"%s\"", realm.Text(),
                                  realm_.Text()));
        return;
      }
      StunLongTermKey(user_, realm_, password_, key_);
      // Must be set before SendAllocate, which adds credentials only when a key exists.
      keyed_ = true;
      SendAllocate(nowMs);
      return;
    }
    if (code == 438 && keyed_ && std::find(staleTags_.begin(), staleTags_.end(), kTagAllocate) == staleTags_.end()) {
      reply->ReadText(kAttrNonce, nonce_);
      staleTags_.push_back(kTagAllocate);
      ++staleRetries_;
      SendAllocate(nowMs);
      return;
    }
    Fail(oStringA::FromFormat("%d %s", code, reason.Text()));
    return;
  }
  staleTags_.erase(std::remove(staleTags_.begin(), staleTags_.end(), kTagAllocate), staleTags_.end());
  Address relay;
  if (!reply->ReadAddress(kAttrXorRelayedAddress, relay)) {
    Fail("no relayed address in the reply");
    return;
  }
  // The addresses and the lifetime are stored before SetState, so the listener can read them in
  // its Ready callback.
  relay_ = relay;
  reply->ReadAddress(kAttrXorMappedAddress, mapped_);
  uint32_t lifetime = static_cast<uint32_t>(timings_.allocationLifetime);
  reply->ReadUInt32(kAttrLifetime, lifetime);
  lifetime_ = lifetime;
  // Renew before the granted lifetime ends: a minute early, or half way
  // for short grants.
  const double margin = lifetime > 120 ? 60.0 : lifetime / 2.0;
  // A grant of 600 s is renewed after 540 s, one of 100 s after 50 s.
  refreshDue_ = nowMs + (lifetime - margin) * 1000.0;
  SetState(kTurnReady);
}

// When closing, any outcome but a first 438 ends in Deallocated, even silence, as the server drops
// an unrenewed allocation by itself. For a renewal, a lost or refused request is fatal and goes to
// Fail.
void TurnSocket::OnRefreshReply(const StunMessage* reply, int32_t status, double nowMs) {
  const bool closing = requestedLifetime_ == 0;
  if (reply == nullptr || status != 0) {
    if (closing) {
      SetState(kTurnDeallocated);
      return;
    }
    Fail("refresh: no reply from the server");
    return;
  }
  if (reply->Class() == kStunError) {
    int32_t code = 0;
    oStringA reason;
    reply->ReadErrorCode(code, &reason);
    if (code == 438 && std::find(staleTags_.begin(), staleTags_.end(), kTagRefresh) == staleTags_.end()) {
      reply->ReadText(kAttrNonce, nonce_);
      staleTags_.push_back(kTagRefresh);
      ++staleRetries_;
      SendRefresh(requestedLifetime_, nowMs);
      return;
    }
    if (closing) {
      SetState(kTurnDeallocated);
      return;
    }
    Fail(oStringA::FromFormat("refresh: %d %s", code, reason.Text()));
    return;
  }
  staleTags_.erase(std::remove(staleTags_.begin(), staleTags_.end(), kTagRefresh), staleTags_.end());
  if (closing) {
    // Channel and permission requests still in flight have no allocation left to serve.
    transactions_.Clear();
    SetState(kTurnDeallocated);
    return;
  }
  ++refreshes_;
  // The previous grant stands in when the reply names no lifetime.
  uint32_t lifetime = lifetime_;
  reply->ReadUInt32(kAttrLifetime, lifetime);
  lifetime_ = lifetime;
  const double margin = lifetime > 120 ? 60.0 : lifetime / 2.0;
  refreshDue_ = nowMs + (lifetime - margin) * 1000.0;
}

}  // namespace oNet2::nat
