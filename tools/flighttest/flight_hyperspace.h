// The flight test's hyperspace cockpit: in a jump flown with --pilot, the
// jump's line also makes the base overlay's transition location
// "HyperspaceLocation" under the flight's location. Its transition copies
// the pilot's ship into "HyperspaceShip" (the hyperspace ship, its cockpit
// feedback bound to the real ship, its sensors drawing the real ship's
// radar item) and flies it through the tunnel until the flight ends. A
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

#include <string>

#include "engine/replication/game_object_handle.h"

class HeadlookState;
class IPrototypeSource;
class ObjectFactory;

namespace flighttest {

class FlightHyperspace {
 public:
  static constexpr const char* kLocationPrototype = "HyperspaceLocation";

  // The transition module's component types while the bench lives.
  FlightHyperspace();
  ~FlightHyperspace();
  FlightHyperspace(const FlightHyperspace&) = delete;
  FlightHyperspace& operator=(const FlightHyperspace&) = delete;

  // The transition location made under `parent` and going live; the note.
  std::string Enter(ObjectFactory& factory, IPrototypeSource& source, const GameObjectHandle& parent);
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

  GameObjectHandle location_;
};

}  // namespace flighttest
