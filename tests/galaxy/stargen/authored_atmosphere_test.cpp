/*
 * Checks how an authored body's atmosphere prescription is turned into gas and surface amounts.
 * Each test fills the material table of one shared kind of planet context, calls the realisation
 * or one of its steps, then looks at the table and at the running gas total, which the caller
 * passes by reference and which must keep matching the table. Random draws are replaced by a
 * recorder that answers midpoints, so results are repeatable and the ranges asked for can be
 * checked. Rows of the global class table are patched for single tests, and the tables must be
 * started before any test runs.
 */
#include "galaxy/stargen/authored_atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/surface_equilibrium.h"
#include "galaxy/generatordata/uniform_draws.h"
#include "galaxy/stargen/authored_records.h"

namespace authored_atmosphere_test {

using W = WideFloat;

// The mantissa counts in units of 2^-24 and the exponent is decimal: a mantissa of 0x800000 with
// exponent 1 gives 0.5 * 10 = 5. Used for tolerant comparisons and bounds; exact ones go through
// Same.
double D(const W& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }
// Compares the stored fields, with no tolerance, so a result must have taken the same rounding
// steps to match.
bool Same(const W& a, const W& b) { return a.mantissa == b.mantissa && a.exponent == b.exponent; }

// Answers the middle of each range and keeps the ranges asked for.
class RecordingDraws final : public UniformDraws {
 public:
  // The range is recorded before answering, so a test can check both the number of draws and their
  // bounds. The range 0.02 to 0.1 answers 0.02 + 0.08 / 2 = 0.06.
  W Between(const W& lo, const W& hi) override {
    asked.push_back({lo, hi});
    return W::Add(lo, W::Divide(W::Subtract(hi, lo), W::FromInt(2)));
  }
  struct Range {
    W lo, hi;
  };
  std::vector<Range> asked;
};

// An Earth-sized rocky planet (0.7 rock, 0.3 metal of an Earth mass).
class AuthoredAtmosphereTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }

  static MassTypeComposition EarthComposition() {
    MassTypeComposition c{};
    c[2] = W::Multiply(W::FromRatio<0>(7, 10), EarthMass);
    c[3] = W::Multiply(W::FromRatio<0>(3, 10), EarthMass);
    return c;
  }

  // Equilibrium and surface temperature both start at 288 K; a test that needs a hot or frozen
  // planet overwrites the equilibrium temperature before it calls the code under test.
  AuthoredAtmosphereTest() : ctx(EarthComposition(), EarthRadius, &geology) {
    ctx.atmosphere.equilibriumTemperature = W::FromInt(288);
    ctx.atmosphere.surfaceTemperature = W::FromInt(288);
    ctx.atmosphere.state = 0;
  }

  // Overwrites the material's entry rather than adding to it, and keeps total = gas + surface. A
  // gas total taken earlier is stale afterwards, so tests call GasSum again.
  void Gas(int32_t material, double amount, double surface = 0.0) {
    MaterialAmounts& m = ctx.atmosphere.materials[material];
    m.gas = W::FromDouble(amount);
    m.surface = W::FromDouble(surface);
    m.total = W::Add(m.gas, m.surface);
  }
  // Surface amounts are left out: pressure is computed from the gas alone, and this is the value
  // the realisation must leave in its total argument.
  W GasSum() const {
    W total = WideFloatZero;
    for (const MaterialAmounts& m : ctx.atmosphere.materials) total += m.gas;
    return total;
  }
  // Bytewise on purpose: "unchanged" here means that not even a last mantissa digit moved. The
  // array parameter is really a pointer, hence the explicit count of 13.
  bool SameAmounts(const MaterialAmounts before[13]) const {
    return std::memcmp(before, ctx.atmosphere.materials, sizeof(MaterialAmounts) * 13) == 0;
  }
  // The body keeps only the pointer to the block, so the block must outlive the call that reads
  // the body.
  AuthoredBody Prescription(uint8_t atmosphereClass, uint8_t thickness, const AuthoredAtmosphere* block = nullptr) {
    AuthoredBody body{};
    body.type = kAuthoredPlanet;
    body.atmosphereClass = atmosphereClass;
    body.atmosphereThickness = thickness;
    body.atmosphere = block;
    return body;
  }

  // Must stay declared before ctx: members are initialised in declaration order, and the
  // constructor hands this one's address to ctx.
  GeologyState geology{};
  BodyContext ctx;
  RecordingDraws draws;
};

