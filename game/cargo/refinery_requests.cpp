/*
 * Sends the refinery's process, vent and convert work as PUT requests and reads the bins out of a
 * reply. Each kind has one request object, reused for every send, and a pending flag that Send
 * sets and Poll or CancelAll clears. The caller polls a pending kind until the outcome says
 * finished; that outcome is handed out once.
 */
#include "game/cargo/refinery_requests.h"

#include "engine/webservices/http_connection.h"
#include "game/gameflow_api/web_request_context.h"
#include "src/core/xml/xml_document.h"

bool ReadRefineryBins(const XmlElement& refinery, oArray<ServerBin>& out) {
  out.Clear();
  oArray<ServerBin> bins;
  const XmlNodeArray& items = refinery.Children();
  for (uint32_t i = 0; i < items.Count(); ++i) {
    const XmlElement& item = *items.At(i);
    if (!oStringA::Equals(item.GetNameField(), oStringA("item"))) continue;
    const XmlElement* type = item.FindChild("type");
    const XmlElement* level = item.FindChild("level");
    if (type == nullptr || level == nullptr) return false;
    // Tested after the children, so items past the limit are still checked: 257 whole items give
    // 256 bins and true, but a 257th without a level gives false.
    if (bins.Count() >= kMaxRefineryBins) continue;
    ServerBin bin;
    bin.name = type->GetTextValue().AsString();
    bin.level = level->GetTextValue().AsInt();
    bins.Append(bin);
  }
  out = std::move(bins);
  return true;
}

RefineryRequests::RefineryRequests(const ComponentBase* owner) {
  for (uint32_t k = 0; k < kKinds; ++k) {
    requests_[k] = std::make_unique<GameWebRequest>(owner, oWeb::kHttpPut, Path(static_cast<Kind>(k)));
  }
}

// Inside a destructor the call reaches this class's CancelAll, not a derived override.
RefineryRequests::~RefineryRequests() { CancelAll(); }

const char* RefineryRequests::Path(Kind kind) {
  switch (kind) {
    case kProcess:
      return "1.5/vantor/cargo/refinery/process";
    case kVent:
      return "1.5/vantor/cargo/refinery/vent";
    default:
      return "1.5/vantor/cargo/refinery/convert";
  }
}

const char* RefineryRequests::Name(Kind kind) {
  switch (kind) {
    case kProcess:
      return "refinery-process";
    case kVent:
      return "refinery-vent";
    default:
      return "refinery-convert";
  }
}

void RefineryRequests::Send(Kind kind, const WebRequestParams::WebApiQuery& query) {
  if (kind >= kKinds) return;
  oArray<uint8_t> body;
  body.CopyBytes(reinterpret_cast<const uint8_t*>(query.body.Text()), static_cast<uint32_t>(query.body.Length()));
  // The qualified name picks the base class's Send even if GameWebRequest has its own.
  requests_[kind]->oWeb::WebApiRequest::Send(query.query, body, false, true);
  pending_[kind] = true;
}

bool RefineryRequests::IsPending(Kind kind) const { return kind < kKinds && pending_[kind]; }

RefineryRequests::Outcome RefineryRequests::Poll(Kind kind) {
  Outcome outcome;
  if (kind >= kKinds || !pending_[kind]) return outcome;
  GameWebRequest& request = *requests_[kind];
  request.Update();
  if (!request.IsFinished()) return outcome;
  // Cleared as the result is handed over, so a further Poll returns an empty outcome until the
  // next Send.
  pending_[kind] = false;
  outcome.finished = true;
  outcome.succeeded = request.Succeeded();
  outcome.serverFailure = request.IsServerFailure();
  outcome.status = request.GetHttpStatus();
  if (outcome.succeeded) outcome.reply = request.GetReplyText();
  return outcome;
}

void RefineryRequests::CancelAll() {
  for (uint32_t k = 0; k < kKinds; ++k) {
    if (requests_[k] != nullptr) requests_[k]->Cancel();
    pending_[k] = false;
  }
}
