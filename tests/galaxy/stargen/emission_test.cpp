// Emission of the body tree into a star system: names of stars, planets,
// moons, comets, pairs, belts, rings and clusters; satellites pulled into
// their primary's reach; station and trojan orbits; the orbits of pair
// members; authored names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/station_services.h"

namespace emission_test {

// An authored planet or comet record with only its name.
AuthoredBody Named(const char* name) {
  // Value-initialisation clears the remaining fields, so a test sees the effect of the name alone.
  AuthoredBody body{};
  body.name = name;
  return body;
}

double D(const WideFloat& x) { return WideFloatToDouble(x); }

class EmissionTest : public ::testing::Test {
 protected:
  EmissionTest() : system(nullptr, SystemRequestRef(), 0), state(nullptr, SystemRequestRef(), &system, 1, 0, 0) {
    // Automatic ids start at 20, above the indexes 0 to 6 that the tests give to stars and pairs
    // by hand. Those indexes come back as body ids, so the two groups do not collide.
    system.SetNextBodyId(20);
  }
  ~EmissionTest() override { system.Reset(); }

  // A record mass of 256 stands for one solar mass, the 1.988919616e30 kg that the period checks
  // below use. The index becomes the emitted star's body id.
  BodyNode* Star(uint32_t index) {
    SectorStar record{};
    record.classFlags = 4;
    record.mass = 256;
    record.radius = 1 << 15;
    BodyNode* node = generator_pools::Make<BodyNode>(state, generator_pools::Make<StarBodyData>(record, oStringA()));
    node->bodyIndex = index;
    return node;
  }
  // Builds an all-rock planet from a mass in Earth masses. The authored record is passed by
  // pointer and is null for a purely generated planet.
  BodyNode* Planet(double earthMasses = 1.0, const AuthoredBody* authored = nullptr) {
    PlanetData* data = generator_pools::Make<PlanetData>(authored);
    data->composition.mass[eMassTypes_Rock] = WideFloat::Multiply(WideFloat::FromDouble(earthMasses, 0), EarthMass);
    return generator_pools::Make<BodyNode>(state, data);
  }
  BodyNode* Comet(const AuthoredBody* authored = nullptr) {
    CometData* data = generator_pools::Make<CometData>(authored);
    // FromInt takes a mantissa and a decimal exponent: this is 1e15 kg of ice, and the radius
    // below is 5e3 m.
    data->composition.mass[eMassTypes_Ice] = WideFloat::FromInt(1, 15);
    data->radius = WideFloat::FromInt(5, 3);
    return generator_pools::Make<BodyNode>(state, data);
  }
  BodyNode* Station(const AuthoredStationRecord* record) {
    StationData* data = generator_pools::Make<StationData>(record);
    return generator_pools::Make<BodyNode>(state, data);
  }
  // The separation is stored as the pair's semi-major axis; emission later divides it between the
  // two members by their masses. The index is meant for the pair's centre, not for a member.
  BinaryNode* Pair(GenNode* a, GenNode* b, double separation, uint32_t index) {
    OrbitElements e;
    e.semiMajorAxis = WideFloat::FromDouble(separation, 0);
    BinaryNode* pair = generator_pools::Make<BinaryNode>(state, e);
    pair->SetFirst(a);
    pair->SetSecond(b);
    pair->bodyIndex = index;
    return pair;
  }
  // Links payload and orbit in both directions before the orbit is appended to its primary. The
  // append is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  OrbitNode* Orbit(PrimaryNode* around, GenNode* payload, double a, double e = 0.0) {
    OrbitElements elements;
    elements.semiMajorAxis = WideFloat::FromDouble(a, 0);
    elements.eccentricity = WideFloat::FromDouble(e, 0);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(elements);
    orbit->payload = payload;
    payload->parent = orbit;
    EXPECT_TRUE(around->AppendSatellite(orbit));
    return orbit;
  }
  DiscNode* Disc(PrimaryNode* around, bool belt, double inner, double outer, double thickness) {
    DiscNode* disc = generator_pools::Make<DiscNode>(nullptr);
    disc->isBelt = belt ? 1 : 0;
    disc->innerRadius = WideFloat::FromDouble(inner, 0);
    disc->outerRadius = WideFloat::FromDouble(outer, 0);
    disc->thickness = WideFloat::FromDouble(thickness, 0);
    EXPECT_TRUE(around->AppendSatellite(disc));
    return disc;
  }
  // Emits the tree and completes its stations as the generation state
  // does; the emitted bodies by name (the stations that were pending until
  // the completion in `completed`).
  std::map<std::string, SystemBody*> Emit(PrimaryNode* root, const char* name) {
    EmitCounters counters;
    EXPECT_NE(root->Emit(state, nullptr, &system, oStringA(name), &counters, 0), nullptr);
    // Copied before CompleteStations, which empties the list. The tests compare this copy with the
    // stations that really joined the system.
    completed = state.completionList;
    state.CompleteStations();
    std::map<std::string, SystemBody*> byName;
    // Names are gathered after the completion, so a station that was refused there is missing from
    // the map.
    CollectNames(system.GetPrimaryBody().Get(), &byName);
    return byName;
  }
  // Walks the emitted bodies depth first. Two bodies of the same name would share one entry, the
  // later one winning, so the map's size counts distinct names.
  static void CollectNames(SystemBody* body, std::map<std::string, SystemBody*>* out) {
    if (body == nullptr) return;
    (*out)[body->name.Text()] = body;
    for (SystemBody* child : body->Children()) CollectNames(child, out);
  }
  static bool Has(const std::map<std::string, SystemBody*>& names, const char* name) {
    return names.find(name) != names.end();
  }