TEST_F(AuthoredAtmosphereTest, ClassNoneEmptiesTheAtmosphere) {
  Gas(eMaterials_Nitrogen, 0.8);
  Gas(eMaterials_Water, 0.01, 270.0);
  W total = GasSum();
  // Class 0 wins without any thickness being prescribed. The surface water must go as well as the
  // gases, and total is zeroed through the reference.
  EXPECT_FALSE(RealiseAuthoredAtmosphere(ctx, Prescription(0, 4), draws, EarthRadius, total));
  EXPECT_TRUE(total.IsZero());
  for (const MaterialAmounts& m : ctx.atmosphere.materials) {
    EXPECT_TRUE(m.gas.IsZero() && m.surface.IsZero() && m.total.IsZero());
  }
}

// Thickness-only prescriptions: what changes and what stays.
TEST_F(AuthoredAtmosphereTest, ThicknessOnly) {
  // Not prescribed: nothing changes.
  Gas(eMaterials_Nitrogen, 0.8);
  MaterialAmounts before[13];
  std::memcpy(before, ctx.atmosphere.materials, sizeof before);
  W total = GasSum();
  // Class 21 and thickness 4 are the values that prescribe nothing; other tests pass 4 to leave
  // the pressure alone while they exercise the class.
  EXPECT_FALSE(RealiseAuthoredAtmosphere(ctx, Prescription(21, 4), draws, EarthRadius, total));
  EXPECT_TRUE(SameAmounts(before));

  // Exactly 5e5 Pa with thickness 2 (Normal: 1e4 to 5e5 Pa) lies in range.
  const W bound = W::FromInt(5, 5);
  // Converting a pressure to an amount and back can round to a neighbouring value. The loop
  // therefore tries mantissas up to 4000 steps either side until one converts back to exactly 5e5
  // Pa; otherwise the check of the inclusive bound would test a value beside it.
  W amount = AmountForPressure(bound, ctx.gravityEarth, ctx.radiusEarth);
  bool found = false;
  for (int32_t step = -4000; step <= 4000 && !found; ++step) {
    const W a = W::FromMantissa(amount.mantissa + step, amount.exponent);
    if (Same(PressureForAmount(a, ctx.gravityEarth, ctx.radiusEarth), bound)) {
      amount = a;
      found = true;
    }
  }
  ASSERT_TRUE(found) << "an amount whose pressure is exactly 5e5 Pa";
  ctx.atmosphere.materials[eMaterials_Nitrogen] = {amount, WideFloatZero, amount};
  std::memcpy(before, ctx.atmosphere.materials, sizeof before);
  total = amount;
  EXPECT_FALSE(RealiseThickness(ctx, 2, total));
  EXPECT_TRUE(SameAmounts(before));

  // A thin nitrogen atmosphere prescribed Thick is scaled up into its range.
  Gas(eMaterials_Nitrogen, 0.01);
  total = GasSum();
  EXPECT_FALSE(RealiseAuthoredAtmosphere(ctx, Prescription(21, 3), draws, EarthRadius, total));
  EXPECT_GE(D(PressureForAmount(total, ctx.gravityEarth, ctx.radiusEarth)), 5e5);
  // The amount must grow from 0.01 to above 1.0, more than a hundredfold, to reach the 5e5 Pa
  // where Thick begins.
  EXPECT_GT(D(ctx.atmosphere.materials[eMaterials_Nitrogen].gas), 1.0);

  // Every gas also lies on the surface: no pass can move the pressure, and
  // the realisation ends at once.
  for (MaterialAmounts& m : ctx.atmosphere.materials) m = MaterialAmounts{};
  Gas(eMaterials_Water, 1.0, 5.0);
  std::memcpy(before, ctx.atmosphere.materials, sizeof before);
  total = GasSum();
  EXPECT_FALSE(RealiseThickness(ctx, 1, total));
  EXPECT_TRUE(SameAmounts(before));
  // The recorder lives for the whole test, so this covers every call above: fitting a thickness to
  // existing gas uses no random draw.
  EXPECT_TRUE(draws.asked.empty());
}

