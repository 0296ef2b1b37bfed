#include "game/stationservices/cartography_interaction.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_data_row.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/frontend/value_keys.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/station_voice.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

void WarnCartography(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
  ReportToChannel(kReportWarning, 0, text, "Cartography");
}

}  // namespace

CartographyStoreInteraction::CartographyStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this), host_(owner), sales_(&host_), offers_(&host_) {}

CartographyStoreInteraction::~CartographyStoreInteraction() = default;

void CartographyStoreInteraction::Wait(bool waiting) {
  if (waitKnown_ && waiting == waiting_) return;
  waitKnown_ = true;
  waiting_ = waiting;
  SetWaitState(waiting);
}

void CartographyStoreInteraction::Cue(uint32_t cue) {
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->CartographyCue(cue);
}

void CartographyStoreInteraction::OpenScreen() {
  commander_ = LocalCommanderOf(Owner());
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  const auto* location = ship_.GetInterfacePlain<ILocation>();
  here_ = location != nullptr ? location->GetSystemAddress() : 0;
  Listen(&handlers_);
  if (StationMenuProxy* screen = Screen()) screen->Invoke("SwitchPanel", UIValue::MakeInt(kPanel));
  offset_ = 0;
  entries_.clear();
  requested_.clear();
  pending_ = 0;
  offersShown_ = false;
  waitKnown_ = false;
  sales_.OpenSell(here_);
  offers_.OpenBuy(here_);
  Wait(true);
  state_ = kOpening;
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ServiceScreen(kVoice, true);
  }
}

void CartographyStoreInteraction::CloseScreen() {
  StopListening(&handlers_);
  sales_.Reset();
  offers_.Reset();
  entries_.clear();
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ServiceScreen(kVoice, false);
  }
}

void CartographyStoreInteraction::SendCredits() {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  balance_ = wallet != nullptr ? wallet->GetCredits() : 0;
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCredits", UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%llu;",
                                                                          static_cast<unsigned long long>(balance_))));
  }
}

bool CartographyStoreInteraction::Update(float seconds) {
  (void)seconds;
  sales_.Update();
  offers_.Update();
  SurveyDataTrade& trade = state_ == kBuying ? offers_ : sales_;
  if (state_ == kBuying || state_ == kSelling) {
    const SurveyDataTrade::State status = trade.GetState();
    if (status == SurveyDataTrade::kDone) SendCredits();
    if (status == SurveyDataTrade::kDone || status == SurveyDataTrade::kFailed) pending_ = 0;
  }
  if (state_ != kIdle) {
    const SurveyDataTrade::State status = trade.GetState();
    if (status == SurveyDataTrade::kDone) {
      SendCredits();
      if (state_ == kSelling) {
        sales_.GotoRow(offset_);
        Wait(true);
        state_ = kPaging;
      } else {
        BuildLists();
        Wait(false);
        state_ = kIdle;
      }
    } else if (status == SurveyDataTrade::kFailed) {
      if (StationMenuProxy* screen = Screen()) {
        screen->Invoke("SetCartographyData", UIData::Fields<4>()
                                                 .Value("buyData", UIValueArray::Create())
                                                 .Value("sellData", UIValueArray::Create())
                                                 .Bool("hasPrev", false)
                                                 .Bool("hasNext", false)
                                                 .Done());
      }
      Wait(false);
      state_ = kIdle;
      if (const StateRecord* target = ParamState(kFailedWord)) {
        if (ICodeStateMachine* machine = StateMachine()) machine->SetTargetState(target);
      }
    }
  } else if (!offersShown_ && offers_.GetState() == SurveyDataTrade::kDone) {
    // The offers come after the walk around the station: draw them in.
    BuildLists();
  }
  for (auto it = requested_.begin(); it != requested_.end();) {
    auto entry = entries_.find(*it);
    if (entry == entries_.end()) {
      it = requested_.erase(it);
      continue;
    }
    FillTexts(entry->second);
    if (!entry->second.ready) {
      ++it;
      continue;
    }
    it = requested_.erase(it);
    if (StationMenuProxy* screen = Screen()) screen->Invoke("SetCartographyUpdateData", Row(entry->second));
  }
  return false;
}