  // Declared before the generator, whose constructor takes its address: members are built in
  // declaration order and destroyed in reverse, so the system outlives the state that points to
  // it.
  StarSystem system;
  SystemGenerator state;
  std::vector<SystemBody*> completed;
};

// Moons take letters under their planet's name, while comets count apart from planets: the star's
// third satellite is Comet 1, not number 3.
TEST_F(EmissionTest, PlanetsMoonsAndCometsOfASingleStar) {
  BodyNode* star = Star(0);
  BodyNode* first = Planet();
  Orbit(star, first, 1.5e11);
  Orbit(first, Planet(0.01), 4e8);
  Orbit(first, Planet(0.01), 8e8);
  Orbit(star, Planet(), 3e11);
  Orbit(star, Comet(), 5e11);
  const auto names = Emit(star, "Brindle");
  for (const char* n : {"Brindle", "Brindle 1", "Brindle 1 a", "Brindle 1 b", "Brindle 2", "Brindle Comet 1"}) {
    EXPECT_TRUE(Has(names, n)) << n;
  }
  // The exact count shows that emission adds no unexpected body, which the name checks alone would
  // not reveal.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(names.at("Brindle 1 a")->Parent(), names.at("Brindle 1"));
  EXPECT_EQ(names.at("Brindle Comet 1")->Kind(), static_cast<uint32_t>(kBodyKind5));
  EXPECT_EQ(names.at("Brindle")->BodyId(), 0u);
  delete star;
}

