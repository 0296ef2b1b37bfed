// The HTTP client against a raw TCP peer: reply shapes and their states and
// texts, polling, fire-and-forget, closing, time-outs and refused
// connections; and the path encoding.
#include "engine/webservices/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/webservices/web_log.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

constexpr int64_t kSeconds = 1000000000;
constexpr const char* kSendFailure = "Error during WinHttpSendRequest() - server refused connection?";
constexpr const char* kReceiveFailure =
    "Error during WinHttpReceiveResponse() - lost network connection, or timed out waiting for server?";

// Polls until the request is handed over; the deadline only guards a hang.
std::unique_ptr<HttpRequest> WaitFor(HttpConnection& connection, uint32_t handle) {
  std::unique_ptr<HttpRequest> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!connection.PollRequest(handle, out)) {
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The web log's lines (any thread writes them).
class KeptLines final : public IWebLogSink {
 public:
  KeptLines() { SetWebLogSink(this); }
  ~KeptLines() { SetWebLogSink(nullptr); }
  void Line(uint32_t, const oStringA& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(text.Text());
  }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string All() {
    std::lock_guard<std::mutex> guard(lock_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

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
    uint32_t status;
    const char* failure;  // null: none
    std::string body;
  };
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
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", true, false, 200, "Wrong amount of data",
       "abcd"},
      {"announced too large", "HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\n\r\nabc", true, false, 200,
       "Too much data", ""},
      {"garbage", "this is no reply at all\r\n\r\n", true, false, 0, kReceiveFailure, ""},
      {"closed without a reply", "", true, false, 0, kReceiveFailure, ""},
  };
  HttpClient client;
  ASSERT_TRUE(client.IsReady());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
    // A failed transfer keeps what arrived, not a buffer of the announced
    // length.
    EXPECT_EQ(BodyText(*reply), c.body);
    if (std::string(c.name) == "known length") {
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
    for (int i = 0; i < 17; ++i) RawPeer::SendText(fd, block);
  });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  uint32_t handle = 0;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "big", oArray<uint8_t>(), HttpHeaders(), 10 * kSeconds));
  std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
  ASSERT_NE(reply, nullptr);
  EXPECT_FALSE(reply->Succeeded());
  EXPECT_STREQ(reply->GetFailureText(), "Too much data");
}

TEST(HttpClient, RequestsCarryVerbPathHeadersAndBody) {
  RawPeer peer(
      [](int fd, const std::string&) { RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  oArray<uint8_t> body;
  body.CopyBytes(reinterpret_cast<const uint8_t*>("a=1&b=2"), 7);
  HttpHeaders headers = {{"Request-Time", "1234"}, {"Retry", "2"}};
  uint32_t handle = 0;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpPut, "1.5/x y?q=#1", body, headers, 10 * kSeconds));
  ASSERT_NE(WaitFor(*connection, handle), nullptr);
  const std::vector<std::string> seen = peer.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const std::string& request = seen[0];
  EXPECT_EQ(request.rfind("PUT /1.5/x%20y?q=%231 HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Corvane HTTP Client\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nRequest-Time: 1234\r\nRetry: 2\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("Expect:"), std::string::npos) << request;
  EXPECT_EQ(request.substr(request.size() - 7), "a=1&b=2");
}

TEST(HttpClient, PollingFireAndForgetAndClosing) {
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
  EXPECT_FALSE(connection->PollRequest(handle, out)) << "still in flight";
  EXPECT_EQ(out, nullptr);
  release = true;
  std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(reply->Succeeded());

  // Without a handle the request goes away by itself.
  ASSERT_TRUE(connection->SendRequest(nullptr, kHttpPost, "fire", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  EXPECT_TRUE(WaitUntil([&] { return client.LiveRequests() == 0 && client.LiveTransfers() == 0; }));
  EXPECT_EQ(peer.Requests().size(), 2u);

  // A closed request leaves at once; its transfer is let go.
  release = false;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "closed", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  connection->CloseRequest(handle);
  EXPECT_EQ(client.LiveRequests(), 0u);
  EXPECT_FALSE(connection->PollRequest(handle, out));
  EXPECT_TRUE(WaitUntil([&] { return client.LiveTransfers() == 0; }));
  connection->CloseRequest(handle);  // unknown now: ignored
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
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "x", oArray<uint8_t>(), HttpHeaders(), 30 * kSeconds));
  }
  connection.reset();
  EXPECT_EQ(client.LiveRequests(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return client.LiveTransfers() == 0; }));
  release = true;
}

TEST(HttpClient, StallsTimeOutSlowDripsDoNotAndRefusedConnectionsFail) {
  HttpClient client;
  {
    SCOPED_TRACE("stall after the request");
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
      RawPeer closed([](int, const std::string&) {});
      port = closed.Port();
    }
    std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", port, false));
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "refused", oArray<uint8_t>(), HttpHeaders(), kSeconds));
    std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetStatusCode(), 0u);
    EXPECT_STREQ(reply->GetFailureText(), kSendFailure);
  }
}

