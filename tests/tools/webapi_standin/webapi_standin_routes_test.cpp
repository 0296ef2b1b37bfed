// The stand-in web API's game routes: the server list the client's reader
// takes (entries that do not parse left out, rescue servers only when set),
// the social routes, and replies served from a fixtures folder by verb and
// path, never from outside it; the replies kept as sent.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/gameflow/server_list.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using webapi_standin::StandIn;

// A plain session request as the client sends it (no session tokens).
httplib::Result Fetch(StandIn& server, const char* method, const std::string& path) {
  // A new client for each call, so no connection state passes from one request to the next. The
  // result is false when no answer arrived at all, which is why callers assert it before reading
  // the status or body.
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Headers headers = {{"User-Agent", "VQGame/7.0"}, {"Accept", "application/xml"}, {"Request-Time", "1"}};
  // Together with the headers above, these parameters make the request acceptable; a later test
  // leaves out the headers and machineId and gets 400.
  const std::string target = "/" + path + "?machineId=m&oTime=1";
  if (std::string(method) == "PUT") return client.Put(target, headers, "", "application/xml");
  if (std::string(method) == "POST") return client.Post(target, headers, "", "application/xml");
  // Any method other than PUT or POST is sent as GET.
  return client.Get(target, headers);
}

// Options without session fields, matching what Fetch sends. An empty fixtures path leaves only
// the built-in replies.
StandIn::Options Plain(const std::string& fixtures = std::string()) {
  StandIn::Options options;
  options.sessionFields = false;
  options.fixtures = fixtures;
  return options;
}

TEST(WebApiStandInRoutes, TheServerListIsWhatTheClientReads) {
  const std::string reply =
      webapi_standin::ServerListReply({"127.0.0.1:5001", "300.1.1.1:5", "10.0.0.2", "10.0.0.2:5002"}, {});
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA(reply.c_str()), nullptr));
  std::vector<ServerEndpoint> entries;
  ReadServerEntries(*document.Root()->FindChild("servers"), entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(EndpointText(entries[0]), oStringA("127.0.0.1:5001"));
  EXPECT_EQ(EndpointText(entries[1]), oStringA("10.0.0.2:5002"));
  ServerEndpoint rescue;
  EXPECT_FALSE(ReadRescueServers(*document.Root(), &rescue));
  // The element is absent altogether, not merely empty, when no rescue server is given.
  EXPECT_EQ(reply.find("rescueservers"), std::string::npos);

  const std::string withRescue = webapi_standin::ServerListReply({"127.0.0.1:5001"}, {"127.0.0.1:5009"});
  // The same document is parsed again, so the rescue entry read next must come from the second
  // reply.
  ASSERT_TRUE(document.Parse(oStringA(withRescue.c_str()), nullptr));
  ASSERT_TRUE(ReadRescueServers(*document.Root(), &rescue));
  EXPECT_EQ(EndpointText(rescue), oStringA("127.0.0.1:5009"));
  EXPECT_EQ(webapi_standin::SplitList("a,,b,"), (std::vector<std::string>{"a", "b"}));
}

TEST(WebApiStandInRoutes, GameRoutesAnswerWithTheirReplies) {
  StandIn server(Plain());
  server.SetServers({"127.0.0.1:5001"});
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  };
  // The last two cases use known paths with the wrong verb, showing that a route is chosen by verb
  // and path together.
  const Case cases[] = {
      {"GET", "1.5/vantor/server/list", 200,
       "<serverlist><servers><server><ip>3132372E302E302E31</ip><port>5001</port></server></servers></serverlist>"},
      {"GET", "1.5/vantor/user/talk", 200, "<ok/>"},
      {"GET", "1.5/vantor/user/friends", 200, "<reply><friends/></reply>"},
      {"GET", "1.5/vantor/user/ignore", 200, "<reply><ignored/></reply>"},
      {"PUT", "1.5/vantor/comms/join", 200, "<ok/>"},
      {"PUT", "1.5/vantor/comms/leave", 200, "<ok/>"},
      {"POST", "1.5/vantor/user/report", 200, "<ok/>"},
      {"POST", "1.5/vantor/user/textchatlog", 200, "<ok/>"},
      {"GET", "1.5/vantor/user/textchatlog", 404, ""},
      {"PUT", "1.5/vantor/user/talk", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto result = Fetch(server, c.method, c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
  }
  // Requests answered with 404 are recorded too, one entry for each case.
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

// Every answer is kept in the order sent, with its status and its body as
// the route gave it: a one-off status (no body), a refused request (the
// problem), a scripted reply and a game route.
TEST(WebApiStandInRoutes, RepliesAreKeptInOrderWithStatusAndBody) {
  StandIn server(Plain());
  // Holds for one request only: the first join gets 503 and the second falls back to the built-in
  // reply.
  server.ScriptOnce("1.5/vantor/comms/join", 503);
  webapi_standin::ScriptedReply scripted;
  scripted.status = 201;
  scripted.body = "<made/>";
  server.Script("1.5/vantor/market/list", scripted);
  ASSERT_TRUE(Fetch(server, "PUT", "1.5/vantor/comms/join"));
  ASSERT_TRUE(Fetch(server, "PUT", "1.5/vantor/comms/join"));
  httplib::Client client("127.0.0.1", server.Port());
  ASSERT_TRUE(client.Get("/1.5/vantor/user/talk?oTime=1"));
  ASSERT_TRUE(Fetch(server, "GET", "1.5/vantor/market/list"));
  const std::vector<webapi_standin::RecordedReply> replies = server.Replies();
  ASSERT_EQ(replies.size(), 4u);
  // The third body is taken from the third recorded request, which relies on requests and replies
  // being kept in the same order.
  const webapi_standin::RecordedReply want[] = {
      {"PUT", "1.5/vantor/comms/join", 503, ""},
      {"PUT", "1.5/vantor/comms/join", 200, "<ok/>"},
      {"GET", "1.5/vantor/user/talk", 400, server.Requests()[2].problem},
      {"GET", "1.5/vantor/market/list", 201, "<made/>"},
  };
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i].method, want[i].method);
    EXPECT_EQ(replies[i].path, want[i].path);
    EXPECT_EQ(replies[i].status, want[i].status);
    EXPECT_EQ(replies[i].body, want[i].body);
  }
  // Without this, an empty problem text would match an empty reply body and the refusal's message
  // would go unchecked.
  EXPECT_FALSE(want[2].body.empty());
}

