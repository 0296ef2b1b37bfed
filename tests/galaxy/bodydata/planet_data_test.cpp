// Planet and star look data: the stand-in sources built into records and
// read back through the checks and the components, the override
// application and render parameters, the mapping rules, and the refusal of
// corrupt records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "galaxy/bodydata/planet_data_checks.h"
#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/bodydata/planet_render_params.h"
#include "tools/standin_celestial/celestial_records.h"

namespace {

using namespace standin_celestial;

constexpr uint64_t kSol = 10477373803ull;
uint64_t Body(uint64_t system, uint32_t id) { return system | (uint64_t{id} << 55); }

// Bytes of a built block, readable in place (4-byte aligned storage).
struct Bytes {
  explicit Bytes(const BlockBuilder& block) {
    const std::vector<uint8_t> resolved = ResolveInPlace(block);
    words.resize((resolved.size() + 3) / 4);
    std::memcpy(words.data(), resolved.data(), resolved.size());
    size = static_cast<uint32_t>(resolved.size());
  }
  RecordView View() const { return RecordView(reinterpret_cast<const uint8_t*>(words.data()), size); }
  void Put(uint32_t offset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + offset, &value, 4);
  }
  uint32_t Get(uint32_t offset) const {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(words.data()) + offset, 4);
    return value;
  }
  std::vector<uint32_t> words;
  uint32_t size = 0;
};

std::vector<OverrideSource> Overrides(const std::string& text) {
  std::vector<OverrideSource> out;
  std::string error;
  EXPECT_TRUE(ParseOverrides(text, "test", &out, &error)) << error;
  return out;
}

class LogLines {
 public:
  LogLines() { SetObjectLogObserver(&LogLines::Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines.push_back(line.Text());
  }
};

// --- Overrides and render parameters ----------------------------------------------------------

TEST(PlanetOverridesTest, TheFirstEntryOfABodyWinsAndSystemsAreKnownByTheirEntries) {
  const std::string sol5 = std::to_string(Body(kSol, 5)), sol7 = std::to_string(Body(kSol, 7));
  Bytes bytes(BuildOverrideList(Overrides("A\t" + sol5 + "\t11\t-\tv0=1\t-\n" +  //
                                          "B\t" + sol5 + "\t22\t-\tv0=2\t-\n" +  //
                                          "C\t" + std::to_string(Body(99, 1)) + "\t-\t-\t-\tclass=3\n")));
  PlanetOverridesComponent overrides(nullptr, nullptr);
  ASSERT_TRUE(overrides.AddList("list", bytes.View(), kRootOffset));
  EXPECT_EQ(overrides.EntryCount(), 2u);
  EXPECT_TRUE(overrides.HasOverridesInSystem(SystemAddress(kSol)));
  EXPECT_TRUE(overrides.HasOverridesInSystem(SystemAddress(99)));
  EXPECT_FALSE(overrides.HasOverridesInSystem(SystemAddress(kSol + 1)));
  EXPECT_TRUE(overrides.HasOverride(BodyAddress(Body(kSol, 5))));
  EXPECT_FALSE(overrides.HasOverride(BodyAddress(Body(kSol, 7))));  // an overridden system, no entry of its own
  PlanetVisualParams look;
  overrides.ApplyOverride(BodyAddress(Body(kSol, 5)), look);
  EXPECT_EQ(look.unwrittenByte, 1u);
  EXPECT_EQ(look.unwrittenWord, 11u);
  EXPECT_EQ(look.unwrittenVector.x, 1.0f);
  PlanetVisualParams untouched;
  overrides.ApplyOverride(BodyAddress(Body(kSol, 7)), untouched);
  EXPECT_EQ(untouched.unwrittenByte, 0u);
  (void)sol7;
}

TEST(PlanetOverridesTest, ColourListsWriteAtMostSevenColoursAndKeepTheRest) {
  const std::string body = std::to_string(Body(kSol, 5));
  const struct {
    const char* colours;
    int written;
  } cases[] = {
      {"1,1,1/2,2,2/3,3,3/4,4,4/5,5,5/6,6,6/7,7,7/8,8,8/9,9,9", 7},
      {"1,1,1/2,2,2/3,3,3", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colours);
    Bytes bytes(BuildOverrideList(Overrides("X\t" + body + "\t-\tcolours=" + c.colours + "\t-\t-\n")));
    ASSERT_TRUE(planet_data_checks::CheckOverrideList(bytes.View(), kRootOffset, nullptr));
    PlanetVisualParams look;
    for (RenderSlot& slot : look.giantBlock.bandColours) slot.value[0] = -7.0;
    const auto* list = reinterpret_cast<const PlanetVisOverrideList*>(bytes.View().Bytes() + kRootOffset);
    ApplyOverrideEntry(bytes.View(), *SlotTarget(bytes.View(), list->entries), &look);
    EXPECT_EQ(look.giantFilled, 1u);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(look.giantBlock.bandColours[i].value[0], i < c.written ? (i + 1) / 255.0 : -7.0) << i;
    }
    EXPECT_EQ(look.giantBlock.bandColours[0].value[3], 1.0);
  }
}

