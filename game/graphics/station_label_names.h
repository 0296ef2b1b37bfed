// StationLabelNames: the up to two names a station's 3D label shows: the
// station's own name (the ship name of its IShipControl, found on the
// station's object or else on its parents) and, for a station of the
// Concordat, the designation "KTV#" followed by the last four digits of
// the object id. Flags: bit 0 the first name is there, bit 1 the second.
//
// Threads: the game thread (the station label's update). Bad input: a
// station without a control block or with an empty name gives flags 0 and
// leaves both names as they were.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IObjectFaction;
class ServiceResolver;

namespace StationLabelNames {

constexpr uint32_t kFirstName = 1;
constexpr uint32_t kSecondName = 2;
constexpr const char* kDesignationAllegiance = "concordat";
constexpr const char* kDesignationFormat = "KTV#%04u";

// `owner`: the station object's resolver; `objectId` its 64-bit id.
uint32_t Get(ServiceResolver* owner, uint64_t objectId, oStringA* first, oStringA* second);

}  // namespace StationLabelNames

// The name of the faction the object currently belongs to; false when it
// has none.
bool FindAllegianceName(const IObjectFaction* faction, oStringA* name);
