// The star-system test: the body dump of each kind of body from a small
// hand-made tree, the two fixed menus, and the view generating the
// stand-in Sol, showing its body tree once, and regenerating it when asked.
#include "game/devtools/star_system_test_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/replication/object_log.h"
#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/devtools/developer_tool_activities.h"
#include "game/devtools/test_star_system_construct.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "tests/support/temp_folder.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// Every bit from 44 upwards is zero in this value (it is below 2^34), which lets the named-list
// test put a system index there with a plain OR.
constexpr uint64_t kSolAddress = 10477373803ull;

// Takes the direct children alone and reads Line(), not Text(), so each string starts with its
// marker: "0 " on a plain line and "+ " on one with children under it. Expectations built on this
// helper must carry the marker.
std::vector<std::string> ChildLines(const DebugMenuNode& node) {
  std::vector<std::string> lines;
  for (const auto& child : node.Children()) lines.push_back(child->Line().Text());
  return lines;
}

// Compares Text(), so the name is given without the "+ " or "0 " marker and must match in full.
// The pointer belongs to the tree and goes stale with it; the first of several equal children
// wins.
const DebugMenuNode* ChildWithText(const DebugMenuNode& node, const std::string& text) {
  for (const auto& child : node.Children()) {
    if (text == child->Text().Text()) return child.get();
  }
  return nullptr;
}

// Depth first: the first node whose text is `text`.
const DebugMenuNode* FindNode(const DebugMenuNode& node, const std::string& text) {
  // The starting node counts as a match too. Equality is on the whole text, so a search for
  // "Error" passes over a line such as "Volcanism Type: Error".
  if (text == node.Text().Text()) return &node;
  for (const auto& child : node.Children()) {
    if (const DebugMenuNode* found = FindNode(*child, text)) return found;
  }
  return nullptr;
}

// Holds the class tables for as long as the object lives. As a fixture member it is built before
// SetUp runs and destroyed after TearDown, so the tables outlive the bodies made and deleted in
// between.
class ClassTablesScope {
 public:
  ClassTablesScope() { StartClassTables(); }
  ~ClassTablesScope() { StopClassTables(); }
};

// A star with a planet (Earth's figures, one atmosphere) and a ring, and a
// pair centre that does not orbit.
class BodyDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    centre_ = new PairCentreBody(0, nullptr, nullptr);
    // The body handed over here becomes the parent: the star hangs from the centre, and the planet
    // and ring below hang from the star. The dump follows the same links.
    star_ = new StarBody(nullptr, centre_, nullptr);
    star_->name = "Star A";
    star_->classText = "G";
    star_->mass = 2.0f;
    star_->luminosity = 3.5f;
    // One and a half solar radii, so that dividing by the same constant gives the 1.500000 the
    // dump test expects.
    star_->radius = static_cast<float>(StarSystemTestView::kSolarRadius * 1.5);
    Orbit starOrbit;
    // Periods are in seconds, here ten days. Setting a period is what earns the star its "Orbit
    // data" line; centre_ gets none and shows no such line.
    starOrbit.period = 86400.0 * 10.0;
    starOrbit.semiMajorAxis = 149598000000.0 * 0.5;
    star_->SetOrbit(starOrbit);

    planet_ = new PlanetBody(nullptr, star_, nullptr);
    planet_->name = "Star A 1";
    planet_->radius = 6371000.0;
    // The other entries stay at zero, so the whole mass is one Earth mass and the rock share comes
    // out as 1.
    planet_->massComposition[2] = EarthMass;  // all rock
    PlanetClassRecord& record = planet_->classRecord;
    record.planetClass = 0;
    record.rockFraction = WideFloat::FromRatio<0>(1, 1);
    record.atmosphereClass = 8;  // nitrogen
    record.volcanismClass = 0;
    record.atmosphere.surfaceTemperature = WideFloat::FromInt(288);
    record.atmosphere.surfacePressure = WideFloat::FromInt(101000);
    // The amounts are relative, not shares: 3 and 1 make a total of 4, which the dump turns into
    // 0.75 and 0.25. Silicates is the single surface material, so its amount of 2 becomes a share
    // of 1.
    record.atmosphere.materials[eMaterials_Nitrogen].gas = WideFloat::FromInt(3);
    record.atmosphere.materials[eMaterials_Oxygen].gas = WideFloat::FromInt(1);
    record.atmosphere.materials[eMaterials_Silicates].surface = WideFloat::FromInt(2);
    record.atmosphere.oceanMeasure = WideFloat::FromRatio<0>(1, 2);
    record.geology.internalTemperature = WideFloat::FromInt(1500);
    // One full turn, two pi radians, in a day of 86400 seconds.
    planet_->spin.rotationRate = 6.2831855 / 86400.0;
    Orbit planetOrbit;
    planetOrbit.period = 86400.0 * 365.0;
    planet_->SetOrbit(planetOrbit);

    ring_ = new RingBody(kBodyRing, nullptr, star_, nullptr, 149598000000.0 * 2.0, 149598000000.0 * 3.0, 1000.0);
    ring_->name = "Star A Ring";
    RingClassRecord ringClass;
    ringClass.ringClass = 1;
    ringClass.ice = WideFloat::FromRatio<0>(1, 4);
    ringClass.rock = WideFloat::FromRatio<0>(1, 2);
    ringClass.metal = WideFloat::FromRatio<0>(1, 4);
    // The body keeps its class record as raw bytes, so the record is filled as a local and copied
    // over whole.
    std::memcpy(ring_->classBlock, &ringClass, sizeof ringClass);
  }
  void TearDown() override {
    // Children go before the bodies they were attached to: ring and planet, then the star, then
    // the centre.
    delete ring_;
    delete planet_;
    delete star_;
    delete centre_;
  }

  ClassTablesScope tables_;
  PairCentreBody* centre_ = nullptr;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  RingBody* ring_ = nullptr;
};

