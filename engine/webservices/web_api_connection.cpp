#include "engine/webservices/web_api_connection.h"

#include <snappy.h>
#include <sys/random.h>

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/webservices/web_log.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/digest.h"
#include "src/core/text/hex.h"
#include "src/core/text/rc4.h"

namespace oWeb {

namespace {

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The nonce: 64 random bits from the system. The shared generator still
// advances by its two steps, as its other users expect.
uint64_t DrawNonce() {
  const uint32_t high = GlobalRandom().Next();
  const uint32_t low = GlobalRandom().Next();
  uint64_t nonce = 0;
  if (getrandom(&nonce, sizeof nonce, 0) == static_cast<ssize_t>(sizeof nonce)) return nonce;
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

oStringA WebApiHex(const uint8_t* bytes, uint32_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.resize(static_cast<size_t>(count) * 2);
  for (uint32_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  oStringA out;
  out.AppendChars(text.data(), static_cast<uint32_t>(text.size()));
  return out;
}

bool WebApiUnhex(const uint8_t* text, uint32_t count, oArray<uint8_t>& out) {
  out.Clear();
  if ((count & 1) != 0 || !out.Resize(count / 2, 0)) return false;
  for (uint32_t i = 0; i < count / 2; ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      out.Clear();
      return false;
    }
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

oStringA WebApiKeyText(const oStringA& clientToken, const oStringA& nonce) {
  oStringA keyed(clientToken);
  keyed += nonce;
  return Sha1(keyed.Text(), static_cast<size_t>(keyed.Length())).ToHex();
}

bool DecodeWebApiBody(const oArray<uint8_t>& body, const oStringA& clientToken, const oStringA& nonce,
                      oArray<uint8_t>& out) {
  out.Clear();
  oArray<uint8_t> bytes;
  if (!WebApiUnhex(body.Data(), body.Count(), bytes)) return false;
  const oStringA key = WebApiKeyText(clientToken, nonce);
  if (!bytes.IsEmpty()) {
    Rc4Apply(bytes.Data(), bytes.Count(), reinterpret_cast<const uint8_t*>(key.Text()),
             static_cast<uint32_t>(key.Length()), 0);
  }
  const char* compressed = reinterpret_cast<const char*>(bytes.Data());
  size_t length = 0;
  if (bytes.IsEmpty() || !snappy::GetUncompressedLength(compressed, bytes.Count(), &length) ||
      length > WebApiConnection::kMaxDecodedBytes || !snappy::IsValidCompressedBuffer(compressed, bytes.Count())) {
    return false;
  }
  if (!out.Resize(static_cast<uint32_t>(length), 0)) return false;
  if (length != 0 && !snappy::RawUncompress(compressed, bytes.Count(), reinterpret_cast<char*>(out.Data()))) {
    out.Clear();
    return false;
  }
  return true;
}

// --- The connection --------------------------------------------------------------

WebApiConnection::WebApiConnection(HttpConnection* inner, IWebApiLogin* login, IServerTime* serverTime,
                                   ITelemetry* telemetry, bool sessionFields, const oStringA& clientToken)
    : inner_(inner),
      login_(login),
      serverTime_(serverTime),
      telemetry_(telemetry),
      sessionFields_(sessionFields),
      clientToken_(clientToken) {}

WebApiConnection::~WebApiConnection() = default;

void WebApiConnection::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

oStringA WebApiConnection::SessionQuery(const oStringA& query) {
  oStringA out(query);
  out += oStringA("machineId=");
  if (login_ != nullptr) out += login_->GetMachineId();
  const uint64_t seconds =
      serverTime_ != nullptr ? serverTime_->GetServerTime() : static_cast<uint64_t>(std::time(nullptr));
  out += oStringA::FromFormat("&oTime=%" PRIu64, seconds);
  if (sessionFields_) {
    out += oStringA("&machineToken=");
    if (login_ != nullptr) out += login_->GetMachineToken();
    out += oStringA("&authToken=");
    if (login_ != nullptr) out += login_->GetAuthToken();
  }
  return out;
}

bool WebApiConnection::SendRequest(uint32_t* handle, uint32_t verb, const oStringA& path, const oArray<uint8_t>& body,
                                   const HttpHeaders& headers, int64_t timeoutNs) {
  // The bare path and the caller's query (pieces after a second "?" drop).
  const std::string whole(path.Text(), static_cast<size_t>(path.Length()));
  const size_t mark = whole.find('?');
  oStringA barePath;
  oStringA query;
  barePath.AppendChars(whole.data(), static_cast<uint32_t>(mark == std::string::npos ? whole.size() : mark));
  if (mark != std::string::npos) {
    const size_t second = whole.find('?', mark + 1);
    const size_t end = second == std::string::npos ? whole.size() : second;
    query.AppendChars(whole.data() + mark + 1, static_cast<uint32_t>(end - mark - 1));
    query += oStringA("&");
  }
  query = SessionQuery(query);

  HttpHeaders sent = headers;
  sent.push_back({"User-Agent", "VQGame/7.0"});
  sent.push_back({"Accept", "application/xml"});
  oStringA fullPath = barePath;
  fullPath += oStringA("?");
  bool ok = false;
  if (clientToken_.IsEmpty()) {
    fullPath += query;
    ok = inner_->SendRequest(handle, verb, fullPath, body, sent, timeoutNs);
  } else {
    const oStringA nonce = oStringA::FromFormat("%016llx", static_cast<unsigned long long>(DrawNonce()));
    sent.push_back({"Encrypted", "1"});
    sent.push_back({"Nonce", nonce});
    const oStringA key = WebApiKeyText(clientToken_, nonce);
    const uint32_t queryBytes = static_cast<uint32_t>(query.Length());
    oArray<uint8_t> plain;
    plain.Resize(queryBytes + body.Count(), 0);
    if (queryBytes != 0) std::memcpy(plain.Data(), query.Text(), queryBytes);
    if (!body.IsEmpty()) std::memcpy(plain.Data() + queryBytes, body.Data(), body.Count());
    if (!plain.IsEmpty()) {
      Rc4Apply(plain.Data(), plain.Count(), reinterpret_cast<const uint8_t*>(key.Text()),
               static_cast<uint32_t>(key.Length()), 0);
    }
    fullPath += WebApiHex(plain.Data(), queryBytes);
    const oStringA bodyText = WebApiHex(plain.Data() + queryBytes, body.Count());
    oArray<uint8_t> sealed;
    sealed.CopyBytes(reinterpret_cast<const uint8_t*>(bodyText.Text()), static_cast<uint32_t>(bodyText.Length()));
    ok = inner_->SendRequest(handle, verb, fullPath, sealed, sent, timeoutNs);
  }
  if (!ok && telemetry_ != nullptr) {
    oStringA data("request=");
    data += HexEncodeString(path);
    telemetry_->PostEventCode(kSendFailedEvent, data);
  }
  return ok;
}

bool WebApiConnection::PollRequest(uint32_t handle, std::unique_ptr<HttpRequest>& out) {
  std::unique_ptr<HttpRequest> finished;
  if (!inner_->PollRequest(handle, finished)) return false;
  std::unique_ptr<WebApiReply> reply(new WebApiReply(std::move(finished), clientToken_));
  const uint32_t status = reply->GetStatusCode();
  if (status == 411 && serverTime_ != nullptr) serverTime_->RequestResync();
  // The login may release this connection: nothing of it is used after.
  out = std::move(reply);
  if (status == 419 && login_ != nullptr) login_->ForcedLogout();
  return true;
}

// --- Replies ---------------------------------------------------------------------

WebApiReply::WebApiReply(std::unique_ptr<HttpRequest> inner, const oStringA& clientToken)
    : inner_(std::move(inner)), clientToken_(clientToken) {
  if (!inner_->Succeeded()) {
    WebLog(0, oStringA::FromFormat("Webserver request failed: code %d", static_cast<int>(inner_->GetStatusCode())));
  }
  const oArray<uint8_t>& body = GetBody();
  // Decrypted bodies never reach the log; a plain error reply does.
  // Its first kLoggedErrorBytes bytes: an error page may be up to 16 MiB.
  if (!inner_->Succeeded() && clientToken_.IsEmpty() && !body.IsEmpty() && WebLogEnabled(1)) {
    oStringA text("Webserver request: ");
    text += inner_->GetRequestText();
    text += oStringA("\r\nPlaintext error response: ");
    const uint32_t shown = body.Count() < kLoggedErrorBytes ? body.Count() : kLoggedErrorBytes;
    text.AppendChars(reinterpret_cast<const char*>(body.Data()), shown);
    if (shown < body.Count()) text += oStringA::FromFormat("... (%u bytes in all)", body.Count());
    WebLog(1, text);
  }
}

const oArray<uint8_t>& WebApiReply::GetBody() {
  const oArray<uint8_t>& body = inner_->GetBody();
  if (body.IsEmpty() || clientToken_.IsEmpty()) return body;
  if (!decodedOnce_) {
    decodedOnce_ = true;
    if (!DecodeWebApiBody(body, clientToken_, inner_->QueryHeader("Nonce"), decoded_)) {
      WebLog(0, oStringA::FromFormat("Webserver reply of %u bytes could not be decoded", body.Count()));
    }
  }
  return decoded_;
}

}  // namespace oWeb
