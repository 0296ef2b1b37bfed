/*
 * Puts the ship's service costs on the page and runs two independent server exchanges beside them,
 * a spend for the quick actions and a repeating request for news. OpenScreen gathers commander,
 * ship and system, picks the fuel item and calls Draw, which fills the cost members and sends them
 * to the screen. Buy takes its price from those members and sends the spend; Update polls it and
 * hands a success to ApplyPurchase, which changes ship and wallet and draws again. News replies
 * end in Draw too, so the cost members can change while a spend is still under way.
 */
#include "game/stationservices/services_interaction.h"

#include <cmath>

#include "engine/objects/generic_param_table.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/frontend/station_module_services.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/value_keys.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/fuel_tanks.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_voice.h"
#include "game/interfaces/trade_route_cache.h"
#include "game/stationservices/price_factor.h"
#include "game/stationservices/station_requests.h"

namespace {

// The voice kind of the services menu's screen.
constexpr uint32_t kMenuVoice = 0;
// A partial refuel within this of what is missing fills the tanks.
constexpr float kPartialSlack = 1.1920929e-7f;

}  // namespace

ServicesInteraction::ServicesInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this) {}

ServicesInteraction::~ServicesInteraction() = default;

void ServicesInteraction::OpenScreen() {
  // Starting from 0, the first UpdateNews that finds the system resolved takes the timer below
  // zero and sends the request without waiting out a period.
  newsTimer_ = 0.0f;
  commander_ = LocalCommanderOf(Owner());
  // Cleared before the checks, so that a commander or ship that is not yet going live leaves empty
  // handles and address 0 rather than those of the last opening.
  ship_ = GameObjectHandle();
  system_ = SystemRequestRef();
  systemAddress_ = 0;
  if (commander_.IsGoingLiveOrLater()) {
    const auto* character = commander_.GetInterface<IPlayerCharacter>();
    ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
    if (ship_.IsGoingLiveOrLater()) {
      if (const auto* location = ship_.GetInterfacePlain<ILocation>()) systemAddress_ = location->GetSystemAddress();
      SystemAccess* access = Owner() != nullptr ? Owner()->LookupInterface<SystemAccess>() : nullptr;
      if (access != nullptr) system_ = access->GetSystem(SystemAddress(systemAddress_));
      if (auto* routes = commander_.GetInterface<ITradeRouteCache>()) {
        routes->RequestTradeRoutes(SystemAddress(systemAddress_));
      }
    }
  }
  if (StationMenuProxy* screen = Screen()) screen->Invoke("SwitchPanel", UIValue::MakeInt(kPanel));
  Listen(&handlers_);
  // The order matters: the choice reads the type of ship_, and Draw prices fuel from the item
  // chosen here.
  ChooseFuelItem();
  Draw();
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(kMenuVoice, true);
}

void ServicesInteraction::CloseScreen() {
  StopListening(&handlers_);
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(kMenuVoice, false);
}

// Walks the names in table order and stops at the first item that fits, so an item for all ships
// wins over a later one made for this ship. fuelItem_ is emptied first and stays empty when the
// database, the table or a match is missing; Draw then prices both refuels at 0.
void ServicesInteraction::ChooseFuelItem() {
  fuelItem_ = ItemHandle();
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  const uint32_t count = Param(kFuelCount);
  const uint32_t* names = count != 0 ? DataTable<uint32_t>(Param(kFuelNames), count) : nullptr;
  if (items == nullptr || names == nullptr) return;
  const auto* spaceship = ship_.GetInterface<ISpaceShip>();
  const oStringA shipType = spaceship != nullptr ? spaceship->GetShipType() : oStringA();
  for (uint32_t i = 0; i < count; ++i) {
    // A name that is not a text of the record finds nothing.
    const char* name = DataText(names[i]);
    ItemHandle item = name != nullptr ? items->FindItem(name) : ItemHandle();
    if (item.IsEmpty()) continue;
    const ModuleItemRecord record(item);
    const uint32_t types = record.ShipTypeCount();
    bool fits = types == 0;
    for (uint32_t t = 0; t < types && !fits; ++t) {
      const char* type = record.ShipTypeName(t);
      fits = type != nullptr && oStringA::EqualsNoCase(oStringA(type), shipType);
    }
    if (fits) {
      fuelItem_ = std::move(item);
      return;
    }
  }
}

// Each pair is two floats, so a count of 3 asks for 6. When the count is 0 or the table is not
// found, the null pointer is passed on with a count of 0, so the two always agree.
float ServicesInteraction::Factor(uint32_t tableWord, uint32_t countWord) const {
  const uint32_t count = Param(countWord);
  const float* pairs = count != 0 ? DataTable<float>(Param(tableWord), 2 * count) : nullptr;
  return StandingPriceFactor(Owner(), commander_, pairs, pairs != nullptr ? count : 0);
}

