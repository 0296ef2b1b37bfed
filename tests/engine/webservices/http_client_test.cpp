// The HTTP client against a raw TCP peer: reply shapes and their states and
// texts, polling, fire-and-forget, closing, time-outs and refused
// connections; and the path encoding.
#include "engine/webservices/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/engine/webservices/raw_peer.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

// One second in nanoseconds, the unit of the request time-outs. It is 64 bits wide because 10 *
// kSeconds is 10,000,000,000, more than 32 bits hold.
constexpr int64_t kSeconds = 1000000000;
// Expected when no HTTP exchange came about: a refused connection or a failed TLS handshake. The
// text below it is for a peer that accepted the request but gave no usable reply in time.
constexpr const char* kSendFailure = "Error during WinHttpSendRequest() - server refused connection?";
constexpr const char* kReceiveFailure =
    "Error during WinHttpReceiveResponse() - lost network connection, or timed out waiting for server?";

// Polls until the request is handed over; the deadline only guards a hang.
std::unique_ptr<HttpRequest> WaitFor(HttpConnection& connection, uint32_t handle) {
  // Filled only by the poll that returns true, which also passes ownership to the caller. On a
  // time-out the result is null, so callers assert on it before use.
  std::unique_ptr<HttpRequest> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!connection.PollRequest(handle, out)) {
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

// For counts that fall on another thread some time after the call that caused it. The condition is
// evaluated anew on each turn and must be cheap and free of side effects.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Built from pointer and count, not as a C string, so zero bytes in a body would be kept.
std::string BodyText(HttpRequest& request) {
  const oArray<uint8_t>& body = request.GetBody();
  return std::string(reinterpret_cast<const char*>(body.Data()), body.Count());
}

TEST(HttpClient, ReplyShapesEndInTheirStates) {
  struct Case {
    const char* name;
    std::string reply;
    bool closeAfter;
    bool succeeded;
    // 0 when no valid status line arrived. A failure in the body keeps the status already
    // received, such as 200 for the short body.
    uint32_t status;
    const char* failure;  // null: none
    std::string body;
  };
  // Two length cases differ in when they fail. "short body" announces 10 bytes and delivers 4, so
  // the count is wrong at the end. "announced too large" delivers only 3 bytes, yet fails as too
  // much data, because 20000000 already exceeds the limit of 16 MiB (16777216).
  const Case cases[] = {
      {"empty 2xx", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", false, true, 204, nullptr, ""},
      {"4xx without body", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, false, 404,
       "Bad request or server error (no body)", ""},
      {"4xx with body", "HTTP/1.1 418 Teapot\r\nContent-Length: 5\r\n\r\nerror", false, false, 418,
       "Bad request or server error", "error"},
      {"known length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nX-Tag: seven\r\n\r\nhello world", false, true, 200,
       nullptr, "hello world"},
      {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nread to the end", true, true, 200, nullptr,
       "read to the end"},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", true, false, 200, "Wrong amount of data", ""},
      {"announced too large", "HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\n\r\nabc", true, false, 200,
       "Too much data", ""},
      {"garbage", "this is no reply at all\r\n\r\n", true, false, 0, kReceiveFailure, ""},
      {"closed without a reply", "", true, false, 0, kReceiveFailure, ""},
  };
  // One client serves all the cases, so a failed reply must not spoil the next one. It is declared
  // outside the loop and so outlives each connection made from it.
  HttpClient client;
  ASSERT_TRUE(client.IsReady());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new peer for each case, declared before the connection so that it is still there while the
    // connection is torn down.
    RawPeer peer([&](int fd, const std::string&) { RawPeer::SendText(fd, c.reply); });
    std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "a/b", oArray<uint8_t>(), HttpHeaders(), 10 * kSeconds));
    ASSERT_NE(handle, 0u);
    std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Succeeded(), c.succeeded);
    EXPECT_EQ(reply->GetStatusCode(), c.status);
    if (c.failure != nullptr) {
      ASSERT_NE(reply->GetFailureText(), nullptr);
      EXPECT_STREQ(reply->GetFailureText(), c.failure);
    } else {
      EXPECT_EQ(reply->GetFailureText(), nullptr);
    }
    // A failed reply's body is compared only where the case names one. The partial bytes of a
    // short or oversized body are left open.
    if (c.succeeded || !c.body.empty()) {
      EXPECT_EQ(BodyText(*reply), c.body);
    }
    if (std::string(c.name) == "known length") {
      // Sent as "X-Tag" and asked for as "x-tag": header names match without regard to case.
      EXPECT_STREQ(reply->QueryHeader("x-tag").Text(), "seven");
    }
    // Handed over once.
    std::unique_ptr<HttpRequest> again;
    EXPECT_FALSE(connection->PollRequest(handle, again));
  }
}