void CartographyStoreInteraction::FillTexts(Entry& entry) {
  if (entry.ready || !entry.system || !entry.system.Resolve()) return;
  entry.name = oStringA::FromFormat("$LOCATION_system_name:#name=%s;", entry.system.GetName().Text());
  float lightYears = 0.0f;
  SystemAccess* access = Owner() != nullptr ? Owner()->LookupInterface<SystemAccess>() : nullptr;
  if (access != nullptr && here_ != 0) {
    const SystemRequestRef origin = access->GetSystem(SystemAddress(here_));
    if (origin.Resolve()) {
      const oVector4 a = origin.GetPosition();
      const oVector4 b = entry.system.GetPosition();
      const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
      lightYears = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  entry.distance = FormatDistanceKey(false, lightYears);
  entry.ready = true;
}

UIValueRef CartographyStoreInteraction::Row(const Entry& entry) const {
  const bool canAfford = !entry.isOffer || entry.price <= balance_;
  return UIData::Fields<8>()
      .Int("itemId", entry.itemId)
      .String("name", entry.name)
      .String("distance", entry.distance)
      .String("price", oStringA::FromFormat("$PRICE:#value=%i;", static_cast<int32_t>(entry.price)))
      .Bool("canAfford", canAfford)
      .Number("priceNum", static_cast<double>(entry.price))
      .Bool("isValid", entry.isValid)
      .Value("subSystems", UIValueArray::Create())
      .Done();
}

void CartographyStoreInteraction::BuildLists() {
  entries_.clear();
  requested_.clear();
  SystemAccess* access = Owner() != nullptr ? Owner()->LookupInterface<SystemAccess>() : nullptr;
  const std::map<uint64_t, SurveySaleEntry>* sale = nullptr;
  const std::map<uint64_t, int64_t>* prices = nullptr;
  sales_.GetSaleList(&sale);
  offersShown_ = offers_.GetPriceList(&prices) == SurveyDataTrade::kDone;
  UIRef<UIValueArray> sellData = UIValueArray::Create(sale != nullptr ? static_cast<uint32_t>(sale->size()) : 0);
  UIRef<UIValueArray> buyData = UIValueArray::Create(prices != nullptr ? static_cast<uint32_t>(prices->size()) : 0);
  int32_t next = 0;
  const auto add = [&](uint64_t address, int64_t price, bool offer, UIRef<UIValueArray>& list) {
    Entry entry;
    entry.itemId = next++;
    entry.price = price;
    entry.isOffer = offer;
    entry.address = address;
    entry.isValid = address != pending_;
    if (access != nullptr) entry.system = access->GetSystem(SystemAddress(address));
    FillTexts(entry);
    if (list) list->Append(Row(entry));
    entries_[entry.itemId] = std::move(entry);
  };
  if (sale != nullptr) {
    for (const auto& [address, row] : *sale) add(address, row.value, false, sellData);
  }
  if (prices != nullptr) {
    for (const auto& [address, price] : *prices) add(address, price, true, buyData);
  }
  if (StationMenuProxy* screen = Screen()) {
    screen->Invoke("SetCartographyData", UIData::Fields<4>()
                                             .Value("buyData", std::move(buyData))
                                             .Value("sellData", std::move(sellData))
                                             .Bool("hasPrev", sales_.HasPreviousPage(offset_))
                                             .Bool("hasNext", sales_.HasNextPage(offset_))
                                             .Done());
  }
}

void CartographyStoreInteraction::RequestRow(uint32_t id) {
  const int32_t row = static_cast<int32_t>(id);
  if (std::find(requested_.begin(), requested_.end(), row) == requested_.end()) requested_.push_back(row);
}

void CartographyStoreInteraction::NextPage() {
  const int32_t offset = sales_.StepPage(offset_, true);
  if (offset == offset_) return;
  offset_ = offset;
  Wait(true);
  state_ = kPaging;
}

void CartographyStoreInteraction::PreviousPage() {
  const int32_t offset = sales_.StepPage(offset_, false);
  if (offset == offset_) return;
  offset_ = offset;
  Wait(true);
  state_ = kPaging;
}

const CartographyStoreInteraction::Entry* CartographyStoreInteraction::FindRow(uint32_t id) {
  const auto it = id <= static_cast<uint32_t>(INT32_MAX) ? entries_.find(static_cast<int32_t>(id)) : entries_.end();
  if (it != entries_.end()) return &it->second;
  if (refusedRows_++ == 0) {
    WarnCartography(oStringA::FromFormat("Cartography: row %u, which the screen was not sent, is ignored", id));
  }
  return nullptr;
}

void CartographyStoreInteraction::SellRow(uint32_t id) {
  const Entry* entry = FindRow(id);
  if (entry == nullptr || entry->isOffer || state_ != kIdle) return;
  pending_ = entry->address;
  sales_.Sell(entry->address);
  Wait(true);
  state_ = kSelling;
  Cue(1);
}

void CartographyStoreInteraction::BuyRow(uint32_t id) {
  const Entry* entry = FindRow(id);
  if (entry == nullptr || !entry->isOffer || state_ != kIdle) return;
  pending_ = entry->address;
  offers_.Buy(entry->address);
  Wait(true);
  state_ = kBuying;
  Cue(3);
}
