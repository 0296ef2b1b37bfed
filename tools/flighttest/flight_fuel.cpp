/*
 * Sets up and drives an emergency refuel for a flown ship. The setup calls load the commander
 * store, extend the ship's and pilot's prototypes, make the tank and refuel objects under the
 * ship, and copy the commander's credits into the live pilot's wallet. After that, Offer moves the
 * refuel machine to its offer state, Pick sends the screen an answer, and Report reads machine,
 * screen, tank and wallet back into one line. The state they share is held in Parts, and most
 * lookups start from its two object handles.
 */
#include "tools/flighttest/flight_fuel.h"

#include <cstdio>

#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "game/commander/market_stats_component.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_module.h"
#include "game/kinematics/fuel_manager.h"
#include "game/ship/cockpit/emergency_fuel_dialog.h"
#include "game/ship_modules/fuel_tank_component.h"
#include "game/ship_modules/module_component.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_value.h"
#include "tools/standin_store/standin_store.h"
#include "tools/systemrender/tool_world.h"

namespace flighttest {

struct FlightFuel::Parts {
  // Declared first so that it is destroyed last, after the store and the prototypes.
  ComponentType<MarketStatsComponent> walletType{MarketStatsComponent::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                 MarketStatsComponent::kClassKey};
  std::unique_ptr<standin_store::Store> store;
  std::unique_ptr<ObjectPrototype> fuelled;
  ObjectPrototype tankPrototype{"FlightTestFuelTank"};
  GameObjectHandle tank;
  GameObjectHandle refuel;

