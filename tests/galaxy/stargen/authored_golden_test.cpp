// The stand-in authored "Sol" generated from its stored records at levels 1
// and 2: the golden systems, and the same from a budget of one step per call
// and from eight threads at once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "galaxy/stargen/authored_reader.h"
#include "golden_support.h"
#include "tools/standin_galaxy/authored_system_writer.h"

namespace authored_golden_test {

constexpr uint64_t kSol = 10477373803ull;

class AuthoredGoldenTest : public golden_support::StandInGenerationTest {
 protected:
  static void SetUpTestSuite() {
    StandInGenerationTest::SetUpTestSuite();
    BlockBuilder block;
    const uint32_t root = standin::WriteAuthoredSystem(standin::StandInSol(), &block);
    bytes_ = new std::vector<uint8_t>(standin::SlottedBytes(block));
    image_ = new AuthoredSystemImage;
    oStringA error;
    ASSERT_TRUE(image_->Read(AuthoredBlockOver(bytes_->data(), bytes_->size(), root), &error)) << error.Text();
    generation_->SetAuthoredSystem("Sol", image_->System());
  }
  static void TearDownTestSuite() {
    if (generation_ != nullptr) generation_->SetAuthoredSystem("Sol", nullptr);
    StandInGenerationTest::TearDownTestSuite();
    delete image_;
    image_ = nullptr;
    delete bytes_;
    bytes_ = nullptr;
  }
  static std::string Sol(uint32_t level) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(kSol), &low, &high);
    return generation_->Generate(SystemAddress(kSol), level, low, high);
  }

  static inline std::vector<uint8_t>* bytes_ = nullptr;
  static inline AuthoredSystemImage* image_ = nullptr;
};

TEST_F(AuthoredGoldenTest, SolMatchesItsGoldenFiles) {
  // Level 1: the Sun alone (a fully authored system makes its satellites at
  // level 2 only).
  const std::string one = Sol(1);
  golden_support::ExpectGolden("authored_sol_level1.txt", one);
  // Level 2 carries the planets' render values, exact per C library.
  const std::string two = Sol(2);
  golden_support::ExpectGolden("authored_sol_level2.txt", golden_support::CLibraryLine() + two);
  for (const char* name : {"\"Earth\"", "\"Moon\"", "\"Jupiter\"", "\"Saturn's Rings\"", "\"Piazzi Station\""}) {
    EXPECT_NE(two.find(name), std::string::npos) << name;
    EXPECT_EQ(one.find(name), std::string::npos) << name;
  }
  // The authored atmospheres take their classes and thicknesses, the giants
  // have bands, and Saturn's rings are icy (class 0, all ice).
  const struct {
    const char* body;
    const char* expected;
  } checks[] = {{"Venus", "atmosphereClass=6 thickness=3"},
                {"Earth", "atmosphereClass=1 thickness=2"},
                {"Mars", "atmosphereClass=6 thickness=1"},
                {"Jupiter", "render giant=1"},
                {"Saturn", "render giant=1"},
                {"Saturn's Rings", " mass 0:0 25837727:22 0:0 0:0 class 0 "}};
  for (const auto& c : checks) {
    const size_t at = two.find(std::string("\"") + c.body + "\"\n");
    ASSERT_NE(at, std::string::npos) << c.body;
    const std::string block = two.substr(at, two.find("\nbody ", at) - at);
    EXPECT_NE(block.find(c.expected), std::string::npos) << c.body << ":\n" << block;
  }
}

TEST_F(AuthoredGoldenTest, TheEarthKeepsItsFixedSpinAndVenusEvolvesItsOwn) {
  // The Earth's record fixes its spin (one turn in 0.99726968 days); Venus's
  // does not, and tidal evolution changes it.
  const std::string two = Sol(2);
  auto rateOf = [&](const char* name) {
    const size_t body = two.find(std::string("\"") + name + "\"");
    const size_t rate = two.find("rate=", two.find("spin ", body));
    return std::strtod(two.c_str() + rate + 5, nullptr);
  };
  EXPECT_NEAR(rateOf("Earth"), 2 * M_PI / (0.99726968 * 86400.0), 1e-11);
  EXPECT_GT(std::fabs(rateOf("Venus") - 2 * M_PI / (243.025 * 86400.0)), 1e-12);
}

