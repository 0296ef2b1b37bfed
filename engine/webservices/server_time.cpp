#include "engine/webservices/server_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_log.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/xml/xml_document.h"

namespace oWeb {

namespace {

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double NanosecondsOf(const oTime& t) {
  return static_cast<double>(t.seconds) * 1e9 + static_cast<double>(t.nanoseconds);
}

}  // namespace

ServerTime::ServerTime(bool steadyClock)
    : steadyClock_(steadyClock),
      seconds_(static_cast<uint64_t>(std::time(nullptr))),
      startTime_(false),
      startCounter_(GetPerformanceCounter()),
      micros_(&SteadyMicroseconds) {
  lastAdvance_ = micros_();
}

ServerTime::~ServerTime() { Deactivate(); }

void ServerTime::ReleaseConnection() {
  if (connection_ == nullptr) return;
  if (handle_ != 0) connection_->Inner().CloseRequest(handle_);
  handle_ = 0;
  connection_->Release();
  connection_ = nullptr;
}

void ServerTime::Deactivate() {
  ReleaseConnection();
  synchronised_ = false;
}

oTime ServerTime::GetLocalTime() const {
  if (!steadyClock_) return oTime(false);
  const long double elapsed = TicksToSeconds(GetPerformanceCounter() - startCounter_);
  return startTime_ + static_cast<int64_t>(elapsed * 1e9L);
}

void ServerTime::RequestResync() {
  synchronised_ = false;
  if (handle_ == 0) SendServerTimeRequest();
}

void ServerTime::SetServerTime(uint64_t seconds) {
  seconds_ = seconds;
  fraction_ = 0.0f;
  lastAdvance_ = micros_();
}

void ServerTime::AdvanceServerClock() {
  const int64_t now = micros_();
  if (lastAdvance_ > now) lastAdvance_ = now;
  fraction_ += static_cast<float>(static_cast<double>(now - lastAdvance_) * 1e-6);
  const float whole = std::floor(fraction_);
  seconds_ += static_cast<uint64_t>(whole);
  fraction_ -= whole;
  lastAdvance_ = now;
}

bool ServerTime::ParseServerTime(const oStringA& text, uint64_t& seconds) {
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return false;
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  XmlElement* stamp = root->FindChild("unixTimestamp");
  if (stamp == nullptr) return false;
  const oStringA value = XmlElementRef(stamp).GetText(oStringA());
  // A number or nothing: text that is no unsigned number is a bad sync, not
  // the start of 1970.
  if (value.IsEmpty() || value.Length() > 20) return false;
  uint64_t parsed = 0;
  for (int32_t i = 0; i < value.Length(); ++i) {
    const char c = value[static_cast<uint32_t>(i)];
    if (c < '0' || c > '9') return false;
    const uint64_t next = parsed * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != parsed) return false;
    parsed = next;
  }
  // Seconds since 1970 that no clock shows (past the end of the year 9999,
  // up to 2^64 - 1) would overflow every time made from them.
  if (parsed > kLatestServerTime) {
    WebLog(0, oStringA::FromFormat("Server time %llu refused: past %llu (the end of 9999)",
                                   static_cast<unsigned long long>(parsed),
                                   static_cast<unsigned long long>(kLatestServerTime)));
    return false;
  }
  seconds = parsed;
  return true;
}

void ServerTime::SendServerTimeRequest() {
  // The login's current connection (it changes with every new session).
  WebApiConnection* current = login_ != nullptr ? login_->GetConnection() : nullptr;
  ReleaseConnection();
  connection_ = current;
  if (connection_ == nullptr) {
    retryTimer_ = 1.0f;
    return;
  }
  HttpHeaders headers{{"Accept", "application/xml"}};
  connection_->Inner().SendRequest(&handle_, kHttpGet, "1.5/server/time", oArray<uint8_t>(), headers,
                                   60ll * 1000000000ll);
  if (handle_ == 0) retryTimer_ = 1.0f;
}

void ServerTime::PollServerTime(float dt) {
  if (handle_ == 0) {
    if (retryTimer_ <= 0.0f) {
      SendServerTimeRequest();
    } else {
      retryTimer_ -= dt;
    }
    return;
  }
  std::unique_ptr<HttpRequest> reply;
  if (!connection_->Inner().PollRequest(handle_, reply)) return;
  handle_ = 0;
  uint64_t seconds = 0;
  oStringA text;
  const oArray<uint8_t>& body = reply->GetBody();
  text.AppendChars(reinterpret_cast<const char*>(body.Data()), body.Count());
  if (reply->Succeeded() && ParseServerTime(text, seconds)) {
    SetServerTime(seconds);
    synchronised_ = true;
    return;
  }
  if (telemetry_ != nullptr) {
    telemetry_->PostEventCode(kBadSyncEvent, reply->Succeeded() ? "type=badtimesync" : "type=notimesync");
  }
  retryTimer_ = 10.0f;
}

