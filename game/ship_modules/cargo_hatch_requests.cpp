/*
 * Builds the hatch's two web queries from a cargo entry and keeps a pending flag beside each
 * request object. Sending raises the flag, HasEnded advances the request but leaves the flag up,
 * and Poll lowers it and hands the outcome out once; Cancel lowers it with no outcome. The hatch
 * has to keep calling HasEnded or Poll, because a request is advanced here only from those calls.
 */
#include "game/ship_modules/cargo_hatch_requests.h"

#include "game/gameflow_api/web_request_context.h"

namespace {

// A commodity name comes with the canister that carried it, from whichever
// machine threw it out: the bytes that would end or add a query field are
// sent percent-encoded, as the server reads any query value.
oStringA QueryValue(const oStringA& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  oStringA out;
  for (int32_t i = 0; i < text.Length(); ++i) {
    // With a signed char, a byte from 0x80 up would be negative and so would its shifted index
    // into kDigits.
    const auto byte = static_cast<unsigned char>(text.Text()[i]);
    const bool plain = byte > 0x20 && byte < 0x7F && byte != '%' && byte != '&' && byte != '=' && byte != '#' &&
                       byte != '+' && byte != '?';
    if (plain) {
      out.AppendChar(static_cast<char>(byte));
    } else {
      // High nibble first: '&' is 0x26, so "A&B" goes out as "A%26B".
      out.AppendChar('%');
      out.AppendChar(kDigits[byte >> 4]);
      out.AppendChar(kDigits[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace

CargoHatchRequests::CargoHatchRequests(const ComponentBase* owner) {
  // Both request objects stay null here, which the other methods check for.
  if (owner == nullptr) return;
  requests_[kCollect] = std::make_unique<GameWebRequest>(owner, GameEndpoint::kCargoCollect);
  requests_[kEject] = std::make_unique<GameWebRequest>(owner, GameEndpoint::kCargoEject);
}

CargoHatchRequests::~CargoHatchRequests() {
  for (auto& request : requests_) {
    if (request != nullptr) request->Cancel();
  }
}

void CargoHatchRequests::SendCollect(const CargoEntry& entry, uint32_t finalQuantity) {
  Send(kCollect, WebRequestParams::CargoCollect(Prefix(), QueryValue(entry.line.commodityName), entry.line.unitId,
                                                finalQuantity, entry.line.ownerId, entry.line.secondaryId));
}

void CargoHatchRequests::SendEject(const CargoEntry& entry, uint32_t finalQuantity, uint32_t count) {
  Send(kEject, WebRequestParams::CargoEject(Prefix(), QueryValue(entry.line.commodityName), entry.line.unitId,
                                            finalQuantity, entry.line.ownerId, entry.line.secondaryId, count));
}

oStringA CargoHatchRequests::Prefix() const {
  // The eject text takes its prefix from the collect request too; both were built for the same
  // owner.
  const GameWebRequest* request = requests_[kCollect].get();
  return request != nullptr ? BuildCommanderPrefix(request->Context()) : oStringA();
}

void CargoHatchRequests::Send(Kind kind, const WebRequestParams::WebApiQuery& query) {
  if (kind >= kKinds) return;
  // Raised even without a request object, so such a send still reaches Poll, as finished but not
  // succeeded.
  pending_[kind] = true;
  if (requests_[kind] != nullptr) requests_[kind]->Send(query);
}

bool CargoHatchRequests::IsPending(Kind kind) const { return kind < kKinds && pending_[kind]; }

bool CargoHatchRequests::HasEnded(Kind kind) {
  if (kind >= kKinds || !pending_[kind]) return false;
  GameWebRequest* request = requests_[kind].get();
  if (request == nullptr) return true;
  request->Update();
  return request->IsFinished();
}

CargoHatchRequests::Outcome CargoHatchRequests::Poll(Kind kind) {
  Outcome outcome;
  if (!HasEnded(kind)) return outcome;
  GameWebRequest* request = requests_[kind].get();
  // Lowered before the outcome is read: a second Poll gets the default, unfinished outcome.
  pending_[kind] = false;
  outcome.finished = true;
  if (request != nullptr) {
    outcome.succeeded = request->Succeeded();
    outcome.status = request->GetHttpStatus();
    if (outcome.succeeded) outcome.reply = request->GetReplyText();
  }
  return outcome;
}

void CargoHatchRequests::Cancel(Kind kind) {
  if (kind >= kKinds || !pending_[kind]) return;
  pending_[kind] = false;
  if (requests_[kind] != nullptr) requests_[kind]->Cancel();
}