TEST_F(EmissionTest, ARootPairNamesItsStarsItsCentreAndItsCircumbinaryPlanet) {
  // The stars have the indexes 1 and 2 and the pair itself 0, so the centre becomes body 0 and
  // star B body 2.
  BinaryNode* pair = Pair(Star(1), Star(2), 1e10, 0);
  Orbit(pair, Planet(), 2e11);
  const auto names = Emit(pair, "Brindle");
  for (const char* n : {"Brindle AB", "Brindle A", "Brindle B", "Brindle AB 1"}) EXPECT_TRUE(Has(names, n)) << n;
  EXPECT_EQ(names.at("Brindle AB")->Kind(), static_cast<uint32_t>(kBodyPairCentre));
  EXPECT_EQ(names.at("Brindle AB")->BodyId(), 0u);
  EXPECT_EQ(names.at("Brindle B")->BodyId(), 2u);
  EXPECT_EQ(names.at("Brindle AB 1")->Parent(), names.at("Brindle AB"));
  // Equal stars share the separation; their orbits have the pair's period.
  const ::Orbit& a = names.at("Brindle A")->GetOrbit();
  const ::Orbit& b = names.at("Brindle B")->GetOrbit();
  EXPECT_NEAR(a.semiMajorAxis + b.semiMajorAxis, 1e10, 1e4);
  EXPECT_EQ(a.period, b.period);
  const double m = 2 * 1.988919616e30;
  // Kepler's third law with the full separation and both masses: (1e10)^3 = 1e30, which gives
  // about 3.86e5 s. Each star's own axis is 5e9 m, and using that instead would give a much
  // shorter period.
  EXPECT_NEAR(a.period, 2 * M_PI * std::sqrt(1e30 / (6.67398e-11 * m)), a.period * 1e-5);
  delete pair;
}

TEST_F(EmissionTest, NestedPairsAndPlanetPairsNameEveryLeaf) {
  // A pair of pairs at the root: C and D under the second; planets 4+5 after
  // three planets.
  BinaryNode* root = Pair(Pair(Star(2), Star(3), 1e9, 1), Pair(Star(5), Star(6), 1e9, 4), 1e11, 0);
  // Orbits at 1e12, 2e12 and 3e12 take the numbers 1 to 3. The planet pair at 5e12 then uses up
  // two numbers, and its centre is named after both, 4+5.
  for (int i = 0; i < 3; ++i) Orbit(root, Planet(), 1e12 * (i + 1));
  Orbit(root, Pair(Planet(), Planet(), 1e9, 0), 5e12);
  const auto names = Emit(root, "Brindle");
  for (const char* n : {"Brindle ABCD", "Brindle AB", "Brindle CD", "Brindle C", "Brindle D", "Brindle ABCD 3",
                        "Brindle ABCD 4+5", "Brindle ABCD 4", "Brindle ABCD 5"}) {
    EXPECT_TRUE(Has(names, n)) << n;
  }
  delete root;
}

TEST_F(EmissionTest, BeltsAndRingsShareOneLetterSequence) {
  BodyNode* star = Star(0);
  Orbit(star, Planet(), 1e11);
  BodyNode* second = Planet(300.0);
  Orbit(star, second, 5e11);
  // Three belts and a ring follow one another outwards. The ring comes fourth and is therefore D,
  // not A: the letter does not restart when the kind of disc changes.
  Disc(second, true, 1e8, 2e8, 12000);
  Disc(second, true, 3e8, 4e8, 12000);
  DiscNode* third = Disc(second, true, 5e8, 6e8, 12000);
  Disc(second, false, 7e8, 8e8, 12000);
  BeltCluster* cluster = generator_pools::Make<BeltCluster>();
  cluster->radius = WideFloat::FromInt(5, 3);
  // The cluster's distance of 1e7 m counts from the belt's inner edge, not from the planet. With
  // the inner edge at 5e8 m it ends up at 5.1e8 m on the first axis.
  cluster->distance = WideFloat::FromInt(1, 7);
  ASSERT_TRUE(third->AppendCluster(cluster));
  const auto names = Emit(star, "Brindle");
  for (const char* n :
       {"Brindle 2 A Belt", "Brindle 2 B Belt", "Brindle 2 C Belt", "Brindle 2 D Ring", "Brindle 2 C Belt Cluster 1"}) {
    EXPECT_TRUE(Has(names, n)) << n;
  }
  const RingBody* belt = static_cast<const RingBody*>(names.at("Brindle 2 C Belt"));
  const RingBody* ring = static_cast<const RingBody*>(names.at("Brindle 2 D Ring"));
  EXPECT_NEAR(belt->thickness, 12000.0, 0.01);
  // The ring was given the same 12000 as the belts but is emitted with 5000, so a ring does not
  // simply pass its own thickness on.
  EXPECT_EQ(ring->thickness, 5000.0);
  EXPECT_EQ(belt->Kind(), static_cast<uint32_t>(kBodyBelt));
  EXPECT_EQ(ring->Kind(), static_cast<uint32_t>(kBodyRing));
  const ClusterBody* c = static_cast<const ClusterBody*>(names.at("Brindle 2 C Belt Cluster 1"));
  // The cluster's radius is 5e3 m: the emitted size is four times that and the core radius six
  // tenths of it.
  EXPECT_EQ(c->size, 20000.0);
  EXPECT_EQ(c->coreRadius, 3000.0);
  EXPECT_NEAR(c->position[0], belt->innerRadius + 1e7, 1.0);
  delete star;
}

