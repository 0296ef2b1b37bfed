// PlanetClassTable: the nineteen planet classes the generator matches a
// body against (rows indexed by PlanetClass 0 to 18), with the tests they are
// written in, and the class tables' start-up and shutdown.
//
// StartClassTables builds the planet, atmosphere and volcanism tables (one
// use count), the ring table (a second) and EarthlikeRules (a third); each
// is built at most once and StopClassTables frees the heap tables when the
// last user is gone. Call both on the start-up thread before any system is
// generated and after the last; in between the tables are read from any
// thread without locks. Consumers index rows with values the generator
// produced and are not checked.
#pragma once

#include <cstdint>

#include "galaxy/generatordata/class_band.h"

struct LifeTest {
  uint8_t enabled = 0;
  uint32_t mask = 0;  // bit 0 water-based life, bit 1 ammonia-based life
};

// An enabled byte, then one allowed byte per material (eMaterials order).
struct MaterialTest {
  uint8_t enabled = 0;
  uint8_t allowed[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
static_assert(sizeof(MaterialTest) == 14, "the dominant-gas block is 14 bytes");

struct PlanetClassInfo {
  const char* classificationKey = nullptr;
  const char* typeKey = nullptr;
  const char* name = nullptr;
  ClassBand gasFraction;
  ClassBand heliumFraction;
  ClassBand iceFraction;
  ClassBand rockFraction;
  ClassBand metalFraction;
  ClassBand temperature;
  LifeTest lifeTest;
  LifeTest lifeTest2;
  MaterialTest dominantMaterial;
  ClassBand pressure;
  uint8_t requiresEarthlike = 0;
};
using PlanetClassRow = PlanetClassInfo;

// The record named "Earthlike".
struct EarthlikeRulesRecord {
  const char* name = nullptr;
  uint32_t lifeMask = 0;
  int32_t oceanMaterial = 0;
  WideFloat oceanFactor;
  int32_t fillGas = 0;
  int32_t traceGas = 0;
  WideFloat minPartialPressure[13];
  WideFloat maxPartialPressure[13];
  WideFloat minSurfacePressure;
  WideFloat maxSurfacePressure;
  WideFloat coldLimit;
  WideFloat minTemperature;
  WideFloat maxTemperature;
};

inline constexpr uint32_t kPlanetClassCount = 19;

// The 19 rows, or null before start-up (or when the allocation failed).
extern PlanetClassInfo* PlanetClassTable;
// Zero until start-up fills it.
extern EarthlikeRulesRecord EarthlikeRules;

void StartClassTables();
void StopClassTables();

// The builders behind StartClassTables (exposed for tests).
void BuildEarthlikeRules();
// A pressure of n atmospheres in WideFloat arithmetic.
WideFloat Atmospheres(int32_t whole, int32_t exponent);
