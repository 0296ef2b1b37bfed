// Authored star systems: the checked reader of stored records, the authored
// body tree, satellites, belts and clusters, and body data made from
// authored values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/density_radius.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/stargen/authored_reader.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/settlement.h"
#include "galaxy/stargen/system_generator.h"

namespace authored_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
constexpr double kAu = 149598000000.0;

// --- Stored records --------------------------------------------------------------

// Lays out stored records; offset 0 stays unused (a slot of 0 is none).
class Writer {
 public:
  Writer() : bytes_(4, 0) {}
  uint32_t Reserve(uint32_t size) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + size, 0);
    return at;
  }
  void U8(uint32_t at, uint8_t v) { bytes_[at] = v; }
  void U32(uint32_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
  uint32_t U32At(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &bytes_[at], 4);
    return v;
  }
  void Value(uint32_t at, float value, uint16_t unit, uint16_t present = 1) {
    std::memcpy(&bytes_[at], &value, 4);
    std::memcpy(&bytes_[at + 4], &unit, 2);
    std::memcpy(&bytes_[at + 6], &present, 2);
  }
  uint32_t Text(const char* text) {
    const uint32_t at = Reserve(static_cast<uint32_t>(std::strlen(text) + 1));
    std::memcpy(&bytes_[at], text, std::strlen(text) + 1);
    return at;
  }
  uint32_t List(const std::vector<uint32_t>& slots) {
    const uint32_t at = Reserve(static_cast<uint32_t>(4 * slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) U32(at + static_cast<uint32_t>(4 * i), slots[i]);
    return at;
  }
  uint32_t Body(uint8_t type, const char* name) {
    const uint32_t at = Reserve(60);
    U8(at, type);
    U8(at + 1, kAuthoredNoAtmosphereClass);
    U8(at + 2, kAuthoredThicknessUnset);
    U8(at + 4, kAuthoredVolcanismUnset);
    if (name != nullptr) U32(at + 12, Text(name));
    return at;
  }
  uint32_t BodyNode(uint32_t body, const std::vector<uint32_t>& children) {
    const uint32_t list = children.empty() ? 0 : List(children);
    const uint32_t at = Reserve(16);
    U8(at, 0);
    U32(at + 4, body);
    U32(at + 8, list);
    U8(at + 12, static_cast<uint8_t>(children.size()));
    return at;
  }
  uint32_t OrbitChild(uint32_t payload, float au) {
    const uint32_t at = Reserve(72);
    U8(at, 2);
    Value(at + 4, au, 2);
    U32(at + 60, payload);
    return at;
  }
  uint32_t Station(const char* name, float size) {
    const uint32_t at = Reserve(72);
    U32(at, Text(name));
    std::memcpy(&bytes_[at + 8], &size, 4);
    return at;
  }
  uint32_t Cluster(uint8_t kind, uint32_t station, const char* name) {
    const uint32_t at = Reserve(52);
    U8(at + 24, kind);
    U32(at + 48, station);
    if (name != nullptr) U32(at + 44, Text(name));
    return at;
  }
  uint32_t Belt(uint8_t ringClass, const std::vector<uint32_t>& clusters) {
    const uint32_t list = clusters.empty() ? 0 : List(clusters);
    const uint32_t at = Reserve(72);
    U8(at, 3);
    U8(at + 1, ringClass);
    Value(at + 4, 2.2f, 2);
    Value(at + 12, 3.2f, 2);
    Value(at + 20, 10.0f, 1);
    U32(at + 36, list);
    U8(at + 40, static_cast<uint8_t>(clusters.size()));
    U32(at + 44, Text("Main Belt"));
    return at;
  }
  uint32_t System(uint32_t root, uint32_t fully, const char* name) {
    const uint32_t at = Reserve(36);
    U32(at, fully);
    U32(at + 28, root);
    U32(at + 32, Text(name));
    return at;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A star with a planet (a moon on its own orbit) and a belt with a cluster
// and a station; its slots, for the corruption cases.
struct Fixture {
  Writer w;
  uint32_t star, planet, moon, moonOrbit, planetOrbit, station, cluster, stationCluster, belt, root, system;
  Fixture() {
    moon = w.BodyNode(w.Body(kAuthoredPlanet, "Luna"), {});
    moonOrbit = w.OrbitChild(moon, 0.00257f);
    planet = w.Body(kAuthoredPlanet, "Earth");
    w.Value(planet + 16, 1.0f, 2);
    planetOrbit = w.OrbitChild(w.BodyNode(planet, {moonOrbit}), 1.0f);
    station = w.Station("Ceres Gate", 500.0f);
    stationCluster = w.Cluster(0, station, nullptr);
    cluster = w.Cluster(1, 0, "Vesta Cluster");
    belt = w.Belt(1, {cluster, stationCluster});
    star = w.Body(kAuthoredStar, "Sol");
    w.U32(star + 8, w.Text("Sol"));
    root = w.BodyNode(star, {planetOrbit, belt});
    system = w.System(root, 1, "Sol");
  }
  bool Read(AuthoredSystemImage* image, oStringA* error) {
    return image->Read(AuthoredBlockOver(w.Bytes().data(), w.Bytes().size(), system), error);
  }
};

TEST(AuthoredReader, ReadsTheTreeAndItsNames) {
  Fixture f;
  AuthoredSystemImage image;
  oStringA error;
  ASSERT_TRUE(f.Read(&image, &error)) << error.Text();
  const AuthoredSystem* s = image.System();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->fullyAuthored, 1u);
  EXPECT_STREQ(s->name, "Sol");
  ASSERT_EQ(s->root->kind, kAuthoredBodyNode);
  EXPECT_EQ(s->root->body->type, kAuthoredStar);
  EXPECT_STREQ(s->root->body->starKey, "Sol");
  ASSERT_EQ(s->root->childCount, 2);
  const AuthoredChild* orbit = s->root->children[0];
  EXPECT_EQ(orbit->kind, kAuthoredOrbitChild);
  EXPECT_FLOAT_EQ(orbit->orbit.values[0].value, 1.0f);
  EXPECT_EQ(orbit->payload->body->mass.unit, 2);
  EXPECT_EQ(orbit->payload->children[0]->payload->body->type, kAuthoredPlanet);
  const AuthoredChild* belt = s->root->children[1];
  ASSERT_EQ(belt->clusterCount, 2);
  EXPECT_STREQ(belt->disc.name, "Main Belt");
  EXPECT_FLOAT_EQ(belt->clusters[1]->station->size, 500.0f);
  std::vector<std::string> names;
  image.VisitNames([&](const char* name) { names.emplace_back(name); });
  EXPECT_EQ(names, (std::vector<std::string>{"Sol", "Earth", "Luna", "Vesta Cluster", "Ceres Gate"}));
}

TEST(AuthoredReader, RefusesARecordThatFailsItsChecks) {
  // Each case spoils one field of the fixture; the whole system is refused
  // and the image stays empty.
  const struct {
    const char* what;
    void (*spoil)(Fixture&);
  } cases[] = {
      {"slot outside the block", [](Fixture& f) { f.w.U32(f.root + 4, 1u << 30); }},
      {"list past the block's end",
       [](Fixture& f) { f.w.U32(f.root + 8, static_cast<uint32_t>(f.w.Bytes().size()) - 4); }},
      {"distance unit 8", [](Fixture& f) { f.w.Value(f.planetOrbit + 4, 1.0f, 8); }},
      {"mass unit 4", [](Fixture& f) { f.w.Value(f.planet + 16, 1.0f, 4); }},
      {"time unit 5", [](Fixture& f) { f.w.Value(f.planet + 32, 1.0f, 5); }},
      {"angle unit 2", [](Fixture& f) { f.w.Value(f.planet + 40, 1.0f, 2); }},
      {"orbit period unit 5 (absent value)", [](Fixture& f) { f.w.Value(f.moonOrbit + 4 + 16, 0.0f, 5, 0); }},
      {"node kind 2", [](Fixture& f) { f.w.U8(f.root, 2); }},
      {"satellite kind 1", [](Fixture& f) { f.w.U8(f.belt, 1); }},
      {"ring class 4", [](Fixture& f) { f.w.U8(f.belt + 1, 4); }},
      {"body type 4", [](Fixture& f) { f.w.U8(f.planet, 4); }},
      {"atmosphere class 22", [](Fixture& f) { f.w.U8(f.planet + 1, 22); }},
      {"cluster kind 2", [](Fixture& f) { f.w.U8(f.cluster + 24, 2); }},
      {"belt station without its record", [](Fixture& f) { f.w.U32(f.stationCluster + 48, 0); }},
      {"orbit without payload", [](Fixture& f) { f.w.U32(f.planetOrbit + 60, 0); }},
      {"a moon orbiting its own planet (loop)",
       [](Fixture& f) { f.w.U32(f.moonOrbit + 60, f.w.U32At(f.planetOrbit + 60)); }},
      {"text running to the block's end",
       [](Fixture& f) {
         f.w.Bytes().push_back('x');
         f.w.U32(f.star + 12, static_cast<uint32_t>(f.w.Bytes().size()) - 1);
       }},
      {"star key outside the block", [](Fixture& f) { f.w.U32(f.star + 8, 1u << 30); }},
      {"star key running to the block's end",
       [](Fixture& f) {
         f.w.Bytes().push_back('S');
         f.w.U32(f.star + 8, static_cast<uint32_t>(f.w.Bytes().size()) - 1);
       }},
      {"star key with a control byte", [](Fixture& f) { f.w.U32(f.star + 8, f.w.Text("Sol\x01")); }},
      {"empty star key", [](Fixture& f) { f.w.U32(f.star + 8, f.w.Text("")); }},
      {"star key pointing into a record (not text)", [](Fixture& f) { f.w.U32(f.star + 8, f.planet); }},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.spoil(f);
    AuthoredSystemImage image;
    oStringA error;
    EXPECT_FALSE(f.Read(&image, &error)) << c.what;
    EXPECT_EQ(image.System(), nullptr) << c.what;
    EXPECT_NE(std::strstr(error.Text(), "authored system record at"), nullptr) << c.what << ": " << error.Text();
  }
}

TEST(AuthoredReader, OnlyAStarsWordAtEightIsItsKeySlot) {
  // Stored files without keys (0) keep the system's own star; a planet's
  // word at 8 is not a slot and is never followed.
  const struct {
    const char* what;
    bool keyed;
    uint32_t planetWord;
    const char* key;
  } cases[] = {
      {"no key", false, 0, nullptr},
      {"a key", true, 0, "Sol"},
      {"a planet's word pointing nowhere", true, 0xFFFFFFF0u, "Sol"},
  };
  for (const auto& c : cases) {
    Fixture f;
    if (!c.keyed) f.w.U32(f.star + 8, 0);
    f.w.U32(f.planet + 8, c.planetWord);
    AuthoredSystemImage image;
    oStringA error;
    ASSERT_TRUE(f.Read(&image, &error)) << c.what << ": " << error.Text();
    const AuthoredNode* root = image.System()->root;
    if (c.key == nullptr) {
      EXPECT_EQ(root->body->starKey, nullptr) << c.what;
    } else {
      EXPECT_STREQ(root->body->starKey, c.key) << c.what;
    }
    EXPECT_EQ(root->children[0]->payload->body->starKey, nullptr) << c.what;
  }
}

TEST(AuthoredReader, ASystemWithoutRootIsReadOnlyWhereAllowed) {
  // An override record's authored part may replace no bodies; a resource's
  // system record must hold a tree. Its slots are checked either way.
  const struct {
    const char* what;
    bool rootless;
    uint32_t nameSlot;  // 0: a text of the block
    bool read;
  } cases[] = {
      {"resource record", false, 0, false},
      {"override part", true, 0, true},
      {"override part naming outside the block", true, 1u << 30, false},
  };
  for (const auto& c : cases) {
    Writer w;
    const uint32_t system = w.System(0, 0, "Overdrawn");
    if (c.nameSlot != 0) w.U32(system + 32, c.nameSlot);
    AuthoredBlock block = AuthoredBlockOver(w.Bytes().data(), w.Bytes().size(), system);
    block.rootless = c.rootless;
    AuthoredSystemImage image;
    oStringA error;
    ASSERT_EQ(image.Read(block, &error), c.read) << c.what << ": " << error.Text();
    if (!c.read) continue;
    EXPECT_EQ(image.System()->root, nullptr) << c.what;
    EXPECT_STREQ(image.System()->name, "Overdrawn") << c.what;
    image.VisitNames([&](const char* name) { ADD_FAILURE() << c.what << " offers " << name; });
  }
}

// --- The authored tree in the generator ----------------------------------------------

// The key "Sun" names a one-solar-mass main-sequence star (of kind `kind`);
// the catalogue knows no other key.
class OneSun final : public IAuthoredStarLookup {
 public:
  Answer StarOfKey(const char* key, SectorStar* out) const override {
    if (key == nullptr || std::strcmp(key, "Sun") != 0) return kNotFound;
    *out = SectorStar{};
    out->classFlags = kind;
    out->mass = 256;
    out->radius = 1 << 15;
    return kFound;
  }
  uint16_t kind = 2;
};

class AuthoredGeneration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }
};