TEST_F(AuthoredAtmosphereTest, ExplicitBlockIsTakenAsItIs) {
  AuthoredAtmosphere block{};
  block.surfaceTemperature = 288.0f;
  block.amounts[eMaterials_Nitrogen][0] = 0.78f;
  block.amounts[eMaterials_Oxygen][0] = 0.21f;
  block.amounts[eMaterials_Water][0] = 0.01f;
  block.amounts[eMaterials_Water][1] = 270.0f;
  block.lifeFlags = 1;
  struct Case {
    uint8_t terraformed;
    uint32_t state;
    uint8_t earthlike;
  } cases[] = {{0, 0, 1}, {1, 3, 0}};
  // The same block runs twice and only the terraformed flag differs: unset gives state 0 and
  // earthlike 1, set gives state 3 and earthlike 0.
  for (const Case& c : cases) {
    block.terraformed = c.terraformed;
    // Put back in each round, since the previous one cleared it; without it the check that old
    // amounts are replaced would prove nothing the second time.
    Gas(eMaterials_CarbonDioxide, 5.0);
    W total = GasSum();
    // True is returned here, while the prescriptions without a block in these tests return false.
    // The pressure checked below follows from the block's amounts, not from thickness 2.
    EXPECT_TRUE(RealiseAuthoredAtmosphere(ctx, Prescription(6, 2, &block), draws, EarthRadius, total));
    const BodyAtmosphere& a = ctx.atmosphere;
    EXPECT_EQ(a.state, c.state);
    EXPECT_EQ(a.earthlike, c.earthlike) << "terraformed " << int(c.terraformed);
    EXPECT_EQ(a.liquidFlags, 1u);
    EXPECT_TRUE(Same(a.surfaceTemperature, W::FromFloat(288.0f, 0)));
    EXPECT_TRUE(a.materials[eMaterials_CarbonDioxide].total.IsZero()) << "the block replaces every amount";
    // The first number of a block entry is the gas and the second the surface amount, so water's
    // total is 0.01 + 270.
    EXPECT_TRUE(Same(a.materials[eMaterials_Water].total, W::Add(W::FromFloat(0.01f, 0), W::FromFloat(270.0f, 0))));
    // 0.78 + 0.21 + 0.01 = 1.0; the 270 of surface water must not enter the total.
    EXPECT_NEAR(D(total), 1.0, 1e-6) << "the gas amounts only";
    EXPECT_TRUE(Same(a.surfacePressure, PressureForAmount(total, ctx.gravityEarth, ctx.radiusEarth)));
  }
}

TEST_F(AuthoredAtmosphereTest, FailedRuleSetsRestoreTheAmounts) {
  // Far too hot for either rule set.
  ctx.atmosphere.equilibriumTemperature = W::FromInt(700);
  // Classes 1 and 2 are realised through rule sets instead of steering. A failed attempt may not
  // leave a half-changed table behind, hence the bytewise comparison.
  for (uint8_t c : {1, 2}) {
    for (MaterialAmounts& m : ctx.atmosphere.materials) m = MaterialAmounts{};
    Gas(eMaterials_CarbonDioxide, 50.0);
    MaterialAmounts before[13];
    std::memcpy(before, ctx.atmosphere.materials, sizeof before);
    W total = GasSum();
    EXPECT_FALSE(RealiseAuthoredAtmosphere(ctx, Prescription(c, 4), draws, EarthRadius, total)) << int(c);
    EXPECT_TRUE(SameAmounts(before)) << int(c);
  }
  const AtmosphereRules ammonia = AmmoniaOxygenRules();
  EXPECT_STREQ(ammonia.name, "AmmoniaWorld");
  EXPECT_EQ(ammonia.lifeMask, 2u);
  EXPECT_EQ(ammonia.oceanMaterial, eMaterials_Ammonia);
}

// A class row patched for one test and put back afterwards.
class PatchedRow {
 public:
  // The row is saved in the initialiser list, before the body changes it. The table is global, so
  // an unrestored patch would leak into later tests.
  PatchedRow(uint32_t index, int32_t dominant, int32_t second, double share = 0.0)
      : index_(index), saved_(AtmosphereClassTable[index]) {
    AtmosphereClassRow& row = AtmosphereClassTable[index];
    Set(row.dominantMaterial, dominant);
    Set(row.secondMaterial, second);
    row.secondShare = ClassBand(W::FromDouble(share), W::FromDouble(share), W::FromInt(1), false);
  }
  // Being a destructor, this also runs when a failed ASSERT returns early from the test.
  ~PatchedRow() { AtmosphereClassTable[index_] = saved_; }
  const AtmosphereClassRow& Row() const { return AtmosphereClassTable[index_]; }

  // -1: block disabled; 13: enabled without a material.
  static void Set(MaterialTest& block, int32_t material) {
    block.enabled = material >= 0 ? 1 : 0;
    for (int32_t i = 0; i < 13; ++i) block.allowed[i] = i == material ? 1 : 0;
  }

 private:
  uint32_t index_;
  AtmosphereClassRow saved_;
};

