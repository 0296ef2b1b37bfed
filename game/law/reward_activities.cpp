/*
 * Pays out for delivered cargo, ship kills and capital ship routs. The cargo sale spans many
 * frames: Start sends the list request, Update turns its reply into commodityId_ and price_, and a
 * periodic sphere query hands ships to RewardShipCargo, which sends the trade. rewardedShip_ and
 * quantity_ carry that sale over to Reward, which runs when the trade succeeds. The two bond
 * activities finish inside Start and share the faction checks and message builder of
 * reward_activities_detail.
 */
#include "game/law/reward_activities.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/stats_group.h"
#include "game/physics/loose_octree_interface.h"
#include "game/stationservices/market_listing.h"
#include "game/stationservices/station_requests.h"
#include "src/core/text/symbol.h"

namespace reward_activities_detail {

constexpr const char* kBond = "bond";
constexpr const char* kPlayerPilots = "PlayerPilots";
constexpr int32_t kRewardMessageKind = 3;

// A ship's faction record, locked for the caller (empty without one).
FactionRecordRef FactionOf(const GameObjectHandle& ship) {
  const auto* member = ship.GetInterface<IFactionMember>();
  // The result is null without a member interface and also when the faction record no longer
  // exists, so it has to be tested before its id or name is read.
  return member != nullptr ? member->GetFaction().lock() : FactionRecordRef();
}

// The rewarded ship flies for a faction other than the victim's, that is
// not "PlayerPilots", and both resolve.
bool EarnsBond(const FactionRecordRef& rewarded, const FactionRecordRef& victim, const IFactionRegistry* registry) {
  if (rewarded == nullptr || victim == nullptr) return false;
  // Both ids must be valid before they are compared; a kill within one faction ends here.
  if (!IsValidFactionId(rewarded->id) || !IsValidFactionId(victim->id) || rewarded->id == victim->id) return false;
  // A null registry skips the PlayerPilots test, leaving the checks above to decide.
  return registry == nullptr || rewarded->id != registry->IdByName(kPlayerPilots);
}

// The ship is a remembered aggressor of its own faction.
bool IsOwnFactionsAggressor(const GameObjectHandle& ship) {
  const auto* member = ship.GetInterface<IFactionMember>();
  // The ship's own faction member is asked about the ship itself. A ship without one does not
  // count as an aggressor.
  return member != nullptr && member->IsHostileTo(ship);
}

oStringA PilotNameOf(const GameObjectHandle& ship) {
  const auto* control = ship.GetInterface<IShipControl>();
  // A ship without a control interface gives an empty name, which leaves the victim field of the
  // message empty.
  return control != nullptr ? control->GetPilotName() : oStringA();
}

// Kind "faction_kill" with value 5000 starts the text as
// "$INFO_earned_voucher_for_faction_kill:#amount=5000". The faction is dereferenced without a
// test, so callers come here only after EarnsBond has accepted both records.
oStringA BondMessage(const char* kind, uint32_t value, const FactionRecordRef& faction, const oStringA& victim) {
  return oStringA::FromFormat("$INFO_earned_voucher_for_%s:#amount=%u:#faction=%s:#victim=%s;", kind, value,
                              faction->name.Text(), victim.Text());
}

// Units of the commodity, whoever owns them.
class CommodityFilter final : public CargoPredicate {
 public:
  // Holds a reference, so the item must outlive the filter; Reward builds the filter as a
  // temporary for a single call.
  explicit CommodityFilter(const ItemHandle& item) : item_(item) {}
  bool Accept(const CargoEntry& entry) const override {
    return oStringA::EqualsNoCase(entry.line.commodityName, item_.GetName());
  }

 private:
  const ItemHandle& item_;
};

// Hands each found scene item's live object to the activity.
class CollectionVisitor final : public IOctreeSceneVisitor {
 public:
  explicit CollectionVisitor(CashForCargoActivity* activity) : activity_(activity) {}
  void Visit(OctreeSceneItem* item) override {
    // Each live object is passed on without further checks, because RewardShipCargo itself turns
    // away whatever is not a suitable ship.
    if (item != nullptr && item->Handle().IsLive()) activity_->RewardShipCargo(item->Handle());
  }

