// The information panel rows and popup title of the system map's stars,
// planets, belts and the rings listed with a body, and the shared blocks
// they are made of: orbit, rotation, atmosphere, mass proportions, rings and
// the catalogue names of the system.
//
// Each builder takes what its node holds (the body, the survey levels of the
// player's record, the ring bodies listed with it) and SystemMapFacts, what
// the map knows of the shown system; rows are appended in the panel's order.
// A level the record lacks leaves its rows out. Class names come from the
// class tables (StartClassTables); without them, or for a code beyond a
// table, the name is "Error".
//
// Units: masses in Earth masses (planets), solar masses as stored (stars) and
// Moon masses (belts); ring masses in megatonnes; distances in kilometres or
// astronomical units; periods in days; angles in degrees; pressure in
// standard atmospheres.
//
// Threads: the frame thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/maps/system/system_map_rows.h"
#include "src/core/text/string.h"

class ISystemMetaData;
class PlanetBody;
class RingBody;
class StarBody;
struct Orbit;
struct PlanetClassRecord;
struct Spin;

namespace system_map {

inline constexpr double kEarthMassKg = 5.97219e24;
inline constexpr double kMoonMassKg = 7.34767e22;
inline constexpr double kSolarRadiusMetres = 6.955e8;
inline constexpr double kStandardAtmospherePa = 101325.0;
inline constexpr double kAstronomicalUnitMetres = 149598000000.0;
inline constexpr double kKilometreMetres = 1000.0;
inline constexpr double kDaysPerSecond = 1.1574074074074073e-05;  // 1 / 86400
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kMegatonnesPerKg = 1e-9;
// 2 pi as a float.
inline constexpr float kFullTurn = 6.2831855f;

// The catalogue names of the system's catalogue star: a Gliese designation
// (null when none), Hipparcos and HD numbers (0 when none).
struct SystemCatalogue {
  const char* gliese = nullptr;
  uint32_t hipparcos = 0;
  uint32_t henryDraper = 0;
};

// What the map knows of the shown system.
struct SystemMapFacts {
  uint64_t address = 0;
  // The system request and its catalogue star; without one the age is 0, the
  // catalogue rows are left out and the overview's title has no label.
  bool hasRequest = false;
  oStringA name;
  // The star's own description, or the system metadata's (empty: none).
  oStringA description;
  uint16_t ageMillionYears = 0;
  SystemCatalogue catalogue;
  // The system metadata service (null: none).
  const ISystemMetaData* metaData = nullptr;
};

enum class OrbitUnits : uint32_t { kAstronomical = 0, kKilometres = 1 };

// Period and semi-major axis when there is no record or it has level 0;
// with a record that lacks level 1 nothing more; then eccentricity,
// inclination and argument of periapsis.
void AddOrbitRows(UIValueArray& rows, const Orbit& orbit, OrbitUnits units, const SurveyLevels& record);
// Rotational period in days (" ($GALAXY_MAP_INFO_TidallyLocked;) " after it
// when locked) and axial tilt. A body that does not turn has no finite
// period: its period row is left out.
void AddRotationRows(UIValueArray& rows, const Spin& rotation, bool tidallyLocked);
// Classes 0 to 7: the atmosphere type, and nothing more without an
// atmosphere. Then the composition: the three largest gases above 0.06 %, a
// row also when every one was left out (none when the planet has no gas).
void AddAtmosphereRows(UIValueArray& rows, const PlanetClassRecord& planet);
// Classes 0 to 7: Ice, Rock and Metal shares of at least 0.06 %; the row also
// when empty.
void AddMassProportionRows(UIValueArray& rows, const PlanetClassRecord& planet);
// With level 0 and at least one ring body: the system's resource level, then
// per ring a header (type 5), its type and mass with level 2, and its axis
// and radii.
void AddRingRows(UIValueArray& rows, const SurveyLevels& record, const std::vector<const RingBody*>& rings,
                 const SystemMapFacts& system);
// The catalogue title and names; nothing without any name.
void AddCatalogueRows(UIValueArray& rows, const SystemMapFacts& system);

// The node rows. hasParent: the star is not the root of the tree.
void AddStarRows(UIValueArray& rows, const StarBody& star, const SurveyLevels& record, bool hasParent,
                 const SystemMapFacts& system);
void AddPlanetRows(UIValueArray& rows, const PlanetBody& planet, const SurveyLevels& record,
                   const std::vector<const RingBody*>& rings, const SystemMapFacts& system);
void AddBeltRows(UIValueArray& rows, const RingBody& belt, const SystemMapFacts& system);
// Appends the planet's popup title (nothing without level 1).
void AppendPlanetTitle(oStringA& text, const PlanetBody& planet, const SurveyLevels& record);

// The class names behind the tokens ("Error" for a code no table holds);
// a planet's is its class row's type key (PlanetClassKey,
// game/frontend/location_texts.h), as in the location panels' titles.
const char* PlanetClassText(int32_t planetClass);
const char* VolcanismClassText(int32_t volcanismClass);
const char* RingClassText(int32_t ringClass);
// The ring class of a ring or belt (the first word of its class block).
int32_t RingClassOf(const RingBody& ring);
// "GALAXY_MAP_INFO_..." for the system's resource level (the metadata
// record's), or null when the service has no record for the system.
const char* SystemResourceLevelKey(const SystemMapFacts& system);

}  // namespace system_map
