// Two clients behind gateways that translate with random ports (symmetric
// NATs), a TURN server and the server machine on the WAN: each client
// publishes its route, asks the server for the other's, the NAT pair rule
// picks the relays, and letters cross them. Needs root, ip netns,
// iptables-legacy and coturn; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/nat/turn_client.h"
#include "engine/net/transport.h"

namespace oNet2::nat {
namespace {

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class Quiet final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

class NumberLetter final : public LetterClass {
 public:
  explicit NumberLetter(Transport& transport) : LetterClass(transport, 8, Reliable) {}
  oStringA Name() const override { return "N"; }
  oStringA Describe(LetterReader& reader) override {
    return oStringA::FromFormat("N%u", reader.SetPendingWidth(32).ReadUInt32());
  }
  // The number is read even when parseOnly is set, so the reader moves past the same 32 bits
  // either way. It is stored just for a real delivery that was read without an error.
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t value = reader.SetPendingWidth(32).ReadUInt32();
    if (!parseOnly && !reader.HasError()) received.push_back(value);
  }
  std::vector<uint32_t> received;
};

// WAN namespace (TURN server 203.0.113.1, server machine 203.0.113.2 on its
// loopback), and for each client a gateway (public 10.1.0.2 / 10.2.0.2,
// masquerading with random ports) and a LAN (192.0.2.2 / 198.18.0.2).
class RelayLab {
 public:
  // Each step runs only if those before it succeeded. A failure in the first side therefore skips
  // the second, and names_ then lists just the namespaces that were attempted.
  RelayLab() {
    id_ = std::to_string(getpid() % 100000);
    wan_ = "n4rw" + id_;
    ok_ = Shell("ip netns add " + wan_) && Shell("ip -n " + wan_ + " link set lo up") &&
          Shell("ip -n " + wan_ + " addr add 203.0.113.1/32 dev lo") &&
          Shell("ip -n " + wan_ + " addr add 203.0.113.2/32 dev lo");
    ok_ = ok_ && Side('a', "10.1.0", "192.0.2") && Side('b', "10.2.0", "198.18.0");
  }
  // The TURN server is stopped and collected before its namespace is deleted, because a running
  // process keeps a network namespace alive after its name is gone. coturn_ stays -1 if
  // StartCoturn was never called, and the test on > 0 also keeps kill from being given -1, which
  // would signal every process it may reach.
  ~RelayLab() {
    if (coturn_ > 0) {
      kill(coturn_, SIGTERM);
      waitpid(coturn_, nullptr, 0);
    }
    for (const std::string& ns : names_) Shell("ip netns del " + ns);
    Shell("ip netns del " + wan_);
    std::remove(("/tmp/" + wan_ + ".db").c_str());
  }
  bool ok() const { return ok_; }
  std::string Lan(char side) const { return "n4rl" + std::string(1, side) + id_; }
  const std::string& Wan() const { return wan_; }
  // The result tells whether the fork worked, not whether the server is listening. If the exec
  // fails, the child ends with 127 and the test notices later, when the wait for the relays runs
  // out.
  bool StartCoturn() {
    coturn_ = fork();
    if (coturn_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      // A database file named after this run keeps the server off the system's own one; the
      // destructor removes it.
      const std::string db = "--db=/tmp/" + wan_ + ".db";
      const std::string realm = std::string("--realm=") + kTurnRealm;
      // The user given here has to match what the clients pass to SetTurnCredentials, and the
      // realm comes from the client's own constant so that the two sides agree.
      execlp("ip", "ip", "netns", "exec", wan_.c_str(), "/usr/bin/turnserver", "-n", "--lt-cred-mech", "--user=U:W",
             realm.c_str(), "--no-cli", "--no-tls", "--no-dtls", "--listening-ip=203.0.113.1", "--relay-ip=203.0.113.1",
             "--listening-port=3478", db.c_str(), "--no-software-attribute", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return coturn_ > 0;
  }
  // Runs `work` inside a namespace (sockets made there stay there).
  static void Inside(const std::string& ns, const std::function<void()>& work) {
    const int home = open("/proc/self/ns/net", O_RDONLY);
    const int inside = open(("/var/run/netns/" + ns).c_str(), O_RDONLY);
    // If a namespace cannot be opened or entered, work is not run at all. Callers see this through
    // a flag that the work would have set, such as started, which then stays false. The work runs
    // on the calling thread, since setns affects that thread alone.
    if (home >= 0 && inside >= 0 && setns(inside, CLONE_NEWNET) == 0) {
      work();
      setns(home, CLONE_NEWNET);
    }
    if (inside >= 0) close(inside);
    if (home >= 0) close(home);
  }

 private:
  bool Side(char side, const std::string& publicNet, const std::string& lanNet) {
    const std::string gw = "n4rg" + std::string(1, side) + id_, lan = Lan(side);
    const std::string gl = "n4gl" + std::string(1, side) + id_, ll = "n4ll" + std::string(1, side) + id_;
    const std::string gwan = "n4gw" + std::string(1, side) + id_, wg = "n4wg" + std::string(1, side) + id_;
    // The names are recorded before the namespaces are made, so a side that fails halfway is still
    // cleaned up by the destructor.
    names_.push_back(lan);
    names_.push_back(gw);
    // The order matters: both ends of a link need their namespaces, and a default route is refused
    // until the interface has its address and is up. MASQUERADE with --random-fully gives each new
    // flow a random public port, which makes the gateway act as a symmetric NAT. Answers to known
    // flows are translated back and forwarded, so they never meet the INPUT rule; that rule
    // silently drops UDP that matches no flow, where the gateway would otherwise answer with an
    // ICMP error.
    return Shell("ip netns add " + gw) && Shell("ip netns add " + lan) &&
           Shell("ip link add " + ll + " netns " + lan + " type veth peer name " + gl + " netns " + gw) &&
           Shell("ip link add " + gwan + " netns " + gw + " type veth peer name " + wg + " netns " + wan_) &&
           Shell("ip -n " + lan + " addr add " + lanNet + ".2/24 dev " + ll) &&
           Shell("ip -n " + gw + " addr add " + lanNet + ".1/24 dev " + gl) &&
           Shell("ip -n " + gw + " addr add " + publicNet + ".2/24 dev " + gwan) &&
           Shell("ip -n " + wan_ + " addr add " + publicNet + ".1/24 dev " + wg) &&
           Shell("ip -n " + lan + " link set lo up") && Shell("ip -n " + gw + " link set lo up") &&
           Shell("ip -n " + lan + " link set " + ll + " up") && Shell("ip -n " + gw + " link set " + gl + " up") &&
           Shell("ip -n " + gw + " link set " + gwan + " up") && Shell("ip -n " + wan_ + " link set " + wg + " up") &&
           Shell("ip -n " + lan + " route add default via " + lanNet + ".1") &&
           Shell("ip -n " + gw + " route add default via " + publicNet + ".1") &&
           Shell("ip netns exec " + gw + " sysctl -w net.ipv4.ip_forward=1") &&
           Shell("ip netns exec " + gw + " iptables-legacy -t nat -A POSTROUTING -o " + gwan +
                 " -j MASQUERADE --random-fully") &&
           Shell("ip netns exec " + gw + " iptables-legacy -A INPUT -i " + gwan + " -p udp -j DROP");
  }

  std::string id_, wan_;
  std::vector<std::string> names_;
  pid_t coturn_ = -1;
  bool ok_ = false;
};

NetworkConfig ClientConfig() {
  NetworkConfig config;
  config.turnEnabled = 1;
  return config;
}

// The member order carries the lifetimes. The transport holds a pointer to log, so log is made
// first and destroyed last, while letters and turn are built on the transport and go before it.
// The destructor body runs ahead of all member destructors and detaches the relay while turn still
// exists.
struct Client {
  Client() : transport(ClientConfig()), letters(transport), turn(transport) { transport.SetLogSink(&log); }
  ~Client() { transport.SetTurnRelay(nullptr); }
  Quiet log;
  Transport transport;
  NumberLetter letters;
  TurnClient turn;
};

TEST(RelayBehindSymmetricNats, RoutesPickTheRelayAndLettersCrossIt) {
  if (geteuid() != 0 || !Shell("ip netns list") || !Shell("command -v iptables-legacy") ||
      access("/usr/bin/turnserver", X_OK) != 0) {
    GTEST_SKIP() << "needs root, ip netns, iptables-legacy and coturn";
  }
  RelayLab lab;
  if (!lab.ok()) GTEST_SKIP() << "the namespaces could not be made here";
  ASSERT_TRUE(lab.StartCoturn());

  Quiet serverLog;
  Transport server(ClientConfig());
  NumberLetter serverLetters(server);
  server.SetLogSink(&serverLog);
  server.SetServerMode(true);
  server.SetBindAddress(MakeAddress(203, 0, 113, 2, 0).ipv4);
  bool started = false;
  RelayLab::Inside(lab.Wan(), [&] { started = server.Start(); });
  ASSERT_TRUE(started);
  // Only an IPv4 address was given to bind to, so the full address the clients must reach is read
  // back from the server after Start.
  const Address serverAddress = server.GetLocalMachine()->m_address;

  Client a, b;
  const Address publicA = MakeAddress(10, 1, 0, 2, 0), publicB = MakeAddress(10, 2, 0, 2, 0);
  for (const auto& entry : {std::make_tuple(&a, 'a', publicA), std::make_tuple(&b, 'b', publicB)}) {
    // Named variables, not a structured binding: the lambda below captures
    // them (clang before 16 cannot capture a binding).
    Client* client = std::get<0>(entry);
    const char side = std::get<1>(entry);
    const Address pub = std::get<2>(entry);
    bool ok = false;
    // The type saved from an earlier run behind this gateway: symmetric.
    client->transport.SetCachedNetInfo(pub, 6, false);
    client->turn.SetServer(MakeAddress(203, 0, 113, 1, 3478));
    // Start and the first Update both run inside the client's LAN namespace because sockets belong
    // to the namespace they are opened in. Opened outside it, their traffic would not pass the
    // gateway.
    RelayLab::Inside(lab.Lan(side), [&] {
      ok = client->transport.Start();
      client->transport.SetTurnRelay(&client->turn);
      client->transport.SetTurnCredentials("U", "W");
      client->transport.Update(0.02f);  // the client's sockets open here
    });
    ASSERT_TRUE(ok);
    // Sockets open (2); the relay may already have answered the allocation
    // within that update (3).
    const uint32_t state = client->turn.State();
    ASSERT_TRUE(state == 2u || state == 3u) << state;
  }
  // Drives all three transports from this one thread until done answers true, since none of them
  // gets on with its work here without Update. Each round advances the transports by 0.02 s but
  // sleeps for about 1 ms, so their timers can run up to twenty times faster than the clock. The
  // 60 s limit is real time.
  auto all = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a.transport.Update(0.02f);
      b.transport.Update(0.02f);
      server.Update(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  ASSERT_TRUE(all(
      [&] { return a.turn.IsRelayReady() && b.turn.IsRelayReady() && a.turn.NatReported() && b.turn.NatReported(); }));
  EXPECT_EQ(a.turn.NatType(), 6u);
  // Just the IPv4 part is compared, because the gateway picks the public port at random.
  EXPECT_EQ(a.turn.MappedAddress().ipv4, publicA.ipv4);

  MachineHandle aToServer = a.transport.FindOrCreateMachine(serverAddress);
  MachineHandle bToServer = b.transport.FindOrCreateMachine(serverAddress);
  a.transport.SetServerMachine(aToServer);
  b.transport.SetServerMachine(bToServer);
  aToServer->Connect(true);
  bToServer->Connect(true);
  ASSERT_TRUE(all([&] { return aToServer.IsConnected() && bToServer.IsConnected(); }));
  a.transport.SendRoute(*aToServer.Get());
  b.transport.SendRoute(*bToServer.Get());
  const Address addressA = a.transport.GetLocalMachine()->m_address;
  const Address addressB = b.transport.GetLocalMachine()->m_address;
  // Both routes must have reached the server before the clients connect to each other, because
  // each asks the server for the other's route. Code 6 on both sides is the symmetric pair for
  // which the relay is chosen.
  ASSERT_TRUE(all([&] {
    MachineHandle atA = server.FindMachine(addressA), atB = server.FindMachine(addressB);
    return atA && atB && atA->m_routeCode == 6 && atB->m_routeCode == 6;
  }));

  MachineHandle aToB = a.transport.FindOrCreateMachine(addressB);
  MachineHandle bToA = b.transport.FindOrCreateMachine(addressA);
  aToB.Connect();
  bToA.Connect();
  ASSERT_TRUE(all([&] { return aToB.IsConnected() && bToA.IsConnected(); }));
  // Being connected does not show which path was taken, so the relay flag is checked on both ends.
  EXPECT_TRUE(aToB->m_useTurnRelay);
  EXPECT_TRUE(bToA->m_useTurnRelay);
  LetterWriter writer(a.letters, aToB.Get());
  // The width of 32 bits has to match what NumberLetter::Handle reads.
  writer.SetPendingWidth(32).WriteUInt32(9001);
  a.transport.SendLetter(aToB, writer.Finish(), 1.0f, 1.0f, 0);
  ASSERT_TRUE(all([&] { return !b.letters.received.empty(); }));
  EXPECT_EQ(b.letters.received[0], 9001u);
}

}  // namespace
}  // namespace oNet2::nat
