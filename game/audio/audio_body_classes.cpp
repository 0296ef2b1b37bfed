/*
 * Turns the classification of planets and rings into class names for the sound engine.
 * BuildPlanetAudioClassTable fills a table of rows with wildcards and publishes it in a
 * function-local static; PlanetAudioKeyOf makes a planet's key, and FindPlanetAudioClass returns
 * the name of the first row that matches it. The answer depends on the row order that Insert
 * keeps, more specific rows first. Before the build and after the free, each planet lookup gives
 * the invalid class.
 */
#include "game/audio/audio_body_classes.h"

#include <algorithm>
#include <memory>

#include "galaxy/systems/body_kinds.h"

// The lookups below return their own literals, not entries of this array, so a changed spelling
// has to be changed in both places, and names have to be compared as text, not as pointers.
const char* const kAudioBodyClassNames[kAudioBodyClassCount] = {
    "PlanetoidalHeavyMetal",
    "PlanetoidalRocky",
    "PlanetoidalBasaltic",
    "PlanetoidalIcy",
    "PlanetoidalOuterBody",
    "TerrestrialVolcanic",
    "TerrestrialHeavyMetal",
    "TerrestrialMetalRich",
    "TerrestrialRocky",
    "TerrestrialRockyWithRichAtmosphere",
    "TerrestrialHabitableOutdoorWorld",
    "TerrestrialSustainedHabitableWorld",
    "TerrestrialRockyWithThinAtmosphere",
    "TerrestrialVenusian",
    "TerrestrialWaterWorld",
    "TerrestrialWaterWorldTerraformed",
    "TerrestrialHabitableIceWorld",
    "TerrestrialHabitableIceWorldTerraformed",
    "TerrestrialDeadEarth",
    "TerrestrialRockyIceWorld",
    "TerrestrialSlushWorld",
    "TerrestrialIceMantle",
    "TerrestrialLowTemperatureVolcanic",
    "JovianWaterGiant",
    "JovianWaterGiantWithLife",
    "JovianWaterLife",
    "JovianAmmoniaLife",
    "JovianSmallGasGiant",
    "JovianJovianGasGiant",
    "JovianLargeGasGiant",
    "JovianHugeGasGiant",
    "JovianEpistellarGasGiant",
    "JovianHelliumRich",
    "JovianHellium",
    "InvalidPlanetClass",
    "AsteroidalEpiStellar",
    "AsteroidalStony",
    "AsteroidalMetallic",
    "AsteroidalOlivine",
    "AsteroidalCarbonaceus",
    "AsteroidalLiquidCore",
    "AsteroidalRockIce",
    "AsteroidalComets",
    "InvalidAsteroidalClass",
    "RingIcy",
    "RingRocky",
    "RingMetalic",
    "InvalidRingClass",
    "StationVarsic",
    "StationTavrek",
    "StarGeneric",
    "BlackHole",
};

namespace {

constexpr const char* kInvalidPlanet = "InvalidPlanetClass";

// Wildcards sort after given bytes, field by field.
bool MoreSpecific(const PlanetAudioClassTable::Entry& a, const PlanetAudioClassTable::Entry& b) {
  // True marks a wildcard, and false sorts before true, so the first field in which only one row
  // has a wildcard decides. {5, atmosphere 1, any} therefore precedes {5, any, volcanism 3}: a
  // planet with class code 5, atmosphere 1 and volcanism 3 becomes
  // "TerrestrialRockyWithThinAtmosphere", not "TerrestrialVolcanic".
  const bool wa[4] = {a.key.codeA == kPlanetAnyCodeA, a.key.atmosphere == kPlanetAnyAtmosphere,
                      a.key.codeB == kPlanetAnyCodeB, a.key.volcanism == kPlanetAnyVolcanism};
  const bool wb[4] = {b.key.codeA == kPlanetAnyCodeA, b.key.atmosphere == kPlanetAnyAtmosphere,
                      b.key.codeB == kPlanetAnyCodeB, b.key.volcanism == kPlanetAnyVolcanism};
  return std::lexicographical_compare(wa, wa + 4, wb, wb + 4);
}

// Only the row's byte can be a wildcard. A planet whose atmosphere byte is itself 4 matches rows
// that leave the atmosphere open, and no row that gives 1, 2 or 3.
bool ByteMatches(uint8_t row, uint8_t key, uint8_t wildcard) { return row == wildcard || row == key; }

std::unique_ptr<PlanetAudioClassTable>& Table() {
  static std::unique_ptr<PlanetAudioClassTable> table;
  return table;
}

}  // namespace

void PlanetAudioClassTable::Insert(const Entry& entry) {
  entries_.push_back(entry);
  // The sort is stable, so among rows with the same wildcard pattern the one inserted first stays
  // in front and wins. The class code takes no part in the order.
  std::stable_sort(entries_.begin(), entries_.end(), MoreSpecific);
}

bool PlanetAudioClassTable::Matches(const PlanetAudioKey& row, const PlanetAudioKey& key) {
  return row.classCode == key.classCode && ByteMatches(row.codeA, key.codeA, kPlanetAnyCodeA) &&
         ByteMatches(row.atmosphere, key.atmosphere, kPlanetAnyAtmosphere) &&
         ByteMatches(row.codeB, key.codeB, kPlanetAnyCodeB) &&
         ByteMatches(row.volcanism, key.volcanism, kPlanetAnyVolcanism);
}

