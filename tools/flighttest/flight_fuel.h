// The flight test's emergency refuel: a script's "refuel" lines offer the
// stranded pilot a full tank through the game's refuel screen. The flown
// ship gets a fuel manager after its own components and, made under it by
// the tool, a main tank module of the stand-in item "StandInFuelTank" (8 t)
// and the ships overlay's "StandInShipRefuel" object, whose "Refuel"
// machine flies in "Flying" and offers the refuel in "EmergencyFuel" (the
// screen on the HUD's UI opens "StationDialogBox"). The pilot carries a
// wallet (the commander's credits) read from the stand-in commander store
// seeded from the web API fixtures' "commanders/StandInPilot.xml"; the
// flight's web API answers from that store, so the screen's spend request
// is booked there and its reply's balance reaches the wallet.
//
// "refuel" puts the machine in "EmergencyFuel"; "refuel accept" and
// "refuel decline" are the pilot's pick (the movie tells its listeners
// "ItemSelected" with id 1 or 0). Each sample adds one line, "fuel <t>
// state <machine state> dialog <screen state> shown <the movie's kept
// dialog text, "-" before any> items <buttons> accept <selectable> tank
// <tons> of <capacity> credits <credits>".
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/replication/game_object_handle.h"

class IItemDatabase;
class IPrototypeSource;
class ObjectFactory;
class ObjectPrototype;

namespace standin_store {
class Store;
}

namespace flighttest {

class FlightFuel {
 public:
  static constexpr const char* kTankItem = "StandInFuelTank";
  static constexpr const char* kRefuelPrototype = "StandInShipRefuel";
  static constexpr const char* kMachine = "Refuel";
  static constexpr const char* kOfferState = "EmergencyFuel";
  static constexpr const char* kSeed = "commanders/StandInPilot.xml";
  static constexpr int32_t kAccept = 1;
  static constexpr int32_t kDecline = 0;

  FlightFuel();
  ~FlightFuel();
  FlightFuel(const FlightFuel&) = delete;
  FlightFuel& operator=(const FlightFuel&) = delete;

  // The commander store over the fixtures folder's seed; false with a
  // reason.
  bool LoadStore(const std::string& fixtures, std::string* error);
  standin_store::Store* Store() const;
  // The ship's prototype with a fuel manager after its own components.
  const ObjectPrototype& FuelledPrototype(const ObjectPrototype& ship);
  // The pilot's prototype takes the wallet; false when it cannot.
  bool AddWallet(ObjectPrototype* pilot) const;
  // Under the ship, made and not yet live: its main tank and the refuel
  // machine's object; false with a reason.
  bool Fit(ObjectFactory& factory, const IItemDatabase& items, IPrototypeSource& source, const GameObjectHandle& ship,
           std::string* error);
  // The live pilot's wallet takes the store's credits of its commander;
  // false with a reason.
  bool FillWallet(const GameObjectHandle& pilot, std::string* error) const;
  // The offer asked of the machine; the note.
  std::string Offer();
  // The pilot's pick on the screen; the note.
  std::string Pick(int32_t item);
  // The sample's line.
  std::string Report(double t, const GameObjectHandle& pilot, const GameObjectHandle& ship) const;
  // The objects the bench made, for the flight's shutdown.
  GameObjectHandle& Tank();
  GameObjectHandle& Refuel();

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace flighttest