TEST(PlanetRenderParamsTest, SlotsFollowTheGroupsAndC8WinsOverK) {
  PlanetVisualParams look;
  look.giantFilled = 1;
  look.atmosphereFilled = 1;
  look.giantBlock.baseChroma = RenderSlot{{0.1, 0.2, 0.3, 1.0}};
  look.atmosphereColour = RenderVector{0.7f, 0.8f, 0.9f, 1.0f};
  look.giantBlock.param9 = RenderSlot{{0.9, 5.0, 5.0, 5.0}};
  look.topSurfaceMaterial = 7;
  look.atmosphereClass = 4;
  look.atmosphereThickness = 2;
  look.liquidLevel = RenderVector{0.25f, 0.0f, 0.0f, 0.0f};
  PlanetRenderParams params;
  BuildPlanetRenderParams(&params, look, 0.0);
  const float squash[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(params.slots[1][i], squash[i]);
  EXPECT_FLOAT_EQ(params.slots[50][0], 0.1f);  // C8, not K
  EXPECT_FLOAT_EQ(params.slots[43][0], 0.9f);  // S9
  EXPECT_EQ(params.slots[48][0], 7.0f);
  EXPECT_EQ(params.slots[49][0], 4.0f);
  EXPECT_EQ(params.slots[51][0], 2.0f);
  EXPECT_EQ(params.slots[47][0], 0.25f);
  // Without group 2: slots 45 and 46 are -1 throughout.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(params.slots[45][i], -1.0f);
    EXPECT_EQ(params.slots[46][i], -1.0f);
  }
  // Group 3 alone: K in slot 50; a flattening of 0.1 squashes y.
  PlanetVisualParams atmosphere;
  atmosphere.atmosphereFilled = 1;
  atmosphere.atmosphereColour = RenderVector{0.7f, 0.8f, 0.9f, 1.0f};
  BuildPlanetRenderParams(&params, atmosphere, 0.1);
  EXPECT_EQ(params.slots[50][2], 0.9f);
  EXPECT_FLOAT_EQ(params.slots[1][0], static_cast<float>(2.0 / 1.9));
  EXPECT_FLOAT_EQ(params.slots[1][1], static_cast<float>(2.0 * 0.9 / 1.9));
  // Neither group 1 nor 3: 47, 48, 51 are -1.
  PlanetVisualParams bare;
  PlanetRenderParams other;
  BuildPlanetRenderParams(&other, bare, 0.0);
  EXPECT_EQ(other.slots[47][0], -1.0f);
  EXPECT_EQ(other.slots[48][3], -1.0f);
  EXPECT_EQ(other.slots[51][1], -1.0f);
  EXPECT_EQ(other.slots[50][0], 0.0f);
}

// --- Mapping rules ----------------------------------------------------------------------------

MappingSource Rules(const std::string& text) {
  MappingSource out;
  std::string error;
  EXPECT_TRUE(ParseMapping(text, "test", &out, &error)) << error;
  return out;
}

