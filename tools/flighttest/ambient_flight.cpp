/*
 * Wraps an object factory so that what it makes can be recorded and told as text. The creation
 * calls may swap the prototype name in MadeAs, pass the request on and hand the result to Note,
 * which appends a record to made_. Watch, run once a frame, sorts new records into groups, group
 * members, traffic ships and others, then tells what changed. The member flag it sets is what
 * LiveShips, FirstLawEnforcer and MemberMade go by, so they find a ship only after the next Watch.
 * Records are never removed; queries filter by the handle's present state instead.
 */
#include "tools/flighttest/ambient_flight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/activities/activity.h"
#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/group_spawner.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_traffic/potency.h"
#include "game/ai_traffic/ship_models.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/unit_controller.h"
#include "tools/systemrender/tool_world.h"

namespace flighttest {

namespace {

std::string AmbientAt(double now) {
  char at[48];
  std::snprintf(at, sizeof at, "ambient %.3f ", now);
  return at;
}

// The pilot's machine: "PilotStates" of the pilot object's host.
const CodeStateMachine* AmbientPilotMachine(const IAIPilot& pilot) {
  GameObjectHandle object;
  pilot.GetPilotObject(&object);
  const auto* host = systemrender::ComponentOf<StateMachineHost>(GameObject::FromHandle(object));
  return host != nullptr ? host->Machine("PilotStates") : nullptr;
}

}  // namespace

// Gives back the very pointer it received when nothing is replaced, which Spawn relies on.
// Otherwise the pointer belongs to crowdStandIn or crowdCruise_ and lasts only while that string
// is unchanged.
const char* AmbientSpawns::MadeAs(const char* name) {
  if (crowdStandIn.empty()) return name;
  // The table and the cruise name are worked out on first need and then kept, so crowdStandIn has
  // to be set before the first object is made and left alone afterwards.
  if (crowdModels_.empty()) {
    crowdCruise_ = crowdStandIn + "_SuperCruise";
    for (const char* role :
         {"Trader", "Smuggler", "Bounty Hunter", "Miner", "Pirate", "Police", "Military", "Commuter"}) {
      for (const bool cruise : {false, true}) {
        for (const ShipModelWeight& model : ChooseShipModelsForRole(role, cruise)) {
          // emplace leaves an existing entry alone, so a model offered more than once keeps the
          // cruise flag it got first.
          crowdModels_.emplace(model.model.Text(), cruise);
        }
      }
    }
  }
  const auto found = crowdModels_.find(name);
  if (found == crowdModels_.end()) return name;
  return found->second ? crowdCruise_.c_str() : crowdStandIn.c_str();
}

GameObjectHandle AmbientSpawns::Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) {
  const char* as = MadeAs(name.Text());
  return Note(
      as,
      as == name.Text() ? factory_->Spawn(name, localOnly, parent) : factory_->Spawn(oStringA(as), localOnly, parent),
      parent);
}

GameObjectHandle AmbientSpawns::CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) {
  const char* as = MadeAs(name);
  return Note(as, factory_->CreateObject(as, localOnly, parent), parent);
}

GameObjectHandle AmbientSpawns::CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) {
  const char* as = MadeAs(name);
  return Note(as, factory_->CreateObjectWithId(as, id, parent), parent);
}

void AmbientSpawns::GetShips(std::vector<GameObjectHandle>& out) const {
  out.clear();
  // Ships come from two sources: traffic ships from their own records, and group members from
  // their group's controller. The test for an unset groupObject keeps a noted member from being
  // listed twice.
  for (const Made& made : made_) {
    // The location's traffic ships are its ships too.
    if (made.member && !made.groupObject.IsSet() && made.object.IsSet() && made.object.GetState() >= 2) {
      out.push_back(made.object);
    }
    const IGroupController* group = made.group ? made.object.GetInterfacePlain<IGroupController>() : nullptr;
    // Members are asked for afresh on each call, so the list follows the group's present
    // membership. Slots without an object, or with one in a state below 2, are passed over.
    for (int32_t i = 0; group != nullptr && i < group->GetMemberCount(); ++i) {
      const GameObjectHandle member = group->GetMemberObject(i);
      if (member.IsSet() && member.GetState() >= 2) out.push_back(member);
    }
  }
}

