// The generation constants of the four mass types and the material make-up
// of a star system: how its mass divides among the twelve element groups of
// the periodic table, among the mass types Gas, Ice, Rock and Metal, and
// among the elements that the groups are made of.
//
// The composition depends on the star's value B and on ten small scatters
// drawn from the generation state's random generator; they are the first
// draws of a system's generation, so one SystemAddress always gives one
// composition. Everything is WideFloat arithmetic in the written order.
//
// Called by the generation state on its job thread; the element source is a
// read-only table. Nothing here keeps state between calls.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "src/core/containers/array.h"

inline constexpr uint32_t kElementGroupCount = 12;
// The most element records a composition can list (its counter is 8 bits).
inline constexpr uint32_t kMaxCompounds = 255;

// The periodic table as the composition reads it. A source that breaks the
// limits below is not trusted: groups are 0..11, element numbers 1..255.
class ElementSource {
 public:
  virtual ~ElementSource() = default;
  // Element group i (0..11): its mean molar mass (g/mol) and its abundance
  // in per cent of the mass.
  virtual void Group(uint32_t i, float* molarMass, float* abundancePercent) const = 0;
  // Element k (1, 2, ...): its group and molar mass; false when no element
  // has that number.
  virtual bool Element(uint32_t k, uint32_t* group, float* molarMass) const = 0;
};

// One element's share of the system's mass in each mass type (36 bytes as
// stored: the index byte, three bytes not set, four WideFloats).
struct CompoundShare {
  uint8_t compound = 0;
  MassTypeComposition share;
};
static_assert(sizeof(CompoundShare) == 36, "index word and four WideFloats");

// Condensation temperature (K) and bulk density (kg/m^3) of each mass type.
struct GenerationConstants {
  WideFloat condensationTemperature[eMassTypes_Count];
  WideFloat massTypeDensity[eMassTypes_Count];
};

// Gas 30, Ice 170, Rock 2505, Metal 2862 K; densities 100, 1000, 2600,
// 7874 kg/m^3.
void SetGenerationConstants(GenerationConstants* constants);

struct SystemComposition {
  // Fraction of the system's mass in each element group; they sum to 1.
  WideFloat elementFraction[kElementGroupCount];
  // Fraction of the system's mass in each mass type.
  MassTypeComposition massTypeFraction;
  // One record per element that has a share, in element-number order.
  oArray<CompoundShare> compounds;
};

// The share of each group's mass that belongs to each mass type: [type][group].
const WideFloat (&MassTypeShare())[eMassTypes_Count][kElementGroupCount];

// The composition for star value B from the ten scatter draws (in draw
// order; each is one 32-bit number of the generator, taken as
// RandomBetween(-1/100, 1/100)). Elements whose group is outside 0..11 or
// whose group has no molar mass are skipped, and the element walk stops at
// the first number no element claims, or after 255.
void ComputeCompositionFromDraws(const ElementSource& source, const WideFloat& b, const uint32_t draws[10],
                                 SystemComposition* out);

// The same, taking the ten draws from the source of random numbers (anything
// with uint32_t Next(); the generation state passes its MersenneTwister).
template <class Random>
void ComputeComposition(const ElementSource& source, const WideFloat& b, Random& random, SystemComposition* out) {
  uint32_t draws[10];
  for (uint32_t& d : draws) d = random.Next();
  ComputeCompositionFromDraws(source, b, draws, out);
}
