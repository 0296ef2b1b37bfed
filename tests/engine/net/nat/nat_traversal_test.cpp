// The application's NAT traversal host: the port mapper made before the
// transport, "AppNetCfg.xml" written on change and read back into the
// transport, and timed mappings renewed on a thread of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/nat/nat_traversal.h"
#include "engine/net/nat/turn_client.h"
#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "engine/net/upnp_port_mapper.h"
#include "temp_folder.h"
#include "tests/engine/net/fake_igd.h"

namespace oNet2::nat {
namespace {

constexpr uint32_t kLoopbackHost = 0x7F000001u;

TEST(NetCfgTest, RoundTripsAndRefusesDamagedFiles) {
  test_support::TempFolder folder("n4netcfg");
  ASSERT_TRUE(folder.Made());
  const oStringA path = folder.PathOf("AppNetCfg.xml").c_str();
  CachedNetInfo info;
  EXPECT_FALSE(ReadNetCfg(path, info));  // missing
  info.address = MakeAddress(198, 51, 100, 9, 50123);
  info.natType = 8;
  info.portMapped = true;
  ASSERT_TRUE(WriteNetCfg(path, info));
  CachedNetInfo back;
  ASSERT_TRUE(ReadNetCfg(path, back));
  EXPECT_TRUE(back == info);
  const char* damaged[] = {
      "<AppNetCfg><upnp address=\"1.2.3\" nat=\"8\" mapped=\"1\"/></AppNetCfg>",
      "<AppNetCfg><upnp address=\"1.2.3.4:5\" nat=\"9\" mapped=\"1\"/></AppNetCfg>",
      "<AppNetCfg><upnp address=\"1.2.3.4:5\" nat=\"8\" mapped=\"2\"/></AppNetCfg>",
      "<AppNetCfg><upnp address=\"1.2.3.4:5\" nat=\"-1\" mapped=\"1\"/></AppNetCfg>",
      "<AppNetCfg><upnp address=\"1.2.3.4:5\"",
      "",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(test_support::WriteWholeFile(path.Text(), text));
    CachedNetInfo out = info;
    EXPECT_FALSE(ReadNetCfg(path, out));
    EXPECT_TRUE(out == info);
  }
}

TEST(NatTraversalTest, MapsBeforeTheStartCachesAndRenewsOnAThread) {
  test_support::TempFolder folder("n4nat");
  ASSERT_TRUE(folder.Made());
  const oStringA path = folder.PathOf("AppNetCfg.xml").c_str();
  CachedNetInfo earlier;
  earlier.address = MakeAddress(198, 51, 100, 77, 1);
  earlier.natType = 6;
  ASSERT_TRUE(WriteNetCfg(path, earlier));

  test::FakeIgd igd;
  NetworkConfig config;
  config.upnpRouterPath = igd.Url().c_str();
  config.portMappingLease = 300;
  config.turnEnabled = 1;
  NatTraversal nat;
  ASSERT_NE(nat.MapPort(config, true, false, path), nullptr);
  EXPECT_EQ(config.portMapperState, 1);
  EXPECT_NE(config.port, 0);
  EXPECT_EQ(config.publicAddress.ipv4, MakeAddress(198, 51, 100, 77, 0).ipv4);

  Transport transport(config);
  transport.SetBindAddress(kLoopbackHost);
  ASSERT_TRUE(transport.Start());
  EXPECT_EQ(transport.GetLocalMachine()->m_address.port, config.port);  // bound to the mapped port
  nat.Attach(transport);
  ASSERT_NE(transport.GetPortMapper(), nullptr);
  // The transport reads the external address without asking the gateway.
  const size_t asked = igd.Calls("GetExternalIPAddress").size();
  EXPECT_EQ(transport.GetPortMapper()->GetExternalAddress(), config.publicAddress.ipv4);
  EXPECT_EQ(igd.Calls("GetExternalIPAddress").size(), asked);
  EXPECT_EQ(transport.GetTurnRelay(), nat.Turn());
  EXPECT_EQ(transport.CachedAddress(), earlier.address);
  // The mapping changed what the file held: it was rewritten.
  CachedNetInfo now;
  ASSERT_TRUE(ReadNetCfg(path, now));
  EXPECT_EQ(now.address, config.publicAddress);
  EXPECT_TRUE(now.portMapped);

  // A NAT type learnt later is saved too.
  transport.SetExternalAddresses(config.publicAddress, MakeAddress(203, 0, 113, 1, 2), 8);
  nat.Frame(0.1f);
  ASSERT_TRUE(ReadNetCfg(path, now));
  EXPECT_EQ(now.natType, 8u);
  EXPECT_TRUE(transport.RouteChanged());  // left for whoever sends the route

  // 0.8 x the lease later the refresh runs on its own thread.
  const size_t addsBefore = igd.Calls("AddPortMapping").size();
  nat.Frame(239.0f);
  EXPECT_EQ(nat.RefreshesStarted(), 0u);
  nat.Frame(2.0f);
  EXPECT_EQ(nat.RefreshesStarted(), 1u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (igd.Calls("AddPortMapping").size() == addsBefore && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto adds = igd.Calls("AddPortMapping");
  ASSERT_EQ(adds.size(), addsBefore + 1);
  EXPECT_EQ(adds.back().args.at("NewLeaseDuration"), "900");
  nat.Detach();
  EXPECT_EQ(transport.GetTurnRelay(), nullptr);
  EXPECT_EQ(transport.GetPortMapper(), nullptr);
}

TEST(NatTraversalTest, NothingIsMappedWhenBothKindsAreOffOrFail) {
  NetworkConfig config;
  NatTraversal off;
  EXPECT_EQ(off.MapPort(config, false, false, oStringA()), nullptr);
  EXPECT_EQ(config.portMapperState, 0);
  // UPnP finds no gateway at its URL; NAT-PMP's gateway refuses: no mapper.
  config.upnpRouterPath = "http://127.0.0.1:1/rootDesc.xml";
  NatTraversal failing;
  failing.SetNatPmpGateway(0x7F000045u);  // nothing listens on 127.0.0.69:5351
  EXPECT_EQ(failing.MapPort(config, true, true, oStringA()), nullptr);
  EXPECT_EQ(failing.Mapper(), nullptr);
  EXPECT_EQ(config.port, 0);
}

// A gateway that holds every look-up until the test lets it answer; a
// deadline only guards against a hang.
class HeldGatewayMapper final : public PortMapper {
 public:
  uint32_t GetExternalAddress() override { return 0; }
  bool AddPortMapping(uint32_t, uint32_t, int32_t&, int32_t&) override { return false; }
  bool DeletePortMapping(int32_t) override { return false; }
  bool GetPortMapping(int32_t port, PortMappingRecord& out) override {
    std::unique_lock<std::mutex> lock(mutex);
    askedPorts.push_back(port);
    askedOn.push_back(std::this_thread::get_id());
    asked.notify_all();
    if (!released.wait_for(lock, std::chrono::seconds(60), [this] { return open; })) heldInVain = true;
    out = record;
    return true;
  }
  bool Init(NetworkConfig&) override { return false; }
  bool RefreshPortMapping(int32_t) override { return false; }

  std::mutex mutex;
  std::condition_variable asked;
  std::condition_variable released;
  bool open = false;
  bool heldInVain = false;
  std::vector<int32_t> askedPorts;
  std::vector<std::thread::id> askedOn;
  PortMappingRecord record;
};

TEST(NatTraversalTest, LanShortcutLooksUpOffTheGameThreadAndAppliesTheAnswerInAFrame) {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  Transport transport(config);
  transport.SetBindAddress(kLoopbackHost);
  ASSERT_TRUE(transport.Start());
  HeldGatewayMapper* gateway = new HeldGatewayMapper;
  gateway->record.status = 0;
  gateway->record.internalAddress = MakeAddress(192, 168, 0, 20, 0).ipv4;
  gateway->record.internalPort = 6001;
  NatTraversal nat;
  nat.AdoptMapper(gateway);
  nat.Attach(transport);

  // A peer behind our own public address: route discovery returns while the
  // gateway still holds the look-up (it would wait in vain otherwise).
  const Address ours = transport.GetLocalMachine()->m_address;
  MachineHandle peer = transport.FindOrCreateMachine(Address{ours.ipv4, static_cast<uint16_t>(ours.port + 1)});
  peer->m_routeState = 2;
  transport.RequestRoute(*peer.Get());
  transport.RequestRoute(*peer.Get());  // asked again before the answer: one look-up
  EXPECT_TRUE(peer->m_preferredLink == nullptr || peer->m_preferredLink->address == peer->m_address);
  nat.Frame(0.01f);
  EXPECT_EQ(nat.LookUpsStarted(), 1u);
  {
    std::unique_lock<std::mutex> lock(gateway->mutex);
    ASSERT_TRUE(gateway->asked.wait_for(lock, std::chrono::seconds(60), [&] { return !gateway->askedPorts.empty(); }));
    EXPECT_NE(gateway->askedOn[0], std::this_thread::get_id());
    EXPECT_EQ(gateway->askedPorts, std::vector<int32_t>{ours.port + 1});
    // Asked again while the gateway is being asked: still one look-up.
    transport.RequestRoute(*peer.Get());
    gateway->open = true;
    gateway->released.notify_all();
  }
  // Frames hand the answer to the transport once it is in.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((peer->m_preferredLink == nullptr || peer->m_preferredLink->address == peer->m_address) &&
         std::chrono::steady_clock::now() < deadline) {
    nat.Frame(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(peer->m_preferredLink, nullptr);
  EXPECT_EQ(peer->m_preferredLink->address, MakeAddress(192, 168, 0, 20, 6001));
  nat.Frame(0.01f);
  nat.Detach();
  EXPECT_FALSE(gateway->heldInVain);
  EXPECT_EQ(gateway->askedPorts.size(), 1u);
  EXPECT_EQ(nat.LookUpsStarted(), 1u);
}

}  // namespace
}  // namespace oNet2::nat