// A generation state without request or system, seeded with (seed, 7).
struct State {
  explicit State(uint32_t seed, uint32_t level = 2) : gen(nullptr, SystemRequestRef(), nullptr, level, 0, 0) {
    gen.random.reset(new MersenneTwister);
    gen.random->SeedPair(seed, 7);
    for (int i = 0; i < eMassTypes_Count; ++i) gen.composition.massTypeFraction.mass[i] = WideFloat::FromRatio<0>(1, 4);
    gen.services.authoredStars = &sun;
  }
  OneSun sun;
  SystemGenerator gen;
};

AuthoredValue V(float value, uint16_t unit) { return AuthoredValue{value, unit, 1}; }

AuthoredBody StarBody(const char* key = "Sun") {
  AuthoredBody b{};
  b.type = kAuthoredStar;
  b.starKey = key;
  return b;
}
AuthoredBody PlanetBody(uint8_t code) {
  AuthoredBody b{};
  b.type = kAuthoredPlanet;
  b.classCode = code;
  return b;
}

TEST_F(AuthoredGeneration, FullyAuthoredTreesGetTheirSatellitesOnlyAtLevelTwo) {
  AuthoredBody star = StarBody();
  AuthoredBody planet = PlanetBody(5);
  AuthoredNode planetNode{};
  planetNode.body = &planet;
  AuthoredChild orbit{};
  orbit.kind = kAuthoredOrbitChild;
  orbit.orbit.values[0] = V(1.0f, 2);
  orbit.payload = &planetNode;
  const AuthoredChild* children[] = {&orbit};
  AuthoredNode a{}, b{};
  a.body = b.body = &star;
  a.children = children;
  a.childCount = 1;
  AuthoredNode pair{};
  pair.kind = kAuthoredPairNode;
  pair.orbit.values[0] = V(40.0f, 2);
  pair.first = &a;
  pair.second = &b;
  for (uint32_t level : {1u, 2u}) {
    State s(3, level);
    WideFloat extent;
    GenNode* root =
        s.gen.BuildAuthoredNode(&pair, true, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100), &extent, 0, false);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->kind, kNodeBinary);
    BinaryNode* binary = static_cast<BinaryNode*>(root);
    EXPECT_EQ(binary->bodyIndex, 0u);
    EXPECT_EQ(static_cast<BodyNode*>(binary->first)->bodyIndex, 1u);
    EXPECT_EQ(static_cast<BodyNode*>(binary->second)->bodyIndex, 2u);
    const PrimaryNode* first = static_cast<PrimaryNode*>(binary->first);
    EXPECT_EQ(first->satellites.count, level == 2 ? 1u : 0u) << level;
    EXPECT_EQ(first->disc.active, 0) << level;
    EXPECT_EQ(binary->disc.active, 0) << level;
    EXPECT_NEAR(D(binary->pairOrbit.semiMajorAxis) / kAu, 40.0, 1e-5);
    delete root;
  }
}

