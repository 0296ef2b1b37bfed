/*
 * Watches two ships through a robbery and turns what changes into timed text lines, and wraps an
 * object factory so that objects made without a parent get a location. Watch takes each ship once
 * it is live and hooks a listener to its comms, whose messages are queued. Frame stamps and
 * empties that queue, then compares pilot state, drive charge, canister contacts and hold count
 * with what it remembered and writes a line on a change. Once a second it also adds a full report
 * for each live ship with a pilot.
 */
#include "tools/flighttest/piracy_flight.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/activities/activity.h"
#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systemscene/body_location_component.h"
#include "game/ai_pilots/duty.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/unit_controller.h"
#include "tools/flighttest/flight_places.h"
#include "tools/systemrender/tool_world.h"

namespace flighttest {

namespace {

std::string PiracyAt(double now) {
  char at[48];
  std::snprintf(at, sizeof at, "piracy %.3f ", now);
  return at;
}

const IAIPilot* PilotOf(const GameObjectHandle& ship) {
  const IUnitController* unit = ship.IsSet() ? ship.GetInterfacePlain<IUnitController>() : nullptr;
  return unit != nullptr ? unit->GetPilot() : nullptr;
}

}  // namespace

GameObjectHandle LocationSpawns::Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) {
  return factory_->Spawn(name, localOnly, parent.IsSet() ? parent : location);
}

// Only the exact name kCanister is swapped for the placed one; other names, null included, go to
// the factory unchanged. A canister made with a parent of its own keeps that parent but still gets
// the start place.
GameObjectHandle LocationSpawns::CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) {
  const bool canister = name != nullptr && std::strcmp(name, kCanister) == 0;
  const GameObjectHandle made =
      factory_->CreateObject(canister ? kPlacedCanister : name, localOnly, parent.IsSet() ? parent : location);
  // A canister starts in the flight's star system, at its start place,
  // until its hatch's placement is applied.
  if (auto* placed =
          canister ? systemrender::ComponentOf<BodyLocationComponent>(GameObject::FromHandle(made)) : nullptr) {
    placed->SetLocationFrom(GameObjectHandle(), origin);
  }
  return made;
}

GameObjectHandle LocationSpawns::CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) {
  return factory_->CreateObjectWithId(name, id, parent.IsSet() ? parent : location);
}

// The comms call the ear, not the watch, so each ear needs a way back. The ears hold this object's
// address, which is why a watch must not be copied.
PiracyWatch::PiracyWatch() {
  hauler_.watch = this;
  hauler_.who = "hauler";
  pirate_.watch = this;
  pirate_.who = "pirate";
}

PiracyWatch::~PiracyWatch() {
  Leave(hauler_);
  Leave(pirate_);
}

// May be called again and again: a ship that is not live yet is left for a later call. A handle
// once taken is never replaced, even after its ship has gone.
void PiracyWatch::Watch(const GameObjectHandle& hauler, const GameObjectHandle& pirate) {
  if (!hauler_.ship.IsSet() && hauler.IsLive()) {
    hauler_.ship = hauler;
    Hear(hauler_);
  }
  if (!pirate_.ship.IsSet() && pirate.IsLive()) {
    pirate_.ship = pirate;
    Hear(pirate_);
  }
}

void PiracyWatch::Hear(Ear& ear) {
  ear.comms = ear.ship.GetInterfacePlain<IShipComms>();
  if (ear.comms != nullptr) ear.comms->AddListener(&ear);
}

void PiracyWatch::Leave(Ear& ear) {
  // The ship's comms, while it still has them.
  IShipComms* comms = ear.ship.IsLive() ? ear.ship.GetInterfacePlain<IShipComms>() : nullptr;
  // The comms are asked for anew and the remembered pointer is only compared, never called
  // through, since the ship may have lost or changed its comms meanwhile.
  if (comms != nullptr && comms == ear.comms) comms->RemoveListener(&ear);
  ear.comms = nullptr;
}

// The callback is given no time, so the message waits in heard_ and gets the time of the next
// Frame call.
void PiracyWatch::Ear::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) {
  watch->heard_.push_back(std::string(who) + " hears kind " + std::to_string(kind) + " '" +
                          (text != nullptr ? text : "-") + "' from " + watch->Who(sender));
}

std::string PiracyWatch::Who(const GameObjectHandle& ship) const {
  if (ship.IsSet() && ship == hauler_.ship) return "hauler";
  if (ship.IsSet() && ship == pirate_.ship) return "pirate";
  return "other";
}

