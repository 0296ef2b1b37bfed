/*
 * Runs the station's survey data trade as a polled state machine over four web requests. Opening
 * resets the trade and starts a walk of nearby systems; when the walk ends, the price list or the
 * first sale page is requested, depending on the mode. Update advances the walk and hands finished
 * replies to their handlers, which fill the lists and results that the getters expose. All four
 * requests share one state_, so it describes the latest step, whichever that was. The owner host
 * at the top supplies the services, the wallet and the docked station by lookups made on each
 * call.
 */
#include "game/galaxyserver/survey_data_trade.h"

#include <algorithm>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxyserver/survey_replies.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/survey_data.h"
#include "src/core/xml/xml_document.h"

namespace {

// The children of an element with that exact name, in order.
std::vector<XmlElementRef> NamedChildren(const XmlElementRef& parent, const char* name) {
  // The list is built up front and returned by value, so callers can loop over it directly even
  // when the parent is a temporary.
  std::vector<XmlElementRef> out;
  const uint32_t count = parent.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef child = parent.GetChild(i);
    if (oStringA::Equals(child.GetName(), oStringA(name))) out.push_back(child);
  }
  return out;
}

// Absent or unreadable text falls back to the default of 0, so a caller cannot tell a missing
// number from a real zero.
int64_t IntOf(const XmlElementRef& parent, const char* name) {
  return static_cast<int64_t>(parent.FindChild(name).GetTextInt(0));
}

// Finished in this poll: pending before, and Update said so.
bool FinishedNow(GameWebRequest& request) { return request.IsPending() && request.Update(); }

}  // namespace

// --- The owner's host -------------------------------------------------------------

template <class T>
T* SurveyTradeOwner::Lookup() const {
  // Each constructor sets just one of the two owners, so the order of the tests does not matter.
  // With both null the lookup answers null.
  if (owner_ != nullptr) return owner_->LookupInterface<T>();
  return activityOwner_ != nullptr ? activityOwner_->LookupInterface<T>() : nullptr;
}

GameObjectHandle SurveyTradeOwner::Player() const {
  const ICommanderDataService* commander = Lookup<ICommanderDataService>();
  return commander != nullptr ? commander->GetCommanderObject() : GameObjectHandle();
}

oStringA SurveyTradeOwner::CommanderPrefix() { return BuildCommanderPrefix(RequestContext()); }

SystemAccess* SurveyTradeOwner::Access() { return Lookup<SystemAccess>(); }

const SystemMetaData* SurveyTradeOwner::FindMetaData(uint64_t system) {
  const ISystemMetaData* meta = Lookup<ISystemMetaData>();
  return meta != nullptr ? meta->FindMetaData(system) : nullptr;
}

// The chain runs from player to character to current ship to docking to station, and a break at
// any link reads as 0, the same as not being docked.
uint64_t SurveyTradeOwner::DockedStationId() {
  const IPlayerCharacter* character = Player().GetLiveInterface<IPlayerCharacter>();
  if (character == nullptr) return 0;
  const IShipDocking* docking = character->GetCurrentShip().GetInterface<IShipDocking>();
  if (docking == nullptr) return 0;
  const GameObjectHandle station = docking->GetStation();
  return station.IsSet() ? station.GetId() : 0;
}

ISurveyData* SurveyTradeOwner::SurveyClient() { return Player().GetInterface<ISurveyData>(); }

void SurveyTradeOwner::ReportWebError(const char* category, uint32_t status) {
  if (IMainGameFlow* flow = Lookup<IMainGameFlow>()) flow->ReportWebError(category, status);
}

void SurveyTradeOwner::ApplyPurchase(const oStringA& replyText, int64_t cost) {
  // The cost arrives already negated, so it is a change to the balance rather than a price.
  // Without a wallet the call does nothing.
  if (IMarketStats* wallet = Player().GetInterface<IMarketStats>())
    wallet->ReadBalanceReplyOrAdd(replyText, cost, 0, false);
}

void SurveyTradeOwner::ApplySale(int64_t credits, int64_t debt, int64_t value) {
  if (IMarketStats* wallet = Player().GetInterface<IMarketStats>())
    wallet->ApplyCheckedBalance(credits, debt, value, false);
}

// --- The trade -------------------------------------------------------------------

