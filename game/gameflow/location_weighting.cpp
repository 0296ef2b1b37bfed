/*
 * Computes how well table entries suit a location and collects the ones worth choosing from. For
 * each entry the text conditions run first and can end the test with 0; after that each numeric
 * criterion yields a factor from 0 to 1 that multiplies the base weight. Property names are
 * matched without regard to case, and a condition or criterion naming an unknown property is
 * skipped rather than failing the entry.
 */
#include "game/gameflow/location_weighting.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace {

const oStringA* TextProperty(const LocationProperties& p, const char* name) {
  if (name == nullptr) return nullptr;
  if (strcasecmp(name, "government") == 0) return &p.government;
  if (strcasecmp(name, "faction") == 0) return &p.faction;
  if (strcasecmp(name, "controllingfactiontype") == 0) return &p.controllingfactiontype;
  if (strcasecmp(name, "controllingfactionstate") == 0) return &p.controllingfactionstate;
  if (strcasecmp(name, "playerwanted") == 0) return &p.playerwanted;
  if (strcasecmp(name, "evententrytype") == 0) return &p.evententrytype;
  return nullptr;
}

// The index of a numeric property (0-5), or -1.
int NumericIndex(const char* name) {
  // The order must match the value array in NumericValue, since the index found here is used
  // there.
  static const char* const kNames[] = {"security", "development",     "stateofliving",
                                       "wealth",   "playershippower", "playercargovalueprop"};
  if (name == nullptr) return -1;
  for (int i = 0; i < 6; ++i) {
    if (strcasecmp(name, kNames[i]) == 0) return i;
  }
  return -1;
}

float NumericValue(const LocationProperties& p, int index) {
  // The index is not checked here; the caller has already dropped -1.
  const float values[] = {p.security, p.development,     p.stateofliving,
                          p.wealth,   p.playershippower, p.playercargovalueprop};
  return values[index];
}

}  // namespace

float LocationEntryWeight(const WeightedLocationEntry& entry, const LocationProperties& properties) {
  for (uint32_t i = 0; entry.conditions != nullptr && i < entry.conditionCount; ++i) {
    const LocationTextCondition& condition = entry.conditions[i];
    const oStringA* text = TextProperty(properties, condition.property);
    if (text == nullptr) continue;
    // A null value compares as empty text, so with mode 0 it accepts only a property that is
    // empty.
    const bool equal = strcasecmp(text->Text(), condition.value != nullptr ? condition.value : "") == 0;
    if (condition.mode == 0 && !equal) return 0.0f;
    if (condition.mode == 1 && equal) return 0.0f;
    if (condition.mode > 1) return 0.0f;
  }
  // One factor per property, not per criterion: a second criterion on the same property replaces
  // the first one's factor.
  float factors[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (uint32_t i = 0; entry.criteria != nullptr && i < entry.criterionCount; ++i) {
    const LocationNumericCriterion& criterion = entry.criteria[i];
    const int index = NumericIndex(criterion.property);
    if (index < 0) continue;
    // With centre 50, inner 10 and outer 30, a value of 75 is 25 from the centre, so away is 15,
    // span 20, t 0.75 and the factor 0.25. Inside the inner distance away is negative and clamps
    // to a factor of 1.
    const float away = std::fabs(NumericValue(properties, index) - criterion.centre) - criterion.inner;
    const float span = criterion.outer - criterion.inner;
    // A span that is not positive would divide by zero: a step at inner.
    const float t = span > 0.0f ? std::clamp(away / span, 0.0f, 1.0f) : (away > 0.0f ? 1.0f : 0.0f);
    factors[index] = 1.0f - t;
  }
  float weight = entry.baseWeight;
  for (float factor : factors) weight *= factor;
  return weight;
}

void CollectLocationCandidates(const WeightedLocationTable& table, const LocationProperties& properties,
                               std::vector<WeightedCandidate>* out) {
  if (out == nullptr) return;
  for (const auto* node = table.First(); node != nullptr; node = table.Next(node)) {
    const WeightedLocationEntry* entry = node->value;
    if (entry == nullptr) continue;
    float weight = LocationEntryWeight(*entry, properties);
    const oSymbol name(oStringA(entry->name != nullptr ? entry->name : ""));
    // The bonus is added after the factors and so is not scaled by them; a negative one can push
    // an entry out of the list.
    if (const auto* bonus = properties.bonuses.Find(name)) weight += bonus->value;
    // Candidates are appended without clearing the list, and each keeps a pointer to its entry, so
    // the entries must outlive the list.
    if (weight > 0.0f) out->push_back(WeightedCandidate{entry, weight, node->key});
  }
}
