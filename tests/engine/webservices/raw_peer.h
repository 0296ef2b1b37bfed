// RawPeer: a TCP server on 127.0.0.1 (ephemeral port) for HTTP client tests.
// Each accepted connection's request (headers and a Content-Length body) is
// read and recorded, then the test's script answers with whatever bytes it
// likes: garbage, short bodies, stalls, slow drips. One thread per peer;
// connections are served one after another.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oWeb::test {

class RawPeer {
 public:
  // The script: the connection's socket and the request read from it.
  using Script = std::function<void(int fd, const std::string& request)>;

  explicit RawPeer(Script script) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawPeer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t Port() const { return port_; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

  static void SendText(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Waits until the client closes the connection (or the peer stops).
  void WaitForClose(int fd) {
    char byte;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && recv(fd, &byte, 1, 0) <= 0) return;
    }
  }
  bool Stopping() const { return stop_; }

 private:
  void Serve() {
    while (!stop_) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const std::string request = ReadRequest(fd);
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
      }
      script_(fd, request);
      close(fd);
    }
  }
  static std::string ReadRequest(int fd) {
    std::string text;
    char buffer[4096];
    size_t bodyStart = std::string::npos;
    size_t want = 0;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return text;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return text;
      text.append(buffer, static_cast<size_t>(n));
      if (bodyStart == std::string::npos) {
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        bodyStart = end + 4;
        const size_t at = text.find("Content-Length: ");
        if (at != std::string::npos && at < end) want = std::strtoul(text.c_str() + at + 16, nullptr, 10);
      }
      if (text.size() >= bodyStart + want) return text;
    }
  }

  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
};

}  // namespace oWeb::test