TEST_F(EmissionTest, StationsOrbitAtLeastFourHours) {
  const double mass = 1.988919616e30 * 1.0;
  const double g = 6.67398e-11;
  // Kepler's third law solved for the axis, so that a case can be stated as a period. An hour
  // around this star gives an axis of about 3.5e8 m.
  auto axisFor = [&](double seconds) { return std::cbrt(g * mass * std::pow(seconds / (2 * M_PI), 2)); };
  const struct {
    double kepler;
    double expected;
  } cases[] = {{3600.0, 14400.0}, {36000.0, 36000.0}};
  for (const auto& c : cases) {
    BodyNode* star = Star(0);
    AuthoredStationRecord record{};
    record.name = "Dock";
    Orbit(star, Station(&record), axisFor(c.kepler));
    const auto names = Emit(star, "Brindle");
    ASSERT_TRUE(Has(names, "Dock"));
    EXPECT_NEAR(names.at("Dock")->GetOrbit().period, c.expected, c.expected * 1e-4) << c.kepler;
    EXPECT_EQ(completed.size(), 1u);
    delete star;
    // The system is emptied for the next case, which uses the same star and station names again.
    system.Reset();
  }
}

// Stations wait on the completion list until the end of the emission, then
// take their ids after every other body, in the order they were made: the
// other bodies are numbered as in the same tree without stations.
TEST_F(EmissionTest, StationsTakeTheirIdsAfterEveryOtherBody) {
  AuthoredStationRecord first{}, second{};
  first.name = "First Dock";
  first.id = 101;
  second.name = "Second Dock";
  second.id = 102;
  // Builds the same tree with or without its stations. They are placed ahead of a moon and between
  // two planets, so an id taken at the moment of emission would shift the bodies that follow.
  auto build = [&](bool withStations) {
    BodyNode* star = Star(0);
    BodyNode* inner = Planet();
    Orbit(star, inner, 1.5e11);
    if (withStations) Orbit(inner, Station(&first), 2e7);
    Orbit(inner, Planet(0.01), 4e8);
    if (withStations) Orbit(star, Station(&second), 2e11);
    Orbit(star, Planet(), 3e11);
    Orbit(star, Comet(), 5e11);
    return star;
  };
  std::map<std::string, uint32_t> plainIds;
  {
    BodyNode* star = build(false);
    for (const auto& [name, body] : Emit(star, "Brindle")) plainIds[name] = body->BodyId();
    EXPECT_TRUE(completed.empty());
    delete star;
    system.Reset();
    // Both runs have to count from 20, or the ids of the two trees could not be compared.
    system.SetNextBodyId(20);
  }
  BodyNode* star = build(true);
  const auto names = Emit(star, "Brindle");
  ASSERT_EQ(completed.size(), 2u);
  ASSERT_TRUE(Has(names, "First Dock") && Has(names, "Second Dock"));
  // The first dock hangs on the inner planet and is reached while that planet's satellites are
  // emitted, before the star's next orbit with the second dock.
  EXPECT_EQ(completed[0], names.at("First Dock"));
  EXPECT_EQ(completed[1], names.at("Second Dock"));
  uint32_t highestOther = 0;
  for (const auto& [name, body] : names) {
    // Stations have no counterpart in the tree built without them, so they are left out of the
    // comparison and of the highest id.
    if (body->Kind() == kBodyStation) continue;
    SCOPED_TRACE(name);
    ASSERT_EQ(plainIds.count(name), 1u);
    EXPECT_EQ(body->BodyId(), plainIds.at(name));
    highestOther = std::max(highestOther, body->BodyId());
  }
  EXPECT_EQ(completed[0]->BodyId(), highestOther + 1);
  EXPECT_EQ(completed[1]->BodyId(), highestOther + 2);
  // Both joined the system with their addresses.
  EXPECT_EQ(system.FindStationById(101).Get(), completed[0]);
  EXPECT_EQ(system.FindStationById(102).Get(), completed[1]);
  // The address joins the system's address with the body id, so it depends on the late id given at
  // the completion and not on the station's own id, 102.
  EXPECT_EQ(completed[1]->Address(), BodyAddress::Make(system.Address(), highestOther + 2));
  delete star;
}