PlanetPhysicalRecord Planet(int32_t planetClass, double p = 200.0) {
  PlanetPhysicalRecord record;
  record.planetClass = planetClass;
  record.p = WideFloat::FromDouble(p);
  record.q = WideFloat::FromDouble(1.0);
  record.surfacePressure = WideFloat::FromInt(101325);
  return record;
}

PlanetPhysicalRecord PlanetAt(int32_t planetClass, WideFloat p) {
  PlanetPhysicalRecord record = Planet(planetClass);
  record.p = p;
  return record;
}

TEST(PlanetMappingTest, TheFirstRuleWhoseConditionsHoldWins) {
  const uint64_t earth = Body(kSol, 5);
  const struct {
    const char* conditions;
    PlanetPhysicalRecord planet;
    bool holds;
  } cases[] = {
      {"P<=300", Planet(5, 300.9), true},  // truncated to 300
      // 301 itself is 300.99999... as a decimal number (its mantissa has 24
      // bits of fraction): the first value above it truncates to 301.
      {"P<=300", PlanetAt(5, WideFloat(50499421, 2)), false},
      {"P>=300", Planet(5, 299.9), false},
      {"Q>=0.5", Planet(5), true},
      {"pressure>=0.99", Planet(5), true},
      {"pressure>=1.01", Planet(5), false},
      {"any()", Planet(5), false},  // an empty sub-list is false
      {"any(class=4|class=5)", Planet(5), true},
      {"class=5,class=6", Planet(5), false},
      {"body="
       "180143995572193643",
       Planet(5), true},
      {"body="
       "180143995572193644",
       Planet(5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conditions);
    const MappingSource source = Rules(std::string("surface\tkind=1;generator=Hit;second=-\t") + c.conditions + "\n" +
                                       "surface\tkind=2;generator=Default;second=-\t-\n");
    Bytes bytes(BuildMapping(source));
    PlanetMappingComponent mapping(nullptr, nullptr);
    ASSERT_TRUE(mapping.AddMapping("m", bytes.View(), kRootOffset));
    const SurfaceGeneratorChoice* chosen = mapping.SelectSurfaceGenerator(c.planet, earth);
    ASSERT_NE(chosen, nullptr);  // the rule without conditions is the default
    EXPECT_EQ(chosen->kindCode, c.holds ? 1 : 2);
  }
}

TEST(PlanetMappingTest, UnknownKindsModeTwoAndTheVolcanismCategories) {
  // Conditions written directly: kind 11, and kind 2 with mode 2.
  MappingSource source =
      Rules("surface\tkind=1;generator=A;second=-\tclass=5\nsurface\tkind=2;generator=B;second=-\t-\n");
  Bytes bytes(BuildMapping(source));
  const RecordView view = bytes.View();
  const uint32_t rules = bytes.Get(kRootOffset);
  const uint32_t condition = bytes.Get(bytes.Get(rules + 4));
  PlanetPhysicalRecord planet = Planet(5);
  EXPECT_TRUE(planet_mapping::EvaluateCondition(view, planet, 0, condition));
  bytes.Put(condition, 11);
  EXPECT_FALSE(planet_mapping::EvaluateCondition(view, planet, 0, condition));
  bytes.Put(condition, 2);  // P, mode 2
  bytes.Put(condition + 4, 2);
  bytes.Put(condition + 8, 1000);
  EXPECT_FALSE(planet_mapping::EvaluateCondition(view, planet, 0, condition));

  // Category 3 holds for silicate (6) and iron (7) magma only.
  for (int32_t volcanism = 0; volcanism <= 15; ++volcanism) {
    SCOPED_TRACE(volcanism);
    EXPECT_EQ(planet_mapping::VolcanismCategory(volcanism) == 3, volcanism == 6 || volcanism == 7);
  }
  EXPECT_EQ(planet_mapping::VolcanismCategory(14), 4u);
  EXPECT_EQ(planet_mapping::VolcanismCategory(9), 2u);
  EXPECT_EQ(planet_mapping::VolcanismCategory(3), 1u);
  EXPECT_EQ(planet_mapping::VolcanismCategory(20), 0u);
}

TEST(PlanetMappingTest, ProfilesAreStoredByIndexAndOutOfRangeIndicesAreRefusedWithALine) {
  LogLines log;
  const MappingSource source = Rules(
      "thickness\tindex=2;name=Normal;values=1,2,3,4,5\tthickness=2\n"
      "thickness\tindex=4;name=Bad;values=0,0,0,0,0\t-\n"
      "cloud\tindex=8;generator=Clouds_Thin_Master;second=-;values=1,2,3\t-\n"
      "cloud\tindex=-1;generator=X;second=-;values=0,0,0\t-\n");
  Bytes bytes(BuildMapping(source));
  PlanetMappingComponent mapping(nullptr, nullptr);
  ASSERT_TRUE(mapping.AddMapping("StandInMapping", bytes.View(), kRootOffset));
  ASSERT_NE(mapping.GetThicknessProfile(2), nullptr);
  EXPECT_EQ(mapping.GetThicknessProfile(2)->values[4], 5.0f);
  EXPECT_STREQ(mapping.TextOf(mapping.GetThicknessProfile(2)->name), "Normal");
  EXPECT_EQ(mapping.GetThicknessProfile(4), nullptr);
  EXPECT_EQ(mapping.GetThicknessProfile(0), nullptr);
  ASSERT_NE(mapping.GetCloudProfile(8), nullptr);
  EXPECT_STREQ(mapping.TextOf(mapping.GetCloudProfile(8)->generatorName), "Clouds_Thin_Master");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "PlanetMapping 'StandInMapping': thickness profile 1 has index 4, outside 0-3; not stored");
  // The description of the three results.
  PlanetPhysicalRecord planet = Planet(0);
  planet.atmosphereThickness = 2;
  PlanetSurfaceDescription description;
  const ThicknessProfile* thickness = mapping.SelectThicknessProfile(planet, 0);
  const CloudProfile* cloud = mapping.SelectCloudProfile(planet, 0);
  EXPECT_FALSE(MakePlanetSurfaceDescription(mapping.View(), nullptr, thickness, cloud, &description));
}