TEST_F(BodyDumpTest, EachKindShowsItsLinesAndItsChildren) {
  DebugMenuTextNode root(oStringA("StarSystem_0000000000000001"));
  // The answer is the node made for the body, already attached under root, so the checks can go on
  // from it without a search.
  const DebugMenuNode* centre = StarSystemTestView::AddBodyNode(*centre_, &root);
  ASSERT_EQ(root.Children().size(), 1u);
  // A pair centre without a period shows no orbit: only its star.
  ASSERT_EQ(centre->Children().size(), 1u);
  const DebugMenuNode& star = *centre->Children()[0];
  // The order is part of the check: the star's own figures, then its orbit, then its child bodies.
  // The luminosity line has no unit and ends in a blank, which has to stay in the expected text.
  EXPECT_EQ(ChildLines(star),
            (std::vector<std::string>{"0 StarClassification: G", "0 Mass: 2.000000 Solar Masses",
                                      "0 Bolometric Luminosity: 3.500000 ", "0 Radius: 1.500000 Solar radius",
                                      "+ Orbit data", "+ Star A 1", "+ Star A Ring"}));

  const DebugMenuNode& planet = *ChildWithText(star, "Star A 1");
  const std::vector<std::string> planetLines = ChildLines(planet);
  ASSERT_EQ(planetLines.size(), 5u);
  // Class code 0 picks row 0 of the table, so the name is taken from there and not spelled out a
  // second time.
  EXPECT_EQ(planetLines[0], std::string("0 ") + PlanetClassTable[0].name);
  EXPECT_EQ(planetLines[1], "+ planet data");
  EXPECT_EQ(planetLines[2], "+ Orbit data");
  EXPECT_EQ(planetLines[3], "+ Rotation data");
  EXPECT_EQ(planetLines[4], "0 ");  // the planet's empty line

  const DebugMenuNode& ring = *ChildWithText(star, "Star A Ring");
  // The fixture's 149598000000 m is a little more than the standard astronomical unit of
  // 149597870700 m: 299196000000 / 149597870700 is 2.0000017, which prints as 2.000002. The outer
  // radius reaches 3.000003 the same way.
  EXPECT_EQ(ChildLines(ring), (std::vector<std::string>{"0 Inner Radius: 2.000002 AU", "0 Outer Radius: 3.000003 AU",
                                                        std::string("0 Ring Classification: ") + GetRingClassName(1),
                                                        "0 Ice Proportion: 0.250000", "0 Rock Proportion: 0.500000",
                                                        "0 Metal Proportion: 0.250000"}));
}

TEST_F(BodyDumpTest, APlanetsDataComeFromItsGeneratorRecords) {
  DebugMenuTextNode body(oStringA("Star A 1"));
  StarSystemTestView::AddPlanetData(*planet_, &body);
  const DebugMenuNode* data = ChildWithText(body, "planet data");
  ASSERT_NE(data, nullptr);
  const std::vector<std::string> lines = ChildLines(*data);
  // The count depends on the fixture's materials: two gases and one surface material take a line
  // each. Another gas in SetUp would shift the indices after the gases.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "0 Mass: 1.000000 Earth Masses");
  EXPECT_EQ(lines[1], "0      Gas Proportion: 0.000000");
  EXPECT_EQ(lines[3], "0      Rock Proportion: 1.000000");
  // A search with rfind from position 0 can match at the start alone, so this is a starts-with
  // test. It leaves the lower digits free, and the streamed line shows the real figure on failure.
  EXPECT_EQ(lines[5].rfind("0 Density: 5", 0), 0u) << lines[5];  // about 5,500 kg/m^3
  EXPECT_EQ(lines[6].rfind("0 Radius: 1.00", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7], "0 Surface Temperature: 288.000000 K");
  EXPECT_EQ(lines[8].rfind("0 Atmosphere Surface Pressure: 1.000000 Atm", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9], "0 Atmosphere Surface Type: eAtmosphereClass_Nitrogen");
  // The gases, largest first, as shares of the gas.
  EXPECT_EQ(lines[10], "0      eMaterials_Nitrogen(0.750000)");
  EXPECT_EQ(lines[11], "0      eMaterials_Oxygen(0.250000)");
  EXPECT_EQ(lines[12], "0 Liquid coverage: 0.500000");
  EXPECT_EQ(lines[13], "0      eMaterials_Silicates(1.000000)");
  EXPECT_EQ(lines[14], "0 Volcanism Type: eVolcanismClass_None");
  EXPECT_EQ(lines[15], "0 Magma temperature : 1500.000000 K");
}