  // Looked up on each call rather than kept, so callers must expect null whenever the object, its
  // host or the machine is not there.
  CodeStateMachine* Machine() const {
    auto* host = systemrender::ComponentOf<StateMachineHost>(GameObject::FromHandle(refuel));
    return host != nullptr ? host->Machine(kMachine) : nullptr;
  }
  // Null unless the dialog is among the machine's current activities, which is how Pick and Report
  // tell whether a screen is up.
  EmergencyFuelDialog* Dialog() const {
    const CodeStateMachine* machine = Machine();
    if (machine == nullptr) return nullptr;
    for (Activity* activity : machine->CurrentActivities()) {
      if (auto* dialog = dynamic_cast<EmergencyFuelDialog*>(activity)) return dialog;
    }
    return nullptr;
  }
};

namespace {

// The commander the flight's pilot is in the store: its first.
const standin_store::StoredCommander* StoreCommander(standin_store::StoreData& data) {
  // Points into the data passed in, so callers keep their snapshot in a local for as long as they
  // use the result.
  return data.commanders.empty() ? nullptr : &data.commanders[0];
}

}  // namespace

FlightFuel::FlightFuel() : parts_(std::make_unique<Parts>()) {}

// Defined here, where Parts is complete, because the unique_ptr must be able to delete it.
FlightFuel::~FlightFuel() = default;

bool FlightFuel::LoadStore(const std::string& fixtures, std::string* error) {
  parts_->store = standin_store::Store::Load(fixtures + "/" + kSeed, error);
  if (parts_->store == nullptr) return false;
  standin_store::StoreData data = parts_->store->Snapshot();
  // A store that loads but holds no commander is refused here, before a flight comes to fill a
  // wallet from it.
  if (StoreCommander(data) == nullptr) {
    *error = std::string("the commander seed ") + kSeed + " has no commander";
    return false;
  }
  return true;
}

standin_store::Store* FlightFuel::Store() const { return parts_->store.get(); }

const ObjectPrototype& FlightFuel::FuelledPrototype(const ObjectPrototype& ship) {
  // Built once, from the first ship given; later calls return the same prototype whatever they
  // pass. It is a copy, so the ship's own prototype stays unchanged.
  if (parts_->fuelled == nullptr) {
    parts_->fuelled = std::make_unique<ObjectPrototype>(ship.Name());
    // The ship's components go in first and the fuel manager last, which keeps their order as it
    // was.
    for (const auto& entry : ship.Components()) parts_->fuelled->AddLoadedComponent(entry);
    for (const auto& record : ship.SetupRecords()) parts_->fuelled->AddLoadedSetupRecord(record);
    parts_->fuelled->SetRoleValues(ship.RoleForThird(), ship.RoleOtherwise());
    // Its own reservoir of 1 t.
    const struct {
      // Handed over as raw bytes, so field order and sizes are the format: two 32-bit words, then
      // a float, 12 bytes in all.
      uint32_t words[2];
      float capacity;
    } manager{{0, 0}, 1.0f};
    parts_->fuelled->AddComponentByKey(FuelManager::kClassKey, &manager, sizeof manager);
  }
  return *parts_->fuelled;
}

bool FlightFuel::AddWallet(ObjectPrototype* pilot) const {
  // Both components get a record of a single zero word. If the first is refused, the second is not
  // tried.
  const uint32_t none = 0;
  return pilot->AddComponent(oStringA(GenericParamsComponent::kClassName), &none, sizeof none) &&
         pilot->AddComponent(oStringA(MarketStatsComponent::kClassName), &none, sizeof none);
}

bool FlightFuel::Fit(ObjectFactory& factory, const IItemDatabase& items, IPrototypeSource& source,
                     const GameObjectHandle& ship, std::string* error) {
  // The item and the refuel prototype are both checked before anything is made, so a missing one
  // leaves no object behind.
  const ItemHandle item = items.FindItem(kTankItem);
  if (item.IsEmpty()) {
    *error = std::string("the item set has no \"") + kTankItem + "\"";
    return false;
  }
  const ObjectPrototype* refuel = source.FindPrototype(oStringA(kRefuelPrototype));
  if (refuel == nullptr) {
    *error = std::string("the ships overlay has no \"") + kRefuelPrototype + "\" prototype";
    return false;
  }
  ObjectPrototype& tank = parts_->tankPrototype;
  // Filled on the first call and reused by later ones; adding the components again would double
  // them.
  if (tank.Components().empty()) {
    const ModuleComponent::Definition definition{0, 0};
    if (!tank.AddComponentByKey(ModuleComponent::kClassKey, &definition, sizeof definition) ||
        !tank.AddComponentByKey(FuelTankComponent::kClassKey)) {
      *error = "the fuel tank module's components cannot be made";
      return false;
    }
  }
  parts_->tank = factory.CreateFromPrototype(tank, true, ship);
  IModule* module = parts_->tank.GetInterfacePlain<IModule>();
  GameObject* tankObject = GameObject::FromHandle(parts_->tank);
  // Both are needed: the module interface to tie the tank to its ship and item, the object to take
  // it live.
  if (tankObject == nullptr || module == nullptr) {
    *error = "the fuel tank module cannot be made";
    return false;
  }
  // Before GoLive, so the module already knows its ship and item when it goes live.
  module->Init(ship, -1, item);
  tankObject->GoLive();
  // Made once the tank is live, and under the ship as well. Its handle is what Machine and Dialog
  // search from.
  parts_->refuel = factory.CreateFromPrototype(*refuel, true, ship);
  GameObject* refuelObject = GameObject::FromHandle(parts_->refuel);
  if (refuelObject == nullptr) {
    *error = std::string("the \"") + kRefuelPrototype + "\" object cannot be made";
    return false;
  }
  refuelObject->GoLive();
  return true;
}

bool FlightFuel::FillWallet(const GameObjectHandle& pilot, std::string* error) const {
  auto* wallet = pilot.GetInterfacePlain<IMarketStats>();
  // A copy kept in a local, since commander points into it.
  standin_store::StoreData data = parts_->store != nullptr ? parts_->store->Snapshot() : standin_store::StoreData();
  const standin_store::StoredCommander* commander = StoreCommander(data);
  // The credits go in through the wallet's own reader of balance replies, as a reply with one
  // credits element, so 1000 credits arrive just as a server's answer of 1000 would. No wallet, no
  // commander and a refused reply share one message.
  if (wallet == nullptr || commander == nullptr ||
      !wallet->ReadBalanceReply(
          oStringA::FromFormat("<reply><credits>%lld</credits></reply>", static_cast<long long>(commander->credits)))) {
    *error = "the pilot's wallet cannot take the commander's credits";
    return false;
  }
  return true;
}

std::string FlightFuel::Offer() {
  CodeStateMachine* machine = parts_->Machine();
  if (machine == nullptr) return std::string("refuel: no \"") + kMachine + "\" machine";
  // The note says that the machine took the target state, not that the screen is up; the next
  // Report shows that.
  return machine->SetTargetStateByName(kOfferState) ? "refuel offered"
                                                    : std::string("refuel: no state \"") + kOfferState + "\"";
}

std::string FlightFuel::Pick(int32_t item) {
  EmergencyFuelDialog* dialog = parts_->Dialog();
  // No dialog and a dialog without a movie both end as "no screen" below, so a pick made too early
  // sends nothing.
  UIMovieInterface* movie = dialog != nullptr ? dialog->Binding().Interface() : nullptr;
  UIRef<UIValueArray> arguments = UIValueArray::Create(1);
  if (movie == nullptr || !arguments) return "refuel pick: no screen";
  arguments->Append(UIValue::MakeInt(item));
  // Queued as an event from the movie, the way a press on the screen would arrive, so the dialog's
  // own handling of the pick is what runs. The note tells what was sent, not its outcome.
  movie->QueueGameEvent(oSymbol(oStringA("ItemSelected")), arguments);
  // The number itself is sent as given; in the note, whatever is not kAccept reads as a decline.
  return item == kAccept ? "refuel accept" : "refuel decline";
}

std::string FlightFuel::Report(double t, const GameObjectHandle& pilot, const GameObjectHandle& ship) const {
  const CodeStateMachine* machine = parts_->Machine();
  const char* state = machine != nullptr ? machine->GetCurrentStateName() : nullptr;
  const EmergencyFuelDialog* dialog = parts_->Dialog();
  // What the screen's movie keeps of its latest "SetData".
  std::string shown = "-";
  uint32_t buttons = 0;
  // -1 means that no accept button could be read, as distinct from 0, one that cannot be selected.
  int accept = -1;
  // The cast only serves to reach Binding() from a const dialog.
  UIMovieInterface* movie =
      dialog != nullptr ? const_cast<EmergencyFuelDialog*>(dialog)->Binding().Interface() : nullptr;
  sui::Movie* kit = movie != nullptr && movie->View() != nullptr ? movie->View()->Movie() : nullptr;
  sui::Value data, member;
  if (kit != nullptr && kit->GetVariable(&data, "_root.data")) {
    // Type is tested before the value is read; a missing or different member leaves "-" in place.
    if (data.GetMember("dialog", &member) && member.Type() == sui::kValueString) {
      shown = std::string("\"") + member.GetString() + "\"";
    }
    if (data.GetMember("items", &member) && member.IsArray()) {
      buttons = member.GetArraySize();
      sui::Value button, selectable;
      // Element 1 is the accept button, the same number as kAccept, so at least two items must
      // exist before it is read.
      if (buttons > 1 && member.GetElement(1, &button) && button.GetMember("selectable", &selectable) &&
          selectable.Type() == sui::kValueBoolean) {
        accept = selectable.GetBool() ? 1 : 0;
      }
    }
  }
  const IFuelManager* fuel = ship.GetInterfacePlain<IFuelManager>();
  const GameObjectHandle tankHandle = fuel != nullptr ? fuel->GetFuelTank() : GameObjectHandle();
  // The tank is asked for its interface only from the going-live stage on; before that it is
  // reported like a missing one.
  const IFuelTank* tank = tankHandle.IsGoingLiveOrLater() ? tankHandle.GetInterfacePlain<IFuelTank>() : nullptr;
  const IMarketStats* wallet = pilot.GetInterfacePlain<IMarketStats>();
  char line[512];
  // Missing parts have values of their own: "-" for the state, -1 for dialog and credits, and
  // 0.000 of 0.000 for the tank. An empty tank still shows its capacity, and an empty wallet shows
  // 0.
  std::snprintf(line, sizeof line,
                "fuel %.3f state %s dialog %d shown %s items %u accept %d tank %.3f of %.3f credits %lld", t,
                state != nullptr ? state : "-", dialog != nullptr ? dialog->DialogState() : -1, shown.c_str(), buttons,
                accept, tank != nullptr ? static_cast<double>(tank->GetFuel()) : 0.0,
                tank != nullptr ? static_cast<double>(tank->GetCapacity()) : 0.0,
                wallet != nullptr ? static_cast<long long>(wallet->GetCredits()) : -1LL);
  return line;
}

// A reference to the kept handle, so what the shutdown does to it is seen by this object too.
GameObjectHandle& FlightFuel::Tank() { return parts_->tank; }

GameObjectHandle& FlightFuel::Refuel() { return parts_->refuel; }

}  // namespace flighttest