void AmbientSpawns::Watch(double now, uint32_t spawners, std::vector<std::string>* lines) {
  for (Made& made : made_) {
    // An object is classified once, at the first Watch after it was made. One that belongs to no
    // group and does not count as traffic at that moment stays a plain "made" line for good.
    if (!made.told) {
      made.told = true;
      std::string line = AmbientAt(now) + "made ";
      if (made.group) {
        line += "group " + made.prototype;
      } else if (const Made* group = GroupOf(made.object, &line)) {
        // GroupOf has already added the member's name, group and role to the line. Its pointer
        // leads into made_ and stays valid here because this loop appends no records.
        made.member = true;
        made.number = ++members_;
        made.groupPrototype = group->prototype;
        made.groupObject = group->object;
        line += " ship " + std::to_string(made.number);
      } else if (trafficShips && made.object.GetInterfacePlain<IUnitController>() != nullptr) {
        // A ship of the location's traffic: numbered and reported as the
        // members are, in no group.
        made.member = true;
        // Traffic ships and group members draw on the same counter, so a number names one ship
        // across both kinds.
        made.number = ++members_;
        made.groupPrototype = "traffic";
        line += "traffic " + made.prototype + " ship " + std::to_string(made.number);
        // How far from the flown ship it was placed.
        const ILocation* own = made.object.GetInterfacePlain<ILocation>();
        const ILocation* theirs = flown.IsSet() ? flown.GetInterfacePlain<ILocation>() : nullptr;
        // The distance is left out when no flown ship is set or either side has no location.
        if (own != nullptr && theirs != nullptr) {
          oMatrix44 a, b;
          own->GetTransform(&a);
          theirs->GetTransform(&b);
          const oVector4 d = a.translation - b.translation;
          char figure[48];
          std::snprintf(figure, sizeof figure, " at %.0f m",
                        static_cast<double>(std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z())));
          line += figure;
        }
        // The allocation it was made under, from its creation record.
        const auto* record =
            systemrender::ComponentOf<ShipCreationRecordComponent>(GameObject::FromHandle(made.object));
        if (record != nullptr && record->Allocation() != nullptr) {
          char id[48];
          // Padded to 16 hex digits: an id of 0x2A reads 000000000000002a.
          std::snprintf(id, sizeof id, " allocation %016llx",
                        static_cast<unsigned long long>(record->Allocation()->grantedId));
          line += id;
        }
      } else {
        line += made.prototype;
      }
      lines->push_back(line);
    }
    // A member's pilot once its unit has one in a state, and each state
    // it enters after that.
    const IUnitController* unit = made.member ? made.object.GetInterfacePlain<IUnitController>() : nullptr;
    const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
    const char* state = pilot != nullptr ? pilot->GetCurrentStateName() : nullptr;
    // States are compared by name between calls, so one entered and left between two frames goes
    // untold. An empty name does not overwrite the stored one: going from a state to none and back
    // to it adds no second line.
    if (state != nullptr && state[0] != '\0' && made.pilotState != state) {
      made.pilotState = state;
      lines->push_back(AmbientAt(now) + "pilot of " + made.prototype + " of " + made.groupPrototype + " role " +
                       pilot->RoleRef().Text() + " default " + pilot->GetDefaultState().Text() + " state " + state);
    }
  }
  // Each group's leader as it is chosen.
  for (Made& made : made_) {
    // A separate loop, because MemberMade finds only classified ships. Inside the first loop, a
    // leader recorded after its group would be told as "none", and the stored handle would then
    // keep the right line from following.
    const IGroupController* group = made.group ? made.object.GetInterfacePlain<IGroupController>() : nullptr;
    if (group == nullptr || group->GetLeader() == made.leader) continue;
    made.leader = group->GetLeader();
    const Made* ship = MemberMade(made.leader);
    lines->push_back(AmbientAt(now) + "leader of " + made.prototype + " is " +
                     (ship != nullptr ? "ship " + std::to_string(ship->number) : std::string("none")));
  }
  std::vector<GameObjectHandle> ships;
  GetShips(ships);
  // Both remembered counts start at 0, so nothing is told until a spawner or a ship appears.
  if (spawners != spawners_ || ships.size() != ships_) {
    spawners_ = spawners;
    ships_ = ships.size();
    lines->push_back(AmbientAt(now) + "spawners " + std::to_string(spawners) + " ships " + std::to_string(ships_));
  }
  // The small margin absorbs rounding in summed frame times: at 2.9999995 with the next report due
  // at 3, the report is made and the next is due at 4. After a long frame from 2.9 to 5.2 there is
  // one report, not three, and the next is due at 6.
  if (now + 1e-6 < nextReport_) return;
  nextReport_ = std::floor(now + 1e-6) + 1.0;
  for (const Made& made : made_) {
    if (made.member && made.object.IsFullyLive()) lines->push_back(AmbientAt(now) + MemberReport(made));
  }
}

// Searches in the order the ships were made. The number is written only on a match, so the caller
// must test the returned handle before using it.
GameObjectHandle AmbientSpawns::FirstLawEnforcer(uint32_t* number) const {
  for (const Made& made : made_) {
    const IUnitController* unit =
        made.member && made.object.IsFullyLive() ? made.object.GetInterfacePlain<IUnitController>() : nullptr;
    const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
    if (pilot == nullptr || !pilot->IsLawEnforcement()) continue;
    *number = made.number;
    return made.object;
  }
  return GameObjectHandle();
}

uint32_t AmbientSpawns::LiveShips() const {
  uint32_t live = 0;
  // The && binds tighter than the ?:, so a record adds 1 only when both conditions hold.
  for (const Made& made : made_) live += made.member && made.object.IsFullyLive() ? 1 : 0;
  return live;
}