TEST_F(BodyDumpTest, ClassCodesOutsideTheirTablesReadAsError) {
  // The codes leave their tables on both sides: 19 and 15 beyond the end, -1 before the start.
  planet_->classRecord.planetClass = 19;
  planet_->classRecord.atmosphereClass = -1;
  planet_->classRecord.volcanismClass = 15;
  RingClassRecord unclassified;  // ring class -1
  std::memcpy(ring_->classBlock, &unclassified, sizeof unclassified);
  DebugMenuTextNode root(oStringA("root"));
  // Starting at the star is enough, since its planet and ring are dumped along with it.
  StarSystemTestView::AddBodyNode(*star_, &root);
  // The planet class line has no label, so its error is the bare word. The three searches after it
  // need the label to tell the other errors apart.
  EXPECT_NE(FindNode(root, "Error"), nullptr);
  EXPECT_NE(FindNode(root, "Atmosphere Surface Type: Error"), nullptr);
  EXPECT_NE(FindNode(root, "Volcanism Type: Error"), nullptr);
  EXPECT_NE(FindNode(root, "Ring Classification: Error"), nullptr);
}

TEST(StarSystemTestMenus, ProfilersAndTimeLapseControlsWithoutARequest) {
  // Neither services nor a request are given: building and working the menus needs no generator.
  StarSystemTestView view(nullptr, SystemRequestRef());
  view.seed = 42;
  view.BuildMenu(false);
  const auto& roots = view.Menu().Roots();
  // Two roots, the profilers and the time-lapse controls. A body tree, once built, comes as a
  // third.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(ChildLines(*roots[0]),
            (std::vector<std::string>{
                "0 System Seed: 42", "0 Show AU Ranges", "0 Show Comet(s)", "0 DrawGalaxyMarkers",
                "0 SimCalcTime [ms]0.000000", "0 SimRderTime [ms]0.000000", "0 SysGenTime [ms]0.000000",
                "0 Scale 1Unit : xMeters = 1.000000", "0 Total number of stars = 0", "0 Total number of planets = 0",
                "0 Jovians = 0", "0 Terrestrials = 0", "0 Total number of moons = 0", "0 Total number of rings = 0"}));
  const std::vector<std::string> lapses = ChildLines(*roots[1]);
  // Zero comes first, then the powers of ten from 1 to 1e13, so entry k is 10^(k-1): entry 2 is 10
  // and entry 14 is 1e13. That makes 1 + 14 lines.
  ASSERT_EQ(lapses.size(), 15u);
  EXPECT_EQ(lapses[0], "0 Set Timelapse to: 0.000000");
  EXPECT_EQ(lapses[1], "0 Set Timelapse to: 1.000000");
  EXPECT_EQ(lapses[2], "0 Set Timelapse to: 10.000000");
  EXPECT_EQ(lapses[14], "0 Set Timelapse to: 9999999827968.000000");  // 1e13 as a float

  // The seed line always asks for a new system; "Show AU Ranges" only flips
  // its flag.
  DebugTreeMenu& menu = view.Menu();
  // Each press is followed by an Update, which carries it out. Expanding the profilers leaves the
  // cursor on their first line, the seed, so the select that follows lands there.
  menu.Press(DebugTreeMenu::kExpand);
  menu.Update();
  menu.Press(DebugTreeMenu::kSelect);
  menu.Update();
  EXPECT_TRUE(view.regenerateRequested);
  // The new seed is random to the test, so just its range is checked: it fits in 32 bits.
  EXPECT_LE(view.seed, 4294967295ull);
  // Cleared by hand, because this test never runs the view's own Update, which would take the
  // request. Otherwise the last check could not tell a fresh request from the old one.
  view.regenerateRequested = false;
  // One step down from the seed line is "Show AU Ranges".
  menu.Press(DebugTreeMenu::kDown);
  menu.Update();
  menu.Press(DebugTreeMenu::kSelect);
  menu.Update();
  EXPECT_TRUE(view.showAURanges);
  EXPECT_FALSE(view.regenerateRequested);
}

// The stand-in Sol generated by the view on the generator's own services.
class StarSystemTestViewSol : public ::testing::Test {
 protected:
  // Building the world is done once per suite and shared through the static members.
  // StarSystemTestBatch inherits these functions, so they run again for that suite, which is why
  // teardown sets the pointers back to null. The order matters: the arena first, then the world,
  // then the generation services started on that world.
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    generation_ = new GenerationWorld;
    ASSERT_TRUE(generation_->Start(*world_, STANDIN_GENERATOR_DATA_ROOT, &error)) << error;
    ASSERT_TRUE(generation_->InstallAuthoredSol(&error)) << error;
  }
  // The reverse of the set-up: the generation services were started on world_ and go before it,
  // and the arena stops last.
  static void TearDownTestSuite() {
    delete generation_;
    generation_ = nullptr;
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }

  // Frames until the body tree is shown (a bound against a system that
  // never becomes ready).
  static bool UpdateUntilShown(StarSystemTestView& view) {
    for (int frame = 0; frame < 1000 && view.BodyTree() == nullptr; ++frame) {
      // No time passes in these frames. Generation moves on by frames, so a step of zero is enough
      // to reach a ready system.
      view.Update(0.0f, StarSystemTestInput{});
    }
    return view.BodyTree() != nullptr;
  }

  static inline standin::StandInWorld* world_ = nullptr;
  static inline GenerationWorld* generation_ = nullptr;
};