SurveyDataTrade::SurveyDataTrade(const ComponentBase* owner) : SurveyDataTrade(nullptr, new SurveyTradeOwner(owner)) {}

SurveyDataTrade::SurveyDataTrade(SurveyTradeHost* host) : SurveyDataTrade(host, nullptr) {}

// Both public constructors end here. An owned host is kept alive by ownHost_ while host_ only
// points at it; a host passed in from outside is not owned and must outlive the trade. The
// requests are created once and reused for every send.
SurveyDataTrade::SurveyDataTrade(SurveyTradeHost* host, SurveyTradeOwner* owned)
    : ownHost_(owned), host_(owned != nullptr ? owned : host) {
  const WebRequestContext context = host_->RequestContext();
  buy_ = std::make_unique<GameWebRequest>(context, oWeb::kHttpPut, kBuyPath);
  sell_ = std::make_unique<GameWebRequest>(context, oWeb::kHttpPut, kSellPath);
  priceListRequest_ = std::make_unique<GameWebRequest>(context, oWeb::kHttpPost, kPriceListPath);
  saleListRequest_ = std::make_unique<GameWebRequest>(context, oWeb::kHttpGet, kSaleListPath);
}

SurveyDataTrade::~SurveyDataTrade() { StopWalk(); }

void SurveyDataTrade::StopWalk() {
  // The iterator was started on the filter, so it is replaced before the filter goes. The filter
  // lives in filterStorage_, not on the heap, so its destructor is called by hand and nothing is
  // freed. Safe to repeat, since a null filter_ skips the destruction.
  iterator_ = GalaxySystemIterator();
  if (filter_ != nullptr) filter_->~SphereSystemFilter();
  filter_ = nullptr;
}

// Clears what belongs to one opening. The price and sale lists, the results and state_ stay until
// a later reply or call replaces them.
void SurveyDataTrade::Reset() {
  marketId_ = 0;
  candidates_.clear();
  joinedCandidates_ = oStringA();
  totalRows_ = 0;
  StopWalk();
}

void SurveyDataTrade::OpenBuy(uint64_t centreSystem) { Open(centreSystem, kBuyMode); }

void SurveyDataTrade::OpenSell(uint64_t centreSystem) { Open(centreSystem, kSellMode); }

void SurveyDataTrade::Open(uint64_t centreSystem, Mode mode) {
  // The order matters: Reset zeroes marketId_, so the station is read after it, and mode_ must be
  // set before StartWalk, which goes straight to FinishWalk when there is no galaxy access.
  Reset();
  marketId_ = host_->DockedStationId();
  mode_ = mode;
  StartWalk(centreSystem);
  state_ = kBusy;
}

void SurveyDataTrade::StartWalk(uint64_t centreSystem) {
  centre_ = centreSystem;
  SystemAccess* access = host_->Access();
  if (access == nullptr) {
    // No galaxy to walk: no candidates.
    FinishWalk();
    return;
  }
  const SystemRequestRef centre = access->GetSystem(SystemAddress(centreSystem));
  // A centre system that cannot be resolved puts the sphere at the origin instead of stopping the
  // walk.
  const oVector4 position = centre ? centre.GetPosition() : oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  filter_ = access->MakeSphereFilter(filterStorage_, position, kCandidateRadius, ~0u, ~0u);
  iterator_ = GalaxySystemIterator::Start(filter_);
}

bool SurveyDataTrade::IsCandidate(uint64_t system) const {
  return std::find(candidates_.begin(), candidates_.end(), system) != candidates_.end();
}

void SurveyDataTrade::FinishWalk() {
  // Stopping first makes filter_ null, which is how Update and IsWalking know the walk is over.
  // The joined id list is kept because Buy sends it again with the purchase.
  StopWalk();
  joinedCandidates_ = WebRequestParams::IdList(candidates_);
  if (mode_ == kBuyMode) {
    priceListRequest_->Send(
        WebRequestParams::SurveyTradeListBuy(host_->CommanderPrefix(), marketId_, joinedCandidates_));
  } else if (mode_ == kSellMode) {
    SendSaleList(0);
    state_ = kBusy;
  }
}

void SurveyDataTrade::SendSaleList(int32_t row) {
  saleListRequest_->Send(WebRequestParams::SurveyTradeListSell(host_->CommanderPrefix(), marketId_, pageSize_, row));
}

