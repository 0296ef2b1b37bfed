/*
 * Completes hand-built planets and checks the class, the derived figures and the authoring
 * diagnostic that result. CompleteBody fills a separate PlanetCompletion, while the planet's own
 * Complete evolves the spin first and keeps the result on the planet; both return true when the
 * planet is to be given up. Most checks compare two Systems built alike, so they depend on the
 * fixed seed and on both sides making the same random draws. Authored records are attached to the
 * planet by pointer before the completion runs.
 */
#include "galaxy/stargen/planet_completion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/spin_evolution.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/generator_pools.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/serialisation/random.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace planet_completion_test {

// A sun with one planet of `earths` Earth masses (fractions gas, ice, rock,
// metal) at `au` AU.
struct System {
  SystemGenerator gen{nullptr, SystemRequestRef(), nullptr, 2, 0, 0};
  BodyNode* star = nullptr;
  PlanetData* planet = nullptr;

  System(double au, double earths, const double share[4]) {
    gen.random.reset(new MersenneTwister);
    // Systems with equal arguments begin with identical random sequences. The twin comparisons
    // below demand equal bits, so this must not vary between instances.
    gen.random->SeedPair(5, 9);
    gen.systemAge = WideFloat::Multiply(WideFloat::FromInt64(47, 8), SecondsPerYear);
    gen.composition.elementFraction[2] = WideFloat::FromRatio<0>(3, 4);
    SetGenerationConstants(&gen.constants);
    SectorStar sun{};
    sun.classFlags = 20;
    sun.mass = 256;
    sun.radius = 1 << 15;
    star = generator_pools::Make<BodyNode>(gen, generator_pools::Make<StarBodyData>(sun, oStringA()));
    OrbitNode* orbit = MakeOrbitNode(gen, star, WideFloat::Multiply(WideFloat::FromDouble(au), AstronomicalUnit));
    MassTypeComposition c{};
    for (int k = 0; k < 4; ++k) {
      // Entries with no share stay at zero. The giant's gas entry, for example, becomes 0.9 x 318
      // = 286.2 Earth masses.
      if (share[k] > 0) c[k] = WideFloat::Multiply(WideFloat::FromDouble(share[k] * earths), EarthMass);
    }
    planet = MakePlanetData(gen, c);
    BodyNode* node = generator_pools::Make<BodyNode>(gen, planet);
    // Both directions are needed: the orbit reaches the planet through payload, and the planet
    // finds its primary through parent.
    orbit->payload = node;
    node->parent = orbit;
  }
  // Deleting the star takes down what hangs from it, so a node that a test detaches must be
  // deleted by that test.
  ~System() { delete star; }
};

class PlanetCompletionTest : public ::testing::Test {
 protected:
  // Started once for the suite and stopped after its last test, so the tests share the tables and
  // must leave them as they found them.
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }
};