TEST(WebApiStandInRoutes, FixturesAnswerByVerbAndPathAndStayInTheirFolder) {
  test_support::TempFolder folder("webapi_fixtures_");
  ASSERT_TRUE(folder.Made());
  // A fixture's place is the verb, then the request path, with .xml added.
  std::filesystem::create_directories(folder.Path() + "/GET/1.5/vantor/user");
  std::ofstream(folder.Path() + "/GET/1.5/vantor/user/friends.xml") << "<reply><friends><user/></friends></reply>";
  // The target of the climbing request below: from GET/1.5, two steps up lead to the fixtures
  // folder itself, where "secret" plus .xml would name this file.
  std::ofstream(folder.Path() + "/secret.xml") << "<secret/>";
  StandIn server(Plain(folder.Path()));
  auto friends = Fetch(server, "GET", "1.5/vantor/user/friends");
  ASSERT_TRUE(friends);
  EXPECT_EQ(friends->body, "<reply><friends><user/></friends></reply>");
  // Another verb of the path, and a path without a file: the built-in reply.
  auto ignore = Fetch(server, "GET", "1.5/vantor/user/ignore");
  ASSERT_TRUE(ignore);
  EXPECT_EQ(ignore->body, "<reply><ignored/></reply>");
  // A path climbing out of the verb's folder finds nothing there.
  auto climb = Fetch(server, "GET", "1.5/../../secret");
  ASSERT_TRUE(climb);
  // Only the body is checked, so the test does not depend on how the climbing path is turned down.
  EXPECT_NE(climb->body, "<secret/>");
}

TEST(WebApiStandInRoutes, AFixtureNamedWithAStatusAnswersWithThatStatus) {
  test_support::TempFolder folder("webapi_status_fixtures_");
  ASSERT_TRUE(folder.Made());
  const std::string put = folder.Path() + "/PUT/1.5/vantor/";
  std::filesystem::create_directories(put + "commander");
  // The number before .xml is the status and is not part of the path: this file answers
  // commander/hyperspace with 503.
  std::ofstream(put + "commander/hyperspace.503.xml") << "<r><message>Busy</message></r>";
  // A plain file of the path wins over one with a status.
  std::ofstream(put + "commander/login.xml") << "<ok/>";
  std::ofstream(put + "commander/login.404.xml") << "<gone/>";
  // Names that carry no status, or one outside 100-599.
  std::ofstream(put + "commander/death.999.xml") << "<no/>";
  std::ofstream(put + "commander/logout.5x3.xml") << "<no/>";
  std::ofstream(put + "commander/create.50.xml") << "<no/>";
  // Started after all the files are written, so the test does not depend on when the server reads
  // the folder.
  StandIn server(Plain(folder.Path()));
  // death, logout and create have files whose names give no usable status. They must behave as if
  // they had no fixture, which for these paths means 404.
  const struct {
    const char* path;
    int status;
    const char* body;  // null: not the fixture's
  } cases[] = {
      {"1.5/vantor/commander/hyperspace", 503, "<r><message>Busy</message></r>"},
      {"1.5/vantor/commander/login", 200, "<ok/>"},
      {"1.5/vantor/commander/death", 404, nullptr},
      {"1.5/vantor/commander/logout", 404, nullptr},
      {"1.5/vantor/commander/create", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = Fetch(server, "PUT", c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.body != nullptr) {
      EXPECT_EQ(result->body, c.body);
    } else {
      // A 404 alone could still carry the fixture's text, so the body is checked as well.
      EXPECT_EQ(result->body.find("<no/>"), std::string::npos);
    }
  }
  // The shipped refusal of a jump.
  StandIn busy(Plain(std::string(STANDIN_WEBAPI_FIXTURES) + "/busy"));
  // The busy folder is a fixtures root of its own, so the ordinary fixtures are not in play here.
  auto refused = Fetch(busy, "PUT", "1.5/vantor/commander/hyperspace");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA(refused->body.c_str()), nullptr));
  // The refusal has to carry a message element as well as the status.
  ASSERT_NE(document.Root()->FindChild("message"), nullptr);
}

TEST(WebApiStandInRoutes, TheShippedFixturesParse) {
  // Read straight from disk, without a server, so a failure points at the shipped file and not at
  // the routing.
  std::ifstream file(std::string(STANDIN_WEBAPI_FIXTURES) + "/GET/1.5/vantor/user/friends.xml");
  std::stringstream text;
  text << file.rdbuf();
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA(text.str().c_str()), nullptr));
  ASSERT_NE(document.Root()->FindChild("friends"), nullptr);
}

}  // namespace
