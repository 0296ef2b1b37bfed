#include "galaxy/generator/star_mass.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/model/sector_star.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace star_mass_test {

using namespace wide_float_checks;

SectorStar Star(uint16_t mass, uint32_t kind) {
  SectorStar star{};
  star.mass = mass;
  star.classFlags = static_cast<uint16_t>(kind);
  return star;
}

TEST(StarMassTest, MassFieldCountsSolarMassesIn256ths) {
  EXPECT_TRUE(SameBits(StarMassInSolarMasses(Star(256, 5)), WideFloatOne));
  EXPECT_TRUE(SameBits(StarMassInSolarMasses(Star(26, 12)), WideFloat::FromFixed32_12(26u << 4, 0)));
  EXPECT_TRUE(Near(StarMassInSolarMasses(Star(3584, 40)), 14.0, 1e-7));
  EXPECT_TRUE(StarMassInSolarMasses(Star(0, 5)).IsZero());
}

TEST(StarMassTest, SupermassiveBlackHoleMassIsTheExponentialOfItsField) {
  // ln M in 8.8: a thousand, a million, four million (the fixed-point e^x
  // wraps from about a million), a billion solar masses.
  for (const double solarMasses : {1e3, 1e6, 4.3e6, 1e9}) {
    const uint16_t field = static_cast<uint16_t>(std::lround(std::log(solarMasses) * 256.0));
    const double expected = std::exp(field / 256.0);
    EXPECT_TRUE(Near(StarMassInSolarMasses(Star(field, kSupermassiveBlackHoleKind)), expected, 2e-5)) << solarMasses;
  }
  // Other kinds read the same field as a mass.
  EXPECT_TRUE(Near(StarMassInSolarMasses(Star(5305, 41)), 5305 / 256.0, 1e-7));
}

}  // namespace star_mass_test
