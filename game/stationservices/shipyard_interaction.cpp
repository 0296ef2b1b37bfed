/*
 * Runs the shipyard: shows the ships the server offers together with the commander's ships
 * elsewhere, and carries out one purchase, retrieval or sale at a time. The list reply fills
 * list_; SelectShip builds options_ for one entry, SelectOption marks one of them, and
 * DialogueOption copies it to pending_ and starts a save. Update then drives the rest by polling:
 * when the save has ended it sends the trade, and the reply goes to ApplyShipReply or ApplySell. A
 * bought or retrieved ship must also be live before the screen leaves by kDone. Options and
 * pending_ refer to ships by index into list_.entries, so changing that list makes them stale.
 */
#include "game/stationservices/shipyard_interaction.h"

#include <cmath>

#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/input/control_bindings.h"
#include "engine/objects/generic_param_table.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/commander/failure_sink.h"
#include "game/commander/ship_record.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_replacement.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/owned_ships.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_voice.h"
#include "game/stationservices/station_requests.h"
#include "src/core/xml/xml_document.h"

namespace {

// The largest hold a new ship's cargo list may fill.
constexpr uint32_t kCargoUnitLimit = 1u << 16;

}  // namespace

// Keeps a plain pointer to the yard; the yard holds this object as a member, so the pointer stays
// good as long as the handlers exist.
ShipPurchaseStoreInteraction::ShipyardHandlers::ShipyardHandlers(ShipPurchaseStoreInteraction* yard) : yard_(yard) {
  UIHandlerSets::AddShipyardHandlers(&table_);
}

ShipPurchaseStoreInteraction::ShipPurchaseStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this) {}

ShipPurchaseStoreInteraction::~ShipPurchaseStoreInteraction() = default;

// Both the list request and the trade requests are made out to the commander, so each is sent only
// once the character is ready and has its id.
bool ShipPurchaseStoreInteraction::CommanderReady() const {
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  return character != nullptr && character->IsReady() && character->HasCommanderId();
}

oStringA ShipPurchaseStoreInteraction::CommanderPart() const {
  return CommanderPrefixOf(commander_.GetInterface<IPlayerCharacter>());
}

void ShipPurchaseStoreInteraction::OpenScreen() {
  commander_ = LocalCommanderOf(Owner());
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  const auto* docking = ship_.GetInterface<IShipDocking>();
  // The station's object id serves as the market id in the requests and in the comparisons with
  // the ships' last market; it is 0 when the ship has no docking interface.
  marketId_ = docking != nullptr ? docking->GetStation().GetId() : 0;
  systems_.clear();
  SystemAccess* access = Owner() != nullptr ? Owner()->LookupInterface<SystemAccess>() : nullptr;
  if (const auto* fleet = commander_.GetInterface<IOwnedShips>(); fleet != nullptr && access != nullptr) {
    for (const ShipSummary& ship : fleet->GetOwnedShips()) {
      // One request per system, however many ships are stored there: three ships in two systems
      // make two requests. They are made at opening so that they can be under way before
      // AddShipsElsewhere needs names and positions.
      if (systems_.count(ship.lastSystemAddress) == 0) {
        systems_.emplace(ship.lastSystemAddress, access->GetSystem(SystemAddress(ship.lastSystemAddress)));
      }
    }
  }
  Listen(&handlers_);
  // The empty list goes out first, so the screen appears with the balance and no ships from an
  // earlier visit while the request runs. If the commander is not ready, no request is made and
  // the list stays empty.
  list_ = ShipyardList();
  SendShipList();
  if (CommanderReady()) {
    listRequest_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardShipsList);
    listRequest_->Send(WebRequestParams::ShipyardShipsList(CommanderPart(), marketId_));
    SetWaitState(true);
  }
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kShipyard, true);
}

void ShipPurchaseStoreInteraction::CloseScreen() {
  StopListening(&handlers_);
  SwitchCamera("Cockpit Cam");
  if (IStationVoice* voice = StationVoiceOf(Owner())) voice->ServiceScreen(IStationVoice::kShipyard, false);
}