// A reply whose first header line continues a header before it (a folded
// line, here after a status line curl does not take) must find nothing of
// the reply before: every request has an easy handle of its own. With a
// reset handle kept from the first request, libcurl 7.88 writes through a
// pointer to the first reply's freed last header (AddressSanitizer: a
// use after free).
TEST(HttpClient, AFoldedHeaderLineFindsNothingOfTheReplyBefore) {
  std::atomic<int> served{0};
  RawPeer peer([&](int fd, const std::string&) {
    if (served++ == 0) {
      RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\nok");
    } else {
      RawPeer::SendText(fd, std::string("HTTP/1.1 200.1 200 O\xff\xff\xff\xff:  2\r\n O.3 :  0\r\n\t\n"));
    }
  });
  HttpClient client;
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  for (int i = 0; i < 2; ++i) {
    uint32_t handle = 0;
    ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "x", oArray<uint8_t>(), HttpHeaders(), 10 * kSeconds));
    std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Succeeded(), i == 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return client.LiveTransfers() == 0; }));
}

// A server that keeps a request going with a few bytes a second (never slow
// enough for the stall time-out) meets the request's total deadline.
TEST(HttpClient, ADripFeedingServerMeetsTheTotalDeadline) {
  KeptLines log;
  RawPeer peer([&](int fd, const std::string&) {
    RawPeer::SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n");
    // Four bytes a second, one at a time, for as long as the client reads.
    while (!peer.Stopping()) {
      if (send(fd, "d", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  HttpClient client(oStringA(), 2);
  std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", peer.Port(), false));
  uint32_t handle = 0;
  ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "drip", oArray<uint8_t>(), HttpHeaders(), 10 * kSeconds));
  std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
  ASSERT_NE(reply, nullptr);
  EXPECT_FALSE(reply->Succeeded());
  EXPECT_EQ(reply->GetStatusCode(), 200u);
  EXPECT_STREQ(reply->GetFailureText(), kReceiveFailure) << "failed like a time-out";
  const std::string body = BodyText(*reply);
  EXPECT_LT(body.size(), 400u);
  EXPECT_EQ(body, std::string(body.size(), 'd')) << "what arrived, no zeros";
  EXPECT_EQ(log.Count("Request to 127.0.0.1:" + std::to_string(peer.Port()) + " failed: Operation timed out"), 1);
}

// TLS is always verified: only a valid certificate for the address, from an
// authority the client trusts, gets a reply.
TEST(HttpClient, TlsAnswersOnlyWithAVerifiedCertificate) {
  const struct {
    const char* name;
    webapi_standin::CertKind kind;
    bool trusted;
    bool succeeded;
    const char* reason;  // curl's words for it
  } cases[] = {
      {"valid", webapi_standin::CertKind::Valid, true, true, ""},
      {"untrusted", webapi_standin::CertKind::Valid, false, false, "self-signed certificate"},
      {"expired", webapi_standin::CertKind::Expired, true, false, "certificate has expired"},
      {"wrong name", webapi_standin::CertKind::WrongName, true, false, "subject name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeptLines log;
    webapi_standin::StandIn::Options options;
    options.https = true;
    options.cert = c.kind;
    auto server = std::make_unique<webapi_standin::StandIn>(options);
    char caPath[] = "/tmp/webapi_ca_XXXXXX";
    const int fd = mkstemp(caPath);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(caPath) << server->CertificatePem();
    {
      HttpClient client(c.trusted ? oStringA(caPath) : oStringA());
      std::unique_ptr<HttpConnection> connection(client.Connect("127.0.0.1", server->Port(), true));
      uint32_t handle = 0;
      ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "1.5/server/time", oArray<uint8_t>(),
                                          HttpHeaders{{"Request-Time", "1"}}, 10 * kSeconds));
      std::unique_ptr<HttpRequest> reply = WaitFor(*connection, handle);
      ASSERT_NE(reply, nullptr);
      EXPECT_EQ(reply->Succeeded(), c.succeeded);
      if (!c.succeeded) {
        EXPECT_EQ(reply->GetStatusCode(), 0u);
        EXPECT_STREQ(reply->GetFailureText(), kSendFailure);
        // The callers' text is the same for every kind; the log says which,
        // once however often the request is tried.
        ASSERT_TRUE(connection->SendRequest(&handle, kHttpGet, "1.5/server/time", oArray<uint8_t>(),
                                            HttpHeaders{{"Request-Time", "1"}}, 10 * kSeconds));
        ASSERT_NE(WaitFor(*connection, handle), nullptr);
        const std::string prefix = "Request to 127.0.0.1:" + std::to_string(server->Port()) + " failed: ";
        EXPECT_EQ(log.Count(prefix), 1) << log.All();
        EXPECT_EQ(log.Count(c.reason), 1) << log.All();
      } else {
        EXPECT_EQ(log.Count("failed"), 0) << log.All();
      }
    }
    std::remove(caPath);
  }
}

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
