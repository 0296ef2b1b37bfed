// The texts panels show for a place: what it is, which system it lies in,
// who controls it, its government and economy, how far away it is and one
// detail line (star class, planet class or radius, station kind), as
// localisation tokens, respecting what the pilot has scanned. The target
// and navigation panels, the station menu and the map panels show them.
//
// The builders read the galaxy through an ILocationTextSource (the
// galaxy's own is GalaxyLocationTextSource) and the location, faction and
// system-data services of LocationTextServices; every one may be missing,
// and every lookup that fails degrades to a text: no star gives an empty
// name inside the system-name token, a missing faction record
// "$faction_UNDEFINED;", no faction "$faction_Anarchy;", a station no row
// names the empty string. Nothing reports an error. Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"
#include "galaxy/model/system_address.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_info_service.h"
#include "game/interfaces/station_types.h"
#include "game/interfaces/system_data_source.h"
#include "src/core/text/string.h"

class BodyScanProvider;
class IExplorationData;
class IKilnstar;
class SystemAccess;
class SystemBody;

// The block of texts for one place; an empty text shows nothing.
struct LocationInfo {
  // 0 a system, 5 a body in range that is not identified, else the body's
  // display kind (LocationKindOfCategory).
  uint32_t type = 0;
  oStringA locationName;
  oStringA systemName;
  oStringA jurisdiction;
  oStringA government;
  oStringA economy;
  // A metre distance token (bodies only).
  oStringA distance;
  oStringA detailOne;
  oStringA detailTwo;
  bool scanInProgress = false;
};

// What the texts read of one body.
struct LocationBodyFacts {
  uint32_t kind = 0;     // BodyKind
  int32_t category = 7;  // BodyCategory
  oStringA name;
  oStringA starClass;        // stars
  oStringA planetClassName;  // planets
  double radius = 0.0;       // planets, metres
  uint16_t stationTypeIndex = 0xFFFF;
  oStringA stationModel;
};

class ILocationTextSource {
 public:
  virtual ~ILocationTextSource() = default;
  // The name of the system's star ("" without one); *available tells
  // whether the system's data is there.
  virtual oStringA SystemStarName(SystemAddress system, bool* available) const = 0;
  // False when the body does not exist (or its system is not at hand).
  virtual bool FindBody(BodyAddress body, LocationBodyFacts* out) const = 0;
};

// The galaxy's own: the system requests of the system access and the
// bodies of the star-system cache; either may be null (nothing found).
class GalaxyLocationTextSource final : public ILocationTextSource {
 public:
  GalaxyLocationTextSource(SystemAccess* access, IKilnstar* systems, const IStationTypes* stationTypes)
      : access_(access), systems_(systems), stationTypes_(stationTypes) {}

  oStringA SystemStarName(SystemAddress system, bool* available) const override;
  bool FindBody(BodyAddress body, LocationBodyFacts* out) const override;

  // The facts of a generated body.
  static LocationBodyFacts FactsOf(const SystemBody& body, const IStationTypes* stationTypes);

 private:
  SystemAccess* access_;
  IKilnstar* systems_;
  const IStationTypes* stationTypes_;
};

struct LocationTextServices {
  const ILocationTextSource* galaxy = nullptr;
  const ILocationInfoService* location = nullptr;
  const IFactionRegistry* factions = nullptr;
  const ISystemDataSource* systemData = nullptr;
  const IStationTypes* stationTypes = nullptr;
};

// "$faction_Anarchy;" for a reference marked as having no faction or
// holding none, else the faction record's name.
oStringA FactionDisplayKey(const FactionReference& faction);
// The station-kind key of a station's type index (its record's outpost
// kind 0-5) or, failing that, of its model name; "" when neither names a
// kind.
oStringA StationKindKey(const IStationTypes* stationTypes, uint16_t typeIndex, const oStringA& modelName);
// The type key of a planet class row ("Terrestrial_EarthLike"), of which
// every player-facing planet class and title key is made (the row's English
// name is for developers); null for a class no row holds.
const char* PlanetClassKey(int32_t planetClass);
// The display kind of a body category: 0, 1, 2 as they are, rings, belts
// and clusters 3, stations 4, outposts 7, 8 gives 6, anything else 5.
uint32_t LocationKindOfCategory(int32_t category);

// The block of a system.
void BuildSystemLocationTexts(LocationInfo* out, const LocationTextServices& services, SystemAddress system,
                              const BodyScanProvider* scans);
// The block of the body a location is placed at: first its system's
// texts; then, for a body in range (a star nearer than 3e10 m, anything
// else nearer than 3e8 m), its name, faction and detail as far as it is
// scanned.
void BuildBodyLocationTexts(LocationInfo* out, const LocationTextServices& services, const BodyFrameLocation& location,
                            const BodyScanProvider* scans);

// A navigation target as its block is built: kind 2 a star system (its
// address the location's system), any other a body.
struct NavigationTargetRecord {
  int32_t kind = 0;
  BodyFrameLocation location;
  uint32_t id = 0;
};
// The block of a navigation target, its distance the one the position
// service gives for the target (metres).
void BuildTargetLocationTexts(LocationInfo* out, const LocationTextServices& services,
                              const NavigationTargetRecord& target, const BodyScanProvider* scans, float distance);

// A destination as the knowledge test reads it.
struct NavigationDestination {
  uint64_t body = 0;
  oStringA name;
  // 0-9; larger values are never known.
  uint32_t locationType = 0;
  // 0 none, 2 a star system, other values a location inside a system.
  int32_t kind = 0;
  uint8_t knownFlag = 0;
};

// Whether the commander knows the destination: by location type, a star
// system only as a system destination (types 0), the body in the
// exploration data (1, 2, 5, 6, 9; scanned when it is scanned), the
// destination's known flag (7, 8), never (3, 4). When known: label = the
// name when scanned, else "$EXT_PANEL_location_not_scanned;"; type = the
// location type when scanned, else 5; scanned = 1 or 0. When not, nothing
// is written. Without exploration data no body is known.
bool IsLocationKnown(const IExplorationData* exploration, const NavigationDestination& destination, oStringA* label,
                     int32_t* type, int32_t* scanned);

namespace UIData {
// {"type", "locationName", "systemName", "jurisdiction", "government",
// "economy", "distance", "detailOne", "detailTwo", "scanInProgress"}.
UIValueRef MakeLocationInfo(const LocationInfo& info);
}  // namespace UIData

// The services of the owner (any object with LookupInterface<T>()), with
// galaxy as the galaxy source the caller keeps.
template <typename Owner>
LocationTextServices FindLocationTextServices(Owner* owner, const ILocationTextSource* galaxy) {
  LocationTextServices services;
  services.galaxy = galaxy;
  if (owner == nullptr) return services;
  services.location = owner->template LookupInterface<ILocationInfoService>();
  services.factions = owner->template LookupInterface<IFactionRegistry>();
  services.systemData = owner->template LookupInterface<ISystemDataSource>();
  services.stationTypes = owner->template LookupInterface<IStationTypes>();
  return services;
}
