/*
 * Builds display strings for planets and markets by appending optional words from tables and
 * ranges. DescribePlanet joins the results of the type, atmosphere and volcanism functions, using
 * an empty string as the sign that a part is absent. Both market functions resolve their codes to
 * words and share ComposeMarket for the punctuation. Code lookups into the planet tables are
 * direct indexing, so the record must carry valid class codes.
 */
#include "galaxy/generatordata/body_descriptions.h"

#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/economy_names.h"

namespace {

// The position in this array is the atmosphere class code. The assertion below catches a wrong
// number of names but not a wrong order, so a new class has to go in at its own code.
constexpr const char* kAtmosphereClassNames[] = {
    "eAtmosphereClass_None",
    "eAtmosphereClass_EarthLike",
    "eAtmosphereClass_AmmoniaOxygen",
    "eAtmosphereClass_Oxygen",
    "eAtmosphereClass_Ammonia",
    "eAtmosphereClass_Water",
    "eAtmosphereClass_CarbonDioxide",
    "eAtmosphereClass_SulphurDioxide",
    "eAtmosphereClass_Nitrogen",
    "eAtmosphereClass_WaterRich",
    "eAtmosphereClass_MethaneRich",
    "eAtmosphereClass_AmmoniaRich",
    "eAtmosphereClass_CarbonDioxideRich",
    "eAtmosphereClass_Methane",
    "eAtmosphereClass_Helium",
    "eAtmosphereClass_Neon",
    "eAtmosphereClass_Argon",
    "eAtmosphereClass_NeonRich",
    "eAtmosphereClass_ArgonRich",
    "eAtmosphereClass_SilicateVapour",
    "eAtmosphereClass_MetallicVapour",
};
static_assert(sizeof(kAtmosphereClassNames) / sizeof(kAtmosphereClassNames[0]) == kAtmosphereClassCount);

// Treats null and empty text alike, so word functions can return null for "say nothing".
bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// Wealth 3 to 5 is the unremarkable middle and yields null, which drops the word and its comma.
const char* WealthWord(int32_t wealth) {
  if (wealth < 3) return "$MARKET_WEALTH_Poor;";
  if (wealth > 5) return "$MARKET_WEALTH_Wealthy;";
  return nullptr;
}

// Each bound belongs to the next band up: 49999 is Tiny, 50000 is Small. From 10000000 up to
// 99999999 there is no word, so the population phrase is left out altogether.
const char* PopulationWord(uint64_t p) {
  if (p < 50000u) return "$MARKET_POPULATION_Tiny;";
  if (p < 250000u) return "$MARKET_POPULATION_Small;";
  if (p < 10000000u) return "$MARKET_POPULATION_Large;";
  if (p < 100000000u) return nullptr;
  if (p < 1000000000u) return "$MARKET_POPULATION_VeryLarge;";
  if (p < 100000000000u) return "$MARKET_POPULATION_Huge;";
  return "Unspeakably Huge";
}

// Code 1 ("None") gives no word.
oStringA EconomyWord(uint32_t code) { return code == 1 ? oStringA() : EconomyLocKey(static_cast<int32_t>(code)); }
// Only code 1 is filtered here; code 0 still goes through the lookup.
oStringA GovernmentWord(uint32_t code) { return code == 1 ? oStringA() : GovernmentLocKey(static_cast<int32_t>(code)); }

// Every part carries its own separators, so any of them can be missing. With wealth and population
// words W and P, economies A and B, owner O and government G, the text is "W, P population A and B
// economy (O, G)".
oStringA ComposeMarket(const char* wealth, uint64_t population, const oStringA& primary, const oStringA& secondary,
                       const oStringA& owner, const oStringA& government) {
  oStringA text;
  if (HasText(wealth)) {
    text.AppendCString(wealth);
    text.AppendCString(", ");
  }
  const char* people = PopulationWord(population);
  if (HasText(people)) {
    text.AppendCString(people);
    text.AppendCString(" population ");
  }
  // The secondary economy is nested here, so it appears only beside a primary one.
  if (!primary.IsEmpty()) {
    text += primary;
    text.AppendCString(" ");
    if (!secondary.IsEmpty()) {
      text.AppendCString("and ");
      text += secondary;
      text.AppendCString(" ");
    }
    text.AppendCString("economy");
  }
  if (!owner.IsEmpty() || !government.IsEmpty()) {
    text.AppendCString(" (");
    if (!owner.IsEmpty()) text += owner;
    if (!owner.IsEmpty() && !government.IsEmpty()) text.AppendCString(", ");
    if (!government.IsEmpty()) text += government;
    text.AppendCString(")");
  }
  return text;
}

}  // namespace

oStringA AtmosphereClassName(uint32_t code) {
  // The code is unsigned, so this one comparison covers every value outside the table.
  return code < kAtmosphereClassCount ? oStringA(kAtmosphereClassNames[code]) : oStringA("ERRORTYPE");
}

oStringA PeriodicTableInterfaceName() { return oStringA("IPeriodicTable"); }

