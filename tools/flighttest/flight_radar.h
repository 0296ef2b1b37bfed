// FlightRadar: the radar of the flying ship, for flighttest's --radar.
//
// The location gains the spatial index every ship's scene item joins
// (LooseOctreeComponent); the ship, flown by the local player (a recording
// pilot), is fitted with a sensors module made by the tool under it: the
// module component with the item "StandInSensors_A" (its radar settings),
// the ship radar, and the tool's power state, always on (the modules'
// power distribution is not built). Its pings run in the game thread (no
// job queue here), so a flight is the same on every run. The ship's
// contact list shows its display from the start, as the cockpit would
// switch it on.
//
// A flown prototype without a contact list (the travel set's supercruise
// ships) flies with the one of the stand-in ship, whose cruise range steps
// it then takes. In supercruise the display shows the bodies of "Sol": the
// flight's pilot has explored it (the tool's pilot tracks every kind of
// body and knows every body).
//
// The script's "contact" lines make ships of the flown prototype, without
// a pilot, that also carry a signature source (the stand-in ship's drive
// and power plant are not modules here), so that a radar sees them, and
// faction relations of their own: neutral towards everyone until a
// "hostile" line puts the contact at war with every ship. With the law (a
// radar flight) the flight's ships keep the criminal record their
// prototype gives them (CrimeAndLawComponent), and a contact has one (the
// law enforced) where its prototype has none: clean until a "bounty" line
// puts a bounty on it.
//
// Each report is one line from the ship's contact list and its display:
//   radar <time> contacts <n> hostile <n> held <n> incoming <0|1>
//   step <index> range <m> shown <n> armed <n> entries <n> markers <n>
//   symbols <cube>/<hollow cube>/<pyramid>/<hollow pyramid> stalks <n>
//   silhouettes <n> brackets <n> rocks <n> bodies <n> spheres <n>
//   textures <n> lock <level> <0|1>
// the eight before "lock" from one batch of the display's source, as a
// view builds it: the instance lists the display renderer would draw
// ("bodies" the supercruise overlays, "spheres" the zone spheres of near
// bodies and of the destination) and how many of the seven radar textures
// the batch binds. "lock" is the ship's first weapon on its target: a
// homing rack's lock level and whether the lock holds ("-" without a
// weapon). No renderer holds the source here, so the batch finds its
// textures in the display item's data, where an attached source would;
// the radar flight makes them on the flight's recording device.
//
// Game thread. Made before the object system and destroyed after it (it
// owns the power state's component type).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/replication/game_object_handle.h"

class IItemDatabase;
class ObjectFactory;
class ObjectPrototype;

namespace flighttest {

class FlightRadar {
 public:
  // The sensors module's item.
  static constexpr const char* kSensorsItem = "StandInSensors_A";
  // A contact's signature source: channels 0, 1 and 2.
  static constexpr float kContactSignature[3] = {1.0f, 1.0f, 1.0f};
  // The targeting the flight adds: a target ship held within 10 degrees
  // ahead is identified to levels 1, 2 and 3 after 1, 2 and 3 s (its scan
  // complete); contacts gone are pruned every 10 s.
  static constexpr float kTargetingSight[5] = {1.0f, 2.0f, 3.0f, 10.0f, 10.0f};

  explicit FlightRadar(bool law = false);
  ~FlightRadar();
  FlightRadar(const FlightRadar&) = delete;
  FlightRadar& operator=(const FlightRadar&) = delete;

  // The spatial index joins the location's prototype; false when it
  // cannot.
  static bool AddIndex(ObjectPrototype* location);
  // The flown prototype as the radar flight flies it: itself when it has a
  // contact list (or `lists` has none either) and a targeting component,
  // else a copy of it (same name, kept by this object) with the contact
  // list of `lists` and the ship's targeting (the pilot's target, with
  // kTargetingSight's settings) added where it lacks them.
  const ObjectPrototype& ShipPrototype(const ObjectPrototype& flown, const ObjectPrototype* lists);
  // The prototype of a contact: the ship's components and a signature
  // source (kept by this object, one for each ship prototype).
  const ObjectPrototype& ContactPrototype(const ObjectPrototype& ship);
  // The flown prototype with a contact's signature source (a copy kept by
  // this object), for a ship that other ships' sensors must see.
  const ObjectPrototype& SignedPrototype(const ObjectPrototype& ship);
  // The contact (made from ContactPrototype) at war: hostile towards every
  // ship from now on; false when it is not such a contact.
  static bool SetAtWar(const GameObjectHandle& contact);
  // Makes the sensors module under the live ship, puts it live and
  // switches the ship's display on; false with a reason when the item or
  // the ship's contact list is missing. The module's handle goes to
  // *fitted, or to Sensors() without one.
  bool FitSensors(ObjectFactory& factory, const IItemDatabase& items, const GameObjectHandle& ship, std::string* error,
                  GameObjectHandle* fitted = nullptr);
  // The module's handle, reset before the object system goes.
  GameObjectHandle& Sensors() { return sensors_; }
  // The report line at flight time t ("-" figures without a contact list).
  static std::string Report(double t, const GameObjectHandle& ship);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
  GameObjectHandle sensors_;
};

}  // namespace flighttest