 private:
  CashForCargoActivity* activity_;
};

// Start, Stop and the destructor all use this one pass, so the entry that is removed is the one
// that was added.
const UpdatePass<CashForCargoActivity, &CashForCargoActivity::updateSlot, float, &CashForCargoActivity::Update>
    kCashForCargoPass;

// A request that was never created counts as idle. IsSelling being true therefore also proves that
// tradeRequest_ is not null.
bool IsBusy(const GameWebRequest* request) { return request != nullptr && request->IsPending(); }

}  // namespace reward_activities_detail

CashForCargoActivity::CashForCargoActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Without an owner the service pointers and both requests stay null, and the later methods test
  // for that.
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  octree_ = owner->LookupInterface<ILooseOctree>();
  items_ = owner->LookupInterface<IItemDatabase>();
  listRequest_ = MakeStationRequest(owner, StationEndpoint::kMarketList);
  tradeRequest_ = MakeStationRequest(owner, StationEndpoint::kMarketTrade);
}

CashForCargoActivity::~CashForCargoActivity() {
  // Covers destruction without a preceding Stop; the frame update must not call into a destroyed
  // activity.
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, reward_activities_detail::kCashForCargoPass);
}

bool CashForCargoActivity::IsSelling() const { return reward_activities_detail::IsBusy(tradeRequest_.get()); }

bool CashForCargoActivity::IsListing() const { return reward_activities_detail::IsBusy(listRequest_.get()); }

void CashForCargoActivity::Start() {
  SubscriberSlot::SubscribeFrameUpdate(updateSlot, reward_activities_detail::kCashForCargoPass);
  const oSymbol name(static_cast<uint16_t>(Param(kCommodity)));
  // If the name does not resolve, commodity_ stays empty, no listing entry can match it and no
  // collection ever starts.
  if (items_ != nullptr && name.Text() != nullptr) commodity_ = items_->FindItem(name.Text());
  if (listRequest_ == nullptr) return;
  const WebRequestContext& context = listRequest_->Context();
  // MarketId joins two parameter words: low word 2 and high word 1 give 4294967298.
  listRequest_->Send(WebRequestParams::MarketList(MarketId(), true, BuildCommanderPrefix(context)));
}

void CashForCargoActivity::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, reward_activities_detail::kCashForCargoPass);
}

// Works in a fixed order: the list reply, then a pending trade, then the interval timer and the
// search for ships.
bool CashForCargoActivity::Update(float seconds) {
  if (listRequest_ != nullptr && listRequest_->IsPending() && listRequest_->Update()) {
    if (listRequest_->Succeeded() && items_ != nullptr) {
      CommodityListingMap listing;
      ReadMarketCommodities(listRequest_->GetReplyText(), *items_, listing);
      for (const auto& [id, entry] : listing) {
        // The empty test comes first so that an unresolved commodity cannot equal an entry whose
        // item is empty too. The loop does not stop at a match, so the last matching entry
        // decides.
        if (commodity_.IsEmpty() || !(entry.item == commodity_)) continue;
        // Widening through a signed type turns an id of -1 into all ones, which is
        // kUnknownCommodity and keeps collection switched off.
        commodityId_ = static_cast<uint64_t>(static_cast<int64_t>(entry.id));
        // Clamped before the cast to unsigned: -5 becomes 0 rather than a huge price, while 120
        // stays 120.
        price_ = entry.fencePrice > 0 ? static_cast<uint32_t>(entry.fencePrice) : 0;
      }
    }
    // Reached on success and failure alike, once the reply text has been read. Update does not
    // send the list request again, so after a failure commodityId_ keeps the value it had.
    listRequest_->Cancel();
  }
  if (IsSelling()) {
    if (tradeRequest_->Update()) {
      if (tradeRequest_->Succeeded()) {
        // Must come before the two resets below, since Reward reads both the ship and the
        // quantity.
        Reward(tradeRequest_->GetReplyText());
        rewardedShip_ = GameObjectHandle();
        quantity_ = 0;
      }
      tradeRequest_->Cancel();
    }
    // Returning here keeps the timer still during a sale, including the frame in which the trade
    // ends.
    return false;
  }
  // Time also accumulates while the listing is awaited. With an interval of 5 seconds and a reply
  // after 7, the first search happens in the frame that reads the reply.
  timer_ += seconds;
  // The negated comparison also returns early when the interval is not a number.
  if (commodityId_ == kUnknownCommodity || !(timer_ > ParamFloat(kInterval))) return false;
  // Restarts from zero and drops the overshoot: a 5 second interval reached at 5.3 does not
  // shorten the next one.
  timer_ = 0.0f;
  if (octree_ == nullptr || location_ == nullptr) return false;
  oMatrix44 transform;
  // Read anew for every search, so the sphere follows an owner that moves.
  location_->GetTransform(&transform);
  reward_activities_detail::CollectionVisitor visitor(this);
  // The radius travels in the x component of a vector, the same form NoFireZoneComponent uses for
  // its own radius.
  octree_->QuerySphere(transform.translation, oVector4(ParamFloat(kRadius), 0.0f, 0.0f, 0.0f), &visitor);
  return false;
}