// Venus takes its explicit block, the Earth the Earth-like rule set and
// Mars is steered to a thin carbon dioxide atmosphere; the Earth-like
// Earth is drawn in the default atmosphere colour.
TEST_F(AuthoredGoldenTest, TheAuthoredAtmospheresAreRealised) {
  const std::string two = Sol(2);
  struct Case {
    const char* name;
    int atmosphereClass, thickness;
  } cases[] = {{"Venus", 6, 3}, {"Earth", 1, 2}, {"Mars", 6, 1}};
  for (const Case& c : cases) {
    const size_t body = two.find(std::string("\"") + c.name + "\"");
    ASSERT_NE(body, std::string::npos) << c.name;
    const size_t render = two.find("atmosphereClass=", body);
    ASSERT_NE(render, std::string::npos) << c.name;
    int atmosphereClass = -1, thickness = -1;
    ASSERT_EQ(std::sscanf(two.c_str() + render, "atmosphereClass=%d thickness=%d", &atmosphereClass, &thickness), 2);
    EXPECT_EQ(atmosphereClass, c.atmosphereClass) << c.name;
    EXPECT_EQ(thickness, c.thickness) << c.name;
  }
  const size_t earth = two.find("atmosphereColour=", two.find("\"Earth\""));
  const std::string defaultColour = "atmosphereColour=0.0745098069,0.176470593,0.356862754,1 ";
  EXPECT_EQ(two.compare(earth, defaultColour.size(), defaultColour), 0);
}

TEST_F(AuthoredGoldenTest, EightThreadsGiveTheSameSol) {
  ExpectSameOnEightThreads({kSol}, [](uint64_t, float) { return Sol(2); });
}

}  // namespace authored_golden_test

namespace partly_authored_test {

// A partly authored fixture under Sol's name: the Sun authored, one
// authored planet at 1 AU and a belt; the evolution forms the rest.
standin::AuthoredSystemDesc PartlyAuthored() {
  standin::AuthoredSystemDesc d;
  d.name = "Sol";
  d.fullyAuthored = 0;
  d.root.body.type = 0;
  d.root.body.name = "Sol";
  standin::AuthoredNodeDesc world;
  world.body.type = 1;
  world.body.name = "Fixture World";
  world.body.classCode = 5;
  world.body.mass = standin::Given(2.0f, 2);
  standin::AuthoredChildDesc orbit;
  orbit.kind = 2;
  orbit.orbit[0] = standin::Given(1.0f, 2);
  orbit.orbit[1] = standin::Given(0.0f, 0);
  orbit.carried.push_back(world);
  d.root.children.push_back(orbit);
  return d;
}

class PartlyAuthoredTest : public golden_support::StandInGenerationTest {
 protected:
  static void SetUpTestSuite() {
    StandInGenerationTest::SetUpTestSuite();
    BlockBuilder block;
    const uint32_t root = standin::WriteAuthoredSystem(PartlyAuthored(), &block);
    bytes_ = new std::vector<uint8_t>(standin::SlottedBytes(block));
    image_ = new AuthoredSystemImage;
    oStringA error;
    ASSERT_TRUE(image_->Read(AuthoredBlockOver(bytes_->data(), bytes_->size(), root), &error)) << error.Text();
    generation_->SetAuthoredSystem("Sol", image_->System());
  }
  static void TearDownTestSuite() {
    if (generation_ != nullptr) generation_->SetAuthoredSystem("Sol", nullptr);
    StandInGenerationTest::TearDownTestSuite();
    delete image_;
    image_ = nullptr;
    delete bytes_;
    bytes_ = nullptr;
  }
  static inline std::vector<uint8_t>* bytes_ = nullptr;
  static inline AuthoredSystemImage* image_ = nullptr;
};

TEST_F(PartlyAuthoredTest, TheAuthoredPlanetJoinsTheEvolvedSystemAndClearsItsBand) {
  // The evolution forms planets around the authored Sun; the authored planet
  // is placed at 1 AU and no evolved planet or pair about the Sun comes
  // between 0.63 and 1.587 AU of it (the 2:1 resonances inside and out).
  uint32_t low, high;
  GenerationWorld::DefaultKey(SystemAddress(authored_golden_test::kSol), &low, &high);
  const std::string text = generation_->Generate(SystemAddress(authored_golden_test::kSol), 2, low, high);
  std::istringstream lines(text);
  std::string line, name;
  bool aboutTheSun = false, found = false;
  int evolved = 0;
  const double au = 149598000000.0;
  while (std::getline(lines, line)) {
    if (line.rfind("body ", 0) == 0) {
      unsigned id, kind;
      int parent;
      ASSERT_EQ(std::sscanf(line.c_str(), "body %u kind %u parent %d", &id, &kind, &parent), 3) << line;
      aboutTheSun = parent == 0 && kind != 5;  // comets come after the placement
      name = line.substr(line.find('"'));
    } else if (aboutTheSun && line.rfind("  orbit a=", 0) == 0) {
      const double a = std::strtod(line.c_str() + 10, nullptr) / au;
      const double e = std::strtod(line.c_str() + line.find(" e=") + 3, nullptr);
      if (name == "\"Fixture World\"") {
        found = true;
        EXPECT_NEAR(a, 1.0, 1e-6);
      } else {
        ++evolved;
        EXPECT_TRUE(a * (1 + e) < 0.6299 || a * (1 - e) > 1.5875) << name << " a " << a << " e " << e;
      }
    }
  }
  EXPECT_TRUE(found);
  EXPECT_GT(evolved, 3);
}

}  // namespace partly_authored_test
