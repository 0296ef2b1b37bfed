// The game's request objects over a loopback HTTP peer: the verb and path of
// each endpoint, the texts they send, the reference they keep on the
// login's connection, and the logout that nothing waits for.
#include <gtest/gtest.h>

#include <string>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"

namespace {

using oWeb::test::FakeLogin;
using oWeb::test::RawPeer;
using oWeb::test::WaitUntil;

class NoCommander final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
};

// A peer that answers every request with an empty 200 reply, a connection
// to it, and a login that hands it out.
struct Fixture {
  Fixture()
      : peer([](int fd, const std::string&) {
          RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }) {
    connection = new oWeb::WebApiConnection(client.Connect(oStringA("127.0.0.1"), peer.Port(), false), &login, nullptr,
                                            nullptr, false, oStringA());
    // This reference belongs to the fixture and is the one its destructor gives back. It keeps the
    // connection in being while requests take and drop references of their own.
    connection->AddRef();
    login.connection = connection;
    context.login = &login;
    context.commander = &commander;
  }
  // The body of a destructor runs before the members are destroyed, so login and client still
  // exist when this reference goes.
  ~Fixture() { connection->Release(); }
  // The request line of the n-th request the peer read.
  std::string RequestLine(size_t n) {
    // The wait is checked with EXPECT, which does not end the test. After a timeout the size check
    // below returns an empty text instead of reading past the end.
    EXPECT_TRUE(WaitUntil([&] { return peer.Requests().size() > n; }));
    const std::vector<std::string> requests = peer.Requests();
    if (requests.size() <= n) return std::string();
    return requests[n].substr(0, requests[n].find("\r\n"));
  }
  std::string Body(size_t n) {
    // Indexes without waiting, so call RequestLine(n) first, which waits until request n has been
    // read. The 4 skips the blank line's "\r\n\r\n".
    const std::string request = peer.Requests()[n];
    return request.substr(request.find("\r\n\r\n") + 4);
  }
  // Drives a request to its end.
  static void Finish(GameWebRequest& request) {
    EXPECT_TRUE(WaitUntil([&] { return request.Update(); }));
  }

  // Members are set up in this order, so peer, client and login are ready when the constructor's
  // body passes the port and &login to the connection.
  RawPeer peer;
  oWeb::HttpClient client;
  FakeLogin login;
  NoCommander commander;
  oWeb::WebApiConnection* connection = nullptr;
  WebRequestContext context;
};

TEST(GameWebRequest, EachEndpointSendsItsVerbAndPath) {
  struct Case {
    GameEndpoint endpoint;
    const char* line;
  };
  // The path alone does not name an endpoint: resurrect, friends and ignore appear twice, with GET
  // to read and PUT to change. The closing "?" in these texts also proves that the path ends
  // there.
  const Case cases[] = {
      {GameEndpoint::kCommsJoin, "PUT /1.5/vantor/comms/join?"},
      {GameEndpoint::kCommsLeave, "PUT /1.5/vantor/comms/leave?"},
      {GameEndpoint::kCommanderSaveGame, "DELETE /1.5/vantor/commander/savegame?"},
      {GameEndpoint::kUserFriends, "GET /1.5/vantor/user/friends?"},
      {GameEndpoint::kServerList, "GET /1.5/vantor/server/list?"},
      {GameEndpoint::kUserIgnore, "GET /1.5/vantor/user/ignore?"},
      {GameEndpoint::kUserTalk, "GET /1.5/vantor/user/talk?"},
      {GameEndpoint::kResurrectQuote, "GET /1.5/vantor/commander/resurrect?"},
      {GameEndpoint::kResurrectChoice, "PUT /1.5/vantor/commander/resurrect?"},
      {GameEndpoint::kUserFriendsChange, "PUT /1.5/vantor/user/friends?"},
      {GameEndpoint::kUserIgnoreChange, "PUT /1.5/vantor/user/ignore?"},
      {GameEndpoint::kCargoEject, "PUT /1.5/vantor/cargo/eject?"},
      {GameEndpoint::kCargoCollect, "PUT /1.5/vantor/cargo/collect?"},
  };
  Fixture f;
  // One peer serves the whole loop. Each request is finished before the next is made, so the n-th
  // case is also the n-th request read.
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GameWebRequest request(f.context, c.endpoint);
    EXPECT_NE(SendEmpty(request), 0u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(f.RequestLine(n++).rfind(c.line, 0), 0u);
    Fixture::Finish(request);
    EXPECT_TRUE(request.Succeeded());
  }
}

TEST(GameWebRequest, SendsTheBuiltQueryAndBodyAndKeepsItsOwnConnectionReference) {
  Fixture f;
  const int32_t before = f.connection->RefCount();
  {
    GameWebRequest request(f.context, GameEndpoint::kResurrectChoice);
    EXPECT_EQ(f.connection->RefCount(), before + 1);
    // No commander object yet: the prefix is empty and the query starts
    // with "&".
    EXPECT_STREQ(BuildCommanderPrefix(request.Context()).Text(), "");
    EXPECT_NE(request.Send(WebRequestParams::CommanderResurrectChoice(BuildCommanderPrefix(request.Context()), true,
                                                                      {oStringA("ship"), oStringA("cargo")})),
              0u);
    // RequestLine waits for the request, which the Body call below relies on.
    const std::string line = f.RequestLine(0);
    EXPECT_EQ(line.rfind("PUT /1.5/vantor/commander/resurrect?&rebuy=1", 0), 0u) << line;
    EXPECT_EQ(f.Body(0), "ship,cargo");
    Fixture::Finish(request);
  }
  EXPECT_EQ(f.connection->RefCount(), before);

  // Without a context the object is still made and knows its verb and path; only the connection is
  // null. The path has no leading slash here, although the request line shows one.
  auto list = ServerListRequest::Create(nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Connection(), nullptr);
  EXPECT_STREQ(list->Path().Text(), "1.5/vantor/server/list");
  auto eject = CargoEjectRequest::Create(nullptr);
  ASSERT_NE(eject, nullptr);
  EXPECT_EQ(eject->Verb(), static_cast<uint32_t>(oWeb::kHttpPut));
  EXPECT_STREQ(eject->Path().Text(), "1.5/vantor/cargo/eject");
}

TEST(GameWebRequest, WithoutServicesARequestHasNoConnectionAndFailsWhenSent) {
  GameWebRequest request(WebRequestContext(static_cast<const ComponentBase*>(nullptr)), GameEndpoint::kServerList);
  EXPECT_EQ(request.Context().login, nullptr);
  EXPECT_EQ(request.Context().commander, nullptr);
  EXPECT_EQ(request.Connection(), nullptr);
  EXPECT_STREQ(BuildCommanderPrefix(request.Context()).Text(), "");
  // Send reports failure as 0, which is why the other tests expect a value other than 0.
  EXPECT_EQ(request.Send(WebRequestParams::ServerList(600, -1, true, WebRequestParams::kAbsentId)), 0u);
  EXPECT_EQ(SendLogout(nullptr), 0u);
}

TEST(GameWebRequest, TheLogoutIsSentOnceAndNotWaitedFor) {
  Fixture f;
  const int32_t before = f.connection->RefCount();
  EXPECT_NE(SendLogout(f.context), 0u);
  // The request's reference is already gone when SendLogout returns, although the peer may not
  // have read the text yet. RequestLine then does the waiting.
  EXPECT_EQ(f.connection->RefCount(), before);
  EXPECT_EQ(f.RequestLine(0).rfind("PUT /1.5/vantor/user/logout?", 0), 0u);
  EXPECT_EQ(f.Body(0), "");
}

}  // namespace
