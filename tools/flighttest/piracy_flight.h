// A robbery's watch: the flown ship (the hauler) and the pirate of a
// "pirate" line, each with the pilot the flight gives it. Its lines, each
// "piracy <t> ...":
//   <who> hears kind <k> '<text>' from <sender>
//                      a message the ship's comms delivered ("-" for no
//                      text; the sender "hauler", "pirate" or "other")
//   <who> state <s>    the ship's pilot entered a state
//   canister <n> of <item> dropped by <who>
//                      a canister in the pirate's contacts, numbered as
//                      first seen
//   canister <n> gone  it is no longer live (scooped or destroyed)
//   <who> holds <n>    the ship's hold, whenever its count of entries
//                      changes
//   <who> drive charging
//                      the ship's frame shift drive began to charge (a
//                      jump away)
//   <who> gone         the ship's object went (a jump away ends it)
// and once a second for each ship with a pilot:
//   <who> state <s> behaviours [<type>, ...] duty "<duty>" unit "<state>"
//                      [drive idle|charging <charge>] <d> m apart
//
// Game thread.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/object_factory.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/ship_comms.h"

namespace flighttest {

// The robbery's object factory: what is made without a parent (the
// canisters a cargo hatch throws out) is made in the location, as the
// location's own spawner makes it in play, so that it is in the scene
// the sensors search. The base overlay's "CargoCanister" has no place in
// space: a canister asked for is the traffic set's stand-in
// "StandInCargoCanister" (a place, a name and a signature) instead,
// started at the flight's place in its star system.
class LocationSpawns final : public IPrototypeSpawner {
 public:
  static constexpr const char* kCanister = "CargoCanister";
  static constexpr const char* kPlacedCanister = "StandInCargoCanister";

  explicit LocationSpawns(IPrototypeSpawner* factory) : factory_(factory) {}
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) override;

  GameObjectHandle location;
  // Where the flight starts: a new canister's place until its hatch
  // places it.
  BodyFrameLocation origin;

 private:
  IPrototypeSpawner* factory_;
};

class PiracyWatch {
 public:
  PiracyWatch();
  ~PiracyWatch();
  PiracyWatch(const PiracyWatch&) = delete;
  PiracyWatch& operator=(const PiracyWatch&) = delete;

  // The two ships, from when each is live; their comms are heard from
  // then on.
  void Watch(const GameObjectHandle& hauler, const GameObjectHandle& pirate);
  // Once a frame, after the frame's passes.
  void Frame(double now, std::vector<std::string>* lines);

 private:
  struct Ear final : IShipCommsListener {
    void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) override;
    PiracyWatch* watch = nullptr;
    const char* who = "";
    GameObjectHandle ship;
    IShipComms* comms = nullptr;
    std::string state;
    int32_t holds = -1;
    bool charging = false;
    bool gone = false;
  };
  struct Canister {
    GameObjectHandle object;
    bool gone = false;
  };

  void Hear(Ear& ear);
  void Leave(Ear& ear);
  std::string Who(const GameObjectHandle& ship) const;
  std::string Report(const Ear& ear) const;

  Ear hauler_, pirate_;
  std::vector<Canister> canisters_;
  std::vector<std::string> heard_;
  double nextReport_ = 0.0;
};

}  // namespace flighttest