// Triggers a camera change by event name. When the camera's "Oculus" setting holds text, the name
// gets a prefix, so "Cockpit Cam" is sent as "Oculus Cockpit Cam"; both forms have to exist as
// camera events. Without a camera trigger nothing happens.
void ShipPurchaseStoreInteraction::SwitchCamera(const char* name) const {
  const auto* cameras = Owner() != nullptr ? Owner()->LookupInterface<ICameraService>() : nullptr;
  const GameObjectHandle camera = cameras != nullptr ? cameras->GetCamera() : GameObjectHandle();
  auto* trigger = camera.GetInterface<ICameraEventTrigger>();
  if (trigger == nullptr) return;
  auto* settings = camera.GetInterface<GenericParamTable>();
  const oStringA* oculus = settings != nullptr ? settings->GetOrInsertText("Oculus") : nullptr;
  oStringA event;
  if (oculus != nullptr && !oculus->IsEmpty()) event = oStringA("Oculus ");
  event.AppendCString(name);
  trigger->SendEvent(event);
}

void ShipPurchaseStoreInteraction::SendCredits() {
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  if (ShipyardScreenProxy* screen = Screen()) {
    screen->Invoke("SetCredits", UIValue::MakeString(
                                     oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%lld;",
                                                          static_cast<long long>(wallet ? wallet->GetCredits() : 0))));
  }
}

void ShipPurchaseStoreInteraction::SendShipList() {
  ShipyardScreenProxy* screen = Screen();
  if (screen == nullptr) return;
  // The flown ship's figures go along with the entries; without a ship they keep their default
  // values.
  ShipyardShipFigures flown;
  if (const auto* hull = ship_.GetInterface<ISpaceShip>()) flown = ReadShipyardFigures(hull->GetShipItem());
  const auto* registry = Owner() != nullptr ? Owner()->LookupInterface<IFactionRegistry>() : nullptr;
  const auto* ranks = commander_.GetInterface<IReputation>();
  // The two callbacks hold bare interface pointers, so source is meant for this call only and must
  // not be kept. A missing registry leaves the texts untouched, and missing ranks read as -1.
  ShipyardRankSource source;
  source.faction = [registry](int64_t faction, oStringA* icon, oStringA* superpower) {
    if (registry == nullptr) return;
    *icon = registry->IconNameById(static_cast<FactionID>(faction));
    *superpower = registry->AllegianceById(static_cast<FactionID>(faction));
  };
  source.rank = [ranks](int32_t kind) { return ranks != nullptr ? ranks->GetRank(static_cast<uint32_t>(kind)) : -1; };
  screen->Invoke("SetShipData", BuildShipyardShipList(list_.entries, flown, marketId_, source));
  SendCredits();
  screen->Show();
}

// Polls each stage of a trade without blocking. A finished request is moved out of its member
// before its reply is handled, so the member is already null then and the same reply cannot be
// handled twice.
bool ShipPurchaseStoreInteraction::Update(float seconds) {
  (void)seconds;
  if (waitingSave_) {
    auto* save = commander_.GetInterface<ICommanderSave>();
    bool succeeded = false;
    // A commander without a save interface counts as a save that has ended without success. Either
    // way the outcome only decides whether the failure is posted to telemetry; the trade is sent
    // after it.
    if (save == nullptr || save->GetSaveResult(&succeeded)) {
      waitingSave_ = false;
      if (!succeeded) {
        auto* telemetry = Owner() != nullptr ? Owner()->LookupInterface<oWeb::ITelemetry>() : nullptr;
        if (telemetry != nullptr) telemetry->PostEventCode(FailureSink::kSaveEventCode, oStringA(kSaveFailure));
      }
      SendTransaction();
    }
  }
  if (listRequest_ != nullptr && listRequest_->Update()) {
    // The ships stored elsewhere are named from their systems: resolve
    // them before the list is taken.
    for (auto& [address, request] : systems_) request.Resolve();
    const std::unique_ptr<GameWebRequest> request = std::move(listRequest_);
    if (request->Succeeded()) {
      TakeList(request->GetReplyText());
    } else {
      // Without a list there is nothing to trade, so a failed request leaves the screen.
      LeaveByEntry(kLeave);
    }
  }
  // Buying and retrieving share this path because both end with the player in another ship. A
  // successful reply is applied only while the machine is still in the busy state that
  // SendTransaction entered.
  for (std::unique_ptr<GameWebRequest>* trade : {&buy_, &swap_}) {
    if (*trade == nullptr || !(*trade)->Update()) continue;
    const std::unique_ptr<GameWebRequest> request = std::move(*trade);
    if (!request->Succeeded()) {
      TransactionFailed(*request);
    } else if (InBusyState()) {
      ApplyShipReply(request->GetReplyText());
    }
  }
  // A sale is not tested for the busy state, because SendTransaction does not enter it for one;
  // the player stays on the list.
  if (sell_ != nullptr && sell_->Update()) {
    const std::unique_ptr<GameWebRequest> request = std::move(sell_);
    if (request->Succeeded()) {
      ApplySell(request->GetReplyText());
    } else {
      TransactionFailed(*request);
    }
  }
  // The last stage of a purchase or retrieval: the audio condition set when the trade was sent is
  // lifted, and the screen leaves only when the new ship and its modules are up.
  if (waitingShip_ && NewShipLive()) {
    waitingShip_ = false;
    if (auto* audio = Owner() != nullptr ? Owner()->LookupInterface<IAudioConditions>() : nullptr) {
      audio->SetShipyardCondition(false);
    }
    LeaveByEntry(kDone);
  }
  return false;
}