TEST(HttpClient, AnUnknownLengthBodyIsCappedAt16MiB) {
  RawPeer peer([](int fd, const std::string&) {
    RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string block(1 << 20, 'x');
    // 17 blocks of 1 MiB make 17825792 bytes, one block over the cap. With no length announced,
    // the client can only notice this by counting what arrives.
    for (int i = 0; i < 17; ++i) RawPeer::SendText(fd, block);
  });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  uint32_t handle = 0;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "big", oArray<uint8_t>(), HttpHeaders(), 10 * kSeconds));
  std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
  ASSERT_NE(reply, nullptr);
  // Going over the cap fails the request even though the status was 200; the body is not cut short
  // and passed off as complete.
  EXPECT_FALSE(reply->Succeeded());
  EXPECT_STREQ(reply->GetFailureText(), "Too much data");
}

TEST(HttpClient, RequestsCarryVerbPathHeadersAndBody) {
  RawPeer peer(
      [](int fd, const std::string&) { RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  oArray<uint8_t> body;
  // Seven bytes, without the terminating zero, which would otherwise be sent as part of the body.
  body.CopyBytes(reinterpret_cast<const uint8_t*>("a=1&b=2"), 7);
  HttpHeaders headers = {{"Request-Time", "1234"}, {"Retry", "2"}};
  uint32_t handle = 0;
  // The path is given without its leading slash and unencoded. The client adds the slash, turns
  // the space into %20 and # into %23, and leaves ? and = alone so that the query survives.
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpPut, "1.5/x y?q=#1", body, headers, 10 * kSeconds));
  // Waiting for the reply first guarantees that the peer has received the request before its list
  // is read.
  ASSERT_NE(WaitFor(*connection, handle), nullptr);
  const std::vector<std::string> seen = peer.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const std::string& request = seen[0];
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(request.rfind("PUT /1.5/x%20y?q=%231 HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Corvane HTTP Client\r\n"), std::string::npos) << request;
  // One search for both lines also checks that the custom headers are adjacent and in the order
  // given.
  EXPECT_NE(request.find("\r\nRequest-Time: 1234\r\nRetry: 2\r\n"), std::string::npos) << request;
  // With an Expect header a client may hold back the body until an interim reply comes, and this
  // peer sends none.
  EXPECT_EQ(request.find("Expect:"), std::string::npos) << request;
  EXPECT_EQ(request.substr(request.size() - 7), "a=1&b=2");
}