// --- The stand-in set, and corrupt records ----------------------------------------------------------

class StandInSetTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ReadSources(STANDIN_CELESTIAL_SOURCE, &sources_, &error)) << error;
  }
  CelestialSources sources_;
};

TEST_F(StandInSetTest, EveryPlanetClassFindsASurfaceAndEveryListEndsWithADefault) {
  Bytes bytes(BuildMapping(sources_.mapping));
  PlanetMappingComponent mapping(nullptr, nullptr);
  ASSERT_TRUE(mapping.AddMapping("StandInMapping", bytes.View(), kRootOffset));
  for (int32_t planetClass = 0; planetClass <= 18; ++planetClass) {
    SCOPED_TRACE(planetClass);
    const PlanetPhysicalRecord planet = Planet(planetClass);
    const SurfaceGeneratorChoice* surface = mapping.SelectSurfaceGenerator(planet, 0);
    ASSERT_NE(surface, nullptr);
    EXPECT_STRNE(mapping.TextOf(surface->generatorName), "MissedNoise");
    ASSERT_NE(mapping.SelectThicknessProfile(planet, 0), nullptr);
    ASSERT_NE(mapping.SelectCloudProfile(planet, 0), nullptr);
  }
  for (int32_t index = 0; index < 4; ++index) EXPECT_NE(mapping.GetThicknessProfile(index), nullptr) << index;
  for (int32_t index = 0; index < 9; ++index) EXPECT_NE(mapping.GetCloudProfile(index), nullptr) << index;
  // The last rule of each list has no conditions.
  for (const auto* list : {&sources_.mapping.surface, &sources_.mapping.thickness, &sources_.mapping.cloud}) {
    EXPECT_TRUE(list->back().conditions.empty());
  }
}