void ServerTime::Update(float dt) {
  if (!synchronised_) PollServerTime(dt);
  AdvanceServerClock();
  if (admin_ != nullptr) {
    probeTimer_ -= dt;
    if (probeTimer_ <= 0.0f) {
      admin_->StartPing();
      oScopedLock<oSpinLock> guard(fitLock_);
      probeTimer_ = n_ < 8.9 ? 0.5f : n_ < 9.86 ? 2.0f : n_ < 9.984 ? 5.0f : 29.0f;
    }
  }
}

void ServerTime::AddClockSample(const oTime& a, const oTime& b, const oTime& c, const oTime& d) {
  const oTime local = (a + d) / 2;
  const oTime remote = (b + c) / 2;
  bool passOn = false;
  double slope = 0.0;
  double intercept = 0.0;
  {
    oScopedLock<oSpinLock> guard(fitLock_);
    if (base_.seconds == 0 && base_.nanoseconds == 0) base_ = remote;
    const double y = NanosecondsOf(remote - local);
    const double x = NanosecondsOf(remote - base_);
    sx_ = sx_ * 0.9 + x;
    sy_ = sy_ * 0.9 + y;
    sxx_ = sxx_ * 0.9 + x * x;
    sxy_ = sxy_ * 0.9 + x * y;
    n_ = n_ * 0.9 + 1.0;
    if (n_ > 1.0) {
      const double spread = sxx_ - sx_ * sx_ / n_;
      // All samples at one x: no slope can be fitted yet.
      slope_ = spread != 0.0 ? (sxy_ - sx_ * sy_ / n_) / spread : 0.0;
      intercept_ = sy_ / n_ - slope_ * sx_ / n_;
    }
    if (n_ > 6.86) {
      if (std::fabs(slope_) > 0.03 && probeTimer_ > 2.0f) probeTimer_ = 2.0f;
      passOn = true;
      slope = slope_;
      intercept = intercept_;
    }
  }
  if (passOn && admin_ != nullptr) admin_->SetClockFit(slope, intercept);
}

oTime ServerTime::GetNetworkTime() {
  if (frozen_) return frozenTime_;
  oScopedLock<oSpinLock> guard(fitLock_);
  const oTime t = GetLocalTime();
  const double drift = slope_ * NanosecondsOf(t - base_);
  return t + static_cast<int64_t>(std::llround(drift + intercept_));
}

void ServerTime::FreezeNetworkTime() {
  if (frozen_) return;
  frozenTime_ = GetNetworkTime();
  frozen_ = true;
}

CalendarTime ServerTime::ToCalendar(uint64_t unixSeconds) {
  static const uint16_t kCumulative[2][13] = {
      {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
      {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
  };
  const uint64_t total = unixSeconds + 11644473600ull;
  CalendarTime out{};
  uint64_t days = total / 86400;
  const uint64_t rest = total % 86400;
  out.second = static_cast<uint16_t>(rest % 60);
  out.minute = static_cast<uint16_t>(rest / 60 % 60);
  out.hour = static_cast<uint16_t>(rest / 3600);
  out.weekday = static_cast<uint16_t>((days + 1) % 7);
  uint64_t year = 1601 + 400 * (days / 146097);
  days %= 146097;
  uint64_t centuries = days / 36524;
  if (centuries > 3) centuries = 3;
  days -= centuries * 36524;
  year += 100 * centuries;
  const uint64_t cycles = std::min<uint64_t>(days / 1461, 24);
  days -= cycles * 1461;
  year += 4 * cycles;
  const uint64_t years = std::min<uint64_t>(days / 365, 3);
  days -= years * 365;
  year += years;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  out.dayOfYear = static_cast<uint16_t>(days);
  uint16_t month = 0;
  while (month < 11 && days >= kCumulative[leap][month + 1]) ++month;
  out.month = month;
  out.day = static_cast<uint16_t>(days - kCumulative[leap][month]);
  out.year = static_cast<uint16_t>(year);
  return out;
}

}  // namespace oWeb
