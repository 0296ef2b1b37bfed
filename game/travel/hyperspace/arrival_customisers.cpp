/*
 * Fills in objects while they are being built, from the local player's jump destination or from a
 * named mission entry. Each customiser looks up the interfaces it needs on the object and skips
 * the steps whose interface or value is missing. Both return true on every path, so missing data
 * does not turn into a refused set-up entry. A small owner class ties the two functions to their
 * set-up keys.
 */
#include "game/travel/hyperspace/arrival_customisers.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/supercruise_services.h"

bool CustomiseArrivalDestination(GameObject* object, const char*) {
  if (object == nullptr) return true;
  // A container made outside the tree finds the service on the game's root
  // through the object system's finder (RootServiceFinder).
  const auto* players = object->ProvideInterface<IPlayerService>();
  GameObjectHandle player;
  if (players == nullptr || !players->GetLocalCharacter(&player)) return true;
  const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>();
  BodyReference destination;
  if (character == nullptr || !character->GetJumpDestination(&destination)) return true;
  // LookupInterface takes an id and its result needs a cast, so the id and the cast type must name
  // the same interface; the compiler cannot catch a mismatch.
  auto* container = static_cast<ISpaceLocationAdmin*>(object->LookupInterface(InterfaceIdFor<ISpaceLocationAdmin>()));
  if (container != nullptr) container->SetLocation(BodyFrameLocation::FromReference(destination));
  return true;
}

namespace {

// The value of that name (case aside); null when the entry has none.
const oStringA* EntryValue(const MissionLocationEntry& entry, const char* name) {
  // With duplicate names the first one wins. The result points into the entry, so it must not
  // outlive the entry or a change to its values.
  for (uint32_t i = 0; i < entry.values.Count(); ++i) {
    if (strcasecmp(entry.values[i].name.Text(), name) == 0) return &entry.values[i].value;
  }
  return nullptr;
}

}  // namespace

// Writes *id only when it returns true; on false the caller's value is left as it was.
bool MissionEntryFaction(const MissionLocationEntry& entry, uint64_t* id) {
  const oStringA* value = EntryValue(entry, "Faction");
  if (value == nullptr || value->IsEmpty()) return false;
  const char* text = value->Text();
  // strtoull alone would accept leading blanks, a sign and trailing text: "-1" would come back as
  // all ones and "12x" as 12. Checking each character first rejects all of these.
  for (const char* c = text; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, nullptr, 10);
  if (errno == ERANGE) return false;
  constexpr uint64_t kNone = ~uint64_t{0};
  constexpr uint64_t kNoneToo = 0xFFFFFFFFFFFFFFFEull;
  if (parsed == kNone || parsed == kNoneToo) return false;
  *id = parsed;
  return true;
}

bool CustomiseMissionObject(GameObject* object, const char* argument) {
  if (object == nullptr || argument == nullptr) return true;
  const auto* mission =
      static_cast<const IMissionLocationData*>(object->LookupInterface(InterfaceIdFor<IMissionLocationData>()));
  MissionLocationEntry entry;
  if (mission == nullptr || !mission->FindEntry(&entry, oSymbol(oStringA(argument)))) return true;
  uint64_t faction = 0;
  if (MissionEntryFaction(entry, &faction)) {
    const auto* factions =
        static_cast<const IFactionRegistry*>(object->ParentsFinder()->FindNewest(InterfaceIdFor<IFactionRegistry>()));
    auto* member = static_cast<IFactionMember*>(object->LookupInterface(InterfaceIdFor<IFactionMember>()));
    // Without a registry the name stays empty, and an empty name leaves the member's faction
    // untouched.
    const oStringA name = factions != nullptr ? factions->NameById(faction) : oStringA();
    if (member != nullptr && !name.IsEmpty()) member->SetFactionByName(name.Text());
  }
  const oStringA* name = EntryValue(entry, "Name");
  // Decided once because both the ship's name and the last tag depend on it; name may only be
  // dereferenced when this is true.
  const bool named = name != nullptr && !name->IsEmpty();
  if (named) {
    if (auto* control = static_cast<IShipControl*>(object->LookupInterface(InterfaceIdFor<IShipControl>()))) {
      control->SetName(*name);
    }
  }
  if (auto* tags = static_cast<ITagList*>(object->LookupInterface(InterfaceIdFor<ITagList>()))) {
    tags->AddTag(oSymbol(oStringA("mission")));
    tags->AddTag(mission->GetSymbol());
    if (named) tags->AddTag(oSymbol(*name));
  }
  return true;
}

// The registrations take the addresses of destination_ and mission_, which the class declares
// ahead of them. The customisers are therefore built first and destroyed last, and outlive the
// registrations that refer to them.
ArrivalCustomisers::ArrivalCustomisers()
    : registration_(kArrivalDestinationKey, &destination_), missionRegistration_(kMissionObjectKey, &mission_) {}
