// WebApiConnection: the connection every web API request goes through. It
// wraps the HTTP client's connection to the web API host and adds what the
// server wants from every client: the session fields (machine id, server
// time, machine and auth tokens) in the query, the user agent and the
// accepted reply type, and, when a client token is set, the encryption of
// query and body (RC4 keyed by SHA-1 of the client token and a random
// nonce). Replies come back wrapped in a WebApiReply that decodes an
// encrypted body on first use; 411 and 419 replies ask for a new time sync
// and end the session.
//
// Game thread only; the reference count is atomic. Nothing it sends or
// logs holds a token, key or decrypted body. Encrypted replies that cannot
// be decoded give an empty body and one log line.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/webservices/http_connection.h"
#include "engine/webservices/web_api_interfaces.h"

namespace oWeb {

class WebApiConnection final : public HttpConnection {
 public:
  static constexpr uint32_t kSendFailedEvent = 0xF3064B52u;
  static constexpr uint32_t kMaxDecodedBytes = 16u << 20;

  // Takes the inner connection. login, serverTime and telemetry may be null
  // (no session fields of theirs, no recoveries, no event).
  WebApiConnection(HttpConnection* inner, IWebApiLogin* login, IServerTime* serverTime, ITelemetry* telemetry,
                   bool sessionFields, const oStringA& clientToken);
  ~WebApiConnection() override;

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the connection (and its inner connection,
  // which closes every request in flight).
  void Release();
  int32_t RefCount() const { return refCount_.load(std::memory_order_relaxed); }

  oStringA GetHost() const override { return inner_->GetHost(); }
  uint32_t GetPort() const override { return inner_->GetPort(); }
  bool IsSecure() const override { return inner_->IsSecure(); }
  bool SendRequest(uint32_t* handle, uint32_t verb, const oStringA& path, const oArray<uint8_t>& body,
                   const HttpHeaders& headers, int64_t timeoutNs) override;
  void CloseRequest(uint32_t handle) override { inner_->CloseRequest(handle); }
  // Wraps the finished request in a WebApiReply and runs the 411 and 419
  // recoveries.
  bool PollRequest(uint32_t handle, std::unique_ptr<HttpRequest>& out) override;

  HttpConnection& Inner() { return *inner_; }
  IWebApiLogin* Login() const { return login_; }
  const oStringA& ClientToken() const { return clientToken_; }

  // The query text with the session fields appended (no encryption).
  oStringA SessionQuery(const oStringA& query);

 private:
  std::atomic<int32_t> refCount_{0};
  std::unique_ptr<HttpConnection> inner_;
  IWebApiLogin* login_;
  IServerTime* serverTime_;
  ITelemetry* telemetry_;
  bool sessionFields_;
  oStringA clientToken_;
};

// A finished web API request: the inner request's status and headers, and
// its body decoded (hexadecimal, RC4, snappy) when the connection encrypts.
class WebApiReply final : public HttpRequest {
 public:
  // The bytes of a failed plain reply's body that its log line shows.
  static constexpr uint32_t kLoggedErrorBytes = 256;

  WebApiReply(std::unique_ptr<HttpRequest> inner, const oStringA& clientToken);
  bool Succeeded() const override { return inner_->Succeeded(); }
  uint32_t GetStatusCode() const override { return inner_->GetStatusCode(); }
  oStringA QueryHeader(const char* name) const override { return inner_->QueryHeader(name); }
  const oArray<uint8_t>& GetBody() override;
  oStringA GetRequestText() const override { return inner_->GetRequestText(); }
  const char* GetFailureText() const override { return inner_->GetFailureText(); }

 private:
  std::unique_ptr<HttpRequest> inner_;
  oStringA clientToken_;
  oArray<uint8_t> decoded_;
  bool decodedOnce_ = false;
};

// The key text of a nonce: SHA-1 of the client token followed by the nonce
// text, as 40 upper-case hexadecimal digits.
oStringA WebApiKeyText(const oStringA& clientToken, const oStringA& nonce);
// Upper-case hexadecimal text of bytes; and back (false for an odd length
// or a non-digit).
oStringA WebApiHex(const uint8_t* bytes, uint32_t count);
bool WebApiUnhex(const uint8_t* text, uint32_t count, oArray<uint8_t>& out);
// Decodes an encrypted reply body; false (out empty) when it cannot.
bool DecodeWebApiBody(const oArray<uint8_t>& body, const oStringA& clientToken, const oStringA& nonce,
                      oArray<uint8_t>& out);

}  // namespace oWeb
