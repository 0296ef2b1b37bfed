/*
 * Maps a body's kind straight to a category number; only stations look further, at their type
 * record and then their type name.
 */
#include "game/interfaces/station_types.h"

#include <strings.h>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"

int32_t BodyCategory(const IStationTypes* types, const SystemBody& body) {
  switch (body.Kind()) {
    case kBodyPairCentre:
      return 0;
    case kBodyStar:
      return 1;
    case kBodyPlanet:
      return 2;
    case kBodyRing:
    case kBodyBelt:
      return 4;
    case kBodyKind5:
      return 3;
    case kBodyCluster:
      return 9;
    case kBodyStation: {
      // Unchecked cast: it relies on every body of this kind being a StationBody.
      const auto& station = static_cast<const StationBody&>(body);
      if (station.typeIndex != 0xFFFF && types != nullptr) {
        const StationTypeRecord* record = types->FindStationType(station.typeIndex);
        if (record != nullptr && record->classification <= 5) return 6;
      }
      // Also reached with a record of classification 6 or more, so such a station named "OUTPOST"
      // still gives 6.
      return strcasecmp(station.typeName.Text(), "Outpost") == 0 ? 6 : 5;
    }
    default:
      return 7;
  }
}