// Rebuilds list_ from the reply, then appends the ships stored elsewhere, and only then sends it,
// so the screen gets both in one list. Without the item database the entries cannot be read and
// the list is emptied.
void ShipPurchaseStoreInteraction::TakeList(const oStringA& reply) {
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  if (items != nullptr) {
    ReadShipyardList(reply, *items, &list_);
  } else {
    list_ = ShipyardList();
  }
  AddShipsElsewhere();
  SendShipList();
  SetWaitState(false);
}

// Adds the owned ships that are neither at this market nor being flown. It must run after the
// reply is read, because currentShipId comes from list_ and the entries are appended to it.
void ShipPurchaseStoreInteraction::AddShipsElsewhere() {
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  const auto* fleet = commander_.GetInterface<IOwnedShips>();
  if (items == nullptr || fleet == nullptr) return;
  // Where the player is: the ship's system.
  SystemRequestRef here;
  // Owner() needs no test here: items came from it and is not null.
  SystemAccess* access = Owner()->LookupInterface<SystemAccess>();
  if (const auto* location = ship_.GetInterfacePlain<ILocation>(); location != nullptr && access != nullptr) {
    here = access->GetSystem(SystemAddress(location->GetSystemAddress()));
  }
  // A distance needs both ends. If the player's own system is not resolved, entries still get
  // their location name but keep the default distance.
  const bool placed = here.Resolve();
  for (const ShipSummary& ship : fleet->GetOwnedShips()) {
    if (ship.lastMarketId == marketId_ || ship.id == list_.currentShipId) continue;
    ShipyardShipEntry entry;
    entry.item = items->FindItemByName(ship.name);
    // A ship whose item is unknown has no name or value to show and is left out of the list.
    if (entry.item.IsEmpty()) continue;
    const int32_t* figure = reinterpret_cast<const int32_t*>(entry.item.GetDefinition5());
    const int64_t value = figure != nullptr ? *figure : 0;
    entry.optionText = oStringA::FromFormat("$SHIPWRIGHTSTORE_purchase_option:#shipName=$%s_NAME;:#shipvalue=%lld;",
                                            ship.name.Text(), static_cast<long long>(value));
    entry.itemName = entry.item.GetName();
    entry.nameKey = entry.item.GetNameKey();
    entry.value = entry.price = value;
    entry.shipId = static_cast<int32_t>(ship.id);
    entry.locationMarket = ship.lastMarketId;
    // Only systems asked for in OpenScreen are found here; an entry whose system is absent or
    // unresolved has neither location text nor distance.
    const auto system = systems_.find(ship.lastSystemAddress);
    if (system != systems_.end() && system->second.Resolve()) {
      if (placed) {
        const oVector4 a = here.GetPosition();
        const oVector4 b = system->second.GetPosition();
        const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
        // Straight-line distance: offsets of 3, 4 and 0 give the root of 25, which is 5.
        entry.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      entry.locationText = system->second.GetName();
    }
    list_.entries.push_back(std::move(entry));
  }
}

// Old options and the selection are dropped before the index is checked, so an index outside the
// list leaves nothing that DialogueOption could act on. Also used to return from the dialogue,
// which rebuilds the options from the current wallet, hold and fleet.
void ShipPurchaseStoreInteraction::SelectShip(int32_t index) {
  options_.clear();
  selected_ = -1;
  if (index < 0 || static_cast<size_t>(index) >= list_.entries.size()) return;
  const auto* wallet = commander_.GetInterface<IMarketStats>();
  const auto* hold = ship_.GetInterface<ICargoContainer>();
  const auto* fleet = commander_.GetInterface<IOwnedShips>();
  const auto* items = Owner() != nullptr ? Owner()->LookupInterface<IItemDatabase>() : nullptr;
  ShipyardFacts facts;
  facts.marketId = marketId_;
  if (hold != nullptr) {
    const int32_t occupied = hold->GetUsedSlots();
    const int32_t drones = items != nullptr ? hold->CountItem(items->FindItemByName(oStringA("drones"))) : 0;
    // Drones do not count as cargo: 8 used slots holding 8 drones pass as empty, 8 slots with 6
    // drones do not. Without the item database drones count as 0, so only a bare hold passes.
    facts.cargoEmpty = occupied == 0 || occupied == drones;
  }
  facts.shipsOwned = fleet != nullptr ? static_cast<uint32_t>(fleet->GetOwnedShips().size()) : 0;
  facts.canAfford = [wallet](int64_t total) {
    return wallet != nullptr && wallet->CanAfford(static_cast<uint64_t>(total));
  };
  options_ = BuildShipyardOptions(list_, static_cast<uint32_t>(index), facts);
  if (options_.empty()) return;
  const ShipyardShipEntry& entry = list_.entries[static_cast<size_t>(index)];
  if (ShipyardScreenProxy* screen = Screen()) {
    screen->Invoke("SetOptionsPanelDataAndShow",
                   MakeShipyardOptionsData(list_, entry, options_, ReadShipyardFigures(entry.item).manufacturerName));
  }
}

void ShipPurchaseStoreInteraction::Exit() { LeaveByEntry(kLeave); }

// The pointer leads into options_ and is invalid once the options are cleared or rebuilt. Both -1
// and an index past the end give null, so callers may store the screen's index unchecked.
const ShipyardOption* ShipPurchaseStoreInteraction::SelectedOption() const {
  return selected_ >= 0 && static_cast<size_t>(selected_) < options_.size() ? &options_[static_cast<size_t>(selected_)]
                                                                            : nullptr;
}

void ShipPurchaseStoreInteraction::SelectOption(int32_t index) {
  selected_ = index;
  const ShipyardOption* option = SelectedOption();
  ShipyardScreenProxy* screen = Screen();
  if (option == nullptr || screen == nullptr) return;
  screen->Invoke("SetDialogueBoxDataAndShow",
                 option->denials.empty() ? MakeShipyardConfirmation(*option) : MakeShipyardDenial(*option));
}

void ShipPurchaseStoreInteraction::OptionsBack() {
  options_.clear();
  selected_ = -1;
  if (ShipyardScreenProxy* screen = Screen()) screen->Invoke("HideOptionsPanel", nullptr);
}

void ShipPurchaseStoreInteraction::DialogueOption(uint32_t button) {
  ShipyardScreenProxy* screen = Screen();
  if (screen != nullptr) screen->Invoke("HideDialogueBox", nullptr);
  const ShipyardOption* option = SelectedOption();
  if (option == nullptr) return;
  if (button == 0) {
    // The index is copied out first, as SelectShip clears options_ and option points into it.
    const uint32_t entry = option->entry;
    SelectShip(static_cast<int32_t>(entry));
    return;
  }
  // A denied option never trades, whatever the screen sends; nor does a
  // second one while a trade is under way.
  if (!option->denials.empty() || waitingSave_ || buy_ || swap_ || sell_ || waitingShip_) return;
  // A copy, so the trade no longer depends on options_ while the save and the request run.
  pending_ = *option;
  SetWaitState(true);
  if (auto* save = commander_.GetInterface<ICommanderSave>()) save->StartSave();
  // Nothing is sent from here; Update sees this flag and calls SendTransaction when the save has
  // ended. It also blocks a second confirmation in the meantime.
  waitingSave_ = true;
}

// Turns pending_ into one of three requests. The entry index is checked again because frames have
// passed since the option was confirmed.
void ShipPurchaseStoreInteraction::SendTransaction() {
  if (!CommanderReady() || pending_.entry >= list_.entries.size()) return;
  const ShipyardShipEntry& entry = list_.entries[pending_.entry];
  const bool replace = pending_.mode == ShipyardOption::kSellFlown;
  const auto* fleet = commander_.GetInterface<IOwnedShips>();
  const uint32_t owned = fleet != nullptr ? static_cast<uint32_t>(fleet->GetOwnedShips().size()) : 0;
  const uint32_t shipId = static_cast<uint32_t>(entry.shipId);
  if (pending_.action == ShipyardOption::kBuy) {
    buy_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardShipsBuy);
    // The last figure is the number of ships owned after the purchase: with 3 ships, selling the
    // flown one keeps it at 3, and storing it makes it 4.
    buy_->Send(WebRequestParams::ShipyardShipsBuy(CommanderPart(), marketId_, entry.itemName, replace,
                                                  replace ? owned : owned + 1));
  } else if (pending_.action == ShipyardOption::kRetrieve) {
    swap_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardShipsSwap);
    swap_->Send(WebRequestParams::ShipyardShipsSwap(CommanderPart(), marketId_, shipId, replace));
  } else {
    sell_ = MakeStationRequest(Owner(), StationEndpoint::kShipyardShipsSell);
    sell_->Send(WebRequestParams::ShipyardShipsSell(CommanderPart(), marketId_, shipId));
  }
  // Only trades that change the flown ship enter the busy state; Update later checks for it before
  // applying their reply.
  if (pending_.action != ShipyardOption::kSell) LeaveByEntry(kBusy);
  if (auto* audio = Owner() != nullptr ? Owner()->LookupInterface<IAudioConditions>() : nullptr) {
    audio->SetShipyardCondition(true);
  }
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ShipyardTransaction(1);
  }
}

