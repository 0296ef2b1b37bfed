// HttpRequest: a finished (or finishing) HTTP exchange as its poller sees
// it: whether it succeeded, the status code, response headers, the body and
// the text it was created with. Two kinds exist: the plain request of the
// HTTP client and the decoded web API reply.
//
// A request handed out by HttpConnection::PollRequest belongs to the caller
// and is used on one thread. Nothing here reads outside data unchecked: the
// client has already bounded the body.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

namespace oWeb {

enum HttpRequestState : uint32_t {
  kHttpSending = 0,
  kHttpAwaitingHeaders = 1,
  kHttpAwaitingData = 2,
  kHttpReading = 3,
  kHttpComplete = 4,
  kHttpFailed = 5,
};

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  // The state is Complete.
  virtual bool Succeeded() const = 0;
  // The HTTP status code; 0 when no headers were read.
  virtual uint32_t GetStatusCode() const = 0;
  // A response header's value (names compare without case); empty when
  // absent.
  virtual oStringA QueryHeader(const char* name) const = 0;
  // The reply body.
  virtual const oArray<uint8_t>& GetBody() = 0;
  virtual const oArray<uint8_t>& GetBodyBytes() { return GetBody(); }
  // The text given at construction (the HTTP client gives an empty one).
  virtual oStringA GetRequestText() const = 0;
  // Why the request failed (a constant text), for diagnostics; null while
  // it has not.
  virtual const char* GetFailureText() const { return nullptr; }
};

}  // namespace oWeb
