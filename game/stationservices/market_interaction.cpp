/*
 * Runs the station's market screen, from the first listing request to the booking of a trade.
 * Start fixes the commander, ship, market and trade systems; Update then asks for a fresh listing
 * whenever the timer runs out and hands a finished request to Finish. Listings and trades share
 * the one slot request_, and pending_ being set is what marks the request as a trade. Redraw turns
 * listing_ and the hold into rows and stores their keys in rows_, so the uid the screen sends back
 * in ConfirmSale is an index into the rows last built.
 */
#include "game/stationservices/market_interaction.h"

#include <ctime>
#include <string>
#include <unordered_map>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_voice.h"
#include "game/interfaces/trade_route_cache.h"
#include "game/stationservices/station_requests.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

void Warn(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
  ReportToChannel(kReportWarning, 0, text, "Market");
}

UIValueRef Text(const char* text) { return UIValue::MakeText(text); }

}  // namespace

MarketInteraction::TradeHandlers::TradeHandlers(MarketInteraction* market) : market_(market) {
  UIHandlerSets::AddTradeHandlers(&table_);
}

// The item database is looked up once here. Without an owner or a database items_ stays null, and
// Finish then empties the listing instead of reading it.
MarketInteraction::MarketInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words),
      handlers_(this),
      items_(owner != nullptr ? owner->LookupInterface<IItemDatabase>() : nullptr) {}

MarketInteraction::~MarketInteraction() = default;

void MarketInteraction::Start() {
  commander_ = LocalCommanderOf(Owner());
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  marketId_ = 0;
  systemAddress_ = 0;
  // Both ids were set to 0 above and stay 0 unless the ship has gone live and offers the
  // interface, so a restart never keeps the ids of an earlier station.
  if (ship_.IsGoingLiveOrLater()) {
    if (const auto* docking = ship_.GetInterface<IShipDocking>()) marketId_ = docking->GetStation().GetId();
    if (const auto* location = ship_.GetInterfacePlain<ILocation>()) systemAddress_ = location->GetSystemAddress();
  }
  tradeSystems_.clear();
  const auto* routes = commander_.GetInterface<ITradeRouteCache>();
  const TradeRouteStarSet* stars = routes != nullptr ? routes->GetRouteStars(SystemAddress(systemAddress_)) : nullptr;
  if (stars != nullptr) {
    SystemAccess* access = Systems();
    for (const auto* star = stars->First(); star != nullptr; star = stars->Next(star)) {
      TradeSystem system;
      system.address = star->key;
      // The request may not have its name yet. It is kept with the address, and NameTradeSystems
      // fills the name in at a later redraw.
      if (access != nullptr) system.request = access->GetSystem(SystemAddress(star->key));
      tradeSystems_.push_back(std::move(system));
    }
  }
  // The commander, the ship and the station are known before the screen
  // opens, which names the ship's system.
  StationScreen::Start();
}

void MarketInteraction::OpenScreen() {
  Listen(&handlers_);
  if (MarketScreenProxy* screen = Screen()) {
    oStringA system;
    SystemAccess* access = Systems();
    // Address 0 stands for an unknown system; the location is then sent with an empty name.
    if (access != nullptr && systemAddress_ != 0) {
      const SystemRequestRef here = access->GetSystem(SystemAddress(systemAddress_));
      here.Resolve();
      system = here.GetName();
    }
    screen->Invoke2("SetLocation", Text("$LOCATION_deep_space;"), UIValue::MakeString(system));
    screen->Invoke("SetBlackMarket", UIValue::MakeBool(IsBlackMarket()));
  }
  // Update subtracts the frame time before it tests for a value below 0, so the first frame of any
  // length asks for the listing if the commander is ready.
  listTimer_ = 0.0f;
  if (MarketScreenProxy* screen = Screen()) screen->Show();
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kMarket, true);
}

void MarketInteraction::CloseScreen() {
  StopListening(&handlers_);
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kMarket, false);
}

ICargoContainer* MarketInteraction::Hold() const { return ship_.GetInterface<ICargoContainer>(); }

SystemAccess* MarketInteraction::Systems() const {
  return Owner() != nullptr ? Owner()->LookupInterface<SystemAccess>() : nullptr;
}

// Runs at the start of each redraw. A system that already has a name is skipped, so only the
// unresolved ones are asked again, and a name that arrives late shows up with the next redraw.
void MarketInteraction::NameTradeSystems() {
  for (TradeSystem& system : tradeSystems_) {
    if (system.name.IsEmpty() && system.request.Resolve()) system.name = system.request.GetName();
  }
}