oStringA DescribeAtmosphere(const PlanetClassRecord& planet) {
  if (planet.IsGiant()) return oStringA();
  oStringA text;
  // Added before the thickness is looked at, so that "hot " comes first; thickness 0 returns a new
  // empty string and discards it.
  if (WideFloat::Greater(planet.atmosphere.surfaceTemperature, WideFloat::FromInt(500))) text.AppendCString("hot ");
  switch (planet.atmosphereThickness) {
    case 0:
      return oStringA();
    case 1:
      text.AppendCString("thin ");
      break;
    case 3:
      text.AppendCString("thick ");
      break;
    default:
      break;
  }
  const char* word = AtmosphereClassTable[planet.atmosphereClass].word;
  // With normal thickness, no heat and no class word, nothing distinguishes the atmosphere, and
  // the empty text makes DescribePlanet skip the phrase.
  if (!HasText(word) && text.IsEmpty()) return text;
  text.AppendCString(word);
  text.AppendCString(" atmosphere");
  return text;
}

oStringA DescribePlanetType(const PlanetClassRecord& planet) {
  oStringA text;
  if (planet.tidallyLocked) text.AppendCString("Tidally locked ");
  // States 2 and 3 are the ones BlendAuthoredComposition sets by share; state 0 adds no word.
  switch (planet.atmosphere.state) {
    case 1:
      text.AppendCString("Terraformable ");
      break;
    case 2:
      text.AppendCString("Terraforming ");
      break;
    case 3:
      text.AppendCString("Terraformed ");
      break;
    default:
      break;
  }
  const char* name = PlanetClassTable[planet.planetClass].name;
  if (HasText(name)) text.AppendCString(name);
  return text;
}

oStringA DescribeVolcanism(const PlanetClassRecord& planet) {
  if (planet.IsGiant() || planet.volcanismStrength == 0) return oStringA();
  oStringA text;
  // Strength 2 is the plain case and gets no prefix.
  if (planet.volcanismStrength == 1) text.AppendCString("minor ");
  if (planet.volcanismStrength == 3) text.AppendCString("major ");
  const char* words = VolcanismClassTable[planet.volcanismClass].words;
  if (!HasText(words) && text.IsEmpty()) return oStringA();
  text.AppendCString(words);
  text.AppendCString(" volcanism");
  return text;
}

oStringA DescribePlanet(const PlanetClassRecord& planet) {
  oStringA text = DescribePlanetType(planet);
  const oStringA atmosphere = DescribeAtmosphere(planet);
  const oStringA volcanism = DescribeVolcanism(planet);
  if (!atmosphere.IsEmpty()) {
    text.AppendCString(" with ");
    text += atmosphere;
  }
  if (!volcanism.IsEmpty()) {
    // " and " only makes sense after an atmosphere phrase; without one, the volcanism opens the "
    // with " itself.
    text.AppendCString(atmosphere.IsEmpty() ? " with " : " and ");
    text += volcanism;
  }
  return text;
}

oStringA DescribeStationMarket(const MarketSourceRecord* source, const oStringA& owner, uint64_t population,
                               uint64_t marketId) {
  if (source == nullptr || source->entries == nullptr) return oStringA();
  const MarketEntry* entry = nullptr;
  for (uint32_t i = 0; i < source->entryCount; ++i) {
    if (source->entries[i].marketId == marketId) {
      // The first entry with the id wins, should the list hold duplicates.
      entry = &source->entries[i];
      break;
    }
  }
  if (entry == nullptr) return oStringA();
  // Integer division rounds down: a source population of 300000 gives 100000, which reads as
  // Small.
  if (population == kUnknownPopulation) population = source->population / 3u;
  return ComposeMarket(WealthWord(source->wealth), population, EconomyWord(entry->primaryEconomy),
                       EconomyWord(entry->secondaryEconomy), owner, GovernmentWord(source->government));
}

oStringA DescribeSystemMarket(const oStringA& owner, uint64_t population, const MarketSourceRecord* wealth,
                              const SystemMetaData* system) {
  // Without metadata the codes are 0, not the "None" code 1, so they still pass through the name
  // lookups.
  const uint32_t government = system ? system->government : 0;
  const uint32_t primary = system ? system->primaryEconomy : 0;
  const uint32_t secondary = system ? system->secondaryEconomy : 0;
  return ComposeMarket(wealth ? WealthWord(wealth->wealth) : nullptr, population, EconomyWord(primary),
                       EconomyWord(secondary), owner, GovernmentWord(government));
}

// Lower levels mean richer reserves, and each bound is inclusive: 25 is pristine, 26 is major, and
// 176 upwards is depleted.
const char* ResourceLevelKey(const SystemMetaData& record) {
  const uint8_t level = record.resourceLevel;
  if (level <= 25) return "GALAXY_MAP_INFO_PristineResources";
  if (level <= 60) return "GALAXY_MAP_INFO_MajorResources";
  if (level <= 110) return "GALAXY_MAP_INFO_CommonResources";
  if (level <= 175) return "GALAXY_MAP_INFO_LowResources";
  return "GALAXY_MAP_INFO_DepletedResources";
}
