// An ambient flight's world around the player's ship: the star system its
// "ambient" line describes, and the factory and ship list through which
// the ship's ambient spawner brings groups in. What the groups make is
// noted as "ambient" lines: each group and member ship made, the pilots'
// states, each group's leader as it is chosen, the counts as they change,
// and once a second every member ship with its pilot's state and the
// behaviours running in it, its running duty and its unit's state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/object_factory.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/space_location_admin.h"

namespace flighttest {

// The system as the "ambient" line gives it (no distance values: the
// smallest is 0).
class AmbientSystem final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return state; }
  bool IsDescribed() const override { return true; }
  float GetSecurity() const override { return security; }
  uint64_t GetPopulation() const override { return population; }
  bool HasNoLaws() const override { return lawless; }

  uint64_t population = 0;
  float security = 0.0f;
  bool lawless = false;
  oStringA state;
};

// The flight's object factory and the location's ship list. Every object
// made through the factory while watching (but the parts of one already
// noted) is noted with its prototype; the group objects among them
// ("AIGroup_<kind>") are kept, and the location's ships are their members'
// ships and the traffic's ships that are not dying.
class AmbientSpawns final : public IPrototypeSpawner, public ISpaceLocationAdmin {
 public:
  explicit AmbientSpawns(IPrototypeSpawner* factory) : factory_(factory) {}

  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) override;

  int32_t GetState() const override { return 4; }
  void GetShips(std::vector<GameObjectHandle>& out) const override;

  // Once a frame: the ships made since the last frame as members of their
  // groups, pilots entering states, leaders chosen, the counts when they
  // change, and from each whole second on the members' report.
  void Watch(double now, uint32_t spawners, std::vector<std::string>* lines);

  bool watching = false;
  // The numbered ships (the groups' members and the traffic's) that are
  // fully live.
  uint32_t LiveShips() const;
  // The first fully live numbered ship whose pilot enforces the law, and
  // its number; none when there is none.
  GameObjectHandle FirstLawEnforcer(uint32_t* number) const;
  // Ships made outside any group that have a unit (the location's traffic)
  // are numbered and reported as members of the group "traffic".
  bool trafficShips = false;
  // Non-empty: every traffic role's ship model is made as this prototype,
  // and its "_SuperCruise" form as this one's.
  std::string crowdStandIn;
  // The flown ship: a traffic ship's line gives its distance from it.
  GameObjectHandle flown;

 private:
  struct Made {
    std::string prototype;
    GameObjectHandle object;
    bool group = false;
    bool told = false;
    bool member = false;
    // Members are numbered in the order they were made, from 1.
    uint32_t number = 0;
    std::string pilotState;
    std::string groupPrototype;
    GameObjectHandle groupObject;
    // A group's leader as last told.
    GameObjectHandle leader;
  };

  const char* MadeAs(const char* name);
  GameObjectHandle Note(const char* name, const GameObjectHandle& object, const GameObjectHandle& parent);
  const Made* GroupOf(const GameObjectHandle& ship, std::string* line) const;
  const Made* MemberMade(const GameObjectHandle& ship) const;
  std::string MemberReport(const Made& made) const;

  IPrototypeSpawner* factory_;
  // The role models, each with whether it is a supercruise form.
  std::map<std::string, bool> crowdModels_;
  std::string crowdCruise_;
  std::vector<Made> made_;
  uint32_t members_ = 0;
  uint32_t spawners_ = 0;
  size_t ships_ = 0;
  double nextReport_ = 0.0;
};

}  // namespace flighttest
