/*
 * Carries the transport's datagrams over one UDP socket, with the I/O thread and the game thread
 * meeting at the queue received_. Open binds the socket, works out the local address and only then
 * attaches to the I/O thread, after which ReceiveReady fills the queue and Poll empties it. For
 * sending, the caller takes the buffer from GetSendBuffer, writes into it and calls Send. That one
 * buffer also stores a datagram the socket would not take yet, so it is withheld until
 * FinishPendingSend has dealt with it. Each completion passed to Send is released once its
 * datagram has gone or failed.
 */
#include "engine/net/udp_datagram_comms.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/net/datagram_io_thread.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/serialisation/random.h"

namespace oNet2 {

namespace {

constexpr uint32_t kSendBufferBits = DatagramComms::kDatagramBytes * 8;
constexpr int kReceiveBufferBytes = 0x100000;

sockaddr_in ToSockaddr(const Address& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_addr.s_addr = htonl(address.ipv4);
  out.sin_port = htons(address.port);
  return out;
}

}  // namespace

UdpDatagramComms::UdpDatagramComms() {
  sendBuffer_.words = sendWords_;
  sendBuffer_.sizeInBits = kSendBufferBits;
  char host[256] = {};
  // The last byte of the zeroed array is kept out of reach, so the name stays terminated even if
  // it is cut. Only the part before the first dot is kept: "node7.lan" becomes "node7".
  if (gethostname(host, sizeof(host) - 1) == 0) {
    char* dot = std::strchr(host, '.');
    if (dot != nullptr) *dot = '\0';
    hostName_ = host;
  }
}

UdpDatagramComms::~UdpDatagramComms() {
  // Detaches from the I/O thread before the queued contexts, which this object owns, are deleted
  // below.
  Close();
  if (pending_ != nullptr) pending_->Release();
  pending_ = nullptr;
  for (ReceiveContext* context : received_) delete context;
  received_.clear();
  DatagramIoThread::Release(ioThread_);
}

void UdpDatagramComms::Close() {
  if (socket_ < 0) return;
  // Detach comes before close because the system may give a closed descriptor's number to another
  // file at once.
  if (ioThread_ != nullptr) ioThread_->Detach(this);
  close(socket_);
  socket_ = -1;
}

int UdpDatagramComms::SystemBind(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(bindAddress_ != 0 ? bindAddress_ : INADDR_ANY);
  address.sin_port = htons(port);
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return 0;
  return errno;
}

int UdpDatagramComms::SystemSendTo(const uint8_t* bytes, uint32_t count, const Address& to) {
  const sockaddr_in address = ToSockaddr(to);
  const ssize_t sent =
      sendto(socket_, bytes, count, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (sent >= 0) return 0;
  return errno;
}

bool UdpDatagramComms::Open(Transport* transport, uint16_t port, uint16_t portMax) {
  transport_ = transport;
  port_ = port;
  portMax_ = portMax;
  Close();
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (socket_ < 0) {
    if (transport_ != nullptr) {
      transport_->LogAtLevel(0, oStringA::FromFormat("Failed to create socket: error %d", SocketErrorCode(errno)));
    }
    return false;
  }
  bindAttempts_ = 0;
  for (;;) {
    uint16_t chosen = port;
    if (port != 0 && portMax > port) chosen = static_cast<uint16_t>(RandomIntRange(port, portMax));
    ++bindAttempts_;
    const int error = SystemBind(chosen);
    if (error == 0) break;
    // A fixed port with portMax 0 gets a single attempt. Port 0 or a nonzero portMax allows up to
    // four, and with a range such as 7000 to 7010 each attempt draws a new random port, possibly
    // the same one again.
    if (bindAttempts_ < 4 && (port == 0 || portMax != 0)) continue;
    if (transport_ != nullptr) {
      transport_->LogAtLevel(0,
                             oStringA::FromFormat("Failed to bind socket to port: error %i", SocketErrorCode(error)));
    }
    close(socket_);
    socket_ = -1;
    return false;
  }
  const int sendSize = static_cast<int>(sendBufferSize_);
  setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof(sendSize));
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof(kReceiveBufferBytes));
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  // With port 0 the system picks the port, so the real one has to be read back from the socket.
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    close(socket_);
    socket_ = -1;
    return false;
  }
  // An explicit bind address wins. Otherwise the host name is looked up while hostIPv4_ is still
  // 0, so a found address is reused by later opens. A failed lookup leaves it 0 and does not fail
  // Open.
  if (bindAddress_ != 0) {
    hostIPv4_ = bindAddress_;
  } else if (hostIPv4_ == 0 && !hostName_.IsEmpty()) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName_.Text(), nullptr, &hints, &found) == 0 && found != nullptr) {
      hostIPv4_ = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    }
    if (found != nullptr) freeaddrinfo(found);
  }
  boundAddress_.ipv4 = hostIPv4_;
  boundAddress_.port = ntohs(bound.sin_port);
  if (ioThread_ == nullptr) ioThread_ = DatagramIoThread::Acquire();
  ioThread_->Attach(this);
  return true;
}