const char* PlanetAudioClassTable::Find(const PlanetAudioKey& key) const {
  for (const Entry& e : entries_) {
    if (Matches(e.key, key)) return e.name;
  }
  return kInvalidPlanet;
}

void BuildPlanetAudioClassTable() {
  auto table = std::make_unique<PlanetAudioClassTable>();
  // One marker serves both columns of the rows; the loop below replaces it with each field's own
  // wildcard. Code A and code B are wildcards in every row.
  constexpr uint8_t kAny = 0xFF;
  // Rows with different wildcard patterns may stand in any order here, as Insert sorts them. A
  // class code without a row, such as 2, ends as "InvalidPlanetClass".
  const struct {
    uint8_t classCode, atmosphere, volcanism;
    const char* name;
  } rows[] = {
      {5, kAny, 3, "TerrestrialVolcanic"},
      {4, kAny, 3, "TerrestrialVolcanic"},
      {6, kAny, 3, "TerrestrialLowTemperatureVolcanic"},
      {7, kAny, 3, "TerrestrialLowTemperatureVolcanic"},
      {4, kAny, kAny, "TerrestrialHeavyMetal"},
      {3, kAny, kAny, "TerrestrialMetalRich"},
      {5, kAny, kAny, "TerrestrialRocky"},
      {7, kAny, kAny, "TerrestrialRockyIceWorld"},
      {6, kAny, kAny, "TerrestrialIceMantle"},
      {5, 1, kAny, "TerrestrialRockyWithThinAtmosphere"},
      {4, 1, kAny, "TerrestrialRockyWithThinAtmosphere"},
      {5, 2, kAny, "TerrestrialRockyWithRichAtmosphere"},
      {4, 2, kAny, "TerrestrialRockyWithRichAtmosphere"},
      {5, 3, kAny, "TerrestrialVenusian"},
      {4, 3, kAny, "TerrestrialVenusian"},
      {0, kAny, kAny, "TerrestrialSustainedHabitableWorld"},
      {1, kAny, kAny, "TerrestrialWaterWorld"},
      {8, kAny, kAny, "JovianWaterGiant"},
      {9, kAny, kAny, "JovianWaterGiantWithLife"},
      {11, kAny, kAny, "JovianAmmoniaLife"},
      {10, kAny, kAny, "JovianWaterLife"},
      {11, kAny, kAny, "JovianAmmoniaLife"},
      {12, kAny, kAny, "JovianSmallGasGiant"},
      {13, kAny, kAny, "JovianJovianGasGiant"},
      {14, kAny, kAny, "JovianLargeGasGiant"},
      {15, kAny, kAny, "JovianHugeGasGiant"},
      {16, kAny, kAny, "JovianEpistellarGasGiant"},
      {17, kAny, kAny, "JovianHelliumRich"},
      {18, kAny, kAny, "JovianHellium"},
  };
  for (const auto& r : rows) {
    PlanetAudioKey key;
    key.classCode = r.classCode;
    key.codeA = kPlanetAnyCodeA;
    key.atmosphere = r.atmosphere == kAny ? kPlanetAnyAtmosphere : r.atmosphere;
    key.codeB = kPlanetAnyCodeB;
    key.volcanism = r.volcanism == kAny ? kPlanetAnyVolcanism : r.volcanism;
    table->Insert({key, r.name});
  }
  // The table is published only once it is complete. A second build destroys the previous table,
  // and with it whatever GetPlanetAudioClassTable returned before.
  Table() = std::move(table);
}

// Pointers to the table end here, but names already looked up stay valid, because they are string
// literals.
void FreePlanetAudioClassTable() { Table().reset(); }

const PlanetAudioClassTable* GetPlanetAudioClassTable() { return Table().get(); }

const char* FindPlanetAudioClass(const PlanetAudioKey& key) {
  const PlanetAudioClassTable* table = GetPlanetAudioClassTable();
  return table != nullptr ? table->Find(key) : kInvalidPlanet;
}

const char* RingAudioClassName(uint32_t code) {
  switch (code) {
    case 0:
      return "RingIcy";
    case 1:
      return "RingRocky";
    case 2:
    case 3:
      return "RingMetalic";
    default:
      return "InvalidRingClass";
  }
}

PlanetAudioKey PlanetAudioKeyOf(const PlanetBody& planet) {
  const PlanetClassRecord& record = planet.classRecord;
  PlanetAudioKey key;
  key.classCode = static_cast<uint8_t>(record.planetClass);
  key.codeA = static_cast<uint8_t>(record.atmosphereClass);
  // The row field called atmosphere is compared with the thickness, and volcanism with the
  // strength; the two class values go to code A and code B, which the built rows leave open.
  key.atmosphere = static_cast<uint8_t>(record.atmosphereThickness);
  key.codeB = static_cast<uint8_t>(record.volcanismClass);
  key.volcanism = static_cast<uint8_t>(record.volcanismStrength);
  return key;
}

const char* StarGenericClassName() { return "StarGeneric"; }
const char* StationClassName() { return "StationTavrek"; }
