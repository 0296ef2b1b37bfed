/*
 * Offers the pilot a refuel at a price based on tank capacity and ship worth, then charges for it
 * and fills the tank. Opening the movie binds the proxy and shows a waiting dialog; Update then
 * works out the price and shows the offer. OnItemSelected records the choice and may start a web
 * request, which SettleChoice polls from later updates. The shared state_ orders all this: kNew,
 * kOfferShown, kChoiceMade, kDone, with a step back to kOfferShown when the request fails.
 */
#include "game/ship/cockpit/emergency_fuel_dialog.h"

#include <cmath>
#include <limits>

#include "engine/ui/ui_data_builders.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"

namespace {

// An item's value figure: the first word of its market data (0 without).
float ValueFigure(const ItemHandle& item) {
  uint32_t value = 0;
  if (item.IsEmpty() || !item.ReadDefinitionWord(5, 0, &value)) return 0.0f;
  return static_cast<float>(value);
}

// Drops the fraction and holds the result within the int32 range, with NaN giving 0. The checks
// come before the cast because converting an out-of-range double to an integer is undefined. The
// 64-bit result lets two held values be added without overflow.
int64_t TruncateHeld(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  if (value <= kLow) return std::numeric_limits<int32_t>::min();
  if (value >= kHigh) return std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(value);
}

}  // namespace