TEST_F(StandInSetTest, StarsAreFoundByNameWithoutCaseAndByClass) {
  StarResourcesComponent stars(nullptr, nullptr);
  const StarSource* defaults = nullptr;
  for (const StarSource& star : sources_.stars) {
    if (star.name == "Default") defaults = &star;
  }
  std::vector<Bytes> blocks;
  blocks.reserve(sources_.stars.size());
  for (const StarSource& star : sources_.stars) {
    blocks.emplace_back(BuildStar(star, defaults));
    ASSERT_TRUE(stars.AddStar(star.name.c_str(), blocks.back().View(), kRootOffset));
  }
  EXPECT_EQ(stars.StarCount(), 13u);
  const StarResourceData* found = stars.FindByName("star_g");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, stars.FindByName("Star_G"));
  EXPECT_EQ(found->Word(7), 0u);
  float word20;
  const uint32_t bits = found->Word(20);
  std::memcpy(&word20, &bits, 4);
  EXPECT_EQ(word20, 30.0f);  // from "Default"
  EXPECT_EQ(stars.FindByName("Star_G2"), nullptr);
  EXPECT_EQ(stars.FindByClass(4, 2, 20), found);
  EXPECT_EQ(stars.FindByClass(4, 2, 23), nullptr);
  // Words 57-61 name the star's materials and parameter sets; a star that
  // gives none takes "Default"'s.
  const char* const names[] = {"StarSurface", "StarSurfaceHotspots", "StarCorona", "StarGlare", "StarEdge"};
  for (const char* star : {"Default", "Star_G"}) {
    for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(stars.FindWordText(star, 57 + i), names[i]) << star << " " << i;
    EXPECT_EQ(stars.FindWordText(star, 56), nullptr);
    EXPECT_EQ(stars.FindWordText(star, 62), nullptr);
  }
  EXPECT_EQ(stars.FindWordText("Star_G2", 57), nullptr);
  // A second "Default" keeps the first's data.
  Bytes again(BuildStar(sources_.stars[1], defaults));
  ASSERT_TRUE(stars.AddStar("default", again.View(), kRootOffset));
  EXPECT_NE(stars.FindByName("Default"), reinterpret_cast<const StarResourceData*>(again.View().Bytes() + kRootOffset));
}

