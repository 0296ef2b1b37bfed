// The stand-in generator data set as the build writes it, read through the
// loaders end to end.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "galaxy/generatordata/atmosphere_colours.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/nebula_database.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/reaction_table.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/fixed_point.h"
#include "tools/standin_generator_data/standin_sources.h"

namespace standin_data_test {

std::string PathOf(const char* relative) { return std::string(STANDIN_GENERATOR_DATA_ROOT) + "/" + relative; }

std::string Sha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int k = 0; k < length; ++k) {
    std::snprintf(two, sizeof two, "%02x", digest[k]);
    hex += two;
  }
  return hex;
}

class Factions : public FactionLookup {
 public:
  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override {
    static const std::map<std::string, uint64_t> ids = {{"rivirerovi", 1}, {"Rivirerovi", 1}, {"vazodo", 2},
                                                         {"Vazodo", 2},     {"Reveduze", 3},   {"Independent", 4}};
    const auto found = ids.find(name);
    return found != ids.end() ? found->second : FactionLookup::kInvalid;
  }
};

void Load(const char* relative, GeneratorResourceFile* file) {
  oStringA error;
  ASSERT_TRUE(file->LoadFile(PathOf(relative).c_str(), &error)) << error.Text();
}

TEST(StandinGeneratorData, FilesArePinned) {
  // A change to the sources or to the writers shows here; update the digests
  // together with the change.
  struct Case {
    const char* path;
    const char* sha256;
  };
  const Case cases[] = {
      {standin::kPeriodicTablePath,
       "79e2cab75411e7b2e7f290e5b1a45139bb47099a8ca9cf283e9671fa3842b84b"},
      {standin::kCompoundsPath, "5d487ff94a188176a50ebe31e08cd6817f6aacde6262954125ed99ccb299431e"},
      {standin::kReactionsPath, "e606d16d569d247450e24a5b059288d2e265c570af21d041673df5c649cc9d64"},
      {standin::kStationGenerationPath, "db7b0a6bc1fa536986d017afe9605fce4cb3aeef0f8bc3e766c141306b2ea6c1"},
      {standin::kNebulaePath, "740064d346eb7f990f1d6e8866337ec67195a8fe4b9727471e7dcddf2c66ab7b"},
      {standin::kPlanetColoursPath, "901acd98187565eeefbe7939587f82681c4ae167992b997fd84b1e56d0a382de"},
      {standin::kSystemMetaDataPath, "ace3336ab3ebecd8acc2788c98d0a161e1d2f1547784a630b074dd3db1de7834"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha256(PathOf(c.path)), c.sha256) << c.path;
}

TEST(StandinGeneratorData, PeriodicTableHasEveryNumberAndSolarAbundances) {
  GeneratorResourceFile file;
  Load(standin::kPeriodicTablePath, &file);
  PeriodicTable table;
  std::vector<oStringA> notes;
  table.Build(file, &notes);
  EXPECT_TRUE(notes.empty());
  for (uint32_t number = 1; number <= 118; ++number) EXPECT_NE(table.ElementByNumber(number), nullptr) << number;
  EXPECT_EQ(table.ElementByNumber(119), nullptr);
  EXPECT_EQ(table.ElementBySecondKey("He")->category, 4u);
  EXPECT_EQ(table.ElementByName("Hydrogen")->category, 2u);
  float total = 0, rest = 0;
  for (uint32_t c = 0; c < PeriodicTable::kCategories; ++c) total += table.Aggregate(c).summed;
  rest = total - table.Aggregate(2).summed - table.ElementByName("Helium")->summed;
  EXPECT_NEAR(total, 100.0f, 0.01f);
  EXPECT_NEAR(table.Aggregate(2).summed, 74.0f, 0.01f);
  EXPECT_NEAR(table.ElementByName("Helium")->summed, 24.0f, 0.01f);
  EXPECT_NEAR(rest, 2.0f, 0.01f);
  EXPECT_NEAR(table.Aggregate(2).totalWeight, 1.008f, 1e-4f) << "hydrogen's molar mass";
}

TEST(StandinGeneratorData, LoadsEndToEnd) {
  Factions factions;
  GeneratorResourceFile elementFile, compoundFile, reactionFile, stationFile, nebulaFile, colourFile, metaFile;
  Load(standin::kPeriodicTablePath, &elementFile);
  Load(standin::kCompoundsPath, &compoundFile);
  Load(standin::kReactionsPath, &reactionFile);
  Load(standin::kStationGenerationPath, &stationFile);
  Load(standin::kNebulaePath, &nebulaFile);
  Load(standin::kPlanetColoursPath, &colourFile);
  Load(standin::kSystemMetaDataPath, &metaFile);
  std::vector<oStringA> notes;
  PeriodicTable elements;
  elements.Build(elementFile, &notes);
  CompoundTable compounds;
  compounds.Build(compoundFile, elements, &notes);
  ReactionTable reactions;
  reactions.Build(reactionFile, &notes);
  StationQuantTable quantities;
  quantities.Build(stationFile, factions, &notes);
  StationNames names;
  names.Build(stationFile, factions, &notes);
  NebulaDatabase nebulae;
  nebulae.Build(nebulaFile, &notes);
  ColourSwatchCollection colours;
  oStringA error;
  ASSERT_TRUE(colours.ReadFrom(colourFile, "Colours", &error)) << error.Text();
  SystemMetaDataTable meta;
  EXPECT_TRUE(meta.Build(metaFile, &notes));
  for (const oStringA& note : notes) ADD_FAILURE() << note.Text();
  const IPeriodicTable& periodic = elements;
  const ICompoundTable& compoundInterface = compounds;
  const IReactionTable& reactionInterface = reactions;
  const IStationQuantTable& quantityInterface = quantities;
  const IStationNames& nameInterface = names;
  const INebulaDatabase& nebulaInterface = nebulae;
  const ISystemMetaData& metaInterface = meta;
  for (bool ready : {periodic.IsReady(), compoundInterface.IsReady(), reactionInterface.IsReady(),
                     quantityInterface.IsReady(), nameInterface.IsReady(), nebulaInterface.IsReady(),
                     metaInterface.IsReady()}) {
    EXPECT_TRUE(ready);
  }
  for (uint32_t c = 0; c < NebulaDatabase::kCategories; ++c) EXPECT_EQ(nebulae.Category(c).size(), 2u) << c;
  EXPECT_EQ(reactions.Count(), 6u);
  EXPECT_EQ(colours.Count(), 6u);
  AtmosphereColours atmosphere;
  ASSERT_TRUE(atmosphere.ReadFrom(colourFile, "AtmosphereColours", &error)) << error.Text();
  EXPECT_EQ(atmosphere.ColourCount(), 21u);
  RingColourPalettes rings;
  ASSERT_TRUE(rings.ReadFrom(colourFile, "RingPalettes", &error)) << error.Text();
  for (uint32_t family = 0; family < RingColourPalettes::kFamilies; ++family) {
    uint32_t count = 0;
    EXPECT_NE(rings.Palette(family, &count), nullptr);
    EXPECT_GE(count, 3u);
  }

  // Golden text: a "Sol" lookup, the compounds below 100 K and a seeded station name.
  std::string text;
  const SystemMetaData* sol = meta.FindMetaData(10477373803ull);
  ASSERT_NE(sol, nullptr);
  text += "Sol population " + std::to_string(sol->population) + " economy " + std::to_string(sol->primaryEconomy) +
          "/" + std::to_string(sol->secondaryEconomy) + " government " + std::to_string(sol->government) +
          " stations " + std::to_string(sol->stations.size()) + (meta.HasDescription("Sol") ? " described" : "") + "\n";
  std::vector<const Compound*> cold;
  compounds.CompoundsBelow(&cold, 100.0f);
  text += "Below 100 K:";
  for (const Compound* compound : cold) text += " " + std::string(compound->name.Text()) + ";";
  text += "\n";
  uint32_t state = WangHashSeed(0xC0000000ull);
  const oStringA proper = names.PickStationName(&state, 2);
  const oStringA kind = names.PickStationType(&state, 5, 7, 22780871u, false);
  text += "Station " + std::string(StationNames::JoinName(proper, kind).Text()) + "\n";
  EXPECT_EQ(text,
            "Sol population 22780871769 economy 5/7 government 2 stations 2 described\n"
            "Below 100 K: Methanol; Hydrogen cyanide; Hydrogen sulphide; Carbon dioxide; Ethane; Argon; Methane; "
            "Oxygen; Carbon monoxide; Nitrogen; Neon; Hydrogen; Helium;\n"
            "Station Xandra Station\n");
}

}  // namespace standin_data_test