TEST_F(StarSystemTestViewSol, SolIsGeneratedAtLevelTwoAndItsBodyTreeShownOnce) {
  StarSystemTestView view(generation_->Services(), generation_->Request(SystemAddress(kSolAddress)));
  view.BuildMenu(true);
  EXPECT_STREQ(view.Menu().Roots()[0]->Children()[0]->Text().Text(), "System name: Sol");
  ASSERT_TRUE(UpdateUntilShown(view));
  ASSERT_NE(view.System(), nullptr);
  EXPECT_EQ(view.System()->GetState(), StarSystem::kReady);
  // The level named in the test's title; the view reaches it without being told here.
  EXPECT_EQ(view.System()->MadeLevel(), 2u);
  EXPECT_FALSE(view.Request());  // dropped once shown
  EXPECT_GE(view.sysGenTime, 0.0f);

  const auto& roots = view.Menu().Roots();
  // The two fixed menus and the one body tree.
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_STREQ(roots[2]->Text().Text(), "StarSystem_0000000000000001");
  const DebugMenuNode* earth = FindNode(*roots[2], "Earth");
  ASSERT_NE(earth, nullptr);
  EXPECT_NE(ChildWithText(*earth, "planet data"), nullptr);
  // Its lines end with the empty one; its moon follows.
  ASSERT_GE(earth->Children().size(), 6u);
  EXPECT_EQ(earth->Children()[4]->Text().Length(), 0u);
  EXPECT_STREQ(earth->Children()[5]->Text().Text(), "Moon");
  const DebugMenuNode* sun = FindNode(*roots[2], "Sol");
  ASSERT_NE(sun, nullptr);
  const std::vector<std::string> sunLines = ChildLines(*sun);
  ASSERT_GE(sunLines.size(), 5u);
  // The radius at index 3 is left out of the comparison; the check after this one relies on its
  // place alone.
  EXPECT_EQ(std::vector<std::string>(sunLines.begin(), sunLines.begin() + 3),
            (std::vector<std::string>{"0 StarClassification: G2 V", "0 Mass: 1.000000 Solar Masses",
                                      "0 Bolometric Luminosity: 1.000000 "}));
  // The primary star does not orbit: its planets follow its four lines.
  EXPECT_EQ(sunLines[4], "+ Mercury");

  // Asking again while a tree is shown adds nothing.
  view.BuildBodyTree();
  EXPECT_EQ(view.Menu().Roots().size(), 3u);
}

// A global, because the log observer is a plain function that cannot capture. The test that uses
// it clears it first.
std::vector<std::string> gLoggedLines;
// Copies the text into a string of its own, so the kept lines do not depend on the logger's
// buffer.
void KeepLoggedLine(uint32_t, const oStringA& line, void*) { gLoggedLines.emplace_back(line.Text()); }

// Where no view draws the menus, each built body tree writes every menu
// line to the log, nested two blanks a level, and a closing line; asking
// again while the tree is shown writes nothing.
TEST_F(StarSystemTestViewSol, TheBuiltBodyTreeIsLoggedOnceWithItsLevels) {
  gLoggedLines.clear();
  // Installed before the view exists, so nothing it logs is missed.
  SetObjectLogObserver(&KeepLoggedLine, nullptr);
  StarSystemTestView view(generation_->Services(), generation_->Request(SystemAddress(kSolAddress)));
  view.BuildMenu(true);
  // The result is kept and asserted further down. A fatal assertion here would return from the
  // test with the observer still installed.
  const bool shown = UpdateUntilShown(view);
  // A second request with the tree already up; the count of closing lines below shows that it
  // logged nothing more.
  view.BuildBodyTree();
  SetObjectLogObserver(nullptr, nullptr);
  ASSERT_TRUE(shown);
  const std::string prefix = "TestStarSystemConstruct: ";
  // Gives the index of a line, or the size of the list when it is missing. That is one past
  // `last`, so a missing line breaks the chain of comparisons below and does not slip through.
  const auto at = [&](const std::string& line) {
    return std::find(gLoggedLines.begin(), gLoggedLines.end(), prefix + line) - gLoggedLines.begin();
  };
  // Signed on purpose: an empty log gives -1, which the next check catches before it is used as an
  // index.
  const long last = static_cast<long>(gLoggedLines.size()) - 1;
  ASSERT_GE(last, 0);
  EXPECT_EQ(gLoggedLines[static_cast<size_t>(last)], prefix + "end of the body tree");
  EXPECT_EQ(std::count(gLoggedLines.begin(), gLoggedLines.end(), prefix + "end of the body tree"), 1);
  // The blanks before the marker show the depth: none for a root, two for Sol under the tree, four
  // for Sol's own lines and its planets.
  const long profilers = at("+ Profilers"), name = at("  0 System name: Sol"), tree = at("+ StarSystem_0000000000000001"),
             sun = at("  + Sol"), classification = at("    0 StarClassification: G2 V"),
             mercury = at("    + Mercury");
  EXPECT_EQ(name, profilers + 1);
  EXPECT_LT(profilers, tree);
  EXPECT_EQ(sun, tree + 1);
  EXPECT_EQ(classification, sun + 1);
  EXPECT_LT(classification, mercury);
  EXPECT_LT(mercury, last);
  // The profilers' timing line is among them.
  EXPECT_TRUE(std::any_of(gLoggedLines.begin(), gLoggedLines.end(), [&](const std::string& line) {
    // The time differs from run to run, so the line is matched by its start.
    return line.rfind(prefix + "  0 SysGenTime [ms]", 0) == 0;
  }));
}