TEST_F(StandInSetTest, CorruptRecordsAreRefusedWhole) {
  using Patch = void (*)(Bytes&);
  Bytes overrides(BuildOverrideList(sources_.overrides));
  Bytes mapping(BuildMapping(sources_.mapping));
  const struct {
    const char* what;
    int record;  // 0 overrides, 1 mapping
    Patch patch;
    const char* reason;
  } cases[] = {
      {"entry count beyond the block", 0, [](Bytes& b) { b.Put(kRootOffset + 4, 0x08000000u); }, "do not fit"},
      {"entry slot past the end", 0, [](Bytes& b) { b.Put(kRootOffset, b.size + 64); }, "do not fit"},
      {"misaligned group slot", 0, [](Bytes& b) { b.Put(b.Get(kRootOffset) + 16, b.Get(b.Get(kRootOffset) + 16) + 1); },
       "group-1"},
      {"colour count beyond the block", 0, [](Bytes& b) { b.Put(b.Get(b.Get(kRootOffset) + 16) + 12, 0x60000000u); },
       "colours"},
      {"rule count beyond the block", 1, [](Bytes& b) { b.Put(kRootOffset + 4, 0x20000000u); }, "do not fit"},
      {"result slot null", 1, [](Bytes& b) { b.Put(b.Get(kRootOffset), 0); }, "result"},
      {"name not terminated", 1,
       [](Bytes& b) {
         const uint32_t result = b.Get(b.Get(kRootOffset));
         b.Put(result + 4, b.size - 1);
         uint8_t* last = reinterpret_cast<uint8_t*>(b.words.data()) + b.size - 1;
         *last = 'X';
       },
       "name"},
      {"condition slot outside", 1, [](Bytes& b) { b.Put(b.Get(b.Get(kRootOffset) + 4), 0xFFFFFFF0u); }, "condition 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.record == 0 ? overrides : mapping;
    c.patch(bytes);
    oStringA reason;
    const bool ok = c.record == 0 ? planet_data_checks::CheckOverrideList(bytes.View(), kRootOffset, &reason)
                                  : planet_data_checks::CheckMapping(bytes.View(), kRootOffset, &reason);
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(reason.Text()).find(c.reason), std::string::npos) << reason.Text();
  }
  EXPECT_TRUE(planet_data_checks::CheckOverrideList(overrides.View(), kRootOffset, nullptr));
  EXPECT_TRUE(planet_data_checks::CheckMapping(mapping.View(), kRootOffset, nullptr));

  // A star record short of its 648 bytes, checked against a block that ends
  // early.
  const StarSource& star = sources_.stars[0];
  Bytes full(BuildStar(star, nullptr));
  const RecordView cut(full.View().Bytes(), kRootOffset + 644);
  oStringA reason;
  EXPECT_FALSE(planet_data_checks::CheckStar(cut, kRootOffset, &reason));
  EXPECT_STREQ(reason.Text(), "the star record holds fewer than 648 bytes");
  // A name slot of words 57-61 that points outside the block, or at a text
  // that runs to its end, refuses the record; a null slot is no name.
  const StarSource* named = nullptr;
  for (const StarSource& s : sources_.stars) {
    if (s.name == "Default") named = &s;
  }
  ASSERT_NE(named, nullptr);
  Bytes good(BuildStar(*named, nullptr));
  EXPECT_TRUE(planet_data_checks::CheckStar(good.View(), kRootOffset, nullptr));
  Bytes outside = good;
  outside.Put(kRootOffset + 4 * 59, outside.size + 16);
  EXPECT_FALSE(planet_data_checks::CheckStar(outside.View(), kRootOffset, &reason));
  EXPECT_STREQ(reason.Text(), "the name in word 59 does not end in the block");
  Bytes unterminated = good;
  unterminated.Put(kRootOffset + 4 * 61, unterminated.size - 1);
  reinterpret_cast<uint8_t*>(unterminated.words.data())[unterminated.size - 1] = 'X';
  EXPECT_FALSE(planet_data_checks::CheckStar(unterminated.View(), kRootOffset, &reason));
  EXPECT_STREQ(reason.Text(), "the name in word 61 does not end in the block");
  Bytes none = good;
  none.Put(kRootOffset + 4 * 57, 0);
  EXPECT_TRUE(planet_data_checks::CheckStar(none.View(), kRootOffset, nullptr));
}

TEST(PlanetMappingChecksTest, SubConditionsNestAtMostEightDeepAndNeverLoop) {
  auto nested = [](int depth) {
    std::string term = "class=1";
    for (int i = 0; i < depth; ++i) term = "any(" + term + ")";
    return Rules("surface\tkind=1;generator=A;second=-\t" + term + "\n");
  };
  {
    Bytes eight(BuildMapping(nested(8)));
    EXPECT_TRUE(planet_data_checks::CheckMapping(eight.View(), kRootOffset, nullptr));
    PlanetMappingComponent mapping(nullptr, nullptr);
    ASSERT_TRUE(mapping.AddMapping("m", eight.View(), kRootOffset));
    EXPECT_NE(mapping.SelectSurfaceGenerator(Planet(1), 0), nullptr);
  }
  Bytes nine(BuildMapping(nested(9)));
  oStringA reason;
  EXPECT_FALSE(planet_data_checks::CheckMapping(nine.View(), kRootOffset, &reason));
  EXPECT_NE(std::string(reason.Text()).find("deeper than 8"), std::string::npos) << reason.Text();

  // A sub-list whose slot names its own condition.
  Bytes loop(BuildMapping(nested(1)));
  const uint32_t rules = loop.Get(kRootOffset);
  const uint32_t outer = loop.Get(loop.Get(rules + 4));
  loop.Put(loop.Get(outer + 4), outer);
  EXPECT_FALSE(planet_data_checks::CheckMapping(loop.View(), kRootOffset, &reason));
  EXPECT_NE(std::string(reason.Text()).find("loop"), std::string::npos) << reason.Text();
}

}  // namespace
