// The atmosphere, volcanism and ring class tables (21, 15 and 4 rows), the
// material keys and the cloud type names. Built by StartClassTables with the
// planet table (planet_class_table.h), read-only afterwards from any thread.
// Row getters take indices the generator produced and do not check them;
// the key and name getters answer "Error" and "ERR" for any other index.
#pragma once

#include <cstdint>

#include "galaxy/generatordata/planet_class_table.h"
#include "src/core/text/string.h"

struct PlanetClassTest {
  uint8_t enabled = 0;
  uint8_t allowed[19] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
static_assert(sizeof(PlanetClassTest) == 20, "the planet-class block is 20 bytes");

struct AtmosphereClassInfo {
  const char* key = nullptr;
  const char* word = nullptr;
  PlanetClassTest planetClassTest;
  MaterialTest dominantMaterial;
  MaterialTest secondMaterial;
  ClassBand secondShare;
};
using AtmosphereClassRow = AtmosphereClassInfo;

struct KindTest {
  uint8_t enabled = 0;
  uint8_t allowed[3] = {1, 1, 1};  // 0, 1 magma, 2 geysers
};

struct VolcanismClassInfo {
  const char* key = nullptr;
  const char* words = nullptr;
  MaterialTest materialTest;
  KindTest kindTest;
};
using VolcanismClassRow = VolcanismClassInfo;

struct RingClassInfo {
  const char* key = nullptr;
  ClassBand iceFraction;
  ClassBand rockFraction;
  ClassBand metalFraction;
  ClassBand draw;
  WideFloat density;  // kg/m^3, the reference surface density

  void Clear() { *this = RingClassInfo(); }
};
using RingClassRow = RingClassInfo;

inline constexpr uint32_t kAtmosphereClassCount = 21;
inline constexpr uint32_t kVolcanismClassCount = 15;
inline constexpr uint32_t kRingClassCount = 4;

extern AtmosphereClassInfo* AtmosphereClassTable;
extern VolcanismClassInfo* VolcanismClassTable;
extern RingClassInfo RingClassTable[kRingClassCount];

oStringA GetMaterialKey(int32_t index);
oStringA GetCloudTypeName(int32_t index);
const AtmosphereClassInfo* GetAtmosphereClassInfo(uint32_t index);
const VolcanismClassInfo* GetVolcanismClassInfo(uint32_t index);
const char* GetRingClassName(uint32_t index);
