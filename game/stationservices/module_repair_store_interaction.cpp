/*
 * Runs repairs as a request cycle: Rebuild prices and sorts the rows and sends them to the movie,
 * a choice records the kind of repair and its cost, and Send posts that cost. Update waits for the
 * reply, and ApplyRepair then carries out the recorded choice, updates the wallet and calls
 * Rebuild again. The pending request spend_ doubles as the lock: while it is set, the three repair
 * methods return at once, so the recorded choice stays as it was charged.
 */
#include "game/stationservices/module_repair_store_interaction.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/player_character.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_voice.h"
#include "game/stationservices/price_factor.h"
#include "game/stationservices/station_requests.h"

namespace {

// The damage a module repairs to regain `health` (a fraction of the whole):
// the module counts its damage in its own units (its maximum health), which
// its repair need gives against the health it lacks.
float DamageOf(const IModuleHealth& module, float health) {
  const float missing = 1.0f - module.GetHealth();
  // Written as !(x > 0) so that a NaN is turned away too, and the division below never meets a
  // zero. With health 0.6, a repair need of 200 and 0.1 to regain, 0.1 / 0.4 is a quarter of the
  // need: about 50 units.
  if (!(missing > 0.0f) || !(health > 0.0f)) return 0.0f;
  const float damage = module.GetRepairNeeded() * std::min(health / missing, 1.0f);
  return std::isfinite(damage) && damage > 0.0f ? damage : 0.0f;
}

}  // namespace

ModuleRepairStoreInteraction::ModuleRepairStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this) {}

ModuleRepairStoreInteraction::~ModuleRepairStoreInteraction() = default;

void ModuleRepairStoreInteraction::OpenScreen() {
  commander_ = LocalCommanderOf(Owner());
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  Listen(&handlers_);
  if (StationMenuProxy* screen = Screen()) screen->Invoke("SwitchPanel", UIValue::MakeInt(kPanel));
  Rebuild();
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kRepair, true);
}

void ModuleRepairStoreInteraction::CloseScreen() {
  StopListening(&handlers_);
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kRepair, false);
}

float ModuleRepairStoreInteraction::Multiplier(uint32_t tableWord, uint32_t countWord) const {
  // The word counts pairs, hence twice as many floats in the table. A zero count or a null table
  // passes on a null pointer together with a count of 0.
  const uint32_t count = Param(countWord);
  const float* pairs = count != 0 ? DataTable<float>(Param(tableWord), 2 * count) : nullptr;
  return StandingPriceFactor(Owner(), commander_, pairs, pairs != nullptr ? count : 0);
}

void ModuleRepairStoreInteraction::UpdateBalance() {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : 0;
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCredits", UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%llu;",
                                                                          static_cast<unsigned long long>(balance_))));
  }
}

void ModuleRepairStoreInteraction::Rebuild() {
  UpdateBalance();
  BuildRepairList(commander_, RepairMultiplier(), &list_);
  // Must come before BuildScreenData, since a row's index in list_ is the id sent to the movie and
  // the one RepairSingle looks up. Being stable, the sort keeps rows of equal health in the order
  // BuildRepairList gave them.
  std::stable_sort(list_.rows.begin(), list_.rows.end(),
                   [](const RepairRow& a, const RepairRow& b) { return a.figures.health < b.figures.health; });
  UpdateBalance();
  const auto* defence = ship_.GetInterface<IDefenceSystem>();
  wear_ = defence != nullptr ? defence->GetWearTotalFraction() : 0.0f;
  // Rounds to the nearest whole percent: a wear of 0.236 becomes 24.1 and is cut to 24. A wear
  // under half a percent gives 0, which makes BuildScreenData switch the wear repair off even if
  // its cost is above zero.
  wearPercent_ = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(wear_ * 100.0f + 0.5f)));
  const auto* spaceship = ship_.GetInterface<ISpaceShip>();
  const double value = spaceship != nullptr ? static_cast<double>(spaceship->GetShipValue()) : 0.0;
  // Uses the exact wear, not the rounded percentage: a multiplier of 1.5, a value of 1001 and a
  // wear of 0.25 make 375.375, charged as 376.
  wearCost_ = static_cast<int64_t>(std::ceil(static_cast<double>(WearMultiplier()) * value * wear_));
  StationMenuProxy* screen = Screen();
  if (screen == nullptr) return;
  if (UIRef<UIDataObject> data = BuildScreenData()) screen->Invoke("SetRepairsData", data);
}

UIRef<UIDataObject> ModuleRepairStoreInteraction::BuildScreenData() const {
  UIRef<UIDataObject> data = UIDataObject5::Create();
  UIRef<UIValueArray> items = UIValueArray::Create();
  if (!data || !items) return nullptr;
  for (size_t i = 0; i < list_.rows.size(); ++i) {
    const RepairRow& row = list_.rows[i];
    const RepairFigures& f = row.figures;
    // A row with nothing to pay for reaches no further than its health.
    const float affordable = f.fullCost == 0 || f.health >= 1.0f ? f.health : f.reach;
    items->Append(
        UIData::MakeRepairItem(static_cast<int32_t>(i), row.label, f.health, affordable, f.costUnit, row.isPaint));
  }
  const int64_t total = static_cast<int64_t>(list_.total);
  data->SetValue(0, "items", items);
  data->SetBool(1, "repairAllSelectable", total > 0 && total <= balance_);
  data->SetString(2, "repairAllCost",
                  oStringA::FromFormat("$PRICE:#value=%i;", static_cast<int32_t>(static_cast<uint32_t>(list_.total))));
  data->SetString(3, "repairTearAndWearStatus",
                  oStringA::FromFormat("$PERCENT:#value=%u; $PRICE:#value=%lld;", 100u - wearPercent_,
                                       static_cast<long long>(wearCost_)));
  data->SetBool(4, "repairTearAndWearSelectable", wearPercent_ != 0 && wearCost_ <= balance_);
  return data;
}

