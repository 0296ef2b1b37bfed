/*
 * Turns request calls into curl transfers run by one I/O thread and turns curl's callbacks back
 * into request states that the caller polls. Each request has two halves joined by a handle
 * number: a CurlRequest held by its connection, and a Transfer that passes through the work queue
 * to the I/O thread. Callbacks look the connection up by id and the request by handle, so either
 * may be gone by then, and the transfer is told to stop. Locks nest in one order, globalLock
 * before a connection's lock_, while workLock guards just the queues and the spare easy handles.
 * Connections hold a bare pointer to the client's state and must be destroyed before the client.
 */
#include "engine/webservices/http_client.h"

#include <curl/curl.h>
#include <pthread.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread_context.h"

namespace oWeb {

namespace {

constexpr const char* kUserAgent = "Corvane HTTP Client";
constexpr const char* kReceiveFailure =
    "Error during WinHttpReceiveResponse() - lost network connection, or timed out waiting for server?";
constexpr const char* kSendFailure = "Error during WinHttpSendRequest() - server refused connection?";

const char* const kVerbs[] = {"HEAD", "GET", "POST", "PUT", "DELETE"};

// Counts the calling thread as inside a library callback while it lives.
class CallbackScope {
 public:
  // The count is per thread and goes up and down in pairs, so nested scopes add up and an early
  // return from a callback still restores it.
  CallbackScope() { ++ThreadContext::Current().callbacksInProgress; }
  ~CallbackScope() { --ThreadContext::Current().callbacksInProgress; }
};

bool IsReservedOrPlain(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating zero of its list, so a zero byte needs the separate test
  // to be escaped.
  return std::strchr(":/?[]@!$&'()*+,;=-._~", c) != nullptr && c != 0;
}

}  // namespace

// The verb is an index into kVerbs; 5 or more gives null, which SendRequest treats as a refusal to
// start.
const char* HttpVerbText(uint32_t verb) { return verb < 5 ? kVerbs[verb] : nullptr; }

// Escapes byte by byte, so "a b" becomes "a%20b" and the byte 0xC3 becomes "%c3" (12 is 'c', 3 is
// '3'). A percent sign is not in the plain list, so text that is already escaped is escaped again:
// "%20" turns into "%2520". '?', '&' and '=' pass through, so a query can be part of the path,
// while '#' becomes "%23".
oStringA UrlEncodePath(const oStringA& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(static_cast<size_t>(text.Length()) * 2);
  for (int32_t i = 0; i < text.Length(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[static_cast<uint32_t>(i)]);
    if (IsReservedOrPlain(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  oStringA result;
  result.AppendChars(out.data(), static_cast<uint32_t>(out.size()));
  return result;
}

// --- Requests ------------------------------------------------------------------

class CurlRequest final : public HttpRequest {
 public:
  explicit CurlRequest(bool autoDelete) : autoDelete_(autoDelete) {}

  // Complete is reached just with a status of 200 to 299; other statuses end in Failed even when
  // the whole reply arrived.
  bool Succeeded() const override { return state_ == kHttpComplete; }
  uint32_t GetStatusCode() const override { return status_; }
  // Names compare without regard to case and the first match wins. An absent header gives the same
  // result as one sent with an empty value.
  oStringA QueryHeader(const char* name) const override {
    for (const HttpHeader& header : headers_) {
      if (strcasecmp(header.name.Text(), name) == 0) return header.value;
    }
    return oStringA();
  }
  const oArray<uint8_t>& GetBody() override { return reply_; }
  oStringA GetRequestText() const override { return oStringA(); }

  uint32_t State() const { return state_; }
  bool AutoDelete() const { return autoDelete_; }
  bool Ended() const { return state_ == kHttpComplete || state_ == kHttpFailed; }
  const char* GetFailureText() const override { return failure_; }

  // Keeps the pointer and not a copy, so the text must outlive the request; the callers here pass
  // string literals. The status, headers and body received so far stay readable.
  void Fail(const char* text) {
    state_ = kHttpFailed;
    failure_ = text;
  }

  // A status line: the request went out.
  void OnSendComplete() {
    if (state_ == kHttpSending) {
      state_ = kHttpAwaitingHeaders;
      headers_.clear();
      return;
    }
    // A new header block after an interim (1xx) reply.
    if (state_ == kHttpAwaitingHeaders) {
      headers_.clear();
      return;
    }
    Fail("Unexpected SendComplete");
  }

  // The line is not zero-terminated, so work is bounded by n. For "ETag:  x1 \r\n" (12 bytes) the
  // colon is at 4, end drops to 9 and value starts at 7, giving "ETag" and "x1". A line without a
  // colon is ignored, and repeated names are kept as separate entries.
  void OnHeaderField(const char* line, size_t n) {
    const char* colon = static_cast<const char*>(std::memchr(line, ':', n));
    if (colon == nullptr) return;
    size_t end = n;
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    const char* value = colon + 1;
    while (value < line + end && (*value == ' ' || *value == '\t')) ++value;
    HttpHeader header;
    header.name.AppendChars(line, static_cast<uint32_t>(colon - line));
    if (value < line + end) header.value.AppendChars(value, static_cast<uint32_t>(line + end - value));
    headers_.push_back(header);
  }

  // contentLength < 0: none was sent.
  void OnHeadersAvailable(uint32_t status, int64_t contentLength) {
    if (state_ != kHttpAwaitingHeaders) {
      Fail("Unexpected HeadersAvailable");
      return;
    }
    if (status == 0) {
      Fail("No status code in response");
      return;
    }
    status_ = status;
    // A known length sizes the reply once, up front, and exactly kMaxBodyBytes is still accepted.
    // Zero ends the request here, since no data event will follow to do it.
    if (contentLength > 0) {
      if (contentLength > HttpClient::kMaxBodyBytes) {
        Fail("Too much data");
        return;
      }
      lengthUnknown_ = false;
      if (!reply_.Resize(static_cast<uint32_t>(contentLength), 0)) {
        Fail("Too much data");
        return;
      }
      state_ = kHttpAwaitingData;
    } else if (contentLength == 0) {
      if (status >= 200 && status <= 299) {
        state_ = kHttpComplete;
      } else {
        Fail("Bad request or server error (no body)");
      }
    } else {
      lengthUnknown_ = true;
      state_ = kHttpAwaitingData;
    }
  }

  // Answers false when the transfer should stop.
  bool OnData(const char* data, size_t n) {
    if (state_ != kHttpAwaitingData) {
      Fail("Unexpected DataAvailable");
      return false;
    }
    if (n == 0) return true;
    if (lengthUnknown_) {
      // Without a length the reply grows by each block, so the cap has to be tested on the running
      // total before the resize.
      if (received_ + n > HttpClient::kMaxBodyBytes || !reply_.Resize(static_cast<uint32_t>(received_ + n), 0)) {
        Fail("Too much data");
        return false;
      }
    } else if (received_ + n > reply_.Count()) {
      Fail("Too much data");
      return false;
    }
    state_ = kHttpReading;
    std::memcpy(reply_.Data() + received_, data, n);
    received_ += static_cast<uint32_t>(n);
    state_ = kHttpAwaitingData;
    return true;
  }

  // The end of the data.
  void OnEndOfData() {
    if (state_ != kHttpAwaitingData) {
      Fail("Unexpected DataAvailable");
      return;
    }
    // With an unknown length the end of the transfer is the only measure of completeness. With a
    // known one the count must match: 60 bytes of an announced 100 fail even for a 200 reply.
    if (lengthUnknown_ || received_ == reply_.Count()) {
      if (status_ >= 200 && status_ <= 299) {
        state_ = kHttpComplete;
      } else {
        Fail("Bad request or server error");
      }
    } else {
      Fail("Wrong amount of data");
    }
  }

 private:
  // Set when the sender asked for no handle. Nobody can poll or close such a request, so Dispatch
  // deletes it as soon as it ends.
  bool autoDelete_;
  uint32_t state_ = kHttpSending;
  uint32_t status_ = 0;
  bool lengthUnknown_ = false;
  uint32_t received_ = 0;
  oArray<uint8_t> reply_;
  std::vector<HttpHeader> headers_;
  const char* failure_ = nullptr;
};

// One curl transfer: the I/O thread's side of a request.
struct Transfer {
  // The transfer's address is handed to curl as callback context and private data, so it must stay
  // on the heap at one place until its easy handle is cleaned up or reset.
  HttpClient::Impl* client = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  oArray<uint8_t> body;  // curl sends from this copy
  // An id and not a pointer: a connection may be destroyed while its transfer still runs, and the
  // lookup then simply finds nothing.
  uint32_t connectionId = 0;
  uint32_t handle = 0;
  bool head = false;

  ~Transfer() {
    // The easy handle goes first because curl keeps using the header list, which it does not copy,
    // for as long as the handle refers to it.
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }
};

class CurlConnection;

struct HttpClient::Impl {
  oStringA caFile;
  CURLM* multi = nullptr;
  bool globalInit = false;
  std::thread io;
  std::atomic<bool> stop{false};

  // The client's lock: the live connections; curl's events run under it.
  oCriticalSection globalLock;
  std::unordered_map<uint32_t, CurlConnection*> connections;
  uint32_t nextConnectionId = 1;
  // Handles are unique across the client's connections, since live is keyed by handle alone.
  std::atomic<uint32_t> nextHandle{0};

  // Work for the I/O thread.
  std::mutex workLock;
  std::vector<Transfer*> toAdd;
  std::vector<uint32_t> toAbort;
  // The I/O thread's transfers by handle.
  std::unordered_map<uint32_t, Transfer*> live;
  std::atomic<uint32_t> liveCount{0};
  // Easy handles of finished transfers, reset for reuse (under workLock).
  static constexpr size_t kSpareEasyHandles = 64;
  std::vector<CURL*> spareEasy;

  // fetch_add returns the old value, so the first handle is 1. After 0xFFFFFFFF the sum wraps to
  // 0, which is skipped because 0 means "no request" to Post and CloseRequest.
  uint32_t NewHandle() {
    for (;;) {
      const uint32_t h = nextHandle.fetch_add(1, std::memory_order_relaxed) + 1;
      if (h != 0) return h;
    }
  }
  // Callable from any thread. The work is queued before the wake-up, and curl remembers a wake-up
  // sent while the I/O thread is not polling, so work queued just before a poll does not wait out
  // the poll's time limit.
  void Post(Transfer* add, uint32_t abort) {
    {
      std::lock_guard<std::mutex> guard(workLock);
      if (add != nullptr) toAdd.push_back(add);
      if (abort != 0) toAbort.push_back(abort);
    }
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  void Run();
  void TakeWork();
  void Finish(CURL* easy, CURLcode result);
  // Runs on the I/O thread and ends a transfer for good; the pointer is invalid afterwards. The
  // easy handle must leave the multi handle before it is reset or cleaned up.
  void Drop(Transfer* transfer) {
    live.erase(transfer->handle);
    curl_multi_remove_handle(multi, transfer->easy);
    // The easy handle goes back to the pool for the next request.
    CURL* easy = transfer->easy;
    {
      std::lock_guard<std::mutex> guard(workLock);
      if (spareEasy.size() < kSpareEasyHandles) {
        // The reset clears the options, including the pointers into this transfer, but keeps
        // curl's caches. Clearing transfer->easy stops the destructor from destroying the pooled
        // handle; when the pool is full the destructor does clean it up.
        curl_easy_reset(easy);
        spareEasy.push_back(easy);
        transfer->easy = nullptr;
      }
    }
    delete transfer;
    liveCount.fetch_sub(1, std::memory_order_relaxed);
  }
  CURL* TakeEasy() {
    {
      std::lock_guard<std::mutex> guard(workLock);
      if (!spareEasy.empty()) {
        CURL* easy = spareEasy.back();
        spareEasy.pop_back();
        return easy;
      }
    }
    return curl_easy_init();
  }
};

// --- Connections ---------------------------------------------------------------

class CurlConnection final : public HttpConnection {
 public:
  CurlConnection(HttpClient::Impl* client, const oStringA& host, uint32_t port, bool secure)
      : client_(client), host_(host), port_(port & 0xFFFF), secure_(secure) {
    if (client_ == nullptr) return;
    oScopedLock<oCriticalSection> global(client_->globalLock);
    id_ = client_->nextConnectionId++;
    client_->connections[id_] = this;
  }

  ~CurlConnection() override {
    if (client_ != nullptr) {
      // Events run with globalLock held throughout, so once this block is left no event is inside
      // this connection and none can find it again. The lock is released before lock_ is taken.
      oScopedLock<oCriticalSection> global(client_->globalLock);
      client_->connections.erase(id_);
    }
    oScopedLock<oCriticalSection> guard(lock_);
    for (auto& entry : requests_) {
      // The transfers belong to the I/O thread, so they are only asked to abort; deleting the
      // requests here is enough to drop their results.
      if (client_ != nullptr) client_->Post(nullptr, entry.first);
      delete entry.second;
    }
    requests_.clear();
  }

  oStringA GetHost() const override { return host_; }
  uint32_t GetPort() const override { return port_; }
  bool IsSecure() const override { return secure_; }

  bool SendRequest(uint32_t* handle, uint32_t verb, const oStringA& path, const oArray<uint8_t>& body,
                   const HttpHeaders& headers, int64_t timeoutNs) override {
    // Cleared first, so a caller that gets false also holds handle 0, which CloseRequest ignores.
    if (handle != nullptr) *handle = 0;
    const char* verbText = HttpVerbText(verb);
    if (client_ == nullptr || client_->multi == nullptr || verbText == nullptr) return false;
    Transfer* transfer = new Transfer();
    transfer->client = client_;
    transfer->connectionId = id_;
    transfer->head = verb == kHttpHead;
    // Until Post, this thread owns the transfer, and deleting it also releases whatever Configure
    // had set up before failing. No request has been registered yet.
    if (!transfer->body.Assign(body) || !Configure(*transfer, verb, path, headers, timeoutNs)) {
      delete transfer;
      return false;
    }
    transfer->handle = client_->NewHandle();
    {
      oScopedLock<oCriticalSection> guard(lock_);
      // The request must be in the map before Post: the I/O thread may deliver an event at once,
      // and an event that finds no request stops the transfer.
      requests_[transfer->handle] = new CurlRequest(handle == nullptr);
    }
    if (handle != nullptr) *handle = transfer->handle;
    client_->Post(transfer, 0);
    return true;
  }

  void CloseRequest(uint32_t handle) override {
    if (handle == 0) return;
    CurlRequest* request = nullptr;
    {
      oScopedLock<oCriticalSection> guard(lock_);
      auto found = requests_.find(handle);
      if (found == requests_.end()) return;
      request = found->second;
      requests_.erase(found);
    }
    delete request;
    // The transfer may already be finished; TakeWork ignores handles that are no longer live.
    client_->Post(nullptr, handle);
  }

  // Ownership moves to the caller and the handle is forgotten, so a request is handed out once.
  // False covers both a request still running and an unknown handle.
  bool PollRequest(uint32_t handle, std::unique_ptr<HttpRequest>& out) override {
    oScopedLock<oCriticalSection> guard(lock_);
    auto found = requests_.find(handle);
    if (found == requests_.end() || !found->second->Ended()) return false;
    out.reset(found->second);
    requests_.erase(found);
    return true;
  }

  uint32_t RequestCount() {
    oScopedLock<oCriticalSection> guard(lock_);
    return static_cast<uint32_t>(requests_.size());
  }

  // --- I/O thread, under the client's lock -----------------------------------
  // Runs the event on the request of the handle; false when the transfer
  // should stop (the request is gone or has failed).
  template <typename Event>
  bool Dispatch(uint32_t handle, Event&& event) {
    oScopedLock<oCriticalSection> guard(lock_);
    auto found = requests_.find(handle);
    if (found == requests_.end()) return false;
    CurlRequest* request = found->second;
    if (request->State() == kHttpFailed) return false;
    event(*request);
    // Worked out before the deletion below, which leaves the request pointer dangling.
    const bool keep = request->State() != kHttpFailed;
    if (request->Ended() && request->AutoDelete()) {
      requests_.erase(found);
      delete request;
    }
    return keep;
  }

 private:
  bool Configure(Transfer& transfer, uint32_t verb, const oStringA& path, const HttpHeaders& headers,
                 int64_t timeoutNs);

  HttpClient::Impl* client_;
  uint32_t id_ = 0;
  oStringA host_;
  uint32_t port_;
  bool secure_;
  oCriticalSection lock_;
  std::unordered_map<uint32_t, CurlRequest*> requests_;
};

namespace {

// Finds the connection of a transfer under the client's lock and runs the
// event there. False when the connection or the request is gone.
template <typename Event>
bool DispatchEvent(Transfer& transfer, Event&& event) {
  // Declared before the lock, so the count rises before globalLock is taken and falls after it is
  // released.
  CallbackScope scope;
  HttpClient::Impl& client = *transfer.client;
  oScopedLock<oCriticalSection> global(client.globalLock);
  auto found = client.connections.find(transfer.connectionId);
  if (found == client.connections.end()) return false;
  return found->second->Dispatch(transfer.handle, event);
}

// curl passes one whole header line per call. The status line marks the request as sent, fields
// are stored, and the blank line closes the block. Returning anything but n makes curl abort the
// transfer.
size_t OnHeaderLine(char* buffer, size_t size, size_t count, void* context) {
  Transfer& transfer = *static_cast<Transfer*>(context);
  const size_t n = size * count;
  const bool statusLine = n >= 5 && std::memcmp(buffer, "HTTP/", 5) == 0;
  const bool blank = (n == 2 && buffer[0] == '\r' && buffer[1] == '\n') || (n == 1 && buffer[0] == '\n');
  long status = 0;
  curl_off_t length = -1;
  if (blank) {
    // The status and length are read at the blank line, when curl has parsed the whole block.
    // Without a Content-Length, length is -1.
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An interim reply: the real one follows.
    if (status >= 100 && status <= 199) return n;
    // A reply to HEAD may announce the length of a body that will not come; zero makes the request
    // end at its headers.
    if (transfer.head) length = 0;
  }
  const bool keep = DispatchEvent(transfer, [&](CurlRequest& request) {
    if (statusLine) {
      request.OnSendComplete();
    } else if (blank) {
      request.OnHeadersAvailable(static_cast<uint32_t>(status), static_cast<int64_t>(length));
    } else if (request.State() == kHttpAwaitingHeaders) {
      request.OnHeaderField(buffer, n);
    }
  });
  return keep ? n : 0;
}

size_t OnBodyData(char* buffer, size_t size, size_t count, void* context) {
  Transfer& transfer = *static_cast<Transfer*>(context);
  const size_t n = size * count;
  bool accepted = false;
  const bool keep = DispatchEvent(transfer, [&](CurlRequest& request) { accepted = request.OnData(buffer, n); });
  return keep && accepted ? n : 0;
}

const char* FailureOf(CURLcode result, long requestBytes) {
  switch (result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SEND_ERROR:
      return kSendFailure;
    case CURLE_OPERATION_TIMEDOUT:
      // A time-out before the request went out is a failed send.
      return requestBytes == 0 ? kSendFailure : kReceiveFailure;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kReceiveFailure;
    case CURLE_PARTIAL_FILE:
      return "Wrong amount of data";
    default:
      return "Unexpected error type";
  }
}

}  // namespace

// Fills the transfer's easy handle on the caller's thread, before the I/O thread can see it. On
// false the transfer still owns the handle and the list so far, and the caller's delete frees
// both.
bool CurlConnection::Configure(Transfer& transfer, uint32_t verb, const oStringA& path, const HttpHeaders& headers,
                               int64_t timeoutNs) {
  CURL* easy = client_->TakeEasy();
  if (easy == nullptr) return false;
  transfer.easy = easy;
  oStringA url(secure_ ? "https://" : "http://");
  url += host_;
  url += oStringA::FromFormat(":%u/", static_cast<unsigned>(port_));
  url += UrlEncodePath(path);
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.Text()) == CURLE_OK;
  // Finish gets from curl just an easy handle and finds the transfer through this pointer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  // Keeps curl from using signals for time-outs, which is not sound in a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!client_->caFile.IsEmpty()) curl_easy_setopt(easy, CURLOPT_CAINFO, client_->caFile.Text());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // Time-outs: the connect, and any stall (below one byte a second) of the
  // send or the receive.
  const int64_t ms = timeoutNs / 1000000;
  // A time-out under one millisecond rounds to 0 and leaves curl's defaults in place. The stall
  // limit is in whole seconds, rounded up: 1500 ms gives a 1500 ms connect limit and a 2 second
  // stall limit.
  if (ms > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((ms + 999) / 1000));
  }
  switch (verb) {
    case kHttpHead:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      break;
    case kHttpGet:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    default:
      // POSTFIELDS below makes the request a POST; CUSTOMREQUEST replaces just the verb, so PUT
      // and DELETE send their body the same way. A DELETE without a body skips the POST set-up.
      if (verb != kHttpPost) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, HttpVerbText(verb));
      if (verb != kHttpDelete || !transfer.body.IsEmpty()) {
        // The explicit size lets the body contain zero bytes, since curl would otherwise measure
        // it as a C string. curl does not copy the data, which is why transfer.body must live as
        // long as the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.Count()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         transfer.body.IsEmpty() ? "" : reinterpret_cast<const char*>(transfer.body.Data()));
      }
      break;
  }
  for (const HttpHeader& header : headers) {
    oStringA line(header.name);
    line += oStringA(": ");
    line += header.value;
    // Append returns null on failure and leaves the old list intact, so transfer.headers is
    // replaced only on success and is still freed otherwise.
    curl_slist* next = curl_slist_append(transfer.headers, line.Text());
    if (next == nullptr) return false;
    transfer.headers = next;
  }
  // No "Expect: 100-continue" round trip before a body.
  curl_slist* next = curl_slist_append(transfer.headers, "Expect:");
  if (next == nullptr) return false;
  transfer.headers = next;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
  return ok;
}

// --- The I/O thread ------------------------------------------------------------

void HttpClient::Impl::TakeWork() {
  std::vector<Transfer*> adds;
  std::vector<uint32_t> aborts;
  {
    // The queues are swapped out so that workLock is free during the curl calls and events below;
    // Drop takes the same lock itself.
    std::lock_guard<std::mutex> guard(workLock);
    adds.swap(toAdd);
    aborts.swap(toAbort);
  }
  // Adds come before aborts: a request sent and closed between two rounds has both entries in this
  // batch, and its abort must find the transfer in live.
  for (Transfer* transfer : adds) {
    live[transfer->handle] = transfer;
    liveCount.fetch_add(1, std::memory_order_relaxed);
    if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
      DispatchEvent(*transfer, [](CurlRequest& request) { request.Fail("Unexpected error type"); });
      Drop(transfer);
    }
  }
  for (uint32_t handle : aborts) {
    auto found = live.find(handle);
    if (found != live.end()) Drop(found->second);
  }
}

void HttpClient::Impl::Finish(CURL* easy, CURLcode result) {
  Transfer* transfer = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
  if (transfer == nullptr) return;
  long requestBytes = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  DispatchEvent(*transfer, [&](CurlRequest& request) {
    // A callback that refused data has already set the reason, and curl's resulting write error
    // must not overwrite it.
    if (request.Ended()) return;
    if (result == CURLE_OK) {
      if (request.State() == kHttpAwaitingData) {
        request.OnEndOfData();
      } else {
        request.Fail(kReceiveFailure);
      }
      return;
    }
    request.Fail(FailureOf(result, requestBytes));
  });
  // Runs whether or not the request still exists, as the transfer has to be released either way.
  Drop(transfer);
}

void HttpClient::Impl::Run() {
  pthread_setname_np(pthread_self(), "HttpIo");
  while (!stop.load(std::memory_order_acquire)) {
    TakeWork();
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      // The result is read before Finish removes the easy handle, because the message is not valid
      // after that.
      if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
    }
    // Sleeps until there is socket activity, a curl timer or a wake-up, and at most one second.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Shutdown sends no events to the requests. Transfers queued but never added are not in the
  // multi handle, so they are just deleted.
  for (auto& entry : live) {
    curl_multi_remove_handle(multi, entry.second->easy);
    delete entry.second;
  }
  live.clear();
  std::lock_guard<std::mutex> guard(workLock);
  for (Transfer* transfer : toAdd) delete transfer;
  toAdd.clear();
  toAbort.clear();
  for (CURL* easy : spareEasy) curl_easy_cleanup(easy);
  spareEasy.clear();
}

// --- The client ----------------------------------------------------------------

HttpClient::HttpClient(const oStringA& caFile) : impl_(new Impl()) {
  impl_->caFile = caFile;
  impl_->globalInit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!impl_->globalInit) return;
  impl_->multi = curl_multi_init();
  if (impl_->multi == nullptr) return;
  // Kept-alive connections outlive their transfers (each request has its
  // own easy handle), so the cache is sized for many hosts' worth.
  curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, 64L);
  // The thread captures impl_ and not this, and starts once multi is set, because Run uses it at
  // once. ready_ stays false on each earlier return.
  Impl* impl = impl_;
  impl_->io = std::thread([impl] { impl->Run(); });
  ready_ = true;
}

