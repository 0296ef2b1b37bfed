/*
 * Adds radar sensors to the ship that the hyperspace transition copies, by standing between the
 * transition and the object factory. Attach builds one merged ship prototype, and the three spawn
 * methods hand it out whenever that ship's name is asked for, passing other names on unchanged.
 * Enter then makes the location and sets it live, so Attach has to come first. Sensors and Report
 * keep no handle to the ship but ask the location's transition for it each time.
 */
#include "tools/flighttest/flight_hyperspace.h"

#include <cstdio>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/ship_heat.h"
#include "game/transition/cockpit_feedback_component.h"
#include "game/transition/hyperspace_sensors_component.h"
#include "game/transition/transition_module.h"
#include "tools/systemrender/tool_world.h"

namespace flighttest {

FlightHyperspace::FlightHyperspace() { RegisterTransitionModule(); }

FlightHyperspace::~FlightHyperspace() { UnregisterTransitionModule(); }

bool FlightHyperspace::Attach(ObjectFactory& factory, IPrototypeSource& source, std::string* error) {
  // Both pointers are kept before the prototypes are checked, so after a false return spawning by
  // name and Enter still work, with the plain ship. The factory and the source are not owned and
  // must outlive their use here.
  factory_ = &factory;
  source_ = &source;
  const ObjectPrototype* ship = source.FindPrototype(oStringA(kShipPrototype));
  const ObjectPrototype* sensors = source.FindPrototype(oStringA(kSensorsPrototype));
  if (ship == nullptr || sensors == nullptr) {
    *error = std::string("no \"") + (ship == nullptr ? kShipPrototype : kSensorsPrototype) + "\" prototype";
    return false;
  }
  ship_ = std::make_unique<ObjectPrototype>(ship->Name());
  for (const auto& entry : ship->Components()) ship_->AddLoadedComponent(entry);
  // Only the sensors' components are merged in; the setup records and role values come from the
  // ship alone.
  for (const auto& entry : sensors->Components()) ship_->AddLoadedComponent(entry);
  for (const auto& record : ship->SetupRecords()) ship_->AddLoadedSetupRecord(record);
  ship_->SetRoleValues(ship->RoleForThird(), ship->RoleOtherwise());
  return true;
}

GameObjectHandle FlightHyperspace::Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) {
  if (factory_ == nullptr) return GameObjectHandle();
  // Without a merged prototype the ship's name falls through to the factory like any other name.
  if (ship_ != nullptr && name == oStringA(kShipPrototype))
    return factory_->CreateFromPrototype(*ship_, localOnly, parent);
  return factory_->Spawn(name, localOnly, parent);
}

GameObjectHandle FlightHyperspace::CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) {
  return name != nullptr ? Spawn(oStringA(name), localOnly, parent) : GameObjectHandle();
}

GameObjectHandle FlightHyperspace::CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) {
  // The null test comes before the name is turned into a string.
  if (factory_ == nullptr || name == nullptr) return GameObjectHandle();
  if (ship_ != nullptr && oStringA(name) == oStringA(kShipPrototype))
    return factory_->CreateObjectWithId(*ship_, id, parent);
  return factory_->CreateObjectWithId(name, id, parent);
}

std::string FlightHyperspace::Enter(const GameObjectHandle& parent) {
  if (location_.IsSet()) return "hyperspace location already made";
  const ObjectPrototype* prototype =
      source_ != nullptr ? source_->FindPrototype(oStringA(kLocationPrototype)) : nullptr;
  if (prototype == nullptr || factory_ == nullptr) return std::string("no \"") + kLocationPrototype + "\" prototype";
  // The location goes straight to the factory, since only the ship's prototype is replaced.
  location_ = factory_->CreateFromPrototype(*prototype, true, parent);
  GameObject* object = GameObject::FromHandle(location_);
  if (object == nullptr) return std::string("\"") + kLocationPrototype + "\" not made";
  object->GoLive();
  // Asked after GoLive, so the note tells whether the transition had its ship by the time that
  // call returned.
  return Ship().IsSet() ? "hyperspace location made with its ship" : "hyperspace location made without a ship";
}

GameObjectHandle FlightHyperspace::Ship() const {
  const auto* transition = location_.GetInterfacePlain<IHyperspaceTransition>();
  return transition != nullptr ? transition->GetHyperspaceShip() : GameObjectHandle();
}

std::string FlightHyperspace::Sensors(bool on) {
  auto* sensors = systemrender::ComponentOf<HyperspaceSensorsComponent>(GameObject::FromHandle(Ship()));
  if (sensors == nullptr) return "sensors: no hyperspace sensors";
  RadarDisplaySource& display = sensors->Display();
  // The state is written whatever it was before, so repeating a line is accepted and gives the
  // same note.
  display.powerState = on ? RadarDisplaySource::kPoweringUp : RadarDisplaySource::kPoweringDown;
  return on ? "sensors on" : "sensors off";
}

std::string FlightHyperspace::Report(double t, const HeadlookState& headlook) const {
  if (!location_.IsSet()) return std::string();
  const GameObjectHandle ship = Ship();
  GameObject* object = GameObject::FromHandle(ship);
  auto* params = ship.GetInterfacePlain<GenericParamTable>();
  // In the line -1 marks a reading that could not be had: with no heat interface on the ship, for
  // example, it reads "heat -1.000".
  double charge = -1.0;
  if (params != nullptr) {
    // The local keeps the value referenced while its float is read; a parameter that yields no
    // float leaves the charge at -1.
    ParamValueRef value = params->Get(CockpitFeedbackComponent::kJumpChargeParam);
    if (const float* f = PayloadOf<ParamFloat>(value.Get())) charge = static_cast<double>(*f);
  }
  const auto* heat = ship.GetInterfacePlain<ShipHeatState>();
  const auto* sensors = systemrender::ComponentOf<HyperspaceSensorsComponent>(object);
  // The cast is there only to call Display on a const pointer; the report just reads from it.
  const RadarDisplaySource* display =
      sensors != nullptr ? &const_cast<HyperspaceSensorsComponent*>(sensors)->Display() : nullptr;
  char line[320];
  std::snprintf(line, sizeof line,
                "hyperspace %.3f ship %d headlook %u %.3f %.3f feedback %.3f heat %.3f sweep %.4f of %.4f power %d", t,
                ship.IsLive() ? 1 : 0, static_cast<unsigned>(headlook.enabled), static_cast<double>(headlook.yaw),
                static_cast<double>(headlook.pitch), charge,
                heat != nullptr ? static_cast<double>(heat->GetHeatLevel()) : -1.0,
                display != nullptr ? static_cast<double>(display->sweepTime) : -1.0,
                display != nullptr ? static_cast<double>(display->sweepPeriod) : -1.0,
                display != nullptr ? display->powerState : -1);
  return line;
}

}  // namespace flighttest
