// Level-1 star systems of the stand-in galaxy generated end to end through
// the star systems' make-ready steps: golden files of about twenty systems
// (single stars, binaries, triples, remnants), the same text on one and on
// eight threads, systems without a star, and the generation state's stages.
//
// GALAXY_UPDATE_GOLDEN=1 rewrites the golden file instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "galaxy/data/galaxy_model_queries.h"
#include "galaxy/generatordata/atmosphere_colours_interface.h"
#include "galaxy/generatordata/compound_table_interface.h"
#include "galaxy/generatordata/periodic_table_interface.h"
#include "galaxy/generatordata/planet_colours_interface.h"
#include "galaxy/generatordata/reaction_table_interface.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "galaxy/generatordata/station_names_interface.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "golden_support.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace generation_test {

// A catalogue star at the centre of level-0 cell (x, y, z), filed in its
// level-3 cell.
standin::CatalogueStar Fixture(const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t kind, uint16_t mass,
                               int32_t radius, int32_t temperature, int32_t id) {
  standin::CatalogueStar star;
  SectorStar& r = star.record;
  r.address = SystemAddress::Pack(x, y, z, 3).Value();
  r.ownId = id;
  r.primaryId = -1;
  r.mass = mass;
  r.magnitude = 0x320000;
  r.temperature = temperature;
  r.radius = radius;
  r.setupValue = 0xF4240000u;
  r.age = 4000;
  r.classFlags = static_cast<uint16_t>(kind);
  r.offsets[0] = static_cast<uint16_t>((x & 7) * 320 + 160);
  r.offsets[1] = static_cast<uint16_t>((y & 7) * 320 + 160);
  r.offsets[2] = static_cast<uint16_t>((z & 7) * 320 + 160);
  r.regionId = 0xFFFF;
  r.source = 5;
  star.name = name;
  return star;
}

// A neutron star (1.4 suns, 12 km) and a supermassive black hole (ln M =
// 15.2 in 8.8: about four million suns), away from the other systems.
std::vector<standin::CatalogueStar> Fixtures() {
  return {Fixture("Fixture Neutron", 5203, 4098, 2603, 40, 358, 12 << 15, 600000, 900001),
          Fixture("Fixture Nucleus", 5303, 4098, 2703, 42, 3891, 17 << 15, 0, 900002)};
}

class GenerationTest : public golden_support::StandInGenerationTest {
 protected:
  static void SetUpTestSuite() { StartWorld(Fixtures()); }

 public:
  static GenerationWorld& World() { return *generation_; }
};

std::string GenerationTestLevel1(uint64_t address) {
  uint32_t low, high;
  GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
  return GenerationTest::World().Generate(SystemAddress(address), 1, low, high);
}

// Single stars of every class, binaries and triples among them, white
// dwarfs (one linked to a catalogue primary), a black hole, a Wolf-Rayet
// star, the neutron-star and nucleus fixtures, and a nebula (no star).
const uint64_t kGoldenSystems[] = {
    10477373803ull,     // Sol
    1310721204ull,      // Sirius
    79196850539ull,     // Procyon
    4756776948434ull,   // G9
    358730437330ull,    // K4
    633608344274ull,    // K1
    670954497449ull,    // M3
    2869977753001ull,   // M7
    289014062ull,       // L8
    58143656549520ull,  // T1
    22959284460688ull,  // Y2
    24509166ull,        // O0
    5869923260ull,      // B0
    9900655796ull,      // TTS8
    196605405ull,       // AeBe7
    355368311ull,       // WNC0
    83852530386ull,     // DA2, linked to a catalogue primary
    56324915502ull,     // DC0
    2787093509597ull,   // black hole
    3046775ull,         // nebula: no star
};

std::string GoldenText() {
  std::string text;
  for (uint64_t a : kGoldenSystems) text += GenerationTestLevel1(a);
  for (const standin::CatalogueStar& f : Fixtures()) text += GenerationTestLevel1(f.record.address);
  return text;
}

using golden_support::ExpectGolden;

TEST_F(GenerationTest, LevelOneSystemsMatchTheirGoldenFile) {
  const std::string text = GoldenText();
  ExpectGolden("standin_systems_level1.txt", text);
  // The set covers what it claims: pairs, a triple, remnants and an empty
  // system.
  EXPECT_NE(text.find("kind 0 parent -1"), std::string::npos);
  EXPECT_NE(text.find("kind 0 parent 0"), std::string::npos);
  EXPECT_NE(text.find("\"Supermassive Black Hole\""), std::string::npos);
  EXPECT_NE(text.find("\"Neutron Star\""), std::string::npos);
  EXPECT_NE(text.find("bodies 0"), std::string::npos);
}