TEST_F(AuthoredAtmosphereTest, SteeringGasesOfARow) {
  // Without a dominant gas, an enabled second block leads to a fallback main gas chosen by
  // temperature: nitrogen from 65 K up, neon below. If the second gas already is that choice,
  // another is taken: nitrogen at 65 K gives neon, neon at 50 K gives helium. An output of 13
  // means no gas.
  struct Case {
    int32_t dominant, second;  // -1 disabled, 13 enabled without a material
    double equilibrium;
    int32_t main, secondOut;
  } cases[] = {
      {eMaterials_CarbonDioxide, -1, 288, eMaterials_CarbonDioxide, 13},
      {eMaterials_Methane, eMaterials_Nitrogen, 100, eMaterials_Methane, eMaterials_Nitrogen},
      {-1, eMaterials_Argon, 50, eMaterials_Neon, eMaterials_Argon},
      {-1, eMaterials_Neon, 50, eMaterials_Helium, eMaterials_Neon},
      {-1, eMaterials_Nitrogen, 64.9, eMaterials_Neon, eMaterials_Nitrogen},
      {-1, eMaterials_Argon, 65, eMaterials_Nitrogen, eMaterials_Argon},
      {-1, eMaterials_Nitrogen, 65, eMaterials_Neon, eMaterials_Nitrogen},
      {13, 13, 100, eMaterials_Nitrogen, 13},  // enabled empty second block: the fallback
      {-1, -1, 100, 13, 13},                   // nothing to steer to
  };
  for (const Case& c : cases) {
    PatchedRow row(10, c.dominant, c.second, 0.2);
    const SteeringGases g = SteeringGasesOf(row.Row(), W::FromDouble(c.equilibrium));
    EXPECT_EQ(g.main, c.main) << c.dominant << "/" << c.second << " at " << c.equilibrium;
    EXPECT_EQ(g.second, c.secondOut) << c.dominant << "/" << c.second << " at " << c.equilibrium;
    EXPECT_NEAR(D(g.share), g.second != 13 ? 0.2 : 0.0, 1e-6);
  }
}

// Seeding an empty atmosphere: one draw between the amounts of the range's
// lower pressure and its upper bound, then the second gas's share.
TEST_F(AuthoredAtmosphereTest, SeedingAnEmptyAtmosphere) {
  const W mass = W::SumOfFour(ctx.composition.mass);
  auto amount = [&](const W& p) { return AmountForPressure(p, ctx.gravityEarth, ctx.radiusEarth); };
  W thickLo, thickHi, thickUp, normalLo, normalHi, normalUp;
  ThicknessPressureRange(3, mass, &thickLo, &thickHi, &thickUp);
  ThicknessPressureRange(2, mass, &normalLo, &normalHi, &normalUp);
  // Thickness 0 and 4 set no range of their own for seeding: the draw then runs from 100 Pa up to
  // the upper bound of Thick. Thickness 2 uses its own bounds.
  struct Case {
    int32_t thickness;
    int32_t second;
    W lo, up;
  } cases[] = {
      {0, eMaterials_Argon, amount(W::FromInt(100)), amount(thickUp)},
      {4, eMaterials_Argon, amount(W::FromInt(100)), amount(thickUp)},
      {2, eMaterials_Argon, amount(normalLo), amount(normalUp)},
      {2, -1, amount(normalLo), amount(normalUp)},
  };
  for (const Case& c : cases) {
    for (MaterialAmounts& m : ctx.atmosphere.materials) m = MaterialAmounts{};
    draws.asked.clear();
    PatchedRow row(12, eMaterials_Nitrogen, c.second, 0.02);
    W total = WideFloatZero;
    EXPECT_FALSE(SteerAtmosphereClass(ctx, 12, c.thickness, draws, total));
    // Must be an ASSERT, because the entries are indexed just below. A row without a second gas
    // makes one draw only.
    ASSERT_EQ(draws.asked.size(), c.second >= 0 ? 2u : 1u) << c.thickness;
    EXPECT_TRUE(Same(draws.asked[0].lo, c.lo)) << c.thickness;
    EXPECT_TRUE(Same(draws.asked[0].hi, c.up)) << c.thickness;
    if (c.second >= 0) {
      EXPECT_NEAR(D(draws.asked[1].lo), 0.02, 1e-6);
      EXPECT_NEAR(D(draws.asked[1].hi), 0.1, 1e-6);
    }
    // Nitrogen at 288 K stays gas: the steering keeps it first.
    const MaterialAmounts* m = ctx.atmosphere.materials;
    EXPECT_GT(D(m[eMaterials_Nitrogen].gas), 0.0) << c.thickness;
    if (c.second >= 0) {
      EXPECT_GT(D(m[eMaterials_Nitrogen].gas), D(m[eMaterials_Argon].gas));
    }
    EXPECT_TRUE(Same(total, GasSum()));
  }
}