// Named stars; "Slow" answers that its cell is being made for the first
// `pendingLeft` questions.
class KeyedStars final : public IAuthoredStarLookup {
 public:
  Answer StarOfKey(const char* key, SectorStar* out) const override {
    asked.emplace_back(key);
    if (std::strcmp(key, "Slow") == 0 && pendingLeft > 0) {
      --pendingLeft;
      return kPending;
    }
    const struct {
      const char* name;
      uint16_t mass;   // 8.8 solar masses
      int32_t radius;  // 17.15 solar radii
    } stars[] = {{"Sun", 256, 1 << 15}, {"Sirius", 527, 56033}, {"Slow", 128, 1 << 14}};
    for (const auto& star : stars) {
      if (std::strcmp(star.name, key) != 0) continue;
      *out = SectorStar{};
      out->classFlags = 2;
      out->mass = star.mass;
      out->radius = star.radius;
      return kFound;
    }
    return kNotFound;
  }
  mutable std::vector<std::string> asked;
  mutable int pendingLeft = 2;
};

TEST_F(AuthoredGeneration, StarKeysAreLookedUpBeforeTheTreeAndWaitForTheirCells) {
  // A pair of "Sirius" and "Slow"; Sirius carries a star "Sun" on an orbit.
  AuthoredBody sirius = StarBody("Sirius"), slow = StarBody("Slow"), sun = StarBody("Sun");
  AuthoredNode sunNode{};
  sunNode.body = &sun;
  AuthoredChild orbit{};
  orbit.kind = kAuthoredOrbitChild;
  orbit.orbit.values[0] = V(5.0f, 2);
  orbit.payload = &sunNode;
  const AuthoredChild* children[] = {&orbit};
  AuthoredNode a{}, b{};
  a.body = &sirius;
  a.children = children;
  a.childCount = 1;
  b.body = &slow;
  AuthoredNode pair{};
  pair.kind = kAuthoredPairNode;
  pair.orbit.values[0] = V(40.0f, 2);
  pair.first = &a;
  pair.second = &b;
  AuthoredSystem system{};
  system.fullyAuthored = 1;
  system.root = &pair;

  State s(5);
  KeyedStars stars;
  s.gen.services.authoredStars = &stars;
  s.gen.SetAuthoredData(&system);
  // Each key once, in tree order; a pending key holds the generation and is
  // the only one asked again. The lookups draw nothing.
  EXPECT_FALSE(s.gen.LookUpAuthoredStars());
  EXPECT_EQ(stars.asked, (std::vector<std::string>{"Sirius", "Sun", "Slow"}));
  EXPECT_FALSE(s.gen.LookUpAuthoredStars());
  EXPECT_TRUE(s.gen.LookUpAuthoredStars());
  EXPECT_TRUE(s.gen.LookUpAuthoredStars());
  EXPECT_EQ(stars.asked, (std::vector<std::string>{"Sirius", "Sun", "Slow", "Slow", "Slow"}));
  EXPECT_EQ(s.gen.twisterDraws, 0u);

  // The tree takes each key's star without asking again.
  EXPECT_NEAR(D(s.gen.AuthoredMass(&pair)) / D(SolarMass), (527.0 + 128.0) / 256.0, 1e-6);
  WideFloat extent;
  GenNode* root =
      s.gen.BuildAuthoredNode(&pair, true, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100), &extent, 0, false);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(stars.asked.size(), 5u);
  const BinaryNode* binary = static_cast<const BinaryNode*>(root);
  const auto* first = static_cast<const BodyNode*>(binary->first);
  const auto* second = static_cast<const BodyNode*>(binary->second);
  const auto* firstStar = static_cast<const StarBodyData*>(first->data);
  const auto* secondStar = static_cast<const StarBodyData*>(second->data);
  EXPECT_EQ(firstStar->star.mass, 527);
  EXPECT_EQ(secondStar->star.mass, 128);
  EXPECT_NEAR(D(firstStar->radius) / D(secondStar->radius), 56033.0 / 16384.0, 1e-6);
  ASSERT_EQ(first->satellites.count, 1u);
  delete root;
}