// A station the system refuses at the completion (no id left) is dropped
// from its parent; the bodies made before it stay.
TEST_F(EmissionTest, AStationRefusedAtTheCompletionIsDropped) {
  system.SetNextBodyId(511);  // the planet takes the last id
  AuthoredStationRecord record{};
  record.name = "Dock";
  record.id = 7;
  BodyNode* star = Star(0);
  BodyNode* planet = Planet();
  Orbit(star, planet, 1.5e11);
  Orbit(planet, Station(&record), 2e7);
  const auto names = Emit(star, "Brindle");
  // The station did reach the completion list, so its emission succeeded and the refusal came only
  // when it asked for an id.
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_FALSE(Has(names, "Dock"));
  ASSERT_TRUE(Has(names, "Brindle 1"));
  // The refused station must also be gone from the planet's children, otherwise the parent would
  // keep a body that the system does not hold.
  EXPECT_TRUE(names.at("Brindle 1")->Children().IsEmpty());
  EXPECT_TRUE(system.FindStationById(7).Get() == nullptr);
  EXPECT_TRUE(state.completionList.empty());
  delete star;
}

TEST_F(EmissionTest, TrojansSitSixtyDegreesAheadAndBehind) {
  BodyNode* star = Star(0);
  OrbitNode* orbit = Orbit(star, Planet(), 1e11);
  // A phase of 6 is close to a full turn, so the leading trojan tests the wrap: 6 + 1.047 = 7.047,
  // less 6.283, is 0.764. The trailing one, at 4.953, needs no wrap.
  orbit->elements.phaseAngle = WideFloat::FromInt(6, 0);
  BodyNode* leading = Planet(0.1);
  BodyNode* trailing = Planet(0.1);
  // Trojans hang on the planet's orbit, not in the star's satellite list, so the links in both
  // directions are set by hand.
  orbit->leadingTrojan = leading;
  orbit->trailingTrojan = trailing;
  leading->parent = orbit;
  trailing->parent = orbit;
  const auto names = Emit(star, "Brindle");
  // Planet, leading and trailing trojan are numbered 1, 2, 3.
  ASSERT_TRUE(Has(names, "Brindle 2"));
  ASSERT_TRUE(Has(names, "Brindle 3"));
  EXPECT_NEAR(names.at("Brindle 2")->GetOrbit().angles[1], 6.0 + M_PI / 3 - 2 * M_PI, 1e-5);  // 0.764
  EXPECT_NEAR(names.at("Brindle 3")->GetOrbit().angles[1], 6.0 - M_PI / 3, 1e-5);
  EXPECT_NEAR(names.at("Brindle 1")->GetOrbit().angles[1], 6.0, 1e-6);
  delete star;
}