// Gates both the listing and the trade requests, so neither is sent before the commander has an
// id.
bool MarketInteraction::CommanderReady() const {
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  return character != nullptr && character->HasCommanderId();
}

oStringA MarketInteraction::CommanderPart() const {
  return CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>());
}

void MarketInteraction::PlaySound(const char* name) const {
  auto* audio = Owner() != nullptr ? Owner()->LookupInterface<IOwnerAudio>() : nullptr;
  if (audio != nullptr) audio->PostSoundEvent(name);
}

// Sends, polls and finishes the one request, and keeps the clock going. Without a live ship or a
// hold it returns before any of that, so the timer and a request in flight stand still.
bool MarketInteraction::Update(float seconds) {
  ICargoContainer* hold = Hold();
  if (!ship_.IsGoingLiveOrLater() || hold == nullptr) return true;
  listTimer_ -= seconds;
  const int32_t occupancy = hold->GetUsedSlots();
  if (request_ == nullptr) {
    // While the commander is not ready the timer just runs further below 0, so the listing goes
    // out in the first idle frame after the id arrives.
    if (listTimer_ < 0.0f && CommanderReady()) {
      request_ = MakeStationRequest(Owner(), StationEndpoint::kMarketList);
      request_->Send(WebRequestParams::MarketList(marketId_, true, CommanderPart()));
    } else if (occupancy != shownOccupancy_) {
      // Cargo can change without a trade, so an idle frame compares the used slots with those last
      // drawn. While a request is in flight this check waits; if the request ends without a
      // redraw, the difference is still there for the next idle frame.
      Redraw();
    }
  } else if (request_->Update()) {
    Finish();
  }
  SendClock();
  return false;
}

// Handles the three ways a request can end: a good reply, a server failure, which is only
// reported, and any other failure, which shows a message and plays a sound. Both failures leave
// listing_ as it was.
void MarketInteraction::Finish() {
  ICargoContainer* hold = Hold();
  if (request_->Succeeded()) {
    const oStringA reply = request_->GetReplyText();
    // The trade is booked before the hold is synced with the same reply. The other way round, it
    // would be added to or taken from a hold that the reply has already updated.
    if (pending_ != nullptr) ApplyTrade(reply);
    if (hold != nullptr) hold->SyncWithInventoryText(reply, true, true);
    if (items_ != nullptr) {
      ReadMarketCommodities(reply, *items_, listing_);
    } else {
      listing_.clear();
    }
    Redraw();
  } else if (request_->IsServerFailure()) {
    WebErrorReporter::Report(Owner(), kContext, request_->GetHttpStatus());
  } else {
    Redraw();
    if (MarketScreenProxy* screen = Screen()) {
      // Needs pending_ to tell a failed trade from a failed listing, so the reset has to come
      // after this.
      screen->Invoke("SetMessage", Text(pending_ != nullptr ? kTransactionFailure : kListingFailure));
    }
    PlaySound("Fail_b_TradeCargo");
  }
  request_.reset();
  // Cleared together with the request; a trade left here would be booked again with the next
  // listing reply.
  pending_.reset();
  // Restarted after every outcome, so the period counts from the end of a request and a failed
  // listing is not repeated at once.
  listTimer_ = static_cast<float>(Param(kRelistPeriod));
}

// Books a successful trade in the hold and the wallet. A positive amount is a purchase and a
// negative one a sale; ConfirmSale lets no 0 through.
void MarketInteraction::ApplyTrade(const oStringA& reply) {
  ICargoContainer* hold = Hold();
  const PendingTrade& trade = *pending_;
  if (hold != nullptr && trade.amount > 0) {
    CargoReservation reservation;
    hold->AddUnits(trade.item, static_cast<uint32_t>(trade.amount), trade.unitPrice, false, reservation);
    if (reservation.valid) reservation.Release();
  } else if (hold != nullptr) {
    // Negates in unsigned arithmetic: an amount of -5 gives 5, and even the lowest 32-bit value
    // has a result without signed overflow.
    const uint32_t count = 0u - static_cast<uint32_t>(trade.amount);
    // The filter decides whose units leave the hold. A normal market takes the commander's own, a
    // black market takes units of any owner if the commodity is illegal and otherwise just the
    // stolen ones.
    if (!IsBlackMarket()) {
      hold->RemoveUnitsWhere(OwnCargoFilter(trade.item, commander_), count);
    } else if (trade.illegal) {
      hold->RemoveUnitsWhere(AnyOwnerCargoFilter(trade.item), count);
    } else {
      hold->RemoveUnitsWhere(StolenCargoFilter(trade.item, commander_), count);
    }
  }
  // Widened before multiplying, so a large trade does not overflow 32 bits. Buying 5 at 100 gives
  // -500, selling 5 at 100 gives +500.
  const int64_t change = -(int64_t{trade.unitPrice} * int64_t{trade.amount});
  if (auto* wallet = commander_.GetInterface<IMarketStats>())
    wallet->ReadBalanceReplyOrAdd(reply, change, change, false);
  PlaySound(trade.amount > 0 ? "Buy_b_TradeCargo" : "Sell_b_TradeCargo");
}