void ServicesInteraction::UpdateBalance() {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : 0;
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCredits", UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%llu;",
                                                                          static_cast<unsigned long long>(balance_))));
  }
}

bool ServicesInteraction::ServiceFlag(const char* name) const {
  auto* params = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
  const bool* flag = params != nullptr ? params->GetOrInsertBool(name) : nullptr;
  return flag != nullptr && *flag;
}

// Returns what the last Draw worked out and calculates nothing itself, so a caller that needs
// current figures has to draw first.
int64_t ServicesInteraction::Cost(Purchase purchase) const {
  switch (purchase) {
    case kRefuelAll:
      return refuelAll_;
    case kRefuelPartial:
      return refuelPartial_;
    case kRearmAll:
      return rearmAll_;
    case kRepairAll:
      return repairAll_;
    case kNone:
      break;
  }
  return 0;
}

void ServicesInteraction::Draw() {
  UpdateBalance();
  const auto* tanks = ship_.GetInterface<IFuelTanks>();
  // A ship without tanks reads as full with no capacity, which makes the missing fuel and both
  // refuel costs 0.
  const float main = tanks != nullptr ? tanks->MainTankLevel() : 1.0f;
  const float mainCapacity = tanks != nullptr ? tanks->MainTankCapacity() : 0.0f;
  const float reservoir = tanks != nullptr ? tanks->ReservoirLevel() : 1.0f;
  const float reservoirCapacity = tanks != nullptr ? tanks->ReservoirCapacity() : 0.0f;
  // Levels are fractions of a tank, capacities are amounts. A main tank at 0.75 of 16 and a
  // reservoir at 0.5 of 0.5 miss 4 + 0.25 = 4.25; at 50 a ton that is 212.5, rounded up to 213.
  const float missing = (1.0f - main) * mainCapacity + (1.0f - reservoir) * reservoirCapacity;
  uint32_t value = 0;
  if (!fuelItem_.IsEmpty()) fuelItem_.ReadDefinitionWord(5, 0, &value);
  const double perTon = static_cast<double>(value) * Factor(kFuelTable, kFuelTableCount);
  refuelAll_ = static_cast<int64_t>(std::ceil(perTon * missing));
  // With the same tanks the partial amount is 0.1 x 16.5 = 1.65, costing 82.5, rounded up to 83.
  // If only 1 were missing, the partial refuel would cover everything and take the full refuel's
  // cost, so it never charges for fuel that does not fit.
  partialAmount_ = kPartialShare * (mainCapacity + reservoirCapacity);
  partialCoversAll_ = partialAmount_ + kPartialSlack > missing;
  refuelPartial_ = partialCoversAll_ ? refuelAll_ : static_cast<int64_t>(std::ceil(partialAmount_ * perTon));

  RepairList repairs;
  BuildRepairList(commander_, Factor(kRepairTable, kRepairTableCount), &repairs);
  repairAll_ = static_cast<int64_t>(repairs.total);
  RestockList restock;
  BuildRestockList(commander_, &restock);
  rearmAll_ = static_cast<int64_t>(restock.total);

  // Leaving only here keeps the cost members up to date without a screen, as Cost and Buy read
  // them.
  StationMenuProxy* screen = Screen();
  if (screen == nullptr) return;
  const bool refuel = ServiceFlag("HasRefuel");
  const auto offer = [this](bool offered, int64_t cost) {
    UIData::ServiceOffer made = UIData::MakeServiceOffer(offered, cost, balance_);
    made.cost = FormatPriceKey(static_cast<uint32_t>(cost));
    return made;
  };
  UIData::QuickActions actions;
  actions.refuelPartial = offer(refuel, refuelPartial_);
  actions.refuelAll = offer(refuel, refuelAll_);
  actions.repairAll = offer(ServiceFlag("HasRepair"), repairAll_);
  actions.resupplyAll = offer(true, rearmAll_);
  screen->Invoke("SetQuickActionData", UIData::MakeQuickActions(actions));
  screen->Invoke2("SetFuelLevels", UIValue::MakeNumber(reservoir), UIValue::MakeNumber(main));
  const auto* hull = ship_.GetInterface<IHealth>();
  screen->Invoke("SetHull", UIValue::MakeNumber(hull != nullptr ? hull->GetHealthFraction() : 1.0f));
  // An empty feed is not sent, so the screen keeps whatever news it already has.
  if (!feed_.empty()) {
    UIRef<UIValueArray> news = UIValueArray::Create();
    if (news) {
      for (const NewsEntry& entry : feed_) news->Append(UIData::MakeNewsItem(entry.date, entry.token, entry.sticky));
      screen->Invoke("SetNewsData", news);
    }
  }
}

