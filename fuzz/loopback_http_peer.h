// A raw HTTP peer on loopback for the web targets: a thread accepts each
// connection, reads the request (its headers and a Content-Length body),
// sends the reply the target's callback gives and closes the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace loopback_http_peer {

// Reads the request so that the reply follows it (gives up after 2 s of
// silence).
inline void ReadRequest(int fd) {
  std::string text;
  char buffer[4096];
  size_t want = std::string::npos;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    text.append(buffer, static_cast<size_t>(n));
    if (want == std::string::npos) {
      const size_t end = text.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      want = end + 4;
      for (const char* name : {"Content-Length: ", "content-length: ", "CONTENT-LENGTH: "}) {
        const size_t at = text.find(name);
        if (at != std::string::npos && at < end) want += std::strtoul(text.c_str() + at + 16, nullptr, 10);
      }
    }
    if (text.size() >= want) return;
  }
}

// Starts the peer; `nextReply` is called on its thread once a request. The
// port it listens on, 0 when no socket could listen.
inline uint16_t Start(std::function<std::string()> nextReply) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return 0;
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
    close(listener);
    return 0;
  }
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread([listener, nextReply = std::move(nextReply)] {
    for (;;) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      ReadRequest(fd);
      const std::string reply = nextReply();
      size_t done = 0;
      while (done < reply.size()) {
        const ssize_t n = send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      close(fd);
    }
  }).detach();
  return ntohs(address.sin_port);
}

}  // namespace loopback_http_peer
