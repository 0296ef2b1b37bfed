// The web API session connection and requests against the stand-in web API
// (plain and encrypting hosts) and a raw peer: session fields, encryption on
// the wire, reply decoding, the 411/419 recoveries, the retry rule and the
// completed-change record.
#include <gtest/gtest.h>
#include <snappy.h>

#include <memory>
#include <string>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

using webapi_standin::RecordedRequest;
using webapi_standin::ScriptedReply;
using webapi_standin::StandIn;

const char kClientToken[] = "K3yT0k3nK3yT0k3nK3yT0k3nK3yT0k3nK3yT0k3nK3yT0k3nK3yT0k3nK3yT";

double g_now = 1000.0;
double FakeNow() { return g_now; }

// A client, a session connection to a stand-in and the fakes behind it.
struct Session {
  explicit Session(const std::string& clientToken = std::string(), bool standIn = true) {
    if (standIn) {
      StandIn::Options options;
      options.clientToken = clientToken;
      server = std::make_unique<StandIn>(options);
    }
    Connect(server ? server->Port() : 1, clientToken);
  }
  void Connect(uint16_t port, const std::string& clientToken) {
    connection = new WebApiConnection(client.Connect("127.0.0.1", port, false), &login, &time, &telemetry, true,
                                      clientToken.c_str());
    connection->AddRef();
  }
  ~Session() { connection->Release(); }
  std::unique_ptr<HttpRequest> Exchange(uint32_t verb, const char* path, const std::string& body = std::string()) {
    oArray<uint8_t> bytes;
    bytes.CopyBytes(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
    uint32_t handle = 0;
    if (!connection->SendRequest(&handle, verb, path, bytes, HttpHeaders{{"Request-Time", "5"}}, 10000000000ll)) {
      return nullptr;
    }
    std::unique_ptr<HttpRequest> reply;
    WaitUntil([&] { return connection->PollRequest(handle, reply); });
    return reply;
  }

  // The server outlives the client, whose kept-alive connections it would
  // otherwise wait for.
  std::unique_ptr<StandIn> server;
  KeptLog log;
  HttpClient client;
  FakeLogin login;
  FakeServerTime time;
  FakeTelemetry telemetry;
  WebApiConnection* connection = nullptr;
};

std::string Text(HttpRequest& reply) {
  const oArray<uint8_t>& body = reply.GetBody();
  return std::string(reinterpret_cast<const char*>(body.Data()), body.Count());
}

// --- The session connection -------------------------------------------------------

TEST(WebApiConnection, SessionFieldsFollowTheQueryInTheirOrder) {
  for (const std::string& token : {std::string(), std::string(kClientToken)}) {
    SCOPED_TRACE(token.empty() ? "plain" : "encrypted");
    Session s(token);
    s.server->Script("1.5/a", ScriptedReply{200, "<ok>fine</ok>"});
    s.server->Script("1.5/b", ScriptedReply{200, "<ok>fine</ok>"});
    std::unique_ptr<HttpRequest> first = s.Exchange(kHttpGet, "1.5/a");
    std::unique_ptr<HttpRequest> second = s.Exchange(kHttpPost, "1.5/b?x=1&y=2", "payload=3");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->Succeeded());
    EXPECT_EQ(Text(*first), "<ok>fine</ok>") << "decoded when encrypted";
    const std::vector<RecordedRequest> seen = s.server->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].problem, "");
    EXPECT_EQ(seen[0].query, "machineId=machine7&oTime=1700000123&machineToken=mtok-secret&authToken=atok-secret");
    EXPECT_EQ(seen[1].query,
              "x=1&y=2&machineId=machine7&oTime=1700000123&machineToken=mtok-secret&authToken=atok-secret");
    EXPECT_EQ(seen[1].body, "payload=3");
    EXPECT_EQ(seen[1].Header("User-Agent"), "VQGame/7.0");
    EXPECT_EQ(seen[1].Header("Accept"), "application/xml");
    EXPECT_EQ(seen[1].encrypted, !token.empty());
    EXPECT_EQ(seen[1].Header("Nonce").empty(), token.empty());
  }
}