TEST_F(AuthoredGeneration, AnAuthoredPairIsABinaryWhateverItsRoom) {
  AuthoredBody star = StarBody();
  AuthoredNode a{}, b{};
  a.body = b.body = &star;
  AuthoredNode pair{};
  pair.kind = kAuthoredPairNode;
  pair.first = &a;
  pair.second = &b;
  State s(5, 1);
  WideFloat extent;
  GenNode* root =
      s.gen.BuildAuthoredNode(&pair, false, WideFloat::FromInt(1, 8), WideFloat::FromInt(1, 100), &extent, 0, true);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, kNodeBinary);
  delete root;
}

TEST_F(AuthoredGeneration, AuthoredOrbitValuesReplaceOnlyTheirOwnDraws) {
  const struct {
    AuthoredValue eccentricity;
    bool used;
  } cases[] = {{{0.25f, 1, 0}, true}, {{0.25f, 0, 1}, true}, {{0.25f, 0, 0}, false}};
  for (const auto& c : cases) {
    State s(9);
    AuthoredOrbit orbit{};
    orbit.values[1] = c.eccentricity;
    const uint64_t before = s.gen.twisterDraws;
    const OrbitElements e = s.gen.DrawAuthoredOrbit(orbit);
    EXPECT_EQ(D(e.semiMajorAxis), -1.0);
    if (c.used) {
      EXPECT_NEAR(D(e.eccentricity), 0.25, 1e-7);
      EXPECT_EQ(s.gen.twisterDraws - before, 4u);
    } else {
      EXPECT_GE(D(e.eccentricity), 0.0);
      EXPECT_LT(D(e.eccentricity), 0.1);
      EXPECT_EQ(s.gen.twisterDraws - before, 5u);
    }
  }
}

