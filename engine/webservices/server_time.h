// ServerTime: the client's two clocks. The server time is the web API
// server's clock in whole seconds since 1970 (fetched raw from
// "1.5/server/time", then advanced locally; the login waits for it and
// every request carries it). The network time is the clock of the machine
// with authority over the server admin object: time pings through the
// server admin feed a decaying linear fit of the offset, and the corrected
// time is offered to the game. GetLocalTime is the transport's time source.
//
// Update, the request and AddClockSample run on the game thread;
// GetNetworkTime and GetLocalTime may run on any thread. Server replies are
// checked: a reply without a numeric "unixTimestamp" counts as a bad sync.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/webservices/http_request.h"
#include "engine/webservices/web_api_interfaces.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/time.h"

namespace oWeb {

struct CalendarTime {
  uint16_t second, minute, hour, weekday, day, month, dayOfYear, year;
};

class INetworkTime {
 public:
  static constexpr const char* kInterfaceName = "INetworkTime";
  virtual oTime GetNetworkTime() = 0;
  virtual void FreezeNetworkTime() = 0;
  virtual void UnfreezeNetworkTime() = 0;

 protected:
  ~INetworkTime() = default;
};

class IClockSampleSink {
 public:
  static constexpr const char* kInterfaceName = "IClockSampleSink";
  // a: local send, b: remote receive, c: remote send, d: local receive.
  virtual void AddClockSample(const oTime& a, const oTime& b, const oTime& c, const oTime& d) = 0;

 protected:
  ~IClockSampleSink() = default;
};

// The server admin as the clocks see it (the session flow's service).
class IServerAdminLink {
 public:
  // False when there is no current server admin (nothing happens).
  virtual bool StartPing() = 0;
  virtual bool SetClockFit(double slope, double intercept) = 0;

 protected:
  ~IServerAdminLink() = default;
};

class ServerTime final : public IServerTime, public INetworkTime, public IClockSampleSink {
 public:
  static constexpr uint32_t kBadSyncEvent = 0xEC524D76u;

  // steadyClock: the local time runs from the performance counter (else the
  // system clock).
  explicit ServerTime(bool steadyClock = false);
  ~ServerTime();

  // The neighbours (any may be null; the login gives the connection).
  void SetLogin(IWebApiLogin* login) { login_ = login; }
  void SetTelemetry(ITelemetry* telemetry) { telemetry_ = telemetry; }
  void SetServerAdmin(IServerAdminLink* admin) { admin_ = admin; }

  // Once a frame.
  void Update(float dt);
  // Closes the request, lets the connection go, clears the sync.
  void Deactivate();

  bool IsSynchronised() const override { return synchronised_; }
  uint64_t GetServerTime() override { return seconds_; }
  void RequestResync() override;
  static CalendarTime ToCalendar(uint64_t unixSeconds);

  oTime GetNetworkTime() override;
  void FreezeNetworkTime() override;
  void UnfreezeNetworkTime() override { frozen_ = false; }
  void AddClockSample(const oTime& a, const oTime& b, const oTime& c, const oTime& d) override;

  oTime GetLocalTime() const;
  // 9999-12-31 23:59:59 UTC in seconds since 1970: the latest server time
  // taken.
  static constexpr uint64_t kLatestServerTime = 253402300799ull;
  // The time text of a reply; false (with a log line for a time past
  // kLatestServerTime) when it holds no unsigned number of seconds a clock
  // can show.
  static bool ParseServerTime(const oStringA& text, uint64_t& seconds);
  void SetServerTime(uint64_t seconds);

  float ProbeTimer() const { return probeTimer_; }
  float RetryTimer() const { return retryTimer_; }
  double Slope() const { return slope_; }
  double Intercept() const { return intercept_; }
  double SampleWeight() const { return n_; }
  // The monotonic microseconds the server clock advances by (tests set
  // their own).
  using MicrosecondClock = int64_t (*)();
  void SetMicrosecondClock(MicrosecondClock clock) { micros_ = clock; }

 private:
  void PollServerTime(float dt);
  void SendServerTimeRequest();
  void AdvanceServerClock();
  void ReleaseConnection();

  IWebApiLogin* login_ = nullptr;
  ITelemetry* telemetry_ = nullptr;
  IServerAdminLink* admin_ = nullptr;
  bool steadyClock_;
  uint64_t seconds_;
  float fraction_ = 0.0f;
  bool synchronised_ = false;
  int64_t lastAdvance_;
  float probeTimer_ = 0.0f;
  oSpinLock fitLock_;
  oTime startTime_;
  int64_t startCounter_;
  oTime base_;
  double sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0, n_ = 0;
  double slope_ = 0, intercept_ = 0;
  WebApiConnection* connection_ = nullptr;
  uint32_t handle_ = 0;
  float retryTimer_ = 0.0f;
  bool frozen_ = false;
  oTime frozenTime_;
  MicrosecondClock micros_;
};

}  // namespace oWeb
