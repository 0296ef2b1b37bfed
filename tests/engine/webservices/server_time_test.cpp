// The server time: the calendar split, the sync against the stand-in (good,
// bad and failed replies), the local advance with carried fractions, the
// decaying clock fit with its thresholds, and freezing.
#include "engine/webservices/server_time.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/webservices/http_client.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

int64_t g_micros = 0;
int64_t FakeMicros() { return g_micros; }

TEST(ServerTime, ToCalendarSplitsSecondsByTheGregorianRules) {
  const struct {
    uint64_t seconds;
    CalendarTime want;  // second, minute, hour, weekday, day, month, dayOfYear, year
  } cases[] = {
      {0, {0, 0, 0, 4, 0, 0, 0, 1970}},
      {951782400, {0, 0, 0, 2, 28, 1, 59, 2000}},
      {1700000000, {20, 13, 22, 2, 13, 10, 317, 2023}},
      {4102444799, {59, 59, 23, 4, 30, 11, 364, 2099}},
      {253402300799, {59, 59, 23, 5, 30, 11, 364, 9999}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const CalendarTime got = ServerTime::ToCalendar(c.seconds);
    EXPECT_EQ(got.second, c.want.second);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.weekday, c.want.weekday);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.dayOfYear, c.want.dayOfYear);
    EXPECT_EQ(got.year, c.want.year);
  }
}

