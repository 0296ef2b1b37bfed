// The generator's body tree: masses and compositions, names and component
// letters, the pruning pass with its replacements, material added through
// discs, binary colours, stars from sector records and promoted planets.
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace body_tree_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }

// A body whose luminosity, colour and pruning answer are given.
struct TestData : CometData {
  TestData(double lum, uint32_t colour, bool remove)
      : CometData(nullptr), luminosity(WideFloat::FromDouble(lum, 0)), packed(colour), removeMe(remove) {}
  WideFloat GetLuminosity() const override { return luminosity; }
  uint32_t GetColour() const override { return packed; }
  oStringA GetAuthoredName() const override { return name; }
  // The pruning pass takes a true result as the order to remove this body.
  bool Complete(SystemGenerator&) override { return removeMe; }
  WideFloat luminosity;
  uint32_t packed;
  bool removeMe;
  oStringA name;
};

// Supplies small builders for trees of bodies, pairs and orbits, all made from the generator's
// pools against one shared state. A test deletes the root of each tree it builds, and separately
// any node it has detached.
class BodyTreeTest : public ::testing::Test {
 protected:
  BodyTreeTest() : state(nullptr, SystemRequestRef(), nullptr, 1, 0, 0) {}

  // The defaults describe a body that is massless, dark and kept by pruning, so a test spells out
  // only what it depends on. Mass goes into the gas slot alone, which lets other materials found
  // later be traced to another origin.
  BodyNode* Body(const char* name, double gasKg = 0.0, bool remove = false, double lum = 0.0,
                 uint32_t colour = 0xFF000000u) {
    TestData* data = generator_pools::Make<TestData>(lum, colour, remove);
    data->name = name;
    data->composition.mass[eMassTypes_Gas] = WideFloat::FromDouble(gasKg, 0);
    return generator_pools::Make<BodyNode>(state, data);
  }
  // Uses real planet data, which takes up added material and can turn into a star; a node from
  // Body drops material added to it.
  BodyNode* Planet(double gasKg, double rockKg) {
    PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
    data->composition.mass[eMassTypes_Gas] = WideFloat::FromDouble(gasKg, 0);
    data->composition.mass[eMassTypes_Rock] = WideFloat::FromDouble(rockKg, 0);
    return generator_pools::Make<BodyNode>(state, data);
  }
  // The order of the arguments matters: the first member comes first in the joined name and gets
  // the lower component indices.
  BinaryNode* Pair(GenNode* a, GenNode* b, double separation = 1e10) {
    OrbitElements e;
    e.semiMajorAxis = WideFloat::FromDouble(separation, 0);
    BinaryNode* pair = generator_pools::Make<BinaryNode>(state, e);
    pair->SetFirst(a);
    pair->SetSecond(b);
    return pair;
  }
  // The payload is written straight into its slot, so its parent link has to be set by hand;
  // without it, queries that climb from the body towards its host would stop there. The orbit is
  // then handed to the satellites of the body it circles.
  OrbitNode* Orbit(PrimaryNode* around, GenNode* payload, double a) {
    OrbitElements e;
    e.semiMajorAxis = WideFloat::FromDouble(a, 0);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(e);
    orbit->payload = payload;
    payload->parent = orbit;
    EXPECT_TRUE(around->AppendSatellite(orbit));
    return orbit;
  }

  SystemGenerator state;
};

