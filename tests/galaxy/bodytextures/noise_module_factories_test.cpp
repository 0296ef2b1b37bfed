// The noise module factory registry: keys by the lower-cased djb2 rule,
// look-ups in any letter case, modules made by key equal to the graph's,
// the three extra keys, the types left out, and the empty cell after
// shutdown.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "galaxy/bodytextures/noise_graph.h"
#include "galaxy/bodytextures/noise_module.h"
#include "galaxy/bodytextures/noise_module_factories.h"

namespace {

// Exercises the registry that turns a hashed type name into a factory and the factory into a noise
// module. The registry is one global cell, so the fixture fills it before each of its tests and
// empties it afterwards. The tests look a key up, create a module from it and compare its type
// name or its CPU values with those expected. The key test needs no registry, and the shutdown
// test registers and unregisters by itself because the emptied cell is what it inspects.
class NoiseModuleFactoriesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RegisterNoiseModuleFactories()); }
  void TearDown() override { UnregisterNoiseModuleFactories(); }
};

// Returns a copy of the name with each character passed through the given C function. The cast to
// unsigned char keeps the argument in the range that tolower and toupper accept, since a negative
// char would be undefined there.
std::string Cased(const char* name, int (*change)(int)) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return s;
}

TEST(NoiseModuleFactoryKeys, WorkedKeys) {
  // Literal keys pin the hash itself. The other tests compute both sides with ClassKeyOf and would
  // still pass if the rule changed.
  EXPECT_EQ(ClassKeyOf("AddOperatorModule"), 0xD4DFB0A0u);
  EXPECT_EQ(ClassKeyOf("VoronoiModule"), 0x77276177u);
  EXPECT_EQ(ClassKeyOf("voronoimodule"), 0x77276177u);
  EXPECT_EQ(ClassKeyOf("VORONOIMODULE"), 0x77276177u);
}

TEST_F(NoiseModuleFactoriesTest, EveryNamedTypeIsFoundInAnyCaseAndMakesItsType) {
  uint32_t count = 0;
  const char* const* names = NoiseModuleFactoryNames(&count);
  // The name list leaves out the three types registered under constant keys, which
  // ExtraKeysAndTypesLeftOut covers.
  ASSERT_EQ(count + 3, kNoiseModuleFactoryCount);
  ModuleParams params;
  params.name = "m";
  for (uint32_t i = 0; i < count; ++i) {
    const std::string spellings[] = {names[i], Cased(names[i], ::tolower), Cased(names[i], ::toupper)};
    NoiseModuleFactory* factory = FindNoiseModuleFactory(ClassKeyOf(names[i]));
    ASSERT_NE(factory, nullptr) << names[i];
    for (const std::string& s : spellings) EXPECT_EQ(FindNoiseModuleFactory(ClassKeyOf(s.c_str())), factory) << s;
    std::unique_ptr<NoiseModule> module(factory->Create(&params, 3, nullptr));
    ASSERT_NE(module, nullptr) << names[i];
    // This also catches two names sharing a key, since one of them would then make a module of the
    // other's type.
    EXPECT_STREQ(module->TypeName(), names[i]);
  }
  EXPECT_EQ(FactoryRegistry::Count(gNoiseModuleFactoryRegistry), kNoiseModuleFactoryCount);
}

TEST_F(NoiseModuleFactoriesTest, ExtraKeysAndTypesLeftOut) {
  const struct {
    uint32_t key;
    const char* type;
  } extra[] = {
      {kColourTableModuleKey, "ColourTableModule"},
      {kChannelPackModuleKey, "ChannelPackModule"},
      {kScaleBiasConstModuleKey, "ScaleBiasConstModule"},
  };
  ModuleParams params;
  for (const auto& e : extra) {
    std::unique_ptr<NoiseModule> module(CreateNoiseModuleByKey(e.key, &params, 0, nullptr));
    ASSERT_NE(module, nullptr) << e.type;
    EXPECT_STREQ(module->TypeName(), e.type);
  }
  // ColourTableModule is made above through its constant key, yet the hash of its name must find
  // nothing: the constant is a separate key and not that hash.
  for (const char* name : {"TextureModule", "ColourTableModule", "KilnstarInputGasGiantModule",
                           "KilnstarInputRockyPlanetModule", "KilnstarInputGeneralModule"}) {
    EXPECT_EQ(FindNoiseModuleFactory(ClassKeyOf(name)), nullptr) << name;
    EXPECT_EQ(CreateNoiseModuleByKey(ClassKeyOf(name), &params, 0, nullptr), nullptr) << name;
  }
}