// Compares the name of the state that the kBusy parameter leads to with the machine's current one,
// ignoring case. If either name is missing the answer is false and a ship reply is not applied.
bool ShipPurchaseStoreInteraction::InBusyState() const {
  const StateRecord* busy = ParamState(kBusy);
  const ICodeStateMachine* machine = StateMachine();
  const char* busyName = busy != nullptr ? busy->name.Get() : nullptr;
  const char* current = machine != nullptr ? machine->GetCurrentStateName() : nullptr;
  return busyName != nullptr && current != nullptr && oStringA::EqualsNoCase(oStringA(busyName), oStringA(current));
}

// Server failures go to the error reporter with their HTTP status and cause no transition here;
// other failures leave by kLeave.
void ShipPurchaseStoreInteraction::TransactionFailed(const GameWebRequest& request) {
  if (request.IsServerFailure()) {
    WebErrorReporter::Report(Owner(), kContext, request.GetHttpStatus());
  } else {
    LeaveByEntry(kLeave);
  }
}

// Applies a purchase or retrieval in a fixed order: wallet, fleet entries, then the change of
// ship. Station and system are read from the old ship, so that has to happen before it is killed.
void ShipPurchaseStoreInteraction::ApplyShipReply(const oStringA& reply) {
  const int64_t total = pending_.Total();
  // The wallet moves by minus the total, so a total of 5000 takes 5000 credits; a total of 0
  // leaves the wallet alone.
  if (auto* wallet = commander_.GetInterface<IMarketStats>(); wallet != nullptr && total != 0) {
    wallet->ReadBalanceReplyOrAdd(reply, -total, -total, false);
  }
  auto record = std::make_shared<ShipRecord>();
  XmlDocument document;
  const bool parsed = document.Parse(reply, nullptr) && document.Root() != nullptr;
  if (parsed) {
    ReadShipRecord(document.GetRootRef().FindChild("ship"), *record, kCargoUnitLimit);
    // The hold is filled later from the reply's separate "cargo" element, so anything the "ship"
    // element put there is removed first.
    record->cargo.clear();
  }
  auto* fleet = commander_.GetInterface<IOwnedShips>();
  const auto* docking = ship_.GetInterface<IShipDocking>();
  const GameObjectHandle station = docking != nullptr ? docking->GetStation() : GameObjectHandle();
  uint64_t stationSystem = 0;
  if (const auto* location = ship_.GetInterfacePlain<ILocation>()) stationSystem = location->GetSystemAddress();
  if (fleet != nullptr) {
    // The ship being left is either struck from the fleet or recorded as stored at this station.
    // Only a sale lowers the count of ships here, and never below 0.
    if (pending_.mode == ShipyardOption::kSellFlown) {
      fleet->RemoveOwnedShip(list_.currentShipId);
      if (list_.shipsHere > 0) --list_.shipsHere;
    } else if (pending_.mode == ShipyardOption::kStoreFlown) {
      fleet->UpdateOwnedShip(list_.currentShipId, marketId_, stationSystem);
    }
    if (pending_.action == ShipyardOption::kBuy && pending_.entry < list_.entries.size()) {
      ShipSummary bought;
      bought.name = list_.entries[pending_.entry].itemName;
      bought.lastMarketId = marketId_;
      bought.lastSystemAddress = stationSystem;
      // The new ship's id comes from the server's record, as the entry for a ship on sale
      // describes a type and not an owned ship.
      bought.id = record->shipId;
      fleet->AddOwnedShip(bought);
      ++list_.shipsHere;
    }
  }
  if (parsed) ReadShipCargo(document.GetRootRef().FindChild("cargo"), record->cargo, kCargoUnitLimit);
  // The flight assist toggle starts off in the new ship.
  if (auto* bindings = Owner() != nullptr ? Owner()->LookupInterface<IControlBindings>() : nullptr) {
    bindings->SetToggleState("ToggleFlightAssist", false);
  }
  LeaveByEntry(kBusy);
  const GameObjectHandle old = ship_;
  const bool taken = fleet != nullptr && fleet->TakeNewShip(record, station);
  // A point of focus standing in for a ship without one is the
  // commander's, not the old ship.
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  const bool focus = character != nullptr && old == character->GetFocusObject();
  // The old object is removed only when the fleet has accepted the new ship, so a refusal does not
  // destroy it. The cockpit is marked as replaced first, while the object still exists.
  if (taken && old.IsSet() && !focus) {
    if (auto* cockpit = old.GetInterface<ICockpitReplacement>()) cockpit->SetReplaced(true);
    old.KillObject(0);
  }
  SwitchCamera("Out in space Cam");
  // From here Update checks NewShipLive each time, and DialogueOption refuses further trades until
  // it holds.
  waitingShip_ = true;
}