void SurveyDataTrade::Buy(uint64_t system) {
  selected_ = system;
  buy_->Send(WebRequestParams::SurveyTradeBuy(host_->CommanderPrefix(), marketId_, system, joinedCandidates_));
  // The cost is fixed now from the listed price, because HandleBuy erases that entry. A price of
  // 500 gives a cost of -500; an unlisted system gives 0, and the request is sent all the same.
  const auto price = priceList_.find(system);
  purchase_ = SurveyPurchaseResult();
  purchase_.cost = price != priceList_.end() ? -price->second : 0;
  state_ = kBusy;
}

void SurveyDataTrade::Sell(uint64_t system) {
  selected_ = system;
  sell_->Send(WebRequestParams::SurveyTradeSell(host_->CommanderPrefix(), system, marketId_));
  // The value is copied while the entry is still listed; HandleSell removes the entry and passes
  // this value to the wallet with the credits and debt from the reply.
  const auto entry = saleList_.find(system);
  sale_ = SurveySaleResult();
  sale_.value = entry != saleList_.end() ? entry->second.value : 0;
  state_ = kBusy;
}

void SurveyDataTrade::GotoRow(int32_t row) {
  if (row < 0 || row > totalRows_) return;
  SendSaleList(row);
  state_ = kBusy;
}

int32_t SurveyDataTrade::StepPage(int32_t row, bool forward) {
  const int32_t next = forward ? row + pageSize_ : row - pageSize_;
  // With 45 rows in pages of 20, forward from 20 asks for row 40; forward from 40 would be 60, so
  // 40 comes back and state_ is untouched. Back from 10 would be -10 and likewise stays at 10.
  if (next < 0 || next > totalRows_) return row;
  SendSaleList(next);
  state_ = kBusy;
  return next;
}

bool SurveyDataTrade::Update() {
  if (filter_ != nullptr) {
    SystemAccess* access = host_->Access();
    // While access is missing or not ready, or the iterator has nothing yet, the walk keeps its
    // place and tries again on the next poll.
    if (access != nullptr && access->IsReady() && iterator_.Advance()) {
      if (iterator_.State() == GalaxySystemIterator::kEnded) {
        FinishWalk();
      } else {
        const SystemRequestRef& request = iterator_.Current();
        const uint64_t address = request.GetAddress().Value();
        const SystemMetaData* meta = host_->FindMetaData(address);
        // The request is tested before it is followed, so an unresolved system has a null star and
        // cannot count as a companion.
        const SectorStar* star = request ? request->Star() : nullptr;
        const bool surveyed = meta != nullptr && meta->surveyState == 2;
        const bool companion = star != nullptr && star->HasPrimary();
        // A system without metadata counts as not surveyed and can still be a candidate.
        if (!surveyed && !companion && access->IsAccessible(request)) candidates_.push_back(address);
        // Must come last, since request refers to the iterator's current entry.
        iterator_.Next();
      }
    }
  }
  // Several replies can finish in one poll. They are handled in this order, and state_ is left as
  // the last handler set it.
  if (FinishedNow(*priceListRequest_)) HandlePriceList();
  if (FinishedNow(*saleListRequest_)) HandleSaleList();
  if (FinishedNow(*buy_)) HandleBuy();
  if (FinishedNow(*sell_)) HandleSell();
  return false;
}

void SurveyDataTrade::HandlePriceList() {
  XmlDocument document;
  // On failure the earlier list is kept; only state_ tells the caller that it was not refreshed.
  if (!priceListRequest_->Succeeded() || !document.Parse(priceListRequest_->GetReplyText(), nullptr)) {
    state_ = kFailed;
    return;
  }
  priceList_.clear();
  for (const XmlElementRef& item : NamedChildren(document.GetRootRef().FindChild("pricelist"), "item")) {
    const XmlElementRef address = item.FindChild("systemAddr");
    if (!address.HasText()) continue;
    // A repeated system keeps its first price.
    priceList_.emplace(address.GetTextUInt64(0), IntOf(item, "price"));
  }
  state_ = kDone;
}

