#include "engine/net/nat/stun_socket.h"

#include <openssl/rand.h>

#include <vector>

#include "engine/net/nat/channel_data.h"
#include "engine/net/nat/stun_builder.h"

namespace oNet2::nat {

StunSocket::StunSocket(IStunSocketListener& listener, double keepAliveSeconds, double firstResendMs, uint32_t sends)
    : listener_(listener), keepAlive_(keepAliveSeconds) {
  transactions_.SetSchedule(firstResendMs, sends);
}

bool StunSocket::Create(uint32_t bindIpv4, int32_t receiveBuffer) { return socket_.Open(bindIpv4, 0, receiveBuffer); }

bool StunSocket::Start(const Address& server, double nowMs) {
  if (!socket_.IsOpen() || server.IsZero()) return false;
  server_ = server;
  SendBinding(kStunOpBinding, nowMs);
  return true;
}

void StunSocket::SendBinding(uint32_t operation, double nowMs) {
  uint8_t id[12] = {};
  RAND_bytes(id, sizeof(id));
  StunBuilder b(StunType(kStunBinding, kStunRequest), id);
  transactions_.Cancel(kStunOpBinding);
  transactions_.Cancel(kStunOpKeepAlive);
  transactions_.Start(socket_, b.Bytes(), b.Size(), server_, operation, nullptr, 0, nowMs);
}

void StunSocket::Poll(double nowMs) {
  uint8_t buffer[kStunMaxMessage + 64];
  Address from;
  int32_t n;
  std::vector<StunTransactionEnd> ended;
  while ((n = socket_.Receive(buffer, sizeof(buffer), from)) >= 0) {
    const uint32_t size = static_cast<uint32_t>(n);
    StunMessage message;
    if (LooksLikeStun(buffer, size)) {
      ended.clear();
      if (message.Parse(buffer, size) && transactions_.Match(message, from, ended)) {
        for (const StunTransactionEnd& end : ended) {
          if (end.status != 0 || message.Class() != kStunSuccess) {
            listener_.OnStunStatus(end.tag, end.status != 0 ? end.status : kStunStatusRefused);
            continue;
          }
          Address mapped;
          if (!message.ReadAddress(kAttrXorMappedAddress, mapped) && !message.ReadAddress(kAttrMappedAddress, mapped)) {
            listener_.OnStunStatus(end.tag, kStunStatusRefused);
            continue;
          }
          mapped_ = mapped;
          keepAliveDue_ = nowMs + keepAlive_ * 1000.0;
          listener_.OnStunStatus(end.tag, 0);
        }
      }
      continue;
    }
    ChannelData frame;
    if (frame.Parse(buffer, size)) continue;
    listener_.OnStunData(from, buffer, size);
  }
  ended.clear();
  transactions_.Poll(socket_, nowMs, ended);
  for (const StunTransactionEnd& end : ended) {
    keepAliveDue_ = nowMs + keepAlive_ * 1000.0;
    listener_.OnStunStatus(end.tag, end.status);
  }
  if (keepAliveDue_ != 0 && nowMs >= keepAliveDue_ && transactions_.Count() == 0) {
    keepAliveDue_ = 0;
    SendBinding(kStunOpKeepAlive, nowMs);
  }
}

}  // namespace oNet2::nat
