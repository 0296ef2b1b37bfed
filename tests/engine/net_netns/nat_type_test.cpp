// NAT types behind real address translation: a LAN namespace (192.0.2.2)
// behind a gateway namespace that translates with iptables, and a WAN
// namespace running stund on two addresses (203.0.113.1 and .2). The
// detector in the LAN must name each gateway's kind. Needs root, ip netns,
// iptables-legacy and stund; skipped otherwise.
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
#include <vector>

#include "engine/net/nat/nat_detector.h"

namespace oNet2::nat {
namespace {

// Checks the NAT detector against real iptables translation, one gateway kind at a time. For each
// case a NatLab builds three namespaces, loads the case's rules into the gateway and removes
// everything again when it goes out of scope. StartStund must run before Detect, which opens the
// detector's socket inside the LAN and then polls it from the home namespace until a type is found
// or time runs out. The result is compared with the kind that the rules should produce.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

double NowMs() {
  using namespace std::chrono;
  // Start and Poll must be given times from the same clock; a steady one does not jump when the
  // system time is set.
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// LAN, gateway and WAN namespaces with veth links; the gateway's rules are
// the case's.
class NatLab {
 public:
  explicit NatLab(const std::vector<std::string>& rules) {
    const std::string id = std::to_string(getpid() % 100000);
    lan_ = "n4lan" + id;
    gw_ = "n4gw" + id;
    wan_ = "n4wan" + id;
    // The trailing x tells the gateway's WAN interface from the gateway namespace, which has the
    // same stem. All of these stay within the 15 characters Linux allows for an interface name.
    const std::string l = "n4l" + id, gl = "n4gl" + id, gw = "n4gw" + id + "x", w = "n4w" + id;
    // The gateway holds two WAN addresses: .254 for ordinary traffic and .100 for the one to one
    // case. The WAN host has two so that stund can answer from an address the LAN never contacted.
    ok_ = Shell("ip netns add " + lan_) && Shell("ip netns add " + gw_) && Shell("ip netns add " + wan_) &&
          Shell("ip link add " + l + " netns " + lan_ + " type veth peer name " + gl + " netns " + gw_) &&
          Shell("ip link add " + gw + " netns " + gw_ + " type veth peer name " + w + " netns " + wan_) &&
          Shell("ip -n " + lan_ + " addr add 192.0.2.2/24 dev " + l) &&
          Shell("ip -n " + gw_ + " addr add 192.0.2.1/24 dev " + gl) &&
          Shell("ip -n " + gw_ + " addr add 203.0.113.254/24 dev " + gw) &&
          Shell("ip -n " + gw_ + " addr add 203.0.113.100/24 dev " + gw) &&
          Shell("ip -n " + wan_ + " addr add 203.0.113.1/24 dev " + w) &&
          Shell("ip -n " + wan_ + " addr add 203.0.113.2/24 dev " + w);
    for (const std::string& ns : {lan_, gw_, wan_}) ok_ = ok_ && Shell("ip -n " + ns + " link set lo up");
    // The route comes after the links are up, because the kernel refuses a next hop it cannot
    // reach. Forwarding is switched on in the gateway's namespace alone.
    ok_ = ok_ && Shell("ip -n " + lan_ + " link set " + l + " up") &&
          Shell("ip -n " + gw_ + " link set " + gl + " up") && Shell("ip -n " + gw_ + " link set " + gw + " up") &&
          Shell("ip -n " + wan_ + " link set " + w + " up") &&
          Shell("ip -n " + lan_ + " route add default via 192.0.2.1") &&
          Shell("ip netns exec " + gw_ + " sysctl -w net.ipv4.ip_forward=1");
    // Each rule is taken by value, as the placeholder is replaced in it: "-o WAN" becomes, say,
    // "-o n4gw123x". The replacement has no capital WAN in it, so the search ends.
    for (std::string rule : rules) {
      size_t at;
      while ((at = rule.find("WAN")) != std::string::npos) rule.replace(at, 3, gw);
      ok_ = ok_ && Shell("ip netns exec " + gw_ + " iptables-legacy " + rule);
    }
  }
  ~NatLab() {
    // Without a forked child the id is still -1, which kill would take as "every process".
    if (stund_ > 0) {
      kill(stund_, SIGTERM);
      waitpid(stund_, nullptr, 0);
    }
    for (const std::string& ns : {lan_, gw_, wan_}) Shell("ip netns del " + ns);
  }
  bool ok() const { return ok_; }
  bool StartStund() {
    stund_ = fork();
    if (stund_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      // Two addresses and two ports give stund four sources to reply from, which is what tells
      // filtering by address from filtering by port.
      execlp("ip", "ip", "netns", "exec", wan_.c_str(), "/usr/sbin/stund", "-h", "203.0.113.1", "-a", "203.0.113.2",
             "-p", "3478", "-o", "3479", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Gives stund time to bind its sockets; the return value reports the fork alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return stund_ > 0;
  }
  // Runs the detector with its socket made inside the LAN namespace.
  uint32_t Detect() {
    const int home = open("/proc/self/ns/net", O_RDONLY);
    const int inside = open(("/var/run/netns/" + lan_).c_str(), O_RDONLY);
    // The values 99, 98 and 97 mark failures of the lab rather than NAT kinds: the namespace could
    // not be entered, the detector did not start, or it was not done within 60 s.
    if (home < 0 || inside < 0 || setns(inside, CLONE_NEWNET) != 0) return 99;
    NatDetector detector(20.0, 7);
    const bool started = detector.Start(Address{0xCB007101u, 3478}, 0, NowMs());
    // A socket stays in the namespace it was made in, so the thread can go home now and polling
    // still reaches the LAN side.
    setns(home, CLONE_NEWNET);
    close(inside);
    close(home);
    if (!started) return 98;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!detector.Done() && std::chrono::steady_clock::now() < deadline) {
      detector.Poll(NowMs());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return detector.Done() ? detector.Result() : 97;
  }

 private:
  std::string lan_, gw_, wan_;
  pid_t stund_ = -1;
  bool ok_ = false;
};

TEST(NatTypes, EachGatewayKindIsNamed) {
  if (geteuid() != 0 || !Shell("ip netns list") || !Shell("command -v iptables-legacy") ||
      access("/usr/sbin/stund", X_OK) != 0) {
    GTEST_SKIP() << "needs root, ip netns, iptables-legacy and stund";
  }
  struct Case {
    const char* what;
    std::vector<std::string> rules;
    uint32_t expected;
  };
  const Case cases[] = {
      // A home gateway drops what nobody asked for; an unsolicited datagram
      // it took in itself would hold its port and move the next mapping.
      {"masquerade",
       {"-t nat -A POSTROUTING -o WAN -j MASQUERADE", "-A INPUT -i WAN -p udp -j DROP"},
       kNatPortRestricted},
      {"masquerade, random ports",
       {"-t nat -A POSTROUTING -o WAN -j MASQUERADE --random-fully", "-A INPUT -i WAN -p udp -j DROP"},
       kNatSymmetric},
      {"one to one",
       {"-t nat -A POSTROUTING -s 192.0.2.2 -o WAN -j SNAT --to-source 203.0.113.100",
        "-t nat -A PREROUTING -d 203.0.113.100 -j DNAT --to-destination 192.0.2.2"},
       kNatFullCone},
      {"forwarding dropped", {"-P FORWARD DROP"}, kNatBlocked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lab must live inside the loop: its names depend only on the process id, so the previous
    // case's namespaces have to be gone before the same names are made again.
    NatLab lab(c.rules);
    if (!lab.ok()) GTEST_SKIP() << "the namespaces could not be made here";
    ASSERT_TRUE(lab.StartStund());
    const uint32_t type = lab.Detect();
    // The message adds the detected type's name, as a bare number would say little on failure.
    EXPECT_EQ(type, c.expected) << NatTypeName(type);
  }
}

}  // namespace
}  // namespace oNet2::nat
