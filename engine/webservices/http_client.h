// HttpClient: the process's HTTP client over libcurl's multi interface. It
// owns curl's global set-up, one multi handle and one "HttpIo" thread that
// runs the transfers; connections made by Connect start requests from the
// game thread and the I/O thread drives each request's states (Sending,
// AwaitingHeaders, AwaitingData, Complete, Failed) from curl's header, data
// and done events, under the client's lock and then the connection's lock.
//
// Construct and destroy on one thread; destroy the connections first. No
// proxy is used (the environment's included); TLS is always verified
// against the system's store or the given CA file. Bodies are capped at
// 16 MiB ("Too much data"). Every request has a total deadline besides its
// own time-outs; passing it fails the request like a receive time-out. A
// failed transfer keeps only the body bytes that arrived. The first time a
// host fails in a way of its own (a certificate not trusted, expired or for
// another name, a refused connection, a time-out), curl's reason is
// written to the web log once. Connect, and the connections' calls, run on
// the game thread.
#pragma once

#include <cstdint>

#include "engine/webservices/http_connection.h"
#include "src/core/text/string.h"

namespace oWeb {

class HttpClient {
 public:
  static constexpr uint32_t kMaxBodyBytes = 16u << 20;

  static constexpr uint32_t kDefaultDeadlineSeconds = 120;

  // caFile: a PEM file of trusted certificates; empty uses the system's.
  // deadlineSeconds: the longest one request may take, start to end (0:
  // none).
  explicit HttpClient(const oStringA& caFile = oStringA(), uint32_t deadlineSeconds = kDefaultDeadlineSeconds);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A new connection to host:port over TLS when secure; the caller owns it.
  // A client that could not start makes connections whose requests fail to
  // start.
  HttpConnection* Connect(const oStringA& host, uint32_t port, bool secure);
  bool IsReady() const { return ready_; }

  // Requests the I/O thread still runs (finished or abandoned ones leave
  // once curl has let them go).
  uint32_t LiveTransfers() const;
  // Requests held by the live connections (not yet polled or closed).
  uint32_t LiveRequests() const;

  struct Impl;

 private:
  Impl* impl_ = nullptr;
  bool ready_ = false;
};

}  // namespace oWeb