TEST_F(PlanetCompletionTest, CompletesRockyAndGiantPlanetsReproducibly) {
  struct Case {
    const char* name;
    double au, earths;
    double share[4];
    bool giant;
  } cases[] = {{"rocky", 1.0, 1.0, {0, 0.001, 0.679, 0.32}, false},
               {"giant", 5.2, 318.0, {0.9, 0.05, 0.04, 0.01}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two separate systems rather than two runs on one, because a second run would continue the
    // random sequence where the first had left it.
    System a(c.au, c.earths, c.share), b(c.au, c.earths, c.share);
    PlanetCompletion ra, rb;
    // False means the planet is kept. The two null pointers leave geology and atmosphere to be
    // computed.
    ASSERT_FALSE(CompleteBody(a.gen, *a.planet, &ra, nullptr, nullptr));
    ASSERT_FALSE(CompleteBody(b.gen, *b.planet, &rb, nullptr, nullptr));
    EXPECT_EQ(ra.classRecord.IsGiant(), c.giant) << ra.classRecord.planetClass;
    EXPECT_GT(ra.derived[0], 1e6);  // the radius
    EXPECT_GE(ra.derived[1], 0.0);
    EXPECT_LE(ra.derived[1], 0.1);
    EXPECT_EQ(ra.derived[3], 0.0);
    EXPECT_GT(ra.derived[7], 0.0);
    EXPECT_EQ(ra.authored, 0u);
    // The same system completes to the same bits and the same colour seed.
    EXPECT_EQ(ra.classRecord.planetClass, rb.classRecord.planetClass);
    // Exact equality on purpose: a tolerance would hide a changed draw or a changed order of
    // arithmetic.
    EXPECT_EQ(ra.derived[2], rb.derived[2]);
    EXPECT_EQ(ra.derived[5], rb.derived[5]);
    EXPECT_EQ(ra.colourSeed, rb.colourSeed);
    // No primary orbit for the sun's planet is not the case here: a distant
    // planet turns many times per orbit and is not locked.
    EXPECT_EQ(ra.classRecord.tidallyLocked, 0);
  }
}

TEST_F(PlanetCompletionTest, AGivenGeologyAndAtmosphereAreKept) {
  const double rocky[4] = {0, 0.001, 0.679, 0.32};
  System s(1.0, 1.0, rocky);
  GeologyState geology{};
  geology.hasSolidSurface = 1;
  BodyAtmosphere atmosphere{};
  atmosphere.surfaceTemperature = WideFloat::FromInt(288);
  atmosphere.surfacePressure = WideFloat::FromInt(101325);
  atmosphere.scaleHeight = WideFloat::FromInt(8400);
  PlanetCompletion r;
  // Passing both pointers makes CompleteBody use these values in place of computed ones. The
  // temperature, pressure and scale height come back as derived figures 2, 5 and 6, close to the
  // 288, 101325 and 8400 set above.
  ASSERT_FALSE(CompleteBody(s.gen, *s.planet, &r, &geology, &atmosphere));
  EXPECT_NEAR(r.derived[2], 288.0, 1e-4);
  EXPECT_NEAR(r.derived[5], 101325.0, 0.1);
  EXPECT_NEAR(r.derived[6], 8400.0, 1e-3);
}

TEST_F(PlanetCompletionTest, AScorchedPlanetIsGivenUpAndNothingWritten) {
  const double rocky[4] = {0, 0, 0.7, 0.3};
  System s(0.01, 1.0, rocky);
  PlanetCompletion r;
  // True asks for the planet's removal. The result then still holds its initial values, so a first
  // derived figure of -1 tells an unfilled completion from a real radius.
  EXPECT_TRUE(CompleteBody(s.gen, *s.planet, &r, nullptr, nullptr));
  EXPECT_EQ(r.derived[0], -1.0);
  EXPECT_EQ(r.colourSeed, 0u);
}

using wide_float_checks::SameBits;

// The planet's own completion: the spin evolves first, then the completed
// class and figures are kept on the planet.
TEST_F(PlanetCompletionTest, PlanetCompletionEvolvesTheSpinAndKeepsTheResult) {
  const double rocky[4] = {0, 0.001, 0.679, 0.32};
  // In radians per second this is one turn in about 86,190 seconds, far from locked at 1 AU.
  const WideFloat spin = WideFloat::FromDouble(7.29e-5);
  struct Case {
    const char* name;
    double ageSeconds;     // 0: a new system
    bool orbitingNothing;  // the planet's node taken off its orbit
    bool toLockedRate;
  } cases[] = {{"far older than the lock time", 1e40, false, true},
               {"age 0", 0, false, false},
               {"no primary orbit", 1e40, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    System s(1.0, 1.0, rocky), twin(1.0, 1.0, rocky);
    // Spin and age are set alike on both systems, so that the twin differs from the subject only
    // in which completion call it gets.
    for (System* t : {&s, &twin}) {
      t->planet->spinRate = spin;
      t->gen.systemAge = c.ageSeconds == 0 ? WideFloatZero : WideFloat::FromDouble(c.ageSeconds);
    }
    WideFloat mass, primaryRadius, axis, eccentricity;
    // Read before the planet may be taken off its orbit, since axis and mass are needed later for
    // the expected locked rate.
    ASSERT_TRUE(s.planet->owner->GetPrimaryOrbit(&mass, &primaryRadius, &axis, &eccentricity, nullptr));
    BodyNode* loose[2] = {nullptr, nullptr};
    if (c.orbitingNothing) {
      for (int k = 0; k < 2; ++k) {
        System& t = k == 0 ? s : twin;
        loose[k] = t.planet->owner;
        // Clearing payload keeps the star's deletion from reaching the planet, and clearing parent
        // leaves the planet without a primary orbit. From here on the test owns the node.
        static_cast<OrbitNode*>(loose[k]->parent)->payload = nullptr;
        loose[k]->parent = nullptr;
      }
    }
    ASSERT_FALSE(s.planet->Complete(s.gen));
    if (c.toLockedRate) {
      // An age of 1e40 seconds exceeds the lock time by so much that the spin has to land on the
      // locked rate to the bit, not merely approach it.
      EXPECT_TRUE(SameBits(s.planet->spinRate, LockedSpinRate(axis, mass)));
    } else {
      // With no elapsed time, or with nothing to orbit, the spin must come through unchanged.
      EXPECT_TRUE(SameBits(s.planet->spinRate, spin));
    }
    // What the planet keeps is the completion of the planet as it now
    // turns, with the same draws.
    twin.planet->spinRate = s.planet->spinRate;
    PlanetCompletion expected;
    // CompleteBody gets the spin already evolved, copied from the subject, because the evolution
    // step belongs to Complete.
    ASSERT_FALSE(CompleteBody(twin.gen, *twin.planet, &expected, nullptr, nullptr));
    EXPECT_EQ(s.planet->classRecord.planetClass, expected.classRecord.planetClass);
    EXPECT_EQ(s.planet->classRecord.tidallyLocked, expected.classRecord.tidallyLocked);
    EXPECT_TRUE(SameBits(s.planet->classRecord.atmosphere.surfaceTemperature,
                         expected.classRecord.atmosphere.surfaceTemperature));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.planet->derivedValues[i], expected.derived[i]) << i;
    EXPECT_GT(s.planet->derivedValues[0], 1e6);
    EXPECT_EQ(s.planet->lastWord, 0u);
    // Equal counts show that evolving the spin takes no random draws of its own; an added draw
    // there would shift the values drawn after it.
    EXPECT_EQ(s.gen.twisterDraws, twin.gen.twisterDraws);
    // Null unless the case detached the planets, and deleting null does nothing. Both go before s
    // and twin are destroyed, while their generators still exist.
    delete loose[0];
    delete loose[1];
  }
}

TEST_F(PlanetCompletionTest, AGivenUpPlanetAsksToBeRemoved) {
  const double rocky[4] = {0, 0, 0.7, 0.3};
  System s(0.01, 1.0, rocky);
  // The removal request passes through the planet's own method too, and the planet's first derived
  // value stays at -1.
  EXPECT_TRUE(s.planet->Complete(s.gen));
  EXPECT_EQ(s.planet->derivedValues[0], -1.0);
}

TEST_F(PlanetCompletionTest, AnAuthoredPlanetOfAnotherClassGetsItsAuthoringDiagnostic) {
  const double rocky[4] = {0, 0.001, 0.679, 0.32};
  // A sun with a planet at 1 AU and, for the moon cases, a moon of that
  // planet on its own orbit.
  System sys(1.0, 1.0, rocky);
  // The moon's orbit hangs from the planet's node, so it is freed along with the star.
  OrbitNode* moonOrbit = MakeOrbitNode(sys.gen, sys.planet->owner, WideFloat::FromDouble(4e8));
  MassTypeComposition small{};
  small[2] = WideFloat::Multiply(WideFloat::FromDouble(0.01), EarthMass);
  PlanetData* moon = MakePlanetData(sys.gen, small);
  BodyNode* moonNode = generator_pools::Make<BodyNode>(sys.gen, moon);
  moonOrbit->payload = moonNode;
  moonNode->parent = moonOrbit;
  // A planet hanging from nothing (no orbit to suggest).
  PlanetData* lone = MakePlanetData(sys.gen, small);
  BodyNode* loneNode = generator_pools::Make<BodyNode>(sys.gen, lone);

  const char* jovian =
      "Bodies position or mass needs to change, as more massive jovians generate more internal heat.\n"
      "Or re-classify the Jovian.";
  const char* icy =
      "If this is an icy terrestrial then it is possible it is too small and hot to hold onto its ice, either move "
      "it to a colder position or change its class.";
  // Each row pairs the class an authored record asks for with the class that was generated. Equal
  // classes give no text. Otherwise the authored class selects the message: 12 and 18 the jovian
  // one, 7 and 19 the icy one, 0 and 1 the earthlike one with its orbit range. For a moon that
  // range speaks of the parent, and without an orbit the text is empty.
  const struct {
    const char* what;
    const PlanetData* body;
    uint32_t authored;
    int32_t generated;
    const char* text;
  } cases[] = {
      {"the same class", sys.planet, 12, 12, ""},
      {"a jovian class 12", sys.planet, 12, 3, jovian},
      {"a jovian class 18", sys.planet, 18, 8, jovian},
      {"an icy class 7", sys.planet, 7, 3, icy},
      {"a class 19 record", sys.planet, 19, 3, icy},
      {"class 0 about a star", sys.planet, 0, 3,
       "Earthlike body could not be created here.\nSuggested semimajor axis range for body is:\n"
       "Min: 0.912871 AU    Max: 1.063990 AU"},
      {"class 1 as a moon", moon, 1, 3,
       "Earthlike body could not be created here.\nSuggested semimajor axis range for bodies parent is:\n"
       "Min: 0.912871 AU    Max: 1.063990 AU"},
      {"class 0 on no orbit", lone, 0, 3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(AuthoringDiagnostic(*c.body, c.authored, c.generated, WideFloat::FromInt(300)).Text(), c.text)
        << c.what;
  }
  delete loneNode;
}

TEST_F(PlanetCompletionTest, TheAuthoringDiagnosticLeavesTheCompletionAsItIs) {
  // The same authored planet, its record giving the class it comes out as
  // and a class it cannot reach: the same completion, the diagnostic apart.
  const double rocky[4] = {0, 0.001, 0.679, 0.32};
  System agreeing(1.0, 1.0, rocky), differing(1.0, 1.0, rocky);
  PlanetCompletion probe;
  {
    // A throwaway system finds out which class this planet gets by itself. The systems under test
    // then start from an unused random sequence.
    System first(1.0, 1.0, rocky);
    ASSERT_FALSE(CompleteBody(first.gen, *first.planet, &probe, nullptr, nullptr));
  }
  AuthoredBody agree{}, differ{};
  agree.type = differ.type = kAuthoredPlanet;
  agree.classCode = static_cast<uint8_t>(probe.classRecord.planetClass);
  // Never the natural class: 12 if the planet comes out as 0, otherwise 0. The mismatch therefore
  // holds even if the generated class changes.
  differ.classCode = probe.classRecord.planetClass == 0 ? 12 : 0;
  agreeing.planet->authored = &agree;
  differing.planet->authored = &differ;
  PlanetCompletion a, b;
  ASSERT_FALSE(CompleteBody(agreeing.gen, *agreeing.planet, &a, nullptr, nullptr));
  ASSERT_FALSE(CompleteBody(differing.gen, *differing.planet, &b, nullptr, nullptr));
  EXPECT_STREQ(a.diagnostic.Text(), "");
  EXPECT_STRNE(b.diagnostic.Text(), "");
  EXPECT_EQ(a.classRecord.planetClass, b.classRecord.planetClass);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.derived[i], b.derived[i]) << i;
  // Set because a record is attached, whether or not its class was met; the planets without a
  // record above give 0.
  EXPECT_EQ(a.authored, 1u);
  EXPECT_EQ(b.authored, 1u);
  // The colour seed would differ if writing the diagnostic disturbed the draws behind it.
  EXPECT_EQ(a.colourSeed, b.colourSeed);
  // A procedural planet has none.
  System procedural(1.0, 1.0, rocky);
  PlanetCompletion c;
  ASSERT_FALSE(CompleteBody(procedural.gen, *procedural.planet, &c, nullptr, nullptr));
  EXPECT_STREQ(c.diagnostic.Text(), "");
}

}  // namespace planet_completion_test