bool CargoRewardFilter::Accept(const CargoEntry& entry) const {
  // An entry with an owner set is refused whatever its commodity, so it adds nothing to the count
  // that is sold.
  return !entry.ownerObject.IsSet() &&
         oStringA::EqualsNoCase(entry.line.commodityName, activity_.Commodity().GetName());
}

void CashForCargoActivity::RewardShipCargo(const GameObjectHandle& object) {
  // One query can deliver several ships. The first that passes starts a trade, and the later ones
  // stop at IsSelling. tradeRequest_ is null when there is no owner, so this line also guards the
  // Owner() call below.
  if (IsSelling() || tradeRequest_ == nullptr || !object.HasLocalAuthority()) return;
  auto* hold = object.GetInterface<ICargoContainer>();
  const auto* control = object.GetInterface<IShipControl>();
  if (hold == nullptr || control == nullptr || !control->pilot.IsSet()) return;
  const auto* member = Owner()->LookupInterface<IFactionMember>();
  // An owner without a faction member turns no ship away for hostility.
  if (member != nullptr && member->IsHostileTo(object)) return;
  const int32_t count = hold->CountMatching(CargoRewardFilter(*this));
  if (count <= 0) return;
  const oStringA prefix = BuildCommanderPrefix(tradeRequest_->Context());
  // The count goes out negated: 12 units are sent as -12, at the price taken from the listing.
  tradeRequest_->Send(WebRequestParams::MarketTrade(prefix, MarketId(), commodityId_, true, false,
                                                    static_cast<int32_t>(price_), -count, 0));
  // Kept until the reply arrives, because Reward is given only the reply text. After a failed
  // trade both values remain until the next sale overwrites them.
  rewardedShip_ = object;
  quantity_ = static_cast<uint32_t>(count);
}

// Each step looks up its own interface, so a missing wallet, statistic, hold or cockpit skips that
// step and not the others.
void CashForCargoActivity::Reward(const oStringA& reply) {
  const auto* control = rewardedShip_.GetInterface<IShipControl>();
  const GameObjectHandle pilot = control != nullptr ? control->pilot : GameObjectHandle();
  // Both factors are widened before multiplying: 50000 times 100000 is 5000000000, which does not
  // fit in 32 bits.
  const int64_t amount = static_cast<int64_t>(price_) * static_cast<int64_t>(quantity_);
  if (auto* wallet = pilot.GetInterface<IMarketStats>()) wallet->ReadBalanceReplyOrAdd(reply, amount, 0, false);
  if (auto* stats = pilot.GetInterface<ICharacterStats>()) {
    if (int32_t* collected = stats->CountRef(ICharacterStats::kNumCanisterRewardsCollected)) {
      *collected += static_cast<int32_t>(quantity_);
    }
  }
  if (auto* hold = rewardedShip_.GetInterface<ICargoContainer>()) {
    // The units are removed here and not when the trade is sent, so the hold is untouched while
    // the reply is awaited.
    hold->RemoveUnits(reward_activities_detail::CommodityFilter(commodity_), quantity_);
  }
  if (auto* messages = rewardedShip_.GetInterface<ICockpitMessages>()) {
    messages->ShowMessage(reward_activities_detail::kRewardMessageKind,
                          oStringA::FromFormat("$INFO_earned_money_for_cargo:#amount=%lli:#quantity=%u;",
                                               static_cast<long long>(amount), quantity_));
  }
}

GameObjectHandle RewardVictimOf(const IActivityOwner* owner) {
  auto* params = owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr;
  const GameObjectHandle* victim = params != nullptr ? params->GetOrInsertHandle("ShipObject") : nullptr;
  // Returns a copy, so callers keep no pointer into the parameter table.
  return victim != nullptr ? *victim : GameObjectHandle();
}