// Sends the first sale of the list as a trade request; further entries are not looked at. The hold
// and wallet change only when the reply succeeds.
void MarketInteraction::ConfirmSale(const std::vector<UIMessageAdapter::Sale>& sales) {
  if (sales.empty() || !CommanderReady()) return;
  const UIMessageAdapter::Sale& sale = sales.front();
  // An amount of 0 trades nothing.
  if (sale.amount == 0) return;
  if (sale.uid >= rows_.size()) {
    // Every refused uid is counted, but only the first one is logged, so a screen that repeats the
    // mistake cannot flood the log.
    if (refusedUids_++ == 0) {
      Warn(oStringA::FromFormat("Market: a trade of row %u, which the screen was not sent, is ignored", sale.uid));
    }
    return;
  }
  const RowKey key = rows_[sale.uid];
  auto found = listing_.find(key.commodityId);
  if (found == listing_.end()) return;
  const CommodityListing& listing = found->second;
  // With a buy price of 100, a sell price of 90 and a fence price of 60, an amount of 3 trades at
  // 100, an amount of -3 at 90, and -3 from a stolen row at 60.
  const int32_t price = sale.amount >= 1 ? listing.buyPrice : key.stolen ? listing.fencePrice : listing.sellPrice;
  ICargoContainer* hold = Hold();
  const int32_t held = hold != nullptr ? hold->CountItem(listing.item) : 0;
  // The quantity held after the trade, sent with 0 as its floor: holding 4 and buying 3 sends 7,
  // while holding 4 and selling 6 sends 0.
  const int64_t finalQty = int64_t{held} + sale.amount;
  request_ = MakeStationRequest(Owner(), StationEndpoint::kMarketTrade);
  request_->Send(WebRequestParams::MarketTrade(CommanderPart(), marketId_, static_cast<uint32_t>(key.commodityId),
                                               IsBlackMarket(), key.stolen, price, sale.amount,
                                               finalQty > 0 ? static_cast<uint32_t>(finalQty) : 0u));
  // Keeps what was asked for, since ApplyTrade books from these values. Setting it also turns the
  // request in the slot into a trade for Finish.
  pending_ = std::make_unique<PendingTrade>(PendingTrade{listing.item, sale.amount, price, listing.illegal});
}

// An index outside tradeSystems_ is accepted and means that no system is selected; BuildRow checks
// the range before using it.
void MarketInteraction::SelectTradeSystem(int32_t index) {
  selected_ = index;
  Redraw();
}

void MarketInteraction::Exit() { LeaveByEntry(kLeave); }

