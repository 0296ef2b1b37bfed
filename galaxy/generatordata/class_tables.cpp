// The class tables' contents and their start-up and shutdown.
#include <initializer_list>
#include <new>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"

// The three body tables live on the heap: null until StartClassTables, null again after the last
// StopClassTables, and null if their allocation failed. The ring table and the Earthlike rules
// have static storage and are never freed.
PlanetClassInfo* PlanetClassTable = nullptr;
AtmosphereClassInfo* AtmosphereClassTable = nullptr;
VolcanismClassInfo* VolcanismClassTable = nullptr;
RingClassInfo RingClassTable[kRingClassCount];
EarthlikeRulesRecord EarthlikeRules;

namespace {

// Plain counters of outstanding starts, one for each group of tables. They are not atomic, so
// starts and stops must not overlap on different threads.
uint32_t bodyTablesUses = 0;
uint32_t ringTableUses = 0;
uint32_t earthlikeUses = 0;

// v x 10^e.
WideFloat D(int32_t v, int32_t e = 0) { return WideFloat::FromInt(v, e); }

ClassBand Band(const WideFloat& low, const WideFloat& peak, const WideFloat& high, bool strict = false) {
  return ClassBand(low, peak, high, strict);
}

// Clears the whole list before allowing one entry, so the result does not depend on MaterialTest's
// defaults. The index is not checked: callers must filter out the -1 that the source tables use
// for no material.
MaterialTest OnlyMaterial(int32_t material) {
  MaterialTest test;
  test.enabled = 1;
  for (uint8_t& allowed : test.allowed) allowed = 0;
  test.allowed[material] = 1;
  return test;
}

// The position in this list is the planet class number. PlanetRow's switch, its life masks and the
// class tests in AtmosphereRow all use the same numbers, so a row can't be moved or inserted
// without changing them too. The columns are the classification key, the type key and the display
// name.
const char* const kPlanetKeys[kPlanetClassCount][3] = {
    {"TerrestrialClassification_EarthLike", "Terrestrial_EarthLike", "Earthlike body"},
    {"TerrestrialClassification_WaterWorld", "Terrestrial_WaterWorld", "Water world"},
    {"TerrestrialClassification_AmmoniaWorld", "Terrestrial_AmmoniaWorld", "Ammonia world"},
    {"TerrestrialClassification_MetalRich", "Terrestrial_MetalRich", "Metal rich body"},
    {"TerrestrialClassification_HighMetalContent", "Terrestrial_HighMetalContent", "High metal content body"},
    {"TerrestrialClassification_Rocky", "Terrestrial_Rocky", "Rocky body"},
    {"TerrestrialClassification_Icy", "Terrestrial_Icy", "Icy body"},
    {"TerrestrialClassification_RockyIce", "Terrestrial_RockyIce", "Rocky ice body"},
    {"JovianClassification_WaterGiant", "Jovian_WaterGiant", "Water giant"},
    {"JovianClassification_WaterGiant_WithLife", "Jovian_WaterGiant_WithLife", "Water giant with life"},
    {"JovianClassification_WaterLife", "Jovian_WaterLife", "Gas giant with water based life"},
    {"JovianClassification_AmmoniaLife", "Jovian_AmmoniaLife", "Gas giant with ammonia based life"},
    {"JovianClassification_SudarskyClassI", "Jovian_SudarskyClassI", "Sudarsky class I gas giant"},
    {"JovianClassification_SudarskyClassII", "Jovian_SudarskyClassII", "Sudarsky class II gas giant"},
    {"JovianClassification_SudarskyClassIII", "Jovian_SudarskyClassIII", "Sudarsky class III gas giant"},
    {"JovianClassification_SudarskyClassIV", "Jovian_SudarskyClassIV", "Sudarsky class IV gas giant"},
    {"JovianClassification_SudarskyClassV", "Jovian_SudarskyClassV", "Sudarsky class V gas giant"},
    {"JovianClassification_HeliumRich", "Jovian_HeliumRich", "Helium rich gas giant"},
    {"JovianClassification_Helium", "Jovian_Helium", "Helium gas giant"},
};

// Builds one row by class number. A band that no case assigns stays unset and scores 1, so a class
// is judged only by the conditions named here.
PlanetClassInfo PlanetRow(uint32_t c) {
  PlanetClassInfo row;
  row.classificationKey = kPlanetKeys[c][0];
  row.typeKey = kPlanetKeys[c][1];
  row.name = kPlanetKeys[c][2];
  // Rows 8 and 9 have giant names but fall on the low-gas side of this split.
  const bool giant = c >= 10;
  // Both bands are strict and meet at a tenth: above it the first ten rows score 0, below it the
  // others do. Within the low band, a gas fraction of 0.05 is half way to the bound and scores
  // 0.3^0.25, about 0.74.
  row.gasFraction = giant ? Band(D(1, -1), D(95, -2), kOpenHigh, true) : Band(kOpenLow, D(0), D(1, -1), true);
  // Not strict, so excess lowers the score instead of excluding the class: a fraction of 0.1
  // scores 0.3 and 0.2 scores 0.3^4, about 0.008.
  const ClassBand lowFraction = Band(kOpenLow, D(0), D(1, -1));
  switch (c) {
    case 0:
      row.temperature = Band(D(285), D(300), D(340));
      break;
    case 2:
      row.temperature = Band(D(185), D(205), D(260));
      break;
    case 3:
      row.iceFraction = lowFraction;
      // The high metal band of the next case ends at 0.4, where this one starts. Both score 0.3
      // there, so the better match changes hands at that fraction. The ice bands of cases 6 and 7
      // meet at 0.5 in the same way.
      row.metalFraction = Band(D(4, -1), D(6, -1), kOpenHigh);
      break;
    case 4:
      row.iceFraction = lowFraction;
      row.metalFraction = Band(D(2, -1), D(3, -1), D(4, -1));
      break;
    case 5:
      row.iceFraction = lowFraction;
      row.rockFraction = Band(D(7, -1), D(8, -1), kOpenHigh);
      break;
    case 6:
      row.iceFraction = Band(D(5, -1), D(6, -1), kOpenHigh);
      break;
    case 7:
      row.iceFraction = Band(D(1, -1), D(4, -1), D(5, -1));
      break;
    case 8:
    case 9:
      row.iceFraction = Band(D(4, -1), D(6, -1), kOpenHigh);
      row.temperature = Band(D(600), D(1000), kOpenHigh);
      row.dominantMaterial = OnlyMaterial(eMaterials_Water);
      // In pascals, ten million atmospheres is about 10^12, which is already past kOpenHigh's
      // 10^10. The open end therefore has to be larger here; with kOpenHigh the upper bound would
      // lie below the peak.
      row.pressure = Band(Atmospheres(7, 6), Atmospheres(1, 7), D(1, 100));
      break;
    case 12:
      // Cases 12 to 16 form a temperature ladder whose neighbours share the bounds 150, 250, 800
      // and 1400. At 200, case 13 scores 1, case 12 scores 0.3^((200 / 150)^2), about 0.12, and
      // case 14 about 0.19.
      row.temperature = Band(kOpenLow, D(0), D(150));
      break;
    case 13:
      row.temperature = Band(D(150), D(200), D(250));
      break;
    case 14:
      row.temperature = Band(D(250), D(525), D(800));
      break;
    case 15:
      row.temperature = Band(D(800), D(1100), D(1400));
      break;
    case 16:
      row.temperature = Band(D(1400), D(2000), kOpenHigh);
      break;
    case 17:
      row.heliumFraction = Band(D(3, -1), D(4, -1), D(5, -1));
      break;
    case 18:
      row.heliumFraction = Band(D(5, -1), D(85, -2), kOpenHigh);
      break;
    default:
      break;
  }
  // Added after the switch because these rows already took their temperature band there. The
  // helium limits lead up to row 17, whose own band starts at 0.3 and peaks at 0.4.
  if (c >= 12 && c <= 15) row.heliumFraction = Band(kOpenLow, D(26, -2), D(35, -2));
  if (c == 16) row.heliumFraction = Band(kOpenLow, D(26, -2), D(3, -1));
  // Bit masks: 1 in rows 0, 1, 9 and 10, 2 in rows 2 and 11, and 0 elsewhere. The test is enabled
  // for every row, those with mask 0 included. The second test, for rows 0 to 2 only, carries both
  // bits (3).
  static const uint32_t kLifeMask[kPlanetClassCount] = {1, 1, 2, 0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0};
  row.lifeTest = {1, kLifeMask[c]};
  if (c <= 2) row.lifeTest2 = {1, 3};
  row.requiresEarthlike = c == 0 ? 1 : 0;
  return row;
}

// Compact source of one atmosphere row. AtmosphereRow expands the material numbers into
// single-material tests and the share code into a band.
struct AtmosphereSource {
  const char* key;
  const char* word;
  int32_t dominant;  // -1: none
  int32_t second;
  int32_t share;  // 0 none, 1 "-inf / 0 / 0.3", 2 "-inf / 0 / 0.001", 3 "0.001 / 0.01 / +inf, strict"
};

const AtmosphereSource kAtmospheres[kAtmosphereClassCount] = {
    {"eAtmosphereClass_None", "", -1, -1, 0},
    {"eAtmosphereClass_EarthLike", "", -1, -1, 0},
    {"eAtmosphereClass_AmmoniaOxygen", "", -1, -1, 0},
    {"eAtmosphereClass_Oxygen", "oxygen", eMaterials_Oxygen, -1, 1},
    {"eAtmosphereClass_Ammonia", "ammonia", eMaterials_Ammonia, -1, 1},
    {"eAtmosphereClass_Water", "water", eMaterials_Water, -1, 0},
    {"eAtmosphereClass_CarbonDioxide", "carbon dioxide", eMaterials_CarbonDioxide, -1, 0},
    {"eAtmosphereClass_SulphurDioxide", "sulphur dioxide", eMaterials_SulphurDioxide, -1, 0},
    {"eAtmosphereClass_Nitrogen", "nitrogen", eMaterials_Nitrogen, -1, 2},
    {"eAtmosphereClass_WaterRich", "water rich", -1, eMaterials_Water, 3},
    {"eAtmosphereClass_MethaneRich", "methane rich", -1, eMaterials_Methane, 3},
    {"eAtmosphereClass_AmmoniaRich", "ammonia rich", -1, eMaterials_Ammonia, 3},
    {"eAtmosphereClass_CarbonDioxideRich", "carbon dioxide rich", -1, eMaterials_CarbonDioxide, 3},
    {"eAtmosphereClass_Methane", "methane", eMaterials_Methane, -1, 0},
    {"eAtmosphereClass_Helium", "helium", eMaterials_Helium, -1, 2},
    {"eAtmosphereClass_Neon", "neon", eMaterials_Neon, -1, 0},
    {"eAtmosphereClass_Argon", "argon", eMaterials_Argon, -1, 0},
    {"eAtmosphereClass_NeonRich", "neon rich", -1, eMaterials_Neon, 3},
    {"eAtmosphereClass_ArgonRich", "argon rich", -1, eMaterials_Argon, 3},
    {"eAtmosphereClass_SilicateVapour", "silicate vapour", eMaterials_Silicates, -1, 0},
    {"eAtmosphereClass_MetallicVapour", "metallic vapour", eMaterials_Iron, -1, 0},
};

// Row 0 keeps every test at its default. The other rows get a planet class test, then whichever
// material tests and share band their source names.
AtmosphereClassInfo AtmosphereRow(uint32_t c) {
  const AtmosphereSource& source = kAtmospheres[c];
  AtmosphereClassInfo row;
  row.key = source.key;
  row.word = source.word;
  if (c != 0) {
    row.planetClassTest.enabled = 1;
    for (uint32_t p = 0; p < kPlanetClassCount; ++p) {
      // Atmosphere 1 goes only with planet class 0 and atmosphere 2 only with planet class 2. All
      // later rows take the remaining classes, so atmosphere 3 allows 1 and 3 to 18.
      const bool allowed = c == 1 ? p == 0 : c == 2 ? p == 2 : (p != 0 && p != 2);
      row.planetClassTest.allowed[p] = allowed ? 1 : 0;
    }
  }
  if (source.dominant >= 0) row.dominantMaterial = OnlyMaterial(source.dominant);
  if (source.second >= 0) row.secondMaterial = OnlyMaterial(source.second);
  switch (source.share) {
    case 1:
      row.secondShare = Band(kOpenLow, D(0), D(3, -1));
      break;
    case 2:
      // A tight limit: a share of 0.001 scores 0.3, and 0.002 already only 0.3^4, about 0.008.
      row.secondShare = Band(kOpenLow, D(0), D(1, -3));
      break;
    case 3:
      // Strict, so a share below 0.001 scores 0. From 0.01 upward the score stays practically 1,
      // because the open end makes that side almost flat.
      row.secondShare = Band(D(1, -3), D(1, -2), kOpenHigh, true);
      break;
    default:
      break;
  }
  return row;
}

// Source of one volcanism row. The kind is 1 for the magma rows and 2 for the geyser rows; -1
// marks the row without a material.
struct VolcanismSource {
  const char* key;
  const char* words;
  int32_t material;
  int32_t kind;
};

const VolcanismSource kVolcanism[kVolcanismClassCount] = {
    {"eVolcanismClass_None", "", -1, -1},
    {"eVolcanismClass_WaterMagma", "water magma", eMaterials_Water, 1},
    {"eVolcanismClass_SulphurDioxideMagma", "sulphur dioxide magma", eMaterials_SulphurDioxide, 1},
    {"eVolcanismClass_AmmoniaMagma", "ammonia magma", eMaterials_Ammonia, 1},
    {"eVolcanismClass_MethaneMagma", "methane magma", eMaterials_Methane, 1},
    {"eVolcanismClass_NitrogenMagma", "nitrogen magma", eMaterials_Nitrogen, 1},
    {"eVolcanismClass_SilicateMagma", "rocky magma", eMaterials_Silicates, 1},
    {"eVolcanismClass_IronMagma", "metallic magma", eMaterials_Iron, 1},
    {"eVolcanismClass_WaterGeysers", "water geysers", eMaterials_Water, 2},
    {"eVolcanismClass_CarbonDioxideGeysers", "carbon dioxide geysers", eMaterials_CarbonDioxide, 2},
    {"eVolcanismClass_AmmoniaGeysers", "ammonia geysers", eMaterials_Ammonia, 2},
    {"eVolcanismClass_MethaneGeysers", "methane geysers", eMaterials_Methane, 2},
    {"eVolcanismClass_NitrogenGeysers", "nitrogen geysers", eMaterials_Nitrogen, 2},
    {"eVolcanismClass_HeliumGeysers", "helium geysers", eMaterials_Helium, 2},
    {"eVolcanismClass_SilicateVapourGeysers", "silicate vapour geysers", eMaterials_Silicates, 2},
};

VolcanismClassInfo VolcanismRow(uint32_t c) {
  const VolcanismSource& source = kVolcanism[c];
  VolcanismClassInfo row;
  row.key = source.key;
  row.words = source.words;
  // Row 0 skips this block and leaves both tests at their defaults. Elsewhere the material alone
  // is not enough: water appears in rows 1 and 8, and only the kind test tells them apart.
  if (source.material >= 0) {
    row.materialTest = OnlyMaterial(source.material);
    row.kindTest.enabled = 1;
    for (int32_t k = 0; k < 3; ++k) row.kindTest.allowed[k] = k == source.kind ? 1 : 0;
  }
  return row;
}

// Each allocation is tried on its own and a failure leaves just that pointer null, so one table
// can be missing while the others are filled.
void BuildBodyClassTables() {
  PlanetClassTable = new (std::nothrow) PlanetClassInfo[kPlanetClassCount];
  if (PlanetClassTable != nullptr) {
    for (uint32_t c = 0; c < kPlanetClassCount; ++c) PlanetClassTable[c] = PlanetRow(c);
  }
  AtmosphereClassTable = new (std::nothrow) AtmosphereClassInfo[kAtmosphereClassCount];
  if (AtmosphereClassTable != nullptr) {
    for (uint32_t c = 0; c < kAtmosphereClassCount; ++c) AtmosphereClassTable[c] = AtmosphereRow(c);
  }
  VolcanismClassTable = new (std::nothrow) VolcanismClassInfo[kVolcanismClassCount];
  if (VolcanismClassTable != nullptr) {
    for (uint32_t c = 0; c < kVolcanismClassCount; ++c) VolcanismClassTable[c] = VolcanismRow(c);
  }
}

// Writes into the static array in place. Every field is assigned afresh, so building again after a
// full stop gives the same rows.
void BuildRingClassTable() {
  RingClassInfo& icy = RingClassTable[0];
  icy.key = "eRingClass_Icy";
  icy.iceFraction = Band(D(6, -1), D(8, -1), kOpenHigh);
  icy.rockFraction = Band(kOpenLow, D(0), D(2, -1));
  icy.metalFraction = Band(kOpenLow, D(0), D(2, -1));
  // A cleared band scores 1 for any value, so the draw has no say in the icy row.
  icy.draw.Clear();
  icy.density = D(138, 1);
  RingClassInfo& rocky = RingClassTable[1];
  rocky.key = "eRingClass_Rocky";
  rocky.iceFraction = Band(kOpenLow, D(0), D(1, -1));
  rocky.rockFraction = Band(D(4, -1), D(8, -1), kOpenHigh);
  rocky.metalFraction = Band(kOpenLow, D(0), D(2, -1));
  // Rocky and metal rich rings share their ice and rock bands; the metal and draw bands separate
  // them. A draw of 0.2 scores 1 here, but 0.3^2.25, about 0.07, in the metal rich row.
  rocky.draw = Band(kOpenLow, D(2, -1), D(4, -1));
  rocky.density = D(271, 1);
  RingClassInfo& metalRich = RingClassTable[2];
  metalRich.key = "eRingClass_MetalRich";
  metalRich.iceFraction = Band(kOpenLow, D(0), D(1, -1));
  metalRich.rockFraction = Band(D(4, -1), D(8, -1), kOpenHigh);
  metalRich.metalFraction = Band(kOpenLow, D(1, -1), D(4, -1));
  metalRich.draw = Band(D(3, -1), D(5, -1), D(7, -1));
  metalRich.density = D(271, 1);
  RingClassInfo& metallic = RingClassTable[3];
  metallic.key = "eRingClass_Metalic";
  metallic.iceFraction = Band(kOpenLow, D(0), D(1, -1));
  metallic.rockFraction = Band(kOpenLow, D(0), D(7, -1));
  metallic.metalFraction = Band(D(25, -2), D(4, -1), kOpenHigh);
  metallic.draw = Band(D(7, -1), D(1), kOpenHigh);
  metallic.density = D(532, 1);
}

}  // namespace

