// Path MTU over a real link: two network namespaces joined by a veth pair
// with MTU 1300, the server program in one, a transport in the other. The
// prober must settle on 1292 (1244 echoed, then 1436 ... 1244, then 1292 in
// steps of 16). Needs root (namespaces); skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/net/machine.h"
#include "engine/net/transport.h"

namespace oNet2 {
namespace {

// std::system hands back the wait status, which is 0 only when the command ran and exited with 0,
// so a missing tool counts as a failure like any other.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

class Namespaces {
 public:
  // The process id in each name keeps runs on the same machine apart. The chain stops at the first
  // command that fails and leaves ok_ false; the destructor still runs then, and deleting a
  // namespace that was never made does no harm.
  Namespaces() : a_("n2mtua" + std::to_string(getpid())), b_("n2mtub" + std::to_string(getpid())) {
    ok_ = Shell("ip netns add " + a_) && Shell("ip netns add " + b_) &&
          Shell("ip link add " + Veth('a') + " netns " + a_ + " type veth peer name " + Veth('b') + " netns " + b_) &&
          Shell("ip -n " + a_ + " link set " + Veth('a') + " mtu 1300 up") &&
          Shell("ip -n " + b_ + " link set " + Veth('b') + " mtu 1300 up") &&
          Shell("ip -n " + a_ + " addr add 10.213.7.1/24 dev " + Veth('a')) &&
          Shell("ip -n " + b_ + " addr add 10.213.7.2/24 dev " + Veth('b')) &&
          Shell("ip -n " + a_ + " link set lo up") && Shell("ip -n " + b_ + " link set lo up");
  }
  ~Namespaces() {
    Shell("ip netns del " + a_);
    Shell("ip netns del " + b_);
  }
  // Linux limits interface names to 15 characters, so the pid is cut to five digits: pid 1234567
  // gives "n2va34567".
  std::string Veth(char side) const { return std::string("n2v") + side + std::to_string(getpid() % 100000); }
  bool ok() const { return ok_; }
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }

 private:
  std::string a_;
  std::string b_;
  bool ok_ = false;
};

TEST(PathMtu, TheProberSettlesOnTheLargestSizeThatPasses) {
  if (geteuid() != 0 || !Shell("ip netns list")) GTEST_SKIP() << "needs root and ip netns to build the namespaces";
  Namespaces spaces;
  if (!spaces.ok()) GTEST_SKIP() << "network namespaces could not be made here";

  // The fork comes before setns below, so the child starts in the original namespace and "ip netns
  // exec" moves it into the second one.
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    execlp("ip", "ip", "netns", "exec", spaces.B().c_str(), NETPEER_PATH, "10.213.7.2", "47011", "1500", "60",
           static_cast<char*>(nullptr));
    // Reached when execlp fails. _exit skips the destructors and exit handlers the child copied
    // from the test, which would otherwise delete the namespaces under the parent.
    _exit(127);
  }

  // The transport's socket is made inside the first namespace.
  const int home = open("/proc/self/ns/net", O_RDONLY);
  const int inside = open(("/var/run/netns/" + spaces.A()).c_str(), O_RDONLY);
  ASSERT_GE(home, 0);
  ASSERT_GE(inside, 0);
  // setns moves just the calling thread. A socket keeps the namespace it was made in, so the
  // thread can go home once Start has returned.
  ASSERT_EQ(setns(inside, CLONE_NEWNET), 0);
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  QuietLog log;
  {
    Transport transport(config);
    transport.SetLogSink(&log);
    transport.SetBindAddress(MakeAddress(10, 213, 7, 1, 0).ipv4);
    const bool started = transport.Start();
    // Going home comes before the assertion, so a failed Start does not leave the thread in the
    // wrong namespace.
    setns(home, CLONE_NEWNET);
    ASSERT_TRUE(started);
    MachineHandle peer = transport.FindOrCreateMachine(MakeAddress(10, 213, 7, 2, 47011));
    transport.SetServerMachine(peer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto last = std::chrono::steady_clock::now();
    while (transport.Prober().State() != 2 && std::chrono::steady_clock::now() < deadline) {
      if (!peer.IsConnected()) peer.ConnectDirect();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto now = std::chrono::steady_clock::now();
      transport.Update(std::chrono::duration<float>(now - last).count());
      last = now;
    }
    EXPECT_EQ(transport.Prober().State(), 2u);
    // 1244 + 3 * 16 = 1292 is the last step under the link's 1300; the next would be 1308.
    EXPECT_EQ(transport.EstablishedMtu(), 1292u);
  }
  close(inside);
  close(home);
  kill(server, SIGTERM);
  // waitpid collects the ended child so that it does not stay behind as a zombie.
  waitpid(server, nullptr, 0);
}

}  // namespace
}  // namespace oNet2
