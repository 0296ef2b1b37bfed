// The UPnP port mapper against a scripted gateway on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "engine/net/upnp_port_mapper.h"
#include "tests/engine/net/fake_igd.h"
#include "tests/engine/net/net_test_support.h"

namespace oNet2::test {
namespace {

// Runs the port mapper against a fake gateway on loopback, whose URL goes into the config in place
// of discovery. Each test seeds the gateway with mappings or scripted errors, then calls Init,
// which reads the wanted port range and lease from the config and writes the outcome back into it.
// The checks compare three records: the changed config, the calls the gateway received and the
// captured log lines. A second fixture in a test brings its own gateway, so calls are counted from
// zero again.
struct MapperFixture {
  FakeIgd igd;
  CapturedLog log;
  // Members are destroyed in reverse order, so the mapper goes before the log it points to and the
  // gateway it talks to.
  UpnpPortMapper mapper;
  NetworkConfig config;
  MapperFixture() {
    mapper.SetLogSink(&log);
    config.upnpRouterPath = igd.Url().c_str();
    config.portMappingDescriptionSuffix = "testhost";
  }
};

TEST(UpnpPortMapperTest, InitMapsAPortInTheDynamicRangeAndWritesTheSettings) {
  MapperFixture f;
  // A stale mapping of ours from an earlier run, and one of the refresh
  // description that the removal leaves alone.
  f.igd.SetMapping(50001, {"127.0.0.1", "50001", "VantorQuorlan_testhost", "0"});
  f.igd.SetMapping(50002, {"127.0.0.1", "50002", "VantorQuorlan", "900"});
  // The mapper draws from its own generator: the C library's sequence goes
  // on untouched.
  std::srand(77);
  // Takes the first value after seed 77, then seeds again to stand at the same place. One call to
  // rand inside Init would make the later comparison fail.
  const int next = std::rand();
  std::srand(77);
  ASSERT_TRUE(f.mapper.Init(f.config));
  EXPECT_EQ(std::rand(), next);
  EXPECT_TRUE(f.log.Has("UPNP_GetIGDFromUrl() - Code 1: url=http://127.0.0.1:"));
  // The config named no port, so Init picks one from 49152 to 65534 and stores it as both ends of
  // the range.
  EXPECT_GE(f.config.port, 49152);
  EXPECT_LE(f.config.port, 65534);
  EXPECT_EQ(f.config.portMax, f.config.port);
  EXPECT_EQ(f.config.portMapperState, 1);
  EXPECT_EQ(f.config.publicAddress, MakeAddress(198, 51, 100, 77, f.config.port));
  const auto mappings = f.igd.Mappings();
  EXPECT_EQ(mappings.count(50001), 0u);
  EXPECT_EQ(mappings.count(50002), 1u);
  ASSERT_EQ(mappings.count(f.config.port), 1u);
  // This refers into the local copy of the mappings, not into the gateway, so it stays valid while
  // further calls are made.
  const FakeIgd::Mapping& m = mappings.at(f.config.port);
  EXPECT_EQ(m.client, "127.0.0.1");
  EXPECT_EQ(m.internalPort, std::to_string(f.config.port));
  EXPECT_EQ(m.description, "VantorQuorlan_testhost");
  EXPECT_EQ(m.lease, "0");  // UpnpLease 0: permanent
  // Permanent: refreshing does nothing at all.
  const size_t calls = f.igd.Calls().size();
  EXPECT_TRUE(f.mapper.RefreshPortMapping(f.config.port));
  // An unchanged call count shows that the refresh reported success without sending the gateway a
  // request.
  EXPECT_EQ(f.igd.Calls().size(), calls);
  // The LAN look-up of a mapping.
  PortMappingRecord record;
  ASSERT_TRUE(f.mapper.GetPortMapping(f.config.port, record));
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.internalAddress, 0x7F000001u);
  EXPECT_EQ(record.internalPort, f.config.port);
}

TEST(UpnpPortMapperTest, ConflictsEveryTimeGiveUpAfterTenAttemptsOnTheFixedPort) {
  MapperFixture f;
  // Twenty conflicts are more than the ten attempts can use up, so Init cannot succeed merely
  // because the script ran out.
  f.igd.ScriptAddErrors(std::vector<int>(20, 718));
  // Equal ends make a range of one port, so every retry has to ask for 5000 again.
  f.config.port = f.config.portMax = 5000;
  EXPECT_FALSE(f.mapper.Init(f.config));
  const auto adds = f.igd.Calls("AddPortMapping");
  ASSERT_EQ(adds.size(), 10u);
  for (const auto& call : adds) EXPECT_EQ(call.args.at("NewExternalPort"), "5000");
  EXPECT_TRUE(f.log.Has("AddPortMapping(5000, 5000, 127.0.0.1) failed with code 718"));
  EXPECT_TRUE(f.log.Has("failed to initialise upnp"));
  EXPECT_EQ(f.config.portMapperState, 0);
}

TEST(UpnpPortMapperTest, PermanentOnlyGatewayGetsLeaseZeroAndRefreshesUseTheirOwnTerms) {
  MapperFixture f;
  f.config.portMappingLease = 3600;
  f.config.port = f.config.portMax = 6000;
  // Code 725 says the gateway supports permanent leases only. It is scripted once, so the first
  // add, for 3600 s, fails and the second, with lease 0, succeeds.
  f.igd.ScriptAddErrors({725});
  ASSERT_TRUE(f.mapper.Init(f.config));
  auto adds = f.igd.Calls("AddPortMapping");
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[0].args.at("NewLeaseDuration"), "3600");
  // A request that leaves the lease out counts as zero here, so either form passes.
  EXPECT_EQ(adds[1].args.count("NewLeaseDuration") ? adds[1].args.at("NewLeaseDuration") : "0", "0");
  EXPECT_EQ(adds[1].args.at("NewExternalPort"), "6000");
  EXPECT_TRUE(f.mapper.PermanentOnly());
  const size_t calls = f.igd.Calls().size();
  EXPECT_TRUE(f.mapper.RefreshPortMapping(6000));
  // Having learned that leases are permanent, the mapper has nothing to renew and sends nothing,
  // although the config asked for 3600.
  EXPECT_EQ(f.igd.Calls().size(), calls);

