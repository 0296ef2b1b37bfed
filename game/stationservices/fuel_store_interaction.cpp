#include "game/stationservices/fuel_store_interaction.h"

#include <cmath>

#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/fuel_tanks.h"
#include "game/interfaces/market_stats.h"
#include "game/stationservices/station_requests.h"

FuelStoreInteraction::FuelStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this) {}

FuelStoreInteraction::~FuelStoreInteraction() = default;

GameObjectHandle FuelStoreInteraction::Commander() const { return LocalCommanderOf(Owner()); }

GameObjectHandle FuelStoreInteraction::Ship() const {
  const auto* character = Commander().GetInterface<IPlayerCharacter>();
  return character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
}

void FuelStoreInteraction::ComputeOptions() {
  const GameObjectHandle commander = Commander();
  const auto* wallet = commander.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : 0;
  const auto* tanks = Ship().GetInterface<IFuelTanks>();
  if (tanks == nullptr) return;
  fuelNeeded_ = (1.0f - tanks->MainTankLevel()) * tanks->MainTankCapacity() +
                (1.0f - tanks->ReservoirLevel()) * tanks->ReservoirCapacity();
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  const uint32_t count = Param(kFuelCount);
  const uint32_t* names = DataTable<uint32_t>(Param(kFuelNames), count);
  if (items == nullptr || names == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    // A name that is not a text of the record finds nothing.
    const char* name = DataText(names[i]);
    ItemHandle item = name != nullptr ? items->FindItem(name) : ItemHandle();
    // Every option needs its item's value figure: names of no item with
    // market data are left out.
    uint32_t value = 0;
    if (item.IsEmpty() || !item.ReadDefinitionWord(5, 0, &value)) continue;
    const double cost = std::ceil(static_cast<double>(value) * static_cast<double>(fuelNeeded_));
    options_.push_back(FuelOption{std::move(item), static_cast<int64_t>(cost)});
  }
}

UIRef<UIDataObject> FuelStoreInteraction::BuildMenu() const {
  UIRef<UIDataObject> menu = UIDataObject5::Create();
  UIRef<UIValueArray> list = UIValueArray::Create();
  if (!menu || !list) return nullptr;
  for (size_t i = 0; i < options_.size(); ++i) {
    const FuelOption& option = options_[i];
    UIRef<UIDataObject> row = UIDataObject4::Create();
    if (!row) continue;
    row->SetString(0, "label",
                   oStringA::FromFormat("$FUELSTORE_purchase_option:#quantity=%.2f:#fuelitemname=%s:#costofrefill=%u;",
                                        static_cast<double>(fuelNeeded_), option.item.GetNameKey().Text(),
                                        static_cast<uint32_t>(option.cost)));
    row->SetInt(1, "id", static_cast<int32_t>(i));
    row->SetBool(2, "selectable", fuelNeeded_ > kLeastFuel && option.cost <= balance_);
    row->SetText(3, "description", "");
    list->Append(row);
  }
  menu->SetString(
      0, "title",
      oStringA::FromFormat("$FUELSTORE_title_with_wallet_balance:#ammount=%u;", static_cast<uint32_t>(balance_)));
  menu->SetValue(1, "items", list);
  menu->SetBool(2, "hasBack", true);
  menu->SetText(3, "backLabel", "$FUELSTORE_back_button;");
  menu->SetUInt(4, "defaultItem", 0);
  return menu;
}

void FuelStoreInteraction::OpenScreen() {
  Listen(&handlers_);
  ComputeOptions();
  if (StationMenuProxy* screen = Screen()) {
    if (UIRef<UIDataObject> menu = BuildMenu()) screen->Invoke("SetMenuData", menu);
    screen->Show();
  }
}

void FuelStoreInteraction::CloseScreen() { StopListening(&handlers_); }

void FuelStoreInteraction::SelectOption(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= options_.size() || request_ != nullptr) return;
  SetWaitState(true);
  selected_ = index;
  pendingCost_ = options_[static_cast<size_t>(index)].cost;
  const oStringA prefix = CommanderPrefixOf(Commander().GetInterface<IPlayerCharacter>());
  request_ = MakeStationRequest(Owner(), StationEndpoint::kCommanderSpend);
  request_->Send(WebRequestParams::CommanderSpend(prefix, balance_ - pendingCost_, pendingCost_, oStringA("fuel")));
}

bool FuelStoreInteraction::Update(float) {
  if (request_ == nullptr || !request_->Update()) return false;
  if (request_->Succeeded()) {
    ApplyPurchase(request_->GetReplyText());
  } else {
    SetWaitState(false);
  }
  request_.reset();
  return false;
}

void FuelStoreInteraction::ApplyPurchase(const oStringA& reply) {
  const GameObjectHandle commander = Commander();
  if (auto* wallet = commander.GetInterface<IMarketStats>()) {
    wallet->ReadBalanceReplyOrAdd(reply, -pendingCost_, -pendingCost_, false);
  }
  auto* tanks = Ship().GetInterface<IFuelTanks>();
  if (tanks != nullptr && selected_ >= 0 && static_cast<size_t>(selected_) < options_.size()) {
    tanks->Refuel(options_[static_cast<size_t>(selected_)].item);
  }
  const auto* wallet = commander.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : balance_;
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCredits", UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%llu;",
                                                                          static_cast<unsigned long long>(balance_))));
    if (tanks != nullptr) {
      screen->Invoke2("SetFuelLevels", UIValue::MakeNumber(tanks->ReservoirLevel()),
                      UIValue::MakeNumber(tanks->MainTankLevel()));
    }
  }
  LeaveByEntry(kDone);
}