TEST(WebApiConnection, EncryptedRequestsAreHexOfTwiceTheLengthUnderAFreshNonce) {
  std::vector<std::string> wire;
  RawPeer peer(
      [](int fd, const std::string&) { RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); });
  Session s(kClientToken, false);
  s.connection->Release();
  s.Connect(peer.Port(), kClientToken);
  const std::string plainQuery =
      "q=1&machineId=machine7&oTime=1700000123&machineToken=mtok-secret&authToken=atok-secret";
  KissRandom before = GlobalRandom();
  ASSERT_NE(s.Exchange(kHttpPut, "1.5/c?q=1", "body"), nullptr);
  ASSERT_NE(s.Exchange(kHttpPut, "1.5/c?q=1", "body"), nullptr);
  // The shared generator moved on by two steps a request, as before.
  for (int i = 0; i < 4; ++i) before.Next();
  EXPECT_EQ(before.z(), GlobalRandom().z());
  EXPECT_EQ(before.jsr(), GlobalRandom().jsr());
  std::vector<std::string> nonces;
  for (const std::string& request : peer.Requests()) {
    const size_t mark = request.find('?');
    const size_t end = request.find(' ', mark);
    const std::string query = request.substr(mark + 1, end - mark - 1);
    EXPECT_EQ(query.size(), 2 * plainQuery.size());
    EXPECT_EQ(query.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(request.find("\r\nEncrypted: 1\r\n"), std::string::npos);
    const size_t at = request.find("\r\nNonce: ");
    ASSERT_NE(at, std::string::npos);
    nonces.push_back(request.substr(at + 9, 16));
    // Nothing secret travels in the clear.
    EXPECT_EQ(request.find("atok-secret"), std::string::npos);
    EXPECT_EQ(request.find(kClientToken), std::string::npos);
  }
  ASSERT_EQ(nonces.size(), 2u);
  EXPECT_NE(nonces[0], nonces[1]) << "nonces come from the system's random source";
}

TEST(WebApiConnection, ReplyDecodingRefusesDamagedBodies) {
  const std::string nonce = "0123456789abcdef";
  std::string huge;
  snappy::Compress("x", 1, &huge);
  huge[0] = '\xff';  // the length varint now claims far more than 16 MiB
  huge.insert(1, "\xff\xff\x7f");
  const struct {
    const char* name;
    std::string body;
    bool ok;
    std::string plain;
  } cases[] = {
      {"sealed", webapi_standin::SealReply(kClientToken, nonce, "<r>v</r>"), true, "<r>v</r>"},
      {"odd length", "ABC", false, ""},
      {"not hex", "ZZ", false, ""},
      {"not snappy",
       webapi_standin::HexUpper(
           webapi_standin::Rc4(webapi_standin::Sha1HexUpper(std::string(kClientToken) + nonce), "\x05garbage")),
       false, ""},
      {"absurd length",
       webapi_standin::HexUpper(
           webapi_standin::Rc4(webapi_standin::Sha1HexUpper(std::string(kClientToken) + nonce), huge)),
       false, ""},
      {"wrong nonce", webapi_standin::SealReply(kClientToken, "ffffffffffffffff", "<r>v</r>"), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oArray<uint8_t> body;
    body.CopyBytes(reinterpret_cast<const uint8_t*>(c.body.data()), static_cast<uint32_t>(c.body.size()));
    oArray<uint8_t> out;
    EXPECT_EQ(DecodeWebApiBody(body, kClientToken, nonce.c_str(), out), c.ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Count()), c.plain);
  }

  // Through a reply: an empty body and one log line.
  RawPeer peer([](int fd, const std::string&) {
    RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nNonce: 0011223344556677\r\nContent-Length: 4\r\n\r\nZZZZ");
  });
  Session s(kClientToken, false);
  s.connection->Release();
  s.Connect(peer.Port(), kClientToken);
  std::unique_ptr<HttpRequest> reply = s.Exchange(kHttpGet, "1.5/d");
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(reply->Succeeded());
  EXPECT_EQ(reply->GetBody().Count(), 0u);
  EXPECT_EQ(reply->GetBody().Count(), 0u);
  EXPECT_EQ(s.log.Count("could not be decoded"), 1);
}

