// A real UPnP and NAT-PMP gateway: miniupnpd in a gateway namespace whose
// WAN address is a documentation address, seen from a LAN namespace. SSDP
// discovery and the device description work; the gateway, knowing its WAN
// address unroutable, refuses every mapping (UPnP 501, NAT-PMP result 3).
// Needs root, ip netns and miniupnpd; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/net/nat_pmp_client.h"
#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "engine/net/upnp_port_mapper.h"

namespace oNet2 {
namespace {

// Builds a small network out of namespaces, runs miniupnpd in the gateway part and talks to it
// with the real UPnP and NAT-PMP clients from the LAN part. The lab's constructor makes the
// namespaces and the daemon's configuration, StartDaemon waits until the daemon listens, and InLan
// moves the calling thread into the LAN while the clients work. Those steps must come in that
// order, with ok() checked first. The destructor stops the daemon and removes what was made, also
// after a partial set-up.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class Lines final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA& text) override { all += std::string(text.Text()) + "\n"; }
  std::string all;
};

class GatewayLab {
 public:
  GatewayLab() {
    // The process id keeps names of concurrent runs apart. At most five digits are used because
    // Linux limits interface names to 15 characters; the longest here, the WAN peer, has 10.
    const std::string id = std::to_string(getpid() % 100000);
    lan_ = "n4ulan" + id;
    gw_ = "n4ugw" + id;
    lanIf_ = "n4ul" + id;
    gwIf_ = "n4ug" + id;
    wanIf_ = "n4uw" + id;
    // The chain stops at the first command that fails, since each later one relies on the
    // namespaces and links made before it.
    ok_ = Shell("ip netns add " + lan_) && Shell("ip netns add " + gw_) &&
          Shell("ip link add " + lanIf_ + " netns " + lan_ + " type veth peer name " + gwIf_ + " netns " + gw_) &&
          Shell("ip link add " + wanIf_ + " netns " + gw_ + " type veth peer name " + wanIf_ + "p netns " + gw_) &&
          Shell("ip -n " + lan_ + " addr add 192.0.2.2/24 dev " + lanIf_) &&
          Shell("ip -n " + gw_ + " addr add 192.0.2.1/24 dev " + gwIf_) &&
          Shell("ip -n " + gw_ + " addr add 203.0.113.254/24 dev " + wanIf_) &&
          Shell("ip -n " + lan_ + " link set lo up") && Shell("ip -n " + gw_ + " link set lo up") &&
          Shell("ip -n " + lan_ + " link set " + lanIf_ + " up") &&
          Shell("ip -n " + gw_ + " link set " + gwIf_ + " up") &&
          Shell("ip -n " + gw_ + " link set " + wanIf_ + " up") &&
          Shell("ip -n " + gw_ + " link set " + wanIf_ + "p up") &&
          Shell("ip -n " + lan_ + " route add default via 192.0.2.1");
    conf_ = "/tmp/" + gw_ + ".conf";
    std::ofstream conf(conf_);
    conf << "ext_ifname=" << wanIf_ << "\nlistening_ip=" << gwIf_
         << "\nhttp_port=0\nenable_natpmp=yes\nenable_upnp=yes\nsecure_mode=no\nsystem_uptime=yes\n"
            "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\nallow 1024-65535 192.0.2.0/24 1024-65535\n"
            "deny 0-65535 0.0.0.0/0 0-65535\n";
  }
  ~GatewayLab() {
    // The guard matters: daemon_ is -1 until a fork, and kill with -1 signals every process the
    // caller may signal, which for root is nearly all of them.
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      // Collects the child so that no zombie stays behind and the daemon has left its namespace
      // before that is deleted.
      waitpid(daemon_, nullptr, 0);
    }
    Shell("ip netns del " + lan_);
    Shell("ip netns del " + gw_);
    std::remove(conf_.c_str());
  }
  bool ok() const { return ok_; }
  bool StartDaemon() {
    daemon_ = fork();
    if (daemon_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      // Both ip netns exec and miniupnpd with -d stay in this process, so the forked id is the
      // daemon's own and can be signalled later.
      execlp("ip", "ip", "netns", "exec", gw_.c_str(), "/usr/sbin/miniupnpd", "-f", conf_.c_str(), "-d",
             static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit leaves without running the test program's exit handlers
      // or flushing its copied buffers.
      _exit(127);
    }
    if (daemon_ <= 0) return false;
    // Ready once it listens for SSDP and NAT-PMP in its namespace (the
    // deadline is only a hang guard).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each ss prints a line only when a UDP socket is bound to that port, and grep turns "any
    // line" into the exit status. Both ports must be there before the loop ends.
    while (!Shell("ip netns exec " + gw_ + " ss -Hlun 'sport = :1900' | grep -q .") ||
           !Shell("ip netns exec " + gw_ + " ss -Hlun 'sport = :5351' | grep -q .")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Runs `work` with sockets made inside the LAN namespace.
  template <typename Work>
  void InLan(Work work) {
    // Keeps a descriptor of the present namespace, the way back after the work.
    const int home = open("/proc/self/ns/net", O_RDONLY);
    const int inside = open(("/var/run/netns/" + lan_).c_str(), O_RDONLY);
    // A failed ASSERT returns from the function it stands in, which is why InLan returns void.
    ASSERT_GE(home, 0);
    ASSERT_GE(inside, 0);
    ASSERT_EQ(setns(inside, CLONE_NEWNET), 0);
    // A failed ASSERT inside the work leaves only the lambda, so the thread still returns to its
    // home namespace below.
    work();
    setns(home, CLONE_NEWNET);
    close(inside);
    close(home);
  }

 private:
  std::string lan_, gw_, lanIf_, gwIf_, wanIf_, conf_;
  pid_t daemon_ = -1;
  bool ok_ = false;
};

TEST(GatewayRefusal, DiscoveredGatewayRefusesMappingsOnAnUnroutableWanAddress) {
  if (geteuid() != 0 || !Shell("ip netns list") || access("/usr/sbin/miniupnpd", X_OK) != 0) {
    GTEST_SKIP() << "needs root, ip netns and miniupnpd";
  }
  GatewayLab lab;
  if (!lab.ok()) GTEST_SKIP() << "the namespaces could not be made here";
  ASSERT_TRUE(lab.StartDaemon());
  lab.InLan([&] {
    Lines log;
    UpnpPortMapper upnp;
    upnp.SetLogSink(&log);
    // SSDP finds the gateway (with no URL given).
    ASSERT_TRUE(upnp.Discover(oStringA())) << log.all;
    // The address of the LAN side of the veth link, which shows that discovery ran inside the
    // namespace.
    EXPECT_STREQ(upnp.LanAddress(), "192.0.2.2");
    int32_t tried = 0, mapped = 0;
    EXPECT_FALSE(upnp.AddPortMapping(40000, 40000, tried, mapped));
    // The log shows that the gateway itself answered with a refusal; a lost request would also
    // make AddPortMapping return false.
    EXPECT_NE(log.all.find("AddPortMapping(40000, 40000, 192.0.2.2) failed with code 501"), std::string::npos)
        << log.all;

    NatPmpClient natpmp(0xC0000201u);  // 192.0.2.1
    EXPECT_EQ(natpmp.GetExternalAddress(), 0u);
    // Asking for the address and asking for a mapping must end in the same result, as both depend
    // on the WAN address.
    EXPECT_EQ(natpmp.LastResult(), -52);
    EXPECT_FALSE(natpmp.AddPortMapping(40000, 40000, tried, mapped));
    EXPECT_EQ(natpmp.LastResult(), -52);
  });
}

}  // namespace
}  // namespace oNet2