EmergencyFuelDialog::EmergencyFuelDialog(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      handlers_(static_cast<IUIItemSelectedEvents*>(this), &UIHandlerSets::AddItemSelected) {
  if (owner != nullptr) {
    players_ = owner->LookupInterface<IPlayerService>();
    items_ = owner->LookupInterface<IItemDatabase>();
  }
}

EmergencyFuelDialog::~EmergencyFuelDialog() { handlers_.Detach(Binding().Interface()); }

bool EmergencyFuelDialog::IsReadyToStart(ReadinessReporter& reporter) {
  // A block that is too short stops the start here, before ComputePrice and the dialog builders
  // read their parameters from it.
  if (ParamCount() < kWords) {
    return reporter.AppendFormat("%s: instance data of %u words, %u needed", kClassName, ParamCount(),
                                 static_cast<uint32_t>(kWords));
  }
  return UiScreenActivity::IsReadyToStart(reporter);
}

GameObjectHandle EmergencyFuelDialog::Player() const {
  return players_ != nullptr ? players_->GetLocalCharacter() : GameObjectHandle();
}

GameObjectHandle EmergencyFuelDialog::Ship() const {
  const auto* character = Player().GetInterface<IPlayerCharacter>();
  return character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
}

// Each part is truncated before the sum, so 49.5 and 250.5 give 49 + 250 = 299, not 300. The sum
// is held once more because two parts at the int32 maximum would not fit the result.
int32_t EmergencyFuelDialog::Price(float fuelPriceFactor, float tankCapacity, float shipValueFactor, float worth) {
  const float fuelPart = fuelPriceFactor * tankCapacity;
  const float shipPart = shipValueFactor * worth;
  return static_cast<int32_t>(TruncateHeld(static_cast<double>(TruncateHeld(fuelPart) + TruncateHeld(shipPart))));
}

// Adds the ship item's figure to those of its modules. The last module index is inclusive, and a
// slot whose object has no IModule adds nothing.
float EmergencyFuelDialog::ShipWorth(const GameObjectHandle& ship) {
  float worth = 0.0f;
  if (const auto* spaceShip = ship.GetInterface<ISpaceShip>()) worth += ValueFigure(spaceShip->GetShipItem());
  if (const auto* rack = ship.GetInterface<IModuleProvider>()) {
    for (int32_t i = rack->GetFirstModuleIndex(); i <= rack->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = rack->GetModuleHandle(i);
      if (const auto* part = module.GetInterface<IModule>()) worth += ValueFigure(part->GetItem());
    }
  }
  return worth;
}

// Update calls this only in kNew. The results stay in members so that the price shown, the
// affordability check, the charge and the fuel added all use the same figures.
void EmergencyFuelDialog::ComputePrice() {
  const GameObjectHandle player = Player();
  const auto* wallet = player.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : 0;
  const GameObjectHandle ship = Ship();
  const auto* fuel = ship.GetInterface<IFuelManager>();
  tankCapacity_ = fuel != nullptr ? fuel->ActiveTankCapacity() : 0.0f;
  fuelKindItem_ = items_ != nullptr ? items_->FindItem(kFuelItem) : ItemHandle();
  cost_ = Price(ParamFloat(kFuelPriceFactor), tankCapacity_, ParamFloat(kShipValueFactor), ShipWorth(ship));
}

oStringA EmergencyFuelDialog::BodyToken() const {
  const char* key = DataText(Param(kBodyKey));
  // With key "Body", a cost of 299 and a balance of 5000 this gives
  // "$Body:#cost=299:#balance=5000;".
  return oStringA::FromFormat("$%s:#cost=%d:#balance=%lld;", key != nullptr ? key : "", cost_,
                              static_cast<long long>(balance_));
}

// A waiting dialog carries an empty item list, so there is nothing to select while a price or a
// reply is pending.
UIValueRef EmergencyFuelDialog::MakeDialog(bool waiting) const {
  UIRef<UIValueArray> items = UIValueArray::Create();
  if (!waiting && items) {
    const auto* wallet = Player().GetInterface<IMarketStats>();
    // The sign is tested before the cast, since a negative cost would turn into a huge unsigned
    // amount.
    const bool affordable = wallet != nullptr && cost_ >= 0 && wallet->CanAfford(static_cast<uint64_t>(cost_));
    items->Append(UIData::MakeListItem(kDeclineLabel, 0, true));
    items->Append(UIData::MakeListItem(kAcceptLabel, 1, affordable));
  }
  const char* title = DataText(Param(kTitle));
  const oStringA body = BodyToken();
  return UIData::MakeListDialog(title != nullptr ? title : "", body.Text(), 1, waiting, UIValueRef(items), false);
}

void EmergencyFuelDialog::SendDialog(bool waiting) {
  if (proxy_ == nullptr) return;
  const UIValueRef data = MakeDialog(waiting);
  if (data) proxy_->Invoke("SetData", data);
}

void EmergencyFuelDialog::OnMovieOpened() {
  proxy_ = Binding().GetProxy<ListDialogProxy>();
  if (proxy_ == nullptr) return;  // the movie lacks a method: nothing to show
  handlers_.Attach(Binding().Interface());
  // The data goes in before Show, so the movie first appears in its waiting form.
  SendDialog(true);
  proxy_->Show();
}

void EmergencyFuelDialog::OnMovieClosing() {
  handlers_.Detach(Binding().Interface());
  proxy_ = nullptr;
}

void EmergencyFuelDialog::OnItemSelected(int32_t item) {
  // Selections count only while the offer is up, so a second click cannot send a second request.
  if (state_ != kOfferShown) return;
  accepted_ = item == 1;
  const GameObjectHandle player = Player();
  const auto* character = player.GetInterface<IPlayerCharacter>();
  if (accepted_ && character != nullptr && character->HasCommanderId()) {
    request_ = std::make_unique<GameWebRequest>(WebRequestContext(Owner()), oWeb::kHttpPut, kSpendPath);
    // Sends the balance left after the charge along with the cost: 5000 and 299 give 4701 and 299.
    request_->Send(
        WebRequestParams::CommanderSpend(CommanderPrefixOf(character), balance_ - cost_, cost_, oStringA("callout")));
  }
  state_ = kChoiceMade;
  SendDialog(true);
}

// Returns true once nothing is left to wait for. False means either that the reply is still
// pending, so the next update polls again, or that the offer is back on screen.
bool EmergencyFuelDialog::SettleChoice() {
  if (!accepted_) return true;
  if (request_ != nullptr) {
    if (!request_->Update()) return false;
    const bool booked = request_->Succeeded();
    // The reply is taken before reset() destroys the request that holds it.
    const oStringA reply = booked ? request_->GetReplyText() : oStringA();
    request_.reset();
    if (!booked) {
      // Shown again with its buttons, so the pilot can choose again.
      state_ = kOfferShown;
      SendDialog(false);
      return false;
    }
    // The wallet changes only after a successful reply, with the cost passed as a negative amount.
    if (auto* wallet = Player().GetInterface<IMarketStats>()) {
      wallet->ReadBalanceReplyOrAdd(reply, -static_cast<int64_t>(cost_), -static_cast<int64_t>(cost_), false);
    }
  }
  if (auto* fuel = Ship().GetInterface<IFuelManager>()) {
    fuel->SetFuelLevel(0.0f, kRefuelRate);
    fuel->AddFuel(fuelKindItem_, tankCapacity_);
  }
  return true;
}

bool EmergencyFuelDialog::Update(float) {
  switch (state_) {
    case kNew:
      // The price must be ready before SendDialog, which puts cost_ and balance_ into the text.
      ComputePrice();
      SendDialog(false);
      state_ = kOfferShown;
      break;
    case kChoiceMade:
      // On false state_ is left alone, because SettleChoice may already have set it back to
      // kOfferShown.
      if (SettleChoice()) state_ = kDone;
      break;
    case kDone:
      // kDone is not left again, so the target state is set on each further update for as long as
      // the activity runs.
      if (StateMachine() != nullptr) {
        if (const StateRecord* done = ParamState(kDoneState)) StateMachine()->SetTargetState(done);
      }
      break;
    default:
      break;
  }
  return false;
}