TEST_F(BodyTreeTest, MassesAddDiscSatellitesAndOwnMassOnlyWithSatellites) {
  BodyNode* star = Body("S", 1e30);
  Orbit(star, Body("p", 1e24), 1e11);
  MassTypeComposition c{};
  // The second argument of FromInt is a decimal exponent, so this is 1e20 of rock.
  c.mass[eMassTypes_Rock] = WideFloat::FromInt(1, 20);
  star->disc.Start(c, WideFloat::FromInt(1, 10), WideFloat::FromInt(1, 11), 1 << 24, WideFloat::FromInt(1, 3));
  // Without satellites the result is the star's own mass exactly, although an orbiting planet and
  // a disc are already attached.
  EXPECT_EQ(D(star->GetMass(false)), D(WideFloat::FromDouble(1e30, 0)));
  const double with = D(star->GetMass(true));
  EXPECT_NEAR(with, 1e30 + 1e24 + D(star->disc.TotalMass()), 1e30 * 1e-6);
  EXPECT_GT(D(star->disc.TotalMass()), 0.0);
  // No satellites and no disc: both masses agree.
  BodyNode* lone = Body("L", 5e20);
  EXPECT_EQ(D(lone->GetMass(true)), D(lone->GetMass(false)));
  MassTypeComposition both = star->GetComposition(true);
  // The star and its planet hold only gas, so rock in the combined composition can come only from
  // the disc.
  EXPECT_GT(D(both.mass[eMassTypes_Rock]), 0.0);
  delete lone;
  delete star;
}

TEST_F(BodyTreeTest, NamesAndComponentIndicesOfNestedBinaries) {
  BodyNode* a = Body("A");
  BodyNode* b = Body("B");
  BodyNode* c = Body("C");
  BodyNode* d = Body("D");
  BinaryNode* top = Pair(Pair(a, b), Pair(c, d));
  EXPECT_STREQ(top->GetName().Text(), "A+B+C+D");
  EXPECT_EQ(top->GetComponentCount(), 4u);
  const BinaryNode* second = static_cast<const BinaryNode*>(top->second);
  // An index counts components across the whole tree, not within one pair. The second pair starts
  // after A and B and so gets 2, the same as its first member C; asking the inner pair directly
  // still gives 2 and 3, which means the count climbs to the parent.
  EXPECT_EQ(top->GetComponentIndex(top->second), 2u);
  EXPECT_EQ(second->GetComponentIndex(c), 2u);
  EXPECT_EQ(second->GetComponentIndex(d), 3u);
  EXPECT_EQ(static_cast<const BinaryNode*>(top->first)->GetComponentIndex(b), 1u);
  delete top;
}

TEST_F(BodyTreeTest, PruningReplacesAPairByItsSurvivorAndAnOrbitByItsTrojan) {
  BodyNode* star = Body("S", 1e30);
  BodyNode* keep = Body("keep");
  OrbitNode* orbit = Orbit(star, Pair(keep, Body("gone", 0, true)), 1e11);
  // An orbit whose payload goes and that has only a trailing trojan keeps it.
  BodyNode* trojan = Body("trojan");
  OrbitNode* second = Orbit(star, Body("gone too", 0, true), 2e11);
  // The trojan is linked by hand in both directions, as Orbit fills only the payload slot.
  second->trailingTrojan = trojan;
  trojan->parent = second;
  // An orbit whose only body goes is removed.
  Orbit(star, Body("last", 0, true), 3e11);
  // Counted after the whole tree is built, so the later difference comes from pruning alone.
  const int64_t before = generator_pools::LiveCount();
  GenNode* replacement = nullptr;
  // False means the star itself stays, and a null replacement means nothing has to take its place;
  // the changes happen among its satellites.
  EXPECT_FALSE(star->Finalise(state, &replacement));
  EXPECT_EQ(replacement, nullptr);
  ASSERT_EQ(star->satellites.count, 2u);
  // The pair lost one member, so the survivor moves up into the orbit's payload slot and its
  // parent link now skips the pair.
  EXPECT_EQ(orbit->payload, keep);
  EXPECT_EQ(keep->parent, orbit);
  // The trojan is moved, not copied: its old slot must be empty, or the orbit would reach the same
  // body twice.
  EXPECT_EQ(second->payload, trojan);
  EXPECT_EQ(second->trailingTrojan, nullptr);
  // The pair, both removed bodies and the emptied orbit with its body went
  // back to their pools.
  EXPECT_EQ(generator_pools::LiveCount(), before - 8);
  delete star;
}

TEST_F(BodyTreeTest, BothMembersRemovedRemovesThePair) {
  BinaryNode* pair = Pair(Body("x", 0, true), Body("y", 0, true));
  GenNode* replacement = nullptr;
  // Finalise only reports that the pair should go and offers no replacement. The pair itself still
  // belongs to the caller, which deletes it below.
  EXPECT_TRUE(pair->Finalise(state, &replacement));
  EXPECT_EQ(replacement, nullptr);
  delete pair;
}