// Returns whole x 10^exponent standard atmospheres, in StandardAtmosphere's unit: Atmospheres(35,
// -1) is 3.5 atmospheres.
WideFloat Atmospheres(int32_t whole, int32_t exponent) {
  return WideFloat::Multiply(WideFloat::FromInt(whole, exponent), StandardAtmosphere);
}

void BuildEarthlikeRules() {
  // Filled as a local and assigned whole, so any field not set below takes the record's default
  // and nothing survives from an earlier build.
  EarthlikeRulesRecord rules;
  rules.name = "Earthlike";
  rules.lifeMask = 1;
  rules.oceanMaterial = eMaterials_Water;
  rules.oceanFactor = D(1);
  rules.fillGas = eMaterials_Nitrogen;
  rules.traceGas = eMaterials_CarbonDioxide;
  // Oxygen is bounded on both sides, 0.15 to 0.25 atmospheres. The two minimum partial pressures
  // add up to 0.35, already above the 0.2 set as the surface minimum below.
  rules.minPartialPressure[eMaterials_Oxygen] = Atmospheres(15, -2);
  rules.minPartialPressure[eMaterials_Nitrogen] = Atmospheres(2, -1);
  // So large that it sets no practical limit on water.
  rules.maxPartialPressure[eMaterials_Water] = D(1, 20);
  rules.maxPartialPressure[eMaterials_Oxygen] = Atmospheres(25, -2);
  rules.maxPartialPressure[eMaterials_CarbonDioxide] = Atmospheres(4, -3);
  rules.maxPartialPressure[eMaterials_Nitrogen] = Atmospheres(4, 0);
  for (int32_t gas : {eMaterials_Hydrogen, eMaterials_Helium, eMaterials_Neon, eMaterials_Argon}) {
    rules.maxPartialPressure[gas] = D(1, 5);
  }
  rules.minSurfacePressure = Atmospheres(2, -1);
  rules.maxSurfacePressure = Atmospheres(35, -1);
  rules.coldLimit = D(200);
  rules.minTemperature = D(260);
  rules.maxTemperature = D(320);
  EarthlikeRules = rules;
}