TEST_F(EmissionTest, SatellitesBeyondTheHillRadiusArePulledIn) {
  for (bool authored : {false, true}) {
    BodyNode* a = Star(1);
    BodyNode* b = Star(2);
    BinaryNode* pair = Pair(a, b, 1e11, 0);
    OrbitNode* far = Orbit(a, Planet(), 8e10);
    AuthoredOrbit source{};
    // The source pointer is what marks the orbit as authored. The record itself is left at zero,
    // and it must stay alive during the emission because the orbit refers to it.
    if (authored) far->source = &source;
    // Both limits are read before the emission, while the tree is still as it was built.
    const WideFloat h = pair->GetHillRadius(a->GetMass(false), a);
    const WideFloat m0 = a->GetInnerSatelliteLimit();
    Emit(pair, "Brindle");
    if (authored) {
      // An authored axis is kept exactly, although the same 8e10 m is pulled in when the orbit was
      // generated.
      EXPECT_EQ(D(far->elements.semiMajorAxis), 8e10);
    } else {
      // The apoapsis lands at 0.9 H.
      EXPECT_NEAR(D(far->GetOuterEdge()), 0.9 * D(h), 0.9 * D(h) * 1e-5);
      EXPECT_GT(D(far->elements.semiMajorAxis), D(m0));
    }
    delete pair;
    system.Reset();
  }
}

TEST_F(EmissionTest, ACircularPairMemberSitsAtItsMeanAnomaly) {
  OrbitElements e;
  e.semiMajorAxis = WideFloat::FromInt(3, 10);
  e.meanAnomaly = WideFloat::FromDouble(1.25, 0);
  ::Orbit out;
  // The member's own axis is 3e10 and the last argument is its partner's, 1e10; together they make
  // the separation that sets the period.
  e.FillPairMemberOrbit(&out, SolarMass, SolarMass, WideFloat::FromInt(1, 10));
  // On a circle the true anomaly equals the mean anomaly, so the cosine is that of 1.25 and the
  // distance is the axis itself.
  EXPECT_NEAR(out.cosTrueAnomaly, std::cos(1.25), 1e-6);
  EXPECT_NEAR(out.radius, 3e10, 3e10 * 1e-7);
  EXPECT_EQ(out.meanAnomaly, WideFloatToDouble(e.meanAnomaly));
  // The period is the pair's (separation 4e10), not the member's own.
  EXPECT_NEAR(out.period, 2 * M_PI * std::sqrt(std::pow(4e10, 3) / (6.67398e-11 * 2 * 1.98892e30)), out.period * 1e-5);
  // An eccentric orbit: r from the solved anomaly.
  e.eccentricity = WideFloat::FromDouble(0.5, 0);
  e.FillPairMemberOrbit(&out, SolarMass, SolarMass, WideFloat::FromInt(1, 10));
  // The conic equation r = a(1 - e^2) / (1 + e cos v): with e = 0.5 the numerator is 2.25e10, and
  // r lies between 1.5e10 and 4.5e10. It is checked against the emitted angle, so radius and angle
  // must belong to the same solution.
  EXPECT_NEAR(out.radius, 3e10 * (1 - 0.25) / (1 + 0.5 * out.cosTrueAnomaly), 1e3);
}

// The tag is matched in any case, but planets and comets treat it differently. A planet whose name
// starts with it gets a generated name even if text follows. A comet gets one only for the bare
// tag; with text after it, the whole string is kept, tag included.
TEST_F(EmissionTest, AuthoredNamesReplaceGeneratedOnesByTheirRules) {
  BodyNode* star = Star(0);
  const AuthoredBody autoPlanet = Named("[AUTO] later");
  const AuthoredBody namedPlanet = Named("Harbour");
  const AuthoredBody autoComet = Named("[auto] tail");
  const AuthoredBody plainAutoComet = Named("[Auto]");
  Orbit(star, Planet(1.0, &autoPlanet), 1e11);
  Orbit(star, Planet(1.0, &namedPlanet), 2e11);
  Orbit(star, Comet(&autoComet), 3e11);
  // This comet becomes number 2: the one before it used up number 1 although it shows its authored
  // name.
  Orbit(star, Comet(&plainAutoComet), 4e11);
  const auto names = Emit(star, "Brindle");
  for (const char* n : {"Brindle 1", "Harbour", "[auto] tail", "Brindle Comet 2"}) EXPECT_TRUE(Has(names, n)) << n;
  delete star;
}

