/*
 * Feeds small pieces of configuration XML through the network settings reader and compares the
 * resulting NetworkConfig field by field. ReadSection wraps a body in the surrounding elements,
 * parses it, finds the section and reads it into a fresh config, so whatever a body leaves out
 * keeps its default. The cases move from an absent section, through clamped and plain values, to
 * the address block list, where refused entries must leave a line in the log.
 */
#include "engine/net/network_config.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/xml/xml_document.h"

namespace {

// Reads a "Network" section given as XML text.
NetworkConfig ReadSection(const std::string& body, oStringA* log = nullptr) {
  const std::string text = "<AppConfig><Network>" + body + "</Network></AppConfig>";
  XmlDocument document;
  oStringA error;
  // EXPECT is used because the ASSERT macros return without a value, which a function returning a
  // NetworkConfig cannot do.
  EXPECT_TRUE(document.Parse(text.data(), text.size(), &error)) << error.Text();
  NetworkConfig config;
  ReadNetworkConfig(FindNetworkSection(document.Root()), config, log);
  return config;
}

// The document parses but holds no Network element, and whatever the lookup returns is handed
// straight to the reader. The reader must therefore accept a missing section and leave the config
// as constructed.
TEST(NetworkConfig, DefaultsStayWithoutASection) {
  XmlDocument document;
  const std::string text = "<AppConfig><Threads/></AppConfig>";
  ASSERT_TRUE(document.Parse(text.data(), text.size(), nullptr));
  NetworkConfig config;
  ReadNetworkConfig(FindNetworkSection(document.Root()), config, nullptr);
  EXPECT_EQ(config.port, 0);
  EXPECT_EQ(config.sendBufferSize, 32768);
  EXPECT_EQ(config.syncResendTime, 3.0f);
  EXPECT_EQ(config.syncRetryLimit, 5);
  EXPECT_EQ(config.pingTime, 30.0f);
  EXPECT_EQ(config.connectionTimeout, 75.0f);
  EXPECT_EQ(config.ackRetryLimit, 8);
  EXPECT_EQ(config.mtu, 1500);
  EXPECT_EQ(config.holdMachineTimeout, 30.0f);
  EXPECT_EQ(config.maxUpRate, 0u);
  EXPECT_EQ(config.stunEnabled, 1);
  EXPECT_EQ(config.turnEnabled, 1);
  EXPECT_EQ(config.portMappingLease, 0u);
  EXPECT_EQ(config.blockList.Count(), 0u);
}

// Out-of-range values move to the nearest bound: 2 becomes 4, 25 becomes 20, a lease of 100
// becomes 300. A negative AckRetryLimit lands on the upper bound, not the lower. The burst is half
// of MaxUpRate in whole numbers, so 64001 gives 32000 and 64002 gives 32001.
TEST(NetworkConfig, KeysAreClampedAsTheirFieldsRequire) {
  struct Case {
    const char* xml;
    int32_t ackRetryLimit;
    uint32_t lease;
    uint32_t burst;
    float hold;
  } cases[] = {
      {"<AckRetryLimit>2</AckRetryLimit>", 4, 0, 0, 30.0f},
      {"<AckRetryLimit>25</AckRetryLimit>", 20, 0, 0, 30.0f},
      {"<AckRetryLimit>-3</AckRetryLimit>", 20, 0, 0, 30.0f},
      {"<UpnpLease>100</UpnpLease>", 8, 300, 0, 30.0f},
      {"<UpnpLease>40000</UpnpLease>", 8, 30000, 0, 30.0f},
      {"<MaxUpRate>64001</MaxUpRate>", 8, 0, 32000, 30.0f},
      {"<MaxUpRate>64002</MaxUpRate>", 8, 0, 32001, 30.0f},
      {"<HoldMachineTimeout>1</HoldMachineTimeout>", 8, 0, 0, 5.0f},
      {"<HoldMachineTimeout>1000</HoldMachineTimeout>", 8, 0, 0, 300.0f},
      {"<HoldMachineTimeout>42.5</HoldMachineTimeout>", 8, 0, 0, 42.5f},
  };
  // Each row checks four fields, so a key that disturbed a neighbouring field would show up as
  // well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const NetworkConfig config = ReadSection(c.xml);
    EXPECT_EQ(config.ackRetryLimit, c.ackRetryLimit);
    EXPECT_EQ(config.portMappingLease, c.lease);
    EXPECT_EQ(config.upRateBurst, c.burst);
    EXPECT_EQ(config.holdMachineTimeout, c.hold);
  }
}

