/*
 * Runs the three law desks on the station menu: paying off bounties, redeeming combat bonds, and
 * settling fines plus bounty vouchers for the local jurisdiction. Each screen registers its web
 * requests with reply handlers in its constructor, and OpenScreen reads the commander before
 * sending the list requests and showing a first, still empty page. Update then polls the requests,
 * hands successful replies to the handlers, and redraws once none is pending. Handlers turn reply
 * XML into groups or entries through LawReplies, and the row ids given there or in BuildScreen are
 * what the menu sends back on a selection. Settled entries stay in memory so that the redraw can
 * show them as paid or redeemed.
 */
#include "game/stationservices/law_offices.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/activities/activity_owner.h"
#include "engine/ui/ui_data_builders.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/station_voice.h"
#include "src/core/xml/xml_document.h"

namespace LawReplies {

namespace {

// The text without surrounding spaces, as long as it has any characters.
bool Trimmed(const char* text, const char** begin, const char** end) {
  // Null, empty and all-blank text fail alike, so a missing XML element and an empty one look the
  // same to the readers below. The begin and end pointers point into the caller's text and live
  // only as long as it does.
  if (text == nullptr) return false;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  const char* last = text + std::strlen(text);
  while (last > text && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\n' || last[-1] == '\r')) --last;
  *begin = text;
  *end = last;
  return last > text;
}

}  // namespace

// Accepts plain decimal digits only, with no sign, hex or inner spaces. The result is written only
// on success, so a caller's default survives a failed read.
bool ReadU64(const char* text, uint64_t* out) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!Trimmed(text, &begin, &end) || *begin < '0' || *begin > '9') return false;
  uint64_t value = 0;
  for (const char* c = begin; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    const auto digit = static_cast<uint64_t>(*c - '0');
    // Tests for overflow before multiplying, because unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a digit of 5 gives exactly the maximum and passes, while a
    // 6 lowers the bound to 1844674407370955160 and fails.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

// Reads the sign itself and leaves the digits to ReadU64, then checks the magnitude against the
// signed range. A leading plus is refused.
bool ReadI64(const char* text, int64_t* out) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!Trimmed(text, &begin, &end)) return false;
  const bool negative = *begin == '-';
  const std::string digits(begin + (negative ? 1 : 0), end);
  uint64_t magnitude = 0;
  // The first character after the sign must be a digit because ReadU64 trims spaces; without this
  // test "- 5" would be read as -5.
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' || !ReadU64(digits.c_str(), &magnitude)) return false;
  // The negative side reaches one further: 9223372036854775808 is accepted after a minus and
  // refused without one. Negating in unsigned arithmetic below avoids the signed overflow that
  // this one magnitude would cause.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) return false;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Goes through the 64-bit reader so that a value such as 2147483648 is refused instead of being
// cut to 32 bits.
bool ReadI32(const char* text, int32_t* out) {
  int64_t value = 0;
  if (!ReadI64(text, &value) || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool ReadU32(const char* text, uint32_t* out) {
  uint64_t value = 0;
  if (!ReadU64(text, &value) || value > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// Takes "true" and "false" in any letter case, or "1" and "0". Other words fail and leave the
// result as it was.
bool ReadBool(const char* text, bool* out) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!Trimmed(text, &begin, &end)) return false;
  const oStringA word(std::string(begin, end).c_str());
  if (oStringA::EqualsNoCase(word, oStringA("true")) || word == oStringA("1")) {
    *out = true;
  } else if (oStringA::EqualsNoCase(word, oStringA("false")) || word == oStringA("0")) {
    *out = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace LawReplies

namespace law_offices_detail {

constexpr int64_t kNoFactionId = -1;
constexpr int64_t kUnsetFactionId = -2;

// Faction ids travel as unsigned numbers, so the markers are compared after a cast: ~uint64_t{0}
// becomes -1 and counts as no faction.
bool IsValidFaction(uint64_t id) {
  const auto signedId = static_cast<int64_t>(id);
  return signedId != kNoFactionId && signedId != kUnsetFactionId;
}

// A reply's document and one element of its root.
class Reply {
 public:
  // Text counts as parsed only when it also has a root element. Otherwise Root gives an empty
  // reference, which the lookups below detect with IsValid, so a bad reply reads as one with no
  // fields.
  explicit Reply(const oStringA& text) { parsed_ = document_.Parse(text, nullptr) && document_.Root() != nullptr; }
  bool Parsed() const { return parsed_; }
  XmlElementRef Root() const { return parsed_ ? document_.GetRootRef() : XmlElementRef(); }

 private:
  XmlDocument document_;
  bool parsed_ = false;
};

// The text of a child element; null when it is missing.
const char* ChildText(const XmlElementRef& parent, const char* name, oStringA* storage) {
  // The returned pointer refers to the caller's storage string, which must outlive its use. The
  // Child readers below keep that string in a local for the length of the call, and pass a null
  // result on to the LawReplies readers, which report it as failure.
  if (!parent.IsValid()) return nullptr;
  const XmlElementRef child = parent.FindChild(name);
  if (!child.IsValid()) return nullptr;
  *storage = child.GetText(oStringA());
  return storage->Text();
}

bool ChildU64(const XmlElementRef& parent, const char* name, uint64_t* out) {
  oStringA text;
  return LawReplies::ReadU64(ChildText(parent, name, &text), out);
}
bool ChildI64(const XmlElementRef& parent, const char* name, int64_t* out) {
  oStringA text;
  return LawReplies::ReadI64(ChildText(parent, name, &text), out);
}
bool ChildI32(const XmlElementRef& parent, const char* name, int32_t* out) {
  oStringA text;
  return LawReplies::ReadI32(ChildText(parent, name, &text), out);
}
bool ChildU32(const XmlElementRef& parent, const char* name, uint32_t* out) {
  oStringA text;
  return LawReplies::ReadU32(ChildText(parent, name, &text), out);
}
bool ChildBool(const XmlElementRef& parent, const char* name, bool* out) {
  oStringA text;
  return LawReplies::ReadBool(ChildText(parent, name, &text), out);
}
bool HasChild(const XmlElementRef& parent, const char* name) {
  return parent.IsValid() && parent.FindChild(name).IsValid();
}

// Compares with the room left, since a + b could wrap first: 4294967290 plus 10 gives 4294967295,
// not 4.
uint32_t SaturatedAdd(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// Clears the active and the dormant records of the faction.
void ClearBountiesOf(IPlayerCharacter* character, uint64_t faction) {
  if (character == nullptr) return;
  character->RemoveBounty(faction, true);
  character->RemoveBounty(faction, false);
}
void ClearFinesOf(IPlayerCharacter* character, uint64_t faction) {
  if (character == nullptr) return;
  character->RemoveFine(faction, true);
  character->RemoveFine(faction, false);
}

// A placeholder for an office with nothing to settle: it shows the label but cannot be chosen. Its
// id of 0 names no group, because it is added only when there are none.
UIRef<UIDataObject> EmptyRow(const char* label) {
  UIRef<UIDataObject> row = UIDataObject4::Create();
  if (!row) return row;
  row->SetText(0, "label", label);
  row->SetUInt(1, "id", 0);
  row->SetBool(2, "selectable", false);
  row->SetText(3, "description", "");
  return row;
}

// The menu of the bounty and bond offices, wrapped in its one field.
UIRef<UIDataObject> MenuData(const char* wrapper, const oStringA& title, const UIRef<UIValueArray>& rows,
                             const char* backLabel) {
  UIRef<UIDataObject> menu = UIDataObject5::Create();
  UIRef<UIDataObject> outer = UIDataObject1::Create();
  // Either object failing to be created gives null, and the callers then skip sending the menu.
  if (!menu || !outer) return nullptr;
  menu->SetString(0, "title", title);
  menu->SetValue(1, "items", rows);
  menu->SetBool(2, "hasBack", true);
  menu->SetText(3, "backLabel", backLabel);
  menu->SetUInt(4, "defaultItem", 0);
  outer->SetValue(0, wrapper, menu);
  return outer;
}

// A sum of totals that stops at the largest signed value.
int64_t SaturatedSum64(int64_t total, uint64_t value) {
  // The total must not be negative, or this subtraction would itself overflow. With 10 left below
  // the limit, adding 25 gives the limit.
  const auto room = static_cast<uint64_t>(INT64_MAX - total);
  return value > room ? INT64_MAX : total + static_cast<int64_t>(value);
}

}  // namespace law_offices_detail

namespace LawReplies {

// Gathers a voucher list into one group per faction, so that a single row settles all of that
// faction's vouchers. The map is emptied first, so an unreadable reply leaves no groups instead of
// old ones.
void ReadBountyGroups(const oStringA& text, std::map<uint64_t, VoucherGroup>* groups) {
  using namespace law_offices_detail;
  groups->clear();
  const Reply reply(text);
  const XmlElementRef vouchers = reply.Root().IsValid() ? reply.Root().FindChild("vouchers") : XmlElementRef();
  if (!vouchers.IsValid()) return;
  const uint32_t count = vouchers.CountChildren(nullptr);
  uint32_t accepted = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef voucher = vouchers.GetChild(i);
    uint64_t id = 0, faction = 0;
    int32_t value = 0, payoff = 0;
    bool active = false;
    const XmlElementRef factionElement = voucher.FindChild("faction");
    oStringA name;
    // A voucher lacking any of these fields is dropped whole, so that a group never holds an id
    // whose payoff is not in its total. Dropped vouchers use up no row number.
    if (!ChildU64(voucher, "id", &id) || !ChildU64(voucher, "faction_id", &faction) ||
        !ChildI32(voucher, "value", &value) || !ChildI32(voucher, "payoffValue", &payoff) ||
        !ChildBool(voucher, "active", &active) || ChildText(factionElement, "name", &name) == nullptr) {
      continue;
    }
    VoucherGroup& group = (*groups)[faction];
    group.factionId = faction;
    group.voucherIds.push_back(id);
    group.factionName = name;
    group.totalValue += value;
    group.totalToSettle += payoff;
    // One active voucher is enough to make the whole group active; it is dormant only when all its
    // vouchers are.
    group.active = group.active || active;
    // The row id is the number of the group's last accepted voucher, so ids are unique but may
    // have gaps and need not follow map order. For vouchers of factions A, B, A, group A ends with
    // 2 and B with 1. Look groups up by this id, never by position.
    group.rowId = accepted++;
  }
}

// Groups bonds by faction like the bounty reader, but keeps only factions present at the station
// and takes names from the callback instead of the reply. Sums stop at the signed 64-bit limit,
// since the values here are unsigned 64-bit.
void ReadBondGroups(const oStringA& text, const std::vector<uint64_t>& present,
                    const std::function<oStringA(uint64_t)>& nameOf, std::map<uint64_t, VoucherGroup>* groups) {
  using namespace law_offices_detail;
  groups->clear();
  uint32_t count = 0;
  const Reply reply(text);
  const XmlElementRef vouchers = reply.Root().IsValid() ? reply.Root().FindChild("vouchers") : XmlElementRef();
  if (!vouchers.IsValid()) return;
  const uint32_t children = vouchers.CountChildren(nullptr);
  for (uint32_t i = 0; i < children; ++i) {
    const XmlElementRef voucher = vouchers.GetChild(i);
    uint64_t id = 0, faction = 0, value = 0, redeem = 0;
    // These results are ignored on purpose of the defaults above: a field that is missing or
    // unreadable counts as 0, and the presence test below decides whether the voucher stays.
    ChildU64(voucher, "id", &id);
    ChildU64(voucher, "faction_id", &faction);
    ChildU64(voucher, "value", &value);
    ChildU64(voucher, "redeemValue", &redeem);
    if (std::find(present.begin(), present.end(), faction) == present.end()) continue;
    VoucherGroup& group = (*groups)[faction];
    group.factionId = faction;
    group.voucherIds.push_back(id);
    group.factionName = nameOf ? nameOf(faction) : oStringA();
    group.totalValue = SaturatedSum64(group.totalValue, value);
    group.totalToSettle = SaturatedSum64(group.totalToSettle, redeem);
    // Counts from 1, where the bounty groups count from 0. As there, a later voucher of the same
    // faction moves the group to a higher number: A, B, A gives A the id 3 and B the id 2.
    group.rowId = ++count;
  }
}

// Appends the fines owed to the listed jurisdictions, one entry per fine and in reply order;
// nothing already in the vector is removed. The order matters, because the menu's row numbers are
// positions in this vector.
void ReadFineEntries(const oStringA& text, const std::vector<uint64_t>& jurisdictions, std::vector<FineEntry>* fines) {
  using namespace law_offices_detail;
  const Reply reply(text);
  const XmlElementRef list = reply.Root().IsValid() ? reply.Root().FindChild("fines") : XmlElementRef();
  if (!list.IsValid()) return;
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef fine = list.GetChild(i);
    FineEntry entry;
    if (!ChildU64(fine, "faction_id", &entry.factionId)) continue;
    if (std::find(jurisdictions.begin(), jurisdictions.end(), entry.factionId) == jurisdictions.end()) continue;
    // Only the faction is required. A fine without a readable value or active flag is kept with
    // the entry's defaults.
    ChildU32(fine, "value", &entry.value);
    ChildBool(fine, "active", &entry.active);
    fines->push_back(entry);
  }
}

// Adds up what the listed vouchers would pay, stopping at 4294967295. A voucher must carry an id,
// a faction and a type to count, though their contents are not read here. An unreadable reply
// gives 0.
uint32_t ReadRedeemableTotal(const oStringA& text) {
  using namespace law_offices_detail;
  uint32_t total = 0;
  const Reply reply(text);
  const XmlElementRef vouchers = reply.Root().IsValid() ? reply.Root().FindChild("vouchers") : XmlElementRef();
  if (!vouchers.IsValid()) return 0;
  const uint32_t count = vouchers.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef voucher = vouchers.GetChild(i);
    uint32_t redeem = 0;
    if (!HasChild(voucher, "id") || !HasChild(voucher, "faction_id") || !HasChild(voucher, "type") ||
        !ChildU32(voucher, "redeemValue", &redeem)) {
      continue;
    }
    total = SaturatedAdd(total, redeem);
  }
  return total;
}

// Total and credits are reported separately because a reply may carry either one. A missing value
// leaves its number untouched, so callers set it beforehand and test the flag. For text that does
// not parse, all three flags are false.
void ReadRedeemReply(const oStringA& text, bool* parsed, bool* hasTotal, uint64_t* total, bool* hasCredits,
                     int64_t* credits) {
  using namespace law_offices_detail;
  const Reply reply(text);
  *parsed = reply.Parsed();
  *hasTotal = ChildU64(reply.Root(), "total", total);
  *hasCredits = ChildI64(reply.Root(), "credits", credits);
}

}  // namespace LawReplies

// --- LawOffice ------------------------------------------------------------------

LawOffice::LawOffice(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationInteraction(owner, block, words, kMovie) {}

LawOffice::~LawOffice() = default;

// The returned index is the request's place in the list. Constructors ignore it and rely on the
// order of their calls, which must match the request enums further down.
size_t LawOffice::Track(StationEndpoint endpoint, std::function<void(const oStringA& reply)> onReply) {
  requests_.push_back(TrackedRequest{MakeStationRequest(Owner(), endpoint), std::move(onReply)});
  return requests_.size() - 1;
}

// True while at least one tracked request still waits for its reply.
bool LawOffice::IsBusy() const {
  return std::any_of(requests_.begin(), requests_.end(),
                     [](const TrackedRequest& tracked) { return tracked.request->IsPending(); });
}

// Must run before a request is built, since the requests use the commander id and Prefix. Without
// a character the id is all ones and the prefix stays empty. The balance kept here decides which
// rows can be afforded until a transaction updates it.
void LawOffice::TakeCommander() {
  commander_ = LocalCommanderOf(Owner());
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  hasCommanderId_ = character != nullptr && character->HasCommanderId();
  commanderId_ = character != nullptr ? character->GetCommanderId() : ~uint64_t{0};
  balance_ = WalletBalance();
}

oStringA LawOffice::Prefix() const {
  return hasCommanderId_ ? WebRequestParams::CommanderPrefix(commanderId_) : oStringA();
}

int64_t LawOffice::WalletBalance() const {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  return wallet != nullptr ? wallet->GetCredits() : 0;
}

// The change is signed from the commander's side: a payment of 400 is passed as -400 and a
// redemption of 400 as 400. Without a wallet nothing happens.
void LawOffice::ApplyTransaction(const oStringA& reply, int64_t change) {
  if (auto* wallet = commander_.GetInterface<IMarketStats>())
    wallet->ReadBalanceReplyOrAdd(reply, change, change, false);
}

IStationVoice* LawOffice::Voice() const { return StationVoiceOf(Owner()); }

IFactionRegistry* LawOffice::Factions() const {
  return Owner() != nullptr ? Owner()->LookupInterface<IFactionRegistry>() : nullptr;
}

// Polls the pending requests and then redraws when due. Handlers run inside this loop, so they
// must not call Track: growing the list would invalidate the iteration.
void LawOffice::RunRequests() {
  bool busy = false;
  for (TrackedRequest& tracked : requests_) {
    GameWebRequest& request = *tracked.request;
    if (!request.IsPending()) continue;
    // Set before Update, so a request that finishes in this pass still counts as busy and the
    // redraw comes on a later pass. By then the handlers have stored their results.
    busy = true;
    // A failed request runs no handler but does stop being pending, so the redraw below still
    // comes and clears the wait indicator over unchanged data.
    if (request.Update() && request.Succeeded() && tracked.onReply) tracked.onReply(request.GetReplyText());
  }
  if (redrawPending_ && !busy) {
    BuildScreen();
    SetWaitState(false);
    redrawPending_ = false;
  }
}

// Draws once with whatever is known, then asks for another draw when the opening requests are
// done. Call it after sending them; otherwise the next Update would find nothing pending and use
// up the redraw too early.
void LawOffice::Show(uint32_t panel, int32_t toggledItem) {
  BuildScreen();
  SetWaitState(false);
  redrawPending_ = true;
  if (StationMenuProxy* screen = Screen()) {
    screen->Show();
    screen->Invoke("SwitchPanel", UIValue::MakeUInt(panel));
    screen->Invoke2("SetMenuItemToggled", UIValue::MakeBool(true), UIValue::MakeInt(toggledItem));
  }
  if (IStationVoice* voice = Voice()) voice->ServiceScreen(IStationVoice::kLawOffices, true);
}

bool LawOffice::Update(float) {
  RunRequests();
  return false;
}

void LawOffice::CloseScreen() {
  // The derived constructors set the listener to their own handlers, the same object OpenScreen
  // passes to Listen, so the base class can undo that without knowing which office it is.
  if (listener_ != nullptr) StopListening(listener_);
  if (IStationVoice* voice = Voice()) voice->ServiceScreen(IStationVoice::kLawOffices, false);
}

// Called after a request is sent. RunRequests takes the indicator down again with the redraw,
// whether the request succeeded or failed.
void LawOffice::WaitForReply() {
  SetWaitState(true);
  redrawPending_ = true;
}

// The format must hold exactly one %llu, matching the cast below.
void LawOffice::InvokeCredits(const char* format, uint64_t balance) {
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCredits",
                   UIValue::MakeString(oStringA::FromFormat(format, static_cast<unsigned long long>(balance))));
  }
}

// --- BountyStoreInteraction -----------------------------------------------------

namespace {
// These values are indexes into the tracked requests, so each enum must list its entries in the
// order of the matching constructor's Track calls. Swapping two calls would send one request's
// parameters to the other endpoint.
enum BountyRequest : size_t { kBountyList = 0, kBountyPay = 1 };
enum BondRequest : size_t { kBondList = 0, kBondRedeem = 1 };
enum JurisdictionRequest : size_t { kFineList = 0, kFinePay = 1, kJurisdictionVouchers = 2, kJurisdictionRedeem = 3 };
}  // namespace

BountyStoreInteraction::BountyStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LawOffice(owner, block, words), handlers_(this) {
  listener_ = &handlers_;
  Track(StationEndpoint::kVoucherList, [this](const oStringA& reply) { ReadBounties(reply); });
  Track(StationEndpoint::kVoucherPay, [this](const oStringA& reply) { ApplyPayment(reply); });
}

BountyStoreInteraction::~BountyStoreInteraction() = default;

// The commander comes first because the ship and the list request both depend on it. The ship is
// kept so that a payment can later clear its standing with factions.
void BountyStoreInteraction::OpenScreen() {
  TakeCommander();
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  Request(kBountyList)
      .Send(WebRequestParams::VoucherListHeld(commanderId_, WebRequestParams::kAbsentId, oStringA("bounty")));
  Listen(&handlers_);
  Show(kPanel, 0);
}

void BountyStoreInteraction::ReadBounties(const oStringA& text) { LawReplies::ReadBountyGroups(text, &groups_); }

// Finds the group by row id and pays all its vouchers in one request. The faction is remembered
// because ApplyPayment has to know which group the reply settles. A row that matches no group
// sends nothing and shows no indicator.
void BountyStoreInteraction::PaySelected(uint32_t row) {
  for (const auto& [faction, group] : groups_) {
    if (group.rowId != row) continue;
    Request(kBountyPay).Send(WebRequestParams::VoucherPay(Prefix(), group.voucherIds));
    selectedFaction_ = static_cast<int64_t>(faction);
    WaitForReply();
    return;
  }
}

void BountyStoreInteraction::ApplyPayment(const oStringA& reply) {
  const auto selected = groups_.find(static_cast<uint64_t>(selectedFaction_));
  // Without a remembered selection, or with one no longer in the groups, the reply changes
  // nothing.
  if (selectedFaction_ == kNoFaction || selected == groups_.end()) return;
  ApplyTransaction(reply, -selected->second.totalToSettle);
  // Read back after the transaction, so that the redraw judges the remaining rows by the new
  // balance. With 500 credits and a payment of 400, a second group costing 200 is no longer
  // selectable if the wallet reads 100.
  balance_ = WalletBalance();
  law_offices_detail::ClearBountiesOf(commander_.GetInterface<IPlayerCharacter>(), selected->first);
  // The group is marked, not erased, so its row stays on the menu with the paid text.
  selected->second.settled = true;
  if (auto* member = ship_.GetInterface<IFactionMember>()) member->ForgiveAll();
  if (IStationVoice* voice = Voice()) voice->LawDone(1);
  selectedFaction_ = kNoFaction;
}

// Builds one row per faction group. The price text has three forms, and settled is tested first,
// so a paid group shows as paid whether it was active or dormant.
void BountyStoreInteraction::BuildScreen() {
  using namespace law_offices_detail;
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return;
  for (const auto& [faction, group] : groups_) {
    UIRef<UIDataObject> row = UIDataObject5::Create();
    if (!row) continue;
    const long long total = static_cast<long long>(group.totalToSettle);
    oStringA price;
    if (group.settled) {
      price = oStringA::FromFormat("$BountyStore_value_paid:#value=%lld;", total);
    } else if (group.active) {
      price = UIData::PriceToken(group.totalToSettle);
    } else {
      price = oStringA::FromFormat("$BountyStore_value_dormant:#value=%lld;", total);
    }
    row->SetString(0, "label", group.factionName);
    row->SetUInt(1, "id", group.rowId);
    // Dormant groups can be paid too; only a settled group or one above the balance is blocked. A
    // balance equal to the price is enough.
    row->SetBool(2, "selectable", !group.settled && balance_ >= group.totalToSettle);
    row->SetText(3, "description", "");
    row->SetString(4, "price", price);
    rows->Append(row);
  }
  if (groups_.empty()) rows->Append(EmptyRow("$BOUNTYSTORE_no_bounty_to_remove;"));
  const oStringA title =
      oStringA::FromFormat("$BOUNTYSTORE_title_with_wallet_balance:#amount=%lld;", static_cast<long long>(balance_));
  UIRef<UIDataObject> data = MenuData("bounties", title, rows, "$BOUNTYSTORE_back_button;");
  StationMenuProxy* screen = Screen();
  if (screen != nullptr && data) screen->Invoke("SetPilotsFedData", data);
  InvokeCredits("$STATION_SERVICES_BALANCE:#ammount=%llu;", static_cast<uint64_t>(WalletBalance()));
}

// --- CombatBondStoreInteraction -------------------------------------------------

CombatBondStoreInteraction::CombatBondStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LawOffice(owner, block, words), handlers_(this) {
  listener_ = &handlers_;
  Track(StationEndpoint::kVoucherList, [this](const oStringA& reply) { ReadBonds(reply); });
  Track(StationEndpoint::kVoucherRedeem, [this](const oStringA& reply) { ApplyRedemption(reply); });
}

CombatBondStoreInteraction::~CombatBondStoreInteraction() = default;

void CombatBondStoreInteraction::OpenScreen() {
  TakeCommander();
  Request(kBondList).Send(
      WebRequestParams::VoucherListAwarded(commanderId_, WebRequestParams::kAbsentId, oStringA("bond")));
  Listen(&handlers_);
  // The second argument is the menu item to mark as chosen: 2 here, 0 for bounties and 1 for the
  // jurisdiction desk.
  Show(kPanel, 2);
}

// Supplies the factions present and their names to the reader. With no location service the
// present list is empty, so all bonds are filtered out and the menu shows its placeholder row.
void CombatBondStoreInteraction::ReadBonds(const oStringA& text) {
  const auto* location = Owner() != nullptr ? Owner()->LookupInterface<ILocationInformation>() : nullptr;
  const std::vector<uint64_t> present = location != nullptr ? location->GetFactionsPresent() : std::vector<uint64_t>();
  const IFactionRegistry* factions = Factions();
  LawReplies::ReadBondGroups(
      text, present,
      [factions](uint64_t id) { return factions != nullptr ? factions->DisplayNameById(id) : oStringA(); }, &groups_);
}

// The voucher ids alone say what to redeem, so the faction is passed as absent and the type as
// empty. The jurisdiction desk does the reverse.
void CombatBondStoreInteraction::RedeemSelected(uint32_t row) {
  for (const auto& [faction, group] : groups_) {
    if (group.rowId != row) continue;
    Request(kBondRedeem)
        .Send(WebRequestParams::VoucherRedeem(Prefix(), &group.voucherIds, WebRequestParams::kAbsentId, oStringA()));
    selectedFaction_ = static_cast<int64_t>(faction);
    WaitForReply();
    return;
  }
}

// Settles the remembered group. Without a matching selection the reply is ignored.
void CombatBondStoreInteraction::ApplyRedemption(const oStringA& text) {
  const auto selected = groups_.find(static_cast<uint64_t>(selectedFaction_));
  if (selectedFaction_ == kNoFaction || selected == groups_.end()) return;
  VoucherGroup& group = selected->second;
  bool parsed = false, hasTotal = false, hasCredits = false;
  uint64_t total = 0;
  int64_t credits = 0;
  LawReplies::ReadRedeemReply(text, &parsed, &hasTotal, &total, &hasCredits, &credits);
  // The total in the reply replaces the one summed from the list, so the wallet change and the
  // redeemed row both use the amount reported. It is limited to the signed 64-bit maximum; without
  // a total the listed sum stands.
  if (hasTotal) group.totalToSettle = law_offices_detail::SaturatedSum64(0, total);
  group.settled = true;
  // A reply without the balance keeps the one known.
  if (hasCredits) balance_ = credits;
  ApplyTransaction(text, group.totalToSettle);
  if (IStationVoice* voice = Voice()) voice->LawDone(2);
  selectedFaction_ = kNoFaction;
}

void CombatBondStoreInteraction::BuildScreen() {
  using namespace law_offices_detail;
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return;
  for (const auto& [faction, group] : groups_) {
    UIRef<UIDataObject> row = UIDataObject4::Create();
    if (!row) continue;
    row->SetString(
        0, "label",
        oStringA::FromFormat("%s:#factionName=%s:#value=%llu;",
                             group.settled ? "$BONDSTORE_purchase_option_redeemed" : "$BONDSTORE_purchase_option",
                             group.factionName.Text(), static_cast<unsigned long long>(group.totalToSettle)));
    row->SetUInt(1, "id", group.rowId);
    // Needs no balance test, since redeeming pays the commander.
    row->SetBool(2, "selectable", !group.settled);
    row->SetText(3, "description", "");
    rows->Append(row);
  }
  if (groups_.empty()) rows->Append(EmptyRow("$BONDSTORE_no_vouchers;"));
  const oStringA title =
      oStringA::FromFormat("$BONDSTORE_title_with_wallet_balance:#amount=%lld;", static_cast<long long>(balance_));
  UIRef<UIDataObject> data = MenuData("vouchers", title, rows, "$BONDSTORE_back_button;");
  StationMenuProxy* screen = Screen();
  if (screen != nullptr && data) screen->Invoke("SetCombatBondsData", data);
  // The whole balance: a 32-bit form would wrap above 4294967295.
  InvokeCredits("$STATION_SERVICES_BALANCE:#ammount=%llu;", static_cast<uint64_t>(WalletBalance()));
}

// --- JurisdictionStoreInteraction -----------------------------------------------

JurisdictionStoreInteraction::JurisdictionStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LawOffice(owner, block, words), handlers_(this) {
  listener_ = &handlers_;
  Track(StationEndpoint::kFineList, [this](const oStringA& reply) { ReadFines(reply); });
  Track(StationEndpoint::kFinePay, [this](const oStringA& reply) { ApplyFinePayment(reply); });
  Track(StationEndpoint::kVoucherList, [this](const oStringA& reply) { ReadBountyVouchers(reply); });
  Track(StationEndpoint::kVoucherRedeem, [this](const oStringA& reply) { ApplyRedemption(reply); });
}

JurisdictionStoreInteraction::~JurisdictionStoreInteraction() = default;

// The controlling faction decides whose bounty vouchers are listed and later redeemed. With no
// location service it falls back to the id of "Undefined", and to all ones when there is no
// registry either. The two lists are separate requests, and the redraw waits for both.
void JurisdictionStoreInteraction::OpenScreen() {
  TakeCommander();
  const auto* location = Owner() != nullptr ? Owner()->LookupInterface<ILocationInformation>() : nullptr;
  const IFactionRegistry* factions = Factions();
  if (location != nullptr) {
    jurisdiction_ = location->GetControllingFactionId();
  } else {
    jurisdiction_ = factions != nullptr ? factions->IdByName("Undefined") : ~uint64_t{0};
  }
  Request(kFineList).Send(WebRequestParams::WithPrefix(Prefix()));
  Request(kJurisdictionVouchers)
      .Send(WebRequestParams::VoucherListAwarded(commanderId_, jurisdiction_, oStringA("bounty")));
  Listen(&handlers_);
  Show(kPanel, 1);
}

// Lists the factions whose fines can be paid here: those present, followed by the major factions
// they are allied to. If factions 10 and 11 are present and both belong to 3, the result is 10,
// 11, 3. Without a registry only the present factions are returned.
std::vector<uint64_t> JurisdictionStoreInteraction::Jurisdictions() const {
  using namespace law_offices_detail;
  const auto* location = Owner() != nullptr ? Owner()->LookupInterface<ILocationInformation>() : nullptr;
  std::vector<uint64_t> list = location != nullptr ? location->GetFactionsPresent() : std::vector<uint64_t>();
  const IFactionRegistry* factions = Factions();
  if (factions == nullptr) return list;
  const uint64_t undefined = factions->IdByName("Undefined");
  const uint64_t independent = factions->IdByName("Independent");
  // The count is fixed before the loop, so factions appended below are not searched for
  // allegiances of their own. Access is by index because appending may move the list's storage.
  const size_t present = list.size();
  for (size_t i = 0; i < present; ++i) {
    // A faction whose record is gone has no allegiance to add.
    const FactionRecordRef record = factions->FindById(list[i]).lock();
    if (record == nullptr) continue;
    uint64_t allegiance = record->majorFaction;
    // The allegiance name serves only when the record's major faction id is one of the invalid
    // markers. The next line drops a result that is still invalid, and the two placeholder
    // allegiances, which would otherwise let in fines unrelated to this station.
    if (!IsValidFaction(allegiance)) allegiance = factions->IdByName(record->allegiance.Text());
    if (!IsValidFaction(allegiance) || allegiance == undefined || allegiance == independent) continue;
    if (std::find(list.begin(), list.end(), allegiance) == list.end()) list.push_back(allegiance);
  }
  return list;
}

void JurisdictionStoreInteraction::ReadFines(const oStringA& text) {
  LawReplies::ReadFineEntries(text, Jurisdictions(), &fines_);
}

// Counts active and dormant fines alike. The sum is 64-bit because several 32-bit fines can exceed
// 4294967295 together.
uint64_t JurisdictionStoreInteraction::UnpaidSum() const {
  uint64_t sum = 0;
  for (const FineEntry& fine : fines_) {
    if (fine.unpaid) sum += fine.value;
  }
  return sum;
}

// Row 0 stands for all fines and row n for entry n - 1, matching the ids BuildScreen hands out.
// With two fines, rows 0 to 2 are accepted and row 3 is ignored.
void JurisdictionStoreInteraction::PayFines(uint32_t row) {
  if (row > fines_.size()) return;
  selectedRow_ = static_cast<int32_t>(row);
  std::vector<uint64_t> factions;
  if (row == 0) {
    for (const FineEntry& fine : fines_) factions.push_back(fine.factionId);
  } else {
    factions.push_back(fines_[row - 1].factionId);
  }
  Request(kFinePay).Send(WebRequestParams::FinePay(Prefix(), factions));
  WaitForReply();
}

void JurisdictionStoreInteraction::ApplyFinePayment(const oStringA& text) {
  using namespace law_offices_detail;
  if (selectedRow_ == kNoRow || static_cast<size_t>(selectedRow_) > fines_.size()) {
    selectedRow_ = kNoRow;
    return;
  }
  // Must be worked out before the loop below marks fines as paid, or the sum for row 0 would come
  // out as 0. With unpaid fines of 300 and 200, row 0 gives 500 and row 2 gives 200.
  const int64_t amount = selectedRow_ == 0 ? static_cast<int64_t>(UnpaidSum())
                                           : static_cast<int64_t>(fines_[static_cast<size_t>(selectedRow_) - 1].value);
  const Reply reply(text);
  // A reply that is not XML leaves fines and wallet as they were; only the selection is cleared.
  if (reply.Parsed()) {
    auto* character = commander_.GetInterface<IPlayerCharacter>();
    for (size_t i = 0; i < fines_.size(); ++i) {
      // Row 0 lets each entry through, while row 2 passes only index 1.
      if (selectedRow_ != 0 && i + 1 != static_cast<size_t>(selectedRow_)) continue;
      fines_[i].unpaid = false;
      // Every paid fine's faction is settled with the commander, not only
      // the jurisdiction's.
      ClearFinesOf(character, fines_[i].factionId);
    }
    ApplyTransaction(text, -amount);
    balance_ = WalletBalance();
    if (IStationVoice* voice = Voice()) voice->LawDone(1);
  }
  selectedRow_ = kNoRow;
}

void JurisdictionStoreInteraction::ReadBountyVouchers(const oStringA& text) {
  redeemableTotal_ = LawReplies::ReadRedeemableTotal(text);
}

void JurisdictionStoreInteraction::RedeemBounties(uint32_t row) {
  if (row == 0) {
    Request(kJurisdictionRedeem)
        .Send(WebRequestParams::VoucherRedeem(Prefix(), nullptr, jurisdiction_, oStringA("bounty")));
  }
  WaitForReply();
}

void JurisdictionStoreInteraction::ApplyRedemption(const oStringA& text) {
  redeemed_ = true;
  bool parsed = false, hasTotal = false, hasCredits = false;
  uint64_t total = 0;
  int64_t credits = 0;
  LawReplies::ReadRedeemReply(text, &parsed, &hasTotal, &total, &hasCredits, &credits);
  // A total above 4294967295 would not fit the 32-bit field, so the sum from the list is kept in
  // that case, as it is when the reply has no total.
  if (hasTotal && total <= UINT32_MAX) redeemableTotal_ = static_cast<uint32_t>(total);
  if (hasCredits) {
    balance_ = credits;
    ApplyTransaction(text, redeemableTotal_);
  }
  if (IStationVoice* voice = Voice()) voice->LawDone(2);
}

// Sends fines and bounties together as two row lists. If one of the containers cannot be created,
// nothing is sent and the screen keeps its last contents.
void JurisdictionStoreInteraction::BuildScreen() {
  UIRef<UIValueArray> fineRows = UIValueArray::Create();
  UIRef<UIValueArray> bountyRows = UIValueArray::Create();
  UIRef<UIDataObject> data = UIDataObject2::Create();
  if (!fineRows || !bountyRows || !data) return;
  const uint64_t sum = UnpaidSum();
  // The first row covers all fines at once. It is always added when its object can be created, and
  // with nothing unpaid it shows the "none" label, an empty value and cannot be chosen.
  if (UIRef<UIDataObject> all = UIDataObject4::Create()) {
    all->SetUInt(0, "id", 0);
    all->SetString(1, "value", sum > 0 ? UIData::PriceToken(static_cast<int64_t>(sum)) : oStringA());
    all->SetText(2, "label", sum > 0 ? "$JurisdictionStore_all_fines_label;" : "$JurisdictionStore_fines_none;");
    all->SetBool(3, "selectable", sum > 0 && balance_ >= static_cast<int64_t>(sum));
    fineRows->Append(all);
  }
  const IFactionRegistry* factions = Factions();
  for (size_t i = 0; i < fines_.size(); ++i) {
    const FineEntry& fine = fines_[i];
    UIRef<UIDataObject> row = UIDataObject4::Create();
    if (!row) continue;
    oStringA value;
    if (!fine.unpaid) {
      value = oStringA::FromFormat("$JurisdictionStore_value_paid:#value=%u;", fine.value);
    } else if (fine.active) {
      value = UIData::PriceToken(fine.value);
    } else {
      value = oStringA::FromFormat("$JurisdictionStore_value_dormant:#value=%u;", fine.value);
    }
    // Ids start at 1 because 0 is the row for all fines; PayFines subtracts the 1 again. The id
    // comes from the position in the vector, so a row that could not be created does not shift the
    // others.
    row->SetUInt(0, "id", static_cast<uint32_t>(i + 1));
    row->SetString(1, "value", value);
    row->SetString(2, "label", factions != nullptr ? factions->DisplayNameById(fine.factionId) : oStringA());
    row->SetBool(3, "selectable", fine.unpaid && balance_ >= static_cast<int64_t>(fine.value));
    fineRows->Append(row);
  }
  // The bounty list has a single row with id 0, the one RedeemBounties acts on. Redeemed is tested
  // before the amount, because the total stays set after redemption so that the row can show what
  // was paid out.
  if (UIRef<UIDataObject> row = UIDataObject4::Create()) {
    if (redeemed_) {
      row->SetString(0, "label",
                     oStringA::FromFormat("$JURISDICTIONSTORE_bounties_redeemed:#amount=%u;", redeemableTotal_));
    } else if (redeemableTotal_ != 0) {
      row->SetString(0, "label",
                     oStringA::FromFormat("$JURISDICTIONSTORE_bounties_redeem:#amount=%u;", redeemableTotal_));
    } else {
      row->SetText(0, "label", "$JURISDICTIONSTORE_bounties_none;");
    }
    row->SetUInt(1, "id", 0);
    row->SetBool(2, "selectable", !redeemed_ && redeemableTotal_ != 0);
    row->SetText(3, "description", "");
    bountyRows->Append(row);
  }
  data->SetValue(0, "fines", fineRows);
  data->SetValue(1, "bounties", bountyRows);
  StationMenuProxy* screen = Screen();
  if (screen != nullptr) screen->Invoke("SetAuthorityData", data);
  InvokeCredits("$STATION_SERVICES_BALANCE:#ammount=%llu;", static_cast<uint64_t>(balance_));
}