TEST(ServerTime, ParseServerTimeTakesOnlyANumber) {
  const struct {
    const char* text;
    bool ok;
    uint64_t seconds;
  } cases[] = {
      {"<time><unixTimestamp>1700000000</unixTimestamp></time>", true, 1700000000},
      {"<time><unixTimestamp>0</unixTimestamp></time>", true, 0},
      {"<time><unixTimestamp>soon</unixTimestamp></time>", false, 0},
      {"<time><unixTimestamp></unixTimestamp></time>", false, 0},
      {"<time><unixTimestamp>99999999999999999999999</unixTimestamp></time>", false, 0},
      {"<time><other>5</other></time>", false, 0},
      {"not xml", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t seconds = 12345;
    EXPECT_EQ(ServerTime::ParseServerTime(c.text, seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.ok ? c.seconds : 12345u) << c.text;
  }
}

struct TimeFixture {
  explicit TimeFixture(const std::string& timestamp) {
    server = std::make_unique<webapi_standin::StandIn>(webapi_standin::StandIn::Options());
    server->SetServerTime(timestamp);
    connection = new WebApiConnection(client.Connect("127.0.0.1", server->Port(), false), &login, nullptr, nullptr,
                                      true, oStringA());
    connection->AddRef();
    time.SetLogin(&login);
    time.SetTelemetry(&telemetry);
    time.SetMicrosecondClock(&FakeMicros);
  }
  ~TimeFixture() {
    time.Deactivate();
    connection->Release();
  }
  // Updates until the request is answered (or the retry timer is set).
  void Sync() {
    login.connection = connection;
    time.Update(0.0f);
    WaitUntil([&] {
      time.Update(0.0f);
      return time.IsSynchronised() || time.RetryTimer() > 0.0f;
    });
  }
  std::unique_ptr<webapi_standin::StandIn> server;
  HttpClient client;
  FakeLogin login;
  FakeTelemetry telemetry;
  WebApiConnection* connection = nullptr;
  ServerTime time;
};

TEST(ServerTime, SyncsFromTheRawTimeRequestAndReportsBadReplies) {
  {
    TimeFixture f("1700000000");
    const uint64_t local = f.time.GetServerTime();
    EXPECT_NEAR(static_cast<double>(local), static_cast<double>(std::time(nullptr)), 5.0) << "the local clock first";
    // No connection yet: a new try every second.
    f.time.Update(0.0f);
    EXPECT_FLOAT_EQ(f.time.RetryTimer(), 1.0f);
    f.time.Update(1.5f);
    f.Sync();
    ASSERT_TRUE(f.time.IsSynchronised());
    EXPECT_EQ(f.time.GetServerTime(), 1700000000u);
    const std::vector<webapi_standin::RecordedRequest> seen = f.server->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "") << "no session fields";
    EXPECT_EQ(seen[0].Header("Accept"), "application/xml");
    // A resync asks again at once.
    f.server->SetServerTime("1700000500");
    f.time.RequestResync();
    EXPECT_FALSE(f.time.IsSynchronised());
    f.Sync();
    EXPECT_EQ(f.time.GetServerTime(), 1700000500u);
  }
  const struct {
    const char* timestamp;
    int status;
    const char* event;
  } failures[] = {
      {"not-a-number", 200, "type=badtimesync"},
      {"", 200, "type=badtimesync"},
      {"1", 500, "type=notimesync"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.event);
    TimeFixture f(c.timestamp);
    if (c.status != 200) f.server->Script("1.5/server/time", webapi_standin::ScriptedReply{c.status, "down"});
    const uint64_t before = f.time.GetServerTime();
    f.Sync();
    EXPECT_FALSE(f.time.IsSynchronised());
    EXPECT_EQ(f.time.GetServerTime(), before) << "the clock keeps its value";
    EXPECT_FLOAT_EQ(f.time.RetryTimer(), 10.0f);
    ASSERT_EQ(f.telemetry.events.size(), 1u);
    EXPECT_EQ(f.telemetry.events[0].first, 0xEC524D76u);
    EXPECT_EQ(f.telemetry.events[0].second, c.event);
  }
}

TEST(ServerTime, TheServerClockAdvancesByWholeElapsedSeconds) {
  ServerTime time;
  time.SetMicrosecondClock(&FakeMicros);
  g_micros = 5000000;
  time.SetServerTime(100);
  const struct {
    int64_t step;
    uint64_t seconds;
  } steps[] = {{2500000, 102}, {600000, 103}, {400000, 103}, {500000, 104}, {-1000000, 104}, {1000000, 105}};
  for (const auto& s : steps) {
    g_micros += s.step;
    time.Update(0.0f);
    EXPECT_EQ(time.GetServerTime(), s.seconds) << s.step;
  }
}

class RecordingAdmin final : public IServerAdminLink {
 public:
  bool StartPing() override {
    ++pings;
    return true;
  }
  bool SetClockFit(double s, double i) override {
    ++fits;
    slope = s;
    intercept = i;
    return true;
  }
  int pings = 0;
  int fits = 0;
  double slope = 0;
  double intercept = 0;
};

TEST(ServerTime, TheClockFitDecaysAndSetsThePingInterval) {
  ServerTime time(true);
  RecordingAdmin admin;
  time.SetServerAdmin(&admin);
  // The remote clock runs 0.1 % fast and 2 s ahead.
  auto sample = [&](int k) {
    const oTime local(1000 + k, 0);
    const int64_t remoteNs = static_cast<int64_t>((1000.0 + k) * 1.001e9) + 2000000000ll;
    const oTime remote(remoteNs / 1000000000, remoteNs % 1000000000);
    time.AddClockSample(local, remote, remote, local);
  };
  const struct {
    int samples;
    bool fitted;
    float interval;
  } marks[] = {{1, false, 0.5f}, {10, false, 0.5f}, {11, true, 0.5f}, {20, true, 0.5f}, {21, true, 2.0f},
               {40, true, 2.0f}, {41, true, 5.0f},  {61, true, 5.0f}, {62, true, 29.0f}};
  int given = 0;
  for (const auto& m : marks) {
    SCOPED_TRACE(m.samples);
    while (given < m.samples) sample(given++);
    EXPECT_EQ(admin.fits > 0, m.fitted);
    time.Update(100.0f);  // the probe timer runs out: a ping, then the interval
    EXPECT_FLOAT_EQ(time.ProbeTimer(), m.interval);
  }
  // The offset against the remote clock: d(remote - local)/d(remote).
  EXPECT_NEAR(admin.slope, 1.0 - 1.0 / 1.001, 1e-9);
  EXPECT_NEAR(time.Slope(), 1.0 - 1.0 / 1.001, 1e-9);
  EXPECT_EQ(admin.pings, 9);

  // A steep fit shortens a long interval to 2 s.
  ServerTime steep(true);
  RecordingAdmin other;
  steep.SetServerAdmin(&other);
  steep.Update(0.0f);
  for (int k = 0; k < 12; ++k) {
    const oTime local(1000 + k, 0);
    const oTime remote(1000 + 2 * k, 0);
    steep.AddClockSample(local, remote, remote, local);
  }
  EXPECT_LE(steep.ProbeTimer(), 2.0f);
}

TEST(ServerTime, NetworkTimeFollowsTheFitAndFreezesOnce) {
  ServerTime time(true);
  const oTime before = time.GetNetworkTime();
  time.FreezeNetworkTime();
  const oTime frozen = time.GetNetworkTime();
  time.FreezeNetworkTime();
  EXPECT_EQ(time.GetNetworkTime(), frozen) << "a second freeze keeps the first time";
  time.UnfreezeNetworkTime();
  EXPECT_FALSE(before > time.GetNetworkTime());
  // A constant 3 s offset with no drift.
  for (int k = 0; k < 3; ++k) {
    const oTime local(500 + 10 * k, 0);
    const oTime remote(503 + 10 * k, 0);
    time.AddClockSample(local, remote, remote, local);
  }
  const double gap = (time.GetNetworkTime() - time.GetLocalTime()).ToSeconds();
  EXPECT_NEAR(gap, 3.0, 0.01);
}

}  // namespace
}  // namespace oWeb::test