// Frame calls this only for a live ship that has a pilot. The null checks let a missing state,
// machine or duty leave its part of the line blank, and a missing drive leave its part out.
std::string PiracyWatch::Report(const Ear& ear) const {
  const IUnitController* unit = ear.ship.GetInterfacePlain<IUnitController>();
  const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
  const char* state = pilot != nullptr ? pilot->GetCurrentStateName() : nullptr;
  std::string line =
      std::string(ear.who) + " state " + (state != nullptr && state[0] != '\0' ? state : "-") + " behaviours [";
  GameObjectHandle object;
  if (pilot != nullptr) pilot->GetPilotObject(&object);
  const auto* host = systemrender::ComponentOf<StateMachineHost>(GameObject::FromHandle(object));
  const CodeStateMachine* machine = host != nullptr ? host->Machine("PilotStates") : nullptr;
  const char* separator = "";
  for (const Activity* behaviour : machine != nullptr ? machine->CurrentActivities() : std::vector<Activity*>()) {
    line += separator + std::string(behaviour->TypeName());
    separator = ", ";
  }
  const Duty* duty = unit != nullptr ? unit->GetActiveMotivation() : nullptr;
  line += "] duty \"" + std::string(duty != nullptr ? duty->Name().Text() : "") + "\" unit \"" +
          std::string(unit != nullptr ? unit->GetState() : "") + "\"";
  // The drive of a ship that jumps away.
  if (const IFrameShiftDrive* drive = ear.ship.GetInterfacePlain<IFrameShiftDrive>()) {
    char figure[64];
    std::snprintf(figure, sizeof figure, " drive %s %.2f", drive->IsShownChargingOrLater() ? "charging" : "idle",
                  static_cast<double>(drive->GetChargeFraction()));
    line += figure;
  }
  // How far the two ships are apart.
  const Ear& other = &ear == &hauler_ ? pirate_ : hauler_;
  const double apart = ObjectsApart(ear.ship, other.ship);
  if (apart >= 0.0) {
    char figure[48];
    std::snprintf(figure, sizeof figure, " %.0f m apart", apart);
    line += figure;
  }
  return line;
}

void PiracyWatch::Frame(double now, std::vector<std::string>* lines) {
  for (const std::string& line : heard_) lines->push_back(PiracyAt(now) + line);
  heard_.clear();
  for (Ear* ear : {&hauler_, &pirate_}) {
    if (!ear->ship.IsSet() || ear->gone) continue;
    if (!ear->ship.IsLive()) {
      ear->gone = true;
      ear->comms = nullptr;
      lines->push_back(PiracyAt(now) + ear->who + " gone");
      continue;
    }
    // The drive's charge for a jump, as it starts.
    const IFrameShiftDrive* drive = ear->ship.GetInterfacePlain<IFrameShiftDrive>();
    const bool charging = drive != nullptr && drive->IsShownChargingOrLater();
    if (charging && !ear->charging) lines->push_back(PiracyAt(now) + ear->who + " drive charging");
    ear->charging = charging;
    const IAIPilot* pilot = PilotOf(ear->ship);
    const char* state = pilot != nullptr ? pilot->GetCurrentStateName() : nullptr;
    // An empty or missing name is skipped and the old one kept, so a pilot that goes from one
    // state to none and back to the same state prints a single line.
    if (state != nullptr && state[0] != '\0' && ear->state != state) {
      ear->state = state;
      lines->push_back(PiracyAt(now) + ear->who + " state " + state);
    }
  }
  // The canisters the pirate sees.
  const ISensorContacts* contacts = pirate_.ship.IsLive() ? pirate_.ship.GetInterfacePlain<ISensorContacts>() : nullptr;
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  for (const auto* node = map != nullptr ? map->First() : nullptr; node != nullptr; node = map->Next(node)) {
    if (!node->key.IsLive()) continue;
    const ICargoCanister* canister = node->key.GetInterface<ICargoCanister>();
    if (canister == nullptr) continue;
    bool known = false;
    // Entries stay in the list after their canister has gone, so numbers never shift: the third
    // one seen stays canister 3 when the first is gone.
    for (const Canister& seen : canisters_) known = known || seen.object == node->key;
    if (known) continue;
    canisters_.push_back(Canister{node->key, false});
    const char* name = canister->GetCargoUnit().line.itemName.Text();
    lines->push_back(PiracyAt(now) + "canister " + std::to_string(canisters_.size()) + " of " +
                     (name != nullptr && name[0] != '\0' ? name : "-") + " dropped by " +
                     Who(canister->GetEjectingShip()));
  }
  for (size_t i = 0; i < canisters_.size(); ++i) {
    Canister& seen = canisters_[i];
    if (seen.gone || seen.object.IsLive()) continue;
    seen.gone = true;
    lines->push_back(PiracyAt(now) + "canister " + std::to_string(i + 1) + " gone");
  }
  for (Ear* ear : {&hauler_, &pirate_}) {
    const ICargoContainer* hold = ear->ship.IsLive() ? ear->ship.GetInterfacePlain<ICargoContainer>() : nullptr;
    const int32_t holds = hold != nullptr ? static_cast<int32_t>(hold->GetContents().Count()) : -1;
    // The remembered count starts at -1, so the first look at a hold prints even when it is empty
    // (0). A ship without a hold leaves the count alone.
    if (hold == nullptr || holds == ear->holds) continue;
    ear->holds = holds;
    lines->push_back(PiracyAt(now) + ear->who + " holds " + std::to_string(holds));
  }
  // The margin keeps a frame just short of a second from slipping: 0.9999997 counts as 1, reports,
  // and sets the next report to 2.0. Without the same margin in the floor below, that would be 1.0
  // and the next frame would report again. A long frame ending at 3.4 gives one report and then
  // 4.0; missed seconds are not made up.
  if (now + 1e-6 < nextReport_) return;
  nextReport_ = std::floor(now + 1e-6) + 1.0;
  for (const Ear* ear : {&hauler_, &pirate_}) {
    if (ear->ship.IsLive() && PilotOf(ear->ship) != nullptr) lines->push_back(PiracyAt(now) + Report(*ear));
  }
}

}  // namespace flighttest