// Only the first start builds; later ones just count. It has to come before any table lookup, and
// each call needs its own StopClassTables.
void StartClassTables() {
  if (bodyTablesUses++ == 0) BuildBodyClassTables();
  if (ringTableUses++ == 0) BuildRingClassTable();
  if (earthlikeUses++ == 0) BuildEarthlikeRules();
}

// After two starts, the first stop leaves everything in place and the second frees the body
// tables, which ends the life of pointers handed out by the class info getters. A surplus stop
// does nothing, since the counts can't go below 0. Ring rows and rules stay readable, and the next
// first start rebuilds them.
void StopClassTables() {
  if (bodyTablesUses > 0 && --bodyTablesUses == 0) {
    delete[] PlanetClassTable;
    delete[] AtmosphereClassTable;
    delete[] VolcanismClassTable;
    PlanetClassTable = nullptr;
    AtmosphereClassTable = nullptr;
    VolcanismClassTable = nullptr;
  }
  if (ringTableUses > 0) --ringTableUses;
  if (earthlikeUses > 0) --earthlikeUses;
}

// Keys are found by position, so their order has to follow the material numbers. An index outside
// 0 to 12, negatives included, gives "Error".
oStringA GetMaterialKey(int32_t index) {
  static const char* const kKeys[13] = {
      "eMaterials_Water",   "eMaterials_Oxygen",  "eMaterials_CarbonDioxide", "eMaterials_SulphurDioxide",
      "eMaterials_Ammonia", "eMaterials_Methane", "eMaterials_Nitrogen",      "eMaterials_Hydrogen",
      "eMaterials_Helium",  "eMaterials_Neon",    "eMaterials_Argon",         "eMaterials_Silicates",
      "eMaterials_Iron"};
  return oStringA(index >= 0 && index < 13 ? kKeys[index] : "Error");
}

oStringA GetCloudTypeName(int32_t index) {
  static const char* const kNames[8] = {"Methane",           "Ammonia", "AmmoniaHydroSulfate", "Water", "Cloudless",
                                        "SulfidesChlorides", "Alkali",  "SilicateIron"};
  return oStringA(index >= 0 && index < 8 ? kNames[index] : "ERR");
}

// No check is made here or in the next two getters: the index must be below the table's count, and
// for this one and the next the table must have been built.
const AtmosphereClassInfo* GetAtmosphereClassInfo(uint32_t index) { return &AtmosphereClassTable[index]; }
const VolcanismClassInfo* GetVolcanismClassInfo(uint32_t index) { return &VolcanismClassTable[index]; }
const char* GetRingClassName(uint32_t index) { return RingClassTable[index].key; }