TEST_F(BodyTreeTest, MaterialGoesThroughTheGasDiscFirst) {
  BodyNode* planet = Planet(0.0, 1e22);
  MassTypeComposition seed{};
  seed.mass[eMassTypes_Rock] = WideFloat::FromInt(1, 10);
  // 7e10 m per ring: ten rings would need 7e11 m; the minimum is 20, so lay
  // out a disc and count its rings.
  planet->disc.Start(seed, WideFloat::FromInt(1, 9), WideFloat::FromInt(2, 9), 1 << 24, WideFloat::FromInt(1, 0));
  const uint32_t rings = planet->disc.ringCount;
  ASSERT_EQ(rings, 20u);
  // Read before the material is added, so that the check below measures only the ring's gain.
  const double ringBefore = D(planet->disc.rings[0].mass.mass[eMassTypes_Ice]);
  MassTypeComposition added{};
  added.mass[eMassTypes_Ice] = WideFloat::FromInt(1, 20);
  planet->AddMaterial(added, false);
  // With a disc present the body itself takes 70% of the 1e20 and the rings share the other 30%
  // equally: 0.3e20 / 20 = 1.5e18 for each ring.
  EXPECT_NEAR(D(planet->data->composition.mass[eMassTypes_Ice]), 0.7e20, 0.7e20 * 1e-6);
  EXPECT_NEAR(D(planet->disc.rings[0].mass.mass[eMassTypes_Ice]) - ringBefore, 0.3e20 / rings, 0.3e20 / rings * 1e-5);
  EXPECT_EQ(D(planet->data->radius), -1.0);
  // Direct material skips the disc; a star discards what reaches it.
  planet->AddMaterial(added, true);
  // The direct addition arrives whole, on top of the earlier part: 0.7e20 + 1e20 = 1.7e20.
  EXPECT_NEAR(D(planet->data->composition.mass[eMassTypes_Ice]), 1.7e20, 1.7e20 * 1e-6);
  BodyNode* star = Body("S", 1e30);
  star->AddMaterial(added, false);
  EXPECT_EQ(D(star->data->composition.mass[eMassTypes_Ice]), 0.0);
  delete star;
  delete planet;
}

// The members weigh 3e22 and 1e22, so they receive three quarters and one quarter of the 4e20:
// 3e20 and 1e20.
TEST_F(BodyTreeTest, PairMaterialSplitsByMemberMass) {
  BodyNode* heavy = Planet(0.0, 3e22);
  BodyNode* light = Planet(0.0, 1e22);
  BinaryNode* pair = Pair(heavy, light);
  MassTypeComposition added{};
  added.mass[eMassTypes_Metal] = WideFloat::FromInt(4, 20);
  pair->AddMaterial(added, true);
  EXPECT_NEAR(D(heavy->data->composition.mass[eMassTypes_Metal]), 3e20, 3e15);
  EXPECT_NEAR(D(light->data->composition.mass[eMassTypes_Metal]), 1e20, 1e15);
  delete pair;
}

TEST_F(BodyTreeTest, BinaryColourIsTheLuminosityWeightedMean) {
  BinaryNode* pair = Pair(Body("red", 0, false, 3.0, 0xFFFF0000u), Body("blue", 0, false, 1.0, 0xFF0000FFu));
  // Red is 255 * 3 / 4 = 191.25 and blue is 255 * 1 / 4 = 63.75. Both are cut down to whole
  // numbers, not rounded, which is why blue is 63 and not 64. The top byte stays 0xFF.
  EXPECT_EQ(pair->GetColour(), 0xFFBF003Fu);  // 191, 0, 63
  delete pair;
}