TEST_F(GenerationTest, EightThreadsGiveTheSameSystems) {
  std::vector<uint64_t> addresses(std::begin(kGoldenSystems), std::end(kGoldenSystems));
  for (const standin::CatalogueStar& f : Fixtures()) addresses.push_back(f.record.address);
  std::vector<std::string> expected;
  for (uint64_t a : addresses) expected.push_back(GenerationTestLevel1(a));
  // Each thread takes every eighth system from its own starting point, in
  // reverse order, so that cells and neighbours are generated concurrently
  // in an order of their own.
  std::vector<std::string> got(addresses.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = addresses.size(); k-- > 0;) {
        if ((k + t) % 8 == 0) got[k] = GenerationTestLevel1(addresses[k]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t k = 0; k < addresses.size(); ++k) EXPECT_EQ(got[k], expected[k]) << addresses[k];
}

std::vector<std::string>* gLines = nullptr;
void Capture(const char* line) {
  if (gLines != nullptr) gLines->push_back(line);
}

TEST_F(GenerationTest, SystemsWithoutAStarEndEmptyWithOneLogLine) {
  std::vector<std::string> lines;
  gLines = &lines;
  SetGeneratorLogSink(&Capture);
  // No request at all, and a nebula (kind 44).
  for (uint64_t address : {uint64_t{0}, uint64_t{3046775}}) {
    lines.clear();
    StarSystem system(nullptr, SystemRequestRef(), 0);
    SystemRequestRef request = address != 0 ? World().Request(SystemAddress(address)) : SystemRequestRef();
    if (request) request.Resolve();
    SystemGenerator gen(World().Services(), request, &system, 1, 0, 0);
    EXPECT_TRUE(gen.GenerateStaged(0.0f)) << address;
    EXPECT_EQ(system.GetState(), StarSystem::kGenerated);
    EXPECT_EQ(system.MadeLevel(), 1u);
    EXPECT_EQ(system.Bodies().Count(), 0u);
    EXPECT_EQ(lines.size(), 1u) << address;
  }
  SetGeneratorLogSink(nullptr);
  gLines = nullptr;
}

TEST_F(GenerationTest, GenerationWaitsForEveryServiceItReads) {
  // A registry with every service but the station names: stage 0 waits; once
  // the names are registered it goes on.
  ServiceRegistry partial;
  const ServiceFinder* full = World().Services();
  const int32_t ids[] = {InterfaceIdOf<IPeriodicTable>(),  InterfaceIdOf<ICompoundTable>(),
                         InterfaceIdOf<IReactionTable>(),  InterfaceIdOf<IStationQuantTable>(),
                         InterfaceIdOf<ISystemMetaData>(), InterfaceIdOf<IAtmosphereColours>(),
                         InterfaceIdOf<IPlanetColours>(),  InterfaceIdOf<RingColourPalettes>(),
                         InterfaceIdOf<SystemAccess>(),    InterfaceIdOf<GalaxyModelQueries>()};
  for (int32_t id : ids) partial.Register(id, full->FindNewest(id));
  SystemRequestRef sol = World().Request(SystemAddress(10477373803ull));
  ASSERT_TRUE(sol.Resolve());
  StarSystem system(nullptr, sol, 0);
  SystemGenerator gen(&partial, sol, &system, 1, 0, 0);
  EXPECT_FALSE(gen.GenerateStaged(0.0f));
  EXPECT_FALSE(gen.GenerateStaged(0.0f));
  EXPECT_EQ(gen.twisterDraws, 0u);
  EXPECT_EQ(system.GetState(), StarSystem::kGenerating);
  partial.Register(InterfaceIdOf<IStationNames>(), full->FindNewest(InterfaceIdOf<IStationNames>()));
  EXPECT_TRUE(gen.GenerateStaged(0.0f));
  EXPECT_EQ(system.GetState(), StarSystem::kGenerated);
  EXPECT_GT(system.Bodies().Count(), 0u);
  system.Reset();
}

TEST_F(GenerationTest, TheSurveyKeepsTheNearestOtherGeneratedStar) {
  SystemRequestRef sol = World().Request(SystemAddress(10477373803ull));
  ASSERT_TRUE(sol.Resolve());
  SystemGenerator gen(World().Services(), sol, nullptr, 1, 0, 0);
  gen.random.reset(new MersenneTwister);
  ASSERT_TRUE(gen.SurveyNeighbours());
  // The walk finds the system itself (ignored) and its neighbours within
  // 2 LY; the nearest lies in (0, 2 LY], or nobody is near and 1e100 stays.
  bool foundSelf = false;
  for (const SystemRequestRef& n : gen.neighbours) foundSelf = foundSelf || n == sol;
  EXPECT_TRUE(foundSelf);
  const double nearest = WideFloatToDouble(gen.nearestStarDistance);
  if (gen.neighbours.size() == 1) {
    EXPECT_EQ(nearest, WideFloatToDouble(WideFloat::FromInt(1, 100)));
  } else {
    EXPECT_GT(nearest, 0.0);
    EXPECT_LE(nearest, 2.0 * 9.46052e15 * 1.001);
  }
  EXPECT_EQ(gen.twisterDraws, 0u);
  // The survey is done: a second call changes nothing.
  const size_t count = gen.neighbours.size();
  ASSERT_TRUE(gen.SurveyNeighbours());
  EXPECT_EQ(gen.neighbours.size(), count);
}

TEST_F(GenerationTest, ADenseRegionKeepsItsStarFromEvolving) {
  const struct {
    uint64_t address;
    bool evolves;
  } cases[] = {{10477373803ull, true}, {83718285074ull, false}};
  for (const auto& c : cases) {
    SystemRequestRef request = World().Request(SystemAddress(c.address));
    ASSERT_TRUE(request.Resolve());
    SystemGenerator gen(World().Services(), request, nullptr, 1, 0, 0);
    gen.random.reset(new MersenneTwister);
    ASSERT_TRUE(gen.SurveyNeighbours());
    EXPECT_EQ(gen.evolveStar, c.evolves) << c.address;
  }
}

// Collects the star bodies of a tree.
void Stars(GenNode* node, std::vector<BodyNode*>* out) {
  if (node == nullptr) return;
  if (node->kind == kNodeBody) {
    BodyNode* body = static_cast<BodyNode*>(node);
    if (body->data->kind == kBodyDataStar) out->push_back(body);
  } else if (node->kind == kNodeBinary) {
    Stars(static_cast<BinaryNode*>(node)->first, out);
    Stars(static_cast<BinaryNode*>(node)->second, out);
  }
}

TEST_F(GenerationTest, RemnantDiscsBeginBeyondTheirReach) {
  // A single remnant's disc starts at least 0.75 AU (white dwarfs), 2 AU
  // (neutron stars) or 5 AU (black holes) out; other stars just outside
  // their surface.
  const double au = 1.49598e11;
  int checked = 0;
  std::vector<uint64_t> addresses(std::begin(kGoldenSystems), std::end(kGoldenSystems));
  for (const standin::CatalogueStar& f : Fixtures()) addresses.push_back(f.record.address);
  for (uint64_t address : addresses) {
    SystemRequestRef request = World().Request(SystemAddress(address));
    if (!request.Resolve()) continue;
    SystemGenerator gen(World().Services(), request, nullptr, 1, 0, 0);
    if (!gen.Prepare()) continue;
    std::vector<BodyNode*> stars;
    Stars(gen.root, &stars);
    for (BodyNode* star : stars) {
      if (star->parent != nullptr || star->disc.active == 0) continue;  // singles with a disc
      const uint32_t kind = static_cast<StarBodyData*>(star->data)->star.Kind();
      const double inner = WideFloatToDouble(star->disc.innerRadius);
      const double radius = WideFloatToDouble(star->data->radius);
      const double least = kind >= 25 && kind <= 39 ? 0.75 * au : kind == 40 ? 2 * au : kind == 41 ? 5 * au : 0.0;
      EXPECT_GE(inner, std::max(least, radius) * 0.9999) << address;
      if (least == 0.0) {
        EXPECT_NEAR(inner, 1.001 * radius, radius * 1e-4) << address;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 5);
}

TEST_F(GenerationTest, LevelTwoDrawsFromTheKeyAndStillPublishes) {
  // The default key belongs to the system; level 2 then evolves (its draws
  // come from the key) and publishes the same stars as level 1.
  const uint64_t address = 4756776948434ull;
  uint32_t low, high;
  GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
  const std::string one = World().Generate(SystemAddress(address), 1, low, high);
  std::string two = World().Generate(SystemAddress(address), 2, low, high);
  EXPECT_NE(two.find("level 2"), std::string::npos);
  // Level 2 adds the survey of the bodies (this system has no planets).
  const size_t survey = two.find("survey nodes 5 sums 0:0 0:0 0:0 0:0 entries\n");
  ASSERT_NE(survey, std::string::npos);
  two.erase(survey, two.find('\n', survey) + 1 - survey);
  EXPECT_EQ(one.substr(one.find("frame")), two.substr(two.find("frame")));
}

}  // namespace generation_test
