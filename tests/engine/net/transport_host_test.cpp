/*
 * Takes one host through its whole life in a single test: two configuration documents are read in
 * turn, the transport is started on loopback, framed without a peer, and shut down until neither a
 * transport nor the I/O thread is left.
 */
#include "engine/net/transport_host.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/net/datagram_io_thread.h"
#include "engine/net/stress_test_comms.h"
#include "src/core/xml/xml_document.h"

namespace oNet2 {
namespace {

TEST(TransportHost, ReadsBothFilesStartsAndStopsWithNoThreadLeft) {
  TransportHost host;
  XmlDocument first, local;
  const std::string firstText =
      "<AppConfig><Network><Port>0</Port><AckRetryLimit>10</AckRetryLimit>"
      "<MaxUpRate>64001</MaxUpRate></Network></AppConfig>";
  const std::string localText = "<AppConfig><Network><AckRetryLimit>12</AckRetryLimit></Network></AppConfig>";
  ASSERT_TRUE(first.Parse(firstText.data(), firstText.size(), nullptr));
  ASSERT_TRUE(local.Parse(localText.data(), localText.size(), nullptr));
  host.ReadConfig(first.Root(), nullptr);
  host.ReadConfig(local.Root(), nullptr);
  EXPECT_EQ(host.Config().ackRetryLimit, 12);
  // Half of 64001 in whole numbers, 32000, and it survives the second document, which has no
  // MaxUpRate.
  EXPECT_EQ(host.Config().upRateBurst, 32000u);

  ASSERT_TRUE(host.Start(0x7F000001u));
  ASSERT_NE(host.Get(), nullptr);
  EXPECT_EQ(host.Get()->GetConfig().ackRetryLimit, 12);
  EXPECT_TRUE(DatagramIoThread::Running());
  host.Get()->MutableConfig().addressRecordFlags[1] = 1;
  host.Frame(1.0f / 60.0f);
  EXPECT_EQ(host.Get()->GetConfig().addressRecordFlags[1], 0);
  // Nothing is sent without a peer.
  const uint32_t offered = StressTestComms::TotalSent();
  for (int i = 0; i < 10; ++i) host.Frame(1.0f / 60.0f);
  EXPECT_EQ(StressTestComms::TotalSent(), offered);
  host.Shutdown();
  EXPECT_EQ(host.Get(), nullptr);
  EXPECT_FALSE(DatagramIoThread::Running());
  EXPECT_EQ(Transport::LiveTransports(), 0u);
}

}  // namespace
}  // namespace oNet2