std::string AmbientSpawns::MemberReport(const Made& made) const {
  std::string line = "ship " + std::to_string(made.number) + " of " + made.groupPrototype;
  const IGroupController* group = made.groupObject.GetInterfacePlain<IGroupController>();
  // -1 stands both for a ship without a group controller and for one its group does not list; the
  // role then comes from the pilot, or reads "-" without one.
  const int32_t index = group != nullptr ? group->IndexOfMember(made.object) : -1;
  const IUnitController* pilotUnit = made.object.GetInterfacePlain<IUnitController>();
  const IAIPilot* rolePilot = pilotUnit != nullptr ? pilotUnit->GetPilot() : nullptr;
  // A traffic ship's role is its pilot's.
  line += " role " + std::string(index >= 0             ? group->GetMemberRole(index).Text()
                                 : rolePilot != nullptr ? rolePilot->RoleRef().Text()
                                                        : "-");
  // A follower's distance from its leader shows whether it holds its
  // place on it.
  const GameObjectHandle leader = group != nullptr ? group->GetLeader() : GameObjectHandle();
  const Made* leaderMade = MemberMade(leader);
  const ILocation* own = made.object.GetInterfacePlain<ILocation>();
  const ILocation* lead = leaderMade != nullptr ? leader.GetInterfacePlain<ILocation>() : nullptr;
  // Tested first because a leader has a numbered record too; otherwise it would be told as
  // following itself at 0 m.
  if (leader == made.object) {
    line += " leads";
  } else if (leaderMade != nullptr && own != nullptr && lead != nullptr) {
    oMatrix44 a, b;
    own->GetTransform(&a);
    lead->GetTransform(&b);
    const float dx = a.translation.x() - b.translation.x();
    const float dy = a.translation.y() - b.translation.y();
    const float dz = a.translation.z() - b.translation.z();
    char figure[64];
    std::snprintf(figure, sizeof figure, " follows ship %u at %.0f m", leaderMade->number,
                  static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz)));
    line += figure;
  } else {
    // Also reached when the leader has no numbered record, or when either ship lacks a location.
    line += " unled";
  }
  const IUnitController* unit = made.object.GetInterfacePlain<IUnitController>();
  const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
  const char* state = pilot != nullptr ? pilot->GetCurrentStateName() : nullptr;
  line += " state " + std::string(state != nullptr && state[0] != '\0' ? state : "-") + " behaviours [";
  const CodeStateMachine* machine = pilot != nullptr ? AmbientPilotMachine(*pilot) : nullptr;
  const char* separator = "";
  // The loop keeps the temporary vector alive until it ends. Without a machine it is empty and the
  // line shows "[]".
  for (const Activity* behaviour : machine != nullptr ? machine->CurrentActivities() : std::vector<Activity*>()) {
    line += separator + std::string(behaviour->TypeName());
    separator = ", ";
  }
  const Duty* duty = unit != nullptr ? unit->GetActiveMotivation() : nullptr;
  // Without an active duty or a unit the quotes stay, with nothing between them, so the line keeps
  // its shape.
  line += "] duty \"" + std::string(duty != nullptr ? duty->Name().Text() : "") + "\" unit \"" +
          std::string(unit != nullptr ? unit->GetState() : "") + "\"";
  return line;
}

// Objects made under an object already noted (a ship's modules) are parts
// of it, not noted.
GameObjectHandle AmbientSpawns::Note(const char* name, const GameObjectHandle& object, const GameObjectHandle& parent) {
  // Only set handles are ever recorded, so an unset parent matches no record and the object counts
  // as made on its own.
  const bool part = std::any_of(made_.begin(), made_.end(), [&](const Made& made) { return made.object == parent; });
  if (watching && object.IsSet() && name != nullptr && !part) {
    Made made;
    // The name is copied because the pointer may belong to the caller or to a string that changes
    // later.
    made.prototype = name;
    made.object = object;
    // rfind from position 0 can match only at the start, so the prefix elsewhere in a name does
    // not make a group.
    made.group = made.prototype.rfind(GroupSpawner::kPrototypePrefix, 0) == 0;
    made_.push_back(made);
  }
  // The object is handed back whether or not it was recorded, so watching does not alter what
  // callers receive.
  return object;
}

// The group whose records hold the ship; the line then names it.
const AmbientSpawns::Made* AmbientSpawns::GroupOf(const GameObjectHandle& ship, std::string* line) const {
  for (const Made& made : made_) {
    const IGroupController* group = made.group ? made.object.GetInterfacePlain<IGroupController>() : nullptr;
    const int32_t index = group != nullptr ? group->IndexOfMember(ship) : -1;
    // The line is touched only on a match, so after a null result Watch can go on building it for
    // a traffic ship or a plain object.
    if (index < 0) continue;
    *line += "member " + std::string(group->GetMemberShipName(index).Text()) + " of " + made.prototype + " role " +
             group->GetMemberRole(index).Text();
    return &made;
  }
  return nullptr;
}

// The pointer leads into made_, so it must not be kept past the next object made while watching,
// which may move the records.
const AmbientSpawns::Made* AmbientSpawns::MemberMade(const GameObjectHandle& ship) const {
  if (!ship.IsSet()) return nullptr;
  for (const Made& made : made_) {
    if (made.member && made.object == ship) return &made;
  }
  return nullptr;
}

}  // namespace flighttest
