#include <cerrno>

#include "engine/net/datagram_comms.h"

namespace oNet2 {

namespace {

struct SocketErrorEntry {
  int32_t code;
  const char* text;
};

const SocketErrorEntry kSocketErrors[] = {
    {995, "The overlapped operation has been canceled due to the closure of the socket."},
    {10004, "A blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
    {10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
    {10014,
     "The lpBuffers, lpFlags, lpFrom, lpNumberOfBytesRecvd, lpFromlen, lpOverlapped, or lpCompletionRoutine "
     "parameter is not totally contained in a valid part of the user address space: the lpFrom buffer was too "
     "small to accommodate the peer address."},
    {10022, "The socket has not been bound (with bind, for example)."},
    {10035,
     "Overlapped sockets: There are too many outstanding overlapped I/O requests. Nonoverlapped sockets: The "
     "socket is marked as nonblocking and the receive operation cannot be completed immediately."},
    {10036,
     "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback "
     "function."},
    {10038, "The descriptor is not a socket."},
    {10039, "A destination address is required."},
    {10040, "Message too large (MTU)"},
    {10045,
     "MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, OOB data is not "
     "supported in the communication domain associated with this socket, MSG_PARTIAL is not supported, or the "
     "socket is unidirectional and supports only receive operations."},
    {10047, "Addresses in the specified family cannot be used with this socket."},
    {10049, "The remote address is not a valid address (such as ADDR_ANY)."},
    {10050, "The network subsystem has failed."},
    {10051, "The network cannot be reached from this host at this time."},
    {10052, "For a datagram socket, this error indicates that the time to live has expired."},
    {10053, "The virtual circuit was terminated due to a time-out or other failure."},
    {10054, "The virtual circuit was reset by the remote side executing a hard or abortive close."},
    {10055, "The Windows Sockets provider reports a buffer deadlock."},
    {10057, "The socket is not connected (connection-oriented sockets only)."},
    {10058,
     "The socket has been shut down; it is not possible to WSASendTo on a socket after shutdown has been invoked "
     "with how set to SD_SEND or SD_BOTH."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10093, "A successful WSAStartup call must occur before using this function."},
};

}  // namespace

oStringA SocketErrorText(int32_t code) {
  for (const SocketErrorEntry& entry : kSocketErrors) {
    if (entry.code == code) return oStringA(entry.text);
  }
  return oStringA::FromFormat("Unrecognised error code %d", code);
}

int32_t SocketErrorCode(int errnoValue) {
  switch (errnoValue) {
    case ECONNREFUSED:
      return 10054;
    case EMSGSIZE:
      return 10040;
    case ENETUNREACH:
      return 10051;
    case EHOSTUNREACH:
      return 10065;
    case ENOTSOCK:
      return 10038;
    case EADDRNOTAVAIL:
      return 10049;
    case ENOBUFS:
      return 10055;
    case EACCES:
      return 10013;
    case EINVAL:
      return 10022;
    default:
      return errnoValue;
  }
}

}  // namespace oNet2