TEST_F(StarSystemTestViewSol, TogglingPlanetsOffRegeneratesTheSystem) {
  StarSystemTestView view(generation_->Services(), generation_->Request(SystemAddress(kSolAddress)));
  view.BuildMenu(true);
  ASSERT_TRUE(UpdateUntilShown(view));
  StarSystemTestInput toggle;
  toggle.togglePlanets = true;
  // The planets start out hidden, so the first toggle shows them and the second hides them.
  view.Update(0.0f, toggle);  // on: the tree is already there
  EXPECT_TRUE(view.planetsShown);
  EXPECT_FALSE(view.regenerateRequested);
  view.Update(0.0f, toggle);  // off: a new system is asked for
  EXPECT_FALSE(view.planetsShown);
  EXPECT_TRUE(view.regenerateRequested);
  // An ordinary frame takes up the request and clears the flag.
  view.Update(0.0f, StarSystemTestInput{});
  EXPECT_FALSE(view.regenerateRequested);
  // The request was dropped with the first system, so the menu now offers
  // the seed.
  EXPECT_STREQ(view.Menu().Roots()[0]->Children()[0]->Text().Text(), "System Seed: ");
}

TEST_F(StarSystemTestViewSol, TheRenderScaleCyclesAndTheTimeLapseMovesTheSystem) {
  StarSystemTestView view(generation_->Services(), generation_->Request(SystemAddress(kSolAddress)));
  view.BuildMenu(true);
  ASSERT_TRUE(UpdateUntilShown(view));
  StarSystemTestInput cycle;
  cycle.cycleRenderScale = true;
  // Four scales, starting from index 0: each frame with the input set moves on by one, and the
  // fourth wraps back to 0.
  for (uint32_t expected : {1u, 2u, 3u, 0u}) {
    view.Update(0.0f, cycle);
    EXPECT_EQ(view.renderScaleIndex, expected);
  }
  view.timeLapse = 1000.0f;
  // The time is read before a frame of one second at a lapse of 1000. The check is that it moved,
  // not by how much.
  const double before = view.System()->LastAdvanceTime();
  view.Update(1.0f, StarSystemTestInput{});
  EXPECT_NE(view.System()->LastAdvanceTime(), before);
  StarSystemTestInput next;
  next.cycleToNextMode = true;
  EXPECT_EQ(view.Update(0.0f, next), StarSystemTestView::Outcome::kCycleToNextMode);
}