TEST_F(EmissionTest, APairWiderThanItsRoomIsScaledIntoIt) {
  BodyNode* star = Star(0);
  BinaryNode* pair = Pair(Planet(2.0), Planet(1.0), 1e9, 5);
  OrbitNode* orbit = Orbit(star, pair, 1e8);
  // The room is the Hill radius of the combined pair on its orbit around the star.
  const double limit = D(orbit->GetHillRadius(pair->GetMass(true), pair));
  // States the precondition: unscaled, the lighter planet's axis would be two thirds of 1e9 m,
  // well over this limit.
  ASSERT_LT(limit, 1e8);
  const auto names = Emit(star, "Brindle");
  const double r1 = names.at("Brindle 1")->GetOrbit().semiMajorAxis;
  const double r2 = names.at("Brindle 2")->GetOrbit().semiMajorAxis;
  EXPECT_TRUE(Has(names, "Brindle 1+2"));
  EXPECT_NEAR(r1 / r2, 0.5, 1e-5);  // m2 : m1
  // The member on the wider orbit is placed at the limit and the other follows in proportion. With
  // masses 2 to 1 the lighter planet sits at the limit and the heavier one at half of it.
  EXPECT_NEAR(std::max(r1, r2), limit, limit * 1e-5);
  delete star;
}

TEST_F(EmissionTest, AGasDiscTakesItsElementMixFromTheGasWeights) {
  // One row of the element table: element 5 weighs 2 in gas, nothing else.
  CompoundShare row;
  row.compound = 5;
  row.share.mass[eMassTypes_Gas] = WideFloat::FromInt(2, 0);
  state.composition.compounds.Append(row);
  CompoundShare outside;  // an element beyond the 128 is skipped
  // If this row counted, its weight of 1 would lower element 5 from 2/2 to 2/3. It has to be
  // skipped before the weights are summed, not merely left out of the 128 results.
  outside.compound = 200;
  outside.share.mass[eMassTypes_Gas] = WideFloatOne;
  state.composition.compounds.Append(outside);
  BodyNode* star = Star(0);
  DiscNode* disc = Disc(star, true, 1e11, 2e11, 1e6);
  disc->composition.mass[eMassTypes_Gas] = WideFloat::FromInt(3, 20);
  disc->classBlock[0] = 2;
  const auto names = Emit(star, "Brindle");
  const RingBody* belt = static_cast<const RingBody*>(names.at("Brindle A Belt"));
  // The shares are divided by their sum, so a single weight of 2 becomes exactly 1 and can be
  // compared without a tolerance. The disc's own 3e20 of gas does not show in the mix.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(belt->elementMix[i], i == 5 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(belt->classBlock[0], 2u);
  delete star;
}

