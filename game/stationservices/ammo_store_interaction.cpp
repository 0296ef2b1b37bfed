#include "game/stationservices/ammo_store_interaction.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/player_character.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/station_voice.h"
#include "game/interfaces/weapon_control.h"
#include "game/stationservices/market_listing.h"
#include "game/stationservices/station_requests.h"
#include "src/core/xml/xml_document.h"

namespace {

// The market's commodity name of drones, and the hold's.
constexpr const char* kDroneCommodity = "Drones";
constexpr const char* kDroneCargo = "drones";

// Rounds go into the clip first, then into the store's slots in order;
// what fits nowhere is dropped.
void RefillModule(const GameObjectHandle& module, uint32_t rounds) {
  if (auto* clip = module.GetInterface<IMagazine>()) {
    const int64_t loaded = std::max(clip->RoundsLoaded(), 0);
    const int64_t free = std::max<int64_t>(int64_t{clip->ClipSize()} - loaded, 0);
    const uint32_t taken = static_cast<uint32_t>(std::min<int64_t>(free, rounds));
    clip->SetRounds(static_cast<int32_t>(loaded + taken));
    rounds -= taken;
  }
  auto* store = module.GetInterface<IAmmoStore>();
  if (store == nullptr) return;
  const uint32_t slots = store->SlotCount();
  for (uint32_t slot = 0; slot < slots && rounds > 0; ++slot) {
    const uint32_t capacity = store->GetCapacity(slot);
    const uint32_t held = store->GetRounds(slot);
    const uint32_t taken = std::min(capacity > held ? capacity - held : 0u, rounds);
    if (taken != 0) store->AddRounds(slot, taken);
    rounds -= taken;
  }
}

}  // namespace

AmmoStoreInteraction::AmmoStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this) {}

AmmoStoreInteraction::~AmmoStoreInteraction() = default;

GameObjectHandle AmmoStoreInteraction::Commander() const { return LocalCommanderOf(Owner()); }

oStringA AmmoStoreInteraction::CommanderPart() const {
  return CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>());
}

void AmmoStoreInteraction::OpenScreen() {
  commander_ = Commander();
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  Listen(&handlers_);
  if (StationMenuProxy* screen = Screen()) screen->Invoke("SwitchPanel", UIValue::MakeInt(kPanel));
  Rebuild();
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kRearm, true);
}

void AmmoStoreInteraction::CloseScreen() {
  StopListening(&handlers_);
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kRearm, false);
}

void AmmoStoreInteraction::UpdateBalance() {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : 0;
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCredits", UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%lld;",
                                                                          static_cast<long long>(balance_))));
  }
}

void AmmoStoreInteraction::Rebuild() {
  UpdateBalance();
  BuildRestockList(commander_, &list_);
  if (list_.hasDrones) {
    RequestDronePrice();
    SetWaitState(true);
  } else {
    SendScreenData();
  }
}

void AmmoStoreInteraction::RequestDronePrice() {
  const auto* docking = ship_.GetInterface<IShipDocking>();
  marketId_ = docking != nullptr ? docking->GetStation().GetId() : kUnknown;
  listRequest_ = MakeStationRequest(Owner(), StationEndpoint::kMarketList);
  listRequest_->Send(WebRequestParams::MarketList(marketId_, true, CommanderPart()));
}

void AmmoStoreInteraction::AddDroneRow(const oStringA& reply) {
  const auto* hold = ship_.GetInterface<ICargoContainer>();
  const int32_t held = hold != nullptr ? hold->CountMatching(CommodityNameFilter(kDroneCargo)) : 0;
  const uint32_t room = hold != nullptr ? hold->GetFreeSlots(ItemHandle(), CargoReservation()) : 0;

  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return;
  const XmlElementRef commodities = document.GetRootRef().FindChild("commodities");
  if (!commodities.IsValid()) return;
  bool priced = false;
  int32_t price = 0;
  const uint32_t count = commodities.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef c = commodities.GetChild(i);
    const XmlElementRef name = c.FindChild("name");
    if (!name.IsValid() || !oStringA::EqualsNoCase(name.GetText(oStringA()), oStringA(kDroneCommodity))) continue;
    const XmlElementRef buy = c.FindChild("buyPrice");
    if (!buy.IsValid()) continue;
    priced = true;
    price = buy.GetTextInt(0);
    const XmlElementRef sell = c.FindChild("sellPrice");
    const XmlElementRef id = c.FindChild("id");
    if (sell.IsValid() && id.IsValid()) {
      droneId_ = static_cast<uint64_t>(static_cast<int64_t>(id.GetTextInt(0)));
      droneName_ = name.GetText(oStringA());
      break;
    }
  }
  if (!priced) return;
  dronePrice_ = price;
  RestockRow row;
  row.label = oStringA(kDroneLabel);
  row.isDrone = true;
  // The hold's room as a clip of drones: full cost 0, since drones never
  // count towards the refill of everything.
  AmmoHoldings holdings;
  const uint32_t current = static_cast<uint32_t>(std::max(held, 0));
  holdings.clipCapacity = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{room} + current, UINT32_MAX));
  holdings.clipContent = current;
  row.figures = ComputeRestock(holdings, static_cast<uint32_t>(std::max(price, 0)), 1, balance_);
  row.figures.cost = 0;
  list_.rows.push_back(std::move(row));
}