// Builds the screen's data for one row, or returns a null reference if the object cannot be
// created. The caller chooses the units, the mean price paid and the stock, because they differ
// between the own and the stolen row of one commodity.
UIRef<UIDataObject> MarketInteraction::BuildRow(uint32_t uid, const CommodityListing& listing, bool stolen,
                                                int32_t held, int32_t boughtFor, int32_t stockValue) const {
  UIRef<UIDataObject> row = UIDataObject19::Create();
  if (!row) return row;
  const auto* routes = commander_.GetInterface<ITradeRouteCache>();
  const bool systemSelected = selected_ >= 0 && static_cast<size_t>(selected_) < tradeSystems_.size();
  oStringA additional;
  oStringA importedFrom, exportedTo;
  const oStringA& name = listing.item.GetName();
  if (!listing.rare && routes != nullptr) {
    const oSymbol commodity(name);
    // What this system sends the other less what it takes from there.
    const auto net = [&](uint64_t other) {
      // If this system sends 40 and takes 15, the net is 25 and the other system counts as an
      // export target; a negative net makes it a source of imports.
      return routes->GetRouteAmount(systemAddress_, other, commodity) -
             routes->GetRouteAmount(other, systemAddress_, commodity);
    };
    if (systemSelected) {
      const float selectedNet = net(tradeSystems_[static_cast<size_t>(selected_)].address);
      if (selectedNet > 0.0f) additional = oStringA("$MARKET_exported_to;");
      if (selectedNet < 0.0f) additional = oStringA("$MARKET_imported_from;");
    }
    for (const TradeSystem& system : tradeSystems_) {
      const float systemNet = net(system.address);
      // Skips balanced routes and, as both comparisons are false for it, a net that is not a
      // number.
      if (!(systemNet > 0.0f) && !(systemNet < 0.0f)) continue;
      oStringA& list = systemNet > 0.0f ? exportedTo : importedFrom;
      if (!list.IsEmpty()) list.Append(oStringA(", "));
      list.Append(system.name);
    }
  }
  // The mean price fills the field only while no system is selected. With one selected, the field
  // holds the route text, or stays empty for a rare commodity or a net of 0.
  if (!systemSelected) additional = oStringA::FromFormat("$PRICE:#value=%i;", listing.meanPrice);
  row->SetInt(0, "uid", static_cast<int32_t>(uid));
  row->SetUInt(1, "itemDatabaseID", listing.item.GetNameHash());
  row->SetNumberField(2, "buyPrice", listing.buyPrice);
  row->SetNumberField(3, "sellPrice", stolen ? listing.fencePrice : listing.sellPrice);
  row->SetInt(4, "demandLevel", listing.demandBracket);
  row->SetInt(5, "demand", listing.demand);
  row->SetInt(6, "cargoStock", held);
  row->SetNumberField(7, "cargoItemBoughtFor", boughtFor);
  row->SetInt(8, "stationStock", stockValue);
  row->SetInt(9, "stationStockLevel", listing.stockBracket);
  row->SetString(10, "categoryName", listing.category);
  row->SetString(11, "itemName", listing.item.GetNameKey());
  row->SetString(12, "itemInfo", listing.item.GetInfoKey());
  row->SetString(13, "additionalField", additional);
  row->SetBool(14, "illegal", listing.illegal);
  row->SetBool(15, "stolen", stolen);
  row->SetBool(16, "rare", listing.rare);
  row->SetString(17, "importedFrom", importedFrom);
  row->SetString(18, "exportedTo", exportedTo);
  return row;
}

namespace {

// A commodity's units in the hold (mission units apart): the commander's
// [0] and everybody else's [1], with their value sums.
struct MarketHeldUnits {
  int32_t count[2] = {0, 0};
  int64_t sum[2] = {0, 0};
};

// A commodity name with its ASCII letters folded, as the cargo filters
// compare names.
std::string MarketFoldedName(const oStringA& name) {
  std::string folded(name.Text());
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return folded;
}

}  // namespace