// A procedural planet on an orbit of semi-major axis a (AU) and
// eccentricity e.
OrbitNode* ProceduralOrbit(SystemGenerator& gen, double a, double e) {
  PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
  BodyNode* planet = generator_pools::Make<BodyNode>(gen, data);
  OrbitNode* orbit = generator_pools::Make<OrbitNode>(
      OrbitElements(WideFloat::Multiply(WideFloat::FromDouble(a, 0), AstronomicalUnit), WideFloat::FromDouble(e, 0),
                    WideFloatZero, WideFloatZero, WideFloatZero, WideFloatZero));
  orbit->payload = planet;
  planet->parent = orbit;
  return orbit;
}

TEST_F(AuthoredGeneration, AuthoredSatellitesClearTheirResonanceBand) {
  // The authored planet on a circular orbit at 1 AU clears 0.63 to 1.587 AU.
  AuthoredBody star = StarBody();
  AuthoredBody planet = PlanetBody(5);
  AuthoredNode planetNode{};
  planetNode.body = &planet;
  AuthoredChild near{}, far{};
  near.kind = far.kind = kAuthoredOrbitChild;
  near.orbit.values[0] = V(1.0f, 2);
  near.orbit.values[1] = V(0.0f, 0);
  far.orbit.values[0] = V(1.2f, 2);
  far.orbit.values[1] = V(0.0f, 0);
  near.payload = far.payload = &planetNode;
  const AuthoredChild* children[] = {&near, &far};
  AuthoredNode root{};
  root.body = &star;
  root.children = children;
  root.childCount = 2;

  State s(21);
  WideFloat extent;
  GenNode* tree =
      s.gen.BuildAuthoredNode(&root, false, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100), &extent, 0, true);
  ASSERT_NE(tree, nullptr);
  PrimaryNode* sun = static_cast<PrimaryNode*>(tree);
  const struct {
    double a, e;
    bool stays;
  } planets[] = {
      {0.3, 0.0, true},      // well inside
      {0.6, 0.0666, false},  // apoapsis 0.64 AU, just inside the lower edge
      {2.0, 0.2, true},      // periapsis 1.6 AU, just beyond the upper edge (1.2 x 1.587 = 1.90: see below)
      {5.0, 0.0, true},
  };
  for (const auto& p : planets) ASSERT_TRUE(sun->AppendSatellite(ProceduralOrbit(s.gen, p.a, p.e)));
  s.gen.ApplyAuthoredBodies(&root, tree);
  std::vector<double> radii;
  for (uint32_t i = 0; i < sun->satellites.count; ++i) radii.push_back(D(sun->satellites[i]->GetRadius()) / kAu);
  // The orbit at 2 AU (periapsis 1.6) overlaps the second authored orbit's
  // band (up to 1.2 x 1.587 = 1.905 AU) and goes; both authored orbits stay.
  ASSERT_EQ(radii.size(), 4u);
  EXPECT_NEAR(radii[0], 0.3, 1e-6);
  EXPECT_NEAR(radii[1], 1.0, 1e-6);
  EXPECT_NEAR(radii[2], 1.2, 1e-6);
  EXPECT_NEAR(radii[3], 5.0, 1e-6);
  delete tree;
}