TEST_F(EmissionTest, ADiscCarriesItsBandsOntoTheEmittedBody) {
  BodyNode* star = Star(0);
  DiscNode* disc = Disc(star, false, 1e8, 2e8, 1e3);
  // The first band runs from -0.1 to 1.1, beyond the range 0 to 1 on both sides. The byte
  // comparison below shows that emission copies such values without clamping them.
  DiscBand bands[2] = {{WideFloat::FromInt(-1, -1), WideFloat::FromInt(11, -1), {1, 2, 3}, 255},
                       {WideFloat::FromInt(2, -1), WideFloat::FromInt(3, -1), {4, 5, 6}, 7}};
  // The disc gets a heap block of its own rather than a pointer to the local array, and the test
  // does not free that block itself.
  disc->cells = static_cast<uint8_t*>(std::malloc(sizeof bands));
  std::memcpy(disc->cells, bands, sizeof bands);
  disc->cellCount = 2;
  const auto names = Emit(star, "Brindle");
  const RingBody* ring = static_cast<const RingBody*>(names.at("Brindle A Ring"));
  // The count is checked first because the memcmp reads two whole bands from the emitted list.
  ASSERT_EQ(ring->generatedBands.Count(), 2u);
  EXPECT_EQ(std::memcmp(&ring->generatedBands[0], bands, sizeof bands), 0);
  delete star;
}

TEST_F(EmissionTest, StationsCarryTheirRecordOrientationTextsAndServices) {
  const struct {
    uint8_t present;
    bool services;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    AuthoredStationRecord record{};
    record.name = "Dock";
    record.influenceRadius = 5000.0f;
    record.size = 900.0f;
    record.rotation[1] = static_cast<float>(M_PI / 2);  // a quarter turn about y
    record.texts[0] = "first";
    record.id = 77;
    BodyNode* star = Star(0);
    BodyNode* node = Station(&record);
    // Overrides the flag that the constructor set, so that two otherwise equal stations differ in
    // this alone. The cast is needed because the node holds its data through the base type.
    static_cast<StationData*>(node->data)->present = c.present;
    Orbit(star, node, 1e10);
    const auto names = Emit(star, "Brindle");
    const StationBody* dock = static_cast<const StationBody*>(names.at("Dock"));
    EXPECT_EQ(dock->stationId, 77u);
    EXPECT_EQ(dock->influenceRadius, 5000.0);
    EXPECT_EQ(dock->radius, 900.0);
    EXPECT_EQ(dock->hasFrame, 1u);
    // A quarter turn has cosine 0 and sine 1, so only the off-diagonal entries carry the sign.
    // These two fix the direction of the rotation: the opposite turn would swap 1 and -1.
    EXPECT_NEAR(dock->frame.rows[0][2], -1.0, 1e-6);
    EXPECT_NEAR(dock->frame.rows[2][0], 1.0, 1e-6);
    EXPECT_STREQ(dock->texts[0].Text(), "first");
    // A text slot the record leaves unset is emitted as an empty string.
    EXPECT_STREQ(dock->texts[1].Text(), "");
    EXPECT_EQ(dock->slot, 65535);
    // Without a station table no entry exists: only an authored station gets
    // a record, with the id -1.
    EXPECT_EQ(dock->services != nullptr, c.services);
    if (dock->services) {
      EXPECT_EQ(dock->services->id, -1);
    }
    // The station can be found by its id in both cases, with or without a services record.
    EXPECT_EQ(system.FindStationById(77).Get(), dock);
    delete star;
    system.Reset();
    system.SetNextBodyId(20);
  }
}

TEST_F(EmissionTest, EmissionStopsInOrderWhenTheSystemHasNoIdsLeft) {
  // Use up every body id but one: the star is made, its planet is refused
  // and the generation state is abandoned instead of emitting further.
  system.SetNextBodyId(511);
  BodyNode* star = Star(0);
  Orbit(star, Planet(), 1e11);
  Orbit(star, Planet(), 2e11);
  Orbit(star, Planet(), 3e11);
  EmitCounters counters;
  // The root's result is not null even though the emission stopped below it, so a caller has to
  // ask Abandoned as well.
  EXPECT_NE(star->Emit(state, nullptr, &system, oStringA("Brindle"), &counters, 0), nullptr);
  EXPECT_TRUE(state.Abandoned());
  // The star has id 0 and the first planet takes 511. The second planet finds no id left, and
  // nothing is added for the third.
  EXPECT_EQ(system.Bodies().Count(), 2u);  // the star and the 512th body
  delete star;
}

}  // namespace emission_test
