// TelemetryQueue: the game's telemetry events (a name, form-style data and
// the server time of posting), queued from any thread and posted one at a
// time to "1.5/vantor/event" while the session is logged in. The queue is
// capped (past 4096 events the 2048 oldest give way to one
// "ItemsDiscarded"); a failed post pauses it for 300 s. Unsent events are
// written to the cache file at stop and read back (then deleted) at start.
//
// PostEvent and PostEventCode may run on any thread; the rest on the game
// thread. Cache lines are checked (CRC-32 under a fixed seed); names and
// data are percent-encoded there ("%", "|", CR, LF), and at most 8192 valid
// lines are read.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_api_request.h"
#include "src/core/platform/locks.h"

namespace oWeb {

struct TelemetryEvent {
  oStringA name;
  oStringA data;
  uint64_t time = 0;
};

class TelemetryQueue final : public ITelemetry {
 public:
  static constexpr uint32_t kMaxEvents = 4096;
  static constexpr uint32_t kTrimCount = 2048;
  static constexpr uint32_t kMaxCacheLines = 8192;
  static constexpr uint32_t kCacheSeed = 0x7E1E3E7Bu;
  static constexpr float kPause = 300.0f;

  TelemetryQueue();
  ~TelemetryQueue();

  void SetLogin(IWebApiLogin* login) { login_ = login; }
  void SetServerTime(IServerTime* serverTime) { serverTime_ = serverTime; }
  // The cache file's platform path.
  void SetCachePath(const oStringA& path) { cachePath_ = path; }

  void PostEvent(const oStringA& name, const oStringA& data) override;
  void PostEventCode(uint32_t code, const oStringA& data) override;

  // Start: reads the cache back (then deletes it). Stop: writes the queue
  // into it; false (queue kept) when the file cannot be written.
  void LoadCache();
  bool SaveCache();
  // Once a frame.
  void Update(float dt);

  std::deque<TelemetryEvent> Events();
  float SendTimer() const { return sendTimer_; }

  // A cache line of an event and back; false for a line that does not check.
  static oStringA CacheLine(const TelemetryEvent& event);
  static bool ParseCacheLine(const oStringA& line, TelemetryEvent& event);

 private:
  void TrimQueue();
  void SendNextEvent();
  uint64_t Now();

  IWebApiLogin* login_ = nullptr;
  IServerTime* serverTime_ = nullptr;
  oStringA cachePath_;
  oCriticalSection lock_;
  std::deque<TelemetryEvent> queue_;
  WebApiRequest request_;
  float sendTimer_ = 0.0f;
};

}  // namespace oWeb