// Record masses are fixed point with 8 fraction bits and radii with 15: 384 / 256 = 1.5 and 98304
// / 32768 = 3. The kind then decides what the number means. For kind 42 the mass is a logarithm,
// so 2560 / 256 = 10 stands for e^10 solar masses, far beyond what a 16-bit field could hold
// directly.
TEST_F(BodyTreeTest, StarRecordsGiveMassAndRadius) {
  struct Case {
    uint32_t kind;
    uint16_t mass;
    int32_t radius;
    double solarMasses;
    double metres;
  } cases[] = {
      {42, 2560, 0, std::exp(10.0), 0.0},  // ln M in 8.8: e^10 suns
      {40, 384, 32768, 1.5, 1000.0},       // kilometres for neutron stars
      {41, 2560, 98304, 10.0, 3000.0},     // and black holes
      {20, 256, 32768, 1.0, 695499962.6},  // solar radii otherwise
  };
  for (const Case& c : cases) {
    SectorStar record{};
    record.classFlags = static_cast<uint16_t>(c.kind);
    record.mass = c.mass;
    record.radius = c.radius;
    StarBodyData* star = generator_pools::Make<StarBodyData>(record, oStringA());
    EXPECT_NEAR(D(star->Mass()) / 1.988919616e30, c.solarMasses, c.solarMasses * 2e-5) << c.kind;
    // The extra 1e-9 keeps the tolerance above zero for the row whose radius is 0.
    EXPECT_NEAR(D(star->radius), c.metres, c.metres * 1e-6 + 1e-9) << c.kind;
    delete star;
  }
}

// The limit lies between 2.2e28 and 2.3e28 of gas, and the two cases sit on either side of it.
TEST_F(BodyTreeTest, AGasHeavyPlanetBecomesAStar) {
  const struct {
    double gas;
    bool star;
  } cases[] = {{2.3e28, true}, {2.2e28, false}};
  // The new star's seed is the next 64-bit draw of the state's generator.
  state.random.reset(new MersenneTwister);
  for (const auto& c : cases) {
    BodyNode* body = Planet(c.gas, 0.0);
    // Tilt is given a recognisable value so that its survival through the change to a star can be
    // checked.
    body->data->tilt = WideFloat::FromInt(1, -1);
    body->SettleSelf(state, nullptr);
    EXPECT_EQ(body->data->kind == kBodyDataStar, c.star) << c.gas;
    EXPECT_EQ(D(body->data->composition.mass[eMassTypes_Gas]), D(WideFloat::FromDouble(c.gas, 0)));
    // Whichever kind the data ends up as, it must point back to its node, and the gas and tilt
    // must come through unchanged.
    EXPECT_EQ(body->data->owner, body);
    EXPECT_EQ(D(body->data->tilt), 0.1);
    delete body;
  }
}

TEST_F(BodyTreeTest, ClimbingWalksAndParentlessQueries) {
  BodyNode* star = Body("S", 2e30, false, 3.8e26, 0xFFFFFFFFu);
  BodyNode* planet = Body("p", 6e24);
  OrbitNode* orbit = Orbit(star, planet, 1.5e11);
  WideFloat flux;
  planet->AddFlux(WideFloatZero, &flux, nullptr);
  // Flux here is luminosity over squared distance, with no factor of 4 * pi: 3.8e26 / (1.5e11)^2
  // is about 1.69e4. The distance comes from the orbit's semi-major axis.
  EXPECT_NEAR(D(flux), 3.8e26 / (1.5e11 * 1.5e11), 3.8e26 / (1.5e11 * 1.5e11) * 1e-5);
  WideFloat m, l, a, e;
  EXPECT_TRUE(planet->GetStellarOrbit(&m, &l, &a, &e, nullptr));
  EXPECT_EQ(D(a), D(orbit->elements.semiMajorAxis));
  // Parentless: false, outputs untouched.
  WideFloat untouched = WideFloat::FromInt(7, 0);
  // One variable stands in for all four outputs, so a write to any of them would change the 7
  // checked below.
  EXPECT_FALSE(star->GetPrimaryOrbit(&untouched, &untouched, &untouched, &untouched, nullptr));
  EXPECT_FALSE(star->GetStellarOrbit(&untouched, &untouched, &untouched, &untouched, nullptr));
  EXPECT_EQ(D(untouched), 7.0);
  // A disc's radius is the middle of its edges.
  DiscNode* disc = generator_pools::Make<DiscNode>(nullptr);
  disc->innerRadius = WideFloat::FromInt(2, 0);
  disc->outerRadius = WideFloat::FromInt(4, 0);
  EXPECT_EQ(D(disc->GetRadius()), 3.0);
  delete disc;
  delete star;
}