RewardKillActivity::RewardKillActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

void RewardKillActivity::Start() {
  using namespace reward_activities_detail;
  const GameObjectHandle victim = RewardVictimOf(Owner());
  const auto* victimShip = victim.GetInterface<ISpaceShip>();
  // Owner() is dereferenced only after this return; a null owner has already produced an empty
  // victim handle.
  if (victimShip == nullptr) return;
  const GameObjectHandle killerPilot = victimShip->GetKillerPilot();
  const GameObjectHandle killerShip = victimShip->GetKillerShip();
  // Authority over the killer's pilot picks the machine that handles the reward. Others that see
  // the same kill stop here and send no second voucher.
  if (!killerPilot.IsLive() || !killerPilot.HasLocalAuthority() || !killerShip.IsLive()) return;
  if (GameObject::FromHandle(victim) == nullptr) return;
  if (IsOwnFactionsAggressor(killerShip)) return;
  const auto* character = killerPilot.GetInterface<IPlayerCharacter>();
  // All ones stands for "no commander" and is tested before a voucher is sent.
  const uint64_t commanderId = character != nullptr ? character->GetCommanderId() : ~uint64_t{0};
  // The locked records live until the end of Start, which keeps the ids and names used below
  // valid.
  const FactionRecordRef victimFaction = FactionOf(victim);
  const FactionRecordRef killerFaction = FactionOf(killerShip);
  const auto* registry = Owner()->LookupInterface<IFactionRegistry>();
  const uint32_t value = Param(kBondValue);
  oStringA message;
  if (commanderId != ~uint64_t{0} && EarnsBond(killerFaction, victimFaction, registry)) {
    // The voucher is issued under the killer's faction, whereas the message names the victim's.
    VoucherCreateRequest::Send(WebRequestContext(Owner()), Owner()->GetGameObject(), commanderId, killerFaction->id,
                               value, oStringA(kBond));
    message = BondMessage("faction_kill", value, victimFaction, PilotNameOf(victim));
  }
  // The text is still empty here when no bond was earned.
  if (auto* messages = killerShip.GetInterface<ICockpitMessages>()) messages->ShowMessage(kRewardMessageKind, message);
}

RewardCapShipRoutActivity::RewardCapShipRoutActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

void RewardCapShipRoutActivity::Start() {
  using namespace reward_activities_detail;
  const GameObjectHandle capitalShip = RewardVictimOf(Owner());
  const auto* host = Owner() != nullptr ? Owner()->LookupInterface<ICommanderDataService>() : nullptr;
  // Also covers a null owner, since host is null in that case; the later Owner() calls depend on
  // it.
  if (host == nullptr) return;
  // The rewarded player comes from the commander service; the capital ship is only asked whether
  // that character took part.
  const GameObjectHandle character = host->GetCommanderObject();
  const GameObjectHandle playerShip = host->GetCharacterShip();
  const auto* objectives = capitalShip.GetInterface<ICapitalShipObjectives>();
  // A ship without the objectives interface counts as not fought, so no bond follows.
  const bool participated = objectives != nullptr && objectives->HasParticipated(character);
  const FactionRecordRef playerFaction = FactionOf(playerShip);
  const FactionRecordRef enemyFaction = FactionOf(capitalShip);
  const auto* registry = Owner()->LookupInterface<IFactionRegistry>();
  // Past this line both faction records are known to be non-null, which the uses of playerFaction
  // and enemyFaction below rely on.
  if (!participated || !EarnsBond(playerFaction, enemyFaction, registry) || IsOwnFactionsAggressor(playerShip)) return;
  const auto* commander = character.GetInterface<IPlayerCharacter>();
  const uint64_t commanderId = commander != nullptr ? commander->GetCommanderId() : ~uint64_t{0};
  const uint32_t value = Param(kBondValue);
  VoucherCreateRequest::Send(WebRequestContext(Owner()), Owner()->GetGameObject(), commanderId, playerFaction->id,
                             value, oStringA(kBond));
  if (auto* messages = playerShip.GetInterface<ICockpitMessages>()) {
    messages->ShowMessage(kRewardMessageKind,
                          BondMessage("capship_rout", value, enemyFaction, PilotNameOf(capitalShip)));
  }
}