void SurveyDataTrade::HandleSaleList() {
  XmlDocument document;
  if (!saleListRequest_->Succeeded() || !document.Parse(saleListRequest_->GetReplyText(), nullptr)) {
    state_ = kFailed;
    return;
  }
  const XmlElementRef root = document.GetRootRef();
  totalRows_ = root.FindChild("totalResults").GetTextInt(0);
  saleList_.clear();
  for (const XmlElementRef& system : NamedChildren(root.FindChild("scanlist"), "starSystem")) {
    const XmlElementRef address = system.FindChild("systemAddr");
    if (!address.HasText()) continue;
    // Unlike the price list, a repeated system reuses its entry: the later value wins and its
    // bodies are added to those already there.
    SurveySaleEntry& entry = saleList_[address.GetTextUInt64(0)];
    entry.value = IntOf(system, "value");
    for (const XmlElementRef& item : NamedChildren(system.FindChild("bodies"), "item")) {
      const XmlElementRef body = item.FindChild("bodyAddr");
      if (!body.HasText()) continue;
      SurveySaleBody& sold = entry.bodies[body.GetTextUInt64(0)];
      sold.scanValue = IntOf(item, "scanValue");
      sold.mask = item.FindChild("bitmask").GetTextInt(0);
    }
  }
  state_ = kDone;
}

void SurveyDataTrade::HandleBuy() {
  if (!buy_->Succeeded()) {
    // Only a request that did not succeed is reported. A reply that arrives but does not parse
    // fails without a report.
    host_->ReportWebError("SurveyBuy", buy_->GetHttpStatus());
    state_ = kFailed;
    return;
  }
  const oStringA reply = buy_->GetReplyText();
  XmlDocument document;
  if (!document.Parse(reply, nullptr)) {
    state_ = kFailed;
    return;
  }
  // The system is taken off the local list at once, so the screen need not ask for the prices
  // again.
  priceList_.erase(selected_);
  const XmlElementRef root = document.GetRootRef();
  uint64_t bought = 0;
  // The first item with a non-zero body address is enough, as it is only used to find the system
  // to refresh.
  for (const XmlElementRef& item : NamedChildren(root.FindChild("newData"), "item")) {
    bought = item.FindChild("bodyAddr").GetTextUInt64(0);
    if (bought != 0) break;
  }
  // The bought bits reach the survey records through the survey client.
  if (bought != 0) {
    if (ISurveyData* survey = host_->SurveyClient()) survey->RequestSystemInfo(SurveyReplies::SystemOfBody(bought));
  }
  purchase_.credits = IntOf(root, "credits");
  host_->ApplyPurchase(reply, purchase_.cost);
  state_ = kDone;
}

void SurveyDataTrade::HandleSell() {
  if (!sell_->Succeeded()) {
    host_->ReportWebError("SurveySell", sell_->GetHttpStatus());
    state_ = kFailed;
    return;
  }
  XmlDocument document;
  if (!document.Parse(sell_->GetReplyText(), nullptr)) {
    state_ = kFailed;
    return;
  }
  saleList_.erase(selected_);
  const XmlElementRef root = document.GetRootRef();
  sale_.credits = IntOf(root, "credits");
  sale_.debt = IntOf(root, "debt");
  // The row total follows the sale reply, so paging limits change without fetching the list again.
  totalRows_ = root.FindChild("totalResults").GetTextInt(0);
  host_->ApplySale(sale_.credits, sale_.debt, sale_.value);
  state_ = kDone;
}

// The getters write *out only in kDone, so the caller's pointer needs a value of its own
// beforehand. As state_ is shared, kDone may come from another request, and the data is then
// whatever was last stored. The pointer refers to a member, whose contents change with later
// replies.
SurveyDataTrade::State SurveyDataTrade::GetPriceList(const std::map<uint64_t, int64_t>** out) const {
  if (state_ == kDone) *out = &priceList_;
  return state_;
}

SurveyDataTrade::State SurveyDataTrade::GetSaleList(const std::map<uint64_t, SurveySaleEntry>** out) const {
  if (state_ == kDone) *out = &saleList_;
  return state_;
}

SurveyDataTrade::State SurveyDataTrade::GetPurchaseResult(const SurveyPurchaseResult** out) const {
  if (state_ == kDone) *out = &purchase_;
  return state_;
}

SurveyDataTrade::State SurveyDataTrade::GetSaleResult(const SurveySaleResult** out) const {
  if (state_ == kDone) *out = &sale_;
  return state_;
}
