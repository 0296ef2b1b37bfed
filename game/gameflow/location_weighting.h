// Location property weighting: the weight of one candidate of a table
// (events, encounters) for the place and state the player is in. Text
// conditions on the location's government, faction, faction type and state,
// the player's wanted state and the kind of event asked for exclude an
// entry; numeric criteria on security, development, state of living,
// wealth, the player ship's power and the cargo value scale its base weight
// down linearly from 1 within `inner` of the preferred centre to 0 at
// `outer`. CollectCandidates lists the entries whose weight (plus a bonus
// per entry name) is positive.
//
// Pure functions over the caller's records; any thread (CollectCandidates
// interns names in the global symbol table). A criterion whose outer
// distance is not beyond its inner one is a step: 1 within inner, else 0.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"
#include "src/core/text/symbol.h"

struct LocationNumericCriterion {
  const char* property;
  float centre;
  float inner;
  float outer;
};

struct LocationTextCondition {
  const char* property;
  const char* value;
  uint32_t mode;  // 0 equal, 1 differ
};

struct WeightedLocationEntry {
  const char* name;
  float baseWeight;
  const LocationNumericCriterion* criteria;
  uint32_t criterionCount;
  const LocationTextCondition* conditions;
  uint32_t conditionCount;
};

struct SymbolKeyTraits {
  static uint32_t Hash(const oSymbol& key) { return HashUInt32(key.Handle()); }
  static bool Equal(const oSymbol& a, const oSymbol& b) { return a == b; }
};

struct LocationProperties {
  float security = 0.0f;
  float development = 0.0f;
  float stateofliving = 0.0f;
  float wealth = 0.0f;
  float playershippower = 0.0f;
  float playercargovalueprop = 0.0f;
  oStringA government;
  oStringA faction;
  oStringA controllingfactiontype;
  oStringA controllingfactionstate;
  oStringA playerwanted;
  oStringA evententrytype;
  oHashMap<oSymbol, float, SymbolKeyTraits> bonuses;
};

struct WeightedCandidate {
  const WeightedLocationEntry* entry;
  float weight;
  oStringA key;
};

using WeightedLocationTable = oHashMap<oStringA, const WeightedLocationEntry*>;

float LocationEntryWeight(const WeightedLocationEntry& entry, const LocationProperties& properties);
void CollectLocationCandidates(const WeightedLocationTable& table, const LocationProperties& properties,
                               std::vector<WeightedCandidate>* out);