TEST(NetworkConfig, EveryKeyIsRead) {
  // The values differ from the defaults tested above, so a key that was skipped is noticed.
  // SyncRetryLimit is 65536 + 7, which leaves 7 once it is cut to 16 bits.
  const NetworkConfig config = ReadSection(
      "<Port>5100</Port><PortMax>5110</PortMax><SendBufferSize>1000</SendBufferSize>"
      "<SyncResendTime>1.5</SyncResendTime><SyncRetryLimit>65543</SyncRetryLimit><PingTime>12</PingTime>"
      "<ConnectionTimeout>40</ConnectionTimeout><SentinelsEnabled>1</SentinelsEnabled>"
      "<DatestampLog>true</DatestampLog><ReportSentLetters>1</ReportSentLetters>"
      "<ReportReceivedLetters>1</ReportReceivedLetters><UpnpRouterPath>/desc.xml</UpnpRouterPath>"
      "<Stun>0</Stun><Turn>0</Turn><VerboseLogging>2</VerboseLogging><Compression>1</Compression>");
  EXPECT_EQ(config.port, 5100);
  EXPECT_EQ(config.portMax, 5110);
  EXPECT_EQ(config.sendBufferSize, 1000);
  EXPECT_EQ(config.syncResendTime, 1.5f);
  EXPECT_EQ(config.syncRetryLimit, 7);  // the low 16 bits
  EXPECT_EQ(config.pingTime, 12.0f);
  EXPECT_EQ(config.connectionTimeout, 40.0f);
  EXPECT_TRUE(config.sentinelsEnabled);
  EXPECT_TRUE(config.datestampLog);
  EXPECT_TRUE(config.reportSentLetters);
  EXPECT_TRUE(config.reportReceivedLetters);
  EXPECT_STREQ(config.upnpRouterPath.Text(), "/desc.xml");
  EXPECT_EQ(config.stunEnabled, 0);
  EXPECT_EQ(config.turnEnabled, 0);
  EXPECT_EQ(config.verbosity, 2);
  EXPECT_TRUE(config.compression);
}

TEST(NetworkConfig, BlockEntriesOutsideTheirRangeAreRefused) {
  oStringA log;
  const NetworkConfig config = ReadSection(
      "<Block mask=\"8\">10.0.0.0</Block><Block mask=\"33\">11.0.0.0</Block><Block mask=\"-1\">12.0.0.0</Block>"
      "<Block mask=\"0\">13.0.0.0</Block><Block mask=\"16\">not an address</Block><Block>14.0.0.0</Block>",
      &log);
  // Of six entries, those with masks 8 and 0 survive, in document order. The count is asserted
  // because the next lines index the list.
  ASSERT_EQ(config.blockList.Count(), 2u);
  EXPECT_EQ(config.blockList[0].prefixBits, 8);
  EXPECT_EQ(config.blockList[1].prefixBits, 0);
  EXPECT_NE(log.FindCString("11.0.0.0 has mask \"33\" outside 0..32"), -1) << log.Text();
  EXPECT_NE(log.FindCString("12.0.0.0 has mask \"-1\" outside 0..32"), -1);
  EXPECT_NE(log.FindCString("\"not an address\" is not an address"), -1);
  // A missing mask attribute is reported as empty text and refused; it does not fall back to a
  // full or zero prefix.
  EXPECT_NE(log.FindCString("14.0.0.0 has mask \"\" outside 0..32"), -1);
  // Prefix 0 matches every address; the shift never reaches 32.
  EXPECT_TRUE(config.blockList[1].Matches(0xC0A80001u));
  EXPECT_TRUE(config.IsBlocked(0x0A123456u));
}

}  // namespace