TEST_F(AuthoredGeneration, TheBandEdgesAreInclusive) {
  // One authored circular orbit at 1 AU: a procedural apoapsis just above
  // 0.63 AU goes, a periapsis just above 1.59 AU stays.
  AuthoredBody star = StarBody();
  AuthoredBody planet = PlanetBody(5);
  AuthoredNode planetNode{};
  planetNode.body = &planet;
  AuthoredChild one{};
  one.kind = kAuthoredOrbitChild;
  one.orbit.values[0] = V(1.0f, 2);
  one.orbit.values[1] = V(0.0f, 0);
  one.payload = &planetNode;
  const AuthoredChild* children[] = {&one};
  AuthoredNode root{};
  root.body = &star;
  root.children = children;
  root.childCount = 1;
  const struct {
    double a, e;
    bool stays;
  } cases[] = {{0.6, 0.0517, false}, {0.6, 0.04, true}, {1.60, 0.0, true}, {1.58, 0.0, false}};
  for (const auto& c : cases) {
    State s(22);
    WideFloat extent;
    GenNode* tree =
        s.gen.BuildAuthoredNode(&root, false, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100), &extent, 0, true);
    PrimaryNode* sun = static_cast<PrimaryNode*>(tree);
    ASSERT_TRUE(sun->AppendSatellite(ProceduralOrbit(s.gen, c.a, c.e)));
    s.gen.ApplyAuthoredBodies(&root, tree);
    EXPECT_EQ(sun->satellites.count, c.stays ? 2u : 1u) << c.a << " " << c.e;
    delete tree;
  }
}

// A belt of the given thickness (km) from 2 to 3 AU under `parent`, its
// mass drawn, with one station of the given size and no placement values.
struct Belt {
  AuthoredStationRecord station{};
  AuthoredCluster cluster{};
  const AuthoredCluster* clusters[1] = {&cluster};
  AuthoredChild child{};
  Belt(float thicknessKm, float stationSize) {
    station.size = stationSize;
    cluster.kind = 0;
    cluster.station = &station;
    child.kind = kAuthoredBeltChild;
    child.ringClass = 1;
    child.innerRadius = V(2.0f, 2);
    child.outerRadius = V(3.0f, 2);
    child.thickness = V(thicknessKm, 1);
    child.clusters = clusters;
    child.clusterCount = 1;
  }
};

