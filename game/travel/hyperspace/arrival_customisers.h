// The arrival customiser of objects built during a jump's arrival (set-up
// key 0xB968B485): the location container being built takes the local
// player's jump destination as its place (ISpaceLocationAdmin::SetLocation
// on the object's own registry); the player service is found through the
// object's providers, else on the game's root. Without a local player
// character, a destination or a container on the object nothing is
// passed; the set-up entry is still accepted.
//
// The mission object customiser (key 0x3430349C) dresses an object from
// the mission entry its argument names (IMissionLocationData on the
// object's own registry): the entry's "Faction" value (a decimal 64-bit
// faction id; all ones and 0xFFFFFFFFFFFFFFFE name none) is looked up in
// the IFactionRegistry of the object's ancestors and its name given to the
// object's IFactionMember; a non-empty "Name" value becomes the ship's own
// name (IShipControl); an object with tags (ITagList) takes "mission", the
// mission's symbol and, with a name, the name's symbol. Value names match
// without regard to case. An entry that is not found changes nothing.
//
// ArrivalCustomisers registers both for as long as it lives.
//
// Game thread, while objects are built.
#pragma once

#include <cstdint>

#include "engine/objects/setup_handler.h"
#include "game/interfaces/location_info.h"

class GameObject;

bool CustomiseArrivalDestination(GameObject* object, const char* argument);
bool CustomiseMissionObject(GameObject* object, const char* argument);

// The faction id of a mission entry's "Faction" value; false when it has
// none, it is not a decimal 64-bit number, or it names no faction.
bool MissionEntryFaction(const MissionLocationEntry& entry, uint64_t* id);

class ArrivalCustomisers {
 public:
  static constexpr uint32_t kArrivalDestinationKey = 0xB968B485u;
  static constexpr uint32_t kMissionObjectKey = 0x3430349Cu;

  ArrivalCustomisers();
  bool IsRegistered() const { return registration_.IsRegistered() && missionRegistration_.IsRegistered(); }

 private:
  TextArgumentCustomiser destination_{&CustomiseArrivalDestination};
  TextArgumentCustomiser mission_{&CustomiseMissionObject};
  SetupHandlerRegistration registration_;
  SetupHandlerRegistration missionRegistration_;
};
