// Web API requests: a verb and a path fixed at construction, sent through a
// counted WebApiConnection. WebApiRequestBase makes single attempts whose
// handles the caller polls itself; WebApiRequest drives a whole exchange
// (send, wait, up to two retries 3 s after each failure, finish) from
// Update, called once a frame.
//
// Game thread only. Statuses 404, 410, 412 and the other 4xx but 411 and
// 499 are final; 5xx, 411, 499 and no reply at all are retried while the
// limit allows.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/webservices/http_connection.h"
#include "engine/webservices/web_api_connection.h"

namespace oWeb {

enum WebApiRequestState : uint32_t {
  kWebApiIdle = 0,
  kWebApiInFlight = 1,
  kWebApiWaitingToRetry = 2,
  kWebApiFinished = 3,
};

class WebApiRequestBase {
 public:
  static constexpr int64_t kTimeoutNs = 30ll * 1000000000ll;

  // Adds a reference to the connection (null: none).
  WebApiRequestBase(WebApiConnection* connection, uint32_t verb, const char* path);
  virtual ~WebApiRequestBase();
  WebApiRequestBase(const WebApiRequestBase&) = delete;
  WebApiRequestBase& operator=(const WebApiRequestBase&) = delete;

  // One attempt (retry number 0, this moment's send time); the handle on the
  // connection or 0. The caller polls and closes it.
  virtual uint32_t Send(const oStringA& query, const oArray<uint8_t>& body, bool raw, bool retry);
  // Given a reference to the new connection, which it releases.
  virtual void OnConnectionChanging(WebApiConnection* connection);
  void SetConnection(WebApiConnection* connection);

  WebApiConnection* Connection() const { return connection_; }
  uint32_t Verb() const { return verb_; }
  const oStringA& Path() const { return path_; }

  // Milliseconds of the system clock since 1601-01-01 UTC, wrapped to 32
  // bits.
  static uint32_t SystemTimeMs();
  // The monotonic clock requests wait on (seconds); tests set their own.
  using Clock = double (*)();
  static void SetClock(Clock clock);
  static double Now();

 protected:
  // One attempt; 0 without a connection or, unless raw, while the session is
  // not logged in.
  uint32_t Dispatch(const oStringA& query, const oArray<uint8_t>& body, bool raw, uint32_t sendTime,
                    uint32_t retryNumber);

  WebApiConnection* connection_ = nullptr;
  uint32_t verb_;
  oStringA path_;
};

class WebApiRequest : public WebApiRequestBase {
 public:
  static constexpr double kRetryDelay = 3.0;

  WebApiRequest(WebApiConnection* connection, uint32_t verb, const char* path);
  ~WebApiRequest() override;

  // Cancels, then sends; with retry the exchange makes up to three attempts.
  uint32_t Send(const oStringA& query, const oArray<uint8_t>& body, bool raw, bool retry) override;
  void OnConnectionChanging(WebApiConnection* connection) override;
  // Drives the exchange; true exactly once, when it finishes.
  bool Update();
  void Cancel();

  bool IsPending() const { return state_ == kWebApiInFlight || state_ == kWebApiWaitingToRetry; }
  bool IsFinished() const { return state_ == kWebApiFinished; }
  uint32_t State() const { return state_; }
  bool Succeeded() const { return reply_ != nullptr && reply_->Succeeded(); }
  uint32_t GetHttpStatus() const { return reply_ != nullptr ? reply_->GetStatusCode() : 0; }
  oStringA GetReplyText();
  // A change request (not a GET) that met no reply or a 5xx.
  bool IsServerFailure() const;
  uint32_t Attempts() const { return attempts_; }
  uint32_t Handle() const { return handle_; }

 private:
  void Finish();

  std::unique_ptr<HttpRequest> reply_;
  uint32_t handle_ = 0;
  bool raw_ = false;
  uint32_t state_ = kWebApiIdle;
  uint32_t attempts_ = 0;
  double retryTime_ = 0.0;
  uint32_t retryLimit_ = 0;
  uint32_t sendTime_ = 0;
  oStringA query_;
  oArray<uint8_t> body_;
};

}  // namespace oWeb