TEST_F(AuthoredAtmosphereTest, GivingUpRestoresTheAmounts) {
  // No dominant gas: give up at once, even on an empty atmosphere (no draw).
  {
    // An empty table would normally be seeded with a draw, so the empty record shows that the
    // missing main gas is noticed first.
    PatchedRow row(12, -1, -1);
    W total = WideFloatZero;
    EXPECT_FALSE(SteerAtmosphereClass(ctx, 12, 2, draws, total));
    EXPECT_TRUE(draws.asked.empty());
    EXPECT_TRUE(total.IsZero());
  }
  // Water on a 30 K planet freezes after every addition: after five
  // additions the steering gives up and the helium atmosphere is back.
  ctx.atmosphere.equilibriumTemperature = W::FromInt(30);
  Gas(eMaterials_Helium, 1.0);
  MaterialAmounts before[13];
  std::memcpy(before, ctx.atmosphere.materials, sizeof before);
  PatchedRow row(5, eMaterials_Water, -1);
  W total = GasSum();
  EXPECT_FALSE(SteerAtmosphereClass(ctx, 5, 4, draws, total));
  EXPECT_TRUE(SameAmounts(before));
  EXPECT_TRUE(Same(total, GasSum()));
  // The helium was already there, so no seeding took place and the additions themselves draw
  // nothing.
  EXPECT_TRUE(draws.asked.empty());
}

// Equal gas fractions: the earlier material counts as first.
TEST_F(AuthoredAtmosphereTest, TiesGoToTheEarlierMaterial) {
  // Both gases hold 0.5. Oxygen comes earlier, so it already counts as first and nothing changes;
  // nitrogen counts as second and must be increased until it really leads.
  struct Case {
    int32_t main;
    bool promoted;
  } cases[] = {{eMaterials_Oxygen, false}, {eMaterials_Nitrogen, true}};
  for (const Case& c : cases) {
    for (MaterialAmounts& m : ctx.atmosphere.materials) m = MaterialAmounts{};
    Gas(eMaterials_Oxygen, 0.5);
    Gas(eMaterials_Nitrogen, 0.5);
    PatchedRow row(8, c.main, -1);
    W total = GasSum();
    EXPECT_FALSE(SteerAtmosphereClass(ctx, 8, 4, draws, total));
    const MaterialAmounts* m = ctx.atmosphere.materials;
    if (c.promoted) {
      EXPECT_GT(D(m[eMaterials_Nitrogen].gas), D(m[eMaterials_Oxygen].gas));
    } else {
      EXPECT_TRUE(Same(m[eMaterials_Nitrogen].gas, m[eMaterials_Oxygen].gas));
    }
  }
}

// A carbon dioxide atmosphere steered to nitrogen with argon second at a
// share of at least 0.1: both end in their places.
TEST_F(AuthoredAtmosphereTest, SteeringReachesTheClass) {
  Gas(eMaterials_CarbonDioxide, 0.9);
  Gas(eMaterials_Nitrogen, 0.05);
  Gas(eMaterials_Argon, 0.001);
  // Argon starts at 0.001 of 0.951, about 0.1 percent, and must end at 10 percent or more, while
  // nitrogen has to overtake a carbon dioxide amount 18 times its own.
  PatchedRow row(8, eMaterials_Nitrogen, eMaterials_Argon, 0.1);
  W total = GasSum();
  EXPECT_FALSE(SteerAtmosphereClass(ctx, 8, 2, draws, total));
  const MaterialAmounts* m = ctx.atmosphere.materials;
  const double n = D(m[eMaterials_Nitrogen].gas), ar = D(m[eMaterials_Argon].gas),
               co2 = D(m[eMaterials_CarbonDioxide].gas);
  EXPECT_GT(n, ar);
  EXPECT_GT(ar, co2);
  EXPECT_GE(ar / D(total), 0.1 * 0.999);
  EXPECT_TRUE(Same(total, GasSum()));
  const double p = D(PressureForAmount(total, ctx.gravityEarth, ctx.radiusEarth));
  // Steering the mixture must also leave the pressure inside the range of thickness 2; the 0.1
  // percent margins allow for rounding at the bounds.
  EXPECT_GE(p, 1e4 * 0.999);
  EXPECT_LE(p, 5e5 * 1.001);
}

}  // namespace authored_atmosphere_test