void UdpDatagramComms::SetMtu(uint32_t bytes) {
  uint64_t bits = static_cast<uint64_t>(bytes) * 8;
  // The 224 bits are 28 bytes, the size of a plain IPv4 header plus a UDP header. An MTU of 1500
  // gives 12000 - 224 = 11776 bits, or 1472 bytes, the whole buffer. An MTU of 28 or less gives 0
  // instead of wrapping round.
  bits = bits > 224 ? bits - 224 : 0;
  if (bits > kSendBufferBits) bits = kSendBufferBits;
  sendBuffer_.sizeInBits = static_cast<uint32_t>(bits);
}

// The option belongs to the open socket: a call without one does nothing, and a later Open creates
// a socket without this setting.
void UdpDatagramComms::SetDontFragment(bool on) {
  if (socket_ < 0) return;
  const int value = on ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
  setsockopt(socket_, IPPROTO_IP, IP_MTU_DISCOVER, &value, sizeof(value));
}

void UdpDatagramComms::ReceiveReady() {
  // I/O thread: receive everything waiting, stamp it, queue it.
  for (int i = 0; i < 256; ++i) {
    ReceiveContext* context = new ReceiveContext();
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    // MSG_TRUNC makes the call return the datagram's real length even when it exceeds the buffer.
    // A result of 1500 therefore marks truncation, although only 1472 bytes were stored.
    const ssize_t got = recvfrom(socket_, context->bytes, kDatagramBytes, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
        delete context;
        return;
      }
      context->error = error;
    } else {
      context->truncated = static_cast<size_t>(got) > kDatagramBytes;
      context->byteCount = context->truncated ? kDatagramBytes : static_cast<uint32_t>(got);
    }
    context->from.ipv4 = ntohl(from.sin_addr.s_addr);
    context->from.port = ntohs(from.sin_port);
    // Stamped here and not in Poll, so the wait in the queue does not distort the arrival time.
    context->arrival = transport_ != nullptr ? transport_->GetTime() : oTime(true);
    Queue(context);
  }
}

void UdpDatagramComms::Queue(ReceiveContext* context) {
  oScopedLock<oSpinLock> guard(receivedLock_);
  received_.push_back(context);
}

void UdpDatagramComms::Poll(float) {
  for (;;) {
    ReceiveContext* context = nullptr;
    {
      // The lock covers just the removal, so the I/O thread can go on queueing while the packet is
      // read. From here on the context belongs to this loop, which deletes it even when there is
      // no transport.
      oScopedLock<oSpinLock> guard(receivedLock_);
      if (received_.empty()) break;
      context = received_.front();
      received_.pop_front();
    }
    if (transport_ != nullptr) {
      if (context->error != 0) {
        // A previous datagram hit a closed port: nothing to report.
        if (context->error != ECONNREFUSED) {
          transport_->ReportNetError(SocketErrorText(SocketErrorCode(context->error)), context->from);
        }
      } else if (context->truncated) {
        transport_->ReportNetError("datagram truncated", context->from);
      } else {
        PacketReader(*transport_, context->from, context->byteCount * 8, context->bytes, context->arrival);
      }
    }
    delete context;
  }
  // Retried on every poll, so a blocked datagram leaves even if nobody asks for the send buffer.
  if (pending_ != nullptr) FinishPendingSend();
}

void UdpDatagramComms::ReportSendError(int errnoValue, const Address& to) {
  Transport* transport = transport_;
  if (transport == nullptr) return;
  ++transport->Counters().txFail;
  transport->ReportNetError(SocketErrorText(SocketErrorCode(errnoValue)), to);
}

// True means the send buffer is free again, which includes a send that failed for good. False
// means the socket would still block and everything is kept for the next try.
bool UdpDatagramComms::FinishPendingSend() {
  if (pending_ == nullptr) return true;
  const int error = SystemSendTo(reinterpret_cast<const uint8_t*>(sendWords_), pendingBytes_, pendingTo_);
  if (error == EAGAIN || error == EWOULDBLOCK) return false;
  if (error != 0 && error != ECONNREFUSED) ReportSendError(error, pendingTo_);
  pending_->Release();
  pending_ = nullptr;
  return true;
}

// Null means closed or still blocked. The caller must then keep its data and ask again later.
SendBuffer* UdpDatagramComms::GetSendBuffer() {
  if (socket_ < 0) return nullptr;
  if (pending_ != nullptr && !FinishPendingSend()) return nullptr;
  return &sendBuffer_;
}

// Takes over the caller's reference to the completion. Bits are rounded up to whole bytes, so 801
// bits go out as 101 bytes.
void UdpDatagramComms::Send(SendCompletion* completion, uint32_t bits, const Address& to) {
  uint32_t bytes = (bits + 7) / 8;
  if (bytes > kDatagramBytes) bytes = kDatagramBytes;
  const int error = socket_ >= 0 ? SystemSendTo(reinterpret_cast<const uint8_t*>(sendWords_), bytes, to) : EBADF;
  if (error == EAGAIN || error == EWOULDBLOCK) {
    if (pending_ != nullptr) pending_->Release();
    // Only the target and size need saving, since the datagram itself stays in sendWords_. The
    // completion is kept unreleased until the retry ends.
    pending_ = completion;
    pendingTo_ = to;
    pendingBytes_ = bytes;
    return;
  }
  if (error != 0 && error != ECONNREFUSED) ReportSendError(error, to);
  if (completion != nullptr) completion->Release();
}

}  // namespace oNet2
