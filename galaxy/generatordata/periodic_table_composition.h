// PeriodicTableElementSource: the periodic table as the system composition
// reads it. Group i is the table's category aggregate i: its total weight is
// the category's mass-weighted molar mass and its summed property the
// category's abundance in per cent of the mass. Element k is the element of
// atomic number k, with its category as its group.
//
// A thin read-only view: valid while the table is, callable from any thread
// once the table is ready.
#pragma once

#include "galaxy/generator/system_composition.h"

class IPeriodicTable;

class PeriodicTableElementSource : public ElementSource {
 public:
  explicit PeriodicTableElementSource(const IPeriodicTable& table) : table_(table) {}

  void Group(uint32_t i, float* molarMass, float* abundancePercent) const override;
  bool Element(uint32_t k, uint32_t* group, float* molarMass) const override;

 private:
  const IPeriodicTable& table_;
};
