#include "engine/webservices/web_api_request.h"

#include <atomic>
#include <chrono>

#include "src/core/text/checksum.h"

namespace oWeb {

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<WebApiRequestBase::Clock> g_clock{&SteadySeconds};

}  // namespace

void WebApiRequestBase::SetClock(Clock clock) { g_clock.store(clock != nullptr ? clock : &SteadySeconds); }

double WebApiRequestBase::Now() { return g_clock.load()(); }

uint32_t WebApiRequestBase::SystemTimeMs() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  const uint64_t seconds = static_cast<uint64_t>(ns / 1000000000) + 11644473600ull;
  const uint64_t ms = seconds * 1000 + static_cast<uint64_t>(ns % 1000000000) / 1000000;
  return static_cast<uint32_t>(ms);
}

WebApiRequestBase::WebApiRequestBase(WebApiConnection* connection, uint32_t verb, const char* path)
    : connection_(connection), verb_(verb), path_(path) {
  if (connection_ != nullptr) connection_->AddRef();
}

WebApiRequestBase::~WebApiRequestBase() {
  if (connection_ != nullptr) connection_->Release();
}

uint32_t WebApiRequestBase::Send(const oStringA& query, const oArray<uint8_t>& body, bool raw, bool) {
  return Dispatch(query, body, raw, SystemTimeMs(), 0);
}

void WebApiRequestBase::OnConnectionChanging(WebApiConnection* connection) {
  if (connection != nullptr) connection->Release();
}

void WebApiRequestBase::SetConnection(WebApiConnection* connection) {
  if (connection != nullptr) connection->AddRef();
  OnConnectionChanging(connection);
  if (connection != connection_) {
    if (connection != nullptr) connection->AddRef();
    WebApiConnection* old = connection_;
    connection_ = connection;
    if (old != nullptr) old->Release();
  }
}

uint32_t WebApiRequestBase::Dispatch(const oStringA& query, const oArray<uint8_t>& body, bool raw, uint32_t sendTime,
                                     uint32_t retryNumber) {
  if (connection_ == nullptr) return 0;
  HttpHeaders headers;
  headers.push_back({"Request-Time", oStringA::FromFormat("%u", sendTime)});
  if (!body.IsEmpty()) headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  if (retryNumber != 0) headers.push_back({"Retry", oStringA::FromFormat("%u", retryNumber)});
  oStringA fullPath = path_;
  if (!query.IsEmpty()) {
    fullPath += oStringA("?");
    fullPath += query;
  }
  uint32_t handle = 0;
  if (raw) {
    headers.push_back({"Accept", "application/xml"});
    connection_->Inner().SendRequest(&handle, verb_, fullPath, body, headers, kTimeoutNs);
    return handle;
  }
  IWebApiLogin* login = connection_->Login();
  if (login == nullptr || !login->IsLoggedIn()) return 0;
  connection_->SendRequest(&handle, verb_, fullPath, body, headers, kTimeoutNs);
  return handle;
}

// --- The retrying request -----------------------------------------------------------

WebApiRequest::WebApiRequest(WebApiConnection* connection, uint32_t verb, const char* path)
    : WebApiRequestBase(connection, verb, path) {}

WebApiRequest::~WebApiRequest() { Cancel(); }

void WebApiRequest::Cancel() {
  if (handle_ != 0 && connection_ != nullptr) {
    if (raw_) {
      connection_->Inner().CloseRequest(handle_);
    } else {
      connection_->CloseRequest(handle_);
    }
  }
  handle_ = 0;
  raw_ = false;
  state_ = kWebApiIdle;
  attempts_ = 0;
  retryTime_ = 0.0;
  sendTime_ = 0;
  query_ = oStringA();
  body_.Clear();
  reply_.reset();
}

uint32_t WebApiRequest::Send(const oStringA& query, const oArray<uint8_t>& body, bool raw, bool retry) {
  Cancel();
  sendTime_ = SystemTimeMs();
  handle_ = Dispatch(query, body, raw, sendTime_, 0);
  raw_ = raw;
  retryLimit_ = retry ? 2 : 0;
  if (handle_ != 0) {
    state_ = kWebApiInFlight;
  } else {
    state_ = kWebApiWaitingToRetry;
    if (retryLimit_ < 1) retryLimit_ = 1;
    retryTime_ = Now() + kRetryDelay;
  }
  query_ = query;
  body_.Assign(body);
  return handle_;
}

void WebApiRequest::OnConnectionChanging(WebApiConnection* connection) {
  Cancel();
  if (connection != nullptr) connection->Release();
}

void WebApiRequest::Finish() {
  state_ = kWebApiFinished;
  if (verb_ != kHttpPut || connection_ == nullptr) return;
  IWebApiLogin* login = connection_->Login();
  if (login == nullptr || !login->IsLoggedIn()) return;
  uint32_t hash = Crc32Update(path_.Text(), static_cast<size_t>(path_.Length()), 0);
  hash = Crc32Update(query_.Text(), static_cast<size_t>(query_.Length()), hash);
  hash = Crc32Update(&sendTime_, sizeof sendTime_, hash);
  login->AddCompletedChange(hash);
}

bool WebApiRequest::Update() {
  switch (state_) {
    case kWebApiInFlight: {
      if (connection_ == nullptr) {
        Finish();
        return true;
      }
      std::unique_ptr<HttpRequest> reply;
      const bool done =
          raw_ ? connection_->Inner().PollRequest(handle_, reply) : connection_->PollRequest(handle_, reply);
      if (!done) return false;
      handle_ = 0;
      reply_ = std::move(reply);
      const uint32_t status = reply_->GetStatusCode();
      if (!reply_->Succeeded()) {
        const bool retryable = status < 400 || status > 499 || status == 411 || status == 499;
        if (retryable && attempts_ < retryLimit_) {
          reply_.reset();
          state_ = kWebApiWaitingToRetry;
          retryTime_ = Now() + kRetryDelay;
          return false;
        }
      }
      Finish();
      return true;
    }
    case kWebApiWaitingToRetry: {
      const double now = Now();
      if (now <= retryTime_) return false;
      ++attempts_;
      handle_ = Dispatch(query_, body_, raw_, sendTime_, attempts_);
      if (handle_ != 0) {
        state_ = kWebApiInFlight;
        return false;
      }
      if (attempts_ < retryLimit_) {
        retryTime_ = now + kRetryDelay;
        return false;
      }
      Finish();
      return true;
    }
    default:
      return false;
  }
}

oStringA WebApiRequest::GetReplyText() {
  oStringA text;
  if (reply_ == nullptr) return text;
  const oArray<uint8_t>& body = reply_->GetBody();
  text.AppendChars(reinterpret_cast<const char*>(body.Data()), body.Count());
  return text;
}

bool WebApiRequest::IsServerFailure() const {
  if (reply_ == nullptr || verb_ == kHttpGet) return false;
  const uint32_t status = reply_->GetStatusCode();
  return status == 0 || status >= 500;
}

}  // namespace oWeb
