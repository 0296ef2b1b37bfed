/*
 * Adapts the periodic table to ElementSource by copying a category's totals, or one element's
 * category and molar mass, into the caller's outputs.
 */
#include "galaxy/generatordata/periodic_table_composition.h"

#include "galaxy/generatordata/periodic_table.h"

void PeriodicTableElementSource::Group(uint32_t i, float* molarMass, float* abundancePercent) const {
  const ElementAggregate& aggregate = table_.Aggregate(i);
  *molarMass = aggregate.totalWeight;
  *abundancePercent = aggregate.summed;
}

bool PeriodicTableElementSource::Element(uint32_t k, uint32_t* group, float* molarMass) const {
  const PeriodicElement* element = table_.ElementByNumber(k);
  // For an unclaimed number both outputs keep their old values.
  if (element == nullptr) return false;
  *group = element->category;
  *molarMass = element->molarMass;
  return true;
}
