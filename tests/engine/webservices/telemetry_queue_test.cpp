// The telemetry queue: the cap and its "ItemsDiscarded", names of coded
// events, posting to the stand-in one at a time while logged in, the pause
// after a failed post, and the cache file (round trip, damaged lines, the
// read limit).
#include "engine/webservices/telemetry_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "engine/webservices/http_client.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

std::string TempPath() {
  char path[] = "/tmp/telemetry_cache_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  std::remove(path);
  return path;
}

TEST(TelemetryQueue, PostingPastTheCapKeepsTheNewestAndCountsTheRest) {
  TelemetryQueue queue;
  FakeServerTime time;
  queue.SetServerTime(&time);
  for (uint32_t i = 0; i < 4097; ++i) queue.PostEvent("e", oStringA::FromFormat("i=%u", i));
  const std::deque<TelemetryEvent> events = queue.Events();
  ASSERT_EQ(events.size(), 2050u);
  EXPECT_STREQ(events.front().data.Text(), "i=2048");
  EXPECT_STREQ(events[2048].data.Text(), "i=4096");
  EXPECT_STREQ(events.back().name.Text(), "ItemsDiscarded");
  EXPECT_STREQ(events.back().data.Text(), "count=2048");
  EXPECT_EQ(events.back().time, time.seconds);

  queue.PostEventCode(0x5F75900Eu, oStringA());
  EXPECT_STREQ(queue.Events().back().name.Text(), "1601540110");
  queue.PostEventCode(0xEC524D76u, "type=badtimesync");
  EXPECT_STREQ(queue.Events().back().name.Text(), "3964816758");
}

struct SendFixture {
  SendFixture() {
    server = std::make_unique<webapi_standin::StandIn>(webapi_standin::StandIn::Options());
    connection = new WebApiConnection(client.Connect("127.0.0.1", server->Port(), false), &login, &time, nullptr, true,
                                      oStringA());
    connection->AddRef();
    login.connection = connection;
    queue.SetLogin(&login);
    queue.SetServerTime(&time);
  }
  ~SendFixture() { connection->Release(); }
  std::unique_ptr<webapi_standin::StandIn> server;
  HttpClient client;
  FakeLogin login;
  FakeServerTime time;
  WebApiConnection* connection = nullptr;
  TelemetryQueue queue;
};

TEST(TelemetryQueue, EventsGoOutOneAtATimeOnceLoggedIn) {
  SendFixture f;
  f.login.loggedIn = false;
  f.queue.PostEventCode(0x5F75900Eu, oStringA());
  f.time.seconds = 1700000200;
  f.queue.PostEvent("Docked", "station=Alpha&pad=3");
  for (int i = 0; i < 5; ++i) f.queue.Update(0.016f);
  EXPECT_TRUE(f.server->Requests().empty()) << "events wait for the login";
  f.login.loggedIn = true;
  WaitUntil([&] {
    f.queue.Update(0.016f);
    return f.queue.Events().empty();
  });
  const std::vector<webapi_standin::RecordedRequest> seen = f.server->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].fields.at("event"), "1601540110");
  EXPECT_EQ(seen[0].fields.at("eventTime"), "1700000123");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[1].fields.at("event"), "Docked");
  EXPECT_EQ(seen[1].fields.at("eventTime"), "1700000200");
  EXPECT_EQ(seen[1].body, "station=Alpha&pad=3");
  EXPECT_EQ(seen[1].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[1].problem, "");
  EXPECT_EQ(f.server->Events().size(), 2u);
}