void ModuleRepairStoreInteraction::Send() {
  const oStringA prefix = CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>());
  spend_ = MakeStationRequest(Owner(), StationEndpoint::kCommanderSpend);
  // Sends the balance left after the charge, then the charge: 1000 credits and a cost of 300 go
  // out as 700 and 300. The caller must have set pendingCost_ first.
  spend_->Send(WebRequestParams::CommanderSpend(prefix, balance_ - pendingCost_, pendingCost_, oStringA("repair")));
}

void ModuleRepairStoreInteraction::RepairAll() {
  if (spend_ != nullptr) return;
  SetWaitState(true);
  all_ = true;
  tear_ = false;
  pendingCost_ = static_cast<int64_t>(list_.total);
  Send();
}

void ModuleRepairStoreInteraction::RepairTearAndWear() {
  if (spend_ != nullptr) return;
  SetWaitState(true);
  all_ = false;
  tear_ = true;
  pendingCost_ = wearCost_;
  Send();
}

void ModuleRepairStoreInteraction::RepairSingle(int32_t row, float amount) {
  // Only a row the screen was sent, one repair at a time, and no more
  // health than the row lacks.
  if (spend_ != nullptr || row < 0 || static_cast<size_t>(row) >= list_.rows.size() || !(amount > 0.0f)) return;
  RepairRow& entry = list_.rows[static_cast<size_t>(row)];
  // With health 0.75 and an amount of 0.5, only 0.25 is bought; at a unit cost of 30 that is 0.25
  // x 10 x 30 = 75. The cut amount is stored in the row, where ApplyRepair reads it after the
  // charge.
  const float a = std::min(amount, 1.0f - entry.figures.health);
  if (!(a > 0.0f)) return;
  SetWaitState(true);
  selected_ = row;
  all_ = false;
  tear_ = false;
  pendingCost_ = static_cast<int64_t>(std::ceil(static_cast<double>(a) * 10.0 * entry.figures.costUnit));
  entry.amount = a;
  Send();
}

bool ModuleRepairStoreInteraction::Update(float) {
  if (spend_ == nullptr || !spend_->Update()) return false;
  // Moving the request out releases the lock before the repair is applied, while the local keeps
  // the request alive until its reply text has been used.
  const std::unique_ptr<GameWebRequest> done = std::move(spend_);
  if (done->Succeeded()) {
    ApplyRepair(done->GetReplyText());
  } else {
    SetWaitState(false);
  }
  return false;
}

void ModuleRepairStoreInteraction::ApplyRepair(const oStringA& reply) {
  IStationVoice* voice = StationVoiceOf(Owner());
  const auto done = [voice](uint32_t kind) {
    if (voice != nullptr) voice->RepairDone(kind);
  };
  auto* defence = ship_.GetInterface<IDefenceSystem>();
  if (all_) {
    RepairEverything(list_.rows);
    done(IStationVoice::kRepairedAll);
  } else if (tear_) {
    if (defence != nullptr) defence->SetWearTotal(0.0f);
    done(IStationVoice::kRepairedWear);
  } else if (selected_ >= 0 && static_cast<size_t>(selected_) < list_.rows.size()) {
    const RepairRow& row = list_.rows[static_cast<size_t>(selected_)];
    if (row.isHull) {
      if (defence != nullptr) {
        const auto* hull = ship_.GetInterface<IHealth>();
        // The hull is read afresh, as it may have changed since the rows were built, but the test
        // for a full repair uses the row's own health. A row at 0.6 with 0.395 bought passes 0.99
        // and gives 1; with 0.2 bought and the hull now at 0.5, the result is 0.7.
        const float now = hull != nullptr ? hull->GetHealthFraction() : row.figures.health;
        defence->Repair(row.figures.health + row.amount > 0.99f ? 1.0f : std::min(1.0f, now + row.amount));
      }
      done(IStationVoice::kRepairedHull);
    } else if (row.isPaint) {
      if (defence != nullptr) defence->Repaint();
    } else {
      if (auto* health = row.object.GetInterface<IModuleHealth>()) health->Repair(DamageOf(*health, row.amount));
      done(IStationVoice::kRepairedModule);
    }
  }
  // The wallet has to change before Rebuild, which reads the credits again to show the balance and
  // decide what can be afforded.
  if (auto* wallet = commander_.GetInterface<IMarketStats>()) {
    wallet->ReadBalanceReplyOrAdd(reply, -pendingCost_, -pendingCost_, false);
  }
  SetWaitState(false);
  Rebuild();
}
