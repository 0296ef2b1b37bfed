// The server list reply and the migration notice: entries that do not parse
// or name no usable server are skipped, the pick covers every entry, and the
// notice's attributes read as the game server writes them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/gameflow/server_list.h"
#include "src/core/serialisation/random.h"
#include "src/core/xml/xml_document.h"

namespace {

// The hexadecimal text of a dotted address, as the server writes it.
std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string Entry(const std::string& ip, const std::string& port) {
  return "<server><ip>" + ip + "</ip><port>" + port + "</port></server>";
}

std::vector<ServerEndpoint> Entries(const std::string& servers) {
  XmlDocument document;
  EXPECT_TRUE(document.Parse(oStringA(("<reply><servers>" + servers + "</servers></reply>").c_str()), nullptr));
  std::vector<ServerEndpoint> out;
  ReadServerEntries(*document.Root()->FindChild("servers"), out);
  return out;
}

TEST(ServerList, EachEntryIsReadOrSkipped) {
  struct Case {
    const char* name;
    std::string entry;
    bool read;
    uint32_t address;
    uint16_t port;
  };
  const Case cases[] = {
      {"decimal port", Entry(Hex("127.0.0.1"), "30001"), true, 0x7F000001u, 30001},
      {"hexadecimal port", Entry(Hex("10.1.2.3"), "0x7531"), true, 0x0A010203u, 30001},
      {"upper-case hex address", Entry("3139322E302E322E37", "9"), true, 0xC0000207u, 9},
      {"no ip", "<server><port>1</port></server>", false, 0, 0},
      {"no port", "<server><ip>" + Hex("1.2.3.4") + "</ip></server>", false, 0, 0},
      {"ip not hexadecimal", Entry("127.0.0.1", "1"), false, 0, 0},
      {"odd hexadecimal", Entry(Hex("1.2.3.4") + "3", "1"), false, 0, 0},
      {"three numbers", Entry(Hex("1.2.3"), "1"), false, 0, 0},
      {"a number above 255 (was taken modulo 256)", Entry(Hex("1.2.3.260"), "1"), false, 0, 0},
      {"address 0.0.0.0", Entry(Hex("0.0.0.0"), "1"), false, 0, 0},
      {"port 0", Entry(Hex("1.2.3.4"), "0"), false, 0, 0},
      {"port above 65535 (was taken modulo 65536)", Entry(Hex("1.2.3.4"), "65537"), false, 0, 0},
      {"port not a whole number", Entry(Hex("1.2.3.4"), "12ab"), false, 0, 0},
      {"text after the address", Entry(Hex("1.2.3.4x"), "1"), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ServerEndpoint> read = Entries(c.entry);
    ASSERT_EQ(read.size(), c.read ? 1u : 0u);
    if (c.read) {
      EXPECT_EQ(read[0].address, c.address);
      EXPECT_EQ(read[0].port, c.port);
    }
  }
}

TEST(ServerList, ThePickSkipsBadEntriesAndCoversTheRest) {
  SeedGlobalRandom(7);
  const std::string reply = "<reply><servers>" + Entry("zz", "1") + Entry(Hex("127.0.0.1"), "4001") +
                            Entry(Hex("1.2.3.999"), "1") + Entry(Hex("127.0.0.1"), "4002") + "</servers></reply>";
  std::set<uint16_t> picked;
  for (int i = 0; i < 200; ++i) {
    ServerEndpoint endpoint;
    ASSERT_TRUE(ReadServerListReply(oStringA(reply.c_str()), &endpoint));
    EXPECT_EQ(endpoint.address, 0x7F000001u);
    picked.insert(endpoint.port);
  }
  EXPECT_EQ(picked, (std::set<uint16_t>{4001, 4002}));

  const std::string one = "<reply><servers>" + Entry(Hex("127.0.0.1"), "4001") + "</servers></reply>";
  for (int i = 0; i < 20; ++i) {
    ServerEndpoint endpoint;
    ASSERT_TRUE(ReadServerListReply(oStringA(one.c_str()), &endpoint));
    EXPECT_EQ(endpoint.port, 4001);
  }
}

TEST(ServerList, RepliesWithoutAUsableServerPickNothing) {
  const char* const replies[] = {
      "<reply><servers/></reply>",
      "<reply/>",
      "<reply><servers><server><ip>7a</ip><port>1</port></server></servers></reply>",
      "not xml",
      "",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    ServerEndpoint endpoint{5, 5};
    EXPECT_FALSE(ReadServerListReply(oStringA(reply), &endpoint));
    EXPECT_EQ(endpoint, (ServerEndpoint{5, 5}));
  }
}

TEST(MigrationNotice, AttributesAndReasons) {
  struct Case {
    const char* name;
    const char* xml;
    ServerEndpoint from;
    ServerEndpoint to;
    uint64_t island;
    int32_t reason;
  };
  const Case cases[] = {
      {"everything",
       R"(<Migrate MigrateFrom="127.0.0.1:4001" MigrateTo="10.0.0.2:4002" Island="0x1F" Reason="Fail-Over"/>)",
       {0x7F000001u, 4001},
       {0x0A000002u, 4002},
       0x1F,
       kMigrationFailOver},
      {"server-switch in lower case, no port",
       R"(<Migrate MigrateFrom="127.0.0.1:4001" MigrateTo="127.0.0.1" Island="12" Reason="server-switch"/>)",
       {0x7F000001u, 4001},
       {0x7F000001u, 0},
       12,
       kMigrationServerSwitch},
      {"octal island, load balancing",
       R"(<Migrate Island="017" Reason="LOAD-BALANCING"/>)",
       {0, 0},
       {0, 0},
       15,
       kMigrationLoadBalancing},
      {"nothing", "<Migrate/>", {0, 0}, {0, 0}, 0, kMigrationUnknown},
      {"unknown reason, short address",
       R"(<Migrate MigrateTo="1.2" Reason="Fail-Over "/>)",
       {0, 0},
       {0x01020000u, 0},
       0,
       kMigrationUnknown},
      {"port keeps its low 16 bits",
       R"(<Migrate MigrateTo="1.2.3.4:65537"/>)",
       {0, 0},
       {0x01020304u, 1},
       0,
       kMigrationUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument document;
    ASSERT_TRUE(document.Parse(oStringA(c.xml), nullptr));
    const MigrationNotice notice = ReadMigrationNotice(*document.Root());
    EXPECT_EQ(notice.from, c.from);
    EXPECT_EQ(notice.to, c.to);
    EXPECT_EQ(notice.island, c.island);
    EXPECT_EQ(notice.reason, c.reason);
  }
  EXPECT_STREQ(EndpointText({0x7F000001u, 4001}).Text(), "127.0.0.1:4001");
}

TEST(ServerList, RescueServersTakeTheFirstUsableEntry) {
  const std::string reply = "<reply><servers>" + Entry(Hex("127.0.0.1"), "4001") + "</servers><rescueservers>" +
                            Entry(Hex("127.0.1"), "5001") + Entry(Hex("127.0.0.2"), "5002") +
                            Entry(Hex("127.0.0.3"), "5003") + "</rescueservers></reply>";
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA(reply.c_str()), nullptr));
  ServerEndpoint rescue{9, 9};
  ASSERT_TRUE(ReadRescueServers(*document.Root(), &rescue));
  EXPECT_EQ(rescue, (ServerEndpoint{0x7F000002u, 5002}));

  XmlDocument none;
  ASSERT_TRUE(none.Parse(oStringA("<reply><rescueservers>"
                                  "</rescueservers></reply>"),
                         nullptr));
  rescue = ServerEndpoint{9, 9};
  EXPECT_FALSE(ReadRescueServers(*none.Root(), &rescue));
  EXPECT_EQ(rescue, (ServerEndpoint{9, 9}));
}

TEST(ServerReplies, OutcomesReasonNamesAndConnectFailures) {
  const std::pair<uint32_t, uint32_t> outcomes[] = {{0, 3},   {200, 2}, {399, 2}, {400, 4},
                                                    {499, 4}, {500, 5}, {599, 5}, {600, 2}};
  for (const auto& [status, outcome] : outcomes) EXPECT_EQ(WebReplyOutcome(status), outcome) << status;
  const std::pair<int32_t, const char*> names[] = {
      {0, "Fail-Over"}, {1, "Load-Balancing"}, {2, "Server-Switch"}, {3, "Undefined"}, {-1, "Undefined"}};
  for (const auto& [reason, name] : names) EXPECT_STREQ(MigrationReasonName(reason).Text(), name) << reason;
  const std::pair<const char*, const char*> failures[] = {
      {"<reply><message><item>Server full</item></message></reply>", "Server full"},
      {"<reply><message/></reply>", "unknown error"},
      {"<reply><item>x</item></reply>", "unknown error"},
      {"not xml", "unknown error"},
  };
  for (const auto& [reply, message] : failures) EXPECT_STREQ(ReadConnectFailure(oStringA(reply)).Text(), message);
}

}  // namespace