void ServicesInteraction::Buy(Purchase purchase) {
  if (spend_ != nullptr) return;
  // Indexed by the Purchase value, kRearmAll = 3 giving "ammo", so a new or renumbered purchase
  // needs its text at the matching place.
  static const char* const kTypes[] = {"", "fuel", "fuel", "ammo", "repair"};
  pending_ = purchase;
  // The price is fixed here because a news reply may redraw and change the cost members before the
  // spend is answered; the wallet must move by the amount that was sent.
  pendingCost_ = Cost(purchase);
  UpdateBalance();
  SetWaitState(true);
  const oStringA prefix = CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>());
  spend_ = MakeStationRequest(Owner(), StationEndpoint::kCommanderSpend);
  // Sends the balance that should remain and the amount spent: with 1000 credits and a cost of 213
  // these are 787 and 213. That is why the balance is read again just before.
  spend_->Send(WebRequestParams::CommanderSpend(prefix, balance_ - pendingCost_, pendingCost_,
                                                oStringA(kTypes[static_cast<int32_t>(purchase)])));
}

bool ServicesInteraction::Update(float seconds) {
  if (spend_ != nullptr && spend_->Update()) {
    // Moving the request out empties spend_, which lets Buy accept the next purchase whether this
    // one succeeded or failed.
    const std::unique_ptr<GameWebRequest> done = std::move(spend_);
    if (done->Succeeded()) {
      ApplyPurchase(done->GetReplyText());
    } else {
      SetWaitState(false);
    }
  }
  UpdateNews(seconds);
  return false;
}

void ServicesInteraction::UpdateNews(float seconds) {
  // Until the system resolves the timer stands still, so the first request waits for the name that
  // ReadNewsFeed needs.
  if (!system_.Resolve()) return;
  newsTimer_ -= seconds;
  if (newsTimer_ < 0.0f) {
    newsTimer_ = kNewsPeriod;
    // The period starts again even when the last request is still running, but no second one is
    // sent beside it.
    if (news_ == nullptr) {
      const auto* options = Owner() != nullptr ? Owner()->LookupInterface<IPlayerOptions>() : nullptr;
      news_ = MakeStationRequest(Owner(), StationEndpoint::kStarportNews);
      news_->Send(WebRequestParams::StarportNews(systemAddress_, 1, 1, 1,
                                                 options != nullptr ? options->GetLanguage() : oStringA()));
    }
  }
  if (news_ == nullptr || !news_->Update()) return;
  const std::unique_ptr<GameWebRequest> done = std::move(news_);
  // A failure keeps the old feed; the next request goes out when the running period ends.
  if (!done->Succeeded()) return;
  const auto* location = Owner() != nullptr ? Owner()->LookupInterface<ILocationInformation>() : nullptr;
  ReadNewsFeed(done->GetReplyText(), system_.GetName(), location != nullptr ? location->GetNewsVariant() : oStringA(),
               feed_);
  Draw();
}

void ServicesInteraction::ApplyPurchase(const oStringA& reply) {
  auto* tanks = ship_.GetInterface<IFuelTanks>();
  switch (pending_) {
    case kRefuelAll:
      if (tanks != nullptr) tanks->Refuel(fuelItem_);
      break;
    case kRefuelPartial:
      if (tanks == nullptr) break;
      // Filling up by Refuel instead of adding partialAmount_ avoids putting in more than is
      // missing.
      if (partialCoversAll_) {
        tanks->Refuel(fuelItem_);
      } else {
        tanks->AddFuel(fuelItem_, partialAmount_);
      }
      break;
    case kRearmAll: {
      RearmAll(commander_);
      auto* params = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
      if (bool* purchased = params != nullptr ? params->GetOrInsertBool("AmmoPurchased") : nullptr) *purchased = true;
      break;
    }
    case kRepairAll: {
      // The rows are built again because the ones Draw used were local to it; the charge remains
      // pendingCost_, whatever the new total is.
      RepairList repairs;
      BuildRepairList(commander_, Factor(kRepairTable, kRepairTableCount), &repairs);
      RepairEverything(repairs.rows);
      break;
    }
    case kNone:
      break;
  }
  // Has to come before Draw, which reads the balance back from the wallet.
  if (auto* wallet = commander_.GetInterface<IMarketStats>()) {
    wallet->ReadBalanceReplyOrAdd(reply, -pendingCost_, -pendingCost_, false);
  }
  // The enum's number itself is handed to the voice, so renumbering Purchase changes what is
  // passed here as well as the lookup in Buy.
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServicePurchase(static_cast<uint32_t>(pending_));
  SetWaitState(false);
  Draw();
}
