/*
 * Wraps a non-blocking IPv4 UDP socket. Addresses and ports are in host byte order for callers and
 * are converted at each system call. Open must succeed before traffic flows; on a closed endpoint
 * sends return false and receives return -1.
 */
#include "engine/net/nat/udp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace oNet2::nat {

namespace {

sockaddr_in ToSockaddr(const Address& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_addr.s_addr = htonl(address.ipv4);
  out.sin_port = htons(address.port);
  return out;
}

}  // namespace

// Closes an earlier socket first, so a second call rebinds. A failed bind leaves the endpoint
// closed.
bool UdpEndpoint::Open(uint32_t bindIpv4, uint16_t port, int32_t receiveBuffer) {
  Close();
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (socket_ < 0) return false;
  // The size is a request whose result is ignored; the system may grant less.
  if (receiveBuffer > 0) setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
  const sockaddr_in local = ToSockaddr(Address{bindIpv4, port});
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    Close();
    return false;
  }
  return true;
}

void UdpEndpoint::Close() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

bool UdpEndpoint::SendTo(const Address& to, const uint8_t* bytes, uint32_t size) {
  if (socket_ < 0) return false;
  const sockaddr_in target = ToSockaddr(to);
  return sendto(socket_, bytes, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) ==
         static_cast<ssize_t>(size);
}

int32_t UdpEndpoint::Receive(uint8_t* buffer, uint32_t capacity, Address& from) {
  while (socket_ >= 0) {
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    // MSG_TRUNC makes the call return the datagram's full length: 1500 bytes arriving for a
    // 1400-byte buffer give 1500, which shows the cut.
    const ssize_t n = recvfrom(socket_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &length);
    // Covers an empty queue and socket errors alike.
    if (n < 0) return -1;
    if (static_cast<size_t>(n) > capacity || source.sin_family != AF_INET) continue;  // too large: dropped
    from.ipv4 = ntohl(source.sin_addr.s_addr);
    from.port = ntohs(source.sin_port);
    return static_cast<int32_t>(n);
  }
  return -1;
}

// Gives the port the system chose when Open was passed 0; a zero address when closed.
Address UdpEndpoint::Bound() const {
  Address out;
  if (socket_ < 0) return out;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return out;
  out.ipv4 = ntohl(local.sin_addr.s_addr);
  out.port = ntohs(local.sin_port);
  return out;
}

uint32_t UdpEndpoint::SourceAddressTowards(const Address& to) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) return 0;
  const sockaddr_in target = ToSockaddr(to);
  uint32_t result = 0;
  // Connecting a UDP socket sends nothing; it makes the system choose a route, and with it the
  // source address read below.
  if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0) result = ntohl(local.sin_addr.s_addr);
  }
  close(s);
  return result;
}

}  // namespace oNet2::nat