HttpClient::~HttpClient() {
  // The order matters: stop, wake the poll, join, and only then free the multi handle that the
  // thread was using. Run has detached its easy handles by then, as curl expects before the multi
  // clean-up.
  impl_->stop.store(true, std::memory_order_release);
  if (impl_->multi != nullptr) curl_multi_wakeup(impl_->multi);
  if (impl_->io.joinable()) impl_->io.join();
  if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
  if (impl_->globalInit) curl_global_cleanup();
  delete impl_;
}

HttpConnection* HttpClient::Connect(const oStringA& host, uint32_t port, bool secure) {
  // Without a ready client the connection gets null, never registers itself, and SendRequest
  // returns false.
  return new CurlConnection(ready_ ? impl_ : nullptr, host, port, secure);
}

// Covers transfers taken up by the I/O thread and not yet dropped; one still waiting in toAdd is
// not counted.
uint32_t HttpClient::LiveTransfers() const { return impl_->liveCount.load(std::memory_order_relaxed); }

uint32_t HttpClient::LiveRequests() const {
  // Holding globalLock keeps the connections alive during the walk, and RequestCount then takes
  // each lock_ in the usual order.
  oScopedLock<oCriticalSection> global(impl_->globalLock);
  uint32_t count = 0;
  for (auto& entry : impl_->connections) count += entry.second->RequestCount();
  return count;
}

}  // namespace oWeb