TEST_F(AuthoredGeneration, BeltMassesAndStationsFollowTheirParent) {
  AuthoredBody star = StarBody();
  AuthoredBody planet = PlanetBody(5);
  planet.mass = V(1.0f, 2);
  for (const bool aroundStar : {true, false}) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      State s(seed);
      WideFloat extent;
      AuthoredNode node{};
      node.body = aroundStar ? &star : &planet;
      GenNode* owner = s.gen.BuildAuthoredNode(&node, false, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100),
                                               &extent, 0, true);
      ASSERT_NE(owner, nullptr);
      Belt belt(10.0f, 500.0f);
      DiscNode* disc = static_cast<DiscNode*>(s.gen.CreateAuthoredChild(&belt.child, owner, true));
      ASSERT_NE(disc, nullptr);
      EXPECT_EQ(disc->isBelt, aroundStar ? 1 : 0);
      const double inner = D(disc->innerRadius), outer = D(disc->outerRadius);
      const double sigma = D(WideFloat::SumOfFour(disc->composition.mass)) / (M_PI * (outer * outer - inner * inner));
      EXPECT_GE(sigma, aroundStar ? 0.001 * 0.9999 : 10 * 0.9999) << seed;
      EXPECT_LE(sigma, aroundStar ? 0.01 * 1.0001 : 1000 * 1.0001) << seed;
      // The station: 100 km at most outside the radial edges or 10 km at
      // most above or below the slab, never within h = 1000 m (size 500)
      // of the belt.
      ASSERT_EQ(disc->clusterCount, 1u);
      const ClusterItem* item = disc->clusters[0];
      const double d = D(item->distance), v = D(item->offset), u = outer - inner, h = 1000.0, H = 5000.0 + h;
      const bool radial = (d >= -100000.0 && d <= -h) || (d >= u + h && d <= u + 100000.0);
      const bool vertical = std::fabs(v) >= H && std::fabs(v) <= 10000.0 && d >= -100000.0 && d <= u + 100000.0;
      EXPECT_TRUE((radial && std::fabs(v) <= 10000.0) || vertical) << seed << " d " << d << " v " << v;
      delete owner;
    }
  }
}

TEST_F(AuthoredGeneration, AStationBeyondAThickBeltTakesTheLowBoundWithTheSameDraws) {
  // A belt 30 km thick leaves no room above or below it within 10 km: the
  // offset takes the draw's low bound, and the draws are those of a thin
  // belt.
  AuthoredBody star = StarBody();
  AuthoredNode node{};
  node.body = &star;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    uint64_t draws[2];
    for (int thick = 0; thick < 2; ++thick) {
      State s(seed);
      WideFloat extent;
      GenNode* owner = s.gen.BuildAuthoredNode(&node, false, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100),
                                               &extent, 0, true);
      Belt belt(thick ? 30.0f : 2.0f, 100.0f);
      belt.child.mass = V(1.0f, 2);
      DiscNode* disc = static_cast<DiscNode*>(s.gen.CreateAuthoredChild(&belt.child, owner, true));
      draws[thick] = s.gen.twisterDraws;
      const double v = D(disc->clusters[0]->offset);
      if (thick) {
        EXPECT_TRUE(std::fabs(v) <= 10000.0 || std::fabs(v - 16000.0) < 1e-3) << seed << " " << v;
      }
      delete owner;
    }
    EXPECT_EQ(draws[0], draws[1]) << seed;
  }
}

