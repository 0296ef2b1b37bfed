/*
 * Reads the mass field as fixed point, 256 becoming 4096/4096 = 1.0, and exponentiates it for
 * supermassive black holes.
 */
#include "galaxy/generator/star_mass.h"

#include "galaxy/generator/constants.h"
#include "galaxy/model/sector_star.h"

WideFloat StarMassInSolarMasses(const SectorStar& star) {
  const WideFloat x = WideFloat::FromFixed32_12(uint32_t{star.mass} << 4, 0);
  if (star.Kind() == kSupermassiveBlackHoleKind) return WideFloat::Pow(EulerE, x);
  return x;
}