TEST(TestStarSystemConstruct, AnAllZeroSeedReadsAsOne) {
  // This test has no fixture, so it starts its own arena and registers the activities itself, and
  // undoes both in reverse order at the end.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  RegisterDeveloperToolActivities();
  // The lookup answers a general factory. The cast holds because the key asked for belongs to the
  // same class as the type named in it.
  auto* type =
      static_cast<ActivityType<TestStarSystemConstruct>*>(FindActivityFactory(TestStarSystemConstruct::kClassKey));
  ASSERT_NE(type, nullptr);
  // The seed is built from two words: block[1] is the low half and block[2] the high half. {0, 0,
  // 2} gives 2 << 32 = 0x200000000, {0, 5, 0} gives 5, and a seed of zero is replaced by 1.
  const struct {
    uint32_t block[3];
    uint64_t seed;
  } cases[] = {{{0, 0, 0}, 1}, {{0, 5, 0}, 5}, {{0, 0, 2}, 0x200000000ull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    // No owner is passed; the activity still starts and builds its two menus.
    Activity* activity = type->Create(nullptr, c.block, 3);
    ASSERT_NE(activity, nullptr);
    auto* test = static_cast<TestStarSystemConstruct*>(activity);
    test->Start();
    EXPECT_EQ(test->seed, c.seed);
    EXPECT_EQ(test->Menu().Roots().size(), 2u);
    test->Stop();
    // Stopping empties the menu, while the activity itself lives on until the type that created it
    // destroys it.
    EXPECT_TRUE(test->Menu().Roots().empty());
    type->Destroy(activity);
  }
  UnregisterDeveloperToolActivities();
  ResourceArena::Stop();
}

// Names to addresses, as the catalogue would give them.
class NamedRegions final : public IGalacticRegion {
 public:
  // Filled by each test as it needs; the other members give fixed answers.
  std::map<std::string, uint64_t> addresses;
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  // An exact, case-sensitive lookup that ignores the flag. An unknown name gives address 0, which
  // the named-list batch reports as a system that is not authored.
  SystemAddress FindSystemByName(const char* name, bool) override {
    const auto found = addresses.find(name);
    return SystemAddress(found != addresses.end() ? found->second : 0);
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float[3]) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
};

// The batch over the stand-in galaxy: systems walked through their own
// request cache, generated on the generator's services.
class StarSystemTestBatch : public StarSystemTestViewSol {
 protected:
  // Built from the bottom up: the cell cache reads the shared world, the request cache reads the
  // cells and names, the access wraps the requests, and the view gets the access as a bare
  // pointer. TearDown goes the other way, so nothing is left pointing at a part already gone.
  void SetUp() override {
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    sources.overrides = &world_->overrides;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    names_ = std::make_unique<SystemNames>(world_->regions ? &world_->regionIndex : nullptr, world_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
    access_ = std::make_unique<SystemAccess>(*requests_, world_->stars, nullptr, std::vector<int32_t>{},
                                             std::vector<int32_t>{});
    // Ready from the start for the batch tests; the test that waits for the galaxy turns it off
    // again.
    access_->SetReady(true);
    // No request of its own: the systems come from the batch.
    view_ = std::make_unique<StarSystemTestView>(generation_->Services(), SystemRequestRef());
    view_->SetGalaxy(access_.get(), &regions_);
  }
  void TearDown() override {
    view_.reset();
    access_.reset();
    requests_.reset();
    names_.reset();
    cells_.reset();
  }
  // Frames until the batch has ended (the deadline only guards against a
  // hang); answers the largest number of systems that finished in one
  // frame.
  uint64_t RunBatchToTheEnd() {
    // Returns on the deadline as well as at the end of the batch, so a caller that needs the batch
    // finished has to check BatchRunning() afterwards.
    uint64_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (view_->BatchRunning() && std::chrono::steady_clock::now() < deadline) {
      // Gives job threads a chance to run, so this loop does not spin against the work it waits
      // for.
      std::this_thread::yield();
      // The difference across a single Update is what that frame finished.
      const uint64_t before = view_->BatchGenerated();
      view_->Update(0.0f, StarSystemTestInput{});
      most = std::max(most, view_->BatchGenerated() - before);
    }
    return most;
  }
  // The systems of Sol's cell, walked apart from the view: those with
  // stars of kinds below 44 and the others.
  void CountSolsCell(uint64_t* generated, uint64_t* skipped) {
    *generated = *skipped = 0;
    // Start and end are the same address, so the range is the one cell that holds Sol. The kind
    // set has all its bits on, so no star is filtered out before it is counted.
    CellRangeFilter filter(&access_->Requests(), SystemAddress(kSolAddress), SystemAddress(kSolAddress),
                           KindSet(0xFFFFFFFFu, 0xFFFFFFFFu));
    GalaxySystemIterator walk = GalaxySystemIterator::Start(&filter);
    for (int step = 0; step < 100000; ++step) {
      // False means there is nothing to look at yet, so the loop tries again without moving on.
      // Such steps count towards the bound too.
      if (!walk.Advance()) continue;
      if (walk.State() == GalaxySystemIterator::kEnded) return;
      const SystemRequestRef& request = walk.Current();
      // The state and the star kind are read after this, since both depend on the request being
      // resolved.
      request.Resolve();
      // The conditional picks which counter to raise. A request that does not resolve counts in
      // neither, so the totals can be compared with the view's own.
      if (request->State() == SystemRequest::kResolved) ++(request.GetStarKind() < 44 ? *generated : *skipped);
      walk.Next();
    }
  }

  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemNames> names_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
  NamedRegions regions_;
  std::unique_ptr<StarSystemTestView> view_;
};

// On the update thread (no job system) and on two job threads: the same
// systems, each generated once.
TEST_F(StarSystemTestBatch, TheCubeGeneratesEveryStarOfItsCellsAndShowsTheFirstOfEachFrame) {
  uint64_t expectedGenerated = 0, expectedSkipped = 0;
  CountSolsCell(&expectedGenerated, &expectedSkipped);
  // More than one is needed for the check further down that a single frame can finish several
  // systems.
  ASSERT_GT(expectedGenerated, 1u);
  for (const bool onJobThreads : {false, true}) {
    SCOPED_TRACE(onJobThreads ? "job threads" : "update thread");
    const uint32_t savedMask = gWorkerThreadsMask.load();
    // Puts the job system and the worker mask back when the pass ends, also when a fatal assertion
    // leaves the test early. On the pass without job threads it does nothing.
    struct JobThreadsScope {
      bool started;
      uint32_t mask;
      ~JobThreadsScope() {
        if (!started) return;
        JobSystem::Shutdown();
        gWorkerThreadsMask.store(mask);
      }
    } scope{onJobThreads, savedMask};
    if (onJobThreads) {
      ASSERT_TRUE(JobSystem::Init(4));
      uint32_t workers = 0;
      // Fills `workers` with the mask of the threads it started; zero would mean there is none to
      // run the slots.
      JobSystem::Instance()->StartWorkers(&workers, 0, 2, nullptr);
      ASSERT_NE(workers, 0u);
      gWorkerThreadsMask.store(workers);
    }
    // A new view for each pass, so its counters start at zero and can be compared directly with
    // the expected totals.
    view_ = std::make_unique<StarSystemTestView>(generation_->Services(), SystemRequestRef());
    view_->SetGalaxy(access_.get(), &regions_);
    view_->StartBatchCube(SystemAddress(kSolAddress), SystemAddress(kSolAddress));
    EXPECT_TRUE(view_->planetsShown);
    const uint64_t most = RunBatchToTheEnd();
    ASSERT_FALSE(view_->BatchRunning());
    EXPECT_EQ(view_->BatchGenerated(), expectedGenerated);
    EXPECT_EQ(view_->BatchSkippedKinds(), expectedSkipped);
    // Nothing in flight and all slots free again: no slot was lost on the way, however the work
    // was spread over threads.
    EXPECT_EQ(view_->InFlight(), 0u);
    EXPECT_EQ(view_->FreeSlots(), StarSystemTestView::kBatchSlots);
    // Without job threads every slot of a frame finishes at once; one of
    // them is shown, with one body tree.
    if (!onJobThreads) {
      // Checked without job threads alone, since with them the number that finishes within one
      // frame depends on timing.
      EXPECT_GT(most, 1u);
    }
    ASSERT_NE(view_->System(), nullptr);
    EXPECT_EQ(view_->System()->GetState(), StarSystem::kReady);
    // Still three roots after many systems: each newly shown tree replaces the last one.
    EXPECT_EQ(view_->Menu().Roots().size(), 3u);
    // Dropped here, before the scope above shuts down the job system at the end of the pass.
    view_.reset();
  }
}

// A slot's finished run sets done and leaves the posted flag to the view,
// which clears it when it takes the system. A run that cleared the flag
// after setting done could clear it after the view had already taken the
// system and posted the slot for the next one: the view would then post
// that one again, and two job threads would make the same system at once.
// An owner offering the galaxy's access and regions.
class GalaxyOwner final : public IActivityOwner {
 public:
  GalaxyOwner(SystemAccess* access, IGalacticRegion* regions) : access_(access), regions_(regions) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // Answers for two interfaces and gives null for the rest. This override hides the base class's
  // other overloads of the same name, and the using declaration below brings them back.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<SystemAccess>()) return access_;
    if (id == InterfaceIdFor<IGalacticRegion>()) return regions_;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  SystemAccess* access_;
  IGalacticRegion* regions_;
};

// The state may be entered before the galaxy is up: the test waits for its
// access with a reason, and Sol, unknown when the activity was made, is
// found when it starts.
TEST_F(StarSystemTestBatch, TheTestWaitsForTheGalaxyAndFindsSolWhenItStarts) {
  RegisterDeveloperToolActivities();
  auto* type =
      static_cast<ActivityType<TestStarSystemConstruct>*>(FindActivityFactory(TestStarSystemConstruct::kClassKey));
  ASSERT_NE(type, nullptr);
  // Takes back what SetUp did, so that the activity is created before the galaxy is ready and
  // before the name Sol is known.
  access_->SetReady(false);
  regions_.addresses.clear();
  GalaxyOwner owner(access_.get(), &regions_);
  const uint32_t block[3] = {0, 1, 0};
  Activity* activity = type->Create(&owner, block, 3);
  ASSERT_NE(activity, nullptr);
  auto* test = static_cast<TestStarSystemConstruct*>(activity);
  // Sol was not found at creation, so there is no request yet.
  EXPECT_FALSE(test->Request());
  ReadinessReporter waiting(true);
  EXPECT_FALSE(test->IsReadyToStart(waiting));
  // The reporter collects the reason for the wait, and the text names the interface that is
  // missing.
  EXPECT_STREQ(waiting.Text().Text(), "TestStarSystemConstruct: waiting for ISystemAccess to be ready");
  access_->SetReady(true);
  regions_.addresses["Sol"] = kSolAddress;
  // A fresh reporter, so the reason from the first call is not mixed in.
  ReadinessReporter ready(true);
  EXPECT_TRUE(test->IsReadyToStart(ready)) << ready.Text().Text();
  // Starting looks Sol up again; the menu line checked below shows the name and not a seed, so the
  // request was found this time.
  test->Start();
  ASSERT_FALSE(test->Menu().Roots().empty());
  EXPECT_STREQ(test->Menu().Roots()[0]->Children()[0]->Text().Text(), "System name: Sol");
  test->Stop();
  type->Destroy(activity);
  UnregisterDeveloperToolActivities();
}

TEST_F(StarSystemTestBatch, AFinishedSlotStaysPostedUntilTheViewTakesItsSystem) {
  // The slot is filled and run by hand on this thread, without a view or job system, so its flags
  // can be read right after the run.
  BatchGenerateSystemSet slot;
  slot.request = access_->GetSystem(SystemAddress(kSolAddress));
  ASSERT_TRUE(slot.request);
  slot.owner = generation_->Services();
  slot.count = 1;
  // Set as it would be for a slot handed to a job.
  slot.posted.store(true);
  slot.Run(nullptr);
  EXPECT_TRUE(slot.done.load());
  EXPECT_TRUE(slot.posted.load()) << "a finished run never touches the flag of the slot's next posting";
  ASSERT_NE(slot.system, nullptr);
  EXPECT_EQ(slot.system->GetState(), StarSystem::kReady);
  // With no view to take the system, the test has to reset and delete it itself.
  slot.system->Reset();
  delete slot.system;
}

TEST_F(StarSystemTestBatch, StartLoggingDuringABatchDrainsItAndAgainStartsTheBoxFromItsStart) {
  StarSystemTestInput log;
  log.startLogging = true;
  view_->Update(0.0f, log);
  ASSERT_TRUE(view_->BatchRunning());
  // The box runs 100 further along each of the three axes: 4948 to 5048, 4048 to 4148 and 2360 to
  // 2460.
  EXPECT_EQ(view_->BatchStart().Value(), SystemAddress::Pack(4948, 4048, 2360, 0).Value());
  EXPECT_EQ(view_->BatchEnd().Value(), SystemAddress::Pack(5048, 4148, 2460, 0).Value());
  // No new slot is taken once logging is pressed again: what finishes
  // is what was in flight.
  const size_t inFlight = view_->InFlight();
  const uint64_t generated = view_->BatchGenerated();
  // The same input has a second meaning while a batch runs: it stops taking new systems and lets
  // the slots in flight finish.
  view_->Update(0.0f, log);
  RunBatchToTheEnd();
  EXPECT_FALSE(view_->BatchRunning());
  EXPECT_FALSE(view_->BatchFinishing());
  EXPECT_LE(view_->BatchGenerated() - generated, inFlight);
  EXPECT_EQ(view_->InFlight(), 0u);
  EXPECT_EQ(view_->FreeSlots(), StarSystemTestView::kBatchSlots);
  // With the batch drained, the third press starts a new one, and the start address shows that it
  // does not resume where the last one stopped.
  view_->Update(0.0f, log);
  EXPECT_TRUE(view_->BatchRunning());
  EXPECT_FALSE(view_->BatchFinishing());
  EXPECT_EQ(view_->BatchStart().Value(), SystemAddress::Pack(4948, 4048, 2360, 0).Value());
}

TEST_F(StarSystemTestBatch, NamesThatCannotBeGeneratedAreReportedAndSkipped) {
  test_support::TempFolder folder("star_system_batch");
  ASSERT_TRUE(folder.Made());
  regions_.addresses["Sol"] = kSolAddress;
  // A system index that Sol's cell does not hold.
  regions_.addresses["Ghost"] = kSolAddress | (uint64_t{4000} << 44);
  // An address of all ones is treated like an unknown name and gets the same report as "Nowhere".
  regions_.addresses["AllOnes"] = ~uint64_t{0};
  const std::string path = folder.Path() + "/batch.txt";
  ASSERT_TRUE(view_->StartBatchNamedList({oStringA("Nowhere"), oStringA("Sol"), oStringA("Ghost"), oStringA("AllOnes")},
                                         path.c_str()));
  RunBatchToTheEnd();
  ASSERT_FALSE(view_->BatchRunning());
  // Sol is the one name of the four that yields a system; the other three are passed over and the
  // batch still ends.
  EXPECT_EQ(view_->BatchGenerated(), 1u);
  ASSERT_NE(view_->System(), nullptr);
  EXPECT_NE(FindNode(*view_->Menu().Roots().back(), "Earth"), nullptr);
  // Binary, so line ends are compared exactly as they were written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string notAuthored =
      "Couldn't find authorered system\nSystem: %s\nPossible causes:\n1) System not defined in StarData.sdb\n2) "
      "System name in StarData.sdb contains invalid characters\n\nThis system is being skipped to avoid an infinite "
      "loop";
  // Replaces the two characters of the first "%s". The format is taken by value, so the shared
  // text is unchanged for the next name.
  auto with = [](std::string format, const std::string& name) { return format.replace(format.find("%s"), 2, name); };
  // The reports follow the order of the list with nothing between them, and Sol leaves no text.
  EXPECT_EQ(text.str(), with(notAuthored, "Nowhere") +
                            "Couldn't find system in galaxy\nThis system is being skipped to avoid an infinite "
                            "loopSystem: Ghost" +
                            with(notAuthored, "AllOnes"));
  // The folder "missing" does not exist, so the report file cannot be opened; the call answers
  // false and no batch starts.
  EXPECT_FALSE(view_->StartBatchNamedList({oStringA("Sol")}, (folder.Path() + "/missing/batch.txt").c_str()));
  EXPECT_FALSE(view_->BatchRunning());
}

TEST(SystemNameList, NamesAreReadOneALineWithinTheLengthBound) {
  test_support::TempFolder folder("system_name_list");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path() + "/names.txt";
  {
    // Binary, so the mix of line ends reaches the file as written. The block closes the stream
    // before the list is read back.
    std::ofstream out(path, std::ios::binary);
    // One case a line: a CR LF end, a plain LF end, an empty line, a name one character too long,
    // a name of exactly the greatest length, and a last name with no line end.
    out << "Sol\r\nAlpha Centauri\n\n"
        << std::string(kMaxSystemNameLength + 1, 'x') << "\n"
        << std::string(kMaxSystemNameLength, 'y') << "\r\nLast";
  }
  std::vector<oStringA> names;
  // Starts at 9 so that the final 1 shows the count is set by the call and not added to.
  uint32_t skipped = 9;
  ASSERT_TRUE(ReadSystemNameList(path.c_str(), &names, &skipped));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_STREQ(names[0].Text(), "Sol");
  EXPECT_STREQ(names[1].Text(), "Alpha Centauri");
  // This line ended in CR LF, so the carriage return is neither kept nor counted against the
  // bound; with it the name would be one too long.
  EXPECT_EQ(names[2].Length(), kMaxSystemNameLength);
  EXPECT_STREQ(names[3].Text(), "Last");
  // The overlong name is the one counted. The empty line is dropped without being counted.
  EXPECT_EQ(skipped, 1u);
  EXPECT_FALSE(ReadSystemNameList((folder.Path() + "/none.txt").c_str(), &names, &skipped));
}

}  // namespace