TEST(HttpClient, PollingFireAndForgetAndClosing) {
  // Holds every reply back until it is set. Atomic because the test sets it while the peer's
  // handler reads it on another thread.
  std::atomic<bool> release{false};
  RawPeer peer([&](int fd, const std::string&) {
    while (!release && !peer.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  uint32_t handle = 0;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "held", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  std::unique_ptr<HttpRequest> out;
  // The outcome does not depend on timing: the peer cannot have answered while `release` is false.
  // A poll that returns false leaves `out` empty.
  EXPECT_FALSE(connection->PollRequest(handle, out)) << "still in flight";
  EXPECT_EQ(out, nullptr);
  release = true;
  std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(reply->Succeeded());

  // Without a handle the request goes away by itself.
  ASSERT_TRUE(connection->SendRequest(nullptr, kHttpPost, "fire", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  // Requests and transfers are counted apart. Nobody polls for this one, so both counts have to
  // reach 0 without help.
  EXPECT_TRUE(WaitUntil([&] { return client.LiveRequests() == 0 && client.LiveTransfers() == 0; }));
  // "held" and "fire": the request without a handle really was sent, not just dropped.
  EXPECT_EQ(peer.Requests().size(), 2u);

  // A closed request leaves at once; its transfer is let go.
  release = false;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "closed", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  connection->CloseRequest(handle);
  // Checked without waiting, since closing removes the request within the call. The transfer
  // behind it may end later, hence the wait further down.
  EXPECT_EQ(client.LiveRequests(), 0u);
  EXPECT_FALSE(connection->PollRequest(handle, out));
  EXPECT_TRUE(WaitUntil([&] { return client.LiveTransfers() == 0; }));
  connection->CloseRequest(handle);  // unknown now: ignored
  // Lets the handler that is still holding "closed" leave its loop.
  release = true;
}

TEST(HttpClient, DestroyingAConnectionEndsItsRequests) {
  std::atomic<bool> release{false};
  RawPeer peer([&](int fd, const std::string&) {
    while (!release && !peer.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  for (int i = 0; i < 3; ++i) {
    // The handles are dropped on purpose: only the connection can end these requests, and the peer
    // answers none of them before it is destroyed.
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "x", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  }
  // After this the client must hold no requests at once, while the three transfers may take a
  // moment to wind down. The client has to outlive the connection for both counts to be read.
  connection.reset();
  EXPECT_EQ(client.LiveRequests(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return client.LiveTransfers() == 0; }));
  release = true;
}

TEST(HttpClient, StallsTimeOutSlowDripsDoNotAndRefusedConnectionsFail) {
  HttpClient client;
  {
    SCOPED_TRACE("stall after the request");
    // Accepts the request and then stays silent until the client hangs up, so the one-second
    // time-out is what ends the exchange.
    RawPeer peer([&](int fd, const std::string&) { peer.WaitForClose(fd); });
    std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "stall", oArray<uint8_t>(), HttpHeaders(), kSeconds));
    std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetStatusCode(), 0u);
    EXPECT_STREQ(reply->GetFailureText(), kReceiveFailure);
  }
  {
    SCOPED_TRACE("slow drip, faster than a byte a second");
    RawPeer peer([](int fd, const std::string&) {
      RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
      // Six bytes with 250 ms after each take about 1.5 s in all, against a time-out of 2 s. No
      // single gap comes near the limit.
      for (char c : std::string("drip..")) {
        RawPeer::SendText(fd, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
    std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "drip", oArray<uint8_t>(), HttpHeaders(), 2 * kSeconds));
    std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->Succeeded());
    EXPECT_EQ(BodyText(*reply), "drip..");
  }
  {
    SCOPED_TRACE("refused");
    uint16_t port = 0;
    {
      // Exists only to obtain a port number. At the end of the block the peer is gone and nothing
      // listens there, so a connection attempt is refused instead of left hanging.
      RawPeer closed([](int, const std::string&) {});
      port = closed.Port();
    }
    std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", port, false));
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "refused", oArray<uint8_t>(), HttpHeaders(), kSeconds));
    std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetStatusCode(), 0u);
    // The send text, unlike the stall above: the connection failed before any request could be
    // delivered.
    EXPECT_STREQ(reply->GetFailureText(), kSendFailure);
  }
}

// TLS is always verified: only a valid certificate for the address, from an
// authority the client trusts, gets a reply.
TEST(HttpClient, TlsAnswersOnlyWithAVerifiedCertificate) {
  // "valid" and "untrusted" use the same kind of certificate and differ only in whether the client
  // is given the authority's file. The other two trust the authority but present a certificate
  // that is out of date or made for another name, so each check is tested alone.
  const struct {
    const char* name;
    webapi_standin::CertKind kind;
    bool trusted;
    bool succeeded;
  } cases[] = {
      {"valid", webapi_standin::CertKind::Valid, true, true},
      {"untrusted", webapi_standin::CertKind::Valid, false, false},
      {"expired", webapi_standin::CertKind::Expired, true, false},
      {"wrong name", webapi_standin::CertKind::WrongName, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    webapi_standin::StandIn::Options options;
    options.https = true;
    options.cert = c.kind;
    auto server = std::make_unique<webapi_standin::StandIn>(options);
    char caPath[] = "/tmp/webapi_ca_XXXXXX";
    // mkstemp writes the chosen name over the X characters, so the path must be a writable array.
    // It also creates and opens the file; the descriptor is closed because the stream below opens
    // the path itself.
    const int fd = mkstemp(caPath);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the client is given its path.
    std::ofstream(caPath) << server->CertificatePem();
    {
      // The client lives in the inner block, so it is gone before the file it was given is
      // removed.
      HttpClient client(c.trusted ? oStringA(caPath) : oStringA());
      std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", server->Port(), true));
      uint32_t handle = 0;
      ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "1.5/server/time", oArray<uint8_t>(),
                                          HttpHeaders{{"Request-Time", "1"}}, 10 * kSeconds));
      std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
      ASSERT_NE(reply, nullptr);
      EXPECT_EQ(reply->Succeeded(), c.succeeded);
      if (!c.succeeded) {
        // A rejected certificate ends the handshake before any HTTP is spoken, so there is no
        // status and the failure reads like a refused connection.
        EXPECT_EQ(reply->GetStatusCode(), 0u);
        EXPECT_STREQ(reply->GetFailureText(), kSendFailure);
      }
    }
    std::remove(caPath);
  }
}

// The percent sign is escaped like any other character, so a path must not be encoded beforehand:
// "a%20b" would become "a%2520b". Escaping goes byte by byte with lower-case digits, which turns a
// two-byte UTF-8 letter into "%c3%a9". Of the reserved characters # is the exception that gets
// escaped, as it would otherwise start a fragment.
TEST(HttpClient, UrlEncodePathKeepsReservedCharactersAndEscapesTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b%/c", "a%20b%25/c"},
      {"1.5/vantor/user?x=1&y=a:b", "1.5/vantor/user?x=1&y=a:b"},
      {"[]@!$&'()*+,;=-._~", "[]@!$&'()*+,;=-._~"},
      {"frag#ment", "frag%23ment"},
      {"\xc3\xa9\n\"<>", "%c3%a9%0a%22%3c%3e"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(UrlEncodePath(c.in).Text(), c.out) << c.in;
}

}  // namespace
}  // namespace oWeb::test