UIRef<UIDataObject> AmmoStoreInteraction::BuildScreenData() const {
  UIRef<UIDataObject> data = UIDataObject3::Create();
  UIRef<UIValueArray> items = UIValueArray::Create();
  if (!data || !items) return nullptr;
  for (size_t i = 0; i < list_.rows.size(); ++i) {
    const RestockRow& row = list_.rows[i];
    items->Append(UIData::MakeMunitionsItem(static_cast<int32_t>(i), row.label, row.figures.current,
                                            row.figures.maximum, static_cast<float>(row.figures.unitPrice),
                                            static_cast<uint32_t>(row.figures.missing), row.figures.target,
                                            row.isDrone));
  }
  const int64_t total = static_cast<int64_t>(list_.total);
  data->SetValue(0, "items", items);
  data->SetBool(1, "resupplyAllSelectable", total > 0 && total <= balance_);
  data->SetString(2, "resupplyAllCost",
                  oStringA::FromFormat("$PRICE:#value=%i;", static_cast<int32_t>(static_cast<uint32_t>(list_.total))));
  return data;
}

void AmmoStoreInteraction::SendScreenData() {
  StationMenuProxy* screen = Screen();
  if (screen == nullptr) return;
  if (UIRef<UIDataObject> data = BuildScreenData()) screen->Invoke("SetMunitionsData", data);
}

void AmmoStoreInteraction::SendSpend() {
  spend_ = MakeStationRequest(Owner(), StationEndpoint::kCommanderSpend);
  spend_->Send(
      WebRequestParams::CommanderSpend(CommanderPart(), balance_ - pendingCost_, pendingCost_, oStringA("ammo")));
}

void AmmoStoreInteraction::ResupplyAll() {
  if (HasPendingRequest()) return;
  SetWaitState(true);
  all_ = true;
  pendingCost_ = static_cast<int64_t>(list_.total);
  SendSpend();
}

void AmmoStoreInteraction::ResupplySingle(int32_t row, int32_t rounds) {
  // Only a row the screen was sent, one purchase at a time, and no more
  // rounds than the row has room for: rounds beyond every capacity would
  // be charged and then dropped.
  if (HasPendingRequest() || row < 0 || static_cast<size_t>(row) >= list_.rows.size() || rounds < 1) return;
  RestockRow& entry = list_.rows[static_cast<size_t>(row)];
  const uint32_t n = std::min(static_cast<uint32_t>(rounds), static_cast<uint32_t>(std::max(entry.figures.missing, 0)));
  if (n == 0) return;
  SetWaitState(true);
  selected_ = row;
  all_ = false;
  pendingCost_ = static_cast<int64_t>(entry.figures.unitPrice) * n;
  entry.quantity = n;
  if (entry.ammunition.IsEmpty()) {
    pendingDrones_ = static_cast<int32_t>(n);
    trade_ = MakeStationRequest(Owner(), StationEndpoint::kMarketTrade);
    trade_->Send(WebRequestParams::MarketTrade(CommanderPart(), marketId_, droneId_, false, false, dronePrice_,
                                               static_cast<int32_t>(n), n + entry.figures.current));
    return;
  }
  SendSpend();
}

bool AmmoStoreInteraction::Update(float) {
  if (listRequest_ != nullptr && listRequest_->Update()) {
    const std::unique_ptr<GameWebRequest> done = std::move(listRequest_);
    if (done->Succeeded()) AddDroneRow(done->GetReplyText());
    SendScreenData();
    SetWaitState(false);
  }
  if (trade_ != nullptr && trade_->Update()) {
    const std::unique_ptr<GameWebRequest> done = std::move(trade_);
    if (done->Succeeded()) {
      ApplyDronePurchase(done->GetReplyText());
    } else {
      WebErrorReporter::Report(Owner(), kContext, done->GetHttpStatus());
    }
    Rebuild();
    SetWaitState(false);
  }
  if (spend_ != nullptr && spend_->Update()) {
    const std::unique_ptr<GameWebRequest> done = std::move(spend_);
    if (done->Succeeded()) {
      ApplyPurchase(done->GetReplyText());
    } else if (ICodeStateMachine* machine = StateMachine()) {
      machine->SetTargetStateByName(kErrorState);
    }
    Rebuild();
    SetWaitState(false);
  }
  return false;
}

void AmmoStoreInteraction::ChargeWallet(const oStringA& reply) {
  if (auto* wallet = commander_.GetInterface<IMarketStats>()) {
    wallet->ReadBalanceReplyOrAdd(reply, -pendingCost_, -pendingCost_, false);
  }
  UpdateBalance();
}

void AmmoStoreInteraction::ApplyPurchase(const oStringA& reply) {
  if (all_) {
    RearmAll(commander_);
  } else if (selected_ >= 0 && static_cast<size_t>(selected_) < list_.rows.size()) {
    const RestockRow& row = list_.rows[static_cast<size_t>(selected_)];
    RefillModule(row.module, row.quantity);
  }
  const uint32_t kind = all_ ? IStationVoice::kRearmAll : IStationVoice::kRearmSingle;
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->RearmDone(kind);
  auto* params = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
  if (params != nullptr) {
    if (bool* purchased = params->GetOrInsertBool("AmmoPurchased")) *purchased = true;
  }
  ChargeWallet(reply);
}

void AmmoStoreInteraction::ApplyDronePurchase(const oStringA& reply) {
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  const ItemHandle drone = items != nullptr ? items->FindItemByName(droneName_) : ItemHandle();
  auto* hold = ship_.GetInterface<ICargoContainer>();
  if (hold != nullptr && !drone.IsEmpty() && pendingDrones_ >= 1) {
    CargoReservation reservation;
    hold->AddUnits(drone, static_cast<uint32_t>(pendingDrones_), dronePrice_, false, reservation);
    if (reservation.valid) reservation.Release();
  }
  ChargeWallet(reply);
}
