// The flight test's hyperspace cockpit: in a jump flown with --pilot, the
// jump's line also makes the base overlay's transition location
// "HyperspaceLocation" under the flight's location. Its transition copies
// the pilot's ship into "HyperspaceShip" (the hyperspace ship, its cockpit
// feedback bound to the real ship) and flies it through the tunnel until
// the flight ends. The bench is the flight's spawner (the factory beneath
// it), whose "HyperspaceShip" also carries the ships set's
// "StandInHyperspaceSensors" (sensors drawing the radar item). A
// "sensors off" or "sensors on" line powers the hyperspace ship's radar
// display down or up, as the cockpit's radar switch would.
//
// Each sample adds one line once the location is made: "hyperspace <t>
// ship <0|1 live> headlook <enabled> <yaw> <pitch> feedback <JumpChargeProp>
// heat <copied heat level> sweep <time> of <period> power <display fade
// state>".
//
// Game thread.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/game_object_handle.h"

class HeadlookState;

namespace flighttest {

class FlightHyperspace final : public IPrototypeSpawner {
 public:
  static constexpr const char* kLocationPrototype = "HyperspaceLocation";
  static constexpr const char* kShipPrototype = "HyperspaceShip";
  static constexpr const char* kSensorsPrototype = "StandInHyperspaceSensors";

  // The transition module's component types while the bench lives.
  FlightHyperspace();
  ~FlightHyperspace();
  FlightHyperspace(const FlightHyperspace&) = delete;
  FlightHyperspace& operator=(const FlightHyperspace&) = delete;

  // Spawns through the factory, "HyperspaceShip" with the sensors; false
  // with a reason when a prototype is missing.
  bool Attach(ObjectFactory& factory, IPrototypeSource& source, std::string* error);
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) override;

  // The transition location made under `parent` and going live; the note.
  std::string Enter(const GameObjectHandle& parent);
  // The hyperspace ship's radar display powered down (off) or up; the
  // note.
  std::string Sensors(bool on);
  // The sample's line; empty before the location is made.
  std::string Report(double t, const HeadlookState& headlook) const;
  // The location, for the flight's shutdown (its copy ship and effect go
  // with it).
  GameObjectHandle& Location() { return location_; }

 private:
  GameObjectHandle Ship() const;

  ObjectFactory* factory_ = nullptr;
  IPrototypeSource* source_ = nullptr;
  std::unique_ptr<ObjectPrototype> ship_;
  GameObjectHandle location_;
};

}  // namespace flighttest