TEST(WebApiConnection, StatusRecoveriesAndFailedSends) {
  Session s;
  s.server->ScriptOnce("1.5/e", 411);
  s.server->ScriptOnce("1.5/unrelated", 419);
  std::unique_ptr<HttpRequest> reply = s.Exchange(kHttpGet, "1.5/e");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->GetStatusCode(), 411u);
  EXPECT_EQ(s.time.resyncs, 1);
  EXPECT_EQ(s.login.forcedLogouts, 0);
  reply = s.Exchange(kHttpGet, "1.5/unrelated");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(s.login.forcedLogouts, 1);
  EXPECT_EQ(s.log.Count("Webserver request failed: code 419"), 1);

  // A request the HTTP layer cannot start leaves one telemetry event.
  EXPECT_EQ(s.Exchange(9, "1.5/f?k=v"), nullptr);
  ASSERT_EQ(s.telemetry.events.size(), 1u);
  EXPECT_EQ(s.telemetry.events[0].first, 0xF3064B52u);
  EXPECT_EQ(s.telemetry.events[0].second, "request=" + webapi_standin::HexUpper("1.5/f?k=v"));
  EXPECT_EQ(s.log.All().find("secret"), std::string::npos) << s.log.All();
}

// --- Requests ------------------------------------------------------------------

// Drives a request to its end, stepping the fake clock past each wait.
int Drive(WebApiRequest& request) {
  int finished = 0;
  WaitUntil([&] {
    if (request.Update()) ++finished;
    if (request.State() == kWebApiWaitingToRetry) g_now += WebApiRequest::kRetryDelay + 0.1;
    return request.IsFinished();
  });
  for (int i = 0; i < 3; ++i) finished += request.Update() ? 1 : 0;
  return finished;
}

class WebApiRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { WebApiRequestBase::SetClock(&FakeNow); }
  void TearDown() override { WebApiRequestBase::SetClock(nullptr); }
};

TEST_F(WebApiRequestTest, StatusesAreFinalOrRetriedByTheRule) {
  const struct {
    int status;
    bool retry;
    uint32_t attempts;
    bool succeeded;
  } cases[] = {
      {200, true, 1, true},  {404, true, 1, false}, {410, true, 1, false}, {412, true, 1, false},
      {411, true, 3, false}, {499, true, 3, false}, {503, true, 3, false}, {503, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.retry);
    Session s;
    s.server->Script("1.5/r", ScriptedReply{c.status, c.status == 200 ? "<r/>" : "bad"});
    WebApiRequest request(s.connection, kHttpGet, "1.5/r");
    const uint32_t handle = request.Send("k=v", oArray<uint8_t>(), false, c.retry);
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(request.IsPending());
    EXPECT_EQ(Drive(request), 1) << "Update answers true once";
    EXPECT_EQ(request.Succeeded(), c.succeeded);
    EXPECT_EQ(request.GetHttpStatus(), static_cast<uint32_t>(c.status));
    const std::vector<RecordedRequest> seen = s.server->Requests();
    ASSERT_EQ(seen.size(), c.attempts);
    for (uint32_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].Header("Retry"), i == 0 ? "" : std::to_string(i));
      EXPECT_EQ(seen[i].Header("Request-Time"), seen[0].Header("Request-Time"));
      EXPECT_EQ(seen[i].fields.at("k"), "v");
    }
    if (c.status == 200) {
      EXPECT_EQ(std::string(request.GetReplyText().Text()), "<r/>");
    }
  }
}