// A seeded type made by key takes the graph seed plus its own, as the
// graph's constructor does: its CPU values match a module made by name with
// the same values, and differ from one made with another graph seed.
TEST_F(NoiseModuleFactoriesTest, ModulesByKeyMatchModulesByName) {
  // With its own seed 4, the module gets 9 + 4 = 13 from both makers under graph seed 9, and 10 +
  // 4 = 14 in the third module.
  ModuleParams params, two;
  params.name = "r";
  params.seed = 4;
  params.octaves = 3;
  two.value = 2.0f;
  std::unique_ptr<NoiseModule> constant(CreateNoiseModule("ConstantModule", &two, 0, nullptr));
  // Evaluated once by hand, because the loop below evaluates only the three modules that read it.
  // Its value does not depend on the point, so it stays valid for every sample.
  constant->EvaluateAt(0, 0, 0);
  uint8_t perm[256], permMod12[256];
  ShufflePermutation(7, perm);
  // Reduces each entry to 0..11, for example 200 % 12 = 8.
  for (uint32_t i = 0; i < 256; ++i) permMod12[i] = static_cast<uint8_t>(perm[i] % 12);
  const char* type = "RidgedMultifractalModule";
  std::unique_ptr<NoiseModule> byName(CreateNoiseModule(type, &params, 9, nullptr));
  std::unique_ptr<NoiseModule> byKey(
      CreateNoiseModuleByKey(ClassKeyOf("RIDGEDmultifractalmodule"), &params, 9, nullptr));
  std::unique_ptr<NoiseModule> otherSeed(CreateNoiseModuleByKey(ClassKeyOf(type), &params, 10, nullptr));
  ASSERT_TRUE(byName && byKey && otherSeed);
  for (NoiseModule* m : {byName.get(), byKey.get(), otherSeed.get()}) {
    // All three share the same tables and inputs, so a difference between them can only come from
    // the graph seed.
    m->SetPermutationTables(perm, permMod12);
    for (uint32_t i = 0; i < 2; ++i) m->SetInput(i, constant.get(), 0);
  }
  bool differs = false;
  for (const float p : {0.1f, 0.37f, 0.8f}) {
    for (NoiseModule* m : {byName.get(), byKey.get(), otherSeed.get()}) m->EvaluateAt(p, 0.5f - p, 0.3f);
    EXPECT_EQ(byKey->OutputValue(0), byName->OutputValue(0));
    // One differing sample is enough, as two seeds may happen to agree at a single point.
    differs = differs || otherSeed->OutputValue(0) != byName->OutputValue(0);
  }
  EXPECT_TRUE(differs);
}

TEST_F(NoiseModuleFactoriesTest, RegisteringAgainKeepsOneFactoryPerKey) {
  NoiseModuleFactory* before = FindNoiseModuleFactory(ClassKeyOf("PerlinModule"));
  EXPECT_TRUE(RegisterNoiseModuleFactories());
  // The same pointer shows that the first factory was kept and not replaced by an equal one.
  EXPECT_EQ(FindNoiseModuleFactory(ClassKeyOf("PerlinModule")), before);
  EXPECT_EQ(FactoryRegistry::Count(gNoiseModuleFactoryRegistry), kNoiseModuleFactoryCount);
}

TEST(NoiseModuleFactoryShutdown, LeavesTheCellEmpty) {
  ASSERT_TRUE(RegisterNoiseModuleFactories());
  ASSERT_NE(gNoiseModuleFactoryRegistry.registry, nullptr);
  UnregisterNoiseModuleFactories();
  EXPECT_EQ(gNoiseModuleFactoryRegistry.registry, nullptr);
  EXPECT_EQ(FindNoiseModuleFactory(ClassKeyOf("PerlinModule")), nullptr);
  UnregisterNoiseModuleFactories();  // a second shutdown finds nothing to destroy
  EXPECT_EQ(gNoiseModuleFactoryRegistry.registry, nullptr);
}

}  // namespace
