/*
 * Keeps the missions tab's list up to date and builds the UI value sent to the panel. Update
 * drives it: it sends the two requests when the tab opens, reads finished replies into the fines
 * and vouchers maps, fetches the mission rows afresh and hands everything to BuildList if
 * something changed. AwaitsReplies may poll the requests between updates; the finished flags it
 * shares with Update carry such a reply over. The reply readers skip a bad entry and go on with
 * the next one.
 */
#include "game/hud/missions_list.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "engine/webservices/http_connection.h"
#include "engine/webservices/web_api_request.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/hud/hud_movie_calls.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

namespace hud_missions_list {

// Compares against UINT32_MAX - a because that cannot wrap, whereas a + b could: 4294967290 + 10
// gives 4294967295.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

bool AllDigits(const oStringA& text) {
  if (text.Length() == 0) return false;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Text()[i];
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The list element under the root of a reply; invalid for a body that is
// too long or not valid XML, or that lacks the element.
XmlElementRef ListOf(XmlDocument& document, const oStringA& body, const char* name) {
  // The length is tested before the parse, so an oversized body costs no parsing. The document
  // belongs to the caller because the element returned refers into it.
  if (static_cast<uint32_t>(body.Length()) > MissionsListReplies::kMaxReplyBytes) return XmlElementRef();
  if (!document.Parse(body, nullptr) || document.Root() == nullptr) return XmlElementRef();
  return document.GetRootRef().FindChild(name);
}

// The text of a child; false when it is missing.
bool ChildText(const XmlElementRef& parent, const char* name, oStringA* out) {
  if (!parent.IsValid()) return false;
  const XmlElementRef child = parent.FindChild(name);
  if (!child.IsValid()) return false;
  *out = child.GetText(oStringA());
  return true;
}

bool ReadBoolText(const oStringA& text) {
  return oStringA::EqualsNoCase(text, oStringA("true")) || text == oStringA("1");
}

template <typename Map, typename Amount>
uint64_t SumOf(const Map& map, Amount amount) {
  // 4096 entries of at most 4294967295 each stay below 2^44, so the 64-bit sum cannot wrap.
  uint64_t sum = 0;
  for (auto* node = map.First(); node != nullptr; node = map.Next(node)) sum += amount(node->value);
  return sum;
}

UIValueRef Separator(const char* label) {
  UIRef<UIDataObject> row = UIDataObject2::Create();
  if (!row) return UIValueRef();
  row->SetBoolField(0, "isSeparator", true);
  row->SetValue(1, "label", UIValue::MakeText(label));
  return row;
}

}  // namespace hud_missions_list

// Update compares rows with this to decide on sending, so a field left out here could change
// without the panel hearing of it.
bool MissionPanelRow::operator==(const MissionPanelRow& other) const {
  return id == other.id && label == other.label && location == other.location && time == other.time &&
         state == other.state && alert == other.alert;
}

namespace MissionsListReplies {

// Parses in 64 bits first, so 4294967296 is seen as too large instead of being cut to 0.
bool ParseU32(const oStringA& text, uint32_t* out) {
  uint64_t value = 0;
  if (!ParseU64(text, &value) || value > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

bool ParseU64(const oStringA& text, uint64_t* out) {
  if (!hud_missions_list::AllDigits(text)) return false;
  const char* stop = nullptr;
  const uint64_t value = ParseUInt64(text.Text(), &stop);
  if (stop != text.Text() + text.Length()) return false;  // it would overflow
  *out = value;
  return true;
}

// All characters are checked before out is written: "416" fails on its length and "4G" on the G,
// while an empty text passes.
bool DecodeHexName(const oStringA& text, oStringA* out) {
  if (text.Length() % 2 != 0) return false;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Text()[i];
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  *out = HexDecodeToString(text);
  return true;
}

// The old total is taken before the map is cleared. Only totals are compared, so a reply with the
// same sum but other expiry times gives false.
bool ReadFines(const oStringA& body, FinesMap* fines) {
  using namespace hud_missions_list;
  const uint64_t before = SumOf(*fines, [](const FineGroup& group) { return group.amount; });
  fines->ClearReleasingKeys();
  XmlDocument document;
  const XmlElementRef list = ListOf(document, body, "fines");
  const uint32_t count = list.IsValid() ? std::min(list.CountChildren(nullptr), kMaxEntries) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef fine = list.GetChild(i);
    const XmlElementRef faction = fine.FindChild("faction");
    oStringA valueText, expiresText, activeText, name, homeName;
    if (!ChildText(fine, "value", &valueText) || !ChildText(fine, "expires", &expiresText) ||
        !ChildText(fine, "active", &activeText) || !ChildText(faction, "name", &name)) {
      continue;
    }
    uint32_t value = 0;
    uint64_t expires = 0;
    if (!ParseU32(valueText, &value) || !ParseU64(expiresText, &expires)) continue;
    // The home system's name, where given, replaces the faction's as the key, so fines of two
    // factions with one home system merge into one group.
    const bool home =
        ChildText(faction.IsValid() ? faction.FindChild("homeSystem") : XmlElementRef(), "name", &homeName);
    oStringA key;
    if (!DecodeHexName(home ? homeName : name, &key)) continue;
    auto* node = fines->FindOrInsert(key);
    if (node == nullptr) continue;
    FineGroup& group = node->value;
    // Fines of 100 and 250 expiring at 5000 and 3000 make a group of 350 that expires at 3000.
    group.amount = SaturatingAdd(group.amount, value);
    group.expiry = std::min(group.expiry, expires);
    group.active = ReadBoolText(activeText);
  }
  const uint64_t after = SumOf(*fines, [](const FineGroup& group) { return group.amount; });
  return before != after;
}

bool ReadVouchers(const oStringA& body, VouchersMap* vouchers) {
  using namespace hud_missions_list;
  const uint64_t before = SumOf(*vouchers, [](uint32_t amount) { return amount; });
  vouchers->ClearReleasingKeys();
  XmlDocument document;
  const XmlElementRef list = ListOf(document, body, "vouchers");
  const uint32_t count = list.IsValid() ? std::min(list.CountChildren(nullptr), kMaxEntries) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef voucher = list.GetChild(i);
    oStringA type, valueText, name;
    if (!ChildText(voucher, "type", &type) || !ChildText(voucher, "value", &valueText) ||
        !ChildText(voucher.FindChild("faction"), "name", &name)) {
      continue;
    }
    uint32_t value = 0;
    oStringA jurisdiction;
    if (!ParseU32(valueText, &value) || !DecodeHexName(name, &jurisdiction)) continue;
    // The key doubles as the start of the label: it ends at "#value=" so that BuildList adds just
    // the amount and a semicolon. Vouchers of the same type and jurisdiction share a key and are
    // summed.
    oStringA key("$EXT_PANEL_vouchers_");
    key.Append(type);
    key.Append(oStringA(":#jurisdiction="));
    key.Append(jurisdiction);
    key.Append(oStringA(":#value="));
    auto* node = vouchers->FindOrInsert(key);
    if (node != nullptr) node->value = SaturatingAdd(node->value, value);
  }
  const uint64_t after = SumOf(*vouchers, [](uint32_t amount) { return amount; });
  return before != after;
}

}  // namespace MissionsListReplies

MissionsList::MissionsList(const MissionPanelEntrySource* missions, oWeb::WebApiConnection* connection)
    : missions_(missions),
      finesRequest_(std::make_unique<oWeb::WebApiRequest>(connection, oWeb::kHttpGet, kFinesPath)),
      vouchersRequest_(std::make_unique<oWeb::WebApiRequest>(connection, oWeb::kHttpGet, kVouchersPath)) {}

// Defined here because the header only forward-declares WebApiRequest, and unique_ptr needs the
// full type to delete it.
MissionsList::~MissionsList() = default;

void MissionsList::Bind(ExternalDataPanelProxy* external) {
  external_ = external;
  listSent_ = false;
}

namespace {

// Whether the request finished now or earlier (the flag, then cleared).
bool TakeFinished(oWeb::WebApiRequest& request, bool* finished) {
  // The flag comes first: a request that AwaitsReplies saw finish is no longer pending, so testing
  // the request alone would lose its reply.
  const bool done = *finished || (request.IsPending() && request.Update());
  *finished = false;
  return done;
}

}  // namespace

bool MissionsList::AwaitsReplies() {
  if (!finesFinished_ && finesRequest_->IsPending()) finesFinished_ = finesRequest_->Update();
  if (!vouchersFinished_ && vouchersRequest_->IsPending()) vouchersFinished_ = vouchersRequest_->Update();
  return finesRequest_->IsPending() || vouchersRequest_->IsPending();
}

// Off the tab nothing is sent or read, so a finished reply waits for the next update on it. The
// return value tells whether data changed, not whether the list was sent: the first send after
// Bind can return false.
bool MissionsList::Update(int32_t externalTab, bool tabOpened, uint64_t commanderId, uint64_t now) {
  if (externalTab != kMissionsTab) return false;
  bool changed = false;

  if (tabOpened && commanderId != kNoCommander) {
    // A request still out is left alone. Sending again clears the flag, so an older reply not yet
    // read gives way to the new one.
    if (!finesRequest_->IsPending()) {
      finesFinished_ = false;
      oStringA query("cmdrId=");
      char number[24];
      std::snprintf(number, sizeof number, "%" PRIu64, commanderId);
      query.Append(oStringA(number));
      finesRequest_->Send(query, oArray<uint8_t>(), false, true);
    }
    if (!vouchersRequest_->IsPending()) {
      vouchersFinished_ = false;
      const WebRequestParams::WebApiQuery query =
          WebRequestParams::VoucherListAwarded(commanderId, WebRequestParams::kAbsentId, oStringA());
      oArray<uint8_t> body;
      body.CopyBytes(reinterpret_cast<const uint8_t*>(query.body.Text()), query.body.Length());
      vouchersRequest_->Send(query.query, body, false, query.retry);
    }
  }
  // TakeFinished clears the flag even for a failed request, which thus leaves the map as it was.
  if (TakeFinished(*vouchersRequest_, &vouchersFinished_) && vouchersRequest_->Succeeded()) {
    if (OnVouchersReply(vouchersRequest_->GetReplyText())) changed = true;
  }
  if (TakeFinished(*finesRequest_, &finesFinished_) && finesRequest_->Succeeded()) {
    if (OnFinesReply(finesRequest_->GetReplyText())) changed = true;
  }

  // The last update's rows are kept for the comparison below. Fresh default rows then stop a field
  // that FillEntry leaves alone from keeping old text.
  std::swap(oldRows_, rows_);
  const uint32_t count = missions_ != nullptr ? missions_->GetEntryCount() : 0;
  if (count != oldRows_.size()) changed = true;
  rows_.assign(count, MissionPanelRow());
  for (uint32_t i = 0; i < count; ++i) missions_->FillEntry(i, &rows_[i]);
  // Sorting by id hides a mere change of order in the source from the comparison, and puts the
  // highest id last, which BuildList needs for its numbering.
  std::sort(rows_.begin(), rows_.end(), [](const MissionPanelRow& a, const MissionPanelRow& b) { return a.id < b.id; });
  if (!changed && rows_ != oldRows_) changed = true;

  if (listSent_ && !changed) return false;
  // Set even when no panel is bound; Bind clears it again.
  listSent_ = true;
  if (external_ != nullptr) external_->SetMissionList(BuildList(rows_, fines_, vouchers_, now));
  return changed;
}

UIValueRef MissionsList::BuildList(const std::vector<MissionPanelRow>& rows, const FinesMap& fines,
                                   const VouchersMap& vouchers, uint64_t now) {
  UIRef<UIValueArray> list = UIValueArray::Create(5);
  if (!list) return UIValueRef();
  // Fines and vouchers are numbered on from the last mission's id: missions 7 and 12 with two
  // fines and a voucher give 13, 14 and 15. They stay clear of the mission ids only while rows are
  // in ascending order; without missions the count starts at 1.
  uint64_t uid = 0;
  if (!rows.empty()) {
    list->Append(hud_missions_list::Separator("$EXT_PANEL_missions_separator;"));
    for (const MissionPanelRow& row : rows) {
      list->Append(UIData::MakeMissionRow(UIData::kMissionRowMission, row.id, row.label, row.location, row.time,
                                          row.alert == 1, row.state == 0));
      uid = row.id;
    }
  }
  char number[32];
  if (!fines.IsEmpty()) {
    list->Append(hud_missions_list::Separator("$EXT_PANEL_fines_separator;"));
    for (const auto* node = fines.First(); node != nullptr; node = fines.Next(node)) {
      ++uid;
      const FineGroup& group = node->value;
      oStringA label("$EXT_PANEL_fine:#value=");
      std::snprintf(number, sizeof number, "%u", group.amount);
      label.Append(oStringA(number));
      label.Append(oStringA(":#jurisdiction="));
      label.Append(node->key);
      label.AppendChar(';');
      oStringA time;
      if (group.active) {
        // Both are unsigned, so a fine past its expiry is held at 0, as the difference would wrap.
        // Expiry 5000 at time 4400 leaves 600.
        const uint64_t remaining = group.expiry > now ? group.expiry - now : 0;
        std::snprintf(number, sizeof number, "%" PRIu64, remaining);
        time = oStringA("$TIME_HOURS_MINUTES:#value=");
        time.Append(oStringA(number));
        time.AppendChar(';');
      } else {
        time = oStringA("$INT_PANEL_dormant_bounty;");
      }
      list->Append(UIData::MakeFineOrVoucherRow(true, uid, label, oStringA(), time));
    }
  }
  if (!vouchers.IsEmpty()) {
    list->Append(hud_missions_list::Separator("$EXT_PANEL_vouchers_separator;"));
    for (const auto* node = vouchers.First(); node != nullptr; node = vouchers.Next(node)) {
      ++uid;
      oStringA label(node->key);
      std::snprintf(number, sizeof number, "%u", node->value);
      label.Append(oStringA(number));
      label.AppendChar(';');
      list->Append(UIData::MakeFineOrVoucherRow(false, uid, label, oStringA(), oStringA()));
    }
  }
  return list;
}