// Rebuilds the whole screen from listing_, the hold and the trade systems. The new keys are
// collected in the same order as the rows, which keeps each uid equal to its index in rows_.
void MarketInteraction::Redraw() {
  NameTradeSystems();
  ICargoContainer* hold = Hold();
  // One pass over the hold for every row: what OwnCargoFilter and
  // StolenCargoFilter would count of each commodity, and the mean value
  // of those units (rounded down).
  std::unordered_map<std::string, MarketHeldUnits> held;
  if (hold != nullptr) {
    const oArray<CargoEntry>& units = hold->GetContents();
    for (uint32_t u = 0; u < units.Count(); ++u) {
      const CargoEntry& unit = units[u];
      if (unit.line.missionId != 0) continue;
      // A unit without an owner counts as somebody else's, just like one owned by another
      // commander.
      const int other = unit.ownerObject.IsSet() && unit.ownerObject == commander_ ? 0 : 1;
      MarketHeldUnits& tally = held[MarketFoldedName(unit.line.commodityName)];
      ++tally.count[other];
      tally.sum[other] += unit.line.value;
    }
  }
  std::vector<RowKey> rows;
  UIRef<UIValueArray> rowValues = UIValueArray::Create();
  for (const auto& [id, listing] : listing_) {
    struct Candidate {
      bool stolen;
      int32_t stock;
      bool visible;
    };
    Candidate candidates[2];
    uint32_t count = 0;
    // A normal market gives a legal commodity one row and an illegal one none. A black market
    // gives every commodity a stolen row, and an illegal one a row for the commander's own units
    // as well.
    if (!IsBlackMarket()) {
      if (!listing.illegal) candidates[count++] = {false, listing.stock, listing.consumer};
    } else {
      if (listing.illegal) candidates[count++] = {false, 0, false};
      // With no stock and not marked visible, a black market row appears only if matching units
      // are in the hold.
      candidates[count++] = {true, 0, false};
    }
    for (uint32_t i = 0; i < count; ++i) {
      const Candidate& c = candidates[i];
      int32_t units = 0, boughtFor = 0;
      if (const auto it = held.find(MarketFoldedName(listing.item.GetName())); it != held.end()) {
        const int other = c.stolen ? 1 : 0;
        units = it->second.count[other];
        // Three units worth 1000 in all give 333. The sum is kept in 64 bits, and the check for 0
        // avoids a division by zero when only the other owner group has units.
        boughtFor = units != 0 ? static_cast<int32_t>(it->second.sum[other] / units) : 0;
      }
      if (units < 1 && c.stock == 0 && !c.visible) continue;
      // Taken after the skip above, so dropped candidates leave no gaps in the uids.
      const auto uid = static_cast<uint32_t>(rows.size());
      if (rowValues) rowValues->Append(BuildRow(uid, listing, c.stolen, units, units > 0 ? boughtFor : 0, c.stock));
      rows.push_back(RowKey{id, c.stolen});
    }
  }
  UIRef<UIValueArray> systems = UIValueArray::Create();
  for (size_t i = 0; i < tradeSystems_.size() && systems; ++i) {
    UIRef<UIDataObject> system = UIDataObject3::Create();
    if (!system) continue;
    system->SetInt(0, "uid", static_cast<int32_t>(i));
    system->SetString(1, "label", tradeSystems_[i].name);
    system->SetBool(2, "selected", static_cast<int32_t>(i) == selected_);
    systems->Append(system);
  }
  UIRef<UIDataObject> data = UIDataObject7::Create();
  if (data) {
    const auto* wallet = commander_.GetInterface<IMarketStats>();
    const auto* control = ship_.GetInterface<IShipControl>();
    const auto* ship = ship_.GetInterface<ISpaceShip>();
    data->SetNumberField(0, "balance", wallet != nullptr ? static_cast<double>(wallet->GetCredits()) : 0.0);
    data->SetInt(1, "cargoOccupied", hold != nullptr ? hold->GetUsedSlots() : 0);
    data->SetInt(2, "cargoCapacity", hold != nullptr ? hold->GetCapacity() : 0);
    data->SetString(3, "commanderName", control != nullptr ? control->GetDisplayName() : oStringA());
    data->SetString(4, "shipName", ship != nullptr ? ship->GetShipItem().GetNameKey() : oStringA());
    data->SetValue(5, "commodities", rowValues);
    data->SetValue(6, "tradeDataSystems", systems);
    if (MarketScreenProxy* screen = Screen()) screen->Invoke("SetData", data);
  }
  rows_ = std::move(rows);
  // Remembers the slots just drawn; without this, Update would redraw in every idle frame after a
  // cargo change.
  shownOccupancy_ = hold != nullptr ? hold->GetUsedSlots() : 0;
  // Only the first redraw can leave for lack of rows. A black market that becomes empty later, for
  // instance when the last stolen unit is sold, stays open.
  if (firstRedraw_ && IsBlackMarket() && rows_.empty()) LeaveByEntry(kEmptyBlackMarket);
  firstRedraw_ = false;
}

// Called from Update each frame, but sends the time and the date only when they differ from the
// last ones sent. Both are in UTC.
void MarketInteraction::SendClock() {
  MarketScreenProxy* screen = Screen();
  auto* time = Owner() != nullptr ? Owner()->LookupInterface<oWeb::IServerTime>() : nullptr;
  if (screen == nullptr || time == nullptr) return;
  const auto seconds = static_cast<time_t>(time->GetServerTime());
  std::tm fields{};
  if (gmtime_r(&seconds, &fields) == nullptr) return;
  // Seconds since midnight: 01:02:03 gives 3723.
  const int32_t second = fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
  if (second != sentSecond_) {
    sentSecond_ = second;
    screen->Invoke("SetTime", UIValue::MakeInt(second));
  }
  // Counted from 0, so the first of the month is 0. The month below is shifted to start at 1, and
  // the year, which the C library counts from 1900, becomes the full year.
  const int32_t day = fields.tm_mday - 1;
  if (day != sentDay_) {
    sentDay_ = day;
    screen->Invoke("SetDate", UIValue::MakeString(MarketDateToken(static_cast<uint32_t>(fields.tm_mon + 1),
                                                                  static_cast<uint32_t>(day), fields.tm_year + 1900)));
  }
}