TEST_F(WebApiRequestTest, ASecondSendClosesTheFirstAndCancelClearsAll) {
  Session s;
  s.server->Script("1.5/slow", ScriptedReply{200, "<first/>", false, 300});
  s.server->Script("1.5/fast", ScriptedReply{200, "<second/>"});
  WebApiRequest request(s.connection, kHttpGet, "1.5/slow");
  ASSERT_NE(request.Send("n=1", oArray<uint8_t>(), false, true), 0u);
  const uint32_t firstHandle = request.Handle();
  ASSERT_NE(request.Send("n=2", oArray<uint8_t>(), false, true), 0u);
  EXPECT_NE(request.Handle(), firstHandle);
  EXPECT_EQ(s.client.LiveRequests(), 1u) << "the first request was closed";
  Drive(request);
  EXPECT_TRUE(request.Succeeded());
  EXPECT_EQ(std::string(request.GetReplyText().Text()), "<first/>");
  request.Cancel();
  EXPECT_EQ(request.State(), kWebApiIdle);
  EXPECT_EQ(request.GetHttpStatus(), 0u);
  EXPECT_EQ(std::string(request.GetReplyText().Text()), "");
}

TEST_F(WebApiRequestTest, WithoutALoginNothingIsSentAndTheRequestGivesUp) {
  Session s;
  s.login.loggedIn = false;
  WebApiRequest request(s.connection, kHttpGet, "1.5/g");
  EXPECT_EQ(request.Send("", oArray<uint8_t>(), false, false), 0u);
  EXPECT_EQ(request.State(), kWebApiWaitingToRetry);
  EXPECT_EQ(Drive(request), 1);
  EXPECT_FALSE(request.Succeeded());
  EXPECT_EQ(request.GetHttpStatus(), 0u);
  EXPECT_EQ(request.Attempts(), 1u);
  EXPECT_TRUE(s.server->Requests().empty());

  // A raw request needs no login and carries no session fields.
  WebApiRequest raw(s.connection, kHttpGet, "1.5/server/time");
  EXPECT_NE(raw.Send("", oArray<uint8_t>(), true, false), 0u);
  Drive(raw);
  EXPECT_TRUE(raw.Succeeded());
  EXPECT_EQ(std::string(raw.GetReplyText().Text()), "<time><unixTimestamp>1700000000</unixTimestamp></time>");
  const std::vector<RecordedRequest> seen = s.server->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "");
  EXPECT_EQ(seen[0].Header("Accept"), "application/xml");
}

TEST_F(WebApiRequestTest, ServerFailuresAndCompletedChanges) {
  Session s;
  s.server->Script("1.5/p", ScriptedReply{502, "down"});
  s.server->Script("1.5/ok", ScriptedReply{200, "<ok/>"});
  const struct {
    uint32_t verb;
    const char* path;
    bool serverFailure;
  } cases[] = {
      {kHttpPut, "1.5/p", true},
      {kHttpGet, "1.5/p", false},
      {kHttpPut, "1.5/ok", false},
  };
  for (const auto& c : cases) {
    WebApiRequest request(s.connection, c.verb, c.path);
    request.Send("a=b", oArray<uint8_t>(), false, false);
    Drive(request);
    EXPECT_EQ(request.IsServerFailure(), c.serverFailure) << c.path;
  }
  // Status 0: no reply from a closed port.
  uint16_t port = 0;
  {
    RawPeer closed([](int, const std::string&) {});
    port = closed.Port();
  }
  Session gone(std::string(), false);
  gone.connection->Release();
  gone.Connect(port, std::string());
  for (uint32_t verb : {kHttpGet, kHttpPut}) {
    WebApiRequest request(gone.connection, verb, "1.5/x");
    request.Send("", oArray<uint8_t>(), false, false);
    Drive(request);
    EXPECT_EQ(request.GetHttpStatus(), 0u);
    EXPECT_EQ(request.IsServerFailure(), verb == kHttpPut);
  }
  // Every finished PUT of a logged-in session leaves one record.
  EXPECT_EQ(s.login.changes.size(), 2u);
  EXPECT_EQ(gone.login.changes.size(), 1u);
}

}  // namespace
}  // namespace oWeb::test