void ShipPurchaseStoreInteraction::ApplySell(const oStringA& reply) {
  const int64_t total = pending_.Total();
  if (auto* wallet = commander_.GetInterface<IMarketStats>())
    wallet->ReadBalanceReplyOrAdd(reply, -total, -total, false);
  // The id is read before the entry is erased; afterwards pending_.entry would point at the next
  // ship or past the end.
  const int32_t sold = pending_.entry < list_.entries.size() ? list_.entries[pending_.entry].shipId : -1;
  if (auto* fleet = commander_.GetInterface<IOwnedShips>(); fleet != nullptr && sold >= 0) {
    fleet->RemoveOwnedShip(static_cast<uint32_t>(sold));
  }
  std::erase_if(list_.entries, [sold](const ShipyardShipEntry& e) { return e.shipId == sold; });
  if (list_.shipsHere > 0) --list_.shipsHere;
  // The options hold indices into the list that has just shrunk, so they are dropped along with
  // the selection and the panel.
  options_.clear();
  selected_ = -1;
  if (ShipyardScreenProxy* screen = Screen()) screen->Invoke("HideOptionsPanel", nullptr);
  SendShipList();
  SetWaitState(false);
}

// The ship itself must be fully live, while for its modules it is enough to be going live. The
// provider must report ready first, as the slot range is read from it.
bool ShipPurchaseStoreInteraction::NewShipLive() const {
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  const GameObjectHandle ship = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  if (!ship.IsLive()) return false;
  const auto* modules = ship.GetInterface<IModuleProvider>();
  if (modules == nullptr || !modules->IsReady()) return false;
  // The last index is included. Empty slots do not hold things up: with slots 0 to 2 and nothing
  // in slot 1, only modules 0 and 2 are waited for.
  for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    if (module.IsSet() && !module.IsGoingLiveOrLater()) return false;
  }
  return true;
}