  // A gateway that takes timed leases: the refresh deletes and adds again
  // under "VantorQuorlan" for 900 s.
  MapperFixture g;
  g.config.portMappingLease = 3600;
  g.config.port = g.config.portMax = 6001;
  ASSERT_TRUE(g.mapper.Init(g.config));
  ASSERT_TRUE(g.mapper.RefreshPortMapping(6001));
  adds = g.igd.Calls("AddPortMapping");
  // One add comes from Init and one from the refresh; the single delete belongs to the refresh.
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[1].args.at("NewPortMappingDescription"), "VantorQuorlan");
  EXPECT_EQ(adds[1].args.at("NewLeaseDuration"), "900");
  EXPECT_EQ(g.igd.Calls("DeletePortMapping").size(), 1u);
  EXPECT_TRUE(g.log.Has("RefreshPortMapping;ok;"));
}

TEST(UpnpPortMapperTest, OwnExistingMappingIsRefreshedAndAForeignOneMovesOn) {
  MapperFixture f;
  f.config.portMappingLease = 600;
  f.config.port = f.config.portMax = 7000;
  // Client address and port match what the mapper would ask for itself, so Init keeps port 7000
  // and renews the entry.
  f.igd.SetMapping(7000, {"127.0.0.1", "7000", "VantorQuorlan", "900"});
  ASSERT_TRUE(f.mapper.Init(f.config));
  EXPECT_EQ(f.config.port, 7000);
  const auto adds = f.igd.Calls("AddPortMapping");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].args.at("NewPortMappingDescription"), "VantorQuorlan");  // the refresh's add

  MapperFixture g;
  g.config.port = 8000;
  g.config.portMax = 8001;
  g.igd.SetMapping(8000, {"10.9.9.9", "8000", "other", "0"});
  g.igd.SetMapping(8001, {"10.9.9.9", "8001", "other", "0"});
  EXPECT_FALSE(g.mapper.Init(g.config));  // both ports held by another client
  EXPECT_TRUE(g.igd.Calls("AddPortMapping").empty());
  // Ten look-ups over two ports mean that ports are asked about more than once before Init gives
  // up.
  EXPECT_EQ(g.igd.Calls("GetSpecificPortMappingEntry").size(), 10u);
}

TEST(UpnpPortMapperTest, NoGatewayAtTheUrlFails) {
  CapturedLog log;
  UpnpPortMapper mapper;
  mapper.SetLogSink(&log);
  NetworkConfig config;
  // Port 1 on loopback is expected to have no listener, so fetching the description fails.
  config.upnpRouterPath = "http://127.0.0.1:1/rootDesc.xml";
  EXPECT_FALSE(mapper.Init(config));
  EXPECT_TRUE(log.Has("failed to initialise upnp"));
  // After a failed Init the mapper still answers: address 0 for "unknown", and false for a
  // mapping.
  EXPECT_EQ(mapper.GetExternalAddress(), 0u);
  int32_t tried = 0, mapped = 0;
  EXPECT_FALSE(mapper.AddPortMapping(0, 0, tried, mapped));
}

}  // namespace
}  // namespace oNet2::test
