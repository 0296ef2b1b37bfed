// Test peers of the STUN and TURN client: coturn and stund started on
// loopback with free ports, in a temporary folder, stopped (SIGTERM, then
// waited for) when the fixture goes; and a free UDP port finder.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace oNet2::nat::test {

// A UDP port nobody holds on the address right now.
inline uint16_t FreeUdpPort(const char* address = "127.0.0.1") {
  // sin_port stays 0 in the zeroed address, so bind lets the kernel choose the port, and
  // getsockname reads the choice back in network byte order. Without that call the function would
  // return 0. Closing the socket frees the port for the server that is about to bind it.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address, &a.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

inline bool ProgramExists(const char* path) { return access(path, X_OK) == 0; }

// True once a STUN binding request to 127.0.0.1:port is answered (the hang
// guard is 30 s).
inline bool WaitForStunAnswer(uint16_t port) {
  // Each round sends one request and waits in recv for at most 100 ms, so a server that is still
  // starting costs a round and is asked again, up to about 300 times before the deadline. A single
  // request could be lost, because UDP keeps nothing for a port that is not bound yet.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  timeval wait{0, 100000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // Type 0x0001 (binding request), body length 0, the magic cookie 2112a442, then a 12-byte
  // transaction id: a whole STUN header with no attributes.
  const unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42, 1,  2,
                                     3,    4,    5,    6,    7,    8,    9,    10,   11, 12};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    sendto(s, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    unsigned char reply[1500];
    // A timeout makes recv return -1, which fails the comparison and keeps the loop going; 20
    // bytes is the length of a STUN header.
    answered = recv(s, reply, sizeof(reply), 0) >= 20;
  }
  close(s);
  return answered;
}

// A child process with its arguments; stopped on destruction.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  // A copy would signal and wait for the same process a second time.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Start(const std::vector<std::string>& arguments, const std::string& logPath) {
    // The pointers lead into the caller's strings, which outlive the call, and execv needs the
    // closing null pointer.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // True means that fork worked, not that the program runs: a failed execv shows up only as exit
    // code 127 in the child. The peers below therefore also wait for a STUN answer.
    pid_ = fork();
    if (pid_ == 0) {
      FILE* log = fopen(logPath.c_str(), "w");
      if (log != nullptr) {
        dup2(fileno(log), 1);
        dup2(fileno(log), 2);
      }
      execv(argv[0], argv.data());
      // _exit skips the atexit handlers and stdio buffers that the child inherited from the test
      // process.
      _exit(127);
    }
    return pid_ > 0;
  }
  void Stop() {
    // The guard also keeps kill away from -1 and 0, which would signal every process in reach or
    // the whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// coturn with the long-term credential U:W in realm R on 127.0.0.1.
struct CoturnPeer {
  static constexpr const char* kPath = "/usr/bin/turnserver";
  // Declared before process, so it is destroyed after it: the server has stopped by the time its
  // folder object goes.
  test_support::TempFolder folder{"n4coturn"};
  ChildProcess process;
  uint16_t port = 0;

  bool Start(const std::string& user, const std::string& password, const std::string& realm,
             const std::vector<std::string>& extra = {}) {
    if (!ProgramExists(kPath) || !folder.Made()) return false;
    port = FreeUdpPort();
    std::vector<std::string> args = {kPath,
                                     "-n",
                                     "--lt-cred-mech",
                                     "--user=" + user + ":" + password,
                                     "--realm=" + realm,
                                     "--allow-loopback-peers",
                                     "--no-cli",
                                     "--no-tls",
                                     "--no-dtls",
                                     "--listening-ip=127.0.0.1",
                                     "--relay-ip=127.0.0.1",
                                     "--listening-port=" + std::to_string(port),
                                     "--min-port=40000",
                                     "--max-port=60000",
                                     "--db=" + folder.PathOf("turndb"),
                                     "--pidfile=" + folder.PathOf("turn.pid"),
                                     "--no-software-attribute"};
    args.insert(args.end(), extra.begin(), extra.end());
    // coturn logs to stdout, which ChildProcess::Start has pointed at turn.log, so that is where
    // Log() finds it.
    args.push_back("--log-file=stdout");
    if (!process.Start(args, folder.PathOf("turn.log"))) return false;
    return WaitForStunAnswer(port);
  }
  std::string Log() const { return test_support::ReadWholeFile(folder.PathOf("turn.log")); }
};

// stund on 127.0.0.1 (primary) and 127.0.0.2 (secondary), ports P and P+1.
struct StundPeer {
  static constexpr const char* kPath = "/usr/sbin/stund";
  test_support::TempFolder folder{"n4stund"};
  ChildProcess process;
  uint16_t port = 0;

  bool Start() {
    if (!ProgramExists(kPath) || !folder.Made()) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
      port = FreeUdpPort();
      if (port == 65535 || FreeUdpPort() == port + 1) continue;
      break;
    }
    if (!process.Start(
            {kPath, "-h", "127.0.0.1", "-a", "127.0.0.2", "-p", std::to_string(port), "-o", std::to_string(port + 1)},
            folder.PathOf("stund.log"))) {
      return false;
    }
    return WaitForStunAnswer(port);
  }
};

}  // namespace oNet2::nat::test