TEST_F(BodyTreeTest, HostQueriesClimbPastDarkParents) {
  // A moon's stellar orbit is its planet's orbit about the star; an orbit
  // with only its payload reports the payload's values.
  BodyNode* star = Body("S", 2e30, false, 3.8e26);
  BodyNode* planet = Body("p", 6e24);
  BodyNode* moon = Body("m", 7e22);
  OrbitNode* outer = Orbit(star, planet, 1.5e11);
  OrbitNode* inner = Orbit(planet, moon, 4e8);
  WideFloat m, l, a, e;
  // The planet has no luminosity, so the climb passes it and stops at the star. The values
  // returned are those of the orbit about the star, not of the moon's own 4e8 orbit.
  ASSERT_TRUE(moon->GetStellarOrbit(&m, &l, &a, &e, nullptr));
  EXPECT_EQ(D(a), D(outer->elements.semiMajorAxis));
  // The host's mass is its own, without the satellites that circle it.
  EXPECT_EQ(D(m), D(star->GetMass(false)));
  EXPECT_EQ(D(inner->GetMass(true)), D(moon->GetMass(true)));
  EXPECT_EQ(D(inner->GetLuminosity()), 0.0);
  // The primary orbit of the moon is about the planet.
  WideFloat radius;
  // Unlike the stellar query, this one stops at the nearest body being circled, whether or not it
  // shines.
  ASSERT_TRUE(moon->GetPrimaryOrbit(&m, &radius, &a, &e, nullptr));
  EXPECT_EQ(D(a), 4e8);
  EXPECT_EQ(D(m), D(planet->GetMass(false)));
  // A tree without light: the host query climbs to the top and fails.
  BodyNode* dark = Body("d", 1e27);
  BodyNode* rock = Body("r", 1e20);
  Orbit(dark, rock, 1e9);
  // Mass alone does not make a stellar host: the central body weighs 1e27 but has zero luminosity,
  // so no host is found.
  EXPECT_FALSE(rock->GetStellarOrbit(&m, &l, &a, &e, nullptr));
  delete dark;
  delete star;
}

TEST_F(BodyTreeTest, OrbitChildrenAreReplacedAndWalkedInSlotOrder) {
  OrbitElements e;
  OrbitNode* orbit = generator_pools::Make<OrbitNode>(e);
  BodyNode* p = Body("p");
  BodyNode* t = Body("t");
  BodyNode* x = Body("x");
  // With t as payload and no leading trojan, x is not a child of this orbit at all, which is what
  // sends the next call to the trailing slot.
  orbit->payload = t;
  orbit->ReplaceChild(x, p);  // neither payload nor leading trojan: the trailing slot
  EXPECT_EQ(orbit->trailingTrojan, p);
  EXPECT_EQ(p->parent, orbit);
  // A null replacement empties the slot, which frees p to be used as the payload below.
  orbit->ReplaceChild(p, nullptr);
  EXPECT_EQ(orbit->trailingTrojan, nullptr);
  orbit->payload = p;
  p->parent = orbit;
  orbit->trailingTrojan = t;
  t->parent = orbit;
  // The walk goes from the payload to the trailing trojan, passing over the empty leading slot,
  // and then ends with null.
  EXPECT_EQ(orbit->NextCompanion(p), t);
  EXPECT_EQ(orbit->NextCompanion(t), nullptr);
  orbit->ReplaceChild(t, x);
  EXPECT_EQ(orbit->trailingTrojan, x);
  EXPECT_EQ(x->parent, orbit);
  // The replaced child loses its parent link and no longer belongs to the orbit, so the test has
  // to delete it separately.
  EXPECT_EQ(t->parent, nullptr);
  delete t;
  delete orbit;
}

}  // namespace body_tree_test