TEST_F(AuthoredGeneration, PlanetClassCodesPickTheirRows) {
  // Codes 1 and 2 compose as 4 and 7; code 19 and up has no row: without a
  // mass it has none, with one it keeps the system's shares.
  auto composed = [](uint8_t code, bool withMass) {
    State s(31);
    AuthoredBody planet = PlanetBody(code);
    if (withMass) planet.mass = V(1.0f, 2);
    WideFloat extent;
    BodyData* data = s.gen.CreateAuthoredBodyData(&planet, &extent, WideFloatZero);
    EXPECT_NE(data, nullptr);
    std::vector<double> out;
    for (int i = 0; i < eMassTypes_Count; ++i) out.push_back(D(data->composition.mass[i]));
    delete data;
    return out;
  };
  EXPECT_EQ(composed(1, false), composed(4, false));
  EXPECT_EQ(composed(2, false), composed(7, false));
  EXPECT_NE(composed(0, false), composed(5, false));
  EXPECT_EQ(composed(19, false), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(composed(250, false), (std::vector<double>{0, 0, 0, 0}));
  const std::vector<double> third = composed(19, true);
  const double earth = D(EarthMass);
  EXPECT_EQ(third[eMassTypes_Gas], 0.0);
  for (int i = eMassTypes_Ice; i <= eMassTypes_Metal; ++i) EXPECT_NEAR(third[i] / earth, 1.0 / 3.0, 1e-6);
}

TEST_F(AuthoredGeneration, AuthoredSpinsAndTiltsAreTakenAsGiven) {
  const struct {
    uint8_t type;
    uint16_t kind;
    double seconds;
  } cases[] = {{kAuthoredStar, 2, 25.0 * 86400.0},
               {kAuthoredStar, 40, 25.0 * 86400.0},
               {kAuthoredPlanet, 0, 25.0 * 86400.0},
               {kAuthoredComet, 0, 25.0 * 86400.0}};
  for (const auto& c : cases) {
    State s(41);
    s.sun.kind = c.kind;
    AuthoredBody body{};
    body.type = c.type;
    body.starKey = "Sun";
    body.classCode = 5;
    body.mass = V(1.0f, 2);
    body.radius = V(1000.0f, 1);
    body.rotationPeriod = V(25.0f, 3);
    body.tilt = V(10.0f, 0);
    WideFloat extent;
    const uint64_t before = s.gen.twisterDraws;
    BodyData* data = s.gen.CreateAuthoredBodyData(&body, &extent, WideFloatZero);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(s.gen.twisterDraws, before) << int(c.type);
    EXPECT_NEAR(D(data->spinRate), 2 * M_PI / c.seconds, 1e-12) << int(c.type);
    EXPECT_NEAR(D(data->tilt), 10.0 * 0.0174532925, 1e-6) << int(c.type);
    delete data;
  }
  // Without a period a star's spin is drawn.
  State s(42);
  AuthoredBody star = StarBody();
  WideFloat extent;
  const uint64_t before = s.gen.twisterDraws;
  BodyData* data = s.gen.CreateAuthoredBodyData(&star, &extent, WideFloatZero);
  EXPECT_GT(s.gen.twisterDraws, before + 1);
  EXPECT_NEAR(D(extent), D(data->radius), 0.0);
  delete data;
}

TEST_F(AuthoredGeneration, AnUnauthoredCometIsPorousAndAStarsSpinFollowsItsRoom) {
  // A comet of authored mass, tilt and period draws only its porosity p:
  // its radius is the solid body's times cbrt(1 / p), larger than solid.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    State s(seed), twin(seed);
    AuthoredBody comet{};
    comet.type = kAuthoredComet;
    comet.mass = V(5.0f, 3);
    comet.tilt = V(0.0f, 0);
    comet.rotationPeriod = V(10.0f, 2);
    WideFloat extent;
    BodyData* data = s.gen.CreateAuthoredBodyData(&comet, &extent, WideFloatZero);
    ASSERT_NE(data, nullptr);
    const WideFloat p = twin.gen.RandomBetween(WideFloatLiterals::k0p3, WideFloatLiterals::k0p6);
    WideFloat density, solid;
    DensityAndRadiusFromComposition(data->composition, &density, &solid);
    EXPECT_NEAR(D(data->radius) / D(solid), std::cbrt(1.0 / D(p)), 1e-5) << seed;
    EXPECT_GT(D(data->radius), D(solid));
    delete data;
  }
  // A white dwarf without an authored period turns about once a day with
  // room, about once a minute and more when the room around it is below
  // 0.1 AU.
  const struct {
    double roomAu;
    double meanPeriod;
  } rooms[] = {{1.0, 86400.0}, {0.05, 70.0}};
  for (const auto& c : rooms) {
    double sum = 0;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
      State s(100 + i);
      s.sun.kind = 30;
      AuthoredBody star = StarBody();
      WideFloat extent;
      BodyData* data = s.gen.CreateAuthoredBodyData(
          &star, &extent, WideFloat::Multiply(WideFloat::FromDouble(c.roomAu, 0), AstronomicalUnit));
      ASSERT_NE(data, nullptr);
      sum += 2 * M_PI / D(data->spinRate);
      delete data;
    }
    EXPECT_NEAR(sum / n, c.meanPeriod, c.meanPeriod * 0.1) << c.roomAu;
  }
}

TEST(AuthoredPlanets, TheSettlementFlagTakesAPlanetOffSettledGround) {
  AuthoredBody record = PlanetBody(5);
  const struct {
    const AuthoredBody* authored;
    uint8_t flag;
    bool settled;
  } cases[] = {{&record, 0, true}, {&record, 1, false}, {nullptr, 0, false}};
  for (const auto& c : cases) {
    record.settlementFlag = c.flag;
    PlanetData* planet = generator_pools::Make<PlanetData>(c.authored);
    ASSERT_NE(planet, nullptr);
    EXPECT_EQ(AuthoredPlanetIsSettled(*planet), c.settled) << int(c.flag);
    delete planet;
  }
}

}  // namespace authored_test
