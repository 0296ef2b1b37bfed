// HttpConnection: requests to one host and port, started without blocking
// and polled for from the game thread. Two kinds exist: the HTTP client's
// connection and the web API session connection that wraps it.
//
// SendRequest, CloseRequest and PollRequest are game-thread calls; they take
// only the connection's own lock. A handle is a non-zero 32-bit number; 0
// means none. UrlEncodePath keeps the reserved characters (but "#") and
// escapes every other byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/webservices/http_request.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

namespace oWeb {

enum HttpVerb : uint32_t {
  kHttpHead = 0,
  kHttpGet = 1,
  kHttpPost = 2,
  kHttpPut = 3,
  kHttpDelete = 4,
};

// "HEAD", "GET", "POST", "PUT", "DELETE"; null for other codes.
const char* HttpVerbText(uint32_t verb);

struct HttpHeader {
  oStringA name;
  oStringA value;
};
using HttpHeaders = std::vector<HttpHeader>;

class HttpConnection {
 public:
  virtual ~HttpConnection() = default;
  virtual oStringA GetHost() const = 0;
  virtual uint32_t GetPort() const = 0;
  virtual bool IsSecure() const = 0;
  // Starts a request; `handle` may be null (fire and forget: the request
  // goes away by itself when it ends). `path` is the path with its query,
  // no leading host; `timeoutNs` bounds the connect and every stall. False
  // (and 0 in *handle) when the request could not be started.
  virtual bool SendRequest(uint32_t* handle, uint32_t verb, const oStringA& path, const oArray<uint8_t>& body,
                           const HttpHeaders& headers, int64_t timeoutNs) = 0;
  // Abandons a request; unknown handles are ignored.
  virtual void CloseRequest(uint32_t handle) = 0;
  // Hands over a request that is Complete or Failed (once); false while it
  // is in flight or for an unknown handle.
  virtual bool PollRequest(uint32_t handle, std::unique_ptr<HttpRequest>& out) = 0;
};

// Percent-encodes every byte but letters, digits, ":/?[]@!$&'()*+,;=" and
// "-._~" as "%xx" (lower-case digits). "#" is escaped too: a fragment would
// end the request's path.
oStringA UrlEncodePath(const oStringA& text);

}  // namespace oWeb
