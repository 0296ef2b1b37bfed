// The mass of a sector star as the generator needs it, in WideFloat solar
// masses.
//
// The star value of a request is the 16-bit mass field (1/256 solar masses)
// times 16 as unsigned 20.12 fixed point; for a supermassive black hole
// (kind 42) the field holds the natural logarithm of the mass, and the
// fixed-point e^x keeps only the low 32 bits above about a million solar
// masses. The generator takes that mass from the logarithm in WideFloat
// instead, so a black hole of a billion solar masses keeps its mass.
//
// Pure function of the record; any thread.
#pragma once

#include "galaxy/generator/wide_float.h"

struct SectorStar;

// Kind 42 is the one star kind whose mass field is a logarithm.
inline constexpr uint32_t kSupermassiveBlackHoleKind = 42;

// Solar masses: FromFixed32_12(mass field x 16); for kind 42 e^ of that
// (Pow(EulerE, x)).
WideFloat StarMassInSolarMasses(const SectorStar& star);
