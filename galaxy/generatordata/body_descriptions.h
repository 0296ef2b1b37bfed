// Short descriptive texts of generated bodies and markets: the English
// description of a planet from its class record ("Rocky body with thin
// carbon dioxide atmosphere and major rocky magma volcanism"), the symbolic
// name of an atmosphere class, the market description of a station or a
// system (localisation tokens joined by English words) and the resource
// level key of a system.
//
// The planet texts read the class tables: call them between
// StartClassTables and StopClassTables, with class codes the generator
// produced (they are not checked). The market texts and the name getters
// need no tables. Every function only reads its inputs and may run on any
// thread; a missing piece gives the null string or is left out.
#pragma once

#include <cstdint>

#include "galaxy/generator/planet_class_record.h"
#include "src/core/text/string.h"

struct SystemMetaData;

// One market of a market source: its id and the primary and secondary
// economy codes.
struct MarketEntry {
  uint64_t marketId = 0;
  uint8_t primaryEconomy = 0;
  uint8_t secondaryEconomy = 0;
};

// What a station's market description is made from.
struct MarketSourceRecord {
  int32_t wealth = 0;
  uint64_t population = 0;
  uint32_t government = 0;
  uint8_t entryCount = 0;
  const MarketEntry* entries = nullptr;
};

// A population with every bit set: not known.
inline constexpr uint64_t kUnknownPopulation = ~uint64_t{0};

// "eAtmosphereClass_None" .. "eAtmosphereClass_MetallicVapour" for codes
// 0..20, "ERRORTYPE" for any other code.
oStringA AtmosphereClassName(uint32_t code);
// "IPeriodicTable", a new string on every call.
oStringA PeriodicTableInterfaceName();

// "hot " above 500 K, then "thin "/"thick " by thickness, the atmosphere
// class's word and " atmosphere"; null for the giants, for no atmosphere,
// and when neither a prefix nor a word was built.
oStringA DescribeAtmosphere(const PlanetClassRecord& planet);
// "Tidally locked ", the terraforming word, then the class's name.
oStringA DescribePlanetType(const PlanetClassRecord& planet);
// "minor "/"major ", the volcanism class's words and " volcanism"; null for
// the giants, for no volcanism, and when neither prefix nor words exist.
oStringA DescribeVolcanism(const PlanetClassRecord& planet);
// The type, then " with " the atmosphere, then " and " (or " with ") the
// volcanism.
oStringA DescribePlanet(const PlanetClassRecord& planet);

// The market description of the source's market `marketId`; null when the
// source is null or has no such market. An unknown population takes a third
// of the source's.
oStringA DescribeStationMarket(const MarketSourceRecord* source, const oStringA& owner, uint64_t population,
                               uint64_t marketId);
// The same description for a whole system: codes from the system's metadata
// record (all 0 when there is none), the wealth word only with a wealth
// record, the population as passed.
oStringA DescribeSystemMarket(const oStringA& owner, uint64_t population, const MarketSourceRecord* wealth,
                              const SystemMetaData* system);

// "GALAXY_MAP_INFO_PristineResources" .. "GALAXY_MAP_INFO_DepletedResources"
// by the record's resource level.
const char* ResourceLevelKey(const SystemMetaData& record);