TEST(TelemetryQueue, AFailedPostPausesTheQueueThenSendsTheSameEvent) {
  SendFixture f;
  f.server->Script("1.5/vantor/event", webapi_standin::ScriptedReply{404, "gone"});
  f.queue.PostEvent("Jump", "to=Sol");
  WaitUntil([&] {
    f.queue.Update(0.016f);
    return f.queue.SendTimer() > 0.0f;
  });
  EXPECT_FLOAT_EQ(f.queue.SendTimer(), 300.0f);
  ASSERT_EQ(f.server->Requests().size(), 1u) << "a 404 is not retried";
  ASSERT_EQ(f.queue.Events().size(), 1u) << "the event stays at the head";
  f.server->Script("1.5/vantor/event", webapi_standin::ScriptedReply{200, "<ok/>"});
  f.queue.Update(299.0f);
  f.queue.Update(0.5f);
  EXPECT_EQ(f.server->Requests().size(), 1u);
  f.queue.Update(1.0f);  // the pause is over
  WaitUntil([&] {
    f.queue.Update(0.016f);
    return f.queue.Events().empty();
  });
  const std::vector<webapi_standin::RecordedRequest> seen = f.server->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].fields.at("event"), "Jump");
  EXPECT_EQ(seen[1].fields.at("eventTime"), seen[0].fields.at("eventTime"));
}

TEST(TelemetryQueue, TheCacheFileRoundTripsAndDropsDamagedLines) {
  const std::string path = TempPath();
  FakeServerTime time;
  {
    TelemetryQueue queue;
    queue.SetServerTime(&time);
    queue.SetCachePath(path.c_str());
    queue.PostEvent("A", "x=1");
    time.seconds += 7;
    queue.PostEvent("B|odd", "text=line1\nline2|100%\r");
    queue.PostEvent("C", "");
    ASSERT_TRUE(queue.SaveCache());
    EXPECT_TRUE(queue.Events().empty());
  }
  {
    // Hand-made lines: five pieces, a wrong check value, a broken escape.
    std::ofstream file(path, std::ios::app);
    file << "D|a|b|5|1\n";
    file << "E|data|1700000000|12345\n";
    TelemetryEvent good{"F%zz", "", 1};
    file << TelemetryQueue::CacheLine(good).Text();
  }
  TelemetryQueue queue;
  queue.SetServerTime(&time);
  queue.SetCachePath(path.c_str());
  queue.LoadCache();
  const std::deque<TelemetryEvent> events = queue.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_STREQ(events[0].name.Text(), "A");
  EXPECT_EQ(events[0].time, 1700000123u);
  EXPECT_STREQ(events[1].name.Text(), "B|odd");
  EXPECT_STREQ(events[1].data.Text(), "text=line1\nline2|100%\r");
  EXPECT_EQ(events[1].time, 1700000130u);
  EXPECT_STREQ(events[2].name.Text(), "C");
  EXPECT_STREQ(events[3].name.Text(), "F%zz") << "a percent sign survives its own escape";
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "read once, then deleted";

  // Hostile lines: a broken escape and a check over other bytes.
  for (const char* line : {"G%7|d|1|1", "H|d|1|99999999999", "|||", ""}) {
    TelemetryEvent event;
    EXPECT_FALSE(TelemetryQueue::ParseCacheLine(line, event)) << line;
  }
}

TEST(TelemetryQueue, AtMost8192CacheLinesAreRead) {
  const std::string path = TempPath();
  {
    std::ofstream file(path);
    for (uint32_t i = 0; i < 9000; ++i) {
      file << TelemetryQueue::CacheLine(TelemetryEvent{"N", oStringA::FromFormat("i=%u", i), i}).Text();
    }
  }
  FakeServerTime time;
  TelemetryQueue queue;
  queue.SetServerTime(&time);
  queue.SetCachePath(path.c_str());
  queue.LoadCache();
  const std::deque<TelemetryEvent> events = queue.Events();
  // 8192 read, then one trim: 6144 kept and "ItemsDiscarded".
  ASSERT_EQ(events.size(), 6145u);
  EXPECT_STREQ(events.front().data.Text(), "i=2048");
  EXPECT_STREQ(events[6143].data.Text(), "i=8191");
  EXPECT_STREQ(events.back().name.Text(), "ItemsDiscarded");
}

}  // namespace
}  // namespace oWeb::test
